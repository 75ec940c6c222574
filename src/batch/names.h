// The names a study uses, checked against the library before anything is
// computed: user compounds (new names, known elements, room in the species
// slots) and the streams' components. voskel-batch and the Python module
// share the check and say what is wrong in their own words.
#pragma once

#include <string>
#include <string_view>

#include "batch/engine.h"
#include "batch/study.h"

namespace vk::batch {

// How a caller names the parts of a study in its messages.
struct StudyWords {
  const char* compounds;  // the option or argument of the user compounds
  const char* fuel;       // ... of the fuel stream
  const char* oxidizer;   // ... of the oxidizer stream
  const char* plural;     // the user compounds counted ("user compounds")
  const char* one_of;     // "not in the library and not <one_of>"
};

inline constexpr StudyWords kOptionWords{"--user-compound", "--fuel", "--oxidizer", "user compounds",
                                         "a --user-compound"};

// What is wrong with a species or compound name as the options or the
// module's arguments give it, or empty when nothing: a name is 1 to 12
// characters of printable ASCII, as the menus take it (blanks only within
// it), without the separators of the option lists (',' and ':').
std::string name_fault(std::string_view name);

// Whether a formula's element symbol names a library element: letter case
// aside, as a formula writes argon "Ar" and the library "AR".
bool same_element(std::string_view a, std::string_view b);

// The first name of the study the library cannot resolve, as a one-line
// message in those words; empty when every name is known.
std::string unknown_name(const Study& study, const Catalogue& cat, const StudyWords& words);

}  // namespace vk::batch
