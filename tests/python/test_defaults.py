"""The module's defaults: the fuel stated, 1 atm, reactants at 298.15 K and
phi 1, each a physical value in the unit chosen, as voskel-batch has them."""
import pytest

import voskel
from conftest import batch_arguments, run_batch, same_cell


def test_one_atmosphere_and_298_k_in_every_unit(library):
    base = voskel.equilibrate(fuel="CH4", library=library)
    row = base.as_dict()
    assert (row["ratio"], row["pressure_atm"], row["fuel_temperature_K"], row["air_temperature_K"]) == \
        (1.0, 1.0, 298.15, 298.15)
    assert base.P == 1.0 and base.phi == pytest.approx(1.0, abs=1e-6)
    assert base.T == pytest.approx(2224.0, abs=3.0)  # methane-air at 1 atm and 298 K
    for units, pressure, temperature in [
        ({"temperature_unit": "C"}, ("pressure_atm", 1.0), ("air_temperature_C", 25.0)),
        ({"temperature_unit": "F", "pressure_unit": "psi"}, ("pressure_psi", 14.6959), ("air_temperature_F", 77.0)),
        ({"temperature_unit": "R", "pressure_unit": "kPa"}, ("pressure_kPa", 101.325), ("fuel_temperature_R", 536.67)),
        ({"pressure_unit": "bar"}, ("pressure_bar", 1.01325), ("fuel_temperature_K", 298.15)),
    ]:
        r = voskel.equilibrate(fuel="CH4", library=library, **units)
        row = r.as_dict()
        assert row[pressure[0]] == pressure[1] and row[temperature[0]] == temperature[1], units
        assert r.h == pytest.approx(base.h, abs=0.05) and r.x["CO2"] == pytest.approx(base.x["CO2"], abs=1e-6)
    t = voskel.sweep(fuel="CH4", temperature_unit="C", library=library)
    assert list(t["air_temperature_C"]) == [25.0] and list(t["pressure_atm"]) == [1.0]


@pytest.mark.parametrize("unit, value", [("air-fuel-mass", 17.12), ("fuel-air-mass", 1 / 17.12),
                                         ("air-fuel-mole", 9.52), ("fuel-air-mole", 1 / 9.52)])
def test_the_default_ratio_is_the_stoichiometric_one_in_its_unit(unit, value, tmp_path, library):
    r = voskel.equilibrate(fuel="CH4", ratio_unit=unit, library=library)
    row = r.as_dict()
    assert row["ratio"] == pytest.approx(value, rel=0.002)
    assert r.phi == pytest.approx(1.0, abs=1e-5)
    # The batch program's default row, to the last digit.
    header, rows, _ = run_batch(tmp_path, batch_arguments(fuel="CH4", ratio_unit=unit))
    assert list(row) == header
    for column in header:
        assert same_cell(rows[0][column], row[column]), column
    # No stoichiometric mixture without an oxidizing element: the ratio is asked for.
    with pytest.raises(ValueError, match="^ratio: the streams give no stoichiometric"):
        voskel.equilibrate(fuel="CH4", oxidizer="AR", ratio_unit=unit, library=library)


def test_a_shock_without_a_fuel_runs_into_the_oxidizer_alone(library):
    """SHOCK is the one problem type that takes no fuel."""
    omitted = voskel.equilibrate(problem="SHOCK", shock_mach=3, library=library)
    alone = voskel.equilibrate(problem="SHOCK", fuel=None, shock_mach=3, library=library)
    a, b = omitted.as_dict(), alone.as_dict()
    assert list(a) == list(b)
    assert all(a[k] == b[k] or (a[k] != a[k] and b[k] != b[k]) for k in a)  # NaN: the same empty cell
    assert omitted.as_dict()["air_temperature_K"] == 298.15 and omitted.P is not None
