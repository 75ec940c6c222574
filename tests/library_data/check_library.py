#!/usr/bin/env python3
"""Quality check of the thermochemical library VOSKEL.DAT.

1. The committed file is exactly what tools/gen_library.py generates.
2. The file has the library layout the program reads, holds the elements and
   species in the intended order, and every species' formula and molecular
   weight agree with the NASA Glenn source.
3. Every species' 7-coefficient fits, read back from the file, follow the
   NASA Glenn 9-coefficient source within the bounds of its class:
     major products         300-5000 K   cp 0.5 %, H/RT 0.01, S/R 0.01
     other products         300-5000 K   cp 4 %,   H/RT 0.08, S/R 0.08
     reactant-only species  lowest T to 1000 K: cp 1 %, H/RT 0.03, S/R 0.03
     every species          298.15 K     H and S within 1e-6 relative
4. The condensed section after the library's end line: C(gr) over 200-6000 K,
   H2O(cr) over 200-273.15 K, H2O(L) over 273.15-600 K, entries joining
   without gaps in rising order, phase letter S or L in column 45; every entry
   follows the source within 0.5 % in cp and 20 J/mol in g = h - Ts, with the
   coefficients as written and as the program stores them (single precision).
5. Cross-check with GRI-Mech 3.0 for the species both files hold: cp within
   1 % from 300 to 3000 K, heats of formation within 0.5 kJ/mol for the stable
   species; the worst difference of the other species (radicals mostly) is
   printed, not bounded, as the two sources come from different evaluations.

This file reads VOSKEL.DAT and both sources with its own parsers, so that a
fault of the generator's reading or writing cannot hide itself.

Usage: check_library.py [--repo DIR] [--strict]
Exit status 0 when every bound holds or is a listed miss (see KNOWN_MISSES).
"""

import argparse
import math
import os
import struct
import subprocess
import sys
import tempfile

R_J = 8.31451          # J/(mol K), the gas constant the two sources use
T_REF = 298.15
LN_ATM = math.log(1.01325)

ELEMENTS = [("C", 12.0107, 4.0), ("H", 1.00794, 1.0), ("O", 15.9994, -2.0),
            ("N", 14.0067, 0.0), ("AR", 39.948, 0.0), ("S", 32.065, 4.0)]

MAJOR = ["CO2", "H2O", "N2", "O2", "CO", "H2", "OH", "H", "O", "NO", "N", "AR"]
OTHER = ["HO2", "H2O2", "NO2", "N2O", "O3", "NH3", "NH2", "NH", "HNO", "HCN",
         "CN", "NCO", "HNCO", "CH4", "CH3", "CH2O", "HCO", "C2H2", "C2H4", "C",
         "CH", "C2", "SO2", "SO3", "SO", "S", "S2", "H2S", "SH", "COS", "CS2", "CS"]
REACTANT = ["CH3OH", "C2H6", "C3H8", "C4H10", "IC4H10", "C5H12", "C6H14",
            "C7H16", "C8H18", "IC8H18", "C2H5OH", "C3H6", "C6H6", "C7H8", "N2H4",
            "JET-A"]
SOURCE_NAME = {"AR": "Ar", "CH2O": "HCHO,formaldehy", "C2H2": "C2H2,acetylene",
               "C4H10": "C4H10,n-butane", "IC4H10": "C4H10,isobutane",
               "C5H12": "C5H12,n-pentane", "C6H14": "C6H14,n-hexane",
               "C7H16": "C7H16,n-heptane", "C8H18": "C8H18,n-octane",
               "IC8H18": "C8H18,isooctane", "C3H6": "C3H6,propylene",
               "JET-A": "Jet-A(g)"}

