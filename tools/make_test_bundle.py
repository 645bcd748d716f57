#!/usr/bin/python3
"""Makes the test package set: a directory laid out like the payload of
mvpayload_agent, with ten tiny but real RPM files built by rpmbuild and the
companion files (kernel-release lists, Vers.ion, locales, resource.xml and the
language directories with their resource.xml and message catalogue); and,
with --extra-output, a directory of further test packages that the payload
does not carry (EXTRA_PACKAGES: dotted names, a summary with no-break spaces,
a vendor, requirements the setup program renames).

    make_test_bundle.py --output DIR [--extra-output DIR] [--fault-output DIR]
                        [--msg-dir DIR] [--stamp FILE --depfile FILE]
    make_test_bundle.py --engine-output DIR [--stamp FILE]
    make_test_bundle.py --old-output DIR [--stamp FILE]

The agent package ships a fake upgrade tool (UPGRADE_TOOL) that reports a completed run,
the registration tool of the tests (ENLISTER, tests/support/fakes/enlister.sh), which fails
with a text that says it registers nothing unless MVTEST_RECORD=1 (set by the tests only)
has it record its calls below /mvtest/enlister and answer from a scenario there, and the
instructions the installation summary points to (HOWTO_INSTALL).
The two kernel-module packages (MODULE_PACKAGES) ship their modules' dkms sources (from
tests/kmod/module_sources/<module>-<version>/) under /usr/src and a tarball of them
precompiled for the running kernel, made by dkms mktarball, under
/usr/lib/Tolvane/kernel_modules; their %preun removes what dkms made of them. Making
the tarballs needs dkms and the installed amd64 kernel headers; dkms works in a private
tree and never signs.
--fault-output makes one folder per fault (FAULTS) holding an agent package that carries
it in place of the plain one: "pre", a %pre that fails; "status", an init script of the
agent whose status fails.

--engine-output makes the installation engine's test packages instead (or besides):
chains, a cycle, a failing %pre, a conflict, scriptlets that log their names, one
package in two versions, and a chain of 50 for the benchmark (ENGINE_PACKAGES).

--old-output makes the RPM files of an older release of the product (OLD_RELEASE) instead
(or besides), for upgrades: every package of the set at that release, and two the current
set does not carry, both required by the older agent: TolvaneESXSupport, which the current
set simply lacks, and KeepAndMendLegacyTools, which the current agent obsoletes
(CURRENT_OBSOLETES).

--msg-dir names a directory with one sub-directory per language code holding a
generated catalogue (*.msg). Languages without one get a small placeholder
catalogue whose only text says that it is a placeholder.

The packages have no scriptlets, except the module packages' %preun and the agent of the
"pre" fault, (rpm on a machine without an rpm-known /bin/sh
refuses packages that need one) and no automatic requirements; their
requirements between each other are listed in PACKAGES below. The output
directory is replaced as a whole, so a failed run leaves no half-made set.
--stamp names a file touched after success; --depfile a make-style file that
lists the catalogues read (for the build's dependency tracking).
"""

import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

RELEASE = "26.11.43601"

# name, version, release, arch, requires, provides
PACKAGES = [
    ("KeepAndMendAgent", RELEASE, "1", "x86_64",
     ["KeepAndMendBootableComponents", "fsguard", "blkshot26_modules"], []),
    ("KeepAndMendBootableComponents", RELEASE, "1", "x86_64", [], []),
    ("PcsPlugin", RELEASE, "1", "x86_64", ["KeepAndMendAgent"], []),
    ("ProxmoxPlugin", RELEASE, "1", "x86_64", ["KeepAndMendAgent"], []),
    ("MySQLPlugin", RELEASE, "1", "x86_64", ["KeepAndMendAgent"], []),
    ("OraclePlugin", RELEASE, "1", "x86_64", ["KeepAndMendAgent"], []),
    ("fsguard", "1.1", "1602", "noarch", ["dkms"], []),
    ("blkshot26_modules", "0.8.78", "1", "noarch", ["dkms"], []),
    ("dkms", "3.10.17.1", "99", "noarch", [], []),
    # The older generation stands in for "dkms" where the setup program picks it.
    ("dkms20", "2.0.21", "1", "noarch", [], ["dkms = 2.0.21"]),
]

