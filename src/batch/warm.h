// The starts of a warm-started block: the converged states of its points so
// far, and for each new point the start taken from them.
#pragma once

#include <vector>

#include "batch/study.h"
#include "run/run.h"

namespace vk::batch {

class BlockStarts {
 public:
  // A new block, or a restart after a point that did not converge: nothing
  // to start from.
  void clear() { n_ = 0; }
  bool empty() const { return n_ == 0; }

  // The start of the point with inputs pt (empty() false). Among the kept
  // points, the lines that pt continues at a fixed distance s in the block
  // (the points s, 2s and 3s before it, each kept and every input stepping
  // evenly to pt, by a fixed amount or by a fixed factor): the one of most
  // points, then of fewest inputs changing from its last point to pt, then
  // of the smallest s; its states carried on to pt along it (extrapolated),
  // or through a single point that point's state. Without any line, the
  // state of the point before.
  const SolvedState& start(const Point& pt);

  // The converged state of the point just computed, with its inputs.
  void keep(const Point& pt, const SolvedState& state);

 private:
  struct Kept {
    Point inputs;
    SolvedState state;  // slots 1..state.NS
    float ln_tmole = 0;  // std::log(state.TMOLE), formed once
    float ln_tk = 0;     // std::log(state.TK)
  };
  // The block's points so far, in order, all converged: the first n_ (the
  // entries after them keep their storage for the block's next points).
  std::vector<Kept> kept_;
  int n_ = 0;
  SolvedState start_;
};

}  // namespace vk::batch
