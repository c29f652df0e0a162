// fuggveny-window: the graphics screen in a desktop window, in a process of its own, so whatever
// a window system does (crash, call exit, hang on a server that never answers) cannot reach the
// program's terminal. The program starts this with the socket and the picture on fds 3 and 4
// (see WindowProtocol.h) and /dev/null on 0-2.
// With DISPLAY set this becomes fuggveny-window-x11 (X11Window.cpp); otherwise, or when no X
// server answers there, the window is a plain Wayland client (WaylandWindow.h). Two executables,
// so each window maps only its own window system's libraries: one linking both would load the
// other's on every start.

#include <sys/prctl.h>

#include <csignal>
#include <cstring>

#include "hosts/codec/EnvironmentHas.h"
#include "hosts/window-helper/HelperLink.h"
#include "hosts/window-helper/WaylandWindow.h"
#include "hosts/window/WindowProtocol.h"

int main(int argc, char** argv) {
  // The program's end is ours too, even if the socket's end is never read.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // fuggveny-window-x11 found no X server and handed the window back.
  const bool x11_tried = argc > 1 && std::strcmp(argv[1], "--no-x11") == 0;
  if (!x11_tried && EnvironmentHas("DISPLAY")) helper_link::Become("fuggveny-window-x11");
  const std::uint8_t* picture = helper_link::MapPicture();
  if (picture != nullptr && EnvironmentHas("WAYLAND_DISPLAY")) return RunWaylandWindow(picture);
  helper_link::Send(window_protocol::Kind::kNoDisplay);
  return 1;
}
