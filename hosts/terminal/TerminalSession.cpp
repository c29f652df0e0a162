#include "hosts/terminal/TerminalSession.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "hosts/codec/Charset.h"
#include "hosts/codec/KeyDecoder.h"
#include "hosts/codec/TerminalRenderer.h"
#include "hosts/terminal/ConsoleFont.h"
#include "hosts/terminal/Signals.h"
#include "hosts/terminal/TerminalIO.h"
#include "platform/Console.h"
#include "platform/Halt.h"
#include "platform/Keyboard.h"
#include "platform/Machine.h"

namespace terminal {
namespace {

constexpr int kInput = STDIN_FILENO;
// How long an Esc waits for the rest of a sequence before it counts as the Esc key.
constexpr int kEscapeWaitMs = 25;
// A reply to our own query may come this late after the query gave up on it, and in pieces.
constexpr int kReplyGraceMs = 500;
// The terminal's reset bytes get at most this long when the program stops (the ending gives its
// own deadline): a terminal that stopped reading (flow control, a stuck connection) must not
// keep the program from going on.
constexpr int kRestoreWriteMs = 250;

// The session's loop acts on the signals that came (defined once the session is).
void HandleSessionSignals();
std::optional<Deadline> EndingDeadline() { return CurrentMachine().EndingDeadline(); }

class TerminalSession final : public console::ConsoleView, public keyboard::KeySource {
 public:
  void Start();
  void Present(const console::TextScreen& screen) override;
  void Pump(keyboard::KeyQueue& queue, int timeout_ms) override;
  // The ending's host step: the terminal's modes and screen back, writing until deadline at most.
  void Restore(Deadline deadline);
  // Ctrl-Z or SIGTSTP: the shell gets a sane terminal while the program is stopped.
  void Stop();
  // Acts on the signals that came: a resize, a stop, a continue, an ending.
  void HandleSignals();

  void Write(std::string_view bytes) { io_.Write(bytes); }
  std::string Query(std::string_view request, int timeout_ms,
                    const std::function<bool(std::string_view)>& complete);
  void Suspend(std::function<void()> on_resize) {
    console::Flush();
    suspended_ = true;
    on_resize_ = std::move(on_resize);
  }
  void Resume() {
    suspended_ = false;
    on_resize_ = nullptr;
    renderer_.Invalidate();
    console::Flush();
  }
  bool active() const { return active_; }
  const Charset& charset() const { return charset_; }
  const FontCoverage* font() const { return font_ ? &*font_ : nullptr; }

 private:
  void EnterRawMode();
  // Typed bytes to keys, with what the decoder saw on the way: our query's reply, Ctrl-Z.
  void Decode(std::string_view bytes, keyboard::KeyQueue& queue);
  void OnResize();

