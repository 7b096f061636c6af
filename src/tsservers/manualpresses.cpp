#include "tsservers/manualpresses.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "common/textvalue.h"
#include "common/timetext.h"
#include "drivers/windowornotice.h"
#include "platform/services.h"
#include "tsservers/positiontick.h"

namespace vendolin::tsservers {

QString manualKeyText(ManualKey key) {
  switch (key) {
    case ManualKey::Compra:
      return QStringLiteral("BUY 1");
    case ManualKey::Vendi:
      return QStringLiteral("SELL -1");
    case ManualKey::Flat:
      return QStringLiteral("Posizione Attuale FLAT");
    case ManualKey::Long:
      return QStringLiteral("Posizione Attuale LONG");
    case ManualKey::Short:
      return QStringLiteral("Posizione Attuale SHORT");
  }
  return {};
}

bool manualKeyTrades(ManualKey key) { return key == ManualKey::Compra || key == ManualKey::Vendi; }

ManualPresses::ManualPresses(Services& services, const ManualPressProfile& profile,
                             ManualPressWindow window, QObject* parent)
    : QObject(parent), services_(services), profile_(profile), window_(std::move(window)) {
  const ManualButtons& b = *window_.buttons;
  const std::pair<const ui::ControlArray<QPushButton, kManualButtonRows>*, ManualKey> arrays[] = {
      {&b.compra, ManualKey::Compra},
      {&b.vendi, ManualKey::Vendi},
      {&b.Flat, ManualKey::Flat},
      {&b.LONG, ManualKey::Long},
      {&b.SHORT, ManualKey::Short}};
  for (const auto& entry : arrays) {
    const ManualKey key = entry.second;
    for (int r = 1; r <= kManualButtonRows; ++r)
      connect((*entry.first)[r], &QPushButton::clicked, this, [this, key, r] { press(key, r); });
  }
}

void ManualPresses::press(ManualKey key, int r) {
  const QPointer<ManualPresses> self(this);
  const bool trades = manualKeyTrades(key);
  // "B" and "S" hold the scan off until their end, whatever happens (unless the window went).
  struct ScanHold {
    QPointer<QTimer> timer;
    ~ScanHold() {
      if (timer) timer->start();
    }
  } hold;
  if (trades) {
    hold.timer = window_.Timer3;
    window_.Timer3->stop();
  }

  const PositionRows& rows = *window_.rows;
  // The row's room and channel as the scan pads them, so a press reaches the files its
  // changes go to.
  const QString room = paddedTwoDigits(rows.text1[r]->text());
  const QString channel = paddedTwoDigits(rows.canale[r]->text());
  const QString simbolo = rows.Text1a[r]->text();
  QString text = manualKeyText(key);
  if (trades) {
    *window_.contratti = 1;
    text += u' ' + numberText(window_.tick->variazione());
  }
  const QString line =
      serving::rigamanuale(channel, window_.tick->data(), window_.tick->timeNow(), simbolo, text);
  window_.List1->addItem(line);
  window_.publish(r, room, channel, serving::manualRoomLines(line));
  if (!self) return;

  PositionOrder order;
  MacroBuild build;
  if (trades) {
    order.buy = key == ManualKey::Compra;
    order.tol = *window_.tol;
    order.simbolotoll = rows.simbolotol[r]->text();
    order.builder = simbolo.isEmpty() ? MacroBuilder::SenzaSimbolo : MacroBuilder::Macro;
    order.contratti = 1;
    // No flags and no position: a press is a plain buy or sell of one contract, whatever the
    // last scanned row left for GlobalFX.
    build = buildPositionLines(profile_.order, order, *window_.lines);
  }
  if (!serving::appendManualHistory(services_.paths, line))
    window_.List1->addItem(
        serving::unwrittenLine(services_.paths, window_.tick->timeNow(),
                      QString::fromLatin1(serving::kManualHistoryPath)));
  if (!trades) return;

  // Unticked, the order goes: an earlier "No" answered its own order alone.
  *window_.scelta = QStringLiteral("6");
  if (window_.conferma->isChecked()) {
    const int answer = services_.dialogs->askYesNo(kOrderQuestion);
    if (!self) return;
    *window_.scelta = QString::number(answer);
  }
  if (*window_.scelta != u"6") return;

  QPointer<QListWidget> list = window_.List1;
  Services& services = services_;
  handOverPositionOrder(
      services_, profile_.order, order, build, [list, &services, r](const OrderHandOver& handed) {
        if (handed.went) return;
        const QString notExecuted =
            orderNotExecutedLine(timeText(services.clock->now().time()), r, handed.reason);
        tellInWindowOrNotice(services, list, notExecuted,
                             [list](const QString& entry) { list->addItem(entry); });
      });
  if (!self) return;
  if (order.buy ? profile_.buyPauses : profile_.sellPauses)
    PausaTempo(services_, profile_.pause)(textValue(window_.ritardo->text()));
}

}  // namespace vendolin::tsservers
