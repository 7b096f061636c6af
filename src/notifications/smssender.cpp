#include "notifications/smssender.h"

#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>

#include "common/cp1252.h"
#include "common/textrecord.h"
#include "common/timetext.h"
#include "platform/inet.h"
#include "platform/services.h"

namespace vendolin::notifications {
namespace {

QString settingValue(const Services& services, const char* key) {
  return services.settings.value(QString::fromLatin1(key));
}

// What keeps the copy from sending with the settings as they are; empty when nothing does.
QString settingsFault(const Services& services, const SmsProfile& profile) {
  const QString code = settingValue(services, setting::kSmsCustomerCode).trimmed();
  if (code.isEmpty())
    return missingSettingText(services, QStringLiteral("Codice cliente del gateway SMS"),
                              setting::kSmsCustomerCode);
  static const QRegularExpression tenDigits(QStringLiteral("^[0-9]{10}$"));
  if (!tenDigits.match(code).hasMatch())
    return QStringLiteral(
               "Codice cliente del gateway SMS non valido, servono 10 cifre: "
               "correggerlo alla voce ") +
           QString::fromLatin1(setting::kSmsCustomerCode) + QStringLiteral(" del file ") +
           services.settings.filePath();
  if (profile.upload && settingValue(services, setting::kSmsGatewayHost).trimmed().isEmpty())
    return missingSettingText(services, QStringLiteral("Host del gateway SMS"),
                              setting::kSmsGatewayHost);
  return QString();
}

}  // namespace

QString smsSentLine(const QTime& time, const QString& number) {
  return timeText(time) + QStringLiteral("  SMS Inviato a +39") + withoutControls(number);
}

QString smsFailedText(const QStringList& numbers, const QString& reason) {
  QStringList shown;
  for (const QString& number : numbers)
    shown.append(QStringLiteral("+39") + withoutControls(number));
  return QStringLiteral("SMS non inviato a ") + shown.join(u", ") + QStringLiteral(": ") + reason;
}

QString smsFailedLine(const QTime& time, const QStringList& numbers, const QString& reason) {
  return timeText(time) + QStringLiteral("  ") + smsFailedText(numbers, reason);
}

SmsGateway& SmsGateway::of(Services& services) {
  if (!services.smsGateway) services.smsGateway = std::make_shared<SmsGateway>(services);
  return *static_cast<SmsGateway*>(services.smsGateway.get());
}

void SmsGateway::send(Send send, Done done) {
  QStringList shown;
  for (const QString& number : send.numbers) shown.append(QStringLiteral("+39") + number);
  HandOvers::Hold hold =
      services_.handOvers.hold(QStringLiteral("l'SMS a ") + shown.join(QStringLiteral(", ")));
  waiting_.push_back({std::move(send), std::move(done), std::move(hold)});
  if (!current_) startNext();
}

SmsGateway::~SmsGateway() {
  if (waitingForTurn_) services_.turns->cancelWait(Shared::SmsGateway);
  if (services_.turns->held(Shared::SmsGateway)) services_.turns->give(Shared::SmsGateway);
}

void SmsGateway::startNext() {
  while (!current_ && !waiting_.empty() && !waitingForTurn_) {
    // The files are every window's: a send of another process goes first.
    if (!services_.turns->held(Shared::SmsGateway) &&
        !services_.turns->tryTake(Shared::SmsGateway)) {
      waitingForTurn_ = true;
      services_.turns->wait(Shared::SmsGateway, [this] {
        waitingForTurn_ = false;
        startNext();
        if (!current_) services_.turns->give(Shared::SmsGateway);
      });
      return;
    }
    current_ = std::move(waiting_.front());
    waiting_.pop_front();
    ++started_;
    const Send& s = current_->send;
    // Both files anew, the record alone: what an earlier send left goes.
    const QByteArray bytes = toCp1252(s.record);
    QString unwritten;
    for (const char* file : {kSmsDataFile, kSmsTriggerFile}) {
      // Handed to the gateway at once and rewritten for the next send: never held on the disk.
      if (unwritten.isEmpty() &&
          !writeFileAtomically(services_.paths.forWriting(QString::fromLatin1(file)), bytes,
                               renameOnlyFileSync()))
        unwritten = services_.paths.shownPath(QString::fromLatin1(file));
    }
    if (!unwritten.isEmpty()) {
      finish(false, QStringLiteral("impossibile scrivere il file ") + unwritten);
      continue;
    }
    if (!s.profile.upload) {
      finish(true);
      continue;
    }
    // The window may close during the send: the step under way goes again with the process's
    // own component (the window's transfer went with it).
    if (Inet* own = s.component.data()) {
      componentGone_ = connect(own, &QObject::destroyed, this, [this, send = started_] {
        disconnect(componentEnded_);
        QTimer::singleShot(0, this, [this, send] {
          if (current_ && started_ == send && afterPut_) put(putting_, afterPut_);
        });
      });
    }
    const QString dataCommand = QStringLiteral("PUT  ") + QString::fromLatin1(kSmsDataFile) + u' ' +
                                QString::fromLatin1(s.profile.dataFolder) +
                                QStringLiteral("wide.txt");
    const QString triggerCommand = QStringLiteral("PUT  ") + QString::fromLatin1(kSmsTriggerFile) +
                                   QStringLiteral(" /incoming/wide.txt.do_send");
    // The trigger file goes only once the data file has arrived whole.
    put(dataCommand, [this, triggerCommand] {
      put(triggerCommand, [this] {
        finish(true);
        startNext();
      });
    });
    return;
  }
}

Inet& SmsGateway::component() {
  if (Inet* own = current_->send.component.data()) return *own;
  return handOverComponent(services_);
}

void SmsGateway::put(const QString& command, std::function<void()> next) {
  putting_ = command;
  afterPut_ = next;
  Inet* component = &this->component();
  // Another request of the component runs (of its window, or of other handed-over work): this
  // one goes once it has ended (and that request's owner has read how it went).
  if (component->StillExecuting()) {
    componentEnded_ = connect(component, &Inet::finished, this, [this, command, next] {
      disconnect(componentEnded_);
      QTimer::singleShot(0, this, [this, command, next, send = started_] {
        // Unless this send ended meanwhile.
        if (current_ && started_ == send) put(command, next);
      });
    });
    return;
  }
  component->setURL(QStringLiteral("FTP://") + settingValue(services_, setting::kSmsGatewayHost));
  component->setUserName(settingValue(services_, setting::kSmsGatewayUser));
  component->setPassword(
      services_.secretSetting(QString::fromLatin1(setting::kSmsGatewayPassword)));
  if (!component->Execute(QString(), command)) {
    finish(false, component->errorText());
    startNext();
    return;
  }
  componentEnded_ = connect(component, &Inet::finished, this, [this, component, next](bool ok) {
    disconnect(componentEnded_);
    if (ok) {
      next();
      return;
    }
    finish(false, component->errorText());
    startNext();
  });
}

void SmsGateway::finish(bool sent, const QString& error) {
  if (!current_) return;
  Request request = std::move(*current_);
  current_.reset();
  services_.turns->give(Shared::SmsGateway);
  disconnect(componentEnded_);
  disconnect(componentGone_);
  putting_.clear();
  afterPut_ = nullptr;
  SmsOutcome outcome;
  outcome.ran = true;
  outcome.sent = sent;
  outcome.record = request.send.record;
  outcome.error = error;
  const QTime now = services_.clock->now().time();
  if (!sent)
    outcome.boardLine = smsFailedLine(now, request.send.numbers, error);
  else if (request.send.profile.tellsSent)
    outcome.boardLine =
        smsSentLine(now, request.send.numbers.value(request.send.numbers.size() - 1));
  // The window that asked has closed (its component with it): nobody reads its board.
  if (!sent && request.send.profile.upload && !request.send.component)
    services_.dialogs->notice(QStringLiteral("sms"), smsFailedText(request.send.numbers, error));
  if (request.done) request.done(outcome);
}

SmsOutcome runSms(Services& services, const SmsProfile& profile, Inet* component,
                  const QString& text, const QString& number) {
  return runSmsBatch(services, profile, component, text, QStringList{number});
}

SmsOutcome runSmsBatch(Services& services, const SmsProfile& profile, Inet* component,
                       const QString& text, const QStringList& numbers) {
  if (profile.text == SmsText::MissingBoxEnds) return SmsOutcome{};
  const SmsRecordSettings recordSettings{settingValue(services, setting::kSmsSender),
                                         settingValue(services, setting::kSmsCustomerCode)};
  SmsGateway::Send send{profile, component, numbers, QString()};
  const QString recordText = profile.text == SmsText::Mex ? text : QString();
  for (const QString& number : numbers)
    send.record +=
        recordsms(number, recordText, recordSettings, QString::fromLatin1(profile.lineEnd));
  const QString fault = settingsFault(services, profile);
  if (!fault.isEmpty()) {
    SmsOutcome out;
    out.ran = true;
    out.record = send.record;
    out.error = fault;
    out.boardLine = smsFailedLine(services.clock->now().time(), numbers, fault);
    return out;
  }
  // The send may outlive this call (the program ending stops every event loop): what it tells
  // then goes to a place of its own, not to this frame.
  struct Wait {
    std::optional<SmsOutcome> result;
    QEventLoop* loop = nullptr;
  };
  const auto wait = std::make_shared<Wait>();
  QEventLoop loop;
  wait->loop = &loop;
  SmsGateway::of(services).send(std::move(send), [wait](const SmsOutcome& o) {
    wait->result = o;
    if (wait->loop) wait->loop->quit();
  });
  if (!wait->result) loop.exec();
  wait->loop = nullptr;
  if (wait->result) return *wait->result;
  // The program is ending: its event loops were told to stop before the send ended.
  SmsOutcome out;
  out.ran = true;
  out.error = QStringLiteral("invio interrotto: il programma si sta chiudendo");
  return out;
}

}  // namespace vendolin::notifications
