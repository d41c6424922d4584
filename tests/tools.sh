#!/usr/bin/env bash
# tools/setup and tools/run as a newcomer meets them, with apt, sudo, cmake
# and the program replaced by stand-ins: the log stays out of a tree that
# belongs to another user, a failure says what failed, and tools/run keeps
# the caller's directory for the program's arguments.
# Usage: tools.sh SOURCE_DIR
set -uo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
pass() { echo "PASS: $1"; passed=$((passed + 1)); }
fail() { echo "FAIL: $1"; failed=$((failed + 1)); }

# A tree with the real scripts, and stand-ins on the PATH.
tree=$work/tree
stubs=$work/stubs
mkdir -p "$tree/tools" "$stubs"
cp "$src/tools/setup" "$src/tools/run" "$tree/tools/"
# Nothing is installed.
printf '#!/bin/sh\nexit 1\n' >"$stubs/dpkg-query"
# apt-get behaves as $APT_SAYS tells: ok, unresolved, stale.
cat >"$stubs/apt-get" <<'STUB'
#!/bin/sh
for a; do [ "$a" = update ] && update=1; done
case "$APT_SAYS" in
unresolved)
  [ -n "$update" ] && { echo "W: Failed to fetch http://deb.debian.org/debian/dists/bookworm/InRelease  Temporary failure resolving 'deb.debian.org'"; exit 0; }
  echo "E: Unable to locate package xvfb"; echo "E: Unable to fetch some archives, maybe run apt-get update or try with --fix-missing?"; exit 100 ;;
stale)
  [ -n "$update" ] && exit 0
  echo "E: Failed to fetch http://deb.debian.org/debian/pool/main/x/xvfb.deb  404  Not Found [IP: 151.101.2.132 80]"
  echo "E: Unable to fetch some archives, maybe run apt-get update or try with --fix-missing?"; exit 100 ;;
esac
exit 0
STUB
# A user other than the tree's owner ($FAKE_UID), or the owner.
cat >"$stubs/id" <<'STUB'
#!/bin/sh
[ "$1" = -u ] && [ -n "$FAKE_UID" ] && { echo "$FAKE_UID"; exit 0; }
exec /usr/bin/id "$@"
STUB
# sudo as $SUDO_SAYS tells: lets through (ok) or needs a password (password).
cat >"$stubs/sudo" <<'STUB'
#!/bin/sh
case "$SUDO_SAYS:$1" in
password:-n) exit 1 ;;
password:-v) echo "sudo: a terminal is required to read the password" >&2; exit 1 ;;
esac
[ "$1" = -n ] && shift
exec "$@"
STUB
chmod +x "$stubs"/*
me=$(id -u)
other=$((me + 4242))
setup() { (cd "$work" && env PATH="$stubs:$PATH" "$@" setsid "$tree/tools/setup" test </dev/null 2>&1); }

# The owner's run logs into the tree's build directory.
out=$(setup FAKE_UID="$me" SUDO_SAYS=ok APT_SAYS=ok)
if [ -s "$tree/build/setup.log" ] && [[ $out == *"log: build/setup.log"* ]]; then
  pass "the tree's owner gets the log in build/setup.log"
else
  fail "the tree's owner gets the log in build/setup.log: $out"
fi
rm -rf "$tree/build"
touch -d '-1 min' "$tree"
touch "$work/before"

# Another user (root in a user's clone) writes nothing into the tree.
out=$(setup FAKE_UID="$other" SUDO_SAYS=ok APT_SAYS=ok)
log=$(printf '%s\n' "$out" | sed -n 's/.*(log: \(.*\))$/\1/p' | head -n 1)
written=$(find "$tree" -newer "$work/before" | head -n 3)
if [ -z "$written" ] && [ ! -e "$tree/build" ] && [ -s "$log" ] && [[ $log != "$tree"* ]]; then
  pass "another user's run leaves the tree alone and logs to $log"
else
  fail "another user's run leaves the tree alone: wrote '${written}', said: $out"
fi
[ -n "$log" ] && [[ $log != "$tree"* ]] && rm -f "$log"

expect_failure() {
  local name=$1 wanted=$2 unwanted=$3
  shift 3
  local out
  out=$(setup "$@") && { fail "$name: setup succeeded"; return; }
  if [[ $out == *"$wanted"* && $out != *"$unwanted"* ]]; then
    pass "$name"
  else
    fail "$name: said: $out"
  fi
}
expect_failure "an unresolved server name is told as such" \
  "name 'deb.debian.org' could not be resolved" "out of date" FAKE_UID="$me" SUDO_SAYS=ok APT_SAYS=unresolved
expect_failure "stale package lists are told as such" \
  "package lists are out of date" "resolved" FAKE_UID="$me" SUDO_SAYS=ok APT_SAYS=stale
expect_failure "sudo without a terminal is not called refused" \
  "no terminal" "refused" FAKE_UID="$other" SUDO_SAYS=password APT_SAYS=ok
rm -rf "$tree/build"

# tools/run from another directory: the program gets the caller's file, and
# configuring (which warns about what only the tests need) stays quiet.
mkdir -p "$tree/build" "$work/elsewhere"
cat >"$stubs/cmake" <<'STUB'
#!/bin/sh
[ "$1" = -S ] && echo "CMake Warning at tests/CMakeLists.txt: the end-to-end tests are SKIPPED" >&2
exit 0
STUB
cat >"$tree/build/talmera" <<'STUB'
#!/bin/sh
for a; do [ -f "$a" ] && echo "opened: $(cat "$a")" || echo "missing: $a"; done
STUB
chmod +x "$stubs/cmake" "$tree/build/talmera"
printf '#!/bin/sh\necho install ok installed\n' >"$stubs/dpkg-query"
echo mine >"$work/elsewhere/mine.tlm"
out=$(cd "$work/elsewhere" && env PATH="$stubs:$PATH" DISPLAY=:0 "$tree/tools/run" mine.tlm 2>&1)
if [ "$out" = "opened: mine" ]; then
  pass "tools/run opens a relative name in the caller's directory, quietly"
else
  fail "tools/run opens a relative name in the caller's directory, quietly: said: $out"
fi

echo "tools: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
