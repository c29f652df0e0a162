#include "hosts/window/WindowDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "hosts/codec/EnvironmentHas.h"
#include "hosts/window/ExecutableDirectory.h"
#include "hosts/window/WindowProtocol.h"
#include "platform/Console.h"
#include "platform/Halt.h"

extern char** environ;

namespace {

using window_protocol::Kind;
using window_protocol::Message;
using Clock = std::chrono::steady_clock;

// How many messages a pump takes after the first key without waiting (a few frames of typing).
constexpr int kMoreMessages = 64;

std::string FindHelper() {
  const std::string dir = ExecutableDirectory();
  if (dir.empty()) return {};
  for (const std::string& path :
       {dir + "/fuggveny-window", dir + "/" FUGGVENY_HELPER_DIR "/fuggveny-window"}) {
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

int MillisecondsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

// The helper process and the two things it shares with the program: a packet socket and the
// picture in shared memory.
class Helper {
 public:
  Helper() = default;
  ~Helper() { Kill(); }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  bool Start(const std::string& path);
  bool Running() const { return pid_ > 0; }
  std::uint8_t* Picture() const { return picture_; }
  // The colours the helper shows the picture's numbers in, from the next frame on.
  void SetColors(const Palette& palette) const {
    std::memcpy(picture_ + window_protocol::kPaletteOffset, palette.data(), sizeof palette);
  }

  bool Send(Kind kind) {
    const Message message{kind, 0, {}};
    return send(socket_, &message, sizeof message, MSG_NOSIGNAL) ==
           static_cast<ssize_t>(sizeof message);
  }
  // The next message within timeout_ms (negative: without limit): kGot, kNothing in time, the
  // socket's kEnd, or kGarbled (something that is no whole message of a known kind).
  enum Received { kGot, kNothing, kEnd, kGarbled };
  Received Receive(Message& message, int timeout_ms);
  // Waits up to timeout_ms for the helper to end by itself, then makes sure it has; reaps it and
  // tells how it ended.
  std::string Stop(int timeout_ms);
  void Kill() { static_cast<void>(Stop(0)); }

 private:
  pid_t pid_ = -1;
  int socket_ = -1;
  std::uint8_t* picture_ = nullptr;
};

bool Helper::Start(const std::string& path) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
  socket_ = pair[0];
  const int memory = memfd_create("fuggveny-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  // Sealed at its size before the helper sees it: a helper that could shrink it would make the
  // program's next frame a SIGBUS.
  bool ok = memory >= 0 && ftruncate(memory, window_protocol::kSharedBytes) == 0 &&
            fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0;
  if (ok) {
    void* mapped =
        mmap(nullptr, window_protocol::kSharedBytes, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
    ok = mapped != MAP_FAILED;
    if (ok) picture_ = static_cast<std::uint8_t*>(mapped);
  }
  // Above the helper's numbers first, so that no dup2 below overwrites the other one.
  const int their_socket = fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
  const int their_memory = ok ? fcntl(memory, F_DUPFD_CLOEXEC, 10) : -1;
  close(pair[1]);
  if (memory >= 0) close(memory);
  ok = ok && their_socket >= 0 && their_memory >= 0;
  if (ok) {
    // The helper gets the socket and the picture and nothing else of ours: no terminal (its
    // libraries' chatter goes nowhere), a session of its own (no terminal signals), default
    // signal handling.
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&files, their_socket, window_protocol::kSocketFd);
    posix_spawn_file_actions_adddup2(&files, their_memory, window_protocol::kPictureFd);
    posix_spawn_file_actions_addclosefrom_np(&files, window_protocol::kPictureFd + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char name[] = "fuggveny-window";
    char* argv[] = {name, nullptr};
    pid_t pid = -1;
    ok = posix_spawn(&pid, path.c_str(), &files, &attributes, argv, environ) == 0;
    if (ok) pid_ = pid;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
  }
  if (their_socket >= 0) close(their_socket);
  if (their_memory >= 0) close(their_memory);
  return ok;
}

Helper::Received Helper::Receive(Message& message, int timeout_ms) {
  if (socket_ < 0) return kEnd;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  for (;;) {
    pollfd fd{socket_, POLLIN, 0};
    const int wait = timeout_ms < 0 ? -1 : MillisecondsLeft(deadline);
    const int ready = poll(&fd, 1, wait);
    if (ready < 0 && errno == EINTR) continue;  // a resize or a signal the terminal handles
    if (ready < 0) return kEnd;
    if (ready == 0) return kNothing;
    // MSG_TRUNC: the packet's own length, so that a longer one is not taken for its first bytes.
    const ssize_t n = recv(socket_, &message, sizeof message, MSG_DONTWAIT | MSG_TRUNC);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return kEnd;
    return window_protocol::Valid(message, n) ? kGot : kGarbled;
  }
}

std::string Helper::Stop(int timeout_ms) {
  std::string how;
  if (pid_ > 0) {
    int status = 0;
    pid_t done = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    // Its end closes the socket; a helper that has not ended by the deadline is ended.
    while ((done = waitpid(pid_, &status, WNOHANG)) == 0 && timeout_ms > 0 &&
           Clock::now() < deadline) {
      pollfd fd{socket_, POLLIN, 0};
      Message ignored{};
      if (poll(&fd, 1, std::min(MillisecondsLeft(deadline), 10)) > 0 &&
          recv(socket_, &ignored, sizeof ignored, MSG_DONTWAIT) == 0) {
        usleep(1000);  // closed: the exit itself follows at once
      }
    }
    if (done == 0) {
      kill(pid_, SIGKILL);
      while ((done = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
      }
      how = "did not answer in time";
    } else if (done > 0 && WIFSIGNALED(status)) {
      how = "was ended by signal " + std::to_string(WTERMSIG(status));
    } else if (done > 0 && WIFEXITED(status)) {
      how = "ended with status " + std::to_string(WEXITSTATUS(status));
    }
    pid_ = -1;
  }
  if (socket_ >= 0) close(socket_);
  socket_ = -1;
  if (picture_ != nullptr) munmap(picture_, window_protocol::kSharedBytes);
  picture_ = nullptr;
  return how;
}

class WindowDisplay final : public DisplayDriver, public keyboard::KeySource {
 public:
  explicit WindowDisplay(const WindowDeadlines& deadlines) : deadlines_(deadlines) {}
  ~WindowDisplay() override { helper_.Kill(); }

  // Starts the helper; true once it has a window to show.
  bool Probe(const std::string& path);
  // Shows the empty screen; false when the helper fails before anything was shown, or the mode
  // is not the picture the helper shows.
  bool Open(const GraphicsMode& mode) override;

  int Width() const override { return window_protocol::kWidth; }
  int Height() const override { return window_protocol::kHeight; }
  void Present(const Framebuffer& framebuffer) override;
  keyboard::KeySource* Keys() override { return this; }
  void Close() override;
  void Pump(keyboard::KeyQueue& queue, int timeout_ms) override;

 private:
  // Takes a key message into pending_; false for anything else.
  bool TakeKeys(const Message& message);
  // Sends the frame in shared memory and waits for it to be shown; the helper's fate otherwise.
  bool ShowFrame(std::string& failure);
  // Ends the helper after what it did instead of answering, and says what that was.
  std::string Failure(Helper::Received got);
  // The window is gone for a reason of the helper's: the program ends with 1, with word of it
  // under the text screen's last line.
  [[noreturn]] void Lost(const std::string& what);

  WindowDeadlines deadlines_;
  Helper helper_;
  keyboard::KeyQueue pending_;  // keys that came while a frame was waited for
  bool closed_ = false;         // the window was destroyed from outside; the helper has ended
};

bool WindowDisplay::Probe(const std::string& path) {
  if (!helper_.Start(path)) return false;
  Message message{};
  if (helper_.Receive(message, deadlines_.start_ms) == Helper::kGot &&
      message.kind == Kind::kReady) {
    return true;
  }
  helper_.Kill();
  return false;
}

bool WindowDisplay::Open(const GraphicsMode& mode) {
  if (mode.width != window_protocol::kWidth || mode.height != window_protocol::kHeight) {
    helper_.Kill();
    return false;
  }
  std::fill_n(helper_.Picture(), window_protocol::kPictureBytes, std::uint8_t{0});
  helper_.SetColors(*mode.palette);
  std::string failure;
  if (ShowFrame(failure)) return true;
  helper_.Kill();
  return false;
}

bool WindowDisplay::TakeKeys(const Message& message) {
  switch (message.kind) {
    case Kind::kKeys:
      for (std::size_t i = 0; i < message.length; ++i) pending_.PushKey(message.bytes[i]);
      return true;
    case Kind::kBreak:
      pending_.break_requested = true;
      return true;
    case Kind::kClosed:
      closed_ = true;
      pending_.PushKey(keyboard::kEscape);  // closing the window counts as a key
      return true;
    default:
      return false;
  }
}

bool WindowDisplay::ShowFrame(std::string& failure) {
  if (!helper_.Send(Kind::kFrame)) {
    failure = helper_.Stop(deadlines_.quit_ms);
    return false;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(deadlines_.frame_ms);
  for (;;) {
    Message message{};
    // Checked here as well as by the wait: keys that keep coming must not hold the deadline off.
    const auto got = Clock::now() >= deadline
                         ? Helper::kNothing
                         : helper_.Receive(message, MillisecondsLeft(deadline));
    if (got == Helper::kGot && message.kind == Kind::kShown) return true;
    if (got == Helper::kGot && TakeKeys(message) && !closed_) continue;
    if (closed_) return true;  // nothing left to show it in; the close is the key
    failure = Failure(got);
    return false;
  }
}

std::string WindowDisplay::Failure(Helper::Received got) {
  switch (got) {
    case Helper::kNothing:
      helper_.Kill();
      return "did not answer in time";
    case Helper::kEnd:
      return helper_.Stop(deadlines_.quit_ms);
    case Helper::kGot:
    case Helper::kGarbled:
      break;
  }
  helper_.Kill();
  return "said what no window says";
}

void WindowDisplay::Present(const Framebuffer& framebuffer) {
  if (!helper_.Running() || closed_) return;
  const int width = std::min(framebuffer.Width(), window_protocol::kWidth);
  const int height = std::min(framebuffer.Height(), window_protocol::kHeight);
  for (int y = 0; y < height; ++y) {
    std::memcpy(helper_.Picture() + static_cast<std::ptrdiff_t>(y) * window_protocol::kWidth,
                framebuffer.Pixels().data() + static_cast<std::ptrdiff_t>(y) * framebuffer.Width(),
                static_cast<std::size_t>(width));
  }
  helper_.SetColors(framebuffer.Colors());
  std::string failure;
  if (!ShowFrame(failure)) Lost(failure);
}

void WindowDisplay::Pump(keyboard::KeyQueue& queue, int timeout_ms) {
  const auto deliver = [&] {
    for (const std::uint8_t code : pending_.codes) queue.PushKey(code);
    queue.break_requested = queue.break_requested || pending_.break_requested;
    pending_ = keyboard::KeyQueue{};
    return !queue.codes.empty() || queue.break_requested;
  };
  if (deliver() || !helper_.Running() || closed_) return;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  // Once a key came, what else is already there is taken too, but only so much of it: a helper
  // that keeps sending must not hold the program here.
  int more = kMoreMessages;
  for (;;) {
    const bool got_key = !pending_.codes.empty() || pending_.break_requested;
    if (got_key && more-- <= 0) break;
    if (!got_key && timeout_ms > 0 && Clock::now() >= deadline) break;
    const int wait = got_key ? 0 : timeout_ms <= 0 ? timeout_ms : MillisecondsLeft(deadline);
    Message message{};
    const auto got = helper_.Receive(message, wait);
    if (got == Helper::kNothing) break;
    if (got != Helper::kGot || !TakeKeys(message)) Lost(Failure(got));
    if (closed_) {
      static_cast<void>(helper_.Stop(deadlines_.quit_ms));
      break;
    }
  }
  deliver();
}

void WindowDisplay::Close() {
  if (!helper_.Running()) return;
  if (!closed_) helper_.Send(Kind::kQuit);
  static_cast<void>(helper_.Stop(deadlines_.quit_ms));
}

void WindowDisplay::Lost(const std::string& what) {
  helper_.Kill();
  const std::string line =
      "Graphics window lost: fuggveny-window " + (what.empty() ? "ended" : what);
  for (const char c : line) console::PutByte(static_cast<std::uint8_t>(c));
  console::NewLine();
  Halt(1);
}

}  // namespace

std::unique_ptr<DisplayDriver> ProbeWindowDisplayWith(const std::string& helper,
                                                      const WindowDeadlines& deadlines) {
  auto display = std::make_unique<WindowDisplay>(deadlines);
  if (!display->Probe(helper)) return nullptr;
  return display;
}

std::unique_ptr<DisplayDriver> ProbeWindowDisplay() {
  // No server named: not worth starting anything.
  if (!EnvironmentHas("DISPLAY") && !EnvironmentHas("WAYLAND_DISPLAY")) return nullptr;
  const std::string helper = FindHelper();
  if (helper.empty()) return nullptr;
  return ProbeWindowDisplayWith(helper, WindowDeadlines{});
}
