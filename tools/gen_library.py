#!/usr/bin/env python3
"""Generate the thermochemical library VOSKEL.DAT from the NASA Glenn database.

The program reads its elements and species from VOSKEL.DAT: per species a
header line (name, formula, phase, fit range) and three lines holding two
7-coefficient NASA polynomials, the upper one used from 1000 K, the lower one
below.  This script derives those polynomials from the 9-coefficient NASA
Glenn data in tools/data/thermo-nasa9.inp:

  * cp/R is sampled from the source on each interval (the source's lowest
    bound to 1000 K, 1000 K to 5000 K or 6000 K) and fitted by weighted least
    squares with cp/R continuous at 1000 K;
  * the lower enthalpy and entropy constants (a6, a7) reproduce the source's
    H and S at 298.15 K, so the heat of formation is exact; the upper ones make
    H and S continuous with the lower fit at 1000 K;
  * entropies are moved from the source's 1 bar to the library's 1 atm.

The weighting of the sample points is chosen per species: starting from the
relative-error weighting, Lawson's iteration leads from least squares towards
the minimax fit of cp; the iterate with the smallest worst error, measured
against the quality bounds of the species' class, is kept, and so is the
better of the two upper ranges.  Everything is deterministic (correctly
rounded sums, no libm pow), so the file is reproducible byte for byte.

To add a species: append a (library name, source name) pair to PRODUCTS (before
the reactant-only block) or REACTANTS, regenerate, and run
tests/library_data/check_library.py.

Usage: gen_library.py [--source FILE] [--output FILE] [--report]
"""

import argparse
import math
import operator
from math import fsum
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)

# Elements: library symbol, source species whose molecular weight is the
# atomic weight, valence for the stoichiometric balance.
ELEMENTS = [
    ("C", "C", 4.0),
    ("H", "H", 1.0),
    ("O", "O", -2.0),
    ("N", "N", 0.0),
    ("AR", "Ar", 0.0),
    ("S", "S", 4.0),
]

# Product species (take part in the equilibrium), library name and source name.
PRODUCTS = [
    ("CO2", "CO2"), ("H2O", "H2O"), ("N2", "N2"), ("O2", "O2"), ("CO", "CO"),
    ("H2", "H2"), ("OH", "OH"), ("H", "H"), ("O", "O"), ("NO", "NO"),
    ("N", "N"), ("AR", "Ar"), ("HO2", "HO2"), ("H2O2", "H2O2"),
    ("NO2", "NO2"), ("N2O", "N2O"), ("O3", "O3"), ("NH3", "NH3"),
    ("NH2", "NH2"), ("NH", "NH"), ("HNO", "HNO"), ("HCN", "HCN"),
    ("CN", "CN"), ("NCO", "NCO"), ("HNCO", "HNCO"), ("CH4", "CH4"),
    ("CH3", "CH3"), ("CH2O", "HCHO,formaldehy"), ("HCO", "HCO"),
    ("C2H2", "C2H2,acetylene"), ("C2H4", "C2H4"), ("C", "C"), ("CH", "CH"),
    ("C2", "C2"), ("SO2", "SO2"), ("SO3", "SO3"), ("SO", "SO"), ("S", "S"),
    ("S2", "S2"), ("H2S", "H2S"), ("SH", "SH"), ("COS", "COS"),
    ("CS2", "CS2"), ("CS", "CS"),
]

# Reactant-only species (fuels and oxidizers), after the ENDP line.
REACTANTS = [
    ("CH3OH", "CH3OH"), ("C2H6", "C2H6"), ("C3H8", "C3H8"),
    ("C4H10", "C4H10,n-butane"), ("IC4H10", "C4H10,isobutane"),
    ("C5H12", "C5H12,n-pentane"), ("C6H14", "C6H14,n-hexane"),
    ("C7H16", "C7H16,n-heptane"), ("C8H18", "C8H18,n-octane"),
    ("IC8H18", "C8H18,isooctane"), ("C2H5OH", "C2H5OH"),
    ("C3H6", "C3H6,propylene"), ("C6H6", "C6H6"), ("C7H8", "C7H8"),
    ("N2H4", "N2H4"), ("JET-A", "Jet-A(g)"),
]

