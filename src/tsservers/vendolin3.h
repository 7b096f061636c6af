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
#include <functional>
#include <memory>

#include "macros/macrolines.h"
#include "tsservers/manualpresses.h"
#include "tsservers/positionconfig.h"
#include "tsservers/positionorder.h"
#include "tsservers/positionrows.h"
#include "tsservers/positiontick.h"
#include "serving/roomfiles.h"

namespace vendolin {
class Services;
class Inet;
}  // namespace vendolin

namespace vendolin::tsservers {

class AlertsWatch;

// The position publisher: watches up to eighteen TradeStation strategies, one per row, in the
// table of TradeStation's alerts database, and shows each row's position as its tick `Timer3`
// reads it. Each change is listed, logged, published to the vendor's trading room ("Invio ?"),
// sent by SMS to the phone list and executed on the chosen platform, as its settings say.
class Vendolin3 : public QWidget, private PositionWindow {
  Q_OBJECT

 public:
  // The heading across the top, and the caption when the settings name no vendor.
  static constexpr auto kCaption = "Vendolin - Automazione Segnali TradeStation";
  // Where the window keeps its files (the macro player's folder).
  static constexpr auto kPercorso = "c:\\Vendolin\\";

  explicit Vendolin3(Services& services, QWidget* parent = nullptr);
  ~Vendolin3() override;

  // The load, run once before the window is first shown: the reminder, the configuration, the
  // phone list, the platform list and the database lookup. False when no database was found:
  // the path dialog shows and the window has closed itself.
  bool Form_Load();

  // The position tick of `Timer3`: each row's position as TradeStation's table shows it, and
  // the steps of each change (vendolin3_tick.cpp).
  void Timer3_Timer();
  // Would list and publish every row's position at every 30th call; nothing calls it, and its
  // counter `timerr` goes back to 0 at 13, so it never does.
  void pubblicaposizioni();

  // "Salva configurazione"; false when the file could not be written (the user is told).
  bool saveConfiguration();
  // "Ricarica Configurazione": the configuration file read again, without the load's defaults.
  void reloadConfiguration();
  // "Help": the help message, then the vendor's help page.
  void help();
  // The click of "Esecuzione automatica", ticked or unticked: the JTrader warning.
  void esegui_Click();
  // The click of "Invio ?": the publishing controls show while it is ticked.
  void viaftp_Click();
  // "Imposta  Room": the room in `vuqtext` into every row's Room box.
  void impostaroom_Click();
  // The platform reminder; nothing calls it.
  void avvisopiattaforma();

  // The texts of the reminder at load and of the JTrader warning, with the vendor's web
  // address.
  QString reminderText() const;
  QString jtraderWarning() const;

  // ---- Trading-room publishing (vendolin3_publish.cpp) ----
  // The room-file step of a change or a manual press of row `row`: `lines` into the files of
  // `room` and `channel` (as the scan padded them), `vuq` and `file2` to `file7` set, then
  // `upload`. A room or channel that cannot name files writes and sends nothing; that, and
  // every write or transfer that fails, is said in `List1`. True when all went.
  bool publishRoomLines(int row, const QString& room, const QString& channel,
                        const serving::RoomLines& lines);
  // `file2`, `file4` and `file6` of the room folder `vuq`, to the vendor's site and then to the
  // broker's host (nothing goes to a broker while `broker/ftp_host` is empty); each failure
  // said in `List1`. True when every file arrived.
  bool upload();
  // "Pubblica Files segnali": each row's three files, from its room's folder, to the vendor's
  // site; a file not written yet is passed over.
  void pubblica_Click();
  // "Pubblica reports": the files the reports list of the last row's room names, to the
  // vendor's site.
  void Command6_Click();

  // The hand-off values of the room-file step: the room folder's name, the three files' names
  // (`file2`, `file4`, `file6`) and Windows paths (`file3`, `file5`, `file7`).
  QString vuq;
  QString file2, file3, file4, file5, file6, file7;

  // ---- The SMS notification to the phone list "c:\vendolin\numeri.txt" ----
  // "Aggiungi ": the text of `inserisci` as it stands, at the end of the list and of `numero`.
  // When the file cannot be written the user is told and `numero` stays as it was.
  void Command3_Click();
  // "Elimina": every entry with the number of the selected one (smsNumber) goes; with none
  // selected, every entry that is no number. The file is rewritten whole and `numero` shows it.
  void Command5_Click();
  // `Mex` to every number of the list, in list order, in one batch through the program's SMS
  // gateway (with `Inet2`); waits, processing events, until it has gone. `List1` says "  SMS
  // Inviato a " with the last number once both files went, else why not, and names each entry
  // that is no number. True when the gateway has the batch.
  bool SMS();
  QString Mex;  // the text of the SMS, set by the caller

