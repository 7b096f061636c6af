// The launcher's procedures that nothing in the window calls (but its hidden "Test"): notices,
// layouts, the local signal file, the conditional order, the transfers and the version check.
#include <QFile>
#include <QPointer>

#include <gtest/gtest.h>

#include "app/windowtable.h"
#include "entry/client.h"
#include "entry/updates.h"
#include "platform/inet.h"
#include "receivers/conditionalrecord.h"
#include "support/fakeservices.h"
#include "support/layout.h"
#include "support/localservers.h"
#include "support/paramnames.h"
#include "support/tempdir.h"
#include "ui/controls.h"

namespace vendolin::entry {
namespace {

using test::TempDir;

constexpr auto kUpdater = "c:\\vendolin_keria\\_vendolin\\vendolin_keria_update.exe";
constexpr auto kVendorVersion = "top/mdb-database/_vendolin/versione_keria.txt";
constexpr auto kLocalVersion = "drive_c/vendolin_keria/_vendolin/versione.txt";
constexpr auto kSignalFile = "drive_c/vendolin_keria/ts.txt";

class ClientProcedures : public ::testing::Test {
 protected:
  void setting(const char* key, const QString& value) {
    fake.services->settings.setValue(QString::fromLatin1(key), value);
  }
  QByteArray file(const char* relative) const {
    const QString path = dir.file(QString::fromLatin1(relative));
    return QFile::exists(path) ? TempDir::read(path) : QByteArray("(none)");
  }
  QStringList started() const {
    QStringList out;
    for (const auto& s : fake.shell->started)
      out.append((s.style == WindowStyle::MinimizedFocus ? QStringLiteral("minimized ")
                                                         : QStringLiteral("normal ")) +
                 s.commandLine);
    return out;
  }

  TempDir dir;
  TempDir site;
  test::FakeServices fake{dir.path()};
  app::WindowTable windows{*fake.services};
  Client client{*fake.services, windows};
};

TEST_F(ClientProcedures, AvvisoinversioneWarns) {
  client.avvisoinversione();
  EXPECT_EQ(fake.dialogs->texts(),
            QStringList{QStringLiteral("Attenzione se questa casella è attivata i segnali "
                                       "automatici saranno invertiti Buy -> Sell e viceversa")});
}

// "Test" beeps and writes "SB1000" over the launcher's signal file; the launcher has no platform
// box, so no warning. `auto` then reads the code, deletes the file and shows the code and the
// time in the news box; with no platform no line is built, which it tells.
TEST_F(ClientProcedures, TestWritesTheSignalFileThatAutoConsumes) {
  dir.write(QString::fromLatin1(kSignalFile), "DS99 e altro");
  client.Command10->click();
  EXPECT_EQ(fake.sound->beeps, 1);
  EXPECT_EQ(file(kSignalFile), "SB1000");
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());

