#!/usr/bin/env bash
# The real program as a screen reader finds it, through the accessibility
# tree (AT-SPI) at a real X server: every control has a name to speak. Also
# the collection named on the command line: opened, or refused with the
# status line's message while the program goes on.
set -uo pipefail
here=$(dirname "$0")
source "$here/xsession.sh" "$1" "$2"
source "$here/atspi.sh"
fixtures="$here/../fixtures"

# The collection's name and column captions as the file holds them.
header_texts() {
  python3 - "$1" <<'PY'
import sys
b = open(sys.argv[1], "rb").read()
def text(at, width):
    return b[at:at + width].split(b"\0")[0].decode("cp1251")
print(text(100, 100))
for c in range(6):
    print(text(372 + 50 * c, 50))
PY
}

# The status line's text: the label inside the status bar.
status_text() {
  printf '%s\n' "$1" | awk -F'\t' '$1 == "status bar" { s = 1; next } s && $1 == "label" { print $2; exit }'
}

# Refused on the command line: a file that is no collection, one that is
# missing, two files. The program runs on with the message.
printf 'not a collection\n' >"$e2e_work/home/notes.tlm"
cp "$fixtures/three.tlm" "$e2e_work/home/one.tlm"
for args in "notes.tlm" "missing.tlm" "one.tlm one.tlm"; do
  # shellcheck disable=SC2086
  start_program $args
  win=$(main_window) || exit 1
  wait_title "$win" "Тальмера "
  tree=$(atspi_tree talmera) || fail "no accessibility tree"
  [ "$(status_text "$tree")" = "Ошибка открытия файла" ] ||
    fail "talmera $args: status '$(status_text "$tree")'"
  kill -0 "$e2e_pid" 2>/dev/null || fail "talmera $args: the program ended"
  activate_main "$win"
  xdotool key F10
  wait_for_exit
done

# Opened from the command line.
# texts: the name, then the captions of columns 0 to 5.
mapfile -t texts < <(header_texts "$fixtures/three.tlm")

# A file after --, and one named like an option of Qt, is a file to open.
cp "$fixtures/three.tlm" "$e2e_work/home/-reverse"
for args in "-- one.tlm" "-reverse"; do
  # shellcheck disable=SC2086
  start_program $args
  win=$(main_window) || exit 1
  wait_title "$win" "Тальмера  - ${texts[0]}"
  xdotool windowfocus --sync "$win"
  xdotool key F10
  wait_for_exit
done
start_program one.tlm
win=$(main_window) || exit 1
wait_title "$win" "Тальмера  - ${texts[0]}"
tree=$(atspi_tree talmera) || fail "no accessibility tree"
[ "$(status_text "$tree")" = "Коллекция загружена" ] || fail "status '$(status_text "$tree")'"

# The toolbar's buttons by their hints; the info page's fields by their captions.
for hint in "Создать новую коллекцию" "Открыть существующую коллекцию" "Сохранить коллекцию" \
  "Сохранить коллекцию как..." "Закрыть коллекцию" "Изменить запись" "Добавить запись (Ins)" \
  "Удалить запись (Del)" "Переместить запись вверх (Alt-Up)" \
  "Переместить запись вниз (Alt-Down)" "Поиск (Ctrl-F)"; do
  expect_named "$tree" "push button" "$hint"
done
expect_named "$tree" "text" "Название коллекции"
expect_named "$tree" "text" "Автор коллекции"
# The dates and the figures are spoken with what they are.
expect_named_from() {
  printf '%s\n' "$1" | awk -F'\t' -v r="$2" -v n="$3" '$1 == r && index($2, n) == 1 { found = 1 } END { exit !found }' ||
    fail "no $2 named '$3...'"
}
expect_named_from "$tree" "label" "Дата создания: "
expect_named_from "$tree" "label" "Дата изменения: "
for c in 2 3 4 5 6; do
  expect_named "$tree" "label" "${texts[$c]}"
  expect_named_from "$tree" "label" "${texts[$c]} — кол-во записей: "
done
expect_named "$tree" "label" "№ — кол-во записей: 3"
# No push button, text field or table without a name.
unnamed=$(printf '%s\n' "$tree" | awk -F'\t' '($1 == "push button" || $1 == "text" || $1 == "table" || $1 == "combo box") && $2 == ""')
[ -z "$unnamed" ] || fail "controls without a name: $unnamed"
shot accessibility-info
[ -n "${E2E_DUMP:-}" ] && printf "%s\n" "$tree" >"$e2e_shots/accessibility-tree.txt"

# The record editor: its five fields by the captions beside them, which are
# the file's column captions.
activate_main "$win"
xdotool key Insert
editor=$(wait_window "Добавление записи")
etree=$(atspi_tree talmera "Добавление записи") || fail "no tree of the record editor"
for c in 2 3 4 5 6; do expect_named "$etree" "combo box" "${texts[$c]}"; done
shot accessibility-editor
xdotool key Escape
wait_gone "Добавление записи"

# The record list, and the column caption dialog's field.
tree=$(atspi_tree talmera "Тальмера") || fail "no accessibility tree"
expect_named "$tree" "table" "Список записей"
read -r tx ty _ < <(printf '%s\n' "$tree" | awk -F'\t' '$1 == "table" && $2 == "Список записей" { print $4; exit }')
xdotool mousemove $((tx + 100)) $((ty + 10)) click 1
wait_window "Колонка" >/dev/null
ctree=$(atspi_tree talmera "Колонка") || fail "no tree of the column dialog"
expect_named "$ctree" "text" "Колонка"
xdotool key Escape
wait_gone "Колонка"

# The file opened is first in the File menu's recent list.
read -r fx fy _ < <(printf '%s\n' "$tree" | awk -F'\t' '$1 == "menu item" && $2 == "Файл" { print $4; exit }')
xdotool mousemove $((fx + 10)) $((fy + 8)) click 1
wait_popup "the File menu"
mtree=$(atspi_tree talmera) || fail "no accessibility tree"
read -r rx ry _ < <(printf '%s\n' "$mtree" | awk -F'\t' '$1 == "menu item" && $2 == "Последние коллекции" { print $4; exit }')
[ -n "${rx:-}" ] || { printf "%s\n" "$mtree" | grep -i menu >&2; fail "no recent list in the File menu"; }
xdotool mousemove $((rx + 20)) $((ry + 8))
# The recent list opens beside the File menu: two pop-ups.
two_menus() { [ "$(e2e_popups | wc -l)" -ge 2 ]; }
wait_for "the recent list to open" two_menus
mtree=$(atspi_tree talmera) || fail "no accessibility tree"
expect_named "$mtree" "menu item" "1 $e2e_work/home/one.tlm"
shot file-menu-recent
# A click beside the menus closes them, and F10 ends the program.
read -r sx sy _ < <(printf '%s\n' "$mtree" | awk -F'\t' '$1 == "status bar" { print $4; exit }')
xdotool mousemove $((sx + 300)) $((sy + 8)) click 1
wait_no_popup "the File menu"
activate_main "$win"
xdotool key F10
wait_for_exit
echo "1 passed, 0 failed"
