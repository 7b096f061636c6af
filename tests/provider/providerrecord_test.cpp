#include "provider/providerrecord.h"

#include <QLocale>

#include <gtest/gtest.h>

#include "provider/recordfixture.h"
#include "support/printers.h"

namespace vendolin::provider {
namespace {

using test::makeRecord;

TEST(ProviderRecordTest, ColumnsOfTheRecord) {
  const QString text = makeRecord(QStringLiteral("L"), QStringLiteral("10:05"),
                                  QStringLiteral("1234,5"), QStringLiteral("12,5"));
  const ProviderRecord r = ProviderRecord::fromFile(u'#' + text + QStringLiteral("tail"));
  EXPECT_EQ(r.text(), text);
  EXPECT_EQ(r.code(), QStringLiteral("L"));
  EXPECT_EQ(r.signalMinute(), 605);
  EXPECT_EQ(r.entry(), QStringLiteral("    1234,5"));
  EXPECT_EQ(r.stop(), QStringLiteral("      12,5"));
  EXPECT_EQ(r.profitTarget(), QStringLiteral("10.500"));
  EXPECT_DOUBLE_EQ(r.validityMinutes(), 15);
  // The display leaves out columns 41 to 62.
  const QString shown = r.display();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("Ch:ES")));
  EXPECT_FALSE(shown.contains(QStringLiteral("NASCOSTO")));
  EXPECT_TRUE(shown.contains(QStringLiteral("34,5")));
  EXPECT_TRUE(shown.endsWith(QStringLiteral(" 15")));
}

TEST(ProviderRecordTest, ShortAndEmptyFiles) {
  const ProviderRecord empty = ProviderRecord::fromFile(QString());
  EXPECT_EQ(empty.text(), QString());
  EXPECT_EQ(empty.code(), QString());
  EXPECT_DOUBLE_EQ(empty.validityMinutes(), 0);
  EXPECT_EQ(empty.display(), QStringLiteral("Ch:"));
  const ProviderRecord shortOne = ProviderRecord::fromFile(QStringLiteral("xES 1"));
  EXPECT_EQ(shortOne.text(), QStringLiteral("ES 1"));
  EXPECT_EQ(shortOne.entry(), QString());
  // Validity is read after the trailing blanks are cut: a record of 97 characters has two digits.
  QString cut = makeRecord(QStringLiteral("S"), QStringLiteral("09:00"), QStringLiteral("1"),
                           QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("30 "));
  EXPECT_DOUBLE_EQ(ProviderRecord(cut).validityMinutes(), 30);
}

TEST(ProviderRecordTest, Lines) {
  EXPECT_EQ(boardLine(QStringLiteral("01"), ProviderRecord(QStringLiteral("REC"))),
            QStringLiteral("Room:01 Ch:REC"));
  EXPECT_EQ(
      rigastorico(QStringLiteral("14/12/2026"), QStringLiteral("9.05.07"), QStringLiteral("Evento"),
                  QStringLiteral("1234,5"), QStringLiteral("-2"), QStringLiteral("150")),
      QStringLiteral("14/12/2026 9.05.07  Evento   Last: 1234,5   Pos: -2   Open PL: 150"));
}

TEST(ProviderRecordTest, TheHistoryOfAnOrderThatDidNotAllGo) {
  struct Case {
    QStringList went;
    const char* failed;
    QStringList why;
    const char* text;
  };
  const Case cases[] = {
      {{},
       "cancelall",
       {QStringLiteral("file mancante")},
       "Ordine - NON ESEGUITO: cancelall non riuscito: file mancante"},
      {{QStringLiteral("trade out")},
       "cancelall",
       {QStringLiteral("a"), QStringLiteral("b")},
       "Ordine - NON COMPLETATO: trade out eseguito, cancelall non riuscito: a; b"},
      {{QStringLiteral("x"), QStringLiteral("y")},
       "z",
       {},
       "Ordine - NON COMPLETATO: x + y eseguito, z non riuscito"},
      {{},
       "cancelall",
       {QStringLiteral("il file \"c.txt\"\r\nmanca")},
       "Ordine - NON ESEGUITO: cancelall non riuscito: il file 'c.txt'  manca"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(notPlacedText(QStringLiteral("Ordine"), c.went, QString::fromLatin1(c.failed), c.why),
              QString::fromLatin1(c.text));
}

TEST(ProviderRecordTest, EndTimesAndRisk) {
  const std::pair<const char*, std::optional<int>> ends[] = {
      {"2150", 21 * 60 + 50}, {"930", 9 * 60 + 30},   {"0000", 0},
      {"2359", 1439},         {"", std::nullopt},     {"Text12", std::nullopt},
      {"21:5", std::nullopt}, {"12345", std::nullopt}};
  for (const auto& [box, minute] : ends)
    EXPECT_EQ(endMinute(QString::fromLatin1(box)), minute) << box;

  EXPECT_DOUBLE_EQ(signalRisk(QStringLiteral("      12,5")), 12.5);
  EXPECT_DOUBLE_EQ(signalRisk(QStringLiteral("       8,0")), 8);
  EXPECT_DOUBLE_EQ(signalRisk(QStringLiteral("         9")), 9);
  EXPECT_DOUBLE_EQ(signalRisk(QStringLiteral("1,234,5")),
                   1);  // only the last comma becomes a point
  EXPECT_DOUBLE_EQ(signalRisk(QString()), 0);
}

}  // namespace
}  // namespace vendolin::provider
