#include "tsservers/inputt.h"

#include <QPointer>

#include "common/textrecord.h"
#include "platform/services.h"
#include "tsservers/alertswatch.h"
#include "ui/controls.h"
#include "ui/savedbox.h"

namespace vendolin::tsservers {
namespace {

using ui::placeTwips;

// The program's dialog, kept with the services so that it goes with them.
struct SharedInputt {
  QPointer<Inputt> dialog;
  ~SharedInputt() { delete dialog.data(); }
};

SharedInputt& sharedOf(Services& services) {
  if (!services.inputt) services.inputt = std::make_shared<SharedInputt>();
  return *static_cast<SharedInputt*>(services.inputt.get());
}

QLabel* label(const QString& text, QWidget* parent, int left, int top, int width, int height) {
  auto* l = new QLabel(text, parent);
  placeTwips(l, left, top, width, height);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return l;
}

}  // namespace

Inputt::Inputt(Services& services, QWidget* parent) : QWidget(parent), services_(services) {
  setWindowFlag(Qt::Window, true);
  setAttribute(Qt::WA_DeleteOnClose);  // closing unloads it
  setWindowTitle(QStringLiteral("Vendolin - Configurazione Trade Station"));
  ui::useWindowFont(this);
  resize(ui::twips(7440), ui::twips(4080));

  Label2 = label(QStringLiteral("Attenzione. File Alerts.mdb non trovato !!!"), this, 120, 120,
                 7200, 420);
  ui::setOwnFont(Label2, 13.5, true);

  Label1 = label(QStringLiteral("Inserisci il percorso del file Alerts11.mdb che si trova nella "
                                "cartella MyWork di Trade Station\""),
                 this, 120, 660, 7200, 480);
  Label1->setWordWrap(true);
  ui::setOwnFont(Label1, font().pointSizeF(), true);
  ui::setForeColour(Label1, colour::kRed);

  Label3 = label(QStringLiteral("Di solito il percorso completo del suddetto file è:"), this, 120,
                 1260, 7200, 255);
  ui::setOwnFont(Label3, font().pointSizeF(), true);
  ui::setForeColour(Label3, colour::kDarkBlue);

  // The blanks put each example, and the word between them, on a line of its own.
  Label4[0] = label(QStringLiteral("C:\\Programmi\\Omega Research\\Mywork\\Alerts11.mdb") +
                        QString(18, u' ') + QStringLiteral("oppure") + QString(100, u' ') +
                        QStringLiteral("C:\\Program files\\Omega Research\\Mywork\\Alerts11.mdb"),
                    this, 360, 1560, 5250, 720);
  Label4[0]->setWordWrap(true);
  ui::setForeColour(Label4[0], colour::kDarkBlue);

  Label4[1] = label(QStringLiteral("Ma può essere differente a seconda delle scelte fatte al "
                                   "momento dell'installazione di Trade Station"),
                    this, 120, 2400, 7200, 480);
  Label4[1]->setWordWrap(true);
  ui::setForeColour(Label4[1], colour::kDarkBlue);

  Text1 = new QLineEdit(QStringLiteral("Text1"), this);
  placeTwips(Text1, 0, 3000, 7440, 315);
  ui::useAsSavedBox(Text1);  // saved in the path file

  Command1 = new QPushButton(QStringLiteral("Salva Configurazione"), this);
  placeTwips(Command1, 120, 3480, 2400, 435);
  Command2 = new QPushButton(QStringLiteral("Chiudi"), this);
  placeTwips(Command2, 4920, 3480, 2400, 435);

  connect(Command1, &QPushButton::clicked, this, [this] { salvaConfigurazione(); });
  connect(Command2, &QPushButton::clicked, this, &QWidget::close);
}

Inputt* Inputt::showShared(Services& services) {
  SharedInputt& shared = sharedOf(services);
  if (!shared.dialog) {
    shared.dialog = new Inputt(services);
    shared.dialog->Form_Load();
  }
  shared.dialog->show();
  shared.dialog->raise();
  shared.dialog->activateWindow();
  return shared.dialog;
}

Inputt* Inputt::shared(Services& services) {
  return services.inputt ? static_cast<SharedInputt*>(services.inputt.get())->dialog.data()
                         : nullptr;
}

void Inputt::Form_Load() {
  Text1->setText(readFirstField(services_.paths.toLocal(QString::fromLatin1(kAlertsPathFile)))
                     .value_or(QString()));
}

void Inputt::salvaConfigurazione() {
  // The TradeStation windows' loads write the file too.
  const QString local = services_.paths.forWriting(QString::fromLatin1(kAlertsPathFile));
  const QString text = Text1->text();
  QString holder;
  const SharedChange saved = changeSharedFile(
      services_.fileLocks, local,
      [&] { return writeRecordsAtomically({{Field::text(text)}}, local); }, &holder);
  if (saved != SharedChange::Done)
    services_.dialogs->message(
        QStringLiteral("Configurazione non salvata: ") +
        sharedChangeFailureText(
            saved, services_.paths.shownPath(QString::fromLatin1(kAlertsPathFile)), holder));
}

}  // namespace vendolin::tsservers
