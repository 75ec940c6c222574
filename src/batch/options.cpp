/*
 * Turns a command line, and the case files it names, into a checked study with its run settings, a
 * text to print, or an error with status 2. parse_options reads the case files first, hands CLI11
 * an argument list with their names replaced, and then converts the strings CLI11 filled in, using
 * the helpers above it for single values. A failed conversion throws BadOption through bad(), and
 * one handler at the end makes the error text. The order of the conversions matters: the problem
 * type and the units are settled before the values that depend on them.
 */
#include "batch/options.h"

#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <istream>
#include <map>
#include <memory>
#include <thread>

#include "batch/float_text.h"
#include "batch/lists.h"
#include "batch/names.h"
#include "records/units.h"

namespace vk::batch {

namespace {

// Drops '\r' as well, so a case file with CRLF line ends reads like one with plain newlines. The
// result is a copy and does not depend on the life of the text passed in.
std::string trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r");
  return std::string(s.substr(b, e - b + 1));
}

// Keeps empty parts: "a,,b" gives three, and an empty text gives one empty part, so the result has
// at least one element. Refusing an empty part is left to the callers.
std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = s.find(sep, from);
    parts.push_back(trim(s.substr(from, at == std::string_view::npos ? at : at - from)));
    if (at == std::string_view::npos) return parts;
    from = at + 1;
  }
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Index (1-based, as the menus number them) of `word` among `names`; 0 when absent.
int choice(const std::string& word, std::initializer_list<const char*> names) {
  // Zero stays free to mean "no match", so a caller must test for it before using the result as an
  // enum value or a unit number.
  int k = 1;
  for (const char* n : names) {
    if (iequals(word, n)) return k;
    ++k;
  }
  return 0;
}

// The same among the names of a unit table.
template <int N>
int choice(const std::string& word, const Arr1<const char*, N>& names) {
  for (int k = 1; k <= N; ++k) {
    if (iequals(word, names(k))) return k;
  }
  return 0;
}

// A piece of text a message quotes: at most 80 characters, a byte that is
// no printable character shown as '?', "..." where it was cut.
std::string excerpt(std::string_view text) {
  constexpr std::size_t kQuoted = 80;
  std::string s(text.substr(0, kQuoted));
  // Works byte by byte: a two-byte UTF-8 letter shows as two '?', and a cut in its middle leaves
  // no broken character in the message.
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
  }
  if (text.size() > kQuoted) s += "...";
  return s;
}

// Levenshtein distance between two keys, letter case ignored.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  // One row of the table is enough. row[j] holds the distance from the letters of a taken so far
  // to the first j letters of b, and diagonal keeps the previous row's value at j - 1, which has
  // been overwritten by the time it is needed. Two swapped letters count as two edits: "ratoi" is
  // 2 away from "ratio".
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// " (did you mean ratio or ratio-unit?)": the known keys nearest to `key`
// (within one edit of the nearest, at most three) when the nearest is at
// most half the key's length away (at least 2 edits); else the whole list.
std::string nearest_keys(const std::string& key, const std::vector<std::string>& keys) {
  std::vector<std::pair<std::size_t, std::string>> by_distance;
  for (const std::string& k : keys) {
    std::size_t d = edit_distance(key, k);
    // A key that begins the known one ("ratio" of "ratio-unit") is close.
    if (k.size() > key.size() && k.compare(0, key.size(), key) == 0) d = std::min(d, std::size_t{1});
    by_distance.emplace_back(d, k);
  }
  // Stable, so that keys at the same distance keep their order in `keys` and the choice of three
  // does not vary.
  std::stable_sort(by_distance.begin(), by_distance.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string list;
  const std::size_t best = by_distance.empty() ? 0 : by_distance.front().first;
  // For "presure" the limit is max(2, 7 / 2) = 3. "pressure" is 1 away, so it is suggested, and
  // other keys up to 2 away may join it.
  if (!by_distance.empty() && best <= std::max<std::size_t>(2, key.size() / 2)) {
    std::vector<std::string> near;
    for (const auto& [d, k] : by_distance) {
      if (d <= best + 1 && near.size() < 3) near.push_back(k);
    }
    for (std::size_t i = 0; i < near.size(); ++i) {
      // The last name is joined with "or", the ones between with a comma: three names read "a, b
      // or c", two read "a or b".
      list += (i == 0 ? "" : i + 1 == near.size() ? " or " : ", ") + near[i];
    }
    return " (did you mean " + list + "?)";
  }
  for (const auto& k : keys) list += (list.empty() ? "" : ", ") + k;
  return " (the keys are " + list + ")";
}

// A case file is a regular file of at most kMaxCaseBytes, its lines at most
// kMaxCaseLine characters: anything else is refused before it is read, or as
// soon as the read passes the bound.
constexpr std::size_t kMaxCaseBytes = 1 << 20;
constexpr std::size_t kMaxCaseLine = 4096;

// A case file read whole. The name is kept beside the text because the text is parsed only later,
// when CLI11 asks for it, and the messages must still say which file it was.
struct CaseText {
  std::string name;
  std::string text;
};

// The case file's text, opened without waiting (a FIFO or a device is
// refused at once, never read) and read to at most kMaxCaseBytes; nullopt
// with `why` set when it cannot be used.
std::optional<std::string> read_case_file(const std::string& name, std::string& why) {
  const std::string quoted = "\"" + excerpt(name) + "\"";
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    why = "cannot open " + quoted + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat st;
  // Stays empty on the failing paths, which set `why` instead. None of them returns early, so they
  // all reach the close below and the descriptor is not leaked.
  std::optional<std::string> text;
  // fstat asks about the file already open, not about the name, so the type and size belong to the
  // very file that is read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    why = quoted + " is not a regular file";
  } else if (static_cast<std::uintmax_t>(st.st_size) > kMaxCaseBytes) {
    why = quoted + " is larger than 1 MB (" + std::to_string(kMaxCaseBytes) + " bytes)";
  } else {
    // One byte more than the bound, so that a file that grew after fstat is noticed: it fills the
    // extra byte and n passes kMaxCaseBytes. As long as n is within the bound the buffer has room
    // left, so a read of 0 can only mean the end of the file.
    std::string got(kMaxCaseBytes + 1, '\0');
    std::size_t n = 0;
    for (;;) {
      const ssize_t r = ::read(fd, got.data() + n, got.size() - n);
      // A signal interrupted the read before any byte arrived; nothing is lost by asking again.
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        why = "cannot read " + quoted + ": " + std::strerror(errno);
        break;
      }
      if (r == 0) {
        got.resize(n);
        text = std::move(got);
        break;
      }
      n += static_cast<std::size_t>(r);
      if (n > kMaxCaseBytes) {
        why = quoted + " is larger than 1 MB (" + std::to_string(kMaxCaseBytes) + " bytes)";
        break;
      }
    }
  }
  ::close(fd);
  return text;
}

