#include "tests/fakes/ConsoleFixture.h"

#include "hosts/codec/KeyDecoder.h"
#include "hosts/codec/ScreenGlyph.h"
#include "platform/Halt.h"
#include "platform/TextIO.h"

void ScriptedKeyboard::Type(std::string_view utf8) {
  // The terminal's own decoder turns text into key codes, so tests type as a user would.
  KeyDecoder decoder;
  keyboard::KeyQueue queue;
  decoder.Feed(utf8, queue);
  decoder.Timeout(queue);
  for (std::uint8_t code : queue.codes) script_.push_back(code);
}

void ScriptedKeyboard::Pump(keyboard::KeyQueue& queue, int timeout_ms) {
  if (timeout_ms == 0 && !typed_ahead_) return;  // the user has not typed the next key yet
  if (next_ == script_.size()) {
    // A blocking wait, or a busy poll that never ends, has nothing left to wait for.
    if (timeout_ms < 0 || ++idle_polls_ > 1000) throw ScriptExhausted{};
    return;
  }
  idle_polls_ = 0;
  const int code = script_[next_++];
  if (code == kBreakMark) {
    queue.break_requested = true;
  } else {
    queue.PushKey(static_cast<std::uint8_t>(code));
  }
}

void ConsoleTest::SetUp() { Fresh(); }

void ConsoleTest::Fresh() { StartOver({}); }

void ConsoleTest::StartOver(const MachineSetup& setup) {
  test_machine_.reset();
  keys = ScriptedKeyboard{};
  test_machine_.emplace(keys, setup);
}

std::string ConsoleTest::Row(int row) const {
  std::string text;
  for (int column = 0; column < console::kColumns; ++column) {
    AppendScreenGlyph(text, console::Text().At(column, row - 1).character);
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string ConsoleTest::ScreenText() const {
  std::string text;
  for (int row = 1; row <= console::kRows; ++row) text += Row(row) + "\n";
  while (text.size() >= 2 && text.ends_with("\n\n")) text.pop_back();
  return text;
}

const console::TextCell& ConsoleTest::CellAt(int column, int row) const {
  return console::Text().At(column - 1, row - 1);
}

int ExitCodeOf(const std::function<void()>& code) {
  try {
    code();
  } catch (const HaltCalled& h) {
    return h.code;
  }
  return -1;
}
