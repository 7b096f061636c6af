#pragma once

// What a window shows where, to tell that a call changed nothing of it.
#include <QString>
#include <QStringList>
#include <QWidget>

namespace vendolin::test {

// Each control of `window`, in creation order: its class, name, whether the window shows it,
// and its place and size; then the window's size.
inline QStringList layoutOf(const QWidget& window) {
  QStringList out;
  for (const QWidget* w : window.findChildren<const QWidget*>()) {
    const QRect r = w->geometry();
    out.append(QStringLiteral("%1 %2 %3 %4,%5 %6x%7")
                   .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(),
                        w->isVisibleTo(&window) ? QStringLiteral("shown") : QStringLiteral("hidden"))
                   .arg(r.x())
                   .arg(r.y())
                   .arg(r.width())
                   .arg(r.height()));
  }
  out.append(QStringLiteral("window %1x%2").arg(window.width()).arg(window.height()));
  return out;
}

}  // namespace vendolin::test
