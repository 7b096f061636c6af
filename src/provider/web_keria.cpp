#include "provider/web_keria.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <filesystem>
#include <system_error>

#include "common/colours.h"
#include "common/textrecord.h"
#include "common/textvalue.h"
#include "notifications/news.h"
#include "platform/ddelink.h"
#include "platform/inet.h"
#include "platform/services.h"
#include "notifications/smssender.h"
#include "ui/controls.h"
#include "ui/savedbox.h"

namespace vendolin::provider {

using ui::placeTwips;
using ui::setBackColour;

namespace {

// Columns of a channel row: left edge and width in twips.
struct Column {
  int left;
  int width;
};
constexpr Column kTestButtons[5] = {{60, 255}, {315, 255}, {570, 255}, {825, 255}, {1080, 255}};
// The check columns are wide enough for their header captions ("Ric", "Exe").
constexpr Column kCheck1{1380, 345};
constexpr Column kCheck2{1740, 345};
constexpr Column kCanale{2100, 375};
constexpr Column kPezzi{2490, 495};
constexpr Column kSimbolo{3000, 2220};
constexpr Column kButtonE{5235, 255};
constexpr Column kText10{5505, 3900};
constexpr Column kButtonH{9420, 255};
constexpr Column kRiga{9690, 495};
constexpr Column kPosiz{10200, 615};
constexpr Column kTime{10830, 975};
constexpr Column kCarico{11820, 855};
constexpr Column kLast{12690, 1095};
constexpr Column kOpenPL{13800, 1095};
// "<<" (15135 wide) ends the window after "Open P&L"; the opening width (18270) after "Risk".
constexpr Column kAttiv{15150, 735};
constexpr Column kUscita{15900, 735};
constexpr Column kCheck3{16650, 255};
constexpr Column kOraFine{16920, 750};
constexpr Column kRisk{17685, 555};
constexpr Column kVita{18300, 735};

constexpr int kRowHeight = 315;
constexpr int kHeaderTop = 900;

// Rows 1 to 5 under the header; rows 6 to 8 below the bottom panel, out of sight until the
// window is made taller than its opening height (4605).
int rowTop(int n) { return n <= 5 ? 1230 + 360 * (n - 1) : 4680 + 360 * (n - 6); }

const QString kPlatforms[] = {QStringLiteral("Jtrader"),         QStringLiteral("Jtrainer"),
                              QStringLiteral("Strategy Runner"), QStringLiteral("GlobalFX"),
                              QStringLiteral("FXRefco"),         QStringLiteral("QuickTrade"),
                              QStringLiteral("SellaExtreme"),    QStringLiteral("RealTick"),
                              QStringLiteral("PowerDesk"),       QStringLiteral("T3")};

// The configuration file as it stands; a missing file reads as an empty one.
RecordReader configReader(const Services& services) {
  return RecordReader::open(services.paths.toLocal(QString::fromLatin1(kConfigPath)))
      .value_or(RecordReader(QString()));
}

}  // namespace

Web_keria::Web_keria(Services& services, QWidget* parent)
    : QWidget(parent),
      services_(services),
      Inet1_(std::make_unique<Inet>(services)),
      Inet3_(std::make_unique<Inet>(services)),
      Inet4_(std::make_unique<Inet>(services)),
      news_(std::make_unique<notifications::NewsRoutine>(services, *Inet4_)) {
  setWindowTitle(QString::fromUtf8(kCaption));
  ui::useWindowFont(this);
  setAttribute(Qt::WA_DeleteOnClose);
  resize(ui::twips(kOpeningWidth), ui::twips(kOpeningHeight));
  buildControls();
  connectHandlers();
  // The runner outlives the window in an order that goes on after it: it keeps the services
  // and the pace, never the window.
  padRunner_ = [&services, speed = padSpeed_](PadOperation op, const OrderInputs& inputs,
                                              DriverDone done) {
    runMinipad(services, op, inputs, *speed, std::move(done));
  };
}

Web_keria::~Web_keria() = default;

void Web_keria::buildControls() {
  auto label = [this](const QString& text, int left, int top, int width, int height = 255) {
    auto* l = new QLabel(text, this);
    placeTwips(l, left, top, width, height);
    return l;
  };
  auto box = [this](const QString& text, Column c, int top, bool visible = true) {
    auto* e = new QLineEdit(text, this);
    placeTwips(e, c.left, top, c.width, kRowHeight);
    e->setVisible(visible);
    return e;
  };
  auto hidden = [this](const QString& text = QString()) {
    auto* e = new QLineEdit(text, this);
    e->setVisible(false);
    return e;
  };
  auto check = [this](Column c, int top, bool visible = true) {
    auto* b = new QCheckBox(this);
    placeTwips(b, c.left, top, c.width, kRowHeight);
    b->setVisible(visible);
    return b;
  };
  auto button = [this](const QString& caption, int left, int top, int width, int height) {
    auto* b = new QPushButton(caption, this);
    placeTwips(b, left, top, width, height);
    return b;
  };

  // ---- Top band ----
  label(QStringLiteral("Piattaforma di trading"), 60, 90, 1900);
  piattaforma = new QComboBox(this);
  placeTwips(piattaforma, 1980, 60, 1950, 315);
  piattaforma->setEditable(true);
  piattaforma->setEditText(QStringLiteral("Strategy Runner"));
  piattaforma->setEnabled(false);
  piattaforma->setToolTip(
      QStringLiteral("Selezionare la piattaforma di trading con cui si opera."));
  label(QStringLiteral("Account Strategy Runner"), 4020, 90, 2100);
  account = new QLineEdit(this);
  placeTwips(account, 6150, 60, 1200, 285);

  conferma = new QCheckBox(this);
  placeTwips(conferma, 7400, 60, 255, 285);
  conferma->setChecked(true);
  conferma->setToolTip(
      QStringLiteral("Se attivato richiede la conferma prima dell'esecuzione dell'ordine"));
  Command24 = button(QStringLiteral("Conferma ordine"), 7655, 60, 1700, 285);
  Command24->setToolTip(
      QStringLiteral("Se attivato (verde) richiede la conferma prima dell'esecuzione dell'ordine"));
  setBackColour(Command24, colour::kLightGreen);

  Check4 = new QCheckBox(this);
  placeTwips(Check4, 9420, 60, 255, 285);
  Check4->setChecked(true);
  Check4->setToolTip(
      QStringLiteral("Se attivato emette allarme sonoro alla ricezione di un nuovo segnale. "));
  Command25 = button(QStringLiteral("Allarmi sonori"), 9675, 60, 1500, 285);
  Command25->setToolTip(QStringLiteral(
      "Se attivato (verde) emette allarme sonoro alla ricezione di un nuovo segnale."));
  setBackColour(Command25, colour::kLightGreen);

  Command4 = button(QStringLiteral("Salva Configurazione"), 60, 420, 2000, 375);
  Command4->setToolTip(QStringLiteral("Salva le impostazione correnti."));
  Command7 = button(QStringLiteral("Configurazione di default"), 2100, 420, 2300, 375);
  Command7->setToolTip(QStringLiteral("Carica la configurazione di default."));
  Command10 = button(QStringLiteral("Coordinate"), 4450, 420, 1200, 375);
  Command10->setToolTip(QStringLiteral(
      "Questo file contiene le coordinate per il controllo dei movimenti del mouse durante "
      "l'esecuzione automatica.Le coordinate di default sono valide per il Tema Windows Classico "
      "(per impostarlo : Pannello di controllo-schermo- temi - Windows classico)"));
  Command29 = button(QStringLiteral(">>"), 5700, 420, 450, 375);
  Command30 = button(QStringLiteral("<<"), 6200, 420, 450, 375);
  Command14 = button(QStringLiteral("Carica Configurazione"), 6700, 420, 1800, 375);
  Command14->setVisible(false);
  Command2 = button(QStringLiteral("Reset"), 8550, 420, 900, 375);
  Command2->setVisible(false);

  label(QStringLiteral("Valori da foglio excel"), kRiga.left, 600,
        kOpenPL.left + kOpenPL.width - kRiga.left)
      ->setAlignment(Qt::AlignCenter);
  label(QStringLiteral("Trailing stop"), kAttiv.left, 600,
        kCheck3.left + kCheck3.width - kAttiv.left)
      ->setAlignment(Qt::AlignCenter);
  label(QStringLiteral("Limiti"), kOraFine.left, 600, kRisk.left + kRisk.width - kOraFine.left)
      ->setAlignment(Qt::AlignCenter);

  // ---- Header line ----
  QLabel* test = label(QStringLiteral("Test"), 60, kHeaderTop, 1275);
  test->setToolTip(QStringLiteral(
      "Con i pulsanti sottostanti è possibile eseguire il test della corretta configurazione delle "
      "finestre di Strategy Runner."));
  label(QStringLiteral("Ric"), kCheck1.left, kHeaderTop, kCheck1.width);
  label(QStringLiteral("Exe"), kCheck2.left, kHeaderTop, kCheck2.width);
  label(QStringLiteral("Ch"), kCanale.left, kHeaderTop, kCanale.width);
  label(QStringLiteral("Pezzi"), kPezzi.left, kHeaderTop, kPezzi.width);
  label(QStringLiteral("Simbolo"), kSimbolo.left, kHeaderTop, kSimbolo.width);
  Command8 =
      button(QStringLiteral("Refresh Segnali"), kText10.left, kHeaderTop - 30, kText10.width, 300);
  Command8->setToolTip(
      QStringLiteral("Riscarica manualmente gli ultimi segnali per ciascun canale."));
  label(QStringLiteral("Riga"), kRiga.left, kHeaderTop, kRiga.width);
  label(QStringLiteral("Posiz"), kPosiz.left, kHeaderTop, kPosiz.width);
  label(QStringLiteral("Time"), kTime.left, kHeaderTop, kTime.width);
  label(QStringLiteral("Carico"), kCarico.left, kHeaderTop, kCarico.width);
  label(QStringLiteral("Last"), kLast.left, kHeaderTop, kLast.width);
  label(QStringLiteral("Open P&L"), kOpenPL.left, kHeaderTop, kOpenPL.width);
  label(QStringLiteral("Attiv. (€)"), kAttiv.left, kHeaderTop, kAttiv.width);
  // The armed box's column has no caption: "Uscita (€)" takes its room too.
  label(QStringLiteral("Uscita (€)"), kUscita.left, kHeaderTop,
        kCheck3.left + kCheck3.width - kUscita.left);
  label(QStringLiteral("Ora fine"), kOraFine.left, kHeaderTop, kOraFine.width);
  label(QStringLiteral("Risk"), kRisk.left, kHeaderTop, kRisk.width);
  label(QStringLiteral("Vita segnale"), kVita.left, kHeaderTop, kVita.width + 300);

  // ---- Channel rows ----
  const QString testCaptions[5] = {QStringLiteral("B"), QStringLiteral("S"), QStringLiteral("C"),
                                   QStringLiteral("T"), QStringLiteral("A")};
  for (int n = 1; n <= kRows; ++n) {
    const bool shown = n <= kChannels;
    const int top = shown ? rowTop(n) : 0;
    Check1[n] = check(kCheck1, top, shown);
    Check1[n]->setToolTip(QStringLiteral("Attivare per ricevere i segnali di questo canale"));
    Canale[n] = box(shown ? QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')) : QString(),
                    kCanale, top, shown);
    pezzi[n] = box(QString(), kPezzi, top, shown);
    simbolotol[n] = box(QString(), kSimbolo, top, shown);
    room[n] = hidden();
    posprec[n] = hidden(n == 1 ? QStringLiteral("posprec") : QString());
    segnaleprecedente[n] = hidden(QStringLiteral("Text1"));
    posiz[n] = hidden(QStringLiteral("Text1"));
    sendsms[n] = new QCheckBox(this);
    sendsms[n]->setVisible(false);
    Command3[n] = button(shown ? testCaptions[0] : QStringLiteral("L"), kTestButtons[0].left, top,
                         kTestButtons[0].width, kRowHeight);
    Command5[n] =
        button(testCaptions[1], kTestButtons[1].left, top, kTestButtons[1].width, kRowHeight);
    Command6[n] = button(QStringLiteral("F"), 0, 0, 255, kRowHeight);
    Command3[n]->setVisible(shown);
    Command5[n]->setVisible(shown);
    Command6[n]->setVisible(false);
  }
  for (int n = 1; n <= kChannels; ++n) {
    const int top = rowTop(n);
    Command9[n] =
        button(testCaptions[2], kTestButtons[2].left, top, kTestButtons[2].width, kRowHeight);
    Command23[n] =
        button(testCaptions[3], kTestButtons[3].left, top, kTestButtons[3].width, kRowHeight);
    Command27[n] =
        button(testCaptions[4], kTestButtons[4].left, top, kTestButtons[4].width, kRowHeight);
    Command13[n] = button(QStringLiteral("E"), kButtonE.left, top, kButtonE.width, kRowHeight);
    Text10[n] = box(QString(), kText10, top);
    historyPage[n] = button(QStringLiteral("H"), kButtonH.left, top, kButtonH.width, kRowHeight);
    historyPage[n]->setToolTip(
        QStringLiteral("Visualizza pagina web relativa allo storico dei segnali operativi."));
    Text1[n] = box(n == 1 ? QStringLiteral("Tx1") : QString(), kRiga, top);
    Text2[n] = box(n == 1 ? QStringLiteral("Text2") : QString(), kPosiz, top);
    Text2[n]->setReadOnly(n >= 2);
    orario[n] = box(QStringLiteral("Time"), kTime, top);
    Text3[n] = box(n == 1 ? QStringLiteral("Text3") : QString(), kCarico, top);
    Text3[n]->setReadOnly(true);
    Text3[n]->setToolTip(
        QStringLiteral("Riga e colonna del file excel AAA_SR che contiene l'utile/perdita "
                       "dell'operazione corrente."));
    Text11[n] = box(QStringLiteral("Text11"), kLast, top);
    Text11[n]->setReadOnly(true);
    Text7[n] = box(QStringLiteral("Text7"), kOpenPL, top);
    Text7[n]->setReadOnly(true);
    Text8[n] = box(QStringLiteral("Text8"), kAttiv, top);
    Text8[n]->setToolTip(QStringLiteral("Livello di attivazione del breakeven (€/contratto)"));
    Text9[n] = box(QStringLiteral("Text9"), kUscita, top);
    Text9[n]->setToolTip(
        QStringLiteral("Utile da salvaguardare nella posizione corrente dopo l'attivazione del "
                       "breakeven (€/contratto)"));
    Check3[n] = check(kCheck3, top);
    Check3[n]->setToolTip(QStringLiteral(
        "Viene attivato quando viene raggiunto il valore di breakeven (Floor). Può essere attivato "
        "anche manualmente."));
    Text12[n] = box(QStringLiteral("Text12"), kOraFine, top);
    Text13[n] = box(QStringLiteral("Text13"), kRisk, top);
    Text16[n] = box(QStringLiteral("Text16"), kVita, top);
    Check2[n] = check(kCheck2, top);
    Text14[n] = hidden(QStringLiteral("1440"));
    Text15[n] = hidden(QStringLiteral("Text15"));
    posvecchia[n] = hidden();
    Text17[n] = hidden(QStringLiteral("Text17"));
    Text18[n] = hidden(QStringLiteral("Text18"));
    delay[n] = hidden(QStringLiteral("0"));
    delay[n]->setEnabled(false);
  }
  // Tooltips carried by the first row only.
  Check2[1]->setToolTip(QStringLiteral("Abilita l'esecuzione dei segnali ricevuti"));
  Canale[1]->setToolTip(QStringLiteral("Canali di ricezione dei segnali operativi  (01-08)."));
  pezzi[1]->setToolTip(QStringLiteral("Numero di contratti da eseguire"));
  simbolotol[1]->setToolTip(QStringLiteral(
      "Inserire il titolo completo della finestra trading pad di Strategy Runner per il future "
      "corrispondente a ciascun canale."));
  Text10[1]->setToolTip(QStringLiteral("Segnali ricevuti."));
  Text1[1]->setToolTip(QStringLiteral(
      "Riga del file excel AAA_SR che contiene le informazioni sulla posizione corrente."));
  for (int n = 2; n <= kChannels; ++n)
    Text1[n]->setToolTip(
        QStringLiteral("Riga e colonna del file excel AAA_SR che contiene la posizione corrente."));
  Text2[1]->setToolTip(
      QStringLiteral("Posizione corrente rilevata dal file Excel AAA_SR.xls  (Strategy runner deve "
                     "essere Attivo)."));
  Text7[1]->setToolTip(QStringLiteral("Utile/perdita in € della posizione corrente."));
  Text12[1]->setToolTip(QStringLiteral(
      "Oratermine operatività (es: 2150). All'ora indicata vengono chiuse leoperazioni in corso e "
      "cancellati tutti gli ordini in attesa."));
  Text13[1]->setToolTip(
      QStringLiteral("Valore di rischio (in punti) oltre il quale un ordine è riteuto accettabile "
                     "(in caso contrario "
                     "il segnale viene rigettato da Vendolin."));
  Text16[1]->setToolTip(QStringLiteral(
      "Quando il segnale è attivo assume valori tra 0 e 14. In altre situazioni altri valori, non "
      "significativi  (anche negativi)."));
  Command13[1]->setToolTip(
      QStringLiteral("Esegue in manuale l'ultimo segnale ricevuto sul corrispondente canale."));
  Command3[1]->setToolTip(
      QStringLiteral("simula un'operazione di acquisto ma non esegue l'ultimo passo di invio "
                     "dell'ordine a mercato."));
  Command5[1]->setToolTip(
      QStringLiteral("simula un'operazione di vendita ma non esegue l'ultimo passo di invio "
                     "dell'ordine a mercato."));
  Command9[1]->setToolTip(QStringLiteral(
      "simula un'operazione di cancellazione degli ordini ma non esegue l'ultimo passo di invio "
      "dell'ordine a mercato."));
  Command23[1]->setToolTip(
      QStringLiteral("Simula un'operazione di trade out ma non esegue  l'ultimo passo di invio "
                     "dell'ordine a mercato."));

  // ---- Bottom panel ----
  speed3 = label(QStringLiteral("Velocità esec. (1-20)"), 60, 3100, 1800);
  speed3->setToolTip(
      QStringLiteral("Incrementando il valore di questa cella l'esecuzione dell'operazione "
                     "risulterà più veloce. In "
                     "caso di problmei di esecuzione  ridure la velocità."));
  speed2 = new QLineEdit(QStringLiteral("10"), this);
  placeTwips(speed2, 1860, 3070, 450, 285);
  Command1 = button(QStringLiteral("Cancella Board Segnali"), 60, 3500, 2250, 375);
  Command1->setToolTip(QStringLiteral("Cancella la board dei segnali"));
  List1 = ui::boardList(this);
  // What goes wrong with settings.ini is told on the board too.
  services_.addSettingsBoard(this, [this](const QString& line) { List1->addItem(line); });
  placeTwips(List1, 2400, 3060, 6900, 1000);
  List1->setSortingEnabled(true);
  List1->setToolTip(QStringLiteral("Lista dei segnali ricevuti dalla Trading Room di Vendolin."));

  Command11 = button(QStringLiteral("Connetti Excel"), 9400, 3060, 2700, 375);
  Command11->setToolTip(QStringLiteral(
      "Avvia la connessione DDE con STrategy runner per la rilevazione della posizione corrente "
      "(Strategy runner deve essere attivo). Attenzione:  Non funziona con Open Office."));
  Command28 = button(QStringLiteral("Attiva allarme connessione"), 9400, 3480, 2700, 375);
  setBackColour(Command28, colour::kSalmon);

  Text20 = new QLineEdit(
      QStringLiteral("Inserire email alla quale inviare l'alert di disconnessione."), this);
  placeTwips(Text20, 12200, 3060, 2850, 285);
  Check5 = new QCheckBox(QStringLiteral("Invio e-mail"), this);
  placeTwips(Check5, 15200, 3060, 1500, 285);
  label(QStringLiteral("iniziali(sec)"), 12200, 3480, 1050);
  Text21 = new QLineEdit(this);
  placeTwips(Text21, 13260, 3450, 450, 285);
  Text21->setToolTip(QStringLiteral(
      "Inserire il numero di secondi dall'ultima ricezione di dati da Excel,  dopo cui si desidera "
      "che l'allarme entri in azione."));
  label(QStringLiteral("rimanenti(sec)"), 13740, 3480, 1280);
  Text19 = new QLineEdit(this);
  placeTwips(Text19, 15030, 3450, 500, 285);
  Text19->setToolTip(QStringLiteral(
      "Timer che conteggia i secondi rimanenti prima dell'attivazione dell' Alert."));
  Command12 = button(QStringLiteral("Storico Segnali Ricevuti"), 12200, 3840, 2400, 330);
  Command12->setToolTip(QStringLiteral("Visualizza lo storico dei segnali ricevuti."));
  Command26 = button(QStringLiteral("Storico Ordini Eseguiti"), 14700, 3840, 2400, 330);

  // ---- Hidden window-wide controls ----
  Check7 = new QCheckBox(this);
  Check7->setVisible(false);
  Text6 = hidden(QStringLiteral("AAA_SR.xls"));
  Text4 = hidden(QStringLiteral("feed"));
  numero = hidden();
  inviasms = new QCheckBox(this);
  inviasms->setVisible(false);
  esegui = new QCheckBox(this);
  esegui->setVisible(false);
  chiusura = new QCheckBox(this);
  chiusura->setVisible(false);
  Check6 = new QCheckBox(this);
  Check6->setVisible(false);
  Text5 = hidden();

  Timer1 = new QTimer(this);
  Timer1->setInterval(3000);
  Timer2 = new QTimer(this);
  Timer2->setInterval(60000);
  Timer3 = new QTimer(this);
  Timer3->setInterval(5000);
}

void Web_keria::connectHandlers() {
  // Work reads every box as its typing left it once ended (Enter, or leaving the box): a tick
  // never takes a half-typed end time, quantity or risk. Kept before any handler of the boxes.
  for (QLineEdit* box : findChildren<QLineEdit*>()) ui::keepCommittedText(box);
  // Sheet columns of the feed boxes: position, load, open profit, last price, time.
  for (int n = 1; n <= kChannels; ++n) {
    const std::pair<QLineEdit*, int> boxes[5] = {
        {Text2[n], 17}, {Text3[n], 18}, {Text7[n], 20}, {Text11[n], 8}, {orario[n], 10}};
    for (int k = 0; k < 5; ++k) {
      FeedLink& f = feed_[n][k];
      f.box = boxes[k].first;
      f.column = boxes[k].second;
      f.link = std::make_unique<DdeTextLink>(*services_.dde, QString::fromLatin1(kPercorso));
      bindToText(*f.link, f.box);
    }
  }

  connect(Command4, &QPushButton::clicked, this, [this] { saveConfiguration(); });
  connect(Command7, &QPushButton::clicked, this, [this] { defaultconfig(); });
  connect(Command14, &QPushButton::clicked, this, [this] { caricaconfig(); });
  connect(Command1, &QPushButton::clicked, List1, &QListWidget::clear);
  connect(Command2, &QPushButton::clicked, Timer2, qOverload<>(&QTimer::start));
  connect(Command8, &QPushButton::clicked, this, [this] { refreshsegnali(); });
  connect(Command10, &QPushButton::clicked, this, [this] {
    openDocument(QStringLiteral("c:\\vendolin_keria\\srunner\\coordinate_minipad.txt"));
  });
  connect(Command29, &QPushButton::clicked, this,
          [this] { resize(ui::twips(kWideWidth), height()); });
  connect(Command30, &QPushButton::clicked, this,
          [this] { resize(ui::twips(kNarrowWidth), height()); });
  connect(Check4, &QCheckBox::toggled, this, [this] { recolourIndicator(Check4, Command25); });
  connect(conferma, &QCheckBox::toggled, this, [this] { recolourIndicator(conferma, Command24); });
  for (int n = 1; n <= kChannels; ++n) {
    // A sheet row, a position or an open profit typed takes effect once the typing ends.
    ui::onChangeOrTypingEnd(Text1[n], [this] { connetteDDE2(); });
    ui::onChangeOrTypingEnd(Text2[n], [this, n] { Text2_Change(n); });
    ui::onChangeOrTypingEnd(Text7[n], [this, n] { Text7_Change(n); });
  }
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1_Timer(); });
  connect(Timer3, &QTimer::timeout, this, [this] { Timer3_Timer(); });
  connect(Command11, &QPushButton::clicked, this, [this] { connettiExcel(); });
  connect(Command28, &QPushButton::clicked, this, [this] { Command28_Click(); });
  connect(Text19, &QLineEdit::textChanged, this, [this] {
    if (textValue(Text19->text()) > 0) setBackColour(Text19, colour::kLightGreen);
  });
  // The alarm delay restarts the countdown once it has been typed, never at each key.
  ui::onChangeOrTypingEnd(Text21, [this] { Text19->setText(Text21->text()); });
  for (int n = 1; n <= kChannels; ++n)
    ui::onChangeOrTypingEnd(orario[n], [this, n] { orario_Change(n); });
  connect(Command12, &QPushButton::clicked, this, [this] {
    openDocument(QStringLiteral("c:\\vendolin_keria\\vendolin_segnali_ricevuti.txt"));
  });
  connect(Command26, &QPushButton::clicked, this,
          [this] { openDocument(QString::fromLatin1(kExecutedHistory)); });
  connectManualControls();
  // The boxes saved in the configuration hold what a record can hold.
  ui::useAsSavedBox(speed2);
  ui::useAsSavedBox(piattaforma->lineEdit());
  ui::useAsSavedBox(numero);
  ui::useAsSavedBox(Text20);
  ui::useAsSavedBox(Text21);
  ui::useAsSavedBox(account);
  for (int n = 1; n <= kChannels; ++n) {
    for (QLineEdit* box : {Canale[n], simbolotol[n], pezzi[n], posprec[n], room[n], Text1[n],
                           Text8[n], Text9[n], Text12[n], Text13[n]})
      ui::useAsSavedBox(box);
  }
  // Timer2's tick, the hidden "esegui" box and a changed platform do nothing.
}