// The case file: "key = value" lines; blank lines and lines starting with '#'
// or ';' are skipped; a key may be written with its leading "--"; a value may
// be quoted. A repeated key gives the option several values (--user-compound).
// The files are read by parse_options before the argument library sees the
// command line (which is then given an empty stand-in for each): it takes
// them here, in the order it asks for them.
class CaseFile : public CLI::Config {
 public:
  // CLI::Config demands this method. It yields nothing, because a case is saved through the
  // case_lines that parse_options gathers.
  std::string to_config(const CLI::App*, bool, bool, std::string) const override { return {}; }

  // The files in the order of the command line; the argument library reads
  // the last first.
  mutable std::deque<CaseText> files;
  // Where each key was first given: "FILE line N", for a message about the
  // value it gave.
  mutable std::map<std::string, std::string> origin;
  // The options a case file may set (names without "--"); an unknown key is
  // refused with its file, its line and the known keys nearest to it.
  std::vector<std::string> keys;

  std::vector<CLI::ConfigItem> from_config(std::istream&) const override {
    if (files.empty()) return {};
    const CaseText& file = files.back();
    std::vector<CLI::ConfigItem> items = parse(file, origin, keys);
    // Must follow the parse, because `file` refers to the element removed here.
    files.pop_back();
    return items;
  }

 private:
  static std::vector<CLI::ConfigItem> parse(const CaseText& file, std::map<std::string, std::string>& origin,
                                            const std::vector<std::string>& keys) {
    std::vector<CLI::ConfigItem> items;
    const std::string where = "--case: \"" + excerpt(file.name) + "\" line ";
    std::size_t from = 0;
    int number = 0;
    while (from < file.text.size()) {
      std::size_t end = file.text.find('\n', from);
      if (end == std::string::npos) end = file.text.size();
      const std::string_view line = std::string_view(file.text).substr(from, end - from);
      // Steps over the newline. After a last line without one, `from` lies beyond the size, which
      // ends the loop.
      from = end + 1;
      ++number;
      // Measured before trimming, so blanks at the ends of a line count toward its length.
      if (line.size() > kMaxCaseLine) {
        throw CLI::ConfigError(where + std::to_string(number) + " is longer than " +
                               std::to_string(kMaxCaseLine) + " characters: \"" + excerpt(line) + "\"");
      }
      const std::string t = trim(line);
      if (t.empty() || t.front() == '#' || t.front() == ';') continue;
      const std::size_t eq = t.find('=');
      // Without '=' the key stays empty and the line is refused below, so eq is a valid position
      // by the time the value is cut out. The split is at the first '=', which leaves later ones
      // in the value, as in user-compound = DODECANE:C=12,H=26:hf=-290.9kJ/mol.
      std::string key = eq == std::string::npos ? std::string() : trim(std::string_view(t).substr(0, eq));
      if (key.rfind("--", 0) == 0) key.erase(0, 2);
      // A key is an option's name: letters and hyphens.
      const bool word = !key.empty() && key.size() <= 32 && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      });
      if (!word) {
        throw CLI::ConfigError(where + std::to_string(number) + " is not a key = value line: \"" +
                               excerpt(line) + "\"");
      }
      if (!keys.empty() && std::find(keys.begin(), keys.end(), key) == keys.end()) {
        throw CLI::ConfigError(where + std::to_string(number) + ": unknown key \"" + key + "\"" +
                               nearest_keys(key, keys));
      }
      std::string value = trim(std::string_view(t).substr(eq + 1));
      // Quotes come off only as a matching pair at both ends. The size test keeps a value that is
      // a single quote character from being taken for such a pair.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
      }
      // emplace leaves an entry that exists alone, so a repeated key keeps its first line. As the
      // last file is parsed first, a key given in two files keeps its line in the last one.
      origin.emplace(key, "\"" + excerpt(file.name) + "\" line " + std::to_string(number));
      auto same = std::find_if(items.begin(), items.end(),
                               [&key](const CLI::ConfigItem& c) { return c.name == key; });
      // A repeat joins the item made before, so the option receives its values in the order of the
      // file.
      if (same != items.end()) {
        same->inputs.push_back(value);
      } else {
        CLI::ConfigItem item;
        item.name = key;
        item.inputs = {value};
        items.push_back(item);
      }
    }
    return items;
  }
};

// A message of the argument library, which may quote a whole value: cut to
// a few lines' length.
std::string excerpt_message(std::string_view message) {
  // Control characters, newlines among them, become blanks, so the message stays on one line.
  // Unlike excerpt, this leaves bytes above 0x7f as they are.
  constexpr std::size_t kLongest = 240;
  std::string s(message.substr(0, kLongest));
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  if (message.size() > kLongest) s += "...";
  return s;
}

// Carries a failed check to the one handler at the end of parse_options. The message must begin
// with the option's name and a colon, because the handler cuts the name out at the first colon to
// find where the value came from.
struct BadOption {
  std::string message;
};

// Marked noreturn because callers rely on it to stop: a line such as `if (!u) bad(...)` is
// followed by a use of *u with no further test.
[[noreturn]] void bad(const std::string& option, const std::string& why) {
  throw BadOption{option + ": " + why};
}

// parse_list gives no reason for a refusal, so the text is gone through a second time to tell a
// list that is too long from a malformed one. Both forms of list yield at least one value, so the
// vector returned is not empty.
std::vector<float> list_of(const std::string& option, const std::string& text) {
  auto values = parse_list(text);
  if (!values) {
    if (list_too_long(text)) {
      bad(option,
          "the list \"" + excerpt(text) + "\" holds more than " + std::to_string(kMaxListValues) + " values");
    }
    bad(option, "malformed list \"" + excerpt(text) + "\" (a value, a comma list or start:stop:step)");
  }
  return *values;
}

