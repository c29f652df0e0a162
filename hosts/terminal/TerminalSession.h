#pragma once
// The terminal host's session: the process's terminal as the console's view and keyboard. Raw
// mode, the screen drawn through TerminalRenderer, keys through KeyDecoder (with the escape
// timing), queries, job control, and the way back to a sane terminal on every end. The bytes
// travel through TerminalIO, the signals are taken in Signals. The terminal display draws into it
// through the raw access below.

#include <functional>
#include <string>
#include <string_view>

#include "hosts/terminal/TerminalIO.h"

class Charset;
class FontCoverage;

namespace terminal {

// Binds the console to standard input and output. Ends the program with exit code 2 and one
// line on stderr when they are not a terminal, or the terminal cannot place the cursor.
void StartTextConsole();
bool Active();

// TERM as the process found it.
std::string_view TermName();
// The character set the terminal's glyphs go out in (the locale's); nullptr before the start.
const Charset* TerminalCharset();
// The loaded font of a virtual console; nullptr elsewhere (every glyph taken as there).
const FontCoverage* ConsoleFont();
// TERM names the Linux console, whose bright colours set bold (CellPainter::SetBrightAsBold).
bool LinuxConsoleColors();

// Bytes straight to the terminal (graphics output); no-op when there is no terminal.
void WriteRaw(std::string_view bytes);
// Sends request and gathers the reply until complete(reply) holds or timeout_ms passes. Keys
// typed meanwhile are kept for the keyboard.
std::string Query(std::string_view request, int timeout_ms,
                  const std::function<bool(std::string_view)>& complete);

// Called before the job stops (true) and once it continues (false): a display that changed the
// console beyond the terminal's modes (a virtual console's graphics mode) undoes and redoes that
// here. nullptr for none.
void SetJobStopHook(void (*hook)(bool stopping));

// While graphics own the terminal the text screen is not drawn and a resize calls on_resize.
void SuspendTextView(std::function<void()> on_resize);
// The text view takes the terminal back and redraws it whole.
void ResumeTextView();

}  // namespace terminal
