#include "platform/window/WindowDisplay.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Halt.h"
#include "platform/terminal/KeyDecoder.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Whatever SDL or the libraries under it print would land on the terminal's text screen (fd 2
// is often the terminal): while the video subsystem lives, fd 2 goes to /dev/null.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null_fd >= 0) dup2(null_fd, STDERR_FILENO);
    if (null_fd >= 0) close(null_fd);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

void DiscardLog(void*, int, SDL_LogPriority, const char*) {}

bool EnvironmentHas(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Set when the display server went away: the window and SDL's video are then only forgotten, since
// every call on the dead connection could hang.
bool display_lost = false;

// Xlib's own answer to a lost server connection is exit(1), with the terminal left raw. The
// program ends with 1 instead, through Halt, so the terminal comes back.
int OnDisplayLost(void*) {
  display_lost = true;
  Halt(1);
}

void WatchForDisplayLoss() {
  // SDL loads libX11 itself, privately; this only finds the copy already there.
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (x11 == nullptr) return;
  using Handler = int (*)(void*);
  if (auto* set = reinterpret_cast<Handler (*)(Handler)>(dlsym(x11, "XSetIOErrorHandler"))) {
    set(OnDisplayLost);
  }
  dlclose(x11);
}

// Starts SDL's video on a real display server; false when none answers. SDL itself would fall
// back to an invisible offscreen driver, so the server's driver is asked for by name.
bool StartVideo() {
  SDL_LogSetOutputFunction(DiscardLog, nullptr);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");        // Ctrl-C and SIGTERM stay the program's
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // a plain X image, no GL context
  for (const char* name : {"x11", "wayland"}) {
    if (!EnvironmentHas(std::strcmp(name, "x11") == 0 ? "DISPLAY" : "WAYLAND_DISPLAY")) continue;
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, name, SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) continue;
    const char* current = SDL_GetCurrentVideoDriver();
    if (current != nullptr && std::strcmp(current, name) == 0) {
      if (std::strcmp(name, "x11") == 0) WatchForDisplayLoss();
      return true;
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  return false;
}

// The largest whole scale at which the screen fits the desktop's usable area.
int FittingScale() {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
  return std::max(1, std::min(usable.w / kWidth, usable.h / kHeight));
}

class WindowDisplay final : public DisplayDriver {
 public:
  WindowDisplay() : keys_([this] { Show(); }) {}
  ~WindowDisplay() override { Close(); }

  // Starts the video and makes the window, still hidden; false when no display server answers.
  bool Start();
  int Width() const override { return kWidth; }
  int Height() const override { return kHeight; }
  // The window appears with its first picture.
  bool Open() override { return true; }
  void Present(const Framebuffer& framebuffer) override;
  keyboard::KeySource* Keys() override { return &keys_; }
  void Close() override;

 private:
  void Show();

  std::unique_ptr<QuietStderr> quiet_;
  bool video_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Surface* picture_ = nullptr;  // the last frame, 8-bit in the VGA palette
  SDL_Surface* staging_ = nullptr;  // the frame in the window's format, for scaling
  int scale_ = 1;
  bool presented_ = false;
  WindowKeys keys_;
};

bool WindowDisplay::Start() {
  quiet_ = std::make_unique<QuietStderr>();
  video_ = StartVideo();
  if (!video_) return false;
  scale_ = FittingScale();
  window_ = SDL_CreateWindow("fuggveny", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             kWidth * scale_, kHeight * scale_, SDL_WINDOW_HIDDEN);
  picture_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 8, SDL_PIXELFORMAT_INDEX8);
  if (window_ == nullptr || picture_ == nullptr) return false;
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

void WindowDisplay::Present(const Framebuffer& framebuffer) {
  if (picture_ == nullptr) return;
  const int width = std::min(framebuffer.Width(), kWidth);
  const int height = std::min(framebuffer.Height(), kHeight);
  auto* rows = static_cast<std::uint8_t*>(picture_->pixels);
  for (int y = 0; y < height; ++y) {
    std::memcpy(rows + static_cast<std::ptrdiff_t>(y) * picture_->pitch,
                framebuffer.Pixels().data() + static_cast<std::ptrdiff_t>(y) * framebuffer.Width(),
                static_cast<std::size_t>(width));
  }
  if (!presented_) {
    // Shown only now, so the window never appears without its picture.
    presented_ = true;
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
  }
  Show();
}

void WindowDisplay::Show() {
  if (!presented_ || window_ == nullptr) return;
  SDL_Surface* target = SDL_GetWindowSurface(window_);
  if (target == nullptr) return;
  if (scale_ == 1) {
    SDL_BlitSurface(picture_, nullptr, target, nullptr);
  } else {
    if (staging_ == nullptr || staging_->format->format != target->format->format) {
      SDL_FreeSurface(staging_);
      staging_ = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, target->format->format);
      if (staging_ == nullptr) return;
    }
    SDL_BlitSurface(picture_, nullptr, staging_, nullptr);
    SDL_Rect whole{0, 0, kWidth * scale_, kHeight * scale_};
    SDL_BlitScaled(staging_, nullptr, target, &whole);
  }
  SDL_UpdateWindowSurface(window_);
}

void WindowDisplay::Close() {
  if (display_lost) {
    staging_ = picture_ = nullptr;
    window_ = nullptr;
    video_ = false;
  }
  if (staging_ != nullptr) SDL_FreeSurface(staging_);
  if (picture_ != nullptr) SDL_FreeSurface(picture_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  staging_ = picture_ = nullptr;
  window_ = nullptr;
  if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  video_ = false;
  // SDL's last user gone: its session bus connection and its other global state go too.
  if (quiet_ && SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  quiet_.reset();
}

// The ReadKey scan code of a key without a character, 0 when it is none of them.
std::uint8_t ScanCode(SDL_Keycode key) {
  switch (key) {
    case SDLK_UP:
    case SDLK_KP_8:
      return keyboard::kUp;
    case SDLK_DOWN:
    case SDLK_KP_2:
      return keyboard::kDown;
    case SDLK_LEFT:
    case SDLK_KP_4:
      return keyboard::kLeft;
    case SDLK_RIGHT:
    case SDLK_KP_6:
      return keyboard::kRight;
    case SDLK_HOME:
    case SDLK_KP_7:
      return keyboard::kHome;
    case SDLK_END:
    case SDLK_KP_1:
      return keyboard::kEnd;
    case SDLK_PAGEUP:
    case SDLK_KP_9:
      return keyboard::kPageUp;
    case SDLK_PAGEDOWN:
    case SDLK_KP_3:
      return keyboard::kPageDown;
    case SDLK_INSERT:
    case SDLK_KP_0:
      return keyboard::kInsert;
    case SDLK_DELETE:
    case SDLK_KP_PERIOD:
      return keyboard::kDelete;
    default:
      break;
  }
  if (key >= SDLK_F1 && key <= SDLK_F10) {
    return static_cast<std::uint8_t>(keyboard::kF1 + (key - SDLK_F1));
  }
  return 0;
}

bool IsKeypad(SDL_Keycode key) { return key >= SDLK_KP_DIVIDE && key <= SDLK_KP_PERIOD; }

bool IsModifier(SDL_Scancode scan) {
  return (scan >= SDL_SCANCODE_LCTRL && scan <= SDL_SCANCODE_RGUI) || scan == SDL_SCANCODE_MODE ||
         scan == SDL_SCANCODE_CAPSLOCK || scan == SDL_SCANCODE_NUMLOCKCLEAR ||
         scan == SDL_SCANCODE_SCROLLLOCK;
}

void KeyDown(const SDL_KeyboardEvent& event, keyboard::KeyQueue& queue) {
  const SDL_Keycode key = event.keysym.sym;
  const Uint16 mod = event.keysym.mod;
  const bool ctrl = (mod & KMOD_CTRL) != 0 && (mod & (KMOD_ALT | KMOD_MODE)) == 0;
  if (ctrl && key >= SDLK_a && key <= SDLK_z) {
    if (key == SDLK_c) {
      queue.break_requested = true;
    } else {
      queue.PushKey(static_cast<std::uint8_t>(key - SDLK_a + 1));
    }
    return;
  }
  switch (key) {
    case SDLK_RETURN:
    case SDLK_RETURN2:
    case SDLK_KP_ENTER:
      queue.PushKey(keyboard::kEnter);
      return;
    case SDLK_ESCAPE:
      queue.PushKey(keyboard::kEscape);
      return;
    case SDLK_BACKSPACE:
      queue.PushKey(keyboard::kBackspace);
      return;
    case SDLK_TAB:
      queue.PushKey(9);
      return;
    default:
      break;
  }
  // With Num Lock on the keypad types digits, which come as text.
  const bool keypad_text = IsKeypad(key) && (mod & KMOD_NUM) != 0;
  if (!keypad_text) {
    if (const std::uint8_t scan = ScanCode(key); scan != 0) {
      queue.PushExtended(scan);
      return;
    }
  }
  // Keys with a character arrive again as text input; the rest of the keyboard is a key with no
  // code of its own (F11, Pause, ...), while modifiers and media keys alone are no key at all.
  const bool has_text =
      keypad_text || IsKeypad(key) || ((key & SDLK_SCANCODE_MASK) == 0 && key >= ' ');
  const SDL_Scancode scan = event.keysym.scancode;
  if (!has_text && !IsModifier(scan) && scan != SDL_SCANCODE_UNKNOWN && scan < SDL_SCANCODE_MUTE) {
    queue.PushExtended(keyboard::kUnlisted);
  }
}

// Typed text goes through the terminal's own decoder: UTF-8 to code page 852, '?' where the page
// has no character, so a letter means the same in the window and in the terminal.
void TextInput(const char* text, keyboard::KeyQueue& queue) {
  KeyDecoder decoder;
  decoder.Feed(text, queue);
  decoder.Timeout(queue);
}

}  // namespace

std::unique_ptr<DisplayDriver> OpenWindowDisplay() {
  auto display = std::make_unique<WindowDisplay>();
  if (!display->Start()) return nullptr;
  return display;
}

extern "C" DisplayDriver* FuggvenyOpenWindowDisplay() { return OpenWindowDisplay().release(); }

void WindowKeys::Pump(keyboard::KeyQueue& queue, int timeout_ms) {
  const auto handle = [&](const SDL_Event& event) {
    switch (event.type) {
      case SDL_KEYDOWN:
        KeyDown(event.key, queue);
        break;
      case SDL_TEXTINPUT:
        TextInput(event.text.text, queue);
        break;
      case SDL_QUIT:
        queue.PushKey(keyboard::kEscape);
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          queue.PushKey(keyboard::kEscape);
        } else if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                   event.window.event == SDL_WINDOWEVENT_SHOWN ||
                   event.window.event == SDL_WINDOWEVENT_RESTORED ||
                   event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          redraw_();
        }
        break;
      default:
        break;
    }
  };
  const auto waiting = [&] { return !queue.codes.empty() || queue.break_requested; };
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) handle(event);
  if (waiting() || timeout_ms == 0) return;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int wait = -1;
    if (timeout_ms > 0) {
      // Rounded up, so the last fraction of a millisecond is slept, not polled.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return;
      wait = static_cast<int>(left.count());
    }
    if (SDL_WaitEventTimeout(&event, wait) != 0) {
      handle(event);
      while (SDL_PollEvent(&event) != 0) handle(event);
      if (waiting()) return;
    }
  }
}
