#pragma once

#include <QString>
#include <QStringList>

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

// Starting other programs and opening documents and web pages.
class Shell {
 public:
  virtual ~Shell() = default;
  // Opens a web address or a document (a Windows path) with the program the system associates
  // with it. False when nothing could be opened.
  virtual bool open(const QString& documentOrAddress, const QString& workingFolder = {}) = 0;
  // Starts a program from a Windows command line without waiting for it. The line is split as
  // Windows splits it and never passed to a shell. False when the program did not start.
  virtual bool start(const QString& commandLine, WindowStyle style) = 0;
  // Ends the program at once.
  virtual void quit() = 0;
};

// Whether the text is a web or mail address (http, https, ftp, mailto) rather than a document.
bool isWebAddress(const QString& text);

// What the user is told when a document (a Windows path, mapped under the data root) or an
// address could not be opened: which one, and why as far as it can be told (a document that is
// not there, or no program of the system to open it: xdg-open of xdg-utils).
QString openFailureText(const QString& documentOrAddress, const DrivePaths& paths);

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

class LinuxShell final : public Shell {
 public:
  LinuxShell(const DrivePaths& paths, const Settings& settings);
  bool open(const QString& documentOrAddress, const QString& workingFolder = {}) override;
  bool start(const QString& commandLine, WindowStyle style) override;
  void quit() override;

 private:
  const DrivePaths& paths_;
  const Settings& settings_;
};

}  // namespace vendolin
