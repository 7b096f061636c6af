#include "support/captions.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QWidget>

#include <optional>

#include "ui/controls.h"

namespace vendolin::test {
namespace {

struct Caption {
  QString text;
  QRect room;   // where the control lets its caption be drawn, in its own coordinates
  QRect drawn;  // where the caption is drawn, in its own coordinates
  bool fits = true;
};

QSize textSize(const QWidget& w, const QString& text, int flags) {
  return w.fontMetrics().size(flags, text);
}

Caption placed(const QWidget& w, const QString& text, const QRect& room, Qt::Alignment align,
               int flags) {
  const QSize size = textSize(w, text, flags);
  Caption c;
  c.text = text;
  c.room = room;
  c.drawn = QStyle::alignedRect(w.layoutDirection(), align, size, room);
  c.fits = size.width() <= room.width() && size.height() <= room.height();
  return c;
}

std::optional<Caption> captionOf(const QWidget& w) {
  if (const auto* label = qobject_cast<const QLabel*>(&w)) {
    if (label->text().isEmpty()) return std::nullopt;
    QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                -label->margin());
    if (label->indent() > 0) {
      const Qt::Alignment a = label->alignment();
      if (a & Qt::AlignLeft) room.setLeft(room.left() + label->indent());
      if (a & Qt::AlignRight) room.setRight(room.right() - label->indent());
    }
    const int flags = label->buddy() ? Qt::TextShowMnemonic : 0;
    if (label->wordWrap()) {
      // Wrapped at the label's width, the lines must all lie within its height.
      Caption c;
      c.text = label->text();
      c.room = room;
      c.drawn = w.fontMetrics().boundingRect(
          room, int(label->alignment()) | flags | Qt::TextWordWrap, label->text());
      c.fits = c.drawn.height() <= room.height() && c.drawn.width() <= room.width();
      return c;
    }
    return placed(w, label->text(), room, label->alignment(), flags);
  }
  if (const auto* button = qobject_cast<const QPushButton*>(&w)) {
    if (button->text().isEmpty()) return std::nullopt;
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.text = button->text();
    if (button->isDefault()) opt.features |= QStyleOptionButton::DefaultButton;
    if (button->autoDefault()) opt.features |= QStyleOptionButton::AutoDefaultButton;
    if (button->isFlat()) opt.features |= QStyleOptionButton::Flat;
    const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, button);
    return placed(w, button->text(), room, Qt::AlignCenter, Qt::TextShowMnemonic);
  }
  if (const auto* box = qobject_cast<const QCheckBox*>(&w)) {
    if (box->text().isEmpty()) return std::nullopt;
    QStyleOptionButton opt;
    opt.initFrom(box);
    opt.text = box->text();
    const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, box);
    return placed(w, box->text(), room, Qt::AlignLeft | Qt::AlignVCenter, Qt::TextShowMnemonic);
  }
  if (const auto* frame = qobject_cast<const QGroupBox*>(&w)) {
    if (frame->title().isEmpty()) return std::nullopt;
    QStyleOptionGroupBox opt;
    opt.initFrom(frame);
    opt.text = frame->title();
    opt.textAlignment = frame->alignment();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    opt.lineWidth = 1;
    Caption c;
    c.text = frame->title();
    c.room = frame->rect();
    c.drawn =
        frame->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, frame);
    c.fits = c.room.contains(c.drawn);
    return c;
  }
  return std::nullopt;
}

QString describe(const QWidget& w, const QString& text) {
  return QStringLiteral("%1 \"%2\" at %3,%4 (%5x%6)")
      .arg(QString::fromLatin1(w.metaObject()->className()), text)
      .arg(w.x())
      .arg(w.y())
      .arg(w.width())
      .arg(w.height());
}

QString sizeText(const QRect& r) { return QStringLiteral("%1x%2").arg(r.width()).arg(r.height()); }

}  // namespace

QStringList captionFaults(const QWidget& window) {
  QStringList faults;
  const QFont& windowFont = window.font();
  for (const QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&window)) continue;
    const std::optional<Caption> c = captionOf(*w);
    if (!c) continue;
    const QString what = describe(*w, c->text);
    // A caption given a font of its own (larger, bold) keeps the window's family and that font.
    const std::optional<QFont> own = ui::ownFont(w);
    const QFont& expected = own ? *own : windowFont;
    const QFont& f = w->font();
    if (f.family() != windowFont.family() || f.pointSizeF() != expected.pointSizeF() ||
        f.weight() != expected.weight() || f.italic() != expected.italic())
      faults.append(QStringLiteral("%1: font %2 %3 pt instead of the %4 %5 pt %6")
                        .arg(what, f.family())
                        .arg(f.pointSizeF())
                        .arg(windowFont.family())
                        .arg(expected.pointSizeF())
                        .arg(own ? QStringLiteral("given it") : QStringLiteral("of the window")));
    if (!c->fits)
      faults.append(QStringLiteral("%1: the caption needs %2, its room is %3")
                        .arg(what, sizeText(c->drawn), sizeText(c->room)));
    const QWidget* parent = w->parentWidget();
    const QRect drawn = c->drawn.translated(w->pos());
    for (const QWidget* other : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (other == w || !other->isVisibleTo(&window) || !other->geometry().intersects(drawn))
        continue;
      faults.append(QStringLiteral("%1: its caption is covered by %2")
                        .arg(what, describe(*other, captionOf(*other) ? captionOf(*other)->text
                                                                      : QString())));
    }
    if (parent != &window && !parent->rect().contains(drawn))
      faults.append(QStringLiteral("%1: its caption runs out of its frame").arg(what));
  }
  return faults;
}

}  // namespace vendolin::test
