#include "platform/dialogs.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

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

}  // namespace

void QtDialogs::message(const QString& text, const QString& title) {
  QMessageBox box(QMessageBox::NoIcon, title, text);
  addOkButton(box);
  makeSystemModal(box);
  box.exec();
}

void QtDialogs::notice(const QString& text, const QString& title) {
  auto* box = new QMessageBox(QMessageBox::NoIcon, title, text);
  box->setAttribute(Qt::WA_DeleteOnClose);
  addOkButton(*box);
  box->setWindowModality(Qt::NonModal);
  box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
  box->show();
}

int QtDialogs::askYesNo(const QString& text, const QString& title) {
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
