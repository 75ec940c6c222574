// The library file reader and the constants it sets.
#pragma once

#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "records/program.h"

namespace vk {

// A library file that cannot be read: `line` is the 1-based line number.
struct LibraryError : std::runtime_error {
  LibraryError(int line_number, const std::string& what) : std::runtime_error(what), line(line_number) {}
  int line;
};

// Where a NUL byte may stand in a library file. The interactive program
// skips the free lines before and between the sections whatever they hold;
// voskel-batch and the Python module refuse a file holding one anywhere (a
// library is a text file, and a NUL is the mark of one that is not).
enum class NulBytes { SkippedInFreeLines, Refused };

// Reads the element and species tables from the library file (positioned at
// its first line), sets NEL, NS, NPROD, the derived sizes, the lookup indices
// and RGAS, RINV. Throws LibraryError; never writes past a table.
void voskl0(Program& p, std::istream& lib, NulBytes nul = NulBytes::SkippedInFreeLines);

// A number column of a library line (the whole field, with d implied
// decimals): the value read_real_field gives, found faster for the plain
// decimals a library is made of; nullopt where read_real_field refuses it.
std::optional<float> library_real(std::string_view field, int d);

// The atoms and molecular weight of an entry's formula: its four element
// symbols and counts (columns 25-44 of the entry's first line, read at line
// `header`). Each pair's count is added into atoms[j] of the element it
// names; a pair with a zero count, or with a blank symbol, holds no atoms;
// any other symbol must name an element of the library (compared as written:
// "Ar" is not "AR"), else LibraryError. Returns the formula weight.
float formula_atoms(const Program& p, int header, const Text<4> (&sym)[4], const float (&count)[4],
                    float (&atoms)[MAXEL + 1]);

// The default problem, written by the data menu on its first call.
void default_problem(Program& p);

}  // namespace vk
