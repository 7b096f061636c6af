#include "platform/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include "platform/endsignals.h"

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

// Counts the boxes and dialogs shown while it watches the application.
class ShowCounter : public QObject {
 public:
  explicit ShowCounter(int& shown) : shown_(shown) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && qobject_cast<QDialog*>(watched)) ++shown_;
    return false;
  }

 private:
  int& shown_;
};

// The notices open now: shown message boxes that are not modal.
QList<QMessageBox*> openNotices() {
  QList<QMessageBox*> out;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (box && box->isVisible() && box->windowModality() == Qt::NonModal) out.append(box);
  }
  return out;
}

// A notice returns at once and holds nothing; while it is open, a text of its kind is added to
// it, never a second box; once it is closed the next notice of that kind opens anew.
TEST(DialogsTest, ANoticeHoldsNothingAndOneKindOpensOneBox) {
  QWidget window;  // the program's window, on the screen
  window.show();
  QtDialogs dialogs;
  EXPECT_TRUE(dialogs.windowOnScreen());
  dialogs.notice(QStringLiteral("registro"), QStringLiteral("primo"));
  dialogs.notice(QStringLiteral("registro"), QStringLiteral("secondo"));
  dialogs.notice(QStringLiteral("registro"), QStringLiteral("secondo"));
  dialogs.notice(QStringLiteral("database"), QStringLiteral("altro"));
  QList<QMessageBox*> open = openNotices();
  ASSERT_EQ(open.size(), 2);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  QStringList texts;
  for (QMessageBox* box : open) {
    texts.append(box->text());
    EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(box->testAttribute(Qt::WA_QuitOnClose));
  }
  texts.sort();
  EXPECT_EQ(texts, (QStringList{QStringLiteral("altro"), QStringLiteral("primo\n\nsecondo")}));

  for (QMessageBox* box : open) {
    if (box->text() != u"altro") clickButton(box, QStringLiteral("OK"));
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  dialogs.notice(QStringLiteral("registro"), QStringLiteral("terzo"));
  open = openNotices();
  ASSERT_EQ(open.size(), 2);
  texts.clear();
  for (QMessageBox* box : open) texts.append(box->text());
  EXPECT_TRUE(texts.contains(QStringLiteral("terzo")));
}

// Told once the process's windows have closed (what they handed over ends), a notice keeps the
// process until it is read: Qt's last-window rule counts it, and it is no window of the program
// for the notices told after it. Once a window shows again, a notice holds nothing.
TEST(DialogsTest, ANoticeToldWithNoWindowOnTheScreenKeepsTheProcessUntilItIsRead) {
  QtDialogs dialogs;
  QWidget window;
  window.show();
  window.close();
  EXPECT_FALSE(dialogs.windowOnScreen());
  dialogs.notice(QStringLiteral("ordini"), QStringLiteral("ordine non eseguito"));
  dialogs.notice(QStringLiteral("e-mail"), QStringLiteral("e-mail non inviata"));
  const QList<QMessageBox*> open = openNotices();
  ASSERT_EQ(open.size(), 2);
  for (QMessageBox* box : open) EXPECT_TRUE(box->testAttribute(Qt::WA_QuitOnClose));
  EXPECT_FALSE(dialogs.windowOnScreen());

  window.show();
  EXPECT_TRUE(dialogs.windowOnScreen());
  dialogs.notice(QStringLiteral("ordini"), QStringLiteral("altro"));
  for (QMessageBox* box : openNotices()) {
    if (box->text().contains(u"altro")) {
      EXPECT_FALSE(box->testAttribute(Qt::WA_QuitOnClose));
    }
  }
  for (QMessageBox* box : openNotices()) clickButton(box, QStringLiteral("OK"));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A failure told after the user's action is a box that waits for OK; told while automatic
// work runs, it is a notice and the work goes on at once.
TEST(DialogsTest, TellIsABoxAfterTheUserAndANoticeUnderAutomaticWork) {
  QtDialogs dialogs;
  BoxSeen seen;
  whenBoxOpens(seen, [](QWidget* box) { clickButton(box, QStringLiteral("OK")); });
  dialogs.tell(QStringLiteral("ordini"), QStringLiteral("dopo un clic"));
  EXPECT_EQ(seen.text, QStringLiteral("dopo un clic"));
  EXPECT_TRUE(seen.modal);
  EXPECT_TRUE(openNotices().isEmpty());
  {
    const Dialogs::AutomaticWork tick(dialogs);
    {
      const Dialogs::AutomaticWork nested(dialogs);
      EXPECT_TRUE(dialogs.inAutomaticWork());
    }
    EXPECT_TRUE(dialogs.inAutomaticWork());
    dialogs.tell(QStringLiteral("ordini"), QStringLiteral("durante un tick"));
  }
  EXPECT_FALSE(dialogs.inAutomaticWork());
  const QList<QMessageBox*> open = openNotices();
  ASSERT_EQ(open.size(), 1);
  EXPECT_EQ(open.front()->text(), QStringLiteral("durante un tick"));
}

// Once the process is asked to end (an end signal, or its supervisor passing one on), no modal
// box opens: each returns at once as closing it would, so a window's load that goes on after
// the end holds nothing. Run in a process of its own, which stays ending.
TEST(DialogsDeathTest, NoBoxOpensOnceTheProcessIsEnding) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // A box that opened would wait for an answer nobody gives: this ends the process then.
        QTimer::singleShot(5000, [] { std::_Exit(2); });
        int shown = 0;
        QApplication::instance()->installEventFilter(new ShowCounter(shown));
        closeWindowsAsEnding();
        QtDialogs dialogs;
        dialogs.message(QStringLiteral("Attenzione"));
        const int answer = dialogs.askYesNo(QStringLiteral("Eseguo l'ordine ?"));
        const std::optional<QString> typed = dialogs.input(QStringLiteral("Percorso"));
        std::_Exit(answer == kAnswerNo && !typed && shown == 0 && endSignalReceived() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vendolin
