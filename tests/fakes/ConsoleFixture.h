#pragma once
// Runs program code against the in-memory console: scripted keys in, screen cells out, and every
// end of the program (Halt, run-time error, break) caught as an exit code.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Console.h"
#include "platform/Keyboard.h"
#include "platform/Machine.h"
#include "tests/fakes/TestMachine.h"

// Thrown when the program waits for a key the script does not have.
struct ScriptExhausted {};

// One key of a script: a character, or an extended key by its scan code.
struct ScriptKey {
  bool extended = false;
  std::uint8_t code = 0;
  constexpr ScriptKey(char character)  // NOLINT: a plain character reads as the key that types it
      : code(static_cast<std::uint8_t>(character)) {}
  constexpr ScriptKey(bool is_extended, std::uint8_t scan) : extended(is_extended), code(scan) {}
};
inline constexpr ScriptKey kEnter{false, keyboard::kEnter}, kEsc{false, keyboard::kEscape},
    kUp{true, keyboard::kUp}, kDown{true, keyboard::kDown}, kHome{true, keyboard::kHome},
    kEnd{true, keyboard::kEnd};

class ScriptedKeyboard final : public keyboard::KeySource {
 public:
  void Press(std::initializer_list<ScriptKey> script) {
    Press(std::span<const ScriptKey>(script.begin(), script.size()));
  }
  void Press(std::span<const ScriptKey> script) {
    for (const ScriptKey& k : script) {
      if (k.extended) {
        Extended(k.code);
      } else {
        Key(k.code);
      }
    }
  }
  // Typed text in UTF-8 (each character becomes its code page 852 byte); "\r" is Enter.
  void Type(std::string_view utf8);
  void Key(std::uint8_t code) { script_.push_back(code); }
  void Extended(std::uint8_t scan) {
    script_.push_back(0);
    script_.push_back(scan);
  }
  void Break() { script_.push_back(kBreakMark); }
  // Keys come one at a time, each once the program waits for input, as a user types after
  // seeing the screen; typed ahead, they are all waiting already, as a paste is.
  void TypeAhead() { typed_ahead_ = true; }
  std::size_t Left() const { return script_.size() - next_; }

  void Pump(keyboard::KeyQueue& queue, int timeout_ms) override;

 private:
  static constexpr int kBreakMark = 0x100;
  std::vector<int> script_;
  std::size_t next_ = 0;
  int idle_polls_ = 0;
  bool typed_ahead_ = false;
};

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // Starts the case over on a new machine and an empty script (SetUp, and each case of a table).
  virtual void Fresh();
  // The same on a machine built from setup (its exit path is the test's).
  void StartOver(const MachineSetup& setup);
  Machine& machine() { return test_machine_->machine(); }

  // Row 1..25 as UTF-8 text with trailing blanks removed.
  std::string Row(int row) const;
  // The whole screen, one line per row, trailing blanks and empty bottom rows removed.
  std::string ScreenText() const;
  const console::TextCell& CellAt(int column, int row) const;  // 1-based, as GotoXY takes them

  ScriptedKeyboard keys;

 private:
  std::optional<TestMachine> test_machine_;  // after keys: it holds their attachment
};

// Runs code until the program ends: its exit code, or -1 when it returned normally.
int ExitCodeOf(const std::function<void()>& code);
