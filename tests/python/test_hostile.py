"""Hostile input to the package and the three programs: malformed libraries
refused by each with their line, a detonation on unconverged equilibria,
the library cache fooled by a file of the same size and time, names that
are no names, and generated arguments that must end in a result or one of
the promised exceptions."""
import math
import os
import random
import subprocess
import warnings

import numpy as np
import pytest

import voskel
from conftest import BATCH, LIBRARY, PROGRAM, equilibrate, sweep


def shipped_lines():
    with open(LIBRARY, newline="") as f:
        return f.read().split("\n")


def entry(lines, name):
    """The index of the header line of a species entry."""
    return next(i for i, l in enumerate(lines) if l[:12].rstrip() == name and l.endswith("1"))


def malformed(kind):
    """The shipped library with one fault; (text, the faulty line's number)."""
    lines = shipped_lines()
    h2o = entry(lines, "H2O")
    if kind == "listed twice":
        co = entry(lines, "CO")
        lines[co + 4:co + 4] = lines[h2o:h2o + 4]  # a second H2O after CO
        return "\n".join(lines), co + 5
    if kind == "negative atoms":
        lines[h2o] = lines[h2o][:31] + " -1" + lines[h2o][34:]  # H2O with O -1
        return "\n".join(lines), h2o + 1
    if kind == "no atoms":
        lines[h2o] = lines[h2o][:24] + " " * 20 + lines[h2o][44:]
        return "\n".join(lines), h2o + 1
    if kind == "reversed range":
        lines[h2o] = lines[h2o][:45] + "  5000.000   200.000" + lines[h2o][65:]
        return "\n".join(lines), h2o + 1
    if kind == "NUL byte":
        lines[h2o + 1] = lines[h2o + 1] + "\0"
        return "\n".join(lines), h2o + 2
    raise AssertionError(kind)


FAULTS = ["listed twice", "negative atoms", "no atoms", "reversed range", "NUL byte"]


@pytest.mark.parametrize("kind", FAULTS)
def test_a_malformed_library_is_refused_by_every_front_end_with_its_line(kind, tmp_path):
    text, line = malformed(kind)
    (tmp_path / "VOSKEL.DAT").write_bytes(text.encode("latin-1"))
    said = f"VOSKEL.DAT line {line}:"
    with pytest.raises(ValueError, match=f"line {line}:"):
        voskel.equilibrate(fuel="CH4", library=str(tmp_path / "VOSKEL.DAT"))
    r = subprocess.run([BATCH, "--fuel", "CH4", "--species", "CO2"], cwd=tmp_path, capture_output=True, timeout=60)
    assert r.returncode == 2 and r.stdout == b""
    err = r.stderr.decode()
    assert err.startswith("voskel-batch: ") and said in err and err.count("\n") == 1, err
    assert "--library" not in err  # none was given
    r = subprocess.run([PROGRAM], cwd=tmp_path, input=b"\n\n0\n\nN\nN\nY\n", capture_output=True, timeout=60)
    assert r.returncode == 1
    assert said.encode() in r.stdout, r.stdout[-300:]
    assert not (tmp_path / "VOSKEL.OUT").exists()


def test_a_nul_byte_in_a_comment_line_is_skipped_only_by_the_interactive_program(tmp_path):
    lines = shipped_lines()
    lines.insert(1, "! a comment \0 with a NUL")
    (tmp_path / "VOSKEL.DAT").write_bytes("\n".join(lines).encode())
    with pytest.raises(ValueError, match="line 2: column 13 holds a NUL character"):
        voskel.species(library=str(tmp_path / "VOSKEL.DAT"))
    r = subprocess.run([BATCH, "--fuel", "CH4", "--species", "CO2"], cwd=tmp_path, capture_output=True, timeout=60)
    assert r.returncode == 2 and b"VOSKEL.DAT line 2: column 13 holds a NUL" in r.stderr
    r = subprocess.run([PROGRAM], cwd=tmp_path, input=b"\n\n0\n\nN\nN\nY\n", capture_output=True, timeout=60)
    assert r.returncode == 0
    assert b"Adiabatic product temperature =  2420.41 Kelvin" in r.stdout


def test_a_detonation_on_equilibria_that_did_not_converge_is_not_converged(library):
    with pytest.warns(voskel.NotConvergedWarning, match="NOT CONVERGED"):
        r = equilibrate(problem="CJ", air_temperature=1e9, ratio=2.4, library=library)
    assert r.status == "not-converged"
    t = sweep(problem="CJ", air_temperature=[300.0, 1e9], ratio=2.4, library=library, threads=1)
    assert list(t["status"]) == ["converged", "not-converged"]


def test_the_library_cache_sees_a_changed_file_of_the_same_size_and_time(tmp_path, library):
    lines = shipped_lines()
    co2 = entry(lines, "CO2")
    # A copy whose CO2 enthalpy constant (upper fit, a6) differs in one
    # digit: same size.
    changed = list(lines)
    line = changed[co2 + 2]
    changed[co2 + 2] = line[:1] + ("5" if line[1] != "5" else "6") + line[2:]
    path = tmp_path / "VOSKEL.DAT"
    path.write_text("\n".join(lines))
    stamp = os.stat(path)
    before = equilibrate(library=str(path)).T

    # Rewritten in place (same inode), its time set back: the change time moved.
    with open(path, "r+") as f:
        f.write("\n".join(changed))
    os.utime(path, ns=(stamp.st_atime_ns, stamp.st_mtime_ns))
    assert os.stat(path).st_size == stamp.st_size
    in_place = equilibrate(library=str(path)).T
    assert in_place != before

    # Another file renamed over it (another inode), size and time the same.
    other = tmp_path / "other.dat"
    other.write_text("\n".join(lines))
    os.utime(other, ns=(stamp.st_atime_ns, os.stat(path).st_mtime_ns))
    os.replace(other, path)
    assert equilibrate(library=str(path)).T == before


