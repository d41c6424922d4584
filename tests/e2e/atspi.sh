# Shared by the end-to-end tests that read the program as a screen reader
# does: a private session bus, on which the accessibility bus starts when Qt
# asks for it, and Qt's accessibility switched on without a desktop's setting.
# Source after xsession.sh.

e2e_buspid=""
e2e_atspi_cleanup() {
  # The accessibility bus was started on our bus for us: it ends by its id.
  local launcher
  launcher=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.a11y.Bus 2>/dev/null |
    awk '/uint32/ { print $2 }')
  [ -n "$launcher" ] && kill "$launcher" 2>/dev/null
  [ -n "$e2e_buspid" ] && kill "$e2e_buspid" 2>/dev/null
  e2e_cleanup
}
trap e2e_atspi_cleanup EXIT

for tool in dbus-daemon dbus-send; do
  command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed (tools/setup test installs it)"
done
/usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null ||
  fail "the Python bindings of AT-SPI are not installed (tools/setup test installs them)"

e2e_busout=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 \
  --address="unix:path=$e2e_work/bus") || fail "no session bus"
export DBUS_SESSION_BUS_ADDRESS=$(printf '%s\n' "$e2e_busout" | sed -n 1p)
e2e_buspid=$(printf '%s\n' "$e2e_busout" | sed -n 2p)
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
# Turn the accessibility bus on, as a desktop's screen reader setting does.
dbus-send --session --dest=org.a11y.Bus --print-reply /org/a11y/bus \
  org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled \
  variant:boolean:true >/dev/null 2>&1 || true

# What the screen reader finds: "role<TAB>name<TAB>description" per object.
atspi_tree() {
  # Debian's own Python: the bindings are its packages.
  timeout 60 /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/atspi_tree.py" "$@"
}

# Fails unless the tree in $1 holds an object of role $2 named $3.
expect_named() {
  printf '%s\n' "$1" | awk -F'\t' -v r="$2" -v n="$3" '$1 == r && $2 == n { found = 1 } END { exit !found }' ||
    fail "no $2 named '$3'"
}