void Web_keria::recolourIndicator(QCheckBox* box, QPushButton* indicator) {
  setBackColour(indicator, box->isChecked() ? colour::kGreen : colour::kRed);
}

void Web_keria::openDocument(const QString& windowsPath, bool quietWhenMissing) {
  // What could not be opened is told, and the handler goes on.
  openOrTell(services_, windowsPath, {}, quietWhenMissing ? WhenMissing::Quiet : WhenMissing::Tell);
}

void Web_keria::Form_Load() {
  // A workbook that is not there is no news at start-up: the feed shows it.
  openDocument(QString::fromLatin1(kPercorso) + QString::fromLatin1(kFeedWorkbook), true);
  QCoreApplication::processEvents();
  Timer1->start();
  setBackColour(Command11, colour::kLightGreen);
  setBackColour(Text19, colour::kLightGreen);
  numerosimboli = 8;
  tol = piattaforma->currentText();
  scelta = QStringLiteral("6");

  RecordReader reader = configReader(services_);
  applyStoredConfig(readProviderConfig(reader), false);

  if (Text21->text().isEmpty()) Text21->setText(QStringLiteral("120"));
  Text19->setText(Text21->text());
  // The list is filled under the text the configuration gave; the box stays disabled.
  const QString platform = piattaforma->currentText();
  piattaforma->clear();
  for (const QString& p : kPlatforms) piattaforma->addItem(p);
  piattaforma->setEditText(platform);
}

