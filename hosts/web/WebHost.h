#pragma once
// The browser page as the console's view and keyboard: the text screen drawn into the page's
// terminal widget through TerminalRenderer, the widget's key bytes decoded by KeyDecoder, and
// every end of the program reported to the page with its exit code.

namespace web {

// Binds the console to the page. A wait for a key gives the page's event loop back until a key
// comes: in the page nothing but a key can change what a waiting program does next, so even a
// short poll (KeyPressed) waits for the key itself and costs nothing meanwhile.
void StartWebConsole();
// The machine's exit path in the page: the page keeps the last screen and shows the code; the
// run's memory goes with it.
[[noreturn]] void EndRun(int code);

}  // namespace web
