#include "platform/dialogs.h"

#include <QApplication>
#include <QHash>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

#include <algorithm>
#include <utility>

#include "platform/endsignals.h"

namespace vendolin {
namespace {

// Modal over the whole program and, unless told otherwise, on top of every window.
void makeSystemModal(QWidget& box, bool onTop) {
  box.setWindowModality(Qt::ApplicationModal);
  box.setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
}

void addOkButton(QMessageBox& box) {
  QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  box.setDefaultButton(ok);
  box.setEscapeButton(ok);
}

// The texts a notice keeps: the newest, at most this many.
constexpr int kNoticeTexts = 10;

}  // namespace

struct QtDialogs::Notices {
  struct Open {
    QPointer<QMessageBox> box;
    QStringList texts;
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
  // A notice closed with OK goes (deleted later): the next one of its kind opens anew.
  if (n.box && !n.box->isVisible()) n.box = nullptr;
  if (!n.box) {
    n.texts.clear();
    auto* box = new QMessageBox(QMessageBox::Warning, title, QString());
    addOkButton(*box);
    box->setWindowModality(Qt::NonModal);
    box->setWindowFlag(Qt::WindowStaysOnTopHint, !beneathOtherPrograms());
    box->setAttribute(Qt::WA_DeleteOnClose, true);
    n.box = box;
  }
  // A notice left open does not keep the program running once its windows are closed; one
  // told after they closed (what they handed over tells how it went) keeps it until it is read.
  n.box->setAttribute(Qt::WA_QuitOnClose, !windowOnScreen());
  // A notice that takes a text told beneath other programs goes beneath them with it (setting
  // the flag hides it; it shows again below).
  if (beneathOtherPrograms() && n.box->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
    n.box->setWindowFlag(Qt::WindowStaysOnTopHint, false);
  n.box->setIcon(icon == BoxIcon::Critical ? QMessageBox::Critical : QMessageBox::Warning);
  if (n.texts.isEmpty() || n.texts.back() != text) n.texts.append(text);
  while (n.texts.size() > kNoticeTexts) n.texts.removeFirst();
  n.box->setText(n.texts.join(QStringLiteral("\n\n")));
  n.box->show();
  n.box->raise();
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

// A process asked to end opens no box: one opened then would hold the end until somebody
// answered it (a window's load that goes on after the end signal, its closing). Each returns as
// closing it would.

void QtDialogs::message(const QString& text, const QString& title, BoxIcon icon) {
  if (endSignalReceived()) return;
  QMessageBox box(icon == BoxIcon::Critical ? QMessageBox::Critical : QMessageBox::NoIcon, title,
                  text);
  addOkButton(box);
  makeSystemModal(box, !beneathOtherPrograms());
  box.exec();
}

int QtDialogs::askYesNo(const QString& text, const QString& title) {
  if (endSignalReceived()) return kAnswerNo;
  QMessageBox box(QMessageBox::Question, title, text);
  QPushButton* yes = box.addButton(QStringLiteral("Sì"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("No"), QMessageBox::NoRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  makeSystemModal(box, !beneathOtherPrograms());
  box.exec();
  return box.clickedButton() == yes ? kAnswerYes : kAnswerNo;
}

std::optional<QString> QtDialogs::input(const QString& prompt, const QString& title,
                                        const QString& defaultText) {
  if (endSignalReceived()) return std::nullopt;
  QInputDialog dialog;
  dialog.setWindowTitle(title);
  dialog.setLabelText(prompt);
  dialog.setTextValue(defaultText);
  dialog.setOkButtonText(QStringLiteral("OK"));
  dialog.setCancelButtonText(QStringLiteral("Annulla"));
  makeSystemModal(dialog, !beneathOtherPrograms());
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue();
}

}  // namespace vendolin
