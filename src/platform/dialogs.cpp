#include "platform/dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QAbstractButton>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <utility>

#include "platform/endsignals.h"

namespace vendolin {
namespace {

// What marks a box that came up beneath other programs.
constexpr char kBeneathProperty[] = "vendolinBeneathOtherPrograms";

// On top of every window, or beneath other programs (and marked so).
void placeOnTop(QWidget& box, bool onTop) {
  box.setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
  box.setProperty(kBeneathProperty, !onTop);
}

// Modal over the whole program and, unless told otherwise, on top of every window.
void makeSystemModal(QWidget& box, bool onTop) {
  box.setWindowModality(Qt::ApplicationModal);
  placeOnTop(box, onTop);
}

void addOkButton(QMessageBox& box) {
  QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
}

// The texts a notice keeps: the newest, at most this many.
constexpr int kNoticeTexts = 10;

// How long a box that asks for the keyboard as it maps (a modal one) keeps the desktop, once it
// is exposed, for the keyboard to come (a window manager may refuse it); and how long any box
// keeps it at most, whatever befalls it.
constexpr int kActivationWaitMs = 1000;
constexpr int kShowLimitMs = 3000;

// Keeps `hold` until the box is on the screen: exposed and, when it asks for the keyboard as it
// maps, with the keyboard (or kActivationWaitMs later). Its request has gone to the display by
// then, ahead of any other run's raise. The hold goes with the box too.
void keepUntilShown(QWidget& box, Dialogs::DesktopHold hold, bool activates) {
  if (!hold) return;
  auto* look = new QTimer(&box);
  QElapsedTimer asked;
  asked.start();
  QElapsedTimer exposed;
  QObject::connect(look, &QTimer::timeout, look,
                   [look, &box, hold = std::move(hold), asked, exposed, activates]() mutable {
                     const QWindow* w = box.windowHandle();
                     if (w && w->isExposed() && !exposed.isValid()) exposed.start();
                     const bool shown =
                         exposed.isValid() &&
                         (!activates || box.isActiveWindow() ||
                          exposed.elapsed() >= kActivationWaitMs);
                     if (!shown && asked.elapsed() < kShowLimitMs) return;
                     hold.reset();
                     look->stop();
                     look->deleteLater();
                   });
  look->start(5);
}

}  // namespace

Dialogs::DesktopHold Dialogs::awaitDesktop() {
  if (!beneathOtherPrograms() || !gate_) return {};
  struct Wait {
    DesktopHold hold;
    bool granted = false;
    QPointer<QEventLoop> loop;
  };
  auto wait = std::make_shared<Wait>();
  gate_([wait](DesktopHold hold) {
    wait->hold = std::move(hold);
    wait->granted = true;
    if (wait->loop) wait->loop->quit();
  });
  if (!wait->granted) {
    QEventLoop loop;
    wait->loop = &loop;
    loop.exec();
  }
  return std::move(wait->hold);
}

void Dialogs::whenDesktopFree(const std::function<void(DesktopHold)>& show) {
  if (!beneathOtherPrograms() || !gate_) {
    show({});
    return;
  }
  gate_(show);
}

struct QtDialogs::Notices {
  struct Open {
    QPointer<QMessageBox> box;
    QStringList texts;
    bool waiting = false;  // for the desktop, to show
  };
  QHash<QString, Open> open;
};

QtDialogs::QtDialogs() : notices_(new Notices) {}

QtDialogs::~QtDialogs() {
  for (const Notices::Open& n : std::as_const(notices_->open)) delete n.box.data();
  delete notices_;
}

void QtDialogs::notice(const QString& kind, const QString& text, const QString& title,
                       BoxIcon icon) {
  Notices::Open& n = notices_->open[kind];
  // A notice closed with OK goes (deleted later): the next one of its kind opens anew. One that
  // waits for the desktop to show is not closed.
  if (n.box && !n.box->isVisible() && !n.waiting) n.box = nullptr;
  if (!n.box) {
    n.texts.clear();
    auto* box = new QMessageBox(QMessageBox::Warning, title, QString());
    addOkButton(*box);
    box->setWindowModality(Qt::NonModal);
    placeOnTop(*box, !beneathOtherPrograms());
    box->setAttribute(Qt::WA_DeleteOnClose, true);
    n.box = box;
  }
  // A notice left open does not keep the program running once its windows are closed; one
  // told after they closed (what they handed over tells how it went) keeps it until it is read.
  n.box->setAttribute(Qt::WA_QuitOnClose, !windowOnScreen());
  // A notice that takes a text told beneath other programs goes beneath them with it (setting
  // the flag hides it; it shows again below).
  if (beneathOtherPrograms() && n.box->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
    placeOnTop(*n.box, false);
  n.box->setIcon(icon == BoxIcon::Critical ? QMessageBox::Critical : QMessageBox::Warning);
  if (n.texts.isEmpty() || n.texts.back() != text) n.texts.append(text);
  while (n.texts.size() > kNoticeTexts) n.texts.removeFirst();
  n.box->setText(n.texts.join(QStringLiteral("\n\n")));
  n.waiting = true;
  whenDesktopFree([this, kind, box = QPointer<QMessageBox>(n.box)](DesktopHold hold) {
    notices_->open[kind].waiting = false;
    if (!box) return;
    box->show();
    box->raise();
    keepUntilShown(*box, std::move(hold), false);
  });
}

void QtDialogs::offer(const QString& kind, const QString& text, const QString& actionText,
                      std::function<void()> act) {
  withdraw(kind);
  auto* box = new QMessageBox(QMessageBox::Warning, QString(), text);
  QPushButton* action = box->addButton(actionText, QMessageBox::ActionRole);
  addOkButton(*box);
  box->setWindowModality(Qt::NonModal);
  placeOnTop(*box, true);
  box->setAttribute(Qt::WA_DeleteOnClose, true);
  // Told with no window on the screen, it keeps the process until it is read.
  box->setAttribute(Qt::WA_QuitOnClose, !windowOnScreen());
  // The button closes the box (each button of a message box does); the action follows from
  // the event loop.
  QObject::connect(box, &QMessageBox::buttonClicked, box, [action, act](QAbstractButton* b) {
    if (b == action && act) QTimer::singleShot(0, qApp, act);
  });
  Notices::Open& n = notices_->open[kind];
  n.texts = QStringList{text};
  n.box = box;
  n.waiting = false;
  box->show();
  box->raise();
}

void QtDialogs::withdraw(const QString& kind) {
  const auto it = notices_->open.find(kind);
  if (it == notices_->open.end()) return;
  if (QMessageBox* box = it->box.data()) box->close();  // deleted later, as it closes
  notices_->open.erase(it);
}

bool QtDialogs::windowOnScreen() const {
  const QWidgetList shown = QApplication::topLevelWidgets();
  return std::any_of(shown.begin(), shown.end(), [this](const QWidget* w) {
    if (!w->isVisible() || !w->isWindow()) return false;
    for (const Notices::Open& n : std::as_const(notices_->open))
      if (n.box == w) return false;
    return true;
  });
}

QList<quint64> QtDialogs::boxesBeneath() const {
  QList<quint64> open;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->property(kBeneathProperty).toBool() && w->windowHandle())
      open.append(static_cast<quint64>(w->winId()));
  }
  return open;
}