# The kernel-module packages: their dkms module (the sources' folder is
# <module>-<version>, the version dkms gets from the setup program).
MODULE_PACKAGES = {
    "fsguard": ("fsguard", "1.1-1602"),
    "blkshot26_modules": ("blkshot26", "0.8.78"),
}
MODULE_SOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tests",
                              "kmod", "module_sources")
TARBALL_DIR = "/usr/lib/Tolvane/kernel_modules"

# What the current packages make obsolete (an older release's packages).
CURRENT_OBSOLETES = {"KeepAndMendAgent": ["KeepAndMendLegacyTools"]}

# The older release of --old-output and the packages only it has.
OLD_RELEASE = "26.10.40000"
OLD_ONLY = ["TolvaneESXSupport", "KeepAndMendLegacyTools"]

# name, version, release, arch, requires, provides, summary, vendor
EXTRA_PACKAGES = [
    ("sample.dotted.pkg", "1.2.3", "4.el8", "noarch",
     ["tolvane-glibc", "tolvane-glibc-devel", "dkms"], [],
     "Summary\u00a0with\u00a0no-break spaces", "Tolvane Test"),
    ("plain", "0.1", "1", "noarch", [], [], "A plain package", None),
]
# The packages of the installation engine's tests (--engine-output), beside the payload:
# each a dict with "name" and optionally "version" (1.0), "requires", "provides",
# "conflicts", "log" (its scriptlets append "<scriptlet> <name>" to SCRIPTLET_LOG) and
# "pre" (the body of its %pre). Scriptlets need a provider of /bin/sh in rpm's database:
# tolvane-test-base is that provider.
SCRIPTLET_LOG = "/var/tmp/mvtest-scriptlets.log"
ENGINE_PACKAGES = [
    {"name": "tolvane-test-base", "provides": ["/bin/sh", "/bin/bash"]},
    # A chain: chain-a needs chain-b, which needs chain-c.
    {"name": "chain-a", "requires": ["chain-b"], "log": True},
    {"name": "chain-b", "requires": ["chain-c"], "log": True},
    {"name": "chain-c", "log": True},
    # Two packages that need a third.
    {"name": "pair-x", "requires": ["pair-base"], "log": True},
    {"name": "pair-y", "requires": ["pair-base"], "log": True},
    {"name": "pair-base", "log": True},
    # A cycle.
    {"name": "cycle-a", "requires": ["cycle-b"], "log": True},
    {"name": "cycle-b", "requires": ["cycle-a"], "log": True},
    # A package whose %pre refuses the installation.
    {"name": "fails-pre", "pre": "echo 'fails-pre: this system is not supported' >&2\nexit 1"},
    # A package that conflicts with an older one, which must go first.
    {"name": "old-tool", "log": True},
    {"name": "new-tool", "conflicts": ["old-tool"], "log": True},
    # One package in two versions, installable side by side.
    {"name": "multi", "version": "1.0"},
    {"name": "multi", "version": "2.0"},
]
# A chain of BENCH_CHAIN packages for the benchmark: bench-01 needs bench-02, and so on;
# the last n of them form a chain of n.
BENCH_CHAIN = 50

# The 28 language directories, in the order of the language list.
LANGUAGES = [
    "bn", "bg", "cs", "da", "de", "es", "fr", "ko", "id", "it", "hi", "hu", "ms", "nl",
    "ja", "nb", "pl", "pt", "pt_BR", "ru", "fi", "sr", "sv", "th", "tr", "vi", "zh", "zh_TW",
]

CATALOGUE = "mvsetup_Kestrum.msg"

KERNEL_LISTS = {
    "fsguard.lst": [
        "3.10.0-1160.el7.x86_64",
        "4.18.0-513.5.1.el8_9.x86_64",
        "5.14.0-362.8.1.el9_3.x86_64",
    ],
    "blkshot26_modules.lst": [
        "3.10.0-1160.el7.x86_64",
        "4.18.0-513.5.1.el8_9.x86_64",
        "5.14.0-362.8.1.el9_3.x86_64",
        "6.1.0-18-amd64",
    ],
}

VERSION_FILE = """# Version of the package set.
# Lines beginning with '#' are comments.
MAJOR_VERSION=26
MINOR_VERSION=11
PATCH_VERSION=1
BUILD_NUMBER=43601
"""

