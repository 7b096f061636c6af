#include "app/windowtable.h"

#include "provider/web_keria.h"
#include "receivers/tsclient.h"
#include "receivers/web.h"
#include "sources/configurazione.h"
#include "sources/pulsantiera.h"

namespace vendolin::app {
namespace {

// A window made with the services, then loaded by its Form_Load when it has one; null when
// it went away during its load (a load that waits lets the program's events run).
template <typename Window>
QWidget* loaded(Services& services, WindowTable&) {
  QPointer<Window> w = new Window(services);
  if constexpr (requires { w->Form_Load(); }) w->Form_Load();
  return w.data();
}

QWidget* configurazione(Services& services, WindowTable&) {
  return sources::Configurazione::open(services);
}

}  // namespace

const std::vector<WindowRow>& windowRows() {
  // A window made with the services takes `&loaded<Window>`; one that needs more (the table,
  // to open others) has a function of its own.
  static const std::vector<WindowRow> kRows = {
      {"Web_keria", provider::Web_keria::kCaption, &loaded<provider::Web_keria>},
      {"Web", receivers::Web::kCaption, &loaded<receivers::Web>},
      {"TSClient", receivers::TSClient::kCaption, &loaded<receivers::TSClient>},
      // Closed, it goes away: every opening after that is a new window that reads the file anew.
      {"Configurazione", sources::Configurazione::kCaption, &configurazione},
      {"Pulsantiera", sources::Pulsantiera::kCaption, &loaded<sources::Pulsantiera>},
  };
  return kRows;
}

QList<NamedWindow> namedWindows() {
  QList<NamedWindow> out;
  for (const WindowRow& row : windowRows())
    out.append({QString::fromLatin1(row.name), QString::fromUtf8(row.caption)});
  return out;
}

const WindowRow* findWindowRow(QStringView name) {
  for (const WindowRow& row : windowRows())
    if (name.compare(QLatin1String(row.name), Qt::CaseInsensitive) == 0) return &row;
  return nullptr;
}

WindowTable::~WindowTable() {
  for (auto& [row, window] : open_) delete window.data();
}

QWidget* WindowTable::window(QStringView name) const {
  const WindowRow* row = findWindowRow(name);
  if (!row) return nullptr;
  const auto it = open_.find(row);
  return it == open_.end() ? nullptr : it->second.data();
}

QWidget* WindowTable::open(QStringView name) {
  const WindowRow* row = findWindowRow(name);
  if (!row) return nullptr;
  if (QWidget* w = window(name)) {
    w->showNormal();
    w->raise();
    w->activateWindow();
    return w;
  }
  QWidget* w = row->open(services_, *this);
  if (!w) return nullptr;
  open_[row] = w;
  w->show();
  return w;
}

}  // namespace vendolin::app
