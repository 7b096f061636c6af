#pragma once

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "macros/macrolines.h"
#include "receivers/conditionalorders.h"

namespace vendolin {
class Services;
class Inet;
namespace ui {
class WindowOpener;
}
namespace notifications {
class NewsRoutine;
}
}  // namespace vendolin

namespace vendolin::entry {

// The launcher's caption: the vendor's web address, contact e-mail and telephone, those that are
// set, joined by " - "; the title "Vendolin per Keria" when none is.
QString launcherCaption(const QString& webAddress, const QString& email, const QString& telephone);
// The vendor's contact details as the launcher's tooltips end: e-mail and telephone, those that
// are set, joined by " - "; empty when neither is.
QString contactDetails(const QString& email, const QString& telephone);

// The launcher of the general edition: a title, "Ricezione Segnali" (the provider signal
// window), the vendor's news, "Help" and "Aggiorna". Its hidden buttons, beyond the right edge,
// open the windows of the other signal sources and receivers. Every button opens through the
// program's table of windows, which says which button opens which window (`opensWindow`): one
// window per kind, shared with the login window's "Accedi ".
class Client : public QWidget {
  Q_OBJECT

 public:
  // The title box's text, and the caption when the settings give none.
  static constexpr auto kTitle = "Vendolin per Keria";
  static constexpr auto kPercorso = "c:\\vendolin_keria\\";

  Client(Services& services, ui::WindowOpener& windows, QWidget* parent = nullptr);
  ~Client() override;

  // A press of the button named (`Command13`, `Command7`, ...) opens the window of that name
  // in the table of windows. A button that opens nothing (`Command2`) or is not named here does
  // nothing. False when the window has no button of that name.
  bool opensWindow(const QString& button, const QString& window);
  // The button of that name; null when there is none.
  QPushButton* button(const QString& name) const;

  // The load, run once before the window is first shown.
  void Form_Load();
  // The vendor's news into `Text1`, as they arrive (empty when the download failed).
  void news();
  // The launcher's macro-player lines, built on `macroValues` (`tol`, `contratti`, and
  // `percorso`, the window's installation folder, which the load sets). Nothing calls it yet.
  MacroBuild macro();

  MacroValues macroValues;

  // ---- The procedures nothing in the window calls (but `Command10`, a hidden button) ----
  // The notice of the reversing box, which the launcher does not have (OK button).
  void avvisoinversione();
  // "Test": the system beep, and "SB1000" written into the local signal file "ts.txt" of the
  // launcher's folder, replacing it. False when the file could not be written (the user is told).
  bool Command10_Click();
  // The listing test of the signal provider's FTP site on `Inet1` (receivers/providerftp.h).
  bool provaftp();
  // The window 300 twips wide.
  void riducifinestra();
  // The price links of a price source (platform/pricelinks.h): the launcher has neither the
  // source box nor the price boxes, so no link is made (no value).
  std::optional<std::array<bool, 3>> impostalinkdde();
  // The compact and full layouts act only when a layout box is ticked, and the launcher has
  // none: they never act.
  void vistaridotta() {}
  void vistacompleta() {}
  // `auto`: the order code of the launcher's "ts.txt" (receivers/ordercode.h), on the platform
  // of a list the launcher does not have (so `tol` is empty and no line is built); the file is
  // deleted and `Text1` shows the code and the time.
  void auto_();
  // Downloads `address` through `Inet1` and writes it as the whole of the file `localPath` (a
  // Windows path), replaced only once the whole answer has arrived. False when it did not
  // arrive or could not be written (the user is told why).
  bool scaricainet(const QString& address, const QString& localPath);
  // The text of a state code of the transfer component (updates.h).
  QString statoconnessione(std::int16_t code) const;
  // The comparison of the vendor's list of files with the list of installed files (updates.h),
  // which the launcher does not have: nothing is kept, and the message shown (OK button) says
  // no update is needed. Gives the message.
  QString confrontaaggiornamenti(const QStringList& lines);

