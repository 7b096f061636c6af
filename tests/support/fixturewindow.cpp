#include "support/fixturewindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

namespace vendolin::test {

FixtureWindow::FixtureWindow(const QString& display, const Layout& layout)
    : log_(dir_.filePath(QStringLiteral("events.jsonl"))), process_(std::make_unique<QProcess>()) {
  QStringList args = {QStringLiteral("--title"),
                      layout.title,
                      QStringLiteral("--size"),
                      QStringLiteral("%1x%2").arg(layout.size.width()).arg(layout.size.height()),
                      QStringLiteral("--out"),
                      log_};
  if (layout.position)
    args << QStringLiteral("--pos")
         << QStringLiteral("%1,%2").arg(layout.position->x()).arg(layout.position->y());
  for (const QString& f : layout.fields) args << QStringLiteral("--field") << f;
  for (const QString& b : layout.buttons) args << QStringLiteral("--button") << b;
  start(display, QStringLiteral(VENDOLIN_FIXTURE_WINDOW), args);
}

FixtureWindow::FixtureWindow(const QString& display, const QString& program,
                             const QStringList& arguments)
    : log_(dir_.filePath(QStringLiteral("events.jsonl"))), process_(std::make_unique<QProcess>()) {
  start(display, program, arguments + QStringList{QStringLiteral("--out"), log_});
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
  return waitForEvent(QStringLiteral("ready"), milliseconds).has_value();
}

QList<QJsonObject> FixtureWindow::events() const {
  QList<QJsonObject> out;
  QFile f(log_);
  if (!f.open(QIODevice::ReadOnly)) return out;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.isEmpty()) continue;
    const QJsonDocument doc = QJsonDocument::fromJson(line);
    if (doc.isObject()) out.append(doc.object());
  }
  return out;
}

std::optional<QJsonObject> FixtureWindow::waitFor(
    const std::function<bool(const QJsonObject&)>& test, int milliseconds) const {
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    for (const QJsonObject& e : events())
      if (test(e)) return e;
    if (timer.elapsed() > milliseconds) return std::nullopt;
    QThread::msleep(5);
  }
}

std::optional<QJsonObject> FixtureWindow::waitForEvent(const QString& type,
                                                       int milliseconds) const {
  return waitFor([&](const QJsonObject& e) { return e.value(u"event").toString() == type; },
                 milliseconds);
}

QString FixtureWindow::fieldText(const QString& field) const {
  QString text;
  for (const QJsonObject& e : eventsOf(QStringLiteral("text")))
    if (e.value(u"field").toString() == field) text = e.value(u"text").toString();
  return text;
}

QList<QJsonObject> FixtureWindow::eventsOf(const QString& type) const {
  QList<QJsonObject> out;
  for (const QJsonObject& e : events())
    if (e.value(u"event").toString() == type) out.append(e);
  return out;
}

bool FixtureWindow::running() const {
  process_->waitForFinished(0);  // takes note of an end that has happened
  return process_->state() != QProcess::NotRunning;
}

}  // namespace vendolin::test
