#!/usr/bin/env python3
"""Writes the release archives and their SHA256SUMS, byte for byte the same whenever they are
made from the same commit: every entry's time is SOURCE_DATE_EPOCH (else the commit's time),
entries in sorted order, owner and group 0, fixed modes, no gzip name or time stamp, zip
entries without extra fields.

Usage: make_dist.py --version V --bin DIR --out DIR [--source DIR]
  --bin     where the release build put sfx, sfx.exe and sfxstub.exe
  --out     the folder to write (dist/): brantor-sfx-V-linux-x86_64.tar.gz,
            brantor-sfx-V-windows-x64.zip and SHA256SUMS
  --source  the source tree (default: this script's parent), for README.md, LICENSE, docs/sfx.1
"""
import argparse
import gzip
import hashlib
import io
import os
import subprocess
import sys
import tarfile
import time
import zipfile


def epoch(source):
    value = os.environ.get("SOURCE_DATE_EPOCH")
    if value is None:
        try:
            value = subprocess.run(["git", "-C", source, "log", "-1", "--format=%ct"], check=True,
                                   capture_output=True, text=True).stdout.strip()
        except (OSError, subprocess.CalledProcessError):
            sys.exit("make_dist: not a git checkout; set SOURCE_DATE_EPOCH to the release's time")
    if not value.isdigit():
        sys.exit(f"make_dist: SOURCE_DATE_EPOCH must be a number of seconds, not '{value}'")
    # Zip's DOS times begin in 1980.
    return max(int(value), 315532800)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError as e:
        sys.exit(f"make_dist: {e}")


def tar_gz(path, top, files, when):
    """files: (name, bytes, mode), written under top/ in sorted order."""
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.USTAR_FORMAT) as tar:
        def info(name, kind, mode, size=0):
            entry = tarfile.TarInfo(name)
            entry.type, entry.mode, entry.size, entry.mtime = kind, mode, size, when
            entry.uid = entry.gid = 0
            entry.uname = entry.gname = "root"
            return entry
        tar.addfile(info(top, tarfile.DIRTYPE, 0o755))
        for name, data, mode in sorted(files):
            tar.addfile(info(f"{top}/{name}", tarfile.REGTYPE, mode, len(data)), io.BytesIO(data))
    with open(path, "wb") as out:
        # No file name and time 0 in the gzip header (gzip -n).
        with gzip.GzipFile(filename="", mode="wb", fileobj=out, compresslevel=9, mtime=0) as z:
            z.write(raw.getvalue())


def zip_file(path, top, files, when):
    # DOS times are local times without a zone: the epoch's UTC time, on every machine.
    stamp = time.gmtime(when)[:6]
    with zipfile.ZipFile(path, "w") as z:
        for name, data, mode in sorted(files):
            entry = zipfile.ZipInfo(f"{top}/{name}", date_time=stamp)
            entry.create_system = 3  # Unix, so that the mode below is read as one
            entry.external_attr = (0o100000 | mode) << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(entry, data, compresslevel=9)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", required=True)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--source", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    args = parser.parse_args()
    when = epoch(args.source)
    src = lambda name: read(os.path.join(args.source, name))
    binary = lambda name: read(os.path.join(args.bin, name))
    docs = [("README.md", src("README.md"), 0o644), ("LICENSE", src("LICENSE"), 0o644)]
    stub = ("sfxstub.exe", binary("sfxstub.exe"), 0o644)

    os.makedirs(args.out, exist_ok=True)
    linux = f"brantor-sfx-{args.version}-linux-x86_64"
    windows = f"brantor-sfx-{args.version}-windows-x64"
    tar_gz(os.path.join(args.out, linux + ".tar.gz"), linux,
           [("sfx", binary("sfx"), 0o755), stub, ("sfx.1", src("docs/sfx.1"), 0o644)] + docs, when)
    zip_file(os.path.join(args.out, windows + ".zip"), windows,
             [("sfx.exe", binary("sfx.exe"), 0o755), stub] + docs, when)

    names = sorted([linux + ".tar.gz", windows + ".zip"])
    with open(os.path.join(args.out, "SHA256SUMS"), "w") as sums:
        for name in names:
            digest = hashlib.sha256(read(os.path.join(args.out, name))).hexdigest()
            sums.write(f"{digest}  {name}\n")
    for name in names + ["SHA256SUMS"]:
        print(os.path.join(args.out, name))


if __name__ == "__main__":
    main()
