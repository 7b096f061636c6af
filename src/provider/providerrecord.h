#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "common/channelline.h"

namespace vendolin::provider {

// The provider's signal record: 98 fixed columns, counted from 1. A shorter record reads its
// missing columns as empty texts.
class ProviderRecord {
 public:
  explicit ProviderRecord(QString text = QString()) : text_(std::move(text)) {}

  // A channel file holds one record after one leading character: characters 2 to 99.
  static ProviderRecord fromFile(const QString& content);

  const QString& text() const { return text_; }
  // Columns `first` to `last`, as they stand.
  QString columns(int first, int last) const;

  QString profitTarget() const { return columns(4, 9); }
  QString code() const { return columns(26, 26); }
  QString entry() const { return columns(60, 69); }
  QString stop() const { return columns(80, 89); }
  // Hour × 60 + minute of the signal (columns 21-22 and 24-25, read as text values).
  int signalMinute() const;
  // Validity in minutes: columns 96 to 98 of the record after its trailing blanks are cut.
  double validityMinutes() const;

  // What the channel's display shows: "Ch:", columns 1 to 40, then 63 to the end, from the
  // record without its trailing blanks.
  QString display() const;

  friend bool operator==(const ProviderRecord&, const ProviderRecord&) = default;

 private:
  QString text_;
};

// The board line: "Room:", the two-digit room, " Ch:", the record.
QString boardLine(const QString& room, const ProviderRecord& record);

// The executed-order history line: the system's date, one blank, the time, two blanks, the
// event, then the channel's last price, position and open profit.
QString rigastorico(const QString& date, const QString& time, const QString& event,
                    const QString& last, const QString& position, const QString& openProfit);

// The end of trading time of a box ("2150", "930"): its minute of the day. Only three or four
// digits make an end time; any other text sets none.
std::optional<int> endMinute(const QString& box);

// The risk of a signal: the stop without leading blanks, its last comma made a point, read as
// a text value.
double signalRisk(const QString& stop);

// The history text of an entry refused for its price: the last price in the system's number
// format and the entry column as received.
QString priceRefusalText(double last, bool buy, const QString& entryColumn);
// The history text of an entry column that is not a number.
QString unreadableEntryText(const QString& entryColumn);

// An order of one or more driver runs that did not go to its end: the runs that went (as the
// history names them: "cancelall"), the one that did not, whether that one had done something
// on the platform before it stopped (a click, a key), and why it did not go (the driver's
// reasons, what it had done on the platform among them).
struct UnfinishedOrder {
  QStringList went;
  QString failed;
  bool failedTouched = false;
  QStringList why;
};

// The history text of an order that did not go to its end: the order's own text, then
// " - NON ESEGUITO: " and the run that did not go with " non riuscito", when nothing at all was
// done on the platform; else " - NON COMPLETATO: ", the runs that went (" + " between them)
// with " eseguito, " before the one that did not, and that one with " interrotto" when it had
// done something there, " non riuscito" when not; then, when the driver said why, ": " and its
// reasons ("; " between them, their double quotes made single and their line breaks blanks,
// so that the text stays one field of a record).
QString notPlacedText(const QString& orderText, const UnfinishedOrder& order);

}  // namespace vendolin::provider
