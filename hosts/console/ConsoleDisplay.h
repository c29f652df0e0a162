#pragma once
// The graphics screen in real pixels on the Linux virtual console the program runs on: KMS on the
// DRM device, else the framebuffer device. The console is in graphics mode while the picture
// shows and back in text mode on every way out; switching to another VT and back is honoured.

#include <memory>

#include "hosts/console/KernelCalls.h"
#include "platform/DisplayDriver.h"

// The display when the terminal is a virtual console of this machine and its screen is ours;
// nullptr otherwise (a terminal emulator, SSH, tmux, no access, a desktop owning the DRM device).
std::unique_ptr<DisplayDriver> ProbeConsoleDisplay();

namespace console_display {

// The same on given kernel calls, with tty the descriptor of the program's terminal.
std::unique_ptr<DisplayDriver> ProbeConsoleDisplay(KernelCalls& kernel, int tty);

// The signals the kernel sends to ask for the VT's release and to hand it back.
inline constexpr int kReleaseSignal = 10;  // SIGUSR1
inline constexpr int kAcquireSignal = 12;  // SIGUSR2

// What the terminal session calls around a job stop (Ctrl-Z): the open display gives the console
// its text back before the stop and takes the screen again once continued.
void OnJobStop(bool stopping);

// What a fatal signal's handler calls: the open display gives the screen and the console's text
// mode back, with system calls only.
void RestoreInFatalSignal();

}  // namespace console_display
