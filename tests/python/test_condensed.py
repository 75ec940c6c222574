"""Condensed products from Python: condensed=True puts graphite and water in
the equilibrium, with the batch program's numbers; without it the gas-phase
state carries the warning; what cannot be computed raises as promised."""
import csv
import io
import subprocess

import numpy as np
import pytest

import voskel
from conftest import BATCH

C2H2_AIR = dict(fuel={"C2H2": 1}, pressure=1.0, pressure_unit="atm", fuel_temperature=298.15,
                air_temperature=298.15)
WARNING = "WARNING: C(gr) WOULD CONDENSE AT THIS STATE; THE GAS-PHASE RESULT IS NOT THE FULL EQUILIBRIUM"


def test_graphite_in_the_equilibrium_and_the_warning_without_it(library):
    gas = voskel.equilibrate(ratio=3.0, library=library, **C2H2_AIR)
    assert gas.warnings == [WARNING]
    assert "C(gr)" not in gas.x and gas.MW is None
    full = voskel.equilibrate(ratio=3.0, condensed=True, library=library, **C2H2_AIR)
    assert full.status == "converged" and full.warnings == []
    assert full.T == pytest.approx(2285.1, abs=2.0)
    assert full.x["C(gr)"] == pytest.approx(0.04139, rel=0.01)
    assert full.y["C(gr)"] > 0 and full.ei["C(gr)"] > 0
    assert full.MW == pytest.approx(full.M * (1 - full.x["C(gr)"]), rel=1e-5)
    assert sum(full.x.values()) == pytest.approx(1.0, abs=1e-5)
    assert sum(full.y.values()) == pytest.approx(1.0, abs=1e-5)
    row = full.as_dict()
    assert row["MW"] == pytest.approx(full.MW) and row["x_C(gr)"] == pytest.approx(full.x["C(gr)"])


def test_sweep_matches_voskel_batch(library):
    t = voskel.sweep(ratio=[1.0, 3.0, 5.0], condensed=True, library=library, **C2H2_AIR)
    assert list(t["status"]) == ["converged"] * 3
    assert t["x_C(gr)"][0] == 0 and t["x_C(gr)"][2] > t["x_C(gr)"][1] > 0
    assert t["MW"][0] == t["M"][0]
    out = subprocess.run([BATCH, "--library", library, "--condensed", "--fuel", "C2H2:1", "--pressure", "1",
                          "--fuel-temperature", "298.15", "--air-temperature", "298.15", "--ratio", "1,3,5"],
                         check=True, capture_output=True, text=True).stdout
    rows = list(csv.DictReader(io.StringIO(out)))
    for key in ("T_K", "M", "MW", "Cp_eq", "a_eq_m_per_s", "x_C(gr)", "EI_C(gr)"):
        assert np.array_equal(np.asarray(t[key], dtype=np.float32),
                              np.array([float(r[key]) for r in rows], dtype=np.float32)), key


def test_no_gas_left_and_a_wave_are_refused(library):
    with pytest.raises(voskel.Refused) as caught:
        voskel.equilibrate(problem="TP", fuel="H2", oxidizer="O2", ratio=1.0, pressure=1.0,
                           product_temperature=320.0, condensed=True, library=library)
    assert "no gas phase remains" in str(caught.value)
    with pytest.raises(ValueError, match="condensed"):
        voskel.equilibrate(problem="CJ", condensed=True, library=library)
    with pytest.raises(TypeError, match="condensed"):
        voskel.equilibrate(condensed="yes", library=library)
