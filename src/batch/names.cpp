/*
 * Checks the names of a study against a catalogue of species and elements and returns what it
 * finds as text, empty when there is no fault. name_fault looks at the characters and length of
 * one name on its own. unknown_name goes through a whole study in a fixed order (slots, user
 * compounds, fuel, oxidizer) and stops at the first fault. Species names are compared exactly,
 * element symbols without regard to letter case.
 */
#include "batch/names.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "records/records.h"

namespace vk::batch {

namespace {

bool contains(const std::vector<std::string>& names, const std::string& n) {
  return std::find(names.begin(), names.end(), n) != names.end();
}

}  // namespace

bool same_element(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal reads as many characters of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

namespace {

std::string joined(const std::vector<std::string>& names) {
  std::string all;
  for (const std::string& e : names) all += (all.empty() ? "" : " ") + e;
  return all;
}

}  // namespace

std::string name_fault(std::string_view name) {
  std::string shown;
  bool odd = false;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    const bool printable = u >= 0x20 && u < 0x7f;
    odd = odd || !printable || c == ',' || c == ':';
    // The scan goes on past 40 characters to find odd ones, but no more than 40 are kept for the
    // message.
    if (shown.size() < 40) shown += printable ? c : '?';
  }
  const std::string quoted = "\"" + shown + (name.size() > 40 ? "..." : "") + "\"";
  if (odd) {
    return "the name " + quoted +
           " holds a character a name cannot (a name is printable ASCII, without ',' or ':')";
  }
  const auto b = name.find_first_not_of(' ');
  // Blanks at the ends do not count: in "  AB " b is 2 and the last letter is at 3, so the length
  // is 2. An empty name, or one of blanks alone, has no first letter and is refused.
  if (b == std::string_view::npos || name.find_last_not_of(' ') - b + 1 > 12) {
    return "the name " + quoted + " is not 1 to 12 characters";
  }
  return {};
}

std::string unknown_name(const Study& study, const Catalogue& cat, const StudyWords& w) {
  const std::string compounds = w.compounds;
  // Library species and user compounds share the same MAXSP slots; a sum of exactly MAXSP still
  // fits.
  if (cat.species.size() + study.compounds.size() > static_cast<std::size_t>(MAXSP)) {
    return compounds + ": the library's " + std::to_string(cat.species.size()) + " species and " +
           std::to_string(study.compounds.size()) + " " + w.plural + " exceed the " + std::to_string(MAXSP) +
           " species slots";
  }
  std::vector<std::string> defined;
  for (const UserCompound& u : study.compounds) {
    if (contains(cat.species, u.name)) return compounds + ": \"" + u.name + "\" is already a library species";
    if (contains(defined, u.name)) return compounds + ": \"" + u.name + "\" is defined twice";
    // Kept for the streams as well, which may name a compound the study itself defines.
    defined.push_back(u.name);
    for (const auto& atom : u.atoms) {
      const std::string& symbol = atom.first;
      if (std::none_of(cat.elements.begin(), cat.elements.end(),
                       [&symbol](const std::string& e) { return same_element(e, symbol); })) {
        return compounds + ": \"" + u.name + "\": unknown element \"" + symbol + "\" (the library has " +
               joined(cat.elements) + ")";
      }
    }
  }
  const auto stream = [&](const char* option,
                          const std::optional<std::vector<Component>>& given) -> std::string {
    if (!given) return {};
    for (const Component& c : *given) {
      if (!contains(defined, c.name) && !contains(cat.species, c.name)) {
        return std::string(option) + ": unknown species \"" + c.name + "\" (not in the library and not " +
               w.one_of + ")";
      }
    }
    return {};
  };
  std::string fault = stream(w.fuel, study.fuel);
  if (fault.empty()) fault = stream(w.oxidizer, study.oxidizer);
  return fault;
}

}  // namespace vk::batch
