#include "tsservers/positionrows.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/savedbox.h"

namespace vendolin::tsservers {
namespace {

using ui::placeTwips;

using ui::rowtable::kColumnGap;
using ui::rowtable::kHeadingHeight;
using ui::rowtable::kRowHeight;
using ui::rowtable::kRowPitch;

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QChar(u'0')); }

}  // namespace

PositionRowsProfile vendolin3RowsProfile(const QString& webAddress) {
  using C = PositionColumn;
  return PositionRowsProfile{
      .window = "Vendolin3",
      // Room and channel lie under the bar down the left edge until publishing is ticked.
      .columns = {{C::Room, "Room", 510, false, true},
                  {C::Canale, "Can", 450, false, false},
                  {C::Simbolo, "Simbolo TS", 1200, true, true},
                  {C::Sistema, "Sistema", 1500, true, true},
                  {C::Block, "Block", 900, true, true},
                  {C::OraFine, "OraFine", 700, true, true},
                  {C::Pezzi, "Pezzi", 600, true, true},
                  {C::Posizione, "Posizione", 900, true, true},
                  {C::Pos, "", 450, true, false},
                  {C::PrezzoIn, "Prezzo In", 1000, true, true},
                  {C::Exe, "Exe", 360, true, true},
                  {C::Delay, "Delay", 600, true, true},
                  {C::File, "File", 800, false, false}},
      .simboloTip = QStringLiteral(
          "Inserire il simbolo dello stumento del grafico di TradeStation"),
      .sistemaTip = QStringLiteral(
                        "Inserire il codice identiificativo del titolo. L'impostazione dipende "
                        "dalla piattorfa di trading che si intende utilizzare. Per la "
                        "configurazione si rimanda all'istruzioni disponibili sul sito ") +
                    webAddress + u'.',
      .blockTip = QStringLiteral(
          "Inserire il simbolo dello strumento nella piattaforma di Trading (o il tasto funzione "
          "corrispondente nel caso di Jtrader o STrategy Runner)"),
      .oraTip = QStringLiteral(
          "Orario a cui Vendolin chiude la posizione (i segnali successivi generati da Trade "
          "Station verranno ignorati)"),
      .pezziTip = QStringLiteral("Numero di contratti da eseguire"),
      .posizioneTip = QStringLiteral("Posizione del sistema (rilevato da Vendolin)"),
      .prezzoTip = QStringLiteral("Prezzo di ingresso"),
      .exeTip = QStringLiteral(
          "Per attivare l'esecuzione automatica è necessario i) abilitare questa opzione ii) "
          "attivare l'opzione Esecuzione automatica."),
      .pezziDesign = QString(),
  };
}

PositionRowsProfile tsserverRowsProfile(const QString& webAddress) {
  using C = PositionColumn;
  return PositionRowsProfile{
      .window = "TSServer",
      // The hidden columns come last, beyond the shown ones.
      .columns = {{C::Canale, "Ch", 450, true, true},
                  {C::Simbolo, "Simbolo TS", 1200, true, true},
                  {C::Sistema, "Sistema", 1500, true, true},
                  {C::Posizione, "Posizione", 900, true, true},
                  {C::Pos, "", 450, true, false},
                  {C::PrezzoIn, "Prezzo In", 1000, true, true},
                  {C::OraFine, "OraFine", 700, true, true},
                  {C::Room, "Room", 510, false, false},
                  {C::Block, "Block", 900, false, false},
                  {C::Pezzi, "Pezzi", 600, false, false},
                  {C::Exe, "Exe", 360, false, false},
                  {C::PosPrec, "Pos Prec", 600, false, false},
                  {C::File, "File", 800, false, false}},
      .simboloTip = QStringLiteral(
                        "Inserire il codice identiificativo del titolo. L'impostazione dipende "
                        "dalla piattorfa di trading che si intende utilizzare. Per la "
                        "configurazione si rimanda all'istruzioni disponibili sul sito ") +
                    webAddress + u'.',
      .sistemaTip = QStringLiteral(
          "Inserire il nome (completo o parziale) del trading system su Trade Station che si "
          "desidera seguire. "),
      .blockTip = QString(),
      .oraTip = QStringLiteral(
          "Orario a cui Vendolin chiude la posizione (i segnali successivi generati da Trade "
          "Station verranno ignorati)"),
      .pezziTip = QString(),
      .posizioneTip = QStringLiteral("Posizione del sistema (rilevato da Vendolin)"),
      .prezzoTip = QStringLiteral("Prezzo di ingresso"),
      .exeTip = QString(),
      .pezziDesign = QStringLiteral("1"),
  };
}

