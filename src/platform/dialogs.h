#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vendolin {

// Answer codes of the yes/no question, as the windows keep them in their `scelta`.
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

// The sign a message or a notice shows beside its text.
enum class BoxIcon {
  Plain,     // the box's own: none on a message, the warning sign on a notice
  Critical,  // the stop sign of an error
};

// Message boxes, yes/no questions, input boxes and notices. Every box but a notice is modal
// over the whole program, stays on top of every window and returns once it is answered; its
// own event loop runs meanwhile, so the program's timers and sockets go on, but the work that
// asked waits. A notice holds nothing: it returns at once. Once the process is asked to end
// (platform/endsignals.h) no modal box opens: each returns at once as closing it would (a
// question answers No, an input box is cancelled).
class Dialogs {
 public:
  // The desktop's turn, held by a box that opens beneath other programs until it is on the
  // screen: given back when the last copy goes.
  using DesktopHold = std::shared_ptr<void>;
  // Asks for the desktop's turn for such a box: `granted` runs once it is the box's (at once
  // when the desktop is free, else from the event loop), with the hold.
  using DesktopGate = std::function<void(std::function<void(DesktopHold)> granted)>;

 private:
  int automatic_ = 0;
  int beneath_ = 0;
  DesktopGate gate_;

  // A mark on the dialogs for as long as it lives (marks nest).
  template <int Dialogs::*count>
  class Mark {
   public:
    explicit Mark(Dialogs& dialogs) : dialogs_(dialogs) { ++(dialogs_.*count); }
    ~Mark() { --(dialogs_.*count); }
    Mark(const Mark&) = delete;
    Mark& operator=(const Mark&) = delete;

   private:
    Dialogs& dialogs_;
  };

 public:
  virtual ~Dialogs() = default;
  // A message with an OK button; returns when it is closed.
  virtual void message(const QString& text, const QString& title = {},
                       BoxIcon icon = BoxIcon::Plain) = 0;
  // A question with "Sì" and "No"; kAnswerYes or kAnswerNo. Closing the box answers No.
  virtual int askYesNo(const QString& text, const QString& title = {}) = 0;
  // An input box; no value when it is cancelled.
  virtual std::optional<QString> input(const QString& prompt, const QString& title = {},
                                       const QString& defaultText = {}) = 0;
  // A notice with an OK button that returns at once and stays on the screen until it is
  // closed. `kind` names the kind of failure told: while a notice of that kind is open, a new
  // text of that kind is added to it instead of opening a second box (which then shows the
  // newest text's icon).
  virtual void notice(const QString& kind, const QString& text, const QString& title = {},
                      BoxIcon icon = BoxIcon::Plain) = 0;
  // A notice of `kind` that offers one thing to do about what it tells beside its OK: a button
  // `actionText` that closes it and runs `act` (from the event loop). It takes the place of the
  // notice of that kind that is open. Returns at once, as a notice does. Dialogs that can give
  // no such button show the notice alone.
  virtual void offer(const QString& kind, const QString& text, const QString& actionText,
                     std::function<void()> act) {
    (void)actionText;
    (void)act;
    notice(kind, text);
  }
  // Closes the notice of `kind` that is open, if any: what it told no longer stands.
  virtual void withdraw(const QString& kind) { (void)kind; }
  // Whether a window of the program is on the screen (boxes aside). None is in a process that
  // finishes what its closed windows handed over: what that work tells then is a notice, never
  // a box that would stand over nothing and hold the program's end, and a notice opened then
  // keeps the process until it is closed, so it is read.
  virtual bool windowOnScreen() const = 0;

  // Automatic work (a timer tick, a watch, a socket's data, a queued send, a link's change)
  // marks itself with one of these for as long as it runs, nested calls and waits included.
  using AutomaticWork = Mark<&Dialogs::automatic_>;
  // Whether automatic work is running (or waiting) below the caller.
  bool inAutomaticWork() const { return automatic_ > 0; }

  // The boxes and notices opened while one of these lives stay above the program's own windows
  // only, and a window of another program that is raised comes above them: what a driver run
  // tells once it has given the desktop back opens so, since another run may be clicking on
  // its platform's window then, and raises that window above whatever lies over it. Every other
  // box stays on top of every window.
  using BeneathOtherPrograms = Mark<&Dialogs::beneath_>;
  bool beneathOtherPrograms() const { return beneath_ > 0; }

  // Such a box is mapped in the desktop's turn (the process's driver queue sets the gate): a box
  // that comes up takes the keyboard (a modal one always asks for it as it maps), and would
  // take it from the platform window that another run, of this process or another, is typing
  // into. It holds the turn only until it is on the screen, so one left open holds no run.
  void setDesktopGate(DesktopGate gate) { gate_ = std::move(gate); }
  // The boxes and notices open now that came up beneath other programs: their windows on the
  // desktop (Desktop's WindowHandle), oldest first. A platform window that a run raised may lie
  // over them, and they wait for the user all the same: the driver queue raises them again
  // once the desktop is free.
  virtual QList<quint64> boxesBeneath() const { return {}; }

  // A failure the user must read: a message box after the user's own action; a notice of
  // `kind` while automatic work runs, since a box would hold that work (and everything that
  // runs beneath it) until somebody answers.
  void tell(const QString& kind, const QString& text, const QString& title = {},
            BoxIcon icon = BoxIcon::Plain) {
    if (inAutomaticWork())
      notice(kind, text, title, icon);
    else
      message(text, title, icon);
  }

 protected:
  // For a box that opens now: under BeneathOtherPrograms, waits (the events going on, as the
  // box's own loop would) until the desktop's turn is the box's, and returns the hold to keep
  // until the box is on the screen; otherwise, or without a gate, nothing.
  DesktopHold awaitDesktop();
  // The same for a notice, which never waits: `show` runs once the turn is the notice's (at
  // once when it needs none), with the hold.
  void whenDesktopFree(const std::function<void(DesktopHold)>& show);
};

class QtDialogs final : public Dialogs {
 public:
  QtDialogs();
  ~QtDialogs() override;
  void message(const QString& text, const QString& title = {},
               BoxIcon icon = BoxIcon::Plain) override;
  int askYesNo(const QString& text, const QString& title = {}) override;
  std::optional<QString> input(const QString& prompt, const QString& title = {},
                               const QString& defaultText = {}) override;
  void notice(const QString& kind, const QString& text, const QString& title = {},
              BoxIcon icon = BoxIcon::Plain) override;
  void offer(const QString& kind, const QString& text, const QString& actionText,
             std::function<void()> act) override;
  void withdraw(const QString& kind) override;
  bool windowOnScreen() const override;
  QList<quint64> boxesBeneath() const override;

 private:
  struct Notices;
  Notices* notices_;
};

}  // namespace vendolin