# class: (cp relative, H/RT, S/R) bounds and the checked range (None: the
# species' lowest temperature)
CLASSES = {
    "major": ((0.005, 0.01, 0.01), 300.0, 5000.0),
    "product": ((0.04, 0.08, 0.08), 300.0, 5000.0),
    "reactant": ((0.01, 0.03, 0.03), None, 1000.0),
}
REF_BOUND = 1e-6
CONTINUITY = 1e-6      # relative jump of cp, H/RT, S/R allowed at 1000 K (rounding)
GRI_CP_BOUND = 0.01
GRI_HF_BOUND = 0.5     # kJ/mol
GRI_STABLE = ["CO2", "H2O", "CO", "CH4", "N2", "O2", "H2", "NO", "NH3"]


# Bounds that the library cannot meet, with the figure each reached when it was
# last regenerated.  A listed species is reported as out of bound on every run;
# the run fails if its figure grows beyond the one listed, if it comes back
# within the bound (the entry is then stale), or with --strict.
KNOWN_MISSES = {
    # GRI-Mech 3.0 and the NASA Glenn source themselves differ by more than 1 %
    # in cp for these species (source against GRI: CH4 2.71 % at 3000 K,
    # HNO 3.27 % at 2795 K, HNCO 2.96 % at 300 K, NH3 1.15 % at 2200 K); the
    # fits follow the source.  Figures: the fit's cp difference to GRI, in %.
    ("GRI cp", "CH4"): 2.62,
    ("GRI cp", "HNO"): 3.30,
    ("GRI cp", "HNCO"): 3.04,
    ("GRI cp", "NH3"): 1.06,
}


# Condensed species: name, source name, phase letter, range the entries cover.
CONDENSED = [("C(gr)", "C(gr)", "S", 200.0, 6000.0), ("H2O(cr)", "H2O(cr)", "S", 200.0, 273.15),
             ("H2O(L)", "H2O(L)", "L", 273.15, 600.0)]
CONDENSED_CP = 0.005   # relative
CONDENSED_G = 20.0     # J/mol


class Failure(Exception):
    pass


class Verdicts:
    """Failures and listed misses of one run."""

    def __init__(self, strict):
        self.strict = strict
        self.failures = []
        self.misses = []
        self.seen = set()

    def append(self, text):
        self.failures.append(text)

    def out_of_bound(self, check, name, figure, text):
        """A bound not met: a listed miss if within its listed figure."""
        key = (check, name)
        self.seen.add(key)
        listed = KNOWN_MISSES.get(key)
        if listed is None:
            self.failures.append(text)
        elif self.strict:
            self.failures.append(text + " [listed miss, --strict]")
        elif round(figure, 2) > listed:
            self.failures.append(text + " [worse than the listed %.2f]" % listed)
        else:
            self.misses.append(text)

    def stale(self):
        for key in sorted(set(KNOWN_MISSES) - self.seen):
            self.failures.append("%s %s: listed as out of bound but now within it;"
                                 " remove it from KNOWN_MISSES" % key)


def grid(lo, hi, step):
    n = int(round((hi - lo) / step))
    return [lo + (hi - lo) * k / n for k in range(n + 1)]


# ---------------------------------------------------------------------------
# The library file, read by its column layout

def field(line, first, last):
    """Columns first..last (1-based, inclusive) of a blank-padded line."""
    return line.ljust(last)[first - 1:last]


def number(line, first, last, where):
    text = field(line, first, last).strip()
    if not text:
        return 0.0
    if "." not in text:
        raise Failure("%s: columns %d-%d %r lack a decimal point" % (where, first, last, text))
    try:
        return float(text)
    except ValueError:
        raise Failure("%s: columns %d-%d %r are not a number" % (where, first, last, text))


def must_be_blank(line, spans, where):
    for first, last in spans:
        if field(line, first, last).strip():
            raise Failure("%s: columns %d-%d must be blank" % (where, first, last))


HEADER_NUMBERS = [(27, 29), (32, 34), (37, 39), (42, 44), (46, 55), (56, 65)]


def cp7(a, t):
    return a[0] + a[1] * t + a[2] * t ** 2 + a[3] * t ** 3 + a[4] * t ** 4


def h7(a, t):
    """H/RT"""
    return (a[0] + a[1] * t / 2 + a[2] * t ** 2 / 3 + a[3] * t ** 3 / 4
            + a[4] * t ** 4 / 5 + a[5] / t)


