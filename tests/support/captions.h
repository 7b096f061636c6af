#pragma once

#include <QStringList>

class QWidget;

namespace vendolin::test {

// What keeps a window's captions from showing whole, one line per fault; empty when every one
// shows. Every label, button, check box and frame that would be shown with the window (hidden
// controls are left out) is checked:
//  - its font is the window's font, or that font in bold (a recolour or a style must not
//    change it);
//  - its caption fits the room the control gives it at that font (a button's inside, a check
//    box's room right of the box, a label's inside);
//  - no other shown control of the same parent lies over the caption;
//  - inside a frame, the caption lies within the frame.
// Controls outside the window's opening size count too: the user can enlarge the window.
QStringList captionFaults(const QWidget& window);

}  // namespace vendolin::test
