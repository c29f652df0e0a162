/*
 * Runs the program's text screen and keyboard on a real terminal through one session object. Start
 * checks the terminal, saves its settings, goes raw and registers Restore as a shutdown step; from
 * then on Present sends the changed cells and Pump turns input bytes into keys. Signal handlers
 * only note the signal and write a byte to a pipe, which ReadInto polls beside the keyboard, so
 * the real work is done in ordinary code. Between Suspend and Resume the text view stays silent,
 * while raw writes and queries still reach the terminal.
 */
#include "platform/terminal/TerminalSession.h"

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
#include "platform/terminal/KeyDecoder.h"
#include "platform/terminal/TerminalRenderer.h"

namespace terminal {
namespace {

constexpr int kInput = STDIN_FILENO;
constexpr int kOutput = STDOUT_FILENO;
// How long an Esc waits for the rest of a sequence before it counts as the Esc key.
constexpr int kEscapeWaitMs = 25;

int signal_pipe[2] = {-1, -1};
std::atomic<int> pending_exit_signal{0};

// Does only what a signal handler may. A full pipe drops the byte at once, as its ends do not
// block, yet an exit signal still stands in pending_exit_signal. errno is put back because the
// interrupted code may be about to read it.
void OnSignal(int signo) {
  if (signo != SIGWINCH && signo != SIGCONT && signo != SIGTSTP) pending_exit_signal.store(signo);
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
    // The flag falls before the flush, since Present returns at once while it is set.
    suspended_ = false;
    on_resize_ = nullptr;
    renderer_.Invalidate();
    console::Flush();
  }
  Size CurrentSize() const;
  bool active() const { return active_; }

 private:
  void EnterRawMode();
  void HandleSignals();
  void OnResize();

  bool active_ = false;
  bool suspended_ = false;
  bool hung_up_ = false;
  termios saved_{};
  TerminalRenderer renderer_;
  KeyDecoder decoder_;
  std::string early_bytes_;  // keys that came in while a query waited for its reply
  std::chrono::steady_clock::time_point pending_since_{};
  std::function<void()> on_resize_;
  keyboard::SourceAttachment keys_;
};

TerminalSession session;
std::string term_name;

void TerminalSession::EnterRawMode() {
  // Built from the saved settings, not the current ones, so a call after SIGCONT gives the same
  // raw mode whatever the shell left behind.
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
    std::fprintf(stderr, "fuggveny: the terminal cannot place the cursor (TERM=%s)\n",
                 term_name.empty() ? "unset" : term_name.c_str());
    std::exit(2);
  }
  if (tcgetattr(kInput, &saved_) != 0) {
    std::perror("fuggveny: terminal settings");
    std::exit(2);
  }
  // The pipe must exist before the handlers are installed, since they write to it.
  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("fuggveny: pipe");
    std::exit(2);
  }
  // sa_flags stays 0, without SA_RESTART, so a signal breaks a blocked write with EINTR and Write
  // can react to an exit signal.
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGCONT, SIGTSTP}) {
    sigaction(signo, &action, nullptr);
  }
  EnterRawMode();
  active_ = true;
  const Size size = CurrentSize();
  renderer_.Resize(size.columns, size.rows);
  console::AttachView(this);
  keys_ = keyboard::SourceAttachment(this);
  AddShutdownStep([this] { Restore(); });
  // An uncaught exception would otherwise abort with the terminal still raw.
  std::set_terminate([] {
    RunShutdownSteps();
    std::abort();
  });
}

