#include "app/programoptions.h"

#include <algorithm>

namespace vendolin::app {
namespace {

// Takes the value of an option given as "--name VALUE" or "--name=VALUE" at `i`; false when
// `arguments[i]` is not that option. An empty value is refused with `missing`.
bool optionValue(const QStringList& arguments, qsizetype& i, const QString& name,
                 const QString& missing, QString* value, QString* refusal) {
  const QString& a = arguments[i];
  if (a == name) {
    if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty()) {
      *refusal = missing + QStringLiteral(" dopo ") + name;
      return true;
    }
    *value = arguments[++i];
    return true;
  }
  const QString withEquals = name + u'=';
  if (!a.startsWith(withEquals)) return false;
  *value = a.sliced(withEquals.size());
  if (value->isEmpty()) *refusal = missing + QStringLiteral(" dopo ") + withEquals;
  return true;
}

}  // namespace

ProgramOptions readProgramOptions(const QStringList& arguments, const QList<NamedWindow>& windows) {
  ProgramOptions o;
  auto refuse = [&o](const QString& why) {
    o.action = ProgramOptions::Action::Refused;
    o.refusal = why;
    return o;
  };
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (a == u"--help" || a == u"-h") {
      o.action = ProgramOptions::Action::Help;
      return o;
    }
    QString value;
    QString refusal;
    if (optionValue(arguments, i, QStringLiteral("--root"), QStringLiteral("manca la cartella"),
                    &value, &refusal)) {
      if (!refusal.isEmpty()) return refuse(refusal);
    } else if (optionValue(arguments, i, QStringLiteral("--window"),
                           QStringLiteral("manca il nome della finestra"), &value, &refusal)) {
      if (!refusal.isEmpty()) return refuse(refusal);
      const auto named = std::find_if(windows.begin(), windows.end(), [&](const NamedWindow& w) {
        return value.compare(w.name, Qt::CaseInsensitive) == 0;
      });
      if (named == windows.end()) {
        o.unknownWindow = true;
        return refuse(QStringLiteral("finestra sconosciuta: ") + value);
      }
      if (!o.windows.contains(named->name)) o.windows.append(named->name);
    } else {
      return refuse(a.startsWith(u'-') ? QStringLiteral("opzione sconosciuta: ") + a
                                       : QStringLiteral("argomento inatteso: ") + a);
    }
  }
  return o;
}

QString windowListText(const QList<NamedWindow>& windows) {
  qsizetype width = 0;
  for (const NamedWindow& w : windows) width = std::max(width, w.name.size());
  QString out;
  for (const NamedWindow& w : windows)
    out += QStringLiteral("  ") + w.name.leftJustified(width + 2) + w.caption + u'\n';
  return out;
}

QString usageText(const QList<NamedWindow>& windows) {
  return QStringLiteral(
             "Uso: vendolin [--root CARTELLA] [--window FINESTRA]...\n"
             "\n"
             "Avvia Vendolin Keria dalla finestra di accesso, o dalle finestre indicate.\n"
             "\n"
             "  --root CARTELLA    cartella dei dati del programma; senza, $VENDOLIN_ROOT,\n"
             "                     altrimenti $XDG_DATA_HOME/vendolin (~/.local/share/vendolin).\n"
             "                     I percorsi \"c:\\...\" del programma stanno in "
             "CARTELLA/drive_c/,\n"
             "                     le impostazioni (host, account, password) in "
             "CARTELLA/settings.ini.\n"
             "  --window FINESTRA  apre la finestra indicata al posto della finestra di "
             "accesso;\n"
             "                     si può ripetere per aprirne più d'una (una per tipo).\n"
             "                     Maiuscole e minuscole sono indifferenti.\n"
             "  --help             mostra questo aiuto.\n"
             "\n"
             "Finestre:\n") +
         windowListText(windows) +
         QStringLiteral(
             "\n"
             "I contatti del fornitore sono le voci vendor/web_address, vendor/contact_email e\n"
             "vendor/contact_telephone di CARTELLA/settings.ini.\n");
}

}  // namespace vendolin::app
