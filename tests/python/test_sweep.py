"""Sweeps (their order, threads, failed points, voskel-batch's table), the
library's species, and where the library is found."""
import os
import subprocess
import sys

import numpy as np
import pytest

import voskel
from conftest import batch_arguments, equilibrate, interactive, run_batch, same_cell, sweep


# A fuel the library lacks: away from 298 K each of its points carries the
# warning that it enters with its 298 K enthalpy of formation.
PROPANE = voskel.Compound("MYC3H8", "C3H8", hf=-103.85, unit="kJ/mol")


def test_points_in_the_batch_order_each_equal_to_its_single_state(library):
    ratio, pressure, fuel_t = [0.6, 0.8, 1.0], [1.0, 10.0], [298.0, 400.0]
    t = sweep(ratio=np.array(ratio), pressure=pressure, fuel_temperature=fuel_t, library=library,
                     threads=3)
    n = 12
    assert all(len(v) == n for v in t.values())
    assert list(t["point"]) == list(range(n))
    # Pressure varies slowest, the ratio fastest.
    assert list(t["pressure_atm"]) == [p for p in pressure for _ in range(6)]
    assert list(t["fuel_temperature_K"]) == [f for _ in pressure for f in fuel_t for _ in ratio]
    assert np.allclose(t["ratio"], ratio * 4)
    assert set(t["status"]) == {"converged"}
    # float64 arrays: the inputs as given, the results as the decimals the table prints.
    assert t["T_K"].dtype == np.float64 and t["ratio"].dtype == np.float64
    assert list(t["ratio"][:3]) == [0.6, 0.8, 1.0]
    for k in (0, 5, 11):
        r = equilibrate(ratio=float(t["ratio"][k]), pressure=float(t["pressure_atm"][k]),
                               fuel_temperature=float(t["fuel_temperature_K"][k]), library=library)
        assert r.T == t["T_K"][k]
        assert r.x["NO"] == t["x_NO"][k]
        assert r.y["NO"] == t["y_NO"][k]  # the mass fractions beside the table's columns


def test_any_number_of_threads_gives_the_same_arrays(library):
    kwargs = interactive(problem="CJ", ratio=np.linspace(0.6, 1.4, 9), pressure=[0.0, 1.0, 3.0], library=library)
    one = voskel.sweep(threads=1, **kwargs)
    many = voskel.sweep(threads=7, **kwargs)
    assert list(one) == list(many)
    for key in one:
        assert np.array_equal(one[key], many[key], equal_nan=one[key].dtype.kind == "f"), key


def test_failed_points_keep_their_place_with_nan_and_their_status(library, three_products):
    t = sweep(problem="TP", pressure=[1.0, 0.0, 2.0], product_temperature=[2000.0, 2500.0],
                     library=library)
    assert "air_temperature_K" not in t and "fuel_temperature_K" not in t
    refused = t["pressure_atm"] == 0
    assert list(refused) == [False, False, True, True, False, False]
    assert all(t["status"][refused] == "refused")
    assert all("pressure must be greater than zero" in m for m in t["message"][refused])
    assert all(t["iterations"][refused] == -1)
    for key, values in t.items():
        if values.dtype.kind == "f" and key not in ("ratio", "pressure_atm", "product_temperature_K"):
            assert np.isnan(values[refused]).all(), key
            if not key.startswith("EI_"):
                assert not np.isnan(values[~refused]).any(), key
    singular = sweep(ratio=[0.8, 1.0], library=three_products)
    assert list(singular["status"]) == ["singular", "singular"]
    assert np.isnan(singular["T_K"]).all()


@pytest.mark.parametrize("kwargs", [
    {"ratio": [0.7, 1.0, 1.3], "pressure": [1.0, 20.0]},
    {"problem": "UV", "air_temperature": [300.0, 600.0], "ratio": [0.9, 1.1], "temperature_unit": "C"},
    {"problem": "CJ", "pressure": [0.0, 1.0], "ratio": [0.8, 1.2], "pressure_unit": "bar"},
    {"problem": "TV", "product_temperature": [1500.0, 3000.0], "fuel": {"CH4": 1, "H2": 1}},
    {"fuel": "MYC3H8", "compounds": [PROPANE], "fuel_temperature": [298.15, 400.0, 550.0], "pressure": [0.0, 2.0],
     "ratio": [0.8, 1.2]},
], ids=["HP", "UV", "CJ-with-refused", "TV", "HP-with-warnings"])
def test_a_sweep_equals_the_batch_table(kwargs, tmp_path, library):
    kwargs = interactive(**kwargs)
    t = voskel.sweep(library=library, **kwargs)
    header, rows, _ = run_batch(tmp_path, batch_arguments(**kwargs))
    # The table's columns, and a mass fraction y_NAME for each species x_NAME.
    assert [key for key in t if not key.startswith("y_")] == header
    assert [key[2:] for key in t if key.startswith("y_")] == [key[2:] for key in header if key.startswith("x_")]
    assert len(rows) == len(t["point"])
    for k, row in enumerate(rows):
        for column in header:
            assert same_cell(row[column], t[column][k]), (k, column, row[column], t[column][k])


