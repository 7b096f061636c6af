#include "support/fakeservices.h"

#include <QDir>

namespace vendolin::test {

FakeClock::FakeClock(QDateTime start) : now_(std::move(start)) {}

void FakeClock::sleepMs(int milliseconds) {
  if (milliseconds <= 0) return;
  sleptMs_ += milliseconds;
  advanceMs(milliseconds);
  if (observer) observer(QStringLiteral("sleep %1").arg(milliseconds));
}

void FakeClock::shortSpin() {
  ++spins_;
  if (observer) observer(QStringLiteral("spin"));
}

void FakeClock::advanceMs(qint64 milliseconds) {
  monotonicMs_ += milliseconds;
  now_ = now_.addMSecs(milliseconds);
}

void ScriptedDialogs::show(const QString& kind, const QString& text, const QString& title) {
  shown_.append({kind, text, title});
  if (observer) observer(QStringLiteral("%1 \"%2\"").arg(kind, text));
}

void ScriptedDialogs::message(const QString& text, const QString& title) {
  show(QStringLiteral("message"), text, title);
}

int ScriptedDialogs::askYesNo(const QString& text, const QString& title) {
  show(QStringLiteral("question"), text, title);
  if (yesNo_.empty()) return kAnswerNo;
  const int a = yesNo_.front();
  yesNo_.pop_front();
  return a;
}

std::optional<QString> ScriptedDialogs::input(const QString& prompt, const QString& title,
                                              const QString& defaultText) {
  Q_UNUSED(defaultText);
  show(QStringLiteral("input"), prompt, title);
  if (inputs_.empty()) return std::nullopt;
  std::optional<QString> a = inputs_.front();
  inputs_.pop_front();
  return a;
}

QStringList ScriptedDialogs::texts() const {
  QStringList out;
  for (const Shown& s : shown_) out.append(s.text);
  return out;
}

bool RecordingShell::open(const QString& documentOrAddress, const QString& workingFolder) {
  opened.append(documentOrAddress);
  openedFolders.append(workingFolder);
  return succeed;
}

bool RecordingShell::start(const QString& commandLine, WindowStyle style) {
  started.append({commandLine, style});
  return succeed;
}

FakeServices::FakeServices(const QString& dataRoot)
    : services(std::make_unique<Services>(dataRoot)) {
  auto c = std::make_unique<FakeClock>();
  auto d = std::make_unique<ScriptedDialogs>();
  auto sh = std::make_unique<RecordingShell>();
  auto so = std::make_unique<RecordingSound>();
  auto de = std::make_unique<RecordingDesktop>();
  clock = c.get();
  desktop = de.get();
  dialogs = d.get();
  shell = sh.get();
  sound = so.get();
  services->clock = std::move(c);
  services->dialogs = std::move(d);
  services->shell = std::move(sh);
  services->sound = std::move(so);
  services->desktop = std::move(de);
  clock->observer = [d = desktop](const QString& line) { d->note(line); };
  dialogs->observer = [d = desktop](const QString& line) { d->note(line); };
  services->secrets =
      std::make_unique<SodiumSecretBox>(QDir(dataRoot).filePath(QStringLiteral("test-secret.key")));
}

void FakeServices::replaceDesktop(std::unique_ptr<Desktop> other) {
  clock->observer = nullptr;
  dialogs->observer = nullptr;
  desktop = nullptr;
  services->desktop = std::move(other);
}

}  // namespace vendolin::test
