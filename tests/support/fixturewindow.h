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

// The events a stand-in window wrote, one JSON object a line, read back as it goes on.
class EventLog {
 public:
  explicit EventLog(QString path) : path_(std::move(path)) {}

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
  // The points pressed (left button), in client-area coordinates, oldest first.
  QList<QPoint> presses() const;
  // The names of the buttons clicked, oldest first.
  QStringList buttons() const;
  // Where the item of a drop-down list is on the screen (its centre), once its list has been
  // shown (waits up to the time given).
  std::optional<QPoint> listItem(const QString& field, const QString& item,
                                 int milliseconds = 5000) const;

  const QString& path() const { return path_; }

 private:
  QString path_;
};

// The folder a fixture window's logs live in; a base, so it is there before the logs.
struct FixtureFolder {
  QTemporaryDir dir;
};

// A stand-in for a platform's window on a private X display: a top-level window whose events
// (presses and releases relative to its client area, keys, field texts, focus, minimized state,
// close requests) the test reads back. It is the Qt program of tools/ (fixture_window) or, for
// a platform of another toolkit, the Tk script of tools/ run with wish (tk_platform_window.tcl);
// both write the same kinds of events.
class FixtureWindow : private FixtureFolder, public EventLog {
 public:
  enum class Toolkit { Qt, Tk };

  // A second window that a key pressed in the first opens after a delay, as a platform opens
  // an order ticket (Tk only). It takes its title once it has the keyboard on its first field.
  struct Ticket {
    QString key;  // the key symbol that opens it ("F2")
    int delayMs = 0;
    QString title;
    QSize size{400, 300};
    std::optional<QPoint> position;
    QStringList fields;
    QStringList buttons;
  };

  struct Layout {
    QString title;
    QSize size{400, 300};
    std::optional<QPoint> position;
    // "name:x,y,w,h" rectangles in the client area.
    QStringList fields;
    QStringList buttons;
    Toolkit toolkit = Toolkit::Qt;
    // Maximized by the window manager before it is ready (Tk only).
    bool maximized = false;
    // Takes no keyboard focus: a window manager will not activate it (Qt only).
    bool noFocus = false;
    // Exists with its title but is never shown, so no window manager keeps it (Qt only).
    bool neverShown = false;
    // Stays above every other window, as a program's boxes do (Qt only).
    bool onTop = false;
    // "name=item|item:x,y,w,h": drop-down lists whose list is a window of its own
    // (override-redirect); they write where their items are when shown ("popup") and the item
    // chosen ("choice").
    QStringList combos;
    // The controls lie inside two frames, one inside the other (Tk only).
    bool nested = false;
    // The title of a dialog of the window's own (transient for it) that comes up once the
    // window is on the screen, its field "note" taking the keyboard.
    QString dialog;
    std::optional<Ticket> ticket;
  };

  FixtureWindow(const QString& display, const Layout& layout);
  // The fixture window as a program or script of the project starts it (`program` runs the
  // fixture with `arguments` and passes on the "--out FILE" added at their end); the
  // environment also gives it the build folder as $VENDOLIN_BUILD_DIR.
  FixtureWindow(const QString& display, const QString& program, const QStringList& arguments);
  ~FixtureWindow();
  FixtureWindow(const FixtureWindow&) = delete;
  FixtureWindow& operator=(const FixtureWindow&) = delete;

  // True once the window is on the screen, or exists when it is never shown (waits up to the
  // time given).
  bool waitReady(int milliseconds = 10000);
  // The events of the ticket window.
  const EventLog& ticket() const { return ticket_; }

  bool running() const;

 private:
  void start(const QString& display, const QString& program, const QStringList& arguments);

  EventLog ticket_;
  std::unique_ptr<QProcess> process_;
};

// A window laid out as Strategy Runner's order window titled "SR ES 03-27": the quantity field
// "qty" and the buttons buy, sell, tradeout, reverse and cancelall; `kSRunnerWindowCentres` is
// its coordinate file's content (the field's and the buttons' centres, in the file's order).
FixtureWindow::Layout srunnerOrderWindowLayout();
inline constexpr char kSRunnerWindowCentres[] = "80,32,60,75,160,75,60,125,160,125,260,125\r\n";

// JTrader's "Window 1" (Tk), whose key F2 opens the ticket "Trade (1)" after a delay, or
// never: the ticket's quantity field and its sell and buy buttons where JTrader has them.
FixtureWindow::Layout jtraderLayout(std::optional<int> ticketDelayMs);

}  // namespace vendolin::test
