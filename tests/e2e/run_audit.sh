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
runtime 10.0.10
runtime 10.0.5
runtime 8.0.29
mkdir -p "$DOTNET/shared/Microsoft.NETCore.App/6.0.36"  # incomplete: not audited
mkdir -p "$DOTNET/sdk/10.0.302" && : >"$DOTNET/sdk/10.0.302/dotnet.dll"

# --- both sides of the ends, on the built-in data (Microsoft's files of 2026-07-14) -------------
audit audit --as-of 2026-12-25 1
expect_eq "after 8.0's end: 1.1, the missing security release and 8.0, one line each" \
  ".NET Framework 1.1 (v1.1.4322): support ended 2013-10-08 (end date not confirmed by Microsoft); install .NET Framework 3.5 SP1
Microsoft.NETCore.App 10.0.5 (x64): security release 10.0.10 of 2026-07-14 not installed; install 10.0.10 (fixes CVE-2026-50651, CVE-2026-50526, CVE-2026-50524 and 26 more)
Microsoft.NETCore.App 8.0.29 (x64): support ended 2026-11-10 (vulnerabilities found after its end are not fixed for it); install 10.0.10" \
  "$(tr -d '\r' <"$scratch/out")"
expect_line "a stale judgement says so on stderr" \
  "verdalyn-cli: support data of 2026-07-14 is 164 days old: later security releases are not known to it; --releases FILE gives newer" \
  "$(tr -d '\r' <"$scratch/err")"
audit audit --as-of 2026-11-10 1
expect_eq "on 8.0's last day: 8.0 is still supported" \
  ".NET Framework 1.1 (v1.1.4322): support ended 2013-10-08 (end date not confirmed by Microsoft); install .NET Framework 3.5 SP1
Microsoft.NETCore.App 10.0.5 (x64): security release 10.0.10 of 2026-07-14 not installed; install 10.0.10 (fixes CVE-2026-50651, CVE-2026-50526, CVE-2026-50524 and 26 more)" \
  "$(tr -d '\r' <"$scratch/out")"
# Before 10.0.6 (2026-04-14): 10.0.5 was 10.0's newest; 8.0.29 did not exist yet and is no
# finding, and nothing advised is of a later day.
audit audit --as-of 2026-04-01 1
expect_eq "judged on an earlier day: the releases of that day only" \
  ".NET Framework 1.1 (v1.1.4322): support ended 2013-10-08 (end date not confirmed by Microsoft); install .NET Framework 3.5 SP1" \
  "$(tr -d '\r' <"$scratch/out")"
audit audit --as-of 2026-11-10 --format json 1
schema_check "audit --format json" verdalyn-audit.schema.json
# Six frameworks installed (3.0's leftover in the 32-bit view is not) and four runtimes and SDKs
# (6.0.36's folder is incomplete).
expect_eq "audit --format json: what was judged and found, on which data" "10 2 2026-11-10 2026-07-14 119 True" "$(python3 -c '
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
c = d["computers"][0]
s = d["support_data"]
print(c["audited"], len(c["findings"]), s["as_of"], s["date"], s["age_days"], s["stale"])' "$scratch/out")"
# The same audit a line per computer, for an engine that keeps 2,048 characters of it.
audit audit --as-of 2026-12-25 --format line 1
expect_eq "audit --format line: what matters first, the findings counted, the data's age" \
  "ok; framework 4.8; netcore 10.0.10 x64; sdk 10.0.302 x64; out_of_support 2, security_fix_missing 1, unknown 0, cves_missing 29; support data of 2026-07-14 stale; generated_at" \
  "$(tr -d '\r' <"$scratch/out" | sed -E 's/^[^:]*: //; s/ 20[0-9-]{8}T[0-9:]{8}Z$//')"
audit audit --as-of 2026-12-25 --format jsonl 1
expect_eq "audit --format jsonl: one line, the document's entry, with its data" "1 True 3 True" "$(python3 -c '
import json, sys
lines = open(sys.argv[1], encoding="utf-8").read().split("\n")
e = json.loads(lines[0])
print(len(lines) - 1, e["ok"], len(e["findings"]), e["support_data"]["stale"])' "$scratch/out")"
# A gate that must not pass on old knowledge.
audit audit --as-of 2026-12-25 --max-data-age 35 2
expect_line "--max-data-age: older data is an error" \
  "verdalyn-cli: support data of 2026-07-14 is 164 days old, more than --max-data-age 35 allows; --releases FILE gives newer" \
  "$(tr -d '\r' <"$scratch/err")"
expect_eq "--max-data-age: nothing on stdout" "" "$(cat "$scratch/out")"
audit audit --as-of 2026-08-01 --max-data-age 35 1

"$WINE64" reg delete "$NDP32_KEY\\v1.1.4322" /f >/dev/null 2>&1
rm -rf "$DOTNET/shared/Microsoft.NETCore.App/10.0.5"
audit audit --as-of 2026-11-10 0
expect_eq "all supported and patched: nothing on stdout" "" "$(cat "$scratch/out")"
audit audit --as-of 2026-11-11 --format csv 1
expect_eq "the day after 8.0's end, as CSV" \
  "computer,kind,name,version,architecture,finding,since,install,message,cves
