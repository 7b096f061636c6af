#pragma once

#include <QString>

#include <optional>

namespace vendolin {

// Answer codes of the yes/no question, as the windows keep them in their `scelta`.
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

// Message boxes, yes/no questions and input boxes. Every box stays on top of every window; all
// but the notice are modal over the whole program.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A message with an OK button; returns when it is closed.
  virtual void message(const QString& text, const QString& title = {}) = 0;
  // A message with an OK button that holds nothing: it returns at once, and the box stays
  // until it is closed. For what is found out later, while other work may be waiting.
  virtual void notice(const QString& text, const QString& title = {}) = 0;
  // A question with "Sì" and "No"; kAnswerYes or kAnswerNo. Closing the box answers No.
  virtual int askYesNo(const QString& text, const QString& title = {}) = 0;
  // An input box; no value when it is cancelled.
  virtual std::optional<QString> input(const QString& prompt, const QString& title = {},
                                       const QString& defaultText = {}) = 0;
};

class QtDialogs final : public Dialogs {
 public:
  void message(const QString& text, const QString& title = {}) override;
  void notice(const QString& text, const QString& title = {}) override;
  int askYesNo(const QString& text, const QString& title = {}) override;
  std::optional<QString> input(const QString& prompt, const QString& title = {},
                               const QString& defaultText = {}) override;
};

}  // namespace vendolin
