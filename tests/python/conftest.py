"""Fixtures of the voskel package tests: the interactive program driven with a
scripted dialogue and its report read back, voskel-batch run on the same
point, and a small library whose products cannot hold every element.

CTest passes the programs and the source tree's library in the environment
(VOSKEL_PROGRAM, VOSKEL_BATCH_PROGRAM, VOSKEL_SOURCE_LIBRARY) and puts the
built package on PYTHONPATH."""
import csv
import decimal
import io
import os
import re
import shutil
import subprocess

import numpy as np
import pytest

PROGRAM = os.environ.get("VOSKEL_PROGRAM", "")
BATCH = os.environ.get("VOSKEL_BATCH_PROGRAM", "")
LIBRARY = os.environ.get("VOSKEL_SOURCE_LIBRARY", "")

PROBLEMS = ("HP", "TP", "UV", "TV", "CJ")
PRESSURE_UNITS = ("kPa", "psi", "atm", "bar")
RATIO_UNITS = ("air-fuel-mass", "fuel-air-mass", "air-fuel-mole", "fuel-air-mole", "phi")
TEMPERATURE_UNITS = ("K", "C", "F", "R")


def interactive(**arguments):
    """The interactive program's default problem (its data menu's first
    statement: H2 + 2 CO in air at phi 0.85, 5 atm, fuel 298 K, air 750 K,
    products 2500 K) under the arguments given, for the module, whose own
    defaults are 1 atm, 298.15 K and phi 1 with the fuel stated: the tests
    written against that problem, or comparing with the dialogue, state it.
    A temperature the problem type does not take is left out."""
    problem = arguments.get("problem", "HP")
    stated = dict(fuel={"H2": 1, "CO": 2}, ratio=0.85, pressure=5.0)
    if problem == "HP":
        stated["fuel_temperature"] = 298.0
    if problem != "TP":
        stated["air_temperature"] = 750.0
    if problem in ("TP", "TV"):
        stated["product_temperature"] = 2500.0
    stated.update(arguments)
    return stated


def equilibrate(**arguments):
    """voskel.equilibrate over the interactive program's default problem."""
    import voskel
    return voskel.equilibrate(**interactive(**arguments))


def sweep(**arguments):
    """voskel.sweep over the interactive program's default problem."""
    import voskel
    return voskel.sweep(**interactive(**arguments))


@pytest.fixture
def library():
    assert os.path.isfile(LIBRARY), "VOSKEL_SOURCE_LIBRARY names no library"
    return LIBRARY


@pytest.fixture
def three_products(tmp_path):
    """The shipped library with only CO2, H2O and N2 as products (the other
    species moved after ENDP, reactants only): argon and sulfur appear in no
    product, so the element balance has no solution."""
    with open(LIBRARY) as f:
        lines = f.read().splitlines()
    thermo = lines.index("THERMO")
    body = [l for l in lines[thermo + 1:] if l != "ENDP"]
    path = tmp_path / "THREE.DAT"
    path.write_text("\n".join(lines[:thermo + 1] + body[:12] + ["ENDP"] + body[12:]) + "\n")
    return str(path)


def dialogue(problem="HP", ratio=None, ratio_unit="phi", pressure=None, pressure_unit="atm",
             fuel_temperature=None, air_temperature=None, product_temperature=None, temperature_unit="K"):
    """The menu answers that state the problem, run it once and stop."""
    a = ["", ""]
    if problem != "HP":
        a += ["9", str(PROBLEMS.index(problem) + 1)]
    if temperature_unit != "K":
        a += ["6", str(TEMPERATURE_UNITS.index(temperature_unit) + 1)]
    if pressure is not None or pressure_unit != "atm":
        a += ["7", str(PRESSURE_UNITS.index(pressure_unit) + 2), repr(pressure if pressure is not None else 5.0)]
    if ratio is not None or ratio_unit != "phi":
        a += ["8", str(RATIO_UNITS.index(ratio_unit) + 2), repr(ratio if ratio is not None else 0.85)]
    if fuel_temperature is not None:
        a += ["3", repr(fuel_temperature)]
    if air_temperature is not None:
        a += ["4", repr(air_temperature)]
    if product_temperature is not None:
        a += ["5", repr(product_temperature)]
    return a + ["0", "", "N", "N", "Y"]


NUMBER = r"-?\d*\.\d*(?:E[+-]\d+)?"
# Report lines and the quantities their numbers are, in order.
REPORT_LINES = [
    (r"Assigned pressure =", ("P",)),
    (r"Product pressure =", ("P",)),
    (r"Adiabatic product temperature =", ("T",)),
    (r"Assigned product temperature =", ("T",)),
    (r"Detonation, ZND pressure =", ("P", "P_znd")),
    (r"Detonation, ZND temperature =", ("T", "T_znd")),
    (r"Detonation velocity =", ("D_km_per_s",)),
    (r"Detonation, ZND Mach number =", ("mach", "mach_znd")),
    (r"Fuel-air equivalence ratio =", ("phi", "Qeff")),
    (r"Product gas: M.W. =", ("M", "v")),
    (r"^ +s =", ("s", "h", "u")),
    (r"Equilibrium, frozen Cp =", ("cp_eq", "cp_frozen")),
    (r"Equilibrium, frozen Cv =", ("cv_eq", "cv_frozen")),
    (r"Equilibrium, frozen Cp/Cv =", ("gamma_eq", "gamma_frozen")),
    (r"Equilibrium, frozen sound speed =", ("a_eq", "a_frozen")),
]