def s7(a, t):
    """S/R at 1 atm"""
    return (a[0] * math.log(t) + a[1] * t + a[2] * t ** 2 / 2 + a[3] * t ** 3 / 3
            + a[4] * t ** 4 / 4 + a[6])


class LibSpecies:
    def __init__(self, name, formula, tlo, thi, upper, lower, product):
        self.name, self.formula = name, formula
        self.tlo, self.thi = tlo, thi
        self.upper, self.lower = upper, lower
        self.product = product

    def coef(self, t):
        return self.upper if t >= 1000.0 else self.lower

    def cp(self, t):
        return cp7(self.coef(t), t)

    def h(self, t):
        return h7(self.coef(t), t)

    def s(self, t):
        return s7(self.coef(t), t)


def read_library(path):
    with open(path) as f:
        lines = [ln.rstrip("\n") for ln in f]
    pos = 0

    def next_line():
        nonlocal pos
        if pos >= len(lines):
            raise Failure("VOSKEL.DAT ends before its species section is complete")
        pos += 1
        return lines[pos - 1]

    elements, species = [], []
    saw_elem = False
    while True:                                    # keyword scan
        line = next_line()
        key = field(line, 1, 4)
        if key == "ELEM":
            saw_elem = True
            while True:
                line = next_line()
                where = "VOSKEL.DAT line %d" % pos
                if not field(line, 1, 2).strip():
                    must_be_blank(line, [(10, 29)], where)
                    break
                elements.append((field(line, 1, 2).rstrip(), number(line, 10, 19, where),
                                 number(line, 20, 29, where)))
        elif key == "THER":
            if not saw_elem:
                raise Failure("species section before the element section")
            break
    product = True
    while True:
        line = next_line()
        where = "VOSKEL.DAT line %d" % pos
        key = field(line, 1, 4)
        if not key.strip():
            must_be_blank(line, HEADER_NUMBERS, where)
            break
        if key == "ENDP":
            must_be_blank(line, HEADER_NUMBERS, where)
            if not product:
                raise Failure("%s: a second ENDP line" % where)
            product = False
            continue
        name = field(line, 1, 12).rstrip()
        if name != name.strip():
            raise Failure("%s: name %r not left-aligned" % (where, name))
        formula = {}
        for sym_col, cnt_col in ((25, 27), (30, 32), (35, 37), (40, 42)):
            cnt = number(line, cnt_col, cnt_col + 2, where)
            sym = field(line, sym_col, sym_col + 1).rstrip()
            if cnt != 0.0:
                formula[sym] = formula.get(sym, 0.0) + cnt
        tlo, thi = number(line, 46, 55, where), number(line, 56, 65, where)
        c = []
        for k in range(3):
            cl = next_line()
            for j in range(5 if k < 2 else 4):
                c.append(number(cl, 15 * j + 1, 15 * j + 15, "VOSKEL.DAT line %d" % pos))
        species.append(LibSpecies(name, formula, tlo, thi, c[0:7], c[7:14], product))
    return elements, species


