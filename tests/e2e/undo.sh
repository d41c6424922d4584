#!/usr/bin/env bash
# Undo and redo at a real screen: a name typed and taken back while the
# cursor is still in the field, a deletion taken back, the collection saved,
# a step undone and redone back to the saved state, and the program left
# without a question. Then the saved bytes are checked.
set -uo pipefail
here=$(dirname "$0")
source "$here/xsession.sh" "$1" "$2"

file="$e2e_work/undone"

start_program
win=$(main_window) || exit 1
activate_main "$win"
xdotool key ctrl+n
wait_title "$win" "Тальмера  - Новая коллекция"

# Typed in the name field and taken back from there, the whole visit at once.
click_in "$win" 381 130
xdotool key ctrl+a
say "Диски"
wait_title "$win" "Тальмера  - Диски"
xdotool key ctrl+z
wait_title "$win" "Тальмера  - Новая коллекция"
xdotool key ctrl+y
wait_title "$win" "Тальмера  - Диски"

# Two records; the second deleted, then back in its place.
for name in Kino Abbey; do
  activate_main "$win"
  xdotool key Insert
  wait_window "^Добавление записи$" >/dev/null
  say "$name"
  xdotool key Return
  wait_gone "^Добавление записи$"
done
activate_main "$win"
xdotool key Delete
wait_window "^Подтверждение$" >/dev/null
xdotool key Return
wait_gone "^Подтверждение$"
activate_main "$win"
shot undo-1-deleted
xdotool key ctrl+z
shot undo-2-back

xdotool key ctrl+s
wait_window "Сохран" >/dev/null
sleep 0.5
xdotool key ctrl+a
say_path "$file"
xdotool key Return
wait_file "$file.tlm"
activate_main "$win"

# The second record's addition taken back and done again: saved once more,
# so F10 leaves without asking.
xdotool key ctrl+z ctrl+shift+z F10
wait_for_exit

python3 - "$file.tlm" <<'PY' || fail "the saved file is not what was typed"
import struct, sys
data = open(sys.argv[1], "rb").read()
text = lambda at: data[at:data.index(b"\0", at)].decode("cp1251")
assert text(100) == "Диски", text(100)
records = [(struct.unpack_from("<i", data, 1172 + 604 * i)[0], text(1172 + 604 * i + 4))
           for i in range(2)]
assert records == [(1, "Kino"), (2, "Abbey")], records
assert len(data) == 1172 + 2 * 604 + 2 * 100, len(data)
PY
echo "undo: all checks passed"
