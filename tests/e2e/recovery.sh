#!/usr/bin/env bash
# Unsaved work survives a logout: records typed into a new collection, the
# program ended by SIGTERM as a session ends it, started again, the recovery
# copy accepted, and every record is back; saved, the copy is gone.
set -uo pipefail
here=$(dirname "$0")
source "$here/xsession.sh" "$1" "$2"

copies="$XDG_DATA_HOME/talmera/recovery"
file="$e2e_work/discs/recovered"
mkdir -p "$e2e_work/discs"

start_program
win=$(main_window) || exit 1
activate_main "$win"
xdotool key ctrl+n
wait_title "$win" "Тальмера  - Новая коллекция"
click_in "$win" 381 130
xdotool key ctrl+a
say "Не сохранена"
wait_title "$win" "Тальмера  - Не сохранена"

add_record() {
  activate_main "$win"
  xdotool key Insert
  wait_window "^Добавление записи$" >/dev/null
  say "$1"; xdotool key Tab
  say "$2"; xdotool key Tab
  say "$3"
  xdotool key Return
  wait_gone "^Добавление записи$"
}
add_record "Кино" "Виктор Цой" "Рок"
add_record "Abbey Road" "The Beatles" "Rock"
add_record "Времена года" "Вивальди" "Классика"
shot recovery-1-unsaved

# The session ends: no question can be answered any more.
kill -TERM "$e2e_pid"
wait_for_exit
ls "$copies"/*.recovery >/dev/null 2>&1 || fail "no recovery copy in $copies"

start_program
box=$(wait_window "^Тальмера$") || exit 1
shot recovery-2-question
xdotool key Return
win=$(main_window) || exit 1
wait_title "$win" "Тальмера  - Не сохранена"
activate_main "$win"
shot recovery-3-restored

# Saved through the dialog: every record is in the file, the copy is gone.
xdotool key ctrl+s
wait_window "Сохран" >/dev/null
sleep 0.5
xdotool key ctrl+a
say_path "$file"
xdotool key Return
wait_file "$file.tlm"
no_copy() { ! ls "$copies"/*.recovery >/dev/null 2>&1; }
e2e_poll no_copy || fail "the recovery copy outlived the save"
activate_main "$win"
xdotool key F10
wait_for_exit

python3 - "$file.tlm" <<'PY' || fail "the saved file"
import struct, sys
data = open(sys.argv[1], "rb").read()
def text(at, width):
    raw = data[at:at + width]
    return raw[:raw.find(b"\0")].decode("cp1251")
want = [["Кино", "Виктор Цой", "Рок"], ["Abbey Road", "The Beatles", "Rock"],
        ["Времена года", "Вивальди", "Классика"]]
count = struct.unpack_from("<i", data, 324)[0]
got = [[text(1172 + 604 * i + 4 + 100 * k, 100) for k in range(3)] for i in range(count)]
numbers = [struct.unpack_from("<i", data, 1172 + 604 * i)[0] for i in range(count)]
assert text(100, 100) == "Не сохранена", text(100, 100)
assert got == want and numbers == [1, 2, 3], (got, numbers)
PY
# The saved file opened, changed and the session ended again, with a copy
# nobody can read left beside: the question names the file in full, the
# unreadable copy is kept aside and the status line says so.
start_program "$file.tlm"
win=$(main_window) || exit 1
activate_main "$win"
wait_title "$win" "Тальмера  - Не сохранена"
add_record "Нирвана" "Nirvana" "Гранж"
kill -TERM "$e2e_pid"
wait_for_exit
printf 'not a copy\n\n' >"$copies/1-left.recovery"

start_program
box=$(wait_window "^Тальмера$") || exit 1
sleep 0.3
shot recovery-4-question-names-the-file
[ -e "$copies/1-left.recovery.unreadable" ] || fail "the unreadable copy was not set aside"
[ -e "$copies/1-left.recovery" ] && fail "the unreadable copy is still in its place"
xdotool key Return
win=$(main_window) || exit 1
wait_title "$win" "Тальмера  - Не сохранена"
xdotool windowactivate --sync "$win"
sleep 0.3
shot recovery-5-restored-and-told
kill -TERM "$e2e_pid"
wait_for_exit
[ -e "$copies/1-left.recovery.unreadable" ] || fail "the unreadable copy did not stay aside"
echo "1 passed, 0 failed"