def read_condensed(path):
    """The entries of the section after the library's end line: from its
    CONDENSED line to a line with columns 1-4 blank or the end of the file."""
    with open(path) as f:
        lines = [ln.rstrip("\n") for ln in f]
    pos = next((i for i, ln in enumerate(lines) if field(ln, 1, 4) == "THER"), None)
    if pos is None:
        raise Failure("no species section")
    pos = next(i for i in range(pos + 1, len(lines)) if not field(lines[i], 1, 4).strip())
    start = next((i for i in range(pos + 1, len(lines)) if field(lines[i], 1, 4) == "COND"), None)
    if start is None:
        raise Failure("VOSKEL.DAT has no condensed section after its end line")
    entries = []
    i = start + 1
    while i < len(lines) and field(lines[i], 1, 4).strip():
        line = lines[i]
        where = "VOSKEL.DAT line %d" % (i + 1)
        formula = {}
        for sym_col, cnt_col in ((25, 27), (30, 32), (35, 37), (40, 42)):
            cnt = number(line, cnt_col, cnt_col + 2, where)
            if cnt != 0.0:
                formula[field(line, sym_col, sym_col + 1).rstrip()] = cnt
        c = []
        for k in range(3):
            cl = lines[i + 1 + k]
            for j in range(5 if k < 2 else 4):
                c.append(number(cl, 15 * j + 1, 15 * j + 15, "VOSKEL.DAT line %d" % (i + 2 + k)))
        entries.append((field(line, 1, 12).rstrip(), field(line, 45, 45), formula,
                        number(line, 46, 55, where), number(line, 56, 65, where),
                        LibSpecies(field(line, 1, 12).rstrip(), formula, number(line, 46, 55, where),
                                   number(line, 56, 65, where), c[0:7], c[7:14], True)))
        i += 4
    return entries


def single(x):
    """x as the program stores it, a 32-bit float."""
    return struct.unpack("f", struct.pack("f", x))[0]


def check_condensed(entries, source, failures):
    print("\nCondensed species against the NASA Glenn source (coefficients as written / as"
          " single-precision floats):")
    names = []
    for name, _, _, _, _, _ in entries:
        if name not in names:
            names.append(name)
    if names != [c[0] for c in CONDENSED]:
        failures.append("condensed species %r, expected %r" % (names, [c[0] for c in CONDENSED]))
        return
    for name, srcname, phase, lo, hi in CONDENSED:
        src = source[srcname]
        mine = [e for e in entries if e[0] == name]
        if mine[0][3] != lo or mine[-1][4] != hi or any(
                a[4] != b[3] for a, b in zip(mine, mine[1:])) or any(e[3] >= e[4] for e in mine):
            failures.append("%s: entries cover %r, expected %g-%g K without gaps"
                            % (name, [(e[3], e[4]) for e in mine], lo, hi))
        for _, ph, formula, tlo, thi, sp in mine:
            if ph != phase:
                failures.append("%s: phase letter %r, expected %r" % (name, ph, phase))
            if formula != src.formula:
                failures.append("%s: formula %r, source %r" % (name, formula, src.formula))
            if sp.upper != sp.lower:
                failures.append("%s %g-%g K: the entry's two fits differ" % (name, tlo, thi))
            for label, fit in (("written", sp), ("float", LibSpecies(
                    name, formula, tlo, thi, [single(x) for x in sp.upper],
                    [single(x) for x in sp.lower], True))):
                ecp, eg, tcp, tg = 0.0, 0.0, tlo, tlo
                for t in grid(tlo, thi, (thi - tlo) / 500.0):
                    # The source's last point of an interval belongs to it.
                    t = min(max(t, tlo), thi)
                    d = abs(fit.cp(t) - src.cp(t)) / src.cp(t)
                    if d > ecp:
                        ecp, tcp = d, t
                    # The source's entropy is for 1 bar (Nasa9.s moves it to
                    # 1 atm as for a gas); a condensed phase's does not depend
                    # on the pressure.
                    dg = abs((fit.h(t) - fit.s(t)) - (src.h(t) - src.s(t) - LN_ATM)) * R_J * t
                    if dg > eg:
                        eg, tg = dg, t
                print("  %-8s %7.2f-%7.2f K %-7s cp %.4f %% at %7.2f K, g %6.2f J/mol at %7.2f K"
                      % (name, tlo, thi, label, 100 * ecp, tcp, eg, tg))
                if ecp > CONDENSED_CP:
                    failures.append("%s %g-%g K (%s): cp error %.4f %% exceeds %g %%"
                                    % (name, tlo, thi, label, 100 * ecp, 100 * CONDENSED_CP))
                if eg > CONDENSED_G:
                    failures.append("%s %g-%g K (%s): g error %.2f J/mol exceeds %g J/mol"
                                    % (name, tlo, thi, label, eg, CONDENSED_G))


