/*
 * Settles the command line before anything else is done with it: requested texts go to out,
 * complaints to err. The result is an exit status, or an empty optional when there are no
 * arguments and the caller should carry on.
 */
#include "flow/Options.h"

#include <string_view>

#ifndef FUGGVENY_VERSION
#error "FUGGVENY_VERSION comes from the build"
#endif

namespace {

constexpr std::string_view kUsage =
    "Usage: fuggveny [--help | --version]\n"
    "\n"
    "Plots a function of x of degree 0 to 3, asked term by term: for each power a\n"
    "coefficient and whether the term is plain or a sine, cosine, tangent or\n"
    "cotangent. The texts are in Hungarian; the graph opens in a window, on the\n"
    "virtual console's screen or in the terminal.\n"
    "\n"
    "Keys:\n"
    "  Up, Down, Home, End  move in the main menu; Enter chooses, Esc leaves it\n"
    "  Enter, Backspace     end or correct an answer; Esc clears the line\n"
    "  any key              closes the graph and ends the program\n"
    "  Ctrl-C               ends the program at once (exit status 255)\n"
    "  Ctrl-Z               suspends it, as in any terminal program\n"
    "\n"
    "Environment:\n"
    "  FUGGVENY_GRAPHICS    where the graph opens: auto (the default), window,\n"
    "                       console, terminal or none\n"
    "\n"
    "Exit status:\n"
    "  0    the end was chosen, a degree above 3 was typed, or the graph was closed\n"
    "  1    the graphics screen could not be opened, or reading the terminal failed\n"
    "  2    no terminal, a terminal that cannot place the cursor, or a bad option\n"
    "  106  a malformed number was typed\n"
    "  255  Ctrl-C\n"
    "  128+N  signal N came from outside\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this text and exit\n"
    "  --version      show the version and exit\n";

}  // namespace

std::optional<int> HandleOptions(int argc, const char* const* argv, std::FILE* out,
                                 std::FILE* err) {
  // Each path through the body returns, so the first argument alone decides: "--version --help"
  // prints just the version.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fwrite(kUsage.data(), 1, kUsage.size(), out);
      return 0;
    }
    if (arg == "--version") {
      // The version macro must expand to a string literal, since it is joined to its neighbours at
      // compile time.
      std::fputs("fuggveny " FUGGVENY_VERSION "\nLicense: MIT\n", out);
      return 0;
    }
    // The size test comes first so that an empty argument is never indexed. It also makes a lone
    // "-" an unexpected argument, while "-x" is an unknown option.
    const bool option = arg.size() > 1 && arg[0] == '-';
    std::fprintf(err, "fuggveny: %s '%s' (try 'fuggveny --help')\n",
                 option ? "unknown option" : "unexpected argument", argv[i]);
    return 2;
  }
  // Reached only when nothing follows the program's name.
  return std::nullopt;
}
