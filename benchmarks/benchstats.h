#pragma once

// The percentiles every benchmark reports.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace vendolin::bench {

// The value below which the share `p` (0 to 1) of the values lie; 0 when there are none.
inline double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * double(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

}  // namespace vendolin::bench
