#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vendolin {

// How long a window process's start waits, at most, for the accessibility bus to answer.
inline constexpr std::chrono::milliseconds kAccessibilityBusWait{1000};

// How long it waits, at most, for the X display to tell which accessibility bus it publishes.
// The windows need that display to show at all, so a display slow to answer holds their start
// anyway; this only keeps a reading of our own from waiting on it for ever.
inline constexpr std::chrono::milliseconds kDisplayAnswerWait{5000};

// Which accessibility bus a process offers its windows to screen readers on.
enum class AccessibilityBus {
  // The one the user names in AT_SPI_BUS_ADDRESS, else the desktop's, which the accessibility
  // bus launcher of an X11 session publishes on the root window (`AT_SPI_BUS`); either only
  // once it has answered in time.
  Desktop,
  // None at all: the bridge is made and stays off.
  None,
};

// Qt's accessibility bridge (AT-SPI) is made at a window process's first widget text, and then
// asks the desktop's session bus, synchronously and with no time limit, whether an
// accessibility bus runs: a session bus that is slow to answer or does not answer at all (busy,
// stopped), or one that libdbus starts itself when no address is known (it forks the window
// process and runs dbus-launch), holds the window's start, and its end signals, for as long.
// This makes the bridge at once, never through the session bus: on the accessibility bus `bus`
// asks for (the root window read on a connection of its own within kDisplayAnswerWait), once
// that bus has answered the opening of a D-Bus connection within kAccessibilityBusWait, or on
// none, told on the error output when one was named or published but did not answer. The
// programs the process starts later get the environment as it was. Call right after the
// application object is made.
void makeAccessibilityBridgeOffTheSessionBus(AccessibilityBus bus = AccessibilityBus::Desktop);

// The value of the root window's `AT_SPI_BUS` property (of type STRING) on the X display
// `display`: the accessibility bus's address as the desktop publishes it. None when the display
// cannot be opened, holds no such property, or has not answered by `deadline` (the reading then
// goes on, on a thread of its own, and its result is dropped).
std::optional<std::string> accessibilityBusOfDisplay(
    const std::string& display, std::chrono::steady_clock::time_point deadline);

// Whether the bus at `address` answers a client by `deadline`: the socket libdbus would keep
// (the first of `busSocketsToTry` that takes the connection) answers the opening of the D-Bus
// authentication, a NUL byte and "AUTH EXTERNAL" with the process's user, with a line starting
// "OK ". The probe then closes the connection, as any client may before "BEGIN". False as soon
// as that socket answers anything else or closes, when every socket listed refuses, and when
// none is listed.
bool busAnswers(std::string_view address, std::chrono::steady_clock::time_point deadline);

}  // namespace vendolin
