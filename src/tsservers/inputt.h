#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <array>

namespace vendolin {
class Services;
}

namespace vendolin::tsservers {

// The database-path dialog: asks where TradeStation's alerts database lies and remembers the
// path typed (a Windows path, mapped as every other, or a path of this computer beginning
// with "/"). The program has one; it never blocks the window that shows it.
class Inputt : public QWidget {
  Q_OBJECT

 public:
  // Use showShared: the program keeps one.
  explicit Inputt(Services& services, QWidget* parent = nullptr);

  // Shows the program's dialog, made and loaded first when none is open; one that is open is
  // brought forward as it stands, without loading it again.
  static Inputt* showShared(Services& services);
  // The open dialog, if any.
  static Inputt* shared(Services& services);

  // The load: the remembered path into the box; empty when none is remembered.
  void Form_Load();

  QLabel* Label2 = nullptr;  // heading
  QLabel* Label1 = nullptr;  // instruction
  QLabel* Label3 = nullptr;
  std::array<QLabel*, 2> Label4 = {};  // examples (0) and the note below them (1)
  QLineEdit* Text1 = nullptr;          // the path to save
  QPushButton* Command1 = nullptr;     // "Salva Configurazione"
  QPushButton* Command2 = nullptr;     // "Chiudi"

 private:
  void salvaConfigurazione();

  Services& services_;
};

}  // namespace vendolin::tsservers
