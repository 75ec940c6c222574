// The species and elements a solve carries, in contiguous storage laid out
// for the iteration's loops.
//
// A species that holds an element of which the reactants have none cannot
// form: it stays at the floor and adds nothing but 1e-20-sized terms to the
// sums. The compact system carries only the species that can form and the
// elements present, so that every species loop runs over the carried species
// and the correction matrix has one row per element present. The full system
// carries every product species (those that cannot form marked held) and
// every element, as the records hold them; it is the one solved where the
// compact system cannot be formed.
//
// Tables are indexed from 1 like the records (species i = 1..ns, element
// k = 1..nel; slot 0 is unused) and the species loops take the carried
// species in the order of their record slots, so that each sum is formed in
// the same order as over the records. The estimate lives here during a solve
// and goes back to the records (store) when it ends.
//
// The loops over the species take them eight (or four) lanes at a time, the
// last vector reaching past species ns: the species tables have room for
// those lanes (kSpeciesRoom), the fit coefficients, atoms and lane masks
// there are zero, and a loop writes past ns only into tables that hold
// nothing else there (the functions) or leaves those lanes as they were (the
// estimate and the corrections, where ln n and ln T may follow the last
// species).
#pragma once

#include <cstdint>

#include "records/program.h"

namespace vk {

inline constexpr float kFloor = 1.0E-20f;     // the least amount a species is given, kmol/kg
inline constexpr float kFloorLn = -46.0517f;  // ln 1e-20

// Slots of the species tables: species 1..MAXSP and the lanes of a vector of
// eight that starts at the last one.
inline constexpr int kSpeciesRoom = MAXSP + 8;

struct System {
  bool compact = false;
  int ns = 0;   // species carried
  int nel = 0;  // elements carried
  // Formed for each solve; only what the forming and the steps fill is read.
  int slot[MAXSP + 1];     // record slot of carried species i
  int element[MAXEL + 1];  // record slot of carried element k
  bool held[MAXSP + 1];    // held at the floor (full system only)
  // The compact system: the product slots it does not carry, ascending
  // (floored[1..nfloored]), which with the carried ones make 1..NS.
  int floored[MAXSP + 1];
  int nfloored = 0;
  // A lane mask by species: all bits set for a species that moves (carried,
  // not held), zero for one held and past ns.
  int moves[kSpeciesRoom];
  // a[i][k]: atoms of carried element k in species i; zero beyond the
  // carried elements, so that a row reads as vectors of four from k = 1.
  static constexpr int kAtomRow = MAXEL + 5;
  float a[MAXSP + 1][kAtomRow];
  int nz[MAXSP + 1];            // the elements species i holds (a != 0): how many,
  int nzk[MAXSP + 1][MAXEL];    // which (ascending),
  float nza[MAXSP + 1][MAXEL];  // and the atoms
  // The records' fit coefficients by coefficient: fit[r][c][i] is
  // coefficient c + 1 of range r + 1 of species i; and atoms[k][i] = a[i][k]:
  // a loop over the species reads each quantity from consecutive slots.
  float fit[2][7][kSpeciesRoom];
  float atoms[MAXEL + 1][kSpeciesRoom];
  // The products of each species' atoms, a_k a_l for k <= l (carried
  // elements, in the order k = 1, l = 1..nel; k = 2, l = 2..nel; ...), exact
  // in double: with a mole number n_j, a_l (a_k n_j) and (a_k a_l) n_j are
  // both the one rounding of the exact a_k a_l n_j.
  static constexpr int kPairs = MAXEL * (MAXEL + 1) / 2 + 4;  // room for four-lane vectors
  double pairs[MAXSP + 1][kPairs];
  float b0[MAXEL + 1];

  // The estimate and the last correction step. The logarithms and their
  // corrections hold ln n in slot n1 and ln T in slot n2, as the records do:
  // in the full system these are the records' slots NS1 and NS2, which a
  // product count beyond the library's shares with species slots.
  static constexpr int kEstimateRoom = kSpeciesRoom > MAXLN + 1 ? kSpeciesRoom : MAXLN + 1;
  float x[kEstimateRoom];    // mole numbers, kmol/kg
  float xln[kEstimateRoom];  // their logarithms, ln n, ln T
  float dln[kEstimateRoom];  // their corrections
  int n1 = 0, n2 = 0;
  float piel[MAXEL + 1];  // element multipliers

  // The species functions of the last evaluation, at temperature t_eval.
  float hrt[kSpeciesRoom];
  float grt[kSpeciesRoom];
  float sr[kSpeciesRoom];
  float t_eval = 0;

  int steps = 0;        // correction steps taken
  int evaluations = 0;  // evaluations of the species functions
};

// The compact system of the product species in the records (NS, NEL), with
// the estimate of the records. False when it cannot be formed: an element
// present that no species able to form holds, an absent element that no
// species holds (either leaves a row of the full matrix without a pivot),
// counts that do not fit the matrix, or slots of ln n and ln T that are
// species slots too.
bool form_compact(const Program& p, System& s);

// The full system: every product species and element.
void form_full(const Program& p, System& s);

// The compact system of the records (null where it cannot be formed) and the
// full system, each formed once and kept, per thread, for as long as what it
// is formed from is unchanged: the program's records, the product species'
// element compositions and fits, the counts and which elements are present
// (new totals of the same elements are taken into the kept systems, as
// forming them again would set them). The detonation's
// passes and the equilibrium derivatives after each solve use them again.
// The estimate in a kept system is that of its last use, not the records'.
// A test can have compact_system give none, so that every solve is made on
// the full system, to compare the two.
System* compact_system(const Program& p);
bool full_system_only();
void use_full_system(bool full_only);
System& full_system(const Program& p);

// The full system of the records p when nothing it is formed from can have
// changed since compact_system or full_system last saw them (within one
// solve): the key is not compared again.
System& full_system_unchanged(const Program& p);

// A caller that solves one statement's records over and over (a sweep's
// worker, from point to point) vouches, for as long as a FitsVouched lives,
// that the species' fits and compositions in records p are those they held
// when it took the token: systems kept under the same token then compare
// only the counts and element totals of the records, not their fits and
// compositions. A token is taken anew (new_fits_token) with every new
// statement; none is ever given twice.
std::uint64_t new_fits_token();
class FitsVouched {
 public:
  FitsVouched(const Program& p, std::uint64_t token);
  ~FitsVouched();
  FitsVouched(const FitsVouched&) = delete;
  FitsVouched& operator=(const FitsVouched&) = delete;
};
// The fits and compositions compared on every solve, vouched or not, so that
// a test can compare the two.
void use_compared_fits(bool on);
bool compared_fits();

// The estimate, the last step and the species functions back into the
// records: the carried species' values, the floor for the species not
// carried, and for them the functions at the last evaluation's temperature
// (without with_functions no species function is stored: for a caller that
// evaluates every species' functions again before any is read).
void store(const System& s, Program& p, bool with_functions = true);

// The species functions of the carried species at TK in mode MODE, and
// CPSUM, TINV, TLOG in the records. False, storing nothing, when TK is not a
// positive finite temperature.
bool evaluate(System& s, Program& p);

// What hcpgv stores (the functions of slots 1..NS at TK in mode MODE, CPSUM
// over XMOL, TINV, TLOG), formed by the full system of those records, whose
// mole numbers are the records' (with_records_estimate): eight species to a
// vector, the system itself unchanged. Any other system, or the scalar
// evaluation chosen, takes hcpgv itself.
bool evaluate_products(const System& s, Program& p);

}  // namespace vk
