"""Chemical equilibrium of combustion products: HP, TP, UV, TV and CJ states,
equilibrium CJ, overdriven and reflected detonations (DET), incident and
reflected shocks (SHOCK).

The same computation as the voskel program and voskel-batch, one call per
state or a whole sweep at once:

    >>> import voskel
    >>> r = voskel.equilibrate(fuel="CH4")  # in air, phi 1, 1 atm, 298.15 K
    >>> r.T                                # adiabatic flame temperature, K
    2223.9333
    >>> cj = voskel.equilibrate(problem="CJ", fuel="CH4")
    >>> cj.D, cj.mach                      # detonation velocity (m/s), Mach number
    (1804.0499, 5.113797)
    >>> table = voskel.sweep(fuel="CH4", ratio=[0.6, 0.8, 1.0, 1.2])
    >>> table["T_K"]                       # numpy arrays, keyed as voskel-batch's columns
    array([1664.5741, 1995.1072, 2223.9333, 2134.9932])

Functions: equilibrate, sweep, to_frame, species; voskel.distributed.sweep
runs a sweep on a Dask cluster. Classes: Compound (a fuel the library
lacks), Result. Exceptions: Error and its kinds Refused, NoEquilibrium,
NoCJState; the warning NotConvergedWarning.

The library file (VOSKEL.DAT) is the current folder's when there is one,
else the installed copy (PREFIX/share/voskel/VOSKEL.DAT), unless `library`
names one.
"""

import math
import numbers
import os
import warnings

import numpy as np

from . import _voskel

__all__ = ["equilibrate", "sweep", "to_frame", "species", "Compound", "Result", "Error", "Refused", "NoEquilibrium",
           "NoCJState", "NotConvergedWarning"]


class Error(Exception):
    """A state that could not be computed. `status` is the batch program's
    status word ("refused", "singular", "no-cj-state"), `lines` the program's
    own lines saying why."""

    def __init__(self, message, status="", lines=()):
        super().__init__(message)
        self.status = status
        self.lines = list(lines)


class Refused(Error):
    """The reactant set-up refused the problem (for instance a pressure of
    zero, or fuel data outside the library's fits); the message is its
    refusal line."""


class NoEquilibrium(Error):
    """No equilibrium could be computed: the element balance has no solution
    (a singular system)."""


class NoCJState(Error):
    """The detonation found no Chapman-Jouguet state."""


class NotConvergedWarning(UserWarning):
    """The solution did not converge; the result is returned with
    status == "not-converged" and the program's warning lines."""


# The names in the menus' numbering (the problems: the menus' types, then
# DET and SHOCK) and the default temperatures, as the program holds them.
_PROBLEMS = _voskel.problem_names
_RATIO_UNITS = _voskel.ratio_unit_names
_PRESSURE_UNITS = _voskel.pressure_unit_names
_TEMPERATURE_UNITS = _voskel.temperature_unit_names
_HEAT_UNITS = _voskel.heat_unit_names
_SHOCK_CHEMISTRY = ("frozen", "equilibrium")
# What the wave list holds, as the core numbers it.
_WAVE_NONE, _WAVE_OVERDRIVE, _WAVE_SPEED, _WAVE_MACH = 0, 1, 2, 3
_AIR = (("O2", 1.0), ("N2", 3.76))
# Molar heat units, converted to the menu's kJ/kmol.
_MOLAR_HEAT_UNITS = {"kj/mol": 1000.0, "j/mol": 1.0, "kcal/mol": 4184.0}
_MAX_LIST = 100000  # values in one swept list, as voskel-batch allows
_FLOAT_MAX = float(np.finfo(np.float32).max)  # the program stores its reals as floats

# Installed as PREFIX/lib/python3/dist-packages/voskel: the library is
# PREFIX/share/voskel/VOSKEL.DAT (the build folder is laid out the same way).
_PREFIX = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", ".."))

# The report quantities, in the order the core hands them over.
_QUANTITIES = ("T", "P", "phi", "Qeff", "M", "v", "s", "h", "u", "cp_eq", "cp_frozen", "cv_eq", "cv_frozen",
               "gamma_eq", "gamma_frozen", "a_eq", "a_frozen", "D", "mach", "P_znd", "T_znd", "mach_znd",
               "dlnv_dlnp", "dlnv_dlnt", "gamma_s", "rho", "rho2_rho1", "u2", "v2", "P_reflected",
               "T_reflected", "rho_reflected_rho1", "u_reflected", "MW")


def _choice(argument, value, names):
    """The menu number (1-based) of `value` among `names`, any letter case."""
    if not isinstance(value, str):
        raise TypeError(f"{argument}: expected a string (one of {', '.join(names)}), got {type(value).__name__}")
    for k, name in enumerate(names, 1):
        if value.lower() == name.lower():
            return k
    raise ValueError(f"{argument}: {value!r} is not one of {', '.join(names)}")