// "C12H26", "CH3OH": element symbols (a capital letter and its lower-case
// ones) each with an optional count (a decimal: "C1.5H4"); a symbol given
// twice adds up (CH3OH is C 1, H 4, O 1). nullopt when malformed.
std::optional<std::vector<std::pair<std::string, float>>> parse_formula(std::string_view f) {
  std::vector<std::pair<std::string, float>> atoms;
  std::size_t i = 0;
  const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  const auto digit = [](char c) { return (c >= '0' && c <= '9') || c == '.'; };
  if (f.empty() || f.size() > 64) return std::nullopt;
  while (i < f.size()) {
    if (!upper(f[i])) return std::nullopt;
    // Lower-case letters belong to the capital before them, so "Co" is one symbol and "CO" is two.
    // Whether a symbol names a known element is not decided here.
    std::size_t j = i + 1;
    while (j < f.size() && lower(f[j])) ++j;
    const std::string symbol(f.substr(i, j - i));
    std::size_t k = j;
    while (k < f.size() && digit(f[k])) ++k;
    float count = 1.0f;
    if (k > j) {
      const auto n = parse_float(f.substr(j, k - j));
      // A count that is written must be above zero, so "C0H4" is refused. Digits and points are
      // gathered without a check of their order, and parse_float then refuses a text such as
      // "1.2.3".
      if (!n || !(*n > 0.0f)) return std::nullopt;
      count = *n;
    }
    auto same =
        std::find_if(atoms.begin(), atoms.end(), [&symbol](const auto& a) { return a.first == symbol; });
    if (same != atoms.end()) {
      same->second += count;
    } else {
      atoms.emplace_back(symbol, count);
    }
    // k is past the symbol and its count, at least one character further on, so the loop comes to
    // an end.
    i = k;
  }
  return atoms;
}

}  // namespace

// One atmosphere in kPa, psi, atm and bar, picked by the 1-based unit number. A number outside 1
// to 4 gives the value in atm.
float default_pressure(int pressure_unit) {
  constexpr float kOneAtmosphere[] = {101.325f, 14.6959f, 1.0f, 1.01325f};
  return kOneAtmosphere[pressure_unit >= 1 && pressure_unit <= 4 ? pressure_unit - 1 : 2];
}

// The same temperature in K, C, F and R, picked by the 1-based unit number. A number outside 1 to
// 4 gives the value in kelvin.
float default_temperature(int temperature_unit) {
  constexpr float kStandard[] = {298.15f, 25.0f, 77.0f, 536.67f};
  return kStandard[temperature_unit >= 1 && temperature_unit <= 4 ? temperature_unit - 1 : 0];
}

// A stream that is returned has 1 to 12 components, no two with the same spelling. On a refusal
// `why` holds the reason without the option's name, which the caller puts in front.
std::optional<std::vector<Component>> parse_stream(const std::string& text, std::string& why) {
  std::vector<Component> comps;
  for (const std::string& part : split(text, ',')) {
    const std::size_t colon = part.find(':');
    Component c;
    // With no colon, colon is npos and substr takes the whole part as the name; the moles then
    // keep the value a new Component starts with.
    c.name = trim(std::string_view(part).substr(0, colon));
    if (c.name.empty() || c.name.size() > 12) {
      why = "malformed component \"" + excerpt(part) + "\" (NAME:moles, a name of at most 12 characters)";
      return std::nullopt;
    }
    if (std::string fault = name_fault(c.name); !fault.empty()) {
      why = fault;
      return std::nullopt;
    }
    for (const Component& earlier : comps) {
      if (earlier.name == c.name) {
        why = "\"" + c.name + "\" is listed twice (give its moles once)";
        return std::nullopt;
      }
    }
    if (colon != std::string::npos) {
      // Takes everything after the first colon, so "CH4:1:2" is refused because "1:2" is not a
      // number.
      const auto m = parse_float(std::string_view(part).substr(colon + 1));
      if (!m || !(*m > 0.0f)) {
        why = "the moles of \"" + c.name + "\" are not a positive number";
        return std::nullopt;
      }
      c.moles = *m;
    }
    comps.push_back(c);
  }
  if (comps.size() > 12) {
    why = "more than 12 components";
    return std::nullopt;
  }
  return comps;
}