# Fixed build time and host, so that two runs make the same packages.
SOURCE_DATE_EPOCH = "1767225600"


def package_file(name, version, release, arch):
    return f"{name}-{version}-{release}.{arch}.rpm"


def spec_text(name, version, release, arch, requires, provides, summary=None, vendor=None,
              obsoletes=(), fault=None, modules=None):
    lines = [
        f"Name: {name}",
        f"Version: {version}",
        f"Release: {release}",
        f"Summary: {summary or name + ' (test package set)'}",
        "License: Proprietary",
        f"BuildArch: {arch}",
        "AutoReqProv: no",
    ]
    if vendor:
        lines.append(f"Vendor: {vendor}")
    lines += [f"Requires: {r}" for r in requires]
    lines += [f"Provides: {p}" for p in provides]
    lines += [f"Obsoletes: {o}" for o in obsoletes]
    info = f"/usr/lib/Tolvane/{name}/{name}.info"
    lines += [
        "%description",
        f"{name} {version}-{release}: a stand-in package of the test package set.",
        "%install",
        f"mkdir -p %{{buildroot}}/usr/lib/Tolvane/{name}",
        f"printf '%s\\n' '{name}-{version}-{release}' > %{{buildroot}}{info}",
        "%files",
        f"%dir /usr/lib/Tolvane/{name}",
        info,
    ]
    # The agent owns the product directory: the setup program knows a database that holds
    # the product by asking who owns it.
    if name == "KeepAndMendAgent":
        lines.append("%dir /usr/lib/Tolvane")
        lines[lines.index("%files"):lines.index("%files")] = agent_install_lines(fault)
        lines += agent_file_lines(fault)
    if name in MODULE_PACKAGES and modules:
        install, files = module_lines(name, modules[name])
        lines[lines.index("%files"):lines.index("%files")] = install
        lines += files
    lines.append("")
    return "\n".join(lines)


# The upgrade tool the agent ships: it reports a completed run on its standard output.
UPGRADE_TOOL = "/usr/lib/Tolvane/KeepAndMend/upgrade-tool"
UPGRADE_TOOL_TEXT = "#!/bin/bash\necho '{\"CtrlType\":1,\"CompletionStatus\":0}'\n"
# The registration tool the agent ships: the recording fake of the tests.
ENLISTER = "/usr/lib/Tolvane/EnlisterTool/Enlister"
ENLISTER_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tests",
                               "support", "fakes", "enlister.sh")
# The instructions the installation summary and the module build's offer point to.
HOWTO_INSTALL = "/usr/lib/Tolvane/KeepAndMend/HOWTO.INSTALL"
HOWTO_INSTALL_TEXT = """KeepAndMend agent, test package set: building the kernel modules by hand

This package set is made for the tests of the setup program: its agent is a
stand-in that runs no service, and its registration tool registers nothing.

The kernel-module packages carry the dkms sources of the modules below /usr/src
(blkshot26-0.8.78, fsguard-1.1-1602) and a tarball of precompiled modules below
/usr/lib/Tolvane/kernel_modules. For a kernel the package set does not list, the
setup program builds the modules with dkms, which needs that kernel's build
tree: /lib/modules/<release>/build, which the kernel's headers package
provides. Where the running kernel has no headers package, no module can be
built for it.

With the build tree in place, build and install the modules:

    dkms install -m blkshot26 -v 0.8.78 -k "$(uname -r)"
    dkms install -m fsguard -v 1.1-1602 -k "$(uname -r)"

dkms keeps each build's log in /var/lib/dkms/<module>/<version>/build/make.log.
"""
# An init script of the agent whose status always fails (the "status" fault).
AGENT_INIT_SCRIPT = "/etc/init.d/tolvane_agent"
AGENT_INIT_TEXT = "#!/bin/bash\ncase \"$1\" in status) exit 3 ;; esac\nexit 0\n"
# The agent's %pre of the "pre" fault: a warning rpm's output keeps and the refusal.
AGENT_FAILING_PRE = ("echo 'warning: KeepAndMendAgent: checking the system' >&2\n"
                     "echo 'KeepAndMendAgent: this system is not supported' >&2\nexit 1")
# The faults an agent package of a fault set carries (--fault-output).
FAULTS = ("pre", "status")