def _real(argument, value):
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{argument}: expected a number, got {type(value).__name__}")
    try:
        v = float(value)
    except OverflowError:
        raise ValueError(f"{argument}: the number is beyond the range of the program's reals") from None
    if not math.isfinite(v):
        raise ValueError(f"{argument}: {value!r} is not a finite number")
    if abs(v) > _FLOAT_MAX:
        raise ValueError(f"{argument}: {value!r} is beyond the range of the program's reals")
    return v


def _reals(argument, value):
    """A swept argument: a number, a list or tuple of numbers, or a 1-d array."""
    if isinstance(value, np.ndarray):
        if value.ndim > 1:
            raise ValueError(f"{argument}: expected a 1-d array, got {value.ndim} dimensions")
        value = value.reshape(-1).tolist()
    if isinstance(value, (list, tuple, range)):
        if not value:
            raise ValueError(f"{argument}: an empty list")
        if len(value) > _MAX_LIST:
            raise ValueError(f"{argument}: more than {_MAX_LIST} values")
        return [_real(f"{argument}[{k}]", v) for k, v in enumerate(value)]
    return [_real(argument, value)]


def _name(argument, name):
    """A species or compound name as the menus take it: 1 to 12 characters of
    printable ASCII (blanks only within it), without the separators of
    voskel-batch's lists (',' and ':')."""
    if not isinstance(name, str):
        raise TypeError(f"{argument}: a species name must be a string, got {type(name).__name__}")
    if any(not " " <= c <= "~" or c in ",:" for c in name):
        raise ValueError(f"{argument}: {name[:40]!r} holds a character a name cannot (a name is printable "
                         "ASCII, without ',' or ':')")
    if not name.strip() or len(name) > 12:
        raise ValueError(f"{argument}: {name[:40]!r} is not a species name of 1 to 12 characters")
    return name.strip()


def _stream(argument, value):
    """A stream: a species name (one mole), {name: moles}, "air" (the
    oxidizer O2 + 3.76 N2) or a list of (name, moles) pairs."""
    if isinstance(value, str):
        if argument == "oxidizer" and value.lower() == "air":
            return list(_AIR)
        return [(_name(argument, value), 1.0)]
    if isinstance(value, dict):
        items = list(value.items())
    elif isinstance(value, (list, tuple)):
        items = []
        for item in value:
            if not (isinstance(item, (list, tuple)) and len(item) == 2):
                raise TypeError(f"{argument}: expected (name, moles) pairs, got {item!r}")
            items.append(tuple(item))
    else:
        raise TypeError(f"{argument}: expected a species name, a {{name: moles}} dict or (name, moles) pairs, "
                        f"got {type(value).__name__}")
    if not items:
        raise ValueError(f"{argument}: no components")
    if len(items) > 12:
        raise ValueError(f"{argument}: more than 12 components")
    stream = []
    for name, moles in items:
        n = _name(argument, name)
        m = _real(f"{argument}[{name!r}]", moles)
        if m <= 0:
            raise ValueError(f"{argument}: the moles of {name!r} are not a positive number")
        if any(n == earlier for earlier, _ in stream):
            raise ValueError(f"{argument}: {n!r} is listed twice (give its moles once)")
        stream.append((n, m))
    return stream


def _formula(text):
    """A formula string, "C12H26" or "CH3OH": element symbols (a capital and
    its lower-case letters) with optional counts; a symbol given twice adds
    up."""
    import re
    if not re.fullmatch(r"(?:[A-Z][a-z]*(?:\d+(?:\.\d*)?|\.\d+)?)+", text):
        raise ValueError(f"formula: {text[:40]!r} is not a formula (element symbols with optional counts, "
                         "e.g. 'C12H26' or 'CH3OH')")
    atoms = {}
    for symbol, count in re.findall(r"([A-Z][a-z]*)(\d+(?:\.\d*)?|\.\d+)?", text):
        n = float(count) if count else 1.0
        if n <= 0:
            raise ValueError(f"formula: the count of {symbol!r} in {text!r} is not positive")
        atoms[symbol] = atoms.get(symbol, 0.0) + n
    return atoms


