#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include "common/colours.h"
#include "common/regularfile.h"
#include "platform/sharedfiles.h"
#include "drivers/jtrader.h"
#include "macros/macrolines.h"
#include "platform/failurenotice.h"
#include "sources/alertfiles.h"
#include "sources/alertrules.h"
#include "sources/takenalerts.h"

class QTimer;

namespace vendolin {
class FileWatch;
}

namespace vendolin {
class Services;
namespace serving {
class SignalServer;
}
}  // namespace vendolin

namespace vendolin::sources {

// What one MetaStock source window's detection does differently.
struct AlertSourceProfile {
  const char* window;       // the window that carries the detection
  int detectionIntervalMs;  // `Timer3`: from the end of one detection tick to the next
  int displayIntervalMs;    // `Timer2`: the remembered positions shown in colour
  // Each tick dates `data`, and each acted alert's position line is listed in `List1` and
  // sent to the clients of the window's signal server.
  bool sendsPositionLine;
  MacroVariant macroVariant;    // the window's `macro`
  JTraderWindow jtraderWindow;  // the window's `buy_jtrader` / `sell_jtrader`
};

// The source that executes the alerts on the user's platform.
inline constexpr AlertSourceProfile kAlertSourceForm1{
    .window = "Form1",
    .detectionIntervalMs = 300,
    .displayIntervalMs = 100,
    .sendsPositionLine = false,
    .macroVariant = MacroVariant::Form1,
    .jtraderWindow = JTraderWindow::Form1,
};

// The server that sends them to its clients (its execution controls are hidden and off).
inline constexpr AlertSourceProfile kAlertSourceMSServer{
    .window = "MSServer",
    .detectionIntervalMs = 1000,
    .displayIntervalMs = 200,
    .sendsPositionLine = true,
    .macroVariant = MacroVariant::MSServer,
    .jtraderWindow = JTraderWindow::MSServer,
};

// The controls of a source window that the detection reads and writes, per system 0 to 2.
class AlertSourceControls {
 public:
  virtual ~AlertSourceControls() = default;
  // The locked box `pezzi`: the system's quantity, which an order takes.
  virtual QString pezzi(int system) const = 0;
  virtual void setPezzi(int system, const QString& text) = 0;
  // The locked box `key1`: the system's key.
  virtual void setKey1(int system, const QString& text) = 0;
  // The locked box `posizione`: the remembered position and its back colour.
  virtual void setPosizione(int system, const QString& word, const Colour& back) = 0;
  // The check boxes "Esecuzione automatica", "Conferma ordine" and "ALLARMI SONORI".
  virtual bool esegui() const = 0;
  virtual bool conferma() const = 0;
  virtual bool sounds() const = 0;
  // The text of the platform box `piattaforma`.
  virtual QString piattaforma() const = 0;
  // Adds a line to the list "Segnali Inviati" (`List1`, where the window has it).
  virtual void addSentLine(const QString& line) = 0;
};

// The sound every acted alert plays, whatever its kind.
inline const QString kAlertSound = QStringLiteral("c:\\vendolin\\sell.wav");

// The MetaStock alert detection of a source window: `rilevasegnale1` with its two timers, the
// one implementation behind `Form1` and `MSServer`.
//
// MetaStock announces a trading system's signal by opening an alert window whose whole title
// the user has recorded in the alert-title file. Every `Timer3` tick re-reads that file and,
// for each system, looks for the system's four titles in order (whole, letter case ignored),
// listing the desktop's top-level windows anew for each title, so a window closed as one kind
// is never judged again as the next (lookForAlerts). Each alert window found is taken: under
// the lock of the previous-position file (the other source window, a process of its own, and
// the align buttons write it too), the window is noted as taken unless a window has taken it
// already (sources/takenalerts.h), the system's word is read afresh, the alert is judged, and
// a word the rule changes is written, all in one hold of the lock. So each alert is acted on
// once, by the window that took it, against the word the other window left. The window is then
// asked to close, and an alert the rule acts on is acted on: the position line goes out
// (`MSServer`), the macro lines are built, the sound plays and, with "Esecuzione automatica"
// ticked and, when asked, the order confirmed, the order is executed: on JTrader by its
// driver, on any other platform by starting the macro line. The word is thus written before
// the order runs, as the system's position whatever becomes of the order, and the lock is never
// held across the question or the order. The remembered positions are shown in colour as the
// file holds them: at once when it changes (a watch of its folder, so nothing is read while it
// does not), and looked at again at each detection tick for a change the watch could not see
// (the file reached through a link); the tick sets the watch again once its folder was moved
// away or removed; `Timer2` reads it at every tick of its own only where no watch can be had.
//
// The tick waits 200 ms before each system and 500 ms after each close request, for the alert
// window to go. The waits let the program's other windows go on; this window's own timers stay
// off meanwhile, so a tick never runs inside another and keeps its order and durations. An
// alert window that refuses to close is found again at the next ticks and asked again to close,
// but it stays taken: it is never acted on twice. When the lock cannot be had (another window
// holds it too long) the alert window is left as it is, to be taken at a later tick, and the
// user is told once until a take goes again.
class AlertDetection final : public QObject {
  Q_OBJECT

