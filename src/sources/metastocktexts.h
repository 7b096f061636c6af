#pragma once

#include <QString>

namespace vendolin::sources {

// The manual position buttons of the MetaStock server: "Long", "Short" and "FLAT".
enum class ManualPosition { Long, Short, Flat };

// The line a manual position button sends: the MetaStock position line with the channel box's
// text as typed (not padded) for its channel, and for its position and end word "1" and
// "LONG", "-1" and "SHORT", or the channel box's text again and "FLAT":
//   "1 A 2026/12/14 10.00.00   Posizione attuale    (10000)   1 FLAT"
QString manualPositionLine(ManualPosition button, const QString& channelText, const QString& data,
                           const QString& time);

// The tooltip of the windows' "Configurazione" and "Help": where the documentation is.
QString documentationTip(const QString& siteName);

// The text of "Help": the MetaStock edition does not take the vendor's trading-room signals,
// which the vendor's web-signal edition does; where the documentation is and whom to ask.
QString metaStockHelpText(const QString& siteName, const QString& editionName,
                          const QString& email, const QString& telephone);

// The vendor's help page of the MetaStock edition, on the vendor's site.
inline const QString kMetaStockHelpPage = QStringLiteral("/help/vendolin.htm");

}  // namespace vendolin::sources