# Condensed species, after the library's end line in a section of their own:
# library name, source name, phase letter (S solid, L liquid) and the ranges
# of its entries, one fit each, in rising temperature order.  A range is split
# where one 7-coefficient polynomial cannot follow the source's cp within
# CONDENSED_CP (liquid water towards 600 K, graphite above 1000 K).
CONDENSED = [
    ("C(gr)", "C(gr)", "S", [(200.0, 1000.0), (1000.0, 3000.0), (3000.0, 6000.0)]),
    ("H2O(cr)", "H2O(cr)", "S", [(200.0, 273.15)]),
    ("H2O(L)", "H2O(L)", "L", [(273.15, 373.15), (373.15, 500.0), (500.0, 600.0)]),
]
CONDENSED_CP = 0.005

MAJOR = {"CO2", "H2O", "N2", "O2", "CO", "H2", "OH", "H", "O", "NO", "N", "AR"}

# Quality bounds per class: relative cp, absolute H/RT, absolute S/R.
BOUNDS = {
    "major": (0.005, 0.01, 0.01),
    "product": (0.04, 0.08, 0.08),
    "reactant": (0.01, 0.03, 0.03),
}

T_REF = 298.15
T_MID = 1000.0
LN_ATM = math.log(1.01325)      # S/R(1 atm) = S/R(1 bar) - ln(1.01325)
UPPER_LIMITS = (5000.0, 6000.0)


# ---------------------------------------------------------------------------
# Source database (NASA 9-coefficient format)

def _num(text):
    text = text.strip().replace("D", "E").replace("d", "e")
    return float(text) if text else 0.0


class SourceSpecies:
    """One species of the 9-coefficient database."""

    def __init__(self, name, date, formula, phase, weight, hf, intervals):
        self.name = name
        self.date = date
        self.formula = formula        # list of (symbol, count), count != 0
        self.phase = phase            # 0 for gas
        self.weight = weight
        self.hf = hf                  # J/mol at 298.15 K
        self.intervals = intervals    # list of (tlo, thi, a[7], b1, b2)

    def _interval(self, t):
        for iv in self.intervals:
            if iv[0] <= t <= iv[1]:
                return iv
        raise ValueError("%s: %.2f K outside the source range" % (self.name, t))

    def cp_r(self, t):
        _, _, a, _, _ = self._interval(t)
        return (a[0] / t + a[1]) / t + a[2] + t * (a[3] + t * (a[4] + t * (a[5] + t * a[6])))

    def h_rt(self, t):
        _, _, a, b1, _ = self._interval(t)
        return (-a[0] / (t * t) + a[1] * math.log(t) / t + a[2]
                + t * (a[3] / 2 + t * (a[4] / 3 + t * (a[5] / 4 + t * a[6] / 5)))
                + b1 / t)

    def s_r(self, t):
        """Entropy at 1 bar."""
        _, _, a, _, b2 = self._interval(t)
        return (-a[0] / (2 * t * t) - a[1] / t + a[2] * math.log(t)
                + t * (a[3] + t * (a[4] / 2 + t * (a[5] / 3 + t * a[6] / 4)))
                + b2)


def read_source(path):
    """Read every species of a NASA Glenn 9-coefficient file, by name (first
    occurrence wins)."""
    with open(path) as f:
        lines = [ln.rstrip("\n") for ln in f]
    i = 0
    while i < len(lines) and lines[i].strip().lower() != "thermo":
        i += 1
    i += 2                              # keyword line and common temperatures
    species = {}
    while i < len(lines):
        head = lines[i]
        if head.startswith("END PRODUCTS"):
            i += 1
            continue
        if head.startswith("END REACTANTS") or not head.strip():
            break
        name = head[:18].strip()
        card = lines[i + 1].ljust(80)
        nint = int(card[0:2])
        date = card[3:9]
        formula = []
        for k in range(5):
            sym = card[10 + 8 * k:12 + 8 * k].strip()
            cnt = _num(card[12 + 8 * k:18 + 8 * k])
            if sym and cnt != 0.0:
                formula.append((sym, cnt))
        phase = int(card[50:52])
        weight = _num(card[52:65])
        hf = _num(card[65:80])
        i += 2
        intervals = []
        if nint == 0:
            i += 1
        for _ in range(nint):
            rng = lines[i].ljust(80)
            c1 = lines[i + 1].ljust(80)
            c2 = lines[i + 2].ljust(80)
            a = [_num(c1[16 * k:16 * k + 16]) for k in range(5)]
            a += [_num(c2[0:16]), _num(c2[16:32])]
            intervals.append((_num(rng[0:11]), _num(rng[11:22]), a,
                              _num(c2[48:64]), _num(c2[64:80])))
            i += 3
        if name not in species:
            species[name] = SourceSpecies(name, date, formula, phase, weight, hf, intervals)
    return species


