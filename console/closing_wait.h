// The end of a run whose window closes with the program.
#pragma once

// When the program is the only one on its console (a double click opened
// the window for it), waits for a key so the last screen can be read
// before the window goes. Elsewhere (a terminal, a command prompt) the
// screen stays after the program ends, and it returns at once.
void closing_wait();

// What the wait says, on the line under the last screen's cursor.
constexpr char CLOSING_PROMPT[] = "\r\nPress a key to close this window.";
