#include "hosts/console/ConsoleDisplay.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <linux/vt.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#include "hosts/console/FbdevScreen.h"
#include "hosts/console/KmsScreen.h"
#include "hosts/terminal/Signals.h"
#include "hosts/terminal/TerminalSession.h"

namespace console_display {
namespace {

static_assert(kReleaseSignal == SIGUSR1 && kAcquireSignal == SIGUSR2);

// The virtual consoles' character devices: major 4, minors 1-63 (0 is "the current one").
constexpr unsigned kTtyMajor = 4;
constexpr unsigned kLastVtMinor = 63;

void* Value(unsigned long value) { return reinterpret_cast<void*>(value); }

int signal_pipe[2] = {-1, -1};

// Only the kernel's own requests switch: a SIGUSR1 sent by another program (kill) must not make
// the graph give the screen away while it is in front.
void OnSwitchSignal(int signo, siginfo_t* info, void*) {
  if (info == nullptr || info->si_code != SI_KERNEL) return;
  const int saved_errno = errno;
  const auto byte = static_cast<unsigned char>(signo);
  [[maybe_unused]] const auto n = write(signal_pipe[1], &byte, 1);
  errno = saved_errno;
}

class ConsoleDisplay;
std::atomic<ConsoleDisplay*> open_display{nullptr};

class ConsoleDisplay final : public DisplayDriver, public keyboard::KeySource {
 public:
  ConsoleDisplay(KernelCalls& kernel, int tty, int vt, int text_mode,
                 std::unique_ptr<PixelScreen> screen)
      : kernel_(kernel), tty_(tty), vt_(vt), text_mode_(text_mode), screen_(std::move(screen)) {}
  ~ConsoleDisplay() override { Close(); }

  int Width() const override { return screen_->Where().width; }
  int Height() const override { return screen_->Where().height; }
  keyboard::KeySource* Keys() override { return this; }

  bool Open(const GraphicsMode&) override {
    if (open_) return true;
    if (kernel_.Ioctl(tty_, KDSETMODE, Value(KD_GRAPHICS)) != 0) return false;
    if (signal_pipe[0] < 0 && pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
      signal_pipe[0] = signal_pipe[1] = -1;
    }
    struct sigaction action {};
    action.sa_sigaction = OnSwitchSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    sigaction(kReleaseSignal, &action, &saved_release_);
    sigaction(kAcquireSignal, &action, &saved_acquire_);
    // The kernel asks us before it switches away: the device must be given back first.
    process_mode_.mode = VT_PROCESS;
    process_mode_.relsig = kReleaseSignal;
    process_mode_.acqsig = kAcquireSignal;
    switching_ = signal_pipe[0] >= 0 && kernel_.Ioctl(tty_, VT_GETMODE, &saved_vt_mode_) == 0 &&
                 kernel_.Ioctl(tty_, VT_SETMODE, &process_mode_) == 0;
    open_ = true;
    vt_stat state{};
    const bool in_front = kernel_.Ioctl(tty_, VT_GETSTATE, &state) == 0 && state.v_active == vt_;
    if (in_front && !screen_->Show()) {
      Close();
      return false;
    }
    shown_ = in_front;
    open_display.store(this);
    terminal::signals::SetFatalHook(RestoreInFatalSignal);
    terminal::SetJobStopHook(OnJobStop);
    return true;
  }

  void Present(const Framebuffer& framebuffer) override {
    if (!open_) return;
    last_ = framebuffer;
    if (shown_) screen_->Draw(last_);
  }

  void Close() override {
    if (!open_) return;
    // A switch asked for and not yet answered goes through now, not lost with our VT mode.
    HandleSwitches();
    terminal::SetJobStopHook(nullptr);
    terminal::signals::SetFatalHook(nullptr);
    open_display.store(nullptr);
    GiveConsoleBack();
    sigaction(kReleaseSignal, &saved_release_, nullptr);
    sigaction(kAcquireSignal, &saved_acquire_, nullptr);
    open_ = false;
  }

  void Pump(keyboard::KeyQueue& /*queue*/, int timeout_ms) override {
    if (timeout_ms != 0 && signal_pipe[0] >= 0) {
      pollfd in{signal_pipe[0], POLLIN, 0};
      poll(&in, 1, timeout_ms);
    }
    HandleSwitches();
  }

  // Stopped as a job (Ctrl-Z): the shell gets the console's text until the program continues.
  void Stop() {
    HandleSwitches();
    GiveConsoleBack();
  }

  void Continue() {
    kernel_.Ioctl(tty_, KDSETMODE, Value(KD_GRAPHICS));
    if (switching_) kernel_.Ioctl(tty_, VT_SETMODE, &process_mode_);
    vt_stat state{};
    in_front_again_ = kernel_.Ioctl(tty_, VT_GETSTATE, &state) == 0 && state.v_active == vt_;
    // Not in front: the acquire signal draws it when the VT comes back.
    if (in_front_again_) Acquire();
  }