# ---------------------------------------------------------------------------
# 7-coefficient polynomials

def cp7(a, t):
    return a[0] + t * (a[1] + t * (a[2] + t * (a[3] + t * a[4])))


def h7(a, t):
    """H/RT."""
    return a[0] + t * (a[1] / 2 + t * (a[2] / 3 + t * (a[3] / 4 + t * a[4] / 5))) + a[5] / t


def s7(a, t):
    return a[0] * math.log(t) + t * (a[1] + t * (a[2] / 2 + t * (a[3] / 3 + t * a[4] / 4))) + a[6]


def e15(x):
    """Fortran 1PE15.8: sign, one digit, point, 8 digits, exponent (9
    significant digits in 15 columns)."""
    s = "%15.8E" % (x + 0.0)
    if len(s) != 15:
        raise ValueError("coefficient %r does not fit 15 columns" % x)
    return s


def rounded(x):
    """The value as it reads back from the file."""
    return float(e15(x))


def solve(g, b):
    """Solve the symmetric positive definite system g x = b (Cholesky)."""
    n = len(b)
    c = [[0.0] * n for _ in range(n)]
    for j in range(n):
        d = g[j][j] - fsum(c[j][k] * c[j][k] for k in range(j))
        if d <= 0.0:
            raise ArithmeticError("normal matrix not positive definite")
        c[j][j] = math.sqrt(d)
        for i in range(j + 1, n):
            c[i][j] = (g[i][j] - fsum(c[i][k] * c[j][k] for k in range(j))) / c[j][j]
    y = [0.0] * n
    for i in range(n):
        y[i] = (b[i] - fsum(c[i][k] * y[k] for k in range(i))) / c[i][i]
    x = [0.0] * n
    for i in range(n - 1, -1, -1):
        x[i] = (y[i] - fsum(c[k][i] * x[k] for k in range(i + 1, n))) / c[i][i]
    return x


def ipow(x, m):
    """x**m by repeated multiplication (no libm pow: the same bits everywhere)."""
    r = 1.0
    for _ in range(m):
        r *= x
    return r


def samples(lo, hi, step):
    n = max(2, int(round((hi - lo) / step)) + 1)
    return [lo + (hi - lo) * k / (n - 1) for k in range(n)]


def chebyshev(s):
    return [1.0, s, 2 * s * s - 1, (4 * s * s - 3) * s, (8 * s * s - 8) * s * s + 1]


CHEB_POWERS = [[1, 0, 0, 0, 0], [0, 1, 0, 0, 0], [-1, 0, 2, 0, 0],
               [0, -3, 0, 4, 0], [1, 0, -8, 0, 8]]


def to_monomials(c, lo, hi):
    """Coefficients in powers of T of sum c_k T_k(s), s = (2T - lo - hi)/(hi - lo)."""
    d = [fsum(c[k] * CHEB_POWERS[k][j] for k in range(5)) for j in range(5)]
    alpha, beta = 2.0 / (hi - lo), -(lo + hi) / (hi - lo)
    a = [0.0] * 5
    for j in range(5):                  # d_j (alpha T + beta)^j, binomially
        for m in range(j + 1):
            a[m] += d[j] * math.comb(j, m) * ipow(alpha, m) * ipow(beta, j - m)
    return a


class Fit:
    def __init__(self, tlo, thi, upper, lower):
        self.tlo, self.thi = tlo, thi
        self.upper, self.lower = upper, lower

    def coef(self, t):
        return self.upper if t >= T_MID else self.lower


