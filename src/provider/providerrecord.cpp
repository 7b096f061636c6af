#include "provider/providerrecord.h"

#include "common/textrecord.h"
#include "common/textvalue.h"

namespace vendolin::provider {

namespace {
QString cutTrailingBlanks(const QString& s) {
  qsizetype n = s.size();
  while (n > 0 && s[n - 1] == u' ') --n;
  return s.left(n);
}
QString cutLeadingBlanks(const QString& s) {
  qsizetype i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  return s.mid(i);
}
}  // namespace

ProviderRecord ProviderRecord::fromFile(const QString& content) {
  return ProviderRecord(content.mid(1, 98));
}

QString ProviderRecord::columns(int first, int last) const {
  return text_.mid(first - 1, last - first + 1);
}

int ProviderRecord::signalMinute() const {
  return static_cast<int>(textValue(columns(21, 22)) * 60 + textValue(columns(24, 25)));
}

double ProviderRecord::validityMinutes() const {
  return textValue(cutTrailingBlanks(text_).mid(95, 3));
}

QString ProviderRecord::display() const {
  const QString cut = cutTrailingBlanks(text_);
  return QStringLiteral("Ch:") + cut.left(40) + cut.mid(62);
}

QString boardLine(const QString& room, const ProviderRecord& record) {
  return QStringLiteral("Room:") + room + QStringLiteral(" Ch:") + record.text();
}

QString rigastorico(const QString& date, const QString& time, const QString& event,
                    const QString& last, const QString& position, const QString& openProfit) {
  return date + u' ' + time + QStringLiteral("  ") + event + QStringLiteral("   Last: ") + last +
         QStringLiteral("   Pos: ") + position + QStringLiteral("   Open PL: ") + openProfit;
}

std::optional<int> endMinute(const QString& box) {
  if (box.size() != 3 && box.size() != 4) return std::nullopt;
  for (QChar c : box)
    if (c < u'0' || c > u'9') return std::nullopt;
  const int hourDigits = box.size() - 2;
  return box.left(hourDigits).toInt() * 60 + box.right(2).toInt();
}

double signalRisk(const QString& stop) {
  QString risk = cutLeadingBlanks(stop);
  const qsizetype comma = risk.lastIndexOf(u',');
  if (comma >= 0) risk[comma] = u'.';
  return textValue(risk);
}

QString priceRefusalText(double last, bool buy, const QString& entryColumn) {
  return QStringLiteral(" Prezzo di mercato ") + numberText(last) +
         (buy ? QStringLiteral(" superiore al prezzo di ingresso Long Stop")
              : QStringLiteral(" inferiore al prezzo di ingresso Short Stop")) +
         entryColumn;
}

QString unreadableEntryText(const QString& entryColumn) {
  return QStringLiteral(" Prezzo di ingresso non numerico, ordine non eseguito: ") + entryColumn;
}

QString notPlacedText(const QString& orderText, const UnfinishedOrder& order) {
  QString text = orderText;
  if (order.went.isEmpty() && !order.failedTouched) {
    text += QStringLiteral(" - NON ESEGUITO: ");
  } else {
    text += QStringLiteral(" - NON COMPLETATO: ");
    if (!order.went.isEmpty())
      text += order.went.join(QStringLiteral(" + ")) + QStringLiteral(" eseguito, ");
  }
  text += order.failed +
          (order.failedTouched ? QStringLiteral(" interrotto") : QStringLiteral(" non riuscito"));
  if (order.why.isEmpty()) return text;
  // The line is one quoted field of a record.
  return text + QStringLiteral(": ") + reasonsInOneField(order.why);
}

}  // namespace vendolin::provider
