#pragma once

#include <QPointer>
#include <QString>
#include <QStringView>
#include <QWidget>

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "app/programoptions.h"
#include "ui/windowopener.h"

namespace vendolin {
class Services;
}

namespace vendolin::app {

class WindowTable;

// One kind of window the program opens by name: from the command line (`--window NAME`) and,
// through the same table, from the launcher's buttons and the login window's "Accedi ". Each
// window's own issue adds its row; naming the launcher's button in it wires that button.
struct WindowRow {
  const char* name;  // as the table spells it; matched without regard to letter case
  // The window's caption, which --help lists beside the name (for a window whose caption names
  // the vendor, the one it shows when the settings give no vendor).
  const char* caption;
  // A new window of the kind, loaded and not shown yet; null when its load ended it (it
  // closed itself). `table` is there for a window that opens others (the launcher).
  QWidget* (*open)(Services& services, WindowTable& table);
  // The launcher's button that opens the window ("Command7"); null when none does.
  const char* launcherButton = nullptr;
  // The caption is the vendor's contact line when the settings give one, `caption` otherwise.
  bool contactCaption = false;
};

// The rows, in the order --help lists them.
const std::vector<WindowRow>& windowRows();
// The rows' names and captions, as the command line reads and lists them.
QList<NamedWindow> namedWindows();
// The row whose name matches, letter case ignored; null for none.
const WindowRow* findWindowRow(QStringView name);

// The windows of one process opened by name. One window per kind: opening a kind that is
// open brings that window forward (a second receiver would execute every signal twice), and
// opening a kind whose window is still loading (a load lets the program's events run) opens
// nothing more. In the program each kind runs in a process of its own (platform/
// windowprocesses.h): the table of a window process opens its own kinds and asks the supervisor
// for any other (`openElsewhere`), which brings forward the one open in another process.
// Windows still open when the table goes are closed with it, so each cleans up after itself.
class WindowTable final : public ui::WindowOpener {
 public:
  explicit WindowTable(Services& services) : services_(services) {}
  ~WindowTable();
  WindowTable(const WindowTable&) = delete;
  WindowTable& operator=(const WindowTable&) = delete;

  // Opens the window of the kind named and shows it, or brings forward the one open. Null for
  // a name the table has not, or a window whose load ended it.
  QWidget* open(QStringView name) override;
  // The open window of the kind named; null when none is open.
  QWidget* window(QStringView name) const override;

  // Opens here only the kinds named in `own`; every other kind is asked of `elsewhere` (with
  // the table's spelling of its name), and open() returns null for it.
  void openElsewhere(const QStringList& own, std::function<void(const QString&)> elsewhere);

 private:
  Services& services_;
  std::set<const WindowRow*> own_;
  std::function<void(const QString&)> elsewhere_;
  std::map<const WindowRow*, QPointer<QWidget>> open_;
  std::set<const WindowRow*> loading_;
};

}  // namespace vendolin::app
