// The program's entry: the hosts it can run in and the displays each offers, then the program.
#include <cstdio>

#include "flow/Options.h"
#include "flow/ProgramDriver.h"
#include "platform/Host.h"
#ifdef __EMSCRIPTEN__
#include "hosts/web/CanvasDisplay.h"
#include "hosts/web/WebHost.h"
#else
#include "hosts/terminal/TerminalDisplay.h"
#include "hosts/terminal/TerminalSession.h"
#include "hosts/window/WindowDisplay.h"
#endif

namespace {

#ifdef __EMSCRIPTEN__
constexpr DriverEntry kWebHostDisplays[] = {
    {"canvas", "the web page's canvas", ProbeCanvasDisplay},
};
#else
// A display server that answers wins over the terminal: its pixels are real and its own.
constexpr DriverEntry kTerminalHostDisplays[] = {
    {"window", "a desktop window (X11 or Wayland)", ProbeWindowDisplay},
    {"terminal", "the terminal itself (sixel, kitty graphics or character cells)",
     ProbeTerminalDisplay},
};
#endif

// The first host is the one this build runs in.
constexpr HostEntry kHosts[] = {
#ifdef __EMSCRIPTEN__
    {"web", "a web page: its terminal widget and canvas", web::StartWebConsole, kWebHostDisplays},
#else
    {"terminal", "the terminal the program was started in", terminal::StartTextConsole,
     kTerminalHostDisplays},
#endif
};

}  // namespace

int main(int argc, char** argv) {
#ifndef __EMSCRIPTEN__
  terminal::EnsureStandardFds();
#endif
  if (const auto status = HandleOptions(argc, argv, stdout, stderr)) {
    std::fflush(stdout);
    return std::ferror(stdout) != 0 ? 1 : *status;
  }
  StartPlatform(kHosts[0]);
  MainSequence();
}
