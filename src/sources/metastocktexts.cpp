#include "sources/metastocktexts.h"

#include "sources/alertrules.h"

namespace vendolin::sources {

QString manualPositionLine(ManualPosition button, const QString& channelText, const QString& data,
                           const QString& time) {
  switch (button) {
    case ManualPosition::Long:
      return metaStockPositionLine(channelText, data, time, QStringLiteral("1"),
                                   QStringLiteral("LONG"));
    case ManualPosition::Short:
      return metaStockPositionLine(channelText, data, time, QStringLiteral("-1"),
                                   QStringLiteral("SHORT"));
    case ManualPosition::Flat:
      break;
  }
  // The flat line carries the channel where the others carry their position.
  return metaStockPositionLine(channelText, data, time, channelText, QStringLiteral("FLAT"));
}

QString documentationTip(const QString& siteName) {
  return QStringLiteral("La documentazione è disponibile su ") + siteName;
}

QString metaStockHelpText(const QString& siteName, const QString& editionName,
                          const QString& email, const QString& telephone) {
  return QStringLiteral(
             "La versione per Metastock non è in grado di ricevere i segnali dalla trading room "
             "di ") +
         siteName +
         QStringLiteral(". Per ricevere i suddetti segnali è disponibile sul sito ") + siteName +
         QStringLiteral(" la versione \"") + editionName +
         QStringLiteral("\". La documentazione sull'utilizzo di Vendolin è disponibile sul sito ") +
         siteName + QStringLiteral(". Per informazioni scrivere a ") + email +
         QStringLiteral(" o telefonare al ") + telephone;
}

}  // namespace vendolin::sources
