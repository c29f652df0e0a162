#pragma once
// The signals a terminal session answers. Handlers only note what came (a byte on a pipe, the
// exit signal, a count of continues); the session acts on them in its own loop. A crash or a
// signal whose default ends the process gives the terminal back from the handler itself.

#include <termios.h>

#include <cstddef>

namespace terminal::signals {

// Installs the handlers; fatal ones restore modes while armed. False when the pipe cannot be made.
bool Install(const termios& modes);
// Readable while signals wait to be taken.
int Fd();
// The signal numbers that came since the last call, oldest first, up to capacity; 0 when none.
std::size_t Take(unsigned char* numbers, std::size_t capacity);
// An ending signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) not yet acted on.
bool ExitPending();
// That signal, once; 0 when none.
int TakeExit();
// Whether a fatal signal's handler puts the terminal back: only while the terminal is ours.
void ArmFatalRestore(bool armed);
// Called first by a fatal signal's handler while the terminal is ours, before the terminal's own
// restore: a display that changed the console (its mode, the screen) undoes that here, with
// async-signal-safe calls only. nullptr for none.
void SetFatalHook(void (*hook)());
// Whether a shell could continue this process after a stop: some process of our group, looked
// for among our parents, has its parent in another group of our session. Otherwise the group is
// orphaned and the system drops a stop. True when that cannot be told.
bool StopCanBeContinued();
// Stops the whole job as the terminal's suspend key would; returns once continued (or at once
// where no shell could continue it). True when a SIGCONT came meanwhile.
bool StopJob();

}  // namespace terminal::signals