void Web_keria::applyStoredConfig(const StoredProviderConfig& s, bool reload) {
  auto text = [](QLineEdit* e, const std::optional<QString>& f) {
    e->setText(f.value_or(QString()));
  };
  auto tick = [](QCheckBox* b, const std::optional<QString>& f) {
    if (const std::optional<bool> v = checkField(f)) b->setChecked(*v);
  };

  text(speed2, s.speed);
  const QString platform = s.platform.value_or(QString());
  piattaforma->setEditText(platform.isEmpty() ? QStringLiteral("Strategy Runner") : platform);
  if (reload) {
    if (s.third && !s.third->isEmpty()) tick(esegui, s.third);
  } else {
    esegui->setChecked(false);
  }
  tick(conferma, s.confirm);
  text(numero, s.numero);
  tick(inviasms, s.inviasms);
  for (int n = 1; n <= kChannels; ++n) {
    const auto& c = s.channels[n];
    tick(Check1[n], c.receive);
    text(Canale[n], c.canale);
    text(simbolotol[n], c.title);
    text(pezzi[n], c.pezzi);
    posprec[n]->setText(QStringLiteral("0"));
    text(room[n], c.room);
  }
  for (int n = 1; n <= kChannels; ++n) text(Text1[n], s.channels[n].row);
  text(speed2, s.speed18);
  for (int n = 1; n <= kChannels; ++n) text(Text8[n], s.channels[n].activation);
  for (int n = 1; n <= kChannels; ++n) text(Text9[n], s.channels[n].kept);
  for (int n = 1; n <= kChannels; ++n) text(Text12[n], s.channels[n].endTime);
  for (int n = 1; n <= kChannels; ++n) text(Text13[n], s.channels[n].risk);
  text(Text20, s.alertEmail);
  text(Text21, s.alarmDelay);
  if (!reload) {
    tick(Check5, s.emailBox);
    text(account, s.account);
  }
}

