#include <gtest/gtest.h>

#include "notifications/smsrecord.h"
#include "support/paramnames.h"
#include "support/printers.h"

namespace vendolin::notifications {
namespace {

const SmsRecordSettings kGateway{QStringLiteral("VENDOLINSMS"), QStringLiteral("0123456789")};

// A ten-digit number and a text of 60 characters: the record of 221 characters, byte for byte.
TEST(RecordSms, TheGatewayRecordByteForByte) {
  const QString text =
      QStringLiteral("Room:01 Ch:04 A 2026/12/14 9.59.58 Posizione attuale LONG   ");
  ASSERT_EQ(text.size(), 60);
  const QString record = recordsms(QStringLiteral("3331234567"), text, kGateway);
  const QString expected = QStringLiteral("+39") + QStringLiteral("3331234567") +
                           QStringLiteral("            ") + QStringLiteral("VENDOLINSMS") +
                           QStringLiteral("              ") + text + QString(100, u'.') +
                           QStringLiteral("0123456789") + QStringLiteral("\n");
  EXPECT_EQ(record, expected);
  ASSERT_EQ(record.size(), 221);
  // Positions counted from 1: number 4-13, name 26-36, text 51-110, fill 111-210, code
  // 211-220, line feed 221.
  EXPECT_EQ(record.mid(3, 10), u"3331234567");
  EXPECT_EQ(record.mid(25, 11), u"VENDOLINSMS");
  EXPECT_EQ(record.mid(50, 60), text);
  EXPECT_EQ(record.mid(110, 100), QString(100, u'.'));
  EXPECT_EQ(record.mid(210, 10), u"0123456789");
  EXPECT_EQ(record.at(220), u'\n');
  EXPECT_FALSE(record.contains(u'\r'));
}

struct FillCase {
  const char* name;
  QString number;
  qsizetype textLength;
  qsizetype fill;
};

class RecordSmsFill : public ::testing::TestWithParam<FillCase> {};

// Text and full stops fill 160 characters; a longer text is written whole; the number stands
// as typed, blanks and all.
TEST_P(RecordSmsFill, TextAndFillAndNumber) {
  const FillCase& c = GetParam();
  const QString text(c.textLength, u'x');
  const QString record = recordsms(c.number, text, kGateway);
  const qsizetype start = 3 + c.number.size();
  EXPECT_TRUE(record.startsWith(QStringLiteral("+39") + c.number + QString(12, u' ') +
                                QStringLiteral("VENDOLINSMS")));
  EXPECT_EQ(record.mid(start + 37, c.textLength), text);
  EXPECT_EQ(record.mid(start + 37 + c.textLength, c.fill), QString(c.fill, u'.'));
  EXPECT_TRUE(record.endsWith(QStringLiteral("0123456789\n")));
  EXPECT_EQ(record.size(), start + 37 + qMax<qsizetype>(160, c.textLength) + 10 + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordSmsFill,
    ::testing::Values(FillCase{"empty text", QStringLiteral("3331234567"), 0, 160},
                      FillCase{"text of 60", QStringLiteral("3331234567"), 60, 100},
                      FillCase{"text of 159", QStringLiteral("3331234567"), 159, 1},
                      FillCase{"text of 160", QStringLiteral("3331234567"), 160, 0},
                      FillCase{"text of 200", QStringLiteral("3331234567"), 200, 0},
                      FillCase{"empty number", QString(), 60, 100},
                      FillCase{"number as typed", QStringLiteral(" 333 12-34x"), 60, 100}),
    vendolin::test::ByName());

// Line breaks and other control characters of the text or the number are blanks: the record
// stays one line for one number, and its width does not change.
TEST(RecordSms, ControlCharactersBecomeBlanks) {
  const QString text = QStringLiteral("LONG\r\n+39999999999") + QChar(0x85) + u'\t' + QChar(0x2028);
  const QString record = recordsms(QStringLiteral("333\n1234567"), text,
                                   {QStringLiteral("A\rB"), QStringLiteral("01234\n6789")});
  EXPECT_EQ(record.count(u'\n'), 1);
  EXPECT_TRUE(record.endsWith(u'\n'));
  EXPECT_FALSE(record.contains(u'\r'));
  EXPECT_TRUE(record.startsWith(QStringLiteral("+39333 1234567") + QString(12, u' ') +
                                QStringLiteral("A B")));
  EXPECT_TRUE(record.contains(QStringLiteral("LONG  +39999999999   ")));
  EXPECT_TRUE(record.endsWith(QStringLiteral("01234 6789\n")));
  EXPECT_EQ(record.size(), 3 + 11 + 37 + 160 + 10 + 1);
}

// A sender name longer than the 25 characters behind the 12 blanks is cut, so the field stays
// 37; a short one is filled with blanks. The customer code keeps its 10 characters.
TEST(RecordSms, FieldsKeepTheirWidths) {
  EXPECT_EQ(mittentesms(QStringLiteral("VENDOLINSMS")),
            QString(12, u' ') + QStringLiteral("VENDOLINSMS") + QString(14, u' '));
  EXPECT_EQ(mittentesms(QString(30, u'N')), QString(12, u' ') + QString(25, u'N'));
  EXPECT_EQ(mittentesms(QString()), QString(37, u' '));
  const QString shortCode =
      recordsms(QStringLiteral("1"), QString(), {QString(), QStringLiteral("12")});
  EXPECT_TRUE(shortCode.endsWith(QStringLiteral("12        \n")));
  const QString longCode =
      recordsms(QStringLiteral("1"), QString(), {QString(), QStringLiteral("0123456789999")});
  EXPECT_TRUE(longCode.endsWith(QStringLiteral(".0123456789\n")));
}

}  // namespace
}  // namespace vendolin::notifications
