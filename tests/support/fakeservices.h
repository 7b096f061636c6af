#pragma once

#include <QDateTime>
#include <QList>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/services.h"
#include "support/fakealerts.h"
#include "support/printers.h"
#include "support/recordingdesktop.h"

namespace vendolin::test {

// A clock whose time moves only when the test (or a sleep or a wait) moves it. A wait for
// events moves it by at most `kWaitStepMs` and runs the events due, so a long wait is many
// rounds of events, each at its own time.
class FakeClock final : public Clock {
 public:
  static constexpr qint64 kWaitStepMs = 5;

  explicit FakeClock(QDateTime start = QDateTime(QDate(2026, 12, 14), QTime(10, 0, 0)));
  QDateTime now() const override { return now_; }
  qint64 monotonicMs() const override { return monotonicMs_; }
  void sleepMs(int milliseconds) override;
  void waitForEvents(qint64 endMs) override;
  void shortSpin() override;

  void advanceMs(qint64 milliseconds);
  void setNow(const QDateTime& now) { now_ = now; }
  // The time spent in sleeps (no events ran) and in waits for events.
  qint64 sleptMs() const { return sleptMs_; }
  qint64 waitedMs() const { return waitedMs_; }
  int spins() const { return spins_; }

  // Told of every sleep ("sleep 100"), every step of a wait ("wait 5") and spin ("spin").
  std::function<void(const QString&)> observer;

 private:
  QDateTime now_;
  qint64 monotonicMs_ = 0;
  qint64 sleptMs_ = 0;
  qint64 waitedMs_ = 0;
  int spins_ = 0;
};

// Answers boxes from a script and records every text shown. A modal box (message, question,
// input) runs its own event loop until it is answered, as the real one does, so the program's
// timers, sockets and transfers go on meanwhile while the work that asked waits. By default it
// is answered at once, once the events already due have run (a user who answers at once);
// held (`holdBoxes`), it stays open until the test answers it from an event (a timer, an
// observer) or its limit passes. A notice never waits.
class ScriptedDialogs final : public Dialogs {
 public:
  struct Shown {
    QString kind;  // "message", "question", "input" or "notice"
    QString text;
    QString title;
    QString noticeKind;  // a notice's kind of failure
    BoxIcon icon = BoxIcon::Plain;  // a message's or a notice's
    // Opened beneath other programs' windows (Dialogs::BeneathOtherPrograms), not on top.
    bool beneath = false;
  };

  void message(const QString& text, const QString& title = {},
               BoxIcon icon = BoxIcon::Plain) override;
  int askYesNo(const QString& text, const QString& title = {}) override;
  std::optional<QString> input(const QString& prompt, const QString& title = {},
                               const QString& defaultText = {}) override;
  void notice(const QString& kind, const QString& text, const QString& title = {},
              BoxIcon icon = BoxIcon::Plain) override;
  // Recorded as a notice; its action waits for the test (actOnOffer).
  void offer(const QString& kind, const QString& text, const QString& actionText,
             std::function<void()> act) override;
  void withdraw(const QString& kind) override;
  // Presses the action button of the notice of `kind` open now; false when none offers one.
  bool actOnOffer(const QString& kind);
  // The button text of the action the open notice of `kind` offers; empty when none.
  QString offered(const QString& kind) const { return offers_.value(kind).first; }
  // A window is on the screen unless the test says its windows have closed.
  bool windowOnScreen() const override { return windowOnScreen_; }
  void setWindowOnScreen(bool shown) { windowOnScreen_ = shown; }
  // The windows (on the test's desktop) of the boxes open beneath other programs, as the test
  // sets them.
  QList<quint64> boxesBeneath() const override { return beneathWindows_; }
  void setBoxesBeneath(const QList<quint64>& windows) { beneathWindows_ = windows; }

  // Answers used in order; when none is left a question answers No and an input is cancelled.
  void answerYesNo(int answer) { yesNo_.push_back(answer); }
  void answerInput(std::optional<QString> answer) { inputs_.push_back(std::move(answer)); }

  // Modal boxes stay open until answered (answerOpenBox) or until `limitMs` has passed, which
  // `heldTooLong` then tells; `answerAtOnce` goes back to answering at once.
  void holdBoxes(int limitMs = 60000);
  void answerAtOnce() { holding_ = false; }
  // The modal boxes open now, nested ones included.
  int openBoxes() const { return static_cast<int>(open_.size()); }
  // Answers the newest open box: a question with `answer`, an input with the next scripted
  // input (cancelled when none), a message is closed.
  void answerOpenBox(int answer = kAnswerNo);
  bool heldTooLong() const { return heldTooLong_; }

  // Closes the open notice of `kind` (as its OK would): a later notice of that kind opens anew.
  void closeNotice(const QString& kind) {
    openNotices_.remove(kind);
    offers_.remove(kind);
  }
  bool noticeOpen(const QString& kind) const { return openNotices_.contains(kind); }
  // The texts of the notices shown, in order.
  QStringList notices() const;
  // The texts of the modal boxes shown (messages, questions, inputs), in order.
  QStringList boxes() const;