class Compound:
    """A fuel the library lacks, for the `compounds` argument.

    Compound(name, formula, hf=None, lhv=None, unit="kJ/kmol")

    name     its name, 1 to 12 characters, used in `fuel` (or `oxidizer`)
    formula  atoms per molecule by element symbol, e.g. {"C": 3, "H": 8},
             or a formula string, e.g. "C3H8", "CH3OH"
    hf       heat of formation at 298 K, or
    lhv      lower heating value, in
    unit     one of kJ/kmol, kJ/kg, BTU/lb, cal/g, cal/gmol, kJ/mol, J/mol,
             kcal/mol.
    A compound used in a problem needs hf or lhv (under every problem type,
    as the program's compound dialogue asks it).

    >>> propane = voskel.Compound("MYC3H8", "C3H8", hf=-103.85, unit="kJ/mol")
    >>> voskel.equilibrate(fuel="MYC3H8", compounds=[propane]).T
    2265.0146
    """

    def __init__(self, name, formula, hf=None, lhv=None, unit="kJ/kmol"):
        self.name = _name("name", name)
        if isinstance(formula, str):
            formula = _formula(formula)
        if not isinstance(formula, dict):
            raise TypeError(f"formula: expected a {{element: atoms}} dict, got {type(formula).__name__}")
        if not formula:
            raise ValueError("formula: no elements")
        atoms = {}
        for symbol, count in formula.items():
            if not isinstance(symbol, str) or not symbol.strip():
                raise TypeError(f"formula: an element symbol must be a non-empty string, got {symbol!r}")
            n = _real(f"formula[{symbol!r}]", count)
            if n < 0:
                raise ValueError(f"formula: the atoms of {symbol!r} are negative")
            atoms[symbol.strip()] = n
        self.formula = atoms
        if hf is not None and lhv is not None:
            raise ValueError("hf, lhv: give one of them, not both")
        self.hf = None if hf is None else _real("hf", hf)
        self.lhv = None if lhv is None else _real("lhv", lhv)
        self._scale = 1.0
        if isinstance(unit, str) and unit.lower() in _MOLAR_HEAT_UNITS:
            self._scale = _MOLAR_HEAT_UNITS[unit.lower()]
            self._unit = 1
            self.unit = next(u for u in ("kJ/mol", "J/mol", "kcal/mol") if u.lower() == unit.lower())
        else:
            self._unit = _choice("unit", unit, _HEAT_UNITS + ("kJ/mol", "J/mol", "kcal/mol"))
            self.unit = _HEAT_UNITS[self._unit - 1]

    def __repr__(self):
        heat = f", hf={self.hf!r}" if self.hf is not None else f", lhv={self.lhv!r}" if self.lhv is not None else ""
        return f"voskel.Compound({self.name!r}, {self.formula!r}{heat}, unit={self.unit!r})"

    def _statement(self):
        kind, value = (1, self.hf) if self.hf is not None else (2, self.lhv) if self.lhv is not None else (0, 0.0)
        return (self.name, list(self.formula.items()), kind, value * self._scale, self._unit)