# ---------------------------------------------------------------------------
# NASA Glenn 9-coefficient source

class Nasa9:
    def __init__(self, name, formula, weight, hf, intervals):
        self.name, self.formula, self.weight, self.hf = name, formula, weight, hf
        self.intervals = intervals

    def iv(self, t):
        for lo, hi, a, b in self.intervals:
            if lo <= t <= hi:
                return a, b
        raise Failure("%s: no source data at %.2f K" % (self.name, t))

    def cp(self, t):
        a, _ = self.iv(t)
        return (a[0] * t ** -2 + a[1] / t + a[2] + a[3] * t + a[4] * t ** 2
                + a[5] * t ** 3 + a[6] * t ** 4)

    def h(self, t):
        a, b = self.iv(t)
        return (-a[0] * t ** -2 + a[1] * math.log(t) / t + a[2] + a[3] * t / 2
                + a[4] * t ** 2 / 3 + a[5] * t ** 3 / 4 + a[6] * t ** 4 / 5 + b[0] / t)

    def s(self, t):
        """S/R at 1 atm"""
        a, b = self.iv(t)
        return (-a[0] * t ** -2 / 2 - a[1] / t + a[2] * math.log(t) + a[3] * t
                + a[4] * t ** 2 / 2 + a[5] * t ** 3 / 3 + a[6] * t ** 4 / 4 + b[1]
                - LN_ATM)


def dnum(text):
    text = text.strip().replace("D", "E")
    return float(text) if text else 0.0


def read_nasa9(path, wanted):
    with open(path) as f:
        lines = f.read().split("\n")
    start = next(i for i, ln in enumerate(lines) if ln.strip() == "thermo") + 2
    found = {}
    i = start
    while i < len(lines) and not lines[i].startswith("END REACTANTS"):
        if lines[i].startswith("END PRODUCTS"):
            i += 1
            continue
        name = lines[i][:18].strip()
        card = lines[i + 1].ljust(80)
        nint = int(card[:2])
        if name in wanted and name not in found:
            formula = {}
            for k in range(5):
                cnt = dnum(card[12 + 8 * k:18 + 8 * k])
                if cnt:
                    formula[card[10 + 8 * k:12 + 8 * k].strip()] = cnt
            intervals = []
            for k in range(nint):
                r, c1, c2 = (lines[i + 2 + 3 * k + m].ljust(80) for m in range(3))
                a = [dnum(c1[16 * j:16 * j + 16]) for j in range(5)]
                a += [dnum(c2[0:16]), dnum(c2[16:32])]
                intervals.append((dnum(r[0:11]), dnum(r[11:22]), a,
                                  (dnum(c2[48:64]), dnum(c2[64:80]))))
            found[name] = Nasa9(name, formula, dnum(card[52:65]), dnum(card[65:80]),
                                intervals)
        i += 2 + (3 * nint if nint else 1)
    return found


# ---------------------------------------------------------------------------
# GRI-Mech 3.0 thermo data (7-coefficient, four-line entries)

class Gri:
    def __init__(self, name, tmid, upper, lower):
        self.name, self.tmid, self.upper, self.lower = name, tmid, upper, lower

    def cp(self, t):
        a = self.upper if t >= self.tmid else self.lower
        return a[0] + a[1] * t + a[2] * t ** 2 + a[3] * t ** 3 + a[4] * t ** 4

    def h(self, t):
        a = self.upper if t >= self.tmid else self.lower
        return (a[0] + a[1] * t / 2 + a[2] * t ** 2 / 3 + a[3] * t ** 3 / 4
                + a[4] * t ** 4 / 5 + a[5] / t)


def read_gri(path):
    with open(path) as f:
        lines = [ln for ln in f.read().split("\n")]
    out = {}
    i = 0
    while i + 3 < len(lines) and not lines[i].startswith("END"):
        head = lines[i]
        if not head.strip():
            i += 1
            continue
        name = head[:18].split()[0]
        tmid = float(head[65:75]) if head[65:75].strip() else 1000.0
        c = []
        for k in range(1, 4):
            c += [float(lines[i + k][15 * j:15 * j + 15]) for j in range(5 if k < 3 else 4)]
        out[name] = Gri(name, tmid, c[0:7], c[7:14])
        i += 4
    return out


