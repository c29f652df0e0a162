#include "hosts/terminal/TerminalDisplay.h"

#include <algorithm>
#include <memory>
#include <string>

#include "hosts/codec/EnvironmentHas.h"
#include "hosts/terminal/PixelEncoders.h"
#include "hosts/terminal/PngWriter.h"
#include "hosts/terminal/TerminalGraphics.h"
#include "hosts/terminal/TerminalSession.h"

namespace {

using terminal_graphics::Method;
using terminal_graphics::Mode;

// All detection queries together wait at most this long.
constexpr int kDetectionTimeoutMs = 100;
// The one image this display keeps in a kitty terminal.
constexpr std::uint32_t kImageId = 6400;

constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kClearPlain = "\x1b[0m\x1b[H\x1b[2J";

std::string DeleteImage() { return "\x1b_Ga=d,d=I,i=" + std::to_string(kImageId) + ",q=2\x1b\\"; }

Method DetectMethod() {
  if (const auto known =
          terminal_graphics::MethodWithoutQuery(terminal::TermName(), EnvironmentHas("TMUX"))) {
    return terminal_graphics::FitToFont(*known, terminal::ConsoleFont());
  }
  const std::string replies =
      terminal::Query(terminal_graphics::kDetectionQuery, kDetectionTimeoutMs,
                      terminal_graphics::DetectionComplete);
  const Method method = terminal_graphics::MethodFromReplies(replies);
  // The PNG encoder's library is loaded only now; without it the terminal gets cells.
  if (method == Method::kKitty && !PngEncoderAvailable()) return Method::kBraille;
  return method;
}

Framebuffer Crop(const Framebuffer& framebuffer, int width, int height) {
  Framebuffer part(width, height, framebuffer.Colors());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) part.Set(x, y, framebuffer.At(x, y));
  }
  return part;
}

class TerminalDisplay final : public DisplayDriver {
 public:
  explicit TerminalDisplay(Mode mode) : mode_(mode) {
    painter_.SetCharset(terminal::TerminalCharset());
    painter_.SetFont(terminal::ConsoleFont());
    painter_.SetBrightAsBold(terminal::LinuxConsoleColors());
    if (!Cells()) last_.Resize(mode.width, mode.height);
  }
  ~TerminalDisplay() override { Close(); }

  int Width() const override { return mode_.width; }
  int Height() const override { return mode_.height; }

  bool Open(const GraphicsMode& mode) override {
    // The terminal's own limit was chosen at the probe; the mode may ask for less.
    mode_.width = std::min(mode_.width, mode.width);
    mode_.height = std::min(mode_.height, mode.height);
    if (!Cells()) last_.Resize(mode_.width, mode_.height);
    size_ = terminal::CurrentSize();
    terminal::SuspendTextView([this] { OnResize(); });
    open_ = true;
    terminal::WriteRaw(kHideCursor);
    // The empty screen: the cell painter's clear, at the picture's size, so that the first
    // picture is not a second clear.
    if (Cells()) {
      Draw();
    } else {
      terminal::WriteRaw(terminal_graphics::kCellClear);
    }
    return true;
  }

  void Present(const Framebuffer& framebuffer) override {
    if (!open_) return;
    if (Cells()) {
      // The cells are the picture: no copy of the pixels is kept, and the painter sends only
      // what changed.
      terminal_graphics::PictureCells(mode_.method, framebuffer, cells_);
      Draw();
      return;
    }
    if (framebuffer.Width() == last_.Width() && framebuffer.Height() == last_.Height() &&
        framebuffer.Pixels() == last_.Pixels()) {
      return;  // the terminal shows it already
    }
    last_ = framebuffer;
    Draw();
  }

  void Close() override {
    if (!open_) return;
    open_ = false;
    std::string out;
    if (image_shown_ && mode_.method == Method::kKitty) out += DeleteImage();
    out += kClearPlain;
    terminal::WriteRaw(out);
    terminal::ResumeTextView();
  }

 private:
  bool Cells() const {
    return mode_.method == Method::kBraille || mode_.method == Method::kHalfBlocks ||
           mode_.method == Method::kFullBlocks;
  }

  // Cells: what changed since the last frame. Pixels: the whole image.
  void Draw() {
    if (Cells()) {
      if (cells_.cells.empty()) {
        // No picture yet: the clear alone, with no cells written for it.
        const auto grid = terminal_graphics::CellsOf(mode_.method, mode_.width, mode_.height);
        terminal::WriteRaw(painter_.StartOver(grid.columns, grid.rows));
      } else {
        // The painter keeps the cells it is given and hands back an older grid to draw into.
        terminal::WriteRaw(painter_.PaintTaking(cells_, size_.columns, size_.rows));
      }
    } else {
      DrawImage();
    }
  }

  void DrawImage() {
    const auto visible = terminal_graphics::VisibleArea(mode_, size_);
    const int width = std::min(visible.width, last_.Width());
    const int height = std::min(visible.height, last_.Height());
    const bool whole = width == last_.Width() && height == last_.Height();
    const Framebuffer part = whole ? Framebuffer() : Crop(last_, width, height);
    const Framebuffer& image = whole ? last_ : part;
    std::string out;
    if (mode_.method == Method::kKitty) {
      if (image_shown_) out += DeleteImage();
      out += "\x1b[H";
      out += terminal_graphics::EncodeKitty(image, kImageId);
    } else {
      out += "\x1b[H";
      out += terminal_graphics::EncodeSixel(image);
    }
    terminal::WriteRaw(out);
    image_shown_ = true;
  }

  // The terminal reflowed or cleared what it showed: draw it all again, same mode, cropped.
  void OnResize() {
    if (!open_) return;
    size_ = terminal::CurrentSize();
    terminal::WriteRaw(kHideCursor);
    if (Cells()) {
      painter_.GiveBack(cells_);  // the last picture, drawn again after a clear
      Draw();
    } else {
      terminal::WriteRaw(terminal_graphics::kCellClear);
      if (image_shown_) DrawImage();
    }
  }

  Mode mode_;
  terminal::Size size_;
  bool open_ = false;
  bool image_shown_ = false;
  // Cells: the grid a picture is drawn into; once it is shown whole the painter keeps it
  // (GiveBack returns it to redraw after a resize) and this holds an older one's storage.
  terminal::CellGrid cells_;
  // Pixels: the picture the terminal shows, to redraw after a resize.
  Framebuffer last_;
  terminal::CellPainter painter_{terminal_graphics::kCellClear, 0};
};

}  // namespace

std::unique_ptr<DisplayDriver> ProbeTerminalDisplay() {
  if (!terminal::Active()) return nullptr;
  const Mode mode = terminal_graphics::ChooseMode(DetectMethod(), terminal::CurrentSize());
  if (mode.width <= 0 || mode.height <= 0) return nullptr;
  return std::make_unique<TerminalDisplay>(mode);
}
