#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

#include <array>
#include <memory>

#include "drivers/orderinputs.h"
#include "macros/macrolines.h"
#include "platform/failurenotice.h"
#include "sources/excelconfig.h"
#include "sources/excelline.h"

namespace vendolin {
class Services;
class DdeTextLink;
namespace serving {
class SignalServer;
}
}  // namespace vendolin

namespace vendolin::sources {

// The Excel position server: ten rows of the sheet "Foglio1" of the workbook
// "C:\vendolin\vendolin.xls" follow the sheet by DDE, and each change of a row's position cell
// goes as one Excel position line to every client of the window's signal server and into the
// list "Segnali Inviati".
//
// A position that arrives from the sheet goes out at once; a save that cannot be read is read
// again at the next look, and one that keeps failing is told once (in "Segnali Inviati" and a
// notice) until it reads. One typed into the box goes out
// once, when the typing ends (Enter, or leaving the box), never a line per keystroke (the "-"
// of "-1" would reach every client as FLAT). With "Conferma ordine" ticked each change is asked
// first ("Eseguo l'ordine ?"): No sends nothing and plays nothing. A change that a newer change
// of the same row overtook while its question was open sends nothing either, so the clients
// never end on an old position.
//
// The window carries the settings of an executing window (platform, automatic execution,
// confirmation, delay) and its own members of the macro builder and the drivers, but places no
// order: nothing calls `macro`, `buy_jtrader`, `sell_jtrader`, `sell_srunner`, `buy_srunner` or
// `PausaTempo`.
class Excel : public QWidget {
  Q_OBJECT

 public:
  static constexpr auto kCaption = " Vendolin - Server Excel";
  static constexpr auto kPercorso = "c:\\vendolin\\";
  // The workbook the load asks the spreadsheet program to open, and the links' topic.
  static constexpr auto kWorkbook = "C:\\vendolin\\vendolin.xls";
  static constexpr auto kTopic = "Excel|C:\\[vendolin.xls]Foglio1";
  // The sound of each change sent, with "Allarmi sonori" ticked.
  static constexpr auto kChangeSound = "c:\\vendolin\\buy.wav";

  explicit Excel(Services& services, QWidget* parent = nullptr);
  ~Excel() override;

  // The load, run once before the window is first shown: the workbook asked for, the server
  // listening, the configuration read, the rows linked to the sheet.
  void Form_Load();

  // The change of row r's position box `Text104` (a value from the sheet, or typing ended).
  void Text104_Change(int r);
  // Builds row r's Excel position line, sends it to every client and lists it; a position
  // that cannot be sent is listed with the reason.
  void invia(int r);

  // The members of an executing window, on the Excel server's own profiles; nothing calls
  // them. `macro` builds the lines of `tol` into `macroValues` and beeps; the drivers run on
  // the driver queue and say whether they did all they were asked.
  MacroBuild macro();
  bool buy_jtrader();
  bool sell_jtrader();
  bool sell_srunner();
  bool buy_srunner();
  bool PausaTempo(double seconds);

  // "Salva Configurazione"; false when the file could not be written (the user is told).
  bool Command1_Click();
  // "Help": the vendor's help page.
  void Command18_Click();
  // "Cancella segnali".
  void Command2_Click();
  // "Disconnetti Utenti": the client numbered in `utente`.
  void Command6_Click();

  // ---- Controls (names as the window has always had them) ----
  QLineEdit* Text3 = nullptr;          // the banner across the top (index 0 of its array)
  QLabel* piattaformaLabel = nullptr;  // "Piattaforma TOL"
  QComboBox* piattaforma = nullptr;
  QCheckBox* esegui = nullptr;    // "Esecuzione automatica"
  QCheckBox* conferma = nullptr;  // "Conferma ordine", never saved
  QCheckBox* sounds = nullptr;    // beside the label "Allarmi sonori"
  QLabel* soundsLabel = nullptr;
  QLineEdit* ritardo = nullptr;  // beside the label "Ritardo (sec)"
  QLabel* ritardoLabel = nullptr;
  QPushButton* Command1 = nullptr;   // "Salva Configurazione"
  QPushButton* Command18 = nullptr;  // "Help"
  QLabel* List1Label = nullptr;      // "Segnali Inviati"
  QListWidget* List1 = nullptr;
  QPushButton* Command2 = nullptr;  // "Cancella segnali"
  QLabel* List2Label = nullptr;     // "Utenti Connessi"
  QListWidget* List2 = nullptr;
  QPushButton* Command6 = nullptr;  // "Disconnetti Utenti"
  QLineEdit* utente = nullptr;      // the number of the client to disconnect
  serving::SignalServer* sckServer = nullptr;

  // The rows, 0 to 9 from the top; the sheet column each follows in brackets.
  template <typename T>
  using Rows = std::array<T*, kExcelRows>;
  Rows<QCheckBox> exe{};      // "Exe"; nothing reads it
  Rows<QLineEdit> simbolo{};  // "Simbolo" (2)
  Rows<QLineEdit> Text104{};  // "Posizione" (4): the position, whose changes are sent
  Rows<QLineEdit> Text101{};  // "Prezzo" (5)
  Rows<QLineEdit> Text105{};  // "Pezzi" (3), beyond the right edge of the window
  Rows<QLineEdit> Text106{};  // "Pos Prec", hidden: the position text last handled
  Rows<QLineEdit> Text102{};  // "Profit Target" (6), hidden
  Rows<QLineEdit> Text103{};  // "Stop Loss" (7), hidden
  Rows<QLineEdit> Text107{};  // "Condizione" (8), hidden
  Rows<QLineEdit> Text108{};  // "Prezzo Attiv" (9), hidden
  // The column titles, in the order of the table of columns (excel.cpp).
  std::array<QLabel*, 10> titles{};

  // ---- Window values ----
  QString percorso;
  int numerosimboli = 0;
  QString Mex;     // the Excel position line last built
  QString scelta;  // "6", or the answer of "Eseguo l'ordine ?"
  // Set by each change of a position for the executing members: the platform, the row's
  // symbol, the change of position and its size in the row's "Pezzi" (left as it was when
  // "Pezzi" is no number).
  QString tol;
  QString simbolotoll;
  double variazione = 0;
  OrderValue contratti;
  MacroValues macroValues;  // `macro`'s lines: Buy, Sell, DBuy, DSell

 private:
  void buildControls();
  void connectHandlers();
  // Links the eight boxes of row r to their cells; returns how many links failed.
  int linkRow(int r);
  OrderInputs orderInputs() const;

  Services& services_;
  // The DDE links of each row's boxes, in the order they are made.
  std::array<std::array<std::unique_ptr<DdeTextLink>, 8>, kExcelRows> links_;
  // Changes of each row handled so far: a change whose question was overtaken by a newer one
  // of its row sends nothing.
  std::array<quint64, kExcelRows> changes_{};
  // The workbook changed but keeps failing to read: told once until it reads.
  LastingFailure unreadable_;
};

}  // namespace vendolin::sources
