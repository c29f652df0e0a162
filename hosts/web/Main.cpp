// The page's entry: the machine with the page's canvas as its display and the page told of
// every end, the page's terminal widget as the text screen's host, then the program.
#include <cstdio>

#include "flow/Options.h"
#include "flow/ProgramDriver.h"
#include "hosts/web/CanvasDisplay.h"
#include "hosts/web/WebHost.h"
#include "platform/Machine.h"

namespace {

constexpr DriverEntry kDisplays[] = {
    {"canvas", ProbeCanvasDisplay},  // the web page's canvas
};

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = HandleOptions(argc, argv, stdout, stderr)) {
    std::fflush(stdout);
    return std::ferror(stdout) != 0 ? 1 : *status;
  }
  Machine machine({.displays = kDisplays, .exit = web::EndRun});
  web::StartWebConsole();
  MainSequence();
}