class _Problem:
    """The arguments common to equilibrate and sweep, checked and put in the
    form of the extension module (menu numbers, (name, moles) lists)."""

    def __init__(self, problem, fuel, oxidizer, ratio, ratio_unit, pressure, pressure_unit, fuel_temperature,
                 air_temperature, product_temperature, temperature_unit, compounds, library, shock_speed=None,
                 shock_mach=None, shock_chemistry="equilibrium", overdrive=None, condensed=False):
        self.problem = _choice("problem", problem, _PROBLEMS)
        self.name = _PROBLEMS[self.problem - 1]
        if not isinstance(condensed, bool):
            raise TypeError(f"condensed: expected True or False, got {type(condensed).__name__}")
        if condensed and self.name in ("CJ", "DET", "SHOCK"):
            raise ValueError(f"condensed: {self.name} problems take no condensed products (only HP, TP, UV and TV do)")
        self.condensed = condensed
        self._waves(shock_speed, shock_mach, shock_chemistry, overdrive)
        # A shock into the oxidizer stream alone: fuel=None (SHOCK is the one
        # type that takes no fuel; every other needs it stated).
        self.gas_alone = self.name == "SHOCK" and fuel is None
        if self.gas_alone and ratio is not None:
            raise ValueError("ratio: a shock into the gas alone (fuel=None) takes no ratio")
        if fuel is None and not self.gas_alone:
            raise TypeError('fuel: the fuel must be stated, e.g. fuel="CH4" or fuel={"H2": 1, "CO": 2}')
        self.fuel = None if self.gas_alone else _stream("fuel", fuel)
        self.oxidizer = _stream("oxidizer", oxidizer)
        if self.gas_alone:
            ratio, ratio_unit = 0.0, "air-fuel-mass"
        self.ratio_unit = _choice("ratio_unit", ratio_unit, _RATIO_UNITS)
        self.pressure_unit = _choice("pressure_unit", pressure_unit, _PRESSURE_UNITS)
        self.temperature_unit = _choice("temperature_unit", temperature_unit, _TEMPERATURE_UNITS)
        # A default is a physical value in the chosen unit: 1 atm, reactants
        # at 298.15 K, the stoichiometric ratio (formed once the library and
        # the streams are known, below).
        self.ratio = None if ratio is None else _reals("ratio", ratio)
        self.pressure = ([_voskel.default_pressure(self.pressure_unit)] if pressure is None
                         else _reals("pressure", pressure))
        standard = [_voskel.default_temperature(self.temperature_unit)]
        # The temperatures each type takes, as the data menus allow them.
        if fuel_temperature is None:
            self.fuel_temperature = standard
        elif self.name != "HP":
            raise ValueError(f"fuel_temperature: {self.name} problems take "
                             + ("no reactant temperature" if self.name == "TP"
                                else "the reactants at air_temperature"))
        else:
            self.fuel_temperature = _reals("fuel_temperature", fuel_temperature)
        if air_temperature is None:
            self.air_temperature = standard
        elif self.name == "TP":
            raise ValueError("air_temperature: TP problems take no reactant temperature")
        else:
            self.air_temperature = _reals("air_temperature", air_temperature)
        if product_temperature is None:
            if self.name in ("TP", "TV"):
                raise TypeError(f"product_temperature: {self.name} problems need the product temperature "
                                "stated, e.g. product_temperature=2500")
            self.product_temperature = [_voskel.display_temperature(2500.0, self.temperature_unit)]
        elif self.name not in ("TP", "TV"):
            raise ValueError(f"product_temperature: {self.name} problems take no product temperature "
                             "(only TP and TV do)")
        else:
            self.product_temperature = _reals("product_temperature", product_temperature)
        if compounds is None:
            compounds = []
        if not isinstance(compounds, (list, tuple)):
            raise TypeError(f"compounds: expected a list of voskel.Compound, got {type(compounds).__name__}")
        self.compounds = []
        for c in compounds:
            if not isinstance(c, Compound):
                raise TypeError(f"compounds: expected voskel.Compound items, got {type(c).__name__}")
            # The compound dialogue asks the heat under every problem type.
            if c.hf is None and c.lhv is None:
                raise ValueError(f"compounds: {c.name!r} needs hf or lhv")
            self.compounds.append(c._statement())
        self.library = _library(library)
        if self.ratio is None:
            if _RATIO_UNITS[self.ratio_unit - 1] == "phi":
                self.ratio = [1.0]
            else:
                r = _voskel.stoichiometric_ratio(*self.statement(), *self.waves())
                if r is None:
                    raise ValueError(f"ratio: the streams give no stoichiometric "
                                     f"{_RATIO_UNITS[self.ratio_unit - 1]} ratio to take as the default; "
                                     "give ratio")
                self.ratio = [r]

    def _waves(self, shock_speed, shock_mach, shock_chemistry, overdrive):
        """The wave arguments of DET and SHOCK: the kind and list of the wave values."""
        self.wave_kind, self.wave, self.frozen_shock = _WAVE_NONE, [1.0], False
        if overdrive is not None:
            if self.name != "DET":
                raise ValueError("overdrive: only problem DET takes an overdrive")
            self.wave = _reals("overdrive", overdrive)
        if self.name == "DET":
            self.wave_kind = _WAVE_OVERDRIVE
        for argument, value in (("shock_speed", shock_speed), ("shock_mach", shock_mach)):
            if value is not None and self.name != "SHOCK":
                raise ValueError(f"{argument}: only problem SHOCK takes a shock speed or Mach number")
        chemistry = _choice("shock_chemistry", shock_chemistry, _SHOCK_CHEMISTRY)
        if self.name != "SHOCK":
            if shock_chemistry != "equilibrium":
                raise ValueError("shock_chemistry: only problem SHOCK takes a shock chemistry")
            return
        if shock_speed is not None and shock_mach is not None:
            raise ValueError("shock_speed: excludes shock_mach; give one of them")
        if shock_speed is None and shock_mach is None:
            raise ValueError("shock_speed: problem SHOCK needs shock_speed (m/s) or shock_mach")
        if shock_speed is not None:
            self.wave_kind, self.wave = _WAVE_SPEED, _reals("shock_speed", shock_speed)
        else:
            self.wave_kind, self.wave = _WAVE_MACH, _reals("shock_mach", shock_mach)
        self.frozen_shock = chemistry == 1

    def statement(self):
        return (self.library, self.problem, self.fuel, self.oxidizer, self.compounds, self.ratio_unit,
                self.pressure_unit, self.temperature_unit)

    def waves(self):
        return (self.wave_kind, self.frozen_shock, self.gas_alone)


def _library(library):
    if library is None:
        path = _voskel.locate_library(_PREFIX)
        if not path:
            raise ValueError("library: no VOSKEL.DAT in the current folder and no installed copy at "
                             + os.path.join(_PREFIX, "share", "voskel", "VOSKEL.DAT"))
        return os.path.abspath(path)
    if not isinstance(library, (str, os.PathLike)):
        raise TypeError(f"library: expected a path, got {type(library).__name__}")
    path = os.fspath(library)
    if not isinstance(path, str):
        raise TypeError(f"library: expected a path of text, got {type(path).__name__}")
    if "\0" in path:
        raise ValueError("library: a path cannot hold a NUL character")
    return os.path.abspath(path)


def _shortest(v):
    """A float32 array element as the batch program writes it."""
    return float(str(v))


