#pragma once

#include <QString>

namespace vendolin {

// A text made safe to stand as one value in the query of an address ("?11=" + value): its
// UTF-8 bytes, with every character other than letters, digits and "-._~" written as %XX, so
// that "&", "=", "#", "+" and blanks in user text cannot change the request.
QString encodeQueryValue(const QString& value);

}  // namespace vendolin
