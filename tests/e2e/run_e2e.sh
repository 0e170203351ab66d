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
# non-zero when any failed. Every wait is bounded; a run takes about ten seconds for the floor
# and a minute and a half for Verdalyn. Run as root, the read-only export case runs as the
# system user verdalyn-test (made if missing) in a Wine prefix of its own: root may write a
# read-only file, a person may not. The export cases need a UTF-8 locale and pick C.UTF-8 when
# the current one is not.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib.sh
source "$here/lib.sh"

program_name=$(basename "$PROGRAM")
if [ "$program_name" = floor.exe ]; then
  PROFILE=floor
  TITLE=$VERDALYN_FLOOR_TITLE
else
  PROFILE=verdalyn
fi
SHOTS=$VERDALYN_ROOT/build/screenshots
# Bounds each program run; the export case alone (a dozen dialogs, each opening a folder view)
# takes most of a minute on a loaded machine.
APP_TIMEOUT_S=150
WATCH_PID=
USER_ENV=()
USER_KEEPER_PID=

suite_cleanup() {
  watch_stop
  user_session_end
}

# --- the program's window, watched and photographed -----------------------------------------

# Watches for the main window in the background from before the program starts, so that a case
# can tell whether it was on screen before a message box or at all.
watch_start() {
  : >"$scratch/watch.log"
  driver watch "$TITLE" 25000 >"$scratch/watch.log" 2>&1 &
  WATCH_PID=$!
  wait_for_line watching "$scratch/watch.log" || echo "the window watcher did not start" >&2
}

# expect_not_watched NAME: the watcher has not seen the main window on the screen (yet).
expect_not_watched() {
  if grep -q '^visible' "$scratch/watch.log"; then
    fail "$1" "$(cat "$scratch/watch.log")"
  else
    pass "$1"
  fi
}
watch_stop() {
  if [ -n "$WATCH_PID" ]; then
    kill "$WATCH_PID" 2>/dev/null
    wait "$WATCH_PID" 2>/dev/null
    WATCH_PID=
  fi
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
    fail_wait "no NDP key: an error box appears"
    watch_stop
    app_stop
    return
  fi
  box=$(cat "$scratch/await.out")
  expect_line "no NDP key: the box says so" "text=No .NET Frameworks Found!" "$box"
  expect_eq "no NDP key: the box has only an OK button" "button=1 OK" "$(grep '^button=' <<<"$box")"
  expect_not_watched "no NDP key: the main window is not shown before the box"
  watch_stop
  driver press Error 1 >/dev/null || fail "no NDP key: OK closes the box"
  if ! await wait-window "$TITLE" 10000; then
    fail_wait "no NDP key: the window appears after OK"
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
    fail_wait "$name: the exception box appears"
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
  expect_not_watched "$name: the main window is not shown before the box"
  driver press Verdalyn "$answer" >/dev/null || fail "$name: the button closes the box"
  if [ "$answer" = 2 ]; then
    app_wait 10
    expect_eq "$name: the process ends with exit code 0" 0 "$APP_RC"
    app_stop
    watch_stop
    expect_not_watched "$name: the main window never appears"
    return
  fi
  watch_stop
  if ! await wait-window "$TITLE" 10000; then
    fail_wait "$name: the window appears after OK"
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

# --- the export and the row copy ------------------------------------------------------------

# The Export label, in client pixels of the main window.
EXPORT_X=287
EXPORT_Y=8

# expected_report FILE COMPUTER: what Export writes for the worked example, byte for byte.
expected_report() {
  {
    printf 'Installed .Net Frameworks on "%s" computer:\r\n\r\n' "$2"
    printf '%s\r\n' 'v2.0.50727.100 / SP-2' 'v3.0.100.0 / SP-2' 'v3.5.100.0 / SP-1' 'v4.0.100 / -'
  } >"$1"
}

# open_export NAME: clicks the Export label for real and waits for the save dialog, whose
# description is then in $scratch/await.out.
open_export() {
  local out
  if ! out=$(driver click "$TITLE" "$EXPORT_X" "$EXPORT_Y" 2>&1); then
    fail "$1: clicking Export" "$out" "$(on_screen)"
    return 1
  fi
  if ! await save-dialog "$TITLE" 5000; then
    fail_wait "$1: the save dialog appears"
    return 1
  fi
}

# export_to NAME UNIX_PATH: opens the dialog, types the path into it and clicks Save. Exit
# status 0 when the dialog took the name, 1 when it refused it (what it said is in
# $scratch/save.out), 2 when something else went wrong (already reported as FAIL).
export_to() {
  open_export "$1" || return 2
  driver save-as "$TITLE" "$(win_path "$2")" >"$scratch/save.out" 2>&1
  case $? in
    0) return 0 ;;
    1) grep -qx refused "$scratch/save.out" && return 1 ;;
  esac
  fail "$1: typing the name and clicking Save" "$(cat "$scratch/save.out")" "$(on_screen)"
  return 2
}