  const QList<Shown>& shown() const { return shown_; }
  QStringList texts() const;
  void clear() { shown_.clear(); }

  // Told of every box shown, as its kind and quoted text ("message \"...\"").
  std::function<void(const QString&)> observer;

 private:
  struct OpenBox;
  void show(const QString& kind, const QString& text, const QString& title,
            const QString& noticeKind = {}, BoxIcon icon = BoxIcon::Plain);
  void record(const Shown& shown);
  // Runs the box's own event loop until it is answered; the answer given by the test, if any.
  std::optional<int> runBox();
  std::deque<int> yesNo_;
  std::deque<std::optional<QString>> inputs_;
  QList<Shown> shown_;
  bool holding_ = false;
  int holdLimitMs_ = 60000;
  bool heldTooLong_ = false;
  std::vector<OpenBox*> open_;
  QSet<QString> openNotices_;
  QHash<QString, QPair<QString, std::function<void()>>> offers_;
  bool windowOnScreen_ = true;
  QList<quint64> beneathWindows_;
};

// Records what would be started or opened; answers as the test sets.
class RecordingShell final : public Shell {
 public:
  struct Started {
    QString commandLine;
    WindowStyle style;
  };
  bool open(const QString& documentOrAddress, const QString& workingFolder = {},
            OpenerEnded ended = {}) override;
  bool start(const QString& commandLine, WindowStyle style) override;
  void quit() override { ++quits; }

  QStringList opened;
  QStringList openedFolders;
  QList<Started> started;
  int quits = 0;
  bool succeed = true;
  // Told of every program started ("start \"<command line>\""), where a test asks for it.
  std::function<void(const QString&)> observer;
};

class RecordingSound final : public Sound {
 public:
  void play(const QString& localPath) override {
    played.append(localPath);
    if (playObserver) playObserver(QStringLiteral("play \"%1\"").arg(localPath));
  }
  void beep() override {
    ++beeps;
    if (observer) observer(QStringLiteral("beep"));
  }
  QStringList played;
  int beeps = 0;
  // Told of every beep ("beep").
  std::function<void(const QString&)> observer;
  // Told of every sound played ("play \"<local path>\""), where a test asks for it.
  std::function<void(const QString&)> playObserver;
};

// Records every mail queued and tells its sender, from the event loop as SMTP would, the
// answer the test sets (sent, unless told otherwise).
class RecordingMailer final : public Mailer {
 public:
  struct Queued {
    MailServer server;
    OutgoingMail mail;
  };
  void send(const MailServer& server, const OutgoingMail& mail, const QObject* receiver,
            Done done) override;

  QList<Queued> queued;
  MailResult answer{true, {}};
};

// DDE servers holding their values in memory, set by the test. A topic is served once the test
// serves it or sets a value on it; an item with no value reads empty. Links to a topic nobody
// serves fail, as when no program serves it, and so do "Excel" items that are not "RnCm" cells.
// Topics and items match without regard to case. A value set reaches the live links on it at
// once (inside setValue) when it differs from the one each got last.
class FakeDdeLink final : public DdeLink {
 public:
  struct Request {
    QString topic;
    QString item;
    QString installationFolder;
    bool made = false;
  };

  FakeDdeLink();
  std::optional<Opened> open(const QString& topic, const QString& item,
                             const QString& installationFolder, Deliver deliver,
                             Trouble trouble) override;

  void serve(const QString& topic);
  void setValue(const QString& topic, const QString& item, const QString& value);
  QString value(const QString& topic, const QString& item) const;
  int liveLinks() const;

  QList<Request> requests;  // every link asked for, in order

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Services over a data root with every service replaced by its double, and the doubles kept
// at hand. The secret box is the real one with a key file inside the root; transfers are
// the real ones too. The desktop's trace also holds the clock's sleeps and spins, the beeps and
// the boxes shown, in order, so a driver's whole run reads as one trace.
struct FakeServices {
  explicit FakeServices(const QString& dataRoot);
  // Puts another desktop (the X11 one of a test display) in place of the recording one, which
  // goes away with its trace.
  void replaceDesktop(std::unique_ptr<Desktop> other);
  // Drives the X display given at the platforms' own pace: its X11 desktop in place of the
  // recording one, the system clock in place of the fake one (`clock` is null afterwards).
  void driveDisplay(const QString& display);
  // The desktop's trace holds the sounds played and the programs started too.
  void traceSoundsAndStarts();

  std::unique_ptr<Services> services;
  FakeClock* clock = nullptr;
  ScriptedDialogs* dialogs = nullptr;
  RecordingShell* shell = nullptr;
  RecordingSound* sound = nullptr;
  FakeDdeLink* dde = nullptr;
  RecordingDesktop* desktop = nullptr;
  FakeAlertsDatabases* alerts = nullptr;
  RecordingMailer* mailer = nullptr;
};

}  // namespace vendolin::test
