#include <QFile>

#include <gtest/gtest.h>

#include "common/settings.h"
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
  DriverOutcome run(const DriverOperation& steps) {
    DriverQueue queue(*fake.services);
    return *queue.run(inputs, steps);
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
  // X11 carries coordinates as 16-bit numbers: beyond them the pointer would land elsewhere.
  for (const QPointF offset : {QPointF(2147483600, 0), QPointF(0, 2147483640), QPointF(-3e9, 0),
                               QPointF(65586, 30), QPointF(0, 32767), QPointF(-32869, 0)}) {
    fake.desktop->clearTrace();
    const DriverOutcome outcome = run([&](DriverContext& c) {
      c.clickAt(c.findWindow(QStringLiteral("Pad")), offset);
      return true;
    });
    EXPECT_FALSE(outcome.done);
    EXPECT_TRUE(fake.desktop->inputTrace().isEmpty()) << trace().join('\n').toStdString();
  }
}

// A point that lies on no screen (beyond the desktop's edge, or in the gap beside a smaller
// monitor) is refused with the window named; the cursor is never moved there.
TEST_F(DriverContextTest, APointOutsideEveryScreenIsRefusedWithTheWindowNamed) {
  fake.desktop->setScreens({QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)});
  fake.desktop->addWindow(QStringLiteral("Pad"), {1900, 1000});
  const struct {
    QPointF offset;
    const char* move;  // none: refused
  } cases[] = {{{10, 10}, "move 1910,1010"},     {{100, 10}, "move 2000,1010"},
               {{100, 30}, nullptr},             {{1400, 10}, nullptr},
               {{-1901, 0}, nullptr},            {{0, 80}, nullptr}};
  for (const auto& c : cases) {
    fake.desktop->clearTrace();
    const DriverOutcome outcome = run([&](DriverContext& c2) {
      c2.clickAt(c2.findWindow(QStringLiteral("Pad")), c.offset);
      return true;
    });
    if (c.move) {
      EXPECT_TRUE(outcome.done);
      EXPECT_EQ(fake.desktop->inputTrace(), QStringList({QString::fromLatin1(c.move), "click"}));
      continue;
    }
    EXPECT_FALSE(outcome.done);
    EXPECT_TRUE(fake.desktop->inputTrace().isEmpty()) << trace().join('\n').toStdString();
    ASSERT_FALSE(outcome.reasons.isEmpty());
    EXPECT_TRUE(outcome.reasons.first().startsWith(QStringLiteral("finestra \"Pad\": portare il mouse")))
        << outcome.reasons.first().toStdString();
    EXPECT_TRUE(outcome.reasons.first().contains(QStringLiteral("fuori dallo schermo")))
        << outcome.reasons.first().toStdString();
    ASSERT_FALSE(fake.dialogs->texts().isEmpty());
    EXPECT_TRUE(fake.dialogs->texts().last().contains(QStringLiteral("finestra \"Pad\"")));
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
  const WindowHandle pad = fake.desktop->addWindow(QStringLiteral("Pad"), {0, 0});
  bool reachedEnd = false;
  const DriverOutcome outcome = run([&](DriverContext& c) {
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
  });
  EXPECT_FALSE(outcome.done);
  EXPECT_FALSE(reachedEnd);
  EXPECT_EQ(fake.desktop->inputTrace(),
            QStringList({QStringLiteral("show %1").arg(pad), "move 5,5"}));
  EXPECT_EQ(outcome.failures, QStringList({"click"}));
  EXPECT_TRUE(outcome.onPlatform.isEmpty());
  EXPECT_EQ(fake.dialogs->texts(),
            QStringList({stoppedRunMessage(
                FailedStepNote{QStringLiteral("clic del mouse"), QStringLiteral("Pad")}, {}, {})}));
}

// A key the keyboard cannot be asked for ends the run as a click that does not land: nothing
// after it is clicked or typed, and the one message says so, with what was done before.
TEST_F(DriverContextTest, AKeyThatCannotBeTypedEndsTheRun) {
  fake.desktop->addWindow(QStringLiteral("Pad"), {0, 0});
  const DriverOutcome outcome = run([](DriverContext& c) {
    const WindowHandle w = c.findWindow(QStringLiteral("Pad"));
    c.setFinalStep(QStringLiteral("pulsante Send"));
    c.raise(w);
    c.clickAt(w, {1, 1}, QStringLiteral("campo quantità"));
    c.type(QStringLiteral("3"));
    c.sendKeys(QStringLiteral("{F25}"));
    c.clickAt(w, {2, 2}, QStringLiteral("pulsante Send"));
    c.finalStepDone();
    return true;
  });
  EXPECT_FALSE(outcome.done);
  EXPECT_EQ(outcome.failures, QStringList({"keys {F25}"}));
  // What a history says of the run, in the user's language.
  EXPECT_EQ(outcome.reasons,
            QStringList({"finestra \"Pad\": scrivere \"{F25}\"",
                         "già fatto sulla piattaforma: finestra \"Pad\": clic su campo quantità, "
                         "scritto \"3\"; non premuto: pulsante Send"}));
  EXPECT_EQ(outcome.onPlatform,
            QStringList({"finestra \"Pad\": clic su campo quantità", "scritto \"3\""}));
  EXPECT_EQ(fake.desktop->inputTrace(), QStringList({"raise 1", "move 1,1", "click", "keys \"3\"",
                                                     "keys \"{F25}\" -> failed"}));
  EXPECT_EQ(fake.dialogs->texts(),
            QStringList({"Attenzione: l'ordine sulla piattaforma si è fermato a un passo non "
                         "riuscito; dopo di esso non è stato fatto nessun clic e non è stato "
                         "premuto nessun tasto.\n"
                         "Passo non riuscito: finestra \"Pad\": scrivere \"{F25}\"\n"
                         "Già fatto sulla piattaforma:\n"
                         "- finestra \"Pad\": clic su campo quantità\n"
                         "- scritto \"3\"\n"
                         "Non è stato premuto: pulsante Send, quindi l'ordine non è stato "
                         "inviato.\n"
                         "Controllare la piattaforma."}));
}

