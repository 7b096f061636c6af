#include "tsservers/positionwatch.h"

#include <cmath>

#include "common/textvalue.h"
#include "ui/savedbox.h"

namespace vendolin::tsservers {
namespace {

const QString kFlat = QStringLiteral("FLAT");

// A position as the row remembers it: what its text in the memory box reads back as, so that
// the next tick compares like with like. A position of 1E+15 or more (contracts typed by
// mistake), whose text would no longer hold it whole, counts as none, and so does one that is
// no finite number.
double remembered(double position) {
  if (!std::isfinite(position) || std::fabs(position) >= 1e15) return 0;
  return textValue(invariantNumberText(position));
}

// The record of the row: the first whose "System" begins with the strategy text and whose
// "symbol" is the symbol, letter case counting.
const AlertsRecord* recordOf(const PositionRow& row, const QList<AlertsRecord>& records) {
  for (const AlertsRecord& r : records)
    if (r.system.startsWith(row.sistema) && r.symbol == row.Text1a) return &r;
  return nullptr;
}

// The row closed: no position, nothing shown, the memory at 0.
void showClosed(PositionRow& row) {
  row.posizioneprecedente = QStringLiteral("0");
  row.pos = QStringLiteral("0");
  row.Text2a = kFlat;
  row.Text2aColour = colour::kWindowBackground;
  row.posColour = colour::kWindowBackground;
  row.prezzoin.clear();
}

// A line as one record of a log can hold it.
QString logLine(const QString& line) { return ui::savedBoxText(line); }

}  // namespace

bool withinEndTime(const QString& ora, const QTime& now) {
  QString end = ora;
  if (end.size() == 4) end.prepend(u'0');  // "9.30" is "09.30"
  if (end.size() != 5) return false;
  const double endValue = textValue(QString(end.left(2) + end.mid(3, 2)));
  return endValue > now.hour() * 100 + now.minute();
}

double PositionText::signedUnits() const {
  switch (side) {
    case PositionSide::Long:
      return units;
    case PositionSide::Short:
      return units == 0 ? 0 : -units;
    case PositionSide::None:
      break;
  }
  return 0;
}

PositionText readPositionText(const QString& text) {
  PositionText out;
  qsizetype at = 0;
  if (text.startsWith(u"Lon")) {
    out.side = PositionSide::Long;
    at = 5;  // after "Long "
  } else if (text.startsWith(u"Sho")) {
    out.side = PositionSide::Short;
    at = 6;  // after "Short "
  } else {
    return out;
  }
  while (at < text.size() && (text[at] == u' ' || text[at] == u'\t' || text[at] == u'\n')) ++at;
  constexpr int kMostDigits = 9;
  double units = 0;
  int digits = 0;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
    if (++digits > kMostDigits) return out;
    units = units * 10 + (text[at].unicode() - u'0');
  }
  out.units = units;
  return out;
}

ChangeFlags changeFlags(double posizione, double previous) {
  ChangeFlags f;
  f.variazione = posizione - previous + 0.0;
  if (posizione != 0 && std::fabs(f.variazione) < std::fabs(previous)) f.chiudi = true;
  if (((previous > 0 && posizione < 0) || (previous < 0 && posizione > 0)) &&
      std::fabs(f.variazione) > std::fabs(previous))
    f.apri = true;
  if (f.variazione == -previous) f.chiudi = true;
  if (posizione == f.variazione / 2) f.inverti = true;
  return f;
}

ChangeFlags noRecordChange(double previous) {
  ChangeFlags f;
  f.variazione = -previous + 0.0;
  f.chiudi = f.variazione != 0;
  return f;
}

QString rigasegnale(const PositionChange& c, const QString& time, const QLocale& locale) {
  return logLine(c.channel + QStringLiteral(" A ") + c.data + u' ' + time + QStringLiteral("  ") +
                 QStringLiteral("   (") + c.price + QStringLiteral(")   ") + c.segnale +
                 QStringLiteral("  ") + numberText(c.variazione, locale));
}

QString rigaposizione(const PositionChange& c, const QString& time, const QLocale& locale) {
  return logLine(c.channel + QStringLiteral(" A ") + c.data + u' ' + time + QStringLiteral("  ") +
                 QStringLiteral(" Posizione attuale ") + QStringLiteral("   (") + c.price +
                 QStringLiteral(")   ") + numberText(c.posizione, locale) + u' ' + c.word);
}

