#!/usr/bin/env python3
"""Writes the release archive and its SHA256SUMS beside it, the same bytes from the same inputs.

    release_zip.py ZIP FOLDER FILE[=NAME]...
    release_zip.py --signing STATE_FILE

Every FILE goes into the zip as FOLDER/NAME (NAME defaults to the file's own name). A NAME that
ends in .txt is a text for Windows' own editors: its line ends become CR LF. CPack's zip (and
`cmake -E tar --format=zip`) take each file's modification time and the builder's user and
permissions, so two builds of one commit differ; here every entry has the zip format's earliest
date, DOS attributes and its place in sorted order, and deflate runs at one fixed level.

With VERDALYN_SIGN_PFX (a .pfx file) in the environment, and its password in
VERDALYN_SIGN_PASSWORD, every .exe goes in signed (Authenticode, SHA-256, by Debian's
osslsigncode; the password reaches it on a pipe, never on a command line) and README.txt's
closing "Not signed" section is left out; the files given stay as they are. A signature holds a
signing time, so a signed archive is not the same bytes twice: what the sources decide is the
unsigned one. --signing writes which certificate signs (its path and its SHA-256) or
"unsigned" into STATE_FILE, only when that changed: the build packs the archive again then.
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

# The earliest date a zip entry can hold: no build's clock reaches the archive.
FIXED_DATE = (1980, 1, 1, 0, 0, 0)
# The release README's last section, which only an unsigned build keeps.
UNSIGNED_SECTION = b"\nNot signed\n"


def entries(folder, members, signed):
    for member in members:
        path, _, name = member.partition("=")
        name = name or os.path.basename(path)
        with open(path, "rb") as f:
            data = f.read()
        if name.endswith(".txt"):
            data = data.replace(b"\r\n", b"\n")
            if signed and name == "README.txt" and UNSIGNED_SECTION in data:
                data = data[: data.index(UNSIGNED_SECTION)].rstrip(b"\n") + b"\n"
            data = data.replace(b"\n", b"\r\n")
        yield f"{folder}/{name}", data


def signing_state():
    pfx = os.environ.get("VERDALYN_SIGN_PFX", "")
    if not pfx:
        return "unsigned\n"
    with open(pfx, "rb") as f:
        return f"signed with {os.path.abspath(pfx)} {hashlib.sha256(f.read()).hexdigest()}\n"


def write_signing_state(state_path):
    state = signing_state()
    if os.path.exists(state_path):
        with open(state_path) as f:
            if f.read() == state:
                return
    with open(state_path, "w") as f:
        f.write(state)


def sign(members, scratch):
    """The members with each .exe replaced by a signed copy in scratch."""
    tool = shutil.which("osslsigncode")
    if tool is None:
        sys.exit("release_zip.py: VERDALYN_SIGN_PFX is set, but osslsigncode is not installed")
    pfx = os.environ["VERDALYN_SIGN_PFX"]
    password = os.environ.get("VERDALYN_SIGN_PASSWORD", "").encode()
    signed = []
    for member in members:
        path, _, name = member.partition("=")
        if path.endswith(".exe"):
            copy = os.path.join(scratch, os.path.basename(path))
            done = subprocess.run(
                [tool, "sign", "-pkcs12", pfx, "-readpass", "/dev/stdin", "-h", "sha256",
                 "-n", "Verdalyn", "-in", path, "-out", copy],
                input=password, capture_output=True)
            if done.returncode != 0:
                sys.exit(f"release_zip.py: osslsigncode could not sign {path} with {pfx}:\n"
                         + (done.stderr or done.stdout).decode(errors="replace"))
            member = copy + ("=" + name if name else "")
        signed.append(member)
    return signed


def write_zip(zip_path, folder, members, signed):
    partial = zip_path + ".partial"
    with zipfile.ZipFile(partial, "w") as archive:
        for name, data in sorted(entries(folder, members, signed)):
            info = zipfile.ZipInfo(name, date_time=FIXED_DATE)
            info.create_system = 0  # MS-DOS: no Unix owner or mode bits from whoever built it
            info.external_attr = 0x20  # FILE_ATTRIBUTE_ARCHIVE, as Windows' own zips have it
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data, compresslevel=9)
    os.replace(partial, zip_path)

    with open(zip_path, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    # sha256sum's own format (two spaces: the file read as is), for `sha256sum -c` and by eye
    # against Get-FileHash.
    sums = os.path.join(os.path.dirname(zip_path), "SHA256SUMS")
    with open(sums, "w", newline="\n") as f:
        f.write(f"{digest}  {os.path.basename(zip_path)}\n")


def main(argv):
    if len(argv) == 3 and argv[1] == "--signing":
        write_signing_state(argv[2])
        return
    if len(argv) < 4:
        sys.exit(__doc__)
    zip_path, folder, members = argv[1], argv[2], argv[3:]
    with tempfile.TemporaryDirectory() as scratch:
        signed = bool(os.environ.get("VERDALYN_SIGN_PFX"))
        if signed:
            members = sign(members, scratch)
        write_zip(zip_path, folder, members, signed)


if __name__ == "__main__":
    main(sys.argv)
