#include "platform/alertsdatabase.h"

#include "common/textvalue.h"

namespace vendolin {

AlertsColumns alertsColumns(const QStringList& fieldNames) {
  AlertsColumns c;
  c.system = static_cast<int>(fieldNames.indexOf(QStringLiteral("System")));
  c.symbol = static_cast<int>(fieldNames.indexOf(QStringLiteral("symbol")));
  for (qsizetype i = 0; i < fieldNames.size(); ++i) {
    if (c.system < 0 && fieldNames[i].compare(u"System", Qt::CaseInsensitive) == 0)
      c.system = static_cast<int>(i);
    if (c.symbol < 0 && fieldNames[i].compare(u"symbol", Qt::CaseInsensitive) == 0)
      c.symbol = static_cast<int>(i);
  }
  return c;
}

QString alertsTableFault(const QStringList& fieldNames) {
  const AlertsColumns c = alertsColumns(fieldNames);
  if (c.system < 0) return QStringLiteral("la tabella OpenPositions non ha il campo \"System\"");
  if (c.symbol < 0) return QStringLiteral("la tabella OpenPositions non ha il campo \"symbol\"");
  if (fieldNames.size() <= kAlertsPositionField)
    return QStringLiteral("la tabella OpenPositions ha %1 campi, ne servono almeno %2")
        .arg(fieldNames.size())
        .arg(kAlertsPositionField + 1);
  return {};
}

QString alertsFieldText(const QVariant& value, const QLocale& locale) {
  if (value.isNull()) return {};
  switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
      return numberText(value.toDouble(), locale);
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::SChar:
      return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UChar:
      return QString::number(value.toULongLong());
    default:
      return value.toString();
  }
}

AlertsRecord alertsRecord(const QVariantList& row, const AlertsColumns& columns,
                          const QLocale& locale) {
  auto field = [&](int i) {
    return i >= 0 && i < row.size() ? alertsFieldText(row[i], locale) : QString();
  };
  return AlertsRecord{field(columns.system), field(columns.symbol), field(kAlertsPriceField),
                      field(kAlertsPositionField)};
}

QString alertsConnectString(const QString& setting, const QString& localPath) {
  QString s = setting.trimmed().isEmpty() ? QString::fromLatin1(kDefaultAlertsConnection)
                                          : setting.trimmed();
  // Not QString::arg: a path may hold "%" and the string other "%n".
  return s.replace(QStringLiteral("%1"), localPath);
}

QString alertsPathFault(const QString& localPath) {
  for (const QChar c : {u';', u'{', u'}'})
    if (localPath.contains(c))
      return QStringLiteral(
                 "il percorso contiene il carattere \"%1\", che la stringa di "
                 "connessione ODBC non ammette")
          .arg(c);
  return {};
}

}  // namespace vendolin
