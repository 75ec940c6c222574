#include "batch/point_records.h"

#include <atomic>

namespace vk::batch {

namespace {
std::atomic<bool> whole{false};
}  // namespace

void use_whole_record_copy(bool on) { whole = on; }
bool whole_record_copy() { return whole; }

void restore_point_records(Records& p, const Records& statement) {
  if (whole) {
    p = statement;
    return;
  }
  // The mixture scalars, the state and solution, the solver's vectors, the
  // inputs and what the set-up derives from them, the counters and modes,
  // the equilibrium derivatives.
  p.PHYS = statement.PHYS;
  p.STATE = statement.STATE;
  p.SOLVE = statement.SOLVE;
  p.INPUT = statement.INPUT;
  p.UCONV = statement.UCONV;
  p.COUNTS = statement.COUNTS;
  p.EQPROP = statement.EQPROP;
  p.ELINDX = statement.ELINDX;
  // The evaluated species functions; the fits, weights and ranges beside
  // them are the library's.
  p.THDATA.HRT = statement.THDATA.HRT;
  p.THDATA.GRT = statement.THDATA.GRT;
  p.THDATA.SR = statement.THDATA.SR;
  // The element totals and multipliers; the compositions are the library's.
  p.ELCOMP.B0 = statement.ELCOMP.B0;
  p.ELCOMP.PIEL = statement.ELCOMP.PIEL;
  // The unit texts the set-up stores; the problem-type texts are fixed.
  p.PTYPE.TUTXT = statement.PTYPE.TUTXT;
  p.PTYPE.PUTXT = statement.PTYPE.PUTXT;
  p.PTYPE.RUTXT = statement.PTYPE.RUTXT;
}

}  // namespace vk::batch
