# Shared by the end-to-end tests: a private X server with a window manager,
# and the program copied into a directory of its own, so its settings file
# lands there. Nothing here sleeps for a state: every step waits until the
# X server shows it, and fails naming what it waited for.
# Usage: source xsession.sh EXECUTABLE SCREENSHOT_DIR

e2e_exe=$1
e2e_shots=$2
e2e_xpid=""
e2e_wmpid=""
e2e_pid=""
e2e_work=""

fail() {
  echo "FAIL: $*" >&2
  [ -n "${DISPLAY:-}" ] && [ -n "${e2e_shots:-}" ] && import -window root "$e2e_shots/failure.png" 2>/dev/null
  [ -n "$e2e_work" ] && [ -s "$e2e_work/program.log" ] && sed 's/^/program: /' "$e2e_work/program.log" >&2
  exit 1
}

# A missing tool fails the test, here and in CI alike: a check that cannot
# run must not pass.
for tool in Xvfb openbox xdotool xprop xdpyinfo setxkbmap wmctrl import python3; do
  command -v "$tool" >/dev/null 2>&1 ||
    fail "$tool is not installed (tools/setup test installs what the end-to-end tests need)"
done
[ -x "$e2e_exe" ] || fail "no program at $e2e_exe"

mkdir -p "$e2e_shots"
e2e_work=$(mktemp -d)

e2e_cleanup() {
  [ -n "$e2e_pid" ] && kill "$e2e_pid" 2>/dev/null
  [ -n "$e2e_wmpid" ] && kill "$e2e_wmpid" 2>/dev/null
  [ -n "$e2e_xpid" ] && kill "$e2e_xpid" 2>/dev/null
  rm -rf "$e2e_work"
}
trap e2e_cleanup EXIT

# How long a wait may take before the test fails; a loaded machine can be slow.
e2e_timeout=${E2E_TIMEOUT:-60}

# Runs the command until it succeeds, every tenth of a second, for at most
# e2e_timeout seconds; false if it never did.
e2e_poll() {
  local end=$((SECONDS + e2e_timeout))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}

# The same, and the test fails saying what it waited for.
wait_for() {
  local what=$1
  shift
  e2e_poll "$@" || fail "waited ${e2e_timeout}s for $what"
}

# The X server picks a free display itself and tells its number on a pipe,
# so any number of these sessions run side by side without racing.
exec {e2e_dfd}<> <(:)
# No reset when the last client leaves: a client that connects while the
# server resets is refused (the window manager, after xdpyinfo below).
Xvfb -displayfd "$e2e_dfd" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
e2e_xpid=$!
e2e_display=""
read -r -t "$e2e_timeout" -u "$e2e_dfd" e2e_display || true
exec {e2e_dfd}<&-
[ -n "$e2e_display" ] || fail "Xvfb did not start"
export DISPLAY=":$e2e_display"
e2e_x_answers() { xdpyinfo >/dev/null 2>&1; }
wait_for "the X server to answer" e2e_x_answers
# A Russian user's keyboard: Cyrillic is typed on the Russian layout, all
# else on the Latin one, so every letter has its own key (xdotool remapping
# keys on the fly, or switching layout groups, loses some letters).
setxkbmap -layout us || fail "setxkbmap could not set the Latin layout"

# A window manager, as on a desktop: it gives windows the focus and asks them
# to close. It is ready once it names itself on the root window: before
# that, a request for the focus is lost.
e2e_wm_ready() {
  local check
  check=$(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | sed -n 's/.*window id # \(0x[0-9a-f]*\).*/\1/p')
  [ -n "$check" ] && xprop -id "$check" _NET_WM_NAME 2>/dev/null | grep -q '"Openbox"'
}
# Started again should it end before it is ready.
e2e_wm_started() {
  if ! kill -0 "$e2e_wmpid" 2>/dev/null; then
    openbox --sm-disable >>"$e2e_work/wm.log" 2>&1 &
    e2e_wmpid=$!
  fi
  e2e_wm_ready
}
e2e_wmpid=""
e2e_poll e2e_wm_started || {
  kill -0 "$e2e_wmpid" 2>/dev/null || echo "openbox ended: $(cat "$e2e_work/wm.log")" >&2
  xprop -root _NET_SUPPORTING_WM_CHECK >&2
  fail "waited ${e2e_timeout}s for the window manager (openbox) to start"
}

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

# The program's windows that are shown, one id a line.
e2e_windows() {
  timeout 10 xdotool search --onlyvisible --class '^talmera$' 2>/dev/null
}

# True once the window manager has taken window $1 in: it is mapped and framed.
e2e_managed() {
  xprop -id "$1" WM_STATE 2>/dev/null | grep -q 'window state: Normal' &&
    xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -q ' = '
}

