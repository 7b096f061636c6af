// The composition of a notification mail from the window's boxes and outside text (a received
// line, the user's name): whatever they hold, the envelope takes exactly the recipients of the
// box, every header is one of ours and appears once, no value carries a line break, and the
// body reads back as the text with no line that could end the message early.

#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include "fuzzing.h"
#include "notifications/mailmessage.h"
#include "notifications/smsrecord.h"

namespace vendolin::fuzz {
namespace {

using notifications::ComposedMail;
using notifications::MailBoxes;

const QStringList kHeaders = {QStringLiteral("Date"),
                              QStringLiteral("From"),
                              QStringLiteral("Sender"),
                              QStringLiteral("To"),
                              QStringLiteral("Subject"),
                              QStringLiteral("Message-ID"),
                              QStringLiteral("MIME-Version"),
                              QStringLiteral("Content-Type"),
                              QStringLiteral("Content-Transfer-Encoding")};

// A subject as a mail program shows it: plain, or RFC 2047 words of UTF-8.
QString decodedSubject(const QByteArray& value) {
  if (!value.startsWith("=?UTF-8?B?")) return QString::fromLatin1(value);
  QByteArray bytes;
  for (QByteArray word : value.split(' ')) {
    FUZZ_REQUIRE(word.startsWith("=?UTF-8?B?") && word.endsWith("?="),
                 "an encoded subject is made of encoded words only", QString::fromLatin1(value));
    FUZZ_REQUIRE(word.size() <= 75, "an encoded word is at most 75 characters",
                 QString::fromLatin1(word));
    bytes += QByteArray::fromBase64(word.mid(10, word.size() - 12));
  }
  return QString::fromUtf8(bytes);
}

QByteArray decodedQuotedPrintable(const QByteArray& body) {
  QByteArray out;
  for (qsizetype i = 0; i < body.size(); ++i) {
    if (body[i] != '=') {
      out += body[i];
      continue;
    }
    if (body.mid(i + 1, 2) == "\r\n") {
      i += 2;
      continue;
    }
    bool ok = false;
    out += char(body.mid(i + 1, 2).toInt(&ok, 16));
    FUZZ_REQUIRE(ok, "an escape is two hexadecimal digits", QString::fromLatin1(body));
    i += 2;
  }
  return out;
}

void checkMail(const MailBoxes& boxes, const QString& messaggio, const QString& nomeutente,
               const notifications::MailStamp& stamp) {
  const ComposedMail m = spedisciemailMail(boxes, messaggio, nomeutente, stamp);
  const QString detail = shown(boxes.email_notifica) + u' ' + shown(boxes.emailmittente) + u' ' +
                         shown(messaggio) + u' ' + shown(nomeutente);
  if (messaggio.trimmed().isEmpty()) {
    FUZZ_REQUIRE(m.refusal == u"Inserisci il tuo nome", "an empty text is refused", detail);
    return;
  }
  if (!boxes.email_notifica.contains(u'@')) {
    FUZZ_REQUIRE(m.refusal == u"Inserisci la tua email", "no at sign, no mail", detail);
    return;
  }
  FUZZ_REQUIRE(m.refusal.isEmpty(), "nothing else is refused with a box", detail);
  if (!m.fault.isEmpty()) {
    FUZZ_REQUIRE(m.mail.message.isEmpty() && m.mail.recipients.isEmpty(),
                 "a mail that cannot go is empty", detail);
    return;
  }
  // The envelope.
  FUZZ_REQUIRE(m.mail.recipients == notifications::mailRecipients(boxes.email_notifica),
               "the recipients are exactly the box's", detail);
  static const QRegularExpression plain(
      QStringLiteral("^[^\\x00-\\x20\\x7F-\\x{FFFF}<>()\\[\\]\\\\,;:\"]+$"));
  for (const QString& a : m.mail.recipients + QStringList{m.mail.from})
    FUZZ_REQUIRE(plain.match(a).hasMatch() && a.contains(u'@'),
                 "an envelope address is plain ASCII without blanks or specials", shown(a));
  FUZZ_REQUIRE(m.mail.from == boxes.emailmittente.trimmed(), "the sender is the box's", detail);

  // The message: 7-bit, CR LF only, lines within the limits.
  const QByteArray& data = m.mail.message;
  for (qsizetype i = 0; i < data.size(); ++i) {
    const auto b = static_cast<unsigned char>(data[i]);
    FUZZ_REQUIRE(b > 0 && b < 0x80, "the message is 7-bit text", detail);
    if (b == '\r') FUZZ_REQUIRE(data.mid(i + 1, 1) == "\n", "a CR is followed by LF", detail);
    if (b == '\n') FUZZ_REQUIRE(i > 0 && data[i - 1] == '\r', "an LF follows a CR", detail);
  }
  const qsizetype split = data.indexOf("\r\n\r\n");
  FUZZ_REQUIRE(split > 0, "headers and body are apart", detail);
  const QByteArray head = data.left(split);
  const QByteArray body = data.mid(split + 4);

  // Headers: ours, each once, in order; folded lines begin with a blank.
  QStringList names;
  QHash<QString, QByteArray> values;
  for (const QByteArray& line : head.split('\n')) {
    const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
    FUZZ_REQUIRE(l.size() <= 998, "a header line is at most 998 characters", detail);
    if (l.startsWith(' ')) {
      FUZZ_REQUIRE(!names.isEmpty(), "a folded line follows a header", detail);
      values[names.last()] += l;
      continue;
    }
    const qsizetype colon = l.indexOf(": ");
    FUZZ_REQUIRE(colon > 0, "a header line is a name and a value", QString::fromLatin1(l));
    names.append(QString::fromLatin1(l.left(colon)));
    values[names.last()] = l.mid(colon + 2);
  }
  FUZZ_REQUIRE(names == kHeaders, "the headers are ours, each once, in order",
               names.join(u',') + u' ' + detail);
  FUZZ_REQUIRE(
      values[QStringLiteral("To")] == m.mail.recipients.join(QStringLiteral(", ")).toLatin1(),
      "To names the envelope's recipients", detail);
  FUZZ_REQUIRE(decodedSubject(values[QStringLiteral("Subject")]) ==
                   notifications::withoutControls(nomeutente + QStringLiteral(" - ") + messaggio),
               "the subject is the name and the text, control characters blanks", detail);

  // Body: lines of at most 76, none beginning with a full stop, reading back as the text.
  for (const QByteArray& line : body.split('\n')) {
    const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
    FUZZ_REQUIRE(l.size() <= 76, "a body line is at most 76 characters", detail);
    FUZZ_REQUIRE(!l.startsWith('.'), "no body line begins with a full stop", detail);
  }
  QString text = messaggio;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  for (const QChar sep : {QChar(u'\r'), QChar(0x2028), QChar(0x2029)}) text.replace(sep, u'\n');
  QStringList lines;
  for (const QString& l : text.split(u'\n')) lines.append(notifications::withoutControls(l));
  FUZZ_REQUIRE(
      decodedQuotedPrintable(body) == (lines.join(QStringLiteral("\r\n")) + "\r\n").toUtf8(),
      "the body reads back as the text", detail);
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  FuzzedDataProvider in(data, size);
  vendolin::notifications::MailBoxes boxes;
  boxes.email_notifica = typedText(in.ConsumeRandomLengthString(80));
  boxes.emailmittente = typedText(in.ConsumeRandomLengthString(40));
  boxes.smtpserver = typedText(in.ConsumeRandomLengthString(20));
  const QString nomeutente = typedText(in.ConsumeRandomLengthString(40));
  const vendolin::notifications::MailStamp stamp{
      QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0), QTimeZone(3600)),
      typedText(in.ConsumeRandomLengthString(20))};
  const QString messaggio = typedText(in.ConsumeRemainingBytesAsString());
  checkMail(boxes, messaggio, nomeutente, stamp);
  // The same texts with boxes that always pass, so the headers and body are checked every time.
  boxes.email_notifica = QStringLiteral("a@example.com; b@example.com");
  boxes.emailmittente = QStringLiteral("vendolin@example.com");
  checkMail(boxes, messaggio.isEmpty() ? QStringLiteral("x") : messaggio, nomeutente, stamp);
  return 0;
}
