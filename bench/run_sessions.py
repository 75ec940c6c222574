#!/usr/bin/env python3
"""Whole-program speed: scripted sessions piped into the real program.

  start-up   an execution that stops at once after the start-up screens
             (library read, banner, units screen, end of input at the first
             data menu), averaged over many executions
  per run    (time of a session of N runs - start-up time) / N, with every
             line of console output read back through a pipe

Sessions: N runs of the default HP problem; N runs cycling HP, TP, UV, TV, CJ;
and N runs of each problem type alone. Each figure is the median of
--repeat timings.

  bench/run_sessions.py [--voskel OLD --voskel NEW] [--library VOSKEL.DAT] [--runs 1000]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Problem-type menu answer for each type.
TYPES = {"HP": "1", "TP": "2", "UV": "3", "TV": "4", "CJ": "5"}


def session(run_types):
    """Input lines: the start-up pauses, one run per entry, the confirmed stop."""
    lines = ["", ""]
    current = "HP"
    for kind in run_types:
        if kind != current:
            lines += ["9", TYPES[kind]]
            current = kind
        lines += ["0", "", "N", ""]  # run, pause, no hard copy, another run
    lines[-1] = "N"
    lines.append("Y")
    return ("\n".join(lines) + "\n").encode()


def timed(program, work, data):
    start = time.perf_counter()
    done = subprocess.run([program], input=data, cwd=work, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, check=False)
    elapsed = time.perf_counter() - start
    return elapsed, done


def check(done, runs, what):
    out = done.stdout.decode(errors="replace")
    if done.returncode != 0:
        sys.exit("%s: exit status %d" % (what, done.returncode))
    if not out.rstrip().endswith("Stop - Program terminated."):
        sys.exit("%s: no orderly stop" % what)
    asked = out.count("Do you want another run? (Y/N)")
    if asked != runs:
        sys.exit("%s: %d runs reported, %d expected" % (what, asked, runs))
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--voskel", action="append",
                    help="program to time (repeat the option to time several side by side, "
                         "the first being the reference of the ratios); default build/voskel")
    ap.add_argument("--library", default=os.path.join(ROOT, "VOSKEL.DAT"))
    ap.add_argument("--runs", type=int, default=1000)
    ap.add_argument("--startups", type=int, default=200)
    ap.add_argument("--repeat", type=int, default=5)
    args = ap.parse_args()

    programs = [os.path.abspath(p) for p in (args.voskel or [os.path.join(ROOT, "build", "voskel")])]
    for program in programs:
        if not os.access(program, os.X_OK):
            sys.exit("no program at %s (build it first, or give --voskel)" % program)
    names = ["[%d]" % i for i in range(len(programs))]
    for name, program in zip(names, programs):
        print("%s %s" % (name, program))
    work = tempfile.mkdtemp(prefix="voskel-bench-")
    try:
        shutil.copy(args.library, os.path.join(work, "VOSKEL.DAT"))

        # Process creation alone, for scale.
        spawn = statistics.median(timed("/bin/true", work, b"")[0] for _ in range(args.startups))
        print("process creation alone (/bin/true): %.3f ms" % (spawn * 1e3))

        # The programs take turns, so that they meet the same machine load.
        stop_at_menu = b"\n\n"
        startup_times = [[] for _ in programs]
        for _ in range(args.startups):
            for i, program in enumerate(programs):
                t, done = timed(program, work, stop_at_menu)
                if done.returncode != 0 or b"Stop - Program terminated." not in done.stdout:
                    sys.exit("start-up session of %s did not stop in order" % program)
                startup_times[i].append(t)
        startup = [statistics.mean(t) for t in startup_times]
        for i, name in enumerate(names):
            print("start-up %s (library read and screens): %.3f ms mean, %.3f ms median over %d executions%s"
                  % (name, startup[i] * 1e3, statistics.median(startup_times[i]) * 1e3, args.startups,
                     ratio(startup[0], startup[i], i)))

        n = args.runs
        mix = [list(TYPES)[i % 5] for i in range(n)]
        cases = [("HP (default problem)", ["HP"] * n), ("mix of HP, TP, UV, TV, CJ", mix)]
        cases += [("%s alone" % k, [k] * n) for k in ("TP", "UV", "TV", "CJ")]
        for case, kinds in cases:
            data = session(kinds)
            samples = [[] for _ in programs]
            size = 0
            for _ in range(args.repeat):
                for i, program in enumerate(programs):
                    t, done = timed(program, work, data)
                    size = len(check(done, n, case))
                    samples[i].append(t)
            per_run = [(statistics.median(samples[i]) - startup[i]) / n for i in range(len(programs))]
            for i, name in enumerate(names):
                print("%-26s %s %d runs: %.1f ms total, %.4f ms per run (%.1f kB of output per run)%s"
                      % (case, name, n, statistics.median(samples[i]) * 1e3, per_run[i] * 1e3, size / n / 1e3,
                         ratio(per_run[0], per_run[i], i)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def ratio(reference, value, i):
    return "" if i == 0 else ", %.2fx faster than [0]" % (reference / value)


if __name__ == "__main__":
    main()
