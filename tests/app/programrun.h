#pragma once

#include <QProcessEnvironment>
#include <QString>

#include "platform/desktop.h"
#include "support/tempdir.h"
#include "support/xserver.h"

namespace vendolin::test {

// The environment of a run of the built program on a private display: its own temporary
// folder, home and key folder under `home`.
QProcessEnvironment displayEnvironment(const XServer& server, const TempDir& home);

// The window titled `title` once it is on the desktop; kNoWindow when it was not within the
// time.
WindowHandle waitForWindow(Desktop& desktop, const QString& title, int milliseconds = 30000);

}  // namespace vendolin::test
