#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>

namespace vendolin::test {

struct Cell {
  int row;
  int column;
  QJsonValue value;  // a number, a text, or {"time": "HH:MM:SS"} and the like (make_workbook.py)
};
struct Sheet {
  QString name;
  QList<Cell> cells;
};

// Writes an .xls workbook with xlwt (Debian's python3-xlwt) and renames it into place, so a
// reader never sees half of it. False, with xlwt's complaint on the standard error, when it
// could not.
bool makeWorkbook(const QString& path, const QList<Sheet>& sheets);

}  // namespace vendolin::test