  bool active_ = false;
  bool suspended_ = false;
  TerminalIO io_{{signals::Fd, signals::ExitPending, HandleSessionSignals, EndingDeadline}};
  bool continued_from_stop_ = false;  // our own stop has redrawn; its SIGCONT needs nothing
  termios saved_{};
  TerminalRenderer renderer_;
  KeyDecoder decoder_;
  std::string early_bytes_;  // keys that came in while a query waited for its reply
  std::chrono::steady_clock::time_point pending_since_{};
  // A query gave up before its reply: until then a reply may still come in pieces.
  bool reply_due_ = false;
  std::chrono::steady_clock::time_point reply_grace_end_{};
  Charset charset_;
  std::optional<FontCoverage> font_;
  std::function<void()> on_resize_;
  keyboard::SourceAttachment keys_;
};

TerminalSession session;
void (*job_stop_hook)(bool) = nullptr;
std::string term_name;

void HandleSessionSignals() { session.HandleSignals(); }

void TerminalSession::EnterRawMode() {
  termios raw = saved_;
  // Keys arrive byte by byte and unechoed; Ctrl-C is a byte for the console, not a signal.
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(kInput, TCSANOW, &raw);
}

void TerminalSession::Start() {
  if (!StandardStreamsAreTerminal()) {
    std::fputs("fuggveny: standard input and output must be a terminal\n", stderr);
    Halt(2);
  }
  const char* term = std::getenv("TERM");
  term_name = term != nullptr ? term : "";
  if (term_name.empty() || term_name == "dumb" || term_name == "unknown") {
    const std::string what = term == nullptr     ? "TERM is not set"
                             : term_name.empty() ? "TERM is empty"
                                                 : "TERM=" + term_name;
    std::fprintf(stderr, "fuggveny: the terminal cannot place the cursor (%s)\n", what.c_str());
    Halt(2);
  }
  if (tcgetattr(kInput, &saved_) != 0) {
    std::perror("fuggveny: terminal settings");
    Halt(2);
  }
  if (!signals::Install(saved_)) {
    std::perror("fuggveny: pipe");
    Halt(2);
  }
  charset_ = Charset::FromLocale();
  renderer_.SetCharset(&charset_);
  decoder_.SetCharset(&charset_);
  // A virtual console: what its font lacks goes out as what it has, and its colours its own way.
  if (auto font = ReadConsoleFont(STDOUT_FILENO)) {
    font_ = std::move(*font);
    renderer_.SetFont(&*font_);
  }
  renderer_.SetBrightAsBold(LinuxConsoleColors());
  EnterRawMode();
  active_ = true;
  signals::ArmFatalRestore(true);
  const Size size = terminal::CurrentSize();
  renderer_.Resize(size.columns, size.rows);
  console::AttachView(this);
  keys_ = CurrentMachine().keyboard.Attach(this);
  CurrentMachine().SetHostRestore([this](Deadline deadline) { Restore(deadline); });
  std::set_terminate([] {
    CurrentMachine().Unwind();
    std::abort();
  });
}

void TerminalSession::Present(const console::TextScreen& screen) {
  if (!active_ || suspended_) return;
  const std::string bytes = renderer_.Render(screen);
  if (!bytes.empty()) Write(bytes);
}

void TerminalSession::Restore(Deadline deadline) {
  if (!active_) return;
  active_ = false;
  signals::ArmFatalRestore(false);
  if (!io_.hung_up()) {
    if (suspended_) {
      renderer_.Invalidate();
      suspended_ = false;
    }
    WriteBounded(renderer_.Leave(console::Text()), MillisecondsUntil(deadline));
    // Now, not after the output drained: a terminal that stopped reading never drains.
    tcsetattr(kInput, TCSANOW, &saved_);
  }
  console::AttachView(nullptr);
  keys_.Release();
}

void TerminalSession::OnResize() {
  const Size size = terminal::CurrentSize();
  renderer_.Resize(size.columns, size.rows);
  renderer_.Invalidate();
  if (suspended_) {
    if (on_resize_) on_resize_();
  } else {
    Present(console::Text());
  }
}

void TerminalSession::HandleSignals() {
  unsigned char numbers[64];
  bool resized = false;
  while (const std::size_t n = signals::Take(numbers, sizeof numbers)) {
    for (std::size_t i = 0; i < n; ++i) {
      if (numbers[i] == SIGWINCH) resized = true;
      if (numbers[i] == SIGTSTP) Stop();
      if (numbers[i] == SIGCONT && !continued_from_stop_) {
        // Stopped by someone else: the shell may have reset the modes meanwhile.
        EnterRawMode();
        renderer_.Invalidate();
        resized = true;
      }
      if (numbers[i] == SIGCONT) continued_from_stop_ = false;
    }
  }
  // A hangup may come from outside with the terminal still there: restoring it is still tried,
  // and fails harmlessly when it is gone.
  if (const int signo = signals::TakeExit(); signo != 0) Halt(128 + signo);
  if (resized) OnResize();
}

void TerminalSession::Stop() {
  // With no shell to continue us the system drops the stop, and giving the terminal back for it
  // would only open a moment in which a typed Ctrl-C is a signal instead of the break.
  if (!active_ || !signals::StopCanBeContinued()) return;
  if (job_stop_hook != nullptr) job_stop_hook(true);
  signals::ArmFatalRestore(false);
  WriteBounded("\x1b(B\x1b[0m\x1b[?25h", kRestoreWriteMs);
  // The cursor was shown behind the renderer's back: it redraws and re-hides on the way back.
  renderer_.Invalidate();
  tcsetattr(kInput, TCSANOW, &saved_);
  const bool continued = signals::StopJob();
  // Continued (or never stopped): raw mode and the screen come back. SIGCONT asks for the same
  // redraw, which then sends nothing new.
  EnterRawMode();
  signals::ArmFatalRestore(true);
  if (job_stop_hook != nullptr) job_stop_hook(false);
  continued_from_stop_ = continued;
  OnResize();
}

void TerminalSession::Decode(std::string_view bytes, keyboard::KeyQueue& queue) {
  decoder_.Feed(bytes, queue);
  pending_since_ = std::chrono::steady_clock::now();
  if (decoder_.TakeAttributesReply()) reply_due_ = false;
  if (decoder_.TakeSuspend()) Stop();
}

void TerminalSession::Pump(keyboard::KeyQueue& queue, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  if (!early_bytes_.empty()) {
    Decode(early_bytes_, queue);
    early_bytes_.clear();
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  const auto escape_wait = std::chrono::milliseconds(kEscapeWaitMs);
  for (;;) {
    if (reply_due_ && Clock::now() >= reply_grace_end_) reply_due_ = false;
    // A lone Esc waits for the rest of its sequence; while a late reply may still come, it
    // waits for that too, so the reply's first byte is never taken for the Esc key.
    auto pending_until = pending_since_ + escape_wait;
    if (reply_due_) pending_until = std::max(pending_until, reply_grace_end_);
    int wait = timeout_ms >= 0 ? MillisecondsUntil(deadline) : -1;
    if (decoder_.Pending()) {
      const int escape_left = MillisecondsUntil(pending_until);
      wait = wait < 0 ? escape_left : std::min(wait, escape_left);
    }
    std::string bytes;
    io_.ReadInto(bytes, wait);
    if (!bytes.empty()) {
      Decode(bytes, queue);
    } else if (decoder_.Pending() && Clock::now() >= pending_until) {
      decoder_.Timeout(queue);
    }
    if (!queue.codes.empty() || queue.break_requested) return;
    if (timeout_ms >= 0 && Clock::now() >= deadline) return;
  }
}

std::string TerminalSession::Query(std::string_view request, int timeout_ms,
                                   const std::function<bool(std::string_view)>& complete) {
  std::string reply;
  if (!active_) return reply;
  Write(request);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!complete(reply) && std::chrono::steady_clock::now() < deadline) {
    io_.ReadInto(reply, MillisecondsUntil(deadline));
  }
  // The reply itself is dropped by the key decoder; keys typed meanwhile are kept.
  early_bytes_ += reply;
  if (!complete(reply)) {
    reply_due_ = true;
    reply_grace_end_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyGraceMs);
  }
  return reply;
}

}  // namespace

void StartTextConsole() { session.Start(); }
bool Active() { return session.active(); }
std::string_view TermName() { return term_name; }
void SetJobStopHook(void (*hook)(bool)) { job_stop_hook = hook; }
const FontCoverage* ConsoleFont() { return session.active() ? session.font() : nullptr; }
bool LinuxConsoleColors() { return term_name == "linux" || term_name.starts_with("linux-"); }
const Charset* TerminalCharset() { return session.active() ? &session.charset() : nullptr; }
void WriteRaw(std::string_view bytes) {
  if (session.active()) session.Write(bytes);
}
std::string Query(std::string_view request, int timeout_ms,
                  const std::function<bool(std::string_view)>& complete) {
  return session.Query(request, timeout_ms, complete);
}
void SuspendTextView(std::function<void()> on_resize) { session.Suspend(std::move(on_resize)); }
void ResumeTextView() { session.Resume(); }

}  // namespace terminal
