// The provider window's procedures that nothing in the window calls: the conditional order on
// its JTrader driver, the quotient and the wider pad title box.
#include <gtest/gtest.h>

#include "drivers/golden.h"
#include "receivers/conditionalrecord.h"
#include "receivers/dispatchhost.h"
#include "support/tempdir.h"
#include "ui/controls.h"
#include "windowfixture.h"

namespace vendolin::provider {
namespace {

using receivers::ConditionalOrderOutcome;
using receivers::ConditionalOrderRecord;
using receivers::ConditionalRule;
using receivers::OrderSide;
using receivers::Placed;
using receivers::test::buyAndStopRecord;

class WebKeriaProcedures : public ::testing::Test {
 protected:
  void SetUp() override { w = test::openRecordedWindow(fake, ProviderConfigValues{}, calls); }
  QStringList steps() const { return vendolin::test::steps(fake.desktop->trace()); }

  vendolin::test::TempDir dir;
  vendolin::test::FakeServices fake{dir.path()};
  receivers::test::RecordedPlatforms platforms{fake};
  std::vector<test::PadCall> calls;
  std::unique_ptr<Web_keria> w;
};

// The window has no record of its own: the empty one meets no rule, so nothing is asked for
// and the platform and the quantity stay as the window had them.
TEST_F(WebKeriaProcedures, TheEmptyRecordPlacesNothing) {
  w->tol = QStringLiteral("Strategy Runner");
  const OrderInputs before = w->lastOrder();
  const QStringList trace = fake.desktop->trace();
  const ConditionalOrderOutcome out = w->ordinicondizionati();
  EXPECT_EQ(out.ordinecondizionato, ConditionalOrderRecord{});
  EXPECT_TRUE(out.orders.empty());
  EXPECT_EQ(w->tol, u"Strategy Runner");
  EXPECT_EQ(w->lastOrder(), before);
  EXPECT_EQ(fake.desktop->trace(), trace);
  EXPECT_TRUE(fake.shell->started.isEmpty());
  EXPECT_TRUE(calls.empty());
}

// With the platform list on "Jtrader" each order goes to the window's JTrader driver with the
// window's own values: the function key the window holds (none yet) is refused by the driver,
// which says so, and the provider's copy goes on to the stop-out, refused alike. The window
// keeps the platform and the quantity the rules set: the text of `quantitaordine`.
TEST_F(WebKeriaProcedures, OnJtraderTheOrdersGoToTheJTraderDriver) {
  w->piattaforma->setEditText(QStringLiteral("Jtrader"));
  const ConditionalOrderOutcome out = w->ordinicondizionati(buyAndStopRecord());
  ASSERT_EQ(out.orders.size(), 2U);
  EXPECT_EQ(out.orders[0].step.rule, ConditionalRule::EntryAtOrAbove);
  EXPECT_EQ(out.orders[0].step.side, OrderSide::Buy);
  EXPECT_EQ(out.orders[1].step.rule, ConditionalRule::LongStop);
  EXPECT_EQ(out.orders[1].step.side, OrderSide::Sell);
  for (const auto& placed : out.orders) EXPECT_EQ(placed.placed, Placed::Failed);
  const QString refusal = QStringLiteral(
      "message \"Attenzione: il tasto funzione di JTrader \"\" non è valido: va indicato da F1 a "
      "F24. L'ordine non è stato eseguito.\"");
  EXPECT_EQ(steps(), QStringList({refusal, refusal}));
  EXPECT_EQ(out.ordinecondizionato.statoposizione, u"FLAT");
  EXPECT_EQ(out.ordinecondizionato.carico, u"0");
  EXPECT_EQ(out.ordinecondizionato.livellostop, u"100");
  EXPECT_EQ(w->tol, u"Jtrader");
  EXPECT_EQ(w->lastOrder().contratti, OrderValue(QStringLiteral("2")));
  EXPECT_TRUE(calls.empty());
}

// Any other platform takes no order of the routine: nothing is clicked or started, each order
// is told not placed, and the call goes on.
TEST_F(WebKeriaProcedures, OnAnotherPlatformNothingStarts) {
  w->piattaforma->setEditText(QStringLiteral("Strategy Runner"));
  const ConditionalOrderOutcome out = w->ordinicondizionati(buyAndStopRecord());
  ASSERT_EQ(out.orders.size(), 2U);
  for (const auto& placed : out.orders) EXPECT_EQ(placed.placed, Placed::Failed);
  EXPECT_TRUE(fake.shell->started.isEmpty());
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(steps().filter(QStringLiteral("click")).isEmpty());
  const QString told = QStringLiteral(
      "Nessuna macro per la piattaforma \"Strategy Runner\"\nL'ordine non è stato eseguito.");
  EXPECT_EQ(fake.dialogs->texts(), QStringList({told, told}));
  EXPECT_EQ(out.ordinecondizionato.statoposizione, u"FLAT");
  EXPECT_EQ(w->tol, u"Strategy Runner");
}

// Under a decimal comma the stop 95.5 keeps its fraction within the call, above the trailing
// level 95.2.
TEST_F(WebKeriaProcedures, AFractionalStopKeepsItsFraction) {
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
  w->piattaforma->setEditText(QStringLiteral("Strategy Runner"));
  ConditionalOrderRecord r = buyAndStopRecord();
  r.distanzastop = QStringLiteral("4.5");
  r.distanzatrailing = QStringLiteral("4.8");
  const ConditionalOrderOutcome out = w->ordinicondizionati(r);
  QLocale::setDefault(before);
  EXPECT_EQ(out.ordinecondizionato.statoposizione, u"LONG");
  EXPECT_EQ(out.ordinecondizionato.livellostop, u"95.5");
  EXPECT_EQ(out.orders.size(), 1U);
}

// The quotient in the system's number form, fraction kept; no result without a divisor, which
// is all the window has.
TEST_F(WebKeriaProcedures, CalcolarapportoKeepsTheFraction) {
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
  EXPECT_EQ(w->calcolarapporto(QStringLiteral("7"), QStringLiteral("2")), u"3,5");
  EXPECT_EQ(w->calcolarapporto(QStringLiteral("7"), QStringLiteral("0")), std::nullopt);
  EXPECT_EQ(w->calcolarapporto(), std::nullopt);
  QLocale::setDefault(before);
}

TEST_F(WebKeriaProcedures, AllargasimboloWidensTheFirstPadTitle) {
  const int height = w->simbolotol[1]->height();
  const int second = w->simbolotol[2]->width();
  w->allargasimbolo();
  EXPECT_EQ(w->simbolotol[1]->width(), ui::twips(3000));
  EXPECT_EQ(w->simbolotol[1]->height(), height);
  EXPECT_EQ(w->simbolotol[2]->width(), second);
}

}  // namespace
}  // namespace vendolin::provider
