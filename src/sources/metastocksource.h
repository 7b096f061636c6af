#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

#include "platform/sharedfiles.h"
#include "macros/macrolines.h"
#include "sources/alertdetection.h"
#include "sources/alertfiles.h"
#include "sources/metastocktexts.h"

namespace vendolin {
class Services;
namespace serving {
class SignalServer;
struct SignalServerProfile;
}  // namespace serving
}  // namespace vendolin

namespace vendolin::sources {

class AlertTestWindow;

// What one MetaStock source window is, beyond the detection it runs.
struct MetaStockWindowProfile {
  const char* window;   // the window's name
  const char* caption;  // its caption
  const AlertSourceProfile* detection;
  // The signal server the window owns as its `sckServer`, with its lists ("Segnali Inviati",
  // "Utenti Connessi"), its disconnect button, its channel box, its manual position buttons and
  // its banner; null for a window that sends nothing.
  const serving::SignalServerProfile* server;
  // The execution controls ("Esecuzione automatica", "Conferma ordine", "ALLARMI SONORI", the
  // platform and software boxes and the platform "OK") are shown, the software "OK" exists and
  // the edition's labels are shown. Elsewhere they are hidden, so nothing is executed, the sound
  // always plays, and the platform is the one the files give.
  bool executes;
  const char* platformLabel;  // over the platform box
  const char* keyLabel;       // over the key column
  // The platform box's list, in the window's order.
  std::vector<const char*> platforms;
};

extern const MetaStockWindowProfile kMetaStockForm1;
extern const MetaStockWindowProfile kMetaStockMSServer;

// A MetaStock source window, the one implementation behind `Form1` and `MSServer`: three rows
// (index 0, 1, 2), one per trading system of the alert-title file, each with its test buttons,
// its align buttons and the system's position, quantity and key; the settings of the window;
// and the MetaStock alert detection with the window's profile.
//
// The platform and software names are kept in their files (metastockfiles.h) and read at every
// load; no other setting of the window is kept: every load starts from the design values.
class MetaStockSource : public QWidget {
  Q_OBJECT

 public:
  ~MetaStockSource() override;

  const MetaStockWindowProfile& profile() const { return profile_; }

  // The load: the server listens (where there is one), the alert-title file fills the
  // systems' titles and quantities, the two files give the platform and the software, the
  // lists are filled and `macro` runs; every step runs whatever became of the one before.
  // The detection's timers start at its end.
  void Form_Load();

  // The test buttons "Buy", "Sell", "BX" and "SX" of a row: a new `Buy` or `Sell` window
  // captioned with the row's Buy, Sell, Buy Exit or Sell Exit title as held now.
  AlertTestWindow* Command10_Click(int row);
  AlertTestWindow* Command11_Click(int row);
  AlertTestWindow* Command12_Click(int row);
  AlertTestWindow* Command13_Click(int row);
  // The align buttons "Long", "Short" and "Flat" of a row: the system's word in the
  // previous-position file. False when the file could not be written (the user is told).
  bool Command5_Click(int row);
  bool Command14_Click(int row);
  bool Command15_Click(int row);
  // "Configurazione": a new alert-title window, which does not block this one.
  void Command7_Click();
  // "Help": the message, then the vendor's help page.
  void Command18_Click();
  // The platform's "OK": saves the platform, which becomes `tol`, and runs `macro`. False when
  // the file could not be written (the user is told).
  bool Command8_Click();
  // The software's "OK" (`Form1`): saves the software's name. False when the file could not
  // be written (the user is told).
  bool Command9_Click();
  // The same routine, which `MSServer` keeps without a button.
  bool salvasoftware() { return Command9_Click(); }
  // Would add "Metastock" to a list it never obtains: it does nothing, and nothing calls it.
  void caricasoftware() {}

  // The server's buttons: "Long", "Short", "FLAT" send a manual position line, "Cancella"
  // clears the list of lines sent, "Disconnetti Utente" removes the client `utente` numbers.
  void Command3_Click();
  void Command4_Click();
  void Command6_Click();
  void Command1_Click();
  void Command2_Click();

  // The macro lines `Buy` and `Sell` for `tol`, built on the detection's values (with the
  // quantity and key of the last order, empty before the first).
  MacroBuild macro();

  // The window values: `tol`, `percorso`, `contratti`, `simbolotoll`, `Buy` and `Sell` are the
  // detection's `macro`; `data` its date; the systems' titles, keys and quantities its
  // `titles`.
  AlertDetection* detection = nullptr;
  serving::SignalServer* sckServer = nullptr;

