#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QStringView>
#include <QTime>

namespace vendolin::sources {

// The Excel position server follows ten rows of one sheet, indexed 0 to 9 in the window;
// window row r is sheet row 4 + r.
inline constexpr int kExcelRows = 10;
inline constexpr int kExcelFirstSheetRow = 4;

// The position a position cell's text stands for: the number as the system shows it in a cell
// (its decimal separator and grouping, "0,5" under it_IT), else the lenient reading of boxes
// ("2 contratti" reads 2, a text without a leading number 0). Always finite.
double excelPositionValue(QStringView text, const QLocale& locale = QLocale());

// The Excel position line of one row, as it goes to every client of the server:
//   the row (r + 1) in two digits, " A ", the system's short date, " ", the time of day
//   ("H.mm.ss"), " Posizione attuale (", the cell's text as the box holds it, ") ", the
//   position as a number text, " ", and the word "LONG" (1), "SHORT" (-1) or "FLAT" (0).
// Any other whole position has no word, so the line ends with the number and a blank, which
// the clients read as that many contracts. A position that is not whole, or has more digits
// than a client reads (15), is not sent: a client would take 0.5 for 5 contracts, or read no
// position.
struct ExcelPositionLine {
  QString text;  // the line; for a position not sent, the line it would have been
  double position = 0;
  bool sendable = false;
  QString problem;  // why the line is not sent, in words for the user; empty when it is sent
};
ExcelPositionLine excelPositionLine(int row, const QString& cellText, const QDate& date,
                                    const QTime& time, const QLocale& locale = QLocale());

// What the list "Segnali Inviati" shows for a line: the line itself when it was sent, else
// the line, " - NON INVIATA: " and why.
QString listedLine(const ExcelPositionLine& line);

// A linked box's first text without the line end a spreadsheet puts after a cell's text
// (CR LF, or a lone LF or CR); a text without one comes back as it is.
QString withoutCellLineEnd(const QString& text);

}  // namespace vendolin::sources