def finish(sp, tlo, tmax, lower, upper):
    """Round the cp coefficients as written, then add the enthalpy and entropy
    constants computed from the rounded values."""
    lower = [rounded(x) for x in lower]
    upper = [rounded(x) for x in upper]
    # Lower constants: H and S of the source at 298.15 K (entropy at 1 atm).
    h_ref = sp.h_rt(T_REF) * T_REF
    s_ref = sp.s_r(T_REF) - LN_ATM
    lower.append(rounded(h_ref - T_REF * h7(lower + [0.0, 0.0], T_REF)))
    lower.append(rounded(s_ref - s7(lower + [0.0], T_REF)))
    # Upper constants: H and S continuous with the lower fit at 1000 K.
    h_mid = h7(lower, T_MID) * T_MID
    s_mid = s7(lower, T_MID)
    upper.append(rounded(h_mid - T_MID * h7(upper + [0.0, 0.0], T_MID)))
    upper.append(rounded(s_mid - s7(upper + [0.0], T_MID)))
    return Fit(tlo, tmax, upper, lower)


class Grid:
    """Source values on the temperature grid a fit is judged on."""

    def __init__(self, sp, tlo, thi, step=20.0):
        self.t = samples(tlo, thi, step)
        self.cp = [sp.cp_r(t) for t in self.t]
        self.h = [sp.h_rt(t) for t in self.t]
        self.s = [sp.s_r(t) - LN_ATM for t in self.t]

    def score(self, fit, bounds, cutoff=math.inf):
        """Worst error as a fraction of its bound (cp relative, H/RT, S/R);
        stops early once the worst error reaches cutoff."""
        worst = 0.0
        for t, cp, h, s in zip(self.t, self.cp, self.h, self.s):
            a = fit.coef(t)
            worst = max(worst, abs(cp7(a, t) - cp) / cp / bounds[0],
                        abs(h7(a, t) - h) / bounds[1], abs(s7(a, t) - s) / bounds[2])
            if worst >= cutoff:
                break
        return worst


LAWSON_STEPS = 24


def fit_species(sp, tmax, bounds, tcheck):
    """Best two-interval fit of a species with the upper interval ending at tmax.

    Least squares on cp/R with cp continuous at 1000 K.  Each interval uses a
    Chebyshev basis in its own scaled temperature s (well conditioned normal
    equations); continuity at 1000 K, where s = 1 below and s = -1 above,
    reads sum l_k = sum (-1)^k u_k and eliminates u_0.  The unknowns are
    l_0..l_4 and u_1..u_4.

    Weighting: the first solve weights the residuals by 1/cp (relative error).
    Lawson's iteration then multiplies every point's weight by its relative
    residual, which moves the solution from least squares towards the minimax
    fit of the relative cp error.  Of these weightings the one whose fit has
    the smallest worst error against the bounds on [tlo, tcheck] is kept.
    Returns (score, fit, step).
    """
    tlo = sp.intervals[0][0]
    phi, ys = [], []
    for t in samples(tlo, T_MID, 10.0):
        phi.append(chebyshev((2 * t - tlo - T_MID) / (T_MID - tlo)) + [0.0] * 4)
        ys.append(sp.cp_r(t))
    for t in samples(T_MID, tmax, 50.0)[1:]:
        u = chebyshev((2 * t - T_MID - tmax) / (tmax - T_MID))
        phi.append([1.0] * 5 + [u[k] - (-1.0) ** k for k in range(1, 5)])
        ys.append(sp.cp_r(t))
    n = 9
    cols = [[row[j] for row in phi] for j in range(n)]
    prods = [[list(map(operator.mul, cols[j], cols[k])) for k in range(j + 1)]
             for j in range(n)]
    rhs = [list(map(operator.mul, cols[j], ys)) for j in range(n)]
    grid = Grid(sp, tlo, tcheck)
    v = [1.0] * len(ys)
    best = None
    for step in range(LAWSON_STEPS + 1):
        q = [vi / (y * y) for vi, y in zip(v, ys)]
        g = [[0.0] * n for _ in range(n)]
        for j in range(n):
            for k in range(j + 1):
                g[j][k] = g[k][j] = fsum(map(operator.mul, q, prods[j][k]))
        b = [fsum(map(operator.mul, q, rhs[j])) for j in range(n)]
        x = solve(g, b)
        lower = x[:5]
        upper = [fsum(x[:5]) - fsum(x[5 + k - 1] * (-1.0) ** k for k in range(1, 5))] + x[5:]
        fit = finish(sp, tlo, tmax, to_monomials(lower, tlo, T_MID),
                     to_monomials(upper, T_MID, tmax))
        sc = grid.score(fit, bounds, math.inf if best is None else best[0])
        if best is None or sc < best[0]:
            best = (sc, fit, step)
        # Lawson update from the relative residuals of this solve.
        res = [abs(fsum(map(operator.mul, row, x)) - y) / y for row, y in zip(phi, ys)]
        top = max(res)
        if top < 1e-12:
            break
        v = [vi * max(r, 1e-3 * top) for vi, r in zip(v, res)]
        total = fsum(v)
        v = [vi / total for vi in v]
    return best


