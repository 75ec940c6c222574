// The composition menus of the two reactant streams, the dialogue that defines
// a fuel the thermochemical library lacks, and the list of every compound
// that may be entered as a component.
#include "composition/chapt1.h"

#include <optional>
#include <string>
#include <vector>

#include "composition/compounds.h"

namespace vk {

namespace {

// Title, singular and plural words of each stream, nine characters each.
struct StreamWords {
  const char* title;
  const char* singular;
  const char* plural;
};
constexpr StreamWords kWords[2] = {
    {"FUEL **  ", "fuel     ", "fuels    "},
    {"AIR **   ", "oxidizer ", "oxidizers"},
};

class CompositionMenu {
 public:
  CompositionMenu(Program& p, Session& ui, int s) : p_(p), ui_(ui), s_(s), w_(kWords[s == 2 ? 1 : 0]) {}

  void run() {
    bool screen = true;
    for (;;) {
      if (screen) composition_screen();
      screen = true;
      option_menu();
      std::optional<int> opt = ui_.con.read_int(1);
      if (!opt || *opt < 0 || *opt > 4) {
        screen = false;  // the option menu alone, again
        continue;
      }
      switch (*opt) {
        case 0:
          ui_.con.print(R"L(" " / " " / " " / " " / " " / " ")L");
          return;
        case 1:
          screen = change_moles();
          break;
        case 2:
          add_component();
          break;
        case 3:
          screen = remove_component();
          break;
        case 4:
          list_compounds(p_, ui_);
          break;
      }
    }
  }

 private:
  int ncomp() const { return p_.INPUT.NCOMP(s_); }
  const Text<12>& name_of(int k) const { return p_.SPNAME.SNAM(p_.INPUT.ISPEC(s_, k)); }

  void composition_screen() {
    ui_.con.print(R"L(" " / " " / " ")L");
    ui_.con.print(R"L(" ** CURRENT COMPOSITION OF " A9)L", {w_.title});
    ui_.con.print(R"L(2X A9 10X "Relative moles among " A9)L", {w_.singular, w_.plural});
    if (ncomp() < 1) {
      no_component(w_.singular);
      return;
    }
    for (int k = 1; k <= ncomp(); ++k)
      ui_.con.print(R"L("    " 3A4 5X 1PE12.4)L", {name_of(k), p_.INPUT.RMOLE(s_, k)});
  }

  void no_component(const char* word) {
    ui_.con.print(R"L(" ")L");
    ui_.con.print(R"L("       - No " A9 "specified -")L", {word});
    ui_.con.print(R"L(" ")L");
  }

  void option_menu() {
    ui_.con.print(R"L(" " / " Select an option:" / " ")L");
    ui_.con.print(R"L(" 0- No more changes here")L");
    ui_.con.print(R"L(" 1- Change relative moles of an existing " A9)L", {w_.singular});
    ui_.con.print(R"L(" 2- Add a new " A9)L", {w_.singular});
    ui_.con.print(R"L(" 3- Remove an existing " A9)L", {w_.singular});
    ui_.con.print(R"L(" 4- List all compounds available in the THERMO library")L");
    ui_.con.print(R"L(" " / " Option? (0-4) ")L");
  }

  // The numbered component list and the "Which" question; nullopt when the
  // answer is unreadable or names no component.
  std::optional<int> which() {
    for (int k = 1; k <= ncomp(); ++k)
      ui_.con.print(R"L(" " I2 ") " 3A4 5X 1PE12.4)L", {k, name_of(k), p_.INPUT.RMOLE(s_, k)});
    ui_.con.print(R"L(" " / " Which " A9 "? (1-" I2 ") ")L", {w_.singular, ncomp()});
    std::optional<int> k = ui_.con.read_int(2);
    if (!k || *k < 1 || *k > ncomp()) return std::nullopt;
    return k;
  }

