#include "platform/GraphicsLibrary.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

GraphicsLibrary::GraphicsLibrary(keyboard::Keyboard& keyboard,
                                 std::span<const DriverEntry> displays, std::string_view choice)
    : keyboard_(keyboard), displays_(displays), choice_(choice) {}

bool GraphicsLibrary::Allowed(const DriverEntry& entry) const {
  if (choice_.empty() || choice_ == "auto") return true;
  if (choice_ == "none") return false;
  for (const DriverEntry& known : displays_) {
    if (choice_ == known.name) return choice_ == entry.name;
  }
  return true;
}

std::unique_ptr<DisplayDriver> GraphicsLibrary::ProbeFrom(std::size_t first, std::int16_t& number) {
  for (std::size_t i = first; i < displays_.size(); ++i) {
    if (!Allowed(displays_[i])) continue;
    if (auto display = displays_[i].probe()) {
      number = static_cast<std::int16_t>(i + 1);
      return display;
    }
  }
  return nullptr;
}

std::int16_t GraphicsLibrary::Detect() {
  detected_.reset();
  detected_number_ = 0;
  detected_ = ProbeFrom(0, detected_number_);
  return detected_ ? detected_number_ : 0;
}

std::int16_t GraphicsLibrary::Open(std::int16_t number) {
  CloseDisplay();
  std::unique_ptr<DisplayDriver> display;
  if (number > 0 && number == detected_number_ && detected_) {
    display = std::move(detected_);
  } else if (number > 0 && static_cast<std::size_t>(number) <= displays_.size()) {
    display = displays_[static_cast<std::size_t>(number - 1)].probe();
  }
  detected_.reset();
  detected_number_ = 0;
  bool opened = display && display->Open(kGraphicsMode);
  // A display found but unable to open after all (a window whose helper failed before anything
  // was shown) gives way to the next one detection would have tried.
  while (!opened && number > 0) {
    display = ProbeFrom(static_cast<std::size_t>(number), number);
    if (!display) break;
    opened = display->Open(kGraphicsMode);
  }
  if (!opened) return 0;
  display_ = std::move(display);
  framebuffer_ = Framebuffer(display_->Width(), display_->Height(), *kGraphicsMode.palette);
  color_ = 15;
  dirty_ = true;  // the empty screen is a picture too
  keys_ = keyboard_.Attach(display_->Keys());
  return number;
}

void GraphicsLibrary::CloseDisplay() {
  if (!display_) return;
  keys_.Release();
  // Gone before Close, so a display that ends the program while closing is not closed twice.
  const std::unique_ptr<DisplayDriver> closing = std::move(display_);
  closing->Close();
  framebuffer_ = Framebuffer{};
}

void GraphicsLibrary::Line(int x1, int y1, int x2, int y2) {
  dirty_ = true;
  // A steep line is walked along y: the same steps with the axes' roles swapped.
  const bool steep = std::abs(y2 - y1) > std::abs(x2 - x1);
  int ax = steep ? y1 : x1, ay = steep ? x1 : y1, bx = steep ? y2 : x2, by = steep ? x2 : y2;
  // Drawn from the end with the smaller major coordinate, so a line is the same pixels whichever
  // end comes first.
  if (ax > bx) {
    std::swap(ax, bx);
    std::swap(ay, by);
  }
  const int dx = bx - ax;
  const int dy = std::abs(by - ay);
  const int step = ay <= by ? 1 : -1;
  int d = 2 * dy - dx;
  for (int x = ax, y = ay; x <= bx; ++x) {
    if (steep) {
      SetPixel(y, x);
    } else {
      SetPixel(x, y);
    }
    if (d > 0) {
      y += step;
      d -= 2 * dx;
    }
    d += 2 * dy;
  }
}

void GraphicsLibrary::PutPixel(int x, int y, std::uint16_t color) {
  if (!framebuffer_.Contains(x, y)) return;
  framebuffer_.Set(x, y, static_cast<std::uint8_t>(color & 0x0Fu));
  dirty_ = true;
}

void GraphicsLibrary::PresentPicture() {
  if (display_ && dirty_) {
    dirty_ = false;
    display_->Present(framebuffer_);
  }
}
