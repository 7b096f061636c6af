#pragma once

#include <QString>

#include <optional>

namespace vendolin::sources {

// What the button panel's alarm column is written with, by the text rules of the signal files,
// the price-alarm engine, its distance boxes and "Azzera": alarm level `Text104`, condition
// `Combo101`, action `Combo102`, position `Text1000`, entry price `Text1001`, target price
// `Text1005` and stop price `Text4`. A box without a value is left as it is.
struct AlarmBoxWrites {
  std::optional<QString> Text104;
  std::optional<QString> Combo101;
  std::optional<QString> Combo102;
  std::optional<QString> Text1000;
  std::optional<QString> Text1001;
  std::optional<QString> Text1005;
  std::optional<QString> Text4;

  friend bool operator==(const AlarmBoxWrites&, const AlarmBoxWrites&) = default;
};

}  // namespace vendolin::sources