ProviderConfigValues Web_keria::currentConfig() const {
  ProviderConfigValues v;
  v.speed = speed2->text();
  v.platform = piattaforma->currentText();
  v.confirm = conferma->isChecked();
  v.numero = numero->text();
  v.inviasms = inviasms->isChecked();
  for (int n = 1; n <= kChannels; ++n) {
    auto& c = v.channels[n];
    c.receive = Check1[n]->isChecked();
    c.canale = Canale[n]->text();
    c.title = simbolotol[n]->text();
    c.pezzi = pezzi[n]->text();
    c.posprec = posprec[n]->text();
    c.room = room[n]->text();
    c.row = Text1[n]->text();
    c.activation = Text8[n]->text();
    c.kept = Text9[n]->text();
    // The "2359" of a fired end-of-day rule stands for the day only: the end time it replaced
    // is the one saved.
    c.endTime =
        endOfDay_[n] && Text12[n]->text() == u"2359" ? endOfDay_[n]->endTime : Text12[n]->text();
    c.risk = Text13[n]->text();
  }
  v.alertEmail = Text20->text();
  v.alarmDelay = Text21->text();
  v.emailBox = Check5->isChecked();
  v.account = account->text();
  return v;
}

bool Web_keria::saveConfiguration() {
  return saveConfigurationOrTell(services_, providerConfigRecords(currentConfig()),
                                 QString::fromLatin1(kConfigPath));
}

