#!/usr/bin/env bash
# The real program at a real X server: it starts with its caption, and F10
# ends it with the settings file written beside the executable.
set -uo pipefail
here=$(dirname "$0")
source "$here/xsession.sh" "$1" "$2"

start_program
win=$(main_window) || exit 1
title=$(window_title "$win")
[ "$title" = "Тальмера " ] || fail "caption is '$title'"
shot startup

activate_main "$win"
xdotool key F10
wait_for_exit

ini="$e2e_work/bin/talmera.ini"
[ -f "$ini" ] || fail "no talmera.ini beside the executable"
keys=$(awk -F= '/^\[/{s=substr($0,2,length($0)-2)} /=/{print s "/" $1}' "$ini" | tr '\n' ' ')
expected="Window/Top Window/Left Window/Width Window/Height Window/State Font/Name Font/Size Font/Color ToolBar/Visible "
[ "$keys" = "$expected" ] || fail "keys: $keys"
grep -qx 'Color=-2147483640' "$ini" || fail "colour of the default font"
[ ! -e "$e2e_work/home/talmera.ini" ] || fail "settings written into the current directory"
echo "1 passed, 0 failed"
