#pragma once

#include <QString>
#include <QStringList>

namespace vendolin {

// Splits a command line into program and arguments as Windows does: the program runs to the
// next blank or, when it starts with a quote, to the closing quote; arguments are separated by
// blanks, double quotes group blanks, backslashes escape a quote only when they stand before it.
QStringList splitCommandLine(const QString& commandLine);

// True for "c:\...", "C:/..." and other paths that start with a drive letter.
bool hasDriveLetter(const QString& path);

}  // namespace vendolin
