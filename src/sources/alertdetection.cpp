#include "sources/alertdetection.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>

#include "platform/sharedfiles.h"
#include "common/regularfile.h"
#include "common/timetext.h"
#include "drivers/pausatempo.h"
#include "drivers/windowornotice.h"
#include "platform/failurenotice.h"
#include "platform/filewatch.h"
#include "platform/services.h"
#include "serving/signalserver.h"

namespace vendolin::sources {
namespace {

// Before each system's windows are looked at, and after each close request, for the alert
// window to go.
constexpr int kBeforeSystemMs = 200;
constexpr int kAfterCloseMs = 500;
// How long the previous-position file must be left alone before a change is shown: a rewrite
// is shown once, whole.
constexpr int kDisplayQuietMs = 20;

const QString kJtrader = QStringLiteral("Jtrader");

}  // namespace

AlertDetection::AlertDetection(Services& services, const AlertSourceProfile& profile,
                               AlertSourceControls& controls, serving::SignalServer* sckServer,
                               QObject* parent)
    : QObject(parent),
      services_(services),
      profile_(profile),
      controls_(controls),
      sckServer_(sckServer),
      unrecorded_(services, QStringLiteral("posizioni"),
                  [this](const QString& line) { controls_.addSentLine(line); }) {
  Timer3 = new QTimer(this);
  Timer3->setInterval(profile_.detectionIntervalMs);
  Timer2 = new QTimer(this);
  Timer2->setInterval(profile_.displayIntervalMs);
  connect(Timer3, &QTimer::timeout, this, [this] { Timer3_Timer(); });
  connect(Timer2, &QTimer::timeout, this, [this] { Timer2_Timer(); });
}

AlertDetection::~AlertDetection() = default;

void AlertDetection::start() {
  running_ = true;
  if (!ticking_) Timer3->start();
  followDisplay();
  Timer2_Timer();
}

void AlertDetection::stop() {
  running_ = false;
  Timer3->stop();
  Timer2->stop();
  displayWatch_.reset();
  displayPath_.clear();
}

void AlertDetection::followDisplay() {
  const QString path = local(kPreviousPositionsFile);
  if (!displayWatch_ || !displayWatch_->watching() || path != displayPath_) {
    displayPath_ = path;
    displayWatch_ = std::make_unique<FileWatch>(path, kDisplayQuietMs, [this] {
      if (running_) Timer2_Timer();
    });
    if (!displayWatch_->watching()) displayWatch_.reset();
  }
  if (!displayWatch_) {
    if (running_ && !ticking_ && !Timer2->isActive()) Timer2->start();
    return;
  }
  Timer2->stop();
  const FileStamp now = fileStampOf(path, true);
  if (!(now.exists || displayStamp_.exists) || sameAsRead(now, displayStamp_, displayReadNs_))
    return;
  Timer2_Timer();
}

QString AlertDetection::local(const QString& windowsPath) const {
  return services_.paths.toLocal(windowsPath);
}

QString AlertDetection::wordsPath() const {
  return services_.paths.forWriting(kPreviousPositionsFile);
}

void AlertDetection::Timer3_Timer() {
  if (ticking_) return;
  const Dialogs::AutomaticWork automatic(*services_.dialogs);
  ticking_ = true;
  Timer3->stop();
  QPointer<AlertDetection> self(this);
  if (profile_.sendsPositionLine) data = dateText(services_.clock->now().date());
  followDisplay();
  // A "Salva" in the alert-title window takes effect here; a file that cannot be read leaves
  // what was read before.
  if (loadAlertTitles(local(kAlertTitlesFile), titles) >= 0) {
    for (int i = 0; i < kSystems; ++i) {
      controls_.setPezzi(i, titles[i].quantita);
      controls_.setKey1(i, titles[i].chiave);
    }
  }
  rilevasegnale1();
  if (!self) return;
  ticking_ = false;
  if (running_) Timer3->start();
}

void AlertDetection::rilevasegnale1() {
  for (int i = 0; i < kSystems; ++i) {
    if (!wait(kBeforeSystemMs)) return;
    // The windows are listed anew for each kind: an alert just closed is not judged again.
    const bool goOn = lookForAlerts(
        titles[i], [this] { return look(); },
        [this, i](AlertKind kind, const ListedWindow& found) {
          const Take taken = take(i, kind, found);
          const QString words = services_.paths.shownPath(kPreviousPositionsFile);
          if (taken.outcome == Take::Outcome::Busy) {
            // Left as it is: a later tick takes it once the file is free. Told once for the
            // program (both MetaStock windows find it).
            services_.tellSharedFileBusy(
                words,
                QStringLiteral("Attenzione: gli allarmi di MetaStock restano in attesa: ") +
                    sharedFileBusyText(words, taken.holder) +
                    QStringLiteral(". Le finestre di allarme restano aperte e saranno lette "
                                   "appena il file si libera."),
                [this](const QString& line) { controls_.addSentLine(line); });
            return true;
          }
          services_.sharedFileFree(words);
          if (taken.outcome == Take::Outcome::Unrecorded) {
            // Left as it is, as above: a later tick takes it once the record can be kept.
            unrecorded_.failed(
                QStringLiteral("Attenzione: gli allarmi di MetaStock restano in attesa: ") +
                QStringLiteral("l'elenco degli allarmi già presi non si può tenere: ") +
                taken.problem +
                QStringLiteral(". Senza l'elenco un allarme sarebbe eseguito da entrambe le "
                               "finestre di MetaStock: le finestre di allarme restano aperte e "
                               "saranno lette appena l'elenco si potrà tenere."));
            return true;
          }
          unrecorded_.cleared();
          // A window gone meanwhile takes no request; it was taken all the same, as closed.
          services_.desktop->postCloseRequest(found.window);
          if (taken.action && !act(i, *taken.action, taken.kept)) return false;
          return wait(kAfterCloseMs);
        });
    if (!goOn) return;
  }
}

QList<ListedWindow> AlertDetection::look() {
  listedMs_ = QDateTime::currentMSecsSinceEpoch();
  listing_ = services_.desktop->listWindows();
  // The notes of alert windows that have gone are dropped, so a new window that the system
  // gives a gone one's handle is not taken for it. With no note there is nothing to drop; and
  // the notes change only as the desktop's windows or the record do, or as a note's keeping
  // time runs out (or the clock is set back), so the record is cleaned then only.
  const std::optional<TakenAlerts> notes = takenAsKnown();
  if (!notes || notes->isEmpty()) return listing_;
  if (listing_ == cleanedListing_ && listedMs_ >= cleanedMs_ && listedMs_ < cleanAgainMs_)
    return listing_;
  cleanedListing_ = listing_;
  cleanedMs_ = listedMs_;
  cleanAgainMs_ = std::numeric_limits<qint64>::max();
  for (const TakenAlert& note : *notes) {
    qint64 ends = 0;
    if (!__builtin_add_overflow(note.takenMs, kKeepTakenMs, &ends) && ends > listedMs_)
      cleanAgainMs_ = std::min(cleanAgainMs_, ends);
  }
  if (stillTaken(*notes, listing_, listedMs_).size() != notes->size()) {
    changeSharedFile(services_.fileLocks, wordsPath(), [this] {
      TurnRecord record = openTaken();
      const std::optional<TakenAlerts> now = readTaken(record);
      return now && writeTaken(record, stillTaken(*now, listing_, listedMs_), *now);
    });
  }
  return listing_;
}

std::optional<TakenAlerts> AlertDetection::takenAsKnown() {
  // The record is opened and read only when its file has changed since the last read (or its
  // place has: a file or folder replaced, a link put in their place, is another file).
  if (!takenPath_.isEmpty() &&
      sameAsRead(fileStampOf(takenPath_, false), takenStamp_, takenReadNs_))
    return taken_;
  TurnRecord record = openTaken();
  takenPath_ = record.path();
  takenStamp_ = takenPath_.isEmpty() ? FileStamp() : fileStampOf(takenPath_, false);
  takenReadNs_ = QDateTime::currentMSecsSinceEpoch() * 1'000'000;
  taken_ = readTaken(record);
  // Notes read anew are cleaned at this look.
  cleanedListing_.clear();
  cleanedMs_ = std::numeric_limits<qint64>::min();
  return taken_;
}

TurnRecord AlertDetection::openTaken() const {
  return TurnRecord(services_.fileLocks.dataRoot(), QString::fromLatin1(kTakenAlertsFile));
}

std::optional<TakenAlerts> AlertDetection::readTaken(TurnRecord& record) const {
  const std::optional<QByteArray> bytes = record.read(kTakenAlertsMaxBytes);
  if (!bytes) return std::nullopt;
  return readTakenAlerts(*bytes);
}

bool AlertDetection::writeTaken(TurnRecord& record, const TakenAlerts& notes,
                                const TakenAlerts& before) const {
  return notes == before || record.write(takenAlertsBytes(notes));
}

AlertDetection::Take AlertDetection::take(int system, AlertKind kind, const ListedWindow& window) {
  Take out;
  const QString words = wordsPath();
  const SharedFileLocks::Hold hold = services_.fileLocks.hold(words);
  if (!hold) {
    out.outcome = Take::Outcome::Busy;
    out.holder = hold.holder();
    return out;
  }
  // The note is kept before anything is judged: an alert that cannot be noted is acted on by
  // neither window.
  TurnRecord record = openTaken();
  const std::optional<TakenAlerts> before = readTaken(record);
  if (!before) {
    out.outcome = Take::Outcome::Unrecorded;
    out.problem = record.problem();
    return out;
  }
  const TakenAlerts notes = stillTaken(*before, listing_, listedMs_);
  if (isTaken(notes, window)) {
    writeTaken(record, notes, *before);  // the notes of windows gone, dropped when it can
    out.outcome = Take::Outcome::TakenBefore;
    return out;
  }
  if (!writeTaken(record, withTaken(notes, window, QDateTime::currentMSecsSinceEpoch()),
                  *before)) {
    out.outcome = Take::Outcome::Unrecorded;
    out.problem = record.problem();
    return out;
  }
  // The words as the file holds them now: the other source window or an align button may
  // have changed one.
  loadPreviousPositions(words, posizioniprec);
  out.action = judgeAlert(kind, posizioniprec[system], controls_.pezzi(system));
  if (!out.action) return out;  // the alert window is closed and nothing else happens
  // The new word is the trading system's position whatever becomes of the order: it is kept
  // now, before anything can let other events run (a confirmation, a driver), so no other
  // reader sees the old word and no other writer's word is put back.
  posizioniprec[system] = out.action->word;
  out.kept = savePreviousPositions(words, posizioniprec);
  return out;
}

bool AlertDetection::act(int system, const AlertAction& action, bool kept) {
  QPointer<AlertDetection> self(this);
  macro.contratti = MacroQuantity(action.contratti);
  macro.simbolotoll = titles[system].chiave;
  macro.tol = controls_.piattaforma();
  if (profile_.sendsPositionLine) {
    const QString line =
        metaStockPositionLine(systemChannel(system), data, timeText(services_.clock->now().time()),
                              action.word, action.endWord);
    controls_.addSentLine(line);
    if (sckServer_) sckServer_->sendToAll(line);
  }
  const MacroBuild build = buildMacroLines(profile_.macroVariant, MacroBuilder::Macro, macro);
  // An order that goes at once to the macro player (no question, a platform that no driver
  // runs) is started before the alert's sound; a driver's run, and an order that waits for
  // its question, are sounded first.
  const bool soundAfter = controls_.esegui() && !controls_.conferma() && macro.tol != kJtrader;
  const auto sound = [this] {
    if (controls_.sounds()) services_.sound->play(local(kAlertSound));
  };
  if (!soundAfter) sound();
  if (controls_.esegui() && !execute(system, action, build)) return false;
  if (soundAfter) sound();
  if (!kept) {
    tellFailure(QStringLiteral("posizioni"),
                QStringLiteral("Attenzione: impossibile salvare la posizione \"%1\" del sistema "
                               "%2 nel file %3: al prossimo segnale il sistema risulterà nella "
                               "posizione precedente.")
                    .arg(action.word)
                    .arg(system + 1)
                    .arg(services_.paths.shownPath(kPreviousPositionsFile)));
  }
  return !self.isNull();
}

bool AlertDetection::execute(int system, const AlertAction& action, const MacroBuild& build) {
  const OrderSide side = action.side;
  QPointer<AlertDetection> self(this);
  if (controls_.conferma()) {
    const int answer = services_.dialogs->askYesNo(QStringLiteral("Eseguo l'ordine ?"));
    if (!self) return false;
    if (answer != kAnswerYes) return true;
  }
  if (macro.tol == kJtrader) {
    OrderInputs inputs;
    inputs.tol = macro.tol;
    inputs.simbolotoll = macro.simbolotoll;
    inputs.contratti = OrderValue(action.contratti);
    // The driver tells the user itself when the order did not go.
    runJTrader(services_, jtraderProfile(profile_.jtraderWindow),
               side == OrderSide::Buy ? JTraderOrder::Buy : JTraderOrder::Sell, inputs);
    return !self.isNull();
  }
  // A start that waited for its turn may fail once the window has closed: a notice then.
  Services& services = services_;
  const auto notStarted = [self, &services, system](const MacroStart& start) {
    if (start.started) return;
    const QString text =
        QStringLiteral("Attenzione: l'ordine del sistema %1 non è stato eseguito: %2.")
            .arg(system + 1)
            .arg(start.problem);
    tellInWindowOrNotice(services, self, text, [self](const QString& t) {
      self->tellFailure(QString::fromLatin1(kDriverNoticeKind), t);
    });
  };
  // A start that waits for the desktop's turn tells when it has gone.
  const std::optional<MacroStart> start = startMacroInTurn(
      services_, build, side == OrderSide::Buy ? MacroLine::Buy : MacroLine::Sell, notStarted);
  if (start) notStarted(*start);
  return !self.isNull();
}

void AlertDetection::tellFailure(const QString& kind, const QString& text) {
  vendolin::tellFailure(services_, kind, text,
                        [this](const QString& line) { controls_.addSentLine(line); });
}

bool AlertDetection::wait(int milliseconds) {
  QPointer<AlertDetection> self(this);
  Timer2->stop();
  PausaTempo(services_, PauseSeconds::Fractions)(milliseconds / 1000.0);
  if (!self) return false;
  if (running_ && !displayWatch_) Timer2->start();
  return true;
}

void AlertDetection::Timer2_Timer() {
  const QString path = local(kPreviousPositionsFile);
  displayStamp_ = fileStampOf(path, true);
  displayReadNs_ = QDateTime::currentMSecsSinceEpoch() * 1'000'000;
  PreviousPositions words;
  const int read = loadPreviousPositions(path, words);
  for (int i = 0; i < read; ++i) {
    if (words[i] == kLong)
      controls_.setPosizione(i, kLong, colour::kGreen);
    else if (words[i] == kShort)
      controls_.setPosizione(i, kShort, colour::kRed);
    else if (words[i] == kFlat)
      controls_.setPosizione(i, kFlat, colour::kWindowBackground);
  }
}

}  // namespace vendolin::sources
