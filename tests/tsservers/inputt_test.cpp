#include "tsservers/inputt.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontMetrics>
#include <QTest>

#include <gtest/gtest.h>

#include "support/captions.h"
#include "support/fakeservices.h"
#include "support/lockholder.h"
#include "support/tempdir.h"
#include "ui/controls.h"

namespace vendolin::tsservers {
namespace {

using test::TempDir;

class InputtTest : public ::testing::Test {
 protected:
  InputtTest() : fake_(dir_.path()) {}

  QString pathFile() const {
    return dir_.file(QStringLiteral("drive_c/vendolin/vendolin_cfg4.txt"));
  }
  // Lets a closed dialog go, as the event loop does.
  static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

  TempDir dir_;
  test::FakeServices fake_;
};

TEST_F(InputtTest, ControlsAndTextsAsDrawn) {
  dir_.write(QStringLiteral("drive_c/Vendolin/VENDOLIN_CFG4.TXT"),
             "\"C:\\Programmi\\Omega research\\mywork\\alerts11.mdb\"\r\n");
  Inputt* d = Inputt::showShared(*fake_.services);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->windowTitle(), QStringLiteral("Vendolin - Configurazione Trade Station"));
  EXPECT_EQ(d->Label2->text(), QStringLiteral("Attenzione. File Alerts.mdb non trovato !!!"));
  EXPECT_EQ(d->Label1->text(),
            QStringLiteral("Inserisci il percorso del file Alerts11.mdb che si trova nella "
                           "cartella MyWork di Trade Station\""));
  EXPECT_EQ(d->Label3->text(),
            QStringLiteral("Di solito il percorso completo del suddetto file è:"));
  const QString examples =
      QStringLiteral("C:\\Programmi\\Omega Research\\Mywork\\Alerts11.mdb") + QString(18, u' ') +
      QStringLiteral("oppure") + QString(100, u' ') +
      QStringLiteral("C:\\Program files\\Omega Research\\Mywork\\Alerts11.mdb");
  EXPECT_EQ(d->Label4[0]->text(), examples);
  EXPECT_EQ(d->Label4[1]->text(),
            QStringLiteral("Ma può essere differente a seconda delle scelte fatte al momento "
                           "dell'installazione di Trade Station"));
  EXPECT_EQ(d->Command1->text(), QStringLiteral("Salva Configurazione"));
  EXPECT_EQ(d->Command2->text(), QStringLiteral("Chiudi"));
  EXPECT_EQ(d->Text1->text(),
            QStringLiteral("C:\\Programmi\\Omega research\\mywork\\alerts11.mdb"));

  // Fonts and colours.
  EXPECT_TRUE(d->Label2->font().bold());
  EXPECT_EQ(d->Label2->font().pointSizeF(), 13.5);
  EXPECT_TRUE(d->Label1->font().bold());
  EXPECT_EQ(ui::foreColour(d->Label1), colour::kRed);
  EXPECT_TRUE(d->Label3->font().bold());
  for (QLabel* l : {d->Label3, d->Label4[0], d->Label4[1]})
    EXPECT_EQ(ui::foreColour(l), colour::kDarkBlue) << l->text().toStdString();
  EXPECT_FALSE(d->Label4[0]->font().bold());

  // The examples and the word between them each on a line of their own.
  const QLabel* l = d->Label4[0];
  const QRect wrapped =
      l->fontMetrics().boundingRect(l->contentsRect(), Qt::TextWordWrap, examples);
  EXPECT_EQ(wrapped.height(), 3 * l->fontMetrics().lineSpacing());

