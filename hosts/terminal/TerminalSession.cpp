#include "hosts/terminal/TerminalSession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/Console.h"
#include "platform/Halt.h"
#include "platform/Keyboard.h"
#include "hosts/codec/Charset.h"
#include "hosts/codec/KeyDecoder.h"
#include "hosts/codec/TerminalRenderer.h"

namespace terminal {
namespace {

constexpr int kInput = STDIN_FILENO;
constexpr int kOutput = STDOUT_FILENO;
// How long an Esc waits for the rest of a sequence before it counts as the Esc key.
constexpr int kEscapeWaitMs = 25;
// A reply to our own query may come this late after the query gave up on it, and in pieces.
constexpr int kReplyGraceMs = 500;
// The terminal's reset bytes get at most this long on the way out: a terminal that stopped
// reading (flow control, a stuck connection) must not keep the program from ending.
constexpr int kRestoreWriteMs = 250;

int signal_pipe[2] = {-1, -1};
std::atomic<int> pending_exit_signal{0};
std::atomic<unsigned> continue_count{0};  // SIGCONTs seen, to tell whether a stop happened

// What a fatal signal's handler needs, prepared while it is safe: the modes to go back to and
// whether the terminal is ours right now.
termios fatal_saved_modes{};
volatile std::sig_atomic_t fatal_restore_armed = 0;
constexpr char kFatalResetBytes[] = "\x1b(B\x1b[0m\x1b[?25h\r\n";
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL, SIGABRT,
                                 SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE};

// Writes without waiting on a terminal that does not read: the descriptor goes non-blocking for
// the write and back after, and the whole write gets at most budget_ms. Async-signal-safe with a
// budget of 0 (one write).
void WriteBounded(std::string_view bytes, int budget_ms) {
  const int flags = fcntl(STDOUT_FILENO, F_GETFL);
  if (flags >= 0) fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(budget_ms);
  while (!bytes.empty()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && budget_ms > 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) break;
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      poll(&out, 1, static_cast<int>(std::min<decltype(left)>(left, 50)));
      continue;
    }
    break;
  }
  if (flags >= 0) fcntl(STDOUT_FILENO, F_SETFL, flags);
}

// A crash or a signal whose default ends the process: give the terminal back, then let the
// default action happen, so the exit status and a core dump are what they would have been.
void OnFatalSignal(int signo) {
  const int saved_errno = errno;
  if (fatal_restore_armed != 0) {
    fatal_restore_armed = 0;
    WriteBounded(std::string_view(kFatalResetBytes, sizeof kFatalResetBytes - 1), 0);
    tcsetattr(STDIN_FILENO, TCSANOW, &fatal_saved_modes);
  }
  errno = saved_errno;
  signal(signo, SIG_DFL);
  raise(signo);  // delivered as soon as this handler returns; a fault simply happens again
}

void OnSignal(int signo) {
  if (signo != SIGWINCH && signo != SIGCONT && signo != SIGTSTP) pending_exit_signal.store(signo);
  if (signo == SIGCONT) continue_count.fetch_add(1);
  const unsigned char byte = static_cast<unsigned char>(signo);
  const int saved_errno = errno;
  [[maybe_unused]] const auto n = write(signal_pipe[1], &byte, 1);
  errno = saved_errno;
}

class TerminalSession final : public console::ConsoleView, public keyboard::KeySource {
 public:
  void Start();
  void Present(const console::TextScreen& screen) override;
  void Pump(keyboard::KeyQueue& queue, int timeout_ms) override;
  void Restore();
  // Ctrl-Z or SIGTSTP: the shell gets a sane terminal while the program is stopped.
  void Stop();

  void Write(std::string_view bytes);
  void ReadInto(std::string& out, int timeout_ms);  // raw bytes, for Query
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
  Size CurrentSize() const;
  bool active() const { return active_; }
  const Charset& charset() const { return charset_; }

 private:
  void EnterRawMode();
  // Typed bytes to keys, with what the decoder saw on the way: our query's reply, Ctrl-Z.
  void Decode(std::string_view bytes, keyboard::KeyQueue& queue);
  void HandleSignals();
  void OnResize();

  bool active_ = false;
  bool suspended_ = false;
  bool hung_up_ = false;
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
  std::function<void()> on_resize_;
  keyboard::SourceAttachment keys_;
};

TerminalSession session;
std::string term_name;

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
  if (!isatty(kInput) || !isatty(kOutput)) {
    std::fputs("fuggveny: standard input and output must be a terminal\n", stderr);
    std::exit(2);
  }
  const char* term = std::getenv("TERM");
  term_name = term != nullptr ? term : "";
  if (term_name.empty() || term_name == "dumb" || term_name == "unknown") {
    const std::string what = term == nullptr     ? "TERM is not set"
                             : term_name.empty() ? "TERM is empty"
                                                 : "TERM=" + term_name;
    std::fprintf(stderr, "fuggveny: the terminal cannot place the cursor (%s)\n", what.c_str());
    std::exit(2);
  }
  if (tcgetattr(kInput, &saved_) != 0) {
    std::perror("fuggveny: terminal settings");
    std::exit(2);
  }
  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("fuggveny: pipe");
    std::exit(2);
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGCONT, SIGTSTP}) {
    sigaction(signo, &action, nullptr);
  }
  fatal_saved_modes = saved_;
  struct sigaction fatal {};
  fatal.sa_handler = OnFatalSignal;
  fatal.sa_flags = SA_RESETHAND;
  sigemptyset(&fatal.sa_mask);
  for (int signo : kFatalSignals) sigaction(signo, &fatal, nullptr);
  charset_ = Charset::FromLocale();
  renderer_.SetCharset(&charset_);
  decoder_.SetCharset(&charset_);
  EnterRawMode();
  active_ = true;
  fatal_restore_armed = 1;
  const Size size = CurrentSize();
  renderer_.Resize(size.columns, size.rows);
  console::AttachView(this);
  keys_ = keyboard::SourceAttachment(this);
  AddShutdownStep([this] { Restore(); });
  std::set_terminate([] {
    RunShutdownSteps();
    std::abort();
  });
}

