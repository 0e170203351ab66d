#!/usr/bin/env bash
# verdalyn-cli.exe audit under Wine: a fixture with frameworks and runtimes on both sides of
# their ends of support, audit's exit codes and lines on and around those days, its JSON against
# its schema and list's against its own, and an administrator's release index (--releases)
# taking precedence over the built-in data, a broken one refused with its place.
#
#   tests/e2e/run_audit.sh PROGRAM.exe [E2E_DRIVER.exe]
#
# PROGRAM is verdalyn.exe; verdalyn-cli.exe is looked for beside it. With WINEPREFIX set that
# prefix is used and put back as it was; without it a scratch prefix and display are made.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib.sh
source "$here/lib.sh"

CLI=$(dirname "$PROGRAM")/verdalyn-cli.exe
[ -f "$CLI" ] || { echo "not found: $CLI" >&2; exit 2; }

start_suite audit
DOTNET=$WINEPREFIX/drive_c/Program\ Files/dotnet
# A prefix's own .NET folder is put aside for the run and back afterwards.
[ -e "$DOTNET" ] && mv "$DOTNET" "$scratch/dotnet-saved"
suite_cleanup() {
  "$WINE64" reg delete "$NDP32_KEY" /f >/dev/null 2>&1
  "$WINE64" reg delete "$DOTNET_KEY" /f >/dev/null 2>&1
  local saved
  for saved in ndp32 dotnet; do
    [ -s "$scratch/$saved-saved.reg" ] && "$WINE64" regedit /S "$scratch/$saved-saved.reg"
  done
  rm -rf "$DOTNET"
  [ -e "$scratch/dotnet-saved" ] && mv "$scratch/dotnet-saved" "$DOTNET"
}
"$WINE64" regedit /E "$scratch/ndp32-saved.reg" "$NDP32_KEY" >/dev/null 2>&1
"$WINE64" regedit /E "$scratch/dotnet-saved.reg" "$DOTNET_KEY" >/dev/null 2>&1

# audit ARGS... EXPECTED_RC: the CLI (stdin closed), its output in $scratch/out and err, and
# PASS or FAIL for its exit code.
audit() {
  local want=${*: -1}
  timeout 60 "$WINE64" "$CLI" "${@:1:$#-1}" >"$scratch/out" 2>"$scratch/err" </dev/null
  local rc=$?
  if [ "$rc" = "$want" ]; then pass "${*:1:$#-1}: exit code $want"; else
    fail "${*:1:$#-1}: exit code $want" "got $rc" "stdout:" "$(cat "$scratch/out")" \
      "stderr:" "$(cat "$scratch/err")"
  fi
}
# runtime VERSION: a Microsoft.NETCore.App folder that holds what the host loads.
runtime() {
  mkdir -p "$DOTNET/shared/Microsoft.NETCore.App/$1"
  : >"$DOTNET/shared/Microsoft.NETCore.App/$1/Microsoft.NETCore.App.deps.json"
}
schema_check() {
  local report
  if report=$(python3 "$here/validate_json.py" "$here/../../cli/$2" "$scratch/out" 2>&1); then
    pass "$1 follows $2"
  else
    fail "$1 follows $2" "$report"
  fi
}

seed audit.reg || exit 1
runtime 10.0.15
runtime 10.0.5
runtime 8.0.34
mkdir -p "$DOTNET/shared/Microsoft.NETCore.App/6.0.36"  # incomplete: not audited
mkdir -p "$DOTNET/sdk/10.0.404" && : >"$DOTNET/sdk/10.0.404/dotnet.dll"

# --- both sides of the ends ---------------------------------------------------------------------
audit audit --as-of 2026-12-25 1
expect_eq "after 8.0's end: 1.1, the missing security release and 8.0, one line each" \
  ".NET Framework 1.1 (v1.1.4322): support ended 2013-10-08; install .NET Framework 3.5 SP1
Microsoft.NETCore.App 10.0.5 (x64): security release 10.0.15 of 2026-11-10 not installed; install 10.0.15
Microsoft.NETCore.App 8.0.34 (x64): support ended 2026-11-10; install 11.0.0 or 10.0.15" \
  "$(tr -d '\r' <"$scratch/out")"
audit audit --as-of 2026-11-10 1
expect_eq "on 8.0's last day: 8.0 is still supported" \
  ".NET Framework 1.1 (v1.1.4322): support ended 2013-10-08; install .NET Framework 3.5 SP1
Microsoft.NETCore.App 10.0.5 (x64): security release 10.0.15 of 2026-11-10 not installed; install 10.0.15" \
  "$(tr -d '\r' <"$scratch/out")"