class Result:
    """One equilibrium state, as the report shows it.

    Temperatures (T, T_znd) are in the temperature_unit and pressures (P,
    P_znd) in the pressure_unit the call chose; the other quantities are in
    the report's units:
      phi                  fuel-air equivalence ratio
      Qeff                 heat released at 298 K, kJ/kg
      M                    molecular weight of the products, kg/kmol (with
                           condensed products: their mass per mole of gas)
      MW                   with condensed=True: the mass of the products per
                           mole of all products, gas and condensed (None
                           otherwise)
      v                    specific volume, m3/kg
      s, h, u              entropy kJ/(kg K), enthalpy and internal energy kJ/kg
      cp_eq, cp_frozen     heat capacities at constant pressure, kJ/(kg K),
      cv_eq, cv_frozen     at constant volume, kJ/(kg K), equilibrium and frozen
      gamma_eq, gamma_frozen  cp/cv
      a_eq, a_frozen       sound speeds, m/s
      dlnv_dlnp, dlnv_dlnt the equilibrium derivatives (d ln v/d ln p) at
                           constant T and (d ln v/d ln T) at constant p
      gamma_s              isentropic exponent: a_eq**2 = gamma_s R T / M
      rho                  density, kg/m3
    For CJ, DET and SHOCK (None otherwise):
      D                    detonation velocity or shock speed, m/s
      mach                 its Mach number in the gas ahead (frozen sound speed)
    For CJ and DET: P_znd, T_znd, mach_znd, the ZND state behind the leading
    shock (for DET the frozen shock at D).
    For DET and SHOCK, the main state (T, P, ...) is the detonation's (CJ or
    overdriven) or the incident shock's, and:
      rho2_rho1            its density over the gas ahead's
      u2, v2               its gas speed relative to the wave and in the
                           laboratory, m/s
      P_reflected, T_reflected, rho_reflected_rho1, u_reflected
                           the shock reflected from a closed end: pressure,
                           temperature, density over the gas ahead's, and its
                           speed in the laboratory, m/s (gas behind it at rest)
    And:
      status               "converged" or "not-converged"
      iterations           the solution's iteration count
      warnings             the program's warning lines (list of str)
      x, y, ei             per product species: mole fractions, mass
                           fractions, emission indices (g per kg of fuel);
                           with condensed=True the condensed species too
                           ("C(gr)", "H2O(L)", "H2O(cr)"), every mole
                           fraction over all product moles
      problem, temperature_unit, pressure_unit
    as_dict() gives the voskel-batch row of the same point (its column names).
    """

    def __init__(self, problem, raw):
        self.problem = problem.name
        self.temperature_unit = _TEMPERATURE_UNITS[problem.temperature_unit - 1]
        self.pressure_unit = _PRESSURE_UNITS[problem.pressure_unit - 1]
        for name, value in zip(_QUANTITIES, raw["q"]):
            setattr(self, name, value)
        self.status = raw["status"]
        self.iterations = raw["iterations"]
        self.warnings = list(raw["warnings"])
        self.x = dict(raw["x"])
        self.y = dict(raw["y"])
        self.ei = dict(raw["ei"])
        self._row = raw["row"]

    def as_dict(self):
        """The voskel-batch row of this point: {column name: value}, the
        species columns (x_NAME, EI_NAME) chosen as the batch program chooses
        them; an empty value is NaN."""
        row = {}
        for key, values in self._row.items():
            if key.startswith("y_"):
                continue  # the mass fractions are the result's y, not a column of the batch table
            v = values[0]
            if isinstance(v, np.floating):
                v = _shortest(v)
            elif isinstance(v, np.integer):
                v = int(v)
            row[key] = v
        return row

    def to_series(self):
        """as_dict() as a pandas Series (pandas is imported only here)."""
        import pandas
        return pandas.Series(self.as_dict(), name=f"{self.problem} point")

    def __repr__(self):
        t, p = self.temperature_unit, self.pressure_unit

        def g(v):
            return "*" if v is None else f"{v:.6g}"

        lines = [f"voskel.Result({self.problem}, {self.status}, {self.iterations} iterations)",
                 f"  T = {g(self.T)} {t}, P = {g(self.P)} {p}, phi = {g(self.phi)}, Qeff = {g(self.Qeff)} kJ/kg",
                 f"  M = {g(self.M)} kg/kmol, v = {g(self.v)} m3/kg, s = {g(self.s)} kJ/kg-K, "
                 f"h = {g(self.h)} kJ/kg, u = {g(self.u)} kJ/kg",
                 f"  cp eq/frozen = {g(self.cp_eq)}/{g(self.cp_frozen)} kJ/kg-K, "
                 f"gamma eq/frozen = {g(self.gamma_eq)}/{g(self.gamma_frozen)}, "
                 f"a eq/frozen = {g(self.a_eq)}/{g(self.a_frozen)} m/s"]
        if self.problem in ("CJ", "DET"):
            lines.append(f"  D = {g(self.D)} m/s, mach = {g(self.mach)}; ZND: P = {g(self.P_znd)} {p}, "
                         f"T = {g(self.T_znd)} {t}, mach = {g(self.mach_znd)}")
        if self.problem == "SHOCK":
            lines.append(f"  shock speed = {g(self.D)} m/s, mach = {g(self.mach)}")
        if self.problem in ("DET", "SHOCK"):
            lines.append(f"  rho2/rho1 = {g(self.rho2_rho1)}, u2 = {g(self.u2)} m/s, v2 = {g(self.v2)} m/s; "
                         f"reflected: P = {g(self.P_reflected)} {p}, T = {g(self.T_reflected)} {t}, "
                         f"u = {g(self.u_reflected)} m/s")
        major = sorted(((x, n) for n, x in self.x.items() if x is not None and x >= 1e-3), reverse=True)
        lines.append("  x: " + ", ".join(f"{n} {x:.4g}" for x, n in major))
        lines.extend(f"  warning: {w}" for w in self.warnings)
        return "\n".join(lines)


