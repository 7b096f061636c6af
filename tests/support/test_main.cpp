// Every test program runs under a QApplication (offscreen unless a test says otherwise), so
// windows, timers and event processing behave as in the program.
#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Every test leaves no window behind: a window left over would be among the application's
// windows for every later test of the same program. When a test ends, the windows it closed
// are deleted (their deferred deletions run); a window still there fails the test.
class NoWindowLeftBehind : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList left;
    for (const QWidget* w : QApplication::topLevelWidgets()) {
      if (w->parentWidget()) continue;  // a popup or a dialog of a window goes with it
      left.append(QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" \"") +
                  w->windowTitle() + u'"');
    }
    if (!left.isEmpty())
      ADD_FAILURE() << "windows left behind: " << left.join(QStringLiteral(", ")).toStdString();
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // Before the printer, so that a window left behind shows as the test's failure.
  ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
  ::testing::TestEventListener* printer =
      listeners.Release(listeners.default_result_printer());
  listeners.Append(new NoWindowLeftBehind);
  if (printer) listeners.Append(printer);
  return RUN_ALL_TESTS();
}
