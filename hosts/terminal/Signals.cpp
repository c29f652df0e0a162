#include "hosts/terminal/Signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "hosts/terminal/TerminalIO.h"

namespace terminal::signals {
namespace {

int signal_pipe[2] = {-1, -1};
std::atomic<int> pending_exit_signal{0};
std::atomic<unsigned> continue_count{0};  // SIGCONTs seen, to tell whether a stop happened

// What a fatal signal's handler needs, prepared while it is safe: the modes to go back to and
// whether the terminal is ours right now.
termios fatal_saved_modes{};
volatile std::sig_atomic_t fatal_restore_armed = 0;
std::atomic<void (*)()> fatal_hook{nullptr};
constexpr char kFatalResetBytes[] = "\x1b(B\x1b[0m\x1b[?25h\r\n";
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS,  SIGFPE,  SIGILL, SIGABRT,
                                 SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE};

// A crash or a signal whose default ends the process: give the terminal back, then let the
// default action happen, so the exit status and a core dump are what they would have been.
void OnFatalSignal(int signo) {
  const int saved_errno = errno;
  if (fatal_restore_armed != 0) {
    fatal_restore_armed = 0;
    if (const auto hook = fatal_hook.exchange(nullptr)) hook();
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

// A process's parent as /proc tells it; -1 when it cannot be read.
pid_t ParentOf(pid_t pid) {
  // The C library's stdio, not a stream: streams alone would link in a locale's whole machinery.
  FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "re");
  if (stat == nullptr) return -1;
  char text[1024];
  const bool read = std::fgets(text, sizeof text, stat) != nullptr;
  std::fclose(stat);
  if (!read) return -1;
  const std::string line = text;
  // "pid (command) state ppid ...": the command may hold anything, spaces and ')' too.
  const auto end = line.rfind(')');
  if (end == std::string::npos) return -1;
  char state = 0;
  long parent = -1;
  if (std::sscanf(line.c_str() + end + 1, " %c %ld", &state, &parent) != 2) return -1;
  return static_cast<pid_t>(parent);
}

}  // namespace

bool StopCanBeContinued() {
  const pid_t group = getpgrp();
  const pid_t session = getsid(0);
  pid_t pid = getpid();
  pid_t parent = getppid();
  // A line of parents inside our group ends at the first one outside it.
  for (int depth = 0; depth < 64; ++depth) {
    if (parent <= 0) return true;  // cannot tell
    const pid_t parent_group = getpgid(parent);
    const pid_t parent_session = getsid(parent);
    if (parent_group < 0 || parent_session < 0) return true;
    if (parent_group != group) return parent_session == session;
    pid = parent;
    parent = ParentOf(pid);
  }
  return true;
}

bool Install(const termios& modes) {
  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGCONT, SIGTSTP}) {
    sigaction(signo, &action, nullptr);
  }
  fatal_saved_modes = modes;
  struct sigaction fatal {};
  fatal.sa_handler = OnFatalSignal;
  // The flag is an unsigned constant in the C library's header; the field is an int.
  fatal.sa_flags = static_cast<int>(SA_RESETHAND);
  sigemptyset(&fatal.sa_mask);
  for (int signo : kFatalSignals) sigaction(signo, &fatal, nullptr);
  return true;
}

void SetFatalHook(void (*hook)()) { fatal_hook.store(hook); }

int Fd() { return signal_pipe[0]; }

std::size_t Take(unsigned char* numbers, std::size_t capacity) {
  const ssize_t n = read(signal_pipe[0], numbers, capacity);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool ExitPending() { return pending_exit_signal.load() != 0; }

int TakeExit() { return pending_exit_signal.exchange(0); }

void ArmFatalRestore(bool armed) { fatal_restore_armed = armed ? 1 : 0; }

bool StopJob() {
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
  return continue_count.load() != continues_before;
}

}  // namespace terminal::signals