$(sed -n '2s/,.*//p' "$scratch/out" | tr -d '\r'),runtime,Microsoft.NETCore.App,8.0.29,x64,out_of_support,2026-11-10,10.0.10,Microsoft.NETCore.App 8.0.29 (x64): support ended 2026-11-10 (vulnerabilities found after its end are not fixed for it); install 10.0.10," \
  "$(tr -d '\r' <"$scratch/out")"
audit audit --as-of 2027-02-29 2
expect_line "a day the calendar does not have is a usage error" \
  'verdalyn-cli: --as-of takes a day as YYYY-MM-DD, not "2027-02-29"' "$(tr -d '\r' <"$scratch/err")"

# list shows the same judgement, in its schema.
audit list --format json --as-of 2026-12-25 0
schema_check "list --format json" verdalyn-list.schema.json
expect_eq "list: 8.0.29's support" \
  "out_of_support 2026-11-10 8.0.29 False" "$(python3 -c '
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
r = [r for r in d["computers"][0]["runtimes"] if r["version"] == "8.0.29"][0]["support"]
print(r["status"], r["ends"], r["latest_patch"], r["security_fix_missing"])' "$scratch/out")"

# --- an administrator's release files, as Microsoft lays them out -------------------------------
mkdir -p "$scratch/data/10.0" "$scratch/data/8.0"
cat >"$scratch/data/releases-index.json" <<'JSON'
{"releases-index": [
  {"channel-version": "10.0", "latest-release": "10.0.10", "latest-release-date": "2026-07-14",
   "security": false, "latest-runtime": "10.0.10", "latest-sdk": "10.0.302",
   "support-phase": "active", "eol-date": "2028-11-14", "release-type": "lts"},
  {"channel-version": "8.0", "latest-release": "8.0.29", "latest-release-date": "2026-07-14",
   "security": true, "latest-runtime": "8.0.29", "latest-sdk": "8.0.423",
   "support-phase": "active", "eol-date": "2027-11-09", "release-type": "lts"}]}
JSON
index=$(win_path "$scratch/data/releases-index.json")
folder=$(win_path "$scratch/data")
audit audit --as-of 2026-12-25 1
audit audit --as-of 2026-12-25 --releases "$index" 0
expect_eq "--releases takes precedence over the built-in data" "" "$(cat "$scratch/out")"
audit audit --as-of 2026-12-25 --releases "$folder" 0
# The channel's releases.json beside it: 10.0.10 was no security release, 10.0.8 was.
cat >"$scratch/data/10.0/releases.json" <<'JSON'
{"channel-version": "10.0", "releases": [
  {"release-date": "2026-07-14", "release-version": "10.0.10", "security": false,
   "runtime": {"version": "10.0.10"}},
  {"release-date": "2026-05-12", "release-version": "10.0.8", "security": true,
   "runtime": {"version": "10.0.8"}}]}
JSON
runtime 10.0.9
audit audit --as-of 2026-12-25 --releases "$folder" 0
rm -rf "$DOTNET/shared/Microsoft.NETCore.App/10.0.9"
runtime 10.0.7
audit audit --as-of 2026-12-25 --releases "$folder" 1
expect_eq "the channel's releases.json names the security release missed" \
  "Microsoft.NETCore.App 10.0.7 (x64): security release 10.0.8 of 2026-05-12 not installed; install 10.0.10" \
  "$(tr -d '\r' <"$scratch/out")"
# Windows PowerShell's ">" writes UTF-16 with a byte-order mark.
python3 -c 'import sys; p = sys.argv[1]; t = open(p, encoding="utf-8").read(); open(p, "wb").write(b"\xff\xfe" + t.encode("utf-16-le"))' \
  "$scratch/data/10.0/releases.json"
audit audit --as-of 2026-12-25 --releases "$folder" 1
expect_eq "a UTF-16 channel file is read as it is meant" \
  "Microsoft.NETCore.App 10.0.7 (x64): security release 10.0.8 of 2026-05-12 not installed; install 10.0.10" \
  "$(tr -d '\r' <"$scratch/out")"
# 8.0's folder holding another channel's file would replace what is known of that channel.
printf '{"channel-version": "10.0", "releases": []}\n' >"$scratch/data/8.0/releases.json"
audit audit --as-of 2026-12-25 --releases "$folder" 2
expect_line "a channel file of another channel is refused, naming both" \
  "verdalyn-cli: ${folder}\\8.0\\releases.json: \$.channel-version (1:21): the file names channel 10.0, but it is the file of channel 8.0" \
  "$(tr -d '\r' <"$scratch/err")"
rm -f "$scratch/data/8.0/releases.json"
printf '{"releases-index": [\n  {"channel-version": "10.0",\n' >"$scratch/data/releases-index.json"
audit audit --releases "$index" 2
expect_eq "a truncated index: exit 2, its name and the place" \
  "verdalyn-cli: $index:3:1: the text ends inside an object" "$(tr -d '\r' <"$scratch/err")"
expect_eq "a truncated index: nothing on stdout" "" "$(cat "$scratch/out")"

finish
