#include "support/fakeservices.h"

#include <QDir>

#include "platform/curltransfer.h"

namespace vendolin::test {

FakeClock::FakeClock(QDateTime start) : now_(std::move(start)) {}

void FakeClock::sleepMs(int milliseconds) {
  if (milliseconds <= 0) return;
  sleptMs_ += milliseconds;
  advanceMs(milliseconds);
}

void FakeClock::advanceMs(qint64 milliseconds) {
  monotonicMs_ += milliseconds;
  now_ = now_.addMSecs(milliseconds);
}

void ScriptedDialogs::message(const QString& text, const QString& title) {
  shown_.append({QStringLiteral("message"), text, title});
}

int ScriptedDialogs::askYesNo(const QString& text, const QString& title) {
  shown_.append({QStringLiteral("question"), text, title});
  if (yesNo_.empty()) return kAnswerNo;
  const int a = yesNo_.front();
  yesNo_.pop_front();
  return a;
}

std::optional<QString> ScriptedDialogs::input(const QString& prompt, const QString& title,
                                              const QString& defaultText) {
  Q_UNUSED(defaultText);
  shown_.append({QStringLiteral("input"), prompt, title});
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
  clock = c.get();
  dialogs = d.get();
  shell = sh.get();
  sound = so.get();
  services->clock = std::move(c);
  services->dialogs = std::move(d);
  services->shell = std::move(sh);
  services->sound = std::move(so);
  services->secrets =
      std::make_unique<SodiumSecretBox>(QDir(dataRoot).filePath(QStringLiteral("test-secret.key")));
  // Transfers are real; tests give them servers of their own on 127.0.0.1.
  services->transfer = std::make_unique<CurlTransfer>(services->settings);
}

}  // namespace vendolin::test
