#include "platform/failurenotice.h"

#include "common/timetext.h"
#include "platform/services.h"

namespace vendolin {

QString failureLine(const QString& time, const QString& text) {
  QString oneLine = text;
  oneLine.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  for (const QChar lineBreak : {u'\r', u'\n'}) oneLine.replace(lineBreak, u' ');
  return time + QStringLiteral("  ") + oneLine;
}

namespace {

void addTimedLine(Services& services, const QString& text,
                  const std::function<void(const QString&)>& addLine) {
  if (addLine) addLine(failureLine(timeText(services.clock->now().time()), text));
}

}  // namespace

void tellAutomaticFailure(Services& services, const QString& kind, const QString& text,
                          const std::function<void(const QString&)>& addLine) {
  addTimedLine(services, text, addLine);
  services.dialogs->notice(kind, text);
}

void tellFailure(Services& services, const QString& kind, const QString& text,
                 const std::function<void(const QString&)>& addLine, const QString& title,
                 BoxIcon icon) {
  if (services.dialogs->inAutomaticWork()) addTimedLine(services, text, addLine);
  services.dialogs->tell(kind, text, title, icon);
}

bool LastingFailure::failed(const QString& text) {
  if (told_) return false;
  told_ = true;
  tellAutomaticFailure(services_, kind_, text, addLine_);
  return true;
}

}  // namespace vendolin
