#!/usr/bin/python3
"""Writes a directory tree into a plain zip archive the program's reader takes:
no archive comment (the end record is the archive's last 22 bytes) and no
Zip64 records (an archive that would need them is refused).

    zipwrite.py --output OUT.zip --directory DIR [--store GLOB ...]

Member methods: directories become directory entries ("de/"); empty files and
files whose path inside DIR matches a --store pattern are stored; every other
file is deflated. Members are written in name order, a directory's entry
before its contents, root files first.
"""

import argparse
import fnmatch
import os
import sys
import zipfile

# The reader takes 32-bit sizes and offsets only. zipfile itself switches to
# Zip64 (or, with allowZip64 off, gives up) above 2 GiB; lift that to the
# largest value that is not the Zip64 escape 0xFFFFFFFF.
LIMIT = 0xFFFFFFFE
zipfile.ZIP64_LIMIT = LIMIT


def members(root):
    """(archive name, path, is directory) in writing order."""
    files, dirs = [], []
    for entry in sorted(os.scandir(root), key=lambda e: e.name):
        if entry.is_dir(follow_symlinks=False):
            dirs.append(entry)
        elif entry.is_file():
            files.append(entry)
        else:
            raise SystemExit(f"zipwrite: {entry.path}: neither a file nor a directory")
    for entry in files:
        yield entry.name, entry.path, False
    for entry in dirs:
        yield entry.name + "/", entry.path, True
        for name, path, is_dir in members(entry.path):
            yield entry.name + "/" + name, path, is_dir


def method(name, path, store):
    if os.path.getsize(path) == 0 or any(fnmatch.fnmatchcase(name, p) for p in store):
        return zipfile.ZIP_STORED
    return zipfile.ZIP_DEFLATED


def write_archive(out, root, store):
    tmp = out + ".tmp"
    try:
        with zipfile.ZipFile(tmp, "w", allowZip64=False) as zf:
            for name, path, is_dir in members(root):
                info = zipfile.ZipInfo.from_file(path, name)
                if is_dir:
                    info.compress_type = zipfile.ZIP_STORED
                    zf.writestr(info, b"")
                else:
                    zf.write(path, name, compress_type=method(name, path, store))
        if os.path.getsize(tmp) > LIMIT:
            raise SystemExit(f"zipwrite: {out}: archive over 4 GiB needs Zip64, not supported")
        os.replace(tmp, out)
    except (zipfile.LargeZipFile, RuntimeError) as e:
        raise SystemExit(f"zipwrite: {out}: {e} (Zip64 is not supported)")
    finally:
        if os.path.exists(tmp):
            os.unlink(tmp)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", required=True)
    parser.add_argument("--directory", required=True)
    parser.add_argument("--store", action="append", default=[],
                        help="glob of member names to store uncompressed (repeatable)")
    args = parser.parse_args()
    if not os.path.isdir(args.directory):
        raise SystemExit(f"zipwrite: {args.directory}: not a directory")
    write_archive(os.path.abspath(args.output), args.directory, args.store)
    return 0


if __name__ == "__main__":
    sys.exit(main())
