#pragma once

#include <QString>

#include <memory>

#include "platform/transfer.h"

namespace vendolin {

class Settings;
class LineDownloads;

// Why a transfer failed, as the user reads it: the Italian reason for libcurl's result code
// `curlCode` or, when the server answered with an error status (`httpStatus` 300 and above on
// an HTTP transfer), for that status; curl's own words, when it gave any, follow in
// parentheses. Written to follow a colon ("Richiesta della password non riuscita: ...").
QString transferFailureText(int curlCode, long httpStatus, const QString& curlWords = {});

// Transfers through libcurl. Each session drives its own curl multi handle from the Qt event
// loop (socket notifiers and a timer), so transfers run on the user-interface thread while
// events go on, and the connections of a session stay open for its next requests. The
// blocking downloads of line files run together on a multi handle of their own, whose
// connections stay open likewise.
class CurlTransfer final : public Transfer {
 public:
  // The settings give the time limits; they are read at every request.
  explicit CurlTransfer(const Settings& settings);
  ~CurlTransfer() override;
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  std::unique_ptr<TransferSession> openSession() override;
  QList<TransferResult> downloadTogether(const QList<LineFile>& files) override;

 private:
  const Settings& settings_;
  std::unique_ptr<LineDownloads> downloads_;
};

}  // namespace vendolin
