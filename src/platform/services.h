#pragma once

#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "common/drivepaths.h"
#include "common/settings.h"
#include "platform/sharedfiles.h"
#include "common/textrecord.h"
#include "platform/alertsdatabase.h"
#include "platform/clock.h"
#include "platform/ddelink.h"
#include "platform/desktop.h"
#include "platform/dialogs.h"
#include "platform/handovers.h"
#include "platform/mailer.h"
#include "platform/secretbox.h"
#include "platform/shell.h"
#include "platform/sound.h"
#include "platform/transfer.h"
#include "platform/turns.h"

namespace vendolin {

// One of each platform service, made in one place and handed to every window.
class Services {
 public:
  // The drive mapping and the settings of a data root; the services are set by the maker.
  explicit Services(const QString& dataRoot);
  ~Services();
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  DrivePaths paths;
  // The locks of the files that windows of several processes change (the MetaStock position
  // words, the rooms' current lines, the alerts database's path, ...): each such change is
  // made holding its file's lock, for the change alone. settings.ini takes its own.
  SharedFileLocks fileLocks;
  Settings settings;
  // What the windows handed over to this process (queued driver runs and macro starts, mails,
  // SMS sends, uploads): the process stays until it is over, also once its windows are closed.
  // Declared before every service that holds it.
  HandOvers handOvers;
  std::unique_ptr<Clock> clock;
  std::unique_ptr<Dialogs> dialogs;
  std::unique_ptr<Shell> shell;
  std::unique_ptr<Sound> sound;
  std::unique_ptr<SecretBox> secrets;
  std::unique_ptr<DdeLink> dde;
  std::unique_ptr<Transfer> transfer;
  std::unique_ptr<Mailer> mailer;

  // Turns on what the program's processes share (the desktop, the SMS gateway's files); made
  // with the services, on the data root. Declared before the queue and the gateway that use it.
  std::unique_ptr<Turns> turns;

  // The user's e-mail, the one value the windows share in memory: the login window sets it,
  // the provider window's alarm request sends it.
  QString nomeutente;
  // This process's one queue of driver runs and macro starts, which takes the desktop's turn
  // for each; made by the drivers' `DriverQueue::of`, kept here so it lives as long as the
  // services.
  std::shared_ptr<void> driverQueue;
  // This process's one SMS gateway (the receivers' `SmsGateway::of`): every window's sends go
  // through it one at a time, each in the gateway's turn, since they all write the same two
  // files.
  std::shared_ptr<void> smsGateway;
  // This process's current lines of the trading room kept until their file is free (serving's
  // `CurrentLines::of`).
  std::shared_ptr<void> currentLines;
  // The transfer component that finishes what a window handed over when the window's own
  // component has gone with it (platform/inet.h: `handOverComponent`).
  std::shared_ptr<void> handOverComponent;
  std::unique_ptr<Desktop> desktop;
  std::unique_ptr<AlertsDatabases> alerts;
  // The program's one database-path dialog while it is open (tsservers' `Inputt::showShared`);
  // it goes with the services.
  std::shared_ptr<void> inputt;

  // A setting that holds a secret (a password). A value the user typed into the file in clear
  // is used and written back protected, so it stays in clear only until its first use.
  QString secretSetting(const QString& key);

  // The board (list) of `window`, on which what concerns every window of the program is told
  // while the window lives: what goes wrong with settings.ini, turns that cannot be kept in
  // their place (common/sharedfiles.h, LockPlace), an order that waits long for the desktop. A
  // line for each problem as it is found, and at once for those that stand. Each problem is
  // also told in a notice (Dialogs::notice), one for the whole program (StandingMarks): the
  // process that finds it first while no other has it standing shows it.
  void addSettingsBoard(QObject* window, std::function<void(const QString&)> addLine);

  // A file that windows of several processes change held too long by another (its lock's
  // wait ran out, SharedFileLocks): `text` says what waits and who holds the file. It goes on
  // the window's list through `addLine`, and in one notice for the whole program (the process
  // that finds it first while no other has it standing shows it, StandingMarks); told once,
  // until the file is free here again (sharedFileFree). True when told now.
  bool tellSharedFileBusy(const QString& shownFile, const QString& text,
                          const std::function<void(const QString&)>& addLine);
  // The lock of that file was taken again: its notice goes, if this process showed it, and the
  // next time the file is held too long it is told again.
  void sharedFileFree(const QString& shownFile);

  // How long an order waits for the desktop before its window's board tells what holds it.
  static constexpr int kLongDesktopWaitMs = 3000;

 private:
  // Tells a problem of settings.ini; false while there are no dialogs to tell it with.
  bool tellSettingsProblem(const QString& text, const QString& id);
  // Tells a problem every window shares: a line on each board and, when this process is the
  // first of the program to have `key` standing, a notice of `kind`.
  void tellEveryWindow(const QString& kind, const QString& text, const QString& key);
  // A line on every board.
  void addBoardLine(const QString& text);
  struct Board {
    QPointer<QObject> window;
    std::function<void(const QString&)> addLine;
  };
  std::vector<Board> settingsBoards_;
  // The problems of the process's locks that stand (told on every board added later too).
  QStringList lockProblems_;
  // The shared files held too long, told and not yet free again; those whose notice this
  // process showed.
  QSet<QString> busyFiles_;
  QSet<QString> busyNotices_;
  StandingMarks marks_;
  // Where what other threads find is told from: the event loop of the services' thread.
  std::unique_ptr<QObject> tellingContext_;
};

// Whether a document that is not there is told (a window's own document at its load may be
// missing quietly: what reads it tells).
enum class WhenMissing { Tell, Quiet };

// Opens a document (a Windows path) or an address with the program the system associates with
// it; when nothing could be opened, the user is told what (openFailureText). False then. The
// window does not wait for the opener: one that ends with a failure afterwards is told then, in
// a notice that holds nothing.
bool openOrTell(Services& services, const QString& documentOrAddress,
                const QString& workingFolder = {}, WhenMissing missing = WhenMissing::Tell);

// Rewrites a window's configuration file (a Windows path) with `records`, a new one readable as
// `access` says; when it cannot be written, the user is told which file. False then.
bool saveConfigurationOrTell(Services& services, const QList<Record>& records,
                             const QString& windowsPath,
                             NewFileAccess access = NewFileAccess::Ordinary);

// What the user reads when a setting the window needs is empty: `what` (the thing missing,
// "Indirizzo web del fornitore"), " non impostato: indicarlo alla voce ", the key and the
// settings file.
QString missingSettingText(const Services& services, const QString& what, const char* key);

// The services of the running program on Linux.
// The services of the running program on Linux. `endProgram` ends the program's other window
// processes when this one ends the program (its shell's quit).
std::unique_ptr<Services> makeLinuxServices(const QString& dataRoot,
                                            std::function<void()> endProgram = {});

}  // namespace vendolin
