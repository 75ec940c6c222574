/*
 * Turns the program's arguments into either an exit status or no value, which tells the caller to
 * go on to the session. Help and version text goes to the output stream passed in, and a usage
 * error goes to the error stream. Both answers work out library paths from the folders they are
 * given, so the text shows the locations that apply to this run.
 */
#include "driver/command_line.h"

#include <ostream>
#include <system_error>

#include "library/locate.h"

#ifndef VOSKEL_VERSION
// Has to be a string literal, because the version line joins it to its neighbours by literal
// concatenation.
#define VOSKEL_VERSION "unknown"
#endif

namespace vk {

namespace {

namespace fs = std::filesystem;

// The library a session started now would use, as an absolute path.
std::string library_in_use(const fs::path& dir, const fs::path& bin_dir) {
  const fs::path path = locate_library(dir, bin_dir);
  if (path.empty()) {
    return "none (no VOSKEL.DAT in this folder, nor at " +
           installed_library(bin_dir).lexically_normal().string() + ")";
  }
  // With an error_code, a failure here sets ec instead of throwing, and the path is then shown as
  // it was located, possibly relative.
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  return (ec ? path : absolute).lexically_normal().string();
}

void usage(std::ostream& out, const fs::path& bin_dir) {
  out << "Usage: voskel            the interactive session\n"
         "       voskel < FILE     the session answered from FILE, one answer per line\n"
         "       voskel --help | --version\n"
         "\n"
         "VOSKEL computes the chemical equilibrium of combustion products: assigned\n"
         "enthalpy and pressure (HP), temperature and pressure (TP), internal energy\n"
         "and density (UV), temperature and density (TV), or a Chapman-Jouguet\n"
         "detonation (CJ). The problem is stated through menus; every answer is one\n"
         "line typed at the prompt, or read from standard input.\n"
         "\n"
         "Files:\n"
         "  VOSKEL.DAT  the thermochemical library: the current folder's, or else\n"
         "              "
      << installed_library(bin_dir).lexically_normal().string()
      << "\n"
         "  VOSKEL.OUT  the hard copy, written in the current folder on request\n"
         "\n"
         "Exit status: 0 after a stop or at the end of the input; 1 when the library\n"
         "cannot be read, the hard copy cannot be written or the console fails;\n"
         "2 for a bad command-line argument. See voskel(1); for sweeps and tables,\n"
         "voskel-batch(1).\n";
}

}  // namespace

std::optional<int> command_line(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                                const fs::path& dir, const fs::path& bin_dir) {
  if (args.empty()) return std::nullopt;
  if (args.size() == 1 && args[0] == "--help") {
    usage(out, bin_dir);
    return 0;
  }
  if (args.size() == 1 && args[0] == "--version") {
    out << "voskel " VOSKEL_VERSION "\n"
        << "library: " << library_in_use(dir, bin_dir) << "\n";
    return 0;
  }
  // An option counts only when it stands alone, so "--help --version" also ends here, with
  // '--help' named and status 2.
  err << "voskel: unexpected argument '" << args[0]
      << "'; usage: voskel [--help | --version] (answers on standard input)\n";
  return 2;
}

}  // namespace vk