PositionRows buildPositionRows(QWidget* parent, const PositionRowsProfile& profile, int count,
                               QPoint topLeft) {
  PositionRows rows;
  rows.count = std::min(count, kPositionRows);
  rows.left.fill(-1);
  std::array<bool, kPositionColumns> shown{};
  int x = topLeft.x();
  for (const PositionColumnLayout& c : profile.columns) {
    const int i = static_cast<int>(c.column);
    rows.left[i] = x;
    rows.width[i] = c.width;
    shown[i] = c.boxesShown;
    if (*c.heading != '\0') {
      auto* label = new QLabel(QString::fromUtf8(c.heading), parent);
      placeTwips(label, x, topLeft.y(), c.width, kHeadingHeight);
      label->setVisible(c.headingShown);
      rows.headings[i] = label;
    }
    x += c.width + kColumnGap;
  }
  rows.widthTwips = x - kColumnGap - topLeft.x();
  rows.heightTwips = kHeadingHeight + rows.count * kRowPitch;

  // Puts a control in its column's cell of a row; a column without a place, or whose boxes do
  // not show, leaves it hidden.
  const auto place = [&](QWidget* w, PositionColumn column, int top) {
    const int i = static_cast<int>(column);
    if (rows.left[i] >= 0) placeTwips(w, rows.left[i], top, rows.width[i], kRowHeight);
    w->setVisible(rows.left[i] >= 0 && shown[i]);
  };
  const auto box = [&](PositionColumn column, int top, const QString& text, bool saved,
                       const QString& tip = {}) {
    auto* e = new QLineEdit(text, parent);
    place(e, column, top);
    if (saved) ui::useAsSavedBox(e);
    if (!tip.isEmpty()) e->setToolTip(tip);
    return e;
  };
  const bool hasDelay = rows.left[static_cast<int>(PositionColumn::Delay)] >= 0;

  for (int r = 1; r <= rows.count; ++r) {
    const int top = ui::rowtable::rowTop(topLeft.y(), r);
    const auto tip = [r](const QString& t) { return r == 1 ? t : QString(); };
    using C = PositionColumn;
    rows.text1[r] = box(C::Room, top, QStringLiteral("01"), true);
    rows.canale[r] = box(C::Canale, top, twoDigits(r), true);
    rows.canale[r]->setAlignment(Qt::AlignRight);
    rows.Text1a[r] = box(C::Simbolo, top, QStringLiteral("SIMBOLO"), true, tip(profile.simboloTip));
    rows.sistema[r] = box(C::Sistema, top, QString(), true, tip(profile.sistemaTip));
    const QString block = r <= 3 ? QStringLiteral("F%1").arg(r + 1) : QString();
    rows.simbolotol[r] = box(C::Block, top, block, true, tip(profile.blockTip));
    rows.ora[r] = box(C::OraFine, top, QStringLiteral("22.30"), true, tip(profile.oraTip));
    rows.pezzi[r] = box(C::Pezzi, top, profile.pezziDesign, true, tip(profile.pezziTip));
    // What the scan shows.
    rows.Text2a[r] = box(C::Posizione, top, QString(), false, tip(profile.posizioneTip));
    rows.pos[r] = box(C::Pos, top, r <= 2 ? QString() : QStringLiteral(" "), false);
    rows.pos[r]->setAlignment(Qt::AlignCenter);
    rows.prezzoin[r] = box(C::PrezzoIn, top, QString(), false, tip(profile.prezzoTip));
    rows.prezzoin[r]->setAlignment(Qt::AlignRight);
    for (QLineEdit* e : {rows.Text2a[r], rows.pos[r], rows.prezzoin[r]}) e->setReadOnly(true);
    rows.sendsms[r] = new QCheckBox(parent);
    place(rows.sendsms[r], C::Exe, top);
    if (!profile.exeTip.isEmpty()) rows.sendsms[r]->setToolTip(profile.exeTip);
    rows.delay[r] = hasDelay ? box(C::Delay, top, QString(), true) : nullptr;
    // The strategy a row watches, its symbol, contracts, block and end time count for the scan
    // once their typing ends: "Tr" on the way to "Trend2" is no strategy to take a position of.
    for (QLineEdit* e : {rows.Text1a[r], rows.sistema[r], rows.pezzi[r], rows.simbolotol[r],
                         rows.ora[r]})
      ui::keepCommittedText(e);

    rows.posizioneprecedente[r] = box(C::PosPrec, top, QString(), false);
    rows.file[r] = box(C::File, top, twoDigits(r) + QStringLiteral(".txt"), false);
    rows.file[r]->setReadOnly(true);
  }
  return rows;
}

