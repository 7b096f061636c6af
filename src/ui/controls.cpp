#include "ui/controls.h"

#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QHash>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QThread>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <utility>

namespace vendolin::ui {

namespace {
constexpr const char* kColourProperty = "vendolinBackColour";
constexpr const char* kForeColourProperty = "vendolinForeColour";
constexpr const char* kOwnFontProperty = "vendolinOwnFont";
constexpr const char* kCommittedTextProperty = "vendolinCommittedText";

QVariant colourValue(const Colour& c) {
  return QVariant::fromValue(QList<int>{c.red, c.green, c.blue});
}

Colour colourOf(const QWidget* w, const char* property) {
  const QVariant v = w->property(property);
  if (!v.isValid()) return colour::kWindowBackground;
  const QList<int> c = v.value<QList<int>>();
  return Colour{c.value(0), c.value(1), c.value(2)};
}
}  // namespace

void addKeepingText(QComboBox* box, int position, const QStringList& names) {
  const QSignalBlocker block(box);
  const QString text = box->currentText();
  box->insertItems(position, names);
  box->setCurrentIndex(-1);
  box->setEditText(text);
}

void keepCommittedText(QLineEdit* box) {
  if (box->property(kCommittedTextProperty).isValid()) return;
  box->setProperty(kCommittedTextProperty, box->text());
  // Connected before any handler of the box, so a handler reads the text it runs for.
  QObject::connect(box, &QLineEdit::textChanged, box, [box] {
    if (!box->isModified()) box->setProperty(kCommittedTextProperty, box->text());
  });
  QObject::connect(box, &QLineEdit::editingFinished, box,
                   [box] { box->setProperty(kCommittedTextProperty, box->text()); });
}

QString committedText(const QLineEdit* box) {
  const QVariant committed = box->property(kCommittedTextProperty);
  return committed.isValid() ? committed.toString() : box->text();
}

bool typing(const QLineEdit* box) { return committedText(box) != box->text(); }

void onChangeOrTypingEnd(QLineEdit* box, std::function<void()> handler) {
  keepCommittedText(box);
  // Typed and not yet handled.
  auto typed = std::make_shared<bool>(false);
  QObject::connect(box, &QLineEdit::textChanged, box, [box, typed, handler] {
    *typed = box->isModified();
    if (!*typed) handler();
  });
  QObject::connect(box, &QLineEdit::editingFinished, box, [typed, handler] {
    if (!*typed) return;
    *typed = false;
    handler();
  });
}

void placeTwips(QWidget* w, int left, int top, int width, int height) {
  w->setGeometry(twips(left), twips(top), twips(width), twips(height));
}

QCheckBox* checkBoxTwips(QWidget* parent, const QString& caption, int left, int top, int width) {
  return placedTwips<QCheckBox>(parent, left, top, width, 285, caption);
}

QPushButton* buttonTwips(QWidget* parent, const QString& caption, int left, int top, int width) {
  return placedTwips<QPushButton>(parent, left, top, width, 375, caption);
}

namespace {

// The size of a line of text as first measured, kept by its text while the font stays; a line
// with a font, a picture or a check box of its own is measured each time.
class MeasuredOnce final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (index.data(Qt::FontRole).isValid() || index.data(Qt::DecorationRole).isValid() ||
        index.data(Qt::CheckStateRole).isValid() || index.data(Qt::SizeHintRole).isValid())
      return QStyledItemDelegate::sizeHint(option, index);
    if (option.font != font_) {
      sizes_.clear();
      font_ = option.font;
    }
    const QString text = index.data(Qt::DisplayRole).toString();
    if (const auto kept = sizes_.constFind(text); kept != sizes_.cend()) return *kept;
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (sizes_.size() >= kMaxKept) sizes_.clear();
    sizes_.insert(text, size);
    return size;
  }

 private:
  static constexpr qsizetype kMaxKept = 20000;
  mutable QFont font_;
  mutable QHash<QString, QSize> sizes_;
};

}  // namespace

QListWidget* boardList(QWidget* parent) {
  auto* list = new QListWidget(parent);
  list->setItemDelegate(new MeasuredOnce(list));
  return list;
}

void holdRepaints(int milliseconds) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!app || QThread::currentThread() != app->thread()) return;
  struct Held {
    QTimer end;
    QList<QPointer<QWidget>> windows;
  };
  static Held* held = [] {
    auto* h = new Held;
    h->end.setSingleShot(true);
    QObject::connect(&h->end, &QTimer::timeout, [h] {
      for (const QPointer<QWidget>& w : std::exchange(h->windows, {}))
        if (w) w->setUpdatesEnabled(true);
    });
    return h;
  }();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || !w->updatesEnabled()) continue;
    w->setUpdatesEnabled(false);
    held->windows.append(w);
  }
  held->end.start(std::max(held->end.remainingTime(), milliseconds));
}

QLabel* labelTwips(QWidget* parent, const QString& caption, int left, int top, int width) {
  return placedTwips<QLabel>(parent, left, top, width, 255, caption);
}

void useWindowFont(QWidget* window, double pointSize) {
  QFont f = window->font();
  f.setPointSizeF(pointSize);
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
  w->setProperty(kColourProperty, colourValue(c));
  const QColor colour(c.red, c.green, c.blue);
  QPalette p = w->palette();
  p.setColor(QPalette::Base, colour);    // boxes
  p.setColor(QPalette::Button, colour);  // buttons
  w->setPalette(p);
}

Colour backColour(const QWidget* w) { return colourOf(w, kColourProperty); }

void setForeColour(QWidget* w, const Colour& c) {
  w->setProperty(kForeColourProperty, colourValue(c));
  const QColor colour(c.red, c.green, c.blue);
  QPalette p = w->palette();
  p.setColor(QPalette::WindowText, colour);  // labels
  p.setColor(QPalette::Text, colour);        // boxes
  p.setColor(QPalette::ButtonText, colour);  // buttons
  w->setPalette(p);
}

Colour foreColour(const QWidget* w) {
  const QVariant v = w->property(kForeColourProperty);
  if (!v.isValid()) return Colour{0, 0, 0};
  return colourOf(w, kForeColourProperty);
}

void setOwnFont(QWidget* w, double pointSize, bool bold) {
  QFont f = w->font();
  f.setPointSizeF(pointSize);
  f.setBold(bold);
  w->setFont(f);
  w->setProperty(kOwnFontProperty, QVariant::fromValue(f));
}

std::optional<QFont> ownFont(const QWidget* w) {
  const QVariant v = w->property(kOwnFontProperty);
  if (!v.isValid()) return std::nullopt;
  return v.value<QFont>();
}

}  // namespace vendolin::ui
