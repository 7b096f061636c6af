#include "tsservers/positiontick.h"

#include <QFile>
#include <QTimer>

#include "common/textrecord.h"
#include "common/timetext.h"
#include "platform/services.h"
#include "tsservers/alertswatch.h"
#include "ui/savedbox.h"

namespace vendolin::tsservers {

QString logFailureText(const QString& file) {
  return QStringLiteral("Impossibile scrivere nel file ") + file +
         QStringLiteral(
             ".\nLe righe dei segnali non vengono registrate finché il file non torna "
             "scrivibile.");
}

PositionTick::PositionTick(Services& services, AlertsWatch& watch, PositionWindow& window,
                           QTimer& timer, const PositionTickProfile& profile)
    : services_(services),
      watch_(watch),
      window_(window),
      timer_(timer),
      profile_(profile),
      alive_(std::make_shared<bool>(true)) {
  timer_.setInterval(profile_.intervalMs);
  connection_ = QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { run(); });
}

PositionTick::~PositionTick() {
  *alive_ = false;
  QObject::disconnect(connection_);
}

QString PositionTick::timeNow() const { return timeText(services_.clock->now().time()); }

void PositionTick::logReceived(const QString& line) {
  log(QString::fromLatin1(kReceivedLog), line);
}

void PositionTick::logExecuted(const QString& line) {
  log(QString::fromLatin1(kExecutedLog), line);
}

bool PositionTick::appendLine(const DrivePaths& paths, const QString& windowsPath,
                              const QString& line) {
  return appendRecord({Field::text(ui::savedBoxText(line))}, paths.forWriting(windowsPath));
}

LastingFailure& PositionTick::unwritable(const QString& localPath) {
  return unwritable_
      .try_emplace(localPath, services_, QStringLiteral("registro"),
                   [this](const QString& text) { window_.listLine(text); })
      .first->second;
}

void PositionTick::log(const QString& windowsPath, const QString& line) {
  const QString local = services_.paths.forWriting(windowsPath);
  LastingFailure& failure = unwritable(local);
  if (appendLine(services_.paths, windowsPath, line))
    failure.cleared();
  else
    failure.failed(logFailureText(services_.paths.shownPath(windowsPath)));
}

void PositionTick::openLog(const QString& windowsPath) {
  const QString local = services_.paths.forWriting(windowsPath);
  QFile file(local);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
    unwritable(local).failed(logFailureText(services_.paths.shownPath(windowsPath)));
}

void PositionTick::run() {
  if (running_) {
    // Come due while the running tick's steps wait: that tick switches the timer on at its end.
    timer_.stop();
    return;
  }
  running_ = true;
  const Dialogs::AutomaticWork automatic(*services_.dialogs);
  const std::shared_ptr<bool> alive = alive_;
  const QString data = dateText(services_.clock->now().date());
  data_ = data;
  // Both logs are there from the first tick on, the executed one empty until an order goes.
  openLog(QString::fromLatin1(kReceivedLog));
  openLog(QString::fromLatin1(kExecutedLog));
  window_.scanStarts();

  // A failed read is told by the watch, in the window's list and a notice.
  std::optional<QList<AlertsRecord>> records = watch_.records();
  if (!*alive) return;
  const int opened = watch_.opens();
  const bool firstScan = records && opened != scannedOpen_;
  if (records) scannedOpen_ = opened;

  const int rows = window_.positionRows();
  if (rows >= 0 && memory_.size() < static_cast<std::size_t>(rows) + 1) memory_.resize(rows + 1);
  bool stale = false;
  for (int r = 1; r <= rows; ++r) {
    PositionRow row = window_.positionRow(r);
    if (stale && rowInUse(row)) {
      // The steps before waited: this row sees the table as it stands now.
      records = watch_.records();
      if (!*alive) return;
      stale = false;
    }
    std::optional<PositionChange> change =
        scanRow(row, memory_[r], records ? &*records : nullptr, services_.clock->now().time());
    window_.showPositionRow(r, row);
    variazione_ = change ? change->variazione : 0;
    if (!change) continue;
    change->row = r;
    change->data = data;
    if (!profile_.keepsRoom) change->room.clear();
    change->vuq = QStringLiteral("vuq") + change->room;
    change->firstScan = firstScan;

    timer_.stop();
    window_.changeSteps(*change);
    if (!*alive) return;
    stale = true;
  }
  running_ = false;
  if (!timer_.isActive()) timer_.start();
}

}  // namespace vendolin::tsservers