PositionRow PositionRows::read(int r) const {
  PositionRow row;
  row.canale = canale[r]->text();
  row.text1 = text1[r]->text();
  row.Text1a = ui::committedText(Text1a[r]);
  row.sistema = ui::committedText(sistema[r]);
  row.pezzi = ui::committedText(pezzi[r]);
  row.simbolotol = ui::committedText(simbolotol[r]);
  row.ora = ui::committedText(ora[r]);
  row.Text2a = Text2a[r]->text();
  row.pos = pos[r]->text();
  row.prezzoin = prezzoin[r]->text();
  row.posizioneprecedente = posizioneprecedente[r]->text();
  row.Text2aColour = ui::backColour(Text2a[r]);
  row.posColour = ui::backColour(pos[r]);
  row.oraColour = ui::backColour(ora[r]);
  return row;
}

ManualButtons buildManualButtons(QWidget* parent, QPoint topLeft) {
  ManualButtons m;
  m.manualeLabel = new QLabel(QStringLiteral("Manuale"), parent);
  placeTwips(m.manualeLabel, topLeft.x(), topLeft.y(), 1400, kHeadingHeight);
  m.manualeLabel->setVisible(false);
  const QString captions[] = {QStringLiteral("B"), QStringLiteral("S"), QStringLiteral("F"),
                              QStringLiteral("L"), QStringLiteral("S")};
  ui::ControlArray<QPushButton, kManualButtonRows>* arrays[] = {&m.compra, &m.vendi, &m.Flat,
                                                                &m.LONG, &m.SHORT};
  for (int r = 1; r <= kManualButtonRows; ++r) {
    const int top = ui::rowtable::rowTop(topLeft.y(), r);
    for (int b = 0; b < 5; ++b) {
      auto* button = new QPushButton(captions[b], parent);
      placeTwips(button, topLeft.x() + b * 270, top, 255, kRowHeight);
      button->setVisible(false);
      (*arrays[b])[r] = button;
    }
  }
  return m;
}

QLineEdit* PositionRows::box(ConfigBox which, int r) const {
  switch (which) {
    case ConfigBox::Text1: return text1[r];
    case ConfigBox::Canale: return canale[r];
    case ConfigBox::Text1a: return Text1a[r];
    case ConfigBox::Sistema: return sistema[r];
    case ConfigBox::Simbolotol: return simbolotol[r];
    case ConfigBox::Pezzi: return pezzi[r];
    case ConfigBox::Ora: return ora[r];
    case ConfigBox::Delay: return delay[r];
  }
  return nullptr;
}

void PositionRows::applyConfig(const PositionConfigLayout& layout,
                               const StoredPositionConfig& stored) {
  for (int r = 1; r <= count; ++r)
    for (ConfigBox which : layout.row)
      if (QLineEdit* e = box(which, r)) e->setText(stored.rows[r][which].value_or(QString()));
}

void PositionRows::collectConfig(const PositionConfigLayout& layout,
                                 PositionConfigValues& values) const {
  for (int r = 1; r <= count; ++r)
    for (ConfigBox which : layout.row)
      if (const QLineEdit* e = box(which, r)) values.rows[r][which] = e->text();
}

void PositionRows::show(int r, const PositionRow& row) {
  // A box is set only when its text changed: the boxes' change handlers and the caret stay
  // still on a tick that changed nothing.
  const auto set = [](QLineEdit* e, const QString& text) {
    if (e->text() != text) e->setText(text);
  };
  set(canale[r], row.canale);
  set(text1[r], row.text1);
  set(Text2a[r], row.Text2a);
  set(pos[r], row.pos);
  set(prezzoin[r], row.prezzoin);
  set(posizioneprecedente[r], row.posizioneprecedente);
  const auto colour = [](QLineEdit* e, const Colour& c) {
    if (ui::backColour(e) != c) ui::setBackColour(e, c);
  };
  colour(Text2a[r], row.Text2aColour);
  colour(pos[r], row.posColour);
  colour(ora[r], row.oraColour);
}

}  // namespace vendolin::tsservers
