#!/usr/bin/env bash
# The end-to-end cases: the real Windows program under Wine on a virtual display, driven from
# outside by e2e_driver.exe running in the same prefix on the same display. Each case seeds the
# registry from a fixture, starts the program, looks at its windows and ends it again.
#
#   tests/e2e/run_e2e.sh PROGRAM.exe [E2E_DRIVER.exe]
#
# PROGRAM is verdalyn.exe, or bench's floor.exe: the stand-in the driver was developed against,
# for which only the cases that do not need Verdalyn's own behaviour run. The driver defaults to
# e2e_driver.exe beside PROGRAM or in its tests/e2e/. With WINEPREFIX set (scripts/test sets it
# and DISPLAY) that prefix is used, and its NDP key is saved first and put back at the end;
# without it a scratch prefix and an Xvfb of its own are made. Screenshots go to
# build/screenshots/. Prints PASS or FAIL per check and ends with "N passed, M failed"; exits
# non-zero when any failed. Every wait is bounded; a run takes about half a minute.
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
if [ $# -eq 2 ]; then
  DRIVER=$(realpath "$2")
else
  DRIVER=
  for candidate in "$(dirname "$PROGRAM")/e2e_driver.exe" \
    "$(dirname "$PROGRAM")/tests/e2e/e2e_driver.exe"; do
    [ -f "$candidate" ] && DRIVER=$candidate && break
  done
fi
for f in "$PROGRAM" "$DRIVER"; do
  [ -f "$f" ] || { echo "not found: ${f:-e2e_driver.exe}" >&2; usage; }
done

program_name=$(basename "$PROGRAM")
if [ "$program_name" = floor.exe ]; then
  PROFILE=floor
  TITLE="Verdalyn floor"
else
  PROFILE=verdalyn
  TITLE="Verdalyn 1.2"
fi
FIXTURES=$here/fixtures
SHOTS=$VERDALYN_ROOT/build/screenshots
NDP_KEY='HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\NET Framework Setup\NDP'

scratch=$(mktemp -d /tmp/verdalyn-e2e.XXXXXX)
own_services=no
APP_PID=
APP_RC=
WATCH_PID=
KEEPER_PID=
added_settings=()

cleanup() {
  app_stop
  watch_stop
  if [ -n "$KEEPER_PID" ]; then
    kill "$KEEPER_PID" 2>/dev/null
    wait "$KEEPER_PID" 2>/dev/null
  fi
  if [ "$own_services" = no ]; then
    # Leave a prefix we were handed as we found it.
    "$WINE64" regedit /S "$FIXTURES/no-ndp.reg"
    [ -s "$scratch/ndp-saved.reg" ] && "$WINE64" regedit /S "$scratch/ndp-saved.reg"
    local added
    for added in "${added_settings[@]}"; do
      "$WINE64" reg delete "${added%|*}" /v "${added#*|}" /f >/dev/null 2>&1
    done
    [ -n "${VERDALYN_XVFB_PID:-}" ] && kill "$VERDALYN_XVFB_PID" 2>/dev/null
  else
    stop_services
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# --- checks ---------------------------------------------------------------------------------

passed=0
failed=0
pass() {
  echo "PASS: $1"
  passed=$((passed + 1))
}
# fail NAME [DETAIL...]: the details are printed indented under the FAIL line.
fail() {
  echo "FAIL: $1"
  shift
  local line
  for line in "$@"; do printf '%s\n' "$line" | sed 's/^/      | /'; done
  failed=$((failed + 1))
}
# expect_eq NAME EXPECTED ACTUAL
expect_eq() {
  if [ "$2" = "$3" ]; then pass "$1"; else fail "$1" "expected:" "$2" "got:" "$3"; fi
}
# expect_line NAME LINE OUTPUT: OUTPUT has LINE as one of its lines.
expect_line() {
  if grep -qxF -- "$2" <<<"$3"; then pass "$1"; else fail "$1" "expected the line: $2" "got:" "$3"; fi
}
expect_no_line() {
  if grep -qxF -- "$2" <<<"$3"; then fail "$1" "did not expect the line: $2" "got:" "$3"; else pass "$1"; fi
}

# --- Wine and the program -------------------------------------------------------------------

driver() { timeout 30 "$WINE64" "$DRIVER" "$@"; }

# Starts the program in the background, bounded: it cannot outlive a stuck case by much.
app_start() {
  timeout -k 5 60 "$WINE64" "$PROGRAM" >"$scratch/program.log" 2>&1 &
  APP_PID=$!
}

# Waits up to $1 seconds for the program to end and sets APP_RC to its exit code (wine64 passes
# it through), or to "still running".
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

# Watches for the main window in the background from before the program starts, so that a case
# can tell whether it was on screen before a message box or at all.
watch_start() {
  : >"$scratch/watch.log"
  driver watch "$TITLE" 25000 >"$scratch/watch.log" 2>&1 &
  WATCH_PID=$!
  local tenths
  for ((tenths = 0; tenths < 50; tenths++)); do
    grep -qx watching "$scratch/watch.log" && return 0
    sleep 0.1
  done
  echo "the window watcher did not start" >&2
}
watch_seen() { grep -q '^visible' "$scratch/watch.log"; }
watch_stop() {
  if [ -n "$WATCH_PID" ]; then
    kill "$WATCH_PID" 2>/dev/null
    wait "$WATCH_PID" 2>/dev/null
    WATCH_PID=
  fi
}

# Replaces the NDP key by a fixture's (each fixture deletes the key first) and checks that it
# took: regedit /S says nothing and exits 0 even when it could not read the file.
seed() {
  local fixture=$FIXTURES/$1 want=present got=present
  "$WINE64" regedit /S "$fixture"
  grep -q '^\[HKEY' "$fixture" || want=absent
  "$WINE64" reg query "$NDP_KEY" >/dev/null 2>&1 || got=absent
  if [ "$want" != "$got" ]; then
    fail "seeding $1" "the NDP key is $got after regedit, expected $want"
    return 1
  fi
}

# await DRIVER_COMMAND ARGS...: a waiting driver command that gives up early when the program
# ends first (a crash, an early exit), with exit status 3 and APP_RC set. Its output is in
# $scratch/await.out.
await() {
  driver "$@" >"$scratch/await.out" 2>&1 &
  local waiter=$!
  while kill -0 "$waiter" 2>/dev/null; do
    if [ -n "$APP_PID" ] && ! kill -0 "$APP_PID" 2>/dev/null; then
      kill "$waiter" 2>/dev/null
      wait "$waiter" 2>/dev/null
      app_wait 1
      echo "the program ended with exit code $APP_RC" >>"$scratch/await.out"
      return 3
    fi
    sleep 0.05
  done
  wait "$waiter"
}

# What a failed wait prints under its FAIL line: what is on the screen, what the program said.
on_screen() {
  echo "on the screen:"
  driver top-levels
  if [ -s "$scratch/program.log" ]; then
    echo "the program's output:"
    tail -15 "$scratch/program.log"
  fi
}

# Starts the program and waits for its window; says FAIL and cleans up when it does not come.
start_and_wait() {
  app_start
  if ! await wait-window "$TITLE" 10000; then
    fail "$1: the window \"$TITLE\" appears" "$(cat "$scratch/await.out")" "$(on_screen)"
    app_stop
    return 1
  fi
}

# close_and_expect_zero NAME [close|alt-f4]
close_and_expect_zero() {
  local out
  if ! out=$(driver "${2:-close}" "$TITLE" 5000 2>&1); then
    fail "$1: the window closes" "$out"
    app_stop
    return
  fi
  app_wait 10
  expect_eq "$1: the process ends with exit code 0" 0 "$APP_RC"
  app_stop
}

# screenshot NAME: the whole window, frame included, as build/screenshots/PROFILE-NAME.png.
screenshot() {
  local file=$SHOTS/$PROFILE-$1.png rect left top right bottom
  rect=$(driver window-info "$TITLE" | sed -n 's/^window=//p')
  IFS=, read -r left top right bottom <<<"$rect"
  mkdir -p "$SHOTS"
  rm -f "$file"
  sleep 0.3  # let it finish painting
  if [ -n "$bottom" ] &&
    import -window root -crop "$((right - left))x$((bottom - top))+$left+$top" +repage \
      "$file" 2>"$scratch/import.log" && [ -s "$file" ]; then
    pass "screenshot of the $1 layout: $file"
  else
    fail "screenshot of the $1 layout" "window=$rect" "$(cat "$scratch/import.log")"
  fi
}

# setting KEY NAME TYPE DATA: a prefix setting for this run, unless the prefix has its own; the
# ones added here are removed again at the end.
setting() {
  "$WINE64" reg query "$1" /v "$2" >/dev/null 2>&1 && return 0
  "$WINE64" reg add "$1" /v "$2" /t "$3" /d "$4" /f >/dev/null && added_settings+=("$1|$2")
}

# --- the cases ------------------------------------------------------------------------------

worked_example_rows() {
  if [ "$PROFILE" = floor ]; then
    # The floor shows the sub-key names as they are.
    printf '%s\t-\n' CDF v2.0.50727 v3.0 v3.5 v4 v4.0
  else
    printf '%s\t%s\n' v2.0.50727.100 SP-2 v3.0.100.0 SP-2 v3.5.100.0 SP-1 v4.0.100 -
  fi
}

case_worked_example() {
  seed worked-example.reg || return
  start_and_wait "worked example" || return
  local info list
  info=$(driver window-info "$TITLE")
  pass "the window is titled \"$TITLE\""
  expect_line "only one such window" "instances=1" "$info"
  expect_line "the client area is 352 x 273" "client=352x273" "$info"
  expect_line "the window is centred on the screen" "centred=yes" "$info"
  list=$(driver list-info "$TITLE")
  expect_line "the list is a report view" "report=yes" "$list"
  expect_line "the list is an owner-data list" "ownerdata=yes" "$list"
  expect_eq "the columns are Version and Service Pack" $'Version\nService Pack' \
    "$(driver columns "$TITLE")"
  expect_eq "the rows of the worked example, read from the live list" \
    "$(worked_example_rows)" "$(driver rows "$TITLE")"
  if [ "$PROFILE" = verdalyn ]; then
    expect_line "the frame is sizeable" "thickframe=yes" "$info"
    expect_line "there is a minimise box" "minimizebox=yes" "$info"
    expect_line "there is no maximise box" "maximizebox=no" "$info"
    expect_line "the list sits at 8,64 and is 336 x 200" "rect=8,64,336x200" "$list"
    expect_line "the list is enabled" "enabled=yes" "$list"
    expect_line "the Export label is on the banner" "text=Export" \
      "$(driver child-visible "$TITLE" 287 8)"
    expect_line "the About label is on the banner" "text=About" \
      "$(driver child-visible "$TITLE" 331 8)"
    local sizes
    sizes=$(driver min-size "$TITLE")
    expect_line "it cannot be made smaller than 352 x 273" "setwindowpos-client=352x273" "$sizes"
    expect_eq "it is 352 x 273 again afterwards" "client=352x273" \
      "$(driver window-info "$TITLE" | grep '^client=')"
  fi
  screenshot normal
  close_and_expect_zero "closing with WM_CLOSE"
}

case_no_frameworks() {
  seed no-ndp.reg || return
  if [ "$PROFILE" = floor ]; then
    start_and_wait "no NDP key" || return
    expect_eq "no NDP key: the list is empty" "" "$(driver rows "$TITLE")"
    close_and_expect_zero "no NDP key, closing with Alt+F4" alt-f4
    return
  fi
  watch_start
  app_start
  local box
  if ! await dialog Error 10000; then
    fail "no NDP key: an error box appears" "$(cat "$scratch/await.out")" "$(on_screen)"
    watch_stop
    app_stop
    return
  fi
  box=$(cat "$scratch/await.out")
  expect_line "no NDP key: the box says so" "text=No .NET Frameworks Found!" "$box"
  expect_eq "no NDP key: the box has only an OK button" "button=1 OK" "$(grep '^button=' <<<"$box")"
  if watch_seen; then
    fail "no NDP key: the main window is not shown before the box" "$(cat "$scratch/watch.log")"
  else
    pass "no NDP key: the main window is not shown before the box"
  fi
  watch_stop
  driver press Error 1 >/dev/null || fail "no NDP key: OK closes the box"
  if ! await wait-window "$TITLE" 10000; then
    fail "no NDP key: the window appears after OK" "$(cat "$scratch/await.out")" "$(on_screen)"
    app_stop
    return
  fi
  expect_eq "no NDP key: the list is empty" "" "$(driver rows "$TITLE")"
  expect_eq "no NDP key: the list is disabled" disabled "$(driver enabled "$TITLE")"
  expect_no_line "no NDP key: there is no Export label" "text=Export" \
    "$(driver child-visible "$TITLE" 287 8)"
  screenshot empty
  close_and_expect_zero "no NDP key, closing with WM_CLOSE"
}

EXCEPTION_TEXT='Invalid registry data type: "SP".\r\rPress OK to ignore and risk data corruption.\rPress Cancel to kill the program.'

# sp_as_string ANSWER: 1 (OK) or 2 (Cancel).
case_sp_as_string() {
  local answer=$1 name box
  name="SP as a string, $([ "$answer" = 1 ] && echo OK || echo Cancel)"
  seed sp-as-string.reg || return
  watch_start
  app_start
  if ! await dialog Verdalyn 10000; then
    fail "$name: the exception box appears" "$(cat "$scratch/await.out")" "$(on_screen)"
    watch_stop
    app_stop
    return
  fi
  box=$(cat "$scratch/await.out")
  if [ "$answer" = 1 ]; then
    expect_line "$name: the box names the bad value and the choices" "text=$EXCEPTION_TEXT" "$box"
    expect_line "$name: the box shows the error icon" "icon=error" "$box"
    expect_eq "$name: the box has OK and Cancel" $'button=1 OK\nbutton=2 Cancel' \
      "$(grep '^button=' <<<"$box")"
  fi
  if watch_seen; then
    fail "$name: the main window is not shown before the box" "$(cat "$scratch/watch.log")"
  else
    pass "$name: the main window is not shown before the box"
  fi
  driver press Verdalyn "$answer" >/dev/null || fail "$name: the button closes the box"
  if [ "$answer" = 2 ]; then
    app_wait 10
    expect_eq "$name: the process ends with exit code 0" 0 "$APP_RC"
    app_stop
    watch_stop
    if watch_seen; then
      fail "$name: the main window never appears" "$(cat "$scratch/watch.log")"
    else
      pass "$name: the main window never appears"
    fi
    return
  fi
  watch_stop
  if ! await wait-window "$TITLE" 10000; then
    fail "$name: the window appears after OK" "$(cat "$scratch/await.out")" "$(on_screen)"
    app_stop
    return
  fi
  expect_eq "$name: the rows up to the bad key, its service pack empty" \
    "$(printf 'v2.0.200.0\tSP-2\nv3.0.300.0\t')" "$(driver rows "$TITLE")"
  close_and_expect_zero "$name, closing with WM_CLOSE"
}

case_edges() {
  seed edges.reg || return
  start_and_wait "name rules" || return
  expect_eq "name rules: own name without values, upper-case V skipped, signed service pack" \
    "$(printf 'v1.1\t-\nv6.0.600.0\tSP--1')" "$(driver rows "$TITLE")"
  close_and_expect_zero "name rules, closing with Alt+F4" alt-f4
}

# The dialog commands checked against a real MessageBoxW, before there is a program to show one.
case_driver_reads_message_boxes() {
  local box
  timeout 30 "$WINE64" "$DRIVER" show-box Verdalyn "$EXCEPTION_TEXT" 0x11 >/dev/null 2>&1 &
  local box_pid=$!
  box=$(driver dialog Verdalyn 10000)
  expect_line "driver: reads a message box's text exactly" "text=$EXCEPTION_TEXT" "$box"
  expect_line "driver: tells the error icon" "icon=error" "$box"
  expect_eq "driver: lists the buttons" $'button=1 OK\nbutton=2 Cancel' \
    "$(grep '^button=' <<<"$box")"
  driver press Verdalyn 2 >/dev/null
  wait "$box_pid"
  expect_eq "driver: pressing Cancel ends the box with IDCANCEL" 2 "$?"
}

# --- run ------------------------------------------------------------------------------------

if [ -z "${WINEPREFIX:-}" ]; then
  own_services=yes
  start_display || exit 1
  make_prefix "$scratch/prefix"
else
  export WINEDEBUG=${WINEDEBUG:--all} WINEARCH=win64
  [ -n "${DISPLAY:-}" ] || { start_display || exit 1; }
fi
say "end-to-end: $PROGRAM on $DISPLAY in $WINEPREFIX"

# One Wine process kept alive keeps the wineserver up: each start then takes a tenth of a
# second instead of most of one.
"$WINE64" "$DRIVER" idle 600000 >/dev/null 2>&1 &
KEEPER_PID=$!
if [ "$own_services" = no ]; then
  "$WINE64" regedit /E "$scratch/ndp-saved.reg" "$NDP_KEY" >/dev/null 2>&1
fi
# Without a window manager nobody draws the frame: let Wine draw it, for this program only, so
# that the screenshots show the caption.
setting "HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\$program_name\\X11 Driver" Decorated REG_SZ N
# A crash ends the program at once, with a line in its log, instead of leaving a crash dialog and a
# debugger on the screen.
setting 'HKEY_CURRENT_USER\Software\Wine\WineDbg' ShowCrashDialog REG_DWORD 0

started=$SECONDS
[ "$PROFILE" = floor ] && case_driver_reads_message_boxes
case_worked_example
case_no_frameworks
if [ "$PROFILE" = verdalyn ]; then
  case_sp_as_string 1
  case_sp_as_string 2
  case_edges
fi
echo "($PROFILE, $((SECONDS - started)) s)"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
