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

# Waits until no window of the program has a caption matching $1.
wait_gone() {
  local id t seen
  for _ in $(seq 30); do
    seen=""
    for id in $(timeout 5 xdotool search --onlyvisible --class '^talmera$' 2>/dev/null); do
      t=$(window_title "$id")
      printf '%s\n' "$t" | grep -qE "$1" && seen=1
    done
    [ -z "$seen" ] && return 0
    sleep 0.1
  done
  fail "$2"
}

# Saves with Ctrl+S and waits until the file is written anew.
save() {
  local before
  before=$(sha1sum <"$file")
  xdotool windowactivate --sync "$win"
  xdotool key ctrl+s
  for _ in $(seq 50); do
    [ "$(sha1sum <"$file")" != "$before" ] && return 0
    sleep 0.1
  done
  fail "Ctrl+S wrote nothing"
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
xdotool windowactivate --sync "$win"
xdotool key Escape

# A search that ends, then one for a text in records 1 and 4: record 1 is found.
xdotool key ctrl+f
wait_window "^Найти$" >/dev/null
say "нигде"
xdotool key Return
wait_window "^Поиск$" >/dev/null
xdotool key Return
sleep 0.5
xdotool windowactivate --sync "$win"
xdotool key ctrl+f
wait_window "^Найти$" >/dev/null
xdotool key ctrl+a
say "Цой"
xdotool key Return
sleep 0.5
shot editor-1-found

# Ctrl+E on it, and one Enter closes the editor; saved, nothing has changed.
xdotool windowactivate --sync "$win"
xdotool key ctrl+e
wait_window "^Изменение записи$" >/dev/null
shot editor-2-change
xdotool key Return
wait_gone "^Изменение записи$" "the first Enter did not close the editor"
save
python3 "$here/editor_file.py" same "$original" "$file" || fail "Ctrl+E and Enter changed the file"

# The found record is record 1: Alt+Down moves it below record 2.
xdotool windowactivate --sync "$win"
xdotool key alt+Down
sleep 0.3
save
python3 "$here/editor_file.py" moved "$original" "$file" || fail "the search did not find record 1"

# A case variant of a value in the history, with a character that cannot be
# held typed after it (refused, and named in the dialog until the next key).
xdotool windowactivate --sync "$win"
xdotool key Insert
dialog=$(wait_window "^Добавление записи$")
say "R4"
# "ö" from its own key on a German keyboard.
setxkbmap -layout de && sleep 0.3
xdotool key odiaeresis
setxkbmap -layout us && sleep 0.3
shot editor-3-case-variant
# OK clicked while the list of matches is open.
click_in "$dialog" 194 171
wait_gone "^Добавление записи$" "a click on OK did not close the editor"

# A value picked from the drop-down list of matches with the arrow keys.
xdotool windowactivate --sync "$win"
xdotool key Insert
wait_window "^Добавление записи$" >/dev/null
say "ки"
sleep 0.5
shot editor-4-dropdown
xdotool key Down; sleep 0.2; xdotool key Down; sleep 0.2
shot editor-5-picked
xdotool key Return; sleep 0.3
xdotool key Return
wait_gone "^Добавление записи$" "Enter did not close the editor"
save
python3 "$here/editor_file.py" added "$original" "$file" || fail "the typed and the picked value"

xdotool windowactivate --sync "$win"
xdotool key F10
wait_for_exit
echo "1 passed, 0 failed"
