// The MetaStock source windows Form1 and MSServer: load, test buttons, align buttons, the
// platform and software "OK", Help, "Configurazione", the server's manual lines and their
// clients on 127.0.0.1, and their look.
#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include "common/settings.h"
#include "sources/alerttestwindow.h"
#include "sources/configurazione.h"
#include "sources/metastockfiles.h"
#include "sources/metastocksource.h"
#include "support/captions.h"
#include "support/fakeservices.h"
#include "support/lockholder.h"
#include "support/paramnames.h"
#include "support/tempdir.h"
#include "serving/serverlines.h"
#include "serving/signalserver.h"
#include "ui/controls.h"

namespace vendolin::sources {
namespace {

constexpr int kWaitMs = 10000;

// A data root and the fake services; the server windows listen on a port of the system's
// choosing.
struct Scene {
  Scene() {
    EXPECT_TRUE(fake.services->settings.setValue(QString::fromLatin1(setting::kServerPort),
                                                 QStringLiteral("0")));
  }
  QString local(const QString& windowsPath) const {
    return fake.services->paths.toLocal(windowsPath);
  }
  void write(const QString& windowsPath, const QByteArray& bytes) const {
    QFile f(fake.services->paths.forWriting(windowsPath));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QByteArray read(const QString& windowsPath) const {
    return test::TempDir::read(local(windowsPath));
  }
  void setSetting(const char* key, const QString& value) const {
    ASSERT_TRUE(fake.services->settings.setValue(QString::fromLatin1(key), value));
  }
  // A window of the kind, loaded; its detection's timers stopped where the test lets events
  // run, so no tick comes between.
  template <typename Window>
  std::unique_ptr<Window> loaded(bool ticking = false) const {
    auto window = std::make_unique<Window>(*fake.services);
    window->Form_Load();
    if (!ticking) window->detection->stop();
    return window;
  }

  test::TempDir dir;
  test::FakeServices fake{dir.path()};
};

const QByteArray kTitles =
    "\"ES Buy\",\"ES Sell\",\"ES Buy Exit\",\"ES Sell Exit\",\"F2\",\"2\"\r\n"
    "\"NQ Buy\",\"NQ Sell\",\"NQ Buy Exit\",\"NQ Sell Exit\",\"F3\",\"3\"\r\n"
    "\"\",\"\",\"\",\"\",\"F4\",\"1\"\r\n";

QStringList listItems(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items.append(box->itemText(i));
  return items;
}

QStringList listItems(const QListWidget* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items.append(list->item(i)->text());
  return items;
}

struct LoadCase {
  const char* name;
  bool server;
  const char* titles;    // the alert-title file; null for none
  const char* platform;  // the platform file; null for none
  const char* software;  // the software file; null for none
  std::array<const char*, kSystems> pezzi;
  const char* tol;
  const char* shownSoftware;
};

class MetaStockLoad : public ::testing::TestWithParam<LoadCase> {};

// The load fills the quantities from the alert-title file (a system it does not reach gets
// none), the keys not until the first tick, the platform and the software from their files
// (their first 20 characters; a missing file leaves the box blank).
TEST_P(MetaStockLoad, FillsTheBoxesFromTheFiles) {
  const LoadCase& c = GetParam();
  Scene scene;
  if (c.titles) scene.write(kAlertTitlesFile, c.titles);
  if (c.platform) scene.write(kPlatformFile, c.platform);
  if (c.software) scene.write(kSourceFile, c.software);
  std::unique_ptr<MetaStockSource> window;
  if (c.server)
    window = scene.loaded<MSServer>();
  else
    window = scene.loaded<Form1>();

  for (int i = 0; i < kSystems; ++i) {
    const auto n = static_cast<std::size_t>(i);
    EXPECT_EQ(window->pezzi[n]->text(), QString::fromUtf8(c.pezzi[n])) << "system " << i + 1;
    EXPECT_EQ(window->key1[n]->text(), QString()) << "system " << i + 1;
    EXPECT_EQ(window->posizione[n]->text(), QString()) << "system " << i + 1;
  }
  EXPECT_EQ(window->detection->macro.tol, QString::fromUtf8(c.tol));
  EXPECT_EQ(window->piattaforma->currentText(), QString::fromUtf8(c.tol));
  EXPECT_EQ(window->Software->currentText(), QString::fromUtf8(c.shownSoftware));
  // Nothing is saved or kept from one load to the next but the files.
  EXPECT_FALSE(window->esegui->isChecked());
  EXPECT_FALSE(window->conferma->isChecked());
  EXPECT_TRUE(window->sounds->isChecked());
  EXPECT_TRUE(scene.fake.dialogs->shown().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, MetaStockLoad,
    ::testing::Values(
        LoadCase{"NoFiles", false, nullptr, nullptr, nullptr, {"", "", ""}, "", ""},
        LoadCase{"AllFiles", false, kTitles.constData(), "QuickTrade", "Metastock",
                 {"2", "3", "1"}, "QuickTrade", "Metastock"},
        LoadCase{"ShortTitleFile", true, "\"B\",\"S\",\"BX\",\"SX\",\"F2\",\"5\"\r\n\"B2\",\"S2\"",
                 "Jtrader", nullptr, {"5", "", ""}, "Jtrader", ""},
        LoadCase{"PlaceholderComesBackCut", false, nullptr, "Scegli la Piattaforma di TOL",
                 "Metastock Professional 9", {"", "", ""}, "Scegli la Piattaform",
                 "Metastock Profession"},
        LoadCase{"LineEndWrittenByHand", true, nullptr, "Strategy Runner\r\n", "Metastock\n",
                 {"", "", ""}, "Strategy Runner", "Metastock"},
        LoadCase{"EmptyPlatformFile", true, nullptr, "", "", {"", "", ""}, "", ""}),
    test::ByName());

// Each window's lists: the platforms in its own order, "Metastock" for the software; the
// box's text stays the file's.
TEST(MetaStockWindowTest, PlatformListsInEachWindowsOrder) {
  Scene scene;
  scene.write(kPlatformFile, "T3");
  auto form1 = scene.loaded<Form1>();
  auto server = scene.loaded<MSServer>();
  EXPECT_EQ(listItems(form1->piattaforma),
            QStringList({"FXRefco", "GlobalFX", "Jtrader", "Jtrainer", "QuickTrade", "RealTick",
                         "PowerDesk", "SellaExtreme", "Strategy Runner", "T3", "Visualtrader",
                         "Tol_Generic"}));
  EXPECT_EQ(listItems(server->piattaforma),
            QStringList({"Jtrader", "Jtrainer", "Strategy Runner", "GlobalFX", "FXRefco",
                         "QuickTrade", "SellaExtreme", "RealTick", "PowerDesk", "Tol_Generic",
                         "T3"}));
  for (MetaStockSource* w : {static_cast<MetaStockSource*>(form1.get()),
                             static_cast<MetaStockSource*>(server.get())}) {
    EXPECT_EQ(listItems(w->Software), QStringList({"Metastock"}));
    EXPECT_EQ(w->piattaforma->currentText(), QStringLiteral("T3"));
    EXPECT_EQ(w->piattaforma->currentIndex(), -1);
  }
}

// `macro` runs at the load for the platform of the file (with no quantity and no key yet),
// and again at "OK" for the platform chosen.
TEST(MetaStockWindowTest, MacroLinesFollowThePlatform) {
  Scene scene;
  scene.write(kPlatformFile, "QuickTrade");
  auto window = scene.loaded<Form1>();
  const QString quickTrade = window->detection->macro.Buy;
  EXPECT_TRUE(quickTrade.contains(u"QuickTrade", Qt::CaseInsensitive)) << quickTrade.toStdString();
  EXPECT_EQ(window->detection->macro.percorso, macroFolder(MacroVariant::Form1));

  window->piattaforma->setEditText(QStringLiteral("RealTick"));
  EXPECT_TRUE(window->Command8_Click());
  EXPECT_EQ(window->detection->macro.tol, QStringLiteral("RealTick"));
  EXPECT_NE(window->detection->macro.Buy, quickTrade);
}

struct TestButtonCase {
  const char* name;
  int button;  // 10 "Buy", 11 "Sell", 12 "BX", 13 "SX"
  int row;
  bool buyWindow;
  const char* title;
};

class TestAlertButtons : public ::testing::TestWithParam<TestButtonCase> {};

// Each press opens one more window of its kind, on its own, captioned with the row's title.
TEST_P(TestAlertButtons, OpenATestWindowCaptionedWithTheRowsTitle) {
  const TestButtonCase& c = GetParam();
  Scene scene;
  scene.write(kAlertTitlesFile, kTitles);
  auto window = scene.loaded<Form1>();
  std::array<QPushButton*, kSystems>* buttons[] = {&window->Command10, &window->Command11,
                                                   &window->Command12, &window->Command13};
  const QWidgetList before = QApplication::topLevelWidgets();
  (*buttons[c.button - 10])[static_cast<std::size_t>(c.row)]->click();
  (*buttons[c.button - 10])[static_cast<std::size_t>(c.row)]->click();

  QList<QPointer<QWidget>> opened;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (!before.contains(w) && qobject_cast<AlertTestWindow*>(w)) opened.append(w);
  ASSERT_EQ(opened.size(), 2);
  for (const QPointer<QWidget>& w : opened) {
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.title));
    EXPECT_EQ(qobject_cast<Buy*>(w.data()) != nullptr, c.buyWindow);
    EXPECT_EQ(qobject_cast<Sell*>(w.data()) != nullptr, !c.buyWindow);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->parentWidget(), nullptr);  // not owned: it outlives the window
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(w->minimumSize(), w->maximumSize());
  }
  window.reset();
  for (const QPointer<QWidget>& w : opened) {
    ASSERT_TRUE(w);
    w->close();
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (const QPointer<QWidget>& w : opened) EXPECT_FALSE(w);  // closed, it goes away
}

INSTANTIATE_TEST_SUITE_P(
    Presses, TestAlertButtons,
    ::testing::Values(TestButtonCase{"BuyRow0", 10, 0, true, "ES Buy"},
                      TestButtonCase{"SellRow0", 11, 0, false, "ES Sell"},
                      TestButtonCase{"BXRow1OpensSellWithBuyExitTitle", 12, 1, false, "NQ Buy Exit"},
                      TestButtonCase{"SXRow1OpensBuyWithSellExitTitle", 13, 1, true, "NQ Sell Exit"},
                      TestButtonCase{"EmptyTitleEmptyCaption", 10, 2, true, ""}),
    test::ByName());

// The title is the one the window holds when pressed: the detection's ticks re-read it.
TEST(MetaStockWindowTest, ATestWindowTakesTheTitleHeldNow) {
  Scene scene;
  auto window = scene.loaded<MSServer>();
  window->detection->titles[0].titolosell = QStringLiteral("Dax Sell Alert");
  std::unique_ptr<AlertTestWindow> sell(window->Command11_Click(0));
  EXPECT_EQ(sell->windowTitle(), QStringLiteral("Dax Sell Alert"));
  EXPECT_TRUE(qobject_cast<Sell*>(sell.get()));
}

struct AlignCase {
  const char* name;
  int button;  // 5 "Long", 14 "Short", 15 "Flat"
  int row;
  const char* file;  // null: no file
  const char* written;
};

class AlignButtons : public ::testing::TestWithParam<AlignCase> {};

// An align button rewrites the system's word and keeps the others as the file holds them.
TEST_P(AlignButtons, RewriteTheSystemsWord) {
  const AlignCase& c = GetParam();
  Scene scene;
  if (c.file) scene.write(kPreviousPositionsFile, c.file);
  auto window = scene.loaded<MSServer>();
  std::array<QPushButton*, kSystems>* buttons[] = {&window->Command5, &window->Command14,
                                                   &window->Command15};
  (*buttons[c.button == 5 ? 0 : c.button - 13])[static_cast<std::size_t>(c.row)]->click();
  EXPECT_EQ(scene.read(kPreviousPositionsFile), QByteArray(c.written));
  EXPECT_TRUE(scene.fake.dialogs->shown().isEmpty());
  // The server sends nothing for it.
  EXPECT_EQ(window->List1->count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Presses, AlignButtons,
    ::testing::Values(
        AlignCase{"FlatRow2", 15, 2, "\"Long\",\"Short\",\"Long\"\r\n",
                  "\"Long\",\"Short\",\"Flat\"\r\n"},
        AlignCase{"FlatOverMissingFile", 15, 2, nullptr, "\"\",\"\",\"Flat\"\r\n"},
        AlignCase{"LongRow0OverShortFile", 5, 0, "\"Short\"", "\"Long\",\"\",\"\"\r\n"},
        AlignCase{"ShortRow1", 14, 1, "\"Flat\",\"Flat\",\"Flat\"\r\n",
                  "\"Flat\",\"Short\",\"Flat\"\r\n"}),
    test::ByName());

// The display picks an aligned word up at its next tick.
TEST(MetaStockWindowTest, TheDisplayShowsAnAlignedWord) {
  Scene scene;
  auto window = scene.loaded<Form1>();
  window->Command14[1]->click();
  window->detection->Timer2_Timer();
  EXPECT_EQ(window->posizione[1]->text(), QStringLiteral("Short"));
  EXPECT_EQ(ui::backColour(window->posizione[1]), colour::kRed);
}

struct SaveFaultCase {
  const char* name;
  const QString* file;
  // The file is held by another window's process (stopped) rather than made impossible to
  // write.
  bool held;
  const char* message;  // "%1" stands for the file's local path, "%2" for the holder
};

class FilesThatCannotBeWritten : public ::testing::TestWithParam<SaveFaultCase> {};

// A button whose file cannot be written, or is held too long by the other MetaStock window,
// says so; the file is left as it was.
TEST_P(FilesThatCannotBeWritten, AreTold) {
  const SaveFaultCase& c = GetParam();
  Scene scene;
  auto window = scene.loaded<Form1>();
  const QString local = scene.fake.services->paths.forWriting(*c.file);
  test::LockHolder holder;
  if (c.held) {
    scene.fake.services->fileLocks.setWaits({200, 50});
    ASSERT_TRUE(holder.hold(scene.fake.services->fileLocks, local));
  } else {
    ASSERT_TRUE(QDir().mkpath(local));  // a folder there
  }
  window->piattaforma->setEditText(QStringLiteral("Jtrader"));
  window->Software->setEditText(QStringLiteral("Metastock"));
  if (*c.file == kPlatformFile) {
    EXPECT_FALSE(window->Command8_Click());
    EXPECT_EQ(window->detection->macro.tol, QStringLiteral("Jtrader"));  // used all the same
  } else if (*c.file == kSourceFile) {
    EXPECT_FALSE(window->Command9_Click());
  } else {
    EXPECT_FALSE(window->Command15_Click(2));
  }
  EXPECT_EQ(scene.fake.dialogs->texts(),
            QStringList({c.held ? QString::fromUtf8(c.message).arg(local, holder.holderText())
                                : QString::fromUtf8(c.message).arg(local)}));
  if (c.held) {
    EXPECT_FALSE(QFileInfo::exists(local));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, FilesThatCannotBeWritten,
    ::testing::Values(
        SaveFaultCase{"Platform", &kPlatformFile, false,
                      "Piattaforma \"Jtrader\" non salvata: impossibile scrivere il file "
                      "c:\\vendolin\\vendolin_tol.txt (%1)."},
        SaveFaultCase{"Software", &kSourceFile, false,
                      "Software di analisi \"Metastock\" non salvato: impossibile scrivere il "
                      "file c:\\vendolin\\vendolin_source.txt (%1)."},
        SaveFaultCase{"Align", &kPreviousPositionsFile, false,
                      "Posizione \"Flat\" del sistema 3 non salvata: impossibile scrivere il file "
                      "c:\\vendolin\\vendolin_prevsignal.txt (%1)."},
        SaveFaultCase{"PlatformHeld", &kPlatformFile, true,
                      "Piattaforma \"Jtrader\" non salvata: il file "
                      "c:\\vendolin\\vendolin_tol.txt (%1) è in uso da troppo tempo: lo tiene "
                      "%2."},
        SaveFaultCase{"AlignHeld", &kPreviousPositionsFile, true,
                      "Posizione \"Flat\" del sistema 3 non salvata: il file "
                      "c:\\vendolin\\vendolin_prevsignal.txt (%1) è in uso da troppo tempo: lo "
                      "tiene %2."}),
    test::ByName());

// The platform chosen in Form1 is the one MSServer loads next; both files hold the text whole,
// with nothing around it.
TEST(MetaStockWindowTest, OkInForm1ChangesThePlatformMSServerLoadsNext) {
  Scene scene;
  scene.write(kPlatformFile, "QuickTrade");
  auto form1 = scene.loaded<Form1>();
  form1->piattaforma->setCurrentIndex(form1->piattaforma->findText(QStringLiteral("Jtrader")));
  form1->Command8->click();
  form1->Software->setEditText(QStringLiteral("Metastock 9"));
  form1->Command9->click();
  EXPECT_EQ(scene.read(kPlatformFile), QByteArray("Jtrader"));
  EXPECT_EQ(scene.read(kSourceFile), QByteArray("Metastock 9"));
  EXPECT_EQ(form1->detection->macro.tol, QStringLiteral("Jtrader"));
  auto server = scene.loaded<MSServer>();
  EXPECT_EQ(server->piattaforma->currentText(), QStringLiteral("Jtrader"));
  EXPECT_EQ(server->detection->macro.tol, QStringLiteral("Jtrader"));
  EXPECT_EQ(server->Software->currentText(), QStringLiteral("Metastock 9"));

  // The placeholder, saved untouched, is kept whole and read back cut.
  server->piattaforma->setEditText(QStringLiteral("Scegli la Piattaforma di TOL"));
  EXPECT_TRUE(server->Command8_Click());
  EXPECT_EQ(scene.read(kPlatformFile), QByteArray("Scegli la Piattaforma di TOL"));
  EXPECT_EQ(scene.loaded<Form1>()->piattaforma->currentText(),
            QStringLiteral("Scegli la Piattaform"));
  // MSServer's routine without a button does what Form1's "OK" does.
  server->Software->setEditText(QStringLiteral("Metastock"));
  EXPECT_TRUE(server->salvasoftware());
  EXPECT_EQ(scene.read(kSourceFile), QByteArray("Metastock"));
}

// "Help": the message with the vendor's settings, in a box captioned with the program's title,
// then the help page on the vendor's site with the system's program.
TEST(MetaStockWindowTest, HelpTellsTheVendorsDetailsThenOpensTheHelpPage) {
  Scene scene;
  scene.setSetting(setting::kVendorSiteName, QStringLiteral("www.example.com"));
  scene.setSetting(setting::kVendorWebEditionName, QStringLiteral("Vendolin Web"));
  scene.setSetting(setting::kVendorContactEmail, QStringLiteral("info@example.com"));
  scene.setSetting(setting::kVendorContactTelephone, QStringLiteral("02 1234567"));
  scene.setSetting(setting::kVendorWebAddress, QStringLiteral("http://www.example.com"));
  auto window = scene.loaded<Form1>();
  EXPECT_EQ(window->Command18->toolTip(),
            QStringLiteral("La documentazione è disponibile su www.example.com"));
  EXPECT_EQ(window->Command7->toolTip(), window->Command18->toolTip());

  window->Command18->click();
  ASSERT_EQ(scene.fake.dialogs->shown().size(), 1);
  EXPECT_EQ(scene.fake.dialogs->shown()[0].title, QStringLiteral("Vendolin"));
  EXPECT_EQ(scene.fake.dialogs->shown()[0].text,
            QStringLiteral(
                "La versione per Metastock non è in grado di ricevere i segnali dalla trading "
                "room di www.example.com. Per ricevere i suddetti segnali è disponibile sul sito "
                "www.example.com la versione \"Vendolin Web\". La documentazione sull'utilizzo "
                "di Vendolin è disponibile sul sito www.example.com. Per informazioni scrivere a "
                "info@example.com o telefonare al 02 1234567"));
  EXPECT_EQ(scene.fake.shell->opened,
            QStringList({"http://www.example.com/help/vendolin.htm"}));
  EXPECT_EQ(scene.fake.shell->openedFolders, QStringList({"C:\\"}));

  // Without the vendor's address the page cannot be opened: the user is told which setting.
  scene.setSetting(setting::kVendorWebAddress, QString());
  scene.fake.dialogs->clear();
  window->Command18_Click();
  ASSERT_EQ(scene.fake.dialogs->texts().size(), 2);
  EXPECT_TRUE(scene.fake.dialogs->texts()[1].contains(u"vendor/web_address"));
  EXPECT_EQ(scene.fake.shell->opened.size(), 1);
}

// "Configurazione" opens one more alert-title window at every press, none blocking the other.
TEST(MetaStockWindowTest, ConfigurazioneOpensANewWindowAtEveryPress) {
  Scene scene;
  scene.write(kAlertTitlesFile, kTitles);
  auto window = scene.loaded<MSServer>();
  window->Command7->click();
  window->Command7->click();
  QList<QPointer<Configurazione>> opened;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* c = qobject_cast<Configurazione*>(w)) opened.append(c);
  ASSERT_EQ(opened.size(), 2);
  for (const QPointer<Configurazione>& c : opened) {
    EXPECT_TRUE(c->isVisible());
    EXPECT_FALSE(c->isModal());
    EXPECT_EQ(c->Text1[1]->text(), QStringLiteral("NQ Buy"));
    c->close();
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (const QPointer<Configurazione>& c : opened) EXPECT_FALSE(c);
}

// A client on 127.0.0.1 that keeps what it receives.
struct Client {
  explicit Client(quint16 port) {
    QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  }
  QTcpSocket socket;
  QByteArray received;
};

struct ManualCase {
  const char* name;
  int button;  // 3 "Long", 4 "Short", 6 "FLAT"
  const char* channel;
  const char* ending;
};

class ManualLines : public ::testing::TestWithParam<ManualCase> {};

// Each manual button lists its line once and sends it to every client, after its greeting.
TEST_P(ManualLines, AreListedOnceAndSentToEveryClient) {
  const ManualCase& c = GetParam();
  Scene scene;
  auto window = scene.loaded<MSServer>();
  ASSERT_TRUE(window->sckServer->isListening());
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < 3; ++i)
    clients.push_back(std::make_unique<Client>(window->sckServer->serverPort()));
  const QByteArray greeting = serving::kGreeting.toLatin1();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (const auto& client : clients)
          if (client->received != greeting) return false;
        return true;
      },
      kWaitMs));
  EXPECT_EQ(window->List2->count(), 3);
  window->detection->data = QStringLiteral("2026/12/14");
  window->Text1->setText(QString::fromUtf8(c.channel));
  QPushButton* buttons[] = {window->Command3, window->Command4, nullptr, window->Command6};
  buttons[c.button - 3]->click();