  // Relative moles of component k, asked until a number is read.
  void ask_moles(int k) {
    for (;;) {
      ui_.con.print(R"L(" Enter relative moles of " 3A4 " ")L", {name_of(k)});
      if (std::optional<float> v = ui_.con.read_real()) {
        p_.INPUT.RMOLE(s_, k) = *v;
        return;
      }
    }
  }

  // Option 1. Returns false when the option menu follows instead of the screen.
  bool change_moles() {
    if (ncomp() == 0) {
      no_component(w_.singular);
      return false;
    }
    int k = 1;
    if (ncomp() > 1) {
      std::optional<int> pick;
      while (!(pick = which())) {
      }
      k = *pick;
    }
    ask_moles(k);
    return true;
  }

  // Option 2: a library species or an earlier user compound found by its
  // exact 12-character name; an unknown fuel may be defined on the spot.
  void add_component() {
    int k = ncomp() + 1;
    if (k > 12) {
      ui_.con.print(R"L(" -- SORRY, you've specified more than 12 " A9 " -- ")L", {w_.plural});
      return;
    }
    ui_.con.print(R"L(" Enter name of new " A9)L", {w_.singular});
    Text<12> name(ui_.con.read_text(12));
    if (name.head(4) == "    ") return;
    int found = 0;
    for (int i = 1; i <= p_.INPUT.NSALL; ++i) {
      if (p_.SPNAME.SNAM(i) == name) {
        found = i;
        break;
      }
    }
    if (found > 0) {
      p_.INPUT.ISPEC(s_, k) = found;
      p_.INPUT.NCOMP(s_) = k;
    } else if (s_ == 1) {
      if (!define_compound(p_, ui_, name, k)) return;
    } else {
      ui_.con.print(R"L(" " / " " / " ")L");
      ui_.con.print(R"L(" SORRY, but \"" 3A4 "\" is not in the thermochemical library, and only   ")L",
                    {name});
      ui_.con.print(R"L(" oxidizers in this library may be used.  PRESS ANY KEY TO CONTINUE.           ")L");
      ui_.con.pause();
      return;
    }
    ask_moles(k);
  }

  // Option 3. Returns false when the option menu follows instead of the screen.
  bool remove_component() {
    if (ncomp() == 0) {
      no_component(w_.plural);
      return false;
    }
    int k = 1;
    if (ncomp() > 1) {
      std::optional<int> pick = which();
      if (!pick) return false;
      k = *pick;
    }
    ui_.con.print(R"L(" " / " Delete " 3A4)L", {name_of(k)});
    ui_.con.print(R"L(" -- ARE YOU SURE? (Y/N) ")L");
    if (!is_yes(ui_.con.read_text(1))) return true;
    p_.INPUT.RMOLE(s_, k) = 0.0f;
    p_.INPUT.ISPEC(s_, k) = 0;
    p_.INPUT.NCOMP(s_) -= 1;
    close_up();
    return true;
  }

  // Shift the components above an emptied place down, so that the stream's
  // components fill slots 1..NCOMP in their order and the rest hold nothing.
  void close_up() {
    for (int pass = 1; pass <= 10; ++pass) {
      for (int j = 1; j <= 11; ++j) {
        if (p_.INPUT.ISPEC(s_, j) != 0) continue;
        for (int m = j; m <= 11; ++m) {
          p_.INPUT.ISPEC(s_, m) = p_.INPUT.ISPEC(s_, m + 1);
          p_.INPUT.ISPEC(s_, m + 1) = 0;
          p_.INPUT.RMOLE(s_, m) = p_.INPUT.RMOLE(s_, m + 1);
          p_.INPUT.RMOLE(s_, m + 1) = 0.0f;
        }
      }
    }
  }

  Program& p_;
  Session& ui_;
  int s_;
  StreamWords w_;
};

}  // namespace

void chapt1(Program& p, Session& ui, int s) { CompositionMenu(p, ui, s).run(); }

}  // namespace vk