@pytest.mark.parametrize("call, said", [
    (lambda: voskel.equilibrate(fuel=[("CH4", 1), ("CH4", 1)]), "'CH4' is listed twice"),
    (lambda: voskel.equilibrate(fuel="CH4", oxidizer=[("O2", 1), ("N2", 3.76), ("O2", 1)]), "'O2' is listed twice"),
    (lambda: voskel.Compound("A,B", {"C": 1}, hf=0.0), "holds a character a name cannot"),
    (lambda: voskel.Compound("X\nY", {"C": 1}, hf=0.0), "holds a character a name cannot"),
    (lambda: voskel.Compound("X:Y", {"C": 1}, hf=0.0), "holds a character a name cannot"),
    (lambda: voskel.equilibrate(fuel="CH\u00e94"), "holds a character a name cannot"),
    (lambda: voskel.equilibrate(fuel={"H2\r": 1}), "holds a character a name cannot"),
    (lambda: voskel.equilibrate(fuel="CH4", ratio=10 ** 400), "beyond the range"),
    (lambda: voskel.equilibrate(fuel="CH4", library="VOSKEL.DAT\0junk"), "NUL"),
])
def test_names_that_are_no_names_and_numbers_beyond_range_are_value_errors(call, said):
    with pytest.raises(ValueError, match=said):
        call()


# Values a generated argument is drawn from: every type the arguments take,
# and others they do not.
ODD_VALUES = [
    None, True, 0, -1, 1, 3, 2 ** 31, 2 ** 64, 10 ** 400, -10 ** 400, 0.0, -0.0, 1e-320, 5e-324, 1e38, 3.5e38,
    1e300, -1e300, math.inf, -math.inf, math.nan, np.float32(0.85), np.float64(math.nan), np.int64(5),
    np.array([1.0, 2.0]), np.array([[1.0]]), np.array([]), np.array(["a"]), np.array([math.nan]),
    "", " ", "HP", "CJ", "tp", "air", "H2", "CO2", "CH4", "X" * 13, "X" * 100000, "\0", "\n", "a,b", "é", "\ud800",
    "phi", "atm", "K", "kJ/kg", [], [1.0], [0.5, 1.0], [math.nan], ["1"], [[1.0]], list(range(100001)), (1, 2),
    {}, {"H2": 1}, {"H2": -1}, {"H2": math.nan}, {"H2": "1"}, {1: 1}, {"XX": 1}, {"CH4": 1, "ch4": 1},
    [("H2", 1), ("CO", 2)], [("H2",)], [("H2", 1, 2)], [["O2", 1]], object(), b"H2", bytearray(b"x"), 1j,
    range(3), range(0), slice(1), "/dev/zero", "/", "/nonexistent/VOSKEL.DAT",
]
ARGUMENTS = ["problem", "fuel", "oxidizer", "ratio", "ratio_unit", "pressure", "pressure_unit", "fuel_temperature",
             "air_temperature", "product_temperature", "temperature_unit", "compounds", "library"]


def generated(rng):
    """One to three arguments set to generated values (a compound now and then)."""
    kwargs = {}
    for name in rng.sample(ARGUMENTS, rng.randint(1, 3)):
        if name == "compounds" and rng.random() < 0.5:
            try:
                kwargs[name] = [voskel.Compound(rng.choice(["Q1", "H2", "A,B", "Q" * 13]),
                                                rng.choice([{"C": 1, "H": 4}, {"C": -1}, {"ZZ": 1}, {"C": math.inf}]),
                                                hf=rng.choice([0.0, -1e38, None]))]
            except (TypeError, ValueError):
                kwargs[name] = [object()]
        else:
            kwargs[name] = rng.choice(ODD_VALUES)
    return kwargs


@pytest.mark.parametrize("seed", range(6))
def test_generated_arguments_give_a_result_or_a_promised_exception(seed, library, tmp_path, monkeypatch):
    """Each call returns, or raises TypeError, ValueError or voskel.Error:
    never another exception, a crash (the test process would die) or a hang
    (the test's time limit)."""
    monkeypatch.chdir(tmp_path)  # no library in the folder but the one named
    rng = random.Random(seed)
    outcomes = {"result": 0, "refused": 0}
    for _ in range(60):
        kwargs = generated(rng)
        kwargs.setdefault("library", library)
        kwargs.setdefault("fuel", {"H2": 1, "CO": 2})  # the one argument without a default
        call = rng.choice([voskel.equilibrate, voskel.sweep])
        if call is voskel.sweep:
            kwargs["threads"] = rng.choice([1, 2, None, 0, 1025, 1.5, "2", True])
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", voskel.NotConvergedWarning)
            try:
                result = call(**kwargs)
            except (TypeError, ValueError, voskel.Error):
                outcomes["refused"] += 1
                continue
        outcomes["result"] += 1
        if call is voskel.equilibrate:
            assert result.status in ("converged", "not-converged")
            for name in ("T", "P", "M", "cp_eq"):
                v = getattr(result, name)
                assert v is None or math.isfinite(v), (kwargs, name, v)
        else:
            assert len(result["status"]) == len(result["T_K"])
    assert outcomes["refused"] > 0