void Web_keria::defaultconfig() {
  notifications::useVendorFtp(services_, *Inet3_);
  const QString remote = u'/' +
                         services_.settings.value(QString::fromLatin1(setting::kVendorTopFolder)) +
                         QStringLiteral("/mdb-database/_vendolin/vendolin_cfg_web2.txt");
  // The download lands beside the configuration file and replaces it only when a whole
  // configuration arrived; otherwise the file and the window stay as they were.
  const QString incoming = QString::fromLatin1(kConfigPath) + QStringLiteral(".download");
  const QString incomingLocal = services_.paths.forWriting(incoming);
  QFile::remove(incomingLocal);
  QPointer<Web_keria> self(this);
  if (!Inet3_->Execute(Inet3_->URL(), QStringLiteral("get  ") + remote + u' ' + incoming)) return;
  if (!Inet3_->waitWhileExecuting() || !self) return;
  if (!Inet3_->succeeded() || !isWholeProviderConfig(incomingLocal)) {
    QFile::remove(incomingLocal);
    return;
  }
  const QString local = services_.paths.forWriting(QString::fromLatin1(kConfigPath));
  // Renamed over the old file in one step: no moment without a configuration file.
  std::error_code failure;
  std::filesystem::rename(QFile::encodeName(incomingLocal).toStdString(),
                          QFile::encodeName(local).toStdString(), failure);
  if (failure) return;
  std::optional<RecordReader> reader = RecordReader::open(local);
  if (reader) applyStoredConfig(readProviderConfig(*reader), false);
}