// A process asked to end opens no box: one opened then would hold the end until somebody
// answered it (a window's load that goes on after the end signal, its closing). Each returns as
// closing it would.

void QtDialogs::message(const QString& text, const QString& title, BoxIcon icon) {
  if (endSignalReceived()) return;
  DesktopHold hold = awaitDesktop();
  if (endSignalReceived()) return;
  QMessageBox box(icon == BoxIcon::Critical ? QMessageBox::Critical : QMessageBox::NoIcon, title,
                  text);
  addOkButton(box);
  makeSystemModal(box, !beneathOtherPrograms());
  keepUntilShown(box, std::move(hold), true);
  box.exec();
}

int QtDialogs::askYesNo(const QString& text, const QString& title) {
  if (endSignalReceived()) return kAnswerNo;
  DesktopHold hold = awaitDesktop();
  if (endSignalReceived()) return kAnswerNo;
  QMessageBox box(QMessageBox::Question, title, text);
  QPushButton* yes = box.addButton(QStringLiteral("Sì"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("No"), QMessageBox::NoRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  makeSystemModal(box, !beneathOtherPrograms());
  keepUntilShown(box, std::move(hold), true);
  box.exec();
  return box.clickedButton() == yes ? kAnswerYes : kAnswerNo;
}

std::optional<QString> QtDialogs::input(const QString& prompt, const QString& title,
                                        const QString& defaultText) {
  if (endSignalReceived()) return std::nullopt;
  DesktopHold hold = awaitDesktop();
  if (endSignalReceived()) return std::nullopt;
  QInputDialog dialog;
  dialog.setWindowTitle(title);
  dialog.setLabelText(prompt);
  dialog.setTextValue(defaultText);
  dialog.setOkButtonText(QStringLiteral("OK"));
  dialog.setCancelButtonText(QStringLiteral("Annulla"));
  makeSystemModal(dialog, !beneathOtherPrograms());
  keepUntilShown(dialog, std::move(hold), true);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue();
}

}  // namespace vendolin
