#include "hosts/terminal/TerminalIO.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>

#include "platform/Halt.h"

namespace terminal {
namespace {

constexpr int kInput = STDIN_FILENO;
constexpr int kOutput = STDOUT_FILENO;
// How long a write waits for the terminal to take more before it looks at the signals again.
constexpr int kSignalCheckMs = 50;

using Clock = std::chrono::steady_clock;

// One write that never waits: the terminal's file is shared with the shell, so it is
// non-blocking for this write only. Async-signal-safe.
ssize_t WriteSome(std::string_view bytes) {
  const int flags = fcntl(kOutput, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) == 0) fcntl(kOutput, F_SETFL, flags | O_NONBLOCK);
  const ssize_t n = write(kOutput, bytes.data(), bytes.size());
  const int saved_errno = errno;
  if (flags >= 0 && (flags & O_NONBLOCK) == 0) fcntl(kOutput, F_SETFL, flags);
  errno = saved_errno;
  return n;
}

}  // namespace

int MillisecondsUntil(Clock::time_point when) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

void EnsureStandardFds() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is the one just found closed.
    const int opened = open("/dev/null", O_RDWR);
    if (opened < 0) Halt(2);
    if (opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

bool StandardStreamsAreTerminal() { return isatty(kInput) && isatty(kOutput); }

Size CurrentSize() {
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

void WriteBounded(std::string_view bytes, int budget_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(budget_ms);
  while (!bytes.empty()) {
    const ssize_t n = WriteSome(bytes);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN && budget_ms > 0) {
      const int left = MillisecondsUntil(deadline);
      if (left <= 0) break;
      pollfd out{kOutput, POLLOUT, 0};
      poll(&out, 1, std::min(left, kSignalCheckMs));
      continue;
    }
    break;
  }
}

void TerminalIO::Write(std::string_view bytes) {
  while (!bytes.empty() && !hung_up_) {
    // Writes never block, so that a terminal that stopped reading cannot keep an ending signal
    // waiting; the signal's ending then writes on, but only until its deadline.
    if (signals_.exit_pending()) signals_.handle();
    const auto ending = signals_.ending_deadline();
    if (ending && Clock::now() >= *ending) return;
    const ssize_t n = WriteSome(bytes);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      pollfd out{kOutput, POLLOUT, 0};
      poll(&out, 1, ending ? std::min(MillisecondsUntil(*ending), kSignalCheckMs) : kSignalCheckMs);
    } else if (n >= 0 || errno != EINTR) {
      hung_up_ = true;  // the terminal is gone; nothing more can be shown
    }
  }
}

void TerminalIO::ReadInto(std::string& out, int timeout_ms) {
  pollfd fds[2] = {{kInput, POLLIN, 0}, {signals_.fd(), POLLIN, 0}};
  const int ready = poll(fds, 2, timeout_ms);
  if (ready < 0) {
    if (errno == EINTR) signals_.handle();
    return;
  }
  if (fds[1].revents & POLLIN) signals_.handle();
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    char buffer[4096];  // a paste comes in the pty's whole chunks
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

}  // namespace terminal
