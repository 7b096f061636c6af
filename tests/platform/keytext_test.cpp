#include <ostream>

#include <gtest/gtest.h>

#include "support/paramnames.h"

#include "platform/keytext.h"

namespace vendolin {
namespace {

using Kind = KeyStroke::Kind;

KeyStroke ch(char32_t c, bool ctrl = false) { return {Kind::Character, c, 0, ctrl}; }
KeyStroke fn(int n) { return {Kind::Function, 0, n, false}; }
KeyStroke key(Kind k, bool ctrl = false) { return {k, 0, 0, ctrl}; }

struct KeyCase {
  const char* text;
  std::optional<QList<KeyStroke>> strokes;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class KeyTextTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTextTest, Reads) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(parseKeyText(QString::fromUtf8(c.text)), c.strokes) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Syntax, KeyTextTest,
    ::testing::Values(
        KeyCase{"", QList<KeyStroke>{}},
        KeyCase{"ES(U1)", QList<KeyStroke>{ch('E'), ch('S'), ch('('), ch('U'), ch('1'), ch(')')}},
        KeyCase{"9600,50",
                QList<KeyStroke>{ch('9'), ch('6'), ch('0'), ch('0'), ch(','), ch('5'), ch('0')}},
        KeyCase{"{DEL}", QList<KeyStroke>{key(Kind::Delete)}},
        KeyCase{"{del}{Backspace}{ENTER}",
                QList<KeyStroke>{key(Kind::Delete), key(Kind::Backspace), key(Kind::Enter)}},
        KeyCase{"^x", QList<KeyStroke>{ch('x', true)}},
        KeyCase{"^{F5}a", QList<KeyStroke>{{Kind::Function, 0, 5, true}, ch('a')}},
        KeyCase{"{F1}{F5}{F24}", QList<KeyStroke>{fn(1), fn(5), fn(24)}},
        KeyCase{"{{}{}}{^}+%~",
                QList<KeyStroke>{ch('{'), ch('}'), ch('^'), ch('+'), ch('%'), ch('~')}},
        KeyCase{"€à", QList<KeyStroke>{ch(U'€'), ch(U'à')}},
        // What the keyboard cannot be asked for.
        KeyCase{"{F25}", std::nullopt}, KeyCase{"{F0}", std::nullopt},
        KeyCase{"{F05}", std::nullopt}, KeyCase{"{}", std::nullopt}, KeyCase{"{DEL", std::nullopt},
        KeyCase{"{TAB}", std::nullopt}, KeyCase{"abc^", std::nullopt}),
    test::ByPlaceAndText<&KeyCase::text>());

TEST(KeyTextTest, LiteralTextTypesEveryCharacterAsItStands) {
  for (const QString& text :
       {QStringLiteral("9600.50"), QStringLiteral("a{b}c^d"), QStringLiteral("{DEL}"),
        QStringLiteral("^x"), QStringLiteral("ES (M)")}) {
    const std::optional<QList<KeyStroke>> strokes = parseKeyText(literalKeyText(text));
    ASSERT_TRUE(strokes) << text.toStdString();
    QString typed;
    for (const KeyStroke& s : *strokes) {
      EXPECT_EQ(s.kind, Kind::Character);
      EXPECT_FALSE(s.ctrl);
      typed += QString::fromStdU32String(std::u32string(1, s.character));
    }
    EXPECT_EQ(typed, text);
  }
}

}  // namespace
}  // namespace vendolin
