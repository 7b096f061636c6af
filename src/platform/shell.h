#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vendolin {

class DrivePaths;
class Settings;

// How a started program's window is first shown (the original's window styles).
enum class WindowStyle {
  Hidden = 0,
  NormalFocus = 1,
  MinimizedFocus = 2,
  MaximizedFocus = 3,
  NormalNoFocus = 4,
  MinimizedNoFocus = 6,
};

// How the program that opens a document or an address ended: its exit status, 0 when it
// opened it (xdg-open: 4 when no program opens the file), -1 when it did not end by itself.
using OpenerEnded = std::function<void(int status)>;

// Starting other programs and opening documents and web pages.
class Shell {
 public:
  virtual ~Shell() = default;
  // Opens a web address or a document (a Windows path) with the program the system associates
  // with it, and returns without waiting for that program. False when nothing could be
  // started. `ended`, when given, is called from the event loop once the opener has ended, as
  // long as the shell lives: an open that started may still fail.
  virtual bool open(const QString& documentOrAddress, const QString& workingFolder = {},
                    OpenerEnded ended = {}) = 0;
  // Starts a program from a Windows command line without waiting for it. The line is split as
  // Windows splits it and never passed to a shell. False when the program did not start.
  virtual bool start(const QString& commandLine, WindowStyle style) = 0;
  // Finds ahead the program a later `start` of this command line names (a Windows path
  // becomes a local one), so that the start itself waits on nothing but the system.
  virtual void keepReady(const QString& commandLine) { Q_UNUSED(commandLine); }
  // Ends the program at once.
  virtual void quit() = 0;
};

// Whether the text is a web or mail address (http, https, ftp, mailto) rather than a document.
bool isWebAddress(const QString& text);

// What the user is told when a document (a Windows path, mapped under the data root) or an
// address could not be opened: which one, and why as far as it can be told (a document that is
// not there, or no program of the system to open it: xdg-open of xdg-utils, which could not be
// started, or ended with `openerStatus`).
QString openFailureText(const QString& documentOrAddress, const DrivePaths& paths,
                        std::optional<int> openerStatus = std::nullopt);

// A started program as the Linux shell runs it: the program and its arguments.
struct StartCommand {
  QString program;
  QStringList arguments;
  QString workingFolder;
  // The program the command line names, as a local path when it was a Windows path.
  QString namedProgram;
};

// How a Windows command line becomes a Linux start: the program's Windows path is mapped under
// the data root; a Windows program (.exe, .com, .bat) goes through the runner when one is set
// ("wine" and the like). No value when the line names no program.
std::optional<StartCommand> startCommandFor(const QString& commandLine, const DrivePaths& paths,
                                            const QString& runner);
// The same, with the local path of the program's Windows path given by `localProgram`.
std::optional<StartCommand> startCommandFor(
    const QString& commandLine, const std::function<QString(const QString&)>& localProgram,
    const QString& runner);

// Starts a program with its arguments as they are (no shell) in the working folder (its own
// when empty), found on $PATH when its name has no "/", in a process group of its own and with
// no signal blocked or ignored, inheriting no descriptor but standard input, output and error,
// without waiting for it. Started with posix_spawn: the program's memory is not copied for it.
// Its process id; none, with the system's reason in `why`, when it could not be started as
// asked (missing, not executable, a folder that is not there, a set-up step that failed). The
// caller collects its end (waitpid).
std::optional<int> spawnProgram(const QString& program, const QStringList& arguments,
                                const QString& workingFolder, QString* why = nullptr);

// Starts programs with `spawnProgram`, and collects each one's end as it comes without holding
// the program. Opens through xdg-open, found on $PATH, in a session of its own (the terminal's
// Ctrl+C does not reach what it opens) and inheriting only standard input, output and error;
// its end is heard without holding the program.
class LinuxShell final : public Shell {
 public:
  // `endProgram` ends the program's other processes when this one quits (the window
  // processes' supervisor is asked to); none in a program of one process.
  LinuxShell(const DrivePaths& paths, const Settings& settings,
             std::function<void()> endProgram = {});
  // Openers still running are ended unheard; the programs they started stay.
  ~LinuxShell() override;
  bool open(const QString& documentOrAddress, const QString& workingFolder = {},
            OpenerEnded ended = {}) override;
  bool start(const QString& commandLine, WindowStyle style) override;
  void keepReady(const QString& commandLine) override;
  void quit() override;

  // The programs started that have not ended yet, as far as the shell knows.
  int runningPrograms() const;

 private:
  class Children;
  const DrivePaths& paths_;
  const Settings& settings_;
  std::function<void()> endProgram_;
  std::unique_ptr<Children> children_;
  // The local path of each program's Windows path, as last found: finding it may list folders
  // (letter case is not told apart), so a start looks only at whether it is still there.
  QHash<QString, QString> programs_;
  QString localProgram(const QString& windowsPath);
  // The running openers' processes are its children.
  QObject openers_;
};

}  // namespace vendolin
