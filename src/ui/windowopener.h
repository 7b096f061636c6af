#pragma once

#include <QStringView>

class QWidget;

namespace vendolin::ui {

// The program's windows opened by name (the table of windows, app/windowtable.h), for a window
// that opens others: the login window's "Accedi " and the launcher's buttons. One window per
// kind: opening a kind that is open brings that window forward, so two openers of one kind share
// its window.
class WindowOpener {
 public:
  // Opens the window of the kind named and shows it, or brings forward the one open. Null for
  // a name the table has not, or a window whose load ended it.
  virtual QWidget* open(QStringView name) = 0;
  // The open window of the kind named; null when none is open.
  virtual QWidget* window(QStringView name) const = 0;

 protected:
  ~WindowOpener() = default;
};

}  // namespace vendolin::ui
