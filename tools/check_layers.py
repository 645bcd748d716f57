#!/usr/bin/env python3
"""The layer check: every #include of the project follows the layer table.

The table is tools/layers.txt, one library a line: "<layer> <library> <folder>", '#'
starting a comment. A folder is a top-level folder of src/ (or tests/support). Lines
"forbid <library> <folder>" name a folder of a lower library that the library may not
include all the same; lines "only <path> <folder> ..." name a header, or a prefix of the
headers of a system library (angle includes, such as "curl/"), that only files below the
folders named may include. The rules:

  1. A file of src/ includes headers of its own library or of libraries of lower layers
     only. Two libraries of one layer do not include each other; layer 0 (the package
     container) includes no library at all.
  2. A private header, named *_impl.h, is included only by files of its own folder and by
     the tests of that folder (the same path below tests/ instead of src/).
  3. Every file of src/ belongs to a library of the table.
  4. A library includes no header below a folder forbidden to it.
  5. A header kept to some folders is included from src/ only by files below them.

Tests (tests/) may include every library. Includes are resolved as the compiler does for
the project's quoted includes: first beside the including file, then below src/ and tests/;
a header generated into the build tree is taken by its first path component.

Violations are printed as "file:line: message"; the exit status is 1 when there is one.

  tools/check_layers.py [--root DIR]     check the tree at DIR (default: this repository)
  tools/check_layers.py --self-test      plant violations in a temporary tree, expect them
"""
import argparse
import os
import re
import shutil
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^>]+)>')
SOURCES = (".h", ".cc", ".c")


class Table:
    def __init__(self, path):
        self.rows = []  # (layer, library, folder)
        self.forbidden = {}  # library: [folder, ...]
        self.kept = []  # (header path or system prefix, [folder, ...])
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                line = line.split("#", 1)[0].strip()
                if not line:
                    continue
                fields = line.split()
                if len(fields) == 3 and fields[0] == "forbid":
                    self.forbidden.setdefault(fields[1], []).append(fields[2].rstrip("/"))
                    continue
                if len(fields) >= 3 and fields[0] == "only":
                    self.kept.append((fields[1], [f.rstrip("/") for f in fields[2:]]))
                    continue
                if len(fields) != 3 or not fields[0].isdigit():
                    raise SystemExit(f"{path}:{number}: expected '<layer> <library> <folder>'")
                self.rows.append((int(fields[0]), fields[1], fields[2].rstrip("/")))

    def owner(self, relative):
        """The (layer, library, folder) row whose folder holds the relative path."""
        best = None
        for row in self.rows:
            if relative == row[2] or relative.startswith(row[2] + "/"):
                if best is None or len(row[2]) > len(best[2]):
                    best = row
        return best


