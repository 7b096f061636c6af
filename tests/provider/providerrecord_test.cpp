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

// An order that did something on the platform and stopped is not complete, even when the run
// that stopped was its first; one that did nothing there was not made.
TEST(ProviderRecordTest, TheHistoryOfAnOrderThatDidNotAllGo) {
  struct Case {
    QStringList went;
    const char* failed;
    bool touched;
    QStringList why;
    const char* text;
  };
  const Case cases[] = {
      {{},
       "cancelall",
       false,
       {QStringLiteral("file mancante")},
       "Ordine - NON ESEGUITO: cancelall non riuscito: file mancante"},
      {{QStringLiteral("trade out")},
       "cancelall",
       false,
       {QStringLiteral("a"), QStringLiteral("b")},
       "Ordine - NON COMPLETATO: trade out eseguito, cancelall non riuscito: a; b"},
      {{QStringLiteral("x"), QStringLiteral("y")},
       "z",
       false,
       {},
       "Ordine - NON COMPLETATO: x + y eseguito, z non riuscito"},
      {{},
       "cancelall",
       false,
       {QStringLiteral("il file \"c.txt\"\r\nmanca")},
       "Ordine - NON ESEGUITO: cancelall non riuscito: il file 'c.txt'  manca"},
      {{},
       "trade out",
       true,
       {QStringLiteral("finestra \"ES(1)\" non trovata"),
        QStringLiteral("già fatto sulla piattaforma: finestra \"ES\": clic su pulsante Trade out "
                       "(coppia 14); non premuto: finestra \"ES(1)\": pulsante Trade out "
                       "(coppia 14)")},
       "Ordine - NON COMPLETATO: trade out interrotto: finestra 'ES(1)' non trovata; già fatto "
       "sulla piattaforma: finestra 'ES': clic su pulsante Trade out (coppia 14); non premuto: "
       "finestra 'ES(1)': pulsante Trade out (coppia 14)"},
      {{QStringLiteral("cancelall")},
       "inserimento ordine",
       true,
       {QStringLiteral("interrotto per la chiusura del programma prima del passo successivo")},
       "Ordine - NON COMPLETATO: cancelall eseguito, inserimento ordine interrotto: interrotto "
       "per la chiusura del programma prima del passo successivo"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(notPlacedText(QStringLiteral("Ordine"),
                            {c.went, QString::fromUtf8(c.failed), c.touched, c.why}),
              QString::fromUtf8(c.text));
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
