#pragma once

#include "platform/alertsdatabase.h"

namespace vendolin {

class Settings;

// Alerts databases through unixODBC. The connection string is the setting
// `alerts/odbc_connection` ("%1" the database's local path), MDBTools' driver for the analysis
// platform's .mdb file when it is empty. Each database made has a connection of its own.
class OdbcAlertsDatabases final : public AlertsDatabases {
 public:
  explicit OdbcAlertsDatabases(const Settings& settings) : settings_(settings) {}
  std::unique_ptr<AlertsDatabase> make(const QString& windowName) override;

 private:
  const Settings& settings_;
};

}  // namespace vendolin
