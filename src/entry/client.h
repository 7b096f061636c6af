#pragma once

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "macros/macrolines.h"

namespace vendolin {
class Services;
class Inet;
namespace ui {
class WindowOpener;
}
}  // namespace vendolin

namespace vendolin::entry {

class NewsRoutine;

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

  Services& services_;
  ui::WindowOpener& windows_;
  std::unique_ptr<Inet> Inet1_;
  std::unique_ptr<NewsRoutine> news_;
};

}  // namespace vendolin::entry
