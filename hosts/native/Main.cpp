// The fuggveny binary's entry: the terminal it was started in hosts the text screen, and the
// displays the graphics library may open, then the program.
#include <cstdio>
#include <cstdlib>

#include "flow/Options.h"
#include "flow/ProgramDriver.h"
#include "hosts/console/ConsoleDisplay.h"
#include "hosts/terminal/TerminalDisplay.h"
#include "hosts/terminal/TerminalSession.h"
#include "hosts/window/WindowDisplay.h"
#include "platform/Host.h"

namespace {

// A display server that answers wins over the terminal: its pixels are real and its own. On a
// virtual console of this machine the screen itself comes next.
constexpr DriverEntry kDisplays[] = {
    {"window", "a desktop window (X11 or Wayland)", ProbeWindowDisplay},
    {"console", "the virtual console's screen (KMS or the framebuffer device)",
     ProbeConsoleDisplay},
    {"terminal", "the terminal itself (sixel, kitty graphics or character cells)",
     ProbeTerminalDisplay},
};

}  // namespace

int main(int argc, char** argv) {
  terminal::EnsureStandardFds();
  if (const auto status = HandleOptions(argc, argv, stdout, stderr)) {
    std::fflush(stdout);
    return std::ferror(stdout) != 0 ? 1 : *status;
  }
  // The display asked for is the host's to read; the graphics library is given it.
  const char* wanted = std::getenv("FUGGVENY_GRAPHICS");
  StartPlatform({terminal::StartTextConsole, kDisplays, wanted != nullptr ? wanted : ""});
  MainSequence();
}
