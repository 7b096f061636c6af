#include "publisher/invio.h"

#include "common/textrecord.h"
#include "common/timetext.h"
#include "notifications/news.h"
#include "platform/inet.h"
#include "platform/services.h"
#include "tsservers/alertswatch.h"
#include "ui/pictures.h"
#include "ui/savedbox.h"

namespace vendolin::publisher {

using ui::placedTwips;
using ui::placeTwips;

namespace {

// Where the parts of the window lie, in twips: the banner across the top, the column titles
// and the rows under it, the four buttons under the rows, the settings, the preview and the
// list on the right.
constexpr int kLeft = 120;
constexpr int kBannerTop = 60;
constexpr int kBannerHeight = 435;
constexpr int kHeadTop = 600;
constexpr int kHeadHeight = 255;
constexpr int kRowsTop = kHeadTop + kHeadHeight + 30;
constexpr int kRowHeight = 285;
constexpr int kRowPitch = 315;
constexpr int kRowsBottom = kRowsTop + (kInvioRows - 1) * kRowPitch + kRowHeight;
constexpr int kGap = 60;
constexpr int kLineWidth = 45;
constexpr int kSmallButton = 255;
constexpr int kButtonsTop = kRowsBottom + 120;
constexpr int kButtonHeight = 375;
constexpr int kHeight = kButtonsTop + kButtonHeight + 120;

// The row's columns, left to right: where each begins and how wide it is.
struct Cell {
  int left;
  int width;
};
struct Columns {
  Cell room, canale, manual, line1, sistema, mex, line2, gain, send, line3, valoretick, contratt,
      buyy, price, selll, tickstop, exit, target, key;
  int right;
};

constexpr Columns columns() {
  Columns c{};
  int x = kLeft;
  const auto take = [&x](int width) {
    const Cell cell{x, width};
    x += width + kGap;
    return cell;
  };
  c.room = take(510);
  c.canale = take(450);
  c.manual = take(2 * 270 + kSmallButton);  // "B", "S" and "F"
  c.line1 = take(kLineWidth);
  c.sistema = take(2100);
  c.mex = take(kSmallButton);
  c.line2 = take(kLineWidth);
  c.gain = take(600);
  c.send = take(540);
  c.line3 = take(kLineWidth);
  c.valoretick = take(690);
  c.contratt = take(600);
  c.buyy = take(kSmallButton);
  c.price = take(750);
  c.selll = take(kSmallButton);
  c.tickstop = take(750);
  c.exit = take(kSmallButton);
  c.target = take(750);
  c.key = take(510);
  c.right = x - kGap;
  return c;
}
constexpr Columns kColumns = columns();

constexpr int kPanelLeft = kColumns.right + 120;
constexpr int kPanelWidth = 3900;
constexpr int kWidth = kPanelLeft + kPanelWidth + 120;

// The colour of an active window's title bar, the banner's.
constexpr Colour kActiveTitleBar{0, 0, 128};
constexpr Colour kWhite{255, 255, 255};

int rowTop(int n) { return kRowsTop + (n - 1) * kRowPitch; }

QString twoDigitRow(int n) { return QStringLiteral("%1").arg(n, 2, 10, QChar(u'0')); }

}  // namespace

Invio::Invio(Services& services, QWidget* parent) : QWidget(parent), services_(services) {
  setWindowTitle(QString::fromUtf8(kCaption));
  ui::useWindowFont(this);
  setAttribute(Qt::WA_DeleteOnClose);
  resize(ui::twips(kWidth), ui::twips(kHeight));
  buildControls();
  connectHandlers();
}

Invio::~Invio() = default;

void Invio::buildControls() {
  auto button = [this](const QString& caption, int left, int width) {
    return placedTwips<QPushButton>(this, left, kButtonsTop, width, kButtonHeight, caption);
  };
  auto vline = [this](const Cell& cell) {
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    placeTwips(line, cell.left, kHeadTop, cell.width, kRowsBottom - kHeadTop);
    return line;
  };

  Text3 = placedTwips<QLineEdit>(this, kLeft, kBannerTop, kWidth - 2 * kLeft, kBannerHeight,
                                 QStringLiteral("Vendolin - Invio segnali online in manuale "));
  Text3->setReadOnly(true);
  ui::setOwnFont(Text3, 12, true);
  ui::setForeColour(Text3, kWhite);
  ui::setBackColour(Text3, kActiveTitleBar);

  // ---- Column titles and the rows ----
  const struct {
    const char* title;
    Cell from;
    Cell to;
  } titles[] = {
      {"Room", kColumns.room, kColumns.room},
      {"Can", kColumns.canale, kColumns.canale},
      {"Manuale", kColumns.manual, kColumns.manual},
      {"Messaggio", kColumns.sistema, kColumns.mex},
      {"Gain Tick", kColumns.gain, kColumns.send},
      {"Val Tick", kColumns.valoretick, kColumns.valoretick},
      {"Contratti", kColumns.contratt, kColumns.buyy},
      {"Prezzo in", kColumns.price, kColumns.selll},
      {"Stop (punti)", kColumns.tickstop, kColumns.exit},
      {"Target", kColumns.target, kColumns.target},
      {"Key", kColumns.key, kColumns.key},
  };
  static_assert(std::size(titles) == std::tuple_size_v<decltype(headings)>);
  for (std::size_t i = 0; i < std::size(titles); ++i)
    headings[i] = placedTwips<QLabel>(this, titles[i].from.left, kHeadTop,
                                      titles[i].to.left + titles[i].to.width - titles[i].from.left,
                                      kHeadHeight, QString::fromLatin1(titles[i].title));
  for (int n = 1; n <= kInvioRows; ++n) buildRow(n);
  Line1 = vline(kColumns.line1);
  Line2 = vline(kColumns.line2);
  Line3 = vline(kColumns.line3);

  Command3 = button(QStringLiteral("Load config."), kLeft, 1500);
  Command4 = button(QStringLiteral("Salva config."), kLeft + 1620, 1500);
  Command1 = button(QStringLiteral("help"), kLeft + 3240, 900);
  Command2 = button(QStringLiteral("Cancella Segnali"), kLeft + 4260, 1800);

  // ---- Settings, preview and list ----
  esegui = placedTwips<QCheckBox>(this, kPanelLeft, kHeadTop, 3300, 285,
                                  QStringLiteral("Esecuzione automatica su Jtrader"));
  conferma = placedTwips<QCheckBox>(this, kPanelLeft, kHeadTop + 345, 1500, 285,
                                    QStringLiteral("Conferma"));
  conferma->setChecked(true);
  Image1 = placedTwips<QLabel>(this, kPanelLeft + kPanelWidth - 330, kHeadTop + 300, 330, 330);
  Image1->setPixmap(ui::idlePicture());
  Image2 = placedTwips<QLabel>(this, kPanelLeft + kPanelWidth - 330, kHeadTop + 300, 330, 330);
  Image2->setPixmap(ui::busyPicture());
  Image2->setVisible(false);
  Text1 = placedTwips<QLineEdit>(this, kPanelLeft, kHeadTop + 750, kPanelWidth, 285,
                                 QStringLiteral("Text1"));
  Text1->setReadOnly(true);
  Label1 = placedTwips<QLabel>(this, kPanelLeft, kHeadTop + 1110, 2000, 255,
                               QStringLiteral("Storico Segnali"));
  List1 = placedTwips<QListWidget>(this, kPanelLeft, kHeadTop + 1395, kPanelWidth,
                                   kRowsBottom - (kHeadTop + 1395));
  // What goes wrong with settings.ini is told on the board too.
  services_.addSettingsBoard(this, [this](const QString& line) { List1->addItem(line); });

  // ---- Hidden controls ----
  piattaforma = placedTwips<QComboBox>(this, kPanelLeft, kButtonsTop, 1500, 315);
  piattaforma->setEditable(true);
  piattaforma->setInsertPolicy(QComboBox::NoInsert);
  piattaforma->setEditText(QString::fromLatin1(kPlatform));
  piattaforma->setVisible(false);
  posprec = placedTwips<QLineEdit>(this, kPanelLeft + 1620, kButtonsTop, 600, 285);
  posprec->setVisible(false);
  const char* const labels[] = {"Conferma ordine", "OraFine", "Pezzi",
                                "Pos Prec",        "Simb TS", "Posizione"};
  for (std::size_t i = 0; i < hiddenLabels.size(); ++i) {
    hiddenLabels[i] = placedTwips<QLabel>(this, kPanelLeft, kButtonsTop, 1500, 255,
                                          QString::fromLatin1(labels[i]));
    hiddenLabels[i]->setVisible(false);
  }
  database =
      placedTwips<QLineEdit>(this, kLeft, kHeight + 60, 4500, 285,
                             QStringLiteral("C:\\Programmi\\Omega Research\\MyWork\\alerts11.mdb"));
  Inet1 = new Inet(services_, this);
}

void Invio::buildRow(int n) {
  const int top = rowTop(n);
  auto box = [this, top](const Cell& cell, const QString& text = {}) {
    auto* e = placedTwips<QLineEdit>(this, cell.left, top, cell.width, kRowHeight, text);
    // Every row box's text ends up in a record: the configuration or a published line.
    ui::useAsSavedBox(e);
    return e;
  };
  auto button = [this, top](const Cell& cell, const QString& caption, const QString& tip = {}) {
    auto* b = placedTwips<QPushButton>(this, cell.left, top, cell.width, kRowHeight, caption);
    if (!tip.isEmpty()) b->setToolTip(tip);
    return b;
  };
  auto hiddenBox = [&box](const QString& text = {}) {
    QLineEdit* e = box(kColumns.room, text);
    e->setVisible(false);
    return e;
  };
  const bool first = n == 1;
  const QString flatTip = QStringLiteral("Invia \"Posizione attuale Flat\"");
  const QString buyTip = QStringLiteral("Invia \"BUY\"");
  const QString sellTip = QStringLiteral("Invia \"SELL\"");
  const auto manual = [&](int i) { return Cell{kColumns.manual.left + i * 270, kSmallButton}; };

  VUQbox[n] = box(kColumns.room, QStringLiteral("10"));
  canale[n] = box(kColumns.canale, twoDigitRow(n));
  canale[n]->setAlignment(Qt::AlignRight);
  compra[n] = button(manual(0), QStringLiteral("B"), first ? buyTip : QString());
  vendi[n] = button(manual(1), QStringLiteral("S"), first ? sellTip : QString());
  Flat[n] = button(manual(2), QStringLiteral("F"), first ? flatTip : QString());
  sistema[n] = box(kColumns.sistema);
  Mex[n] = button(kColumns.mex, QStringLiteral("M"), QStringLiteral("Invia messaggio "));
  gain[n] = box(kColumns.gain);
  Send[n] = button(kColumns.send, QStringLiteral("Send"));
  valoretick[n] = box(kColumns.valoretick);
  contratt[n] = box(kColumns.contratt);
  buyy[n] = button(kColumns.buyy, QStringLiteral("B"), buyTip);
  price[n] = box(kColumns.price);
  selll[n] = button(kColumns.selll, QStringLiteral("S"), sellTip);
  tickstop[n] = box(kColumns.tickstop);
  exit[n] = button(kColumns.exit, QStringLiteral("E"), flatTip);
  target[n] = box(kColumns.target);
  Text1a[n] = box(kColumns.key);
  Text1a[n]->setVisible(n <= 13);

  LONGG[n] =
      button(manual(0), QStringLiteral("L"), QStringLiteral("Invia \"Posizione attuale Long\""));
  LONGG[n]->setVisible(false);
  SHORT[n] = button(manual(1), QStringLiteral("S"),
                    first ? QStringLiteral("Invia \"Posizione attuale Short\"") : QString());
  SHORT[n]->setVisible(false);
  pos[n] = hiddenBox();
  ora[n] = hiddenBox(QStringLiteral("22.30"));
  posizioneprecedente[n] = hiddenBox();
  pezzi[n] = hiddenBox();
  Text2a[n] = hiddenBox();
  simbolotol[n] = hiddenBox(n <= 3 ? QStringLiteral("F%1").arg(n + 1) : QString());
}

void Invio::connectHandlers() {
  for (int n = 1; n <= kInvioRows; ++n) {
    // Every change of the text, typed or set by the window, shows its preview.
    const std::pair<QLineEdit*, PreviewBox> previewed[] = {
        {contratt[n], PreviewBox::Contratt},     {gain[n], PreviewBox::Gain},
        {valoretick[n], PreviewBox::Valoretick}, {price[n], PreviewBox::Price},
        {tickstop[n], PreviewBox::Tickstop},     {target[n], PreviewBox::Target}};
    for (const auto& p : previewed) {
      const PreviewBox box = p.second;
      connect(p.first, &QLineEdit::textChanged, this, [this, n, box] { preview(n, box); });
    }
  }
  // The row buttons that publish a manual line, each with its row; "Send" the performance.
  const std::pair<RowControls<QPushButton> Invio::*, PressButton> pressed[] = {
      {&Invio::buyy, PressButton::buyy},   {&Invio::selll, PressButton::selll},
      {&Invio::exit, PressButton::exit},   {&Invio::compra, PressButton::compra},
      {&Invio::vendi, PressButton::vendi}, {&Invio::Flat, PressButton::Flat},
      {&Invio::LONGG, PressButton::LONGG}, {&Invio::SHORT, PressButton::SHORT},
      {&Invio::Mex, PressButton::Mex}};
  for (int n = 1; n <= kInvioRows; ++n) {
    for (const auto& [buttons, button] : pressed)
      connect((this->*buttons)[n], &QPushButton::clicked, this,
              [this, n, button = button] { press(button, n); });
    connect(Send[n], &QPushButton::clicked, this, [this, n] { Send_Click(n); });
  }
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
  connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
}

void Invio::Form_Load() {
  percorso = QString::fromLatin1(kPercorso);
  tol = piattaforma->currentText();
  database1 =
      readFirstField(services_.paths.toLocal(QString::fromLatin1(tsservers::kAlertsPathFile)))
          .value_or(QString());
  numerosimboli = kInvioRows;
  // Each row keeps the room it was saved with, as "Load config." leaves it.
  readConfiguration();
  for (int n = 1; n <= kInvioRows; ++n) canale[n]->setText(twoDigitRow(n));
  piattaforma->addItem(QString::fromLatin1(kPlatform));
  piattaforma->setEditText(QString::fromLatin1(kPlatform));
  data = dateText(services_.clock->now().date());
}

void Invio::readConfiguration() {
  // A missing or unreadable file reads as an empty one: every box it fills is emptied.
  RecordReader reader =
      RecordReader::open(services_.paths.toLocal(QString::fromLatin1(kInvioConfigPath)))
          .value_or(RecordReader(QString()));
  const StoredInvioConfig stored = readInvioConfig(reader);
  for (int n = 1; n <= kInvioRows; ++n) {
    const StoredInvioRow& r = stored[n];
    const std::pair<QLineEdit*, const std::optional<QString>*> fields[] = {
        {VUQbox[n], &r.room},       {canale[n], &r.canale}, {valoretick[n], &r.valoretick},
        {contratt[n], &r.contratt}, {price[n], &r.price},   {tickstop[n], &r.tickstop}};
    for (const auto& [edit, field] : fields) edit->setText(field->value_or(QString()));
  }
}

InvioConfigValues Invio::currentConfig() const {
  InvioConfigValues v;
  for (int n = 1; n <= kInvioRows; ++n)
    v[n] = {VUQbox[n]->text(),   canale[n]->text(), valoretick[n]->text(),
            contratt[n]->text(), price[n]->text(),  tickstop[n]->text()};
  return v;
}

void Invio::Command1_Click() { notifications::openVendorPage(services_, QString::fromLatin1(kHelpPage)); }

void Invio::Command2_Click() { List1->clear(); }

void Invio::Command3_Click() { readConfiguration(); }

bool Invio::Command4_Click() {
  return saveConfigurationOrTell(services_, invioConfigRecords(currentConfig()),
                                 QString::fromLatin1(kInvioConfigPath));
}

InvioRowTexts Invio::rowTexts(int n) const {
  return {canale[n]->text(),     Text1a[n]->text(),   gain[n]->text(),
          valoretick[n]->text(), contratt[n]->text(), price[n]->text(),
          tickstop[n]->text(),   target[n]->text(),   sistema[n]->text()};
}

void Invio::preview(int n, PreviewBox box) {
  const QDateTime now = services_.clock->now();
  data = dateText(now.date());
  vuq = VUQbox[n];
  simbolo = Text1a[n]->text();
  Text1->setText(previewText(box, rowTexts(n), data, timeText(now.time())));
  Text1->setCursorPosition(0);  // the text's head (channel, date) in sight
}

void Invio::gestorevuoto() {}

void Invio::avvisopiattaforma() {
  services_.sound->beep();
  if (piattaforma->currentText() == u"Scegli la piattaforma di Trading")
    services_.dialogs->message(
        QStringLiteral("Attenzione. Per attivare questa funzione è necessario aver predisposto "
                       "la piattaforma di trading"));
}

}  // namespace vendolin::publisher
