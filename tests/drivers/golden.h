#pragma once

#include <QFile>
#include <QString>
#include <QStringList>

namespace vendolin::test {

// A driver run's trace without the rounds of events and the origins taken: the windows looked
// up, raised, shown and closed, the cursor's moves, clicks, keys, fixed pauses and boxes shown.
inline QStringList steps(const QStringList& trace) {
  QStringList out;
  for (const QString& line : trace)
    if (line != u"events" && !line.startsWith(u"origin ")) out.append(line);
  return out;
}

// The golden trace of that form kept in golden/<name>.trace, one line each.
inline QStringList goldenSteps(const QString& name) {
  QFile f(QStringLiteral(VENDOLIN_DRIVER_GOLDEN_DIR "/%1.trace").arg(name));
  if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("(no golden trace %1)").arg(name)};
  return QString::fromUtf8(f.readAll()).trimmed().split(u'\n');
}

}  // namespace vendolin::test
