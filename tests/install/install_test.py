#!/usr/bin/env python3
"""The installed programs and the Debian package, from an empty folder.

  install_test.py install BUILD   cmake --install into a scratch prefix
  install_test.py package BUILD   cpack -G DEB, unpacked with dpkg-deb -x

Either way the unpacked voskel runs the default problem from an empty folder
(finding the installed library), voskel-batch runs a small sweep there, the
installed Python package (when the build made one) computes the default
problem there with Debian's interpreter, and the manual pages render.
"""
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

DEFAULT_RUN = "\n\n0\n\nN\nN\nY\n"  # start-up pauses, option 0, the report's pause, no copy, stop
PYTHON = "/usr/bin/python3"  # Debian's interpreter, which the package is built for
PACKAGE_DIR = os.path.join("lib", "python3", "dist-packages", "voskel")
FLAME = "Adiabatic product temperature =  2420.41 Kelvin"


def fail(msg):
    print("FAIL:", msg)
    sys.exit(1)


def run(cmd, cwd=None, stdin=""):
    return subprocess.run(cmd, cwd=cwd, input=stdin, capture_output=True, text=True, timeout=120)


def check_tree(prefix):
    for rel in ("bin/voskel", "share/voskel/VOSKEL.DAT", "share/man/man1/voskel.1.gz",
                "share/man/man1/voskel-batch.1.gz", "share/doc/voskel/README.md",
                "share/doc/voskel/copyright"):
        if not os.path.exists(os.path.join(prefix, rel)):
            fail(f"{rel} is not installed under {prefix}")
    # Every figure the installed README links to is installed beside it.
    doc = os.path.join(prefix, "share", "doc", "voskel")
    with open(os.path.join(doc, "README.md"), encoding="utf-8") as f:
        for link in re.findall(r"!\[[^\]]*\]\(([^)]+)\)", f.read()):
            if not os.path.exists(os.path.join(doc, link)):
                fail(f"the installed README links to {link}, which is not installed")
    # The copyright file is in Debian's machine-readable format and names the licence.
    with open(os.path.join(doc, "copyright"), encoding="utf-8") as f:
        text = f.read()
    if not text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/") \
            or "License: BSD-3-Clause" not in text:
        fail("share/doc/voskel/copyright is not a machine-readable copyright file naming BSD-3-Clause")


def check_programs(prefix, scratch):
    work = tempfile.mkdtemp(dir=scratch)
    voskel = os.path.join(prefix, "bin", "voskel")
    r = run([voskel], cwd=work, stdin=DEFAULT_RUN)
    if r.returncode != 0 or FLAME not in r.stdout:
        fail(f"the installed voskel did not run the default problem (status {r.returncode}):\n{r.stdout[-2000:]}")
    if os.listdir(work):
        fail(f"a run without a hard copy left files behind: {os.listdir(work)}")
    library = os.path.realpath(os.path.join(prefix, "share", "voskel", "VOSKEL.DAT"))
    r = run([voskel, "--version"], cwd=work)
    if r.returncode != 0 or library not in r.stdout:
        fail(f"voskel --version does not name the installed library {library}:\n{r.stdout}")
    batch = os.path.join(prefix, "bin", "voskel-batch")
    if os.path.exists(batch):
        r = run([batch, "--fuel", "H2:1,CO:2", "--ratio", "0.8,0.9,1.0", "--threads", "1"], cwd=work)
        rows = r.stdout.splitlines()
        if r.returncode != 0 or len(rows) != 4:
            fail(f"the installed voskel-batch did not sweep three points (status {r.returncode}):\n{r.stdout}{r.stderr}")
    if os.listdir(work):
        fail(f"files left behind: {os.listdir(work)}")


