#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/savedbox.h"

namespace vendolin::ui {
namespace {

TEST(SavedBoxTest, DropsLineBreaksAndDoubleQuotesOnly) {
  const std::pair<QString, QString> cases[] = {
      {QStringLiteral("ES 03-27"), QStringLiteral("ES 03-27")},
      {QStringLiteral("ES 03-27\nGlobex"), QStringLiteral("ES 03-27Globex")},
      {QStringLiteral("a\r\nb\rc"), QStringLiteral("abc")},
      {QStringLiteral("\"DEMO\" 1"), QStringLiteral("DEMO 1")},
      {QStringLiteral("x\u2028y\u2029z\u0085\v\f"), QStringLiteral("xyz")},
      {QStringLiteral("l'account, à\t(1)"), QStringLiteral("l'account, à\t(1)")},
      {QString(), QString()},
  };
  for (const auto& [text, kept] : cases) EXPECT_EQ(savedBoxText(text), kept) << text.toStdString();
}

TEST(SavedBoxTest, WhatIsTypedPastedOrSetIsWhatIsKept) {
  QLineEdit box;
  useAsSavedBox(&box);
  QSignalSpy changes(&box, &QLineEdit::textChanged);

  box.setText(QStringLiteral("ES 03-27\nGlobex"));
  EXPECT_EQ(box.text(), QStringLiteral("ES 03-27Globex"));
  ASSERT_EQ(changes.size(), 1);  // the handlers see the kept text only
  EXPECT_EQ(changes[0][0].toString(), QStringLiteral("ES 03-27Globex"));

  box.clear();
  QTest::keyClicks(&box, QStringLiteral("ab\"c"));
  EXPECT_EQ(box.text(), QStringLiteral("abc"));

  box.setCursorPosition(1);
  QApplication::clipboard()->setText(QStringLiteral("\"x\ny"));
  box.paste();
  EXPECT_EQ(box.text(), QStringLiteral("axybc"));
  EXPECT_EQ(box.cursorPosition(), 3);  // after what was pasted
  EXPECT_TRUE(box.hasAcceptableInput());
}

}  // namespace
}  // namespace vendolin::ui