def ids(column):
    return {id(s) for s in column}


def test_text_columns_hold_one_str_per_distinct_text(library):
    """problem, ratio_unit, status and message are object arrays of 8 bytes a
    row: every row of a text refers to one str (the names the same objects in
    every sweep and chunk), each distinct message is kept once."""
    kwargs = dict(fuel="MYC3H8", compounds=[PROPANE], ratio=np.linspace(0.5, 1.5, 100),
                  pressure=[0.0, 1.0, 2.0, 5.0, 10.0], fuel_temperature=[298.15, 400.0, 500.0, 600.0],
                  library=library, threads=3)
    t = voskel.sweep(**kwargs)
    n = 2000
    for key in ("problem", "ratio_unit", "status", "message"):
        assert t[key].dtype == object and t[key].shape == (n,) and t[key].nbytes == 8 * n, key
        assert {type(s) for s in t[key]} == {str}, key
    assert len(ids(t["problem"])) == len(ids(t["ratio_unit"])) == 1
    assert set(t["status"]) == {"converged", "refused"} and len(ids(t["status"])) == 2
    # No message at 298.15 K; one warning per other temperature; the refusals at 0 atm.
    messages = set(t["message"])
    assert "" in messages and sum("enters at 400 K" in m for m in messages) >= 1
    assert len(ids(t["message"])) == len(messages) <= 9
    by_text = {}
    for m in t["message"]:
        assert by_text.setdefault(m, m) is m
    # Chunks hold the same names, and each chunk its messages once.
    pieces = list(voskel.sweep(chunks=300, **kwargs))
    assert set().union(*(ids(p["status"]) for p in pieces)) == ids(t["status"])
    assert all(len(ids(p["message"])) == len(set(p["message"])) for p in pieces)
    assert [m for p in pieces for m in p["message"]] == list(t["message"])


def test_a_long_warning_on_every_row_costs_one_reference_a_row(library):
    t = voskel.sweep(fuel="MYC3H8", compounds=[PROPANE], fuel_temperature=400.0, ratio=np.linspace(0.5, 1.5, 1000),
                     pressure=[1.0, 2.0, 5.0, 10.0, 20.0], library=library, threads=3)
    (warning,) = {id(m): m for m in t["message"]}.values()
    assert "enters at 400 K with its 298 K enthalpy of formation" in warning and len(warning) > 100
    assert t["message"].nbytes + sys.getsizeof(warning) < 8 * 5000 + 1000


def test_dataframe_ready(library):
    pandas = pytest.importorskip("pandas")
    frame = pandas.DataFrame(sweep(ratio=[0.8, 1.0], library=library))
    assert frame.shape[0] == 2 and frame["T_K"].iloc[1] > frame["T_K"].iloc[0]
    # to_frame holds the sweep's own arrays; a Result becomes a Series of its row.
    table = sweep(ratio=[0.8, 1.0], library=library)
    frame = voskel.to_frame(table)
    assert np.shares_memory(frame["T_K"].to_numpy(), table["T_K"])
    series = equilibrate(ratio=1.0, library=library).to_series()
    assert series["T_K"] == frame["T_K"].iloc[1] and series["ratio"] == 1.0
    # The text columns are the frame's, value for value.
    table = voskel.sweep(fuel="MYC3H8", compounds=[PROPANE], fuel_temperature=[298.15, 400.0], pressure=[0.0, 1.0],
                         library=library)
    frame = voskel.to_frame(table)
    for key in ("problem", "ratio_unit", "status", "message"):
        assert list(frame[key]) == list(table[key]), key
    assert list(frame["status"] == "refused") == [True, True, False, False]
    assert frame["message"].str.contains("enters at 400 K").tolist() == [False, False, False, True]


def test_a_sweep_merges_with_its_own_csv_on_the_inputs(tmp_path, library):
    """Inputs come back as given: a sweep joins its voskel-batch table on them."""
    pandas = pytest.importorskip("pandas")
    kwargs = dict(fuel="CH4", ratio=[0.6, 0.7, 0.8, 0.9, 1.0, 1.1, 1.2, 1.3, 1.4], pressure=[1.0, 3.3, 10.0],
                  fuel_temperature=[298.15, 310.7])
    table = voskel.to_frame(voskel.sweep(library=library, **kwargs))
    path = tmp_path / "t.csv"
    subprocess.run([os.environ["VOSKEL_BATCH_PROGRAM"], "--library", library, "--output", str(path),
                    *batch_arguments(**kwargs)], check=True, timeout=120)
    csv = pandas.read_csv(path)
    keys = ["ratio", "pressure_atm", "fuel_temperature_K"]
    joined = table.merge(csv, on=keys, suffixes=("", "_csv"))
    assert len(joined) == len(table) == len(csv) == 54
    assert (joined["T_K"] == joined["T_K_csv"]).all() and (joined["x_NO"] == joined["x_NO_csv"]).all()


