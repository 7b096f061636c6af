#pragma once

namespace vendolin {
class Inet;
class Services;
}  // namespace vendolin

namespace vendolin::receivers {

// The FTP test of the windows that carry `provaftp` (the trading-room receiver, the launcher):
// the window's transfer component set to the signal provider's FTP site, account and password
// (settings `provider/ftp_host`, `provider/ftp_user`, `provider/ftp_password`), the command
// "DIR" and right after it "CLOSE", without waiting between them and reading no answer. The
// component carries one request at a time, so "CLOSE" is refused while the listing runs and
// the test ends there. False when the listing did not start: without a site the user is told
// which setting to fill; a listing that cannot start is told with its reason.
bool provaftp(Services& services, Inet& component);

}  // namespace vendolin::receivers
