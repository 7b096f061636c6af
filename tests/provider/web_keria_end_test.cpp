// The program ends in the middle of one of the provider window's orders, in a process of its
// own (which stays ending): the order's history line is written, naming where it stopped.
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "common/cp1252.h"
#include "drivers/driverqueue.h"
#include "drivers/srunnerminipad.h"
#include "platform/clock.h"
#include "platform/endsignals.h"
#include "provider/web_keria.h"
#include "provider/windowfixture.h"
#include "support/fakeservices.h"
#include "support/tempdir.h"

namespace vendolin::provider {
namespace {

using vendolin::test::RecordingDesktop;
using vendolin::test::TempDir;

// The end of the trading time trades channel 1 out on its pads, at speed 1 (a second between
// steps). An end signal comes right after the bare pad's trade-out button was clicked: the run
// stops before its next step, the cancel-all never starts, and once the window's process has
// named what it ends without (as `main` does), the history tells that the order did not finish,
// why, and what it had done on the pad.
TEST(WebKeriaEndDeathTest, AnOrderCutByTheEndSignalIsWrittenAsNotComplete) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        QTimer::singleShot(20000, [] { std::_Exit(2); });
        closeWindowsOnEndSignals();
        TempDir dir;
        vendolin::test::FakeServices fake(dir.path());
        auto own = std::make_unique<RecordingDesktop>();
        RecordingDesktop* away = own.get();
        away->addWindow(QStringLiteral("ES"), {300, 200});
        away->addWindow(QStringLiteral("ES(ACC)"), {100, 50});
        bool signalled = false;
        away->setOnEvents([&] {
          if (signalled || !away->trace().contains(QStringLiteral("click"))) return;
          signalled = true;
          std::raise(SIGTERM);
        });
        fake.desktop->setForAnotherThread(std::move(own));
        fake.services->clock = std::make_unique<SystemClock>();
        fake.clock = nullptr;
        QByteArray numbers;
        for (int n = 1; n <= 32; ++n) numbers += QByteArray::number(n) + ',';
        dir.write(QStringLiteral("drive_c/vendolin_keria/srunner/coordinate_minipad.txt"), numbers);

        ProviderConfigValues v;
        v.speed = QStringLiteral("1");
        v.platform = QStringLiteral("Strategy Runner");
        v.account = QStringLiteral("ACC");
        v.alarmDelay = QStringLiteral("120");
        v.channels[1].canale = QStringLiteral("01");
        v.channels[1].title = QStringLiteral("ES");
        v.channels[1].pezzi = QStringLiteral("1");
        v.channels[1].endTime = QStringLiteral("0000");
        const std::unique_ptr<Web_keria> w = test::openWindow(fake, v);
        w->Timer1_Timer();  // the first tick applies no rule
        w->Timer1->stop();
        w->Timer1_Timer();  // the end of the trading time: trade-out, then cancel-all
        DriverQueue::stopFor(*fake.services);
        DriverQueue::endRunGoingOnFor(*fake.services);

        const QString history = fromCp1252(TempDir::read(fake.services->paths.toLocal(
            QStringLiteral("c:\\vendolin_keria\\vendolin_segnalieseguiti.txt"))));
        const bool written = history.contains(QStringLiteral(
            "Trade Out: termine fascia oraria - NON COMPLETATO: trade out interrotto: interrotto "
            "per la chiusura del programma prima del passo successivo; già fatto sulla "
            "piattaforma: finestra 'ES': clic su pulsante Trade out (coppia 14); non premuto: "
            "finestra 'ES(ACC)': pulsante Trade out (coppia 14)   Last:"));
        const bool stopped = away->inputTrace() == QStringList({"raise 1", "show 1", "raise 1",
                                                                "show 1", "move 327,228", "click"});
        if (!written) std::fprintf(stderr, "%s\n", qPrintable(history));
        if (!stopped) std::fprintf(stderr, "%s\n", qPrintable(away->trace().join(u'\n')));
        std::_Exit(endSignalReceived() && written && stopped ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vendolin::provider
