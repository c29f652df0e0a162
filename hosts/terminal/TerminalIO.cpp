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

}  // namespace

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
  const int flags = fcntl(kOutput, F_GETFL);
  if (flags >= 0) fcntl(kOutput, F_SETFL, flags | O_NONBLOCK);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(budget_ms);
  while (!bytes.empty()) {
    const ssize_t n = write(kOutput, bytes.data(), bytes.size());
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
      pollfd out{kOutput, POLLOUT, 0};
      poll(&out, 1, static_cast<int>(std::min<decltype(left)>(left, 50)));
      continue;
    }
    break;
  }
  if (flags >= 0) fcntl(kOutput, F_SETFL, flags);
}

void TerminalIO::Write(std::string_view bytes) {
  while (!bytes.empty() && !hung_up_) {
    // A signal handled between two writes must not wait behind a terminal that stopped reading.
    if (signals_.exit_pending()) signals_.handle();
    const ssize_t n = write(kOutput, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      if (signals_.exit_pending()) signals_.handle();
    } else if (n < 0 && errno == EAGAIN) {
      pollfd out{kOutput, POLLOUT, 0};
      poll(&out, 1, 100);
    } else {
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

}  // namespace terminal