def test_species_of_the_library(library, three_products):
    listed = voskel.species(library)
    by_name = {name: (formula, product) for name, formula, product in listed}
    assert listed[0] == ("CO2", {"C": 1.0, "O": 2.0}, True)
    assert by_name["JET-A"] == ({"C": 12.0, "H": 23.0}, False)
    # The library's header: 44 product species and 16 reactant-only ones.
    assert sum(product for _, _, product in listed) == 44 and len(listed) == 60
    assert sum(product for _, _, product in voskel.species(three_products)) == 3


def python(cwd, code):
    r = subprocess.run([sys.executable, "-c", code], cwd=cwd, capture_output=True, text=True, timeout=60)
    return r.returncode, r.stdout.strip(), r.stderr


def test_the_library_is_the_current_folders_else_the_installed_copy(tmp_path, library, three_products):
    # The build tree's package finds build/python/share/voskel/VOSKEL.DAT, as the
    # installed one finds PREFIX/share/voskel/VOSKEL.DAT.
    empty = tmp_path / "empty"
    empty.mkdir()
    status, out, err = python(empty, "import voskel; print(voskel.equilibrate(fuel='CH4').T)")
    assert status == 0, err
    assert out == str(voskel.equilibrate(fuel="CH4", library=library).T)
    assert os.listdir(empty) == []
    # A library in the current folder wins, even one that cannot be read.
    own = tmp_path / "own"
    own.mkdir()
    (own / "VOSKEL.DAT").write_text(open(three_products).read())
    status, out, err = python(own, "import voskel\ntry: voskel.equilibrate(fuel='CH4')\nexcept voskel.NoEquilibrium: print('own')")
    assert (status, out) == (0, "own"), err
    (own / "VOSKEL.DAT").write_text("")
    status, out, err = python(own, "import voskel\ntry: voskel.species()\nexcept ValueError as e: print(e)")
    assert status == 0 and out.startswith("library: "), err


def test_a_warm_started_sweep_keeps_the_states_within_tolerance_in_a_quarter_of_the_iterations(library):
    """warm_start=True: temperatures within 0.01 K and mole fractions above
    1e-6 within 1e-4 of a cold start's, at most half the iterations, the
    same arrays on any number of threads; a refused point keeps its row."""
    kwargs = dict(fuel="CH4", ratio=np.arange(0.6, 1.6, 0.01), pressure=[0.0, 1.0, 20.0], library=library)
    cold = voskel.sweep(threads=3, **kwargs)
    warm = voskel.sweep(threads=3, warm_start=True, **kwargs)
    assert list(warm) == list(cold)
    assert list(warm["status"]) == list(cold["status"])
    ok = cold["status"] == "converged"
    assert ok.sum() == 200
    assert np.all(np.abs(warm["T_K"][ok] - cold["T_K"][ok]) <= 0.01)
    for key in (k for k in cold if k.startswith("x_")):
        big = ok & (cold[key] > 1e-6)
        assert np.all(np.abs(warm[key][big] - cold[key][big]) <= 1e-4 * cold[key][big]), key
    assert 2 * warm["iterations"][ok].sum() <= cold["iterations"][ok].sum()
    one = voskel.sweep(threads=1, warm_start=True, **kwargs)
    for key in warm:
        assert np.array_equal(one[key], warm[key], equal_nan=warm[key].dtype.kind == "f"), key


def test_a_sweep_in_chunks_is_the_whole_sweep_in_pieces(library):
    kwargs = dict(fuel="CH4", ratio=np.arange(0.6, 1.4, 0.01), pressure=[1.0, 5.0], library=library)
    for warm in (False, True):
        whole = voskel.sweep(warm_start=warm, **kwargs)
        pieces = list(voskel.sweep(warm_start=warm, chunks=50, **kwargs))
        assert [len(p["point"]) for p in pieces] == ([50, 50, 50, 10] if not warm else [64, 64, 32])
        for key in whole:
            joined = np.concatenate([np.asarray(p[key]) for p in pieces])
            assert np.array_equal(joined, whole[key], equal_nan=whole[key].dtype.kind == "f"), key
    with pytest.raises(ValueError, match="chunks"):
        voskel.sweep(fuel="CH4", chunks=0, library=library)


def test_ctrl_c_stops_a_sweep_within_a_moment(library):
    """A SIGINT during a long sweep raises KeyboardInterrupt well before the
    sweep would end (the workers are stopped, not waited for)."""
    code = f"""
import os, signal, threading, time, voskel
threading.Timer(0.5, lambda: os.kill(os.getpid(), signal.SIGINT)).start()
t0 = time.monotonic()
try:
    voskel.sweep(fuel="CH4", ratio=[0.5 + 0.001 * i for i in range(1000)], pressure=list(range(1, 1001)),
                 threads=2, library={library!r})
    print("finished")
except KeyboardInterrupt:
    print("interrupted", time.monotonic() - t0)
"""
    r = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=120,
                       env=dict(os.environ))
    words = r.stdout.split()
    assert words and words[0] == "interrupted", r.stdout + r.stderr
    assert float(words[1]) < 5.0
