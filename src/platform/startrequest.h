#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vendolin {

// The lines a later start of the program on a data root exchanges with the program running
// there (platform/programinstance.h): one request a line from the start, one answer a line
// from the running program.

// What a later start asks the running program: the window of a kind (`--window NAME`), or what
// a start without windows opens (the login window, or its windows brought forward).
struct StartRequest {
  bool login = false;
  QString window;  // a kind's name, when not `login`
  bool operator==(const StartRequest&) const = default;
};
// The longest kind's name a request carries.
inline constexpr qsizetype kMaxStartWindowName = 64;
// "login" or "open NAME" (NAME letters, digits and "_" only); none for anything else.
std::optional<StartRequest> readStartRequest(const QByteArray& line);
QByteArray startRequestLine(const StartRequest& request);

// How the running program took a request.
struct StartAnswer {
  enum class Kind {
    Forward,  // the window was open: brought forward
    Opened,   // it was not: opened now
    Refused,  // the program is ending: nothing opened
  };
  Kind kind = Kind::Refused;
  StartRequest request;
  bool operator==(const StartAnswer&) const = default;
};
// "forward REQUEST", "opened REQUEST" or "refused REQUEST"; none for anything else.
std::optional<StartAnswer> readStartAnswer(const QByteArray& line);
QByteArray startAnswerLine(const StartAnswer& answer);
// What the later start tells on its error output of one answer, in Italian.
QString startAnswerText(const StartAnswer& answer);

}  // namespace vendolin
