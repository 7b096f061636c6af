#include "ui/controls.h"

#include <QFont>
#include <QVariant>
#include <QWidget>

namespace vendolin::ui {

namespace {
constexpr const char* kColourProperty = "vendolinBackColour";
}

void placeTwips(QWidget* w, int left, int top, int width, int height) {
  w->setGeometry(twips(left), twips(top), twips(width), twips(height));
}

void useWindowFont(QWidget* window) {
  QFont f = window->font();
  f.setPointSizeF(8);
  window->setFont(f);
}

void setBackColour(QWidget* w, const Colour& c) {
  if (c.systemBackground) {
    w->setProperty(kColourProperty, QVariant());
    w->setStyleSheet(QString());
    return;
  }
  w->setProperty(kColourProperty, QVariant::fromValue(QList<int>{c.red, c.green, c.blue}));
  const QString rgb = QStringLiteral("rgb(%1,%2,%3)").arg(c.red).arg(c.green).arg(c.blue);
  w->setStyleSheet(QStringLiteral("background-color: %1;").arg(rgb));
}

Colour backColour(const QWidget* w) {
  const QVariant v = w->property(kColourProperty);
  if (!v.isValid()) return colour::kWindowBackground;
  const QList<int> c = v.value<QList<int>>();
  return Colour{c.value(0), c.value(1), c.value(2)};
}

}  // namespace vendolin::ui
