// The condensed species of the library: a section after the library's end
// line, which the gas library's reader never reaches.
#pragma once

#include <istream>

#include "library/voskl0.h"
#include "records/program.h"

namespace vk {

// Reads the whole library: the gas library (voskl0), then, from the lines
// after its end line, the condensed section into CONDNS. A library without
// that section leaves CONDNS empty and reads exactly as voskl0 alone.
// Throws LibraryError with the file's line number.
//
// The section: free lines; a line whose columns 1-4 are "COND"; four-line
// entries in the species layout (name, formula, phase letter S or L in
// column 45, range in columns 46-65, the fit's coefficients in both
// positions, the upper fit being used), ended by a line with columns 1-4
// blank or the end of the file. The entries of one species stand together
// in rising order of temperature, each starting where the one before ends.
// `nul` as for voskl0: a NUL byte in a line of the condensed section is
// always refused, in a free line before it only with NulBytes::Refused.
void read_library(Program& p, std::istream& lib, NulBytes nul = NulBytes::SkippedInFreeLines);

// The same for a stream positioned just after the gas library's end line,
// whose line number was `line`.
void read_condensed(Program& p, std::istream& lib, int line, NulBytes nul = NulBytes::SkippedInFreeLines);

}  // namespace vk
