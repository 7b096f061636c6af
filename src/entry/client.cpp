#include "entry/client.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPalette>
#include <QPointer>

#include "common/colours.h"
#include "entry/updates.h"
#include "notifications/news.h"
#include "platform/inet.h"
#include "platform/services.h"
#include "ui/controls.h"
#include "ui/windowopener.h"

namespace vendolin::entry {

using ui::placeTwips;

namespace {

// The window's inside, in twips; the hidden controls lie beyond its right edge.
constexpr int kWidth = 4200;
constexpr int kHeight = 5400;
constexpr int kHiddenLeft = 4500;

constexpr Colour kWhite{255, 255, 255};

QString setting(const Services& s, const char* key) {
  return s.settings.value(QString::fromLatin1(key));
}

QFrame* line(QWidget* parent, QFrame::Shape shape, int left, int top, int width, int height) {
  auto* l = new QFrame(parent);
  l->setFrameShape(shape);
  l->setFrameShadow(QFrame::Plain);
  placeTwips(l, left, top, width, height);
  return l;
}

QPushButton* newButton(QWidget* parent, const char* name, const QString& caption, int left, int top,
                       int width) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QString::fromLatin1(name));
  placeTwips(b, left, top, width, 495);
  return b;
}

QGroupBox* frame(QWidget* parent, const QString& caption, int left, int top, int width,
                 int height) {
  auto* f = new QGroupBox(caption, parent);
  placeTwips(f, left, top, width, height);
  return f;
}

QLabel* label(QWidget* parent, const QString& caption, int left, int top, int width) {
  auto* l = new QLabel(caption, parent);
  placeTwips(l, left, top, width, 255);
  return l;
}

}  // namespace

QString launcherCaption(const QString& webAddress, const QString& email, const QString& telephone) {
  const QString caption = notifications::contactLine({webAddress, email, telephone});
  return caption.isEmpty() ? QString::fromLatin1(Client::kTitle) : caption;
}

QString contactDetails(const QString& email, const QString& telephone) {
  return notifications::contactLine({email, telephone});
}

Client::Client(Services& services, ui::WindowOpener& windows, QWidget* parent)
    : QWidget(parent),
      services_(services),
      windows_(windows),
      Inet1_(std::make_unique<Inet>(services)),
      news_(std::make_unique<notifications::NewsRoutine>(services, *Inet1_, notifications::kKeriaNews)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(launcherCaption(setting(services_, setting::kVendorWebAddress),
                                 setting(services_, setting::kVendorContactEmail),
                                 setting(services_, setting::kVendorContactTelephone)));
  ui::useWindowFont(this, 9.75);
  // The background of the system's menus.
  QPalette p = palette();
  p.setColor(QPalette::Window, QApplication::palette("QMenu").color(QPalette::Window));
  setPalette(p);
  setAutoFillBackground(true);
  resize(ui::twips(kWidth), ui::twips(kHeight));
  move(ui::twips(1200), ui::twips(900));
  buildShown();
  buildHidden();

  Timer1 = new QTimer(this);
  Timer1->setInterval(65000);
  connect(Timer1, &QTimer::timeout, this, [this] { news(); });
  connect(Command18, &QPushButton::clicked, this,
          [this] { notifications::openVendorPage(services_, QStringLiteral("/help/keria/vendolin_keria.htm")); });
  connect(Command11, &QPushButton::clicked, this, [this] { updatemanu(services_); });
  connect(Command10, &QPushButton::clicked, this, [this] { Command10_Click(); });
}

Client::~Client() = default;

void Client::buildShown() {
  const QString web = setting(services_, setting::kVendorWebAddress);

  Text3 = new QLineEdit(QString::fromLatin1(kTitle), this);
  placeTwips(Text3, 180, 180, 3840, 555);
  Text3->setReadOnly(true);
  Text3->setAlignment(Qt::AlignCenter);
  ui::setOwnFont(Text3, 13.5, true);
  ui::setForeColour(Text3, kWhite);
  ui::setBackColour(Text3, colour::kDesktop);

  Frame4 = frame(this, QStringLiteral("Trading Room"), 180, 855, 3840, 1035);
  Command13 = newButton(Frame4, "Command13", QStringLiteral("Ricezione Segnali"), 240, 330, 3360);
  ui::setBackColour(Command13, colour::kLightBlue);
  ui::setOwnFont(Command13, font().pointSizeF(), true);
  Command13->setToolTip(
      QStringLiteral("Attiva la ricezione e l'esecuzione dei segnali operativi provenienti dalla "
                     "Trading Room di ") +
      web);

  Frame7 = frame(this, QStringLiteral("Real time messages"), 180, 2010, 3840, 2535);
  Text1 = new QPlainTextEdit(Frame7);
  placeTwips(Text1, 120, 330, 3600, 2055);
  Text1->setReadOnly(true);

  Command18 = newButton(this, "Command18", QStringLiteral("Help"), 180, 4680, 1860);
  Command18->setToolTip(QStringLiteral("La documentazione è disponibile su ") + web);
  Command11 = newButton(this, "Command11", QStringLiteral("Aggiorna"), 2160, 4680, 1860);
  ui::setBackColour(Command11, colour::kLightGreen);

  // A rectangle round the content.
  Line5 = line(this, QFrame::HLine, 60, 60, 4080, 30);
  Line6 = line(this, QFrame::HLine, 60, 5280, 4080, 30);
  Line8 = line(this, QFrame::VLine, 60, 60, 30, 5250);
  Line9 = line(this, QFrame::VLine, 4110, 60, 30, 5250);
}

