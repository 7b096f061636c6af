#include "support/fakeservices.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>

#include "platform/workbookdde.h"

#include "platform/curltransfer.h"

namespace vendolin::test {

FakeClock::FakeClock(QDateTime start) : now_(std::move(start)) {}

void FakeClock::sleepMs(int milliseconds) {
  if (milliseconds <= 0) return;
  sleptMs_ += milliseconds;
  advanceMs(milliseconds);
  if (observer) observer(QStringLiteral("sleep %1").arg(milliseconds));
}

void FakeClock::waitForEvents(qint64 endMs) {
  const qint64 step = std::min(endMs - monotonicMs_, kWaitStepMs);
  if (step <= 0) return;
  waitedMs_ += step;
  advanceMs(step);
  if (observer) observer(QStringLiteral("wait %1").arg(step));
  QCoreApplication::processEvents();
}

void FakeClock::shortSpin() {
  ++spins_;
  if (observer) observer(QStringLiteral("spin"));
}

void FakeClock::advanceMs(qint64 milliseconds) {
  monotonicMs_ += milliseconds;
  now_ = now_.addMSecs(milliseconds);
}

struct ScriptedDialogs::OpenBox {
  QEventLoop* loop = nullptr;
  std::optional<int> answer;
};

void ScriptedDialogs::show(const QString& kind, const QString& text, const QString& title,
                           const QString& noticeKind, BoxIcon icon) {
  const bool beneath = beneathOtherPrograms();
  // Beneath other programs, the box comes up in the desktop's turn, which it gives back once it
  // is on the screen (recorded and observed).
  const DesktopHold hold = awaitDesktop();
  record({kind, text, title, noticeKind, icon, beneath});
}

void ScriptedDialogs::record(const Shown& shown) {
  shown_.append(shown);
  if (observer) observer(QStringLiteral("%1 \"%2\"").arg(shown.kind, shown.text));
}

void ScriptedDialogs::holdBoxes(int limitMs) {
  holding_ = true;
  holdLimitMs_ = limitMs;
}

std::optional<int> ScriptedDialogs::runBox() {
  QEventLoop loop;
  OpenBox box{&loop, std::nullopt};
  open_.push_back(&box);
  QTimer limit;
  limit.setSingleShot(true);
  if (holding_) {
    QObject::connect(&limit, &QTimer::timeout, &loop, [this, &loop] {
      heldTooLong_ = true;
      loop.quit();
    });
    limit.start(holdLimitMs_);
  } else {
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(0);
  }
  loop.exec();
  open_.erase(std::find(open_.begin(), open_.end(), &box));
  return box.answer;
}

void ScriptedDialogs::answerOpenBox(int answer) {
  if (open_.empty()) return;
  OpenBox* box = open_.back();
  box->answer = answer;
  box->loop->quit();
}

void ScriptedDialogs::message(const QString& text, const QString& title, BoxIcon icon) {
  show(QStringLiteral("message"), text, title, {}, icon);
  runBox();
}

int ScriptedDialogs::askYesNo(const QString& text, const QString& title) {
  show(QStringLiteral("question"), text, title);
  const std::optional<int> given = runBox();
  if (holding_ || given) return given.value_or(kAnswerNo) == kAnswerYes ? kAnswerYes : kAnswerNo;
  if (yesNo_.empty()) return kAnswerNo;
  const int a = yesNo_.front();
  yesNo_.pop_front();
  return a;
}

std::optional<QString> ScriptedDialogs::input(const QString& prompt, const QString& title,
                                              const QString& defaultText) {
  Q_UNUSED(defaultText);
  show(QStringLiteral("input"), prompt, title);
  const std::optional<int> given = runBox();
  if (holding_ && !given) return std::nullopt;
  if (inputs_.empty()) return std::nullopt;
  std::optional<QString> a = inputs_.front();
  inputs_.pop_front();
  return a;
}

void ScriptedDialogs::notice(const QString& kind, const QString& text, const QString& title,
                             BoxIcon icon) {
  const Shown shown{QStringLiteral("notice"), text, title, kind, icon, beneathOtherPrograms()};
  whenDesktopFree([this, shown](const DesktopHold&) {
    record(shown);
    openNotices_.insert(shown.noticeKind);
  });
}

void ScriptedDialogs::offer(const QString& kind, const QString& text, const QString& actionText,
                            std::function<void()> act) {
  record({QStringLiteral("notice"), text, {}, kind, BoxIcon::Plain, beneathOtherPrograms()});
  openNotices_.insert(kind);
  offers_.insert(kind, {actionText, std::move(act)});
}

void ScriptedDialogs::withdraw(const QString& kind) { closeNotice(kind); }

bool ScriptedDialogs::actOnOffer(const QString& kind) {
  const auto it = offers_.find(kind);
  if (it == offers_.end()) return false;
  const std::function<void()> act = it->second;
  closeNotice(kind);
  if (act) act();
  return true;
}

QStringList ScriptedDialogs::notices() const {
  QStringList out;
  for (const Shown& s : shown_)
    if (s.kind == u"notice") out.append(s.text);
  return out;
}

QStringList ScriptedDialogs::boxes() const {
  QStringList out;
  for (const Shown& s : shown_)
    if (s.kind != u"notice") out.append(s.text);
  return out;
}

QStringList ScriptedDialogs::texts() const {
  QStringList out;
  for (const Shown& s : shown_) out.append(s.text);
  return out;
}

bool RecordingShell::open(const QString& documentOrAddress, const QString& workingFolder,
                          OpenerEnded) {
  opened.append(documentOrAddress);
  openedFolders.append(workingFolder);
  return succeed;
}

bool RecordingShell::start(const QString& commandLine, WindowStyle style) {
  started.append({commandLine, style});
  if (observer) observer(QStringLiteral("start \"%1\"").arg(commandLine));
  return succeed;
}

void RecordingMailer::send(const MailServer& server, const OutgoingMail& mail,
                           const QObject* receiver, Done done) {
  queued.append({server, mail});
  if (!done) return;
  const QPointer<const QObject> alive(receiver);
  const bool hasReceiver = receiver != nullptr;
  QTimer::singleShot(0, QCoreApplication::instance(), [alive, hasReceiver, done, a = answer] {
    if (!hasReceiver || alive) done(a);
  });
}

namespace {
QString itemKey(const QString& topic, const QString& item) {
  return topic.toCaseFolded() + u'\n' + item.toCaseFolded();
}
}  // namespace

struct FakeDdeLink::State {
  QSet<QString> served;
  QHash<QString, QString> values;
  DdeSubscribers<QString> subscribers;
};

FakeDdeLink::FakeDdeLink() : state_(std::make_shared<State>()) {}

std::optional<DdeLink::Opened> FakeDdeLink::open(const QString& topic, const QString& item,
                                                 const QString& installationFolder,
                                                 Deliver deliver, Trouble trouble) {
  requests.append({topic, item, installationFolder, false});
  const std::optional<DdeTopicName> name = splitDdeTopic(topic);
  if (!state_->served.contains(topic.toCaseFolded()) || !name) return std::nullopt;
  if (name->application.compare(u"Excel", Qt::CaseInsensitive) == 0 && !parseCellItem(item))
    return std::nullopt;
  requests.last().made = true;
  const QString key = itemKey(topic, item);
  const QString current = state_->values.value(key);
  const auto id = state_->subscribers.add(key, current, std::move(deliver), std::move(trouble));
  std::shared_ptr<State> state = state_;
  return Opened{std::make_unique<DdeConversation>([state, id] { state->subscribers.remove(id); }),
                current};
}

void FakeDdeLink::serve(const QString& topic) { state_->served.insert(topic.toCaseFolded()); }

void FakeDdeLink::setValue(const QString& topic, const QString& item, const QString& value) {
  serve(topic);
  state_->values.insert(itemKey(topic, item), value);
  const std::shared_ptr<State> state = state_;
  state->subscribers.deliverChanges(
      [state](const QString& key) -> std::optional<QString> { return state->values.value(key); });
}

QString FakeDdeLink::value(const QString& topic, const QString& item) const {
  return state_->values.value(itemKey(topic, item));
}

int FakeDdeLink::liveLinks() const { return int(state_->subscribers.size()); }

FakeServices::FakeServices(const QString& dataRoot)
    : services(std::make_unique<Services>(dataRoot)) {
  auto c = std::make_unique<FakeClock>();
  auto d = std::make_unique<ScriptedDialogs>();
  auto sh = std::make_unique<RecordingShell>();
  auto so = std::make_unique<RecordingSound>();
  auto dd = std::make_unique<FakeDdeLink>();
  auto de = std::make_unique<RecordingDesktop>();
  clock = c.get();
  desktop = de.get();
  dialogs = d.get();
  shell = sh.get();
  sound = so.get();
  dde = dd.get();
  services->clock = std::move(c);
  services->dialogs = std::move(d);
  services->shell = std::move(sh);
  services->sound = std::move(so);
  services->dde = std::move(dd);
  services->desktop = std::move(de);
  auto ma = std::make_unique<RecordingMailer>();
  mailer = ma.get();
  services->mailer = std::move(ma);
  auto al = std::make_unique<FakeAlertsDatabases>();
  alerts = al.get();
  services->alerts = std::move(al);
  clock->observer = [d = desktop](const QString& line) { d->note(line); };
  dialogs->observer = [d = desktop](const QString& line) { d->note(line); };
  sound->observer = [d = desktop](const QString& line) { d->note(line); };
  services->secrets =
      std::make_unique<SodiumSecretBox>(QDir(dataRoot).filePath(QStringLiteral("test-secret.key")));
  // Transfers are real; tests give them servers of their own on 127.0.0.1.
  services->transfer = std::make_unique<CurlTransfer>(services->settings);
}

void FakeServices::traceSoundsAndStarts() {
  if (!desktop) return;
  sound->playObserver = [d = desktop](const QString& line) { d->note(line); };
  shell->observer = [d = desktop](const QString& line) { d->note(line); };
}

void FakeServices::replaceDesktop(std::unique_ptr<Desktop> other) {
  clock->observer = nullptr;
  dialogs->observer = nullptr;
  sound->observer = nullptr;
  sound->playObserver = nullptr;
  shell->observer = nullptr;
  desktop = nullptr;
  services->desktop = std::move(other);
}

void FakeServices::driveDisplay(const QString& display) {
  replaceDesktop(std::make_unique<XlibDesktop>(display));
  services->clock = std::make_unique<SystemClock>();
  clock = nullptr;
}

}  // namespace vendolin::test