audit audit --as-of 2026-11-10 --format json 1
schema_check "audit --format json" verdalyn-audit.schema.json
# Six frameworks installed (3.0's leftover in the 32-bit view is not) and four runtimes and SDKs
# (6.0.36's folder is incomplete).
expect_eq "audit --format json: what was judged and found" "10 2 2026-11-10" "$(python3 -c '
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
c = d["computers"][0]
print(c["audited"], len(c["findings"]), d["support_data"]["as_of"])' "$scratch/out")"
# The same audit a line per computer, for an engine that keeps 2,048 characters of it.
audit audit --as-of 2026-12-25 --format line 1
expect_eq "audit --format line: what matters first, the findings counted" \
  "ok; framework 4.8; netcore 10.0.15 x64; sdk 10.0.404 x64; out_of_support 2, security_fix_missing 1, unknown 0; generated_at" \
  "$(tr -d '\r' <"$scratch/out" | sed -E 's/^[^:]*: //; s/ 20[0-9-]{8}T[0-9:]{8}Z$//')"
audit audit --as-of 2026-12-25 --format jsonl 1
expect_eq "audit --format jsonl: one line, the document's entry" "1 True 3" "$(python3 -c '
import json, sys
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
e = json.loads(lines[0])
print(len(lines) - 1, e["ok"], len(e["findings"]))' "$scratch/out")"

"$WINE64" reg delete "$NDP32_KEY\\v1.1.4322" /f >/dev/null 2>&1
rm -rf "$DOTNET/shared/Microsoft.NETCore.App/10.0.5"
audit audit --as-of 2026-11-10 0
expect_eq "all supported and patched: nothing on stdout" "" "$(cat "$scratch/out")"
audit audit --as-of 2026-11-11 --format csv 1
expect_eq "the day after 8.0's end, as CSV" \
  "computer,kind,name,version,architecture,finding,since,install,message
$(sed -n '2s/,.*//p' "$scratch/out" | tr -d '\r'),runtime,Microsoft.NETCore.App,8.0.34,x64,out_of_support,2026-11-10,11.0.0 or 10.0.15,Microsoft.NETCore.App 8.0.34 (x64): support ended 2026-11-10; install 11.0.0 or 10.0.15" \
  "$(tr -d '\r' <"$scratch/out")"
audit audit --as-of 2027-02-29 2
expect_line "a day the calendar does not have is a usage error" \
  'verdalyn-cli: --as-of takes a day as YYYY-MM-DD, not "2027-02-29"' "$(tr -d '\r' <"$scratch/err")"

# list shows the same judgement, in its schema.
audit list --format json --as-of 2026-12-25 0
schema_check "list --format json" verdalyn-list.schema.json
expect_eq "list: 8.0.34's support" \
  "out_of_support 2026-11-10 8.0.34 False" "$(python3 -c '
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
r = [r for r in d["computers"][0]["runtimes"] if r["version"] == "8.0.34"][0]["support"]
print(r["status"], r["ends"], r["latest_patch"], r["security_fix_missing"])' "$scratch/out")"

# --- an administrator's release index -----------------------------------------------------------
mkdir -p "$scratch/data/10.0"
cat >"$scratch/data/releases-index.json" <<'JSON'
{"releases-index": [
  {"channel-version": "10.0", "latest-release": "10.0.15", "latest-release-date": "2026-11-10",
   "security": true, "latest-runtime": "10.0.15", "latest-sdk": "10.0.404",
   "support-phase": "active", "eol-date": "2028-11-14", "release-type": "lts"},
  {"channel-version": "8.0", "latest-release": "8.0.34", "latest-release-date": "2026-11-10",
   "security": true, "latest-runtime": "8.0.34", "latest-sdk": "8.0.428",
   "support-phase": "active", "eol-date": "2027-11-09", "release-type": "lts"}]}
JSON
index=$(win_path "$scratch/data/releases-index.json")
audit audit --as-of 2026-12-25 1
audit audit --as-of 2026-12-25 --releases "$index" 0
expect_eq "--releases takes precedence over the built-in data" "" "$(cat "$scratch/out")"
# The channel's releases.json beside it: 10.0.15 was no security release, 10.0.12 was.
cat >"$scratch/data/10.0/releases.json" <<'JSON'
{"channel-version": "10.0", "releases": [
  {"release-date": "2026-11-10", "release-version": "10.0.15", "security": false,
   "runtime": {"version": "10.0.15"}},
  {"release-date": "2026-09-08", "release-version": "10.0.12", "security": true,
   "runtime": {"version": "10.0.12"}}]}
JSON
runtime 10.0.13
audit audit --as-of 2026-12-25 --releases "$index" 0
rm -rf "$DOTNET/shared/Microsoft.NETCore.App/10.0.13"
runtime 10.0.11
audit audit --as-of 2026-12-25 --releases "$index" 1
expect_eq "the channel's releases.json names the security release missed" \
  "Microsoft.NETCore.App 10.0.11 (x64): security release 10.0.12 of 2026-09-08 not installed; install 10.0.15" \
  "$(tr -d '\r' <"$scratch/out")"
printf '{"releases-index": [\n  {"channel-version": "10.0",\n' >"$scratch/data/releases-index.json"
audit audit --releases "$index" 2
expect_eq "a truncated index: exit 2, its name and the place" \
  "verdalyn-cli: $index:3:1: the text ends inside an object" "$(tr -d '\r' <"$scratch/err")"
expect_eq "a truncated index: nothing on stdout" "" "$(cat "$scratch/out")"

finish
