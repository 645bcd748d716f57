#!/usr/bin/env python3
"""The hook check: the program carries none of the tests' hooks.

The hooks are the functions and classes declared in the *_testing.h and *_override.h
headers of src/ (their definitions belong to the libraries' test hooks, which only tests
and benchmarks link), and every symbol whose name says it is one ("ForTesting",
"Testing::", "TestHook"). The check reads the program's symbol table with "nm -C" and
reports each defined symbol that is such a hook, one a line; the exit status is 1 when
there is one.

  tools/check_program_hooks.py --program FILE [--root DIR] [--nm NM]
  tools/check_program_hooks.py --self-test     plant hooks in a symbol list, expect them
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

HEADERS = ("_testing.h", "_override.h")
NAMED = re.compile(r"ForTesting|Testing::|TestHook")
DECLARED = re.compile(r"\b([A-Z]\w*)\s*\(")


def hook_names(root):
    """The names the hook headers of src/ declare."""
    names = set()
    for folder, _, files in os.walk(os.path.join(root, "src")):
        for file_name in files:
            if not file_name.endswith(HEADERS):
                continue
            with open(os.path.join(folder, file_name), encoding="utf-8") as f:
                for line in f:
                    code = line.split("//", 1)[0]
                    if code.lstrip().startswith("#"):
                        continue
                    names.update(DECLARED.findall(code))
    return names


def defined_symbols(nm_text):
    """The demangled names of the symbols nm lists as defined."""
    symbols = []
    for line in nm_text.splitlines():
        fields = line.split(None, 2)
        if len(fields) == 3 and fields[1] not in ("U", "w", "v"):
            symbols.append(fields[2])
    return symbols


def hooks_in(symbols, names):
    found = []
    patterns = [re.compile(r"(^|[\s:~])" + re.escape(name) + r"\(") for name in sorted(names)]
    for symbol in symbols:
        if NAMED.search(symbol) or any(p.search(symbol) for p in patterns):
            found.append(symbol)
    return found


def self_test():
    with tempfile.TemporaryDirectory(prefix="hook_check_") as work:
        os.makedirs(os.path.join(work, "src", "lib"))
        with open(os.path.join(work, "src", "lib", "thing_testing.h"), "w") as f:
            f.write("// For tests: Forget() the thing.\n#pragma once\nvoid ForgetThing();\n"
                    "class ScopedThing {\n public:\n  explicit ScopedThing(int value);\n};\n")
        names = hook_names(work)
        if names != {"ForgetThing", "ScopedThing"}:
            print(f"self-test: declared names read as {sorted(names)}", file=sys.stderr)
            return 1
        clean = ("0000000000001000 T Thing::Forget()\n"
                 "0000000000001100 T ForgetThingsLater()\n"
                 "                 U ForgetThing()\n")
        if hooks_in(defined_symbols(clean), names):
            print("self-test: a clean symbol list reports hooks", file=sys.stderr)
            return 1
        planted = {
            "declared function": "0000000000002000 T ForgetThing()\n",
            "declared class": "0000000000002000 W ScopedThing::ScopedThing(int)\n",
            "named hook": "0000000000002000 T Common::SetPathForTesting(int)\n",
            "testing namespace": "0000000000002000 t Uefi::Testing::Reset()\n",
        }
        failures = 0
        for label, line in planted.items():
            if len(hooks_in(defined_symbols(clean + line), names)) != 1:
                print(f"self-test: the {label} was not reported", file=sys.stderr)
                failures += 1
        return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program")
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--nm", default="nm")
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    if not args.program:
        parser.error("--program is required")
    listing = subprocess.run([args.nm, "-C", args.program], check=True, capture_output=True,
                             text=True).stdout
    symbols = defined_symbols(listing)
    if not symbols:
        print(f"{args.program}: nm lists no symbols", file=sys.stderr)
        return 1
    found = hooks_in(symbols, hook_names(args.root))
    for symbol in found:
        print(f"{args.program}: test hook in the program: {symbol}")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