def shell_file(path, text, mode="0755"):
    """The %install lines writing a file of the package, executable unless `mode` says
    otherwise ("%%" keeps a "%" from rpm's macros)."""
    quoted = text.replace("'", "'\\''").replace("%", "%%")
    return [f"mkdir -p %{{buildroot}}{os.path.dirname(path)}",
            f"printf '%s' '{quoted}' > %{{buildroot}}{path}",
            f"chmod {mode} %{{buildroot}}{path}"]


def enlister_text():
    with open(ENLISTER_SOURCE, encoding="utf-8") as f:
        return f.read()


def agent_install_lines(fault):
    lines = (shell_file(UPGRADE_TOOL, UPGRADE_TOOL_TEXT) + shell_file(ENLISTER, enlister_text())
             + shell_file(HOWTO_INSTALL, HOWTO_INSTALL_TEXT, "0644"))
    if fault == "status":
        lines += shell_file(AGENT_INIT_SCRIPT, AGENT_INIT_TEXT)
    return lines


def agent_file_lines(fault):
    lines = ["%dir /usr/lib/Tolvane/KeepAndMend", UPGRADE_TOOL, HOWTO_INSTALL,
             "%dir /usr/lib/Tolvane/EnlisterTool", ENLISTER]
    if fault == "status":
        lines.append(AGENT_INIT_SCRIPT)
    if fault == "pre":
        lines += ["%pre", AGENT_FAILING_PRE]
    return lines


def start_rpmbuild(work, out_dir, pkg, obsoletes=None, modules=None):
    made = (obsoletes or {}).get(pkg[0], [])
    return start_rpmbuild_text(work, out_dir, pkg[0],
                               spec_text(*pkg, obsoletes=made, modules=modules))


def start_rpmbuild_text(work, out_dir, name, text):
    top = os.path.join(work, "rpm-" + name)
    os.makedirs(top)
    spec = os.path.join(top, name + ".spec")
    with open(spec, "w", encoding="utf-8") as f:
        f.write(text)
    cmd = [
        "rpmbuild", "-bb", "--quiet",
        "--define", f"_topdir {top}",
        "--define", f"_rpmdir {out_dir}",
        "--define", "_build_name_fmt %%{NAME}-%%{VERSION}-%%{RELEASE}.%%{ARCH}.rpm",
        "--define", "__os_install_post %{nil}",
        "--define", "_build_id_links none",
        "--define", "_buildhost localhost",
        "--define", "use_source_date_epoch_as_buildtime 1",
        spec,
    ]
    env = dict(os.environ, SOURCE_DATE_EPOCH=SOURCE_DATE_EPOCH, LC_ALL="C")
    log = open(os.path.join(top, "build.log"), "w+b")
    return subprocess.Popen(cmd, stdout=log, stderr=subprocess.STDOUT, env=env), log


def module_lines(package, built):
    """The %install and %files lines of a module package: the dkms sources, the tarball, and
    a %preun that has dkms forget the module."""
    module, version = MODULE_PACKAGES[package]
    source_dir = f"/usr/src/{module}-{version}"
    tarball = f"{TARBALL_DIR}/{module}-{version}-all.tar.gz"
    install = [f"mkdir -p %{{buildroot}}{source_dir} %{{buildroot}}{TARBALL_DIR}"]
    files = [f"%dir {source_dir}", f"%dir {TARBALL_DIR}"]
    for name in sorted(os.listdir(built["sources"])):
        install.append(f"install -m 0644 '{os.path.join(built['sources'], name)}' "
                       f"%{{buildroot}}{source_dir}/{name}")
        files.append(f"{source_dir}/{name}")
    install.append(f"install -m 0644 '{built['tarball']}' %{{buildroot}}{tarball}")
    # A Lua scriptlet needs no /bin/sh in rpm's database, so the set still installs into an
    # empty root.
    files += [tarball, "%preun -p <lua>",
              f'rpm.execute("/usr/sbin/dkms", "remove", "-m", "{module}", "-v", "{version}", '
              '"--all")']
    return install, files


def headers_dir():
    """The installed amd64 kernel headers (/usr/src/linux-headers-<version>-amd64)."""
    found = sorted(d for d in os.listdir("/usr/src")
                   if d.startswith("linux-headers-") and d.endswith("-amd64"))
    if not found:
        raise SystemExit("make_test_bundle: no /usr/src/linux-headers-*-amd64 to build the "
                         "kernel modules against")
    return os.path.join("/usr/src", found[-1])


