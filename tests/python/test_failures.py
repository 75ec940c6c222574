"""States that cannot be computed, a solution that does not converge, and bad
arguments: each raises what the package promises, naming the argument."""
import warnings

import numpy as np
import pytest

import voskel
from conftest import equilibrate, sweep


@pytest.mark.parametrize("kwargs, kind, said", [
    ({"pressure": 0.0}, voskel.Refused, "The pressure must be greater than zero"),
    ({"ratio": 5.0}, voskel.Refused, "richer than the fuel itself"),
    ({"problem": "TP", "product_temperature": -5.0}, voskel.Refused, "The product gas temperature must be above 0 K"),
    ({"library": "three"}, voskel.NoEquilibrium, "the element balance has no solution"),
    ({"library": "three", "problem": "CJ"}, voskel.NoCJState, "the equilibrium system is singular"),
    ({"problem": "CJ", "fuel": "COLD", "compounds": [voskel.Compound("COLD", {"C": 1, "H": 4}, hf=-3e6)]},
     voskel.NoCJState, "the Rayleigh line does not meet the Hugoniot"),
    ({"library": "three", "problem": "DET"}, voskel.NoCJState, "the equilibrium system is singular"),
    ({"problem": "DET", "fuel": "COLD", "compounds": [voskel.Compound("COLD", {"C": 1, "H": 4}, hf=-3e6)]},
     voskel.NoCJState, "the Rayleigh line does not meet the Hugoniot"),
    ({"library": "three", "problem": "SHOCK", "shock_mach": 3}, voskel.NoEquilibrium, "could not be formed"),
])
def test_a_state_that_cannot_be_computed_raises_its_kind(kwargs, kind, said, library, three_products):
    kwargs.setdefault("library", library)
    if kwargs["library"] == "three":
        kwargs["library"] = three_products
    with pytest.raises(kind) as caught:
        equilibrate(**kwargs)  # the dialogue's default problem under kwargs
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
        assert equilibrate(library=library).status == "converged"


@pytest.mark.parametrize("kwargs, kind, argument", [
    ({"problem": "XY"}, ValueError, "problem"),
    ({"problem": 1}, TypeError, "problem"),
    ({"fuel": {"XYZ": 1}}, ValueError, "fuel"),
    ({"fuel": {"CH4": -1}}, ValueError, "fuel"),
    ({"fuel": {"CH4": "one"}}, TypeError, "fuel"),
    ({"fuel": 42}, TypeError, "fuel"),
    ({"fuel": {}}, ValueError, "fuel"),
    ({"fuel": {"CH4": 0}}, ValueError, "fuel"),
    ({"oxidizer": {"O2": 1, "N2": 0}}, ValueError, "oxidizer"),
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
        equilibrate(**kwargs)


@pytest.mark.parametrize("kwargs, argument", [
    ({}, "fuel"),
    ({"problem": "CJ", "ratio": 1.0}, "fuel"),
    ({"oxidizer": {"O2": 1}}, "fuel"),
    ({"fuel": "CH4", "problem": "TP"}, "product_temperature"),
    ({"fuel": "CH4", "problem": "TV", "air_temperature": 300.0}, "product_temperature"),
])
def test_what_has_no_default_is_a_type_error_naming_it(kwargs, argument, library):
    """The fuel, and the product temperature of TP and TV, must be stated."""
    for function in (voskel.equilibrate, voskel.sweep):
        with pytest.raises(TypeError, match=f"^{argument}: .* stated"):
            function(library=library, **kwargs)


# Thirteen library fuels: one more than a stream holds.
THIRTEEN = ("CH4", "C2H2", "C2H4", "CH3OH", "C2H6", "C3H8", "C4H10", "IC4H10", "C5H12", "C6H14", "H2", "CO", "NH3")


@pytest.mark.parametrize("fuel, oxidizer, said", [
    ([(n, 1.0) for n in THIRTEEN], None, "fuel: more than 12 components"),
    (None, [(n, 1.0) for n in THIRTEEN], "oxidizer: more than 12 components"),
    ([("CH4", 1.0), ("H2", 0.0)], None, "fuel: the moles of 'H2' are not a positive number"),
    (None, [("O2", 1.0), ("N2", 0.0)], "oxidizer: the moles of 'N2' are not a positive number"),
])
def test_a_stream_the_package_refuses_is_refused_by_the_extension_too(fuel, oxidizer, said, library):
    """The package's functions and its extension module called directly refuse
    the same streams in the same words; the extension keeps no part of one."""
    package = {"fuel": fuel or {"H2": 1, "CO": 2}, "oxidizer": oxidizer or "air", "library": library}
    with pytest.raises(ValueError) as caught:
        voskel.equilibrate(**package)
    assert str(caught.value) == said
    statement = (library, 1, fuel, oxidizer, [], 5, 3, 1)
    no_wave = (0, False, False)  # the wave kind, frozen shock, gas alone
    with pytest.raises(ValueError) as caught:
        voskel._voskel.equilibrate(*statement, 5.0, 298.0, 750.0, 2500.0, 0.85, *no_wave, 1.0)
    assert str(caught.value) == said
    with pytest.raises(ValueError) as caught:
        voskel._voskel.sweep(*statement, [5.0], [298.0], [750.0], [2500.0], [0.85], 1, *no_wave, [1.0])
    assert str(caught.value) == said


def test_twelve_components_are_a_stream(library):
    r = voskel.equilibrate(fuel=[(n, 1.0) for n in THIRTEEN[:12]], library=library)
    assert r.status == "converged"


def test_an_unknown_argument_name_is_a_type_error():
    with pytest.raises(TypeError, match="presure"):
        voskel.equilibrate(presure=1.0)
    with pytest.raises(TypeError, match="ratios"):
        voskel.sweep(ratios=[1.0])


@pytest.mark.parametrize("args, kind, argument", [
    (("X1", {"C": 1}), None, None),
    (("", {"C": 1}), ValueError, "name"),
    (("X1", 42), TypeError, "formula"),
    (("X1", "C1x"), ValueError, "formula"),
    (("X1", "c"), ValueError, "formula"),
    (("X1", "C0H4"), ValueError, "formula"),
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


def test_a_formula_string_and_a_molar_heat_are_the_long_forms(library):
    assert voskel.Compound("X", "CH3OH").formula == {"C": 1.0, "H": 4.0, "O": 1.0}
    assert voskel.Compound("X", "C12H26").formula == {"C": 12.0, "H": 26.0}
    assert voskel.Compound("X", "C1.5H4").formula == {"C": 1.5, "H": 4.0}
    long = voskel.Compound("ETOH", {"C": 2, "H": 6, "O": 1}, hf=-234950)
    for short in (voskel.Compound("ETOH", "C2H5OH", hf=-234.95, unit="kJ/mol"),
                  voskel.Compound("ETOH", "C2H5OH", hf=-234950, unit="J/mol"),
                  voskel.Compound("ETOH", "C2H5OH", hf=-234.95 / 4.184, unit="kcal/mol")):
        a = voskel.equilibrate(fuel="ETOH", compounds=[long], library=library)
        b = voskel.equilibrate(fuel="ETOH", compounds=[short], library=library)
        assert abs(a.T - b.T) < 0.01 and a.x["CO"] == pytest.approx(b.x["CO"], rel=1e-5)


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
            sweep(library=library, **kwargs)