_SIGNATURE_DOC = """
    problem              "HP" (assigned enthalpy and pressure), "TP", "UV"
                         (assigned internal energy and density), "TV", "CJ"
                         (Chapman-Jouguet detonation, the frozen sound speed
                         at the CJ point), "DET" (the equilibrium CJ
                         detonation) or "SHOCK" (incident and reflected shock)
    fuel, oxidizer       a stream: {name: moles}, a species name, or
                         (name, moles) pairs; the fuel is required, the
                         oxidizer "air" (O2 + 3.76 N2) by default
    ratio, ratio_unit    the mixture ratio in "phi" (fuel-air equivalence
                         ratio), "air-fuel-mass", "fuel-air-mass",
                         "air-fuel-mole" or "fuel-air-mole"; None: the
                         stoichiometric ratio (phi 1) in that unit
    pressure, pressure_unit  "kPa", "psi", "atm" or "bar"; the product
                         pressure for HP and TP, the reactants' for UV, TV,
                         CJ; None: 1 atm in that unit
    fuel_temperature     the fuel's temperature, HP only; None: 298.15 K
    air_temperature      the air's (for UV, TV, CJ: the reactants')
                         temperature, not for TP; None: 298.15 K
    product_temperature  the assigned product temperature, TP and TV only
                         (required there)
    temperature_unit     "K", "C", "F" or "R"
    compounds            a list of voskel.Compound, fuels the library lacks
    library              a VOSKEL.DAT path; None: the current folder's, else
                         the installed copy
    shock_speed          SHOCK: the shock speed into the gas ahead, m/s, or
    shock_mach           its Mach number (one of the two)
    shock_chemistry      SHOCK: "equilibrium" (default) or "frozen" gas
                         behind the incident and reflected shocks
    overdrive            DET: D over the CJ speed, at least 1 (default 1)
    condensed            True: the library's condensed species (graphite,
                         ice, liquid water) in the equilibrium, HP, TP, UV
                         and TV only; False: the gas phase alone, with a
                         warning where a condensed species would be stable
    For SHOCK, fuel=None states the oxidizer stream alone as the gas ahead
    (a shock into air or argon); the ratio is then not given.
"""


def equilibrate(problem="HP", fuel=None, oxidizer="air", ratio=None, ratio_unit="phi", pressure=None,
                pressure_unit="atm", fuel_temperature=None, air_temperature=None, product_temperature=None,
                temperature_unit="K", compounds=None, library=None, shock_speed=None, shock_mach=None,
                shock_chemistry="equilibrium", overdrive=None, condensed=False):
    p = _Problem(problem, fuel, oxidizer, ratio, ratio_unit, pressure, pressure_unit, fuel_temperature,
                 air_temperature, product_temperature, temperature_unit, compounds, library, shock_speed,
                 shock_mach, shock_chemistry, overdrive, condensed)
    for argument in ("ratio", "pressure", "fuel_temperature", "air_temperature", "product_temperature", "wave"):
        if len(getattr(p, argument)) != 1:
            argument = {"wave": "overdrive" if p.name == "DET" else "shock_speed"}.get(argument, argument)
            raise TypeError(f"{argument}: equilibrate takes one value (voskel.sweep takes lists)")
    raw = _voskel.equilibrate(*p.statement(), p.pressure[0], p.fuel_temperature[0], p.air_temperature[0],
                              p.product_temperature[0], p.ratio[0], *p.waves(), p.wave[0], p.condensed)
    status = raw["status"]
    lines = raw["warnings"]
    if status == "refused":
        raise Refused(" ".join(lines), status, lines)
    if status == "singular":
        raise NoEquilibrium(" ".join(lines), status, lines)
    if status == "no-cj-state":
        raise NoCJState(" ".join(lines), status, lines)
    result = Result(p, raw)
    if status == "not-converged":
        warnings.warn(NotConvergedWarning("; ".join(result.warnings) or "the solution did not converge"),
                      stacklevel=2)
    return result