def build_module_tarballs(work, used):
    """Builds each module package's sources with dkms in a private tree for the running
    kernel and packs them with dkms mktarball; {package: {"sources", "tarball"}}."""
    kernel = os.uname().release
    headers = headers_dir()
    built = {}
    running = []
    for package, (module, version) in MODULE_PACKAGES.items():
        folder = os.path.join(MODULE_SOURCES, f"{module}-{version}")
        used += [folder] + [os.path.join(folder, n) for n in sorted(os.listdir(folder))]
        top = os.path.join(work, "dkms-" + module)
        trees = {t: os.path.join(top, t) for t in ("source", "tree", "install")}
        for tree in trees.values():
            os.makedirs(tree)
        shutil.copytree(folder, os.path.join(trees["source"], f"{module}-{version}"))
        where = ["-m", module, "-v", version, "-k", kernel, "--dkmstree", trees["tree"],
                 "--sourcetree", trees["source"], "--installtree", trees["install"]]
        tarball = f"{module}-{version}-all.tar.gz"
        script = (f"{shlex.join(['dkms', 'build', *where, '--kernelsourcedir', headers])} && "
                  f"{shlex.join(['dkms', 'mktarball', *where, '--archive', tarball])}")
        # A sign-file that does not exist: dkms signs nothing and makes no key of its own.
        env = dict(os.environ, LC_ALL="C", sign_file="/nonexistent/sign-file",
                   PATH="/usr/sbin:/usr/bin:/sbin:/bin")
        log = open(os.path.join(top, "dkms.log"), "w+b")
        running.append((module, subprocess.Popen(["/bin/bash", "-c", script], stdout=log,
                                                 stderr=subprocess.STDOUT, env=env), log))
        built[package] = {"sources": folder,
                          "tarball": os.path.join(trees["tree"], module, version, "tarball",
                                                  tarball)}
    failed = [f.replace("rpmbuild", "dkms", 1) for f in wait_for_builds(running)]
    if failed:
        raise SystemExit("\n".join(failed))
    return built


def wait_for_builds(running):
    """Waits for (name, process, log) triples; the texts of the builds that failed."""
    failed = []
    for name, proc, log in running:
        if proc.wait() != 0:
            log.seek(0)
            failed.append(f"rpmbuild of {name} failed:\n" + log.read().decode(errors="replace"))
        log.close()
    return failed


def build_packages(work, out_dir, packages, obsoletes=None, modules=None):
    failed = wait_for_builds([(pkg[0], *start_rpmbuild(work, out_dir, pkg, obsoletes, modules))
                              for pkg in packages])
    if failed:
        raise SystemExit("\n".join(failed))
    for pkg in packages:
        if not os.path.isfile(os.path.join(out_dir, package_file(*pkg[:4]))):
            raise SystemExit(f"rpmbuild made no {package_file(*pkg[:4])}")


def resource_xml():
    members = [package_file(*p[:4]) for p in PACKAGES] + list(KERNEL_LISTS) + ["Vers.ion"]
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', "<resource>",
             '  <string name="install_data_dir">Kestrum</string>',
             '  <string name="rpm_name32">KeepAndMendAgent</string>',
             '  <string name="rpm_name64">KeepAndMendAgent</string>']
    lines += [f'  <file href="{m}"/>' for m in members]
    lines += ["</resource>", ""]
    return "\n".join(lines).encode("utf-8")


def placeholder_catalogue(lang):
    # A catalogue in the program's format with one text, saying what it is.
    text = f"placeholder catalogue ({lang}), not a translation\0".encode("utf-16-le")
    total = 12 + len(text)
    return (total.to_bytes(4, "little") + (4834).to_bytes(4, "little")
            + (4).to_bytes(4, "little") + text)


