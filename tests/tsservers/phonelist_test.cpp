// The phone list of the SMS notification as plain functions: the number each entry is sent
// to, what "Elimina" keeps, and the file as it is read.
#include "tsservers/phonelist.h"

#include <QDir>

#include <gtest/gtest.h>

#include "support/paramnames.h"
#include "support/tempdir.h"

namespace vendolin::tsservers {
namespace {

struct NumberCase {
  const char* name;
  QString entry;
  std::optional<QString> number;  // none: the entry is not sent
};

class SmsNumber : public ::testing::TestWithParam<NumberCase> {};

// The gateway gets the entry's digits: separators and a written Italian prefix dropped, since
// its record writes "+39" itself; an entry that is no Italian number gets nothing.
TEST_P(SmsNumber, IsTheEntrysDigitsWithoutTheItalianPrefix) {
  const NumberCase& c = GetParam();
  EXPECT_EQ(smsNumber(c.entry), c.number);
  if (c.number) {
    EXPECT_EQ(smsNumber(*c.number), c.number) << "a number sent reads as itself";
  }
}

const QString kTen = QStringLiteral("3331234567");

INSTANTIATE_TEST_SUITE_P(
    Table, SmsNumber,
    ::testing::Values(
        NumberCase{"plain", kTen, kTen},
        NumberCase{"blanks", QStringLiteral(" 333 123 4567\t"), kTen},
        NumberCase{"dash", QStringLiteral("333-1234567"), kTen},
        NumberCase{"dots and slash", QStringLiteral("333.123/4567"), kTen},
        NumberCase{"plus 39", QStringLiteral("+39 333 1234567"), kTen},
        NumberCase{"0039", QStringLiteral("0039 333-1234567"), kTen},
        NumberCase{"0039 run together", QStringLiteral("00393331234567"), kTen},
        NumberCase{"leading zero kept", QStringLiteral("02 1234567"), QStringLiteral("021234567")},
        // 393 begins Italian mobile numbers too: a bare 39 is no prefix.
        NumberCase{"bare 39 kept", QStringLiteral("3931234567"), QStringLiteral("3931234567")},
        NumberCase{"thirteen digits", QStringLiteral("1234567890123"),
                   QStringLiteral("1234567890123")},
        NumberCase{"design text", QStringLiteral("Inserisci numero"), std::nullopt},
        NumberCase{"empty", QString(), std::nullopt},
        NumberCase{"separators alone", QStringLiteral(" - . / "), std::nullopt},
        NumberCase{"prefix alone", QStringLiteral("+39"), std::nullopt},
        NumberCase{"0039 alone", QStringLiteral("0039"), std::nullopt},
        NumberCase{"a letter", QStringLiteral("333-123456a"), std::nullopt},
        NumberCase{"other country plus", QStringLiteral("+44 7700 900123"), std::nullopt},
        NumberCase{"other country 00", QStringLiteral("0044 7700 900123"), std::nullopt},
        NumberCase{"two numbers run together", QStringLiteral("333 1234567 / 347 7654321"),
                   std::nullopt},
        NumberCase{"fourteen digits", QStringLiteral("12345678901234"), std::nullopt},
        NumberCase{"digits of another script", QStringLiteral("\u0663\u0663\u0663"), std::nullopt}),
    test::ByName());

struct DeleteCase {
  const char* name;
  QStringList entries;
  QString selected;
  QStringList kept;
};

class PhoneListDelete : public ::testing::TestWithParam<DeleteCase> {};

// "Elimina" takes every entry with the selected entry's number, and only those, keeping the
// order of the rest.
TEST_P(PhoneListDelete, KeepsEveryOtherEntryInOrder) {
  const DeleteCase& c = GetParam();
  EXPECT_EQ(phoneListWithout(c.entries, c.selected), c.kept);
}

QStringList numbered(int count, int skipped = -1) {
  QStringList out;
  for (int k = 1; k <= count; ++k)
    if (k != skipped) out.append(QStringLiteral("333%1").arg(k, 7, 10, QChar(u'0')));
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PhoneListDelete,
    ::testing::Values(
        DeleteCase{"present twice",
                   {kTen, QStringLiteral("347 7654321"), QStringLiteral("+39 333-123 4567")},
                   kTen,
                   {QStringLiteral("347 7654321")}},
        // Read as numbers both were 333: both went.
        DeleteCase{"sharing their first three digits",
                   {QStringLiteral("333-1234567"), QStringLiteral("333-7654321")},
                   QStringLiteral("333-1234567"),
                   {QStringLiteral("333-7654321")}},
        DeleteCase{"nothing selected",
                   {QStringLiteral("Inserisci numero"), kTen, QString(), QStringLiteral("abc")},
                   QString(),
                   {kTen}},
        DeleteCase{"not in the list", {kTen}, QStringLiteral("3470000000"), {kTen}},
        DeleteCase{"beyond two hundred", numbered(250), numbered(250)[219], numbered(250, 220)}),
    test::ByName());

TEST(PhoneListFile, WrittenListReadsBackAndAMissingFileIsEmpty) {
  test::TempDir dir;
  const QStringList entries{kTen, QStringLiteral("Inserisci numero"), QString()};
  ASSERT_TRUE(
      writeRecordsAtomically(phoneListRecords(entries), dir.file(QStringLiteral("numeri.txt"))));
  EXPECT_EQ(test::TempDir::read(dir.file(QStringLiteral("numeri.txt"))),
            "\"3331234567\"\r\n\"Inserisci numero\"\r\n\"\"\r\n");
  EXPECT_EQ(readPhoneListFile(dir.file(QStringLiteral("numeri.txt"))), entries);
  EXPECT_EQ(readPhoneListFile(dir.file(QStringLiteral("none.txt"))), QStringList());
  // Something there that cannot be read is not an empty list.
  ASSERT_TRUE(QDir().mkpath(dir.file(QStringLiteral("folder.txt"))));
  EXPECT_EQ(readPhoneListFile(dir.file(QStringLiteral("folder.txt"))), std::nullopt);
}

struct PhoneListCase {
  const char* name;
  const char* content;
  QStringList entries;
};

class PhoneList : public ::testing::TestWithParam<PhoneListCase> {};

// Every field of the file in order, as typed: quoted or bare, LF alone or CR LF, blank lines
// between records holding nothing.
TEST_P(PhoneList, GivesEveryEntryInFileOrder) {
  RecordReader reader(QString::fromUtf8(GetParam().content));
  EXPECT_EQ(readPhoneList(reader), GetParam().entries);
  EXPECT_TRUE(reader.atEnd());
}

INSTANTIATE_TEST_SUITE_P(
    Table, PhoneList,
    ::testing::Values(PhoneListCase{"TwoNumbers",
                                    "\"3331234567\"\r\n\"0039 347 1234567\"\r\n",
                                    {QStringLiteral("3331234567"),
                                     QStringLiteral("0039 347 1234567")}},
                      PhoneListCase{"DesignTextAndEmpty",
                                    "\"Inserisci numero\"\r\n\"\"\r\n",
                                    {QStringLiteral("Inserisci numero"), QString()}},
                      PhoneListCase{"BareAndLfAlone",
                                    "333-1234\n\n  347 \n",
                                    {QStringLiteral("333-1234"), QStringLiteral("347")}},
                      PhoneListCase{"Empty", "", {}}),
    test::ByName());

}  // namespace
}  // namespace vendolin::tsservers