equilibrate.__doc__ = """Chemical equilibrium of one state; returns a voskel.Result.

The fuel must be given (TypeError otherwise); the defaults are air at
phi 1, 1 atm and 298.15 K, each a physical value in the unit chosen (25 C,
14.6959 psi, ...; in a ratio unit other than phi the stoichiometric ratio),
not the voskel program's default problem. TP and TV need product_temperature.
""" + _SIGNATURE_DOC + """
A state that cannot be computed raises voskel.Refused (the set-up's refusal
line), voskel.NoEquilibrium (a singular system) or voskel.NoCJState, all
voskel.Error; a solution that did not converge is returned with status
"not-converged" after a voskel.NotConvergedWarning. Bad argument names or
values raise TypeError or ValueError naming the argument.

    >>> r = voskel.equilibrate(fuel="CH4")
    >>> r.T, r.x["CO2"]                   # K, mole fraction
    (2223.9333, 0.0854109)
    >>> voskel.equilibrate(problem="TP", fuel="CH4", product_temperature=2000.0).x["NO"]
    0.00063888065
"""


def _sweep_problem(problem="HP", fuel=None, oxidizer="air", ratio=None, ratio_unit="phi", pressure=None,
                   pressure_unit="atm", fuel_temperature=None, air_temperature=None, product_temperature=None,
                   temperature_unit="K", compounds=None, library=None, threads=None, shock_speed=None,
                   shock_mach=None, shock_chemistry="equilibrium", overdrive=None, condensed=False):
    """sweep's arguments, checked: the problem and the thread count."""
    p = _Problem(problem, fuel, oxidizer, ratio, ratio_unit, pressure, pressure_unit, fuel_temperature,
                 air_temperature, product_temperature, temperature_unit, compounds, library, shock_speed,
                 shock_mach, shock_chemistry, overdrive, condensed)
    if threads is None:
        threads = _voskel.hardware_threads()
    elif isinstance(threads, bool) or not isinstance(threads, numbers.Integral):
        raise TypeError(f"threads: expected an integer, got {type(threads).__name__}")
    elif not 1 <= threads <= 1024:
        raise ValueError("threads: must be 1 to 1024")
    return p, int(threads)


def _lists(p):
    return (p.pressure, p.fuel_temperature, p.air_temperature, p.product_temperature, p.ratio)


def _wave_arguments(p):
    """The wave kind, shock chemistry, gas alone and wave list, as the extension takes them."""
    return (*p.waves(), p.wave)


# The wave list's column, by what it holds.
_WAVE_COLUMNS = {_WAVE_OVERDRIVE: "overdrive", _WAVE_SPEED: "shock_speed_m_per_s", _WAVE_MACH: "shock_mach"}


def _inputs(p):
    """The input lists with their columns (a prefix ending in '_', or a whole
    name), in the order of the point expansion: pressure outermost, then the
    temperatures and the ratio, for DET and SHOCK the wave list fastest."""
    return (("pressure_", p.pressure), ("fuel_temperature_", p.fuel_temperature),
            ("air_temperature_", p.air_temperature), ("product_temperature_", p.product_temperature),
            ("ratio", p.ratio), (_WAVE_COLUMNS.get(p.wave_kind, ""), p.wave))


def _arrays(p, columns):
    """The extension's columns with the input columns it leaves as None
    filled: float64 arrays of the values given (the computation took them as
    the program's floats), each point's value picked by its place in the
    point expansion, (point // stride) % len, with one scratch array of the
    places for all the inputs."""
    table = dict(columns)
    point = table["point"]
    place = None
    stride = 1
    for prefix, values in reversed(_inputs(p)):
        for key in table:
            if prefix and (key == prefix or (prefix.endswith("_") and key.startswith(prefix))):
                if len(values) == 1:
                    table[key] = np.full(len(point), values[0], dtype=np.float64)
                    continue
                if place is None:
                    place = np.empty(len(point), dtype=np.int64)
                np.floor_divide(point, stride, out=place)
                np.remainder(place, len(values), out=place)
                table[key] = np.asarray(values, dtype=np.float64)[place]
        stride *= len(values)
    return table