  client.macroValues.tol = QStringLiteral("FXRefco");
  client.auto_();
  EXPECT_EQ(file(kSignalFile), "(none)");
  EXPECT_EQ(client.Text1->toPlainText(), u"SB 10.00.00");
  EXPECT_EQ(client.macroValues.tol, QString());
  EXPECT_TRUE(fake.shell->started.isEmpty());
  EXPECT_EQ(fake.dialogs->texts(),
            QStringList{QStringLiteral(
                "Nessuna macro per la piattaforma \"\"\nL'ordine non è stato eseguito.")});
}

// A code in lower case is no code, and no file gives no code: nothing is asked for either way.
TEST_F(ClientProcedures, AutoWithoutACode) {
  dir.write(QString::fromLatin1(kSignalFile), "sb");
  client.auto_();
  EXPECT_EQ(file(kSignalFile), "(none)");
  EXPECT_EQ(client.Text1->toPlainText(), u"sb 10.00.00");

  client.auto_();
  EXPECT_EQ(client.Text1->toPlainText(), u" 10.00.00");
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
  EXPECT_TRUE(fake.shell->started.isEmpty());
}

// The empty record, all the launcher has, meets no rule: its lines and values stay.
TEST_F(ClientProcedures, TheEmptyConditionalOrderPlacesNothing) {
  client.macroValues.tol = QStringLiteral("T3");
  client.macroValues.contratti = 5;
  client.macroValues.Buy = QStringLiteral("earlier");
  const receivers::ConditionalOrderOutcome out = client.ordinicondizionati();
  EXPECT_TRUE(out.orders.empty());
  EXPECT_EQ(out.ordinecondizionato, receivers::ConditionalOrderRecord{});
  EXPECT_EQ(client.macroValues.tol, u"T3");
  EXPECT_EQ(client.macroValues.contratti.lineText(), u"5");
  EXPECT_EQ(client.macroValues.Buy, u"earlier");
  EXPECT_TRUE(fake.shell->started.isEmpty());
}

// With its platform in the record, a rising entry without a stop distance buys and sells again
// in one call through the launcher's lines, built for the record's platform and quantity.
TEST_F(ClientProcedures, AConditionalOrderStartsTheLaunchersLines) {
  client.Form_Load();
  receivers::ConditionalOrderRecord r = receivers::test::buyAndStopRecord();
  r.ultimoprezzo = QStringLiteral("100.25");
  r.piattaformaordine = QStringLiteral("GlobalFX");
  const receivers::ConditionalOrderOutcome out = client.ordinicondizionati(r);
  ASSERT_EQ(out.orders.size(), 2U);
  EXPECT_EQ(out.orders[0].placed, receivers::Placed::Done);
  EXPECT_EQ(out.orders[1].placed, receivers::Placed::Done);
  EXPECT_EQ(out.ordinecondizionato.statoposizione, u"FLAT");
  EXPECT_EQ(out.ordinecondizionato.carico, u"0");
  EXPECT_EQ(out.ordinecondizionato.livellostop, u"100.25");
  const QString line = QStringLiteral(
      "c:\\vendolin_keria\\Meproc.exe /MXEc:\\vendolin_keria\\GFX\\GFX_S%1.mxe /EN /VN2:2 "
      "/VT2:vendolinc");
  EXPECT_EQ(started(), QStringList({"minimized " + line.arg(QStringLiteral("B")),
                                    "minimized " + line.arg(QStringLiteral("S"))}));
  EXPECT_EQ(client.macroValues.tol, u"GlobalFX");
  EXPECT_EQ(client.macroValues.Sell, line.arg(QStringLiteral("S")));
  EXPECT_EQ(client.macroValues.DBuy,
            QString(line.arg(QStringLiteral("B")))
                .replace(QStringLiteral("VN2:2"), QStringLiteral("VN2:4")));
}

TEST_F(ClientProcedures, CalcolarapportoKeepsTheFraction) {
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
  EXPECT_EQ(client.calcolarapporto(QStringLiteral("7"), QStringLiteral("2")), u"3,5");
  EXPECT_EQ(client.calcolarapporto(QStringLiteral("7"), QStringLiteral("0")), std::nullopt);
  EXPECT_EQ(client.calcolarapporto(), std::nullopt);
  QLocale::setDefault(before);
}

// The layouts act only on a layout box the launcher does not have; the links only for a
// source box it does not have; the narrow window is 300 twips wide.
TEST_F(ClientProcedures, LayoutsLinksAndWidth) {
  client.show();
  const QStringList layout = test::layoutOf(client);
  client.vistaridotta();
  EXPECT_EQ(test::layoutOf(client), layout);
  client.vistacompleta();
  EXPECT_EQ(test::layoutOf(client), layout);
  EXPECT_EQ(fake.sound->beeps, 0);

  EXPECT_EQ(client.impostalinkdde(), std::nullopt);
  EXPECT_TRUE(fake.dde->requests.isEmpty());

  client.riducifinestra();
  EXPECT_EQ(client.width(), ui::twips(300));
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
}

TEST_F(ClientProcedures, StatoconnessioneAndConfrontaaggiornamenti) {
  EXPECT_EQ(client.statoconnessione(4), u"Connected to the remote server.");
  EXPECT_EQ(client.statoconnessione(13), u"Unknown state: 13");
  // The launcher has no list of installed files: the comparison keeps nothing and says so.
  EXPECT_EQ(client.confrontaaggiornamenti({QStringLiteral("a.exe,2007/03/15,2.1,x,y"),
                                           QStringLiteral("b.dll,2007/01/01,1.0,p,q")}),
            u"No updates are needed.");
  EXPECT_EQ(fake.dialogs->texts(), QStringList{QStringLiteral("No updates are needed.")});
}

// The listing test goes to the provider's FTP site with its account, on the launcher's
// transfer component; without the site the user is told which setting to fill.
TEST_F(ClientProcedures, ProvaftpListsTheProvidersSite) {
  EXPECT_FALSE(client.provaftp());
  ASSERT_EQ(fake.dialogs->texts().size(), 1);
  EXPECT_TRUE(fake.dialogs->texts()[0].contains(u"provider/ftp_host"));

  site.write(QStringLiteral("segnali.txt"), "x");
  const auto ftp =
      test::LocalServer::ftp(site.path(), QStringLiteral("cliente"), QStringLiteral("segreto"));
  ASSERT_TRUE(ftp);
  setting(setting::kProviderFtpHost, QStringLiteral("127.0.0.1:%1").arg(ftp->port()));
  setting(setting::kProviderFtpUser, QStringLiteral("cliente"));
  setting(setting::kProviderFtpPassword, QStringLiteral("segreto"));
  EXPECT_TRUE(client.provaftp());
  EXPECT_EQ(client.Inet1().URL(), QStringLiteral("FTP://127.0.0.1:%1").arg(ftp->port()));
  ASSERT_TRUE(client.Inet1().waitWhileExecuting());
  EXPECT_TRUE(client.Inet1().succeeded()) << client.Inet1().errorText().toStdString();
  EXPECT_TRUE(client.Inet1().responseData().contains("segnali.txt"));
  EXPECT_EQ(fake.dialogs->texts().size(), 1);
}

// The download replaces the whole local file, longer as it was; a download that fails keeps
// the file and says why.
TEST_F(ClientProcedures, ScaricainetReplacesTheWholeFile) {
  site.write(QStringLiteral("nuovo.txt"), "nuovo");
  const auto http = test::LocalServer::files(site.path());
  ASSERT_TRUE(http);
  const QString local = QStringLiteral("c:\\vendolin_keria\\scaricato.txt");
  dir.write(QStringLiteral("drive_c/vendolin_keria/scaricato.txt"),
            "un contenuto vecchio e più lungo");
  EXPECT_TRUE(client.scaricainet(http->address() + "/nuovo.txt", local));
  EXPECT_EQ(file("drive_c/vendolin_keria/scaricato.txt"), "nuovo");
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());

