#!/usr/bin/env python3
"""The format check: every C and C++ file of the tree is formatted as .clang-format says.

Runs `clang-format --dry-run -Werror` over the .h, .cc and .c files below src/, tests/,
bench/ and fuzz/ of the root (the files git knows when the root is a git work tree,
else every such file), and exits with 1 when one of them would change; clang-format
names each place.

  tools/check_format.py [--root DIR] [--clang-format PROGRAM]
  tools/check_format.py --self-test      plant a badly formatted file in a temporary tree
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

FOLDERS = ("src", "tests", "bench", "fuzz")
SOURCES = (".h", ".cc", ".c")


def files_of(root):
    try:
        listed = subprocess.run(["git", "-C", root, "ls-files", "--", *FOLDERS], check=True,
                                capture_output=True, text=True).stdout.split("\n")
        return sorted(f for f in listed if f.endswith(SOURCES))
    except (OSError, subprocess.CalledProcessError):
        found = []
        for top in FOLDERS:
            for folder, _, names in os.walk(os.path.join(root, top)):
                found += [os.path.relpath(os.path.join(folder, n), root) for n in names
                          if n.endswith(SOURCES)]
        return sorted(found)


def check(root, program, quiet=False):
    files = files_of(root)
    failed = False
    output = subprocess.DEVNULL if quiet else None
    for start in range(0, len(files), 200):  # keep each command line short
        batch = files[start:start + 200]
        result = subprocess.run([program, "--dry-run", "-Werror", *batch], cwd=root,
                                stdout=output, stderr=output)
        failed = failed or result.returncode != 0
    return 1 if failed else 0


def self_test(program):
    work = tempfile.mkdtemp(prefix="format_check_")
    try:
        here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        shutil.copy(os.path.join(here, ".clang-format"), work)
        os.makedirs(os.path.join(work, "src"))
        with open(os.path.join(work, "src", "good.cc"), "w") as f:
            f.write("int Add(int a, int b) { return a + b; }\n")
        if check(work, program, quiet=True) != 0:
            print("self-test: a formatted file was reported", file=sys.stderr)
            return 1
        with open(os.path.join(work, "src", "bad.cc"), "w") as f:
            f.write("int  Add( int a,int b ){return a+b;}\n")
        if check(work, program, quiet=True) == 0:
            print("self-test: a badly formatted file passed", file=sys.stderr)
            return 1
        return 0
    finally:
        shutil.rmtree(work)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--clang-format", default="clang-format")
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return self_test(args.clang_format)
    return check(args.root, args.clang_format)


if __name__ == "__main__":
    sys.exit(main())