# ---------------------------------------------------------------------------

def check_regenerated(repo, failures):
    committed = os.path.join(repo, "VOSKEL.DAT")
    with tempfile.TemporaryDirectory() as tmp:
        fresh = os.path.join(tmp, "VOSKEL.DAT")
        subprocess.run([sys.executable, os.path.join(repo, "tools", "gen_library.py"),
                        "--output", fresh], check=True)
        with open(fresh, "rb") as f:
            new = f.read()
    with open(committed, "rb") as f:
        old = f.read()
    if new != old:
        failures.append("VOSKEL.DAT differs from what tools/gen_library.py generates"
                        " (regenerate and commit it)")
    else:
        print("VOSKEL.DAT is identical to a fresh run of tools/gen_library.py")


def check_contents(elements, species, source, failures):
    if [(e[0], e[1], e[2]) for e in elements] != ELEMENTS:
        failures.append("element section %r, expected %r" % (elements, ELEMENTS))
    names = [sp.name for sp in species]
    expected = MAJOR + OTHER + REACTANT
    if names != expected:
        failures.append("species %r, expected %r" % (names, expected))
    nprod = sum(1 for sp in species if sp.product)
    if nprod != len(MAJOR) + len(OTHER) or any(sp.product for sp in species[nprod:]):
        failures.append("ENDP line not after the %d product species" % (len(MAJOR) + len(OTHER)))
    weights = {e[0]: e[1] for e in elements}
    for sp in species:
        src = source[SOURCE_NAME.get(sp.name, sp.name)]
        if sp.formula != src.formula:
            failures.append("%s: formula %r, source %r" % (sp.name, sp.formula, src.formula))
        w = sum(n * weights.get(sym, math.nan) for sym, n in sp.formula.items())
        if not abs(w - src.weight) < 1e-4:
            failures.append("%s: molecular weight %.5f, source %.5f" % (sp.name, w, src.weight))
        if sp.tlo != src.intervals[0][0] or sp.thi not in (5000.0, 6000.0) \
                or sp.thi > src.intervals[-1][1]:
            failures.append("%s: fit range %g-%g K" % (sp.name, sp.tlo, sp.thi))


def class_of(sp):
    if not sp.product:
        return "reactant"
    return "major" if sp.name in MAJOR else "product"