void Client::buildHidden() {
  const QString web = setting(services_, setting::kVendorWebAddress);
  const QString signalsTip = QStringLiteral(
      "Esegue solo i segnali manuali generati da pulsanti BUy, SELL DoppioBUY e Doppio Sell "
      "sottostanti");
  constexpr int kLeft = kHiddenLeft;
  constexpr int kRightColumn = kHiddenLeft + 3780;

  Frame2 = frame(this, QStringLiteral("TradeStation"), kLeft, 120, 3600, 1860);
  Label1 = label(Frame2, QStringLiteral("TRADE STATION"), 120, 300, 3360);
  Label1->setToolTip(signalsTip);
  Command1 = newButton(Frame2, "Command1", QStringLiteral("Ricezione segnali da Trade Station"),
                       120, 660, 3360);
  Command1->setToolTip(QStringLiteral(
      "Attiva l'esecuzione dei segnali da Trade Station (è necessario avere il Trade Station "
      "installato sul proprio PC e disporre di un servizio di aggiornamento dati in tempo "
      "reale)"));
  Command5 = newButton(Frame2, "Command5", QStringLiteral("Server Trade Station"), 120, 1230, 3360);

  Frame3 = frame(this, QStringLiteral("Metastock"), kLeft, 2100, 3600, 1320);
  Command3 = newButton(Frame3, "Command3", QStringLiteral("Ricezione segnali da Metastock"), 120,
                       300, 3360);
  Command3->setToolTip(QStringLiteral(
      "Attiva l'esecuzione dei segnali generati da da Metastock  (è necessario avere il "
      "Metastock installato sul proprio PC e disporre di un servizio di aggiornamento dati in "
      "tempo reale)"));
  Command9 = newButton(Frame3, "Command9", QStringLiteral("Server Metastock"), 120, 870, 3360);

  Frame1 = frame(this, QStringLiteral("Client Server"), kRightColumn, 120, 3600, 1860);
  Command12 = newButton(Frame1, "Command12", QStringLiteral("Client"), 120, 300, 3360);
  Command6 = newButton(Frame1, "Command6", QStringLiteral("Client"), 120, 840, 3360);
  Command7 = newButton(
      Frame1, "Command7",
      QStringLiteral("Ricezione Segnali da ") + setting(services_, setting::kVendorSiteName), 120,
      1290, 3360);
  Command7->setToolTip(Command13->toolTip());

  Frame5 = frame(this, QStringLiteral("Excel"), kRightColumn, 2100, 3600, 1320);
  Label5 = label(Frame5, QStringLiteral("EXCEL"), 120, 300, 3360);
  Label5->setToolTip(signalsTip);
  Command4 = newButton(Frame5, "Command4", QStringLiteral("Server Excel"), 120, 660, 3360);

  Frame6 = frame(this, QStringLiteral("Invio Segnali"), kLeft, 3540, 7380, 1320);
  Command8 = newButton(Frame6, "Command8", QStringLiteral("Invio segnali su Web"), 120, 300, 3360);
  const QString contact = contactDetails(setting(services_, setting::kVendorContactEmail),
                                         setting(services_, setting::kVendorContactTelephone));
  Command8->setToolTip(
      QStringLiteral("Vendolin può funzionare in modalità BROADCAST: inviate i vostri segnali ai "
                     "vostri amici/clienti e fate eseguire le operazioni in automatico sul loro "
                     "PC.") +
      (contact.isEmpty() ? QString() : u' ' + contact));
  Label4 = label(Frame6, QStringLiteral("Invia messaggio al server"), 3660, 300, 3600);
  Command2 = newButton(Frame6, "Command2", QStringLiteral("Invia messaggio"), 3660, 660, 1740);
  Command10 = newButton(Frame6, "Command10", QStringLiteral("Test"), 5520, 660, 1740);

  Line1 = line(this, QFrame::HLine, kLeft, 5010, 7380, 30);
  Line2 = line(this, QFrame::HLine, kLeft, 5160, 7380, 30);
  // Nothing reads it.
  database =
      new QLineEdit(QStringLiteral("C:\\Programmi\\Omega Research\\MyWork\\alerts11.mdb"), this);
  placeTwips(database, kLeft, 5280, 7380, 315);

  for (QWidget* w : std::initializer_list<QWidget*>{Frame2, Frame3, Frame1, Frame5, Frame6, Line1,
                                                    Line2, database})
    w->setVisible(false);
}

QPushButton* Client::button(const QString& name) const { return findChild<QPushButton*>(name); }

bool Client::opensWindow(const QString& buttonName, const QString& window) {
  QPushButton* b = button(buttonName);
  if (!b) return false;
  connect(b, &QPushButton::clicked, this, [this, window] { windows_.open(window); });
  return true;
}

void Client::Form_Load() {
  macroValues.percorso = QString::fromLatin1(kPercorso);
  QPointer<Client> self(this);
  news();
  if (!self) return;
  QCoreApplication::processEvents();
}

void Client::news() {
  QPointer<Client> self(this);
  const notifications::NewsRoutine::Outcome o = news_->run();
  if (!self || !o.ran) return;
  Text1->setPlainText(o.current);
}

MacroBuild Client::macro() {
  return buildMacroLines(MacroVariant::Client, MacroBuilder::Macro, macroValues);
}

}  // namespace vendolin::entry