Size TerminalSession::CurrentSize() const {
  Size size;
  // When the call fails or reports zero columns or rows, Size keeps its defaults.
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
    const ssize_t n = write(kOutput, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      // Only an exit signal is dealt with in the middle of a write; a resize would start a redraw
      // inside this one, so its byte waits in the pipe.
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
  // Checked before Render, which records its cells as shown: bytes rendered but not sent would
  // leave those cells stale until a full redraw.
  if (!active_ || suspended_) return;
  const std::string bytes = renderer_.Render(screen);
  if (!bytes.empty()) Write(bytes);
}

void TerminalSession::Restore() {
  if (!active_) return;
  // Cleared first, so a second call returns at once; Write does not look at this flag and still
  // sends the last bytes.
  active_ = false;
  if (!hung_up_) {
    if (suspended_) {
      // Something else may have drawn here, so Leave has to start from a cleared screen.
      renderer_.Invalidate();
      suspended_ = false;
    }
    Write(renderer_.Leave(console::Text()));
    tcsetattr(kInput, TCSADRAIN, &saved_);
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

// Empties the pipe until a read fails, which it does at once because the pipe does not block.
// Several SIGWINCH bytes lead to one redraw, and an exit signal goes before it: SIGTERM, 15, ends
// the program with 128 + 15 = 143. That signal is taken with exchange(0), so a Write during the
// shutdown does not act on it again.
void TerminalSession::HandleSignals() {
  unsigned char signals[64];
  bool resized = false;
  for (;;) {
    const ssize_t n = read(signal_pipe[0], signals, sizeof signals);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      if (signals[i] == SIGWINCH) resized = true;
      if (signals[i] == SIGTSTP) {
        // Stopped from outside (Ctrl-Z is only a key here): the shell gets a sane terminal
        // meanwhile, and SIGCONT brings raw mode and the screen back.
        Write("\x1b[0m\x1b[?25h");
        tcsetattr(kInput, TCSADRAIN, &saved_);
        // SIGSTOP cannot be caught, so the process stops here; once it is continued, the SIGCONT
        // handler's byte comes through the same pipe.
        kill(getpid(), SIGSTOP);
      }
      if (signals[i] == SIGCONT) {  // the shell may have reset the modes while we were stopped
        EnterRawMode();
        renderer_.Invalidate();
        resized = true;
      }
    }
  }
  // A hangup may come from outside with the terminal still there: restoring it is still tried,
  // and fails harmlessly when it is gone.
  if (const int signo = pending_exit_signal.exchange(0); signo != 0) Halt(128 + signo);
  if (resized) OnResize();
}

// One poll waits for keys and signals together, so a signal that lands just before it still wakes
// it through its byte in the pipe. Nothing may have been added on return, after a timeout or a
// signal; callers loop with the time left.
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
  // A past moment gives 0, since poll takes a negative time as no limit.
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

// A negative timeout waits until a key or a break comes, 0 looks once, and a positive one sets a
// deadline that partial sequences and signals do not extend.
void TerminalSession::Pump(keyboard::KeyQueue& queue, int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  if (!early_bytes_.empty()) {
    decoder_.Feed(early_bytes_, queue);
    early_bytes_.clear();
    pending_since_ = Clock::now();
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  const auto escape_wait = std::chrono::milliseconds(kEscapeWaitMs);
  for (;;) {
    int wait = timeout_ms >= 0 ? MillisecondsUntil(deadline) : -1;
    if (decoder_.Pending()) {
      const int escape_left = MillisecondsUntil(pending_since_ + escape_wait);
      // The nearer end wins: with 100 ms left and an Esc fed 10 ms ago, the poll lasts 15 ms, so
      // the Esc is settled on time.
      wait = wait < 0 ? escape_left : std::min(wait, escape_left);
    }
    std::string bytes;
    ReadInto(bytes, wait);
    if (!bytes.empty()) {
      decoder_.Feed(bytes, queue);
      pending_since_ = Clock::now();
    } else if (decoder_.Pending() && Clock::now() - pending_since_ >= escape_wait) {
      decoder_.Timeout(queue);
    }
    if (!queue.codes.empty() || queue.break_requested) return;
    if (timeout_ms >= 0 && Clock::now() >= deadline) return;
  }
}

// The test gets the whole reply so far, at first an empty one, so an answer split over several
// reads is still recognised. After a timeout the caller gets whatever came, perhaps nothing.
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
  return reply;
}

}  // namespace

void StartTextConsole() { session.Start(); }
bool Active() { return session.active(); }
Size CurrentSize() { return session.CurrentSize(); }
std::string_view TermName() { return term_name; }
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