def check_fits(species, source, failures):
    """Per-species worst errors against the source; returns table rows."""
    rows = []
    worst = {}                       # (class, quantity) -> (ratio, species, error, T)
    for sp in species:
        src = source[SOURCE_NAME.get(sp.name, sp.name)]
        cls = class_of(sp)
        bounds, lo, hi = CLASSES[cls]
        lo = sp.tlo if lo is None else lo
        err = [(0.0, lo), (0.0, lo), (0.0, lo)]
        for t in grid(lo, hi, 5.0):
            cps = src.cp(t)
            for q, e in enumerate((abs(sp.cp(t) - cps) / cps, abs(sp.h(t) - src.h(t)),
                                   abs(sp.s(t) - src.s(t)))):
                if e > err[q][0]:
                    err[q] = (e, t)
        # 298.15 K: H relative to the size of H on the heat-of-formation scale;
        # where H is near 0 (elements in their reference state) the figure is
        # relative to R*298.15 K instead, the size of the thermal part of H, so
        # it stays meaningful: |dH/R| / max(|H/R|, 298.15 K).
        h_src = src.h(T_REF) * T_REF
        h_ref = abs(sp.h(T_REF) * T_REF - h_src) / max(abs(h_src), T_REF)
        s_ref = abs(sp.s(T_REF) - src.s(T_REF)) / abs(src.s(T_REF))
        # The same figure against the heat of formation the source lists (J/mol).
        hf_ref = abs(sp.h(T_REF) * T_REF * R_J - src.hf) / max(abs(src.hf), R_J * T_REF)
        for q, (e, t) in enumerate(err):
            quantity = ("cp", "H/RT", "S/R")[q]
            ratio = e / bounds[q]
            key = (cls, quantity)
            if key not in worst or ratio > worst[key][0]:
                worst[key] = (ratio, sp.name, e, t)
            if ratio > 1.0:
                failures.out_of_bound(
                    quantity, sp.name, 100 * e if q == 0 else e,
                    "%s (%s): %s error %.4g at %.0f K exceeds its bound %g by %.4g"
                    " (%.2f times the bound)"
                    % (sp.name, cls, quantity, e, t, bounds[q], e - bounds[q], ratio))
        # The two fits meet at 1000 K: cp, H and S continuous (to the
        # precision of the written coefficients).
        for quantity, f in (("cp", cp7), ("H/RT", h7), ("S/R", s7)):
            above, below = f(sp.upper, 1000.0), f(sp.lower, 1000.0)
            if abs(above - below) > CONTINUITY * max(1.0, abs(below)):
                failures.append("%s: %s jumps by %.3g at 1000 K" % (sp.name, quantity,
                                                                  above - below))
        for quantity, e in (("H(298.15)", h_ref), ("Hf listed", hf_ref), ("S(298.15)", s_ref)):
            key = ("all", quantity)
            if key not in worst or e > worst[key][2]:
                worst[key] = (e / REF_BOUND, sp.name, e, T_REF)
            if e > REF_BOUND:
                failures.append("%s: %s differs from the source by %.3g relative (bound %g)"
                                % (sp.name, quantity, e, REF_BOUND))
        rows.append((sp.name, cls, err, h_ref, s_ref))
    return rows, worst