# The failures show their box at once, before the file is even closed; a success shows none.
# Waiting for the box also gives the program the moment it takes to write the file.
expect_no_box() {
  if driver dialog Verdalyn 700 >"$scratch/box.out" 2>&1; then
    fail "$1" "a box came up:" "$(cat "$scratch/box.out")"
    driver press Verdalyn 1 >/dev/null 2>&1
  else
    pass "$1"
  fi
}

# expect_box NAME TEXT: the program's plain message box, answered with OK.
expect_box() {
  local box
  if ! await dialog Verdalyn 5000; then
    fail_wait "$1: a message box appears"
    return 1
  fi
  box=$(cat "$scratch/await.out")
  expect_line "$1: the box says \"$2\"" "text=$2" "$box"
  expect_line "$1: the box shows the information icon" "icon=information" "$box"
  expect_eq "$1: the box has only an OK button" "button=1 OK" "$(grep '^button=' <<<"$box")"
  driver press Verdalyn 1 >/dev/null || fail "$1: OK closes the box"
  expect_eq "$1: the program carries on" visible "$(driver visible "$TITLE")"
}

# saved_as NAME UNIX_PATH [FILE]: exports to the path; the report must land in FILE (the path
# itself unless given) and nothing be shown.
saved_as() {
  export_to "$1" "$2"
  case $? in
    0) pass "$1: the dialog takes the name" ;;
    1)
      fail "$1: the dialog takes the name" "$(cat "$scratch/save.out")"
      driver save-cancel "$TITLE" >/dev/null 2>&1
      return 1
      ;;
    *) return 1 ;;
  esac
  expect_no_box "$1: nothing is shown"
  expect_same_file "$1: the file holds the report, byte for byte" "$scratch/expected.txt" \
    "${3:-$2}"
}

