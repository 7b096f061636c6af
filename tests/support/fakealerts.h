#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/alertsdatabase.h"

namespace vendolin::test {

// Alerts databases in memory: every database made reads the one table the test sets, in its
// order, at the moment of the read. Opens need only a path; a problem set by the test makes
// opens or reads fail with it.
class FakeAlertsDatabases final : public AlertsDatabases {
 public:
  std::unique_ptr<AlertsDatabase> make(const QString& windowName) override;

  QList<AlertsRecord> table;
  QString openProblem;  // opens and reopens fail with it when set
  QString readProblem;  // reads fail with it when set
  QStringList made;     // the windows that made a database, in order
  QStringList opened;   // the local paths opened, reopens included, in order
  int reads = 0;
};

}  // namespace vendolin::test