  // ---- Controls (names as the window has always had them; null where the window has none) --
  // Per system 0 to 2, top to bottom.
  std::array<QPushButton*, kSystems> Command10{};  // "Buy"
  std::array<QPushButton*, kSystems> Command11{};  // "Sell"
  std::array<QPushButton*, kSystems> Command12{};  // "BX"
  std::array<QPushButton*, kSystems> Command13{};  // "SX"
  std::array<QPushButton*, kSystems> Command5{};   // "Long"
  std::array<QPushButton*, kSystems> Command14{};  // "Short"
  std::array<QPushButton*, kSystems> Command15{};  // "Flat"
  std::array<QLineEdit*, kSystems> posizione{};    // remembered position, locked
  std::array<QLineEdit*, kSystems> pezzi{};        // quantity, locked, "1"
  std::array<QLineEdit*, kSystems> key1{};         // key, locked
  QLabel* LabelManuale = nullptr;                  // "Manuale", over the test buttons (server)
  QLabel* LabelAllineamento = nullptr;  // "Allineamento al TS", over the align buttons (server)
  QLabel* LabelPos = nullptr;           // "Pos"
  QLabel* LabelPezzi = nullptr;         // "Pezzi"
  QLabel* LabelKey = nullptr;           // "Key" / "Simbolo"
  QCheckBox* esegui = nullptr;          // "Esecuzione automatica"
  QCheckBox* conferma = nullptr;        // "Conferma ordine"
  QCheckBox* sounds = nullptr;          // "ALLARMI SONORI", ticked
  QLabel* LabelPiattaforma = nullptr;   // "PIATTAFORMA di TRADING" / "Piattaforma Tol"
  QComboBox* piattaforma = nullptr;     // "Scegli la Piattaforma di TOL"
  QPushButton* Command8 = nullptr;      // "OK" beside `piattaforma`
  QLabel* LabelSoftware = nullptr;      // "SOFTWARE di ANALISI "
  QComboBox* Software = nullptr;        // "Metastock"
  QPushButton* Command9 = nullptr;      // "OK" beside `Software` (`Form1`)
  QPushButton* Command7 = nullptr;      // "Configurazione"
  QPushButton* Command18 = nullptr;     // "Help"
  // `Form1`'s edition labels.
  QLabel* LabelTitolo = nullptr;         // the product and its major version
  QLabel* LabelVersione = nullptr;       // "Versione per Metastock"
  QLabel* LabelInterfaccia = nullptr;    // "Interfaccia universale per l'automazione ..."
  QLabel* LabelOperativita = nullptr;    // "OPERATIVITA'  AUTOMATICA"
  // `MSServer`'s server controls.
  QPlainTextEdit* Text3 = nullptr;       // the banner
  QLabel* LabelSegnali = nullptr;        // "Segnali Inviati"
  QListWidget* List1 = nullptr;          // the lines sent
  QPushButton* Command1 = nullptr;       // "Cancella"
  QLabel* LabelUtenti = nullptr;         // "Utenti Connessi"
  QListWidget* List2 = nullptr;          // the clients
  QPushButton* Command2 = nullptr;       // "Disconnetti Utente"
  QLineEdit* utente = nullptr;           // the client's number, "0"
  QLabel* LabelManualeInvio = nullptr;   // "Invio segnali in manuale"
  QLabel* LabelCanale = nullptr;         // "Canale"
  QLineEdit* Text1 = nullptr;            // the channel, "1"
  QPushButton* Command3 = nullptr;       // "Long"
  QPushButton* Command4 = nullptr;       // "Short"
  QPushButton* Command6 = nullptr;       // "FLAT"

 protected:
  MetaStockSource(Services& services, const MetaStockWindowProfile& profile,
                  QWidget* parent = nullptr);

 private:
  void buildRows(int top);
  void buildExecution();
  void buildEditionLabels();
  void buildServer(int top);
  void connectHandlers();
  bool align(int row, const QString& word);
  void sendManual(ManualPosition button);
  // Tells the user that a file could not be written, and what was not kept.
  // A file not saved, and why (the file could not be written, or the other MetaStock window
  // held it too long).
  void tellNotSaved(const QString& what, const QString& windowsPath, SharedChange outcome,
                    const QString& holder);

  // The controls as the detection reads and writes them.
  class DetectionControls;

  Services& services_;
  const MetaStockWindowProfile& profile_;
  std::unique_ptr<DetectionControls> controls_;
};

// The MetaStock source: executes the alerts on the user's platform.
class Form1 final : public MetaStockSource {
  Q_OBJECT

 public:
  static constexpr auto kCaption = "Vendolin -  Versione 6.0  per Metastock";
  explicit Form1(Services& services, QWidget* parent = nullptr)
      : MetaStockSource(services, kMetaStockForm1, parent) {}
};

// The MetaStock server: sends the alerts to its clients as position lines.
class MSServer final : public MetaStockSource {
  Q_OBJECT

 public:
  static constexpr auto kCaption = "Vendolin -  Server Invio segnali da  Metastock";
  explicit MSServer(Services& services, QWidget* parent = nullptr)
      : MetaStockSource(services, kMetaStockMSServer, parent) {}
};

}  // namespace vendolin::sources
