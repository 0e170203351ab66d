#!/usr/bin/env bash
# The real program against registry data nobody would write by hand: a 1 MiB version text, key
# names at and past the length the ANSI registry call can open, bytes of 0x80 and above in names
# and values, NULs inside a value, values that hold no data, a key name with a NUL inside, names
# that the ANSI calls give as another key's (a best fit, a '?'), names longer in bytes than in
# characters (Wine in a Japanese locale, code page 932), and 10,000 version keys. The driver
# writes each fixture with the registry's ANSI calls (a .reg file cannot say most of them; a name
# outside the code page takes the wide ones), works out from the registry's answers what the
# rows, the export and the copies must be, and then looks at the live program: the window comes
# up, keeps answering and scrolls, shows those rows, exports those bytes, copies that text, and
# ends with exit code 0.
#
#   tests/e2e/run_hostile.sh PROGRAM.exe [E2E_DRIVER.exe]
#
# Same conventions as run_e2e.sh: WINEPREFIX and DISPLAY are used when set (the NDP key is saved
# first and put back at the end), else a scratch prefix and an Xvfb of its own are made; PASS or
# FAIL per check, "N passed, M failed" last, non-zero exit when any failed; every wait is
# bounded. About a minute.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib.sh
source "$here/lib.sh"
# A list view hands out a cell through the caller's buffer, cut to its size less the NUL; the
# driver's buffer holds 1024 characters.
CELL_CHARS=1023

# hostile_case NAME FIXTURE START_BOUND_S [ROWS [ACP]]: one fixture, end to end; with ROWS, the
# driver's own reading of the fixture must also come to ROWS rows (in code page ACP).
hostile_case() {
  local name=$1 dir=$scratch/$2 out started ms
  mkdir -p "$dir"
  if ! out=$(DRIVER_TIMEOUT=120 driver reg-fill "$2" 2>&1); then
    fail "$name: writing the fixture" "$out"
    return
  fi
  if ! out=$(DRIVER_TIMEOUT=60 driver expected "$(win_path "$dir/report.txt")" \
    "$(win_path "$dir/rows.txt")" "$(win_path "$dir/copies.txt")" "$CELL_CHARS" 2>&1); then
    fail "$name: working out the expected rows" "$out"
    return
  fi
  local rows acp
  rows=$(sed -n 's/^rows=//p' <<<"$out")
  acp=$(sed -n 's/^acp=//p' <<<"$out")
  if [ $# -ge 5 ]; then
    expect_eq "$name: the fixture makes $4 rows in code page $5" "$4 rows, code page $5" \
      "$rows rows, code page $acp"
  elif [ $# -ge 4 ]; then
    expect_eq "$name: the fixture makes $4 rows" "$4" "$rows"
  fi

  started=$(date +%s%N)
  if ! app_start; then
    fail "$name: the window appears within $3 s" "$(cat "$scratch/program.log")"
    return
  fi
  # await: a program that ends on the way fails at once, not after the whole bound.
  if ! DRIVER_TIMEOUT=$(($3 + 10)) await wait-window "$TITLE" "$(($3 * 1000))"; then
    fail_wait "$name: the window appears within $3 s"
    app_stop
    return
  fi
  ms=$((($(date +%s%N) - started) / 1000000))
  pass "$name: the window appears within $3 s ($ms ms, $rows rows expected, ANSI code page $acp)"

  if out=$(driver responsive "$TITLE" 2>&1) && grep -qx 'scrolled=yes' <<<"$out"; then
    pass "$name: it answers WM_NULL within 1 s and the list pages down, to its end and back ($(
      sed -n 's/^wm-null-us=//p' <<<"$out") us, scroll $(sed -n 's/^scroll-us=//p' <<<"$out") us)"
  else
    fail "$name: it answers WM_NULL within 1 s and the list pages down, to its end and back" "$out"
  fi

  started=$(date +%s%N)
  DRIVER_TIMEOUT=120 driver rows "$TITLE" >"$dir/live-rows.txt" 2>&1
  ms=$((($(date +%s%N) - started) / 1000000))
  expect_same_file "$name: the live list shows the $rows expected rows (read in $ms ms)" \
    "$dir/rows.txt" "$dir/live-rows.txt"

  if out=$(driver exports "$TITLE" 1 "$(win_path "$dir/export.txt")" \
    "$(win_path "$dir/export.txt")" 2>&1); then
    expect_same_file "$name: the export holds the expected bytes" "$dir/report.txt" \
      "$dir/export.txt"
  else
    fail "$name: an export through the save dialog" "$out"
    driver save-cancel "$TITLE" >/dev/null 2>&1
  fi

  local row
  for row in 0 $((rows - 1)); do
    [ "$row" -ge 0 ] || continue
    driver show-row "$TITLE" "$row" >/dev/null 2>&1
    if ! out=$(driver dblclick-row "$TITLE" "$row" 2>&1) ||
      ! grep -qx 'clipboard-changed=yes' <<<"$out"; then
      fail "$name: a double-click on row $row copies it" "$out"
      continue
    fi
    expect_eq "$name: a double-click on row $row copies its text" \
      "$(sed -n "$((row + 1))p" "$dir/copies.txt")" "$(driver clipboard 2>&1)"
  done

  if ! out=$(driver close "$TITLE" 10000 2>&1); then
    fail "$name: the window closes" "$out"
    app_stop
    return
  fi
  app_wait 10
  expect_eq "$name: the process ends with exit code 0" 0 "$APP_RC"
  app_stop
}

start_suite hostile
say "hostile registry data: $PROGRAM on $DISPLAY in $WINEPREFIX"
started=$SECONDS
hostile_case "a 1 MiB version text" big-value 30
hostile_case "names of 217, 218, 255 characters" long-names 30
hostile_case "bytes of 0x80 and above in names and values" high-bytes 30
hostile_case "NULs inside values" embedded-nul 30
hostile_case "values that hold no data, of types other than text" no-data 30 3
# A row for v1.0 and v2.0 only: the name with a NUL inside is v1.0's to the ANSI calls.
hostile_case "a name with a NUL inside" nul-name 30 2
# v6a's row and v7?'s once each: "v6ā" and "v7☕" are their names to the ANSI calls.
hostile_case "names the code page gives as another key's" best-fit 30 2
# v1.0, v2.0 and 126 double-byte characters (256 bytes), v9.0: three rows, not one.
if compile_locale "$scratch/locale" ja_JP.UTF-8; then
  saved_locale=("${LANG-}" "${LC_ALL-}")
  # For Wine's processes: bash itself, which does not look at LOCPATH, would only warn.
  export LOCPATH=$scratch/locale
  export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 2>/dev/null
  hostile_case "names of 130 double-byte characters" double-byte 30 3 932
  unset LOCPATH
  export LANG=${saved_locale[0]} LC_ALL=${saved_locale[1]}
else
  fail "names of 130 double-byte characters: compiling the ja_JP.UTF-8 locale"
fi
hostile_case "10,000 version keys" many 60
echo "($((SECONDS - started)) s)"
finish