  EXPECT_FALSE(client.scaricainet(http->address() + "/manca.txt", local));
  EXPECT_EQ(file("drive_c/vendolin_keria/scaricato.txt"), "nuovo");
  ASSERT_EQ(fake.dialogs->texts().size(), 1);
  EXPECT_TRUE(fake.dialogs->texts()[0].startsWith(QStringLiteral("Impossibile scaricare ") +
                                                  http->address() + "/manca.txt: "));
}

// ---- The version check ----

struct UpdateCase {
  std::string name;
  QByteArray local;  // this computer's version file; "(none)" for none
  QByteArray vendor;
  const char* stored;  // the version the check read (or wrote)
  bool updater;        // told, started and the program ended
};

class UpdateCheck : public ClientProcedures, public ::testing::WithParamInterface<UpdateCase> {};

// The vendor's file arrives over this computer's; a lower version of this computer's tells the
// user, starts the updater and ends the program; an empty version is first taken as 20060101;
// without the file the check ends before any transfer.
TEST_P(UpdateCheck, ComparesWithTheVendorsVersion) {
  const UpdateCase& c = GetParam();
  if (c.local != "(none)") dir.write(QString::fromLatin1(kLocalVersion), c.local);
  site.write(QString::fromLatin1(kVendorVersion), c.vendor);
  const auto ftp = test::serveVendorSite(fake.services->settings, site.path());
  ASSERT_TRUE(ftp);

  const Client::UpdateCheck out = client.update();
  EXPECT_EQ(out.stored, QString::fromLatin1(c.stored));
  EXPECT_EQ(out.updaterStarted, c.updater);
  if (c.local == "(none)") {
    EXPECT_EQ(out.problem, QStringLiteral("Impossibile leggere il file ") +
                               QString::fromLatin1(kVersionFile) + QStringLiteral(" (") +
                               fake.services->paths.toLocal(QString::fromLatin1(kVersionFile)) +
                               u')');
    EXPECT_EQ(out.vendor, std::nullopt);
    EXPECT_EQ(file(kLocalVersion), "(none)");
  } else {
    EXPECT_EQ(out.problem, QString());
    EXPECT_EQ(out.vendor, versionField(c.vendor));
    EXPECT_EQ(file(kLocalVersion), c.vendor);
  }
  if (c.updater) {
    EXPECT_EQ(fake.dialogs->texts(),
              QStringList{QStringLiteral("Aggiornamento Software - Disattivare il firewall (se "
                                         "attivo) e permere OK per proseguire")});
    EXPECT_EQ(started(), QStringList{QStringLiteral("minimized ") + QString::fromLatin1(kUpdater)});
    EXPECT_EQ(fake.shell->quits, 1);
  } else {
    EXPECT_TRUE(fake.dialogs->shown().isEmpty());
    EXPECT_TRUE(fake.shell->started.isEmpty());
    EXPECT_EQ(fake.shell->quits, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateCheck,
    ::testing::Values(UpdateCase{"lower", "20060101\r\n", "20070315\r\n", "20060101", true},
                      UpdateCase{"equal", "20070315\r\n", "20070315\r\n", "20070315", false},
                      UpdateCase{"higher", "20080101\r\n", "20070315\r\n", "20080101", false},
                      UpdateCase{"empty item", "\"\"\r\n", "20060101\r\n", "20060101", false},
                      UpdateCase{"empty item lower", "\r\n", "20060102\r\n", "20060101", true},
                      UpdateCase{"no file", "(none)", "20070315\r\n", "", false}),
    vendolin::test::ByName());

// An empty version is written as 20060101 before the transfer; a download that fails keeps
// that file (no version file lost), says why, and the next check runs and finds the update.
TEST_F(ClientProcedures, AFailedDownloadKeepsTheFileForTheNextCheck) {
  dir.write(QString::fromLatin1(kLocalVersion), "\"\"\r\n");
  const auto ftp = test::serveVendorSite(fake.services->settings, site.path());
  ASSERT_TRUE(ftp);
  Client::UpdateCheck out = client.update();
  EXPECT_EQ(out.stored, u"20060101");
  EXPECT_FALSE(out.updaterStarted);
  EXPECT_TRUE(out.problem.startsWith(QStringLiteral("Versione del fornitore non scaricata: ")))
      << out.problem.toStdString();
  EXPECT_EQ(file(kLocalVersion), "20060101\r\n");

  site.write(QString::fromLatin1(kVendorVersion), "20070315\r\n");
  out = client.update();
  EXPECT_EQ(out.stored, u"20060101");
  EXPECT_EQ(out.vendor, u"20070315");
  EXPECT_TRUE(out.updaterStarted);
  EXPECT_EQ(fake.shell->quits, 1);
  EXPECT_EQ(file(kLocalVersion), "20070315\r\n");
}

// The window closed while the check waits (in a pause, or during the transfer): the check
// ends there, touching neither the window nor the program.
TEST_F(ClientProcedures, AWindowClosedDuringTheCheckEndsIt) {
  dir.write(QString::fromLatin1(kLocalVersion), "20060101\r\n");
  site.write(QString::fromLatin1(kVendorVersion), "20070315\r\n");
  const auto ftp = test::serveVendorSite(fake.services->settings, site.path());
  ASSERT_TRUE(ftp);
  for (const bool inTransfer : {false, true}) {
    SCOPED_TRACE(inTransfer ? "during the transfer" : "in a pause");
    QPointer<Client> launcher = new Client(*fake.services, windows);
    if (inTransfer)
      QObject::connect(&launcher->Inet1(), &Inet::StateChanged, launcher,
                       [launcher] { launcher->deleteLater(); });
    else
      fake.desktop->setOnEvents([&launcher] { delete launcher.data(); });
    const Client::UpdateCheck out = launcher->update();
    fake.desktop->setOnEvents({});
    EXPECT_TRUE(launcher.isNull());
    EXPECT_FALSE(out.updaterStarted);
    EXPECT_EQ(fake.shell->quits, 0);
    EXPECT_TRUE(fake.dialogs->shown().isEmpty());
  }
}

}  // namespace
}  // namespace vendolin::entry