QString rigalistasegnale(const PositionChange& c, const QString& time, const QLocale& locale) {
  return logLine(c.channel + QStringLiteral(" A ") + time + QStringLiteral("    ") + c.segnale +
                 u' ' + numberText(c.variazione, locale) + QStringLiteral("   (") + c.price +
                 u')');
}

QString rigalistaposizione(const PositionChange& c, const QString& time, const QLocale& locale) {
  return logLine(c.channel + QStringLiteral(" A ") + time + QStringLiteral("  ") +
                 QStringLiteral(" Posizione attuale ") + numberText(c.posizione, locale) + u' ' +
                 c.word + QStringLiteral("   (") + c.price + u')');
}

QString paddedTwoDigits(const QString& text) {
  return text.size() == 1 ? u'0' + text : text;
}

bool rowInUse(const PositionRow& row) {
  return row.Text1a != u"SIMBOLO" && !row.Text1a.isEmpty() && !row.sistema.isEmpty();
}

std::optional<PositionChange> scanRow(PositionRow& row, RowMemory& memory,
                                      const QList<AlertsRecord>* records, const QTime& now,
                                      const QLocale& locale) {
  row.canale = paddedTwoDigits(row.canale);
  row.text1 = paddedTwoDigits(row.text1);
  if (!rowInUse(row)) {
    row.Text2a = kFlat;
    row.Text2aColour = colour::kWindowBackground;
    row.posColour = colour::kWindowBackground;
    return std::nullopt;
  }
  // A table that could not be read says nothing about the strategy: the row stays as it was.
  if (!records) return std::nullopt;
  row.Text2a = kFlat;
  // A position set aside for another strategy or symbol says nothing of the one watched now.
  if (memory.sistema != row.sistema || memory.simbolo != row.Text1a)
    memory = RowMemory{std::nullopt, row.sistema, row.Text1a};

  PositionChange c;
  c.channel = row.canale;
  c.room = row.text1;
  c.simbolo = row.Text1a;
  c.sistem = row.sistema;
  c.simbolotoll = row.simbolotol;
  c.contratti = textValue(row.pezzi);
  const double previous = remembered(textValue(row.posizioneprecedente));

  ChangeFlags flags;
  const AlertsRecord* record = recordOf(row, *records);
  if (!record) {
    flags = noRecordChange(previous);
    showClosed(row);
    c.price = kFlatPrice;
    memory.setAside.reset();
  } else {
    const PositionText text = readPositionText(record->position);
    if (!withinEndTime(row.ora, now)) {
      // Past the end time the row is flat: a remembered position closes once, and the position
      // the table shows is set aside, not taken.
      memory.setAside = text.signedUnits();
      if (previous != 0) {
        flags = noRecordChange(previous);
        showClosed(row);
        c.price = kFlatPrice;
      }
      row.Text2aColour = kDesktopColour;
      row.oraColour = kDesktopColour;
    } else if (memory.setAside && *memory.setAside == text.signedUnits()) {
      // The position set aside at the end time is not taken, also after midnight.
      row.Text2aColour = kDesktopColour;
      row.oraColour = colour::kWindowBackground;
      return std::nullopt;
    } else {
      memory.setAside.reset();
      c.price = logLine(record->price);
      c.posizione = remembered(c.contratti * text.signedUnits());
      const double shown = remembered(c.contratti * text.units);
      if (text.side != PositionSide::None) {
        const bool isLong = text.side == PositionSide::Long;
        row.Text2a = isLong ? QStringLiteral("LONG") : QStringLiteral("SHORT");
        row.pos = numberText(shown, locale);
        row.Text2aColour = isLong ? kLongColour : kShortColour;
        row.posColour = row.Text2aColour;
        row.prezzoin = c.price;
        row.oraColour = colour::kWindowBackground;
      }
      flags = changeFlags(c.posizione, previous);
      // Written as it reads back, in any number form: the next tick compares like with like.
      row.posizioneprecedente = invariantNumberText(c.posizione);
    }
  }

  if (flags.variazione == 0) return std::nullopt;
  c.variazione = flags.variazione;
  c.chiudi = flags.chiudi;
  c.inverti = flags.inverti;
  c.apri = flags.apri;
  c.segnale = c.variazione > 0 ? QStringLiteral("BUY") : QStringLiteral("SELL");
  c.word = row.Text2a;
  return c;
}

}  // namespace vendolin::tsservers
