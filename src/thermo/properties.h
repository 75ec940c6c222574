// Species properties at a temperature that recurs: a sweep evaluates the
// library at the same few temperatures at every point (each stream's, and
// 298 K for the heat release), so one evaluation is kept per temperature and
// handed out again. Only the frozen heat-capacity sum depends on the mixture;
// it is formed from the kept cp/R of each species, term by term in the order
// the evaluation forms it, so that it is the same to the last bit.
//
// A cache belongs to one caller (a sweep's worker, one reactant set-up) and
// to one library: the fits are read from the records when an evaluation is
// made and never again, so a cache is made after the library is read and
// dropped with it.
#pragma once

#include <array>
#include <cstdint>

#include "records/program.h"

namespace vk {

// One evaluation of slots 1..NS at TK in mode MODE: what hcpgv stores, and
// cp/R of each slot (the terms of the frozen sum).
struct SpeciesEvaluation {
  float TK = 0;
  std::int32_t MODE = 0;
  std::int32_t NS = 0;
  float TINV = 0;
  float TLOG = 0;
  Arr1<float, MAXSP> HRT, GRT, SR, CPR;
  // Every CPR(1..NS) finite: a slot with no moles then adds nothing to a
  // frozen sum (its term is a zero, the sum never -0).
  bool finite_cp = false;
};

class PropertyCache {
 public:
  // The evaluation at p.STATE.TK, mode p.COUNTS.MODE, over slots
  // 1..p.STATE.NS: kept, or made now and kept. Null when TK is not a positive
  // finite temperature. The records are not changed.
  const SpeciesEvaluation* at(const Program& p);

 private:
  struct Kept {
    SpeciesEvaluation values;
    std::uint64_t used = 0;  // when last handed out; 0: holds nothing
  };
  // A set-up needs two temperatures and the report one; an assigned product
  // temperature two more (the check of its fits, the report's evaluation).
  std::array<Kept, 6> kept_{};
  std::uint64_t clock_ = 0;
};

// Makes the evaluation at p.STATE.TK, mode p.COUNTS.MODE, slots
// 1..p.STATE.NS, from the fits in the records. False when TK is not
// evaluable.
bool evaluate_species(const Program& p, SpeciesEvaluation& e);

// The frozen heat-capacity sum of cp[i] x[i], i = 0..n-1 in order, as hcpgv
// forms it (mode 4: the cv sum, less the total moles).
float frozen_cp_sum(const float* cp, const float* x, int n, int mode);
// That sum over slots 1..e.NS of the mole numbers XMOL.
float frozen_sum(const SpeciesEvaluation& e, const Arr1<float, MAXSP>& XMOL);
// The same where XMOL is +0 outside slots[0..n-1] (ascending): the terms of
// those slots only, where the evaluation's cp are all finite (the same sum).
float frozen_sum(const SpeciesEvaluation& e, const Arr1<float, MAXSP>& XMOL, const int* slots, int n);

// What hcpgv stores, from an evaluation: HRT, GRT, SR of slots 1..NS as the
// mode refreshes them, TINV, TLOG, and CPSUM over the current XMOL. TK and
// NS are the caller's (they name the evaluation).
void store_evaluation(Program& p, const SpeciesEvaluation& e);
// The same with CPSUM given: frozen_sum(e, p.STATE.XMOL), formed already.
void store_evaluation(Program& p, const SpeciesEvaluation& e, float cpsum);

// hcpgv itself wherever a cache would be used, so that a test can compare
// the two.
void use_uncached_properties(bool on);
bool uncached_properties();

}  // namespace vk
