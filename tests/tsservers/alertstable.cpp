#include "alertstable.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace vendolin::test {

QStringList alertsFieldNames() {
  QStringList names{QStringLiteral("Id"), QStringLiteral("System"), QStringLiteral("symbol"),
                    QStringLiteral("EntryPrice")};
  for (int i = 4; i < 19; ++i) names.append(QStringLiteral("F%1").arg(i));
  names.append(QStringLiteral("PositionText"));
  return names;
}

AlertsTable::AlertsTable(QString path) : path_(std::move(path)) {
  static int made = 0;
  name_ = QStringLiteral("alerts-table-%1").arg(++made);
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name_);
  db.setDatabaseName(
      QString::fromLatin1(kSqliteAlertsConnection).replace(QStringLiteral("%1"), path_));
  EXPECT_TRUE(db.open()) << db.lastError().text().toStdString();
  create();
}

AlertsTable::~AlertsTable() {
  {
    QSqlDatabase db = QSqlDatabase::database(name_, false);
    db.close();
  }
  QSqlDatabase::removeDatabase(name_);
}

bool AlertsTable::exec(const QString& sql, const QVariantList& values) {
  QSqlQuery q(QSqlDatabase::database(name_, false));
  bool ok = q.prepare(sql);
  for (const QVariant& v : values) q.addBindValue(v);
  ok = ok && q.exec();
  error_ = ok ? QString() : q.lastError().text();
  return ok;
}

void AlertsTable::create() {
  QStringList columns;
  const QStringList names = alertsFieldNames();
  for (int i = 0; i < names.size(); ++i) {
    const char* type = i == 0 ? "INTEGER" : i == 3 ? "REAL" : i >= 4 && i < 19 ? "INTEGER" : "TEXT";
    columns.append(names[i] + u' ' + QString::fromLatin1(type));
  }
  EXPECT_TRUE(exec(QStringLiteral("CREATE TABLE OpenPositions (%1)").arg(columns.join(u", "))))
      << error_.toStdString();
}

void AlertsTable::add(const QString& system, const QString& symbol, const QVariant& price,
                      const QVariant& position) {
  QVariantList values{next_++, system, symbol, price};
  for (int i = 4; i < 19; ++i) values.append(i);
  values.append(position);
  QStringList marks;
  for (qsizetype i = 0; i < values.size(); ++i) marks.append(QStringLiteral("?"));
  EXPECT_TRUE(
      exec(QStringLiteral("INSERT INTO OpenPositions VALUES (%1)").arg(marks.join(u',')), values))
      << error_.toStdString();
}

void AlertsTable::setPosition(const QString& system, const QString& position) {
  EXPECT_TRUE(exec(QStringLiteral("UPDATE OpenPositions SET PositionText = ? WHERE System = ?"),
                   {position, system}))
      << error_.toStdString();
}

void AlertsTable::clear() {
  EXPECT_TRUE(exec(QStringLiteral("DELETE FROM OpenPositions"))) << error_.toStdString();
}

void AlertsTable::inOneCommit(const std::function<void()>& changes) {
  QSqlDatabase db = QSqlDatabase::database(name_, false);
  ASSERT_TRUE(db.transaction()) << db.lastError().text().toStdString();
  changes();
  EXPECT_TRUE(db.commit()) << db.lastError().text().toStdString();
}

void AlertsTable::drop() {
  EXPECT_TRUE(exec(QStringLiteral("DROP TABLE OpenPositions"))) << error_.toStdString();
}

}  // namespace vendolin::test
