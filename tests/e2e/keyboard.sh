#!/usr/bin/env bash
# A keyboard user at a real screen: New chosen in the menu bar with no
# collection open, then Ins; menus closed with Esc (by keys and by mouse),
# then Ins, Del and F10; a collection opened by its typed name, then Ins at
# once. Every step must act on the first key.
set -uo pipefail
here=$(dirname "$0")
source "$here/xsession.sh" "$1" "$2"

file="$e2e_work/discs/keys"
mkdir -p "$e2e_work/discs"

# Keys on the Russian layout (menu letters), then back to the Latin one.
ru_keys() {
  e2e_layout ru
  xdotool key --delay 150 "$@"
  e2e_layout us
}

# The number of records the info page would count is not on screen; the
# status line is, so each step waits for the program's own report instead.
start_program
win=$(main_window) || exit 1
activate_main "$win"

# New from the menu bar by keys, with no collection open, then Ins.
ru_keys alt+Cyrillic_ef Cyrillic_en
wait_title "$win" "Тальмера  - Новая коллекция"
shot keyboard-1-new
xdotool key Insert
wait_window "^Добавление записи$" >/dev/null
say "Кино"
xdotool key Return
wait_gone "^Добавление записи$"
activate_main "$win"

# The Edit menu opened with Alt+П and closed with Esc, then Ins.
ru_keys alt+Cyrillic_pe
wait_popup "the Edit menu"
shot keyboard-2-menu
xdotool key Escape
wait_no_popup "the Edit menu"
xdotool key Insert
wait_window "^Добавление записи$" >/dev/null
say "Группа крови"
xdotool key Return
wait_gone "^Добавление записи$"
activate_main "$win"

# The View menu opened by the mouse and closed with Esc, then Del: the
# record just added is asked about and deleted.
click_in "$win" 171 9
wait_popup "the View menu"
shot keyboard-3-mouse-menu
xdotool key Escape
wait_no_popup "the View menu"
xdotool key Delete
wait_window "^Подтверждение$" >/dev/null
shot keyboard-4-delete
xdotool key Return
wait_gone "^Подтверждение$"
activate_main "$win"

# Saved by Ctrl+S through the save dialog, a name typed over the proposal.
xdotool key ctrl+s
wait_window "Сохран" >/dev/null
sleep 0.5
say_path "$file"
xdotool key Return
wait_file "$file.tlm"
size=$(stat -c %s "$file.tlm")
# The header, one record ("Кино"; "Группа крови" was deleted) and the
# histories of both: two names.
[ "$size" -eq $((1172 + 604 + 2 * 100)) ] || fail "saved $size bytes"
activate_main "$win"

# A menu closed with Esc, then F10: the saved collection closes unasked.
ru_keys alt+Cyrillic_ef
wait_popup "the File menu"
xdotool key Escape
wait_no_popup "the File menu"
xdotool key Escape F10
wait_for_exit

# Started again: opened by its typed name, and Ins acts on the first press,
# with no wait for the dialog's name completion.
start_program
win=$(main_window) || exit 1
activate_main "$win"
xdotool key ctrl+o
wait_window "Открыть" >/dev/null
sleep 0.5
say_path "$file.tlm"
xdotool key Return
wait_title "$win" "Тальмера  - Новая коллекция"
xdotool key Insert
wait_window "^Добавление записи$" >/dev/null
shot keyboard-5-opened-then-ins
xdotool key Escape
wait_gone "^Добавление записи$"
activate_main "$win"

# New, a name typed, Close on the toolbar, not saved: what is typed next
# reaches no hidden field.
xdotool key ctrl+n
wait_title "$win" "Тальмера  - Новая коллекция"
click_in "$win" 381 130
xdotool key ctrl+a
say "Моя коллекция"
wait_title "$win" "Тальмера  - Моя коллекция"
click_in "$win" 181 39
wait_window "^Подтверждение$" >/dev/null
xdotool key Escape
wait_gone "^Подтверждение$"
wait_title "$win" "Тальмера "
wait_keyboard "$win"
say "xyz"
sleep 0.5
shot keyboard-6-closed-then-typed
title=$(window_title "$win")
[ "$title" = "Тальмера " ] || fail "typing after Close changed the caption to '$title'"
xdotool key F10
wait_for_exit
echo "1 passed, 0 failed"
