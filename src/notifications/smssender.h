#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

#include "notifications/smsrecord.h"
#include "platform/handovers.h"

namespace vendolin {
class Inet;
class Services;
}  // namespace vendolin

namespace vendolin::notifications {

// Where a copy of the sender takes its text from.
enum class SmsText {
  Mex,             // the window's `Mex`, set by the caller
  MissingBox,      // a box the window does not have: the empty text, 160 full stops
  MissingBoxEnds,  // the same box, at which the copy ends: nothing is written or sent
};

// The differences between the copies of the SMS sender, one profile per copy. Every copy
// builds the same `recordsms`, writes it as the whole of "c:\wide.txt" and "c:\wide.txt.do_send"
// and goes through the process's one `SmsGateway`.
struct SmsProfile {
  const char* copy;  // the window and the procedure
  SmsText text;
  // The files are put to the gateway by FTP; the provider window's copies only write them.
  bool upload;
  // The folder the data file is put into: "incoming/" (from the login folder) or "/incoming/"
  // (from the server's root). The trigger file always goes to "/incoming/".
  const char* dataFolder;
  // A send that went adds "  SMS Inviato a " and the number to the window's board. (A send that
  // failed is told on the board by every copy.)
  bool tellsSent;
  // The window keeps the record it wrote, apart from the text it sends (the provider window's
  // copies).
  bool keepsRecord;
  // How each record ends: a line feed, or CR LF (the phone-list batch).
  const char* lineEnd;
};

// `Web.SMS` and `TSClient.SMS`: the polling tick's notification of a changed row.
inline constexpr SmsProfile kSmsWeb{"Web.SMS", SmsText::Mex, true, "incoming/", true, false, "\n"};
inline constexpr SmsProfile kSmsTSClient{"TSClient.SMS", SmsText::Mex, true, "incoming/",
                                         true,           false,        "\n"};
// The older `smsdacasella`, which takes its text from a box that neither window has.
inline constexpr SmsProfile kSmsdacasellaWeb{
    "Web.smsdacasella", SmsText::MissingBoxEnds, true, "/incoming/", false, false, "\n"};
inline constexpr SmsProfile kSmsdacasellaTSClient{
    "TSClient.smsdacasella", SmsText::MissingBox, true, "/incoming/", false, false, "\n"};
// The provider window's copies write the files only.
inline constexpr SmsProfile kSmsWebKeria{
    "Web_keria.SMS", SmsText::Mex, false, "", true, true, "\n"};
inline constexpr SmsProfile kSmsdacasellaWebKeria{
    "Web_keria.smsdacasella", SmsText::MissingBox, false, "", false, true, "\n"};
// `Vendolin3.SMS`: the position publisher's batch to its phone list, one record a number.
inline constexpr SmsProfile kSmsVendolin3{"Vendolin3.SMS", SmsText::Mex, true, "/incoming/", true,
                                          false,           "\r\n"};

// The gateway's files: the data file, and the trigger file put after it.
inline constexpr auto kSmsDataFile = "c:\\wide.txt";
inline constexpr auto kSmsTriggerFile = "c:\\wide.txt.do_send";

// How one send ended.
struct SmsOutcome {
  bool ran = false;   // false: the copy ended before it wrote anything
  bool sent = false;  // the files were written and, where the copy uploads, both puts went
  QString record;
  QString error;  // why not, in Italian
  // What the window's board gets: the sent line (where the copy tells it) or the failure line.
  QString boardLine;
};

// The board's lines: the time, "  SMS Inviato a " or "  SMS non inviato a ", "+39" and the
// number, and the reason of a failure. A batch that went names its last number, as the board
// always has; one that failed names every number, each after its "+39", separated by ", ".
QString smsSentLine(const QTime& time, const QString& number);
QString smsFailedLine(const QTime& time, const QStringList& numbers, const QString& reason);
// The failure's text alone, "SMS non inviato a ...", for a notice.
QString smsFailedText(const QStringList& numbers, const QString& reason);

// The process's one SMS gateway: sends run one at a time, here and across the windows'
// processes (each send in the gateway's turn), since every window writes the same two files and
// a send started between another's two uploads would replace what the gateway gets. A send
// asked for while one runs waits for it; none is dropped.
//
// A send writes both files anew (Windows-1252, the record alone, LF), then, where its copy
// uploads, puts the data file with the window's gateway component ("PUT  c:\wide.txt
// incoming/wide.txt") and, only once that has gone, the trigger file ("PUT
// c:\wide.txt.do_send /incoming/wide.txt.do_send"). A failing step ends the send: it is not sent.
//
// A send is handed over to the process (Services::handOvers) from the moment it is asked for:
// when its window closes meanwhile, and its component with it, the send goes on with the
// process's own component (handOverComponent), the step under way put again, and a failure is
// told in a notice, since the window's board has gone.
class SmsGateway : public QObject {
  Q_OBJECT
 public:
  struct Send {
    SmsProfile profile;
    QPointer<Inet> component;  // the window's gateway component (copies that upload)
    QStringList numbers;       // the numbers of its records, in order, as the board shows them
    QString record;            // the files' content: one record a number
  };
  using Done = std::function<void(const SmsOutcome&)>;

  explicit SmsGateway(Services& services) : services_(services) {}
  ~SmsGateway() override;
  // The process's gateway, shared by every window of these services.
  static SmsGateway& of(Services& services);

  // Runs the send now or, while another runs (here, or in another window's process: each send
  // takes the gateway's turn, Turns and Shared::SmsGateway), after it; `done` hears how it
  // ended.
  void send(Send send, Done done);
  bool busy() const { return current_.has_value(); }
  int waiting() const { return static_cast<int>(waiting_.size()); }

 private:
  struct Request {
    Send send;
    Done done;
    HandOvers::Hold hold;
  };
  void startNext();
  // Puts one file with the send's component, or the process's own once the window's has gone;
  // `next` runs once it has gone.
  void put(const QString& command, std::function<void()> next);
  Inet& component();
  void finish(bool sent, const QString& error = QString());

  Services& services_;
  std::deque<Request> waiting_;
  std::optional<Request> current_;
  bool waitingForTurn_ = false;  // another process's send holds the gateway's files
  quint64 started_ = 0;  // sends started so far
  QMetaObject::Connection componentEnded_;
  QMetaObject::Connection componentGone_;
  // The put under way, put again when the window's component goes in the middle of it.
  QString putting_;
  std::function<void()> afterPut_;
};

// A window's SMS procedure: the record of `text` (as its copy takes it) for `number`, handed to
// the program's gateway; waits, processing events, until the send has ended. `component` is the
// window's gateway component for the copies that upload. The window adds `boardLine` to its
// board (and keeps `record` where the copy keeps it); it must check that it still
// exists when this returns.
SmsOutcome runSms(Services& services, const SmsProfile& profile, Inet* component,
                  const QString& text, const QString& number);
// The same for a batch: one record of `text` for each of `numbers`, in order, in one pair of
// files. At least one number.
SmsOutcome runSmsBatch(Services& services, const SmsProfile& profile, Inet* component,
                       const QString& text, const QStringList& numbers);

}  // namespace vendolin::notifications
