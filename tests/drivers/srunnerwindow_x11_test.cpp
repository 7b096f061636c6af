// A buy of the signal-server client on a window laid out as the Strategy Runner order window,
// on a private X server with a window manager.
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

#include <cmath>

#include <gtest/gtest.h>

#include "drivers/srunnerwindow.h"
#include "support/fakeservices.h"
#include "support/fixturewindow.h"
#include "support/tempdir.h"
#include "support/xserver.h"

namespace vendolin {
namespace {

using test::FixtureWindow;

TEST(SRunnerWindowX11, BuyTypesTheQuantityAndClicksBuyAfterCancelAll) {
  QString why;
  const std::unique_ptr<test::XServer> server = test::XServer::start(true, &why);
  ASSERT_TRUE(server) << why.toStdString();
  test::TempDir dir;
  test::FakeServices fake(dir.path());
  fake.replaceDesktop(std::make_unique<XlibDesktop>(server->display()));
  Desktop& desktop = *fake.services->desktop;
  // The driver's own pauses pace it, as on the user's desktop.
  fake.services->clock = std::make_unique<SystemClock>();

  const FixtureWindow::Layout layout = test::srunnerOrderWindowLayout();
  FixtureWindow window(server->display(), layout);
  ASSERT_TRUE(window.waitReady());
  {
    QFile f(fake.services->paths.forWriting(kSRunnerWindowCoordinateFile));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(test::kSRunnerWindowCentres);
  }
  WindowHandle w = kNoWindow;
  QElapsedTimer t;
  t.start();
  while (!(w = desktop.findWindow(layout.title)) && t.elapsed() < 5000) QThread::msleep(10);
  ASSERT_NE(w, kNoWindow);

  // The platform window lies minimized: the order brings it back first.
  ASSERT_TRUE(desktop.minimize(w));
  ASSERT_TRUE(window.waitFor([](const QJsonObject& e) {
    return e.value(u"event").toString() == u"state" && e.value(u"state").toString() == u"minimized";
  }));

  auto buttons = [&] {
    QStringList names;
    for (const QJsonObject& e : window.eventsOf(QStringLiteral("button")))
      names.append(e.value(u"name").toString());
    return names;
  };
  auto allEvents = [&] {
    std::string all;
    for (const QJsonObject& e : window.events())
      all += QJsonDocument(e).toJson(QJsonDocument::Compact).toStdString() + "\n";
    return all;
  };
  OrderInputs in;
  in.simbolotoll = QStringLiteral("sr es 03-27");  // the title's letter case does not matter
  for (const double variazione : {3.0, -12.0}) {
    in.variazione = variazione;
    const qsizetype before = buttons().size();
    ASSERT_TRUE(
        runSRunnerWindow(*fake.services, kSRunnerWindowTSClient, SRunnerWindowOperation::Buy, in));
    ASSERT_TRUE(window.waitFor([&](const QJsonObject&) { return buttons().size() >= before + 2; }))
        << allEvents();
    // The field was cleared before the size of the change went in.
    EXPECT_EQ(window.fieldText(QStringLiteral("qty")), QString::number(std::abs(variazione)));
  }
  EXPECT_EQ(buttons(), QStringList({"cancelall", "buy", "cancelall", "buy"})) << allEvents();
  EXPECT_EQ(window.eventsOf(QStringLiteral("state")).last().value(u"state").toString(), "normal");
}

}  // namespace
}  // namespace vendolin
