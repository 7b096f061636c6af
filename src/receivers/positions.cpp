#include "receivers/positions.h"

#include <cmath>

#include "common/textvalue.h"

namespace vendolin::receivers {
namespace {

// Digits of a whole number that a double holds exactly.
constexpr qsizetype kMostDigits = 15;

// The whole signed number that stands alone at the end of `text`, in plain digits.
std::optional<double> trailingWholeNumber(QStringView text) {
  QStringView number = text.sliced(text.lastIndexOf(u' ') + 1);
  const bool negative = number.startsWith(u'-');
  if (negative) number = number.sliced(1);
  if (number.isEmpty() || number.size() > kMostDigits) return std::nullopt;
  double value = 0;
  for (const QChar c : number) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c.unicode() - u'0');
  }
  return negative && value != 0 ? -value : value;
}

}  // namespace

std::optional<double> positionDirection(QStringView line) {
  if (line.size() < 2) return std::nullopt;
  const QChar letter = line[line.size() - 2];
  if (letter == u'N') return 1.0;
  if (letter == u'R') return -1.0;
  if (letter == u'A') return 0.0;
  if (!line.endsWith(u' ')) return std::nullopt;
  return trailingWholeNumber(line.chopped(1));
}

QString positionLetterValue(QStringView line) {
  if (line.size() < 2) return QString();
  const QChar letter = line[line.size() - 2];
  if (letter == u'N') return QStringLiteral("1");
  if (letter == u'R') return QStringLiteral("-1");
  if (letter == u'A') return QStringLiteral("0");
  return QString(letter);
}

Variazione calcolavariazione(double pezzi, double previous, double direction) {
  const double p = previous;
  Variazione v;
  v.contratti = pezzi;
  v.posizione = v.contratti * direction;
  v.variazione = v.posizione - p;
  if (v.variazione == -p) v.chiudi = 1;
  if (v.variazione / 2 == -p) v.inverti = 1;
  if (v.posizione != 0 && std::abs(v.variazione) < std::abs(p)) v.chiudi = 1;
  const bool opposite = (p > 0 && v.posizione < 0) || (p < 0 && v.posizione > 0);
  if (opposite && std::abs(v.variazione) > std::abs(p)) v.apri = 1;
  return v;
}

Variazione calcolavariazione(QStringView pezzi, QStringView posprec, double direction) {
  return calcolavariazione(textValue(pezzi), textValue(posprec), direction);
}

QString positionText(double position) { return invariantNumberText(position); }

RowMove moveRow(PositionRoad road, QStringView pezzi, QStringView posprec, double direction) {
  RowMove move;
  move.change = calcolavariazione(pezzi, posprec, direction);
  const bool rewrites = road != PositionRoad::TradingRoomPoll || move.change.variazione != 0;
  if (rewrites) move.posprec = positionText(move.change.posizione);
  move.contratti =
      road == PositionRoad::ManualButton ? move.change.contratti : std::abs(move.change.variazione);
  return move;
}

}  // namespace vendolin::receivers
