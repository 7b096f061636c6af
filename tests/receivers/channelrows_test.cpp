// The fifteen channel rows of the two receiver windows, built by one builder.
#include "receivers/channelrows.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

#include "support/captions.h"
#include "support/printers.h"

namespace vendolin::receivers {
namespace {

// A stand-in window holding nothing but the table, at the windows' font.
struct TableHost {
  explicit TableHost(ReceiverWindow window)
      : rows(buildChannelRows(&widget, channelTableProfile(window), QPoint(120, 120))) {
    ui::useWindowFont(&widget);
    widget.resize(ui::twips(rows.widthTwips + 240), ui::twips(rows.heightTwips + 240));
  }
  bool shown(const QWidget* w) const { return w->isVisibleTo(&widget); }
  // The headings left to right.
  QStringList headings() const {
    QList<QLabel*> labels;
    for (QLabel* l : rows.headings)
      if (l) labels.append(l);
    std::sort(labels.begin(), labels.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
    QStringList out;
    for (QLabel* l : labels) out.append(l->text());
    return out;
  }

  QWidget widget;
  ChannelRows rows;
};

TEST(ChannelRows, TradingRoomReceiver) {
  TableHost host(ReceiverWindow::Web);
  const ChannelRows& r = host.rows;
  EXPECT_EQ(host.headings(),
            QStringList({"Manuale", "Room", "Ch", "Simbolo", "Pezzi", "Pos", " SMS"}));
  for (int n = 1; n <= kChannelRows; ++n) {
    SCOPED_TRACE(n);
    for (QWidget* w : std::initializer_list<QWidget*>{
             r.Command3[n], r.Command5[n], r.Command6[n], r.Check1[n], r.room[n], r.Canale[n],
             r.simbolotol[n], r.pezzi[n], r.posprec[n], r.sendsms[n]})
      EXPECT_TRUE(host.shown(w)) << w->metaObject()->className();
    EXPECT_FALSE(host.shown(r.segnaleprecedente[n]));
    EXPECT_EQ(r.segnaleprecedente[n]->text(), u"Text1");
    EXPECT_EQ(r.delay[n], nullptr);
    EXPECT_EQ(r.Canale[n]->text(), QStringLiteral("%1").arg(n, 2, 10, QChar(u'0')));
    EXPECT_FALSE(r.Canale[n]->isReadOnly());
    EXPECT_EQ(r.posprec[n]->text(), u"0");
    EXPECT_EQ(r.Check1[n]->toolTip(), u"Attivare per ricevere i segnali di questo canale");
    EXPECT_EQ(r.room[n]->toolTip(),
              u"Immettere numero Room da cui ricevere i segnali (es. 1,2,3 etc...).");
    EXPECT_EQ(r.Canale[n]->toolTip(), u"Immettere Canale da cui ricevere  segnali (1-15).");
    EXPECT_EQ(r.pezzi[n]->toolTip(), u"Numero di contratti da eseguire");
    EXPECT_EQ(r.posprec[n]->toolTip(), u"Indica la posizione attuale.");
  }
  EXPECT_EQ(r.heading(RowColumn::Simbolo)->toolTip(),
            u"Inserire il simbolo nel TOL (o per Jtrader il tasto funzione corrispondente) ");
  EXPECT_EQ(r.heading(RowColumn::Check1), nullptr);
  EXPECT_EQ(r.Command3[1]->text(), u"L");
  EXPECT_EQ(r.Command5[1]->text(), u"S");
  EXPECT_EQ(r.Command6[1]->text(), u"F");
  EXPECT_EQ(test::captionFaults(host.widget), QStringList());
}

TEST(ChannelRows, SignalServerClient) {
  TableHost host(ReceiverWindow::TSClient);
  const ChannelRows& r = host.rows;
  EXPECT_EQ(host.headings(),
            QStringList({"Manuale", "Exe", "Ch", "Simbolo", "Pezzi", "Pos", "Delay"}));
  for (int n = 1; n <= kChannelRows; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(host.shown(r.Check1[n]), n != kChannelRows);  // row 15: the server's test channel
    EXPECT_FALSE(host.shown(r.room[n]));
    EXPECT_FALSE(host.shown(r.sendsms[n]));
    EXPECT_FALSE(host.shown(r.segnaleprecedente[n]));
    ASSERT_NE(r.delay[n], nullptr);
    EXPECT_TRUE(host.shown(r.delay[n]));
    EXPECT_TRUE(host.shown(r.Canale[n]));
    EXPECT_TRUE(r.Canale[n]->isReadOnly());
    EXPECT_EQ(r.Check1[n]->toolTip(), QString());
    EXPECT_EQ(r.pezzi[n]->toolTip(), u"Numero di contratti/titoli  da acquistare/vendere.");
    EXPECT_EQ(r.posprec[n]->toolTip(), u"Posizione corrente.");
  }
  EXPECT_EQ(r.heading(RowColumn::Room), nullptr);
  EXPECT_EQ(r.heading(RowColumn::SendSms), nullptr);
  EXPECT_EQ(test::captionFaults(host.widget), QStringList());
}

// Every box the configurations save takes no line break and no double quote.
TEST(ChannelRows, SavedBoxesDropWhatTheRecordCannotHold) {
  for (ReceiverWindow window : {ReceiverWindow::Web, ReceiverWindow::TSClient}) {
    TableHost host(window);
    const ChannelRows& r = host.rows;
    QList<QLineEdit*> saved{r.room[3], r.Canale[3], r.simbolotol[3], r.pezzi[3], r.posprec[3]};
    if (r.delay[3]) saved.append(r.delay[3]);
    for (QLineEdit* box : saved) {
      box->setText(QStringLiteral("a\"b\nc"));
      EXPECT_EQ(box->text(), u"abc");
    }
  }
}

// The rows lie one under the other, each control in its heading's column.
TEST(ChannelRows, RowsUnderTheirHeadings) {
  TableHost host(ReceiverWindow::TSClient);
  const ChannelRows& r = host.rows;
  const QLabel* ch = r.heading(RowColumn::Canale);
  for (int n = 1; n <= kChannelRows; ++n) {
    EXPECT_EQ(r.Canale[n]->x(), ch->x());
    EXPECT_EQ(r.delay[n]->x(), r.heading(RowColumn::Delay)->x());
    EXPECT_EQ(r.Command3[n]->x(), r.heading(RowColumn::Manual)->x());
    EXPECT_GT(r.Canale[n]->y(), n == 1 ? ch->y() : r.Canale[n - 1]->y());
    EXPECT_EQ(r.pezzi[n]->y(), r.Canale[n]->y());
  }
}

}  // namespace
}  // namespace vendolin::receivers