 public:
  // `sckServer` is the window's signal server, for the profiles that send a position line.
  AlertDetection(Services& services, const AlertSourceProfile& profile,
                 AlertSourceControls& controls, serving::SignalServer* sckServer = nullptr,
                 QObject* parent = nullptr);
  ~AlertDetection() override;

  const AlertSourceProfile& profile() const { return profile_; }

  // Starts the detection and the display, as the window's load does.
  void start();
  // Stops them.
  void stop();

  // The ticks and the detection, public so the window and tests can run them.
  void Timer3_Timer();
  void Timer2_Timer();
  void rilevasegnale1();
  // Whether the display follows the file by a watch (else `Timer2` reads it at each of its
  // ticks).
  bool displayWatched() const { return displayWatch_ != nullptr; }

  // The window state the detection keeps: the titles, keys and quantities as last read, the
  // remembered positions as last read or judged, the macro values and lines (`tol`,
  // `contratti`, `simbolotoll`, `percorso`, `Buy`, `Sell`), and `data` (today as yyyy/mm/dd,
  // set by each tick of the profiles that send a line).
  AlertTitles titles;
  PreviousPositions posizioniprec;
  MacroValues macro;
  QString data;

  QTimer* Timer3 = nullptr;
  QTimer* Timer2 = nullptr;

 private:
  // What taking an alert window found.
  struct Take {
    // Unrecorded: the record of alert windows taken cannot be kept (`problem`), so the alert is
    // left as it is: acted on without a note, the other window could act on it too.
    enum class Outcome { Ours, TakenBefore, Busy, Unrecorded } outcome = Outcome::Ours;
    std::optional<AlertAction> action;  // when ours and the rule acts
    bool kept = true;                   // the new word was written
    QString problem;                    // Unrecorded: why
    QString holder;                     // Busy: what held the file too long
  };
  // The desktop's windows, listed now; notes of alert windows gone are dropped.
  QList<ListedWindow> look();
  // One alert window found in the last look: taken and judged under the lock (above).
  Take take(int system, AlertKind kind, const ListedWindow& window);
  // An alert taken and asked to close, that the rule acts on: line, macro, sound, order. False
  // when the detection went away meanwhile (it must stop).
  bool act(int system, const AlertAction& action, bool kept);
  // The notes of the record of alert windows taken, read again only when its file changed.
  std::optional<TakenAlerts> takenAsKnown();
  // The record of alert windows taken (where the turns' locks are kept, TurnRecord), as its file
  // holds it now; none when it cannot be kept or read.
  std::optional<TakenAlerts> readTaken(TurnRecord& record) const;
  // Writes the notes when they are not `before`; whether the record holds them.
  bool writeTaken(TurnRecord& record, const TakenAlerts& notes, const TakenAlerts& before) const;
  TurnRecord openTaken() const;
  // Keeps the display following the previous-position file: the watch set again where the
  // file's place changed, a change it missed shown now, `Timer2` on where no watch can be had.
  void followDisplay();
  // Waits while the program's other windows go on, with this window's timers off; false when
  // the detection went away meanwhile.
  bool wait(int milliseconds);
  // A failure of the tick: in the window's list and a notice (a box after a user's action).
  void tellFailure(const QString& kind, const QString& text);
  // The order of an acted alert; false when the detection went away meanwhile.
  bool execute(int system, const AlertAction& action, const MacroBuild& build);
  QString local(const QString& windowsPath) const;
  // The previous-position file, whose lock keeps the record of alert windows taken too.
  QString wordsPath() const;

  Services& services_;
  const AlertSourceProfile profile_;
  AlertSourceControls& controls_;
  serving::SignalServer* sckServer_;
  // The last look at the desktop, and when it began (milliseconds since 1970, UTC).
  QList<ListedWindow> listing_;
  qint64 listedMs_ = 0;
  // The record of alert windows taken that cannot be kept: told once, until a take goes.
  LastingFailure unrecorded_;
  bool running_ = false;  // the timers are on, between start() and stop()
  bool ticking_ = false;  // a detection tick is going on
  // The record of alert windows taken as last read (none when it could not be), its file and
  // that file's stamp then, and when it was read (nanoseconds since 1970, UTC).
  std::optional<TakenAlerts> taken_;
  QString takenPath_;
  FileStamp takenStamp_;
  qint64 takenReadNs_ = 0;
  // The listing the notes were last cleaned on, when, and when a note's keeping time runs out
  // next (milliseconds since 1970, UTC).
  QList<ListedWindow> cleanedListing_;
  qint64 cleanedMs_ = 0;
  qint64 cleanAgainMs_ = 0;
  // The watch the display follows the previous-position file by, the file it watches, and that
  // file as it was when last shown (its stamp, and when it was read: nanoseconds since 1970).
  std::unique_ptr<FileWatch> displayWatch_;
  QString displayPath_;
  FileStamp displayStamp_;
  qint64 displayReadNs_ = 0;
};

}  // namespace vendolin::sources
