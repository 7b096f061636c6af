#pragma once

#include <QByteArray>
#include <QString>

#include "sources/alertfiles.h"

namespace vendolin::sources {

// The choices of the MetaStock source windows, each a plain text of its own file under the
// installation folder (no quotes, no line end), written by the windows' "OK" buttons and read
// when they load. Both windows read the same files, so a platform chosen in one is the one the
// other loads next.
//
// The platform name `tol`.
inline const QString kPlatformFile = QStringLiteral("c:\\vendolin\\vendolin_tol.txt");
// The analysis software's name, which only the loads show again.
inline const QString kSourceFile = QStringLiteral("c:\\vendolin\\vendolin_source.txt");

// A choice is read back to its first 20 characters: a longer name is saved whole and comes back
// cut ("Scegli la Piattaforma di TOL" reloads as "Scegli la Piattaform").
inline constexpr int kChoiceLength = 20;

// The choice a file's bytes hold: its first characters in the file's code page (Windows-1252),
// at most 20, up to the first line end (a file written by hand often ends with one, which no
// name holds).
QString choiceText(const QByteArray& bytes);
// The file's bytes for a choice: the text in the code page, nothing added.
QByteArray choiceBytes(const QString& text);

// The choice in the file (a local path); empty when the file is missing or cannot be read.
QString loadChoice(const QString& localPath);
// Replaces the file with the choice, through a temporary file renamed over it; false when it
// could not be written (the file is then as it was).
bool saveChoice(const QString& localPath, const QString& text);

// The previous-position file after an align button: the words the file holds (those it lacks
// empty) with the system's word replaced.
PreviousPositions alignedPositions(const QString& content, int system, const QString& word);
// The align button on the file: reads it (a missing file reads as empty), replaces the
// system's word and writes the three words back as one record, through a temporary file.
// False when the file could not be written.
bool alignPreviousPosition(const QString& readPath, const QString& writePath, int system,
                           const QString& word);

}  // namespace vendolin::sources
