#include "sources/codemessage.h"

#include "common/textvalue.h"

namespace vendolin::sources {

namespace {

QString withTime(const QString& text, const QString& time) { return text + u' ' + time; }

}  // namespace

QString serviceNumber(const QString& servizio) {
  return textValue(servizio) <= 9 ? u'0' + servizio : servizio;
}

QString messaggiocodice(CodeSender sender, const CodeValues& values, const QString& time) {
  switch (sender) {
    case CodeSender::Buy:
      return withTime(QStringLiteral("00 SB"), time);
    case CodeSender::Sell:
      return withTime(QStringLiteral("00 SS"), time);
    case CodeSender::DoubleBuy:
      return withTime(QStringLiteral("00 DB"), time);
    case CodeSender::DoubleSell:
      return withTime(QStringLiteral("00 DS"), time);
    case CodeSender::Send:
      return withTime(values.txtSendData, time);
    case CodeSender::SB:
      return withTime(serviceNumber(values.servizio) + QStringLiteral(" SB"), time);
    case CodeSender::SS:
      return withTime(serviceNumber(values.servizio) + QStringLiteral(" SS"), time);
    case CodeSender::DB:
      return withTime(serviceNumber(values.servizio) + QStringLiteral(" DB"), time);
    case CodeSender::DS:
      return withTime(serviceNumber(values.servizio) + QStringLiteral(" DS"), time);
    case CodeSender::Invia:
      return withTime(u'0' + values.servizio + values.segnalealtro, time);
  }
  return {};
}

CodeSender senderForCode(const QString& segnale) {
  if (segnale == u"SB") return CodeSender::SB;
  if (segnale == u"SS") return CodeSender::SS;
  if (segnale == u"DB") return CodeSender::DB;
  if (segnale == u"DS") return CodeSender::DS;
  return CodeSender::Invia;
}

bool emptiesSendBox(CodeSender sender) {
  switch (sender) {
    case CodeSender::Buy:
    case CodeSender::Sell:
    case CodeSender::DoubleBuy:
    case CodeSender::DoubleSell:
    case CodeSender::Send:
      return true;
    default:
      return false;
  }
}

}  // namespace vendolin::sources
