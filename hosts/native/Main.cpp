// The fuggveny binary's entry: the machine with the displays the graphics library may open and
// the one FUGGVENY_GRAPHICS asks for, the terminal it was started in as the text screen's host,
// then the program.
#include <cstdio>
#include <cstdlib>

#include "flow/Options.h"
#include "flow/ProgramDriver.h"
#include "hosts/console/ConsoleDisplay.h"
#include "hosts/terminal/TerminalDisplay.h"
#include "hosts/terminal/TerminalSession.h"
#include "hosts/window/WindowDisplay.h"
#include "platform/Machine.h"

namespace {

// A display server that answers wins over the terminal: its pixels are real and its own. On a
// virtual console of this machine the screen itself comes next.
constexpr DriverEntry kDisplays[] = {
    {"window", ProbeWindowDisplay},      // a desktop window (X11 or Wayland)
    {"console", ProbeConsoleDisplay},    // the virtual console's screen (KMS or fbdev)
    {"terminal", ProbeTerminalDisplay},  // sixel, kitty graphics or character cells
};

}  // namespace

int main(int argc, char** argv) {
  const char* graphics = std::getenv("FUGGVENY_GRAPHICS");
  // First, so that even the earliest end goes through its ending; it opens nothing. The program
  // never returns here: every end is the machine's ending.
  Machine machine({.displays = kDisplays, .graphics = graphics != nullptr ? graphics : "auto"});
  terminal::EnsureStandardFds();
  if (const auto status = HandleOptions(argc, argv, stdout, stderr)) {
    std::fflush(stdout);
    return std::ferror(stdout) != 0 ? 1 : *status;
  }
  terminal::StartTextConsole();
  MainSequence();
}
