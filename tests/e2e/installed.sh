#!/usr/bin/env bash
# The installed program at a real X server, as a Russian user starts it from
# the desktop: its file dialog speaks Russian and names the collection file's
# type. Usage: installed.sh /usr/bin/talmera SCREENSHOT_DIR
set -uo pipefail
here=$(dirname "$0")
source "$here/xsession.sh" "$1" "$2"
source "$here/atspi.sh"
installed=$1

# The installed executable itself, where it looks for its help and types.
start_program() {
  (cd "$e2e_work/home" && LC_ALL= LANG=ru_RU.UTF-8 exec "$installed" "$@") \
    >"$e2e_work/program.log" 2>&1 &
  e2e_pid=$!
}

cp "$here/../fixtures/three.tlm" "$e2e_work/home/one.tlm"
start_program
win=$(main_window) || exit 1
xdotool windowfocus --sync "$win"
xdotool key ctrl+o
dialog=$(wait_window "^Открыть$") || exit 1
sleep 1
shot installed-open-dialog
tree=$(atspi_tree talmera "^Открыть$") || fail "no tree of the open dialog"
[ -n "${E2E_DUMP:-}" ] && printf '%s\n' "$tree" >"$e2e_shots/installed-open-dialog.txt"
expect_named "$tree" "push button" "Открыть"
expect_named "$tree" "push button" "Отмена"
expect_named "$tree" "label" "Имя файла:"
printf '%s\n' "$tree" | grep -q $'\tКоллекция дисков Тальмеры\t' ||
  fail "the file dialog does not name the type of one.tlm"
xdotool key Escape
sleep 0.3
xdotool windowfocus --sync "$win"
xdotool key F10
wait_for_exit
echo "1 passed, 0 failed"
