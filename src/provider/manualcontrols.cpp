#include "provider/manualcontrols.h"

namespace vendolin::provider {

bool entryReached(bool buy, double entry, double last) {
  return buy ? entry >= last : entry <= last;
}

ManualExecution manualExecution(const QString& code, double position, std::optional<double> entry,
                                double last) {
  using Step = ManualExecution::Step;
  const bool flat = position == 0;
  if (code == u"L" || code == u"S") {
    const bool buy = code == u"L";
    if (!flat) return {};
    if (!entry) return {Step::Unreadable, buy};
    return {entryReached(buy, *entry, last) ? Step::Enter : Step::Ask, buy};
  }
  if (code == u"T") return {Step::TradeOut};
  if (code == u"A" && flat) return {Step::Cancel};
  return {};
}

QString historyPagePath(int row) {
  static const char* const kPages[] = {"/signalday_ES.asp", "/signalday_AX.asp",
                                       "/signalday_MF.asp", "/signalday_MB.asp",
                                       "/signalday_NQ.asp"};
  if (row < 1 || row > 5) return {};
  return QString::fromLatin1(kPages[row - 1]);
}

QString raisedPadTitle(const QString& simbolotoll, const QString& simbolotoll2) {
  const qsizetype bracket = simbolotoll.indexOf(u')');
  if (bracket < 0) return simbolotoll2;
  // The place of the bracket counted from 1, and one character more.
  return simbolotoll2.left(bracket + 2);
}

}  // namespace vendolin::provider
