// The trading-room receiver's procedures beside its signal handling: the conditional order,
// the order code of the signal file and its test, the layouts, the notices and the FTP test.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/inet.h"
#include "receivers/ordercode.h"
#include "receivers/providerftp.h"
#include "support/captions.h"
#include "support/layout.h"
#include "support/paramnames.h"
#include "ui/controls.h"
#include "webfixture.h"

namespace vendolin::receivers {
namespace {

using test::WebFixture;
using vendolin::test::LocalServer;

const QString kSignalFile = QStringLiteral("c:\\Vendolin\\ts.txt");

class WebProcedures : public WebFixture {
 protected:
  void SetUp() override {
    WebFixture::SetUp();
    open(jtraderRow4(false));
    // What the last signal left: the row's JTrader key and its two contracts.
    w->values.simbolotoll = QStringLiteral("F2");
    w->values.contratti = 2;
  }
  void platform(const QString& text) { w->piattaforma->setEditText(text); }
  QString signalFile() const { return fake.services->paths.toLocal(kSignalFile); }
  void writeSignal(const QByteArray& content) { write("c:\\Vendolin\\ts.txt", content); }
};

// ---- The order code of the signal file ----

struct AutoCase {
  std::string name;
  std::optional<QByteArray> file;
  const char* platform;
  QString code;
  QStringList started;
  bool jtrader;  // JTrader's driver took a buy
};

QString macroLine(const char* rest) {
  return QStringLiteral("c:\\Vendolin\\Meproc.exe /MXEc:\\Vendolin\\") + QString::fromUtf8(rest);
}

std::vector<AutoCase> autoCases() {
  return {
      {"SB1000 on Jtrader", "SB1000", "Jtrader", "SB", {}, true},
      {"SB1000 on FXRefco",
       "SB1000",
       "FXRefco",
       "SB",
       {macroLine("FXRefco\\FXR_SB.mxe /EN /VN2:2 /VT2:vendolinc")},
       false},
      {"SS on FXRefco",
       "SS\r\n",
       "FXRefco",
       "SS",
       {macroLine("FXRefco\\FXR_SS.mxe /EN /VN2:2 /VT2:vendolinc")},
       false},
      {"DB on Jtrader",
       "DB",
       "Jtrader",
       "DB",
       {macroLine("Jtrader\\JTSB_S.mxe /EN /VN2:4 /VT2:vendolinc /VT3:F2")},
       false},
      {"DS on FXRefco",
       "DS",
       "FXRefco",
       "DS",
       {macroLine("FXRefco\\FXR_SS.mxe /EN /VN2:4 /VT2:vendolinc")},
       false},
      {"lower case sb", "sb1000", "Jtrader", "sb", {}, false},
      {"a single S", "S", "FXRefco", "S", {}, false},
      {"no file", std::nullopt, "Jtrader", "", {}, false},
  };
}

class AutoOnPlatform : public WebProcedures, public ::testing::WithParamInterface<AutoCase> {};

// `auto` takes the platform from the box, reads the code and deletes the file, places the
// code's order and writes the code and the time into the news line, whatever the code was.
TEST_P(AutoOnPlatform, PlacesTheCodeOnceAndShowsIt) {
  const AutoCase& c = GetParam();
  platform(QString::fromUtf8(c.platform));
  if (c.file) writeSignal(*c.file);
  w->auto_();

  EXPECT_EQ(w->Text1->text(), c.code + QStringLiteral(" 10.00.00"));
  EXPECT_FALSE(QFile::exists(signalFile()));
  EXPECT_EQ(started(), c.started);
  EXPECT_EQ(vendolin::test::steps(fake.desktop->trace()),
            c.jtrader ? test::goldenDriverSteps(QStringLiteral("web-jtrader-buy")) : QStringList());
  EXPECT_EQ(w->values.tol, QString::fromUtf8(c.platform));
  for (const auto& s : fake.shell->started) EXPECT_EQ(s.style, WindowStyle::MinimizedFocus);
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Table, AutoOnPlatform, ::testing::ValuesIn(autoCases()),
                         vendolin::test::ByName());

// One file places its order once: the second call finds no file.
TEST_F(WebProcedures, AutoPlacesAFileOnce) {
  platform(QStringLiteral("FXRefco"));
  writeSignal("SB1000");
  w->auto_();
  w->auto_();
  EXPECT_EQ(fake.shell->started.size(), 1);
  EXPECT_EQ(w->Text1->text(), u" 10.00.00");
  // The window keeps the lines built.
  EXPECT_EQ(w->dispatcher->macroValues().Buy,
            macroLine("FXRefco\\FXR_SB.mxe /EN /VN2:2 /VT2:vendolinc"));
}

// A line that cannot start is told; the record is written all the same.
TEST_F(WebProcedures, AutoTellsALineThatCannotStart) {
  platform(QStringLiteral("FXRefco"));
  fake.shell->succeed = false;
  writeSignal("SS");
  w->auto_();
  EXPECT_EQ(w->Text1->text(), u"SS 10.00.00");
  ASSERT_EQ(fake.dialogs->texts().size(), 1);
  EXPECT_TRUE(fake.dialogs->texts()[0].endsWith(u"L'ordine non è stato eseguito."))
      << fake.dialogs->texts()[0].toStdString();
}

// A file that cannot be deleted would place its order at every call: it places none, and the
// user is told. (Root deletes whatever the folder's mode says.)
TEST_F(WebProcedures, AutoPlacesNothingFromAFileItCannotDelete) {
  if (geteuid() == 0) GTEST_SKIP() << "root deletes any file";
  platform(QStringLiteral("FXRefco"));
  writeSignal("SB1000");
  const QString folder = QFileInfo(signalFile()).absolutePath();
  ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
  w->auto_();
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_TRUE(fake.shell->started.isEmpty());
  EXPECT_EQ(w->Text1->text(), u"SB 10.00.00");
  EXPECT_EQ(fake.dialogs->texts(),
            QStringList{QStringLiteral("Impossibile cancellare il file c:\\Vendolin\\ts.txt (") +
                        signalFile() +
                        QStringLiteral("): l'ordine SB non è stato eseguito, perché il file lo "
                                       "farebbe eseguire di nuovo.")});
}

// The record stands in the news line until the next news tick finds it changed, beeps and
// puts the news back.
TEST_F(WebProcedures, TheNextNewsTickPutsTheNewsBack) {
  vendolin::test::TempDir vendorSite;
  const auto vendor = vendolin::test::serveVendorSite(fake.services->settings, vendorSite.path());
  ASSERT_TRUE(vendor);
  vendorSite.write(QStringLiteral("top/mdb-database/_vendolin/news.txt"), "\"Notizia\"\r\n");
  w->news();
  ASSERT_EQ(w->Text1->text(), u"Notizia");
  const int beeps = fake.sound->beeps;
  w->auto_();
  EXPECT_EQ(w->Text1->text(), u" 10.00.00");
  w->news();
  EXPECT_EQ(w->Text1->text(), u"Notizia");
  EXPECT_EQ(fake.sound->beeps, beeps + 1);
}

// `segnaleprova` beeps, warns while the platform box shows its placeholder, and writes the test
// code all the same; `auto` then places it.
TEST_F(WebProcedures, SegnaleprovaWritesTheTestCode) {
  for (const bool placeholder : {true, false}) {
    SCOPED_TRACE(placeholder);
    fake.dialogs->clear();
    fake.shell->started.clear();
    platform(placeholder ? kPlatformPlaceholder : QStringLiteral("FXRefco"));
    const int beeps = fake.sound->beeps;
    w->segnaleprova();
    EXPECT_EQ(fake.sound->beeps, beeps + 1);
    EXPECT_EQ(fake.dialogs->texts(),
              placeholder ? QStringList{QStringLiteral(
                                "Attenzione. Per attivare questa funzione è necessario aver "
                                "predisposto la piattaforma di trading")}
                          : QStringList());
    EXPECT_EQ(vendolin::test::TempDir::read(signalFile()), "SB1000");
    platform(QStringLiteral("FXRefco"));
    w->auto_();
    EXPECT_EQ(started(), QStringList{macroLine("FXRefco\\FXR_SB.mxe /EN /VN2:2 /VT2:vendolinc")});
  }
}

// A file that cannot be written (a folder has its name): the user is told which.
TEST_F(WebProcedures, SegnaleprovaTellsAFileItCannotWrite) {
  ASSERT_TRUE(QDir().mkpath(signalFile()));
  platform(QStringLiteral("Jtrader"));
  w->segnaleprova();
  EXPECT_EQ(fake.dialogs->texts(),
            QStringList{QStringLiteral("Impossibile scrivere il file c:\\Vendolin\\ts.txt (") +
                        signalFile() + u')'});
}

// ---- The conditional order ----

// The window's values are kept between calls: a first call opens a long on the window's
// platform, a later one, the price at the stop, closes it. Each order is built by the window's
// `macro`, whose lines the window keeps.
TEST_F(WebProcedures, OrdinicondizionatiKeepsItsValuesBetweenCalls) {
  platform(QStringLiteral("FXRefco"));
  ConditionalOrder& o = w->ordinecondizionato;
  o.condizioneordine = QStringLiteral(">=");
  o.prezzoallarme = 100;
  o.prezzoultimo = 100.5;
  o.azioneordine = QStringLiteral("BUY");
  o.pezziordine = 3;
  o.distanzastop = 2;
  o.distanzatrailing = 5;
  w->ordinicondizionati();
  EXPECT_EQ(w->ordinecondizionato.statoposizione, u"LONG");
  EXPECT_EQ(w->ordinecondizionato.livellostop, 98.5);
  EXPECT_EQ(w->values.contratti, 3);
  EXPECT_EQ(w->values.tol, u"FXRefco");
  EXPECT_EQ(started(), QStringList{macroLine("FXRefco\\FXR_SB.mxe /EN /VN2:3 /VT2:vendolinc")});

  w->ordinecondizionato.prezzoultimo = 98.5;
  w->ordinicondizionati();
  EXPECT_EQ(w->ordinecondizionato.statoposizione, u"FLAT");
  EXPECT_EQ(w->ordinecondizionato.prezzocarico, 0);
  EXPECT_EQ(started().value(1), macroLine("FXRefco\\FXR_SS.mxe /EN /VN2:3 /VT2:vendolinc"));
  EXPECT_EQ(w->dispatcher->macroValues().Sell, started().value(1));
}

// ---- Layouts and notices ----

// `vistaestesa` and `evidenziatest` swap the colours of the board and the news line, whichever
// comes last deciding; the captions stay whole.
TEST_F(WebProcedures, LayoutsSwapTheColoursOfBoardAndNews) {
  const Colour face = buttonFaceColour();
  EXPECT_NE(face, colour::kWindowBackground);
  w->vistaestesa();
  w->evidenziatest();
  EXPECT_EQ(ui::backColour(w->List1), face);
  EXPECT_EQ(ui::backColour(w->Text1), colour::kWindowBackground);
  EXPECT_EQ(vendolin::test::captionFaults(*w), QStringList());
  w->evidenziatest();
  w->vistaestesa();
  EXPECT_EQ(ui::backColour(w->List1), colour::kWindowBackground);
  EXPECT_EQ(ui::backColour(w->Text1), face);
  EXPECT_EQ(w->Text1->palette().color(QPalette::Base), QColor(face.red, face.green, face.blue));
  EXPECT_FALSE(w->Command8->isVisibleTo(w.get()));
  EXPECT_TRUE(w->Line1->isVisibleTo(w.get()));
  EXPECT_EQ(vendolin::test::captionFaults(*w), QStringList());
  // `vistamedia` shows the button again and hides the line; `vistaridotta` has no option to
  // act on: it leaves every control where it is, shown or hidden.
  w->vistamedia();
  EXPECT_TRUE(w->Command8->isVisibleTo(w.get()));
  EXPECT_FALSE(w->Line1->isVisibleTo(w.get()));
  EXPECT_EQ(vendolin::test::captionFaults(*w), QStringList());
  const QStringList layout = vendolin::test::layoutOf(*w);
  w->vistaridotta();
  EXPECT_EQ(vendolin::test::layoutOf(*w), layout);
}

// `vistacompleta` beeps, and warns while the platform box shows its placeholder.
TEST_F(WebProcedures, VistacompletaBeepsAndWarnsWithoutAPlatform) {
  platform(kPlatformPlaceholder);
  w->vistacompleta();
  EXPECT_EQ(fake.sound->beeps, 1);
  EXPECT_EQ(fake.dialogs->texts(),
            QStringList{QStringLiteral("Attenzione. Per attivare questa funzione è necessario "
                                       "aver predisposto la piattaforma di trading")});
  platform(QStringLiteral("Jtrader"));
  w->vistacompleta();
  EXPECT_EQ(fake.sound->beeps, 2);
  EXPECT_EQ(fake.dialogs->texts().size(), 1);
}

TEST_F(WebProcedures, NoticesAndThePrograms) {
  w->avvisofiledde();
  EXPECT_EQ(fake.dialogs->texts(),
            QStringList{QStringLiteral(
                "Modificare i files DDE_Sellaextreme, DDE_QuickTrade o DDE_T3 che si trovano "
                "nella cartella C:|Vendolin inserendovi i codici degli strumenti che si desidera "
                "trattare.")});
  EXPECT_TRUE(w->apriprogrammi());
  ASSERT_EQ(fake.shell->started.size(), 1);
  EXPECT_EQ(fake.shell->started[0].commandLine, u"C:\\programmi\\");
  EXPECT_EQ(fake.shell->started[0].style, WindowStyle::MinimizedFocus);
  fake.shell->succeed = false;
  fake.dialogs->clear();
  EXPECT_FALSE(w->apriprogrammi());
  EXPECT_EQ(fake.dialogs->texts(),
            QStringList{QStringLiteral("Impossibile avviare C:\\programmi\\")});
}

// ---- The FTP test ----

// Without the provider's FTP site the test says which setting to fill.
TEST_F(WebProcedures, ProvaftpTellsAMissingSite) {
  EXPECT_FALSE(w->provaftp());
  ASSERT_EQ(fake.dialogs->texts().size(), 1);
  EXPECT_TRUE(fake.dialogs->texts()[0].startsWith(
      QStringLiteral("Sito FTP del provider dei segnali non impostato: indicarlo alla voce "
                     "provider/ftp_host")))
      << fake.dialogs->texts()[0].toStdString();
}

// The listing goes to the provider's site with its account; "CLOSE" sent right after it is
// refused while the listing runs, so the listing ends as a listing.
TEST_F(WebProcedures, ProvaftpListsTheProvidersSite) {
  vendolin::test::TempDir providerSite;
  providerSite.write(QStringLiteral("segnali.txt"), "x");
  const auto ftp =
      LocalServer::ftp(providerSite.path(), QStringLiteral("cliente"), QStringLiteral("segreto"));
  ASSERT_TRUE(ftp);
  setting(setting::kProviderFtpHost, QStringLiteral("127.0.0.1:%1").arg(ftp->port()));
  setting(setting::kProviderFtpUser, QStringLiteral("cliente"));
  setting(setting::kProviderFtpPassword, QStringLiteral("segreto"));
  Inet inet(*fake.services);
  EXPECT_TRUE(provaftp(*fake.services, inet));
  EXPECT_TRUE(inet.StillExecuting());
  ASSERT_TRUE(inet.waitWhileExecuting());
  EXPECT_TRUE(inet.succeeded()) << inet.errorText().toStdString();
  EXPECT_TRUE(inet.responseData().contains("segnali.txt")) << inet.responseData().toStdString();
  // A second test while the component is busy is refused, as the listing's "CLOSE" was.
  EXPECT_TRUE(provaftp(*fake.services, inet));
  EXPECT_FALSE(provaftp(*fake.services, inet));
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
  ASSERT_TRUE(inet.waitWhileExecuting());
}

}  // namespace
}  // namespace vendolin::receivers
