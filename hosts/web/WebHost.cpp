#include "hosts/web/WebHost.h"

#include <emscripten.h>

#include <array>
#include <cstdlib>
#include <string>

#include "hosts/codec/KeyDecoder.h"
#include "hosts/codec/TerminalRenderer.h"
#include "platform/Console.h"
#include "platform/Keyboard.h"
#include "platform/Machine.h"

// The page's side (web/page.js) lives in Module.fuggveny.
EM_JS(void, FgWrite, (const char* bytes, int length),
      { Module.fuggveny.write(HEAPU8.slice(bytes, bytes + length)); });
// Copies key bytes of at most one input event: twice their count, plus 1 when the event's last
// byte is among them.
EM_JS(int, FgTakeInput, (char* buffer, int capacity),
      { return Module.fuggveny.takeInput(HEAPU8.subarray(buffer, buffer + capacity)); });
// Returns when key bytes have come.
EM_ASYNC_JS(void, FgWaitInput, (), { await Module.fuggveny.waitInput(); });
EM_JS(void, FgEnded, (int code), { Module.fuggveny.ended(code); });
// Never returns: the run stays suspended until the page drops its instance. exit() would throw
// its status out through the page's event loop, where an end is reported as an uncaught error.
EM_ASYNC_JS(void, FgSuspend, (), { await new Promise(function(){}); });

namespace web {
namespace {

class WebSession final : public console::ConsoleView, public keyboard::KeySource {
 public:
  void Start() {
    renderer_.Resize(console::kColumns, console::kRows);
    console::AttachView(this);
    keys_ = CurrentMachine().keyboard.Attach(this);
    // What was written last (an error line, ^C) is shown before the end is reported.
    CurrentMachine().SetHostRestore([this](Deadline) { Present(console::Text()); });
  }

  void Present(const console::TextScreen& screen) override {
    const std::string bytes = renderer_.Render(screen);
    if (!bytes.empty()) FgWrite(bytes.data(), static_cast<int>(bytes.size()));
  }

  void Pump(keyboard::KeyQueue& queue, int timeout_ms) override {
    for (;;) {
      TakeInput(queue);
      if (!queue.codes.empty() || queue.break_requested || timeout_ms == 0) return;
      FgWaitInput();
    }
  }

 private:
  // The widget hands over each key's bytes in one event, so an event that ends inside an escape
  // sequence ended with a lone Esc (or a cut sequence): no timer is needed to tell them apart.
  void TakeInput(keyboard::KeyQueue& queue) {
    for (;;) {
      const int taken = FgTakeInput(buffer_.data(), static_cast<int>(buffer_.size()));
      if (taken <= 0) return;
      const auto count = static_cast<std::size_t>(taken / 2);
      decoder_.Feed(std::string_view(buffer_.data(), count), queue);
      if (taken % 2 == 1 && decoder_.Pending()) decoder_.Timeout(queue);
    }
  }

  TerminalRenderer renderer_;
  KeyDecoder decoder_;
  std::array<char, 256> buffer_{};
  keyboard::SourceAttachment keys_;
};

WebSession session;

}  // namespace

void StartWebConsole() { session.Start(); }

void EndRun(int code) {
  FgEnded(code);
  FgSuspend();
  std::abort();
}

}  // namespace web
