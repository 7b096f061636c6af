#include "common/textvalue.h"

#include <gtest/gtest.h>

#include "support/paramnames.h"

#include <cmath>
#include <utility>

namespace vendolin {
namespace {

struct ValueCase {
  const char* text;
  double expected;
};

class TextValueTest : public ::testing::TestWithParam<ValueCase> {};

TEST_P(TextValueTest, ReadsTheLeadingNumber) {
  const ValueCase& c = GetParam();
  EXPECT_DOUBLE_EQ(textValue(QString::fromUtf8(c.text)), c.expected) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextValueTest,
    ::testing::Values(ValueCase{"", 0}, ValueCase{"abc", 0}, ValueCase{"12", 12},
                      ValueCase{"   12,5", 12}, ValueCase{"1234,75", 1234},
                      ValueCase{"8500.50", 8500.5}, ValueCase{"-3e2x", -300}, ValueCase{"+7", 7},
                      ValueCase{" - 4.5", -4.5}, ValueCase{"1 2 3", 123}, ValueCase{"\t5\n6", 56},
                      ValueCase{".5", 0.5}, ValueCase{"5.", 5}, ValueCase{"1.2.3", 1.2},
                      ValueCase{"2e", 2}, ValueCase{"2E+3", 2000}, ValueCase{"-", 0},
                      ValueCase{"1e999", 0}, ValueCase{"0000042", 42}),
    test::ByPlaceAndText<&ValueCase::text>());

// The same reading tells a text without a leading number from one that reads 0.
TEST(LeadingValueTest, NoneWithoutALeadingNumber) {
  for (const char* none : {"", "abc", "-", ".", " + x", "e5", "1e999", "#N/D"})
    EXPECT_EQ(leadingValue(QString::fromUtf8(none)), std::nullopt) << none;
  EXPECT_EQ(leadingValue(u"0"), 0.0);
  EXPECT_EQ(leadingValue(u" -0.0 pts"), 0.0);
  EXPECT_EQ(leadingValue(u".5"), 0.5);
  EXPECT_EQ(leadingValue(u"21350abc"), 21350.0);
}

// Read without an exponent, digits with a point: an "e" ends the number as any letter does.
TEST(LeadingValueTest, WithoutAnExponentTheEEndsTheNumber) {
  for (const auto& [text, value] : {std::pair{"1e3", 1.0}, std::pair{"-3e2x", -3.0},
                                    std::pair{" 2.5E+3", 2.5}, std::pair{"1 e 3", 1.0},
                                    std::pair{"1e999", 1.0}, std::pair{"12,5", 12.0}}) {
    EXPECT_EQ(leadingValue(QString::fromUtf8(text), Exponent::EndsTheNumber), value) << text;
    EXPECT_EQ(textValue(QString::fromUtf8(text), Exponent::EndsTheNumber), value) << text;
  }
  EXPECT_EQ(leadingValue(u"e5", Exponent::EndsTheNumber), std::nullopt);
  EXPECT_EQ(textValue(u"e5", Exponent::EndsTheNumber), 0.0);
}

struct LocaleCase {
  const char* locale;
  const char* text;
  std::optional<double> expected;
};

class LocaleValueTest : public ::testing::TestWithParam<LocaleCase> {};

// Reads the case's text under its locale with `read` and compares with what it expects.
template <typename Read>
void expectReading(const LocaleCase& c, Read read) {
  const std::optional<double> v =
      read(QString::fromUtf8(c.text), QLocale(QString::fromLatin1(c.locale)));
  ASSERT_EQ(v.has_value(), c.expected.has_value()) << c.locale << " '" << c.text << "'";
  if (v) {
    EXPECT_DOUBLE_EQ(*v, *c.expected) << c.locale << " '" << c.text << "'";
  }
}

TEST_P(LocaleValueTest, ConvertsByTheLocaleOrFails) {
  expectReading(GetParam(), [](const QString& t, const QLocale& l) { return localeValue(t, l); });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocaleValueTest,
    ::testing::Values(
        LocaleCase{"it_IT", "   12,5", 12.5}, LocaleCase{"en_US", "   12,5", 125},
        LocaleCase{"it_IT", "1234,75", 1234.75}, LocaleCase{"en_US", "1234,75", 123475},
        LocaleCase{"en_US", "1234.75", 1234.75}, LocaleCase{"it_IT", "1.234,75", 1234.75},
        LocaleCase{"it_IT", "-3e2x", std::nullopt}, LocaleCase{"it_IT", "-3e2", -300},
        LocaleCase{"it_IT", "", std::nullopt}, LocaleCase{"it_IT", "   ", std::nullopt},
        LocaleCase{"it_IT", "abc", std::nullopt}, LocaleCase{"it_IT", "12,5,3", std::nullopt},
        LocaleCase{"it_IT", " 7 ", 7}, LocaleCase{"it_IT", "+0,5", 0.5}),
    (test::ByPlaceAndText<&LocaleCase::locale, &LocaleCase::text>()));

class ShownValueTest : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(ShownValueTest, ReadsANumberAsTheSystemShowsIt) {
  expectReading(GetParam(), [](const QString& t, const QLocale& l) { return shownValue(t, l); });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShownValueTest,
    ::testing::Values(
        // The system's own form.
        LocaleCase{"it_IT", "1234,75", 1234.75}, LocaleCase{"it_IT", "1.234,5", 1234.5},
        LocaleCase{"it_IT", "  -12,5 ", -12.5}, LocaleCase{"it_IT", "1.234", 1234},
        LocaleCase{"it_IT", "12.345.678,9", 12345678.9}, LocaleCase{"it_IT", "+0,5", 0.5},
        LocaleCase{"it_IT", "-3e2", -300}, LocaleCase{"en_US", "1234.75", 1234.75},
        LocaleCase{"en_US", "1,234.5", 1234.5},
        // A separator that cannot group is the decimal one.
        LocaleCase{"it_IT", "1234.5", 1234.5}, LocaleCase{"it_IT", "1.5", 1.5},
        LocaleCase{"it_IT", "-0.25", -0.25}, LocaleCase{"it_IT", "1234.567", 1234.567},
        LocaleCase{"en_US", "1234,75", 1234.75},
        // No number.
        LocaleCase{"it_IT", "", std::nullopt}, LocaleCase{"it_IT", "n.d.", std::nullopt},
        LocaleCase{"it_IT", "1.23.4", std::nullopt}, LocaleCase{"it_IT", "1.234.5", std::nullopt},
        LocaleCase{"it_IT", "12,5,3", std::nullopt}, LocaleCase{"it_IT", "1.2,5", std::nullopt},
        LocaleCase{"it_IT", "1234,5x", std::nullopt}, LocaleCase{"it_IT", ".", std::nullopt}),
    (test::ByPlaceAndText<&LocaleCase::locale, &LocaleCase::text>()));

struct TextCase {
  double value;
  const char* italian;
  const char* american;
};

class NumberTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(NumberTextTest, WritesAsTheSystemDoes) {
  const TextCase& c = GetParam();
  EXPECT_EQ(numberText(c.value, QLocale(QStringLiteral("it_IT"))), QString::fromLatin1(c.italian));
  EXPECT_EQ(numberText(c.value, QLocale(QStringLiteral("en_US"))), QString::fromLatin1(c.american));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NumberTextTest,
    ::testing::Values(TextCase{0, "0", "0"}, TextCase{-0.0, "0", "0"}, TextCase{12, "12", "12"},
                      TextCase{-3, "-3", "-3"}, TextCase{12.5, "12,5", "12.5"},
                      TextCase{1234567.25, "1234567,25", "1234567.25"},
                      TextCase{0.1 + 0.2, "0,3", "0.3"},
                      TextCase{1.0 / 3, "0,333333333333333", "0.333333333333333"},
                      TextCase{8500.5, "8500,5", "8500.5"}, TextCase{1e15, "1E+15", "1E+15"},
                      TextCase{0.000001, "1E-06", "1E-06"},
                      TextCase{-2.5e20, "-2,5E+20", "-2.5E+20"}),
    test::ByPlaceAndText<&TextCase::american>());

TEST(RoundingTest, HalvesGoToTheEvenNeighbour) {
  const std::pair<double, double> cases[] = {{0.5, 0},   {1.5, 2},   {2.5, 2}, {-2.5, -2},
                                             {12.5, 12}, {13.5, 14}, {2.4, 2}, {-0.6, -1}};
  for (const auto& [in, out] : cases) EXPECT_DOUBLE_EQ(roundHalfEven(in), out) << in;
}

TEST(RoundingTest, WholeNumberConversionsOverflow) {
  EXPECT_EQ(toInteger16(32767.4), std::optional<std::int16_t>(32767));
  EXPECT_EQ(toInteger16(-32768), std::optional<std::int16_t>(-32768));
  EXPECT_EQ(toInteger16(32767.5), std::nullopt);  // rounds to 32768
  EXPECT_EQ(toInteger16(-32769), std::nullopt);
  EXPECT_EQ(toInteger16(2.5), std::optional<std::int16_t>(2));
  EXPECT_EQ(toInteger16(NAN), std::nullopt);
  EXPECT_EQ(toInteger32(40000), std::optional<std::int32_t>(40000));
  EXPECT_EQ(toInteger32(3e9), std::nullopt);
}

}  // namespace
}  // namespace vendolin
