#include "platform/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace vendolin {
namespace {

// Acts on the box once it is open, and records what it showed.
struct BoxSeen {
  QString text;
  QStringList buttons;
  bool onTop = false;
  bool modal = false;
};

void whenBoxOpens(BoxSeen& seen, std::function<void(QWidget*)> act) {
  QTimer::singleShot(0, [&seen, act] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    if (auto* mb = qobject_cast<QMessageBox*>(box)) seen.text = mb->text();
    for (QAbstractButton* b : box->findChildren<QAbstractButton*>()) seen.buttons.append(b->text());
    seen.onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    seen.modal = box->windowModality() == Qt::ApplicationModal;
    act(box);
  });
}

void clickButton(QWidget* box, const QString& text) {
  for (QAbstractButton* b : box->findChildren<QAbstractButton*>()) {
    if (b->text() == text) {
      b->click();
      return;
    }
  }
  ADD_FAILURE() << "no button " << text.toStdString();
}

TEST(DialogsTest, YesNoQuestionAnswersSixOrSevenWithItalianButtons) {
  QtDialogs dialogs;
  for (const auto& [button, code] :
       {std::pair{QStringLiteral("Sì"), kAnswerYes}, std::pair{QStringLiteral("No"), kAnswerNo}}) {
    BoxSeen seen;
    whenBoxOpens(seen, [b = button](QWidget* box) { clickButton(box, b); });
    EXPECT_EQ(dialogs.askYesNo(QStringLiteral("Eseguo l'ordine ?")), code);
    EXPECT_EQ(seen.text, QStringLiteral("Eseguo l'ordine ?"));
    EXPECT_TRUE(seen.buttons.contains(QStringLiteral("Sì")));
    EXPECT_TRUE(seen.buttons.contains(QStringLiteral("No")));
    EXPECT_TRUE(seen.onTop);
    EXPECT_TRUE(seen.modal);
  }
}

TEST(DialogsTest, MessageWaitsForOk) {
  QtDialogs dialogs;
  BoxSeen seen;
  whenBoxOpens(seen, [](QWidget* box) { clickButton(box, QStringLiteral("OK")); });
  dialogs.message(QStringLiteral("Attenzione Finestra x  non trovata"));
  EXPECT_EQ(seen.text, QStringLiteral("Attenzione Finestra x  non trovata"));
  EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("OK")});
}

// A notice returns at once: its box is shown on top, holds no other window, and goes once OK
// is pressed.
TEST(DialogsTest, NoticeReturnsAtOnceAndStaysUntilOk) {
  QtDialogs dialogs;
  dialogs.notice(QStringLiteral("Impossibile aprire il file x"));
  QMessageBox* box = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* mb = qobject_cast<QMessageBox*>(w); mb && mb->isVisible()) box = mb;
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text(), QStringLiteral("Impossibile aprire il file x"));
  EXPECT_EQ(box->windowModality(), Qt::NonModal);
  EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  const QPointer<QMessageBox> alive(box);
  clickButton(box, QStringLiteral("OK"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
}

TEST(DialogsTest, InputBoxReturnsTextOrNothingWhenCancelled) {
  QtDialogs dialogs;
  BoxSeen seen;
  whenBoxOpens(seen, [](QWidget* box) {
    box->findChild<QLineEdit*>()->setText(QStringLiteral("c:\\db\\alerts11.mdb"));
    clickButton(box, QStringLiteral("OK"));
  });
  EXPECT_EQ(dialogs.input(QStringLiteral("Percorso"), QString(), QStringLiteral("x")),
            QStringLiteral("c:\\db\\alerts11.mdb"));
  EXPECT_TRUE(seen.buttons.contains(QStringLiteral("Annulla")));

  BoxSeen cancelled;
  whenBoxOpens(cancelled, [](QWidget* box) { clickButton(box, QStringLiteral("Annulla")); });
  EXPECT_EQ(dialogs.input(QStringLiteral("Percorso")), std::nullopt);
}

}  // namespace
}  // namespace vendolin