// What a run did is kept as the user reads it: keys in a row on one window are one step, and so
// is the same click again; each step names its window when it is another than the step's
// before.
TEST(PlatformStepsText, KeysInARowAreOneStep) {
  test::TempDir root;
  test::FakeServices scene(root.path());
  scene.desktop->addWindow(QStringLiteral("Window 1"), {0, 0});
  scene.desktop->addWindow(QStringLiteral("Trade (1)"), {0, 0});
  DriverQueue queue(*scene.services);
  const DriverOutcome outcome = *queue.run({}, [](DriverContext& c) {
    c.clickAt(c.findWindow(QStringLiteral("Window 1")), {1, 1});
    c.sendKeys(QStringLiteral("{F2}"), true);
    c.raise(c.findWindow(QStringLiteral("Trade (1)")));
    for (int i = 0; i < 3; ++i) {
      c.sendKeys(QStringLiteral("{DEL}"));
      c.sendKeys(QStringLiteral("{BACKSPACE}"));
    }
    c.type(QStringLiteral("2"));
    c.sendKeys(QStringLiteral("{ENTER}"));
    for (int i = 0; i < 2; ++i)
      c.clickAt(c.findWindow(QStringLiteral("Trade (1)")), {4, 4}, QStringLiteral("punto 4"));
    c.refuse(QStringLiteral("stop here"));
    return false;
  });
  EXPECT_EQ(outcome.onPlatform,
            QStringList({"finestra \"Window 1\": clic nel punto 1,1", "tasto {F2}",
                         "finestra \"Trade (1)\": tasti {DEL} e {BACKSPACE} (6)", "scritto \"2\"",
                         "tasto {ENTER}", "clic su punto 4 (2 volte)"}));
  EXPECT_EQ(outcome.reasons.last(),
            QStringLiteral("già fatto sulla piattaforma: ") + outcome.onPlatform.join(", "));
}

// Raise, show, minimize and the close request fail without effect and the run goes on; its
// clicks and keys, looked at before they went, all went, so the order is done, and the user is
// told of the requests in one message once the run is over.
TEST_F(DriverContextTest, RequestsThatFailGoOnAndAreToldOnce) {
  const WindowHandle pad = fake.desktop->addWindow(QStringLiteral("Pad"), {10, 20});
  fake.desktop->refuseActivation(pad);
  const WindowHandle gone = fake.desktop->addWindow(QStringLiteral("Gone"), {0, 0});
  bool reachedEnd = false;
  const DriverOutcome outcome = run([&](DriverContext& c) {
    const WindowHandle w = c.findWindow(QStringLiteral("pad"));
    const WindowHandle g = c.findWindow(QStringLiteral("Gone"));
    fake.desktop->removeWindow(gone);
    EXPECT_FALSE(c.raise(w));
    EXPECT_FALSE(c.showNormal(w));
    c.clickAt(w, {1, 2});
    c.type(QStringLiteral("3"));
    EXPECT_FALSE(c.minimize(g));
    EXPECT_FALSE(c.postCloseRequest(g));
    EXPECT_TRUE(fake.dialogs->shown().isEmpty());  // told at the end, not step by step
    reachedEnd = true;
    return true;
  });
  EXPECT_TRUE(reachedEnd);
  EXPECT_TRUE(outcome.done);
  EXPECT_EQ(outcome.failures, QStringList({"raise", "show", "minimize", "close request"}));
  EXPECT_EQ(fake.desktop->inputTrace(),
            QStringList({"raise 1 -> refused", "show 1 -> refused", "move 11,22", "click",
                         "keys \"3\"", "minimize 2 -> failed", "close 2 -> failed"}));
  EXPECT_EQ(fake.dialogs->texts(),
            QStringList({"Attenzione: l'operazione sulla piattaforma è arrivata alla fine, con "
                         "tutti i suoi clic e tasti, ma alcune richieste alla finestra non sono "
                         "riuscite.\n"
                         "Passi non riusciti:\n"
                         "- finestra \"pad\": portare in primo piano\n"
                         "- finestra \"pad\": mostrare a dimensione normale\n"
                         "- finestra \"Gone\": ridurre a icona\n"
                         "- finestra \"Gone\": chiedere la chiusura\n"
                         "Controllare la piattaforma."}));
}

