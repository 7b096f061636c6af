#pragma once

// What the benchmarks that time one road many times share: the percentiles of the times, and
// the boxes of a program that nobody answers, printed on the standard error.
#include <QString>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/dialogs.h"

namespace vendolin::bench {

// The value below which the share `p` (0 to 1) of the values lie, the nearest rank.
inline double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

// Boxes go to the standard error; a question is answered No.
class PrintedDialogs final : public Dialogs {
 public:
  void message(const QString& text, const QString&) override {
    std::fprintf(stderr, "%s\n", qPrintable(text));
  }
  int askYesNo(const QString& text, const QString&) override {
    std::fprintf(stderr, "%s\n", qPrintable(text));
    return kAnswerNo;
  }
  std::optional<QString> input(const QString&, const QString&, const QString&) override {
    return std::nullopt;
  }
};

}  // namespace vendolin::bench
