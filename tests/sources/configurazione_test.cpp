// The alert-title window: load, "Salva", "Help", its look.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>

#include <gtest/gtest.h>

#include "sources/configurazione.h"
#include "support/captions.h"
#include "support/fakeservices.h"
#include "support/lockholder.h"
#include "support/tempdir.h"

namespace vendolin::sources {
namespace {

struct Scene {
  QString file() const { return fake.services->paths.toLocal(kAlertTitlesFile); }
  void write(const QByteArray& bytes) const {
    QFile f(fake.services->paths.forWriting(kAlertTitlesFile));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  test::TempDir dir;
  test::FakeServices fake{dir.path()};
};

const QByteArray kSaved =
    "\"ES Buy Alert\",\"ES Sell Alert\",\"ES Buy Exit\",\"ES Sell Exit\",\"F2\",\"1\"\r\n"
    "\"NQ, Buy\",\"  NQ Sell  \",\"\",\"\",\"F3\",\"2\"\r\n"
    "\"\",\"\",\"\",\"\",\"\",\"\"\r\n";

// Load, change nothing, "Salva": the file is the same; titles with commas and blanks at their
// ends come back whole, and empty boxes are empty fields.
TEST(ConfigurazioneTest, LoadAndSaveKeepTheFileAsItIs) {
  Scene scene;
  scene.write(kSaved);
  Configurazione window(*scene.fake.services);
  window.Form_Load();
  EXPECT_EQ(window.Text1[1]->text(), QStringLiteral("NQ, Buy"));
  EXPECT_EQ(window.Text2[1]->text(), QStringLiteral("  NQ Sell  "));
  EXPECT_EQ(window.Text3[1]->text(), QString());
  EXPECT_EQ(window.key1[0]->text(), QStringLiteral("F2"));
  EXPECT_EQ(window.pezzi1[1]->text(), QStringLiteral("2"));
  QFile::remove(scene.file());
  ASSERT_TRUE(window.Command1_Click());
  EXPECT_EQ(test::TempDir::read(scene.file()), kSaved);
  EXPECT_TRUE(scene.fake.dialogs->shown().isEmpty());

  // What a user types is what comes back.
  window.Text4[2]->setText(QStringLiteral(" SX, 3 "));
  window.pezzi1[2]->setText(QStringLiteral("5"));
  ASSERT_TRUE(window.Command1_Click());
  Configurazione again(*scene.fake.services);
  again.Form_Load();
  EXPECT_EQ(again.boxes(), window.boxes());
  EXPECT_EQ(again.Text4[2]->text(), QStringLiteral(" SX, 3 "));
}

// Without the file, or for the fields it lacks, the boxes keep their design texts.
TEST(ConfigurazioneTest, BoxesTheFileDoesNotFillKeepTheirDesignTexts) {
  Scene scene;
  Configurazione window(*scene.fake.services);
  window.Form_Load();
  for (int i = 0; i < kSystems; ++i) {
    EXPECT_EQ(window.Text1[i]->text(), QStringLiteral("Text1"));
    EXPECT_EQ(window.Text4[i]->text(), QStringLiteral("Text4"));
    EXPECT_EQ(window.key1[i]->text(), QStringLiteral("Text9"));
    EXPECT_EQ(window.pezzi1[i]->text(), QStringLiteral("Text10"));
  }
  scene.write("\"B\",\"S\",\"BX\",\"SX\",\"F2\",\"1\"\r\n\"B2\",\"S2\"");
  Configurazione shortFile(*scene.fake.services);
  shortFile.Form_Load();
  EXPECT_EQ(shortFile.pezzi1[0]->text(), QStringLiteral("1"));
  EXPECT_EQ(shortFile.Text2[1]->text(), QStringLiteral("S2"));
  EXPECT_EQ(shortFile.Text3[1]->text(), QStringLiteral("Text3"));
  EXPECT_EQ(shortFile.Text1[2]->text(), QStringLiteral("Text1"));
}

// A "Salva" that cannot write, or whose text the file cannot hold as typed, is told; the file
// and the boxes stay as they were.
TEST(ConfigurazioneTest, ASaveThatFailsIsTold) {
  Scene scene;
  scene.write(kSaved);
  Configurazione window(*scene.fake.services);
  window.Form_Load();

  window.Text1[0]->setText(QStringLiteral("ES ≥ 10 Buy"));
  EXPECT_FALSE(window.Command1_Click());
  EXPECT_EQ(test::TempDir::read(scene.file()), kSaved);
  ASSERT_EQ(scene.fake.dialogs->texts().size(), 1);
  EXPECT_TRUE(scene.fake.dialogs->texts()[0].startsWith(
      QStringLiteral("Titoli non salvati: il file c:\\vendolin\\vendolin_signals.txt (") +
      scene.file() +
      QStringLiteral(") non può contenere alcuni caratteri di \"ES ≥ 10 Buy\"")));
  EXPECT_EQ(window.Text1[0]->text(), QStringLiteral("ES ≥ 10 Buy"));

  window.Text1[0]->setText(QStringLiteral("ES Buy Alert"));
  QFile::remove(scene.file());
  ASSERT_TRUE(QDir().mkpath(scene.file()));  // a folder where the file should be
  scene.fake.dialogs->clear();
  EXPECT_FALSE(window.Command1_Click());
  EXPECT_EQ(scene.fake.dialogs->texts(),
            QStringList({QStringLiteral("Titoli non salvati: impossibile scrivere il file "
                                        "c:\\vendolin\\vendolin_signals.txt (") +
                         scene.file() + QStringLiteral(").")}));

  // The alert-title window of the other MetaStock window's process holds the file too long.
  ASSERT_TRUE(QDir().rmdir(scene.file()));
  scene.fake.services->fileLocks.setWaits({200, 50});
  test::LockHolder holder;
  ASSERT_TRUE(holder.hold(scene.fake.services->fileLocks, scene.file()));
  scene.fake.dialogs->clear();
  EXPECT_FALSE(window.Command1_Click());
  EXPECT_FALSE(QFile::exists(scene.file()));
  EXPECT_EQ(scene.fake.dialogs->texts(),
            QStringList({QStringLiteral("Titoli non salvati: il file "
                                        "c:\\vendolin\\vendolin_signals.txt (") +
                         scene.file() +
                         QStringLiteral(") è in uso da troppo tempo: lo tiene ") +
                         holder.holderText() + u'.'}));
}

// Line breaks and double quotes never reach the file: the boxes drop them as they are set.
TEST(ConfigurazioneTest, TheBoxesTakeNoLineBreakAndNoDoubleQuote) {
  Scene scene;
  Configurazione window(*scene.fake.services);
  window.Text1[0]->setText(QStringLiteral("ES \"Buy\"\nAlert"));
  EXPECT_EQ(window.Text1[0]->text(), QStringLiteral("ES BuyAlert"));
}

TEST(ConfigurazioneTest, HelpShowsTheMetaStockSettings) {
  Scene scene;
  Configurazione window(*scene.fake.services);
  window.Command2->click();
  EXPECT_EQ(scene.fake.dialogs->texts(),
            QStringList({"Per poter eseguire i segnali provenienti da Metastock è necessario che "
                         "nel pannello Real time che si trova sotto Tools -> Options di Metastock "
                         "sia attivata l'opzione \"Enable real-time\", ma disattivate le opzioni "
                         "\"Enable live bars\""}));
}

// Its caption, size and fixed border; the key and quantity columns carry no visible label;
// every caption shows whole; each opening is a new window.
TEST(ConfigurazioneTest, TheWindowAsDrawn) {
  Scene scene;
  scene.write(kSaved);
  Configurazione* first = Configurazione::open(*scene.fake.services);
  Configurazione* second = Configurazione::open(*scene.fake.services);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->windowTitle(), QStringLiteral("Configurazione"));
  EXPECT_EQ(first->size(), QSize(616, 408));
  EXPECT_EQ(first->minimumSize(), first->maximumSize());
  EXPECT_FALSE(first->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(first->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(first->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(first->Label6->isVisibleTo(first));
  EXPECT_FALSE(first->Label7->isVisibleTo(first));
  EXPECT_EQ(first->Label1->text(),
            QStringLiteral("Inserire l titoli completi delle finestra di Alert di Metastock per i "
                           "casi sottostanti"));
  EXPECT_TRUE(first->LabelSellExit[2]->font().bold());
  EXPECT_EQ(first->key1[0]->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
  EXPECT_EQ(first->Text1[0]->width(), 449);
  EXPECT_EQ(second->Text1[0]->text(), QStringLiteral("ES Buy Alert"));
  EXPECT_EQ(test::captionFaults(*first), QStringList());
  EXPECT_TRUE(first->testAttribute(Qt::WA_DeleteOnClose));
  // Closed, each window goes away: nothing of it stays for a later press or test.
  const QPointer<Configurazione> closedFirst(first);
  const QPointer<Configurazione> closedSecond(second);
  first->close();
  second->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(closedFirst.isNull());
  EXPECT_TRUE(closedSecond.isNull());
}

}  // namespace
}  // namespace vendolin::sources