// A run that ends on a window it does not find tells the steps that failed before in the same
// box, after the window-not-found text, with what it had done; nothing more at its end.
TEST_F(DriverContextTest, AWindowNotFoundCarriesTheFailedStepsBeforeIt) {
  const WindowHandle main = fake.desktop->addWindow(QStringLiteral("Window 1"), {0, 0});
  fake.desktop->refuseActivation(main);
  const DriverOutcome outcome = run([](DriverContext& c) {
    const WindowHandle w = c.findWindow(QStringLiteral("Window 1"));
    c.raise(w);
    c.clickAt(w, {160, 20});
    c.sendKeys(QStringLiteral("{F2}"), true);
    if (c.findWindow(QStringLiteral("Trade (1)")) == kNoWindow) {
      c.windowNotFound(QStringLiteral("Trade (1)"), QStringLiteral("  non trovata !!!"));
      return false;
    }
    return true;
  });
  EXPECT_FALSE(outcome.done);
  const PlatformSteps done{
      {"finestra \"Window 1\": clic nel punto 160,20", "tasto {F2}"}, {}, false};
  EXPECT_EQ(fake.dialogs->texts(),
            QStringList({QStringLiteral("Attenzione Finestra Trade (1)  non trovata !!!\n\n") +
                         stoppedRunMessage(std::nullopt,
                                           {{QStringLiteral("portare in primo piano"),
                                             QStringLiteral("Window 1")}},
                                           done)}));
  EXPECT_EQ(outcome.reasons,
            QStringList({"finestra \"Window 1\": portare in primo piano",
                         "finestra \"Trade (1)\" non trovata", platformStepsText(done)}));
}

// A window that the run's own key opens is looked for while events run, up to the time of
// drivers/window_wait_seconds; a window asked to close does not count.
TEST_F(DriverContextTest, WaitsForAWindowItOpens) {
  struct Case {
    const char* setting;
    int appearsAfterRounds;  // -1: never
    bool staleFirst;         // a window of that title, asked to close, is there at first
    bool found;
    int waitedMs;
  };
  for (const Case& c : {Case{"", 0, false, true, 0}, Case{"", 4, false, true, 80},
                        Case{"", 4, true, true, 80}, Case{"", -1, false, false, 3000},
                        Case{"1.5", -1, false, false, 1500}, Case{" 0,5 ", -1, false, false, 3000},
                        Case{"-1", -1, true, false, 3000}, Case{"0.05", -1, false, false, 50}}) {
    test::TempDir root;
    test::FakeServices scene(root.path());
    scene.services->settings.setValue(QString::fromLatin1(setting::kDriverWindowWait),
                                      QString::fromUtf8(c.setting));
    const WindowHandle stale =
        c.staleFirst ? scene.desktop->addWindow(QStringLiteral("Trade (1)"), {0, 0}) : kNoWindow;
    int rounds = 0;
    WindowHandle opened = kNoWindow;
    auto open = [&] {
      if (c.appearsAfterRounds >= 0 && rounds == c.appearsAfterRounds && !opened)
        opened = scene.desktop->addWindow(QStringLiteral("Trade (1)"), {5, 5});
    };
    open();
    scene.desktop->setOnEvents([&] {
      ++rounds;
      open();
    });
    WindowHandle found = kNoWindow;
    DriverQueue queue(*scene.services);
    queue.run(inputs, [&](DriverContext& ctx) {
      found = ctx.waitForWindow(QStringLiteral("trade (1)"), stale);
      return true;
    });
    const std::string what =
        std::string("setting \"") + c.setting + "\" after " + std::to_string(c.appearsAfterRounds);
    EXPECT_EQ(found, c.found ? opened : kNoWindow) << what;
    // Events run at every look, and as they come between two looks: nothing sleeps.
    EXPECT_EQ(scene.clock->waitedMs(), c.waitedMs) << what;
    EXPECT_EQ(scene.clock->sleptMs(), 0) << what;
    EXPECT_EQ(rounds, (c.waitedMs + 19) / 20) << what;  // the last look ends at the limit
  }
}

TEST_F(DriverContextTest, KeysNeedAWindowRaisedShownOrClickedFirst) {
  fake.desktop->addWindow(QStringLiteral("Window 1"), {0, 0});
  // Nothing found yet: the key would go into whatever is in front, and the run ends there.
  EXPECT_FALSE(run([](DriverContext& c) {
                 c.sendKeys(QStringLiteral("{F2}"), true);
                 return true;
               }).done);
  EXPECT_TRUE(fake.desktop->inputTrace().isEmpty());
  EXPECT_TRUE(run([](DriverContext& c) {
                const WindowHandle w = c.findWindow(QStringLiteral("Window 1"));
                c.clickAt(w, {160, 20});
                c.sendKeys(QStringLiteral("{F2}"), true);
                c.type(QStringLiteral("a{b}^c"));
                return true;
              }).done);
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