case_export() {
  seed worked-example.reg || return
  start_and_wait "export" || return
  local computer dir=$scratch/export dialog refusal
  computer=$(driver computer-name)
  if [ -z "$computer" ]; then
    fail "export: the prefix's computer name" "e2e_driver computer-name printed nothing"
    app_stop
    return
  fi
  expected_report "$scratch/expected.txt" "$computer"
  mkdir -p "$dir/Überprüfung-测试"
  ln -s /dev/full "$dir/full.txt"
  # A name that leads into a missing folder, past the dialog's own check of the folder.
  ln -s "$dir/missing/report.txt" "$dir/dangling.txt"
  printf 'an older report\r\n' >"$dir/existing.txt"

  if ! open_export "export"; then
    app_stop
    return
  fi
  dialog=$(cat "$scratch/await.out")
  expect_line "export: the save dialog has the toolkit's caption" "caption=Save file as" "$dialog"
  expect_line "export: the save dialog belongs to the main window" "owner=yes" "$dialog"
  expect_eq "export: the filters are Text files and All files" \
    $'filter=Text files (*.txt)\nfilter=All files (*.*)' "$(grep '^filter=' <<<"$dialog")"
  expect_line "export: Text files is preselected" "selected-filter=Text files (*.txt)" "$dialog"
  expect_line "export: the name starts empty" "filename=" "$dialog"
  expect_line "export: the folder is shown in the details view" "view=details" "$dialog"
  driver save-cancel "$TITLE" >/dev/null 2>&1

  saved_as "export, a name typed with .txt" "$dir/with-ext.txt" || { app_stop; return; }
  saved_as "export, a name typed without .txt" "$dir/no-ext" "$dir/no-ext.txt" ||
    { app_stop; return; }
  if [ -e "$dir/no-ext" ]; then
    fail "export, a name typed without .txt: no file without the extension" "$(ls -A "$dir")"
  else
    pass "export, a name typed without .txt: no file without the extension"
  fi
  saved_as "export over an existing file, with no question" "$dir/existing.txt" ||
    { app_stop; return; }
  saved_as "export into the folder Überprüfung-测试" "$dir/Überprüfung-测试/report.txt" ||
    { app_stop; return; }

  export_to "export to a full disk" "$dir/full.txt"
  case $? in
    0) expect_box "export to a full disk" "Disk Full" || { app_stop; return; } ;;
    1) fail "export to a full disk: the dialog takes the name" "$(cat "$scratch/save.out")" ;&
    *)
      app_stop
      return
      ;;
  esac

  # Wine's dialog checks the folder itself (OFN_PATHMUSTEXIST) and says so in a box of its own.
  export_to "export into a missing folder" "$dir/missing/report.txt"
  case $? in
    0)
      pass "export into a missing folder: the dialog passes it on to the program"
      expect_box "export into a missing folder" "Invalid filename" || { app_stop; return; }
      ;;
    1)
      refusal=$(sed -n 's/^text=//p' "$scratch/save.out")
      pass "export into a missing folder: the dialog refuses it itself, saying \"$refusal\""
      driver save-cancel "$TITLE" >/dev/null 2>&1 ||
        fail "export into a missing folder: the dialog can be cancelled afterwards"
      expect_no_box "export into a missing folder: the program shows nothing after Cancel"
      ;;
    *)
      app_stop
      return
      ;;
  esac
  if [ -e "$dir/missing" ]; then
    fail "export into a missing folder: nothing is created" "$(ls -AR "$dir/missing")"
  else
    pass "export into a missing folder: nothing is created"
  fi

  export_to "export to a name whose folder is missing behind a link" "$dir/dangling.txt"
  case $? in
    0) expect_box "export to a name whose folder is missing behind a link" "Invalid filename" ||
      { app_stop; return; } ;;
    1) fail "export to a name whose folder is missing behind a link: the dialog takes it" \
      "$(cat "$scratch/save.out")" ;&
    *)
      app_stop
      return
      ;;
  esac

  # The file type picked in one export is not carried to the next: it offers Text files again.
  if open_export "export, All files picked"; then
    local picked
    picked=$(driver save-filter "$TITLE" 1 2>&1)
    expect_eq "export, All files picked: the dialog shows it" \
      "selected-filter=All files (*.*)" "$picked"
    if driver save-as "$TITLE" "$(win_path "$dir/all-files.txt")" >"$scratch/save.out" 2>&1; then
      expect_no_box "export, All files picked: nothing is shown"
      expect_same_file "export, All files picked: the file holds the report" \
        "$scratch/expected.txt" "$dir/all-files.txt"
      if open_export "export after All files was picked"; then
        expect_line "export after All files was picked: Text files is preselected again" \
          "selected-filter=Text files (*.txt)" "$(cat "$scratch/await.out")"
        driver save-cancel "$TITLE" >/dev/null 2>&1
      fi
    else
      fail "export, All files picked: the dialog takes the name" "$(cat "$scratch/save.out")"
      driver save-cancel "$TITLE" >/dev/null 2>&1
    fi
  fi

  # A name with an unpaired surrogate: no file is written under a name near it; the program
  # refuses it, unless the dialog does first.
  local unpaired_before unpaired_refused=
  unpaired_before=$(ls -A "$dir")
  if open_export "export, a name with an unpaired surrogate"; then
    driver save-as-units "$TITLE" "$(win_path "$dir")\\lone%uD800.txt" >"$scratch/save.out" 2>&1
    case $? in
      0)
        expect_box "export, a name with an unpaired surrogate" "Invalid filename" ||
          { app_stop; return; }
        unpaired_refused=yes
        ;;
      1)
        if grep -qx refused "$scratch/save.out"; then
          pass "export, a name with an unpaired surrogate: the dialog refuses it itself, saying \"$(sed -n 's/^text=//p' "$scratch/save.out")\""
          driver save-cancel "$TITLE" >/dev/null 2>&1
        else
          fail "export, a name with an unpaired surrogate: putting the name in and clicking Save" \
            "$(cat "$scratch/save.out")"
          driver save-cancel "$TITLE" >/dev/null 2>&1
        fi
        ;;
      *)
        app_stop
        return
        ;;
    esac
    expect_eq "export, a name with an unpaired surrogate: no file is written" \
      "$unpaired_before" "$(ls -A "$dir")"
  fi

  local before
  before=$(ls -AR "$dir")
  if open_export "export, cancelled"; then
    local out
    if [ -n "$unpaired_refused" ]; then
      # The driver writes a lone surrogate as \uXXXX, and a backslash as two.
      local held="$(win_path "$dir")\\lone"
      expect_line "export after the refused name: the dialog opens with it, unit for unit" \
        "filename=lone\\uD800.txt" "$(cat "$scratch/await.out")"
    fi
    if out=$(driver save-cancel "$TITLE" 2>&1); then
      pass "export, cancelled: the dialog closes"
    else
      fail "export, cancelled: the dialog closes" "$out"
    fi
    expect_no_box "export, cancelled: nothing is shown"
    expect_eq "export, cancelled: no file is written" "$before" "$(ls -AR "$dir")"
  fi
  close_and_expect_zero "export, closing with WM_CLOSE"
}

