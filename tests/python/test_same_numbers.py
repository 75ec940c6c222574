"""A state from the package equals the interactive report of the same problem
to the printed digits, and the voskel-batch row of the same point exactly."""
import numpy as np
import pytest

import voskel
from conftest import batch_arguments, dialogue, equilibrate, interactive, printed_like, run_batch, run_program, same_cell

# Points of every problem type, in several units; the menus can state each.
POINTS = [
    {},
    {"ratio": 1.1, "pressure": 2.0, "pressure_unit": "bar", "fuel_temperature": 400.0, "air_temperature": 600.0},
    {"ratio": 18.0, "ratio_unit": "air-fuel-mass", "temperature_unit": "C", "fuel_temperature": 25.0,
     "air_temperature": 300.0},
    {"problem": "TP", "ratio": 0.9, "pressure": 10.0, "product_temperature": 2000.0},
    {"problem": "TP", "pressure": 14.7, "pressure_unit": "psi", "temperature_unit": "F",
     "product_temperature": 3000.0},
    {"problem": "UV", "ratio": 1.0, "pressure": 1.0, "air_temperature": 500.0},
    {"problem": "TV", "ratio": 0.7, "pressure": 500.0, "pressure_unit": "kPa", "air_temperature": 600.0,
     "product_temperature": 2200.0},
    {"problem": "CJ", "ratio": 1.0, "pressure": 1.0, "air_temperature": 298.0},
    {"problem": "CJ", "ratio": 0.5, "ratio_unit": "fuel-air-mole", "temperature_unit": "R",
     "air_temperature": 540.0},
    {"problem": "CJ"},
]


def label(point):
    return ",".join(f"{k}={v}" for k, v in point.items()) or "default"


@pytest.mark.parametrize("point", POINTS, ids=label)
def test_state_equals_the_interactive_report(point, tmp_path, library):
    r = equilibrate(library=library, **point)  # the dialogue's default problem under the point
    assert r.status == "converged"
    report = run_program(tmp_path, dialogue(**point))
    expected = {"T", "P", "phi", "Qeff", "M", "v", "s", "h", "u", "cp_eq", "cp_frozen", "cv_eq", "cv_frozen",
                "gamma_eq", "gamma_frozen", "a_eq", "a_frozen"}
    if r.problem == "CJ":
        expected |= {"P_znd", "T_znd", "D_km_per_s", "mach", "mach_znd"}
    assert set(report.values) == expected
    for name, printed in report.values.items():
        if name == "D_km_per_s":
            value = np.float32(r.D) / np.float32(1000)  # the report shows km/s, the result m/s
        else:
            value = getattr(r, name)
        assert value is not None, name
        assert printed_like(printed, value) == printed, name
    assert len(report.species) > 10
    for name, (x, y, ei) in report.species.items():
        assert printed_like(x, r.x[name]) == x, name
        assert printed_like(y, r.y[name]) == y, name
        assert printed_like(ei, r.ei[name]) == ei, name


# The streams and compounds the batch program states from its options.
BATCH_ONLY = [
    {"fuel": {"CH4": 1}, "ratio": 1.0, "air_temperature": 298.0},
    {"problem": "UV", "fuel": "JET-A", "oxidizer": {"O2": 1, "AR": 3}, "ratio": 0.8},
    {"fuel": {"MYC3H8": 1}, "compounds": [voskel.Compound("MYC3H8", {"C": 3, "H": 8}, hf=-103850)]},
    {"problem": "CJ", "fuel": {"MYC3H8": 1, "H2": 0.5},
     "compounds": [voskel.Compound("MYC3H8", {"C": 3, "H": 8}, lhv=19929, unit="BTU/lb")]},
    {"problem": "TV", "fuel": "MYC2H6", "compounds": [voskel.Compound("MYC2H6", {"C": 2, "H": 6}, hf=-84000)],
     "product_temperature": 2600.0},
]


@pytest.mark.parametrize("point", POINTS + BATCH_ONLY, ids=label)
def test_state_equals_the_batch_row(point, tmp_path, library):
    point = interactive(**point)
    row = voskel.equilibrate(library=library, **point).as_dict()
    header, rows, _ = run_batch(tmp_path, batch_arguments(**point))
    assert list(row) == header
    assert len(rows) == 1
    for column in header:
        assert same_cell(rows[0][column], row[column]), (column, rows[0][column], row[column])
