#pragma once

#include <QString>

#include "common/colours.h"

class QWidget;

namespace vendolin {
class Services;
}

namespace vendolin::receivers {

// The alternative layouts and notices both receiver windows carry beside their signal
// handling. Nothing in the windows calls them; each window has them as public members that run
// these with its own controls.

// The controls the layouts set. A control the window does not have is null and left out.
struct LayoutControls {
  QWidget* board = nullptr;        // List1, the received signals
  QWidget* lastMessage = nullptr;  // TSClient's txtOutput, coloured with the board
  // The box whose colours are swapped with the board's: TSClient's test channel list List2,
  // Web's news box Text1.
  QWidget* testBox = nullptr;
  QWidget* Command8 = nullptr;
  QWidget* Command9 = nullptr;
  QWidget* Line1 = nullptr;
  QWidget* Line12 = nullptr;
};

// The button-face colour of the system's palette, as a colour of a box.
Colour buttonFaceColour();

// `vistaestesa`: the board (and the last message) in the window background, the test box in
// button face; `Command8` hidden; `Command9`, `Line12` and `Line1` shown.
void vistaestesa(const LayoutControls& c);
// `evidenziatest`: the other way round: the board (and the last message) in button face, the
// test box in the window background.
void evidenziatest(const LayoutControls& c);

// `avvisofiledde`: where the price-feed files lie (OK button).
void avvisofiledde(Services& services);
// `apriprogrammi`: starts "C:\programmi\" minimized with the focus, without waiting; false when
// it could not be started (the user is told).
bool apriprogrammi(Services& services);

}  // namespace vendolin::receivers
