// The program driver: start-up, the run loop and the stop.
#include "driver/voskel.h"

#include <filesystem>
#include <iostream>
#include <istream>
#include <ostream>

#include "console/console.h"
#include "console/hardcopy.h"
#include "console/session.h"
#include "library/locate.h"
#include "library/open.h"
#include "library/condensed.h"
#include "library/voskl0.h"
#include "menus/keybrd.h"
#include "records/program.h"
#include "report/output.h"
#include "run/run.h"

namespace vk {

namespace {

// The two credit texts of the banner: 30 and 46 characters.
constexpr const char* kCredit1 = "Chemical equilibrium of flames";
constexpr const char* kCredit2 = "VOSKEL founding engineers - release 2026-12-22";

void banner(Console& con) {
  con.print(R"L(/
22X "        _________________     " /
22X "       / _______________ \    " /
22X "      / /               \ \   " /
22X "     < <   V O S K E L   > >  " /
22X "      \ \_______________/ /   " /
22X "       \_________________/    " //
22X A / 22X A //
" Menu-driven, interactive calculation of the equilibrium product composition  " /
" resulting from combustion of hydrocarbon fuels and air, for:                 " //)L",
            {kCredit1, kCredit2});
}

void introduction(Console& con) {
  con.print(R"L("         Assigned enthalpy and pressure \"HP\",              " /
"         Assigned temperature and pressure \"TP\",           " /
"         Assigned internal energy and density \"UV\",        " /
"         Assigned temperature and density \"TV\", or         " /
"         Chapman-Jouguet detonation \"CJ\".                  " //
" Through menus, the default problem statement can be changed to correctly     " /
" specify your problem.  VOSKEL then calculates, by minimization of Gibbs or   " /
" Helmholtz function, the equilibrium temperature, pressure and composition.   " //
" PRESS <RETURN> TO CONTINUE.")L");
}

void units_screen(const Program& p, Console& con) {
  con.print(R"L(////// " A variety of units are available:" //
" Temperature:" 3X " Pressure:" 8X " Air-fuel ratio:" /)L");
  for (int k = 1; k <= 4; ++k) {
    con.print("2X 3A4 4X 4A4 2X 7A4", {p.UNITS.TUNAM(k), p.UNITS.PUNAM(k), p.UNITS.RUNAM(k)});
  }
  con.print("36X 7A4 /", {p.UNITS.RUNAM(5)});
}

void adiabatic_note(Console& con) {
  con.print(R"L(/
" For adiabatic problem types (HP, UV, and CJ), the enthalpy or internal energy" /
" is calculated automatically by VOSKEL from the specified initial pressure,   " /
" temperature and reactant composition, using the resident thermochemical data " /
" library contained in the VOSKEL.DAT data file.         " //
" If you specify a fuel for which VOSKEL has no thermochemical data, you will  " /
" be prompted for the fuel's elemental composition.  For adiabatic problems,   " /
" you will also be prompted for either the enthalpy of formation or the        " /
" lower heating value of the fuel. " //
" PRESS <RETURN> TO CONTINUE.")L");
}

// One run: data menu, solution, what the solution found, report.
void run(Program& p, Session& ui) {
  keybrd(p, ui);
  const RunOutcome outcome = run_problem(p);

  // The solution's messages, in the order it met them: the warning lines,
  // each "Singular matrix." with its pause at its place among them, then
  // the refusal.
  ui.warnings = outcome.warnings;
  std::size_t shown = 0;
  auto show_until = [&](std::size_t n) {
    for (; shown < n && shown < outcome.warnings.size(); ++shown) ui.con.show({outcome.warnings[shown]});
  };
  for (const std::size_t before : outcome.singular_after) {
    show_until(before);
    ui.con.print(R"L(" Singular matrix.")L");
    ui.con.pause();
  }
  show_until(outcome.warnings.size());
  ui.con.show(outcome.refusal);
  if (outcome.solved) output(p, ui, outcome.report);
}

// The end-of-run dialogue; true when the user has confirmed the stop.
bool stop_confirmed(Console& con) {
  for (;;) {
    con.print(R"L(" Do you want another run? (Y/N) ")L");
    const std::string another = con.read_text(1);
    if (another != "N" && another != "n") return false;
    con.print(R"L(" STOP and lose this data: ARE YOU SURE? (Y/N)")L");
    const std::string sure = con.read_text(1);
    return is_yes(sure);
  }
}

int fail(Console& con, const std::string& message) {
  con.print("A", {" voskel: " + message});
  con.finish();
  return 1;
}

// A library refused: on the console, where a piped transcript keeps it, and
// on standard error, where whoever ran the program looks for why it ended.
// Standard error is told after the console, also when the console output
// fails.
int refuse_library(Console& con, const std::string& message) {
  struct AlsoOnStandardError {
    const std::string& message;
    ~AlsoOnStandardError() { std::cerr << "voskel: " << message << std::endl; }
  } also{message};
  return fail(con, message);
}

// An answer line beyond the console's limit ends the input: said on standard
// error, with a failing status.
int overlong_answer() {
  std::cerr << "voskel: an answer line is longer than " << Console::kAnswerLimit
            << " characters; the program ends." << std::endl;
  return 1;
}

int execution(Console& con, const std::filesystem::path& dir, const std::filesystem::path& bin_dir) {
  HardCopyFile hardcopy(dir / "VOSKEL.OUT");
  Program p;
  Session ui(con, &hardcopy);

  // The hard-copy file is only checked here; it is first written with the
  // first record, so an execution that keeps nothing leaves it as it was.
  if (!hardcopy.writable()) {
    return fail(con, "cannot write the hard-copy file VOSKEL.OUT in this directory.");
  }
  // The folder's own VOSKEL.DAT, else the copy installed beside the program.
  const std::filesystem::path path = locate_library(dir, bin_dir);
  const bool local = path == dir / kLibraryName;
  if (path.empty()) {
    return refuse_library(con, "cannot open the library file VOSKEL.DAT in this directory or " +
                         installed_library(bin_dir).lexically_normal().string() + ".");
  }
  const std::string name = local ? std::string(kLibraryName) : path.string();
  const int fd = open_library(path);
  if (fd < 0) {
    return refuse_library(con, local ? "cannot open the library file VOSKEL.DAT in this directory."
                           : "cannot open the library file " + name + ".");
  }
  {
    // Read once and closed again.
    FileInput library(fd);
    std::istream lib(&library);
    banner(con);
    introduction(con);
    try {
      read_library(p, lib);
    } catch (const LibraryError& e) {
      return refuse_library(con, name + " line " + std::to_string(e.line) + ": " + e.what());
    }
  }

  try {
    con.pause();
    units_screen(p, con);
    adiabatic_note(con);
    con.pause();
  } catch (const InputEnded&) {
    const int status = fail(con, "the input ended before the start-up screens were acknowledged.");
    return con.overlong() ? overlong_answer() : status;
  }
  p.INPUT.NCOPY = 0;
  p.UCONV.INIT = 0;

  // Every read after start-up may find the input ended: that is an orderly
  // stop, with every hard-copy record already on disk.
  try {
    do {
      run(p, ui);
    } while (!stop_confirmed(con));
  } catch (const InputEnded&) {
  }

  con.print(R"L(" Stop - Program terminated.")L");
  con.finish();
  return con.overlong() ? overlong_answer() : 0;
}

}  // namespace

int voskel(std::istream& in, std::ostream& out, const std::filesystem::path& dir, bool echoed_input,
           const std::filesystem::path& bin_dir) {
  Console con(in, out, echoed_input);
  try {
    return execution(con, dir, bin_dir);
  } catch (const OutputFailed& e) {
    // Every hard-copy record written so far is whole and on the disk.
    std::cerr << "voskel: " << e.what() << "; the program ends." << std::endl;
    return 1;
  }
}

}  // namespace vk
