#pragma once

namespace vendolin {

// A colour of a box or button: red, green and blue from 0 to 255, or the system's
// window-background colour (the normal look of a box).
struct Colour {
  int red = 0;
  int green = 0;
  int blue = 0;
  bool systemBackground = false;

  friend constexpr bool operator==(const Colour&, const Colour&) = default;
};

namespace colour {
inline constexpr Colour kLightGreen{192, 255, 192};  // active, new, positive
inline constexpr Colour kLightRed{255, 192, 192};    // expired or highlighted
inline constexpr Colour kSalmon{255, 128, 128};      // negative; alarm switch off
inline constexpr Colour kLightBlue{192, 192, 255};   // price refusal; login and launcher button
inline constexpr Colour kRed{255, 0, 0};             // rejection, alarm, unticked indicator
inline constexpr Colour kGreen{0, 255, 0};           // ticked indicator
inline constexpr Colour kDarkBlue{0, 0, 128};        // explanations
// The banners across the top of some windows: the classic colour of an active title bar.
inline constexpr Colour kActiveTitleBar{0, 0, 128};
// The colour of the Windows desktop the windows were drawn on (teal): a flat position.
inline constexpr Colour kDesktop{0, 128, 128};
inline constexpr Colour kWindowBackground{0, 0, 0, true};
}  // namespace colour

}  // namespace vendolin
