#pragma once

#include <QPixmap>

namespace vendolin::ui {

// The pictures of a window's transfer indicator, 20 pixels square: idle, a green light; busy,
// an hourglass. A window puts them on the same spot and shows one at a time.
QPixmap idlePicture();
QPixmap busyPicture();

}  // namespace vendolin::ui