def best_fit(sp, cls):
    """The better of the fits ending at 5000 K and at 6000 K."""
    bounds = BOUNDS[cls]
    best = None
    for tmax in UPPER_LIMITS:
        if sp.intervals[-1][1] < tmax:
            continue
        tcheck = T_MID if cls == "reactant" else tmax
        cand = fit_species(sp, tmax, bounds, tcheck)
        if best is None or cand[0] < best[0]:
            best = cand
    return best


# ---------------------------------------------------------------------------
# Library file

def species_header(name, sp, fit, phase="G"):
    if len(sp.formula) > 4:
        raise ValueError("%s: more than four elements" % name)
    pairs = ""
    for sym, cnt in sp.formula:
        if cnt != round(cnt) or not 0 < cnt < 100:
            raise ValueError("%s: atom count %g does not fit 3 columns" % (name, cnt))
        pairs += "%-2s%3s" % (sym, "%d." % cnt)
    line = "%-12s%6s%-6s%-20s%1s%10.3f%10.3f%10.3f" % (
        name, "", sp.date, pairs, phase, fit.tlo, fit.thi, T_MID)
    return line.ljust(79) + "1"


def coefficient_lines(fit):
    u, l = fit.upper, fit.lower
    return [
        ("".join(e15(x) for x in u[:5])).ljust(79) + "2",
        ("".join(e15(x) for x in u[5:7] + l[:3])).ljust(79) + "3",
        ("".join(e15(x) for x in l[3:7])).ljust(79) + "4",
    ]


def fit_condensed(sp, lo, hi):
    """One fit of a condensed species on [lo, hi]: cp/R by weighted least
    squares in a Chebyshev basis of the scaled temperature, the weights led by
    Lawson's iteration from relative error towards the minimax fit (the
    iterate with the smallest worst relative error is kept); then the
    enthalpy and entropy constants matching the source's H and S (which for a
    condensed phase is the same at 1 bar and 1 atm) at 298.15 K
    when the range holds it, else at the range's lower end, so that the
    entries of a species join as the source does.  The fit is written in both
    positions of its entry.  Returns (worst relative cp error, Fit)."""
    ts = samples(lo, hi, (hi - lo) / 400.0)
    phi = [chebyshev((2 * t - lo - hi) / (hi - lo)) for t in ts]
    ys = [sp.cp_r(t) for t in ts]
    v = [1.0] * len(ts)
    best = None
    for _ in range(LAWSON_STEPS + 1):
        q = [vi / (y * y) for vi, y in zip(v, ys)]
        g = [[fsum(qi * r[j] * r[k] for qi, r in zip(q, phi)) for k in range(5)] for j in range(5)]
        b = [fsum(qi * r[j] * y for qi, r, y in zip(q, phi, ys)) for j in range(5)]
        x = solve(g, b)
        a = [rounded(c) for c in to_monomials(x, lo, hi)]
        worst = max(abs(cp7(a, t) - y) / y for t, y in zip(ts, ys))
        if best is None or worst < best[0]:
            best = (worst, a)
        res = [abs(fsum(map(operator.mul, r, x)) - y) / y for r, y in zip(phi, ys)]
        top = max(res)
        if top < 1e-12:
            break
        v = [vi * max(r, 1e-3 * top) for vi, r in zip(v, res)]
        total = fsum(v)
        v = [vi / total for vi in v]
    worst, a = best
    tr = T_REF if lo <= T_REF <= hi else lo
    a.append(rounded(sp.h_rt(tr) * tr - tr * h7(a + [0.0, 0.0], tr)))
    # A condensed phase's entropy does not depend on the pressure (its volume
    # is neglected): the source's 1 bar value holds at 1 atm unchanged.
    a.append(rounded(sp.s_r(tr) - s7(a + [0.0], tr)))
    return worst, Fit(lo, hi, a, list(a))