READ_ONLY_USER=verdalyn-test

# user_session_start: a home and a Wine prefix of their own for READ_ONLY_USER, with copies of
# what the case needs (the build tree may not be theirs to read); sets USER_ENV.
user_session_start() {
  if ! id "$READ_ONLY_USER" >/dev/null 2>&1 &&
    ! useradd --system --no-create-home --shell /usr/sbin/nologin "$READ_ONLY_USER"; then
    return 1
  fi
  local home=$scratch/user
  chmod 755 "$scratch"  # the dialog walks every folder on the way: each must be readable
  mkdir -p "$home/tmp" "$home/bin" "$home/fixtures" "$home/out"
  cp "$PROGRAM" "$DRIVER" "$home/bin/" && cp "$FIXTURES/worked-example.reg" "$home/fixtures/" &&
    chown -R "$READ_ONLY_USER" "$home" || return 1
  # Wine refuses a prefix its user does not own, and an inherited environment could point it
  # at root's: start from nothing.
  USER_ENV=(runuser -u "$READ_ONLY_USER" -- env -i PATH="$PATH" HOME="$home" TMPDIR="$home/tmp"
    LC_ALL=C.UTF-8 DISPLAY="$DISPLAY" WINEDEBUG=-all WINEARCH=win64 WINEPREFIX="$home/prefix"
    WINEDLLOVERRIDES="mscoree,mshtml=")
  "${USER_ENV[@]}" "$WINE64" wineboot --init >/dev/null 2>&1 &&
    "${USER_ENV[@]}" wineserver -w || return 1
  "${USER_ENV[@]}" "$WINE64" reg add 'HKEY_CURRENT_USER\Software\Wine\WineDbg' \
    /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
  "${USER_ENV[@]}" "$WINE64" "$home/bin/e2e_driver.exe" idle 120000 >/dev/null 2>&1 &
  USER_KEEPER_PID=$!
}