  // ---- Controls (names as the window has always had them) ----
  std::array<QLineEdit*, 2> Text3{};  // the heading (0) and the bar down the left edge (1)
  QLabel* piattaformaLabel = nullptr;  // "Piattaforma TOL"
  QComboBox* piattaforma = nullptr;
  QCheckBox* esegui = nullptr;         // "Esecuzione automatica"
  QCheckBox* conferma = nullptr;       // "Conferma ordine"
  QLabel* ritardoLabel = nullptr;      // "Ritardo (sec)"
  QLineEdit* ritardo = nullptr;
  QLabel* soundsLabel = nullptr;       // "Allarmi sonori"
  QCheckBox* sounds = nullptr;
  QCheckBox* viaftp = nullptr;         // "Invio ?"
  QPushButton* Command7 = nullptr;     // "Ricarica Configurazione"
  QPushButton* Command4 = nullptr;     // "Salva configurazione"
  QPushButton* Command1 = nullptr;     // "Help"
  PositionRows rows;
  QLabel* Label11 = nullptr;  // "Can", shown with the publishing controls
  QLabel* Label2 = nullptr;   // "File", shown with the publishing controls
  QLabel* storicoLabel = nullptr;      // "Storico Segnali"
  QPushButton* Command2 = nullptr;     // "Cancella segnali"
  QListWidget* List1 = nullptr;        // the signal history

  // Publishing, shown while "Invio ?" is ticked.
  QLineEdit* vuqtext = nullptr;        // "01"
  QPushButton* impostaroom = nullptr;  // "Imposta  Room"
  QPushButton* pubblica = nullptr;     // "Pubblica Files segnali"
  QPushButton* Command6 = nullptr;     // "Pubblica reports"

  // Hidden: the SMS notification to the phone list.
  QLabel* smsLabel = nullptr;          // "Notifica via SMS"
  QCheckBox* inviasms = nullptr;
  QListWidget* numero = nullptr;       // the phone list; its selected entry is saved
  QLineEdit* inserisci = nullptr;      // "Inserisci numero"
  QPushButton* Command3 = nullptr;     // "Aggiungi "
  QPushButton* Command5 = nullptr;     // "Elimina"

  // Hidden: the manual position buttons B, S, F, L, S of each row, and what a press does.
  ManualButtons manual;
  ManualPresses* presses = nullptr;

  // Hidden: the transfer indicators (entry 0 is the publishing buttons'), and a previous
  // position column nothing reads.
  std::array<QLabel*, kPositionRows + 1> Image3{};
  std::array<QLabel*, kPositionRows + 1> Image4{};
  ui::ControlArray<QLineEdit, kPositionRows> posprec;
  QLabel* posPrecLabel = nullptr;        // "Pos Prec"
  QLabel* posizioneTotaleLabel = nullptr;  // "Posizione Totale"

  QTimer* Timer3 = nullptr;  // the position tick, 3001 ms, from the end of the load
  // The transfer components: the vendor's FTP site, the SMS gateway, the broker's FTP site.
  std::unique_ptr<Inet> Inet1;
  std::unique_ptr<Inet> Inet2;
  std::unique_ptr<Inet> Inet3;

  // ---- Window values ----
  QString tol;       // the platform as the load found it
  QString percorso;  // the macro player's folder
  int numerosimboli = kPositionRows;
  int i = 0;         // phone numbers the load read
  // The answer of "Eseguo l'ordine ?" ("6" yes, "7" no), "6" at every change.
  QString scelta = QStringLiteral("6");
  double contratti = 0;  // the size of the last change executed or asked for
  // The macro lines `Buy`, `Sell`, `DBuy`, `DSell` as the last build left them, `percorso`
  // the macro player's folder.
  MacroValues macroLines;
  int timerr = 0;  // the calls of `pubblicaposizioni`

 private:
  // The position tick's view of the window.
  int positionRows() const override { return numerosimboli; }
  PositionRow positionRow(int row) const override { return rows.read(row); }
  void showPositionRow(int row, const PositionRow& shown) override { rows.show(row, shown); }
  void scanStarts() override;
  // Beep, list, log, publish, SMS, then, with "Esecuzione automatica" ticked, the execution;
  // an order that goes at once is handed over before the beep, the lines and the sound.
  void changeSteps(const PositionChange& change) override;
  void listLine(const QString& line) override { List1->addItem(line); }
  // The order of a change the row may execute and the user did not refuse: the lines built,
  // the row's Delay (a buy), the platform step, `ritardo`; `handedOver` runs once the order
  // was handed over, before `ritardo`.
  void executeChange(const PositionChange& change, const std::function<void()>& handedOver = {});

  void buildControls();
  void buildHidden();
  void connectHandlers();
  // The publishing buttons' handlers and their indicator beside them.
  void buildPublishing();
  // Lines for `List1`, each after the time of day.
  void tellList(const QStringList& lines);
  QString timeNow() const;
  void connectSms();
  // Steps 3 and 4 of the load: the file's fields into the boxes, a missing field emptying its
  // box. Gives the phone number the file holds.
  QString applyStoredConfig(const StoredPositionConfig& stored);
  PositionConfigValues currentConfig() const;
  // Selects the phone list's entry with that text; none when the list has no such entry.
  void selectPhone(const QString& number);
  QString webAddress() const;

  Services& services_;
  std::unique_ptr<AlertsWatch> watch_;
  std::unique_ptr<PositionTick> tick_;
};

}  // namespace vendolin::tsservers
