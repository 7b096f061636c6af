#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vendolin::app {

// A window the command line can name: its name as the table of windows spells it, and its
// caption.
struct NamedWindow {
  QString name;
  QString caption;
};

// What the command line asks for. Read before anything needs a display, so that a wrong
// command line is told even without one.
struct ProgramOptions {
  enum class Action { Run, Help, Refused } action = Action::Run;
  // The windows to open instead of the login window, as the table of windows spells their
  // names, each once, in the order first named.
  QStringList windows;
  // Why the command line was refused, in Italian.
  QString refusal;
  // Refused for a window the table has not: the list of windows follows the reason.
  bool unknownWindow = false;
};

// Reads the arguments that follow the program's name: "--root DIR" or "--root=DIR" (the data
// root, read again by DrivePaths::resolveDataRoot), "--window NAME" or "--window=NAME" (any
// number of times; names of `windows`, letter case ignored) and "--help" or "-h". Anything
// else, a missing folder or name, or a window not in `windows`, is refused.
ProgramOptions readProgramOptions(const QStringList& arguments, const QList<NamedWindow>& windows);

// The usage that --help shows, with every window and its caption.
QString usageText(const QList<NamedWindow>& windows);
// The windows, one a line: the name, then its caption.
QString windowListText(const QList<NamedWindow>& windows);

}  // namespace vendolin::app