def check_python_module(prefix, scratch, build):
    """The installed package imports from an empty folder, with the installed
    dist-packages on PYTHONPATH, and finds the installed library."""
    built = os.path.join(build, "python", PACKAGE_DIR)  # the build tree's package
    installed = os.path.join(prefix, PACKAGE_DIR)
    if not os.path.isdir(built):
        return  # the build made no module
    if not any(f.startswith("_voskel") and f.endswith(".so") for f in os.listdir(installed)):
        fail(f"the extension module is not installed in {installed}: {os.listdir(installed)}")
    work = tempfile.mkdtemp(dir=scratch)
    env = dict(os.environ, PYTHONPATH=os.path.dirname(installed), PYTHONDONTWRITEBYTECODE="1")
    # The interactive program's default problem, stated (the module's own
    # defaults are 1 atm, 298.15 K and phi 1).
    default_problem = "fuel={'H2': 1, 'CO': 2}, ratio=0.85, pressure=5.0, fuel_temperature=298.0, air_temperature=750.0"
    r = subprocess.run([PYTHON, "-c", f"import voskel; print(voskel.equilibrate({default_problem}).T); print(voskel.__file__)"],
                       cwd=work, env=env, capture_output=True, text=True, timeout=120)
    lines = r.stdout.split()
    if r.returncode != 0 or len(lines) != 2 or not lines[0].startswith("2420.4"):
        fail(f"the installed module did not compute the default problem (status {r.returncode}):\n{r.stdout}{r.stderr}")
    if not os.path.realpath(lines[1]).startswith(os.path.realpath(installed)):
        fail(f"the module imported is not the installed one: {lines[1]}")
    if os.listdir(work):
        fail(f"the module left files behind: {os.listdir(work)}")


def check_man_pages(prefix):
    man = shutil.which("man")
    for page in ("voskel.1.gz", "voskel-batch.1.gz"):
        path = os.path.join(prefix, "share", "man", "man1", page)
        with gzip.open(path, "rt") as f:
            if not f.read().startswith(".TH"):
                fail(f"{page} is no manual page")
        if man:
            r = subprocess.run([man, "-l", path], capture_output=True, text=True,
                               env=dict(os.environ, MANPAGER="cat", PAGER="cat", MANWIDTH="80"), timeout=60)
            if r.returncode != 0 or "NAME" not in r.stdout or "EXIT STATUS" not in r.stdout:
                fail(f"man -l {page} did not render:\n{r.stderr}")


def main():
    mode, build = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as scratch:
        if mode == "install":
            prefix = os.path.join(scratch, "prefix")
            r = run(["cmake", "--install", build, "--prefix", prefix])
            if r.returncode != 0:
                fail(f"cmake --install failed:\n{r.stdout}{r.stderr}")
        else:
            out = os.path.join(scratch, "pkg")
            r = run(["cpack", "-G", "DEB", "-B", out, "--config", os.path.join(build, "CPackConfig.cmake")])
            debs = [f for f in os.listdir(out) if f.endswith(".deb")] if os.path.isdir(out) else []
            if r.returncode != 0 or len(debs) != 1:
                fail(f"cpack made no package:\n{r.stdout}{r.stderr}")
            deb = os.path.join(out, debs[0])
            depends = run(["dpkg-deb", "-f", deb, "Depends"]).stdout
            if "libc6" not in depends:
                fail(f"the package declares no libc6 dependency: {depends!r}")
            if os.path.isdir(os.path.join(build, "python", PACKAGE_DIR)) and not all(
                    d in [x.split("(")[0].strip() for x in depends.split(",")] for d in ("python3", "python3-numpy")):
                fail(f"the package carries the Python module but does not depend on python3, python3-numpy: "
                     f"{depends!r}")
            root = os.path.join(scratch, "root")
            r = run(["dpkg-deb", "-x", deb, root])
            if r.returncode != 0:
                fail(f"dpkg-deb -x failed: {r.stderr}")
            prefix = os.path.join(root, "usr")
        check_tree(prefix)
        check_programs(prefix, scratch)
        check_python_module(prefix, scratch, build)
        check_man_pages(prefix)
    print("installed programs, library and manual pages: all checks passed")


if __name__ == "__main__":
    main()
