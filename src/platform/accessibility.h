#pragma once

namespace vendolin {

// Qt's accessibility bridge (AT-SPI) is made at a window process's first widget text, and then
// asks the desktop's session bus, synchronously and with no time limit, whether an
// accessibility bus runs: a session bus that is slow to answer or does not answer at all (busy,
// stopped), or one that libdbus starts itself when no address is known (it forks the window
// process and runs dbus-launch), holds the window's start, and its end signals, for as long.
// This makes the bridge at once, on the accessibility bus the user names in
// AT_SPI_BUS_ADDRESS, or on none, never through the session bus. The programs the process
// starts later get the environment as it was. Call right after the application object is made.
void makeAccessibilityBridgeOffTheSessionBus();

}  // namespace vendolin
