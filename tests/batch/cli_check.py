#!/usr/bin/env python3
"""The voskel-batch executable as a user runs it: exit statuses, standard
output and error, a JSON sweep and its chart. Arguments: the executable and
the library file."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

exe, library = sys.argv[1], sys.argv[2]
failures = []


def run(*args):
    p = subprocess.run([exe, "--library", library, *args], capture_output=True, text=True, timeout=120)
    return p.returncode, p.stdout, p.stderr


def check(what, ok):
    if not ok:
        failures.append(what)


with tempfile.TemporaryDirectory() as tmp:
    svg = os.path.join(tmp, "t.svg")
    rc, out, err = run("--fuel", "H2:1,CO:2", "--ratio", "0.8:1.2:0.2", "--pressure", "1,10", "--format", "json",
                       "--threads", "2",
                       "--plot", svg, "--y", "T", "--x", "ratio")
    check("sweep exits 0", rc == 0)
    rows = json.loads(out)
    check("six rows in point order", [r["point"] for r in rows] == list(range(6)))
    check("pressure outermost", [r["pressure_atm"] for r in rows] == [1, 1, 1, 10, 10, 10])
    check("every point converged", all(r["status"] == "converged" for r in rows))
    check("species nested", all(0 < r["species"]["CO2"]["x"] < 1 for r in rows))
    lines = list(ET.parse(svg).getroot().iter("{http://www.w3.org/2000/svg}polyline"))
    check("one polyline per pressure", len(lines) == 2)
    values = [[float(v.split(",")[1]) for v in l.get("data-values").split()] for l in lines]
    check("polyline values are the table's", values == [[r["T_K"] for r in rows[:3]], [r["T_K"] for r in rows[3:]]])

    for args, named in [(["--fuel", "H2:1,UNOBTAINIUM"], "--fuel"), (["--fuel", "CH4", "--ratio", "1:2"], "--ratio"),
                        (["--no-such-option"], "--no-such-option"), (["--fuel", "CH4", "--species", "XX"], "--species"),
                        ([], "--fuel"), (["--fuel", "CH4", "--problem", "TV"], "--product-temperature")]:
        rc, out, err = run(*args, "--output", os.path.join(tmp, "bad.csv"))
        check(f"{args}: exit 2", rc == 2)
        check(f"{args}: one line naming {named}", err.count("\n") == 1 and named in err)
        check(f"{args}: nothing written", out == "" and not os.path.exists(os.path.join(tmp, "bad.csv")))

    rc, out, err = run("--fuel", "CH4", "--pressure", "0,1", "--problem", "TP", "--product-temperature", "2500")
    check("an impossible point: exit 3", rc == 3)
    check("an impossible point keeps its row", ",refused," in out and ",converged," in out)
    p = subprocess.run([exe, "--fuel", "CH4", "--library", os.path.join(tmp, "NO.DAT")], capture_output=True, text=True, timeout=60)
    check("a missing library: exit 2 naming --library", p.returncode == 2 and "--library" in p.stderr and p.stdout == "")
    # Found as the interactive program finds it: the folder's VOSKEL.DAT, else
    # the installed copy; neither here, so the message names both places. A
    # FIFO of that name is refused at once, not waited on.
    # The build tree holds the library where the installed layout has it, so
    # the built program runs from any folder.
    p = subprocess.run([exe, "--fuel", "CH4", "--species", "CO2"], capture_output=True, text=True, timeout=60, cwd=tmp)
    check("the build tree's library is found from another folder", p.returncode == 0 and ",converged," in p.stdout)
    # A copy of the program with no library installed beside it.
    os.mkdir(os.path.join(tmp, "bin"))
    lone = shutil.copy(exe, os.path.join(tmp, "bin", "voskel-batch"))
    p = subprocess.run([lone, "--fuel", "CH4", "--species", "CO2"], capture_output=True, text=True, timeout=60, cwd=tmp)
    check("no library anywhere: exit 2 naming both places",
          p.returncode == 2 and "in this directory or" in p.stderr and "share/voskel/VOSKEL.DAT" in p.stderr)
    os.mkfifo(os.path.join(tmp, "VOSKEL.DAT"))
    p = subprocess.run([lone, "--fuel", "CH4", "--species", "CO2"], capture_output=True, text=True, timeout=20, cwd=tmp)
    check("a FIFO as the library: exit 2 at once", p.returncode == 2 and "VOSKEL.DAT" in p.stderr)
    os.remove(os.path.join(tmp, "VOSKEL.DAT"))
    shutil.copy(library, os.path.join(tmp, "VOSKEL.DAT"))
    p = subprocess.run([lone, "--fuel", "CH4", "--species", "CO2"], capture_output=True, text=True, timeout=60, cwd=tmp)
    check("the folder's VOSKEL.DAT is found", p.returncode == 0 and ",converged," in p.stdout)
    rc, out, err = run("--help")
    check("--help exits 0 and lists --shard", rc == 0 and "--shard" in out)
    rc, out, err = run("--version")
    check("--version exits 0", rc == 0 and out.startswith("voskel-batch"))

# The README's example charts are the ones the program draws, with a PNG
# rendering of each beside it.
doc = os.path.join(os.path.dirname(os.path.abspath(library)), "doc")
examples = {"voskel-batch-flame": ["--fuel", "H2:1,CO:2", "--fuel-temperature", "298", "--air-temperature", "750",
                                   "--ratio", "0.6:1.4:0.1", "--pressure", "1,10", "--species", "CO,NO",
                                   "--y", "T", "--x", "ratio"],
            "voskel-batch-trace": ["--fuel", "CH4:1", "--fuel-temperature", "298", "--air-temperature", "298",
                                     "--ratio", "0.6:1.6:0.05",
                                     "--pressure", "1,10", "--species", "NO,CO", "--y", "T,NO,CO", "--log-y",
                                     "--x", "ratio"]}
with tempfile.TemporaryDirectory() as tmp:
    for name, args in examples.items():
        svg = os.path.join(tmp, name + ".svg")
        rc, out, err = run("--threads", "2", "--output", os.path.join(tmp, "t.csv"), "--plot", svg, *args)
        with open(svg, "rb") as drawn, open(os.path.join(doc, name + ".svg"), "rb") as committed:
            check(f"doc/{name}.svg is what the program draws", rc == 0 and drawn.read() == committed.read())
        root = ET.parse(svg).getroot()
        texts = [t.text for t in root.iter("{http://www.w3.org/2000/svg}text")]
        check(f"{name}: a title, a subtitle and axis labels",
              any(t.startswith("Adiabatic flame at constant pressure (HP)") for t in texts)
              and any(t.startswith("held fixed: ") for t in texts) and "Fuel-air equivalence ratio" in texts
              and "Temperature, K" in texts)
        with open(os.path.join(doc, name + ".png"), "rb") as png:
            check(f"doc/{name}.png is a PNG", png.read(8) == b"\x89PNG\r\n\x1a\n")

for f in failures:
    print("FAILED:", f)
sys.exit(1 if failures else 0)