def find_catalogue(msg_dir, lang, used):
    if not msg_dir:
        return None
    folder = os.path.join(msg_dir, lang)
    if os.path.isdir(folder):
        used.append(folder)
    named = os.path.join(folder, CATALOGUE)
    if os.path.isfile(named):
        used.append(named)
        return named
    if os.path.isdir(folder):
        found = sorted(f for f in os.listdir(folder) if f.endswith(".msg"))
        if found:
            used.append(os.path.join(folder, found[0]))
            return used[-1]
    return None


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def write_companions(out_dir, msg_dir, used):
    for name, releases in KERNEL_LISTS.items():
        write(os.path.join(out_dir, name), "".join(r + "\n" for r in releases).encode())
    write(os.path.join(out_dir, "Vers.ion"), VERSION_FILE.encode())
    write(os.path.join(out_dir, "locales"), ",".join(["en"] + LANGUAGES).encode())
    xml = resource_xml()
    write(os.path.join(out_dir, "resource.xml"), xml)
    write(os.path.join(out_dir, CATALOGUE), b"")
    placeholders = []
    for lang in LANGUAGES:
        folder = os.path.join(out_dir, lang)
        os.mkdir(folder)
        write(os.path.join(folder, "resource.xml"), xml)
        source = find_catalogue(msg_dir, lang, used)
        if source:
            shutil.copyfile(source, os.path.join(folder, CATALOGUE))
        else:
            write(os.path.join(folder, CATALOGUE), placeholder_catalogue(lang))
            placeholders.append(lang)
    return placeholders


def engine_packages():
    bench = [{"name": f"bench-{i:02}",
              "requires": [f"bench-{i + 1:02}"] if i < BENCH_CHAIN else []}
             for i in range(1, BENCH_CHAIN + 1)]
    return ENGINE_PACKAGES + bench


def engine_rpm_text(pkg):
    name, version = pkg["name"], pkg.get("version", "1.0")
    folder = f"/usr/lib/Tolvane/test/{name}-{version}"
    lines = [f"Name: {name}", f"Version: {version}", "Release: 1",
             f"Summary: {name} (engine test package)", "License: Proprietary",
             "BuildArch: noarch", "AutoReqProv: no"]
    lines += [f"Requires: {r}" for r in pkg.get("requires", [])]
    lines += [f"Provides: {p}" for p in pkg.get("provides", [])]
    lines += [f"Conflicts: {c}" for c in pkg.get("conflicts", [])]
    lines += ["%description", f"{name} {version}: a package of the engine tests.",
              "%install", f"mkdir -p %{{buildroot}}{folder}",
              f"printf '%s\\n' '{name}-{version}' > %{{buildroot}}{folder}/{name}.info",
              "%files", f"%dir {folder}", f"{folder}/{name}.info"]
    if pkg.get("log"):
        for scriptlet in ("pre", "post", "preun", "postun"):
            lines += [f"%{scriptlet}", f"echo '{scriptlet} {name}' >> {SCRIPTLET_LOG}"]
    elif pkg.get("pre"):
        lines += ["%pre", pkg["pre"]]
    lines.append("")
    return "\n".join(lines)


def build_engine_packages(work, out_dir):
    """Builds engine_packages() into out_dir, a few rpmbuild runs at a time."""
    packages = engine_packages()
    failed = []
    for start in range(0, len(packages), 8):
        running = []
        for pkg in packages[start:start + 8]:
            key = f"{pkg['name']}-{pkg.get('version', '1.0')}"
            running.append((key, *start_rpmbuild_text(work, out_dir, key, engine_rpm_text(pkg))))
        failed += wait_for_builds(running)
    if failed:
        raise SystemExit("\n".join(failed))


def make_fault_sets(target):
    """Replaces `target` with one folder per fault holding the agent package with it."""
    target = os.path.abspath(target)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    agent = next(p for p in PACKAGES if p[0] == "KeepAndMendAgent")
    with tempfile.TemporaryDirectory(prefix=".faults-", dir=os.path.dirname(target)) as work:
        staged = os.path.join(work, "set")
        running = []
        for fault in FAULTS:
            folder = os.path.join(staged, fault)
            os.makedirs(folder)
            top = os.path.join(work, fault)
            os.mkdir(top)
            running.append((fault, *start_rpmbuild_text(top, folder, agent[0],
                                                        spec_text(*agent, fault=fault))))
        failed = wait_for_builds(running)
        if failed:
            raise SystemExit("\n".join(failed))
        if os.path.isdir(target):
            shutil.rmtree(target)
        os.rename(staged, target)


def make_engine_set(target):
    """Replaces the directory `target` with the engine's test packages."""
    target = os.path.abspath(target)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with tempfile.TemporaryDirectory(prefix=".engine-", dir=os.path.dirname(target)) as work:
        staged = os.path.join(work, "set")
        os.mkdir(staged)
        build_engine_packages(work, staged)
        if os.path.isdir(target):
            shutil.rmtree(target)
        os.rename(staged, target)


