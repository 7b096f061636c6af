#include "sources/configurazione.h"

#include "platform/services.h"
#include "ui/controls.h"
#include "ui/savedbox.h"

namespace vendolin::sources {

using ui::placeTwips;

const QString kConfigurazioneHelp = QStringLiteral(
    "Per poter eseguire i segnali provenienti da Metastock è necessario che nel pannello Real "
    "time che si trova sotto Tools -> Options di Metastock sia attivata l'opzione \"Enable "
    "real-time\", ma disattivate le opzioni \"Enable live bars\"");

namespace {

// Rows of a system's group, and the groups, in twips.
constexpr int kFirstGroupTop = 600;
constexpr int kGroupStep = 1740;
constexpr int kRowStep = 390;
constexpr int kBoxHeight = 315;
constexpr int kTallHeight = 3 * kRowStep + kBoxHeight;

}  // namespace

Configurazione::Configurazione(Services& services, QWidget* parent)
    : QWidget(parent), services_(services) {
  setWindowTitle(QString::fromUtf8(kCaption));
  ui::useWindowFont(this);
  // A fixed single border without minimize and maximize buttons.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(ui::twips(9240), ui::twips(6120));

  Label1 = new QLabel(
      QStringLiteral("Inserire l titoli completi delle finestra di Alert di Metastock per i casi "
                     "sottostanti"),
      this);
  placeTwips(Label1, 120, 120, 9000, 285);
  // The column labels over the key and quantity boxes exist but are not shown.
  Label6 = new QLabel(QStringLiteral("Key"), this);
  placeTwips(Label6, 8040, 360, 495, 225);
  Label6->hide();
  Label7 = new QLabel(QStringLiteral("Pezzi"), this);
  placeTwips(Label7, 8610, 360, 495, 225);
  Label7->hide();

  auto rowLabel = [&](const QString& caption, int top) {
    auto* label = new QLabel(caption, this);
    ui::setOwnFont(label, 8, true);
    placeTwips(label, 120, top + 30, 1020, 255);
    return label;
  };
  auto box = [&](const QString& design, int left, int top, int width, int height) {
    auto* edit = new QLineEdit(design, this);
    placeTwips(edit, left, top, width, height);
    ui::useAsSavedBox(edit);  // saved in the alert-title file
    return edit;
  };
  for (int i = 0; i < kSystems; ++i) {
    const int top = kFirstGroupTop + i * kGroupStep;
    LabelBuy[i] = rowLabel(QStringLiteral("Buy"), top);
    Text1[i] = box(QStringLiteral("Text1"), 1200, top, 6735, kBoxHeight);
    LabelSell[i] = rowLabel(QStringLiteral("Sell"), top + kRowStep);
    Text2[i] = box(QStringLiteral("Text2"), 1200, top + kRowStep, 6735, kBoxHeight);
    LabelBuyExit[i] = rowLabel(QStringLiteral("Buy Exit"), top + 2 * kRowStep);
    Text3[i] = box(QStringLiteral("Text3"), 1200, top + 2 * kRowStep, 6735, kBoxHeight);
    LabelSellExit[i] = rowLabel(QStringLiteral("Sell Exit"), top + 3 * kRowStep);
    Text4[i] = box(QStringLiteral("Text4"), 1200, top + 3 * kRowStep, 6735, kBoxHeight);
    key1[i] = box(QStringLiteral("Text9"), 8040, top, 495, kTallHeight);
    key1[i]->setAlignment(Qt::AlignCenter);
    pezzi1[i] = box(QStringLiteral("Text10"), 8610, top, 495, kTallHeight);
    pezzi1[i]->setAlignment(Qt::AlignCenter);
  }

  Command1 = new QPushButton(QStringLiteral("Salva"), this);
  placeTwips(Command1, 2400, 5640, 1500, 375);
  Command2 = new QPushButton(QStringLiteral("Help"), this);
  placeTwips(Command2, 5160, 5640, 1500, 375);
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
}

Configurazione* Configurazione::open(Services& services) {
  auto* window = new Configurazione(services);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->Form_Load();
  window->show();
  return window;
}

std::array<QLineEdit*, SystemTitles::kFields> Configurazione::systemBoxes(int system) const {
  return {Text1[system], Text2[system], Text3[system],
          Text4[system], key1[system],  pezzi1[system]};
}

AlertTitles Configurazione::boxes() const {
  AlertTitles titles;
  for (int i = 0; i < kSystems; ++i) {
    const auto row = systemBoxes(i);
    for (int f = 0; f < SystemTitles::kFields; ++f) titles[i].field(f) = row[f]->text();
  }
  return titles;
}

void Configurazione::setBoxes(const AlertTitles& titles) {
  for (int i = 0; i < kSystems; ++i) {
    const auto row = systemBoxes(i);
    for (int f = 0; f < SystemTitles::kFields; ++f) row[f]->setText(titles[i].field(f));
  }
}

void Configurazione::Form_Load() {
  // The fields the file has replace the design texts, in order; the others stay.
  AlertTitles titles = boxes();
  if (loadAlertTitles(services_.paths.toLocal(kAlertTitlesFile), titles) > 0) setBoxes(titles);
}

bool Configurazione::Command1_Click() {
  const AlertTitles titles = boxes();
  QStringList unfit;
  for (const SystemTitles& system : titles)
    for (int f = 0; f < SystemTitles::kFields; ++f)
      if (!fitsAlertFile(system.field(f))) unfit.append(u'"' + system.field(f) + u'"');
  if (!unfit.isEmpty()) {
    services_.dialogs->message(
        QStringLiteral("Titoli non salvati: il file %1 non può contenere alcuni caratteri di %2. "
                       "Correggere il testo e premere di nuovo \"Salva\".")
            .arg(services_.paths.shownPath(kAlertTitlesFile),
                 unfit.join(QStringLiteral(", "))));
    return false;
  }
  // The alert-title windows of both MetaStock windows' processes save it.
  const QString path = services_.paths.forWriting(kAlertTitlesFile);
  QString holder;
  const SharedChange saved = changeSharedFile(
      services_.fileLocks, path, [&] { return saveAlertTitles(path, titles); }, &holder);
  if (saved == SharedChange::Done) return true;
  services_.dialogs->message(
      QStringLiteral("Titoli non salvati: ") +
      sharedChangeFailureText(saved, services_.paths.shownPath(kAlertTitlesFile), holder) + u'.');
  return false;
}

void Configurazione::Command2_Click() { services_.dialogs->message(kConfigurazioneHelp); }

}  // namespace vendolin::sources
