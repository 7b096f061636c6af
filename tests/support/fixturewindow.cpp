#include "support/fixturewindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

namespace vendolin::test {

namespace {

QString sizeText(QSize size) {
  return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

QString pointText(QPoint point) { return QStringLiteral("%1,%2").arg(point.x()).arg(point.y()); }

// The options of a window's title, size, position, fields and buttons, with a prefix.
QStringList windowArgs(const QString& prefix, const QString& title, QSize size,
                       const std::optional<QPoint>& position, const QStringList& fields,
                       const QStringList& buttons) {
  QStringList args = {prefix + QStringLiteral("title"), title, prefix + QStringLiteral("size"),
                      sizeText(size)};
  if (position) args << prefix + QStringLiteral("pos") << pointText(*position);
  for (const QString& f : fields) args << prefix + QStringLiteral("field") << f;
  for (const QString& b : buttons) args << prefix + QStringLiteral("button") << b;
  return args;
}

}  // namespace

FixtureWindow::FixtureWindow(const QString& display, const Layout& layout)
    : EventLog(dir.filePath(QStringLiteral("events.jsonl"))),
      ticket_(dir.filePath(QStringLiteral("ticket.jsonl"))),
      process_(std::make_unique<QProcess>()) {
  QStringList args = windowArgs(QStringLiteral("--"), layout.title, layout.size, layout.position,
                                layout.fields, layout.buttons);
  args << QStringLiteral("--out") << path();
  for (const QString& c : layout.combos) args << QStringLiteral("--combo") << c;
  if (!layout.dialog.isEmpty()) args << QStringLiteral("--dialog") << layout.dialog;
  QString program = QStringLiteral(VENDOLIN_FIXTURE_WINDOW);
  if (layout.toolkit == Toolkit::Tk) {
    program = QStringLiteral("wish");
    args.prepend(QStringLiteral("--"));
    args.prepend(QStringLiteral(VENDOLIN_TK_PLATFORM_WINDOW));
    if (layout.maximized) args << QStringLiteral("--maximized");
    if (layout.nested) args << QStringLiteral("--nested");
    if (const std::optional<Ticket>& t = layout.ticket) {
      args << QStringLiteral("--ticket-key") << t->key << QStringLiteral("--ticket-delay")
           << QString::number(t->delayMs)
           << windowArgs(QStringLiteral("--ticket-"), t->title, t->size, t->position, t->fields,
                         t->buttons)
           << QStringLiteral("--ticket-out") << ticket_.path();
    }
  } else {
    if (layout.noFocus) args << QStringLiteral("--no-focus");
    if (layout.neverShown) args << QStringLiteral("--never-shown");
    if (layout.onTop) args << QStringLiteral("--on-top");
  }
  start(display, program, args);
}

FixtureWindow::FixtureWindow(const QString& display, const QString& program,
                             const QStringList& arguments)
    : EventLog(dir.filePath(QStringLiteral("events.jsonl"))),
      ticket_(dir.filePath(QStringLiteral("ticket.jsonl"))),
      process_(std::make_unique<QProcess>()) {
  start(display, program, arguments + QStringList{QStringLiteral("--out"), path()});
}

void FixtureWindow::start(const QString& display, const QString& program,
                          const QStringList& arguments) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("VENDOLIN_BUILD_DIR"), QStringLiteral(VENDOLIN_BUILD_DIR));
  process_->setProcessEnvironment(env);
  process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_->setStandardOutputFile(QProcess::nullDevice());
  process_->start(program, arguments);
}

FixtureWindow::~FixtureWindow() {
  if (process_->state() != QProcess::NotRunning) {
    process_->kill();
    process_->waitForFinished(5000);
  }
}

bool FixtureWindow::waitReady(int milliseconds) {
  return waitFor(
             [](const QJsonObject& e) {
               const QString type = e.value(u"event").toString();
               return type == u"ready" || type == u"created";
             },
             milliseconds)
      .has_value();
}

