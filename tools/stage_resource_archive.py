#!/usr/bin/python3
"""Stages the members of the setup program's resource archive in one directory,
which tools/zipwrite.py then zips:

  - every file under --source (resources/archive: resource.xml and the other
    members kept in the source tree), at the same place;
  - "locales": "en" and the language codes of --languages in file order,
    separated by commas, no blanks, no line end;
  - the language catalogues under --msg-dir (<lang>/<msg-name> and the empty
    root copy), at the same place;
  - "cert_bundle.pem": a copy of --ca-bundle (Debian's CA bundle);
  - one member per --copy NAME=PATH: a copy of the file at PATH (links followed)
    under NAME (the libraries taken from Debian's packages, files built here).

The output directory is replaced as a whole. --depfile lists every input file
and source directory (a new file in resources/archive restages), --stamp is
touched last.

    stage_resource_archive.py --output DIR --source resources/archive \
        --languages resources/languages.tsv --msg-dir build/resources \
        --msg-name mvsetup_Kestrum.msg \
        --ca-bundle /etc/ssl/certs/ca-certificates.crt \
        --copy libpopt.so=/usr/lib/x86_64-linux-gnu/libpopt.so.0 --stamp DIR.stamp \
        --depfile DIR.stamp.d
"""

import argparse
import os
import re
import shutil
import sys


def language_codes(path):
    """The first column of languages.tsv after its header line, in file order."""
    codes = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if not line.strip() or line.startswith("#"):
                continue
            code = line.split("\t", 1)[0]
            if code == "lang":
                continue
            if not re.match(r"^[a-z]{2,3}(_[A-Z]{2})?$", code) or code == "en":
                raise SystemExit(f"stage_resource_archive: {path}: bad language code '{code}'")
            codes.append(code)
    return codes


def copy_tree(source, output, inputs):
    """Copies the files of `source` into `output`; records files and directories."""
    for root, dirs, files in os.walk(source):
        dirs.sort()
        inputs.append(root)
        target = os.path.join(output, os.path.relpath(root, source))
        os.makedirs(target, exist_ok=True)
        for name in sorted(files):
            path = os.path.join(root, name)
            if not os.path.isfile(path):
                raise SystemExit(f"stage_resource_archive: {path}: not a regular file")
            shutil.copyfile(path, os.path.join(target, name))
            inputs.append(path)


def copy_catalogues(msg_dir, msg_name, codes, output, inputs):
    root_copy = os.path.join(msg_dir, msg_name)
    shutil.copyfile(root_copy, os.path.join(output, msg_name))
    inputs.append(root_copy)
    for code in codes:
        source = os.path.join(msg_dir, code, msg_name)
        os.makedirs(os.path.join(output, code), exist_ok=True)
        shutil.copyfile(source, os.path.join(output, code, msg_name))
        inputs.append(source)


def copy_members(copies, output, inputs):
    """Copies each NAME=PATH to NAME at the top of `output`."""
    for item in copies:
        name, sep, path = item.partition("=")
        if not sep or not name or "/" in name or not path:
            raise SystemExit(f"stage_resource_archive: bad --copy '{item}' (NAME=PATH)")
        target = os.path.join(output, name)
        if os.path.exists(target):
            raise SystemExit(f"stage_resource_archive: member '{name}' staged twice")
        shutil.copyfile(path, target)
        inputs.append(os.path.abspath(path))


def write_depfile(path, stamp, inputs):
    def escape(p):
        return p.replace("\\", "\\\\").replace(" ", "\\ ").replace("$", "$$")

    with open(path, "w", encoding="utf-8") as f:
        f.write(escape(stamp) + ": " + " \\\n  ".join(escape(p) for p in inputs) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("output", "source", "languages", "msg-dir", "ca-bundle", "stamp", "depfile"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--msg-name", default="mvsetup_Kestrum.msg")
    parser.add_argument("--copy", action="append", default=[])
    args = parser.parse_args()

    codes = language_codes(args.languages)
    output = os.path.abspath(args.output)
    shutil.rmtree(output, ignore_errors=True)
    os.makedirs(output)
    inputs = [os.path.abspath(args.languages), os.path.abspath(args.ca_bundle)]
    try:
        copy_tree(os.path.abspath(args.source), output, inputs)
        with open(os.path.join(output, "locales"), "w", encoding="ascii", newline="") as f:
            f.write(",".join(["en"] + codes))
        copy_catalogues(args.msg_dir, args.msg_name, codes, output, inputs)
        shutil.copyfile(args.ca_bundle, os.path.join(output, "cert_bundle.pem"))
        copy_members(args.copy, output, inputs)
    except OSError as e:
        raise SystemExit(f"stage_resource_archive: {e}")
    write_depfile(args.depfile, os.path.abspath(args.stamp), inputs)
    with open(args.stamp, "w", encoding="ascii") as f:
        f.write("staged\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
