// The page's entry: the page's terminal widget hosts the text screen, its canvas the graphics.
#include <cstdio>

#include "flow/Options.h"
#include "flow/ProgramDriver.h"
#include "hosts/web/CanvasDisplay.h"
#include "hosts/web/WebHost.h"
#include "platform/Host.h"

namespace {

constexpr DriverEntry kDisplays[] = {
    {"canvas", "the web page's canvas", ProbeCanvasDisplay},
};

constexpr HostEntry kHost = {web::StartWebConsole, kDisplays, {}};

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = HandleOptions(argc, argv, stdout, stderr)) {
    std::fflush(stdout);
    return std::ferror(stdout) != 0 ? 1 : *status;
  }
  StartPlatform(kHost);
  MainSequence();
}
