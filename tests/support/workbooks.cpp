#include "support/workbooks.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtDebug>

namespace vendolin::test {

bool makeWorkbook(const QString& path, const QList<Sheet>& sheets) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QJsonArray sheetList;
  for (const Sheet& s : sheets) {
    QJsonArray cells;
    for (const Cell& c : s.cells) cells.append(QJsonArray{c.row, c.column, c.value});
    sheetList.append(QJsonObject{{"name", s.name}, {"cells", cells}});
  }
  const QJsonArray books{QJsonObject{{"path", path}, {"sheets", sheetList}}};
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(VENDOLIN_MAKE_WORKBOOK)});
  if (!python.waitForStarted(10000)) return false;
  python.write(QJsonDocument(books).toJson());
  python.closeWriteChannel();
  if (!python.waitForFinished(30000)) return false;
  if (python.exitCode() != 0) qWarning("%s", python.readAllStandardError().constData());
  return python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

}  // namespace vendolin::test
