#pragma once

#include <QString>

#include <functional>
#include <utility>

#include "platform/dialogs.h"

namespace vendolin {

class Services;

// The line a window's list or board gets for a failure found by automatic work: the time of
// day, two blanks and the text on one line (its line breaks as blanks).
QString failureLine(const QString& time, const QString& text);

// Tells a failure found by automatic work without holding that work: `addLine` gets its timed
// line (failureLine) for the window's own list or board, and the user a notice of `kind`
// (Dialogs::notice), which adds the text to the one of that kind already open.
void tellAutomaticFailure(Services& services, const QString& kind, const QString& text,
                          const std::function<void(const QString&)>& addLine);

// A failure told where it was found: a message box (titled `title`) after the user's own
// action; while automatic work runs (Dialogs::AutomaticWork), tellAutomaticFailure. The box or
// the notice shows `icon`.
void tellFailure(Services& services, const QString& kind, const QString& text,
                 const std::function<void(const QString&)>& addLine, const QString& title = {},
                 BoxIcon icon = BoxIcon::Plain);

// A failure that lasts (a file that cannot be written, a database that cannot be read, a
// setting that is missing), found again at every step of automatic work: told once
// (tellAutomaticFailure), then not again until it has cleared.
class LastingFailure {
 public:
  LastingFailure(Services& services, QString kind, std::function<void(const QString&)> addLine)
      : services_(services), kind_(std::move(kind)), addLine_(std::move(addLine)) {}
  // Tells `text` unless the failure was told and has not cleared since; true when told now.
  bool failed(const QString& text);
  // The work went: the next failure is told again.
  void cleared() { told_ = false; }
  bool told() const { return told_; }

 private:
  Services& services_;
  QString kind_;
  std::function<void(const QString&)> addLine_;
  bool told_ = false;
};

}  // namespace vendolin
