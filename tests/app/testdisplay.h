#pragma once

#include <QList>
#include <QPoint>
#include <QString>

#include <memory>

#include "platform/desktop.h"

namespace vendolin::test {

// The test's own connection to a private display, doing what a user and MetaStock do there:
// moves top-level windows, presses the left button at several points in one go (one flush, so
// the presses reach the programs' windows at once), and opens alert windows that close some
// time after they are asked to, as MetaStock's do.
class TestDisplay {
 public:
  explicit TestDisplay(const QString& display);
  ~TestDisplay();
  TestDisplay(const TestDisplay&) = delete;
  TestDisplay& operator=(const TestDisplay&) = delete;

  bool ok() const;

  // Moves a top-level window (no window manager runs: it goes where asked).
  void move(WindowHandle window, QPoint to);
  // The left button pressed and released at each point in turn, all sent in one flush.
  void clickAll(const QList<QPoint>& points);

  // Opens alert windows of the titles, all in one flush; each closes `closeAfterMs` after its
  // first close request.
  void openAlerts(const QStringList& titles, int closeAfterMs);
  // Handles what the display told of the alert windows (close requests) and closes those whose
  // time has come. The number of alert windows still open.
  int pumpAlerts();

 private:
  struct Connection;
  std::unique_ptr<Connection> c_;
};

}  // namespace vendolin::test
