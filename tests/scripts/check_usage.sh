#!/usr/bin/env bash
# The README's commands explain themselves before they do anything: each script in scripts/
# answers --help and -h with its usage on stdout and exit 0, and refuses an option it does not
# know with its usage on stderr and exit 2 (scripts/cli passes every other argument on to the
# companion, so it is asked --help only). They run from a copy of scripts/ in a scratch tree,
# with the installer, the build tools and Wine's server on PATH replaced by stand-ins that only
# note they were called: nothing may be installed, configured, built or started, and nothing
# may appear in the tree (a build/ folder above all).
#
#   tests/scripts/check_usage.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
scratch=$(mktemp -d /tmp/verdalyn-usage.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

root=$scratch/tree
mkdir -p "$root" "$scratch/bin"
cp -R "$source_dir/scripts" "$root/scripts"
called=$scratch/called
: >"$called"
for tool in apt-get sudo dpkg-query cmake ninja ctest Xvfb wineserver wine wine64 regedit; do
  printf '#!/bin/sh\necho "%s $*" >>"%s"\nexit 1\n' "$tool" "$called" >"$scratch/bin/$tool"
  chmod +x "$scratch/bin/$tool"
done
before=$(cd "$root" && find . | sort)

# shellcheck source=../checks.sh disable=SC1091
source "$(dirname "$0")/../checks.sh"
# run SCRIPT ARGS...: the copy's script with the stand-ins first on PATH and no display, its
# stdout in $scratch/out, stderr in $scratch/err, exit code in RC.
run() {
  local script=$1
  shift
  (cd "$scratch" && env -u DISPLAY -u WINEPREFIX PATH="$scratch/bin:$PATH" \
    timeout 10 bash "$root/scripts/$script" "$@" >"$scratch/out" 2>"$scratch/err" </dev/null)
  RC=$?
}
has() { if grep -qF -- "$2" "$1"; then echo yes; else echo no; fi; }

for script in run test bench fuzz fleet-picture cli; do
  for flag in --help -h; do
    run "$script" "$flag"
    expect_eq "$script $flag: exit code" 0 "$RC"
    expect_eq "$script $flag: the usage on stdout" yes "$(has "$scratch/out" "./scripts/$script")"
    expect_eq "$script $flag: nothing on stderr" "" "$(cat "$scratch/err")"
  done
  [ "$script" = cli ] && continue
  run "$script" --bogus
  expect_eq "$script --bogus: exit code" 2 "$RC"
  expect_eq "$script --bogus: nothing on stdout" "" "$(cat "$scratch/out")"
  expect_eq "$script --bogus: says which option" yes "$(has "$scratch/err" "scripts/$script: unknown")"
  expect_eq "$script --bogus: the usage on stderr" yes "$(has "$scratch/err" "./scripts/$script")"
done

run cli --help
expect_eq "cli --help: says how to get the companion's own usage" yes \
  "$(has "$scratch/out" "./scripts/cli help")"

expect_eq "nothing installed, built or started" "" "$(cat "$called")"
expect_eq "nothing written in the tree" "$before" "$(cd "$root" && find . | sort)"

finish
