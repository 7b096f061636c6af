#include "sources/metastocksource.h"

#include <QSignalBlocker>

#include "common/settings.h"
#include "common/timetext.h"
#include "notifications/news.h"
#include "platform/services.h"
#include "sources/alerttestwindow.h"
#include "sources/configurazione.h"
#include "sources/metastockfiles.h"
#include "serving/signalserver.h"
#include "ui/controls.h"

namespace vendolin::sources {

using ui::placedTwips;
using ui::placeTwips;

const MetaStockWindowProfile kMetaStockForm1{
    .window = "Form1",
    .caption = Form1::kCaption,
    .detection = &kAlertSourceForm1,
    .server = nullptr,
    .executes = true,
    .platformLabel = "PIATTAFORMA di TRADING",
    .keyLabel = "Key",
    .platforms = {"FXRefco", "GlobalFX", "Jtrader", "Jtrainer", "QuickTrade", "RealTick",
                  "PowerDesk", "SellaExtreme", "Strategy Runner", "T3", "Visualtrader",
                  "Tol_Generic"},
};

const MetaStockWindowProfile kMetaStockMSServer{
    .window = "MSServer",
    .caption = MSServer::kCaption,
    .detection = &kAlertSourceMSServer,
    .server = &serving::kSignalServerMSServer,
    .executes = false,
    .platformLabel = "Piattaforma Tol",
    .keyLabel = "Simbolo",
    .platforms = {"Jtrader", "Jtrainer", "Strategy Runner", "GlobalFX", "FXRefco", "QuickTrade",
                  "SellaExtreme", "RealTick", "PowerDesk", "Tol_Generic", "T3"},
};

namespace {

// The program's title, the caption of its message boxes.
const QString kProgramTitle = QStringLiteral("Vendolin");
const QString kMetastock = QStringLiteral("Metastock");

constexpr Colour kWhite{255, 255, 255};

// Where the parts lie, in twips. The rows: four test buttons, three align buttons, then the
// position, quantity and key columns; a line of headings over them.
constexpr int kLeft = 120;
constexpr int kButtonWidth = 735;
constexpr int kButtonStep = 795;
constexpr int kTestLeft = kLeft;
constexpr int kAlignLeft = 3480;
constexpr int kPosLeft = 6045;
constexpr int kPosWidth = 1095;
constexpr int kPezziLeft = 7260;
constexpr int kPezziWidth = 735;
constexpr int kKeyLeft = 8115;
constexpr int kKeyWidth = 1095;
constexpr int kRight = kKeyLeft + kKeyWidth;
constexpr int kWidth = kRight + 150;
constexpr int kRowHeight = 375;
constexpr int kRowStep = 465;
constexpr int kHeadingHeight = 255;
constexpr int kRowsBelowHeading = 300;
constexpr int kRowsHeight = kRowsBelowHeading + 2 * kRowStep + kRowHeight;
// `Form1`: the edition and the settings above the rows, the buttons below.
constexpr int kForm1RowsTop = 2400;
constexpr int kForm1ButtonsTop = kForm1RowsTop + kRowsHeight + 195;
constexpr int kForm1Height = kForm1ButtonsTop + kRowHeight + 150;
// `MSServer`: the banner above the rows; the manual buttons, the clients and the lines sent
// below.
constexpr int kServerRowsTop = 840;
constexpr int kServerPartsTop = kServerRowsTop + kRowsHeight + 195;
constexpr int kServerHeight = kServerPartsTop + 3600 + kRowHeight + 150;

QString setting(const Services& services, const char* key) {
  return services.settings.value(QString::fromLatin1(key));
}

QLabel* label(QWidget* parent, const QString& caption, int left, int top, int width) {
  return placedTwips<QLabel>(parent, left, top, width, kHeadingHeight, caption);
}

QPushButton* button(QWidget* parent, const QString& caption, int left, int top, int width) {
  return placedTwips<QPushButton>(parent, left, top, width, kRowHeight, caption);
}

QLineEdit* lockedBox(QWidget* parent, const QString& text, int left, int top, int width) {
  auto* box = placedTwips<QLineEdit>(parent, left, top, width, kRowHeight, text);
  box->setReadOnly(true);
  box->setAlignment(Qt::AlignCenter);
  return box;
}

// An editable list box with its text; the list is filled later.
QComboBox* comboBox(QWidget* parent, const QString& text, int left, int top, int width) {
  auto* box = placedTwips<QComboBox>(parent, left, top, width, 315);
  box->setEditable(true);
  box->setEditText(text);
  return box;
}

void hideAll(std::initializer_list<QWidget*> widgets) {
  for (QWidget* w : widgets) w->setVisible(false);
}

}  // namespace

// The detection reads the quantities and the check boxes and writes the boxes of the rows and
// the list of lines sent through the window's controls.
class MetaStockSource::DetectionControls final : public AlertSourceControls {
 public:
  explicit DetectionControls(MetaStockSource& window) : w_(window) {}

