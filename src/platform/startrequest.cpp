#include "platform/startrequest.h"

namespace vendolin {
namespace {

const QByteArray kLogin = QByteArrayLiteral("login");
const QByteArray kOpen = QByteArrayLiteral("open ");

bool isWindowName(const QByteArray& name) {
  if (name.isEmpty() || name.size() > kMaxStartWindowName) return false;
  for (const char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

}  // namespace

std::optional<StartRequest> readStartRequest(const QByteArray& line) {
  if (line == kLogin) return StartRequest{true, {}};
  if (!line.startsWith(kOpen)) return std::nullopt;
  const QByteArray name = line.mid(kOpen.size());
  if (!isWindowName(name)) return std::nullopt;
  return StartRequest{false, QString::fromLatin1(name)};
}

QByteArray startRequestLine(const StartRequest& request) {
  return request.login ? kLogin : kOpen + request.window.toLatin1();
}

namespace {
struct AnswerWord {
  StartAnswer::Kind kind;
  QByteArray word;
};
const AnswerWord kAnswerWords[] = {{StartAnswer::Kind::Forward, "forward "},
                                   {StartAnswer::Kind::Opened, "opened "},
                                   {StartAnswer::Kind::Refused, "refused "}};
}  // namespace

std::optional<StartAnswer> readStartAnswer(const QByteArray& line) {
  for (const AnswerWord& w : kAnswerWords) {
    if (!line.startsWith(w.word)) continue;
    const std::optional<StartRequest> request = readStartRequest(line.mid(w.word.size()));
    if (!request) return std::nullopt;
    return StartAnswer{w.kind, *request};
  }
  return std::nullopt;
}

QByteArray startAnswerLine(const StartAnswer& answer) {
  for (const AnswerWord& w : kAnswerWords)
    if (w.kind == answer.kind) return w.word + startRequestLine(answer.request);
  return {};
}

QString startAnswerText(const StartAnswer& answer) {
  if (answer.request.login) {
    switch (answer.kind) {
      case StartAnswer::Kind::Forward:
        return QStringLiteral("le sue finestre di accesso e del provider sono già aperte e sono "
                              "state portate in primo piano");
      case StartAnswer::Kind::Opened:
        return QStringLiteral("la finestra di accesso è stata aperta nel programma in esecuzione");
      case StartAnswer::Kind::Refused:
        break;
    }
    return QStringLiteral("il programma sta terminando e non ha aperto la finestra di accesso");
  }
  switch (answer.kind) {
    case StartAnswer::Kind::Forward:
      return QStringLiteral("la finestra %1 è già aperta ed è stata portata in primo piano")
          .arg(answer.request.window);
    case StartAnswer::Kind::Opened:
      return QStringLiteral("la finestra %1 è stata aperta nel programma in esecuzione")
          .arg(answer.request.window);
    case StartAnswer::Kind::Refused:
      break;
  }
  return QStringLiteral("il programma sta terminando e non ha aperto la finestra %1")
      .arg(answer.request.window);
}

}  // namespace vendolin
