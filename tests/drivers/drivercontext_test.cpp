#include <QFile>

#include <gtest/gtest.h>

#include "drivers/drivercontext.h"
#include "drivers/driverqueue.h"
#include "support/fakeservices.h"
#include "support/tempdir.h"

namespace vendolin {
namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

class DriverContextTest : public ::testing::Test {
 protected:
  // Runs steps as one driver run and returns its outcome.
  DriverOutcome run(const DriverOperation& steps, FailedStep onFailure = FailedStep::Skip) {
    DriverQueue queue(*fake.services);
    return *queue.run(inputs, onFailure, steps);
  }
  QStringList trace() const { return fake.desktop->trace(); }

  test::TempDir dir;
  test::FakeServices fake{dir.path()};
  OrderInputs inputs;
};

TEST_F(DriverContextTest, ClickTakesTheOriginAfreshAndRoundsTheOffsetHalvesToEven) {
  const WindowHandle pad = fake.desktop->addWindow(QStringLiteral("ES(12345)"), {101, 51});
  const DriverOutcome outcome = run([&](DriverContext& c) {
    const WindowHandle w = c.findWindow(QStringLiteral("es(12345)"));
    c.clickAt(w, {0, 0});
    c.clickAt(w, {12.5, 13.5});
    fake.desktop->moveWindow(pad, {300, 200});
    c.clickAt(w, {-0.5, -24});
    return true;
  });
  EXPECT_TRUE(outcome.done);
  EXPECT_EQ(trace(), QStringList({"find \"es(12345)\" -> 1", "origin 1 -> 101,51", "move 101,51",
                                  "click", "origin 1 -> 101,51", "move 113,65", "click",
                                  "origin 1 -> 300,200", "move 300,176", "click"}));
}

TEST_F(DriverContextTest, APlaceNoScreenPointCanHoldIsNeverClicked) {
  fake.desktop->addWindow(QStringLiteral("Pad"), {101, 51});
  for (const QPointF offset : {QPointF(2147483600, 0), QPointF(0, 2147483640), QPointF(-3e9, 0)}) {
    fake.desktop->clearTrace();
    const DriverOutcome outcome = run([&](DriverContext& c) {
      c.clickAt(c.findWindow(QStringLiteral("Pad")), offset);
      return true;
    });
    EXPECT_FALSE(outcome.done);
    EXPECT_TRUE(fake.desktop->inputTrace().isEmpty()) << trace().join('\n').toStdString();
  }
}

TEST_F(DriverContextTest, SplitClickPressesAndReleasesWithEventsBetween) {
  fake.desktop->addWindow(QStringLiteral("Pad"), {10, 20});
  run([](DriverContext& c) {
    c.splitClick(c.findWindow(QStringLiteral("Pad")), {5, 6});
    return true;
  });
  EXPECT_EQ(trace(), QStringList({"find \"Pad\" -> 1", "origin 1 -> 10,20", "move 15,26", "events",
                                  "spin", "down", "events", "up"}));
}

TEST_F(DriverContextTest, NothingGoesToAWindowThatWasNotFound) {
  fake.desktop->addWindow(QString(), {0, 0});  // an empty title names no window
  const DriverOutcome outcome = run([](DriverContext& c) {
    EXPECT_EQ(c.findWindow(QString()), kNoWindow);
    const WindowHandle w = c.findWindow(QStringLiteral("Trade (1)"));
    c.raise(w);
    c.showNormal(w);
    c.clickAt(w, {1, 1});
    c.click();
    c.sendKeys(QStringLiteral("{DEL}"));
    c.type(QStringLiteral("3"));
    c.minimize(w);
    c.postCloseRequest(w);
    return true;
  });
  EXPECT_FALSE(outcome.done);
  EXPECT_TRUE(fake.desktop->inputTrace().isEmpty()) << trace().join('\n').toStdString();
}

TEST_F(DriverContextTest, AWindowThatGoesAwayMidRunGetsNoFurtherClickOrKey) {
  for (const FailedStep policy : {FailedStep::Skip, FailedStep::EndRun}) {
    const WindowHandle pad = fake.desktop->addWindow(QStringLiteral("Pad"), {0, 0});
    fake.desktop->clearTrace();
    bool reachedEnd = false;
    const DriverOutcome outcome = run(
        [&](DriverContext& c) {
          const WindowHandle w = c.findWindow(QStringLiteral("Pad"));
          c.showNormal(w);
          c.placeCursor(w, {5, 5});
          fake.desktop->removeWindow(pad);
          c.click();  // the cursor stands where the window was
          c.sendKeys(QStringLiteral("abc"));
          c.clickAt(w, {5, 5});
          c.pause(100);
          reachedEnd = true;
          return true;
        },
        policy);
    EXPECT_FALSE(outcome.done);
    EXPECT_EQ(fake.desktop->inputTrace(),
              QStringList({QStringLiteral("show %1").arg(pad), "move 5,5"}));
    EXPECT_EQ(reachedEnd, policy == FailedStep::Skip);
    EXPECT_EQ(outcome.failures.first(), QStringLiteral("click"));
    if (policy == FailedStep::Skip) {
      EXPECT_EQ(outcome.failures, QStringList({"click", "keys abc", "cursor", "click"}));
    }
  }
}

TEST_F(DriverContextTest, EndRunStopsAtTheFirstFailingStep) {
  fake.desktop->addWindow(QStringLiteral("Pad"), {0, 0});
  const DriverOutcome outcome = run(
      [](DriverContext& c) {
        const WindowHandle w = c.findWindow(QStringLiteral("Pad"));
        c.raise(w);
        c.sendKeys(QStringLiteral("{F25}"));  // a key the keyboard cannot be asked for
        c.clickAt(w, {1, 1});
        return true;
      },
      FailedStep::EndRun);
  EXPECT_FALSE(outcome.done);
  EXPECT_EQ(outcome.failures, QStringList({"keys {F25}"}));
  EXPECT_EQ(fake.desktop->inputTrace(), QStringList({"raise 1", "keys \"{F25}\" -> failed"}));
}

TEST_F(DriverContextTest, KeysNeedAWindowRaisedShownOrClickedFirst) {
  fake.desktop->addWindow(QStringLiteral("Window 1"), {0, 0});
  run([](DriverContext& c) {
    c.sendKeys(QStringLiteral("{F2}"), true);  // nothing found yet: into whatever is in front
    const WindowHandle w = c.findWindow(QStringLiteral("Window 1"));
    c.clickAt(w, {160, 20});
    c.sendKeys(QStringLiteral("{F2}"), true);
    c.type(QStringLiteral("a{b}^c"));
    return true;
  });
  EXPECT_EQ(fake.desktop->inputTrace(),
            QStringList({"move 160,20", "click", "keys \"{F2}\" wait", "keys \"a{{}b{}}{^}c\""}));
}

TEST_F(DriverContextTest, WindowNotFoundMessage) {
  run([](DriverContext& c) {
    c.windowNotFound(QStringLiteral("Quick Trade - QuickTrade_Vendolin.rdx"),
                     QStringLiteral("  non trovata !!!"));
    return false;
  });
  EXPECT_EQ(
      fake.dialogs->texts(),
      QStringList({"Attenzione Finestra Quick Trade - QuickTrade_Vendolin.rdx  non trovata !!!"}));
  EXPECT_TRUE(fake.dialogs->shown().first().title.isEmpty());  // the program's own title

  // Without a display the user also learns why no window is ever found.
  fake.dialogs->clear();
  fake.desktop->setProblem(QStringLiteral("Nessun display X11."));
  run([](DriverContext& c) {
    c.windowNotFound(QStringLiteral("Trade (1)"), QStringLiteral("  non trovata !!!"));
    return false;
  });
  EXPECT_EQ(fake.dialogs->texts(),
            QStringList({"Attenzione Finestra Trade (1)  non trovata !!!\n\nNessun display X11."}));
}

TEST_F(DriverContextTest, RefusedCoordinateFileTouchesNoWindow) {
  fake.desktop->addWindow(QStringLiteral("Trade (1)"), {0, 0});
  const QString windowsPath = QStringLiteral("c:\\vendolin\\jtrader\\coordinate.txt");
  const QString local = fake.services->paths.forWriting(windowsPath);
  auto order = [&](DriverContext& c) {
    const std::optional<CoordinateSet> set = c.readCoordinates(windowsPath, 2);
    if (!set) return false;
    const WindowHandle w = c.findWindow(QStringLiteral("Trade (1)"));
    c.clickAt(w, {170, set->number(1)});
    return true;
  };
  for (const QByteArray& content : {QByteArray(), QByteArray("375"), QByteArray("375,x")}) {
    fake.dialogs->clear();
    fake.desktop->clearTrace();
    if (!content.isEmpty()) writeFile(local, content);
    const DriverOutcome outcome = run(order);
    EXPECT_FALSE(outcome.done);
    // The message is all the run did: no window was looked for or touched.
    ASSERT_EQ(trace().size(), 1) << trace().join('\n').toStdString();
    EXPECT_TRUE(trace().first().startsWith(QStringLiteral("message ")));
    ASSERT_EQ(fake.dialogs->texts().size(), 1);
    EXPECT_TRUE(fake.dialogs->texts().first().contains(local));
  }
  writeFile(local, "375,355");
  fake.desktop->clearTrace();
  EXPECT_TRUE(run(order).done);
  EXPECT_EQ(fake.desktop->inputTrace(), QStringList({"move 170,375", "click"}));
}

}  // namespace
}  // namespace vendolin
