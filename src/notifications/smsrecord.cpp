#include "notifications/smsrecord.h"

namespace vendolin::notifications {

QString withoutControls(const QString& text) {
  QString out = text;
  for (QChar& c : out) {
    // C0 and C1 controls, and the line and paragraph separators some programs use as breaks.
    const char16_t u = c.unicode();
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029) c = u' ';
  }
  return out;
}

QString mittentesms(const QString& sender) {
  const QString name = withoutControls(sender).left(kSmsSenderWidth - kSmsSenderIndent);
  return QString(kSmsSenderIndent, u' ') + name.leftJustified(kSmsSenderWidth - kSmsSenderIndent);
}

QString recordsms(const QString& number, const QString& text, const SmsRecordSettings& settings,
                  QStringView lineEnd) {
  const QString body = withoutControls(text);
  const qsizetype fill = qMax<qsizetype>(0, kSmsTextWidth - body.size());
  QString record = QStringLiteral("+39") + withoutControls(number) + mittentesms(settings.sender) +
                   body + QString(fill, u'.') +
                   withoutControls(settings.customerCode)
                       .left(kSmsCustomerCodeWidth)
                       .leftJustified(kSmsCustomerCodeWidth);
  record += lineEnd;
  return record;
}

}  // namespace vendolin::notifications
