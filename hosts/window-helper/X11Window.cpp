// fuggveny-window-x11: the window on an X server, through SDL. fuggveny-window (HelperMain.cpp)
// becomes this program when DISPLAY is set, with the socket and the picture on fds 3 and 4, so
// SDL and its libraries (sound, codecs and all) are loaded only where the window is SDL's.

#include <SDL.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <sys/prctl.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/EnvironmentHas.h"
#include "platform/Palette.h"
#include "hosts/window-helper/HelperLink.h"
#include "hosts/window-helper/WindowKeys.h"
#include "hosts/window/WindowProtocol.h"

namespace {

using window_protocol::kHeight;
using window_protocol::Kind;
using window_protocol::kWidth;

// Another client destroyed our window: for the program that is the window closed, not an error
// (Xlib's own answer would be exit(1)). Other protocol errors are not worth dying for.
int OnXError(Display*, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) {
    helper_link::Send(Kind::kClosed);
    std::_Exit(0);
  }
  return 0;
}

void WatchXErrors() {
  // SDL loads libX11 itself, privately; this only finds the copy already there.
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (x11 == nullptr) return;
  using Handler = int (*)(Display*, XErrorEvent*);
  if (auto* set = reinterpret_cast<Handler (*)(Handler)>(dlsym(x11, "XSetErrorHandler"))) {
    set(OnXError);
  }
  dlclose(x11);
}

// Starts SDL's video on an X server; false when none answers. SDL itself would fall back to an
// invisible offscreen driver, so the X driver is asked for by name.
bool StartX11Video() {
  // The window's class is the program's name, as its Wayland app id and its desktop entry are, so
  // a task bar shows it as fuggveny (SDL would take this executable's name).
  setenv("SDL_VIDEO_X11_WMCLASS", "fuggveny", 0);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // a plain X image, no GL context
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const char* current = SDL_GetCurrentVideoDriver();
  if (current != nullptr && std::strcmp(current, "x11") == 0) return true;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return false;
}

class HelperWindow {
 public:
  HelperWindow() = default;
  ~HelperWindow() {
    if (staging_ != nullptr) SDL_FreeSurface(staging_);
    if (picture_ != nullptr) SDL_FreeSurface(picture_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
  }
  HelperWindow(const HelperWindow&) = delete;
  HelperWindow& operator=(const HelperWindow&) = delete;

  bool Create(const std::uint8_t* shared);
  void ShowFrame();
  void Draw();

 private:
  const std::uint8_t* shared_ = nullptr;
  SDL_Window* window_ = nullptr;
  SDL_Surface* picture_ = nullptr;  // the last frame, 8-bit in the VGA palette
  SDL_Surface* staging_ = nullptr;  // the frame in 32 bits, for scaling
  bool shown_ = false;
};

bool HelperWindow::Create(const std::uint8_t* shared) {
  shared_ = shared;
  SDL_Rect usable{};
  const int scale = SDL_GetDisplayUsableBounds(0, &usable) == 0
                        ? helper_link::Place(usable.w, usable.h).scale
                        : 1;
  // Resizable, so a tiling window manager may give it any size: the picture then fits in.
  window_ =
      SDL_CreateWindow("fuggveny", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth * scale,
                       kHeight * scale, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  picture_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 8, SDL_PIXELFORMAT_INDEX8);
  staging_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
  if (window_ == nullptr || picture_ == nullptr || staging_ == nullptr) return false;
  std::array<SDL_Color, 16> colors{};
  for (std::size_t i = 0; i < colors.size(); ++i) {
    const Rgb rgb = PaletteColor(static_cast<unsigned>(i));
    colors[i] = SDL_Color{rgb.red, rgb.green, rgb.blue, 255};
  }
  SDL_SetPaletteColors(picture_->format->palette, colors.data(), 0,
                       static_cast<int>(colors.size()));
  SDL_StartTextInput();
  return true;
}

void HelperWindow::ShowFrame() {
  auto* rows = static_cast<std::uint8_t*>(picture_->pixels);
  for (int y = 0; y < kHeight; ++y) {
    std::memcpy(rows + static_cast<std::ptrdiff_t>(y) * picture_->pitch,
                shared_ + static_cast<std::ptrdiff_t>(y) * kWidth,
                static_cast<std::size_t>(kWidth));
  }
  SDL_BlitSurface(picture_, nullptr, staging_, nullptr);
  if (!shown_) {
    // Shown only now, so the window never appears without its picture.
    shown_ = true;
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
  }
  Draw();
}

void HelperWindow::Draw() {
  if (!shown_) return;
  SDL_Surface* target = SDL_GetWindowSurface(window_);
  if (target == nullptr) return;
  const auto place = helper_link::Place(target->w, target->h);
  if (place.x > 0 || place.y > 0) {
    SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, 0, 0, 0));
  }
  SDL_Rect to{place.x, place.y, kWidth * place.scale, kHeight * place.scale};
  if (place.scale == 1) {
    SDL_BlitSurface(staging_, nullptr, target, &to);
  } else {
    SDL_BlitScaled(staging_, nullptr, target, &to);
  }
  SDL_UpdateWindowSurface(window_);
}

// The program's messages become SDL events, so one wait serves the window and the socket.
Uint32 program_event = 0;

void ReadProgram() {
  for (;;) {
    const Kind kind = helper_link::Receive();
    SDL_Event event{};
    event.type = program_event;
    event.user.code = static_cast<Sint32>(kind);
    while (SDL_PushEvent(&event) < 0) SDL_Delay(1);  // a full queue empties soon
    if (kind == Kind::kQuit) return;
  }
}

int RunX11Window(const std::uint8_t* picture) {
  WatchXErrors();
  program_event = SDL_RegisterEvents(1);
  {
    HelperWindow window;
    if (program_event == static_cast<Uint32>(-1) || !window.Create(picture)) {
      helper_link::Send(Kind::kNoDisplay);
      return 1;
    }
    helper_link::Send(Kind::kReady);
    std::thread(ReadProgram).detach();
    keyboard::KeyQueue queue;
    for (bool running = true; running;) {
      SDL_Event event;
      if (SDL_WaitEvent(&event) == 0) continue;
      bool redraw = false;
      do {
        if (event.type == program_event) {
          if (static_cast<Kind>(event.user.code) == Kind::kFrame) {
            window.ShowFrame();
            redraw = false;
            helper_link::Send(Kind::kShown);
          } else {
            running = false;
          }
        } else {
          redraw = TranslateWindowEvent(event, queue) || redraw;
        }
      } while (running && SDL_PollEvent(&event) != 0);
      if (!running) break;
      helper_link::SendKeys(queue);
      if (redraw) window.Draw();
    }
  }
  SDL_Quit();
  return 0;
}

}  // namespace

int main() {
  // The program's end is ours too, even if the socket's end is never read.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const std::uint8_t* picture = helper_link::MapPicture();
  if (picture != nullptr && StartX11Video()) return RunX11Window(picture);
  // No X server after all: a Wayland compositor may still give a window.
  if (picture != nullptr && EnvironmentHas("WAYLAND_DISPLAY")) {
    helper_link::Become("fuggveny-window", "--no-x11");
  }
  helper_link::Send(Kind::kNoDisplay);
  return 1;
}
