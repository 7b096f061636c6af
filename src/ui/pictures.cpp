#include "ui/pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace vendolin::ui {

QPixmap idlePicture() {
  QPixmap p(20, 20);
  p.fill(Qt::transparent);
  QPainter painter(&p);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(0, 100, 0), 1));
  painter.setBrush(QColor(0, 200, 0));
  painter.drawEllipse(QRectF(3.5, 3.5, 13, 13));
  return p;
}

QPixmap busyPicture() {
  QPixmap p(20, 20);
  p.fill(Qt::transparent);
  QPainter painter(&p);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath glass;
  glass.moveTo(4.5, 2.5);
  glass.lineTo(15.5, 2.5);
  glass.lineTo(4.5, 17.5);
  glass.lineTo(15.5, 17.5);
  glass.closeSubpath();
  painter.setPen(QPen(QColor(120, 60, 0), 1.5));
  painter.setBrush(QColor(230, 160, 0));
  painter.drawPath(glass);
  return p;
}

}  // namespace vendolin::ui
