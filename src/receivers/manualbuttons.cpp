#include "receivers/manualbuttons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "platform/services.h"
#include "receivers/receivervalues.h"

namespace vendolin::receivers {

double manualDirection(ManualButton button) {
  switch (button) {
    case ManualButton::Long:
      return 1;
    case ManualButton::Short:
      return -1;
    case ManualButton::Flat:
      return 0;
  }
  return 0;
}

QString manualBoardLine(const QString& canale, ManualButton button) {
  const char* word = button == ManualButton::Long    ? "LONG"
                     : button == ManualButton::Short ? "SHORT"
                                                     : "FLAT";
  return QStringLiteral("Manuale. Ch:") + canale + QStringLiteral(" Posizione attuale ") +
         QString::fromLatin1(word);
}

QString manualSound(ManualButton button) {
  return button == ManualButton::Short ? QStringLiteral("c:\\vendolin\\sell.wav")
                                       : QStringLiteral("c:\\vendolin\\buy.wav");
}

const ManualButtonsProfile& manualButtonsProfile(ReceiverWindow window) {
  static constexpr ManualButtonsProfile kWeb{
      .window = "Web",
      .gate = ManualButtonsProfile::Gate::WindowEsegui,
      .takesPlatform = false,
      .longStartsPolling = true,
      .notifiesEachPress = false,
      .flatTradesOutOnStrategyRunner = false,
  };
  static constexpr ManualButtonsProfile kTSClient{
      .window = "TSClient",
      .gate = ManualButtonsProfile::Gate::RowCheck1,
      .takesPlatform = true,
      .longStartsPolling = false,
      .notifiesEachPress = true,
      .flatTradesOutOnStrategyRunner = true,
  };
  return window == ReceiverWindow::Web ? kWeb : kTSClient;
}

ManualButtons::ManualButtons(Services& services, const ManualButtonsProfile& profile,
                             ManualButtonsWindow window, QWidget* parent)
    : QObject(parent), services_(services), profile_(profile), window_(window) {
  ChannelRows& rows = *window_.rows;
  for (int n = 1; n <= kChannelRows; ++n) {
    connect(rows.Command3[n], &QPushButton::clicked, this,
            [this, n] { press(ManualButton::Long, n); });
    connect(rows.Command5[n], &QPushButton::clicked, this,
            [this, n] { press(ManualButton::Short, n); });
    connect(rows.Command6[n], &QPushButton::clicked, this,
            [this, n] { press(ManualButton::Flat, n); });
  }
}

std::optional<DispatchEnd> ManualButtons::press(ManualButton button, int r) {
  if (r < 1 || r > kChannelRows) return std::nullopt;
  ChannelRows& rows = *window_.rows;
  ReceiverValues& v = *window_.values;
  const bool startsPolling =
      profile_.longStartsPolling && button == ManualButton::Long && window_.polling;
  if (startsPolling) window_.polling->stop();

  v.inverti = 0;
  v.chiudi = 0;
  v.apri = 0;
  v.simbo = r;
  services_.sound->beep();
  window_.dispatcher->scelta = QStringLiteral("6");
  const RowMove move = moveRow(PositionRoad::ManualButton, rows.pezzi[r]->text(),
                               rows.posprec[r]->text(), manualDirection(button));
  v.take(move);
  rows.posprec[r]->setText(move.posprec.value_or(rows.posprec[r]->text()));
  v.simbolo = rows.simbolotol[r]->text();
  v.simbolotoll = v.simbolo;
  if (profile_.takesPlatform && window_.piattaforma) v.tol = window_.piattaforma->currentText();
  const QString text = manualBoardLine(rows.Canale[r]->text(), button);
  window_.List1->addItem(text);
  QPointer<ManualButtons> self(this);
  if (profile_.notifiesEachPress && window_.notify) {
    window_.notify(text);
    if (!self) return std::nullopt;  // the window went away while a box was open
  }
  if (profile_.flatTradesOutOnStrategyRunner && button == ManualButton::Flat &&
      window_.piattaforma && window_.piattaforma->currentText() == u"Strategy Runner") {
    const DispatchEnd end =
        window_.dispatcher->tradeout_srunner(v.order(r, rows.Canale[r]->text()));
    if (!self) return std::nullopt;
    return end;
  }

  const bool gate = profile_.gate == ManualButtonsProfile::Gate::WindowEsegui
                        ? window_.esegui && window_.esegui->isChecked()
                        : rows.Check1[r]->isChecked();
  std::optional<DispatchEnd> end;
  if (gate) {
    services_.sound->play(services_.paths.toLocal(manualSound(button)));
    end = window_.dispatcher->eseguomanu(v.order(r, rows.Canale[r]->text()));
    // The window went away while the dispatch waited (its question, a driver run).
    if (!self) return std::nullopt;
    if (*end == DispatchEnd::Reversed) v.inverti = 0;
  }
  if (startsPolling) window_.polling->start();
  return end;
}

}  // namespace vendolin::receivers
