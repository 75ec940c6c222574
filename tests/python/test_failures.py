"""States that cannot be computed, a solution that does not converge, and bad
arguments: each raises what the package promises, naming the argument."""
import warnings

import numpy as np
import pytest

import voskel


@pytest.mark.parametrize("kwargs, kind, said", [
    ({"pressure": 0.0}, voskel.Refused, "The pressure must be greater than zero"),
    ({"ratio": 5.0}, voskel.Refused, "richer than the fuel itself"),
    ({"problem": "TP", "product_temperature": -5.0}, voskel.Refused, "The product gas temperature must be above 0 K"),
    ({"library": "three"}, voskel.NoEquilibrium, "the element balance has no solution"),
    ({"library": "three", "problem": "CJ"}, voskel.NoCJState, "the equilibrium system is singular"),
    ({"problem": "CJ", "fuel": "COLD", "compounds": [voskel.Compound("COLD", {"C": 1, "H": 4}, hf=-3e6)]},
     voskel.NoCJState, "the Rayleigh line does not meet the Hugoniot"),
])
def test_a_state_that_cannot_be_computed_raises_its_kind(kwargs, kind, said, library, three_products):
    kwargs.setdefault("library", library)
    if kwargs["library"] == "three":
        kwargs["library"] = three_products
    with pytest.raises(kind) as caught:
        voskel.equilibrate(**kwargs)
    e = caught.value
    assert isinstance(e, voskel.Error)
    assert said in str(e)
    assert any(said in line for line in e.lines)
    assert e.status in ("refused", "singular", "no-cj-state")


def test_a_solution_that_does_not_converge_warns_and_returns(library):
    cold = voskel.Compound("COLD", {"C": 1, "H": 4}, hf=-3e6)  # an enthalpy below any product state
    with pytest.warns(voskel.NotConvergedWarning, match="NOT CONVERGED"):
        r = voskel.equilibrate(fuel="COLD", compounds=[cold], library=library)
    assert r.status == "not-converged"
    assert any("NOT CONVERGED" in w for w in r.warnings)
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # a converged state warns of nothing
        assert voskel.equilibrate(library=library).status == "converged"


@pytest.mark.parametrize("kwargs, kind, argument", [
    ({"problem": "XY"}, ValueError, "problem"),
    ({"problem": 1}, TypeError, "problem"),
    ({"fuel": {"XYZ": 1}}, ValueError, "fuel"),
    ({"fuel": {"CH4": -1}}, ValueError, "fuel"),
    ({"fuel": {"CH4": "one"}}, TypeError, "fuel"),
    ({"fuel": 42}, TypeError, "fuel"),
    ({"fuel": {}}, ValueError, "fuel"),
    ({"fuel": {"A_NAME_TOO_LONG": 1}}, ValueError, "fuel"),
    ({"oxidizer": ["O2"]}, TypeError, "oxidizer"),
    ({"oxidizer": "XYZ"}, ValueError, "oxidizer"),
    ({"ratio": float("nan")}, ValueError, "ratio"),
    ({"ratio": "1"}, TypeError, "ratio"),
    ({"ratio": True}, TypeError, "ratio"),
    ({"ratio": [0.8, 0.9]}, TypeError, "ratio"),
    ({"ratio_unit": "lambda"}, ValueError, "ratio_unit"),
    ({"pressure": float("inf")}, ValueError, "pressure"),
    ({"pressure": 1e39}, ValueError, "pressure"),
    ({"pressure_unit": "Pa"}, ValueError, "pressure_unit"),
    ({"temperature_unit": "kelvin"}, ValueError, "temperature_unit"),
    ({"problem": "TP", "air_temperature": 600.0}, ValueError, "air_temperature"),
    ({"problem": "UV", "fuel_temperature": 400.0}, ValueError, "fuel_temperature"),
    ({"product_temperature": 2000.0}, ValueError, "product_temperature"),
    ({"compounds": voskel.Compound("X1", {"C": 1}, hf=0)}, TypeError, "compounds"),
    ({"compounds": ["X1"]}, TypeError, "compounds"),
    ({"fuel": "X1", "compounds": [voskel.Compound("X1", {"C": 1, "Q": 1}, hf=0)]}, ValueError, "compounds"),
    ({"fuel": "CH4", "compounds": [voskel.Compound("CH4", {"C": 1, "H": 4}, hf=0)]}, ValueError, "compounds"),
    ({"fuel": "X1", "compounds": [voskel.Compound("X1", {"C": 1, "H": 4})]}, ValueError, "compounds"),
    ({"problem": "TV", "fuel": "X1", "compounds": [voskel.Compound("X1", {"C": 1, "H": 4})]}, ValueError,
     "compounds"),
    ({"library": 3}, TypeError, "library"),
    ({"library": "/nonexistent/VOSKEL.DAT"}, ValueError, "library"),
])
def test_bad_arguments_raise_naming_the_argument(kwargs, kind, argument, library):
    kwargs.setdefault("library", library)
    with pytest.raises(kind, match=f"^{argument}"):
        voskel.equilibrate(**kwargs)


def test_an_unknown_argument_name_is_a_type_error():
    with pytest.raises(TypeError, match="presure"):
        voskel.equilibrate(presure=1.0)
    with pytest.raises(TypeError, match="ratios"):
        voskel.sweep(ratios=[1.0])


@pytest.mark.parametrize("args, kind, argument", [
    (("X1", {"C": 1}), None, None),
    (("", {"C": 1}), ValueError, "name"),
    (("X1", "C1"), TypeError, "formula"),
    (("X1", {}), ValueError, "formula"),
    (("X1", {"C": -1}), ValueError, "formula"),
    (("X1", {"C": 1}, 1.0, 2.0), ValueError, "hf, lhv"),
    (("X1", {"C": 1}, "1"), TypeError, "hf"),
    (("X1", {"C": 1}, None, 1.0, "J/kg"), ValueError, "unit"),
])
def test_compound_arguments(args, kind, argument):
    if kind is None:
        assert voskel.Compound(*args).formula == {"C": 1.0}
        return
    with pytest.raises(kind, match=f"^{argument}"):
        voskel.Compound(*args)


def test_sweep_arguments(library):
    for kwargs, kind, argument in [
        ({"ratio": []}, ValueError, "ratio"),
        ({"ratio": np.ones((2, 2))}, ValueError, "ratio"),
        ({"pressure": [1.0, "2"]}, TypeError, r"pressure\[1\]"),
        ({"threads": 0}, ValueError, "threads"),
        ({"threads": 1.5}, TypeError, "threads"),
        ({"ratio": np.linspace(0.5, 1.5, 100001)}, ValueError, "ratio"),
    ]:
        with pytest.raises(kind, match=f"^{argument}"):
            voskel.sweep(library=library, **kwargs)
