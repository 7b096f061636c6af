#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "notifications/news.h"

namespace vendolin {
class Services;
class Inet;
namespace ui {
class WindowOpener;
}
}  // namespace vendolin

namespace vendolin::entry {

// The window the program starts with: disclaimer, remembered credentials, the vendor's news,
// and the way into the provider signal window, which it opens through the program's table of
// windows (one provider window, shared with the launcher's "Ricezione Segnali").
class Login : public QWidget {
  Q_OBJECT

 public:
  Login(Services& services, ui::WindowOpener& windows, QWidget* parent = nullptr);
  ~Login() override;

  // The load, run once before the window is first shown.
  void Form_Load();
  void news();

  // The provider window ("Accedi ", or the launcher's "Ricezione Segnali") while it stays open,
  // as the program's table of windows opened it.
  QWidget* providerWindow() const;

  QGroupBox* Frame1 = nullptr;
  QGroupBox* Frame2 = nullptr;
  QLabel* Label4 = nullptr;
  QLineEdit* Text1 = nullptr;  // e-mail
  QLabel* Label5 = nullptr;
  QLineEdit* Text2 = nullptr;  // password
  QCheckBox* Check1 = nullptr;
  QLabel* Label2 = nullptr;
  QPushButton* Command1 = nullptr;   // "Accedi "
  QPushButton* Command4 = nullptr;   // "Cancella"
  QPushButton* Command11 = nullptr;  // "Aggiorna"
  QPushButton* Command18 = nullptr;  // "Help"
  QPushButton* Command3 = nullptr;   // "Password dimenticata ?"
  QPushButton* Command2 = nullptr;   // "Il mio Profilo"
  QPlainTextEdit* Text3 = nullptr;   // news
  QPushButton* Command5 = nullptr;   // "Aggiorna messaggi"
  QTimer* Timer1 = nullptr;

 protected:
  // A login window out of sight downloads no news: closed (hidden), its news timer stops, and
  // shown again it runs again. Minimizing is no hiding.
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void accedi();
  void cancella();
  void passwordDimenticata();

  Services& services_;
  ui::WindowOpener& windows_;
  std::unique_ptr<Inet> Inet1_;
  std::unique_ptr<Inet> Inet2_;
  std::unique_ptr<notifications::NewsRoutine> news_;
  bool newsHidden_ = false;  // the news timer was stopped by hiding the window
};

}  // namespace vendolin::entry
