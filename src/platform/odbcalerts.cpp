#include "platform/odbcalerts.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "common/settings.h"

namespace vendolin {
namespace {

// The table is read through unixODBC's own calls, in their single-byte form, rather than
// through Qt SQL: MDBTools' driver (1.0) has no SQLSetStmtAttr, which Qt's ODBC driver calls
// for every statement and which unixODBC's wide entry does not stand in for, so no query of
// Qt's could run on an .mdb file. The single-byte calls need nothing of the sort, and SQLite's
// driver, which the tests use, answers them the same way.

constexpr auto kSelect = "SELECT * FROM OpenPositions";

bool succeeded(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

// An ODBC handle, freed with its owner.
class Handle {
 public:
  explicit Handle(SQLSMALLINT type) : type_(type) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  bool allocate(SQLHANDLE parent) {
    reset();
    return succeeded(SQLAllocHandle(type_, parent, &handle_));
  }
  void reset() {
    if (handle_ != SQL_NULL_HANDLE) SQLFreeHandle(type_, handle_);
    handle_ = SQL_NULL_HANDLE;
  }
  SQLHANDLE get() const { return handle_; }
  SQLSMALLINT type() const { return type_; }

 private:
  SQLSMALLINT type_;
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

// What the driver and the driver manager said about the last call on a handle.
QString driverWords(const Handle& handle) {
  QStringList parts;
  for (SQLSMALLINT i = 1; i <= 5; ++i) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    std::array<SQLCHAR, 1024> text{};
    SQLSMALLINT length = 0;
    const SQLRETURN r = SQLGetDiagRec(handle.type(), handle.get(), i, state, &native, text.data(),
                                      static_cast<SQLSMALLINT>(text.size()), &length);
    if (!succeeded(r)) break;
    const QString words = QString::fromUtf8(reinterpret_cast<const char*>(text.data())).trimmed();
    if (!words.isEmpty() && !parts.contains(words)) parts.append(words);
  }
  return parts.join(QStringLiteral("; "));
}

QString withDriverWords(const QString& what, const Handle& handle) {
  const QString words = driverWords(handle);
  return words.isEmpty() ? what : what + QStringLiteral(" (") + words + u')';
}

// Whether a file begins as Access databases do (Jet's .mdb, ACE's .accdb). MDBTools' driver
// gives no reason of its own when it cannot read a file; this one the user can act on.
bool looksLikeAccessFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray head = file.read(20);
  return head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB";
}

// A whole number the driver wrote in as many bytes as it said (some drivers write the
// column's own width whatever was asked), on a little-endian machine.
qint64 wholeNumber(const unsigned char* bytes, SQLLEN length) {
  switch (length) {
    case 1:
      return static_cast<qint8>(bytes[0]);
    case 2: {
      qint16 v;
      std::memcpy(&v, bytes, sizeof v);
      return v;
    }
    case 4: {
      qint32 v;
      std::memcpy(&v, bytes, sizeof v);
      return v;
    }
    default: {
      qint64 v;
      std::memcpy(&v, bytes, sizeof v);
      return v;
    }
  }
}

// A decimal number a driver gave as text: the point or, written under a locale that uses it,
// the comma as decimal separator.
QVariant decimalText(const QString& text) {
  QString t = text.trimmed();
  t.replace(u',', u'.');
  bool ok = false;
  const double v = QLocale::c().toDouble(t, &ok);
  return ok ? QVariant(v) : QVariant(text);
}

struct Column {
  QString name;
  SQLSMALLINT type = 0;
};

// One field of the current row, read as its column's type asks.
std::optional<QVariant> fieldValue(const Handle& statement, SQLUSMALLINT number, SQLSMALLINT type) {
  SQLLEN length = 0;
  switch (type) {
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE: {
      alignas(double) std::array<unsigned char, 16> bytes{};
      if (!succeeded(SQLGetData(statement.get(), number, SQL_C_DOUBLE, bytes.data(),
                                static_cast<SQLLEN>(bytes.size()), &length)))
        return std::nullopt;
      if (length == SQL_NULL_DATA) return QVariant(QMetaType::fromType<double>());
      if (length == static_cast<SQLLEN>(sizeof(float))) {  // a single-precision column as it is
        float f;
        std::memcpy(&f, bytes.data(), sizeof f);
        return QVariant(static_cast<double>(f));
      }
      double d;
      std::memcpy(&d, bytes.data(), sizeof d);
      return QVariant(d);
    }
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT: {
      alignas(qint64) std::array<unsigned char, 16> bytes{};
      if (!succeeded(SQLGetData(statement.get(), number, SQL_C_SBIGINT, bytes.data(),
                                static_cast<SQLLEN>(bytes.size()), &length)))
        return std::nullopt;
      if (length == SQL_NULL_DATA) return QVariant(QMetaType::fromType<qlonglong>());
      return QVariant(static_cast<qlonglong>(wholeNumber(bytes.data(), length)));
    }
    case SQL_TYPE_DATE:
    case SQL_DATE: {
      DATE_STRUCT d{};
      if (!succeeded(SQLGetData(statement.get(), number, SQL_C_TYPE_DATE, &d, sizeof d, &length)))
        return std::nullopt;
      if (length == SQL_NULL_DATA) return QVariant(QMetaType::fromType<QDate>());
      return QVariant(QDate(d.year, d.month, d.day));
    }
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP: {
      TIMESTAMP_STRUCT t{};
      if (!succeeded(
              SQLGetData(statement.get(), number, SQL_C_TYPE_TIMESTAMP, &t, sizeof t, &length)))
        return std::nullopt;
      if (length == SQL_NULL_DATA) return QVariant(QMetaType::fromType<QDateTime>());
      return QVariant(QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second)));
    }
    default:
      break;
  }
  // Text, and numbers the driver gives as text (currency, decimal). The buffer holds any text
  // of this table at once, so a field is one call.
  std::vector<char> text(64 * 1024, '\0');
  if (!succeeded(SQLGetData(statement.get(), number, SQL_C_CHAR, text.data(),
                            static_cast<SQLLEN>(text.size()), &length)))
    return std::nullopt;
  if (length == SQL_NULL_DATA) return QVariant(QMetaType::fromType<QString>());
  const qsizetype size = length < 0 ? qsizetype(std::strlen(text.data()))
                                    : qMin(qsizetype(length), qsizetype(text.size() - 1));
  const QString value = QString::fromUtf8(text.data(), size);
  if (type == SQL_DECIMAL || type == SQL_NUMERIC) return decimalText(value);
  return QVariant(value);
}

