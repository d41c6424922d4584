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
  [ -n "$e2e_xpid" ] && kill "$e2e_xpid" 2>/dev/null
  rm -rf "$e2e_work"
}
trap e2e_cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# A display number nobody uses.
for n in $(seq 91 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    e2e_display=$n
    break
  fi
done
[ -n "${e2e_display:-}" ] || fail "no free X display"
Xvfb ":$e2e_display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
e2e_xpid=$!
export DISPLAY=":$e2e_display"
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || fail "Xvfb did not start"

mkdir -p "$e2e_work/bin" "$e2e_work/home"
cp "$e2e_exe" "$e2e_work/bin/talmera"
export HOME="$e2e_work/home" XDG_CONFIG_HOME="$e2e_work/home/.config"
export XDG_RUNTIME_DIR="$e2e_work/home" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
unset SESSION_MANAGER

# Starts the program from another directory than its own.
start_program() {
  # A Russian user: Qt takes the locale from LANG even where glibc has no data for it.
  (cd "$e2e_work/home" && LC_ALL= LANG=ru_RU.UTF-8 exec "$e2e_work/bin/talmera") \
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

# The window's caption as the window manager reads it (UTF-8).
window_title() {
  xprop -id "$1" _NET_WM_NAME | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
}

shot() { import -window root "$e2e_shots/$1.png"; }
