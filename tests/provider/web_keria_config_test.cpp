#include <QDir>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include "common/textrecord.h"
#include "provider/web_keria.h"
#include "support/fakeservices.h"
#include "support/localservers.h"
#include "support/tempdir.h"
#include "ui/controls.h"

namespace vendolin::provider {
namespace {

using test::TempDir;

class WebKeriaConfigTest : public ::testing::Test {
 protected:
  QString configFile() const {
    return fake.services->paths.toLocal(QString::fromLatin1(kConfigPath));
  }
  void writeConfig(const QByteArray& bytes) {
    const QString p = fake.services->paths.forWriting(QString::fromLatin1(kConfigPath));
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  std::unique_ptr<Web_keria> load() {
    auto w = std::make_unique<Web_keria>(*fake.services);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    w->Form_Load();
    return w;
  }

  TempDir dir;
  test::FakeServices fake{dir.path()};
};

TEST_F(WebKeriaConfigTest, MissingFileGivesTheDefaults) {
  auto w = load();
  EXPECT_EQ(w->piattaforma->currentText(), QStringLiteral("Strategy Runner"));
  EXPECT_EQ(w->tol, QStringLiteral("Strategy Runner"));
  EXPECT_EQ(w->Text21->text(), QStringLiteral("120"));
  EXPECT_EQ(w->Text19->text(), QStringLiteral("120"));
  for (int n = 1; n <= 8; ++n) {
    EXPECT_EQ(w->Text1[n]->text(), QStringLiteral("50")) << n;
    EXPECT_EQ(w->Canale[n]->text(), QString()) << n;
    EXPECT_EQ(w->simbolotol[n]->text(), QString()) << n;
    EXPECT_EQ(w->pezzi[n]->text(), QString()) << n;
    EXPECT_EQ(w->posprec[n]->text(), QStringLiteral("0")) << n;
    EXPECT_FALSE(w->Check1[n]->isChecked()) << n;
  }
  EXPECT_EQ(w->speed2->text(), QString());
  EXPECT_EQ(w->Text20->text(), QString());
  EXPECT_EQ(w->account->text(), QString());
  EXPECT_FALSE(w->conferma->isChecked());
  EXPECT_EQ(ui::backColour(w->Command24), colour::kRed);
  EXPECT_EQ(ui::backColour(w->Command11), colour::kLightGreen);
  EXPECT_EQ(ui::backColour(w->Text19), colour::kLightGreen);
  EXPECT_TRUE(w->Timer1->isActive());
  EXPECT_FALSE(w->Timer3->isActive());
  EXPECT_EQ(w->scelta, QStringLiteral("6"));
  EXPECT_EQ(w->numerosimboli, 8);
  // The workbook was opened with its program.
  ASSERT_FALSE(fake.shell->opened.isEmpty());
  EXPECT_EQ(fake.shell->opened.front(), QStringLiteral("c:\\vendolin_keria\\AAA_SR.xls"));
}

TEST_F(WebKeriaConfigTest, SaveCloseAndLoadRoundTripByteForByte) {
  {
    auto w = load();
    w->speed2->setText(QStringLiteral("14"));
    w->conferma->setChecked(true);
    w->account->setText(QStringLiteral("DEMO 1"));
    w->Text20->setText(QStringLiteral("alert@example.com"));
    w->Text21->setText(QStringLiteral("90"));
    w->Check5->setChecked(true);
    for (int n = 1; n <= 8; ++n) {
      w->Check1[n]->setChecked(n <= 3);
      w->Check2[n]->setChecked(true);
      w->Check3[n]->setChecked(true);
      w->Canale[n]->setText(QStringLiteral("0%1").arg(n));
      w->simbolotol[n]->setText(QStringLiteral("ES 03-27, \"pad\" %1").arg(n).remove(u'"'));
      w->pezzi[n]->setText(QString::number(n));
      w->Text1[n]->setText(QString::number(n + 2));
      w->Text8[n]->setText(QStringLiteral("150"));
      w->Text9[n]->setText(QStringLiteral("25,5"));
      w->Text12[n]->setText(QStringLiteral("2150"));
      w->Text13[n]->setText(QStringLiteral("6"));
    }
    w->posprec[2]->setText(QStringLiteral("1"));
    w->Check4->setChecked(false);
    ASSERT_TRUE(w->saveConfiguration());
  }
  const QByteArray saved = TempDir::read(configFile());
  EXPECT_TRUE(
      saved.startsWith("\"14\",\"Strategy Runner\",\"\",1,\"\",0\r\n1,\"01\",\"ES 03-27, pad "
                       "1\",\"1\",\"0\",\"\"\r\n"));
  EXPECT_TRUE(
      saved.contains("1,\"02\",\"ES 03-27, pad 2\",\"2\",\"1\",\"\"\r\n"));  // posprec as it was

  auto w = load();
  EXPECT_EQ(w->speed2->text(), QStringLiteral("14"));
  EXPECT_EQ(w->account->text(), QStringLiteral("DEMO 1"));
  EXPECT_EQ(w->Text21->text(), QStringLiteral("90"));
  EXPECT_EQ(w->Text19->text(), QStringLiteral("90"));
  EXPECT_TRUE(w->Check5->isChecked());
  EXPECT_TRUE(w->conferma->isChecked());
  EXPECT_TRUE(w->Check4->isChecked());  // not saved
  for (int n = 1; n <= 8; ++n) {
    EXPECT_EQ(w->Check1[n]->isChecked(), n <= 3) << n;
    EXPECT_FALSE(w->Check2[n]->isChecked()) << n;
    EXPECT_FALSE(w->Check3[n]->isChecked()) << n;
    EXPECT_EQ(w->posprec[n]->text(), QStringLiteral("0")) << n;
    EXPECT_EQ(w->Text9[n]->text(), QStringLiteral("25,5")) << n;
  }
  ASSERT_TRUE(w->saveConfiguration());
  // Byte for byte the same, but for channel 2's live-signal flag, which a load resets.
  QByteArray expected = saved;
  expected.replace("pad 2\",\"2\",\"1\"", "pad 2\",\"2\",\"0\"");
  EXPECT_EQ(TempDir::read(configFile()), expected);
}

// A line break or a double quote typed, pasted or set into a saved box never reaches the
// file: what the box shows is what is saved, and every later field reads back in its place.
TEST_F(WebKeriaConfigTest, SavedBoxesHoldWhatARecordCanHold) {
  {
    auto w = load();
    QList<QLineEdit*> saved = {w->speed2, w->numero,  w->Text20,
                               w->Text21, w->account, w->piattaforma->lineEdit()};
    for (int n = 1; n <= 8; ++n)
      saved << w->Canale[n] << w->simbolotol[n] << w->pezzi[n] << w->posprec[n] << w->room[n]
            << w->Text1[n] << w->Text8[n] << w->Text9[n] << w->Text12[n] << w->Text13[n];
    for (QLineEdit* box : saved) {
      box->setText(QStringLiteral("a\"b\r\nc"));
      EXPECT_EQ(box->text(), QStringLiteral("abc"));
    }
    w->simbolotol[1]->setText(QStringLiteral("ES 03-27\nGlobex"));
    w->account->clear();
    QTest::keyClicks(w->account, QStringLiteral("DEMO \"1\""));
    w->Text20->setText(QStringLiteral("io@example.com"));
    ASSERT_TRUE(w->saveConfiguration());
  }
  const QByteArray file = TempDir::read(configFile());
  EXPECT_EQ(file.count("\r\n"), 54);
  EXPECT_EQ(file.count('\n'), 54);
  auto w = load();
  EXPECT_EQ(w->simbolotol[1]->text(), QStringLiteral("ES 03-27Globex"));
  EXPECT_EQ(w->pezzi[1]->text(), QStringLiteral("abc"));
  EXPECT_EQ(w->Text13[8]->text(), QStringLiteral("abc"));
  EXPECT_EQ(w->Text20->text(), QStringLiteral("io@example.com"));
  EXPECT_EQ(w->account->text(), QStringLiteral("DEMO 1"));
}

TEST_F(WebKeriaConfigTest, RecordEighteenWinsAndEmptyPlatformMeansStrategyRunner) {
  QList<Record> records = providerConfigRecords(ProviderConfigValues{});
  records[0] = {Field::text(QStringLiteral("5")), Field::text(QString()),
                Field::text(QString()),           Field::flag(true),
                Field::text(QString()),           Field::flag(false)};
  records[17] = {Field::text(QStringLiteral("17"))};
  writeConfig(recordBytes(records));
  auto w = load();
  EXPECT_EQ(w->speed2->text(), QStringLiteral("17"));
  EXPECT_EQ(w->piattaforma->currentText(), QStringLiteral("Strategy Runner"));
  EXPECT_TRUE(w->conferma->isChecked());
  EXPECT_EQ(ui::backColour(w->Command24), colour::kLightGreen);
}

TEST_F(WebKeriaConfigTest, CheckFieldHoldingTextKeepsTheBox) {
  QList<Record> records = providerConfigRecords(ProviderConfigValues{});
  records[0] = {Field::text(QStringLiteral("10")),
                Field::text(QStringLiteral("Jtrader")),
                Field::text(QString()),
                Field::text(QStringLiteral("sì")),
                Field::text(QString()),
                Field::flag(false)};
  writeConfig(recordBytes(records));
  auto w = load();
  EXPECT_TRUE(w->conferma->isChecked());  // as designed: ticked
  EXPECT_EQ(w->piattaforma->currentText(), QStringLiteral("Jtrader"));
  EXPECT_EQ(w->tol, QStringLiteral("Strategy Runner"));  // taken before the file was read
}

TEST_F(WebKeriaConfigTest, ShortFileAppliesWhatIsThere) {
  writeConfig("\"8\",\"Strategy Runner\",\"\",1,\"\",0\r\n1,\"04\",\"pad\",\"3\",\"1\",\"02\"\r\n");
  auto w = load();
  EXPECT_EQ(w->speed2->text(), QString());  // record 18 is missing
  EXPECT_TRUE(w->Check1[1]->isChecked());
  EXPECT_EQ(w->Canale[1]->text(), QStringLiteral("04"));
  EXPECT_EQ(w->room[1]->text(), QStringLiteral("02"));
  EXPECT_EQ(w->Canale[2]->text(), QString());
  EXPECT_EQ(w->Text1[1]->text(), QStringLiteral("50"));
  EXPECT_EQ(w->Text21->text(), QStringLiteral("120"));
}

TEST_F(WebKeriaConfigTest, PlatformListAndWidths) {
  auto w = load();
  QStringList items;
  for (int i = 0; i < w->piattaforma->count(); ++i) items.append(w->piattaforma->itemText(i));
  EXPECT_EQ(items, QStringList({"Jtrader", "Jtrainer", "Strategy Runner", "GlobalFX", "FXRefco",
                                "QuickTrade", "SellaExtreme", "RealTick", "PowerDesk", "T3"}));
  EXPECT_FALSE(w->piattaforma->isEnabled());
  EXPECT_EQ(w->width(), ui::twips(Web_keria::kOpeningWidth));
  EXPECT_EQ(w->height(), ui::twips(Web_keria::kOpeningHeight));
  // Opening width: every column up to "Risk"; "Vita segnale" lies beyond.
  EXPECT_LT(w->Text13[1]->geometry().right(), w->width());
  EXPECT_GE(w->Text16[1]->geometry().left(), w->width());
  w->Command29->click();
  EXPECT_EQ(w->width(), ui::twips(18390));
  EXPECT_LT(w->Text13[1]->geometry().right(), w->width());
  w->Command30->click();
  EXPECT_EQ(w->width(), ui::twips(15135));
  // At the narrow width the window ends after the "Open P&L" column.
  EXPECT_LT(w->Text7[1]->geometry().right(), w->width());
  EXPECT_GE(w->Text8[1]->geometry().left(), w->width());
}

TEST_F(WebKeriaConfigTest, RowsSixToEightLieBelowTheOpeningHeight) {
  auto w = load();
  for (int n = 1; n <= 8; ++n) {
    const QRect row = w->Text10[n]->geometry();
    if (n <= 5) {
      EXPECT_LT(row.bottom(), w->Command11->geometry().top()) << n;  // above the bottom panel
    } else {
      EXPECT_GE(row.top(), w->height()) << n;
    }
  }
}

TEST_F(WebKeriaConfigTest, IndicatorsFollowTheirBoxes) {
  auto w = load();
  w->Check4->setChecked(false);
  EXPECT_EQ(ui::backColour(w->Command25), colour::kRed);
  w->Check4->setChecked(true);
  EXPECT_EQ(ui::backColour(w->Command25), colour::kGreen);
}

TEST_F(WebKeriaConfigTest, RowsLinkToTheFeedSheet) {
  const QString topic = QStringLiteral("Excel|[AAA_SR.xls]feed");
  fake.dde->setValue(topic, QStringLiteral("R3C17"), QStringLiteral("2"));
  fake.dde->setValue(topic, QStringLiteral("R3C8"), QStringLiteral("5012,25"));
  fake.dde->setValue(topic, QStringLiteral("R3C10"), QStringLiteral("15:30:01"));
  QList<Record> records = providerConfigRecords(ProviderConfigValues{});
  records[9] = {Field::text(QStringLiteral("3"))};
  writeConfig(recordBytes(records));
  auto w = load();
  EXPECT_EQ(w->Text2[1]->text(), QStringLiteral("2"));
  EXPECT_EQ(w->Text11[1]->text(), QStringLiteral("5012,25"));
  EXPECT_EQ(w->orario[1]->text(), QStringLiteral("15:30:01"));
  fake.dde->setValue(topic, QStringLiteral("R3C17"), QStringLiteral("0"));
  EXPECT_EQ(w->Text2[1]->text(), QStringLiteral("0"));
  // Row 7 of the table reads sheet row 50: its five items.
  QStringList items;
  for (const auto& r : fake.dde->requests)
    if (r.topic == topic && r.item.startsWith(QStringLiteral("R50C"))) items.append(r.item);
  items.removeDuplicates();
  EXPECT_EQ(items, QStringList({"R50C17", "R50C18", "R50C20", "R50C8", "R50C10"}));
}

TEST_F(WebKeriaConfigTest, FailedSaveSaysSo) {
  auto w = load();
  QFile::remove(configFile());
  QDir(dir.path()).mkpath(configFile());  // a folder where the file should be
  EXPECT_FALSE(w->saveConfiguration());
  ASSERT_FALSE(fake.dialogs->shown().isEmpty());
  EXPECT_TRUE(fake.dialogs->shown().back().text.startsWith(QStringLiteral("Impossibile salvare")));
}

TEST_F(WebKeriaConfigTest, RefreshForgetsRecordsAndMarksTheHistory) {
  auto w = load();
  w->flag = 5;
  w->segnaleprecedente[3]->setText(QStringLiteral("x"));
  w->Text14[3]->setText(QStringLiteral("600"));
  w->Command8->click();
  EXPECT_EQ(w->flag, 0);
  EXPECT_EQ(w->segnaleprecedente[3]->text(), QString());
  EXPECT_EQ(w->Text14[3]->text(), QStringLiteral("1440"));
  EXPECT_EQ(TempDir::read(fake.services->paths.toLocal(
                QStringLiteral("c:\\vendolin_keria\\vendolin_segnalieseguiti.txt"))),
            QByteArray("\" \"\r\n\"Refresh Segnali\"\r\n"));
}

}  // namespace
}  // namespace vendolin::provider

namespace vendolin::provider {
namespace {

class WebKeriaDefaultConfigTest : public WebKeriaConfigTest {
 protected:
  void serve(const QByteArray& remoteConfig) {
    site.write(QStringLiteral("top/mdb-database/_vendolin/vendolin_cfg_web2.txt"), remoteConfig);
    ftp = test::serveVendorSite(fake.services->settings, site.path());
    ASSERT_TRUE(ftp);
  }
  TempDir site;
  std::unique_ptr<test::LocalServer> ftp;
};

QByteArray vendorDefaults() {
  ProviderConfigValues v;
  v.speed = QStringLiteral("9");
  v.platform = QStringLiteral("Strategy Runner");
  v.confirm = true;
  v.channels[1].canale = QStringLiteral("03");
  v.channels[1].receive = true;
  v.alarmDelay = QStringLiteral("60");
  return recordBytes(providerConfigRecords(v));
}

TEST_F(WebKeriaDefaultConfigTest, ADownloadedConfigurationReplacesTheFileAndIsApplied) {
  serve(vendorDefaults());
  writeConfig("\"4\",\"\",\"\",0,\"\",0\r\n");
  auto w = load();
  w->Command7->click();
  EXPECT_EQ(TempDir::read(configFile()), vendorDefaults());
  EXPECT_EQ(w->speed2->text(), QStringLiteral("9"));
  EXPECT_EQ(w->Canale[1]->text(), QStringLiteral("03"));
  EXPECT_TRUE(w->Check1[1]->isChecked());
  EXPECT_EQ(w->Text21->text(), QStringLiteral("60"));
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
}

TEST_F(WebKeriaDefaultConfigTest, AFailedOrPartialDownloadChangesNothing) {
  const QByteArray mine = recordBytes(providerConfigRecords(ProviderConfigValues{}));
  for (const QByteArray& remote : {QByteArray(), vendorDefaults().left(200)}) {
    serve(remote);
    writeConfig(mine);
    auto w = load();
    w->speed2->setText(QStringLiteral("11"));
    w->defaultconfig();
    EXPECT_EQ(TempDir::read(configFile()), mine);
    EXPECT_EQ(w->speed2->text(), QStringLiteral("11"));
  }
  // No server at all.
  fake.services->settings.setValue(QString::fromLatin1(setting::kVendorFtpHost),
                                   QStringLiteral("127.0.0.1:1"));
  auto w = load();
  w->defaultconfig();
  EXPECT_EQ(TempDir::read(configFile()), mine);
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
}

TEST_F(WebKeriaConfigTest, ReloadReadsUpToTheAlarmDelay) {
  ProviderConfigValues v;
  v.speed = QStringLiteral("6");
  v.alarmDelay = QString();
  v.account = QStringLiteral("ACC");
  v.emailBox = true;
  QList<Record> records = providerConfigRecords(v);
  records[0] = {Field::text(QStringLiteral("6")), Field::text(QString()),
                Field::text(QStringLiteral("1")), Field::flag(false),
                Field::text(QString()),           Field::flag(false)};
  auto w = load();
  w->account->setText(QStringLiteral("kept"));
  w->Check5->setChecked(false);
  writeConfig(recordBytes(records));
  w->Command14->click();
  EXPECT_TRUE(w->esegui->isChecked());                    // record 1's third field
  EXPECT_EQ(w->account->text(), QStringLiteral("kept"));  // record 54 is not read
  EXPECT_FALSE(w->Check5->isChecked());                   // nor record 53
  EXPECT_EQ(w->Text21->text(), QString());                // no delay default
  EXPECT_EQ(w->speed2->text(), QStringLiteral("6"));
}

}  // namespace
}  // namespace vendolin::provider
