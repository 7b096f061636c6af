#pragma once

#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

class QProcess;

namespace vendolin::test {

// The fixture window of tools/ on a private X display: a top-level window standing in for a
// platform's window, whose events (presses and releases relative to its client area, keys,
// field texts, focus, minimized state, close requests) the test reads back.
class FixtureWindow {
 public:
  struct Layout {
    QString title;
    QSize size{400, 300};
    std::optional<QPoint> position;
    // "name:x,y,w,h" rectangles in the client area.
    QStringList fields;
    QStringList buttons;
  };

  FixtureWindow(const QString& display, const Layout& layout);
  // The fixture window as a program or script of the project starts it (`program` runs the
  // fixture with `arguments` and passes on the "--out FILE" added at their end); the
  // environment also gives it the build folder as $VENDOLIN_BUILD_DIR.
  FixtureWindow(const QString& display, const QString& program, const QStringList& arguments);
  ~FixtureWindow();
  FixtureWindow(const FixtureWindow&) = delete;
  FixtureWindow& operator=(const FixtureWindow&) = delete;

  // True once the window is on the screen (waits up to the time given).
  bool waitReady(int milliseconds = 10000);

  // Every event so far, oldest first.
  QList<QJsonObject> events() const;
  // Waits until an event satisfies the test; that event, or nothing after the time given.
  std::optional<QJsonObject> waitFor(const std::function<bool(const QJsonObject&)>& test,
                                     int milliseconds = 5000) const;
  std::optional<QJsonObject> waitForEvent(const QString& type, int milliseconds = 5000) const;
  // The last text the field showed ("" when it never changed).
  QString fieldText(const QString& field) const;
  // Events of one type, oldest first.
  QList<QJsonObject> eventsOf(const QString& type) const;

  bool running() const;

 private:
  void start(const QString& display, const QString& program, const QStringList& arguments);

  QTemporaryDir dir_;
  QString log_;
  std::unique_ptr<QProcess> process_;
};

}  // namespace vendolin::test