  ASSERT_EQ(window->List1->count(), 1);
  const QString line = window->List1->item(0)->text();
  EXPECT_EQ(line, QString::fromUtf8(c.channel) +
                      QStringLiteral(" A 2026/12/14 10.00.00   Posizione attuale    (10000)   ") +
                      QString::fromUtf8(c.ending));
  for (const auto& client : clients) {
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return client->received.size() >= greeting.size() + line.size(); }, kWaitMs));
    EXPECT_EQ(client->received, greeting + line.toLatin1());
  }
  window->Command1->click();  // "Cancella"
  EXPECT_EQ(window->List1->count(), 0);
  EXPECT_EQ(window->List2->count(), 3);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, ManualLines,
    ::testing::Values(ManualCase{"Long", 3, "1", "1 LONG"}, ManualCase{"Short", 4, "1", "-1 SHORT"},
                      ManualCase{"FlatCarriesTheChannel", 6, "1", "1 FLAT"},
                      ManualCase{"ChannelAsTyped", 6, "07", "07 FLAT"}),
    test::ByName());

// With no client the line is listed once and sent nowhere; before the first tick it carries
// no date.
TEST(MetaStockWindowTest, AManualLineWithoutClientsIsListedOnly) {
  Scene scene;
  auto window = scene.loaded<MSServer>();
  window->Command6_Click();
  EXPECT_EQ(listItems(window->List1),
            QStringList({"1 A  10.00.00   Posizione attuale    (10000)   1 FLAT"}));
  EXPECT_EQ(window->sckServer->intMax(), 0u);
}

