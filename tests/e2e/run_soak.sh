#!/usr/bin/env bash
# A long run of the real program: the worked example, many exports through the real save
# dialog and many copies by double-clicks, all driven from outside as real input; the program's
# resources are read before and after and may grow by a small bound only, and the last export
# must still hold the right bytes.
#
#   tests/e2e/run_soak.sh PROGRAM.exe [E2E_DRIVER.exe]
#
# Each export under Wine on Xvfb takes about 2.4 s, nearly all of it the save dialog coming up
# and going away, so 200 take about eight minutes: by default 50 exports and 50 copies run
# (about two and a half minutes), and VERDALYN_SOAK=full runs 200 and 200. Same conventions as
# run_e2e.sh otherwise (WINEPREFIX and DISPLAY used when set, the NDP key put back; PASS/FAIL
# lines, "N passed, M failed", non-zero exit on failure, bounded waits).
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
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
if [ "${VERDALYN_SOAK:-}" = full ]; then ROUNDS=200; else ROUNDS=50; fi

# The bounds, over the counts taken after a warm-up (the first export loads the dialog's DLLs,
# its shell folders and fonts, which stay for the life of the process; none of that is a leak):
# - handles +10: one export opens and closes a file and the dialog's keys; a leak of one per
#   round would show as +ROUNDS, far beyond 10, while the dialog's own caches may add a few.
# - GDI and USER objects +5, and the program's windows +5: the same window stays up; a leaked
#   font, brush or window per round would be +ROUNDS.
# - working set +2 MiB: a 200-byte report or a row's text leaked per round is a few KiB at most,
#   so this catches a leaked buffer of about 10 KiB per round and allows the heap's own growth.
MAX_HANDLES=10
MAX_OBJECTS=5
MAX_WORKING_SET=$((2 * 1024 * 1024))

scratch=$(mktemp -d /tmp/verdalyn-soak.XXXXXX)
own_services=no
APP_PID=
APP_RC=
KEEPER_PID=

