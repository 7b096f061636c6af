// The program starts at the login window.
#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTextStream>
#include <QTranslator>

#include "common/drivepaths.h"
#include "entry/login.h"
#include "platform/openfiles.h"
#include "platform/services.h"

namespace {

const char* const kHelp =
    "Uso: vendolin [--root CARTELLA]\n"
    "\n"
    "Avvia Vendolin Keria dalla finestra di accesso.\n"
    "\n"
    "  --root CARTELLA  cartella dei dati del programma; senza, $VENDOLIN_ROOT,\n"
    "                   altrimenti ~/.local/share/vendolin. I percorsi \"c:\\...\" del\n"
    "                   programma stanno in CARTELLA/drive_c/, le impostazioni (host,\n"
    "                   account, password) in CARTELLA/settings.ini.\n"
    "  --help           mostra questo aiuto.\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (qstrcmp(argv[i], "--help") == 0 || qstrcmp(argv[i], "-h") == 0) {
      QTextStream(stdout) << kHelp;
      return 0;
    }
  }
  // A signal server keeps one open file per client.
  vendolin::raiseOpenFilesLimit();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vendolin"));
  QTranslator qtItalian;
  if (qtItalian.load(QLocale(QStringLiteral("it_IT")), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(&qtItalian);

  const QString root = vendolin::DrivePaths::resolveDataRoot(QApplication::arguments());
  std::unique_ptr<vendolin::Services> services = vendolin::makeLinuxServices(root);

  vendolin::entry::Login login(*services);
  login.Form_Load();
  login.show();
  return QApplication::exec();
}
