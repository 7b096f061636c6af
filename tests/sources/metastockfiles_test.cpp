// The MetaStock windows' platform and software files, the align rule and their texts, as
// plain functions.
#include <QDir>

#include <gtest/gtest.h>

#include "sources/metastockfiles.h"
#include "sources/metastocktexts.h"
#include "support/paramnames.h"
#include "support/tempdir.h"

namespace vendolin::sources {
namespace {

struct ChoiceCase {
  const char* name;
  QByteArray bytes;
  const char* choice;
};

class ChoiceText : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChoiceText, IsTheFirstTwentyCharactersOfTheFirstLine) {
  EXPECT_EQ(choiceText(GetParam().bytes), QString::fromUtf8(GetParam().choice));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ChoiceText,
    ::testing::Values(ChoiceCase{"Empty", "", ""}, ChoiceCase{"Short", "Jtrader", "Jtrader"},
                      ChoiceCase{"Twenty", "12345678901234567890", "12345678901234567890"},
                      ChoiceCase{"Placeholder", "Scegli la Piattaforma di TOL",
                                 "Scegli la Piattaform"},
                      ChoiceCase{"LineEnd", "T3\r\nQuickTrade", "T3"},
                      ChoiceCase{"LfAlone", "Tol_Generic\n", "Tol_Generic"},
                      ChoiceCase{"LineEndPastTwenty", "Scegli la Piattaforma\r\n",
                                 "Scegli la Piattaform"},
                      ChoiceCase{"CodePage", "Borsa \xe8 \x80", "Borsa è €"},
                      ChoiceCase{"Quotes", "\"Jtrader\"", "\"Jtrader\""}),
    test::ByName());

// A choice is written as it is, with nothing around it, and replaces the file whole.
TEST(ChoiceFileTest, SaveWritesTheTextAloneAndLoadReadsItBack) {
  test::TempDir dir;
  const QString path = dir.file(QStringLiteral("vendolin_tol.txt"));
  EXPECT_EQ(loadChoice(path), QString());  // none yet
  ASSERT_TRUE(saveChoice(path, QStringLiteral("Strategy Runner Pro Edition")));
  ASSERT_TRUE(saveChoice(path, QStringLiteral("Jtrader")));
  EXPECT_EQ(test::TempDir::read(path), QByteArray("Jtrader"));
  EXPECT_EQ(loadChoice(path), QStringLiteral("Jtrader"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"vendolin_tol.txt"}));
  // A file that cannot be written is said so, and the old one stays.
  EXPECT_FALSE(saveChoice(dir.file(QStringLiteral("missing/folder/x.txt")), QStringLiteral("T3")));
}

struct AlignCase {
  const char* name;
  const char* content;
  int system;
  const char* word;
  PreviousPositions words;
};

class AlignedPositions : public ::testing::TestWithParam<AlignCase> {};

TEST_P(AlignedPositions, ReplaceOneWordAndKeepTheOthers) {
  const AlignCase& c = GetParam();
  EXPECT_EQ(alignedPositions(QString::fromUtf8(c.content), c.system, QString::fromUtf8(c.word)),
            c.words);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AlignedPositions,
    ::testing::Values(
        AlignCase{"Whole", "\"Long\",\"Short\",\"Long\"\r\n", 2, "Flat", {"Long", "Short", "Flat"}},
        AlignCase{"Missing", "", 2, "Flat", {"", "", "Flat"}},
        AlignCase{"Short", "\"Short\"\r\n", 1, "Long", {"Short", "Long", ""}},
        AlignCase{"Longer", "\"Long\",\"Long\",\"Long\",\"Short\"\r\n", 0, "Flat",
                  {"Flat", "Long", "Long"}}),
    test::ByName());

TEST(AlignFileTest, AMissingFileIsWrittenWithTheNewWordInItsPlace) {
  test::TempDir dir;
  const QString path = dir.file(QStringLiteral("vendolin_prevsignal.txt"));
  ASSERT_TRUE(alignPreviousPosition(path, path, 1, QStringLiteral("Short")));
  EXPECT_EQ(test::TempDir::read(path), QByteArray("\"\",\"Short\",\"\"\r\n"));
  ASSERT_TRUE(alignPreviousPosition(path, path, 0, QStringLiteral("Long")));
  EXPECT_EQ(test::TempDir::read(path), QByteArray("\"Long\",\"Short\",\"\"\r\n"));
}

struct ManualCase {
  const char* name;
  ManualPosition button;
  const char* channel;
  const char* data;
  const char* line;
};

class ManualLine : public ::testing::TestWithParam<ManualCase> {};

TEST_P(ManualLine, IsTheMetaStockLineWithTheChannelAsTyped) {
  const ManualCase& c = GetParam();
  EXPECT_EQ(manualPositionLine(c.button, QString::fromUtf8(c.channel), QString::fromUtf8(c.data),
                               QStringLiteral("9.05.07")),
            QString::fromUtf8(c.line));
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, ManualLine,
    ::testing::Values(
        ManualCase{"Long", ManualPosition::Long, "1", "2026/12/14",
                   "1 A 2026/12/14 9.05.07   Posizione attuale    (10000)   1 LONG"},
        ManualCase{"Short", ManualPosition::Short, "12", "2026/12/14",
                   "12 A 2026/12/14 9.05.07   Posizione attuale    (10000)   -1 SHORT"},
        ManualCase{"FlatCarriesTheChannel", ManualPosition::Flat, "1", "2026/12/14",
                   "1 A 2026/12/14 9.05.07   Posizione attuale    (10000)   1 FLAT"},
        ManualCase{"NoDateBeforeTheFirstTick", ManualPosition::Flat, "3", "",
                   "3 A  9.05.07   Posizione attuale    (10000)   3 FLAT"}),
    test::ByName());

TEST(MetaStockTextsTest, HelpAndTooltipNameTheSettings) {
  EXPECT_EQ(documentationTip(QStringLiteral("example.com")),
            QStringLiteral("La documentazione è disponibile su example.com"));
  const QString help = metaStockHelpText(QStringLiteral("S"), QStringLiteral("E"),
                                         QStringLiteral("M"), QStringLiteral("T"));
  EXPECT_EQ(help, QStringLiteral(
                      "La versione per Metastock non è in grado di ricevere i segnali dalla "
                      "trading room di S. Per ricevere i suddetti segnali è disponibile sul sito "
                      "S la versione \"E\". La documentazione sull'utilizzo di Vendolin è "
                      "disponibile sul sito S. Per informazioni scrivere a M o telefonare al T"));
}

}  // namespace
}  // namespace vendolin::sources