class Report:
    """The printed numbers of the first report: `values` quantity -> text,
    `species` name -> (mole fraction, mass fraction, emission index) texts."""

    def __init__(self, text):
        self.values, self.species = {}, {}
        lines = text.splitlines()
        start = next(i for i, l in enumerate(lines) if l.startswith("OUTPUT:"))
        in_table = False
        for line in lines[start:]:
            if line.startswith("Do you want a hard copy"):
                break
            if line.startswith(" species "):
                in_table = True
                continue
            m = re.match(r"^  (\S+) +(" + NUMBER + r") +(" + NUMBER + r") +(" + NUMBER + r") +(" + NUMBER + r")$",
                         line.rstrip())
            if in_table and m:
                self.species[m.group(1)] = (m.group(3), m.group(4), m.group(5))
                continue
            for label, names in REPORT_LINES:
                if re.search(label, line):
                    numbers = re.findall(NUMBER, line[re.search(label, line).end():])
                    assert len(numbers) >= len(names), line
                    self.values.update(zip(names, numbers))
                    break


def run_program(tmp_path, answers):
    """The interactive program in a folder of its own with the library."""
    work = tmp_path / "session"
    work.mkdir()
    shutil.copy(LIBRARY, work / "VOSKEL.DAT")
    r = subprocess.run([PROGRAM], cwd=work, input="\n".join(answers) + "\n", capture_output=True, text=True,
                       timeout=60)
    assert r.returncode == 0, r.stdout[-3000:] + r.stderr
    return Report(r.stdout)


def printed_like(token, value):
    """`value` (a float of the program) in the layout of the printed `token`:
    the shortest decimal form of the float, rounded half away from zero (the
    report's rounding) to the token's decimals."""
    shortest = decimal.Decimal(str(np.float32(value)))
    m = re.fullmatch(r"-?\d*\.(\d*)(E[+-]\d+)?", token)
    digits = len(m.group(1))
    with decimal.localcontext() as context:
        context.rounding = decimal.ROUND_HALF_UP
        if not m.group(2):
            return format(shortest, f".{digits}f")
        text = format(shortest, f".{digits}E")
    mantissa, exponent = text.split("E")
    return f"{mantissa}E{exponent[0]}{exponent[1:].zfill(2)}"


def batch_arguments(problem="HP", fuel=None, oxidizer=None, ratio=None, ratio_unit="phi", pressure=None,
                    pressure_unit="atm", fuel_temperature=None, air_temperature=None, product_temperature=None,
                    temperature_unit="K", compounds=(), **_):
    """voskel-batch's options for the keyword arguments of a point or sweep."""
    def listed(v):
        return ",".join(repr(float(x)) for x in (v if isinstance(v, (list, tuple, np.ndarray)) else [v]))

    def stream(s):
        return s if isinstance(s, str) else ",".join(f"{n}:{m!r}" for n, m in s.items())

    a = ["--problem", problem, "--ratio-unit", ratio_unit, "--pressure-unit", pressure_unit,
         "--temperature-unit", temperature_unit]
    for option, value in (("--ratio", ratio), ("--pressure", pressure), ("--fuel-temperature", fuel_temperature),
                          ("--air-temperature", air_temperature), ("--product-temperature", product_temperature)):
        if value is not None:
            a += [option, listed(value)]
    if fuel is not None:
        a += ["--fuel", stream(fuel)]
    if oxidizer is not None:
        a += ["--oxidizer", stream(oxidizer)]
    for c in compounds:
        atoms = ",".join(f"{e}={n!r}" for e, n in c.formula.items())
        heat = f":hf={c.hf!r}{c.unit}" if c.hf is not None else f":lhv={c.lhv!r}{c.unit}" if c.lhv is not None else ""
        a += ["--user-compound", f"{c.name}:{atoms}{heat}"]
    return a


def run_batch(cwd, arguments):
    """voskel-batch's CSV table: (header, rows as dicts, exit status)."""
    r = subprocess.run([BATCH, "--library", LIBRARY, "--threads", "1"] + arguments, cwd=cwd, capture_output=True,
                       text=True, timeout=120)
    assert r.returncode in (0, 3), r.stderr
    table = list(csv.reader(io.StringIO(r.stdout)))
    return table[0], [dict(zip(table[0], row)) for row in table[1:]], r.returncode


def same_cell(text, value):
    """A batch cell against the package's value of the same column."""
    if isinstance(value, str):
        return text == value
    if isinstance(value, (float, np.floating)) and np.isnan(value):
        return text == ""
    if isinstance(value, (int, np.integer)) and value == -1:
        return text == ""
    return text != "" and float(text) == float(value)  # the decimal the table prints
