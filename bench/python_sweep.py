#!/usr/bin/python3
"""A 10,000-point sweep from Python against the same sweep by voskel-batch.

  voskel-batch   the executable, CSV to /dev/null (process start and the
                 library read included)
  voskel.sweep   in a fresh interpreter: the call alone, and the whole
                 process (interpreter start, import, library read, call)

Same threads for both (--threads, default every core). Each figure is the
median of --repeat timings; the ratio is Python over voskel-batch.

  bench/python_sweep.py [--build build] [--threads N] [--repeat 5] [--problem HP]
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# 100 ratios x 100 pressures = 10,000 points.
RATIO = "0.5:1.49:0.01"
PRESSURE = "1:100:1"

CALL = """
import sys, time
import numpy as np
import voskel
t0 = time.perf_counter()
t = voskel.sweep(problem=sys.argv[1], fuel={"H2": 1, "CO": 2}, ratio=np.arange(50, 150) / 100,
                 pressure=np.arange(1, 101, dtype=float),
                 product_temperature=2500.0 if sys.argv[1] in ("TP", "TV") else None,
                 library=sys.argv[2], threads=int(sys.argv[3]))
t1 = time.perf_counter()
assert len(t["T_K"]) == 10000
print(t1 - t0)
"""


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--library", default=os.path.join(ROOT, "VOSKEL.DAT"))
    ap.add_argument("--threads", type=int, default=os.cpu_count())
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--problem", default="HP")
    a = ap.parse_args()
    batch = [os.path.join(a.build, "voskel-batch"), "--problem", a.problem, "--fuel", "H2:1,CO:2", "--ratio", RATIO,
             "--pressure", PRESSURE, "--library", a.library, "--threads", str(a.threads), "--output", "/dev/null"]
    if a.problem in ("TP", "TV"):
        batch += ["--product-temperature", "2500"]
    env = dict(os.environ, PYTHONPATH=os.path.join(a.build, "python", "lib", "python3", "dist-packages"))
    python = ["/usr/bin/python3", "-c", CALL, a.problem, a.library, str(a.threads)]

    batch_times, call_times, process_times = [], [], []
    for _ in range(a.repeat):
        t0 = time.perf_counter()
        subprocess.run(batch, check=False, stdout=subprocess.DEVNULL)
        batch_times.append(time.perf_counter() - t0)
        t0 = time.perf_counter()
        r = subprocess.run(python, env=env, check=True, capture_output=True, text=True)
        process_times.append(time.perf_counter() - t0)
        call_times.append(float(r.stdout))
    b, c, p = (statistics.median(x) for x in (batch_times, call_times, process_times))
    print(f"{a.problem}, 10000 points, {a.threads} threads, median of {a.repeat}")
    print(f"  voskel-batch to /dev/null      {b * 1000:8.1f} ms")
    print(f"  voskel.sweep, the call         {c * 1000:8.1f} ms   {c / b:.2f}x")
    print(f"  voskel.sweep, whole process    {p * 1000:8.1f} ms   {p / b:.2f}x")


if __name__ == "__main__":
    sys.exit(main())