def check_gri(species, source, gri, failures):
    print("\nGRI-Mech 3.0 cross-check, species in both files (last column: the NASA Glenn"
          " source itself against GRI):")
    print("  %-8s %12s %10s %16s %14s" % ("species", "max dcp/cp", "at T (K)", "dHf (kJ/mol)",
                                         "source dcp/cp"))
    worst_cp = (0.0, "", 0.0)
    worst_stable = (0.0, "")
    worst_other = (0.0, "")
    for sp in species:
        g = gri.get(sp.name)
        if g is None:
            continue
        src = source[SOURCE_NAME.get(sp.name, sp.name)]
        e, te, es = 0.0, 300.0, 0.0
        for t in grid(300.0, 3000.0, 5.0):
            d = abs(sp.cp(t) - g.cp(t)) / g.cp(t)
            if d > e:
                e, te = d, t
            es = max(es, abs(src.cp(t) - g.cp(t)) / g.cp(t))
        dhf = (sp.h(T_REF) - g.h(T_REF)) * R_J * T_REF / 1000.0
        print("  %-8s %11.3f%% %10.0f %+16.3f %13.3f%%" % (sp.name, 100 * e, te, dhf, 100 * es))
        if e > worst_cp[0]:
            worst_cp = (e, sp.name, te)
        if e > GRI_CP_BOUND:
            failures.out_of_bound(
                "GRI cp", sp.name, 100 * e,
                "%s: cp differs from GRI-Mech by %.3f %% at %.0f K, bound %g %%, exceeded by"
                " %.3f %% (source against GRI: %.3f %%)"
                % (sp.name, 100 * e, te, 100 * GRI_CP_BOUND, 100 * (e - GRI_CP_BOUND), 100 * es))
        if sp.name in GRI_STABLE:
            if abs(dhf) > abs(worst_stable[0]):
                worst_stable = (dhf, sp.name)
            if abs(dhf) > GRI_HF_BOUND:
                failures.append("%s: heat of formation differs from GRI-Mech by %.3f kJ/mol"
                                " (bound %g)" % (sp.name, dhf, GRI_HF_BOUND))
        elif abs(dhf) > abs(worst_other[0]):
            worst_other = (dhf, sp.name)
    print("  worst cp difference: %s %.3f %% at %.0f K (bound 1 %%)"
          % (worst_cp[1], 100 * worst_cp[0], worst_cp[2]))
    print("  worst heat of formation, stable species: %s %+.3f kJ/mol (bound 0.5)"
          % (worst_stable[1], worst_stable[0]))
    print("  worst heat of formation, other species (radicals): %s %+.3f kJ/mol (not bounded)"
          % (worst_other[1], worst_other[0]))


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--repo", default=os.path.dirname(os.path.dirname(
        os.path.dirname(os.path.abspath(__file__)))))
    ap.add_argument("--strict", action="store_true",
                    help="count the listed misses (KNOWN_MISSES) as failures")
    args = ap.parse_args(argv)
    repo = args.repo
    failures = Verdicts(args.strict)
    try:
        check_regenerated(repo, failures)
        elements, species = read_library(os.path.join(repo, "VOSKEL.DAT"))
        wanted = {SOURCE_NAME.get(n, n) for n in MAJOR + OTHER + REACTANT}
        wanted |= {c[1] for c in CONDENSED}
        source = read_nasa9(os.path.join(repo, "tools", "data", "thermo-nasa9.inp"), wanted)
        missing = sorted(wanted - set(source))
        if missing:
            raise Failure("species not found in the source: %s" % ", ".join(missing))
        if len(species) != len(MAJOR + OTHER + REACTANT) or \
                any(SOURCE_NAME.get(sp.name, sp.name) not in source for sp in species):
            raise Failure("species list %r" % [sp.name for sp in species])
        check_contents(elements, species, source, failures)
        rows, worst = check_fits(species, source, failures)
        print("\nWorst errors against the NASA Glenn source (checked range of each class):")
        print("  %-8s %-8s %9s %7s  %8s %7s  %8s %7s  %9s %9s"
              % ("species", "class", "dcp/cp", "at T", "dH/RT", "at T", "dS/R", "at T",
                 "H(298)", "S(298)"))
        for name, cls, err, h_ref, s_ref in rows:
            print("  %-8s %-8s %8.3f%% %7.0f  %8.5f %7.0f  %8.5f %7.0f  %9.2e %9.2e"
                  % (name, cls, 100 * err[0][0], err[0][1], err[1][0], err[1][1],
                     err[2][0], err[2][1], h_ref, s_ref))
        print("\nWorst case of each bound:")
        for cls, bounds in (("major", CLASSES["major"][0]), ("product", CLASSES["product"][0]),
                            ("reactant", CLASSES["reactant"][0]),
                            ("all", (REF_BOUND, REF_BOUND, REF_BOUND))):
            for q, quantity in enumerate(("cp", "H/RT", "S/R") if cls != "all"
                                         else ("H(298.15)", "Hf listed", "S(298.15)")):
                ratio, name, e, t = worst[(cls, quantity)]
                if quantity == "cp":
                    shown, bound = "%.3f %%" % (100 * e), "%g %%" % (100 * bounds[q])
                else:
                    shown, bound = "%.3g" % e, "%g" % bounds[q]
                print("  %-8s %-10s %-8s %12s at %7.2f K   bound %-6s (%.0f %% of it)"
                      % (cls, quantity, name, shown, t, bound, 100 * ratio))
        check_condensed(read_condensed(os.path.join(repo, "VOSKEL.DAT")), source, failures)
        gri = read_gri(os.path.join(repo, "tools", "data", "gri30-thermo.dat"))
        check_gri(species, source, gri, failures)
        failures.stale()
    except Failure as exc:
        failures.append(str(exc))
    if failures.misses:
        print("\nOUT OF BOUND, listed in KNOWN_MISSES (bounds kept, not met):")
        for f in failures.misses:
            print("  " + f)
    if failures.failures:
        print("\nFAILED:")
        for f in failures.failures:
            print("  " + f)
        return 1
    print("\nAll library checks passed%s." % (" apart from the listed misses above"
                                              if failures.misses else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
