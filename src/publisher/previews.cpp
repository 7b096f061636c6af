#include "publisher/previews.h"

#include <cmath>
#include <optional>

#include "common/textvalue.h"

namespace vendolin::publisher {
namespace {

// The head every text of a row begins with: the channel, " M ", the date, " " and the time.
QString head(const InvioRowTexts& row, const QString& data, const QString& time) {
  return row.canale + QStringLiteral(" M ") + data + u' ' + time;
}

}  // namespace

QString performanceAmount(const InvioRowTexts& row, const QLocale& locale) {
  const std::optional<double> valore = localeValue(row.valoretick, locale);
  const std::optional<double> gain = localeValue(row.gain, locale);
  if (!valore || !gain) return QString();
  const double amount = (*valore * *gain) * textValue(row.contratt);
  if (!std::isfinite(amount)) return QString();
  return numberText(amount, locale);
}

QString rigaperformance(const InvioRowTexts& row, const QString& data, const QString& time,
                        const QLocale& locale) {
  return head(row, data, time) + QStringLiteral("  ") + row.key + QStringLiteral("  ") + row.gain +
         QStringLiteral(" tick  pari a ") + performanceAmount(row, locale) +
         QStringLiteral(" euro");
}

QString previewText(PreviewBox box, const InvioRowTexts& row, const QString& data,
                    const QString& time, const QLocale& locale) {
  const double price = textValue(row.price);
  const double stop = textValue(row.tickstop);
  switch (box) {
    case PreviewBox::Contratt:
    case PreviewBox::Gain:
    case PreviewBox::Valoretick:
      return rigaperformance(row, data, time, locale);
    case PreviewBox::Price:
      return head(row, data, time) + QStringLiteral(" Sell/Buy ") + row.contratt +
             QStringLiteral(" contratti at: ") + row.price + QStringLiteral(" stop at: ") +
             numberText(price - stop, locale);
    case PreviewBox::Tickstop:
      return head(row, data, time) + QStringLiteral(" Buy/Sell ") + row.contratt +
             QStringLiteral(" contratti at: ") + row.price + QStringLiteral(" stop at: ") +
             numberText(price - stop, locale) + u'/' + numberText(price + stop, locale);
    case PreviewBox::Target:
      return head(row, data, time) + QStringLiteral(" Buy/Sell Exit at: ") + row.target;
  }
  return QString();
}

}  // namespace vendolin::publisher