  // How the version check went.
  struct UpdateCheck {
    QString stored;                 // the version of this computer, as the check read it
    std::optional<QString> vendor;  // the vendor's version, once its file arrived
    QString problem;                // why the check ended before comparing, in Italian
    bool updaterStarted = false;    // the updater was started and the program ends
  };
  // `update`: the vendor's version file fetched by FTP over this computer's
  // "c:\vendolin_keria\_vendolin\versione.txt" (replaced only once the whole file has
  // arrived, so a failed download keeps it and the next check runs); an empty version is first
  // written as 20060101. A higher vendor's version tells the user, starts the updater and ends
  // the program. Window events go on during the check's pauses and transfer.
  UpdateCheck update();

  // The conditional order on `ordinecondizionato` (receivers/conditionalorders.h): the record's
  // `piattaformaordine` gives `tol`, each order starts the launcher's `Buy` or `Sell` line after
  // `macro`, and an order that did not go ends the call. The launcher has no record of its own:
  // called without one, the record is empty and no rule applies.
  receivers::ConditionalOrderOutcome ordinicondizionati(
      receivers::ConditionalOrderRecord ordinecondizionato = {});
  // The quote divided by the divisor, as the system writes numbers; none for a divisor of 0 or
  // empty (the launcher has no boxes for them: called without them, there is no result).
  std::optional<QString> calcolarapporto(const QString& quotazione = {},
                                         const QString& divisore = {});

  // The transfer component of the news, the version check and the tests.
  Inet& Inet1() const { return *Inet1_; }

  // Shown.
  QLineEdit* Text3 = nullptr;  // "Vendolin per Keria"
  QGroupBox* Frame4 = nullptr;
  QPushButton* Command13 = nullptr;  // "Ricezione Segnali"
  QGroupBox* Frame7 = nullptr;
  QPlainTextEdit* Text1 = nullptr;   // news
  QPushButton* Command18 = nullptr;  // "Help"
  QPushButton* Command11 = nullptr;  // "Aggiorna"
  QFrame* Line5 = nullptr;
  QFrame* Line6 = nullptr;
  QFrame* Line8 = nullptr;
  QFrame* Line9 = nullptr;
  QTimer* Timer1 = nullptr;  // 65 s, never enabled

  // Hidden, beyond the right edge.
  QGroupBox* Frame2 = nullptr;  // "TradeStation"
  QLabel* Label1 = nullptr;     // "TRADE STATION"
  QPushButton* Command1 = nullptr;
  QPushButton* Command5 = nullptr;
  QGroupBox* Frame3 = nullptr;  // "Metastock"
  QPushButton* Command3 = nullptr;
  QPushButton* Command9 = nullptr;
  QGroupBox* Frame1 = nullptr;  // "Client Server"
  QPushButton* Command12 = nullptr;
  QPushButton* Command6 = nullptr;
  QPushButton* Command7 = nullptr;
  QGroupBox* Frame5 = nullptr;  // "Excel"
  QLabel* Label5 = nullptr;     // "EXCEL"
  QPushButton* Command4 = nullptr;
  QGroupBox* Frame6 = nullptr;  // "Invio Segnali"
  QPushButton* Command8 = nullptr;
  QLabel* Label4 = nullptr;  // "Invia messaggio al server"
  QPushButton* Command2 = nullptr;
  QPushButton* Command10 = nullptr;
  QFrame* Line1 = nullptr;
  QFrame* Line2 = nullptr;
  QLineEdit* database = nullptr;

 private:
  void buildShown();
  void buildHidden();
  // The window values an order routine works on, and taking back what it left.
  receivers::OrderWindowValues orderValues() const;
  void takeOrderValues(const receivers::OrderWindowValues& values);
  // A pause of the window's `PausaTempo`; false when the window went away meanwhile.
  bool pause(double seconds);

  Services& services_;
  ui::WindowOpener& windows_;
  std::unique_ptr<Inet> Inet1_;
  std::unique_ptr<notifications::NewsRoutine> news_;
};

}  // namespace vendolin::entry
