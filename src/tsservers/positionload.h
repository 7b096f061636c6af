#pragma once

#include <QString>
#include <QStringList>

#include "tsservers/positionconfig.h"

class QComboBox;
class QLineEdit;

namespace vendolin {
class Services;
}

namespace vendolin::tsservers {

// What the loads of the two TradeStation windows share.

// The window's configuration file as read; a missing or unreadable file reads as an empty one,
// so every box the file fills is emptied.
StoredPositionConfig readPositionConfigFile(const Services& services,
                                            const PositionConfigLayout& layout);

// The phone list's entries as the loads count them: none when the file is missing or cannot
// be read.
QStringList phoneListAtLoad(const Services& services);

// The settings as the load leaves them after the file: "GlobalFX" for an empty platform, "8"
// for a `ritardo` whose numeric value is 0 (empty and non-numbers included).
void settleLoadedSettings(QComboBox& piattaforma, QLineEdit& ritardo);

}  // namespace vendolin::tsservers
