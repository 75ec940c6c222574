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
      [--what cpu,wall,shards,memory] [--extra=--warm-start] [--repeat 3] [--fresh]

The builds (each --batch) are measured in turn for each figure, --repeat
times, and the least of each figure is given (a shared machine's other work
only ever adds); --extra adds options (e.g. --warm-start) to a second set of
runs of the first build.

Each run replaces the table the run before it wrote, as a repeated study
does; with --fresh the tables are removed first (outside the timing), so
that every run writes a new file. Replacing a file frees its blocks, which
on a file system mounted with `discard` the rename waits for: the one
process frees the whole table's at its end, the shards each their own part
side by side.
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
    ap.add_argument("--repeat", type=int, default=1)
    ap.add_argument("--fresh", action="store_true", help="remove the tables before each run")
    a = ap.parse_args()
    what = a.what.split(",")
    threads = [int(t) for t in a.threads.split(",")]
    # Each build with its options: the first also with --extra, when given.
    builds = []
    for n, batch in enumerate(os.path.abspath(b) for b in a.batch):
        builds.append((batch, []))
        if n == 0 and a.extra:
            builds.append((batch, a.extra.split()))
    with tempfile.TemporaryDirectory() as folder:

        def cmd(build, points, t, more=()):
            batch, extra = build
            out = os.path.join(folder, "table.csv")
            return [batch, "--library", a.library, "--output", out, "--threads", str(t), *study(points), *extra,
                    *more]

        def best(commands):
            """The builds measured in turn, --repeat times: the least wall, CPU and memory of each."""
            got = [[] for _ in builds]
            for _ in range(a.repeat):
                for i, build in enumerate(builds):
                    if a.fresh:
                        for f in os.listdir(folder):
                            os.remove(os.path.join(folder, f))
                    got[i].append(run(commands(build), folder))
            return [tuple(min(r[k] for r in runs) for k in range(3)) for runs in got]

        def name(build):
            return build[0] + "".join(" " + e for e in build[1])

        print(f"{a.points} HP points of CH4-air, CSV, default species columns; builds measured in turn, "
              f"least of {a.repeat}{', each into a new file' if a.fresh else ', each replacing the last table'}", flush=True)
        if "cpu" in what:
            for build, (wall, cpu, _) in zip(builds, best(lambda b: [cmd(b, a.points, 1)])):
                print(f"  cpu     1 thread: {cpu / a.points * 1e6:6.2f} us CPU per point ({wall:.1f} s wall)  "
                      f"{name(build)}", flush=True)
        if "wall" in what:
            base = {}
            for t in threads:
                for build, (wall, cpu, _) in zip(builds, best(lambda b: [cmd(b, a.points, t)])):
                    base.setdefault(name(build), wall * 1.0)
                    print(f"  wall  {t:3d} threads: {wall:7.2f} s ({base[name(build)] / wall:5.2f}x of the first, "
                          f"{cpu / a.points * 1e6:.2f} us CPU per point)  {name(build)}", flush=True)
        if "shards" in what:
            for t in threads:
                if t == 1:
                    continue

                def shards(b):
                    out = []
                    for k in range(t):
                        c = cmd(b, a.points, 1, ("--shard", f"{k}/{t}"))
                        c[c.index("--output") + 1] = os.path.join(folder, f"shard{k}.csv")
                        out.append(c)
                    return out

                one = best(lambda b: [cmd(b, a.points, t)])
                many = best(shards)
                for build, p, s in zip(builds, one, many):
                    print(f"  shards {t:3d}: one process {p[0]:7.2f} s, {t} shard processes {s[0]:7.2f} s: "
                          f"{s[0] / p[0] * 100:5.1f} %  {name(build)}", flush=True)
        if "memory" in what:
            for points in (int(p) for p in a.points_mem.split(",")):
                for build, (wall, _, rss) in zip(builds, best(lambda b: [cmd(b, points, max(threads))])):
                    print(f"  memory {points:9d} points, {max(threads)} threads: {rss:8.1f} MB peak resident "
                          f"({wall:.1f} s)  {name(build)}", flush=True)


if __name__ == "__main__":
    sys.exit(main())
