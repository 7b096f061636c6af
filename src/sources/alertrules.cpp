#include "sources/alertrules.h"

#include "common/textvalue.h"

namespace vendolin::sources {

QString alertKindName(AlertKind kind) {
  switch (kind) {
    case AlertKind::Buy:
      return QStringLiteral("Buy");
    case AlertKind::Sell:
      return QStringLiteral("Sell");
    case AlertKind::BuyExit:
      return QStringLiteral("Buy Exit");
    case AlertKind::SellExit:
      return QStringLiteral("Sell Exit");
  }
  return {};
}

const QString& alertTitle(const SystemTitles& system, AlertKind kind) {
  switch (kind) {
    case AlertKind::Buy:
      return system.titolobuy;
    case AlertKind::Sell:
      return system.titolosell;
    case AlertKind::BuyExit:
      return system.titolobuyexit;
    case AlertKind::SellExit:
      break;
  }
  return system.titolosellexit;
}

std::optional<ListedWindow> findAlert(const QList<ListedWindow>& windows, const QString& title) {
  if (title.isEmpty()) return std::nullopt;
  for (const ListedWindow& w : windows)
    if (sameWindowTitle(w.title, title)) return w;
  return std::nullopt;
}

WindowHandle findAlertWindow(const QList<ListedWindow>& windows, const QString& title) {
  const std::optional<ListedWindow> found = findAlert(windows, title);
  return found ? found->window : kNoWindow;
}

bool lookForAlerts(const SystemTitles& system,
                   const std::function<QList<ListedWindow>()>& listWindows,
                   const std::function<bool(AlertKind, const ListedWindow&)>& found) {
  for (const AlertKind kind : kAlertKinds) {
    const QString& title = alertTitle(system, kind);
    if (title.isEmpty()) continue;
    const std::optional<ListedWindow> window = findAlert(listWindows(), title);
    if (window && !found(kind, *window)) return false;
  }
  return true;
}

std::optional<AlertAction> judgeAlert(AlertKind kind, const QString& word,
                                      const QString& quantityText) {
  const double quantity = textValue(quantityText);
  switch (kind) {
    case AlertKind::Buy:
      if (word == kLong) return std::nullopt;
      return AlertAction{word == kShort ? 2 * quantity : quantity, kLong, OrderSide::Buy,
                         QStringLiteral("LONG")};
    case AlertKind::Sell:
      if (word == kShort) return std::nullopt;
      return AlertAction{word == kLong ? 2 * quantity : quantity, kShort, OrderSide::Sell,
                         QStringLiteral("SHORT")};
    case AlertKind::BuyExit:
      if (word != kLong) return std::nullopt;
      return AlertAction{quantity, kFlat, OrderSide::Sell, QStringLiteral("FLAT")};
    case AlertKind::SellExit:
      if (word != kShort) return std::nullopt;
      return AlertAction{quantity, kFlat, OrderSide::Buy, QStringLiteral("FLAT")};
  }
  return std::nullopt;
}

QString metaStockPositionLine(const QString& channel, const QString& data, const QString& time,
                              const QString& position, const QString& endWord) {
  return channel + QStringLiteral(" A ") + data + u' ' + time + QStringLiteral("  ") +
         QStringLiteral(" Posizione attuale ") + QStringLiteral("   (10000)   ") + position +
         u' ' + endWord;
}

QString systemChannel(int system) { return u'0' + QString::number(system + 1); }

}  // namespace vendolin::sources
