#!/usr/bin/env bash
# A user at a real screen: a collection opened and exported through the
# export dialog, the name typed (once as a CSV file, once as a page while the
# CSV type stays chosen), then imported into a new collection and saved: the
# saved records, numbers, captions and widths are the original's, byte for
# byte. Then a spreadsheet's file without a number column, its header naming
# the columns, imported into another new collection and saved.
set -uo pipefail
here=$(dirname "$0")
source "$here/xsession.sh" "$1" "$2"

dir="$e2e_work/discs"
mkdir -p "$dir"
original="$dir/original.tlm"
python3 "$here/exchange_file.py" make "$original" || fail "could not make the collection"
python3 "$here/exchange_file.py" bands "$dir/bands.csv" || fail "could not make the CSV file"

# Alt+Ф and the item's underlined letter, on the Russian layout.
file_menu() {
  xdotool windowactivate --sync "$win"
  setxkbmap -layout ru && sleep 0.3
  xdotool key --delay 150 alt+Cyrillic_ef "$1"
  sleep 0.2
  setxkbmap -layout us && sleep 0.3
}

# Types a path into the file dialog showing and presses Enter.
type_path() {
  sleep 0.5
  xdotool key ctrl+a
  say_path "$1"
  xdotool key Return
}

wait_file() {
  for _ in $(seq 50); do [ -s "$1" ] && return 0; sleep 0.1; done
  fail "nothing written at $1"
}

# Ctrl+N, then the file imported through the import dialog.
import_new() {
  xdotool windowactivate --sync "$win"
  xdotool key ctrl+n
  wait_title "$win" "Тальмера  - Новая коллекция"
  file_menu Cyrillic_i
  wait_window "^Импорт$" >/dev/null
  type_path "$1"
  for _ in $(seq 50); do
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$win" ] && break
    sleep 0.1
  done
}

# Ctrl+S on the new collection: the save dialog, the name typed.
save_as() {
  xdotool windowactivate --sync "$win"
  xdotool key ctrl+s
  wait_window "Сохран" >/dev/null
  type_path "$1"
  wait_file "$1.tlm"
}

start_program
win=$(main_window) || exit 1
activate_main "$win"
xdotool key ctrl+o
wait_window "Открыть" >/dev/null
type_path "$original"
wait_title "$win" "Тальмера  - Диски"

# Exported with the type the dialog starts with, CSV in UTF-8.
file_menu Cyrillic_e
wait_window "^Экспорт$" >/dev/null
shot exchange-1-export
type_path "$dir/disks.csv"
wait_file "$dir/disks.csv"
head -c 6 "$dir/disks.csv" | cmp -s - <(printf '\xEF\xBB\xBF\xE2\x84\x96') || fail "disks.csv is not a CSV file in UTF-8"
grep -q "\"'=1+2\"" "$dir/disks.csv" || fail "a formula is not marked as text"

# A page typed while the CSV type is chosen: the name decides.
file_menu Cyrillic_e
wait_window "^Экспорт$" >/dev/null
type_path "$dir/page.html"
wait_file "$dir/page.html"
head -c 15 "$dir/page.html" | grep -q '<!DOCTYPE html>' || fail "page.html is not a page"

# Into a new collection, saved: the same records, numbers and captions.
import_new "$dir/disks.csv"
shot exchange-2-imported
save_as "$dir/copy"
python3 "$here/exchange_file.py" same "$original" "$dir/copy.tlm" || fail "the round trip changed the collection"

# A spreadsheet's file whose header names the columns, no number column.
import_new "$dir/bands.csv"
save_as "$dir/bands"
python3 "$here/exchange_file.py" banded "$dir/bands.tlm" || fail "the columns were not placed by the header"

# A file that is not text: one box says so.
head -c 20000 /dev/urandom >"$dir/noise.csv"
printf '\0' >>"$dir/noise.csv"
xdotool windowactivate --sync "$win"
file_menu Cyrillic_i
wait_window "^Импорт$" >/dev/null
type_path "$dir/noise.csv"
box=$(wait_window "^Тальмера$")
shot exchange-3-not-text
xdotool key Return

xdotool windowactivate --sync "$win"
xdotool key F10
wait_for_exit
echo "1 passed, 0 failed"
