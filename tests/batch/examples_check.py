#!/usr/bin/env python3
"""Every example the user is shown runs as printed:

  voskel-batch --help   each option's example ("e.g. ...") is a fragment of a
                        command line: it is run with --fuel CH4:1 added when
                        the fragment lacks the one option every run needs (a
                        SHOCK fragment needs none), and must exit 0
  voskel-batch(1)       each command line of EXAMPLES, verbatim, exit 0
  README.md             each "$ ..." command line of an indented block,
                        verbatim, exit 0, and each ```python block, whose
                        printed output must be the block that follows it

Each source's examples run in order in one scratch folder, which holds what
they need: ./build (the build tree, as the README runs it from the source
tree), study.ini (the case file the --help example reads) and ../VOSKEL.DAT
(the --library example's). Examples that need a cluster or a scheduler are
listed and skipped.

Arguments: the source folder, the build folder, and "python" when the
module's examples are to run (a build with the Python module, not under the
sanitizers)."""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

source, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
run_python = len(sys.argv) > 3 and sys.argv[3] == "python"
failures, skipped = [], []
# What needs a cluster or a scheduler, by its first word.
SCHEDULERS = ("parallel", "sbatch", "srun", "dask-scheduler", "dask-worker")


def scratch():
    """A folder holding the build tree as ./build, a case file and ../VOSKEL.DAT."""
    top = tempfile.mkdtemp(prefix="examples-")
    shutil.copy(os.path.join(source, "VOSKEL.DAT"), os.path.join(top, "VOSKEL.DAT"))
    work = os.path.join(top, "work")
    os.mkdir(work)
    os.symlink(build, os.path.join(work, "build"))
    with open(os.path.join(work, "study.ini"), "w") as f:
        f.write("# the --help example's case file\nratio = 0.6:1.4:0.1\n")
    return top, work


def env():
    e = dict(os.environ, PATH=os.path.join(build, "bin") + os.pathsep + os.environ.get("PATH", ""),
             PYTHONDONTWRITEBYTECODE="1")
    e["PYTHONPATH"] = os.path.join(build, "python", "lib", "python3", "dist-packages")
    return e


def run(where, command, cwd, expect=None):
    """One command line through the shell; exit status 0 (and the output
    `expect`, when given) or a failure naming `where`."""
    r = subprocess.run(command, shell=True, cwd=cwd, env=env(), capture_output=True, text=True, timeout=300)
    if r.returncode != 0:
        failures.append(f"{where}: status {r.returncode}: {command}\n    {r.stderr.strip()[:400]}")
    elif expect is not None and r.stdout != expect:
        failures.append(f"{where}: printed\n{r.stdout}\n  where the README shows\n{expect}")
    return r


def needs_scheduler(command):
    return command.split()[0] in SCHEDULERS or command.lstrip().startswith("#")


# --help: the fragments after "e.g. ", one per option.
help_text = subprocess.run([os.path.join(build, "bin", "voskel-batch"), "--help"], capture_output=True,
                           text=True, timeout=60).stdout
fragments = [line.split("e.g. ", 1)[1].strip() for line in help_text.splitlines() if "e.g. " in line]
if len(fragments) < 25:
    failures.append(f"--help: only {len(fragments)} options with an example")
top, work = scratch()
for fragment in fragments:
    words = shlex.split(fragment)
    added = [] if "--fuel" in words or "SHOCK" in words else ["--fuel", "CH4:1"]
    command = " ".join(["voskel-batch", *map(shlex.quote, words + added)])
    run(f"--help example '{fragment}'", command + " > /dev/null", work)
shutil.rmtree(top)

# The man page's EXAMPLES: the lines between .nf and .fi, "\e" continuing a line.
with open(os.path.join(source, "doc", "voskel-batch.1")) as f:
    page = f.read()
examples = page.split(".SH EXAMPLES", 1)[1].split(".SH ", 1)[0]
commands = []
for block in re.findall(r"^\.nf\n(.*?)^\.fi$", examples, re.M | re.S):
    for line in block.replace("\\e\n", " ").splitlines():
        if line.strip():
            commands.append(line.strip())
if len(commands) < 6:
    failures.append(f"voskel-batch(1): only {len(commands)} example commands")
top, work = scratch()
for command in commands:
    if needs_scheduler(command):
        skipped.append(f"voskel-batch(1): {command}")
        continue
    run("voskel-batch(1) example", command + " > /dev/null", work)
shutil.rmtree(top)

# The README: "$ " command lines of indented blocks (a trailing "\" continues
# one); the indented command blocks that start a scheduler or cluster; the
# python blocks and the output block after each.
with open(os.path.join(source, "README.md")) as f:
    readme = f.read().splitlines()
top, work = scratch()
shown = 0
i = 0
while i < len(readme):
    line = readme[i]
    if line.strip() == "#!/bin/sh" and line.startswith("    "):
        # A batch script for a scheduler: the rest of its indented block.
        script = []
        while i < len(readme) and readme[i].startswith("    "):
            script.append(readme[i].strip())
            i += 1
        skipped.append("README: the Slurm script " + " ".join(script))
        continue
    if line.startswith("    ") and line.strip().startswith(("$ ", "PYTHONPATH=")) or (
            line.startswith("    ") and line.split() and line.split()[0] in SCHEDULERS):
        command = line.strip()
        while command.endswith("\\") and i + 1 < len(readme):
            i += 1
            command = command[:-1] + " " + readme[i].strip()
        command = command[2:] if command.startswith("$ ") else command
        if needs_scheduler(command):
            skipped.append(f"README: {command}")
        elif "python3" in command and not run_python:
            skipped.append(f"README: {command} (no Python module in this build, or a sanitizer build)")
        else:
            shown += 1
            run("README", command + " > /dev/null", work)
    elif line.strip() == "```python":
        end = readme.index("```", i + 1)
        code = "\n".join(readme[i + 1:end]) + "\n"
        expect = None
        if end + 1 < len(readme) and readme[end + 1] == "```":
            close = readme.index("```", end + 2)
            expect = "\n".join(readme[end + 2:close]) + "\n"
        i = end
        if "dask" in code:
            skipped.append("README: the Python example on a Dask cluster")
        elif not run_python:
            skipped.append("README: a Python example (no Python module in this build, or a sanitizer build)")
        else:
            shown += 1
            with open(os.path.join(work, "example.py"), "w") as f:
                f.write(code)
            run("README python example", "/usr/bin/python3 example.py", work, expect)
    i += 1
if shown < (10 if run_python else 6):
    failures.append(f"README: only {shown} examples found")
shutil.rmtree(top)

print(f"{len(fragments)} --help examples, {len(commands)} voskel-batch(1) examples, {shown} README examples run")
for s in skipped:
    print("skipped (needs a cluster, a scheduler or the module):", s)
for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
