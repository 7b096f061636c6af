#pragma once

#include <memory>

#include "platform/mailer.h"

namespace vendolin {

class Settings;

// Mails over libcurl's SMTP, driven from the Qt event loop as the transfers are, one at a
// time in the order they were queued. Certificates are verified; a login is made only when an
// account is given; the transfer time limits of the settings apply (connection and whole
// exchange).
class CurlMailer final : public Mailer {
 public:
  explicit CurlMailer(const Settings& settings);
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
