#pragma once

#include <QLocale>
#include <QString>

namespace vendolin::publisher {

// The texts of one row of the manual publishing window that its lines are made of, as typed.
struct InvioRowTexts {
  QString canale;      // channel
  QString key;         // Text1a, the instrument key
  QString gain;        // ticks gained
  QString valoretick;  // money value of one tick
  QString contratt;    // contracts
  QString price;       // entry price
  QString tickstop;    // stop distance in price points
  QString target;      // target price
  QString sistema;     // the free message
};

// The boxes of a row whose change shows a preview of the text the row produces.
enum class PreviewBox { Contratt, Gain, Valoretick, Price, Tickstop, Target };

// What the row's trade is worth: (tick value × gain) × contracts, the first two by the locale's
// number rules, the contracts by their numeric value, written as a number text. Empty when the
// tick value or the gain is no number in the locale's form, or the product is too large for a
// number.
QString performanceAmount(const InvioRowTexts& row, const QLocale& locale = QLocale());

// The performance line `rigaperformance`: the channel, " M ", the date (yyyy/mm/dd), " ", the
// time, "  ", the key, "  ", the gain as typed, " tick  pari a ", the amount and " euro". The
// row's "Send" publishes it; the preview of the contracts, gain and tick value shows it.
QString rigaperformance(const InvioRowTexts& row, const QString& data, const QString& time,
                        const QLocale& locale = QLocale());

// The preview of the text a change of `box` produces from the row's texts, with the date
// `data` (yyyy/mm/dd) and the time of day `time`. The price and stop previews show the stop
// price (price − stop, and price + stop after it for the stop box) as number texts of the
// numeric values; the target preview shows the exit at the target as typed.
QString previewText(PreviewBox box, const InvioRowTexts& row, const QString& data,
                    const QString& time, const QLocale& locale = QLocale());

}  // namespace vendolin::publisher