  QString pezzi(int system) const override { return w_.pezzi[index(system)]->text(); }
  void setPezzi(int system, const QString& text) override {
    w_.pezzi[index(system)]->setText(text);
  }
  void setKey1(int system, const QString& text) override { w_.key1[index(system)]->setText(text); }
  void setPosizione(int system, const QString& word, const Colour& back) override {
    w_.posizione[index(system)]->setText(word);
    ui::setBackColour(w_.posizione[index(system)], back);
  }
  bool esegui() const override { return w_.esegui->isChecked(); }
  bool conferma() const override { return w_.conferma->isChecked(); }
  bool sounds() const override { return w_.sounds->isChecked(); }
  QString piattaforma() const override { return w_.piattaforma->currentText(); }
  void addSentLine(const QString& line) override {
    if (w_.List1) w_.List1->addItem(line);
  }

 private:
  static std::size_t index(int system) { return static_cast<std::size_t>(system); }
  MetaStockSource& w_;
};

MetaStockSource::MetaStockSource(Services& services, const MetaStockWindowProfile& profile,
                                 QWidget* parent)
    : QWidget(parent),
      services_(services),
      profile_(profile),
      controls_(std::make_unique<DetectionControls>(*this)) {
  setWindowTitle(QString::fromUtf8(profile_.caption));
  ui::useWindowFont(this);
  setAttribute(Qt::WA_DeleteOnClose);
  const bool server = profile_.server != nullptr;
  resize(ui::twips(kWidth), ui::twips(server ? kServerHeight : kForm1Height));

  buildExecution();
  if (profile_.executes) buildEditionLabels();
  const int rowsTop = server ? kServerRowsTop : kForm1RowsTop;
  buildRows(rowsTop);
  if (server) {
    sckServer = new serving::SignalServer(services_, *profile_.server, this);
    buildServer(kServerPartsTop);
  }
  const QString tip = documentationTip(setting(services_, setting::kVendorSiteName));
  const int buttonsTop = server ? kServerPartsTop + 3600 : kForm1ButtonsTop;
  Command7 = button(this, QStringLiteral("Configurazione"), server ? 6120 : kLeft, buttonsTop, 1800);
  Command7->setToolTip(tip);
  Command18 = button(this, QStringLiteral("Help"), server ? 8040 : 2040, buttonsTop, 1170);
  Command18->setToolTip(tip);

  detection = new AlertDetection(services_, *profile_.detection, *controls_, sckServer, this);
  connectHandlers();
}

MetaStockSource::~MetaStockSource() {
  // The detection reads the controls through `controls_`: it goes first.
  delete detection;
}

void MetaStockSource::buildExecution() {
  esegui = placedTwips<QCheckBox>(this, 5400, 450, 3810, 255,
                                  QStringLiteral("Esecuzione automatica"));
  esegui->setToolTip(QStringLiteral("Attivare per far eseguire i segnali ad Vendolin"));
  conferma = placedTwips<QCheckBox>(this, 5400, 735, 3810, 255, QStringLiteral("Conferma ordine"));
  sounds = placedTwips<QCheckBox>(this, 5400, 1020, 3810, 255, QStringLiteral("ALLARMI SONORI"));
  sounds->setChecked(true);

  LabelPiattaforma = label(this, QString::fromUtf8(profile_.platformLabel), kLeft, 1500, 2280);
  piattaforma = comboBox(this, QStringLiteral("Scegli la Piattaforma di TOL"), 2460, 1470, 2280);
  Command8 = placedTwips<QPushButton>(this, 4800, 1455, 600, 345, QStringLiteral("OK"));
  LabelSoftware = label(this, QStringLiteral("SOFTWARE di ANALISI "), kLeft, 1890, 2280);
  Software = comboBox(this, kMetastock, 2460, 1860, 2280);
  if (profile_.executes) {
    Command9 = placedTwips<QPushButton>(this, 4800, 1845, 600, 345, QStringLiteral("OK"));
  } else {
    // The server takes its platform from the file the executing window writes.
    hideAll({esegui, conferma, sounds, LabelPiattaforma, piattaforma, Command8, LabelSoftware,
          Software});
  }
}

void MetaStockSource::buildEditionLabels() {
  LabelTitolo = placedTwips<QLabel>(this, kLeft, 60, 4200, 600, QStringLiteral("Vendolin 6"));
  ui::setOwnFont(LabelTitolo, 20, true);
  LabelVersione = label(this, QStringLiteral("Versione per Metastock"), kLeft, 690, 4200);
  LabelInterfaccia = placedTwips<QLabel>(
      this, kLeft, 960, 5010, kHeadingHeight,
      QStringLiteral("Interfaccia universale per l'automazione del Trading on Line."));
  LabelOperativita =
      placedTwips<QLabel>(this, 5400, 60, 3810, 315, QStringLiteral("OPERATIVITA'  AUTOMATICA"));
  ui::setOwnFont(LabelOperativita, font().pointSizeF(), true);
  LabelOperativita->setAlignment(Qt::AlignCenter);
  // A band: the label fills its back with the colour its palette gives boxes.
  LabelOperativita->setBackgroundRole(QPalette::Base);
  LabelOperativita->setAutoFillBackground(true);
  ui::setBackColour(LabelOperativita, colour::kLightRed);
}

void MetaStockSource::buildRows(int top) {
  if (profile_.server) {
    LabelManuale = label(this, QStringLiteral("Manuale"), kTestLeft, top, 4 * kButtonStep - 60);
    LabelAllineamento =
        label(this, QStringLiteral("Allineamento al TS"), kAlignLeft, top, 3 * kButtonStep - 60);
  }
  LabelPos = label(this, QStringLiteral("Pos"), kPosLeft, top, kPosWidth);
  LabelPezzi = label(this, QStringLiteral("Pezzi"), kPezziLeft, top, kPezziWidth);
  LabelKey = label(this, QString::fromUtf8(profile_.keyLabel), kKeyLeft, top, kKeyWidth);
  for (QLabel* heading : {LabelPos, LabelPezzi, LabelKey}) heading->setAlignment(Qt::AlignCenter);

  for (int i = 0; i < kSystems; ++i) {
    const int y = top + kRowsBelowHeading + i * kRowStep;
    const auto n = static_cast<std::size_t>(i);
    Command10[n] = button(this, QStringLiteral("Buy"), kTestLeft, y, kButtonWidth);
    Command11[n] = button(this, QStringLiteral("Sell"), kTestLeft + kButtonStep, y, kButtonWidth);
    Command12[n] = button(this, QStringLiteral("BX"), kTestLeft + 2 * kButtonStep, y, kButtonWidth);
    Command13[n] = button(this, QStringLiteral("SX"), kTestLeft + 3 * kButtonStep, y, kButtonWidth);
    Command5[n] = button(this, QStringLiteral("Long"), kAlignLeft, y, kButtonWidth);
    Command14[n] = button(this, QStringLiteral("Short"), kAlignLeft + kButtonStep, y, kButtonWidth);
    Command15[n] = button(this, QStringLiteral("Flat"), kAlignLeft + 2 * kButtonStep, y, kButtonWidth);
    posizione[n] = lockedBox(this, QString(), kPosLeft, y, kPosWidth);
    pezzi[n] = lockedBox(this, QStringLiteral("1"), kPezziLeft, y, kPezziWidth);
    key1[n] = lockedBox(this, QString(), kKeyLeft, y, kKeyWidth);
  }
}

void MetaStockSource::buildServer(int top) {
  Text3 = placedTwips<QPlainTextEdit>(this, kLeft, 120, kRight - kLeft, 555);
  Text3->setPlainText(QStringLiteral("Server - Invio Segnali da Metastock\n"));
  Text3->setReadOnly(true);
  ui::setOwnFont(Text3, font().pointSizeF(), true);
  ui::setForeColour(Text3, kWhite);
  ui::setBackColour(Text3, colour::kLightRed);

  LabelManualeInvio = label(this, QStringLiteral("Invio segnali in manuale"), kLeft, top, 4200);
  LabelCanale = label(this, QStringLiteral("Canale"), kLeft, top + 345, 660);
  Text1 = placedTwips<QLineEdit>(this, 780, top + 315, 555, 315, QStringLiteral("1"));
  Command3 = button(this, QStringLiteral("Long"), 1455, top + 285, 915);
  Command4 = button(this, QStringLiteral("Short"), 2430, top + 285, 915);
  Command6 = button(this, QStringLiteral("FLAT"), 3405, top + 285, 915);

  LabelUtenti = label(this, QStringLiteral("Utenti Connessi"), 4560, top, 2400);
  List2 = placedTwips<QListWidget>(this, 4560, top + 300, kRight - 4560, 1035);
  Command2 = button(this, QStringLiteral("Disconnetti Utente"), 4560, top + 1440, 2160);
  utente = placedTwips<QLineEdit>(this, 6840, top + 1470, 615, 315, QStringLiteral("0"));

  LabelSegnali = label(this, QStringLiteral("Segnali Inviati"), kLeft, top + 1920, 2400);
  List1 = placedTwips<QListWidget>(this, kLeft, top + 2220, kRight - kLeft, 1275);
  // What goes wrong with settings.ini is told on the board too.
  services_.addSettingsBoard(this, [this](const QString& line) { List1->addItem(line); });
  Command1 = button(this, QStringLiteral("Cancella"), kLeft, top + 3600, 1200);
}

void MetaStockSource::connectHandlers() {
  for (int i = 0; i < kSystems; ++i) {
    const auto n = static_cast<std::size_t>(i);
    connect(Command10[n], &QPushButton::clicked, this, [this, i] { Command10_Click(i); });
    connect(Command11[n], &QPushButton::clicked, this, [this, i] { Command11_Click(i); });
    connect(Command12[n], &QPushButton::clicked, this, [this, i] { Command12_Click(i); });
    connect(Command13[n], &QPushButton::clicked, this, [this, i] { Command13_Click(i); });
    connect(Command5[n], &QPushButton::clicked, this, [this, i] { Command5_Click(i); });
    connect(Command14[n], &QPushButton::clicked, this, [this, i] { Command14_Click(i); });
    connect(Command15[n], &QPushButton::clicked, this, [this, i] { Command15_Click(i); });
  }
  connect(Command7, &QPushButton::clicked, this, [this] { Command7_Click(); });
  connect(Command18, &QPushButton::clicked, this, [this] { Command18_Click(); });
  connect(Command8, &QPushButton::clicked, this, [this] { Command8_Click(); });
  if (Command9) connect(Command9, &QPushButton::clicked, this, [this] { Command9_Click(); });
  if (!sckServer) return;
  serving::showConnectionsList(*sckServer, List2);
  connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
  connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
  connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
}

void MetaStockSource::Form_Load() {
  // Told once by the server itself when it cannot listen; the window works on without clients.
  if (sckServer) sckServer->listen();

  // The systems' titles, keys and quantities; the quantities show at once, the keys at the
  // detection's first tick. A system the file does not reach has none.
  loadAlertTitles(services_.paths.toLocal(kAlertTitlesFile), detection->titles);
  for (int i = 0; i < kSystems; ++i)
    pezzi[static_cast<std::size_t>(i)]->setText(
        detection->titles[static_cast<std::size_t>(i)].quantita);

  // The choices the files keep; a missing file leaves its box blank.
  detection->macro.tol = loadChoice(services_.paths.toLocal(kPlatformFile));
  {
    const QSignalBlocker block(piattaforma);
    piattaforma->setEditText(detection->macro.tol);
  }
  Software->setEditText(loadChoice(services_.paths.toLocal(kSourceFile)));
  ui::addKeepingText(Software, 0, {kMetastock});
  QStringList platforms;
  for (const char* name : profile_.platforms) platforms.append(QString::fromUtf8(name));
  ui::addKeepingText(piattaforma, piattaforma->count(), platforms);

  macro();
  detection->start();
}

MacroBuild MetaStockSource::macro() {
  return buildMacroLines(profile_.detection->macroVariant, MacroBuilder::Macro, detection->macro);
}

AlertTestWindow* MetaStockSource::Command10_Click(int row) {
  return AlertTestWindow::open<Buy>(detection->titles[static_cast<std::size_t>(row)].titolobuy);
}

AlertTestWindow* MetaStockSource::Command11_Click(int row) {
  return AlertTestWindow::open<Sell>(detection->titles[static_cast<std::size_t>(row)].titolosell);
}

AlertTestWindow* MetaStockSource::Command12_Click(int row) {
  return AlertTestWindow::open<Sell>(
      detection->titles[static_cast<std::size_t>(row)].titolobuyexit);
}

AlertTestWindow* MetaStockSource::Command13_Click(int row) {
  return AlertTestWindow::open<Buy>(
      detection->titles[static_cast<std::size_t>(row)].titolosellexit);
}

bool MetaStockSource::Command5_Click(int row) { return align(row, kLong); }
bool MetaStockSource::Command14_Click(int row) { return align(row, kShort); }
bool MetaStockSource::Command15_Click(int row) { return align(row, kFlat); }

bool MetaStockSource::align(int row, const QString& word) {
  // The display and the next judgement take the word from the file. The other MetaStock
  // window changes it too: the words are read and written back under the file's lock, so a
  // word it wrote meanwhile stays.
  const QString path = services_.paths.forWriting(kPreviousPositionsFile);
  QString holder;
  const SharedChange changed = changeSharedFile(
      services_.fileLocks, path, [&] { return alignPreviousPosition(path, path, row, word); },
      &holder);
  if (changed == SharedChange::Done) return true;
  tellNotSaved(QStringLiteral("Posizione \"%1\" del sistema %2 non salvata").arg(word).arg(row + 1),
               kPreviousPositionsFile, changed, holder);
  return false;
}

void MetaStockSource::Command7_Click() { Configurazione::open(services_); }

void MetaStockSource::Command18_Click() {
  services_.dialogs->message(
      metaStockHelpText(setting(services_, setting::kVendorSiteName),
                        setting(services_, setting::kVendorWebEditionName),
                        setting(services_, setting::kVendorContactEmail),
                        setting(services_, setting::kVendorContactTelephone)),
      kProgramTitle);
  notifications::openVendorPage(services_, kMetaStockHelpPage);
}

bool MetaStockSource::Command8_Click() {
  const QString text = piattaforma->currentText();
  // Both MetaStock windows save the platform.
  const QString path = services_.paths.forWriting(kPlatformFile);
  QString holder;
  const SharedChange changed = changeSharedFile(
      services_.fileLocks, path, [&] { return saveChoice(path, text); }, &holder);
  const bool saved = changed == SharedChange::Done;
  if (!saved)
    tellNotSaved(QStringLiteral("Piattaforma \"%1\" non salvata").arg(text), kPlatformFile,
                 changed, holder);
  // The window trades on it from now on, kept or not.
  detection->macro.tol = text;
  macro();
  return saved;
}

bool MetaStockSource::Command9_Click() {
  const QString text = Software->currentText();
  if (saveChoice(services_.paths.forWriting(kSourceFile), text)) return true;
  tellNotSaved(QStringLiteral("Software di analisi \"%1\" non salvato").arg(text), kSourceFile,
               SharedChange::Failed, {});
  return false;
}

void MetaStockSource::tellNotSaved(const QString& what, const QString& windowsPath,
                                   SharedChange outcome, const QString& holder) {
  services_.dialogs->message(
      what + QStringLiteral(": ") +
      sharedChangeFailureText(outcome, services_.paths.shownPath(windowsPath), holder) + u'.');
}

void MetaStockSource::Command3_Click() { sendManual(ManualPosition::Long); }
void MetaStockSource::Command4_Click() { sendManual(ManualPosition::Short); }
void MetaStockSource::Command6_Click() { sendManual(ManualPosition::Flat); }

void MetaStockSource::sendManual(ManualPosition button) {
  const QString line = manualPositionLine(button, Text1->text(), detection->data,
                                          timeText(services_.clock->now().time()));
  List1->addItem(line);
  sckServer->sendToAll(line);
}

void MetaStockSource::Command1_Click() { List1->clear(); }

void MetaStockSource::Command2_Click() { sckServer->disconnettiUtente(utente->text()); }

}  // namespace vendolin::sources
