"""DET and SHOCK from Python: the same rows as voskel-batch, the wave
arguments and their refusals, and sweeps over overdrive and shock lists."""
import math

import numpy as np
import pytest

import voskel
from conftest import equilibrate, run_batch, same_cell


def test_det_and_shock_states_are_the_batch_rows(library, tmp_path):
    det = voskel.equilibrate(problem="DET", fuel="H2", oxidizer={"O2": 1}, ratio=1.0, pressure=1.0,
                             pressure_unit="bar", air_temperature=298.15, library=library)
    assert det.status == "converged"
    assert det.D == pytest.approx(2835.53, rel=1e-3)
    assert det.P == pytest.approx(18.7688, rel=1e-3)
    assert det.gamma_s == pytest.approx(1.1288, abs=2e-4)
    assert det.gamma_s != det.gamma_eq  # the isentropic exponent, not cp/cv
    assert det.u2 == pytest.approx(det.a_eq, rel=1e-4)
    assert det.rho == pytest.approx(1.0 / det.v, rel=1e-6)
    assert det.P_reflected > 2 * det.P and det.mach_znd < 1
    header, rows, _ = run_batch(tmp_path, ["--problem", "DET", "--fuel", "H2:1", "--oxidizer", "O2:1", "--ratio", "1",
                                           "--pressure", "1", "--pressure-unit", "bar", "--air-temperature", "298.15"])
    for key, value in det.as_dict().items():
        assert same_cell(rows[0][key], value), key

    shock = voskel.equilibrate(problem="SHOCK", fuel=None, oxidizer="air", pressure=1.0, pressure_unit="bar",
                               air_temperature=300.0, shock_mach=4, library=library)
    assert shock.P == pytest.approx(18.813, rel=1e-3)
    assert shock.u_reflected == pytest.approx(442.7, rel=1e-3)
    assert shock.phi is None and shock.mach_znd is None
    _, rows, _ = run_batch(tmp_path, ["--problem", "SHOCK", "--fuel", "none", "--oxidizer", "air", "--pressure", "1",
                                      "--pressure-unit", "bar", "--air-temperature", "300", "--shock-mach", "4"])
    for key, value in shock.as_dict().items():
        assert same_cell(rows[0][key], value), key


def test_sweeps_over_the_wave_lists(library):
    t = voskel.sweep(problem="SHOCK", fuel=None, oxidizer={"AR": 1}, pressure=[1.0, 2.0], air_temperature=300.0,
                     shock_speed=np.array([200.0, 700.0, 1000.0]), shock_chemistry="frozen", library=library,
                     threads=2)
    assert list(t["shock_speed_m_per_s"]) == [200.0, 700.0, 1000.0] * 2
    assert list(t["status"]) == ["refused", "converged", "converged"] * 2
    assert "322.6 m/s" in t["message"][0]
    assert math.isnan(t["T_K"][0])
    # Frozen argon: the ideal monatomic shock, p2/p1 independent of p1.
    assert t["P_atm"][4] / 2 == pytest.approx(t["P_atm"][1], rel=1e-5)
    d = voskel.sweep(problem="DET", fuel="CH4", ratio=[0.9, 1.1], overdrive=[1, 1.25], library=library)
    assert list(d["overdrive"]) == [1, 1.25, 1, 1.25]
    assert d["D_m_per_s"][1] == pytest.approx(1.25 * d["D_m_per_s"][0], rel=1e-5)
    assert (d["P_atm"][1::2] > d["P_atm"][0::2]).all()



def test_a_split_wave_sweep_joins_into_the_whole(library):
    """The tasks of a sweep split over processes take the wave list too: their
    rows are the whole sweep's, the wave list varying fastest, its values the
    float64 numbers given."""
    arguments = dict(problem="DET", fuel="H2", oxidizer={"O2": 1}, ratio=[0.8, 1.0], overdrive=[1.0, 1.1, 1.3],
                     pressure=1.0, air_temperature=300.0, library=library)
    whole = voskel.sweep(threads=1, **arguments)
    assert voskel._sweep_size(**arguments) == 6
    assert list(whole["overdrive"]) == [1.0, 1.1, 1.3] * 2
    assert list(whole["ratio"]) == [0.8] * 3 + [1.0] * 3
    parts = [voskel._sweep_range(first, first + 4, threads=1, **arguments) for first in (0, 4)]
    for key in ("point", "overdrive", "ratio", "D_m_per_s", "P_atm", "T_reflected_K"):
        assert list(np.concatenate([part[key] for part in parts])) == list(whole[key]), key

@pytest.mark.parametrize("kwargs, error, words", [
    (dict(problem="SHOCK"), ValueError, "shock_speed"),
    (dict(problem="SHOCK", shock_speed=1000, shock_mach=3), ValueError, "excludes shock_mach"),
    (dict(problem="SHOCK", shock_mach=3, shock_chemistry="ideal"), ValueError, "shock_chemistry"),
    (dict(problem="SHOCK", fuel=None, shock_mach=3, ratio=1.0), ValueError, "ratio"),
    (dict(problem="DET", shock_mach=3), ValueError, "shock_mach"),
    (dict(problem="CJ", overdrive=1.2), ValueError, "overdrive"),
    (dict(problem="HP", shock_chemistry="frozen"), ValueError, "shock_chemistry"),
    (dict(problem="DET", overdrive=[1, 2]), TypeError, "overdrive"),
    (dict(problem="SHOCK", shock_mach="3"), TypeError, "shock_mach"),
])
def test_bad_wave_arguments_name_the_argument(library, kwargs, error, words):
    with pytest.raises(error, match=words):
        equilibrate(library=library, **kwargs)  # over the dialogue's default problem


def test_impossible_waves_are_refused(library):
    with pytest.raises(voskel.Refused, match="below 1"):
        equilibrate(problem="DET", overdrive=0.99, library=library)
    with pytest.raises(voskel.Refused, match="frozen sound speed of the gas ahead"):
        equilibrate(problem="SHOCK", shock_mach=0.9, library=library)
