#include "receivers/channelrows.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/savedbox.h"

namespace vendolin::receivers {
namespace {

using ui::placeTwips;

using ui::rowtable::kColumnGap;
using ui::rowtable::kHeadingHeight;
using ui::rowtable::kRowHeight;
using ui::rowtable::kRowPitch;
// The "L", "S" and "F" buttons of the manual column.
constexpr int kButtonWidth = 255;
constexpr int kButtonPitch = 270;
constexpr int kManualWidth = 2 * kButtonPitch + kButtonWidth;

}  // namespace

int rowTopTwips(int tableTop, int row) { return ui::rowtable::rowTop(tableTop, row); }

const ChannelTableProfile& channelTableProfile(ReceiverWindow window) {
  static const ChannelTableProfile kWeb{
      .window = "Web",
      .columns = {{RowColumn::Manual, "Manuale", kManualWidth},
                  {RowColumn::Check1, "", 255},
                  {RowColumn::Room, "Room", 510},
                  {RowColumn::Canale, "Ch", 450},
                  {RowColumn::Simbolo, "Simbolo", 1500},
                  {RowColumn::Pezzi, "Pezzi", 600},
                  {RowColumn::Posprec, "Pos", 600},
                  {RowColumn::SendSms, " SMS", 480}},
      .check1Tip = QStringLiteral("Attivare per ricevere i segnali di questo canale"),
      .roomTip =
          QStringLiteral("Immettere numero Room da cui ricevere i segnali (es. 1,2,3 etc...)."),
      .canaleTip = QStringLiteral("Immettere Canale da cui ricevere  segnali (1-15)."),
      .simboloHeadingTip = QStringLiteral(
          "Inserire il simbolo nel TOL (o per Jtrader il tasto funzione corrispondente) "),
      .pezziTip = QStringLiteral("Numero di contratti da eseguire"),
      .posprecTip = QStringLiteral("Indica la posizione attuale."),
      .canaleLocked = false,
      .hiddenCheck1Row = 0,
      .hasDelay = false,
  };
  static const ChannelTableProfile kTSClient{
      .window = "TSClient",
      .columns = {{RowColumn::Manual, "Manuale", kManualWidth},
                  {RowColumn::Check1, "Exe", 360},
                  {RowColumn::Canale, "Ch", 450},
                  {RowColumn::Simbolo, "Simbolo", 1500},
                  {RowColumn::Pezzi, "Pezzi", 600},
                  {RowColumn::Posprec, "Pos", 600},
                  {RowColumn::Delay, "Delay", 600}},
      .check1Tip = QString(),
      .roomTip = QString(),
      .canaleTip = QString(),
      .simboloHeadingTip = kWeb.simboloHeadingTip,
      .pezziTip = QStringLiteral("Numero di contratti/titoli  da acquistare/vendere."),
      .posprecTip = QStringLiteral("Posizione corrente."),
      .canaleLocked = true,
      .hiddenCheck1Row = kChannelRows,
      .hasDelay = true,
  };
  return window == ReceiverWindow::Web ? kWeb : kTSClient;
}

ChannelRows buildChannelRows(QWidget* parent, const ChannelTableProfile& profile, QPoint topLeft) {
  ChannelRows rows;
  // Where each column lies: its left edge and width; -1 for a column the window hides.
  std::array<int, kRowColumns> left;
  std::array<int, kRowColumns> width{};
  left.fill(-1);
  int x = topLeft.x();
  for (const ShownColumn& c : profile.columns) {
    const int i = static_cast<int>(c.column);
    left[i] = x;
    width[i] = c.width;
    if (*c.heading != '\0') {
      auto* label = new QLabel(QString::fromUtf8(c.heading), parent);
      placeTwips(label, x, topLeft.y(), c.width, kHeadingHeight);
      rows.headings[i] = label;
    }
    x += c.width + kColumnGap;
  }
  rows.widthTwips = x - kColumnGap - topLeft.x();
  rows.heightTwips = kHeadingHeight + kChannelRows * kRowPitch;
  if (QLabel* simbolo = rows.heading(RowColumn::Simbolo))
    simbolo->setToolTip(profile.simboloHeadingTip);

  // Places a control in its column's cell of a row, or hides it when the column is not shown.
  const auto place = [&](QWidget* w, RowColumn column, int top, const QString& tip = {}) {
    const int i = static_cast<int>(column);
    if (left[i] < 0) {
      w->setVisible(false);
    } else {
      placeTwips(w, left[i], top, width[i], kRowHeight);
    }
    if (!tip.isEmpty()) w->setToolTip(tip);
  };
  const auto box = [&](RowColumn column, int top, const QString& text, const QString& tip = {}) {
    auto* e = new QLineEdit(text, parent);
    place(e, column, top, tip);
    ui::useAsSavedBox(e);
    return e;
  };

  for (int n = 1; n <= kChannelRows; ++n) {
    const int top = rowTopTwips(topLeft.y(), n);
    const int manual = left[static_cast<int>(RowColumn::Manual)];
    const QString captions[] = {QStringLiteral("L"), QStringLiteral("S"), QStringLiteral("F")};
    ui::ControlArray<QPushButton, kChannelRows>* buttons[] = {&rows.Command3, &rows.Command5,
                                                              &rows.Command6};
    for (int b = 0; b < 3; ++b) {
      auto* button = new QPushButton(captions[b], parent);
      placeTwips(button, manual + b * kButtonPitch, top, kButtonWidth, kRowHeight);
      (*buttons[b])[n] = button;
    }
    rows.Check1[n] = new QCheckBox(parent);
    place(rows.Check1[n], RowColumn::Check1, top, profile.check1Tip);
    if (n == profile.hiddenCheck1Row) rows.Check1[n]->setVisible(false);
    rows.room[n] = box(RowColumn::Room, top, QString(), profile.roomTip);
    rows.Canale[n] = box(RowColumn::Canale, top, QStringLiteral("%1").arg(n, 2, 10, QChar(u'0')),
                         profile.canaleTip);
    rows.Canale[n]->setReadOnly(profile.canaleLocked);
    rows.simbolotol[n] = box(RowColumn::Simbolo, top, QString());
    rows.pezzi[n] = box(RowColumn::Pezzi, top, QString(), profile.pezziTip);
    rows.posprec[n] = box(RowColumn::Posprec, top, QStringLiteral("0"), profile.posprecTip);
    rows.sendsms[n] = new QCheckBox(parent);
    place(rows.sendsms[n], RowColumn::SendSms, top);
    rows.delay[n] = profile.hasDelay ? box(RowColumn::Delay, top, QString()) : nullptr;
    rows.segnaleprecedente[n] = new QLineEdit(QStringLiteral("Text1"), parent);
    rows.segnaleprecedente[n]->setVisible(false);
  }
  return rows;
}

}  // namespace vendolin::receivers