def sweep(problem="HP", fuel=None, oxidizer="air", ratio=None, ratio_unit="phi", pressure=None,
          pressure_unit="atm", fuel_temperature=None, air_temperature=None, product_temperature=None,
          temperature_unit="K", compounds=None, library=None, threads=None, shock_speed=None, shock_mach=None,
          shock_chemistry="equilibrium", overdrive=None, condensed=False, warm_start=False, chunks=None):
    p, threads = _sweep_problem(problem, fuel, oxidizer, ratio, ratio_unit, pressure, pressure_unit,
                                fuel_temperature, air_temperature, product_temperature, temperature_unit,
                                compounds, library, threads, shock_speed, shock_mach, shock_chemistry, overdrive,
                                condensed)
    if not isinstance(warm_start, bool):
        raise TypeError(f"warm_start: expected True or False, got {type(warm_start).__name__}")
    wave = _wave_arguments(p)
    if chunks is None:
        return _arrays(p, _voskel.sweep(*p.statement(), *_lists(p), threads, *wave, p.condensed, warm_start, 0,
                                        -1))
    if isinstance(chunks, bool) or not isinstance(chunks, numbers.Integral):
        raise TypeError(f"chunks: expected an integer, got {type(chunks).__name__}")
    if chunks < 1:
        raise ValueError("chunks: must be 1 or more")
    # Whole warm-start blocks in each chunk, so that the chunks hold the
    # values of the sweep in one piece.
    size = int(chunks)
    if warm_start:
        size = -(-size // _WARM_BLOCK) * _WARM_BLOCK
    total = _voskel.sweep_size(*p.statement(), *_lists(p), *wave)
    return (_arrays(p, _voskel.sweep(*p.statement(), *_lists(p), threads, *wave, p.condensed, warm_start,
                                     first, min(first + size, total)))
            for first in range(0, total, size))


# Points per warm-start block (voskel-batch's --warm-start takes the same).
_WARM_BLOCK = 64


def _sweep_size(**arguments):
    """The number of points of sweep(**arguments)."""
    p, _ = _sweep_problem(**arguments)
    return _voskel.sweep_size(*p.statement(), *_lists(p), *_wave_arguments(p))


def _sweep_range(first, stop, csv=False, **arguments):
    """Points first..stop-1 of sweep(**arguments) with its species
    columns: a dict of arrays, or with csv the bytes of voskel-batch's CSV."""
    p, threads = _sweep_problem(**arguments)
    out = _voskel.sweep_range(*p.statement(), *_lists(p), threads, int(first), int(stop), bool(csv),
                              *_wave_arguments(p), p.condensed)
    return out if csv else _arrays(p, out)


sweep.__doc__ = """Chemical equilibrium over the cartesian product of the arguments.

The arguments are equilibrate's; ratio, pressure and the temperatures each
take a number, a list or a 1-d numpy array. The points are taken in
voskel-batch's order (pressure, fuel, air, product temperature, ratio, then
for DET and SHOCK the overdrive or shock list varying fastest) and computed on
`threads` threads (None: every core) with the interpreter lock released;
Ctrl-C (KeyboardInterrupt) stops the workers within about 0.1 s.

With warm_start=True each point starts from the converged states of the
points before it, carried on along the line of inputs it continues, in blocks
of 64 consecutive points (each block's first point, a point after a refused
or not-converged one, and a point whose warm start fails start from the
initial estimate; CJ, DET, SHOCK and condensed=True always start cold):
about a tenth of the iterations on a smooth sweep, the results
within the convergence tolerance of a cold start (temperatures within 0.01 K,
mole fractions above 1e-6 within 1e-4 of their value), whatever the threads.

With chunks=N the sweep is a generator of such dicts, each of N consecutive
points (with warm_start, N rounded up to whole blocks), for studies larger
than memory: only one chunk is held at a time.
""" + _SIGNATURE_DOC + """
Returns a dict of numpy arrays keyed by voskel-batch's column names: point,
problem, ratio, ratio_unit, pressure_atm, the temperatures taken
(fuel_temperature_K, ...), status, message, iterations (-1: none), T_K,
P_atm, phi, Qeff_kJ_per_kg, ..., for CJ D_m_per_s, Mach1, P_ZND_atm,
T_ZND_K, Mach_ZND, then dlnV_dlnP_T, dlnV_dlnT_P, gamma_s, rho_kg_per_m3,
for DET and SHOCK the wave columns (rho2_rho1, u2_m_per_s, v2_m_per_s,
P_reflected_atm, T_reflected_K, rho_reflected_rho1, u_reflected_m_per_s; the
swept overdrive, shock_speed_m_per_s or shock_mach after the temperatures),
then x_NAME, y_NAME (mass fraction) and EI_NAME for every product species
the reactants' elements can form. The numbers are float64
arrays: the inputs hold the values given, the results the decimals that
voskel-batch's table prints. The texts (problem, ratio_unit, status,
message; "" where a point has no message) are numpy object arrays of str
(dtype object, not a fixed-width '<U' array, which is as wide as the longest
text on every row): every row of the same text refers to one str object, so
that a column costs 8 bytes a row however long its texts; they compare as
strings (t["status"] == "converged"). A point that could not be computed keeps
its place, with its status and message and NaN values.

    >>> t = voskel.sweep(fuel="CH4", ratio=[0.6, 1.0, 1.4], pressure=[1, 10])
    >>> t["T_K"].reshape(2, -1)           # one row per pressure
    array([[1664.5741, 2223.9333, 1978.5062],
           [1665.179 , 2266.779 , 1980.4233]])
    >>> frame = voskel.to_frame(t)        # a pandas DataFrame, when pandas is installed
"""


def to_frame(table):
    """A sweep's dict of arrays as a pandas DataFrame that holds the arrays
    themselves (no copy of the numeric columns; pandas is imported only here)."""
    import pandas
    return pandas.DataFrame(table, copy=False)


def species(library=None):
    """The library's species: a list of (name, formula, product) tuples,
    formula a {element: atoms} dict, product True for the product species.

    >>> voskel.species()[0]
    ('CO2', {'C': 1.0, 'O': 2.0}, True)
    """
    return _voskel.species(_library(library))
