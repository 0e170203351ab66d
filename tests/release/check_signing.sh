#!/usr/bin/env bash
# The release's signing, with a certificate made here for the run and thrown away after it (a
# self-signed one, with its key in a .pfx under a password): cmake/release_zip.py given it in
# VERDALYN_SIGN_PFX and VERDALYN_SIGN_PASSWORD packs both executables signed, which
# osslsigncode verifies against that certificate and which are the built ones once the
# signature is removed; the password is never on osslsigncode's command line; without a
# certificate nothing is signed and the README says so; a wrong password packs nothing; and the
# note that makes the build pack again changes exactly when the certificate does.
#
#   tests/release/check_signing.sh SOURCE_DIR VERDALYN.EXE VERDALYN-CLI.EXE
set -uo pipefail
[ $# -eq 3 ] || { echo "usage: $0 SOURCE_DIR VERDALYN.EXE VERDALYN-CLI.EXE" >&2; exit 2; }
source_dir=$1 window=$2 companion=$3
scratch=$(mktemp -d /tmp/verdalyn-signing.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# shellcheck source=../checks.sh disable=SC1091
source "$(dirname "$0")/../checks.sh"
yes_if() { if "$@" >/dev/null 2>&1; then echo yes; else echo no; fi; }

password="throwaway $$ password"
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj "/CN=Verdalyn throwaway signer" \
  -keyout "$scratch/key.pem" -out "$scratch/cert.pem" >/dev/null 2>&1
openssl pkcs12 -export -inkey "$scratch/key.pem" -in "$scratch/cert.pem" -out "$scratch/signer.pfx" \
  -passout "pass:$password" >/dev/null 2>&1
[ -s "$scratch/signer.pfx" ] || { echo "FAIL: openssl made no certificate"; echo "0 passed, 1 failed"; exit 1; }

# osslsigncode through a stand-in that notes each command line it is given.
real_tool=$(command -v osslsigncode) || { echo "FAIL: osslsigncode is not installed"; exit 1; }
mkdir -p "$scratch/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >>"%s"\nexec "%s" "$@"\n' "$scratch/command-lines" "$real_tool" \
  >"$scratch/bin/osslsigncode"
chmod +x "$scratch/bin/osslsigncode"

# pack FOLDER [VARIABLE=VALUE...]: the release's archive of the built executables into FOLDER,
# with the environment given; its stderr in $scratch/err, its exit code in RC.
pack() {
  local out=$1
  shift
  mkdir -p "$out"
  env -u VERDALYN_SIGN_PFX -u VERDALYN_SIGN_PASSWORD PATH="$scratch/bin:$PATH" "$@" \
    python3 "$source_dir/cmake/release_zip.py" "$out/Verdalyn-win64.zip" Verdalyn "$window" \
    "$companion" "$source_dir/docs/release/README.txt=README.txt" \
    "$source_dir/LICENSE=LICENSE.txt" 2>"$scratch/err"
  RC=$?
  [ "$RC" -ne 0 ] || python3 -m zipfile -e "$out/Verdalyn-win64.zip" "$out/unpacked"
}
unsigned_copy() {
  rm -f "$2"
  osslsigncode remove-signature -in "$1" -out "$2" >/dev/null 2>&1
}

# --- with the certificate -----------------------------------------------------------------------
pack "$scratch/signed" VERDALYN_SIGN_PFX="$scratch/signer.pfx" VERDALYN_SIGN_PASSWORD="$password"
expect_eq "signed: packed" 0 "$RC"
for exe in "$window" "$companion"; do
  packed=$scratch/signed/unpacked/Verdalyn/$(basename "$exe")
  expect_eq "signed: $(basename "$exe") verifies against the certificate" yes \
    "$(yes_if osslsigncode verify -CAfile "$scratch/cert.pem" -in "$packed")"
  unsigned_copy "$packed" "$scratch/bare.exe"
  expect_eq "signed: $(basename "$exe") without its signature is the built one" yes \
    "$(yes_if cmp "$exe" "$scratch/bare.exe")"
  expect_eq "signed: the built $(basename "$exe") itself is left unsigned" no \
    "$(yes_if osslsigncode verify -CAfile "$scratch/cert.pem" -in "$exe")"
done
expect_eq "signed: the README has no \"Not signed\" section" no \
  "$(yes_if grep -q '^Not signed' "$scratch/signed/unpacked/Verdalyn/README.txt")"
# shellcheck disable=SC2016 # expanded by the inner shell
expect_eq "signed: SHA256SUMS holds the signed archive" yes \
  "$(yes_if bash -c 'cd "$1" && sha256sum --strict -c SHA256SUMS' _ "$scratch/signed")"
expect_eq "signed: osslsigncode signed twice" 2 "$(grep -c '^sign ' "$scratch/command-lines")"
expect_eq "signed: the password on no command line" no \
  "$(yes_if grep -qF "$password" "$scratch/command-lines")"

# --- without one --------------------------------------------------------------------------------
: >"$scratch/command-lines"
pack "$scratch/unsigned"
expect_eq "unsigned: packed" 0 "$RC"
expect_eq "unsigned: the executables as built" yes \
  "$(yes_if cmp "$window" "$scratch/unsigned/unpacked/Verdalyn/$(basename "$window")")"
expect_eq "unsigned: the README says so" yes \
  "$(yes_if grep -q '^Not signed' "$scratch/unsigned/unpacked/Verdalyn/README.txt")"
expect_eq "unsigned: osslsigncode not run" "" "$(cat "$scratch/command-lines")"

# --- a wrong password ---------------------------------------------------------------------------
pack "$scratch/wrong" VERDALYN_SIGN_PFX="$scratch/signer.pfx" VERDALYN_SIGN_PASSWORD="not it"
expect_eq "a wrong password: fails" 1 "$RC"
expect_eq "a wrong password: says which certificate" yes \
  "$(yes_if grep -qF "could not sign $window with $scratch/signer.pfx" "$scratch/err")"
expect_eq "a wrong password: no archive" "" "$(ls -A "$scratch/wrong")"

# --- the note the build packs again by ----------------------------------------------------------
state=$scratch/signing.txt
note() { env -u VERDALYN_SIGN_PFX "$@" python3 "$source_dir/cmake/release_zip.py" --signing "$state"; }
note
expect_eq "the note: unsigned" unsigned "$(cat "$state")"
touch -d '2000-01-01' "$state"
note
expect_eq "the note: left as it was while nothing changes" 2000-01-01 "$(date -r "$state" +%F)"
note VERDALYN_SIGN_PFX="$scratch/signer.pfx"
expect_eq "the note: a certificate" "signed with $scratch/signer.pfx" "$(cut -d ' ' -f 1-3 "$state")"
before=$(cat "$state")
openssl pkcs12 -export -inkey "$scratch/key.pem" -in "$scratch/cert.pem" -out "$scratch/signer.pfx" \
  -passout "pass:$password" >/dev/null 2>&1
note VERDALYN_SIGN_PFX="$scratch/signer.pfx"
expect_eq "the note: another certificate at the same path" yes "$(yes_if test "$before" != "$(cat "$state")")"

finish
