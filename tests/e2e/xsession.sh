# Shared by the end-to-end tests: a private X server and the program copied
# into a directory of its own, so its settings file lands there.
# Usage: source xsession.sh EXECUTABLE SCREENSHOT_DIR

e2e_exe=$1
e2e_shots=$2
mkdir -p "$e2e_shots"
e2e_work=$(mktemp -d)
e2e_xpid=""
e2e_pid=""

e2e_cleanup() {
  [ -n "$e2e_pid" ] && kill "$e2e_pid" 2>/dev/null
  [ -n "$e2e_wmpid" ] && kill "$e2e_wmpid" 2>/dev/null
  [ -n "$e2e_xpid" ] && kill "$e2e_xpid" 2>/dev/null
  rm -rf "$e2e_work"
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  [ -n "${DISPLAY:-}" ] && [ -n "${e2e_shots:-}" ] && import -window root "$e2e_shots/failure.png" 2>/dev/null
  exit 1
}

# The X server picks a free display itself and tells its number on a pipe,
# so any number of these sessions run side by side without racing.
exec {e2e_dfd}<> <(:)
Xvfb -displayfd "$e2e_dfd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
e2e_xpid=$!
e2e_display=""
read -r -t 30 -u "$e2e_dfd" e2e_display || true
exec {e2e_dfd}<&-
[ -n "$e2e_display" ] || fail "Xvfb did not start"
export DISPLAY=":$e2e_display"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start"
# A Russian user's keyboard: Cyrillic is typed on the Russian layout, all
# else on the Latin one, so every letter has its own key (xdotool remapping
# keys on the fly, or switching layout groups, loses some letters).
setxkbmap -layout us 2>/dev/null || true
# A window manager, as on a desktop: it gives windows the focus and asks them to close.
e2e_wmpid=""
if command -v openbox >/dev/null 2>&1; then
  openbox --sm-disable >/dev/null 2>&1 &
  e2e_wmpid=$!
  for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
fi

mkdir -p "$e2e_work/bin" "$e2e_work/home"
cp "$e2e_exe" "$e2e_work/bin/talmera"
export HOME="$e2e_work/home" XDG_CONFIG_HOME="$e2e_work/home/.config" XDG_DATA_HOME="$e2e_work/home/.local/share"
export XDG_RUNTIME_DIR="$e2e_work/home" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
unset SESSION_MANAGER

# Starts the program from another directory than its own; arguments go to it.
start_program() {
  # A Russian user: Qt takes the locale from LANG even where glibc has no data for it.
  (cd "$e2e_work/home" && LC_ALL= LANG=ru_RU.UTF-8 exec "$e2e_work/bin/talmera" "$@") \
    >"$e2e_work/program.log" 2>&1 &
  e2e_pid=$!
}

# Prints the id of the main window once it is mapped.
main_window() {
  local id=""
  for _ in $(seq 100); do
    id=$(timeout 5 xdotool search --onlyvisible --class '^talmera$' 2>/dev/null | head -n 1)
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || { cat "$e2e_work/program.log" >&2; fail "the main window did not appear"; }
  echo "$id"
}

# Waits for the program to end and checks its exit code.
wait_for_exit() {
  local i
  for i in $(seq 100); do
    kill -0 "$e2e_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$e2e_pid" 2>/dev/null && fail "the program did not end"
  wait "$e2e_pid"
  local rc=$?
  e2e_pid=""
  [ "$rc" -eq 0 ] || fail "exit code $rc"
}

# Gives the main window the keyboard, waiting for a window manager that is
# still starting (a slow machine) to take the request.
activate_main() {
  for _ in $(seq 50); do
    xdotool windowactivate --sync "$1" >/dev/null 2>&1
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] && { sleep 0.3; return 0; }
    sleep 0.2
  done
  fail "the main window did not take the keyboard"
}

# The window's caption as the window manager reads it (UTF-8).
window_title() {
  xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
}

shot() { import -window root "$e2e_shots/$1.png"; }

# Waits for a window of the program whose caption matches the pattern $1
# (grep -E) and prints its id. Captions are read as UTF-8: the old WM_NAME
# that xdotool matches may not be.
wait_window() {
  local id t
  for _ in $(seq 100); do
    for id in $(timeout 5 xdotool search --onlyvisible --class '^talmera$' 2>/dev/null); do
      t=$(window_title "$id")
      if printf '%s\n' "$t" | grep -qE "$1"; then
        # Keys go to the window once the window manager has given it the focus.
        for _ in $(seq 30); do
          [ "$(xdotool getactivewindow 2>/dev/null)" = "$id" ] && break
          sleep 0.1
        done
        sleep 0.3
        echo "$id"
        return 0
      fi
    done
    sleep 0.1
  done
  fail "no window '$1'"
}

# Waits until the main window's caption is $2.
wait_title() {
  local t=""
  for _ in $(seq 50); do
    t=$(window_title "$1")
    [ "$t" = "$2" ] && return 0
    sleep 0.1
  done
  fail "caption is '$t', not '$2'"
}

# Clicks at x, y inside window $1.
click_in() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.2
}

# Types as a user does; a text in Cyrillic on the Russian layout.
say() {
  if printf '%s' "$1" | LC_ALL=C grep -q '[^ -~]'; then
    setxkbmap -layout ru && sleep 0.3
    xdotool type --delay 40 "$1"
    sleep 0.1
    setxkbmap -layout us && sleep 0.3
  else
    xdotool type --delay 40 "$1"
    sleep 0.1
  fi
}

# Types a path into a file dialog's name field: its completion list opens
# and closes as the path grows and takes the keyboard while it does, so the
# path goes in a folder at a time, each followed by a pause.
say_path() {
  local part rest=$1
  while [ -n "$rest" ]; do
    part=${rest%%/*}
    if [ "$part" = "$rest" ]; then rest=""; else part="$part/"; rest=${rest#*/}; fi
    xdotool type --delay 60 "$part"
    sleep 0.4
  done
}
