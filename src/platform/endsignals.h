#pragma once

namespace vendolin {

// Makes the signals that ask the program to end (SIGTERM: the system or the session ends it;
// SIGINT: Ctrl+C in its terminal; SIGHUP: its terminal closed) end it as closing its windows
// does: every window is closed, so each one cleans up after itself (a provider window removes
// its temporary folder), and the event loop ends. A second such signal ends the program at once.
// A signal that was ignored when the program started (nohup) stays ignored. Call once, after
// the application object is made.
void closeWindowsOnEndSignals();

// Whether one of those signals has arrived: the program is ending and shows no further window.
bool endSignalReceived();

}  // namespace vendolin