  void RestoreInSignal() noexcept {
    screen_->HideInSignal();
    if (switching_) kernel_.Ioctl(tty_, VT_SETMODE, &saved_vt_mode_);
    kernel_.Ioctl(tty_, KDSETMODE, Value(KD_GRAPHICS));
    kernel_.Ioctl(tty_, KDSETMODE, Value(static_cast<unsigned long>(text_mode_)));
  }

 private:
  // The screen, the VT's switching and its text mode as they were before the open.
  void GiveConsoleBack() {
    screen_->Hide();
    shown_ = false;
    in_front_again_ = false;
    if (switching_) kernel_.Ioctl(tty_, VT_SETMODE, &saved_vt_mode_);
    // Only a change out of graphics mode makes the console draw its text again.
    kernel_.Ioctl(tty_, KDSETMODE, Value(KD_GRAPHICS));
    kernel_.Ioctl(tty_, KDSETMODE, Value(static_cast<unsigned long>(text_mode_)));
  }

  void HandleSwitches() {
    unsigned char signals[16];
    for (;;) {
      const ssize_t n = signal_pipe[0] >= 0 ? read(signal_pipe[0], signals, sizeof signals) : -1;
      if (n <= 0) break;
      for (ssize_t i = 0; i < n; ++i) {
        if (signals[i] == kReleaseSignal) Release();
        if (signals[i] == kAcquireSignal) Acquire();
      }
    }
    // Back in front but the device was busy (another client still had it): try again.
    if (in_front_again_ && !shown_) Acquire();
  }

  void Release() {
    screen_->Hide();
    shown_ = false;
    in_front_again_ = false;
    kernel_.Ioctl(tty_, VT_RELDISP, Value(1));
  }

  void Acquire() {
    if (!in_front_again_) {
      kernel_.Ioctl(tty_, VT_RELDISP, Value(VT_ACKACQ));
      in_front_again_ = true;
    }
    if (shown_ || !screen_->Show()) return;
    shown_ = true;
    if (last_.Width() > 0) screen_->Draw(last_);
  }

  KernelCalls& kernel_;
  int tty_;
  int vt_;
  int text_mode_;
  std::unique_ptr<PixelScreen> screen_;
  bool open_ = false;
  bool shown_ = false;           // the picture is on the screen (our VT in front, device ours)
  bool in_front_again_ = false;  // acquired, the device perhaps not yet
  bool switching_ = false;       // the VT asks us before it switches
  vt_mode saved_vt_mode_{};
  vt_mode process_mode_{};
  struct sigaction saved_release_ {};
  struct sigaction saved_acquire_ {};
  Framebuffer last_;  // drawn again when the VT comes back
};

}  // namespace

void OnJobStop(bool stopping) {
  ConsoleDisplay* display = open_display.load();
  if (display == nullptr) return;
  if (stopping) {
    display->Stop();
  } else {
    display->Continue();
  }
}

void RestoreInFatalSignal() {
  if (ConsoleDisplay* display = open_display.exchange(nullptr)) display->RestoreInSignal();
}

std::unique_ptr<DisplayDriver> ProbeConsoleDisplay(KernelCalls& kernel, int tty) {
  // A virtual console of this machine: its device, and the console answers as one.
  unsigned major = 0;
  unsigned minor = 0;
  if (!kernel.CharDevice(tty, major, minor) || major != kTtyMajor || minor < 1 ||
      minor > kLastVtMinor) {
    return nullptr;
  }
  int mode = -1;
  vt_stat state{};
  if (kernel.Ioctl(tty, KDGETMODE, &mode) != 0 || kernel.Ioctl(tty, VT_GETSTATE, &state) != 0) {
    return nullptr;
  }
  // Another program left it in graphics mode: its text mode is not known to come back.
  if (mode != KD_TEXT) return nullptr;
  // Setting the mode it has changes nothing, but says whether we may set it at all.
  if (kernel.Ioctl(tty, KDSETMODE, Value(KD_TEXT)) != 0) return nullptr;
  KmsProbe outcome = KmsProbe::kNoDevice;
  std::unique_ptr<PixelScreen> screen = ProbeKmsScreen(kernel, outcome);
  // The framebuffer device of a DRM device that is not ours would be drawn on unseen.
  if (!screen && outcome == KmsProbe::kNoDevice) screen = ProbeFbdevScreen(kernel);
  if (!screen) return nullptr;
  return std::make_unique<ConsoleDisplay>(kernel, tty, static_cast<int>(minor), mode,
                                          std::move(screen));
}

}  // namespace console_display

std::unique_ptr<DisplayDriver> ProbeConsoleDisplay() {
  if (!terminal::Active()) return nullptr;
  // Input and output on one console: the keys must come from the VT that shows the picture.
  unsigned in_major = 0;
  unsigned in_minor = 0;
  unsigned out_major = 0;
  unsigned out_minor = 0;
  auto& kernel = console_display::SystemKernel();
  if (!kernel.CharDevice(STDIN_FILENO, in_major, in_minor) ||
      !kernel.CharDevice(STDOUT_FILENO, out_major, out_minor) || in_major != out_major ||
      in_minor != out_minor) {
    return nullptr;
  }
  return console_display::ProbeConsoleDisplay(kernel, STDOUT_FILENO);
}
