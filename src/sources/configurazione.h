#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <array>

#include "sources/alertfiles.h"

namespace vendolin {
class Services;
}

namespace vendolin::sources {

// The alert-title window: for each of the three trading systems the MetaStock sources watch,
// the full titles of MetaStock's four alert windows, the system's key and its quantity, kept
// in the alert-title file. The sources read the file at every detection tick, so a "Salva"
// takes effect at their next tick.
//
// Each opening makes a new window (open()), which loads the file anew; two open at once each
// save their own boxes, and the file holds what the last "Salva" wrote.
class Configurazione : public QWidget {
  Q_OBJECT

 public:
  explicit Configurazione(Services& services, QWidget* parent = nullptr);

  static constexpr const char* kCaption = "Configurazione";

  // A new window, loaded, shown without blocking the caller; it goes away when closed.
  static Configurazione* open(Services& services);

  // Fills the boxes from the file; boxes the file has no field for keep their design text.
  void Form_Load();
  // "Salva": writes the boxes to the file, whole. A text the file cannot hold as typed, or a
  // file that cannot be written, is told and nothing is saved; the window stays as it is.
  bool Command1_Click();
  // "Help".
  void Command2_Click();

  // The boxes' texts as the file's records hold them, and the other way round.
  AlertTitles boxes() const;
  void setBoxes(const AlertTitles& titles);

  QLabel* Label1 = nullptr;  // what to type
  QLabel* Label6 = nullptr;  // "Key", hidden
  QLabel* Label7 = nullptr;  // "Pezzi", hidden
  // Per system 0 to 2, top to bottom.
  std::array<QLabel*, kSystems> LabelBuy{};
  std::array<QLabel*, kSystems> LabelSell{};
  std::array<QLabel*, kSystems> LabelBuyExit{};
  std::array<QLabel*, kSystems> LabelSellExit{};
  std::array<QLineEdit*, kSystems> Text1{};  // Buy title
  std::array<QLineEdit*, kSystems> Text2{};  // Sell title
  std::array<QLineEdit*, kSystems> Text3{};  // Buy Exit title
  std::array<QLineEdit*, kSystems> Text4{};  // Sell Exit title
  std::array<QLineEdit*, kSystems> key1{};   // key
  std::array<QLineEdit*, kSystems> pezzi1{};  // quantity
  QPushButton* Command1 = nullptr;  // "Salva"
  QPushButton* Command2 = nullptr;  // "Help"

 private:
  // The six boxes of a system in the record's order.
  std::array<QLineEdit*, SystemTitles::kFields> systemBoxes(int system) const;

  Services& services_;
};

// The help text of the window.
extern const QString kConfigurazioneHelp;

}  // namespace vendolin::sources