def old_packages():
    """The set at OLD_RELEASE: the product's packages at that version (the others as they
    are), the older agent requiring the packages only that release has, and those."""
    old = []
    for name, version, release, arch, requires, provides in PACKAGES:
        if version == RELEASE:
            version = OLD_RELEASE
        if name == "KeepAndMendAgent":
            requires = requires + OLD_ONLY
        old.append((name, version, release, arch, requires, provides))
    return old + [(name, OLD_RELEASE, "1", "x86_64", [], []) for name in OLD_ONLY]


def make_old_set(target):
    """The RPM files of old_packages() in `target`, replaced as a whole."""
    out = os.path.abspath(target)
    parent = os.path.dirname(out)
    os.makedirs(parent, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix=".old-", dir=parent) as work:
        staged = os.path.join(work, "set")
        os.mkdir(staged)
        build_packages(work, staged, old_packages(), modules=build_module_tarballs(work, []))
        if os.path.isdir(out):
            shutil.rmtree(out)
        os.rename(staged, out)


def write_depfile(path, target, inputs):
    def escape(p):
        return p.replace("\\", "\\\\").replace(" ", "\\ ").replace("#", "\\#")
    with open(path, "w", encoding="utf-8") as f:
        f.write(escape(target) + ":")
        for p in inputs:
            f.write(" \\\n " + escape(os.path.abspath(p)))
        f.write("\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", help="directory to make (replaced)")
    parser.add_argument("--engine-output",
                        help="directory of the engine's test packages to make (replaced)")
    parser.add_argument("--old-output",
                        help="directory of the older release's packages to make (replaced)")
    parser.add_argument("--extra-output", help="directory of the further test packages (replaced)")
    parser.add_argument("--fault-output",
                        help="directory of the agent packages with faults, one folder a fault")
    parser.add_argument("--msg-dir", help="directory of generated catalogues, <lang>/*.msg")
    parser.add_argument("--stamp", help="file touched after success")
    parser.add_argument("--depfile", help="make-style list of the inputs read")
    parser.add_argument("--quiet", action="store_true")
    args = parser.parse_args()
    if args.old_output:
        make_old_set(args.old_output)
    if args.engine_output:
        make_engine_set(args.engine_output)
    if (args.engine_output or args.old_output) and not args.output:
        if args.stamp:
            with open(args.stamp, "w", encoding="utf-8") as f:
                f.write(os.path.abspath(args.engine_output or args.old_output) + "\n")
        return 0
    if not args.output:
        parser.error("--output is required")

    out = os.path.abspath(args.output)
    parent = os.path.dirname(out)
    os.makedirs(parent, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix=".bundle-", dir=parent) as work:
        staged = os.path.join(work, "set")
        os.mkdir(staged)
        used = [args.msg_dir] if args.msg_dir and os.path.isdir(args.msg_dir) else []
        modules = build_module_tarballs(work, used)
        build_packages(work, staged, PACKAGES, CURRENT_OBSOLETES, modules)
        placeholders = write_companions(staged, args.msg_dir, used)
        extra = os.path.abspath(args.extra_output) if args.extra_output else None
        if extra:
            staged_extra = os.path.join(work, "extra")
            os.mkdir(staged_extra)
            build_packages(os.path.join(work, "x"), staged_extra, EXTRA_PACKAGES)
        if os.path.isdir(out):
            shutil.rmtree(out)
        os.rename(staged, out)
        if extra:
            if os.path.isdir(extra):
                shutil.rmtree(extra)
            os.makedirs(os.path.dirname(extra), exist_ok=True)
            shutil.move(staged_extra, extra)
    if args.fault_output:
        make_fault_sets(args.fault_output)
    if args.depfile:
        write_depfile(args.depfile, os.path.abspath(args.stamp or out), used + [ENLISTER_SOURCE])
    if args.stamp:
        with open(args.stamp, "w", encoding="utf-8") as f:
            f.write(out + "\n")
    if placeholders and not args.quiet:
        print(f"make_test_bundle: placeholder catalogues for {len(placeholders)} languages "
              f"({', '.join(placeholders[:4])}...)", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
