#include "entry/login.h"

#include <QFile>
#include <QHideEvent>
#include <QPointer>
#include <QShowEvent>

#include "common/colours.h"
#include "common/urltext.h"
#include "entry/credentials.h"
#include "entry/updates.h"
#include "platform/inet.h"
#include "platform/services.h"
#include "ui/controls.h"
#include "ui/savedbox.h"
#include "ui/windowopener.h"

namespace vendolin::entry {

using ui::placeTwips;
using ui::setBackColour;

namespace {
QString setting(Services& s, const char* key) { return s.settings.value(QString::fromLatin1(key)); }
// The provider signal window's name in the table of windows.
constexpr QStringView kProviderWindow = u"Web_keria";
}  // namespace

Login::Login(Services& services, ui::WindowOpener& windows, QWidget* parent)
    : QWidget(parent),
      services_(services),
      windows_(windows),
      Inet1_(std::make_unique<Inet>(services)),
      Inet2_(std::make_unique<Inet>(services)),
      news_(std::make_unique<notifications::NewsRoutine>(services, *Inet2_)) {
  setWindowTitle(QStringLiteral("Vendolin Keria - Ver. 8.3"));
  ui::useWindowFont(this);
  resize(ui::twips(6300), ui::twips(5400));
  const QString web = setting(services_, setting::kVendorWebAddress);

  Frame1 = new QGroupBox(QStringLiteral("Login"), this);
  placeTwips(Frame1, 120, 60, 6000, 2760);
  Label4 = new QLabel(QStringLiteral("E-mail"), Frame1);
  placeTwips(Label4, 120, 360, 1200, 285);
  Text1 = new QLineEdit(Frame1);
  placeTwips(Text1, 1320, 330, 4500, 315);
  ui::useAsSavedBox(Text1);  // remembered in the credentials file
  Text1->setToolTip(QStringLiteral("Inserire l'email con la quale ci si è registrati al sito ") +
                    web);
  Label5 = new QLabel(QStringLiteral("Password"), Frame1);
  placeTwips(Label5, 120, 780, 1200, 285);
  Text2 = new QLineEdit(Frame1);
  placeTwips(Text2, 1320, 750, 2400, 315);
  Text2->setEchoMode(QLineEdit::Password);
  Text2->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // '*'
  Text2->setToolTip(
      QStringLiteral(
          "Inserire la password ricevuta per e-mail all'atto della registrazione al sito ") +
      web);
  Check1 = new QCheckBox(Frame1);
  placeTwips(Check1, 3840, 780, 255, 255);
  Label2 = new QLabel(QStringLiteral("salva password"), Frame1);
  placeTwips(Label2, 4140, 780, 1500, 255);
  Label2->setBuddy(Check1);

  auto button = [this](const QString& caption, int left, int top, int width) {
    auto* b = new QPushButton(caption, Frame1);
    placeTwips(b, left, top, width, 375);
    return b;
  };
  Command1 = button(QStringLiteral("Accedi "), 120, 1260, 1800);
  setBackColour(Command1, colour::kLightBlue);
  // "Accedi " is the window's default button: Enter in the e-mail or password box presses it.
  Command1->setDefault(true);
  Command4 = button(QStringLiteral("Cancella"), 2040, 1260, 2200);
  Command11 = button(QStringLiteral("Aggiorna"), 4360, 1260, 1500);
  Command18 = button(QStringLiteral("Help"), 120, 1740, 1800);
  Command18->setToolTip(QStringLiteral("La documentazione è disponibile su ") + web);
  Command3 = button(QStringLiteral("Password dimenticata ?"), 2040, 1740, 2200);
  Command2 = button(QStringLiteral("Il mio Profilo"), 4360, 1740, 1500);

  Frame2 = new QGroupBox(QStringLiteral("Real time messages"), this);
  placeTwips(Frame2, 120, 2940, 6000, 2280);
  Text3 = new QPlainTextEdit(Frame2);
  placeTwips(Text3, 120, 300, 5760, 1380);
  Text3->setReadOnly(true);
  Command5 = new QPushButton(QStringLiteral("Aggiorna messaggi"), Frame2);
  placeTwips(Command5, 120, 1770, 2400, 375);

  Timer1 = new QTimer(this);
  Timer1->setInterval(60000);

  connect(Command1, &QPushButton::clicked, this, [this] { accedi(); });
  for (QLineEdit* box : {Text1, Text2})
    connect(box, &QLineEdit::returnPressed, Command1, &QPushButton::click);
  connect(Command4, &QPushButton::clicked, this, [this] { cancella(); });
  connect(Command11, &QPushButton::clicked, this, [this] { updatemanu(services_); });
  connect(Command18, &QPushButton::clicked, this,
          [this] { notifications::openVendorPage(services_, QStringLiteral("/help/keria/vendolin_keria.htm")); });
  connect(Command3, &QPushButton::clicked, this, [this] { passwordDimenticata(); });
  connect(Command2, &QPushButton::clicked, this,
          [this] { notifications::openVendorPage(services_, QStringLiteral("/update.asp")); });
  connect(Command5, &QPushButton::clicked, this, [this] {
    news();
    setBackColour(Text3, colour::kWindowBackground);
  });
  connect(Timer1, &QTimer::timeout, this, [this] { news(); });
}

Login::~Login() = default;

QWidget* Login::providerWindow() const {
  return windows_.window(kProviderWindow);
}

void Login::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (event->spontaneous() || !Timer1->isActive()) return;
  Timer1->stop();
  newsHidden_ = true;
}

