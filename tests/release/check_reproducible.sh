#!/usr/bin/env bash
# The release from the same sources twice: the Windows build's release/ folder against a fresh
# build of the two executables and the archive in a scratch tree (another folder, another
# minute) must be the same bytes. Also: SHA256SUMS checks out with sha256sum -c, and the zip
# holds what it should, with no build's clock or owner in it.
#
#   tests/release/check_reproducible.sh SOURCE_DIR RELEASE_DIR TOOLCHAIN_FILE BUILD_TYPE
set -uo pipefail
[ $# -eq 4 ] || { echo "usage: $0 SOURCE_DIR RELEASE_DIR TOOLCHAIN_FILE BUILD_TYPE" >&2; exit 2; }
source_dir=$1 release=$2 toolchain=$3 build_type=$4
scratch=$(mktemp -d /tmp/verdalyn-release.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

passed=0
failed=0
# check NAME COMMAND...: PASS when COMMAND succeeds, else FAIL with what it printed.
check() {
  local name=$1 out
  shift
  if out=$("$@" 2>&1); then
    echo "PASS: $name"
    passed=$((passed + 1))
  else
    echo "FAIL: $name"
    printf '%s\n' "$out" | sed 's/^/      | /'
    failed=$((failed + 1))
  fi
}

zip=$(find "$release" -maxdepth 1 -name 'Verdalyn-*-win64.zip' | head -1)
if [ -z "$zip" ]; then
  echo "FAIL: there is no Verdalyn-*-win64.zip in $release (build the release target first)"
  echo "0 passed, 1 failed"
  exit 1
fi
name=$(basename "$zip")

second_build() {
  local unsigned=(env -u VERDALYN_SIGN_PFX -u VERDALYN_SIGN_PASSWORD)
  "${unsigned[@]}" cmake -S "$source_dir" -B "$scratch/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE="$build_type" \
    >"$scratch/configure.log" 2>&1 || { tail -20 "$scratch/configure.log"; return 1; }
  "${unsigned[@]}" cmake --build "$scratch/build" --target release >"$scratch/build.log" 2>&1 ||
    { tail -20 "$scratch/build.log"; return 1; }
}
started=$SECONDS
check "a second build of the release in another folder" second_build
echo "(the second build took $((SECONDS - started)) s)"

# signed EXE: it holds a certificate table (its optional header's security directory, entry 4
# of the directories at offset 112 of a PE32+ header, is not empty).
signed() {
  python3 -c 'import struct, sys
data = open(sys.argv[1], "rb").read()
header = struct.unpack_from("<I", data, 0x3C)[0] + 24
sys.exit(0 if struct.unpack_from("<I", data, header + 112 + 4 * 8 + 4)[0] else 1)' "$1"
}
# unsigned_entries ZIP FOLDER: the archive's entries in FOLDER as signing finds them: each
# signed executable with its signature removed, and the README without the "Not signed"
# section, which a signed build leaves out.
unsigned_entries() {
  python3 -m zipfile -e "$1" "$2" || return 1
  local exe
  for exe in "$2"/*/*.exe; do
    if signed "$exe"; then
      osslsigncode remove-signature -in "$exe" -out "$exe.bare" >/dev/null || return 1
      mv "$exe.bare" "$exe"
    fi
  done
  python3 -c 'import sys
data = open(sys.argv[1], "rb").read()
cut = data.find(b"\r\nNot signed\r\n")
if cut >= 0:
    open(sys.argv[1], "wb").write(data[:cut].rstrip(b"\r\n") + b"\r\n")' "$2"/*/README.txt
}
# (check's own NAME hides the archive's name here.)
compare_unsigned() {
  unsigned_entries "$zip" "$scratch/ours" &&
    unsigned_entries "$scratch/build/release/$(basename "$zip")" "$scratch/theirs" &&
    diff -r "$scratch/ours" "$scratch/theirs"
}
check "$name: the same unsigned bytes from both builds" compare_unsigned
if python3 -m zipfile -e "$zip" "$scratch/probe" && signed "$scratch/probe"/*/verdalyn.exe; then
  echo "(the build's archive is signed: the archives themselves differ by their signatures)"
else
  check "$name: the same bytes from both builds" cmp "$zip" "$scratch/build/release/$name"
  check "SHA256SUMS: the same from both builds" cmp "$release/SHA256SUMS" \
    "$scratch/build/release/SHA256SUMS"
fi
# shellcheck disable=SC2016 # expanded by the inner shell
check "SHA256SUMS: sha256sum -c" bash -c 'cd "$1" && sha256sum --strict -c SHA256SUMS' _ "$release"

# The archive's entries: sorted, dated the zip format's earliest day, without Unix owners or
# modes; the texts with Windows line ends; the executables without a link time in their headers.
contents() {
  python3 - "$zip" <<'EOF'
import struct, sys, zipfile
top = sys.argv[1].rsplit("/", 1)[-1][: -len(".zip")]
with zipfile.ZipFile(sys.argv[1]) as z:
    infos = z.infolist()
    names = [i.filename for i in infos]
    want = [f"{top}/{n}" for n in ("LICENSE.txt", "README.txt", "verdalyn-cli.exe", "verdalyn.exe")]
    assert names == want, f"entries {names}, expected {want}"
    for i in infos:
        assert i.date_time == (1980, 1, 1, 0, 0, 0), f"{i.filename}: dated {i.date_time}"
        assert i.create_system == 0 and i.external_attr == 0x20, f"{i.filename}: attributes"
        data = z.read(i)
        if i.filename.endswith(".txt"):
            assert data.count(b"\n") == data.count(b"\r\n") > 0, f"{i.filename}: not CR LF"
        if i.filename.endswith(".exe"):
            pe = struct.unpack_from("<I", data, 0x3C)[0]
            stamp = struct.unpack_from("<I", data, pe + 8)[0]
            assert stamp == 0, f"{i.filename}: linked at {stamp}"
EOF
}
check "$name: what it holds, and no clock or owner of the build in it" contents

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
