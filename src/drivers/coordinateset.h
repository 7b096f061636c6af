#pragma once

#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

namespace vendolin {

// The numbers a driver reads from its coordinate file, in order. Numbers 2k-1 and 2k form pair
// k, an (x, y) offset in pixels from the target window's client-area origin.
class CoordinateSet {
 public:
  explicit CoordinateSet(QList<double> numbers) : numbers_(std::move(numbers)) {}
  int size() const { return static_cast<int>(numbers_.size()); }
  // Number n, counted from 1.
  double number(int n) const { return numbers_.value(n - 1); }
  // Pair k, counted from 1.
  QPointF pair(int k) const { return {number(2 * k - 1), number(2 * k)}; }

 private:
  QList<double> numbers_;
};

// The first `count` numbers of a coordinate file, or why the file cannot give them.
struct CoordinateRead {
  std::optional<CoordinateSet> set;
  // The message for the user when there is no set: it names the file and what is wrong.
  QString problem;
};

// The screen's coordinates as X11 carries them: signed 16-bit numbers of pixels. A coordinate
// or an offset beyond them cannot name a place on the screen.
inline constexpr int kLowestScreenCoordinate = -32768;
inline constexpr int kHighestScreenCoordinate = 32767;

// Reads a coordinate file (numbers separated by commas or line ends, as the fields of a
// text-file record) in one pass and closes it. A missing or unreadable file, one that ends
// before `count` numbers, or a field among the first `count` that is not a number, or is one
// that rounded to whole pixels falls outside kLowestScreenCoordinate..kHighestScreenCoordinate,
// gives no set and a message naming the file. Numbers after the first `count` are not read.
CoordinateRead readCoordinateSet(const QString& localPath, int count);

}  // namespace vendolin