def resolve(root, including, name):
    """The repository-relative path an include names, or a guess for generated headers."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), name))
    if os.path.isfile(os.path.join(root, beside)):
        return beside
    for base in ("src", "tests"):
        candidate = os.path.join(base, name)
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return os.path.join("src", name)  # generated: its first component names the library


def mirror_of_test(relative):
    """src/<x> for tests/<x>."""
    return "src/" + relative[len("tests/"):] if relative.startswith("tests/") else relative


def check(root):
    table = Table(os.path.join(root, "tools", "layers.txt"))
    problems = []
    for top in ("src", "tests"):
        for folder, _, files in sorted(os.walk(os.path.join(root, top))):
            for file_name in sorted(files):
                if not file_name.endswith(SOURCES):
                    continue
                path = os.path.relpath(os.path.join(folder, file_name), root)
                problems += check_file(root, table, path)
    return problems


def check_file(root, table, path):
    problems = []
    own = table.owner(path) if path.startswith("src/") else None
    if path.startswith("src/") and own is None:
        problems.append(f"{path}:1: the file belongs to no library of tools/layers.txt")
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        lines = f.readlines()
    for number, line in enumerate(lines, 1):
        where = f"{path}:{number}"
        system = SYSTEM_INCLUDE.match(line)
        if system and own is not None:
            problems += check_kept(table, path, where, system.group(1))
        match = INCLUDE.match(line)
        if not match:
            continue
        target = resolve(root, path, match.group(1))
        if own is not None:
            problems += check_kept(table, path, where, target)
        if target.endswith("_impl.h"):
            home = os.path.dirname(target)
            mine = os.path.dirname(mirror_of_test(path))
            if mine != home:
                problems.append(f"{where}: private header {target} included from outside {home}/")
        if own is None:
            continue
        for folder in table.forbidden.get(own[1], []):
            if target.startswith(folder + "/"):
                problems.append(f"{where}: {own[1]} may not include {target} (below {folder}/)")
        theirs = table.owner(target)
        if theirs is None or theirs[1] == own[1]:
            continue
        if own[0] == 0 or theirs[0] >= own[0]:
            problems.append(
                f"{where}: {own[1]} (layer {own[0]}) includes {target} of {theirs[1]} "
                f"(layer {theirs[0]})")
    return problems


def check_kept(table, path, where, target):
    """Rule 5 for one include of a file of src/."""
    problems = []
    for header, folders in table.kept:
        if target == header or (header.endswith("/") and target.startswith(header)):
            if not any(path.startswith(folder + "/") for folder in folders):
                problems.append(f"{where}: {target} is included only below {', '.join(folders)}")
    return problems


def self_test():
    """A small tree with one clean file and planted violations of each rule."""
    work = tempfile.mkdtemp(prefix="layer_check_")
    try:
        def put(relative, text):
            full = os.path.join(work, relative)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)

        put("tools/layers.txt", "1 low src/low\n2 high src/high\n2 side src/side\n"
                                "99 support tests/support\nforbid high src/low/screen\n"
                                "only src/low/kept.h src/low src/high/wire\n"
                                "only wire/ src/high/wire\n")
        put("src/low/kept.h", "#pragma once\n")
        put("src/high/wire/w.cc", '#include <wire/wire.h>\n#include "low/kept.h"\n')
        put("src/low/a.h", "#pragma once\n")
        put("src/low/screen/s.h", "#pragma once\n")
        put("src/low/screen/s.cc", '#include "low/screen/s.h"\n')
        put("src/side/t.cc", '#include "low/screen/s.h"\n')
        put("src/low/hidden_impl.h", "#pragma once\n")
        put("src/low/a.cc", '#include "low/a.h"\n#include "low/hidden_impl.h"\n')
        put("src/high/b.cc", '#include "low/a.h"\n')
        put("tests/low/a_test.cc", '#include "low/hidden_impl.h"\n#include "high/b.h"\n')
        put("src/high/b.h", "#pragma once\n")
        if check(work):
            print("self-test: a clean tree reports problems:", check(work), file=sys.stderr)
            return 1
        planted = {
            "upward": ("src/low/up.cc", '#include "high/b.h"\n', "low (layer 1) includes"),
            "sideways": ("src/side/s.cc", '#include "high/b.h"\n', "side (layer 2) includes"),
            "private": ("src/high/p.cc", '#include "low/hidden_impl.h"\n', "private header"),
            "private in another test": ("tests/high/p_test.cc", '#include "low/hidden_impl.h"\n',
                                        "private header"),
            "unowned": ("src/nowhere/n.cc", "\n", "belongs to no library"),
            "forbidden folder": ("src/high/f.cc", '#include "low/screen/s.h"\n',
                                 "high may not include"),
            "kept header": ("src/high/k.cc", '#include "low/kept.h"\n', "is included only below"),
            "kept system library": ("src/high/k.cc", "#include <wire/wire.h>\n",
                                    "is included only below"),
        }
        failures = 0
        for label, (relative, text, expected) in planted.items():
            put(relative, text)
            found = check(work)
            os.remove(os.path.join(work, relative))
            if not any(relative in p and expected in p for p in found):
                print(f"self-test: {label} was not reported: {found}", file=sys.stderr)
                failures += 1
        return 1 if failures else 0
    finally:
        shutil.rmtree(work)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    problems = check(args.root)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