class OdbcAlertsDatabase final : public AlertsDatabase {
 public:
  explicit OdbcAlertsDatabase(const Settings& settings) : settings_(settings) {}
  ~OdbcAlertsDatabase() override { close(); }

  bool open(const QString& localPath) override {
    close();
    path_ = localPath;
    connectString_ = alertsConnectString(
        settings_.value(QString::fromLatin1(setting::kAlertsOdbcConnection)), localPath);
    return connect();
  }

  bool reopen() override {
    close();
    if (connectString_.isEmpty()) {
      problem_ = QStringLiteral("il database non è mai stato aperto");
      return false;
    }
    return connect();
  }

  void close() override {
    if (connected_) SQLDisconnect(connection_.get());
    connected_ = false;
    connection_.reset();
    environment_.reset();
  }

  bool isOpen() const override { return connected_; }
  QString connectString() const override { return connectString_; }
  QString problem() const override { return problem_; }

  AlertsRead read() override {
    AlertsRead r;
    if (!connected_) {
      r.problem = QStringLiteral("il database non è aperto");
      return r;
    }
    // The file read is the one named: one that has gone is no database any more, even while
    // the connection still holds it open.
    if (!QFileInfo(path_).isFile()) {
      r.problem = QStringLiteral("il file non esiste più");
      return r;
    }
    // A statement of its own each time: the table is read anew from its first record.
    Handle statement(SQL_HANDLE_STMT);
    if (!statement.allocate(connection_.get())) {
      r.problem = withDriverWords(QStringLiteral("la tabella OpenPositions non si può leggere"),
                                  connection_);
      return r;
    }
    if (!succeeded(SQLExecDirect(
            statement.get(), reinterpret_cast<SQLCHAR*>(const_cast<char*>(kSelect)), SQL_NTS))) {
      r.problem =
          withDriverWords(QStringLiteral("la tabella OpenPositions non si può leggere"), statement);
      return r;
    }
    const std::optional<QList<Column>> columns = describe(statement);
    if (!columns) {
      r.problem =
          withDriverWords(QStringLiteral("la tabella OpenPositions non si può leggere"), statement);
      return r;
    }
    QStringList names;
    for (const Column& c : *columns) names.append(c.name);
    if (const QString fault = alertsTableFault(names); !fault.isEmpty()) {
      r.problem = fault;
      return r;
    }
    const AlertsColumns wanted = alertsColumns(names);
    // Only the fields the scans read, in field order as drivers want them fetched.
    std::vector<int> read{wanted.system, wanted.symbol, kAlertsPriceField, kAlertsPositionField};
    std::sort(read.begin(), read.end());
    read.erase(std::unique(read.begin(), read.end()), read.end());
    const QLocale locale;
    for (;;) {
      const SQLRETURN fetched = SQLFetch(statement.get());
      if (fetched == SQL_NO_DATA) break;
      if (!succeeded(fetched)) {
        r.records.clear();
        r.problem = withDriverWords(
            QStringLiteral("la lettura della tabella OpenPositions si è interrotta"), statement);
        return r;
      }
      QVariantList row(columns->size());
      for (const int i : read) {
        const std::optional<QVariant> v =
            fieldValue(statement, static_cast<SQLUSMALLINT>(i + 1), (*columns)[i].type);
        if (!v) {
          r.records.clear();
          r.problem = withDriverWords(
              QStringLiteral("il campo %1 della tabella OpenPositions non si può leggere")
                  .arg((*columns)[i].name),
              statement);
          return r;
        }
        row[i] = *v;
      }
      r.records.append(alertsRecord(row, wanted, locale));
    }
    r.ok = true;
    return r;
  }

