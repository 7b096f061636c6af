// TradeStation's signal files for the button panel: their names, what their first bytes say,
// and the text rules over their texts, as plain functions.
#include "sources/signalfiles.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/paramnames.h"
#include "support/printers.h"

namespace vendolin::sources {

void PrintTo(const SignalFileText& t, std::ostream* os) {
  *os << '{' << t.segnale.toStdString() << ", \"" << t.segnalealtro.toStdString() << "\"}";
}

namespace {

// --- Names ---------------------------------------------------------------------------------

TEST(SignalFileNameTest, OnlyTsOneToFiftyWithoutLeadingZero) {
  for (int n = 1; n <= kSignalFiles; ++n) {
    EXPECT_EQ(signalFileNumber(signalFileName(n)), n) << n;
    EXPECT_EQ(signalFileNumber(signalFileName(n).toUpper()), n) << n;
  }
  EXPECT_EQ(signalFileName(7), QStringLiteral("ts7.txt"));
  EXPECT_EQ(signalFileNumber(u"Ts12.Txt"), 12);
  for (const char* other : {"ts0.txt", "ts07.txt", "ts51.txt", "ts100.txt", "ts.txt", "ts1.txt.bak",
                            "xts1.txt", "ts1a.txt", "ts-1.txt", "ts 1.txt", "ts1.tx", "ts１.txt"})
    EXPECT_EQ(signalFileNumber(QString::fromUtf8(other)), std::nullopt) << other;
}

// --- First bytes ---------------------------------------------------------------------------

struct TextCase {
  const char* name;
  QByteArray bytes;
  std::optional<SignalFileText> read;
};

class SignalTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(SignalTextTest, CodeAndTextWithoutTheLineEnd) {
  const TextCase& c = GetParam();
  EXPECT_EQ(readSignalText(c.bytes), c.read);
}

SignalFileText text(const char* code, const QString& rest) {
  return {QString::fromLatin1(code), rest};
}

// 60 characters after the code: "0123456789" six times.
const QByteArray kSixty = QByteArray("0123456789").repeated(6);

INSTANTIATE_TEST_SUITE_P(
    Files, SignalTextTest,
    ::testing::Values(
        TextCase{"CodeAndCrLf", "SB\r\n", text("SB", {})},
        TextCase{"CodeAndLf", "DS\n", text("DS", {})}, TextCase{"CodeAlone", "SS", text("SS", {})},
        TextCase{"OtherCodeAndText", "XXCiao\r\n", text("XX", QStringLiteral("Ciao"))},
        TextCase{"TextWithLfAlone", "XXCiao\n", text("XX", QStringLiteral("Ciao"))},
        // Without a line end the text keeps all its characters.
        TextCase{"TextWithoutLineEnd", "XXCiao", text("XX", QStringLiteral("Ciao"))},
        TextCase{"LongOnStop", "SBLong on Stop 21345\r\n",
                 text("SB", QStringLiteral("Long on Stop 21345"))},
        // A line end inside the text stays: only a trailing one is dropped.
        TextCase{"TwoLines", "XXuno\r\ndue\r\n", text("XX", QStringLiteral("uno\r\ndue"))},
        TextCase{"LoneCrStays", "XXCiao\r", text("XX", QStringLiteral("Ciao\r"))},
        // A text cut at 50 characters loses its last two, whatever they are.
        TextCase{"SixtyCharacters", "XX" + kSixty + "\r\n",
                 text("XX", QString::fromLatin1(kSixty.left(48)))},
        TextCase{"FiftyWithoutLineEnd", "XX" + kSixty.left(50),
                 text("XX", QString::fromLatin1(kSixty.left(48)))},
        TextCase{"FortyEightAndCrLf", "XX" + kSixty.left(48) + "\r\n",
                 text("XX", QString::fromLatin1(kSixty.left(48)))},
        TextCase{"FortyNineAndCrLf", "XX" + kSixty.left(49) + "\r\n",
                 text("XX", QString::fromLatin1(kSixty.left(48)))},
        // One byte is one character of Windows-1252.
        TextCase{"Windows1252", "XXPrezzo \x80 5 \xe8\r\n",
                 text("XX", QStringLiteral("Prezzo € 5 è"))},
        // Fewer than two characters: still being written, or no signal.
        TextCase{"Empty", "", std::nullopt}, TextCase{"OneCharacter", "S", std::nullopt}),
    test::ByName());

// --- Text rules ----------------------------------------------------------------------------

struct RuleCase {
  const char* name;
  QString text;
  AlarmBoxWrites writes;
  const char* locale = "C";
};

class TextRulesTest : public ::testing::TestWithParam<RuleCase> {};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

TEST_P(TextRulesTest, WriteTheirBoxes) {
  const RuleCase& c = GetParam();
  const AlarmBoxWrites got = textRules(c.text, QLocale(QString::fromLatin1(c.locale)));
  EXPECT_EQ(got.Text104, c.writes.Text104);
  EXPECT_EQ(got.Combo101, c.writes.Combo101);
  EXPECT_EQ(got.Combo102, c.writes.Combo102);
  EXPECT_EQ(got.Text1005, c.writes.Text1005);
  EXPECT_EQ(got.Text4, c.writes.Text4);
  EXPECT_EQ(got.Text1000, c.writes.Text1000);
}

AlarmBoxWrites alarm(const QString& level, const char* condition, const char* action) {
  AlarmBoxWrites w;
  w.Text104 = level;
  w.Combo101 = QString::fromLatin1(condition);
  w.Combo102 = QString::fromLatin1(action);
  return w;
}
AlarmBoxWrites target(const QString& price) {
  AlarmBoxWrites w;
  w.Text1005 = price;
  return w;
}
AlarmBoxWrites stop(const QString& price) {
  AlarmBoxWrites w;
  w.Text4 = price;
  return w;
}
AlarmBoxWrites position(const QString& word) {
  AlarmBoxWrites w;
  w.Text1000 = word;
  return w;
}
AlarmBoxWrites cancelled() {
  AlarmBoxWrites w = alarm({}, "", "");
  w.Text4 = QString();
  return w;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TextRulesTest,
    ::testing::Values(
        RuleCase{"LongOnStop", QStringLiteral("Long on Stop 21345"), alarm("21345", ">=", "BUY")},
        RuleCase{"ShortOnStopWithoutNumber", QStringLiteral("Short on Stop "),
                 alarm("0", "<=", "SELL")},
        RuleCase{"ShortOnStopFraction", QStringLiteral("Short on Stop 21345.5 pts"),
                 alarm("21345,5", "<=", "SELL"), "it_IT"},
        // The number is the lenient value: a comma ends it.
        RuleCase{"LongOnStopComma", QStringLiteral("Long on Stop 21345,5"),
                 alarm("21345", ">=", "BUY"), "it_IT"},
        RuleCase{"TargetAtSeven", QStringLiteral("Short TARGET 21300"),
                 target(QStringLiteral("21300"))},
        RuleCase{"TargetAtSix", QStringLiteral("Long TARGET 21400"),
                 target(QStringLiteral("21400"))},
        RuleCase{"OrderCancelled", QStringLiteral("Ordine annullato"), cancelled()},
        RuleCase{"CloseLong", QStringLiteral("Close Long 21290"), stop(QStringLiteral("21290"))},
        // The stop is the rest as it stands, not a number.
        RuleCase{"CloseShort", QStringLiteral("Close Short 21410,5 "),
                 stop(QStringLiteral("21410,5 "))},
        RuleCase{"PositionLong", QStringLiteral("Posizione attuale LONG"),
                 position(QStringLiteral("LONG"))},
        RuleCase{"PositionShort", QStringLiteral("Posizione attuale SHORT 2"),
                 position(QStringLiteral("SHORT 2"))},
        RuleCase{"PositionFlat", QStringLiteral("Posizione attuale FLAT"),
                 position(QStringLiteral("FLAT"))},
        RuleCase{"NoRule", QStringLiteral("Ciao"), {}},
        RuleCase{"LetterCaseCounts", QStringLiteral("long on stop 21345"), {}},
        RuleCase{"PositionOtherWord", QStringLiteral("Posizione attuale Flat"), {}},
        RuleCase{"Empty", QString(), {}},
        // What the 60-character text of a signal file keeps: its first 48 characters.
        RuleCase{"SixtyCharacterFile",
                 readSignalText("XXPosizione attuale LONG " + QByteArray(35, 'x') + "\r\n")
                     ->segnalealtro,
                 position(QStringLiteral("LONG ") + QString(25, u'x'))}),
    test::ByName());

}  // namespace
}  // namespace vendolin::sources
