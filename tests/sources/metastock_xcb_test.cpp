// The MetaStock source window end to end on a private X server: the program's own windows on
// Qt's xcb platform, found by the program's X11 desktop. A test window opened with a test
// button is caught by the detection as MetaStock's alert would be.
//
// This program runs its QApplication on the display of an Xvfb of its own (with openbox), which
// it starts before Qt, so the windows it opens are real X11 windows.
#include <QApplication>
#include <QPointer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "sources/alerttestwindow.h"
#include "sources/metastocksource.h"
#include "support/eventwait.h"
#include "support/fakeservices.h"
#include "support/tempdir.h"
#include "support/xserver.h"

namespace vendolin::sources {
namespace {

constexpr int kWaitMs = 20000;

// The display the program runs on.
QString& display() {
  static QString name;
  return name;
}

// Form1 with execution off: "Buy" of row 0 opens a window titled with system 1's Buy title;
// the next tick finds it among the desktop's windows, closes it, writes "Long" and plays the
// sound; nothing is executed.
TEST(MetaStockXcbTest, ATestWindowIsCaughtByTheDetection) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  test::TempDir dir;
  test::FakeServices fake(dir.path());
  fake.driveDisplay(display());
  ASSERT_TRUE(saveAlertTitles(
      fake.services->paths.forWriting(kAlertTitlesFile),
      {SystemTitles{"ES Buy Alert", "ES Sell Alert", "", "", "F2", "2"},
       SystemTitles{"NQ Buy Alert", "", "", "", "F3", "1"}, SystemTitles{}}));
  ASSERT_TRUE(savePreviousPositions(fake.services->paths.forWriting(kPreviousPositionsFile),
                                    {"Flat", "Flat", "Flat"}));
  const QString words = fake.services->paths.toLocal(kPreviousPositionsFile);
  Form1 window(*fake.services);
  window.Form_Load();
  window.show();
  ASSERT_FALSE(window.esegui->isChecked());

  window.Command10[0]->click();
  QPointer<QWidget> alert;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<Buy*>(w)) alert = w;
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->windowTitle(), QStringLiteral("ES Buy Alert"));

  EXPECT_TRUE(test::runEventsUntil(
      [&] {
        return (!alert || !alert->isVisible()) &&
               test::TempDir::read(words) == "\"Long\",\"Flat\",\"Flat\"\r\n";
      },
      kWaitMs))
      << test::TempDir::read(words).toStdString();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(alert);  // closed, it went away
  EXPECT_EQ(fake.services->desktop->findWindow(QStringLiteral("ES Buy Alert")), kNoWindow);
  EXPECT_EQ(fake.sound->played,
            QStringList({fake.services->paths.toLocal(QStringLiteral("c:\\vendolin\\sell.wav"))}));
  EXPECT_TRUE(fake.shell->started.isEmpty());
  EXPECT_EQ(fake.services->desktop->problem(), QString());
  EXPECT_TRUE(fake.dialogs->shown().isEmpty());
  // The position shows at the display's next tick.
  EXPECT_TRUE(test::runEventsUntil(
      [&] { return window.posizione[0]->text() == QStringLiteral("Long"); }, kWaitMs));
}

}  // namespace
}  // namespace vendolin::sources

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::strstr(argv[i], "gtest_list_tests");
  std::unique_ptr<vendolin::test::XServer> server;
  if (listing) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  } else {
    QString why;
    server = vendolin::test::XServer::start(true, &why);
    if (!server) {
      std::fprintf(stderr, "no private X server: %s\n", why.toLocal8Bit().constData());
      return 1;
    }
    vendolin::sources::display() = server->display();
    qputenv("DISPLAY", server->display().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
  }
  int result = 0;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  return result;
}
