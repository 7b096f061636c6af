// The program's command line: any arguments read to an end that holds to what they say, and
// window names in any letter case, repeated, read as the windows they name, each once.

#include "app/programoptions.h"
#include "fuzzing.h"

namespace vendolin::fuzz {
namespace {

using app::NamedWindow;
using app::ProgramOptions;

const QList<NamedWindow> kWindows = {
    {QStringLiteral("Web_keria"), QStringLiteral("Vendolin 8.3 per KeriaTrader")},
    {QStringLiteral("Web"), QStringLiteral("Vendolin - Ricezione segnali da Web")},
    {QStringLiteral("TSClient"), QStringLiteral("Vendolin - Client")}};

bool isWindowName(const QString& name) {
  for (const NamedWindow& w : kWindows)
    if (w.name == name) return true;
  return false;
}

// The reading as the usage tells it, by another hand: help at the first help flag; refused at
// the first argument that is no option, an option without its value, or a window not known.
ProgramOptions::Action usageReading(const QStringList& arguments) {
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (a == u"--help" || a == u"-h") return ProgramOptions::Action::Help;
    QString value;
    bool window = false;
    if (a == u"--root" || a == u"--window") {
      if (i + 1 >= arguments.size()) return ProgramOptions::Action::Refused;
      window = a == u"--window";
      value = arguments[++i];
    } else if (a.startsWith(QStringLiteral("--root="))) {
      value = a.mid(7);
    } else if (a.startsWith(QStringLiteral("--window="))) {
      window = true;
      value = a.mid(9);
    } else {
      return ProgramOptions::Action::Refused;
    }
    if (value.isEmpty()) return ProgramOptions::Action::Refused;
    if (window) {
      bool known = false;
      for (const NamedWindow& w : kWindows) known |= w.name.toLower() == value.toLower();
      if (!known) return ProgramOptions::Action::Refused;
    }
  }
  return ProgramOptions::Action::Run;
}

// Arguments: the input's pieces between NUL bytes.
void readAnyArguments(const QByteArray& bytes) {
  QStringList arguments;
  for (const QByteArray& piece : bytes.split('\0')) arguments.append(typedText(piece));
  const ProgramOptions o = app::readProgramOptions(arguments, kWindows);
  const QString detail = arguments.join(QStringLiteral(" | "));
  FUZZ_REQUIRE((o.action == ProgramOptions::Action::Refused) == !o.refusal.isEmpty(),
               "a refusal says why, and only a refusal", shown(detail));
  FUZZ_REQUIRE(!o.unknownWindow || o.refusal.startsWith(QStringLiteral("finestra sconosciuta: ")),
               "an unknown window is named as such", shown(detail));
  for (qsizetype i = 0; i < o.windows.size(); ++i) {
    FUZZ_REQUIRE(isWindowName(o.windows[i]), "only the table's windows are opened",
                 shown(detail));
    FUZZ_REQUIRE(o.windows.indexOf(o.windows[i]) == i, "each window is opened once",
                 shown(detail));
  }
  FUZZ_REQUIRE(o.action == usageReading(arguments), "the arguments are read as the usage says",
               shown(detail));
  app::usageText(kWindows);
}

// Names of the table in any letter case, any number of times, between data roots: the
// windows named, each once, in the order first named.
void namesInAnyCase(FuzzedDataProvider& in) {
  QStringList arguments;
  QStringList expected;
  const int count = in.ConsumeIntegralInRange(0, 8);
  for (int i = 0; i < count; ++i) {
    if (in.ConsumeBool()) arguments += {QStringLiteral("--root"), QStringLiteral("/data")};
    const NamedWindow& w = kWindows[in.ConsumeIntegralInRange<qsizetype>(0, kWindows.size() - 1)];
    QString name = w.name;
    for (QChar& c : name) c = in.ConsumeBool() ? c.toUpper() : c.toLower();
    if (in.ConsumeBool())
      arguments += {QStringLiteral("--window"), name};
    else
      arguments += QStringLiteral("--window=") + name;
    if (!expected.contains(w.name)) expected.append(w.name);
  }
  const ProgramOptions o = app::readProgramOptions(arguments, kWindows);
  FUZZ_REQUIRE(o.action == ProgramOptions::Action::Run && o.windows == expected,
               "names in any case open their windows once each",
               shown(arguments.join(u' ')) + QStringLiteral(" -> ") + o.windows.join(u' '));
}

}  // namespace
}  // namespace vendolin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vendolin::fuzz;
  readAnyArguments(inputBytes(data, size));
  FuzzedDataProvider in(data, size);
  namesInAnyCase(in);
  return 0;
}
