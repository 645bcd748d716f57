#!/usr/bin/env python3
"""Records what the end-to-end runs print and compares two recordings.

    compare_e2e_runs.py record BUILD_DIR OUT_DIR [CTEST_JOBS]
    compare_e2e_runs.py diff OUT_DIR_A OUT_DIR_B

`record` runs the end-to-end tests of BUILD_DIR (as root: they use the overlay sandbox) with
MV_E2E_RECORD_DIR=OUT_DIR, so that every run of the setup program writes its exit status,
standard output and error, bootstrap report and trace log into OUT_DIR, one file per run
(tests/e2e/e2e_sandbox.h). The runs whose output depends on timing (terminals under tmux,
signals sent at a moment, the kill campaigns) are left out. OUT_DIR also gets `tree`, the
build directory's and the source directory's paths, which `diff` replaces by placeholders.

`diff` normalises both recordings (times, durations, process ids, the random parts of
temporary names, the build and source paths) and prints a unified diff of every file that
differs or exists on one side only; exit status 0 when they are the same, 1 otherwise.
"""
import difflib
import os
import re
import subprocess
import sys

# Test suites whose runs print the same for the same program.
SUITES = [
    "MainRoad", "RootsHome", "MainRoadWithoutAgentCore", "Registration", "Variants",
    "Cases/NotInstalled", "Cases/FailingService", "Cases/WrongBundle",
]

NORMALISE = [
    # trace-log times: 2026-12-27T22:43:19+0000:
    (re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d{4}"), "<time>"),
    # report times, whatever their form
    (re.compile(r"\b\d\d:\d\d:\d\d(\.\d+)?\b"), "<clock>"),
    (re.compile(r"\b\d{4}-\d\d-\d\d\b"), "<date>"),
    # durations the run measures
    (re.compile(r"\b\d+(\.\d+)? (s|ms|seconds?)\b"), "<duration>"),
    # the six (or more) random characters of mkstemp and mkdtemp names
    (re.compile(r"((?:RPMS|mvsetup-res|mvsetup-data|mvsetup-cron|mvsetup-rpmdb|mvsetup|"
                r"tolvane-keep-|fileopts|tmp)[.]?)[A-Za-z0-9_]{6,10}\b"), r"\1XXXXXX"),
    (re.compile(r"\.restore-[0-9a-f]+"), ".restore-<hex>"),
    # process ids
    (re.compile(r"(\.rpmdbrebuilddb\.|pid[ =:]*|process )\d+"), r"\1<pid>"),
    (re.compile(r"/proc/\d+"), "/proc/<pid>"),
    # free disk space
    (re.compile(r"(Output: |: )\d{5,}\b"), r"\1<kib>"),
]


def record(build, out, jobs):
    os.makedirs(out, exist_ok=True)
    source = ""
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith("CMAKE_HOME_DIRECTORY:"):
                source = line.split("=", 1)[1].strip()
    with open(os.path.join(out, "tree"), "w", encoding="utf-8") as tree:
        tree.write(os.path.realpath(build) + "\n" + os.path.realpath(source) + "\n")
    pattern = "^(" + "|".join(re.escape(s) + r"\." for s in SUITES) + ")"
    env = dict(os.environ, MV_E2E_RECORD_DIR=os.path.realpath(out))
    result = subprocess.run(["ctest", "--test-dir", build, "-R", pattern, "-j", str(jobs),
                             "--output-on-failure"], env=env, check=False)
    return result.returncode


def normalised(directory, name):
    with open(os.path.join(directory, "tree"), encoding="utf-8") as tree:
        build, source = tree.read().split("\n")[:2]
    with open(os.path.join(directory, name), encoding="utf-8", errors="replace") as file:
        text = file.read()
    text = text.replace(build, "<build>").replace(source, "<source>")
    for pattern, replacement in NORMALISE:
        text = pattern.sub(replacement, text)
    return text.splitlines(keepends=True)


def diff(a, b):
    names_a = set(os.listdir(a)) - {"tree"}
    names_b = set(os.listdir(b)) - {"tree"}
    same = True
    for name in sorted(names_a | names_b):
        if name not in names_a or name not in names_b:
            print(f"only in {a if name in names_a else b}: {name}")
            same = False
            continue
        lines = list(difflib.unified_diff(normalised(a, name), normalised(b, name),
                                          f"{a}/{name}", f"{b}/{name}"))
        if lines:
            sys.stdout.writelines(lines)
            same = False
    print(f"{len(names_a | names_b)} runs compared: {'the same' if same else 'they differ'}")
    return 0 if same else 1


def main(argv):
    if len(argv) >= 4 and argv[1] == "record":
        return record(argv[2], argv[3], argv[4] if len(argv) > 4 else 8)
    if len(argv) == 4 and argv[1] == "diff":
        return diff(argv[2], argv[3])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
