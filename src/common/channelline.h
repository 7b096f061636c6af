#pragma once

#include <QString>
#include <QTime>

namespace vendolin {

// The channel log line `rigacanale`: the time, "  Canale: ", the channel, four blanks and the
// received text. The provider window and the receivers log their signals with it.
QString rigacanale(const QString& time, const QString& channel, const QString& text);

// A channel or room box as two digits, as addresses and lines carry them: one character gets a
// leading "0", two stay, any other length gives an empty text.
QString twoDigits(const QString& box);

// Appends one channel log line, the time of day as lines carry it, as the only field of one
// record of the log at `localPath`. False when the log could not be written.
bool appendRigacanale(const QString& localPath, const QTime& time, const QString& channel,
                      const QString& text);

}  // namespace vendolin
