#!/usr/bin/env bash
# The README's sample (samples/frameworks.reg and the runtime folders scripts/sample.sh makes),
# set as ./scripts/run and ./scripts/cli set it: the window's rows, read from the live list,
# and verdalyn-cli list's installed frameworks side by side, one machine; check and audit on it.
#
#   tests/e2e/run_sample.sh PROGRAM.exe [E2E_DRIVER.exe]
#
# PROGRAM is verdalyn.exe; verdalyn-cli.exe is looked for beside it. With WINEPREFIX set that
# prefix is used and put back as it was; without it a scratch prefix and display are made.
# Prints PASS or FAIL per check and ends with "N passed, M failed"; exits non-zero when any
# failed.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib.sh
source "$here/lib.sh"
# shellcheck source=../../scripts/sample.sh disable=SC1091
source "$here/../../scripts/sample.sh"

cli_start sample "$NDP32_KEY" "$DOTNET_KEY"

# The sample as seed_sample sets it, its folders made so that the suite removes them again.
seed_the_sample() {
  "$WINE64" regedit /S "$VERDALYN_SAMPLE"
  local file top
  for file in "${VERDALYN_SAMPLE_FILES[@]}"; do
    top=${file%%/dotnet/*}/dotnet
    make_folder "$top" "$(dirname "${file#"$top"/}")"
    : >"$DRIVE_C/$file"
  done
}

# list's installed frameworks of the 64-bit view, the view the window reads, as the window
# words a row: "v" and the version, a tab, "SP-" and the service pack or "-"; one line per
# distinct row (v4\Full and v4\Client are the window's one v4 row), sorted.
list_rows() {
  json "'\n'.join(sorted({'v' + f['version'] + '\t' + ('-' if f['service_pack'] is None else 'SP-%d' % f['service_pack']) for f in d['computers'][0]['frameworks'] if f['state'] == 'installed' and '64-bit' in f['views']}))"
}

case_window_and_list() {
  seed_the_sample
  start_and_wait "the sample" || return
  local rows
  rows=$(driver rows "$TITLE")
  close_and_expect_zero "the sample"
  expect_eq "the window: the four frameworks the README names" \
    "$(printf 'v2.0.50727.4927\tSP-2\nv3.0.30729.4926\tSP-2\nv3.5.30729.4926\tSP-1\nv4.8.03761\t-')" \
    "$rows"

  run list --format json
  expect_rc "list --format json on the sample" 0
  expect_eq "list's installed frameworks are the window's rows" "$rows" "$(list_rows)"
  expect_eq "list: every framework but the deprecated key installed, in both views" \
    "$(printf '4.8 installed 64-bit,32-bit\n4.0 Client installed 64-bit,32-bit\n4.0 deprecated 64-bit,32-bit\n3.5 installed 64-bit,32-bit\n3.0 installed 64-bit,32-bit\n2.0 installed 64-bit,32-bit')" \
    "$(json "'\n'.join(f['product'] + ' ' + f['state'] + ' ' + ','.join(f['views']) for f in d['computers'][0]['frameworks'])")"
  expect_eq "list: 4.8 by its Release" "528049" \
    "$(json "[f['release'] for f in d['computers'][0]['frameworks'] if f['product'] == '4.8'][0]")"
  expect_eq "list: the runtime for both architectures, its record and its folder" \
    "$(printf 'Microsoft.NETCore.App 6.0.36 x64 installed registry,folder\nMicrosoft.NETCore.App 6.0.36 x86 installed registry,folder')" \
    "$(json "'\n'.join(' '.join([r['name'], r['version'], r['architecture'], r['state'], ','.join(r['sources'])]) for r in d['computers'][0]['runtimes'])")"
}

case_check_and_audit() {
  seed_the_sample
  run check 4.8 3.5sp1 "netcore 6.0"
  expect_rc "check what the sample holds" 0
  run check "netcore 6.0" --arch x86
  expect_rc "check the x86 runtime" 0
  run check 4.8.1
  expect_rc "check 4.8.1, newer than the sample's" 1

  run audit --as-of 2026-12-25
  expect_rc "audit on the sample" 1
  # What to install instead follows the support data; what is out of support does not.
  expect_eq "audit: the runtime out of support for each architecture, no framework" \
    "$(printf 'Microsoft.NETCore.App 6.0.36 (x64): support ended 2024-11-12 (vulnerabilities found after its end are not fixed for it)\nMicrosoft.NETCore.App 6.0.36 (x86): support ended 2024-11-12 (vulnerabilities found after its end are not fixed for it)')" \
    "$(tr -d '\r' <"$scratch/out" | sed 's/; install .*//')"
}

case_window_and_list
case_check_and_audit
finish
