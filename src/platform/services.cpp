#include "platform/services.h"

#include <QDir>
#include <QFileInfo>

#include "common/timetext.h"
#include "platform/workbookdde.h"
#include "platform/curlmailer.h"
#include "platform/failurenotice.h"
#include "platform/curltransfer.h"
#include "platform/odbcalerts.h"

namespace vendolin {
namespace {

// The kind of the notices that tell what could not be opened.
const QString kOpenFailures = QStringLiteral("documenti");
// The kind of the notices that tell what is wrong with settings.ini.
const QString kSettingsFailures = QStringLiteral("impostazioni");
// The kind of the notices that tell of turns not kept in their place.
const QString kTurnsFailures = QStringLiteral("turni");

// What an order's window tells when the order has waited long for the desktop.
QString longDesktopWaitText(const QString& holder) {
  const QString waited = QStringLiteral("Ordine in attesa del desktop da %1 secondi")
                             .arg(Services::kLongDesktopWaitMs / 1000);
  if (holder.isEmpty()) return waited + QStringLiteral(": partirà appena sarà il suo turno.");
  return waited + QStringLiteral("; lo tiene %1: partirà appena sarà libero.").arg(holder);
}

}  // namespace

Services::Services(const QString& dataRoot)
    : paths(dataRoot),
      fileLocks(dataRoot),
      settings(QDir(dataRoot).filePath(QStringLiteral("settings.ini")), fileLocks.locker()),
      turns(std::make_unique<FileTurns>(dataRoot)),
      marks_(dataRoot),
      tellingContext_(std::make_unique<QObject>()) {
  settings.setTeller(
      [this](const QString& text, const QString& id) { return tellSettingsProblem(text, id); },
      [this](const QString& id) { marks_.unmark(id); });
  // A lock can be taken on any thread, in the middle of a change: told from the event loop.
  QPointer<QObject> context = tellingContext_.get();
  setLockPlaceTeller(this, [this, context](const QString& text) {
    if (!context) return;
    QMetaObject::invokeMethod(
        context.data(),
        [this, text] {
          lockProblems_.append(text);
          tellEveryWindow(kTurnsFailures, text, QStringLiteral("turni|") + text);
        },
        Qt::QueuedConnection);
  });
  turns->setLongWaitTeller(kLongDesktopWaitMs, [this](Shared what, const QString& holder) {
    if (what == Shared::Desktop && clock)
      addBoardLine(failureLine(timeText(clock->now().time()), longDesktopWaitText(holder)));
  });
}

Services::~Services() { setLockPlaceTeller(this, {}); }

QString Services::secretSetting(const QString& key) {
  const QString stored = settings.value(key);
  if (stored.isEmpty() || !secrets) return stored;
  // A protected value that this user's key does not open is left as it is, never re-sealed.
  if (SecretBox::hasProtectedForm(stored)) return secrets->unprotect(stored);
  // Sealed only while the line still holds what was read: a value written meanwhile stays.
  if (const std::optional<QString> sealed = secrets->protect(stored))
    settings.replaceValue(key, stored, *sealed);
  return stored;
}

namespace {

QString busyFileKey(const QString& shownFile) { return QStringLiteral("in uso|") + shownFile; }
QString busyFileKind(const QString& shownFile) {
  return QStringLiteral("file in uso: ") + shownFile;
}

}  // namespace

bool Services::tellSharedFileBusy(const QString& shownFile, const QString& text,
                                  const std::function<void(const QString&)>& addLine) {
  if (!dialogs || !clock || busyFiles_.contains(shownFile)) return false;
  busyFiles_.insert(shownFile);
  if (marks_.mark(busyFileKey(shownFile))) {
    busyNotices_.insert(shownFile);
    tellAutomaticFailure(*this, busyFileKind(shownFile), text, addLine);
  } else if (addLine) {
    addLine(failureLine(timeText(clock->now().time()), text));
  }
  return true;
}

void Services::sharedFileFree(const QString& shownFile) {
  if (!busyFiles_.remove(shownFile)) return;
  marks_.unmark(busyFileKey(shownFile));
  if (busyNotices_.remove(shownFile) && dialogs) dialogs->withdraw(busyFileKind(shownFile));
}

bool Services::tellSettingsProblem(const QString& text, const QString& id) {
  if (!dialogs || !clock) return false;
  tellEveryWindow(kSettingsFailures, text, id);
  return true;
}

void Services::tellEveryWindow(const QString& kind, const QString& text, const QString& key) {
  if (!dialogs || !clock) return;
  if (marks_.mark(key))
    tellAutomaticFailure(*this, kind, text, [this](const QString& line) { addBoardLine(line); });
  else
    addBoardLine(failureLine(timeText(clock->now().time()), text));
}

void Services::addBoardLine(const QString& line) {
  std::erase_if(settingsBoards_, [](const Board& b) { return b.window.isNull(); });
  // Each board gets its line; the boards' lines are added on a copy, as a line may open more.
  const std::vector<Board> boards = settingsBoards_;
  for (const Board& b : boards)
    if (b.window) b.addLine(line);
}

void Services::addSettingsBoard(QObject* window, std::function<void(const QString&)> addLine) {
  std::erase_if(settingsBoards_, [](const Board& b) { return b.window.isNull(); });
  // What stands and was told before the window came.
  if (clock)
    for (const QString& text : settings.toldProblems() + lockProblems_)
      addLine(failureLine(timeText(clock->now().time()), text));
  settingsBoards_.push_back({window, std::move(addLine)});
  settings.refresh();
}

bool openOrTell(Services& services, const QString& documentOrAddress,
                const QString& workingFolder, WhenMissing missing) {
  const auto quiet = [&services, documentOrAddress, missing] {
    return missing == WhenMissing::Quiet && !isWebAddress(documentOrAddress) &&
           !QFileInfo::exists(services.paths.toLocal(documentOrAddress));
  };
  // Called from the event loop, only while the shell, one of the services, lives.
  const auto ended = [&services, documentOrAddress, quiet](int status) {
    if (status == 0 || quiet()) return;
    services.dialogs->notice(kOpenFailures,
                             openFailureText(documentOrAddress, services.paths, status));
  };
  if (services.shell->open(documentOrAddress, workingFolder, ended)) return true;
  if (!quiet())
    services.dialogs->tell(kOpenFailures, openFailureText(documentOrAddress, services.paths));
  return false;
}

bool saveConfigurationOrTell(Services& services, const QList<Record>& records,
                             const QString& windowsPath, NewFileAccess access) {
  if (writeRecordsAtomically(records, services.paths.forWriting(windowsPath), access)) return true;
  services.dialogs->message(QStringLiteral("Impossibile salvare la configurazione nel file ") +
                            services.paths.shownPath(windowsPath));
  return false;
}

QString missingSettingText(const Services& services, const QString& what, const char* key) {
  return what + QStringLiteral(" non impostato: indicarlo alla voce ") + QString::fromLatin1(key) +
         QStringLiteral(" del file ") + services.settings.filePath();
}

std::unique_ptr<Services> makeLinuxServices(const QString& dataRoot,
                                            std::function<void()> endProgram) {
  auto s = std::make_unique<Services>(dataRoot);
  s->clock = std::make_unique<SystemClock>();
  s->dialogs = std::make_unique<QtDialogs>();
  s->shell = std::make_unique<LinuxShell>(s->paths, s->settings, std::move(endProgram));
  s->sound = std::make_unique<QtSound>();
  s->secrets = std::make_unique<SodiumSecretBox>(SodiumSecretBox::defaultKeyFile());
  s->dde = std::make_unique<WorkbookDdeLink>(s->paths);
  s->transfer = std::make_unique<CurlTransfer>(s->settings);
  s->mailer = std::make_unique<CurlMailer>(s->settings, s->handOvers);
  s->desktop = std::make_unique<XlibDesktop>();
  s->alerts = std::make_unique<OdbcAlertsDatabases>(s->settings);
  return s;
}

}  // namespace vendolin
