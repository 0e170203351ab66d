#!/usr/bin/env bash
# The version is written once, in the top level's project(). What says it outside the programs
# says the same: the scripts' window title (the end-to-end suites find the window by it), the
# README that ships in the release and the README's release names, the companion's name on the
# network, and in a Windows build the release archive itself. The programs' own texts take it from
# the header the build makes; tests/unit/VersionTest.cpp holds them to it.
#
#   tests/release/check_version.sh SOURCE_DIR PROJECT_VERSION [RELEASE_DIR]
set -uo pipefail
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: $0 SOURCE_DIR PROJECT_VERSION [RELEASE_DIR]" >&2
  exit 2
fi
source_dir=$1 version=$2 release=${3:-}

# shellcheck source=../checks.sh disable=SC1091
source "$(dirname "$0")/../checks.sh"

# In a subshell: common.sh sets names of its own, and reads the version as every script does.
# shellcheck disable=SC1091
title=$(source "$source_dir/scripts/common.sh" && printf '%s' "$VERDALYN_TITLE")
expect_eq "the scripts' window title" "Verdalyn $version" "$title"

expect_eq "the shipped README's title" "Verdalyn $version" \
  "$(head -1 "$source_dir/docs/release/README.txt" | tr -d '\r')"

# Every release archive the READMEs name, once each.
expect_eq "the release archive the READMEs name" "Verdalyn-$version-win64.zip" \
  "$(grep -ohE 'Verdalyn-[0-9][0-9.]*-win64\.zip' "$source_dir/README.md" \
    "$source_dir/docs/release/README.txt" | sort -u)"

# The companion's User-Agent, where it is written out as a literal; none at all is fine.
others=$(grep -rohE 'verdalyn-cli/[0-9][0-9.]*[0-9]' "$source_dir/cli" | sort -u |
  grep -vxF "verdalyn-cli/$version")
expect_eq "the companion's name on the network says no other version" "" "$others"

# (A build folder may still hold an archive of an earlier version: that one is not asked about.)
if [ -n "$release" ]; then
  made=missing
  [ -f "$release/Verdalyn-$version-win64.zip" ] && made=made
  expect_eq "the release archive is Verdalyn-$version-win64.zip" made "$made"
fi

finish
