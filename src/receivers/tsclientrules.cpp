#include "receivers/tsclientrules.h"

#include <QHostAddress>

#include <cmath>

#include "common/textvalue.h"
#include "common/timetext.h"
#include "receivers/channelrows.h"
#include "receivers/positions.h"
#include "receivers/signalstream.h"

namespace vendolin::receivers {

QList<ServerEntry> readServerList(RecordReader& reader) {
  QList<ServerEntry> out;
  while (out.size() < kMaxServers) {
    std::optional<QString> name = reader.next();
    std::optional<QString> address = reader.next();
    if (!name || !address) break;
    out.append({std::move(*name), std::move(*address)});
  }
  return out;
}

QString localIpAddress(const QList<QHostAddress>& addresses) {
  for (const QHostAddress& a : addresses) {
    if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) return a.toString();
  }
  return QStringLiteral("127.0.0.1");
}

QString serverListFailedLine(const QTime& time, const QString& reason) {
  return timeText(time) + QStringLiteral("  Elenco dei Signal Server non scaricato: ") + reason;
}

std::optional<quint16> clientServerPort(const QString& setting) {
  const QString text = setting.trimmed();
  if (text.isEmpty()) return kSignalServerPort;
  bool ok = false;
  const uint port = text.toUInt(&ok);
  if (!ok || port < 1 || port > 65535) return std::nullopt;
  return static_cast<quint16>(port);
}

QString timedBoardLine(const QTime& time, const QString& text) {
  return timeText(time) + QStringLiteral("  ") + text;
}

MessageBoard messageBoard(QStringView message) {
  const qsizetype ninthFromEnd = message.size() >= 9 ? message.size() - 9 : 0;
  if (message.startsWith(u"Co") || (!message.isEmpty() && message[ninthFromEnd] == u'O'))
    return MessageBoard::BoardWithTime;
  return message.startsWith(u"15") ? MessageBoard::TestChannel : MessageBoard::Board;
}

std::optional<int> messageRow(QStringView message) {
  const double n = textValue(message.left(2));
  if (n < 1 || n > kChannelRows || n != std::floor(n)) return std::nullopt;
  return static_cast<int>(n);
}

double minutesOfDay(QStringView time) {
  const bool oneDigitHour = time.size() > 1 && time[1] == u'.';
  const QStringView hour = time.left(oneDigitHour ? 1 : 2);
  const QStringView minutes = time.size() > (oneDigitHour ? 2 : 3)
                                  ? time.sliced(oneDigitHour ? 2 : 3).left(2)
                                  : QStringView();
  return textValue(hour) * 60 + textValue(minutes);
}

bool silenceReached(QStringView last, QStringView now, QStringView gap) {
  constexpr double kMinutesInADay = 24 * 60;
  double silence = std::fmod(minutesOfDay(now) - minutesOfDay(last), kMinutesInADay);
  if (silence < 0) silence += kMinutesInADay;
  return silence >= textValue(gap);
}

QString droppedRunLine(const QTime& time) {
  return timedBoardLine(time, QStringLiteral("Dati del Signal Server scartati: %1 caratteri "
                                             "senza fine di messaggio")
                                  .arg(kMostHeldBytes));
}

QString incompleteMessageLine(const QTime& time, const QString& rest) {
  return timedBoardLine(time, QStringLiteral("Messaggio incompleto dal Signal Server, non "
                                             "eseguito: ") +
                                  rest);
}

QString incompleteRunLine(const QTime& time, int pieces, qsizetype characters) {
  return timedBoardLine(time, QStringLiteral("Messaggi incompleti dal Signal Server, non "
                                             "eseguiti: %1 messaggi, %2 caratteri")
                                  .arg(pieces)
                                  .arg(characters));
}

PlatformHandling platformHandling(QStringView platform) {
  if (platform == u"Jtrader") return {true, PlatformHandling::Offsets::JTrader, false};
  if (platform == u"Strategy Runner") return {true, PlatformHandling::Offsets::SRunner, true};
  return {};
}

QString feedTopic(const QString& workbook, const QString& sheet) {
  return QStringLiteral("Excel|[") + workbook + u']' + sheet;
}

QString feedCellDesign(int row) { return QStringLiteral("R%1C17").arg(row + 2); }

FeedMirror feedMirror(QStringView pezzi, QStringView cell) {
  const double units = textValue(cell);
  double position = textValue(pezzi) * units;
  if (!std::isfinite(position)) position = 0;
  FeedMirror m;
  m.boxText = positionText(units);
  m.posprec = positionText(position);
  m.colour = position > 0 ? colour::kGreen : position < 0 ? colour::kRed : colour::kDesktop;
  return m;
}

}  // namespace vendolin::receivers
