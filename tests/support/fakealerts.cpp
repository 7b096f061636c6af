#include "support/fakealerts.h"

namespace vendolin::test {
namespace {

class FakeAlertsDatabase final : public AlertsDatabase {
 public:
  explicit FakeAlertsDatabase(FakeAlertsDatabases& all) : all_(all) {}

  bool open(const QString& localPath) override {
    path_ = localPath;
    connectString_ = alertsConnectString({}, localPath);
    return connect();
  }
  bool reopen() override { return !connectString_.isEmpty() && connect(); }
  void close() override { open_ = false; }
  bool isOpen() const override { return open_; }
  QString connectString() const override { return connectString_; }
  QString problem() const override { return problem_; }

  AlertsRead read() override {
    ++all_.reads;
    AlertsRead r;
    if (!open_) {
      r.problem = QStringLiteral("il database non è aperto");
    } else if (!all_.readProblem.isEmpty()) {
      r.problem = all_.readProblem;
    } else {
      r.ok = true;
      r.records = all_.table;
    }
    return r;
  }

 private:
  bool connect() {
    all_.opened.append(path_);
    problem_ = all_.openProblem;
    open_ = problem_.isEmpty();
    return open_;
  }

  FakeAlertsDatabases& all_;
  QString path_;
  QString connectString_;
  QString problem_;
  bool open_ = false;
};

}  // namespace

std::unique_ptr<AlertsDatabase> FakeAlertsDatabases::make(const QString& windowName) {
  made.append(windowName);
  return std::make_unique<FakeAlertsDatabase>(*this);
}

}  // namespace vendolin::test