user_session_end() {
  [ ${#USER_ENV[@]} -gt 0 ] || return 0
  "${USER_ENV[@]}" wineserver -k 2>/dev/null
  if [ -n "$USER_KEEPER_PID" ]; then
    kill "$USER_KEEPER_PID" 2>/dev/null
    wait "$USER_KEEPER_PID" 2>/dev/null
    USER_KEEPER_PID=
  fi
  USER_ENV=()
}

# A read-only file that exists: the program cannot write it, says so, and leaves it as it was.
case_export_read_only() {
  local name="export over a read-only file" dir=$scratch/read-only
  local saved_program=$PROGRAM saved_driver=$DRIVER saved_fixtures=$FIXTURES
  if [ "$(id -u)" -eq 0 ]; then
    if ! user_session_start; then
      fail "$name: a Wine prefix for the user $READ_ONLY_USER"
      user_session_end
      return
    fi
    AS_USER=("${USER_ENV[@]}")
    dir=$scratch/user/out
    PROGRAM=$scratch/user/bin/$program_name
    DRIVER=$scratch/user/bin/e2e_driver.exe
    FIXTURES=$scratch/user/fixtures
  fi
  mkdir -p "$dir"
  printf 'kept as it was\r\n' >"$dir/read-only.txt"
  cp "$dir/read-only.txt" "$scratch/read-only-before.txt"
  [ "$(id -u)" -eq 0 ] && chown "$READ_ONLY_USER" "$dir/read-only.txt"
  chmod 444 "$dir/read-only.txt"
  if seed worked-example.reg && start_and_wait "$name"; then
    export_to "$name" "$dir/read-only.txt"
    case $? in
      0)
        expect_box "$name" "Access denied" &&
          expect_same_file "$name: the file keeps its content" \
            "$scratch/read-only-before.txt" "$dir/read-only.txt"
        close_and_expect_zero "$name, closing with WM_CLOSE"
        ;;
      1) fail "$name: the dialog takes the name" "$(cat "$scratch/save.out")" ;&
      *) app_stop ;;
    esac
  fi
  AS_USER=()
  PROGRAM=$saved_program
  DRIVER=$saved_driver
  FIXTURES=$saved_fixtures
  user_session_end
}

# Set first, so that a copy that does not happen shows as this text still being there.
CLIPBOARD_MARKER='marker: Grüße, 测试'

# expect_clipboard NAME TEXT
expect_clipboard() {
  local text
  text=$(driver clipboard 2>&1)
  expect_eq "$1" "$2" "$text"
}

case_row_copy() {
  seed worked-example.reg || return
  start_and_wait "row copy" || return
  local out
  if ! out=$(driver clipboard-set "$CLIPBOARD_MARKER" 2>&1); then
    fail "row copy: setting the clipboard from outside" "$out"
    app_stop
    return
  fi
  expect_line "row copy: no row is selected at the start" "selected=none" \
    "$(driver selected "$TITLE")"
  out=$(driver dblclick-row "$TITLE" -1 2>&1)
  expect_eq "row copy, no row selected: a double-click under the rows changes nothing" \
    $'selected=none\nclipboard-changed=no' "$(grep -v '^clicked-at=' <<<"$out")"
  expect_clipboard "row copy, no row selected: the clipboard keeps its text" "$CLIPBOARD_MARKER"

  out=$(driver dblclick-row "$TITLE" 3 2>&1)
  expect_eq "row copy: a double-click selects the last row and copies it" \
    $'selected=3\nclipboard-changed=yes' "$(grep -v '^clicked-at=' <<<"$out")"
  expect_clipboard "row copy: the clipboard holds the version, one space, the service pack" \
    "v4.0.100 -"
  out=$(driver dblclick-row "$TITLE" 0 2>&1)
  expect_eq "row copy: a double-click on the first row copies it" \
    $'selected=0\nclipboard-changed=yes' "$(grep -v '^clicked-at=' <<<"$out")"
  expect_clipboard "row copy: the first row's text replaces the last row's" "v2.0.50727.100 SP-2"

  # The program tries for about 50 ms; the clipboard is held well beyond the double-click.
  driver clipboard-set "$CLIPBOARD_MARKER" >/dev/null 2>&1
  driver clipboard-hold 1500 >"$scratch/hold.out" 2>&1 &
  local holder=$!
  if ! wait_for_line holding "$scratch/hold.out"; then
    fail "row copy, clipboard held: another process opens the clipboard" \
      "$(cat "$scratch/hold.out")"
  else
    out=$(driver dblclick-row "$TITLE" 2 2>&1)
    wait "$holder"
    expect_eq "row copy, clipboard held by another process: nothing is copied" \
      $'selected=2\nclipboard-changed=no' "$(grep -v '^clicked-at=' <<<"$out")"
    local clicked held released
    clicked=$(sed -n 's/^clicked-at=//p' <<<"$out")
    held=$(sed -n 's/^held-from=//p' "$scratch/hold.out")
    released=$(sed -n 's/^released-at=//p' "$scratch/hold.out")
    if [ -n "$clicked" ] && [ -n "$held" ] && [ -n "$released" ] && [ "$held" -le "$clicked" ] &&
      [ $((released - clicked)) -ge 500 ]; then
      pass "row copy, clipboard held: it was held from before the double-click to long after"
    else
      fail "row copy, clipboard held: it was held from before the double-click to long after" \
        "$out" "$(cat "$scratch/hold.out")"
    fi
    expect_clipboard "row copy, clipboard held: the clipboard keeps its text" "$CLIPBOARD_MARKER"
    expect_eq "row copy, clipboard held: the program keeps running" \
      "$(worked_example_rows)" "$(driver rows "$TITLE")"
    driver dblclick-row "$TITLE" 2 >/dev/null 2>&1
    expect_clipboard "row copy, clipboard free again: a double-click copies again" \
      "v3.5.100.0 SP-1"
  fi
  wait "$holder" 2>/dev/null
  close_and_expect_zero "row copy, closing with WM_CLOSE"
}

