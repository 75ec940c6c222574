#!/usr/bin/python3
"""A sweep from Python against the same sweep by voskel-batch.

  voskel-batch   the executable, CSV to /dev/null (process start and the
                 library read included)
  voskel.sweep   in a fresh interpreter: the call alone, and the whole
                 process (interpreter start, import, library read, call),
                 and the process's peak resident memory

Same threads for both (--threads, default every core). Each figure is the
median of --repeat timings; the ratio is Python over voskel-batch. The study
is --points HP points (a multiple of 100): 100 ratios 0.5 to 1.49 inside
points/100 pressures of 1, 2, ... atm. --package names another build's
Python package folder (e.g. the build before a change) to measure instead;
--warm-start adds voskel-batch's --warm-start and warm_start=True.

--study chooses what the message column holds (the other columns are the
default ones):
  plain     the study above: no messages
  warning   the fuel a user compound (C3H8 by its heat of formation) at
            400 K, the pressures and ratios as above: every row carries the
            same long warning that it enters with its 298 K enthalpy of
            formation
  messages  the same compound at points/100 fuel temperatures 400, 400.001,
            ... K (1 atm) inside the 100 ratios: as many distinct warnings,
            each on 100 rows
The text columns' bytes per row count their arrays and, for object arrays,
each distinct str once. --python-only leaves voskel-batch out (the studies
with a compound always do).

  bench/python_sweep.py [--build build] [--threads N] [--repeat 5] [--problem HP]
      [--points 10000] [--package DIR] [--warm-start] [--study plain] [--python-only]
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

CALL = """
import sys, time
import numpy as np
import voskel
points, study = int(sys.argv[4]), sys.argv[6]
more = {"warm_start": True} if sys.argv[5] == "1" else {}
if study == "plain":
    more.update(fuel={"H2": 1, "CO": 2}, pressure=np.arange(1, points // 100 + 1, dtype=float))
else:
    more.update(fuel="BENCHC3H8", compounds=[voskel.Compound("BENCHC3H8", "C3H8", hf=-103.85, unit="kJ/mol")])
    if study == "warning":
        more.update(fuel_temperature=400.0, pressure=np.arange(1, points // 100 + 1, dtype=float))
    else:
        more.update(fuel_temperature=400.0 + np.arange(points // 100) / 1000)
t0 = time.perf_counter()
t = voskel.sweep(problem=sys.argv[1], ratio=np.arange(50, 150) / 100,
                 product_temperature=2500.0 if sys.argv[1] in ("TP", "TV") else None,
                 library=sys.argv[2], threads=int(sys.argv[3]), **more)
t1 = time.perf_counter()
assert len(t["T_K"]) == points
text = ("problem", "ratio_unit", "status", "message")
size = 0
for key in text:
    size += t[key].nbytes
    if t[key].dtype.kind == "O":
        size += sum(sys.getsizeof(s) for s in {id(s): s for s in t[key]}.values())
distinct = len(set(t["message"]))
everything = sum(v.nbytes for v in t.values())
print(t1 - t0, size / points, distinct, len(t), everything / points)
"""


def timed(cmd, env=None):
    """Wall seconds, peak resident MB and standard output of one run."""
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    out = p.stdout.read()
    p.stdout.close()
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    wall = time.perf_counter() - t0
    if p.returncode not in (0, 3):
        raise SystemExit(f"{cmd[0]} exited {p.returncode}")
    return wall, usage.ru_maxrss / 1024.0, out


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--library", default=os.path.join(ROOT, "VOSKEL.DAT"))
    ap.add_argument("--threads", type=int, default=os.cpu_count())
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--problem", default="HP")
    ap.add_argument("--points", type=int, default=10000)
    ap.add_argument("--package", default=None)
    ap.add_argument("--warm-start", action="store_true")
    ap.add_argument("--study", choices=("plain", "warning", "messages"), default="plain")
    ap.add_argument("--python-only", action="store_true")
    a = ap.parse_args()
    with_batch = a.study == "plain" and not a.python_only
    pressures = max(1, a.points // 100)
    batch = [os.path.join(a.build, "voskel-batch"), "--problem", a.problem, "--fuel", "H2:1,CO:2",
             "--ratio", "0.5:1.49:0.01", "--pressure", f"1:{pressures}:1", "--library", a.library,
             "--threads", str(a.threads), "--output", "/dev/null"] + (["--warm-start"] if a.warm_start else [])
    if a.problem in ("TP", "TV"):
        batch += ["--product-temperature", "2500"]
    package = a.package or os.path.join(a.build, "python", "lib", "python3", "dist-packages")
    env = dict(os.environ, PYTHONPATH=package)
    python = ["/usr/bin/python3", "-c", CALL, a.problem, a.library, str(a.threads), str(100 * pressures),
              "1" if a.warm_start else "0", a.study]

    batch_times, call_times, process_times, memory = [], [], [], []
    for _ in range(a.repeat):
        if with_batch:
            batch_times.append(timed(batch)[0])
        wall, rss, out = timed(python, env)
        process_times.append(wall)
        memory.append(rss)
        call, text_bytes, distinct, columns, row_bytes = out.split()
        call_times.append(float(call))
    c, p = (statistics.median(x) for x in (call_times, process_times))
    print(f"{a.problem}, {100 * pressures} points, study {a.study}, {a.threads} threads, median of {a.repeat}, "
          f"package {package}" + (", warm start" if a.warm_start else ""))
    if with_batch:
        b = statistics.median(batch_times)
        print(f"  voskel-batch to /dev/null      {b * 1000:8.1f} ms")
        print(f"  voskel.sweep, the call         {c * 1000:8.1f} ms   {c / b:.2f}x")
        print(f"  voskel.sweep, whole process    {p * 1000:8.1f} ms   {p / b:.2f}x")
    else:
        print(f"  voskel.sweep, the call         {c * 1000:8.1f} ms")
        print(f"  voskel.sweep, whole process    {p * 1000:8.1f} ms")
    print(f"  voskel.sweep, peak resident    {max(memory):8.1f} MB   {max(memory) * 2**20 / (100 * pressures):.0f} "
          f"bytes a row")
    print(f"  the result's arrays            {int(columns):8d} columns, {float(row_bytes):.0f} bytes a row")
    print(f"  text columns (4)               {float(text_bytes):8.1f} bytes a row, {distinct} distinct messages")

if __name__ == "__main__":
    sys.exit(main())
