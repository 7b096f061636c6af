#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace vendolin {

// Maps the program's Windows paths ("c:\vendolin_keria\_vendolin\news.txt") to files under
// <data root>/drive_c/. Existing components are matched without regard to letter case, as on
// Windows; a component that does not exist yet is used as spelled. ".." never climbs above the
// drive's folder.
class DrivePaths {
 public:
  explicit DrivePaths(QString dataRoot);

  const QString& dataRoot() const { return root_; }

  // The local path of a Windows path. A path without a drive letter is taken relative to
  // `base` (itself a Windows path, "c:\" when not given).
  QString toLocal(const QString& windowsPath, const QString& base = QStringLiteral("c:\\")) const;

  // The same, creating the missing folders above the file, as an installation has them.
  QString forWriting(const QString& windowsPath,
                     const QString& base = QStringLiteral("c:\\")) const;

  // A Windows path as every message names it: as the program spells it, then the file of this
  // computer it maps to, in brackets
  // ("c:\vendolin\x.txt (/home/me/.local/share/vendolin/drive_c/vendolin/x.txt)").
  QString shownPath(const QString& windowsPath,
                    const QString& base = QStringLiteral("c:\\")) const;

  // The data root: "--root DIR" (or "--root=DIR") among the arguments, else $VENDOLIN_ROOT,
  // else $XDG_DATA_HOME/vendolin, else ~/.local/share/vendolin.
  static QString resolveDataRoot(const QStringList& arguments);

  // Drops the environment's folder variables (TMPDIR and the XDG base folders) that hold a
  // relative path: it would put the program's data, logs or temporary files under whatever
  // folder the program was started from. The defaults then apply, as the XDG rules ask for a
  // relative value. Called once at start, before anything reads them.
  static void dropRelativeFolderVariables();

  // Makes the data root when it is missing and tries writing a file in it. None when the
  // program can keep its data there; else why not, in Italian, naming the folder as the
  // system knows it ("impossibile creare la cartella dei dati /proc/x (...)").
  static std::optional<QString> dataRootFault(const QString& dataRoot);

 private:
  QString root_;
};

}  // namespace vendolin