void Login::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous() || !newsHidden_) return;
  newsHidden_ = false;
  Timer1->start();
}

void Login::Form_Load() {
  services_.dialogs->message(
      QStringLiteral(
          "Il software viene fornito così com'è. L'utilizzatore di Vendolin_Keria si assume tutti "
          "i "
          "rischi eventualmente derivanti dall'uso del presente software. L'utilizzatore manleva "
          "l'autore e/o il venditore di Vendolin da qualsiasi responsabilità per danni diretti, "
          "indiretti o consequenziali che possano essere provocati o connessi all'utilizzo del "
          "presente software. Per qualsiasi informazione scrivere a ") +
      setting(services_, setting::kVendorContactEmail));
  Timer1->start();
  news();
  const Credentials c = readCredentials(
      services_.paths.toLocal(QString::fromLatin1(kCredentialsPath)), *services_.secrets);
  services_.nomeutente = c.email;
  Text1->setText(c.email);
  Text2->setText(c.password);
  if (!c.password.isEmpty()) Check1->setChecked(true);
}

void Login::news() {
  QPointer<Login> self(this);
  const notifications::NewsRoutine::Outcome o = news_->run();
  if (!self || !o.ran) return;
  Text3->setPlainText(o.current);
  if (o.changed()) setBackColour(Text3, colour::kLightRed);
}

void Login::accedi() {
  services_.nomeutente = Text1->text();
  const QString password = Text2->text();
  if (services_.nomeutente.isEmpty() || password.isEmpty()) return;
  const QString path = services_.paths.forWriting(QString::fromLatin1(kCredentialsPath));
  // A file that cannot be written is skipped: the provider window still opens.
  const CredentialsWrite written = writeCredentials(
      path, services_.nomeutente,
      Check1->isChecked() ? std::optional<QString>(password) : std::nullopt, *services_.secrets);
  // A password is never kept in clear: when it cannot be protected it is not kept at all.
  if (written == CredentialsWrite::WrittenWithoutPassword)
    services_.dialogs->message(
        QStringLiteral("Impossibile proteggere la password: la password non è stata memorizzata."));
  // One provider window at a time: a second one would poll and trade the same channels twice.
  // The table brings forward the one open.
  windows_.open(kProviderWindow);
}

void Login::cancella() {
  Text1->clear();
  Text2->clear();
  QFile::remove(services_.paths.toLocal(QString::fromLatin1(kCredentialsPath)));
}

void Login::passwordDimenticata() {
  if (Text1->text().isEmpty()) {
    services_.dialogs->message(QStringLiteral(
        "Inserisci l'email con cui ti sei registrato nel campo e-mail soprastante "));
    return;
  }
  const QString address = setting(services_, setting::kVendorWebAddress) +
                          QStringLiteral("/cgi-bin/get_password.asp?11=") +
                          encodeQueryValue(Text1->text());
  QPointer<Login> self(this);
  const std::optional<QString> answer = Inet1_->OpenURL(address);
  if (!self) return;
  if (!answer) {
    // Never claim the password was sent when the request did not get through.
    services_.dialogs->message(QStringLiteral("Richiesta della password non riuscita: ") +
                               Inet1_->errorText());
    return;
  }
  services_.dialogs->message(
      QStringLiteral("La password ti è stata inviata per e-mail all'indirizzo: ") + Text1->text());
}

}  // namespace vendolin::entry