Size TerminalSession::CurrentSize() const {
  Size size;
  winsize ws{};
  if (ioctl(kOutput, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
    size.columns = ws.ws_col;
    size.rows = ws.ws_row;
    size.pixel_width = ws.ws_xpixel;
    size.pixel_height = ws.ws_ypixel;
  }
  return size;
}

void TerminalSession::Write(std::string_view bytes) {
  while (!bytes.empty() && !hung_up_) {
    // A signal handled between two writes must not wait behind a terminal that stopped reading.
    if (pending_exit_signal.load() != 0) HandleSignals();
    const ssize_t n = write(kOutput, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      if (pending_exit_signal.load() != 0) HandleSignals();
    } else if (n < 0 && errno == EAGAIN) {
      pollfd out{kOutput, POLLOUT, 0};
      poll(&out, 1, 100);
    } else {
      hung_up_ = true;  // the terminal is gone; nothing more can be shown
    }
  }
}

void TerminalSession::Present(const console::TextScreen& screen) {
  if (!active_ || suspended_) return;
  const std::string bytes = renderer_.Render(screen);
  if (!bytes.empty()) Write(bytes);
}

void TerminalSession::Restore() {
  if (!active_) return;
  active_ = false;
  fatal_restore_armed = 0;
  if (!hung_up_) {
    if (suspended_) {
      renderer_.Invalidate();
      suspended_ = false;
    }
    WriteBounded(renderer_.Leave(console::Text()), kRestoreWriteMs);
    // Now, not after the output drained: a terminal that stopped reading never drains.
    tcsetattr(kInput, TCSANOW, &saved_);
  }
  console::AttachView(nullptr);
  keys_.Release();
}

void TerminalSession::OnResize() {
  const Size size = CurrentSize();
  renderer_.Resize(size.columns, size.rows);
  renderer_.Invalidate();
  if (suspended_) {
    if (on_resize_) on_resize_();
  } else {
    Present(console::Text());
  }
}

void TerminalSession::HandleSignals() {
  unsigned char signals[64];
  bool resized = false;
  for (;;) {
    const ssize_t n = read(signal_pipe[0], signals, sizeof signals);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (signals[i] == SIGWINCH) resized = true;
      if (signals[i] == SIGTSTP) Stop();
      if (signals[i] == SIGCONT && !continued_from_stop_) {
        // Stopped by someone else: the shell may have reset the modes meanwhile.
        EnterRawMode();
        renderer_.Invalidate();
        resized = true;
      }
      if (signals[i] == SIGCONT) continued_from_stop_ = false;
    }
  }
  // A hangup may come from outside with the terminal still there: restoring it is still tried,
  // and fails harmlessly when it is gone.
  if (const int signo = pending_exit_signal.exchange(0); signo != 0) Halt(128 + signo);
  if (resized) OnResize();
}

void TerminalSession::Stop() {
  if (!active_) return;
  fatal_restore_armed = 0;
  WriteBounded("\x1b(B\x1b[0m\x1b[?25h", kRestoreWriteMs);
  // The cursor was shown behind the renderer's back: it redraws and re-hides on the way back.
  renderer_.Invalidate();
  tcsetattr(kInput, TCSANOW, &saved_);
  // The whole job stops, as with the terminal's own suspend key, so a shell that started us
  // through a script sees the stop too. Where no shell could continue us (an orphaned process
  // group, as under `ssh -t host fuggveny`), the system drops the signal and the program goes on.
  struct sigaction stop_now {};
  struct sigaction ours {};
  stop_now.sa_handler = SIG_DFL;
  sigemptyset(&stop_now.sa_mask);
  sigaction(SIGTSTP, &stop_now, &ours);
  const unsigned continues_before = continue_count.load();
  kill(0, SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
  // Continued (or never stopped): raw mode and the screen come back. SIGCONT asks for the same
  // redraw, which then sends nothing new.
  EnterRawMode();
  fatal_restore_armed = 1;
  continued_from_stop_ = continue_count.load() != continues_before;
  OnResize();
}

void TerminalSession::ReadInto(std::string& out, int timeout_ms) {
  pollfd fds[2] = {{kInput, POLLIN, 0}, {signal_pipe[0], POLLIN, 0}};
  const int ready = poll(fds, 2, timeout_ms);
  if (ready < 0) {
    if (errno == EINTR) HandleSignals();
    return;
  }
  if (fds[1].revents & POLLIN) HandleSignals();
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    char buffer[512];
    const ssize_t n = read(kInput, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // End of input or a read error: the terminal is gone, and a read loop must not spin.
      hung_up_ = n == 0 || errno == EIO;
      Halt(n == 0 ? 128 + SIGHUP : 1);
    }
  }
}

// Milliseconds until a moment, rounded up: a poll that wakes a fraction early would otherwise
// come back with 0 left and spin.
int MillisecondsUntil(std::chrono::steady_clock::time_point when) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(when - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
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
    ReadInto(bytes, wait);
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
    ReadInto(reply, MillisecondsUntil(deadline));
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

void EnsureStandardFds() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is the one just found closed.
    const int opened = open("/dev/null", O_RDWR);
    if (opened < 0) _exit(2);
    if (opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

void StartTextConsole() { session.Start(); }
bool Active() { return session.active(); }
Size CurrentSize() { return session.CurrentSize(); }
std::string_view TermName() { return term_name; }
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
