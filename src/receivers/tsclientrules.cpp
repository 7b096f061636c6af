#include "receivers/tsclientrules.h"

#include <QHostAddress>

#include <cmath>

#include "common/textvalue.h"
#include "common/timetext.h"
#include "receivers/positions.h"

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
