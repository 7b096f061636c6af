#include "tsservers/positionload.h"

#include <QComboBox>
#include <QLineEdit>

#include "common/textvalue.h"
#include "platform/services.h"
#include "tsservers/phonelist.h"

namespace vendolin::tsservers {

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

}  // namespace vendolin::tsservers