QList<QJsonObject> EventLog::events() const {
  QList<QJsonObject> out;
  QFile f(path_);
  if (!f.open(QIODevice::ReadOnly)) return out;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.isEmpty()) continue;
    const QJsonDocument doc = QJsonDocument::fromJson(line);
    if (doc.isObject()) out.append(doc.object());
  }
  return out;
}

std::optional<QJsonObject> EventLog::waitFor(const std::function<bool(const QJsonObject&)>& test,
                                             int milliseconds) const {
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    for (const QJsonObject& e : events())
      if (test(e)) return e;
    if (timer.elapsed() > milliseconds) return std::nullopt;
    QThread::msleep(5);
  }
}

std::optional<QJsonObject> EventLog::waitForEvent(const QString& type, int milliseconds) const {
  return waitFor([&](const QJsonObject& e) { return e.value(u"event").toString() == type; },
                 milliseconds);
}

QString EventLog::fieldText(const QString& field) const {
  QString text;
  for (const QJsonObject& e : eventsOf(QStringLiteral("text")))
    if (e.value(u"field").toString() == field) text = e.value(u"text").toString();
  return text;
}

QList<QJsonObject> EventLog::eventsOf(const QString& type) const {
  QList<QJsonObject> out;
  for (const QJsonObject& e : events())
    if (e.value(u"event").toString() == type) out.append(e);
  return out;
}

QList<QPoint> EventLog::presses() const {
  QList<QPoint> out;
  for (const QJsonObject& e : eventsOf(QStringLiteral("press")))
    out.append(QPoint(e.value(u"x").toInt(), e.value(u"y").toInt()));
  return out;
}

QStringList EventLog::buttons() const {
  QStringList out;
  for (const QJsonObject& e : eventsOf(QStringLiteral("button")))
    out.append(e.value(u"name").toString());
  return out;
}

bool FixtureWindow::running() const {
  process_->waitForFinished(0);  // takes note of an end that has happened
  return process_->state() != QProcess::NotRunning;
}

FixtureWindow::Layout srunnerOrderWindowLayout() {
  FixtureWindow::Layout layout;
  layout.title = QStringLiteral("SR ES 03-27");
  layout.size = QSize(320, 160);
  layout.fields = {QStringLiteral("qty:20,20,120,24")};
  layout.buttons = {QStringLiteral("buy:20,60,80,30"), QStringLiteral("sell:120,60,80,30"),
                    QStringLiteral("tradeout:20,110,80,30"),
                    QStringLiteral("reverse:120,110,80,30"),
                    QStringLiteral("cancelall:220,110,80,30")};
  return layout;
}

FixtureWindow::Layout jtraderLayout(std::optional<int> ticketDelayMs) {
  FixtureWindow::Layout layout;
  layout.title = QStringLiteral("Window 1");
  layout.position = QPoint(20, 40);
  layout.toolkit = FixtureWindow::Toolkit::Tk;
  if (ticketDelayMs) {
    FixtureWindow::Ticket ticket;
    ticket.key = QStringLiteral("F2");
    ticket.delayMs = *ticketDelayMs;
    ticket.title = QStringLiteral("Trade (1)");
    ticket.position = QPoint(460, 60);
    ticket.size = QSize(420, 420);
    ticket.fields = {QStringLiteral("qty:10,10,120,24")};
    ticket.buttons = {QStringLiteral("sell:314,340,60,30"), QStringLiteral("buy:140,360,60,30")};
    layout.ticket = ticket;
  }
  return layout;
}

std::optional<QPoint> EventLog::listItem(const QString& field, const QString& item,
                                         int milliseconds) const {
  std::optional<QPoint> at;
  waitFor(
      [&](const QJsonObject& e) {
        if (e.value(u"event").toString() != u"popup" || e.value(u"field").toString() != field)
          return false;
        for (const QJsonValue& v : e.value(u"items").toArray()) {
          const QJsonObject i = v.toObject();
          if (i.value(u"text").toString() != item) continue;
          at = QPoint(i.value(u"x").toInt() + i.value(u"w").toInt() / 2,
                      i.value(u"y").toInt() + i.value(u"h").toInt() / 2);
        }
        return at.has_value();
      },
      milliseconds);
  return at;
}

}  // namespace vendolin::test
