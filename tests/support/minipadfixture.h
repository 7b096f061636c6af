#pragma once

#include "support/fixturewindow.h"

namespace vendolin::test {

// The fixture window laid out as a Strategy Runner minipad titled "ES(12345)", and the
// coordinate file that points at its controls. Pairs 3, 4, 7, 8, 9 and 12 (and 60 pixels right
// of 12) fall on the pad's empty background; the field pairs stand at the fields' left edges,
// where a click puts the caret before the text, so the Deletes after a typed value take away
// what the field held.
inline FixtureWindow::Layout minipadLayout() {
  FixtureWindow::Layout layout;
  layout.title = QStringLiteral("ES(12345)");
  layout.size = QSize(400, 300);
  layout.position = QPoint(60, 40);
  layout.fields = {"qty:10,60,100,24", "entry:10,100,100,24", "target:10,140,100,24",
                   "stop:10,180,100,24"};
  layout.buttons = {"buy:10,10,80,30", "sell:100,10,80,30", "send:10,250,120,30",
                    "tradeout:150,250,100,30", "cancelall:260,250,100,30"};
  return layout;
}

inline constexpr char kMinipadCoordinates[] =
    "50,25\r\n140,25\r\n300,60\r\n300,80\r\n14,72\r\n14,112\r\n300,100\r\n300,120\r\n"
    "300,140\r\n14,152\r\n14,192\r\n200,220\r\n70,265\r\n200,265\r\n310,265\r\n0,0\r\n";

}  // namespace vendolin::test