  // Across the whole dialog; shown without blocking the windows.
  EXPECT_EQ(d->Text1->x(), 0);
  EXPECT_EQ(d->Text1->width(), d->width());
  EXPECT_EQ(d->windowModality(), Qt::NonModal);
  EXPECT_TRUE(d->isWindow());
  EXPECT_EQ(test::captionFaults(*d), QStringList());
}

TEST_F(InputtTest, AMissingPathFileGivesAnEmptyBox) {
  Inputt* d = Inputt::showShared(*fake_.services);
  EXPECT_EQ(d->Text1->text(), QString());
}

// "Salva Configurazione" rewrites the path file with the box's text and leaves the dialog
// open; pressed twice, the file holds one record, the latest text.
TEST_F(InputtTest, SavingTwiceKeepsOneRecordTheLatest) {
  Inputt* d = Inputt::showShared(*fake_.services);
  QTest::keyClicks(d->Text1, QStringLiteral("D:\\Trading\\alerts11.mdb"));
  d->Command1->click();
  EXPECT_EQ(TempDir::read(pathFile()), QByteArray("\"D:\\Trading\\alerts11.mdb\"\r\n"));
  d->Text1->setText(QStringLiteral("/home/trader/.wine/drive_c/TS/mywork/alerts11.mdb"));
  d->Command1->click();
  EXPECT_EQ(TempDir::read(pathFile()),
            QByteArray("\"/home/trader/.wine/drive_c/TS/mywork/alerts11.mdb\"\r\n"));
  EXPECT_TRUE(d->isVisible());
  EXPECT_EQ(fake_.dialogs->texts(), QStringList());

  // A double quote would end the record's field early: the box does not take it.
  QTest::keyClicks(d->Text1, QStringLiteral("\"x"));
  EXPECT_EQ(d->Text1->text(), QStringLiteral("/home/trader/.wine/drive_c/TS/mywork/alerts11.mdbx"));
}

// "Chiudi" unloads the dialog without saving; the next one is made and loaded afresh.
TEST_F(InputtTest, ChiudiClosesWithoutSavingAndTheNextOneLoadsAgain) {
  dir_.write(QStringLiteral("drive_c/vendolin/vendolin_cfg4.txt"), "\"C:\\Old\\alerts11.mdb\"\r\n");
  Inputt* d = Inputt::showShared(*fake_.services);
  EXPECT_EQ(Inputt::showShared(*fake_.services), d);
  d->Text1->setText(QStringLiteral("typed, not saved"));
  d->Command2->click();
  settle();
  EXPECT_EQ(Inputt::shared(*fake_.services), nullptr);
  EXPECT_EQ(TempDir::read(pathFile()), QByteArray("\"C:\\Old\\alerts11.mdb\"\r\n"));

  Inputt* again = Inputt::showShared(*fake_.services);
  EXPECT_EQ(again->Text1->text(), QStringLiteral("C:\\Old\\alerts11.mdb"));
}

// A path file that cannot be written is said, and the dialog stays for another try.
TEST_F(InputtTest, AFailedSaveSaysSo) {
  dir_.write(QStringLiteral("drive_c/vendolin"), "a file where the folder should be");
  Inputt* d = Inputt::showShared(*fake_.services);
  d->Text1->setText(QStringLiteral("D:\\Trading\\alerts11.mdb"));
  d->Command1->click();
  ASSERT_EQ(fake_.dialogs->texts().size(), 1);
  EXPECT_EQ(fake_.dialogs->texts().first(),
            QStringLiteral("Configurazione non salvata: impossibile scrivere il file "
                           "c:\\vendolin\\vendolin_cfg4.txt (") +
                dir_.path() + QStringLiteral("/drive_c/vendolin/vendolin_cfg4.txt)"));
  EXPECT_TRUE(d->isVisible());

  // The other TradeStation window's load holds the file too long.
  ASSERT_TRUE(QFile::remove(dir_.file(QStringLiteral("drive_c/vendolin"))));
  fake_.services->fileLocks.setWaits({200, 50});
  test::LockHolder holder;
  ASSERT_TRUE(holder.hold(fake_.services->fileLocks, pathFile()));
  fake_.dialogs->clear();
  d->Command1->click();
  EXPECT_EQ(fake_.dialogs->texts(),
            QStringList{QStringLiteral("Configurazione non salvata: il file "
                                       "c:\\vendolin\\vendolin_cfg4.txt (") +
                        pathFile() +
                        QStringLiteral(") è in uso da troppo tempo: lo tiene ") +
                        holder.holderText()});
  EXPECT_FALSE(QFile::exists(pathFile()));
}

}  // namespace
}  // namespace vendolin::tsservers