// The text has two or three parts between colons: name, atoms and heat. The heat may be missing
// here, in which case u keeps its initial heat members; parse_options then refuses a compound
// whose heat is None.
std::optional<UserCompound> parse_user_compound(const std::string& text, std::string& why) {
  const std::vector<std::string> parts = split(text, ':');
  UserCompound u;
  if (parts.size() < 2 || parts.size() > 3 || parts[0].empty() || parts[0].size() > 12) {
    why = "malformed compound \"" + excerpt(text) + "\" (NAME:C=3,H=8:hf=-104689.67 or :lhv=46350)";
    return std::nullopt;
  }
  if (std::string fault = name_fault(parts[0]); !fault.empty()) {
    why = fault;
    return std::nullopt;
  }
  u.name = parts[0];
  // One '=' anywhere in this part selects the ELEMENT=count form, so the two forms cannot be
  // mixed: "C=12H26" is read as the element C with the count "12H26" and is refused.
  if (parts[1].find('=') == std::string::npos) {
    auto atoms = parse_formula(parts[1]);
    if (!atoms) {
      why = "\"" + u.name + "\": malformed formula \"" + excerpt(parts[1]) +
            "\" (element symbols with optional counts, e.g. C12H26 or CH3OH; or C=12,H=26)";
      return std::nullopt;
    }
    u.atoms = std::move(*atoms);
  } else {
    for (const std::string& a : split(parts[1], ',')) {
      const std::size_t eq = a.find('=');
      const auto n = eq == std::string::npos ? std::nullopt : parse_float(std::string_view(a).substr(eq + 1));
      const std::string sym =
          eq == std::string::npos ? std::string() : trim(std::string_view(a).substr(0, eq));
      if (!n || sym.empty()) {
        why = "malformed atom count \"" + excerpt(a) + "\" in \"" + excerpt(text) + "\" (ELEMENT=count)";
        return std::nullopt;
      }
      // As the compound dialogue asks again for a negative count.
      if (*n < 0.0f) {
        why = "\"" + u.name + "\": the atoms of " + excerpt(sym) + " are negative (" + excerpt(a) + ")";
        return std::nullopt;
      }
      u.atoms.emplace_back(sym, *n);
    }
  }
  if (parts.size() == 3) {
    const std::size_t eq = parts[2].find('=');
    const std::string kind =
        eq == std::string::npos ? parts[2] : trim(std::string_view(parts[2]).substr(0, eq));
    if (iequals(kind, "hf")) {
      u.heat = UserCompound::Heat::Formation;
      // Unit 1 is kJ/kmol. The unit set in these branches holds when the value names none; a unit
      // found at the end of the value replaces it.
      u.units = 1;
    } else if (iequals(kind, "lhv")) {
      u.heat = UserCompound::Heat::LowerHeatingValue;
      u.units = 2;
    } else {
      why = "the heat value of \"" + u.name + "\" is neither hf=VALUE nor lhv=VALUE";
      return std::nullopt;
    }
    std::string value =
        eq == std::string::npos ? std::string() : trim(std::string_view(parts[2]).substr(eq + 1));
    // An optional unit ends the value: one of the dialogue's unit menu, or
    // a molar unit converted to its kJ/kmol (no unit name ends another of
    // those tried before it).
    struct MolarUnit {
      const char* name;
      double to_kj_per_kmol;
    };
    // kJ/mol has to come before J/mol. The other way round, "-290.9kJ/mol" would match J/mol first
    // and leave "-290.9k", which is not a number.
    constexpr MolarUnit kMolarUnits[] = {{"kcal/mol", 4184.0}, {"kJ/mol", 1000.0}, {"J/mol", 1.0}};
    const auto ends_with = [&value](std::string_view unit) {
      return value.size() >= unit.size() &&
             iequals(std::string_view(value).substr(value.size() - unit.size()), unit);
    };
    double scale = 1.0;
    bool unit_found = false;
    for (int k = 1; k <= kHeatUnitNames.size() && !unit_found; ++k) {
      const std::string_view unit = kHeatUnitNames(k);
      if (ends_with(unit)) {
        u.units = k;
        // Blanks between number and unit go with it: "46350 kJ/kg" becomes "46350". `unit` points
        // into the table of names, so changing `value` does not disturb it.
        value = trim(std::string_view(value).substr(0, value.size() - unit.size()));
        unit_found = true;
      }
    }
    for (const MolarUnit& m : kMolarUnits) {
      // Once a unit has been taken off, the rest must be the number alone; without the unit_found
      // test a second unit could be stripped from it.
      if (unit_found || !ends_with(m.name)) continue;
      u.units = 1;
      scale = m.to_kj_per_kmol;
      value = trim(std::string_view(value).substr(0, value.size() - std::strlen(m.name)));
      unit_found = true;
    }
    // parse_float settles whether the text is a number, and the same digits are then read again as
    // a double, so that the scaled value is rounded to float once. For "-290.9kJ/mol", d is -290.9
    // and the scale 1000, which gives -290900 kJ/kmol.
    const auto given = parse_float(value);
    std::optional<float> v;
    if (given) {
      double d = 0.0;
      // value.front() is valid because parse_float has accepted the text, so it is not empty. The
      // plus sign goes because from_chars does not take one.
      const std::string number = value.front() == '+' ? value.substr(1) : value;
      std::from_chars(number.data(), number.data() + number.size(), d);
      const float f = static_cast<float>(d * scale);
      // Scaling can carry a number that fits a float beyond a float's range, so the product is
      // tested again.
      if (std::isfinite(f)) v = f;
    }
    if (!v) {
      why = "the heat value of \"" + u.name +
            "\" is not a number with an optional unit (kJ/kmol, kJ/kg, BTU/lb, cal/g, cal/gmol, kJ/mol, "
            "J/mol, kcal/mol)";
      return std::nullopt;
    }
    u.value = *v;
  }
  return u;
}

