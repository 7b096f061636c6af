#pragma once

#include <QString>

namespace vendolin {

// A file that comes with the program (a helper program, a module): in the program's own folder
// when it is there (`install` puts it beside the program), else at the path the build gave it,
// which is how test programs find it without an install.
QString programFile(const QString& name, const QString& built);

}  // namespace vendolin
