// The native side of the page tests: runs the program on the in-memory console and display with
// the keys given, one argument per input event as the page's widget delivers them, and prints
// where it stopped as JSON: the exit code (null while it still waits), the text screen (rows
// and attributes), the graphics screen last shown (colour indices, one hex digit a pixel), the
// graphics mode (its size and palette) the page is to show it in, and the label the page gives
// that picture.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/FunctionDefinition.h"
#include "flow/ProgramDriver.h"
#include "hosts/codec/KeyDecoder.h"
#include "hosts/codec/ScreenGlyph.h"
#include "hosts/web/FunctionLabel.h"
#include "platform/Console.h"
#include "platform/Graph.h"
#include "platform/GraphicsMode.h"
#include "platform/Halt.h"
#include "platform/Keyboard.h"
#include "tests/fakes/MemoryDisplay.h"
#include "tests/fakes/TestMachine.h"

namespace {

struct OutOfKeys {};

// Each event's bytes at once, as the web host takes them; a wait with none left is the end.
class EventKeys final : public keyboard::KeySource {
 public:
  explicit EventKeys(std::vector<std::string> events) : events_(std::move(events)) {}

  void Pump(keyboard::KeyQueue& queue, int timeout_ms) override {
    if (next_ == events_.size()) {
      if (timeout_ms < 0 || ++idle_polls_ > 1000) throw OutOfKeys{};
      return;
    }
    idle_polls_ = 0;
    decoder_.Feed(events_[next_++], queue);
    if (decoder_.Pending()) decoder_.Timeout(queue);
  }

 private:
  std::vector<std::string> events_;
  std::size_t next_ = 0;
  int idle_polls_ = 0;
  KeyDecoder decoder_;
};

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> events(argv + 1, argv + argc);
  // --no-display first: a machine with no display at all, as a run with graphics turned off.
  const bool no_display = !events.empty() && events.front() == "--no-display";
  if (no_display) events.erase(events.begin());
  EventKeys keys(std::move(events));
  const std::span<const DriverEntry> displays =
      no_display ? std::span<const DriverEntry>()
                 : MemoryDisplays(kGraphicsMode.width, kGraphicsMode.height);
  TestMachine machine(keys, {.displays = displays});
  std::string exit_code = "null";
  try {
    MainSequence();
  } catch (const HaltCalled& halt) {
    exit_code = std::to_string(halt.code);
  } catch (const OutOfKeys&) {
  }

  const console::TextScreen& screen = console::Text();
  std::string rows;
  std::string attributes;
  for (int row = 0; row < console::kRows; ++row) {
    std::string text;
    std::string attribute_hex;
    for (int column = 0; column < console::kColumns; ++column) {
      const console::TextCell& cell = screen.At(column, row);
      AppendScreenGlyph(text, cell.character);
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(cell.attribute));
      attribute_hex += hex;
    }
    rows += (row > 0 ? "," : "") + JsonString(text);
    attributes += (row > 0 ? "," : "") + JsonString(attribute_hex);
  }
  std::string frame = "null";
  const MemoryDisplayRecord& shown = MemoryDisplayShown();
  if (shown.presents > 0) {
    static constexpr char kHex[] = "0123456789abcdef";
    frame = "\"";
    for (const std::uint8_t pixel : shown.last_frame.Pixels()) frame += kHex[pixel & 0x0Fu];
    frame += "\"";
  }
  std::string palette;
  for (const std::uint32_t rgb : *kGraphicsMode.palette) {
    palette += (palette.empty() ? "" : ", ") + std::to_string(rgb);
  }
  // The canvas's label names the function, read where the questions left it.
  const std::string label = JsonString(FunctionLabel(FunctionDefinition));
  std::printf(
      "{\"exit\": %s, \"rows\": [%s], \"attributes\": [%s], \"frame\": %s, \"mode\": [%d, %d], "
      "\"palette\": [%s], \"label\": %s}\n",
      exit_code.c_str(), rows.c_str(), attributes.c_str(), frame.c_str(), kGraphicsMode.width,
      kGraphicsMode.height, palette.c_str(), label.c_str());
  return 0;
}
