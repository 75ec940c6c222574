#!/usr/bin/python3
"""Whole-sweep figures of voskel-batch, for one or more builds side by side.

The study: HP points of CH4-air (fuel and air at 298.15 K), the equivalence
ratio 0.5 to 1.499 by 0.001 (1000 values) innermost, the pressure 1, 2, ...
atm outermost, as many pressures as the point count needs; written as CSV
with the default species columns to a file in a temporary folder.

  cpu      CPU per point (user + system of the child process), one thread
  wall     wall time at each --threads count
  shards   the same points as N single-thread processes run side by side on
           --shard K/N (wall time of the slowest), against one process on N
           threads
  memory   peak resident memory (the child's ru_maxrss) at each --points-mem

  bench/batch_scaling.py --batch build/voskel-batch [--batch /work/ref/bin/voskel-batch]
      [--points 1000000] [--threads 1,2,4,8,15] [--points-mem 100000,1000000,10000000]
      [--what cpu,wall,shards,memory] [--extra=--warm-start]

Each --batch is measured in turn within the same run; --extra adds options
(e.g. --warm-start) to the runs of the builds that take them (the first).
"""
import argparse
import os
import resource
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def study(points):
    pressures = max(1, (points + 999) // 1000)
    ratios = min(points, 1000)
    return ["--fuel", "CH4:1", "--fuel-temperature", "298.15", "--air-temperature", "298.15",
            "--ratio", f"0.5:{0.5 + 0.001 * (ratios - 1):.3f}:0.001", "--pressure", f"1:{pressures}:1"]


def run(cmds, folder):
    """Runs the commands side by side; returns wall seconds, CPU seconds, peak RSS in MB (largest child)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.perf_counter()
    procs = []
    rss = 0
    for cmd in cmds:
        procs.append(subprocess.Popen(cmd, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE))
    for p in procs:
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        rss = max(rss, usage.ru_maxrss / 1024.0)
        err = p.stderr.read().decode(errors="replace")
        p.stderr.close()
        if p.returncode not in (0, 3):
            raise SystemExit(f"{' '.join(cmds[0][:1])} exited {p.returncode}: {err.strip()}")
    wall = time.perf_counter() - t0
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu, rss


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--batch", action="append", required=True)
    ap.add_argument("--library", default=os.path.join(ROOT, "VOSKEL.DAT"))
    ap.add_argument("--points", type=int, default=1000000)
    ap.add_argument("--threads", default="1,2,4,8,15")
    ap.add_argument("--points-mem", default="100000,1000000,10000000")
    ap.add_argument("--what", default="cpu,wall,shards,memory")
    ap.add_argument("--extra", default="")
    a = ap.parse_args()
    what = a.what.split(",")
    threads = [int(t) for t in a.threads.split(",")]
    with tempfile.TemporaryDirectory() as folder:
        for n, batch in enumerate(os.path.abspath(b) for b in a.batch):
            extra = a.extra.split() if a.extra and n == 0 else []
            name = batch + (" " + a.extra if extra else "")

            def cmd(points, t, more=()):
                out = os.path.join(folder, "table.csv")
                return [batch, "--library", a.library, "--output", out, "--threads", str(t), *study(points),
                        *extra, *more]

            print(f"{name}: {a.points} HP points of CH4-air, CSV, default species columns", flush=True)
            if "cpu" in what:
                wall, cpu, _ = run([cmd(a.points, 1)], folder)
                print(f"  cpu     1 thread: {cpu / a.points * 1e6:6.2f} us CPU per point ({wall:.1f} s wall)",
                      flush=True)
            if "wall" in what:
                base = None
                for t in threads:
                    wall, cpu, _ = run([cmd(a.points, t)], folder)
                    base = base or wall * t
                    print(f"  wall  {t:3d} threads: {wall:7.2f} s  ({base / wall:5.2f}x of 1 thread, "
                          f"{cpu / a.points * 1e6:.2f} us CPU per point)", flush=True)
            if "shards" in what:
                for t in threads:
                    if t == 1:
                        continue
                    wall_p, _, _ = run([cmd(a.points, t)], folder)
                    shards = []
                    for k in range(t):
                        c = cmd(a.points, 1, ("--shard", f"{k}/{t}"))
                        c[c.index("--output") + 1] = os.path.join(folder, f"shard{k}.csv")
                        shards.append(c)
                    wall_s, _, _ = run(shards, folder)
                    print(f"  shards {t:3d}: one process {wall_p:7.2f} s, {t} shard processes {wall_s:7.2f} s: "
                          f"{wall_s / wall_p * 100:5.1f} %", flush=True)
            if "memory" in what:
                for points in (int(p) for p in a.points_mem.split(",")):
                    wall, _, rss = run([cmd(points, max(threads))], folder)
                    print(f"  memory {points:9d} points, {max(threads)} threads: {rss:8.1f} MB peak resident "
                          f"({wall:.1f} s)", flush=True)


if __name__ == "__main__":
    sys.exit(main())