# Wine's own desktop shell has a taskbar, so its work area is smaller than its screen; there
# the window is centred on the whole screen, as on any other. The program and the driver run
# on that desktop (a window on one desktop is not seen from another).
case_centred_beside_a_taskbar() {
  local name="desktop with a taskbar" info
  seed worked-example.reg || return
  if ! desktop_start 1024x768; then
    fail "$name: Wine's desktop shell comes up" "$(cat "$scratch/desktop.log")"
    return
  fi
  if start_and_wait "$name"; then
    info=$(driver window-info "$TITLE")
    expect_line "$name: the screen is 1024 x 768" "screen=1024x768" "$info"
    expect_no_line "$name: the work area leaves the taskbar out" "workarea=0,0,1024,768" "$info"
    expect_line "$name: the window is centred on the screen" "centred=yes" "$info"
    close_and_expect_zero "$name, closing with WM_CLOSE"
  fi
  desktop_stop
}

# A hint on the list: its tooltip subclasses the list's window when the pointer first rests on a
# hinted control, and the list must go on answering through it. The test build with that form
# description sits beside verdalyn.exe.
case_hint_on_list() {
  local hinted=${PROGRAM%/*}/verdalyn-hinted-list.exe saved=$PROGRAM out
  if [ ! -f "$hinted" ]; then
    fail "hint on the list: the test build $hinted is there"
    return
  fi
  seed worked-example.reg || return
  PROGRAM=$hinted
  if start_and_wait "hint on the list"; then
    driver clipboard-set "$CLIPBOARD_MARKER" >/dev/null 2>&1
    # The first double-click moves the pointer onto the list, which brings the tooltip.
    out=$(driver dblclick-row "$TITLE" 3 2>&1)
    expect_eq "hint on the list: a double-click selects the last row and copies it" \
      $'selected=3\nclipboard-changed=yes' "$(grep -v '^clicked-at=' <<<"$out")"
    expect_clipboard "hint on the list: the clipboard holds the last row" "v4.0.100 -"
    expect_eq "hint on the list: the rows read from the live list after the tooltip came" \
      "$(worked_example_rows)" "$(driver rows "$TITLE")"
    out=$(driver dblclick-row "$TITLE" 0 2>&1)
    expect_clipboard "hint on the list: a second double-click copies the first row" \
      "v2.0.50727.100 SP-2"
    close_and_expect_zero "hint on the list"
  fi
  PROGRAM=$saved
}

# --- run ------------------------------------------------------------------------------------

start_suite e2e
say "end-to-end: $PROGRAM on $DISPLAY in $WINEPREFIX"
# Without a window manager nobody draws the frame: let Wine draw it, for this program only, so
# that the screenshots show the caption.
setting "HKEY_CURRENT_USER\\Software\\Wine\\AppDefaults\\$program_name\\X11 Driver" Decorated REG_SZ N

started=$SECONDS
[ "$PROFILE" = floor ] && case_driver_reads_message_boxes
case_worked_example
case_no_frameworks
if [ "$PROFILE" = verdalyn ]; then
  case_sp_as_string 1
  case_sp_as_string 2
  case_edges
  case_export
  case_export_read_only
  case_row_copy
  case_hint_on_list
  case_centred_beside_a_taskbar
fi
echo "($PROFILE, $((SECONDS - started)) s)"
finish