 private:
  static std::optional<QList<Column>> describe(const Handle& statement) {
    SQLSMALLINT count = 0;
    if (!succeeded(SQLNumResultCols(statement.get(), &count))) return std::nullopt;
    QList<Column> columns;
    for (SQLUSMALLINT i = 1; i <= count; ++i) {
      std::array<SQLCHAR, 256> name{};
      SQLSMALLINT nameLength = 0;
      Column c;
      SQLULEN size = 0;
      SQLSMALLINT digits = 0;
      SQLSMALLINT nullable = 0;
      if (!succeeded(SQLDescribeCol(statement.get(), i, name.data(),
                                    static_cast<SQLSMALLINT>(name.size()), &nameLength, &c.type,
                                    &size, &digits, &nullable)))
        return std::nullopt;
      c.name = QString::fromUtf8(reinterpret_cast<const char*>(name.data()));
      columns.append(c);
    }
    return columns;
  }

  bool connect() {
    problem_.clear();
    if (!QFileInfo(path_).isFile()) {
      problem_ = QStringLiteral("il file non esiste");
      return false;
    }
    problem_ = alertsPathFault(path_);
    if (!problem_.isEmpty()) return false;
    if (!environment_.allocate(SQL_NULL_HANDLE) ||
        !succeeded(SQLSetEnvAttr(environment_.get(), SQL_ATTR_ODBC_VERSION,
                                 reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)) ||
        !connection_.allocate(environment_.get())) {
      problem_ = QStringLiteral("unixODBC non è disponibile (pacchetto unixodbc)");
      close();
      return false;
    }
    QByteArray string = connectString_.toUtf8();
    std::array<SQLCHAR, 1024> completed{};
    SQLSMALLINT completedLength = 0;
    if (!succeeded(SQLDriverConnect(connection_.get(), nullptr,
                                    reinterpret_cast<SQLCHAR*>(string.data()), SQL_NTS,
                                    completed.data(), static_cast<SQLSMALLINT>(completed.size()),
                                    &completedLength, SQL_DRIVER_NOPROMPT))) {
      const bool mdbTools =
          connectString_.contains(QStringLiteral("MDBTools"), Qt::CaseInsensitive);
      problem_ = withDriverWords(mdbTools && !looksLikeAccessFile(path_)
                                     ? QStringLiteral("il file non è un database di Access")
                                     : QStringLiteral("connessione al database non riuscita"),
                                 connection_);
      close();
      return false;
    }
    connected_ = true;
    // Opening the table, as the recordset's open does: a file that is no alerts database
    // fails here.
    const AlertsRead first = read();
    if (!first.ok) {
      problem_ = first.problem;
      close();
      return false;
    }
    return true;
  }

  const Settings& settings_;
  Handle environment_{SQL_HANDLE_ENV};
  Handle connection_{SQL_HANDLE_DBC};
  bool connected_ = false;
  QString path_;
  QString connectString_;
  QString problem_;
};

}  // namespace

std::unique_ptr<AlertsDatabase> OdbcAlertsDatabases::make(const QString& windowName) {
  Q_UNUSED(windowName);  // each database has a connection of its own
  return std::make_unique<OdbcAlertsDatabase>(settings_);
}

}  // namespace vendolin
