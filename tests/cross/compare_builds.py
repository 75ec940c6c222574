#!/usr/bin/env python3
"""Runs the same sessions through two builds of voskel and voskel-batch (the
native one and a cross build run under an emulator) and compares every byte
they write: standard output, standard error, exit status and the files left
in the scratch folder (VOSKEL.OUT, a sweep's CSV).

The sessions: each regression problem's answers (tests/regression/problems.txt)
as a whole console session, each console corpus file (tests/fuzz/corpus/console)
with and without an older VOSKEL.OUT beside the library, and a voskel-batch
sweep of each problem type.

    compare_builds.py --native build --cross build-aarch64 \
        --emulator "qemu-aarch64 -L /usr/aarch64-linux-gnu"

Prints one line per difference, then `N passed, M failed`; exits 1 on any
difference.
"""

import argparse
import concurrent.futures
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TIMEOUT = 120  # seconds for one session under the emulator

# A few points of each problem type: three ratios at two pressures.
SWEEP = ["--ratio", "0.6:1.4:0.4", "--pressure", "1,20"]
SWEEPS = {
    "HP": ["--problem", "HP"] + SWEEP,
    "TP": ["--problem", "TP", "--product-temperature", "2000,2800"] + SWEEP,
    "UV": ["--problem", "UV"] + SWEEP,
    "TV": ["--problem", "TV", "--product-temperature", "2000,2800"] + SWEEP,
    "CJ": ["--problem", "CJ", "--air-temperature", "300,750"] + SWEEP,
    "HP-CH4-O2AR": ["--problem", "HP", "--fuel", "CH4:1", "--oxidizer", "O2:1,AR:4"] + SWEEP,
    "DET": ["--problem", "DET", "--overdrive", "1,1.3"] + SWEEP,
    "SHOCK": ["--problem", "SHOCK", "--shock-mach", "2,5", "--air-temperature", "300"] + SWEEP,
    "SHOCK-frozen": ["--problem", "SHOCK", "--shock-speed", "1200,2400", "--shock-chemistry", "frozen",
                     "--air-temperature", "300"] + SWEEP,
}


def problem_sessions():
    """(name, stdin bytes) for each regression problem: RETURN at the two
    start-up screens, the data-menu answers ending in the 0 that runs, RETURN
    at the report's pause, the hard-copy answer, no further run, stop
    confirmed."""
    out = []
    with open(os.path.join(ROOT, "tests", "regression", "problems.txt"), encoding="ascii") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            head, answers = line.split("|", 1)
            words = head.split()
            name, hard_copy = words[0], "+hc" in words[1:]
            lines = ["", ""] + [a.strip() for a in answers.split(";")]
            lines += ["", "Y" if hard_copy else "N", "N", "Y"]
            out.append(("problem " + name, ("\n".join(lines) + "\n").encode("ascii"), None))
    return out


def corpus_sessions():
    """(name, stdin bytes, old VOSKEL.OUT) for each console corpus file, once
    in a fresh folder and once beside an older hard-copy file."""
    folder = os.path.join(ROOT, "tests", "fuzz", "corpus", "console")
    out = []
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        out.append(("corpus " + name, data, None))
        out.append(("corpus " + name + " (old VOSKEL.OUT)", data, b"OLD\r\n"))
    return out


def run(command, stdin, old_out):
    """Runs command in a scratch folder holding the library; returns what it
    wrote."""
    with tempfile.TemporaryDirectory(prefix="voskel-cross-") as d:
        shutil.copy(os.path.join(ROOT, "VOSKEL.DAT"), d)
        if old_out is not None:
            with open(os.path.join(d, "VOSKEL.OUT"), "wb") as f:
                f.write(old_out)
        try:
            p = subprocess.run(command, input=stdin, cwd=d, capture_output=True, timeout=TIMEOUT)
            result = {"stdout": p.stdout, "stderr": p.stderr, "status": p.returncode}
        except subprocess.TimeoutExpired:
            result = {"stdout": b"", "stderr": b"", "status": "timed out"}
        for name in sorted(os.listdir(d)):
            if name != "VOSKEL.DAT":
                with open(os.path.join(d, name), "rb") as f:
                    result["file " + name] = f.read()
        return result


def first_difference(a, b):
    if isinstance(a, bytes) and isinstance(b, bytes):
        n = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
        return "from byte %d (%d and %d bytes): %r | %r" % (n, len(a), len(b), a[n:n + 40], b[n:n + 40])
    return "%r | %r" % (a, b)


def compare(case):
    name, native, cross, stdin, old_out = case
    a = run(native, stdin, old_out)
    b = run(cross, stdin, old_out)
    diffs = []
    for key in sorted(set(a) | set(b)):
        if key not in a or key not in b:
            diffs.append("%s written by one build only" % key)
        elif a[key] != b[key]:
            diffs.append("%s differs %s" % (key, first_difference(a[key], b[key])))
    if a["status"] == "timed out":
        diffs.append("timed out")
    return name, diffs


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--native", required=True, help="build folder of the native build")
    ap.add_argument("--cross", required=True, help="build folder of the cross build")
    ap.add_argument("--emulator", default="qemu-aarch64 -L /usr/aarch64-linux-gnu",
                    help="command that runs the cross build's programs")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    args = ap.parse_args()

    emulator = shlex.split(args.emulator)
    programs = {}
    for program in ("voskel", "voskel-batch"):
        native = os.path.abspath(os.path.join(args.native, program))
        cross = os.path.abspath(os.path.join(args.cross, program))
        for path in (native, cross):
            if not os.access(path, os.X_OK):
                print("missing program %s" % path)
                print("0 passed, 1 failed")
                return 1
        programs[program] = ([native], emulator + [cross])

    cases = []
    for name, stdin, old_out in problem_sessions() + corpus_sessions():
        native, cross = programs["voskel"]
        cases.append((name, native, cross, stdin, old_out))
    for name, options in SWEEPS.items():
        native, cross = programs["voskel-batch"]
        for fmt in ("csv", "json"):
            opts = options + ["--format", fmt, "--threads", "2", "--output", "sweep." + fmt]
            cases.append(("sweep %s %s" % (name, fmt), native + opts, cross + opts, b"", None))

    passed = failed = 0
    with concurrent.futures.ProcessPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for name, diffs in pool.map(compare, cases):
            if diffs:
                failed += 1
                for d in diffs:
                    print("FAIL %s: %s" % (name, d))
            else:
                passed += 1
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
