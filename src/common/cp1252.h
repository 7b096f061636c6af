#pragma once

#include <QByteArray>
#include <QString>

namespace vendolin {

// Text files are kept in the Windows-1252 code page, as the program has always written them.
QString fromCp1252(const QByteArray& bytes);
// Characters outside the code page become '?'.
QByteArray toCp1252(const QString& text);

}  // namespace vendolin
