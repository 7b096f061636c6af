#pragma once

#include <QString>

#include <array>

#include "common/colours.h"

class QWidget;

namespace vendolin::ui {

// Window geometry is given in twips, as the windows were drawn; 15 twips make one pixel.
inline constexpr int kTwipsPerPixel = 15;
inline constexpr int twips(int t) { return (t + kTwipsPerPixel / 2) / kTwipsPerPixel; }

// Places a control at a position and size given in twips.
void placeTwips(QWidget* w, int left, int top, int width, int height);

// The windows were drawn for an 8-point font; geometry in twips fits it.
void useWindowFont(QWidget* window);

// Back colour of a box or button; the system's window background when `c.systemBackground`.
void setBackColour(QWidget* w, const Colour& c);
Colour backColour(const QWidget* w);

// A control array indexed from 1 like the original (index 0 unused).
template <typename T, std::size_t Last>
using ControlArray = std::array<T*, Last + 1>;

}  // namespace vendolin::ui
