# What the end-to-end scripts share: their arguments, their PASS/FAIL bookkeeping, the
# program's process, the driver, and (for the suites that run one program at a time) the
# display, the prefix and putting the NDP key back afterwards. Sourced, not run.
#
# A script sets, before sourcing: here (its folder). Afterwards it has PROGRAM, DRIVER,
# TITLE, NDP_KEY, and the functions below.
# shellcheck shell=bash disable=SC2034,SC2154

# shellcheck source=../../scripts/common.sh disable=SC1091
source "$here/../../scripts/common.sh"

usage() {
  echo "usage: $0 PROGRAM.exe [E2E_DRIVER.exe]" >&2
  exit 2
}
if [ $# -lt 1 ] || [ $# -gt 2 ]; then usage; fi
PROGRAM=$(realpath "$1")
DRIVER=$(realpath "${2:-$(dirname "$PROGRAM")/tests/e2e/e2e_driver.exe}")
for f in "$PROGRAM" "$DRIVER"; do
  [ -f "$f" ] || { echo "not found: $f" >&2; usage; }
done
TITLE="Verdalyn 1.2"
NDP_KEY='HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\NET Framework Setup\NDP'

passed=0
failed=0
pass() {
  echo "PASS: $1"
  passed=$((passed + 1))
}
fail() {
  echo "FAIL: $1"
  shift
  local line
  for line in "$@"; do printf '%s\n' "$line" | sed 's/^/      | /'; done
  failed=$((failed + 1))
}
expect_eq() {
  if [ "$2" = "$3" ]; then pass "$1"; else fail "$1" "expected:" "$2" "got:" "$3"; fi
}
# The closing line every suite ends with, and its exit status.
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

driver() { timeout "${DRIVER_TIMEOUT:-30}" "$WINE64" "$DRIVER" "$@"; }
win_path() { printf 'Z:%s' "${1//\//\\}"; }

APP_PID=
APP_RC=
app_wait() {
  local tenths
  for ((tenths = 0; tenths < $1 * 10; tenths++)); do
    if ! kill -0 "$APP_PID" 2>/dev/null; then
      wait "$APP_PID"
      APP_RC=$?
      APP_PID=
      return 0
    fi
    sleep 0.1
  done
  APP_RC="still running"
}
app_stop() {
  if [ -n "$APP_PID" ]; then
    kill "$APP_PID" 2>/dev/null
    wait "$APP_PID" 2>/dev/null
    APP_PID=
  fi
}

# The suites that run one program at a time, in a scratch folder: SUITE_SCRATCH names it.
# app_start refuses to start beside a window of an earlier run, which would answer for this one.
app_start() {
  if [ "$(driver visible "$TITLE" 2>/dev/null)" != absent ]; then
    echo "a window \"$TITLE\" is already there" >"$scratch/program.log"
    return 1
  fi
  timeout -k 5 "${APP_TIMEOUT_S:-120}" "$WINE64" "$PROGRAM" >"$scratch/program.log" 2>&1 &
  APP_PID=$!
}

own_services=no
KEEPER_PID=
# Uses the display and prefix it is given (and puts the NDP key back afterwards), or makes its
# own; keeps the Wine server up for the whole run; turns off Wine's crash dialog.
start_suite() {
  scratch=$(mktemp -d "/tmp/verdalyn-$1.XXXXXX")
  trap end_suite EXIT
  [ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8
  if [ -z "${WINEPREFIX:-}" ]; then
    own_services=yes
    start_display || exit 1
    make_prefix "$scratch/prefix"
  else
    export WINEDEBUG=${WINEDEBUG:--all} WINEARCH=win64
    [ -n "${DISPLAY:-}" ] || { start_display || exit 1; }
  fi
  "$WINE64" "$DRIVER" idle 1500000 >/dev/null 2>&1 &
  KEEPER_PID=$!
  if [ "$own_services" = no ]; then
    "$WINE64" regedit /E "$scratch/ndp-saved.reg" "$NDP_KEY" >/dev/null 2>&1
  fi
  "$WINE64" reg add 'HKEY_CURRENT_USER\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD \
    /d 0 /f >/dev/null 2>&1
}
end_suite() {
  app_stop
  if [ -n "$KEEPER_PID" ]; then
    kill "$KEEPER_PID" 2>/dev/null
    wait "$KEEPER_PID" 2>/dev/null
  fi
  if [ "$own_services" = no ]; then
    "$WINE64" regedit /S "$here/fixtures/no-ndp.reg"
    [ -s "$scratch/ndp-saved.reg" ] && "$WINE64" regedit /S "$scratch/ndp-saved.reg"
    [ -n "${VERDALYN_XVFB_PID:-}" ] && kill "$VERDALYN_XVFB_PID" 2>/dev/null
  else
    stop_services
  fi
  rm -rf "$scratch"
}