void Web_keria::news() {
  QPointer<Web_keria> self(this);
  Timer1->stop();
  const notifications::NewsRoutine::Outcome o = news_->run();
  if (!self || !o.ran) return;
  Text5->setText(o.current);
  resumePolling();
}

void Web_keria::caricaconfig() {
  RecordReader reader = configReader(services_);
  applyStoredConfig(readProviderConfig(reader, 52), true);
}

void Web_keria::connetteDDE2() {
  const QString topic = QStringLiteral("Excel|[") + Text6->text() + u']' + Text4->text();
  for (int n = 1; n <= numerosimboli && n <= kChannels; ++n) {
    // Setting the row relinks the whole table from its change handler; the result is the same.
    if (Text1[n]->text().isEmpty()) Text1[n]->setText(QStringLiteral("50"));
    for (FeedLink& f : feed_[n]) f.link->setMode(LinkMode::None);
    for (FeedLink& f : feed_[n]) {
      f.link->setTopic(topic);
      f.link->setItem(QStringLiteral("R%1C%2").arg(Text1[n]->text()).arg(f.column));
      // A link that cannot be made (no workbook, a row that is not a number) is skipped.
      f.link->setMode(LinkMode::Automatic);
    }
  }
}

void Web_keria::refreshsegnali() {
  flag = 0;
  ++refreshes_;
  for (int n = 1; n <= kChannels; ++n) {
    segnaleprecedente[n]->setText(QString());
    Text14[n]->setText(QStringLiteral("1440"));
  }
  const QString history = services_.paths.forWriting(QString::fromLatin1(kExecutedHistory));
  if (!appendRecord({Field::text(QStringLiteral(" "))}, history)) return;
  appendRecord({Field::text(QStringLiteral("Refresh Segnali"))}, history);
}

void Web_keria::SMS() { writeSms(notifications::kSmsWebKeria); }

void Web_keria::smsdacasella() { writeSms(notifications::kSmsdacasellaWebKeria); }

void Web_keria::writeSms(const notifications::SmsProfile& profile) {
  const QPointer<Web_keria> self(this);
  const notifications::SmsOutcome out =
      notifications::runSms(services_, profile, nullptr, Mex, numero->text());
  if (!self) return;
  if (out.sent && profile.keepsRecord) ultimosms = out.record;
  if (!out.boardLine.isEmpty()) List1->addItem(out.boardLine);
}

}  // namespace vendolin::provider
