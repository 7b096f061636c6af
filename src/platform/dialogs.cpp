#include "platform/dialogs.h"

#include <QHash>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>

#include <utility>

#include "platform/endsignals.h"

namespace vendolin {
namespace {

void makeSystemModal(QWidget& box) {
  box.setWindowModality(Qt::ApplicationModal);
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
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
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box->setAttribute(Qt::WA_DeleteOnClose, true);
    // A notice left open does not keep the program running once its windows are closed.
    box->setAttribute(Qt::WA_QuitOnClose, false);
    n.box = box;
  }
  n.box->setIcon(icon == BoxIcon::Critical ? QMessageBox::Critical : QMessageBox::Warning);
  if (n.texts.isEmpty() || n.texts.back() != text) n.texts.append(text);
  while (n.texts.size() > kNoticeTexts) n.texts.removeFirst();
  n.box->setText(n.texts.join(QStringLiteral("\n\n")));
  n.box->show();
  n.box->raise();
}

// A process asked to end opens no box: one opened then would hold the end until somebody
// answered it (a window's load that goes on after the end signal, its closing). Each returns as
// closing it would.

void QtDialogs::message(const QString& text, const QString& title, BoxIcon icon) {
  if (endSignalReceived()) return;
  QMessageBox box(icon == BoxIcon::Critical ? QMessageBox::Critical : QMessageBox::NoIcon, title,
                  text);
  addOkButton(box);
  makeSystemModal(box);
  box.exec();
}

int QtDialogs::askYesNo(const QString& text, const QString& title) {
  if (endSignalReceived()) return kAnswerNo;
  QMessageBox box(QMessageBox::Question, title, text);
  QPushButton* yes = box.addButton(QStringLiteral("Sì"), QMessageBox::YesRole);
  QPushButton* no = box.addButton(QStringLiteral("No"), QMessageBox::NoRole);
  box.setDefaultButton(yes);
  box.setEscapeButton(no);
  makeSystemModal(box);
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
  makeSystemModal(dialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue();
}

}  // namespace vendolin
