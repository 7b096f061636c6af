#include "ui/controls.h"

#include <QColor>
#include <QFont>
#include <QPalette>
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
  // The colour goes into the control's palette, never into a style sheet: a style sheet would
  // also give the control the application's font instead of the window's.
  if (c.systemBackground) {
    w->setProperty(kColourProperty, QVariant());
    w->setPalette(QPalette());  // the window's palette again
    return;
  }
  w->setProperty(kColourProperty, QVariant::fromValue(QList<int>{c.red, c.green, c.blue}));
  const QColor colour(c.red, c.green, c.blue);
  QPalette p = w->palette();
  p.setColor(QPalette::Base, colour);    // boxes
  p.setColor(QPalette::Button, colour);  // buttons
  w->setPalette(p);
}

Colour backColour(const QWidget* w) {
  const QVariant v = w->property(kColourProperty);
  if (!v.isValid()) return colour::kWindowBackground;
  const QList<int> c = v.value<QList<int>>();
  return Colour{c.value(0), c.value(1), c.value(2)};
}

}  // namespace vendolin::ui