# True when window $1 is the active one and has the keyboard.
has_keyboard() {
  [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] &&
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]
}

e2e_first_window() {
  e2e_found=$(e2e_windows | head -n 1)
  [ -n "$e2e_found" ] && e2e_managed "$e2e_found"
}

# Prints the id of the main window once it is mapped and managed.
main_window() {
  kill -0 "$e2e_pid" 2>/dev/null || fail "the program is not running"
  wait_for "the main window to be shown" e2e_first_window
  echo "$e2e_found"
}

e2e_ended() { ! kill -0 "$e2e_pid" 2>/dev/null; }

# Waits for the program to end and checks its exit code.
wait_for_exit() {
  wait_for "the program to end" e2e_ended
  wait "$e2e_pid"
  local rc=$?
  e2e_pid=""
  [ "$rc" -eq 0 ] || fail "exit code $rc"
}

# Asks the window manager to give window $1 the keyboard, and waits until it
# has it. The request is repeated: one sent while a dialog was closing can
# be lost.
e2e_activate() {
  has_keyboard "$1" && return 0
  xdotool windowactivate "$1" >/dev/null 2>&1
  local i
  for i in 1 2 3 4 5; do
    has_keyboard "$1" && return 0
    sleep 0.1
  done
  return 1
}
activate_main() {
  wait_for "the main window to take the keyboard" e2e_activate "$1"
}

# Waits until window $1 has the keyboard, given by the window manager itself.
wait_keyboard() {
  wait_for "window $1 ($(window_title "$1")) to take the keyboard" has_keyboard "$1"
}

# The window's caption as the window manager reads it (UTF-8).
window_title() {
  xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
}

shot() { import -window root "$e2e_shots/$1.png"; }

# The id of a shown window of the program whose caption matches $1 (grep -E),
# in e2e_found. Captions are read as UTF-8: the old WM_NAME that xdotool
# matches may not be.
e2e_find_window() {
  local id
  for id in $(e2e_windows); do
    if window_title "$id" | grep -qE "$1" && e2e_managed "$id"; then
      e2e_found=$id
      return 0
    fi
  done
  return 1
}

# Waits for a window of the program whose caption matches the pattern $1
# (grep -E) to be shown and to have the keyboard, and prints its id.
wait_window() {
  wait_for "a window '$1'" e2e_find_window "$1"
  local id=$e2e_found
  wait_for "window '$1' to take the keyboard" has_keyboard "$id"
  echo "$id"
}

# Waits until the program shows no window whose caption matches $1; $2 says
# what it means when one stays.
e2e_no_window() { ! e2e_find_window "$1"; }
wait_gone() {
  wait_for "${2:-window '$1' to close}" e2e_no_window "$1"
}

# The program's pop-ups (drop-down and completion lists, menus; not tool
# tips), one id a line: windows of its own that no window manager frames.
e2e_popups() {
  local id
  for id in $(e2e_windows); do
    xprop -id "$id" WM_STATE 2>/dev/null | grep -q 'window state' && continue
    xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q TOOLTIP && continue
    echo "$id"
  done
}
e2e_popup() { [ -n "$(e2e_popups)" ]; }
e2e_no_popup() { ! e2e_popup; }
wait_popup() { wait_for "${1:-a pop-up list} to be shown" e2e_popup; }
wait_no_popup() { wait_for "${1:-the pop-up list} to close" e2e_no_popup; }

# Waits until the main window's caption is $2.
e2e_title_is() { [ "$(window_title "$1")" = "$2" ]; }
wait_title() {
  e2e_poll e2e_title_is "$1" "$2" ||
    fail "waited ${e2e_timeout}s for the caption '$2'; it is '$(window_title "$1")'"
}

# Waits until the file $1 exists.
wait_file() {
  wait_for "the file $1" test -f "$1"
}

# Clicks at x, y inside window $1.
click_in() {
  xdotool mousemove --window "$1" "$2" "$3" click 1
}

# The keyboard layout $1 for the program: Qt reads a new layout when the X
# server tells it, and keys sent before then are read on the old one; the
# server cannot be asked whether Qt has, so a pause is the only wait here.
e2e_layout() {
  setxkbmap -layout "$1" || fail "setxkbmap could not set the layout $1"
  sleep 0.3
}

# Types as a user does; a text in Cyrillic on the Russian layout.
say() {
  if printf '%s' "$1" | LC_ALL=C grep -q '[^ -~]'; then
    e2e_layout ru
    xdotool type --delay 40 "$1"
    e2e_layout us
  else
    xdotool type --delay 40 "$1"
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