def condensed_section(src, source_path, report):
    out = [
        "! Condensed species, read apart from the gas library above: phase letter in",
        "! column 45 (S solid, L liquid), each entry one fit (in both positions) over",
        "! its range, a species' entries in rising temperature order.",
        "CONDENSED",
    ]
    for name, srcname, phase, ranges in CONDENSED:
        sp = src.get(srcname)
        if sp is None or sp.phase == 0 or not sp.intervals:
            raise KeyError("condensed species %r not in %s" % (srcname, source_path))
        for lo, hi in ranges:
            worst, fit = fit_condensed(sp, lo, hi)
            if worst > CONDENSED_CP:
                raise ValueError("%s %g-%g K: cp error %.3g %%, split the range"
                                 % (name, lo, hi, 100 * worst))
            if report is not None:
                report.append((name, "condensed", worst / CONDENSED_CP, fit, 0))
            out.append(species_header(name, sp, fit, phase))
            out.extend(coefficient_lines(fit))
    out.append("")
    return out


def build(source_path, report=None):
    src = read_source(source_path)

    def lookup(name):
        sp = src.get(name)
        if sp is None or sp.phase != 0 or not sp.intervals:
            raise KeyError("gaseous species %r not in %s" % (name, source_path))
        return sp

    out = [
        "! VOSKEL.DAT, the thermochemical library of VOSKEL: %d elements, %d product"
        % (len(ELEMENTS), len(PRODUCTS)),
        "! species (before ENDP) and %d reactant-only species, each as two 7-coefficient"
        % len(REACTANTS),
        "! NASA polynomials (upper fit from 1000 K), entropies for 1 atm. Fitted to the",
        "! NASA Glenn thermodynamic database (McBride, Zehe and Gordon, NASA/TP-2002-",
        "! 211556). Generated by tools/gen_library.py from tools/data: do not edit.",
        "ELEMENTS",
    ]
    for sym, srcname, valence in ELEMENTS:
        out.append("%-2s%7s%10.5f%10.2f" % (sym, "", lookup(srcname).weight, valence))
    out.append("")
    out.append("THERMO")
    for block in (PRODUCTS, REACTANTS):
        if block is REACTANTS:
            out.append("ENDP")
        for name, srcname in block:
            sp = lookup(srcname)
            cls = "reactant" if block is REACTANTS else ("major" if name in MAJOR else "product")
            sc, fit, step = best_fit(sp, cls)
            if report is not None:
                report.append((name, cls, sc, fit, step))
            out.append(species_header(name, sp, fit))
            out.extend(coefficient_lines(fit))
    out.append("")
    out.extend(condensed_section(src, source_path, report))
    return "\n".join(out) + "\n"


def main(argv=None):
    ap = argparse.ArgumentParser(description="Generate the VOSKEL.DAT thermochemical library.")
    ap.add_argument("--source", default=os.path.join(HERE, "data", "thermo-nasa9.inp"))
    ap.add_argument("--output", default=os.path.join(REPO, "VOSKEL.DAT"))
    ap.add_argument("--report", action="store_true",
                    help="print the chosen range, weighting and score of every species")
    args = ap.parse_args(argv)
    report = [] if args.report else None
    text = build(args.source, report)
    with open(args.output, "w", newline="\n") as f:
        f.write(text)
    if report is not None:
        for name, cls, sc, fit, step in report:
            print("%-8s %-8s %7.3f  %5.0f-%5.0f K  weighting step %d"
                  % (name, cls, sc, fit.tlo, fit.thi, step))
    return 0


if __name__ == "__main__":
    sys.exit(main())
