#pragma once

#include <memory>

#include "platform/mailer.h"

namespace vendolin {

class HandOvers;
class Settings;

// Mails over libcurl's SMTP, driven from the Qt event loop as the transfers are, one at a
// time in the order they were queued. Certificates are verified; a login is made only when an
// account is given; the transfer time limits of the settings apply (connection and whole
// exchange). Each mail holds the process (`handOvers`) from its queuing until it has gone or
// failed, so one queued by a window that closes meanwhile still goes.
class CurlMailer final : public Mailer {
 public:
  CurlMailer(const Settings& settings, HandOvers& handOvers);
  ~CurlMailer() override;
  CurlMailer(const CurlMailer&) = delete;
  CurlMailer& operator=(const CurlMailer&) = delete;

  void send(const MailServer& server, const OutgoingMail& mail, const QObject* receiver,
            Done done) override;

  // Mails queued or being sent.
  int pending() const;

 private:
  class Queue;
  std::unique_ptr<Queue> queue_;
};

}  // namespace vendolin
