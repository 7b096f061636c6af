#include "notifications/mailmessage.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUuid>

#include "common/timetext.h"
#include "notifications/smsrecord.h"

namespace vendolin::notifications {
namespace {

const QByteArray kCrLf = QByteArrayLiteral("\r\n");

// An address that can stand on the envelope and in a header as it is.
bool plainAddress(const QString& address) {
  static const QString specials = QStringLiteral("<>()[]\\,;:\"");
  for (const QChar c : address)
    if (c.unicode() <= 0x20 || c.unicode() >= 0x7F || specials.contains(c)) return false;
  const qsizetype at = address.lastIndexOf(u'@');
  return at > 0 && at < address.size() - 1;
}

// "Name: value" for a value of plain short ASCII; any other value as RFC 2047 words of UTF-8,
// each on a folded line of its own. Control characters are blanks first.
QByteArray headerLine(const char* name, const QString& value) {
  const QString clean = withoutControls(value);
  const QByteArray head = QByteArray(name) + ": ";
  bool plain = head.size() + clean.size() <= 78 && !clean.contains(QStringLiteral("=?"));
  for (const QChar c : clean) plain = plain && c.unicode() >= 0x20 && c.unicode() < 0x7F;
  if (plain) return head + clean.toLatin1() + kCrLf;
  // Words of at most 45 bytes of UTF-8 (60 of base64, 72 with the markers), never splitting
  // a character.
  QList<QByteArray> words;
  QByteArray word;
  for (qsizetype i = 0; i < clean.size(); ++i) {
    qsizetype n = (clean[i].isHighSurrogate() && i + 1 < clean.size()) ? 2 : 1;
    const QByteArray bytes = clean.mid(i, n).toUtf8();
    i += n - 1;
    if (word.size() + bytes.size() > 45) {
      words.append(word);
      word.clear();
    }
    word += bytes;
  }
  if (!word.isEmpty() || words.isEmpty()) words.append(word);
  QByteArray out = head;
  for (qsizetype i = 0; i < words.size(); ++i) {
    if (i > 0) out += kCrLf + ' ';
    out += "=?UTF-8?B?" + words[i].toBase64() + "?=";
  }
  return out + kCrLf;
}

// The body in quoted-printable: lines of at most 76 characters, CR LF, no line beginning with
// a full stop (so that no line of it can end the message early on any server).
QByteArray quotedPrintable(const QString& text) {
  QString normalized = text;
  normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  normalized.replace(u'\r', u'\n');
  normalized.replace(QChar(0x2028), u'\n');
  normalized.replace(QChar(0x2029), u'\n');
  QByteArray out;
  for (const QString& line : normalized.split(u'\n')) {
    const QByteArray bytes = withoutControls(line).toUtf8();
    int column = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      const bool last = i + 1 == bytes.size();
      bool literal = (b > 0x20 && b < 0x7F && b != '=') || (b == ' ' && !last);
      QByteArray token =
          literal ? QByteArray(1, char(b))
                  : QByteArray("=") + QByteArray::number(b, 16).toUpper().rightJustified(2, '0');
      if (column + token.size() > 75) {
        out += "=" + kCrLf;
        column = 0;
      }
      if (column == 0 && b == '.') token = "=2E";
      out += token;
      column += int(token.size());
    }
    out += kCrLf;
  }
  return out;
}

QString rfc5322Date(const QDateTime& date) {
  const int offset = date.offsetFromUtc() / 60;
  const int magnitude = qAbs(offset);
  return QLocale::c().toString(date, QStringLiteral("ddd, d MMM yyyy HH:mm:ss ")) +
         (offset < 0 ? u'-' : u'+') +
         QStringLiteral("%1%2")
             .arg(magnitude / 60, 2, 10, QChar(u'0'))
             .arg(magnitude % 60, 2, 10, QChar(u'0'));
}

}  // namespace

MailStamp newMailStamp(const QDateTime& now) {
  return {now, QUuid::createUuid().toString(QUuid::WithoutBraces)};
}

QStringList mailRecipients(const QString& box) {
  static const QRegularExpression separators(QStringLiteral("[,;]"));
  QStringList out;
  for (const QString& part : box.split(separators)) {
    const QString address = part.trimmed();
    if (!address.isEmpty()) out.append(address);
  }
  return out;
}

QString mailFailedText(const QString& reason) {
  return QStringLiteral("E-mail non inviata: ") + reason;
}

QString mailFailedLine(const QTime& time, const QString& reason) {
  return timeText(time) + QStringLiteral("  ") + mailFailedText(reason);
}

ComposedMail spedisciemailMail(const MailBoxes& boxes, const QString& messaggio,
                               const QString& nomeutente, const MailStamp& stamp) {
  ComposedMail out;
  if (messaggio.trimmed().isEmpty()) {
    out.refusal = QStringLiteral("Inserisci il tuo nome");
    return out;
  }
  if (!boxes.email_notifica.contains(u'@')) {
    out.refusal = QStringLiteral("Inserisci la tua email");
    return out;
  }
  const QStringList recipients = mailRecipients(boxes.email_notifica);
  for (const QString& to : recipients) {
    if (!plainAddress(to)) {
      out.fault = QStringLiteral("indirizzo del destinatario non valido: ") + withoutControls(to);
      return out;
    }
  }
  const QString from = boxes.emailmittente.trimmed();
  if (!plainAddress(from)) {
    out.fault = QStringLiteral("indirizzo del mittente non valido: ") + withoutControls(from);
    return out;
  }
  out.server = {boxes.smtpserver, boxes.porta, boxes.smtpuser, boxes.smtppass};
  out.mail.from = from;
  out.mail.recipients = recipients;

  QString id;
  for (const QChar c : stamp.id)
    if (c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'.' || c == u'-')) id += c;
  if (id.isEmpty()) id = QStringLiteral("vendolin");
  const QString domain = from.mid(from.lastIndexOf(u'@') + 1);

  QByteArray& m = out.mail.message;
  m += "Date: " + rfc5322Date(stamp.date).toLatin1() + kCrLf;
  m += "From: " + from.toLatin1() + kCrLf;
  m += "Sender: " + from.toLatin1() + kCrLf;
  m += "To: " + recipients.join(QStringLiteral(",\r\n ")).toLatin1() + kCrLf;
  m += headerLine("Subject", nomeutente + QStringLiteral(" - ") + messaggio);
  m += "Message-ID: <" + id.toLatin1() + '@' + domain.toLatin1() + '>' + kCrLf;
  m += "MIME-Version: 1.0" + kCrLf;
  m += "Content-Type: text/plain; charset=UTF-8" + kCrLf;
  m += "Content-Transfer-Encoding: quoted-printable" + kCrLf;
  m += kCrLf;
  m += quotedPrintable(messaggio);
  return out;
}

}  // namespace vendolin::notifications
