#!/usr/bin/env python3
"""Writes the release archive and its SHA256SUMS beside it, the same bytes from the same inputs.

    release_zip.py ZIP FOLDER FILE[=NAME]...

Every FILE goes into the zip as FOLDER/NAME (NAME defaults to the file's own name). A NAME that
ends in .txt is a text for Windows' own editors: its line ends become CR LF. CPack's zip (and
`cmake -E tar --format=zip`) take each file's modification time and the builder's user and
permissions, so two builds of one commit differ; here every entry has the zip format's earliest
date, DOS attributes and its place in sorted order, and deflate runs at one fixed level.
"""
import hashlib
import os
import sys
import zipfile

# The earliest date a zip entry can hold: no build's clock reaches the archive.
FIXED_DATE = (1980, 1, 1, 0, 0, 0)


def entries(folder, members):
    for member in members:
        path, _, name = member.partition("=")
        name = name or os.path.basename(path)
        with open(path, "rb") as f:
            data = f.read()
        if name.endswith(".txt"):
            data = data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
        yield f"{folder}/{name}", data


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__)
    zip_path, folder, members = argv[1], argv[2], argv[3:]
    partial = zip_path + ".partial"
    with zipfile.ZipFile(partial, "w") as archive:
        for name, data in sorted(entries(folder, members)):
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


if __name__ == "__main__":
    main(sys.argv)
