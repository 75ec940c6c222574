"""Sweeps (their order, threads, failed points, voskel-batch's table), the
library's species, and where the library is found."""
import os
import subprocess
import sys

import numpy as np
import pytest

import voskel
from conftest import batch_arguments, run_batch, same_cell


def test_points_in_the_batch_order_each_equal_to_its_single_state(library):
    ratio, pressure, fuel_t = [0.6, 0.8, 1.0], [1.0, 10.0], [298.0, 400.0]
    t = voskel.sweep(ratio=np.array(ratio), pressure=pressure, fuel_temperature=fuel_t, library=library,
                     threads=3)
    n = 12
    assert all(len(v) == n for v in t.values())
    assert list(t["point"]) == list(range(n))
    # Pressure varies slowest, the ratio fastest.
    assert list(t["pressure_atm"]) == [p for p in pressure for _ in range(6)]
    assert list(t["fuel_temperature_K"]) == [f for _ in pressure for f in fuel_t for _ in ratio]
    assert np.allclose(t["ratio"], ratio * 4)
    assert set(t["status"]) == {"converged"}
    assert t["T_K"].dtype == np.float32
    for k in (0, 5, 11):
        r = voskel.equilibrate(ratio=float(t["ratio"][k]), pressure=float(t["pressure_atm"][k]),
                               fuel_temperature=float(t["fuel_temperature_K"][k]), library=library)
        assert r.T == float(str(t["T_K"][k]))
        assert r.x["NO"] == float(str(t["x_NO"][k]))


def test_any_number_of_threads_gives_the_same_arrays(library):
    kwargs = dict(problem="CJ", ratio=np.linspace(0.6, 1.4, 9), pressure=[0.0, 1.0, 3.0], library=library)
    one = voskel.sweep(threads=1, **kwargs)
    many = voskel.sweep(threads=7, **kwargs)
    assert list(one) == list(many)
    for key in one:
        assert np.array_equal(one[key], many[key], equal_nan=one[key].dtype.kind == "f"), key


def test_failed_points_keep_their_place_with_nan_and_their_status(library, three_products):
    t = voskel.sweep(problem="TP", pressure=[1.0, 0.0, 2.0], product_temperature=[2000.0, 2500.0],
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
    singular = voskel.sweep(ratio=[0.8, 1.0], library=three_products)
    assert list(singular["status"]) == ["singular", "singular"]
    assert np.isnan(singular["T_K"]).all()


@pytest.mark.parametrize("kwargs", [
    {"ratio": [0.7, 1.0, 1.3], "pressure": [1.0, 20.0]},
    {"problem": "UV", "air_temperature": [300.0, 600.0], "ratio": [0.9, 1.1], "temperature_unit": "C"},
    {"problem": "CJ", "pressure": [0.0, 1.0], "ratio": [0.8, 1.2], "pressure_unit": "bar"},
    {"problem": "TV", "product_temperature": [1500.0, 3000.0], "fuel": {"CH4": 1, "H2": 1}},
], ids=["HP", "UV", "CJ-with-refused", "TV"])
def test_a_sweep_equals_the_batch_table(kwargs, tmp_path, library):
    t = voskel.sweep(library=library, **kwargs)
    header, rows, _ = run_batch(tmp_path, batch_arguments(**kwargs))
    assert list(t) == header
    assert len(rows) == len(t["point"])
    for k, row in enumerate(rows):
        for column in header:
            assert same_cell(row[column], t[column][k]), (k, column, row[column], t[column][k])


def test_dataframe_ready(library):
    pandas = pytest.importorskip("pandas")
    frame = pandas.DataFrame(voskel.sweep(ratio=[0.8, 1.0], library=library))
    assert frame.shape[0] == 2 and frame["T_K"].iloc[1] > frame["T_K"].iloc[0]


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
    status, out, err = python(empty, "import voskel; print(voskel.equilibrate().T)")
    assert status == 0, err
    assert out == str(voskel.equilibrate(library=library).T)
    assert os.listdir(empty) == []
    # A library in the current folder wins, even one that cannot be read.
    own = tmp_path / "own"
    own.mkdir()
    (own / "VOSKEL.DAT").write_text(open(three_products).read())
    status, out, err = python(own, "import voskel\ntry: voskel.equilibrate()\nexcept voskel.NoEquilibrium: print('own')")
    assert (status, out) == (0, "own"), err
    (own / "VOSKEL.DAT").write_text("")
    status, out, err = python(own, "import voskel\ntry: voskel.species()\nexcept ValueError as e: print(e)")
    assert status == 0 and out.startswith("library: "), err
