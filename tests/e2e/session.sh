#!/usr/bin/env bash
# A user at a real screen: a new collection named in Cyrillic, three records
# typed (one value picked from a field's drop-down list), a column renamed by
# its header, the collection saved through the save dialog, a record found
# and moved up (only the selected record moves, so the saved file shows which
# one the search selected), saved again, the window closed, the program
# started again, the file opened and saved as a copy (the copy holds what the
# window read back). Then the saved bytes are checked field by field, and the
# copy byte for byte against them.
set -uo pipefail
here=$(dirname "$0")
source "$here/xsession.sh" "$1" "$2"

file="$e2e_work/discs/home collection"
mkdir -p "$e2e_work/discs"

start_program
win=$(main_window) || exit 1
activate_main "$win"
xdotool key ctrl+n
wait_title "$win" "Тальмера  - Новая коллекция"

# The name, on the info page.
click_in "$win" 381 130
xdotool key ctrl+a
say "Моя фонотека"
wait_title "$win" "Тальмера  - Моя фонотека"
shot session-1-info

# Three records. Ins opens the editor on the data page.
xdotool key Insert
wait_window "^Добавление записи$" >/dev/null
say "Кино"; xdotool key Tab
say "Виктор Цой"; xdotool key Tab
say "Рок"; xdotool key Tab Tab
say "Первый альбом"
shot session-2-editor
xdotool key Return
wait_gone "^Добавление записи$"
activate_main "$win"
xdotool key Insert
wait_window "^Добавление записи$" >/dev/null
say "Группа крови"; xdotool key Tab
# The author from the field's drop-down list.
xdotool key F4
wait_popup "the author's drop-down list"
xdotool key Down
shot session-3-dropdown
xdotool key Return
wait_no_popup "the author's drop-down list"
xdotool key Tab
say "Рок"; xdotool key Tab
say "Маша"
xdotool key Return
wait_gone "^Добавление записи$"
activate_main "$win"
xdotool key Insert
wait_window "^Добавление записи$" >/dev/null
say "Abbey Road"; xdotool key Tab
say "The Beatles"; xdotool key Tab
say "Rock"; xdotool key Tab Tab
say "Remaster"
xdotool key Return
wait_gone "^Добавление записи$"

# The "Жанр" column renamed by a click on its header.
activate_main "$win"
click_in "$win" 369 99
wait_window "^Колонка$" >/dev/null
xdotool key ctrl+a
say "Стиль"
xdotool key Return
wait_gone "^Колонка$"
shot session-4-list

# Saved through the dialog, with a name typed in it.
activate_main "$win"
xdotool key ctrl+s
wait_window "Сохран" >/dev/null
sleep 0.5
xdotool key ctrl+a
say_path "$file"
xdotool key Return
wait_file "$file.tlm"

# Find a record, from the first one down (right after Add the last record
# has the focus, and a search from there ends at once).
activate_main "$win"
click_in "$win" 200 116
xdotool key ctrl+f
wait_window "^Найти$" >/dev/null
say "Beatles"
xdotool key Return
wait_gone "^Найти$"
shot session-5-found

# The found record moved up and saved, straight to the file without a dialog.
saved_once=$(md5sum <"$file.tlm")
activate_main "$win"
xdotool key ctrl+u ctrl+s
saved_again() { [ "$(md5sum <"$file.tlm")" != "$saved_once" ]; }
e2e_poll saved_again ||
  fail "Ctrl+U and Ctrl+S after the search changed nothing: the found record was not selected"

# The window's close request: the collection is saved, so nothing is asked.
wmctrl -i -c "$win"
wait_for_exit

# Started again, the file opened through the dialog.
start_program
win=$(main_window) || exit 1
activate_main "$win"
xdotool key ctrl+o
wait_window "Открыть" >/dev/null
sleep 0.5
say_path "$file.tlm"
xdotool key Return
wait_title "$win" "Тальмера  - Моя фонотека"
# The name field's completion list can outlive its dialog for a moment.
sleep 0.3
activate_main "$win"
xdotool key Escape
click_in "$win" 120 74
sleep 0.3
shot session-6-reopened

# Saved as a copy by the toolbar button, under a name typed without extension.
click_in "$win" 141 38
wait_window "Сохран" >/dev/null
sleep 0.5
xdotool key ctrl+a
say_path "$e2e_work/discs/copy"
shot session-7-save-as
xdotool key Return
wait_file "$e2e_work/discs/copy.tlm"
# Saved as: F10 puts no question.
activate_main "$win"
xdotool key F10
wait_for_exit

python3 "$here/check_session_file.py" "$file.tlm" "$(date +%d.%m.%Y)" || fail "the saved file"
cmp "$file.tlm" "$e2e_work/discs/copy.tlm" || fail "the reopened collection differs from the saved one"
echo "1 passed, 0 failed"
