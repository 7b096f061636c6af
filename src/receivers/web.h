#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

#include "platform/failurenotice.h"
#include "platform/transfer.h"
#include "platform/turnfetches.h"
#include "receivers/channelrows.h"
#include "receivers/conditionalorders.h"
#include "receivers/layouts.h"
#include "receivers/orderdispatch.h"
#include "receivers/receivervalues.h"
#include "receivers/webconfig.h"

namespace vendolin {
class Services;
class Inet;
namespace notifications {
class NewsRoutine;
}  // namespace notifications
}  // namespace vendolin

namespace vendolin::receivers {

class ManualButtons;
enum class ManualButton;

// The trading-room receiver: fifteen channel rows, each following one channel of a room of
// the vendor's web trading room. Its polling tick fetches each ticked row's current line once a
// second (after the first "L"), shows and logs a new line, moves the row to the line's
// position and executes the change when "Esecuzione automatica" is ticked. The vendor's news
// line runs along its foot.
class Web : public QWidget {
  Q_OBJECT

 public:
  static constexpr auto kCaption = "Vendolin - Ricezione segnali da Web";
  // Where the window keeps its files.
  static constexpr auto kPercorso = "c:\\Vendolin\\";
  // The sound of a new line.
  static constexpr auto kNewLineSound = "c:\\vendolin\\buy.wav";

  explicit Web(Services& services, QWidget* parent = nullptr);
  ~Web() override;

  // The load, run once before the window is first shown.
  void Form_Load();

  // The polling tick.
  void Timer1_Timer();
  // The news tick: fetches the vendor's news and shows its first item, with a beep when it
  // differs from the one shown.
  void news();
  // The SMS of `Mex` to `numero` through the program's SMS gateway; the board tells whether it
  // went. The tick calls it for each changed row whose SMS tick is set.
  void SMS();
  // The older SMS procedure, whose text box the window does not have: it ends there. Nothing
  // calls it.
  void smsdacasella();
  // "Salva Configurazione"; false when the file could not be written (the user is told).
  bool saveConfiguration();
  // The click of "Esecuzione automatica", ticked or unticked: the JTrader warning.
  void esegui_Click();
  // The platform box changed: "Solo Apertura Posizioni ?" shows for Strategy Runner only.
  void piattaforma_Change();
  // The row buttons "L", "S" and "F".
  std::optional<DispatchEnd> Command3_Click(int row);
  std::optional<DispatchEnd> Command5_Click(int row);
  std::optional<DispatchEnd> Command6_Click(int row);

  // The JTrader warning, with the vendor's web address.
  QString jtraderWarning() const;

  // ---- Procedures of the window that nothing in it calls ----
  // The conditional order `ordinecondizionato` (conditionalorders.h): `tol` from the platform
  // box, the lines of `macro`, JTrader's driver on "Jtrader"; a failed order ends the call.
  void ordinicondizionati();
  // Would divide one item by another into a third; the window has none of the three.
  void calcolarapporto() {}
  // `auto` (a word C++ keeps for itself): the order code of "c:\Vendolin\ts.txt"
  // (ordercode.h); its record replaces the news line in `Text1` until the next news tick puts
  // the news back.
  void auto_();
  // Writes the test code "SB1000" into the signal file, after the beep and, with the platform
  // box on its placeholder, the platform warning.
  void segnaleprova();
  // The layouts (layouts.h). The window has no layout option, so `vistaridotta` does nothing
  // and `vistacompleta` only beeps and warns when no platform is chosen.
  void vistaestesa();
  void vistaridotta() {}
  void vistacompleta();
  void vistamedia();
  void evidenziatest();
  void avvisofiledde();
  bool apriprogrammi();
  // The FTP test on `Inet1` (providerftp.h).
  bool provaftp();

  // ---- Controls (names as the window has always had them) ----
  ChannelRows rows;
  QLabel* piattaformaLabel = nullptr;  // "Piattaforma TOL"
  QComboBox* piattaforma = nullptr;    // locked: the platform comes from the configuration
  QCheckBox* esegui = nullptr;         // "Esecuzione automatica"
  QCheckBox* conferma = nullptr;       // "Conferma ordine"
  QLineEdit* numero = nullptr;         // mobile number for SMS
  QCheckBox* inviasms = nullptr;       // "Notifica via SMS"
  QCheckBox* chiusura = nullptr;       // beside Label8, Strategy Runner only
  QLabel* Label8 = nullptr;            // "Solo Apertura Posizioni ?"
  QLabel* Label1 = nullptr;            // " SMS", the heading of the rows' SMS ticks
  QLabel* Label2 = nullptr;            // "Segnali Ricevuti"
  QListWidget* List1 = nullptr;        // the board of received lines
  QFrame* Line1 = nullptr;
  QLineEdit* Text1 = nullptr;       // the news line
  QPushButton* Command1 = nullptr;  // "Cancella Segnali"
  QPushButton* Command2 = nullptr;  // "Reset", hidden
  QPushButton* Command4 = nullptr;  // "Salva Configurazione"
  QPushButton* Command8 = nullptr;  // "Command8"
  QTimer* Timer1 = nullptr;         // polling, 1000 ms, off until the first "L"
  QTimer* Timer2 = nullptr;         // news, 2000 ms

  // ---- Window values ----
  ReceiverValues values;
  OrderDispatcher* dispatcher = nullptr;  // keeps `scelta`
  QString Mex;                            // the text of the next SMS
  // The values of `ordinicondizionati`, kept between calls; nothing in the window sets them.
  ConditionalOrder ordinecondizionato;

 private:
  enum class RowPoll { Skipped, Read, Closed };
  // Every row's channel padded; whether any row is ticked and the vendor's address is known.
  bool rowsToRead();
  // The ticked rows' current-line files from row `first` on.
  QList<TurnFetches::Row> rowFiles(int first) const;
  // Row n of the tick; `fetches` none when no row is read at this tick.
  RowPoll pollRow(int n, TurnFetches* fetches);
  // The change of row n goes to the dispatch `eseguo`; false when the window went away.
  bool eseguo(int n, bool alwaysAsk);
  // Whether that order would be handed over at once (no question to ask).
  bool goesAtOnce(int n, bool alwaysAsk) const;
  DispatchOrder rowOrder(int n, bool alwaysAsk) const;
  std::optional<DispatchEnd> pressButton(ManualButton button, int row);

  void buildControls();
  void connectHandlers();
  LayoutControls layoutControls() const;
  void applyStoredConfig(const StoredWebConfig& s);
  WebConfigValues currentConfig() const;
  bool pumpEvents();

  Services& services_;
  std::unique_ptr<Inet> Inet1_;  // smsdacasella's and the FTP test's
  std::unique_ptr<Inet> Inet2_;  // the SMS gateway's
  std::unique_ptr<Inet> Inet3_;  // news
  std::unique_ptr<notifications::NewsRoutine> news_;
  ManualButtons* manualButtons_ = nullptr;
  // The rows' current lines are fetched into a folder of this window's own.
  QTemporaryDir channelFiles_;
  // A tick is running; one that comes due meanwhile does nothing.
  bool tickRunning_ = false;
  // The vendor's address is missing: told once, in the board and a notice, until it is set.
  LastingFailure webAddressMissing_{services_, QStringLiteral("impostazioni"),
                                    [this](const QString& line) { List1->addItem(line); }};
  // No tick has ended yet: the one running follows the "L" that started polling.
  bool firstTick_ = true;
};

}  // namespace vendolin::receivers