// On success the options are set; for help or version the text is; otherwise the status is 2 and
// the error says why. Apart from reading the case files it has no outside effect: the files to be
// written are only named in the result, and species names are not looked up in a library here.
Parsed parse_options(int argc, const char* const* argv) {
  Parsed out;
  // The case files are read here, within their bounds, and the argument
  // library given an empty stand-in for each, so that it never opens one
  // itself (an open of a FIFO would wait).
  auto case_file = std::make_shared<CaseFile>();
  // A copy, because the case file names are overwritten in it. arg_pointers later points into
  // these strings, so none may change between its filling and the end of the parse.
  std::vector<std::string> args(argv, argv + argc);
  constexpr const char* kStandIn = "/dev/null";
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string* value = nullptr;
    std::string name;
    // What follows "--" is no longer an option, so a "--case" there names no file.
    if (args[i] == "--") break;
    // Moving i on to the file name keeps that name from being examined as an option itself. A
    // "--case" with nothing after it is left as it stands for CLI11 to deal with.
    if (args[i] == "--case" && i + 1 < args.size()) {
      value = &args[++i];
      name = *value;
      *value = kStandIn;
    } else if (args[i].rfind("--case=", 0) == 0) {
      // The first 7 characters are "--case=". `value` serves below as the sign that this argument
      // named a file.
      name = args[i].substr(7);
      args[i] = std::string("--case=") + kStandIn;
      value = &args[i];
    }
    if (value == nullptr) continue;
    std::string why;
    std::optional<std::string> text = read_case_file(name, why);
    if (!text) {
      // Returns before CLI11 runs, so a case file that cannot be used is reported even when --help
      // is on the same command line.
      out.status = 2;
      out.error = "--case: " + why;
      return out;
    }
    case_file->files.push_back({name, std::move(*text)});
  }
  std::vector<const char*> arg_pointers;
  for (const std::string& a : args) arg_pointers.push_back(a.c_str());

  CLI::App app{
      "voskel-batch: chemical equilibrium of combustion products over a sweep of problems,\n"
      "one row per point, as CSV or JSON, with an optional SVG line chart.",
      "voskel-batch"};
  // The App and this function share the object: `keys` is filled below before the parse, and
  // `origin` is read after it by the handler at the end.
  app.config_formatter(case_file);
  app.allow_config_extras(CLI::config_extras_mode::error);
  app.set_config("--case", "",
                 "Read options from FILE, one `key = value` line each (the line ratio = 0.6:1.4:0.1 is "
                 "--ratio 0.6:1.4:0.1), e.g. --case study.ini");
  app.set_version_flag("--version", "voskel-batch 1.0");
  app.get_formatter()->column_width(34);

  // CLI11 writes into these variables, so they have to live until the parse is over. Their initial
  // values stand when an option is left out; whether one was given is asked of its count() further
  // on, since an empty or default text does not tell.
  std::string problem = "HP", fuel, oxidizer, ratio, ratio_unit = "phi", pressure, pressure_unit = "atm";
  std::string tfuel, tair, tprod, tunit = "K", format = "csv", output, species, shard, library;
  std::string plot, x, save_case;
  std::vector<std::string> y;
  bool log_y = false;
  std::string shock_speed, shock_mach, shock_chemistry = "equilibrium", overdrive;
  std::vector<std::string> compounds;
  int threads = 0;

  app.add_option("--problem", problem,
                 "Problem type HP, TP, UV, TV, CJ, DET or SHOCK (default HP), e.g. --problem CJ");
  auto* o_fuel = app.add_option("--fuel", fuel,
                                "Fuel stream, NAME:moles list (required; for SHOCK none or left out: the "
                                "oxidizer alone), e.g. --fuel CH4:1");
  auto* o_ox = app.add_option("--oxidizer", oxidizer,
                              "Oxidizer stream (default air = O2:1,N2:3.76), e.g. --oxidizer O2:1,AR:4");
  app.add_option(
      "--user-compound", compounds,
      "A fuel the library lacks (repeatable): NAME:FORMULA:hf=VALUE or :lhv=VALUE, the formula C12H26 or "
      "C=12,H=26, the heat in kJ/kmol (default), kJ/kg, BTU/lb, cal/g, cal/gmol, kJ/mol, J/mol or kcal/mol, "
      "e.g. --user-compound DODECANE:C12H26:hf=-290.9kJ/mol --fuel DODECANE");
  auto* o_ratio = app.add_option(
      "--ratio", ratio,
      "Mixture ratio LIST (default: stoichiometric, phi 1 in the --ratio-unit), e.g. --ratio 0.6:1.4:0.1");
  app.add_option("--ratio-unit", ratio_unit,
                 "phi (default), air-fuel-mass, fuel-air-mass, air-fuel-mole or "
                 "fuel-air-mole, e.g. --ratio-unit air-fuel-mass");
  auto* o_p = app.add_option("--pressure", pressure,
                             "Pressure LIST (default 1 atm in the --pressure-unit), e.g. --pressure 1,5,20");
  app.add_option("--pressure-unit", pressure_unit,
                 "kPa, psi, atm or bar (default atm), e.g. --pressure-unit bar");
  auto* o_tf = app.add_option("--fuel-temperature", tfuel,
                              "Fuel temperature LIST, HP only (default 298.15 K in the --temperature-unit), "
                              "e.g. --fuel-temperature 350");
  auto* o_ta = app.add_option("--air-temperature", tair,
                              "Air temperature LIST, the reactants' for UV, TV, CJ (default 298.15 K), "
                              "e.g. --air-temperature 300:900:200");
  auto* o_tp = app.add_option("--product-temperature", tprod,
                              "Product temperature LIST, TP and TV only (required there), "
                              "e.g. --problem TP --product-temperature 2000:3000:250");

  app.add_option("--temperature-unit", tunit, "K, C, F or R (default K), e.g. --temperature-unit C");
  app.add_option("--format", format, "csv or json (default csv), e.g. --format json");
  app.add_option("--output", output,
                 "Output FILE, - for standard output (the default), e.g. --output table.csv");
  auto* o_species =
      app.add_option("--species", species,
                     "Species columns, comma list, or auto: those reaching a mole fraction of 1e-6 "
                     "(default: every product species the reactants' elements can form), e.g. --species NO,CO");
  bool warm_start = false;
  app.add_flag("--warm-start", warm_start,
               "Start each point from the converged states of the points before it, carried on along the "
               "line of inputs it continues (blocks of 64 points; results within the convergence "
               "tolerance of a cold start)");
  auto* o_threads =
      app.add_option("--threads", threads, "Worker threads (default: every core), e.g. --threads 4");
  auto* o_shard =
      app.add_option("--shard", shard, "Compute only the points whose index modulo N is K, e.g. --shard 0/8");
  auto* o_library =
      app.add_option("--library", library,
                     "Library FILE (default VOSKEL.DAT in the current folder, else the installed "
                     "copy), e.g. --library ../VOSKEL.DAT");
  auto* o_plot = app.add_option("--plot", plot,
                                "Write an SVG line chart to FILE.svg (with --y and --x), "
                                "e.g. --plot flame.svg --y T --x ratio --ratio 0.6:1.4:0.1");
  auto* o_y = app.add_option("--y", y,
                             "Quantity on the chart's y axis: T, a column (T_K) or a species (NO, NO:EI); "
                             "several (--y T,NO or --y T --y NO) are stacked panels sharing the x axis, "
                             "e.g. --plot flame.svg --x ratio --ratio 0.6:1.4:0.1 --y T,NO")
                  ->delimiter(',');
  auto* o_log_y = app.add_flag("--log-y", log_y,
                               "Logarithmic y axes on the chart, "
                               "e.g. --plot no.svg --x ratio --ratio 0.6:1.4:0.1 --y NO --log-y");
  auto* o_x = app.add_option("--x", x,
                             "Swept option on the chart's x axis: ratio, pressure, fuel-temperature, "
                             "air-temperature, product-temperature, overdrive, shock-speed or shock-mach, "
                             "e.g. --plot p.svg --y T --x pressure --pressure 1,5,20");
  auto* o_speed = app.add_option("--shock-speed", shock_speed,
                                 "SHOCK: shock speed LIST into the gas ahead, m/s, "
                                 "e.g. --problem SHOCK --shock-speed 1100:1400:100");
  auto* o_mach = app.add_option("--shock-mach", shock_mach,
                                "SHOCK: shock Mach number LIST (instead of --shock-speed), "
                                "e.g. --problem SHOCK --shock-mach 2,4,6");
  auto* o_chem = app.add_option("--shock-chemistry", shock_chemistry,
                                "SHOCK: frozen or equilibrium gas behind the shocks (default equilibrium), "
                                "e.g. --problem SHOCK --shock-mach 3 --shock-chemistry frozen");
  auto* o_over = app.add_option("--overdrive", overdrive,
                                "DET: overdrive LIST, D over the CJ speed, at least 1 (default 1), "
                                "e.g. --problem DET --overdrive 1,1.2");
  auto* o_save = app.add_option("--save-case", save_case,
                                "Write this run's options to FILE as a case file that --case reads back "
                                "to the same table, e.g. --save-case study.ini");
  bool condensed = false;
  app.add_flag("--condensed", condensed,
               "Condensed products (graphite, ice, liquid water) in the equilibrium, HP, TP, UV and TV only, "
               "e.g. --fuel C2H2:1 --ratio 3 --condensed");
  // The options a case file may set: every one but the case file itself.
  for (const CLI::Option* opt : app.get_options()) {
    for (const std::string& name : opt->get_lnames()) {
      if (name != "case" && name != "help" && name != "help-all" && name != "version") {
        case_file->keys.push_back(name);
      }
    }
  }

  // The help and version exceptions derive from CLI::Error, so their handlers must stand before
  // the general one, or a request for help would end as an error with status 2.
  try {
    app.parse(argc, arg_pointers.data());
  } catch (const CLI::CallForHelp&) {
    out.text = app.help();
    return out;
  } catch (const CLI::CallForAllHelp&) {
    out.text = app.help("", CLI::AppFormatMode::All);
    return out;
  } catch (const CLI::CallForVersion& e) {
    out.text = std::string(e.what()) + "\n";
    return out;
  } catch (const CLI::Error& e) {
    // Every error of the argument library is a bad option; a value it quotes
    // is cut to a line's length.
    out.status = 2;
    out.error = excerpt_message(e.what());
    return out;
  }

  try {
    Options o;
    Study& s = o.study;
    // The 1-based position becomes the ProblemType value directly, so the table of names and the
    // enum must keep the same order.
    const int pk = choice(problem, kStudyProblemNames);
    if (pk == 0) bad("--problem", "\"" + problem + "\" is not one of HP, TP, UV, TV, CJ, DET, SHOCK");
    s.problem = static_cast<ProblemType>(pk);

    // The wave list: overdrives for DET, shock speeds or Mach numbers for SHOCK.
    if (o_over->count() > 0) {
      if (s.problem != ProblemType::DET) bad("--overdrive", "is only used with --problem DET");
      o.wave = list_of("--overdrive", overdrive);
    }
    // Asked before either list is read, because both would fill o.wave.
    if (o_speed->count() > 0 && o_mach->count() > 0) bad("--shock-speed", "excludes --shock-mach: give one of them");
    for (auto* opt : {o_speed, o_mach, o_chem}) {
      if (opt->count() > 0 && s.problem != ProblemType::SHOCK) bad(opt->get_name(), "is only used with --problem SHOCK");
    }
    if (s.problem == ProblemType::DET) {
      s.wave = WaveInput::Overdrive;
      // Without --overdrive the list is the single value 1, a wave at the CJ speed itself.
      if (o.wave.empty()) o.wave = {1.0f};
    } else if (s.problem == ProblemType::SHOCK) {
      if (o_speed->count() > 0) {
        s.wave = WaveInput::ShockSpeed;
        o.wave = list_of("--shock-speed", shock_speed);
      } else if (o_mach->count() > 0) {
        s.wave = WaveInput::ShockMach;
        o.wave = list_of("--shock-mach", shock_mach);
      } else {
        bad("--problem", "SHOCK needs --shock-speed LIST or --shock-mach LIST");
      }
      const int ck = choice(shock_chemistry, {"frozen", "equilibrium"});
      if (ck == 0) bad("--shock-chemistry", "\"" + shock_chemistry + "\" is not frozen or equilibrium");
      // "frozen" stands first in the list above, so 1 means frozen and 2 equilibrium; the order of
      // those names decides the flag.
      s.frozen_shock = ck == 1;
    }

    std::string why;
    // needs_fuel comes first, so "none" has its special meaning only for a problem that can do
    // without a fuel. Elsewhere it is read by parse_stream as a component called none.
    if (!needs_fuel(s.problem) && (o_fuel->count() == 0 || iequals(fuel, "none"))) {
      // A shock into the oxidizer stream alone.
      s.gas_alone = true;
      if (o_ratio->count() > 0) bad("--ratio", "a shock into the gas alone (--fuel none, or no --fuel) takes no ratio");
    } else if (o_fuel->count() > 0) {
      s.fuel = parse_stream(fuel, why);
      if (!s.fuel) bad("--fuel", why);
    } else {
      bad("--fuel", "the fuel must be stated, e.g. --fuel CH4:1 (NAME:moles list)");
    }
    if (o_ox->count() > 0) {
      // The word is spelled out here as its two components. Without --oxidizer the member is left
      // unset, and the checks in unknown_name pass over a stream that is not given.
      if (iequals(oxidizer, "air")) {
        s.oxidizer = std::vector<Component>{{"O2", 1.0f}, {"N2", 3.76f}};
      } else {
        s.oxidizer = parse_stream(oxidizer, why);
        if (!s.oxidizer) bad("--oxidizer", why);
      }
    }
    for (const std::string& c : compounds) {
      auto u = parse_user_compound(c, why);
      if (!u) bad("--user-compound", why);
      // The dialogue asks the heat of a user compound under every problem type.
      if (u->heat == UserCompound::Heat::None) {
        bad("--user-compound", "\"" + u->name + "\" needs hf=VALUE or lhv=VALUE");
      }
      for (const UserCompound& earlier : s.compounds) {
        if (earlier.name == u->name) bad("--user-compound", "\"" + u->name + "\" is defined twice");
      }
      s.compounds.push_back(*u);
    }

    s.ratio_unit = choice(ratio_unit, kRatioUnitNames);
    if (s.ratio_unit == 0) {
      bad("--ratio-unit",
          "\"" + ratio_unit +
              "\" is not one of phi, air-fuel-mass, fuel-air-mass, air-fuel-mole, fuel-air-mole");
    }
    s.pressure_unit = choice(pressure_unit, kPressureUnitNames);
    if (s.pressure_unit == 0)
      bad("--pressure-unit", "\"" + pressure_unit + "\" is not one of kPa, psi, atm, bar");
    s.temperature_unit = choice(tunit, kTemperatureUnitNames);
    if (s.temperature_unit == 0) bad("--temperature-unit", "\"" + tunit + "\" is not one of K, C, F, R");

    // A default is a physical value in the chosen unit: 1 atm, 298.15 K,
    // and the stoichiometric mixture (phi 1; in another ratio unit its value
    // there, which the streams decide once the engine has them).
    if (s.gas_alone) {
      // All the mass in the one stream: air-fuel mass ratio 0.
      s.ratio_unit = 1;
      o.ratio = {0.0f};
    } else if (o_ratio->count() > 0) {
      o.ratio = list_of("--ratio", ratio);
    } else if (s.ratio_unit != 5) {
      // An empty list together with the flag stands for a value still to be formed. Code that
      // wants the first ratio has to test the flag before, as the saving of the case below does.
      o.ratio.clear();
      o.stoichiometric_ratio = true;
    } else {
      o.ratio = {1.0f};
    }
    // The defaults go in first and are overwritten by the options given. They are stated in the
    // chosen units, so the unit numbers must be set by now: with bar the pressure starts as
    // 1.01325.
    o.pressure = {default_pressure(s.pressure_unit)};
    o.fuel_temperature = {default_temperature(s.temperature_unit)};
    o.air_temperature = o.fuel_temperature;
    // Gives the list one value for the problem types that take no product temperature; TP and TV
    // do not get by with it, as they must state their own.
    o.product_temperature = {display_temperature(kDefaultProductTemperature, s.temperature_unit)};
    if (o_p->count() > 0) o.pressure = list_of("--pressure", pressure);
    const char* type = problem_name(s.problem);
    if (o_tf->count() > 0) {
      if (!takes_fuel_temperature(s.problem)) {
        bad("--fuel-temperature",
            std::string(type) + (s.problem == ProblemType::TP
                                     ? " problems take no reactant temperature"
                                     : " problems take the reactants at --air-temperature"));
      }
      o.fuel_temperature = list_of("--fuel-temperature", tfuel);
    }
    if (o_ta->count() > 0) {
      if (!takes_air_temperature(s.problem))
        bad("--air-temperature", std::string(type) + " problems take no reactant temperature");
      o.air_temperature = list_of("--air-temperature", tair);
    }
    if (o_tp->count() > 0) {
      if (!takes_product_temperature(s.problem)) {
        bad("--product-temperature",
            std::string(type) + " problems take no product temperature (only TP and TV do)");
      }
      o.product_temperature = list_of("--product-temperature", tprod);
    } else if (takes_product_temperature(s.problem)) {
      bad("--product-temperature", std::string(type) +
                                       " problems need the product temperature stated, e.g. "
                                       "--product-temperature 2500");
    }

    const int fk = choice(format, {"csv", "json"});
    if (fk == 0) bad("--format", "\"" + format + "\" is not csv or json");
    o.format = fk == 1 ? Format::Csv : Format::Json;
    o.output = output;
    o.warm_start = warm_start;
    // Compared exactly, unlike the other words: "AUTO" is read as the name of a species.
    if (o_species->count() > 0 && species == "auto") {
      o.species_auto = true;
    } else if (o_species->count() > 0) {
      o.species = split(species, ',');
      for (auto n = o.species->begin(); n != o.species->end(); ++n) {
        if (n->empty()) bad("--species", "malformed list \"" + excerpt(species) + "\"");
        if (std::string fault = name_fault(*n); !fault.empty()) bad("--species", fault);
        // The search covers the names before n and not n itself, so a name does not find itself,
        // and the message comes at the second of two equal names.
        if (std::find(o.species->begin(), n, *n) != n) bad("--species", "\"" + *n + "\" is listed twice");
      }
    }
    // Asks whether the option was given, not whether threads is 0, so that an explicit "--threads
    // 0" is refused and does not pass for the default.
    if (o_threads->count() > 0) {
      if (threads < 1 || threads > 1024) bad("--threads", "must be 1 to 1024");
      o.threads = threads;
    } else {
      // hardware_concurrency returns 0 when the number is not known; max turns that into one
      // thread.
      o.threads = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    }
    if (o_shard->count() > 0) {
      const std::size_t slash = shard.find('/');
      int k = -1, n = 0;
      // Succeeds when the number takes up the whole text. from_chars accepts neither blanks nor a
      // plus sign, so "0 /8" and "+0/8" are refused.
      auto num = [](std::string_view t, int& v) {
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        return ec == std::errc() && end == t.data() + t.size();
      };
      // num fills k and n before they are compared: the || chain stops at the first failure, so
      // the range tests see numbers that were really read. With N = 8, K runs from 0 to 7, and
      // "8/8" is refused.
      if (slash == std::string::npos || !num(std::string_view(shard).substr(0, slash), k) ||
          !num(std::string_view(shard).substr(slash + 1), n) || n < 1 || k < 0 || k >= n) {
        bad("--shard", "\"" + shard + "\" is not K/N with 0 <= K < N");
      }
      o.shard_k = k;
      o.shard_n = n;
      o.sharded = true;
    }
    o.library = library;
    if (condensed) {
      if (s.problem == ProblemType::CJ || s.problem == ProblemType::DET || s.problem == ProblemType::SHOCK) {
        bad("--condensed", std::string(problem_name(s.problem)) +
                               " problems take no condensed products (only HP, TP, UV and TV do)");
      }
      s.condensed = true;
    }
    if (o_plot->count() > 0) {
      if (o_y->count() == 0 || o_x->count() == 0) bad("--plot", "needs --y QUANTITY and --x OPTION");
      if (o.sharded) bad("--plot", "a chart needs the whole sweep, not one --shard");
      // The tests below refer to these names by position, 3 being fuel-temperature and 8
      // shock-mach, so a name added or moved here means renumbering them.
      const int xk = choice(x, {"ratio", "pressure", "fuel-temperature", "air-temperature", "product-temperature",
                                "overdrive", "shock-speed", "shock-mach"});
      if (xk == 0)
        bad("--x",
            "\"" + x + "\" is not ratio, pressure, fuel-temperature, air-temperature or product-temperature");
      // For the last three the wave input is compared, not just the problem type, because a SHOCK
      // run sweeps either speeds or Mach numbers and the axis has to be the one it sweeps.
      if ((xk == 3 && !takes_fuel_temperature(s.problem)) || (xk == 4 && !takes_air_temperature(s.problem)) ||
          (xk == 5 && !takes_product_temperature(s.problem)) || (xk == 6 && s.wave != WaveInput::Overdrive) ||
          (xk == 7 && s.wave != WaveInput::ShockSpeed) || (xk == 8 && s.wave != WaveInput::ShockMach)) {
        bad("--x", std::string(type) + " problems take no " + x);
      }
      if (y.size() > 6) bad("--y", "at most 6 panels");
      o.plot = PlotRequest{plot, y, x, log_y};
    } else if (o_y->count() > 0 || o_x->count() > 0 || o_log_y->count() > 0) {
      // Names the first option given of --y, --x and --log-y; the last branch needs no test, since
      // the condition above shows that at least one was.
      bad(o_y->count() > 0   ? "--y"
          : o_x->count() > 0 ? "--x"
                             : "--log-y",
          "is only used with --plot FILE.svg");
    }
    // The run as a case file: every option that decides the table, as
    // given, and the defaults it took, stated.
    if (o_save->count() > 0) {
      if (save_case.empty() || save_case == "-") bad("--save-case", "needs a FILE name");
      o.save_case = save_case;
      auto& lines = o.case_lines;
      // Saves the option's own text, not the values read from it, so a range such as 0.6:1.4:0.1
      // stays a range in the case file.
      const auto given = [](const CLI::Option* opt, const std::string& text, const std::string& otherwise) {
        return opt->count() > 0 ? text : otherwise;
      };
      const auto number = [](float v) {
        char buf[kFloatTextChars];
        // The shortest text reads back as the same float, so a default comes back unchanged. The
        // string is built from the two pointers, as the text's length is known only by the end
        // returned.
        return std::string(buf, write_shortest(buf, v));
      };
      const auto first = [&](const std::vector<float>& v) {
        return v.empty() ? std::string() : number(v.front());
      };
      lines.emplace_back("problem", problem_name(s.problem));
      if (s.problem == ProblemType::DET) lines.emplace_back("overdrive", given(o_over, overdrive, "1"));
      if (s.problem == ProblemType::SHOCK) {
        if (o_speed->count() > 0) lines.emplace_back("shock-speed", shock_speed);
        if (o_mach->count() > 0) lines.emplace_back("shock-mach", shock_mach);
        lines.emplace_back("shock-chemistry", s.frozen_shock ? "frozen" : "equilibrium");
      }
      // "none" is written out so that a run from the saved file takes the gas-alone branch again.
      lines.emplace_back("fuel", s.gas_alone ? std::string("none") : fuel);
      lines.emplace_back("oxidizer", given(o_ox, oxidizer, "air"));
      for (const std::string& c : compounds) lines.emplace_back("user-compound", c);
      // A run into the gas alone refuses a --ratio, so a ratio line in its case file would keep
      // the file from being read back.
      if (!s.gas_alone) {
        lines.emplace_back("ratio-unit", ratio_unit_name(s.ratio_unit));
        // A stoichiometric default is written once the engine has formed it.
        if (!o.stoichiometric_ratio) lines.emplace_back("ratio", given(o_ratio, ratio, first(o.ratio)));
      }
      lines.emplace_back("pressure-unit", pressure_unit_name(s.pressure_unit));
      lines.emplace_back("pressure", given(o_p, pressure, first(o.pressure)));
      lines.emplace_back("temperature-unit", temperature_unit_name(s.temperature_unit));
      if (takes_fuel_temperature(s.problem))
        lines.emplace_back("fuel-temperature", given(o_tf, tfuel, first(o.fuel_temperature)));
      if (takes_air_temperature(s.problem))
        lines.emplace_back("air-temperature", given(o_ta, tair, first(o.air_temperature)));
      // The text can be used as it is: a type that takes a product temperature has been refused
      // above when none was given.
      if (takes_product_temperature(s.problem)) lines.emplace_back("product-temperature", tprod);
      lines.emplace_back("format", o.format == Format::Json ? "json" : "csv");
      if (o_species->count() > 0) lines.emplace_back("species", species);
      if (o_shard->count() > 0) lines.emplace_back("shard", shard);
      if (o_library->count() > 0) lines.emplace_back("library", library);
      if (condensed) lines.emplace_back("condensed", "true");
      for (const auto& [key, value] : lines) {
        // The 3 is for the " = " between key and value. For "ratio", 5 characters, the longest
        // value is 4088, which makes a line of exactly 4096, the most CaseFile::parse accepts.
        if (value.size() + key.size() + 3 > kMaxCaseLine) {
          bad("--save-case", "the value of --" + key + " is longer than a case file's line (" +
                                 std::to_string(kMaxCaseLine) + " characters)");
        }
      }
    }
    // Set last, after the checks have passed, so an error leaves no half-filled options in the
    // result.
    out.options = std::move(o);
  } catch (const BadOption& b) {
    // A value the message quotes in whole is cut to a line's length; a value
    // the case file gave is said to come from its line.
    out.status = 2;
    out.error = excerpt_message(b.message);
    // "--ratio: malformed list ..." gives "--ratio". The full message is used here, not the
    // shortened one, so the name is found whatever the cut did.
    const std::string option = b.message.substr(0, b.message.find(':'));
    const auto given = [&args, &option](std::size_t i) {
      // Accepts both "--ratio 5" and "--ratio=5". The '=' in the second test keeps --ratio from
      // matching --ratio-unit.
      return args[i] == option || args[i].rfind(option + "=", 0) == 0;
    };
    bool on_command_line = false;
    for (std::size_t i = 1; i < args.size(); ++i) on_command_line = on_command_line || given(i);
    // substr(2) drops the leading "--", because origin is keyed by the bare names used in case
    // files.
    const auto from = option.size() > 2 ? case_file->origin.find(option.substr(2)) : case_file->origin.end();
    // The case file's line is named only when the option is not on the command line as well, since
    // the value may then be from there. An option that was given nowhere, such as a missing
    // --fuel, has no origin and gets no addition.
    if (!on_command_line && from != case_file->origin.end()) out.error += " (--case " + from->second + ")";
  }
  return out;
}

}  // namespace vk::batch
