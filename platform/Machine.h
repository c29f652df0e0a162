#pragma once
// The emulated platform, whole: the text console, the keyboard with its sources, the line being
// read, the graphics library with its display, and the ending. Building a Machine is the reset
// (everything as at power-on); the program's calls (ClrScr, ReadKey, PutPixel, ...) act on the
// current machine, the one built last and still alive. main builds one for the run; each test
// case and fuzz run builds its own.

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "platform/DisplayDriver.h"
#include "platform/ExitPath.h"
#include "platform/GraphicsLibrary.h"
#include "platform/InputLine.h"
#include "platform/Keyboard.h"
#include "platform/TextConsole.h"

struct MachineSetup {
  // The displays DetectGraph tries, in this order; the table must outlive the machine.
  std::span<const DriverEntry> displays;
  // Which of them it may try: "auto" (and empty, and a name the table lacks) all of them, a
  // name in the table that one only, "none" none.
  std::string_view graphics = "auto";
  // The ending's last step.
  ExitPath exit = ExitProcess;
};

// When a write during the ending must give up: a terminal that stopped reading must not keep
// the program from ending.
using Deadline = std::chrono::steady_clock::time_point;

class Machine {
 public:
  // Each step of the ending gets this long for its writes.
  static constexpr std::chrono::milliseconds kEndingStepBudget{250};

  // Becomes the current machine until it is destroyed; machines live nested, the newest current.
  explicit Machine(const MachineSetup& setup = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Declared in this order, so the graph (and its display's keys) goes before the keyboard.
  console::TextConsole console;
  keyboard::Keyboard keyboard;
  InputLine line;
  GraphicsLibrary graph;

  // The host's step of the ending: it gives back what it changed outside the process (the
  // terminal's modes, the page's last screen), with writes bounded by the deadline.
  void SetHostRestore(std::function<void(Deadline)> restore) { host_restore_ = std::move(restore); }

  // Shows what was drawn: the graphics screen's new pixels, then the text screen.
  void PresentScreens();

  // The one way the program ends, in this order: the graph is closed, the host restored, the
  // exit path taken. Each step runs once: one that ends the program itself (a signal seen while
  // the display closes) comes back here and the ending goes on with the next step.
  [[noreturn]] void End(int code);
  // The ending's steps without the exit, for a way out that ends the process itself (a crash).
  void Unwind();
  // While the ending runs, the deadline of the step in progress.
  std::optional<Deadline> EndingDeadline() const { return step_deadline_; }

 private:
  enum class Stage { kRunning, kClosingGraph, kRestoringHost, kExiting };
  // Moves to the stage and sets its deadline; false when the ending was already there or past.
  bool Enter(Stage stage);

  std::function<void(Deadline)> host_restore_;
  ExitPath exit_;
  Stage stage_ = Stage::kRunning;
  std::optional<Deadline> step_deadline_;
  Machine* previous_;
};

// The machine the program's calls act on; std::logic_error when none is alive.
Machine& CurrentMachine();
