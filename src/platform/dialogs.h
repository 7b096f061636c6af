#pragma once

#include <QString>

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

  // Automatic work (a timer tick, a watch, a socket's data, a queued send, a link's change)
  // marks itself with one of these for as long as it runs, nested calls and waits included.
  class AutomaticWork {
   public:
    explicit AutomaticWork(Dialogs& dialogs) : dialogs_(dialogs) { ++dialogs_.automatic_; }
    ~AutomaticWork() { --dialogs_.automatic_; }
    AutomaticWork(const AutomaticWork&) = delete;
    AutomaticWork& operator=(const AutomaticWork&) = delete;

   private:
    Dialogs& dialogs_;
  };
  // Whether automatic work is running (or waiting) below the caller.
  bool inAutomaticWork() const { return automatic_ > 0; }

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

 private:
  int automatic_ = 0;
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

 private:
  struct Notices;
  Notices* notices_;
};

}  // namespace vendolin
