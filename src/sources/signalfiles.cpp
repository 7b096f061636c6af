#include "sources/signalfiles.h"

#include "common/cp1252.h"
#include "common/textvalue.h"

namespace vendolin::sources {

QString signalFileName(int number) { return QStringLiteral("ts%1.txt").arg(number); }

std::optional<int> signalFileNumber(QStringView fileName) {
  const QStringView prefix = u"ts";
  const QStringView suffix = u".txt";
  if (fileName.size() < prefix.size() + 1 + suffix.size() ||
      !fileName.startsWith(prefix, Qt::CaseInsensitive) ||
      !fileName.endsWith(suffix, Qt::CaseInsensitive))
    return std::nullopt;
  const QStringView digits =
      fileName.mid(prefix.size(), fileName.size() - prefix.size() - suffix.size());
  if (digits.size() > 2 || digits.front() == u'0') return std::nullopt;
  int number = 0;
  for (const QChar c : digits) {
    if (c < u'0' || c > u'9') return std::nullopt;
    number = number * 10 + (c.unicode() - u'0');
  }
  if (number > kSignalFiles) return std::nullopt;
  return number;
}

std::optional<SignalFileText> readSignalText(const QByteArray& firstBytes) {
  const QString read = fromCp1252(firstBytes.left(kSignalFileBytes));
  if (read.size() < kCodeLength) return std::nullopt;
  SignalFileText out{read.left(kCodeLength), read.mid(kCodeLength)};
  QString& text = out.segnalealtro;
  if (text.size() == kTextLength)
    text.chop(2);
  else if (text.endsWith(QStringLiteral("\r\n")))
    text.chop(2);
  else if (text.endsWith(u'\n'))
    text.chop(1);
  return out;
}

namespace {

// Characters `from` to `from` + the word's length - 1 (counting from 1) are the word.
bool wordAt(const QString& text, int from, QStringView word) {
  return QStringView(text).mid(from - 1, word.size()) == word;
}

// The text from position `from` (counting from 1) to its end.
QString restFrom(const QString& text, int from) { return text.mid(from - 1); }

}  // namespace

AlarmBoxWrites textRules(const QString& s, const QLocale& locale) {
  AlarmBoxWrites w;
  const auto number = [&](int from) { return numberText(textValue(restFrom(s, from)), locale); };
  if (wordAt(s, 1, u"Long on Stop ")) {
    w.Text104 = number(14);
    w.Combo101 = QStringLiteral(">=");
    w.Combo102 = QStringLiteral("BUY");
  }
  if (wordAt(s, 1, u"Short on Stop ")) {
    w.Text104 = number(15);
    w.Combo101 = QStringLiteral("<=");
    w.Combo102 = QStringLiteral("SELL");
  }
  if (wordAt(s, 7, u"TARGET")) w.Text1005 = number(14);
  if (wordAt(s, 6, u"TARGET")) w.Text1005 = number(13);
  if (wordAt(s, 1, u"Ordine annullato")) {
    w.Text104 = QString();
    w.Combo101 = QString();
    w.Combo102 = QString();
    w.Text4 = QString();
  }
  if (wordAt(s, 1, u"Close Long ")) w.Text4 = restFrom(s, 12);
  if (wordAt(s, 1, u"Close Short ")) w.Text4 = restFrom(s, 13);
  if (wordAt(s, 1, u"Posizione attuale LONG")) w.Text1000 = restFrom(s, 19);
  if (wordAt(s, 1, u"Posizione attuale SHORT")) w.Text1000 = restFrom(s, 19);
  if (wordAt(s, 1, u"Posizione attuale FLAT")) w.Text1000 = restFrom(s, 19);
  return w;
}

}  // namespace vendolin::sources