cleanup() {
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
trap cleanup EXIT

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

driver() { timeout "${DRIVER_TIMEOUT:-30}" "$WINE64" "$DRIVER" "$@"; }
win_path() { printf 'Z:%s' "${1//\//\\}"; }

# A window of an earlier run left behind would answer for this one: refuse to start beside it.
app_start() {
  if [ "$(driver visible "$TITLE" 2>/dev/null)" != absent ]; then
    echo "a window \"$TITLE\" is already there" >"$scratch/program.log"
    return 1
  fi
  timeout -k 5 1500 "$WINE64" "$PROGRAM" >"$scratch/program.log" 2>&1 &
  APP_PID=$!
}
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

# field NAME FILE: a key=value of the resources output.
field() { sed -n "s/^$1=//p" "$2"; }

# within NAME KEY BOUND: the growth of KEY from before to after is at most BOUND. A count the
# system does not give (Wine's GetGuiResources and GetProcessHandleCount answer 0) is said so.
within() {
  local before after
  before=$(field "$2" "$scratch/before.txt")
  after=$(field "$2" "$scratch/after.txt")
  if ! [[ $before =~ ^[0-9]+$ && $after =~ ^[0-9]+$ ]] || [ "$before" -lt 0 ]; then
    fail "$1: $2 can be read" "before: $before" "after: $after"
  elif [ "$before" -eq 0 ] && [ "$after" -eq 0 ]; then
    pass "$1: $2 is not counted here (0 before and after)"
  elif [ $((after - before)) -le "$3" ]; then
    pass "$1: $2 grows by at most $3 ($before -> $after)"
  else
    fail "$1: $2 grows by at most $3" "before: $before" "after: $after"
  fi
}

[ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8
if [ -z "${WINEPREFIX:-}" ]; then
  own_services=yes
  start_display || exit 1
  make_prefix "$scratch/prefix"
else
  export WINEDEBUG=${WINEDEBUG:--all} WINEARCH=win64
  [ -n "${DISPLAY:-}" ] || { start_display || exit 1; }
fi
say "long run, $ROUNDS exports and $ROUNDS copies: $PROGRAM on $DISPLAY in $WINEPREFIX"
"$WINE64" "$DRIVER" idle 1500000 >/dev/null 2>&1 &
KEEPER_PID=$!
if [ "$own_services" = no ]; then
  "$WINE64" regedit /E "$scratch/ndp-saved.reg" "$NDP_KEY" >/dev/null 2>&1
fi
"$WINE64" reg add 'HKEY_CURRENT_USER\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD \
  /d 0 /f >/dev/null 2>&1

started=$SECONDS
run() {
  local name="long run" out a=$scratch/a.txt b=$scratch/b.txt
  "$WINE64" regedit /S "$here/fixtures/worked-example.reg"
  driver expected "$(win_path "$scratch/expected.txt")" "$(win_path "$scratch/rows.txt")" \
    "$(win_path "$scratch/copies.txt")" 1023 >/dev/null 2>&1 ||
    { fail "$name: working out the expected report"; return; }
  app_start
  if ! out=$(driver wait-window "$TITLE" 15000 2>&1); then
    fail "$name: the window appears" "$out" "$(tail -5 "$scratch/program.log")"
    return
  fi
  # The warm-up: what the first export and copy load stays loaded.
  if ! out=$(driver exports "$TITLE" 3 "$(win_path "$a")" "$(win_path "$b")" 2>&1) ||
    ! out=$(driver copies "$TITLE" 4 2>&1); then
    fail "$name: the warm-up" "$out"
    return
  fi
  driver resources "$TITLE" >"$scratch/before.txt" 2>&1
  local t0=$SECONDS
  if out=$(DRIVER_TIMEOUT=$((ROUNDS * 8)) driver exports "$TITLE" "$ROUNDS" "$(win_path "$a")" \
    "$(win_path "$b")" 2>&1); then
    pass "$name: $ROUNDS exports through the save dialog ($((SECONDS - t0)) s, $(
      sed -n 's/^export //p' <<<"$out"))"
  else
    fail "$name: $ROUNDS exports through the save dialog" "$out"
    driver save-cancel "$TITLE" >/dev/null 2>&1
  fi
  t0=$SECONDS
  if out=$(DRIVER_TIMEOUT=$((ROUNDS * 3)) driver copies "$TITLE" "$ROUNDS" 2>&1); then
    pass "$name: $ROUNDS copies by double-click ($((SECONDS - t0)) s, $(
      sed -n 's/^copy //p' <<<"$out"))"
  else
    fail "$name: $ROUNDS copies by double-click" "$out"
  fi
  driver resources "$TITLE" >"$scratch/after.txt" 2>&1
  echo "resources before: $(tr '\n' ' ' <"$scratch/before.txt")"
  echo "resources after:  $(tr '\n' ' ' <"$scratch/after.txt")"
  within "$name" gdi "$MAX_OBJECTS"
  within "$name" user "$MAX_OBJECTS"
  within "$name" windows "$MAX_OBJECTS"
  # Wine's save dialog itself keeps a handle per confirmed run (a bare program shows it too):
  # that much is allowed per export, and nothing more.
  local perDialog
  perDialog=$(driver dialog-handles 5 "$(win_path "$scratch/probe.txt")" 2>/dev/null |
    sed -n 's/^per-dialog=//p')
  perDialog=${perDialog:-0}
  echo "Wine's save dialog keeps $perDialog handle(s) per confirmed run"
  within "$name" handles "$((MAX_HANDLES + ROUNDS * perDialog))"
  within "$name" handles-listed "$((MAX_HANDLES + ROUNDS * perDialog))"
  within "$name" working-set "$MAX_WORKING_SET"
  local last=$a
  [ $(((ROUNDS + 3) % 2)) -eq 0 ] && last=$b
  if cmp -s "$scratch/expected.txt" "$last"; then
    pass "$name: the last export holds the report, byte for byte"
  else
    fail "$name: the last export holds the report, byte for byte" "$(cmp "$scratch/expected.txt" "$last" 2>&1)"
  fi
  expect_eq "$name: the last copy is the last row's text" \
    "$(sed -n "$(((ROUNDS + 4 - 1) % 4 + 1))p" "$scratch/copies.txt")" "$(driver clipboard 2>&1)"
  if ! out=$(driver close "$TITLE" 10000 2>&1); then
    fail "$name: the window closes" "$out"
    return
  fi
  app_wait 10
  expect_eq "$name: the process ends with exit code 0" 0 "$APP_RC"
}
run
app_stop
echo "($((SECONDS - started)) s)"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
