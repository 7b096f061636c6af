#pragma once

namespace vendolin {

// Makes the signals that ask the program to end (SIGTERM: the system or the session ends it;
// SIGINT: Ctrl+C in its terminal; SIGHUP: its terminal closed) end it as closing its windows
// does: every window is closed, so each one cleans up after itself (a provider window removes
// its temporary folder), and the event loop ends. A second such signal ends the program at once.
// A signal that was ignored when the program started (nohup) stays ignored. Call once, after
// the application object is made.
void closeWindowsOnEndSignals();

// Closes every window as the first of those signals does, for the process's supervisor, which
// passes the signals on so (platform/windowprocesses.h). It counts as no signal: a signal that
// comes after it is still the first, and only a second one ends the process at once.
void closeWindowsAsEnding();

// Whether the process has been asked to end (one of those signals, or closeWindowsAsEnding):
// the program is ending and shows no further window or box.
bool endSignalReceived();
// Whether one of those signals has come, also while the event loop that hears it is held in a
// call that does not run events (a blocking download, which then ends at once, so the program
// ends within its second whatever it was doing).
bool endSignalPending();

}  // namespace vendolin
