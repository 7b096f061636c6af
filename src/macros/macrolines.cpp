#include "macros/macrolines.h"

#include <QLatin1String>

#include <cmath>
#include <span>

#include "common/textvalue.h"
#include "drivers/driverqueue.h"
#include "platform/services.h"
#include "platform/shell.h"
#include "ui/controls.h"

namespace vendolin {
namespace {

// How long the windows wait to draw once a macro player has started: it starts first.
constexpr int kStartingPlayerMs = 25;

enum class LineOrder {
  Pairwise,      // Buy, DBuy, Sell, DSell
  SinglesFirst,  // Buy, Sell, DBuy, DSell
};

// One platform of the macro table: its folder under `percorso` and its buy and sell macros.
struct Platform {
  const char* tol;
  const char* folder;
  const char* buyWithSymbol;  // the files of `macro`
  const char* sellWithSymbol;
  const char* buy;  // the files of `macrosenzasimbolo`
  const char* sell;
  LineOrder order;
};

// clang-format off
constexpr Platform kQuickTrade{"QuickTrade", "QuickTrade", "QTSB_S.mxe", "QTSS_S.mxe", "QTSB.mxe", "QTSS.mxe", LineOrder::Pairwise};
constexpr Platform kJtrader{"Jtrader", "Jtrader", "JTSB_S.mxe", "JTSS_S.mxe", "JTSB.mxe", "JTSS.mxe", LineOrder::SinglesFirst};
constexpr Platform kJtrainer{"Jtrainer", "Jtrainer", "JTNSB.mxe", "JTNSS.mxe", "JTNSB.mxe", "JTNSS.mxe", LineOrder::SinglesFirst};
constexpr Platform kSellaExtreme{"SellaExtreme", "Extreme", "EXSB_S.mxe", "EXSS_S.mxe", "EXSB.mxe", "EXSS.mxe", LineOrder::SinglesFirst};
constexpr Platform kRealTick{"RealTick", "realtick", "RTSB_S.mxe", "RTSS_S.mxe", "RTSB.mxe", "RTSS.mxe", LineOrder::SinglesFirst};
constexpr Platform kPowerDesk{"PowerDesk", "PowerDesk", "PDSB.mxe", "PDSS.mxe", "PDSB.mxe", "PDSS.mxe", LineOrder::SinglesFirst};
constexpr Platform kT3{"T3", "T3", "T3SB_S.mxe", "T3SS_S.mxe", "T3SB.mxe", "T3SS.mxe", LineOrder::SinglesFirst};
constexpr Platform kFXRefco{"FXRefco", "FXRefco", "FXR_SB.mxe", "FXR_SS.mxe", "FXR_SB.mxe", "FXR_SS.mxe", LineOrder::Pairwise};
// The plain GlobalFX row; most builders choose its files by the GlobalFX choice rule instead.
constexpr Platform kGlobalFX{"GlobalFX", "GFX", "GFX_SB.mxe", "GFX_SS.mxe", "GFX_SB.mxe", "GFX_SS.mxe", LineOrder::Pairwise};
constexpr Platform kStrategyRunner{"Strategy Runner", "SRUNNER", "SRSB_S.mxe", "SRSS_S.mxe", "SRSB_S.mxe", "SRSS_S.mxe", LineOrder::Pairwise};
constexpr Platform kTolGeneric{"Tol_Generic", "tol_generic", "GT_SB.mxe", "GT_SS.mxe", "GT_SB.mxe", "GT_SS.mxe", LineOrder::Pairwise};
// clang-format on

// The platforms of each builder, tested in this order.
constexpr const Platform* kUpToT3[] = {&kQuickTrade, &kJtrader,   &kJtrainer, &kSellaExtreme,
                                       &kRealTick,   &kPowerDesk, &kT3};
constexpr const Platform* kTenPlatforms[] = {
    &kQuickTrade, &kJtrader, &kJtrainer, &kSellaExtreme, &kRealTick,
    &kPowerDesk,  &kT3,      &kFXRefco,  &kGlobalFX,     &kStrategyRunner};
constexpr const Platform* kMetaStockPlatforms[] = {
    &kQuickTrade, &kJtrader, &kJtrainer, &kSellaExtreme,   &kRealTick,  &kPowerDesk,
    &kT3,         &kFXRefco, &kGlobalFX, &kStrategyRunner, &kTolGeneric};

// The GlobalFX choice rule: four tests on the flags, each on its own, a later match overwriting
// an earlier one; a flag of -1 here is not tested.
struct GlobalFxTest {
  int chiudi;
  int inverti;
  int apri;
  const char* buy;
  const char* sell;
  bool closeAndOpen;  // its quantity is the builder's close-and-open quantity
};

constexpr GlobalFxTest kGlobalFxTests[] = {
    {0, 0, 0, "GFX_SB.mxe", "GFX_SS.mxe", false},
    {1, -1, -1, "GFX_C.mxe", "GFX_C.mxe", false},
    {-1, 1, -1, "GFX_I.mxe", "GFX_I.mxe", false},
    {0, 0, 1, "GFX_CB.mxe", "GFX_CS.mxe", true},
};

enum class SymbolPart { AllButFXRefco, GlobalFXAndStrategyRunner, None };
enum class QuantityFrom { Contratti, Posizione };

// What sets one builder of a window apart; the defaults are the `macro` of the TradeStation
// windows.
struct BuilderProfile {
  std::span<const Platform* const> platforms = kTenPlatforms;
  // The `macro` files of the table, else the `macrosenzasimbolo` ones.
  bool withSymbolFiles = true;
  // A platform that takes the `macrosenzasimbolo` files all the same.
  const Platform* plainFilesFor = nullptr;
  SymbolPart symbol = SymbolPart::AllButFXRefco;
  // False: the window holds `Buy` and `Sell` only.
  bool doubledLines = true;
  // False: GlobalFX is a plain row of the table, whatever the flags.
  bool globalFxChoiceRule = true;
  // The quantity of the choice rule's close-and-open lines.
  QuantityFrom closeAndOpen = QuantityFrom::Posizione;
  // The files of the doubled Strategy Runner lines; null: the row's own files.
  const char* srDoubledBuy = nullptr;
  const char* srDoubledSell = nullptr;
};

constexpr BuilderProfile kReceiverMacro{.srDoubledBuy = "SR_R_S.mxe",
                                        .srDoubledSell = "SR_R_S.mxe"};
constexpr BuilderProfile kReceiverSenza{.withSymbolFiles = false,
                                        .symbol = SymbolPart::GlobalFXAndStrategyRunner,
                                        .closeAndOpen = QuantityFrom::Contratti,
                                        .srDoubledBuy = "SRR_S.mxe",
                                        .srDoubledSell = "SR_R_S.mxe"};
// The TradeStation windows. Their `macro` has the receivers' Jtrader row too: the windows drive
// JTrader directly and never start it.
constexpr BuilderProfile kTradeStationMacro{};
constexpr BuilderProfile kTradeStationSenza{.withSymbolFiles = false,
                                            .symbol = SymbolPart::GlobalFXAndStrategyRunner};
constexpr BuilderProfile kLauncherMacro{
    .withSymbolFiles = false, .symbol = SymbolPart::None, .globalFxChoiceRule = false};
constexpr BuilderProfile kInvioMacro{.platforms = kUpToT3};
constexpr BuilderProfile kInvioSenza{.platforms = kUpToT3,
                                     .withSymbolFiles = false,
                                     .symbol = SymbolPart::GlobalFXAndStrategyRunner};
constexpr BuilderProfile kMetaStockMacro{
    .platforms = kMetaStockPlatforms, .doubledLines = false, .globalFxChoiceRule = false};
// The Excel server's QuickTrade and Jtrader rows are the receivers' ones.
constexpr BuilderProfile kExcelMacro{.plainFilesFor = &kSellaExtreme};

struct WindowProfile {
  const BuilderProfile* macro;
  const BuilderProfile* senza = nullptr;  // the window has no `macrosenzasimbolo`
  const char* percorso = "c:\\Vendolin\\";
  bool writesPercorso = false;  // the builder sets `percorso` itself at every call
  bool skipsFailures = false;   // a failing statement is skipped; else it ends the builder
  bool beeps = false;           // every call ends with the system beep
};

const WindowProfile& profileOf(MacroVariant variant) {
  static constexpr WindowProfile kWeb{.macro = &kReceiverMacro, .senza = &kReceiverSenza};
  static constexpr WindowProfile kTSClient{
      .macro = &kReceiverMacro, .senza = &kReceiverSenza, .skipsFailures = true};
  static constexpr WindowProfile kTradeStation{.macro = &kTradeStationMacro,
                                               .senza = &kTradeStationSenza};
  static constexpr WindowProfile kClient{.macro = &kLauncherMacro,
                                         .percorso = "c:\\vendolin_keria\\"};
  static constexpr WindowProfile kInvio{.macro = &kInvioMacro, .senza = &kInvioSenza};
  static constexpr WindowProfile kMetaStock{.macro = &kMetaStockMacro, .writesPercorso = true};
  static constexpr WindowProfile kExcel{
      .macro = &kExcelMacro, .percorso = "c:\\vendolin\\", .beeps = true};
  switch (variant) {
    case MacroVariant::Web:
      return kWeb;
    case MacroVariant::TSClient:
      return kTSClient;
    case MacroVariant::Vendolin3:
    case MacroVariant::TSServer:
      return kTradeStation;
    case MacroVariant::Client:
      return kClient;
    case MacroVariant::Invio:
      return kInvio;
    case MacroVariant::Form1:
    case MacroVariant::MSServer:
      return kMetaStock;
    case MacroVariant::Excel:
      return kExcel;
  }
  return kWeb;
}

const BuilderProfile* builderOf(const WindowProfile& window, MacroBuilder builder) {
  return builder == MacroBuilder::Macro ? window.macro : window.senza;
}

// A symbol may hold anything that cannot add a switch to the line or break it: no double
// quote, no control character and no blank followed by a slash ("EUR/USD" is a symbol,
// "ES /EN" would be a switch of the player).
bool isFitSymbol(const QString& symbol) {
  for (const QChar c : symbol) {
    if (c == u'"' || c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
  }
  return !symbol.contains(QLatin1String(" /"));
}

QString quantityProblem(const MacroQuantity& quantity) {
  if (!quantity.isSet()) return QStringLiteral("Quantità non impostata");
  return QStringLiteral("Quantità non valida: \"%1\"").arg(quantity.lineText());
}

// One assignment of a line: which macro and which quantity.
struct Assignment {
  MacroLine line;
  const char* folder;
  const char* file;
  QuantityFrom from;
  bool doubled;
  bool symbol;
};

// Runs the assignments of one build in order, by the window's failure policy.
class LineWriter {
 public:
  LineWriter(const WindowProfile& window, MacroValues& values, MacroBuild& build)
      : window_(window), values_(values), build_(build) {}

  // False when the assignment failed and ended the builder.
  bool assign(const Assignment& a) {
    const MacroQuantity& q =
        a.from == QuantityFrom::Posizione ? values_.posizione : values_.contratti;
    MacroBuild::Line& out = build_[a.line];
    QString quantity;
    if (a.doubled) {
      const std::optional<double> twice = q.doubled();
      if (!twice) {
        // The line keeps its earlier text; it is not for these values.
        out = {MacroBuild::State::NotSet, QString(), quantityProblem(q)};
        if (window_.skipsFailures) return true;
        build_.stopped = true;
        failure_ = out.problem;
        return false;
      }
      quantity = numberText(*twice);
    } else {
      quantity = q.lineText();
    }
    QString text = macroPlayer(values_.percorso) + QLatin1String(" /MXE") + values_.percorso +
                   QLatin1String(a.folder) + u'\\' + QLatin1String(a.file) +
                   QLatin1String(" /EN /VN2:") + quantity + QLatin1String(" /VT2:vendolinc");
    if (a.symbol) text += QLatin1String(" /VT3:") + values_.simbolotoll;
    values_.line(a.line) = text;

    QString problem;
    if (!q.isWholeNumber()) {
      problem = quantityProblem(q);
    } else if (a.symbol && !isFitSymbol(values_.simbolotoll)) {
      problem = QStringLiteral("Simbolo non valido: \"%1\"").arg(values_.simbolotoll);
    }
    out = {problem.isEmpty() ? MacroBuild::State::Ready : MacroBuild::State::Refused,
           std::move(text), problem};
    return true;
  }

  // The lines this build did not set say why there is no line for them.
  void explainUnsetLines() {
    for (MacroLine line : {MacroLine::Buy, MacroLine::Sell, MacroLine::DBuy, MacroLine::DSell}) {
      MacroBuild::Line& out = build_[line];
      if (out.state != MacroBuild::State::NotSet || !out.problem.isEmpty()) continue;
      if (build_.stopped) {
        out.problem = failure_;
      } else if (!build_.matched) {
        out.problem = QStringLiteral("Nessuna macro per la piattaforma \"%1\"").arg(values_.tol);
      } else {
        out.problem = QStringLiteral("Nessuna macro %1 per la piattaforma \"%2\"")
                          .arg(macroLineName(line), values_.tol);
      }
    }
  }

 private:
  const WindowProfile& window_;
  MacroValues& values_;
  MacroBuild& build_;
  QString failure_;
};

bool symbolPartFor(const BuilderProfile& profile, const Platform& platform) {
  switch (profile.symbol) {
    case SymbolPart::AllButFXRefco:
      return &platform != &kFXRefco;
    case SymbolPart::GlobalFXAndStrategyRunner:
      return &platform == &kGlobalFX || &platform == &kStrategyRunner;
    case SymbolPart::None:
      return false;
  }
  return false;
}

// The lines of a plain row, in the row's order.
bool writeRow(LineWriter& writer, const BuilderProfile& profile, const Platform& platform) {
  const bool withSymbolFiles = profile.withSymbolFiles && &platform != profile.plainFilesFor;
  const char* buy = withSymbolFiles ? platform.buyWithSymbol : platform.buy;
  const char* sell = withSymbolFiles ? platform.sellWithSymbol : platform.sell;
  const bool specialDoubles = &platform == &kStrategyRunner && profile.srDoubledBuy != nullptr;
  const char* doubledBuy = specialDoubles ? profile.srDoubledBuy : buy;
  const char* doubledSell = specialDoubles ? profile.srDoubledSell : sell;
  const bool symbol = symbolPartFor(profile, platform);
  const auto single = [&](MacroLine line, const char* file) {
    return Assignment{line, platform.folder, file, QuantityFrom::Contratti, false, symbol};
  };
  const auto twice = [&](MacroLine line, const char* file) {
    return Assignment{line, platform.folder, file, QuantityFrom::Contratti, true, symbol};
  };

  if (!profile.doubledLines) {
    return writer.assign(single(MacroLine::Buy, buy)) &&
           writer.assign(single(MacroLine::Sell, sell));
  }
  if (platform.order == LineOrder::Pairwise) {
    return writer.assign(single(MacroLine::Buy, buy)) &&
           writer.assign(twice(MacroLine::DBuy, doubledBuy)) &&
           writer.assign(single(MacroLine::Sell, sell)) &&
           writer.assign(twice(MacroLine::DSell, doubledSell));
  }
  return writer.assign(single(MacroLine::Buy, buy)) &&
         writer.assign(single(MacroLine::Sell, sell)) &&
         writer.assign(twice(MacroLine::DBuy, doubledBuy)) &&
         writer.assign(twice(MacroLine::DSell, doubledSell));
}

bool flagMatches(int wanted, int value) { return wanted < 0 || wanted == value; }

// The GlobalFX choice rule: `Buy` and `Sell` of every test the flags match, in turn.
bool writeGlobalFx(LineWriter& writer, const BuilderProfile& profile, const MacroValues& values) {
  const bool symbol = symbolPartFor(profile, kGlobalFX);
  for (const GlobalFxTest& test : kGlobalFxTests) {
    if (!flagMatches(test.chiudi, values.chiudi) || !flagMatches(test.inverti, values.inverti) ||
        !flagMatches(test.apri, values.apri))
      continue;
    const QuantityFrom from = test.closeAndOpen ? profile.closeAndOpen : QuantityFrom::Contratti;
    if (!writer.assign({MacroLine::Buy, kGlobalFX.folder, test.buy, from, false, symbol}) ||
        !writer.assign({MacroLine::Sell, kGlobalFX.folder, test.sell, from, false, symbol}))
      return false;
  }
  return true;
}

}  // namespace

QString macroLineName(MacroLine line) {
  static constexpr const char* kNames[] = {"Buy", "Sell", "DBuy", "DSell"};
  return QString::fromLatin1(kNames[static_cast<int>(line)]);
}

MacroQuantity MacroQuantity::fromText(QString text) {
  MacroQuantity q;
  q.kind_ = Kind::Text;
  q.text_ = std::move(text);
  return q;
}

QString MacroQuantity::lineText() const {
  switch (kind_) {
    case Kind::Unset:
      return {};
    case Kind::Number:
      return numberText(number_);
    case Kind::Text:
      return text_;
  }
  return {};
}

std::optional<double> MacroQuantity::number() const {
  switch (kind_) {
    case Kind::Unset:
      return 0.0;
    case Kind::Number:
      return number_;
    case Kind::Text:
      return localeValue(text_);
  }
  return std::nullopt;
}

std::optional<double> MacroQuantity::doubled() const {
  const std::optional<double> v = number();
  if (!v) return std::nullopt;
  return 2 * *v;
}

bool MacroQuantity::isWholeNumber() const {
  switch (kind_) {
    case Kind::Unset:
      return false;
    case Kind::Number:
      // Beyond 15 digits the number would be written in exponent form.
      return std::isfinite(number_) && number_ == std::trunc(number_) && std::abs(number_) < 1e15;
    case Kind::Text: {
      const QStringView digits = QStringView(text_).mid(text_.startsWith(u'-') ? 1 : 0);
      if (digits.isEmpty() || digits.size() > 15) return false;
      for (const QChar c : digits) {
        if (c < u'0' || c > u'9') return false;
      }
      return true;
    }
  }
  return false;
}

namespace {
constexpr QString MacroValues::*kLineMembers[] = {&MacroValues::Buy, &MacroValues::Sell,
                                                  &MacroValues::DBuy, &MacroValues::DSell};
}  // namespace

QString& MacroValues::line(MacroLine which) { return this->*kLineMembers[static_cast<int>(which)]; }

const QString& MacroValues::line(MacroLine which) const {
  return this->*kLineMembers[static_cast<int>(which)];
}

QString macroFolder(MacroVariant variant) {
  return QString::fromLatin1(profileOf(variant).percorso);
}

bool hasBuilder(MacroVariant variant, MacroBuilder builder) {
  return builderOf(profileOf(variant), builder) != nullptr;
}

MacroBuild buildMacroLines(MacroVariant variant, MacroBuilder builder, MacroValues& values) {
  const WindowProfile& window = profileOf(variant);
  MacroBuild build;
  LineWriter writer(window, values, build);
  if (window.writesPercorso) values.percorso = QString::fromLatin1(window.percorso);

  if (const BuilderProfile* profile = builderOf(window, builder)) {
    for (const Platform* platform : profile->platforms) {
      if (values.tol != QLatin1String(platform->tol)) continue;
      build.matched = true;
      if (platform == &kGlobalFX && profile->globalFxChoiceRule)
        writeGlobalFx(writer, *profile, values);
      else
        writeRow(writer, *profile, *platform);
      break;  // the platform names differ: no later row can match
    }
  }
  writer.explainUnsetLines();
  build.beep = window.beeps && !build.stopped;
  return build;
}

const QStringList& tradingPlatforms() {
  static const QStringList platforms = {
      QStringLiteral("FXRefco"),         QStringLiteral("GlobalFX"),
      QStringLiteral("Jtrader"),         QStringLiteral("Jtrainer"),
      QStringLiteral("QuickTrade"),      QStringLiteral("RealTick"),
      QStringLiteral("PowerDesk"),       QStringLiteral("SellaExtreme"),
      QStringLiteral("Strategy Runner"), QStringLiteral("T3"),
      QStringLiteral("Visualtrader"),    QStringLiteral("Tol_Generic")};
  return platforms;
}

QString macroPlayer(const QString& percorso) { return percorso + QLatin1String("Meproc.exe"); }

MacroStart startMacroLine(Shell& shell, const MacroBuild& build, MacroLine line) {
  const MacroBuild::Line& built = build[line];
  if (built.state != MacroBuild::State::Ready) return {false, built.problem};
  if (!shell.start(built.text, WindowStyle::MinimizedFocus))
    return {false, QStringLiteral("Impossibile avviare la macro: %1").arg(built.text)};
  // The macro player starts while the window waits to draw the order's line.
  ui::holdRepaints(kStartingPlayerMs);
  return {true, {}};
}

std::optional<MacroStart> startMacroInTurn(Services& services, const MacroBuild& build,
                                           MacroLine line, MacroStarted later) {
  struct Start {
    MacroStart outcome;
    bool queued = false;
  };
  const auto start = std::make_shared<Start>();
  const std::optional<DriverOutcome> ran = DriverQueue::of(services).run(
      OrderInputs(),
      [&shell = *services.shell, build, line, start](DriverContext& c) {
        start->outcome = startMacroLine(shell, build, line);
        if (!start->outcome.started) c.refuse(start->outcome.problem);
        return start->outcome.started;
      },
      [start, later = std::move(later)](const DriverOutcome&) {
        if (start->queued && later) later(start->outcome);
      },
      // The start takes no time and is the window's own (its process is watched from here).
      DriverQueue::Place::Window);
  if (ran) return start->outcome;
  start->queued = true;
  return std::nullopt;
}

}  // namespace vendolin
