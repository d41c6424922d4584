#!/usr/bin/env bash
# A user at a real screen with a collection whose histories hold values that
# differ only in case: a search for record 1 after a search that ended, the
# found record opened with Ctrl+E and closed with one Enter, then saved (every
# record and history as before), the record moved, a case variant typed in
# the editor (OK clicked with its list of matches open) and a value picked
# from that list. Each save is checked byte for byte.
set -uo pipefail
here=$(dirname "$0")
source "$here/xsession.sh" "$1" "$2"

file="$e2e_work/discs/editor.tlm"
original="$e2e_work/original.tlm"
mkdir -p "$e2e_work/discs"
python3 "$here/editor_file.py" make "$original" || fail "could not make the collection"
cp "$original" "$file"

# Saves with Ctrl+S and waits until the file is written anew.
save() {
  local before
  before=$(sha1sum <"$file")
  activate_main "$win"
  xdotool key ctrl+s
  written() { [ "$(sha1sum <"$file")" != "$before" ]; }
  e2e_poll written || fail "Ctrl+S wrote nothing"
}

start_program
win=$(main_window) || exit 1
activate_main "$win"
xdotool key ctrl+o
wait_window "Открыть" >/dev/null
sleep 0.5
say_path "$file"
xdotool key Return
# The name holds "[*]", which the caption shows as it is.
wait_title "$win" "Тальмера  - Диски [*] 2024"
sleep 0.3
activate_main "$win"
xdotool key Escape

# A search that ends, then one for a text in records 1 and 4: record 1 is found.
xdotool key ctrl+f
wait_window "^Найти$" >/dev/null
say "нигде"
xdotool key Return
wait_window "^Поиск$" >/dev/null
xdotool key Return
wait_gone "^Поиск$"
activate_main "$win"
xdotool key ctrl+f
wait_window "^Найти$" >/dev/null
xdotool key ctrl+a
say "Цой"
xdotool key Return
wait_gone "^Найти$"
shot editor-1-found

# Ctrl+E on it, and one Enter closes the editor; saved, nothing has changed.
activate_main "$win"
xdotool key ctrl+e
wait_window "^Изменение записи$" >/dev/null
shot editor-2-change
xdotool key Return
wait_gone "^Изменение записи$" "the first Enter did not close the editor"
save
python3 "$here/editor_file.py" same "$original" "$file" || fail "Ctrl+E and Enter changed the file"

# The found record is record 1: Alt+Down moves it below record 2.
activate_main "$win"
xdotool key alt+Down
save
python3 "$here/editor_file.py" moved "$original" "$file" || fail "the search did not find record 1"

# A case variant of a value in the history, with a character that cannot be
# held typed after it (refused, and named in the dialog until the next key).
activate_main "$win"
xdotool key Insert
dialog=$(wait_window "^Добавление записи$") || exit 1
say "R4"
# "ö" from its own key on a German keyboard.
e2e_layout de
xdotool key odiaeresis
e2e_layout us
wait_popup "the list of matches"
shot editor-3-case-variant
# OK clicked while the list of matches is open.
click_in "$dialog" 194 171
wait_gone "^Добавление записи$" "a click on OK did not close the editor"

# A value picked from the drop-down list of matches with the arrow keys.
activate_main "$win"
xdotool key Insert
wait_window "^Добавление записи$" >/dev/null
say "ки"
wait_popup "the list of matches"
shot editor-4-dropdown
xdotool key Down Down
shot editor-5-picked
xdotool key Return
wait_no_popup "the list of matches"
xdotool key Return
wait_gone "^Добавление записи$" "Enter did not close the editor"
save
python3 "$here/editor_file.py" added "$original" "$file" || fail "the typed and the picked value"

activate_main "$win"
xdotool key F10
wait_for_exit
echo "1 passed, 0 failed"
