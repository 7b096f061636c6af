#pragma once

// Readable names for the cases of parameterized tests. CTest lists each case under the name
// given here (never under a print of the parameter's bytes), so a failing case reads as what
// it tests and names stay the same from one build to the next.
#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vendolin::test {

// A name part from any text: letters and digits kept, every other run of characters one "_";
// "empty" for a text without letters or digits.
inline std::string nameFrom(std::string_view text) {
  std::string out;
  bool gap = false;
  for (const char c : text) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!keep) {
      gap = !out.empty();
      continue;
    }
    if (gap) out += '_';
    gap = false;
    out += c;
  }
  return out.empty() ? std::string("empty") : out;
}
inline std::string nameFrom(const QString& text) { return nameFrom(text.toStdString()); }
inline std::string nameFrom(const char* text) {
  return nameFrom(std::string_view(text ? text : ""));
}

// Names a case by its `name` member, which the table keeps unique.
struct ByName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& p) const {
    return nameFrom(p.param.name);
  }
};

// Names a case by its place in the table and some of its texts ("3_it_IT_12_5" for the
// fourth case, whose texts are "it_IT" and "12,5"); the place keeps names unique where texts
// differ only in punctuation.
template <auto... Texts>
struct ByPlaceAndText {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& p) const {
    std::string name = std::to_string(p.index);
    ((name += '_' + nameFrom(p.param.*Texts)), ...);
    return name;
  }
};

}  // namespace vendolin::test
