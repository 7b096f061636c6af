#include "app/windowtable.h"

#include <QPointer>

#include <concepts>

#include "entry/client.h"
#include "provider/web_keria.h"
#include "publisher/invio.h"
#include "receivers/tsclient.h"
#include "receivers/web.h"
#include "sources/configurazione.h"
#include "sources/excel.h"
#include "sources/metastocksource.h"
#include "sources/pulsantiera.h"
#include "tsservers/tsserver.h"
#include "tsservers/vendolin3.h"

namespace vendolin::app {
namespace {

// A window made with the services, then loaded by its Form_Load when it has one; null when
// it went away during its load (a load that waits lets the program's events run), or when its
// load says it closed itself.
template <typename Window>
QWidget* loaded(Services& services, WindowTable&) {
  QPointer<Window> w = new Window(services);
  if constexpr (requires { { w->Form_Load() } -> std::same_as<bool>; }) {
    if (!w->Form_Load()) {
      delete w.data();
      return nullptr;
    }
  } else if constexpr (requires { w->Form_Load(); }) {
    w->Form_Load();
  }
  return w.data();
}

QWidget* configurazione(Services& services, WindowTable&) {
  return sources::Configurazione::open(services);
}

// The launcher, each of its buttons opening the window whose row names it.
QWidget* launcher(Services& services, WindowTable& table) {
  QPointer<entry::Client> w = new entry::Client(services, table);
  for (const WindowRow& row : windowRows())
    if (row.launcherButton)
      w->opensWindow(QString::fromLatin1(row.launcherButton), QString::fromLatin1(row.name));
  w->Form_Load();
  return w.data();
}

}  // namespace

const std::vector<WindowRow>& windowRows() {
  // A window made with the services takes `&loaded<Window>`; one that needs more (the table,
  // to open others) has a function of its own. A window that a launcher's button opens names
  // the button last.
  static const std::vector<WindowRow> kRows = {
      {"Web_keria", provider::Web_keria::kCaption, &loaded<provider::Web_keria>, "Command13"},
      {"Client", entry::Client::kTitle, &launcher, nullptr, true},
      {"Web", receivers::Web::kCaption, &loaded<receivers::Web>, "Command7"},
      {"TSClient", receivers::TSClient::kCaption, &loaded<receivers::TSClient>, "Command6"},
      {"Invio", publisher::Invio::kCaption, &loaded<publisher::Invio>, "Command8"},
      {"Vendolin3", tsservers::Vendolin3::kCaption, &loaded<tsservers::Vendolin3>, "Command1",
       true},
      {"TSServer", tsservers::TSServer::kCaption, &loaded<tsservers::TSServer>, "Command5"},
      // Closed, it goes away: every opening after that is a new window that reads the file anew.
      {"Configurazione", sources::Configurazione::kCaption, &configurazione},
      {"Excel", sources::Excel::kCaption, &loaded<sources::Excel>, "Command4"},
      {"Pulsantiera", sources::Pulsantiera::kCaption, &loaded<sources::Pulsantiera>, "Command12"},
      {"Form1", sources::Form1::kCaption, &loaded<sources::Form1>, "Command3"},
      {"MSServer", sources::MSServer::kCaption, &loaded<sources::MSServer>, "Command9"},
  };
  return kRows;
}

QList<NamedWindow> namedWindows() {
  QList<NamedWindow> out;
  for (const WindowRow& row : windowRows()) {
    // A caption that begins with a blank (" Vendolin - Server Excel") is listed in line with
    // the others.
    const QString caption = QString::fromUtf8(row.caption).trimmed();
    out.append({QString::fromLatin1(row.name),
                row.contactCaption
                    ? QStringLiteral("i contatti del fornitore (senza: %1)").arg(caption)
                    : caption});
  }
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

void WindowTable::openElsewhere(const QStringList& own,
                                std::function<void(const QString&)> elsewhere) {
  own_.clear();
  for (const QString& name : own)
    if (const WindowRow* row = findWindowRow(name)) own_.insert(row);
  elsewhere_ = std::move(elsewhere);
}

QWidget* WindowTable::open(QStringView name) {
  const WindowRow* row = findWindowRow(name);
  if (!row) return nullptr;
  if (elsewhere_ && !own_.contains(row)) {
    elsewhere_(QString::fromLatin1(row->name));
    return nullptr;
  }
  if (QWidget* w = window(name)) {
    w->showNormal();
    w->raise();
    w->activateWindow();
    return w;
  }
  // Asked again while its window loads: that window shows when its load is over.
  if (loading_.contains(row)) return nullptr;
  loading_.insert(row);
  QWidget* w = row->open(services_, *this);
  loading_.erase(row);
  if (!w) return nullptr;
  open_[row] = w;
  w->show();
  return w;
}

}  // namespace vendolin::app
