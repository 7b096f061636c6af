// The program's command line read as a plain function, and the table of windows it opens.
#include "app/programoptions.h"

#include <gtest/gtest.h>

#include "app/windowtable.h"
#include "support/paramnames.h"

namespace vendolin::app {
namespace {

struct OptionsCase {
  const char* name;
  QStringList arguments;
  ProgramOptions::Action action;
  QStringList windows;
  const char* refusal;
  bool unknownWindow;
};

class ProgramOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(ProgramOptionsTest, ReadsTheArguments) {
  const OptionsCase& c = GetParam();
  const ProgramOptions o = readProgramOptions(c.arguments, namedWindows());
  EXPECT_EQ(o.action, c.action);
  EXPECT_EQ(o.windows, c.windows);
  EXPECT_EQ(o.refusal, QString::fromUtf8(c.refusal));
  EXPECT_EQ(o.unknownWindow, c.unknownWindow);
}

using Action = ProgramOptions::Action;

INSTANTIATE_TEST_SUITE_P(
    Table, ProgramOptionsTest,
    ::testing::Values(
        OptionsCase{"None", {}, Action::Run, {}, "", false},
        OptionsCase{"Root", {"--root", "/data"}, Action::Run, {}, "", false},
        OptionsCase{"OneWindow", {"--window", "Web"}, Action::Run, {"Web"}, "", false},
        OptionsCase{"AnyLetterCase",
                    {"--window", "web", "--window=WEB_KERIA"},
                    Action::Run,
                    {"Web", "Web_keria"},
                    "",
                    false},
        OptionsCase{"RepeatedOnce",
                    {"--window=Web", "--root=/data", "--window", "wEB"},
                    Action::Run,
                    {"Web"},
                    "",
                    false},
        OptionsCase{"UnknownWindow",
                    {"--window", "Web", "--window", "Bogus"},
                    Action::Refused,
                    {"Web"},
                    "finestra sconosciuta: Bogus",
                    true},
        OptionsCase{"WindowWithoutName",
                    {"--window"},
                    Action::Refused,
                    {},
                    "manca il nome della finestra dopo --window",
                    false},
        OptionsCase{"WindowWithEmptyName",
                    {"--window="},
                    Action::Refused,
                    {},
                    "manca il nome della finestra dopo --window=",
                    false},
        OptionsCase{"RootWithoutFolder",
                    {"--root"},
                    Action::Refused,
                    {},
                    "manca la cartella dopo --root",
                    false},
        OptionsCase{"UnknownOption",
                    {"--window", "Web", "--bogus"},
                    Action::Refused,
                    {"Web"},
                    "opzione sconosciuta: --bogus",
                    false},
        OptionsCase{"StrayArgument",
                    {"demo"},
                    Action::Refused,
                    {},
                    "argomento inatteso: demo",
                    false},
        OptionsCase{"Help", {"--window", "Web", "-h"}, Action::Help, {"Web"}, "", false}),
    vendolin::test::ByName());

// --help lists every window of the table with its caption (the launcher's and the position
// publisher's are the vendor's contacts when the settings give them); the list alone follows
// an unknown name.
TEST(ProgramOptionsTest, TheUsageListsEveryWindowWithItsCaption) {
  const QString list = windowListText(namedWindows());
  EXPECT_EQ(list, QStringLiteral("  Web_keria       Vendolin 8.3 per KeriaTrader\n"
                                 "  Client          i contatti del fornitore (senza: Vendolin "
                                 "per Keria)\n"
                                 "  Web             Vendolin - Ricezione segnali da Web\n"
                                 "  TSClient        Client - Ricezione ed esecuzione segnali.\n"
                                 "  Invio           Vendolin - Invio segnali su web\n"
                                 "  Vendolin3       i contatti del fornitore (senza: Vendolin - "
                                 "Automazione Segnali TradeStation)\n"
                                 "  TSServer        Server - Invio Segnali da Trade Station\n"
                                 "  Configurazione  Configurazione\n"
                                 "  Excel           Vendolin - Server Excel\n"
                                 "  Pulsantiera     Vendolin 8.3 - Pulsantiera\n"
                                 "  Form1           Vendolin -  Versione 6.0  per Metastock\n"
                                 "  MSServer        Vendolin -  Server Invio segnali da  Metastock\n"));
  const QString usage = usageText(namedWindows());
  EXPECT_TRUE(usage.startsWith(QStringLiteral("Uso: vendolin [--root CARTELLA]")));
  EXPECT_TRUE(usage.endsWith(list + QStringLiteral(
                                        "\nI contatti del fornitore sono le voci "
                                        "vendor/web_address, vendor/contact_email e\n"
                                        "vendor/contact_telephone di CARTELLA/settings.ini.\n")))
      << usage.toStdString();
  for (const WindowRow& row : windowRows())
    EXPECT_TRUE(list.contains(QString::fromLatin1(row.name))) << row.name;
}

}  // namespace
}  // namespace vendolin::app
