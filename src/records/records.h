// The shared records of the program.
//
// Every operation talks to the others through these thirteen records; none
// hands data to another in arguments. Every real is a 32-bit float, every count
// or index a 32-bit int, every switch a one-byte flag. Tables are indexed from
// 1 (see arrays.h). Amounts are kmol per kg of mixture, temperatures kelvin,
// pressures Pa, specific energies J/kg, unless a field says otherwise.
//
// The records start out as the program loads: numbers 0, flags false, and the
// fixed unit and problem-type texts below. Program (program.h) holds one set.
#pragma once

#include <cstdint>

#include "records/arrays.h"

namespace vk {

using flag = std::uint8_t;  // one-byte logical: 0 false, anything else true

inline constexpr int MAXSP = 80;    // species slots: library species + user compounds
inline constexpr int MAXEL = 7;     // element slots (a library defines at most 6)
inline constexpr int MAXCOMP = 12;  // components per stream
inline constexpr int MAXLN = 82;    // solver vectors: 80 species, total moles, temperature

// Problem types, stored in INPUT.IPROB.
enum ProblemType : std::int32_t {
  kHP = 1,  // assigned enthalpy and pressure
  kTP = 2,  // assigned temperature and pressure
  kUV = 3,  // assigned internal energy and density
  kTV = 4,  // assigned temperature and density
  kCJ = 5,  // Chapman-Jouguet detonation
};
inline constexpr int kProblemTypes = 5;

// Species-property modes of the evaluation at TK, stored in COUNTS.MODE.
enum PropertyMode : std::int32_t {
  kEnthalpies = 1,         // H/RT and the frozen cp only
  kGibbs = 2,              // H/RT and G/RT
  kGibbsEntropies = 3,     // H/RT, G/RT and S/R
  kHelmholtzEnergies = 4,  // U/RT, A/RT and S/R; the cv sum (assigned density)
};

// Reference temperature of the heats of formation, K.
inline constexpr float kTref = 298.0f;

// Physical constants and mixture scalars.
struct Phys {
  float CPSUM = 0;  // frozen sum of XMOL(i) cp_i/R over 1..NS (mode 4: the cv sum)
  float VDET = 0;   // detonation velocity, m/s (km/s once the report values are derived)
  float PLOG = 0;   // ln(PA / 1 atm)
  float RGAS = 0;   // universal gas constant, 8314.4 J/(kmol K)
  float RINV = 0;   // 1/RGAS
  float WMIX = 0;   // molecular weight of the products, kg/kmol (1/TMOLE)
  float TINV = 0;   // 1/TK at the last evaluation
  float TLOG = 0;   // ln TK at the last evaluation
  flag TFIX = 0;    // temperature assigned (TP, TV)
};

// Per-species thermodynamic data.
struct Thdata {
  Arr1<float, MAXSP> HRT;   // H/RT (mode 4: U/RT); a user compound's HF/(R 298)
  Arr1<float, MAXSP> GRT;   // G/RT at 1 atm (mode 4: A/RT)
  Arr1<float, MAXSP> WMOL;  // molecular weight, kg/kmol
  Arr1<float, MAXSP> SR;    // S/R at 1 atm (refreshed in modes 3 and 4 only)
  // COEF(k, r, i): coefficient a_k of fit r of slot i; r = 1 the fit used at
  // 1000 K and above, r = 2 the one below.
  Arr3<float, 7, 2, MAXSP> COEF;
  // TLOW(i), THIGH(i): the lower and upper temperature bounds of slot i's
  // fits as the library file gives them, K (0 when left blank; a user
  // compound has none). The evaluation does not consult them (the fits
  // always meet at 1000 K); the report warns of a state outside them.
  Arr1<float, MAXSP> TLOW;
  Arr1<float, MAXSP> THIGH;
};

// Element composition.
struct Elcomp {
  Arr2<float, MAXEL, MAXSP> AEL;  // AEL(j, i): atoms of element j in species i
  Arr2<float, 2, MAXEL> ELDAT;    // ELDAT(1, j) atomic weight, ELDAT(2, j) valence
  Arr1<float, MAXEL> B0;          // kg-atoms of element j per kg of reactant
  Arr1<float, MAXEL> PIEL;        // element multipliers of the last correction step
};

// Element indices of nitrogen and sulfur.
struct Elindx {
  std::int32_t IEN = 0;  // nitrogen, 0 when absent
  std::int32_t IES = 0;  // sulfur; NEL+1 (an element slot holding no atoms) when absent
};

// The problem and its solution.
struct State {
  float RMACH = 0;           // detonation Mach number
  float PHI = 0;             // fuel-air equivalence ratio
  float HSUB0 = 0;           // assigned specific enthalpy (UV: internal energy), J/kg
  std::int32_t NS = 0;       // species slots every species loop runs over
  float PA = 0;              // pressure, Pa
  float RHO = 0;             // reactant (assigned) density, kg/m3
  float TMOLE = 0;           // total moles, kmol/kg
  Arr1<float, MAXSP> XREAC;  // reactant mole numbers, kmol/kg
  Arr1<float, MAXSP> XMOL;   // mole numbers of the current mixture, kmol/kg
  float TK = 0;              // temperature, K
  flag VFIX = 0;             // density assigned (UV, TV)
};

// Names.
struct Spname {
  Arr1<Text<4>, MAXEL> ELNAM;  // element symbols: two characters and two blanks
  Arr1<Text<12>, MAXSP> SNAM;  // species names, 12 characters (three pieces of 4)
};

// Solver work vectors.
struct Solve {
  float HSUM = 0;          // sum of XMOL(i) HRT(i); the set-up's stream-enthalpy sum
  Arr1<float, MAXLN> DLN;  // corrections: ln n_j (1..NS), ln n (NS1), ln T (NS2)
  Arr1<float, MAXLN> XLN;  // logarithms of the estimate, same slots
};

// The user's problem statement and reactant data.
struct Input {
  float GAM1 = 0;                        // frozen cp/cv of the reactants
  float GAM2 = 0;                        // cp/cv of the products
  Arr2<std::int32_t, 2, MAXCOMP> ISPEC;  // ISPEC(s, k): species slot of component k of stream s
  float TFU = 0;                         // fuel temperature, display unit
  float TAIR = 0;                        // air (reactant) temperature, display unit
  std::int32_t ITUNIT = 0;               // 1 Kelvin, 2 Celsius, 3 Fahrenheit, 4 Rankine
  float PRESIN = 0;                      // pressure as entered, unit IPUNIT
  float RATIO = 0;                       // mixture ratio as entered, unit IRUNIT
  Arr1<float, 2> WSTRM;                  // mean molecular weight of each stream
  Arr1<float, 2> VNEG;                   // oxidizing valence per kg of stream (magnitude)
  Arr1<float, 2> VPOS;                   // reducing valence per kg of stream
  Arr1<std::int32_t, 2> NCOMP;           // components in each stream, 0..12
  std::int32_t NSSAV = 0;                // NS before the run, put back at its end
  Arr2<float, 2, MAXCOMP> RMOLE;         // RMOLE(s, k): relative moles of component k
  std::int32_t NCOPY = 0;                // hard-copy records written in this execution
  std::int32_t NSALL = 0;                // species slots in use, user compounds included
  Arr1<float, 2> HSTRM;                  // specific enthalpy (mode 4: internal energy) of each stream, J/kg
  std::int32_t IPROB = 0;                // 1 HP, 2 TP, 3 UV, 4 TV, 5 CJ
  float ATF = 0;                         // air-fuel mass ratio, kg oxidizer per kg fuel
};

// Unit texts, fixed at load.
struct Units {
  Arr1<Text<28>, 5> RUNAM{{Text<28>(" kg air/kg fuel"), Text<28>(" kg fuel/kg air"),
                           Text<28>(" mols air/mol fuel"), Text<28>(" mols fuel/mol air"),
                           Text<28>(" fuel/air equivalence ratio")}};
  Arr1<Text<16>, 4> PUNAM{
      {Text<16>(" kPa (kN/sq m)"), Text<16>(" lbf/sq in"), Text<16>(" atmospheres"), Text<16>(" bar")}};
  Arr1<Text<24>, 2> HVNAM{{Text<24>("Enthalpy of formation"), Text<24>("Lower heating value")}};
  Arr1<Text<12>, 4> TUNAM{
      {Text<12>(" Kelvin"), Text<12>(" Celsius"), Text<12>(" Fahrenheit"), Text<12>(" Rankine")}};
};

// Unit conversion and run bookkeeping.
struct Uconv {
  Arr1<float, 4> PFAC{{1000.0f, 6894.76f, 101325.0f, 100000.0f}};  // Pa per pressure unit
  Arr1<std::int32_t, 6> NOPT{{2, 3, 4, 5, 6, 7}};                  // option numbers of the unit menus
  std::int32_t IRUNIT = 0;                                         // current ratio unit
  std::int32_t IPUNIT = 0;                                         // current pressure unit
  std::int32_t INIT = 0;                                           // 0 until the default problem is written
  std::int32_t NPROD = 0;                                          // product species: slots 1..NPROD
};

// Table sizes and lookup indices.
struct Counts {
  std::int32_t ICO = 0;   // slot of CO
  std::int32_t IH2 = 0;   // slot of H2
  std::int32_t IN2 = 0;   // slot of N2
  std::int32_t IO2 = 0;   // slot of O2
  std::int32_t MODE = 0;  // species-property mode 1..4
  std::int32_t IEC = 0;   // element index of carbon
  std::int32_t IEH = 0;   // element index of hydrogen
  std::int32_t ITER = 0;  // iteration counter of the equilibrium iteration
  std::int32_t NEL1 = 0;  // NEL+1: total-moles row
  std::int32_t NEL2 = 0;  // NEL+2: temperature row
  std::int32_t NEL3 = 0;  // NEL+3: right-hand-side column
  std::int32_t NEL = 0;   // elements in the library, 0..6
  std::int32_t NS2 = 0;   // library species + 2: temperature slot of DLN, XLN
  std::int32_t NS1 = 0;   // library species + 1: total-moles slot of DLN, XLN
};

// Texts shown with results.
struct Ptype {
  Text<12> TUTXT;  // current temperature unit text
  Text<16> PUTXT;  // current pressure unit text
  Text<28> RUTXT;  // current ratio unit text
  Arr1<Text<40>, 5> PRBTXT{
      {Text<40>("HP, assigned enthalpy and pressure"), Text<40>("TP, assigned temperature and pressure"),
       Text<40>("UV, assigned internal energy and density"), Text<40>("TV, assigned temperature and density"),
       Text<40>("CJ, Chapman-Jouguet detonation")}};
};

// Equilibrium properties of the products.
struct Eqprop {
  float CPEQ = 0;   // equilibrium cp, J/(kg K)
  float CVEQ = 0;   // equilibrium cv, J/(kg K)
  float GAMEQ = 0;  // isentropic exponent of the reacting mixture
  float unused = 0;
  float DLNVP = 0;  // (d ln v / d ln p) at constant temperature
  float DLNVT = 0;  // (d ln v / d ln T) at constant pressure
};

inline constexpr int MAXCS = 8;   // condensed species of the library
inline constexpr int MAXCE = 24;  // their fit entries (several per species)

// Condensed species: read from the library's section after its end line, not
// part of the gas library (slots, listing and menus know nothing of them).
// Each entry is one fit over its range; a species' entries follow each other
// in rising temperature order. Only the stability test and the condensed
// equilibrium use them.
struct Condns {
  std::int32_t NCS = 0;              // condensed species
  Arr1<Text<12>, MAXCS> CNAM;        // names, e.g. "C(gr)"
  Arr1<std::int32_t, MAXCS> CPHASE;  // 1 solid, 2 liquid
  Arr2<float, MAXEL, MAXCS> ACL;     // ACL(j, c): atoms of element j in condensed species c
  Arr1<float, MAXCS> CWMOL;          // molecular weight, kg/kmol
  Arr1<float, MAXCS> CTLOW;          // range of all its entries, K
  Arr1<float, MAXCS> CTHIGH;
  std::int32_t NCE = 0;              // entries
  Arr1<std::int32_t, MAXCE> CSPEC;   // species of entry e
  Arr1<float, MAXCE> ETLOW;          // range of entry e, K
  Arr1<float, MAXCE> ETHIGH;
  Arr2<float, 7, MAXCE> CCOEF;       // CCOEF(k, e): coefficient a_k of entry e's fit
};

// The thirteen records together, and the condensed species.
struct Records {
  Phys PHYS;
  Thdata THDATA;
  Elcomp ELCOMP;
  Elindx ELINDX;
  State STATE;
  Spname SPNAME;
  Solve SOLVE;
  Input INPUT;
  Units UNITS;
  Uconv UCONV;
  Counts COUNTS;
  Ptype PTYPE;
  Eqprop EQPROP;
  Condns CONDNS;
};

}  // namespace vk