// "Disconnetti Utente" removes the client `utente` numbers and says so.
TEST(MetaStockWindowTest, DisconnettiUtenteRemovesTheNumberedClient) {
  Scene scene;
  auto window = scene.loaded<MSServer>();
  Client first(window->sckServer->serverPort());
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->List2->count() == 1; }, kWaitMs));
  EXPECT_TRUE(window->List2->item(0)->text().endsWith(u" 1"));  // the short line
  window->utente->setText(QStringLiteral("1"));
  window->Command2->click();
  EXPECT_EQ(scene.fake.dialogs->texts(), QStringList({"utente 1disconnesso"}));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return first.socket.state() == QAbstractSocket::UnconnectedState; }, kWaitMs));
  EXPECT_TRUE(window->sckServer->clients().empty());
}

// Which controls each window shows, hides or has not.
TEST(MetaStockWindowTest, EachWindowHasItsOwnControls) {
  Scene scene;
  auto form1 = scene.loaded<Form1>();
  auto server = scene.loaded<MSServer>();
  EXPECT_EQ(form1->windowTitle(), QStringLiteral("Vendolin -  Versione 6.0  per Metastock"));
  EXPECT_EQ(server->windowTitle(), QStringLiteral("Vendolin -  Server Invio segnali da  Metastock"));
  for (QWidget* w : std::initializer_list<QWidget*>{form1->esegui, form1->conferma, form1->sounds,
                                                    form1->piattaforma, form1->Command8,
                                                    form1->Software, form1->Command9})
    EXPECT_TRUE(w->isVisibleTo(form1.get())) << w->metaObject()->className();
  for (QWidget* w : std::initializer_list<QWidget*>{server->esegui, server->conferma,
                                                    server->sounds, server->piattaforma,
                                                    server->Command8, server->Software})
    EXPECT_FALSE(w->isVisibleTo(server.get())) << w->metaObject()->className();
  EXPECT_EQ(server->Command9, nullptr);
  EXPECT_EQ(form1->sckServer, nullptr);
  for (QWidget* absent : std::initializer_list<QWidget*>{form1->Text3, form1->List1, form1->List2,
                                                         form1->Command2, form1->utente,
                                                         form1->Text1, form1->Command3,
                                                         form1->Command4, form1->Command6})
    EXPECT_EQ(absent, nullptr);
  EXPECT_EQ(form1->esegui->toolTip(),
            QStringLiteral("Attivare per far eseguire i segnali ad Vendolin"));
  EXPECT_EQ(form1->LabelKey->text(), QStringLiteral("Key"));
  EXPECT_EQ(server->LabelKey->text(), QStringLiteral("Simbolo"));
  EXPECT_EQ(form1->LabelPiattaforma->text(), QStringLiteral("PIATTAFORMA di TRADING"));
  EXPECT_EQ(server->LabelPiattaforma->text(), QStringLiteral("Piattaforma Tol"));
  EXPECT_EQ(server->Text3->toPlainText(), QStringLiteral("Server - Invio Segnali da Metastock\n"));
  EXPECT_EQ(server->utente->text(), QStringLiteral("0"));
  EXPECT_EQ(server->Text1->text(), QStringLiteral("1"));
  EXPECT_EQ(form1->detection->profile().window, std::string_view("Form1"));
  EXPECT_EQ(server->detection->profile().window, std::string_view("MSServer"));
  EXPECT_EQ(form1->detection->Timer3->interval(), 300);
  EXPECT_EQ(server->detection->Timer3->interval(), 1000);
}

// Every caption shows whole, also with the positions coloured.
TEST(MetaStockWindowTest, CaptionsShowWhole) {
  Scene scene;
  auto form1 = scene.loaded<Form1>();
  auto server = scene.loaded<MSServer>();
  for (MetaStockSource* w : {static_cast<MetaStockSource*>(form1.get()),
                             static_cast<MetaStockSource*>(server.get())}) {
    w->show();
    EXPECT_EQ(test::captionFaults(*w), QStringList()) << w->profile().window;
  }
}

// The load starts the detection; closing the window stops it and the server with it.
TEST(MetaStockWindowTest, TheLoadStartsTheTimersAndClosingEndsTheWindow) {
  Scene scene;
  QPointer<MSServer> window = new MSServer(*scene.fake.services);
  window->Form_Load();
  EXPECT_TRUE(window->detection->Timer3->isActive());
  EXPECT_TRUE(window->detection->Timer2->isActive());
  const quint16 port = window->sckServer->serverPort();
  window->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(window);
  QTcpSocket late;
  late.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  EXPECT_FALSE(late.waitForConnected(2000));
}

}  // namespace
}  // namespace vendolin::sources
