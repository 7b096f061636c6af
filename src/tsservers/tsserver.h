#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>

#include "macros/macrolines.h"
#include "tsservers/manualpresses.h"
#include "tsservers/positionconfig.h"
#include "tsservers/positionrows.h"
#include "tsservers/positiontick.h"

namespace vendolin {
class Services;
}

namespace vendolin::serving {
class SignalServer;
}  // namespace vendolin::serving

namespace vendolin::tsservers {

class AlertsWatch;

// The TradeStation signal server: watches up to eighteen TradeStation strategies, one per
// row, in the table of TradeStation's alerts database, and sends every change of a strategy's
// position to the clients connected to its signal server, as the position line
// `rigaposizione`. Each change is listed, sent, sounded, waited for (`ritardo`, so changes
// found together reach the clients that far apart) and logged.
//
// The window carries the execution and publishing controls of the position publisher, hidden:
// nothing shows or sets them, and the server's tick neither executes nor publishes. Its hidden
// manual buttons would (ManualPresses).
class TSServer : public QWidget, private PositionWindow {
  Q_OBJECT

 public:
  static constexpr auto kCaption = "Server - Invio Segnali da Trade Station";
  // Where the window keeps its files (the macro player's folder).
  static constexpr auto kPercorso = "c:\\Vendolin\\";
  // The room every row is given before the configuration is read.
  static constexpr auto kVuq = "04";
  // The sound of each change, with "Allarmi sonori" ticked.
  static constexpr auto kChangeSound = "c:\\vendolin\\buy.wav";

  explicit TSServer(Services& services, QWidget* parent = nullptr);
  ~TSServer() override;

  // The load, run once before the window is first shown: the server listening, the rows'
  // room and contracts, the configuration, the phone list, the platform list and the
  // database lookup. False when no database was found: the path dialog shows, the window has
  // closed itself and its port is free again.
  bool Form_Load();

  // The position tick of `Timer3`: each row's position as TradeStation's table shows it, and
  // each change sent to the clients.
  void Timer3_Timer();
  // `Timer1` (off, and nothing switches it on): the database closed and opened again, then
  // `Timer3` on.
  void Timer1_Timer();

  // "Salva configurazione"; false when the file could not be written (the user is told).
  bool Command4_Click();
  // "Help": the help message, then the vendor's help page.
  void Command1_Click();
  // "Cancella segnali".
  void Command2_Click();
  // "Disconnetti Utente": the client numbered in `utente`.
  void Command6_Click();
  // Sends "0", a blank and the time to every client and lists the last one sent; nothing
  // calls it.
  void invia();

  // The help message.
  static QString helpText();

  // ---- Controls (names as the window has always had them) ----
  std::array<QLineEdit*, 2> Text3{};  // the heading (0) and a bar, hidden (1)
  QCheckBox* sounds = nullptr;        // "Allarmi sonori"
  QLabel* ritardoLabel = nullptr;     // "Ritardo (sec)"
  QLineEdit* ritardo = nullptr;
  QPushButton* Command4 = nullptr;  // "Salva configurazione"
  QPushButton* Command1 = nullptr;  // "Help"
  PositionRows rows;
  QLabel* storicoLabel = nullptr;   // "Storico Segnali"
  QPushButton* Command2 = nullptr;  // "Cancella segnali"
  QListWidget* List1 = nullptr;     // the signal history
  QLabel* utentiLabel = nullptr;    // "Utenti Connessi"
  QListWidget* List2 = nullptr;     // the connections list
  QPushButton* Command6 = nullptr;  // "Disconnetti Utente"
  QLineEdit* utente = nullptr;      // the number of the client to disconnect, "0"
  serving::SignalServer* sckServer = nullptr;

  // Hidden: the publisher's execution and publishing settings, which act on nothing here.
  QLabel* piattaformaLabel = nullptr;  // "Piattaforma TOL"
  QComboBox* piattaforma = nullptr;    // "Jtrader"
  QCheckBox* esegui = nullptr;         // "Esecuzione automatica", ticked by the load
  QCheckBox* conferma = nullptr;       // "Conferma ordine"
  QCheckBox* viaftp = nullptr;         // "Invio ?"
  QLabel* vuqLabel = nullptr;          // "Room"
  QLineEdit* vuqtext = nullptr;        // "01"
  // Hidden: the manual position buttons and what a press does (the room files written here,
  // nothing sent: the window has no transfer component), the transfer indicators and a
  // position column nothing reads.
  ManualButtons manual;
  ManualPresses* presses = nullptr;
  ui::ControlArray<QLabel, kPositionRows> Image3{};
  ui::ControlArray<QLabel, kPositionRows> Image4{};
  ui::ControlArray<QLineEdit, kPositionRows> posprec{};
  QLabel* posizioneTotaleLabel = nullptr;  // "Posizione Totale"

  QTimer* Timer3 = nullptr;  // the position tick, 1289 ms, from the end of the load
  QTimer* Timer1 = nullptr;  // 60000 ms, never on

  // ---- Window values ----
  QString percorso;  // the macro player's folder
  QString tol;       // the platform as the load, then each tick, took it
  int numerosimboli = kPositionRows;
  QString vuq;  // the room the load gives every row
  int i = 0;    // phone numbers the load counted
  QString Mex;  // what `invia` sent last
  // The answer of "Eseguo l'ordine ?" ("6" yes, "7" no) of the last manual order.
  QString scelta = QStringLiteral("6");
  double contratti = 0;  // the quantity of the last manual order
  // The macro lines `Buy`, `Sell`, `DBuy`, `DSell` as the last build left them, `percorso`
  // the macro player's folder.
  MacroValues macroLines;

 private:
  // The position tick's view of the window.
  int positionRows() const override { return numerosimboli; }
  PositionRow positionRow(int row) const override { return rows.read(row); }
  void showPositionRow(int row, const PositionRow& shown) override { rows.show(row, shown); }
  void scanStarts() override;
  void changeSteps(const PositionChange& change) override;
  void listLine(const QString& line) override { List1->addItem(line); }

  void buildControls();
  void buildHidden();
  void connectHandlers();
  QString webAddress() const;

  Services& services_;
  std::unique_ptr<AlertsWatch> watch_;
  std::unique_ptr<PositionTick> tick_;
};

}  // namespace vendolin::tsservers
