#include "tsservers/positionload.h"

#include <QComboBox>
#include <QLineEdit>

#include "common/textvalue.h"
#include "platform/services.h"
#include "tsservers/phonelist.h"

namespace vendolin::tsservers {

const QStringList kVendolin3Platforms = {
    QStringLiteral("FXRefco"),   QStringLiteral("GlobalFX"),     QStringLiteral("Jtrader"),
    QStringLiteral("Jtrainer"),  QStringLiteral("QuickTrade"),   QStringLiteral("RealTick"),
    QStringLiteral("PowerDesk"), QStringLiteral("SellaExtreme"), QStringLiteral("Strategy Runner"),
    QStringLiteral("T3"),        QStringLiteral("Visualtrader"), QStringLiteral("Tol_Generic")};

const QStringList kTSServerPlatforms = kVendolin3Platforms.mid(0, kVendolin3Platforms.size() - 1);

StoredPositionConfig readPositionConfigFile(const Services& services,
                                            const PositionConfigLayout& layout) {
  RecordReader reader = RecordReader::open(services.paths.toLocal(QString::fromLatin1(layout.path)))
                            .value_or(RecordReader(QString()));
  return readPositionConfig(layout, reader);
}

QStringList phoneListAtLoad(const Services& services) {
  return readPhoneListFile(services.paths.toLocal(QString::fromLatin1(kPhoneListPath)))
      .value_or(QStringList());
}

void settleLoadedSettings(QComboBox& piattaforma, QLineEdit& ritardo) {
  if (piattaforma.currentText().isEmpty()) piattaforma.setEditText(QStringLiteral("GlobalFX"));
  if (textValue(ritardo.text()) == 0) ritardo.setText(QStringLiteral("8"));
}

void addPlatformList(QComboBox& piattaforma, const QStringList& platforms) {
  const QString platform = piattaforma.currentText();
  piattaforma.addItems(platforms);
  piattaforma.setCurrentIndex(-1);
  piattaforma.setEditText(platform);
}

}  // namespace vendolin::tsservers
