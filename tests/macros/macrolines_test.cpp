#include "macros/macrolines.h"

#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <gtest/gtest.h>

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/drivepaths.h"
#include "common/settings.h"
#include "platform/shell.h"
#include "support/eventwait.h"
#include "support/fakeservices.h"
#include "support/tempdir.h"

namespace vendolin {
namespace {

using Line = MacroLine;
using State = MacroBuild::State;
constexpr MacroBuilder kMacro = MacroBuilder::Macro;
constexpr MacroBuilder kSenza = MacroBuilder::SenzaSimbolo;

MacroQuantity text(const char* quantity) {
  return MacroQuantity::fromText(QString::fromUtf8(quantity));
}

const char* variantName(MacroVariant v) {
  static constexpr const char* kNames[] = {"Web",   "TSClient", "Vendolin3", "TSServer", "Client",
                                           "Invio", "Form1",    "MSServer",  "Excel"};
  return kNames[static_cast<int>(v)];
}

constexpr Line kLines[] = {Line::Buy, Line::Sell, Line::DBuy, Line::DSell};

// Test names: letters and digits of the case's words, joined by "_".
std::string token(const char* word) {
  std::string out;
  for (const char* p = word; *p != 0; ++p) {
    if ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9')) out += *p;
  }
  return out.empty() ? "none" : out;
}

std::string caseName(MacroVariant variant, MacroBuilder builder, const char* tol, size_t index) {
  return std::string(variantName(variant)) + (builder == kMacro ? "_macro_" : "_senza_") +
         token(tol) + "_" + std::to_string(index);
}

// The values a window holds before a call: its folder, and lines left by an earlier call.
MacroValues windowValues(MacroVariant variant) {
  MacroValues v;
  v.percorso = macroFolder(variant);
  for (Line line : kLines) v.line(line) = QStringLiteral("earlier ") + macroLineName(line);
  return v;
}

// TSClient's values for one RealTick contract of "F2".
MacroValues realTickValues() {
  MacroValues v = windowValues(MacroVariant::TSClient);
  v.tol = QStringLiteral("RealTick");
  v.contratti = 1;
  v.simbolotoll = QStringLiteral("F2");
  return v;
}

// ---------------------------------------------------------------------------------------------
// Example lines, byte for byte, one table per variant.

struct ExampleLine {
  MacroBuilder builder;
  const char* tol;
  MacroQuantity contratti;
  const char* simbolotoll;
  Line line;
  const char* expected;
  MacroQuantity posizione = {};
  int chiudi = 0;
  int inverti = 0;
  int apri = 0;
  bool ready = true;
};

class ExampleLineTest : public ::testing::TestWithParam<std::tuple<MacroVariant, ExampleLine>> {};

std::string exampleName(const ::testing::TestParamInfo<ExampleLineTest::ParamType>& info) {
  const auto& [variant, c] = info.param;
  return caseName(variant, c.builder, c.tol, info.index) + "_" +
         macroLineName(c.line).toStdString();
}

TEST_P(ExampleLineTest, BuildsTheLineByteForByte) {
  const auto& [variant, c] = GetParam();
  MacroValues v = windowValues(variant);
  v.tol = QString::fromUtf8(c.tol);
  v.contratti = c.contratti;
  v.posizione = c.posizione;
  v.simbolotoll = QString::fromUtf8(c.simbolotoll);
  v.chiudi = c.chiudi;
  v.inverti = c.inverti;
  v.apri = c.apri;
  const MacroBuild build = buildMacroLines(variant, c.builder, v);
  const QString expected = QString::fromUtf8(c.expected);
  EXPECT_EQ(v.line(c.line), expected) << variantName(variant);
  EXPECT_EQ(build[c.line].text, expected);
  EXPECT_EQ(build.ready(c.line), c.ready) << build[c.line].problem.toStdString();
}

// clang-format off
const ExampleLine kReceiverLines[] = {
    {kMacro, "QuickTrade", 2, "F2", Line::Buy,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\QuickTrade\QTSB_S.mxe /EN /VN2:2 /VT2:vendolinc /VT3:F2)"},
    {kMacro, "QuickTrade", 2, "F2", Line::DBuy,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\QuickTrade\QTSB_S.mxe /EN /VN2:4 /VT2:vendolinc /VT3:F2)"},
    {kMacro, "QuickTrade", 2, "F2", Line::DSell,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\QuickTrade\QTSS_S.mxe /EN /VN2:4 /VT2:vendolinc /VT3:F2)"},
    {kSenza, "QuickTrade", 2, "F2", Line::Sell,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\QuickTrade\QTSS.mxe /EN /VN2:2 /VT2:vendolinc)"},
    {kMacro, "FXRefco", 1, "F2", Line::Sell,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\FXRefco\FXR_SS.mxe /EN /VN2:1 /VT2:vendolinc)"},
    {kSenza, "FXRefco", 1, "F2", Line::Sell,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\FXRefco\FXR_SS.mxe /EN /VN2:1 /VT2:vendolinc)"},
    {kSenza, "GlobalFX", 3, "", Line::Sell,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\GFX\GFX_CS.mxe /EN /VN2:3 /VT2:vendolinc /VT3:)", -2, 0, 0, 1},
    {kMacro, "GlobalFX", 3, "F2", Line::Buy,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\GFX\GFX_CB.mxe /EN /VN2:-2 /VT2:vendolinc /VT3:F2)", -2, 0, 0, 1},
    {kMacro, "GlobalFX", 3, "F2", Line::Sell,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\GFX\GFX_CS.mxe /EN /VN2:-2 /VT2:vendolinc /VT3:F2)", -2, 0, 0, 1},
    {kSenza, "GlobalFX", 3, "", Line::Buy,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\GFX\GFX_SB.mxe /EN /VN2:3 /VT2:vendolinc /VT3:)"},
    {kMacro, "Strategy Runner", 1, "F2", Line::DBuy,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\SRUNNER\SR_R_S.mxe /EN /VN2:2 /VT2:vendolinc /VT3:F2)"},
    {kMacro, "Strategy Runner", 1, "F2", Line::DSell,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\SRUNNER\SR_R_S.mxe /EN /VN2:2 /VT2:vendolinc /VT3:F2)"},
    {kSenza, "Strategy Runner", 1, "", Line::DBuy,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\SRUNNER\SRR_S.mxe /EN /VN2:2 /VT2:vendolinc /VT3:)"},
    {kSenza, "Strategy Runner", 1, "", Line::DSell,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\SRUNNER\SR_R_S.mxe /EN /VN2:2 /VT2:vendolinc /VT3:)"},
    // An unset quantity writes nothing in the single lines and 0 in the doubled ones; such a
    // line is never started.
    {kMacro, "RealTick", {}, "F2", Line::Buy,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\realtick\RTSB_S.mxe /EN /VN2: /VT2:vendolinc /VT3:F2)", {}, 0, 0, 0, false},
    {kMacro, "RealTick", {}, "F2", Line::DSell,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\realtick\RTSS_S.mxe /EN /VN2:0 /VT2:vendolinc /VT3:F2)", {}, 0, 0, 0, false},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Receivers, ExampleLineTest,
                         ::testing::Combine(::testing::Values(MacroVariant::Web,
                                                              MacroVariant::TSClient),
                                            ::testing::ValuesIn(kReceiverLines)),
                         exampleName);

// clang-format off
const ExampleLine kTradeStationLines[] = {
    {kSenza, "GlobalFX", 3, "F2", Line::Buy,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\GFX\GFX_CB.mxe /EN /VN2:-2 /VT2:vendolinc /VT3:F2)", -2, 0, 0, 1},
    {kMacro, "Strategy Runner", 1, "F2", Line::DSell,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\SRUNNER\SRSS_S.mxe /EN /VN2:2 /VT2:vendolinc /VT3:F2)"},
    {kSenza, "Strategy Runner", 1, "F2", Line::DBuy,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\SRUNNER\SRSB_S.mxe /EN /VN2:2 /VT2:vendolinc /VT3:F2)"},
    {kSenza, "Jtrader", 2, "", Line::Buy,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\Jtrader\JTSB.mxe /EN /VN2:2 /VT2:vendolinc)"},
    {kSenza, "GlobalFX", 1, "", Line::Sell,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\GFX\GFX_SS.mxe /EN /VN2:1 /VT2:vendolinc /VT3:)"},
    // The hidden "S" button sells with the quantity -1.
    {kMacro, "RealTick", -1, "F2", Line::Sell,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\realtick\RTSS_S.mxe /EN /VN2:-1 /VT2:vendolinc /VT3:F2)"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(TradeStation, ExampleLineTest,
                         ::testing::Combine(::testing::Values(MacroVariant::Vendolin3,
                                                              MacroVariant::TSServer),
                                            ::testing::ValuesIn(kTradeStationLines)),
                         exampleName);

// clang-format off
const ExampleLine kLauncherLines[] = {
    {kMacro, "QuickTrade", 1, "F2", Line::Buy,
     R"(c:\vendolin_keria\Meproc.exe /MXEc:\vendolin_keria\QuickTrade\QTSB.mxe /EN /VN2:1 /VT2:vendolinc)"},
    {kMacro, "GlobalFX", 1, "F2", Line::DBuy,
     R"(c:\vendolin_keria\Meproc.exe /MXEc:\vendolin_keria\GFX\GFX_SB.mxe /EN /VN2:2 /VT2:vendolinc)", -2, 1, 0, 0},
    {kMacro, "Strategy Runner", 1, "F2", Line::Sell,
     R"(c:\vendolin_keria\Meproc.exe /MXEc:\vendolin_keria\SRUNNER\SRSS_S.mxe /EN /VN2:1 /VT2:vendolinc)"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Launcher, ExampleLineTest,
                         ::testing::Combine(::testing::Values(MacroVariant::Client),
                                            ::testing::ValuesIn(kLauncherLines)),
                         exampleName);

// clang-format off
const ExampleLine kInvioLines[] = {
    {kMacro, "Jtrader", 1, "F3", Line::Buy,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\Jtrader\JTSB_S.mxe /EN /VN2:1 /VT2:vendolinc /VT3:F3)"},
    {kMacro, "Jtrader", 1, "F3", Line::DBuy,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\Jtrader\JTSB_S.mxe /EN /VN2:2 /VT2:vendolinc /VT3:F3)"},
    {kSenza, "Jtrader", text("3"), "", Line::DSell,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\Jtrader\JTSS.mxe /EN /VN2:6 /VT2:vendolinc)"},
    {kMacro, "Jtrader", 1, "F2", Line::Buy,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\Jtrader\JTSB_S.mxe /EN /VN2:1 /VT2:vendolinc /VT3:F2)"},
    {kSenza, "Jtrader", 1, "", Line::Buy,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\Jtrader\JTSB.mxe /EN /VN2:1 /VT2:vendolinc)"},
    {kMacro, "Jtrader", text(""), "F3", Line::Sell,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\Jtrader\JTSS_S.mxe /EN /VN2: /VT2:vendolinc /VT3:F3)", {}, 0, 0, 0, false},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Invio, ExampleLineTest,
                         ::testing::Combine(::testing::Values(MacroVariant::Invio),
                                            ::testing::ValuesIn(kInvioLines)),
                         exampleName);

// clang-format off
const ExampleLine kMetaStockLines[] = {
    {kMacro, "Tol_Generic", 2, "F2", Line::Sell,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\tol_generic\GT_SS.mxe /EN /VN2:2 /VT2:vendolinc /VT3:F2)"},
    {kMacro, "GlobalFX", {}, "", Line::Buy,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\GFX\GFX_SB.mxe /EN /VN2: /VT2:vendolinc /VT3:)", {}, 0, 0, 0, false},
    // GlobalFX reads no flags here.
    {kMacro, "GlobalFX", 2, "F2", Line::Sell,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\GFX\GFX_SS.mxe /EN /VN2:2 /VT2:vendolinc /VT3:F2)", -2, 1, 1, 1},
    {kMacro, "FXRefco", 2, "F2", Line::Buy,
     R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\FXRefco\FXR_SB.mxe /EN /VN2:2 /VT2:vendolinc)"},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(MetaStock, ExampleLineTest,
                         ::testing::Combine(::testing::Values(MacroVariant::Form1,
                                                              MacroVariant::MSServer),
                                            ::testing::ValuesIn(kMetaStockLines)),
                         exampleName);

// clang-format off
const ExampleLine kExcelLines[] = {
    {kMacro, "SellaExtreme", 1, "F2", Line::Buy,
     R"(c:\vendolin\Meproc.exe /MXEc:\vendolin\Extreme\EXSB.mxe /EN /VN2:1 /VT2:vendolinc /VT3:F2)"},
    {kMacro, "Strategy Runner", 1, "F2", Line::DBuy,
     R"(c:\vendolin\Meproc.exe /MXEc:\vendolin\SRUNNER\SRSB_S.mxe /EN /VN2:2 /VT2:vendolinc /VT3:F2)"},
    {kMacro, "Strategy Runner", 1, "F2", Line::DSell,
     R"(c:\vendolin\Meproc.exe /MXEc:\vendolin\SRUNNER\SRSS_S.mxe /EN /VN2:2 /VT2:vendolinc /VT3:F2)"},
    {kMacro, "GlobalFX", 3, "F2", Line::Sell,
     R"(c:\vendolin\Meproc.exe /MXEc:\vendolin\GFX\GFX_CS.mxe /EN /VN2:-2 /VT2:vendolinc /VT3:F2)", -2, 0, 0, 1},
};
// clang-format on
INSTANTIATE_TEST_SUITE_P(Excel, ExampleLineTest,
                         ::testing::Combine(::testing::Values(MacroVariant::Excel),
                                            ::testing::ValuesIn(kExcelLines)),
                         exampleName);

// ---------------------------------------------------------------------------------------------
// The rows of every variant: which macro each line gets, for `contratti` 1 and the symbol F2
// with no flag set. A null file is a line the row does not set; the MetaStock windows hold no
// doubled line at all.

struct RowCase {
  const char* tol;
  const char* buy;
  const char* sell;
  const char* dbuy;
  const char* dsell;
  bool symbol;
};

constexpr const char* kNoRow = nullptr;
// A name the builder has no row for.
constexpr RowCase noRow(const char* tol) { return {tol, kNoRow, kNoRow, kNoRow, kNoRow, false}; }

class RowTest : public ::testing::TestWithParam<std::tuple<MacroVariant, MacroBuilder, RowCase>> {};

std::string rowName(const ::testing::TestParamInfo<RowTest::ParamType>& info) {
  const auto& [variant, builder, c] = info.param;
  return caseName(variant, builder, c.tol, info.index);
}

TEST_P(RowTest, SetsTheRowsMacros) {
  const auto& [variant, builder, c] = GetParam();
  MacroValues v = windowValues(variant);
  const MacroValues before = v;
  v.tol = QString::fromUtf8(c.tol);
  v.contratti = 1;
  v.posizione = -2;
  v.simbolotoll = QStringLiteral("F2");
  const MacroBuild build = buildMacroLines(variant, builder, v);

  const bool holdsDoubles = variant != MacroVariant::Form1 && variant != MacroVariant::MSServer;
  const char* files[] = {c.buy, c.sell, holdsDoubles ? c.dbuy : kNoRow,
                         holdsDoubles ? c.dsell : kNoRow};
  const QString folder = macroFolder(variant);
  for (int i = 0; i < 4; ++i) {
    const Line line = kLines[i];
    if (files[i] == nullptr) {
      EXPECT_EQ(v.line(line), before.line(line));
      EXPECT_EQ(build[line].state, State::NotSet);
      EXPECT_FALSE(build[line].problem.isEmpty());
      continue;
    }
    const bool doubled = line == Line::DBuy || line == Line::DSell;
    const QString expected = QStringLiteral("%1Meproc.exe /MXE%1%2 /EN /VN2:%3 /VT2:vendolinc%4")
                                 .arg(folder, QString::fromUtf8(files[i]),
                                      doubled ? QStringLiteral("2") : QStringLiteral("1"),
                                      c.symbol ? QStringLiteral(" /VT3:F2") : QString());
    EXPECT_EQ(v.line(line), expected);
    EXPECT_TRUE(build.ready(line));
  }
  EXPECT_EQ(build.matched, c.buy != nullptr);
}

std::vector<RowCase> without(std::span<const RowCase> rows, const char* tol) {
  std::vector<RowCase> out;
  for (const RowCase& r : rows) {
    if (std::string_view(r.tol) != tol) out.push_back(r);
  }
  return out;
}

// clang-format off
// The `macro` rows that most windows share.
const RowCase kMacroRows[] = {
    {"QuickTrade", R"(QuickTrade\QTSB_S.mxe)", R"(QuickTrade\QTSS_S.mxe)", R"(QuickTrade\QTSB_S.mxe)", R"(QuickTrade\QTSS_S.mxe)", true},
    {"Jtrader", R"(Jtrader\JTSB_S.mxe)", R"(Jtrader\JTSS_S.mxe)", R"(Jtrader\JTSB_S.mxe)", R"(Jtrader\JTSS_S.mxe)", true},
    {"Jtrainer", R"(Jtrainer\JTNSB.mxe)", R"(Jtrainer\JTNSS.mxe)", R"(Jtrainer\JTNSB.mxe)", R"(Jtrainer\JTNSS.mxe)", true},
    {"SellaExtreme", R"(Extreme\EXSB_S.mxe)", R"(Extreme\EXSS_S.mxe)", R"(Extreme\EXSB_S.mxe)", R"(Extreme\EXSS_S.mxe)", true},
    {"RealTick", R"(realtick\RTSB_S.mxe)", R"(realtick\RTSS_S.mxe)", R"(realtick\RTSB_S.mxe)", R"(realtick\RTSS_S.mxe)", true},
    {"PowerDesk", R"(PowerDesk\PDSB.mxe)", R"(PowerDesk\PDSS.mxe)", R"(PowerDesk\PDSB.mxe)", R"(PowerDesk\PDSS.mxe)", true},
    {"T3", R"(T3\T3SB_S.mxe)", R"(T3\T3SS_S.mxe)", R"(T3\T3SB_S.mxe)", R"(T3\T3SS_S.mxe)", true},
    {"FXRefco", R"(FXRefco\FXR_SB.mxe)", R"(FXRefco\FXR_SS.mxe)", R"(FXRefco\FXR_SB.mxe)", R"(FXRefco\FXR_SS.mxe)", false},
};
// The `macrosenzasimbolo` rows of the same platforms; the launcher's `macro` has them too.
const RowCase kSenzaRows[] = {
    {"QuickTrade", R"(QuickTrade\QTSB.mxe)", R"(QuickTrade\QTSS.mxe)", R"(QuickTrade\QTSB.mxe)", R"(QuickTrade\QTSS.mxe)", false},
    {"Jtrader", R"(Jtrader\JTSB.mxe)", R"(Jtrader\JTSS.mxe)", R"(Jtrader\JTSB.mxe)", R"(Jtrader\JTSS.mxe)", false},
    {"Jtrainer", R"(Jtrainer\JTNSB.mxe)", R"(Jtrainer\JTNSS.mxe)", R"(Jtrainer\JTNSB.mxe)", R"(Jtrainer\JTNSS.mxe)", false},
    {"SellaExtreme", R"(Extreme\EXSB.mxe)", R"(Extreme\EXSS.mxe)", R"(Extreme\EXSB.mxe)", R"(Extreme\EXSS.mxe)", false},
    {"RealTick", R"(realtick\RTSB.mxe)", R"(realtick\RTSS.mxe)", R"(realtick\RTSB.mxe)", R"(realtick\RTSS.mxe)", false},
    {"PowerDesk", R"(PowerDesk\PDSB.mxe)", R"(PowerDesk\PDSS.mxe)", R"(PowerDesk\PDSB.mxe)", R"(PowerDesk\PDSS.mxe)", false},
    {"T3", R"(T3\T3SB.mxe)", R"(T3\T3SS.mxe)", R"(T3\T3SB.mxe)", R"(T3\T3SS.mxe)", false},
    {"FXRefco", R"(FXRefco\FXR_SB.mxe)", R"(FXRefco\FXR_SS.mxe)", R"(FXRefco\FXR_SB.mxe)", R"(FXRefco\FXR_SS.mxe)", false},
};

// What each window has beyond the shared rows.
const RowCase kReceiverMacroRows[] = {
    {"GlobalFX", R"(GFX\GFX_SB.mxe)", R"(GFX\GFX_SS.mxe)", kNoRow, kNoRow, true},
    {"Strategy Runner", R"(SRUNNER\SRSB_S.mxe)", R"(SRUNNER\SRSS_S.mxe)", R"(SRUNNER\SR_R_S.mxe)", R"(SRUNNER\SR_R_S.mxe)", true},
    noRow("Visualtrader"), noRow("Tol_Generic"), noRow("quicktrade"), noRow("QuickTrade "),
};
const RowCase kReceiverSenzaRows[] = {
    {"GlobalFX", R"(GFX\GFX_SB.mxe)", R"(GFX\GFX_SS.mxe)", kNoRow, kNoRow, true},
    {"Strategy Runner", R"(SRUNNER\SRSB_S.mxe)", R"(SRUNNER\SRSS_S.mxe)", R"(SRUNNER\SRR_S.mxe)", R"(SRUNNER\SR_R_S.mxe)", true},
    noRow("Visualtrader"), noRow(""),
};
const RowCase kTradeStationRows[] = {
    {"GlobalFX", R"(GFX\GFX_SB.mxe)", R"(GFX\GFX_SS.mxe)", kNoRow, kNoRow, true},
    {"Strategy Runner", R"(SRUNNER\SRSB_S.mxe)", R"(SRUNNER\SRSS_S.mxe)", R"(SRUNNER\SRSB_S.mxe)", R"(SRUNNER\SRSS_S.mxe)", true},
    noRow("Visualtrader"), noRow("Tol_Generic"),
};
const RowCase kLauncherRows[] = {
    {"GlobalFX", R"(GFX\GFX_SB.mxe)", R"(GFX\GFX_SS.mxe)", R"(GFX\GFX_SB.mxe)", R"(GFX\GFX_SS.mxe)", false},
    {"Strategy Runner", R"(SRUNNER\SRSB_S.mxe)", R"(SRUNNER\SRSS_S.mxe)", R"(SRUNNER\SRSB_S.mxe)", R"(SRUNNER\SRSS_S.mxe)", false},
    noRow("Visualtrader"), noRow(""),
};
const RowCase kInvioRows[] = {
    noRow("FXRefco"), noRow("GlobalFX"), noRow("Strategy Runner"), noRow("Tol_Generic"),
};
const RowCase kMetaStockRows[] = {
    {"GlobalFX", R"(GFX\GFX_SB.mxe)", R"(GFX\GFX_SS.mxe)", kNoRow, kNoRow, true},
    {"Strategy Runner", R"(SRUNNER\SRSB_S.mxe)", R"(SRUNNER\SRSS_S.mxe)", kNoRow, kNoRow, true},
    {"Tol_Generic", R"(tol_generic\GT_SB.mxe)", R"(tol_generic\GT_SS.mxe)", kNoRow, kNoRow, true},
    noRow("Visualtrader"), noRow(""),
};
const RowCase kExcelRows[] = {
    {"SellaExtreme", R"(Extreme\EXSB.mxe)", R"(Extreme\EXSS.mxe)", R"(Extreme\EXSB.mxe)", R"(Extreme\EXSS.mxe)", true},
    {"GlobalFX", R"(GFX\GFX_SB.mxe)", R"(GFX\GFX_SS.mxe)", kNoRow, kNoRow, true},
    {"Strategy Runner", R"(SRUNNER\SRSB_S.mxe)", R"(SRUNNER\SRSS_S.mxe)", R"(SRUNNER\SRSB_S.mxe)", R"(SRUNNER\SRSS_S.mxe)", true},
    noRow("Tol_Generic"), noRow("Visualtrader"),
};
// clang-format on

using ::testing::Combine;
using ::testing::Values;
using ::testing::ValuesIn;
constexpr MacroVariant kWeb = MacroVariant::Web, kTSClient = MacroVariant::TSClient,
                       kVendolin3 = MacroVariant::Vendolin3, kTSServer = MacroVariant::TSServer,
                       kClient = MacroVariant::Client, kInvio = MacroVariant::Invio,
                       kForm1 = MacroVariant::Form1, kMSServer = MacroVariant::MSServer,
                       kExcel = MacroVariant::Excel;

INSTANTIATE_TEST_SUITE_P(SharedMacro, RowTest,
                         Combine(Values(kWeb, kTSClient, kVendolin3, kTSServer, kForm1, kMSServer),
                                 Values(kMacro), ValuesIn(kMacroRows)),
                         rowName);
INSTANTIATE_TEST_SUITE_P(SharedSenza, RowTest,
                         Combine(Values(kWeb, kTSClient, kVendolin3, kTSServer), Values(kSenza),
                                 ValuesIn(kSenzaRows)),
                         rowName);
INSTANTIATE_TEST_SUITE_P(Receivers, RowTest,
                         Combine(Values(kWeb, kTSClient), Values(kMacro),
                                 ValuesIn(kReceiverMacroRows)),
                         rowName);
INSTANTIATE_TEST_SUITE_P(ReceiversSenza, RowTest,
                         Combine(Values(kWeb, kTSClient), Values(kSenza),
                                 ValuesIn(kReceiverSenzaRows)),
                         rowName);
INSTANTIATE_TEST_SUITE_P(TradeStation, RowTest,
                         Combine(Values(kVendolin3, kTSServer), Values(kMacro, kSenza),
                                 ValuesIn(kTradeStationRows)),
                         rowName);
INSTANTIATE_TEST_SUITE_P(Launcher, RowTest,
                         Combine(Values(kClient), Values(kMacro), ValuesIn(kSenzaRows)), rowName);
INSTANTIATE_TEST_SUITE_P(LauncherOwn, RowTest,
                         Combine(Values(kClient), Values(kMacro), ValuesIn(kLauncherRows)),
                         rowName);
INSTANTIATE_TEST_SUITE_P(Invio, RowTest,
                         Combine(Values(kInvio), Values(kMacro),
                                 ValuesIn(without(kMacroRows, "FXRefco"))),
                         rowName);
INSTANTIATE_TEST_SUITE_P(InvioSenza, RowTest,
                         Combine(Values(kInvio), Values(kSenza),
                                 ValuesIn(without(kSenzaRows, "FXRefco"))),
                         rowName);
INSTANTIATE_TEST_SUITE_P(InvioOwn, RowTest,
                         Combine(Values(kInvio), Values(kMacro, kSenza), ValuesIn(kInvioRows)),
                         rowName);
INSTANTIATE_TEST_SUITE_P(MetaStock, RowTest,
                         Combine(Values(kForm1, kMSServer), Values(kMacro),
                                 ValuesIn(kMetaStockRows)),
                         rowName);
INSTANTIATE_TEST_SUITE_P(Excel, RowTest,
                         Combine(Values(kExcel), Values(kMacro),
                                 ValuesIn(without(kMacroRows, "SellaExtreme"))),
                         rowName);
INSTANTIATE_TEST_SUITE_P(ExcelOwn, RowTest,
                         Combine(Values(kExcel), Values(kMacro), ValuesIn(kExcelRows)), rowName);

// ---------------------------------------------------------------------------------------------
// GlobalFX choice rule.

struct GlobalFxCase {
  int chiudi;
  int inverti;
  int apri;
  const char* buy;  // null: Buy and Sell keep their earlier text
  const char* sell;
};

class GlobalFxTest : public ::testing::TestWithParam<GlobalFxCase> {};

std::string flagsName(const ::testing::TestParamInfo<GlobalFxCase>& info) {
  const auto flag = [](int value) {
    return value < 0 ? "m" + std::to_string(-value) : std::to_string(value);
  };
  return "chiudi" + flag(info.param.chiudi) + "_inverti" + flag(info.param.inverti) + "_apri" +
         flag(info.param.apri);
}

TEST_P(GlobalFxTest, ReversalWinsOverCloseWinsOverCloseAndOpen) {
  const GlobalFxCase& c = GetParam();
  for (MacroBuilder builder : {kMacro, kSenza}) {
    MacroValues v = windowValues(MacroVariant::Web);
    const MacroValues before = v;
    v.tol = QStringLiteral("GlobalFX");
    v.contratti = 3;
    v.posizione = -2;
    v.chiudi = c.chiudi;
    v.inverti = c.inverti;
    v.apri = c.apri;
    const MacroBuild build = buildMacroLines(MacroVariant::Web, builder, v);
    EXPECT_TRUE(build.matched);
    if (c.buy == nullptr) {
      EXPECT_EQ(v.Buy, before.Buy);
      EXPECT_EQ(v.Sell, before.Sell);
      EXPECT_FALSE(build.ready(Line::Buy));
      EXPECT_FALSE(build.ready(Line::Sell));
    } else {
      EXPECT_TRUE(v.Buy.contains(QStringLiteral("\\GFX\\%1 /EN").arg(c.buy)))
          << v.Buy.toStdString();
      EXPECT_TRUE(v.Sell.contains(QStringLiteral("\\GFX\\%1 /EN").arg(c.sell)))
          << v.Sell.toStdString();
      EXPECT_TRUE(build.ready(Line::Buy));
      EXPECT_TRUE(build.ready(Line::Sell));
    }
    // The rule never sets the doubled lines.
    EXPECT_EQ(v.DBuy, before.DBuy);
    EXPECT_EQ(v.DSell, before.DSell);
    EXPECT_FALSE(build.ready(Line::DBuy));
  }
}

INSTANTIATE_TEST_SUITE_P(Flags, GlobalFxTest,
                         ::testing::Values(GlobalFxCase{0, 0, 0, "GFX_SB.mxe", "GFX_SS.mxe"},
                                           GlobalFxCase{1, 0, 0, "GFX_C.mxe", "GFX_C.mxe"},
                                           GlobalFxCase{0, 1, 0, "GFX_I.mxe", "GFX_I.mxe"},
                                           GlobalFxCase{0, 0, 1, "GFX_CB.mxe", "GFX_CS.mxe"},
                                           GlobalFxCase{0, 1, 1, "GFX_I.mxe", "GFX_I.mxe"},
                                           GlobalFxCase{1, 1, 0, "GFX_I.mxe", "GFX_I.mxe"},
                                           GlobalFxCase{1, 0, 1, "GFX_C.mxe", "GFX_C.mxe"},
                                           GlobalFxCase{1, 1, 1, "GFX_I.mxe", "GFX_I.mxe"},
                                           GlobalFxCase{2, 0, 0, nullptr, nullptr},
                                           GlobalFxCase{0, 0, -1, nullptr, nullptr}),
                         flagsName);

// ---------------------------------------------------------------------------------------------
// Lines not built for the current platform are never started.

TEST(MacroStaleLineTest, APlatformWithoutRowLeavesNoLineToStart) {
  test::RecordingShell shell;
  MacroValues v = realTickValues();
  ASSERT_TRUE(buildMacroLines(MacroVariant::TSClient, kMacro, v).ready(Line::Sell));
  const MacroValues realTick = v;

  v.tol = QStringLiteral("Visualtrader");
  const MacroBuild build = buildMacroLines(MacroVariant::TSClient, kMacro, v);
  EXPECT_FALSE(build.matched);
  for (Line line : kLines) {
    EXPECT_EQ(v.line(line), realTick.line(line));  // the lines themselves are kept
    EXPECT_EQ(build[line].state, State::NotSet);
    const MacroStart start = startMacroLine(shell, build, line);
    EXPECT_FALSE(start.started);
    EXPECT_EQ(start.problem, QStringLiteral("Nessuna macro per la piattaforma \"Visualtrader\""));
  }
  EXPECT_TRUE(shell.started.isEmpty());
}

TEST(MacroStaleLineTest, GlobalFxLeavesNoDoubledLineToStart) {
  test::RecordingShell shell;
  MacroValues v = windowValues(MacroVariant::Web);
  v.tol = QStringLiteral("RealTick");
  v.contratti = 1;
  buildMacroLines(MacroVariant::Web, kMacro, v);
  const QString realTickDBuy = v.DBuy;

  v.tol = QStringLiteral("GlobalFX");
  const MacroBuild build = buildMacroLines(MacroVariant::Web, kMacro, v);
  EXPECT_EQ(v.DBuy, realTickDBuy);
  EXPECT_TRUE(v.Buy.contains(u"GFX_SB.mxe"));
  const MacroStart start = startMacroLine(shell, build, Line::DBuy);
  EXPECT_FALSE(start.started);
  EXPECT_EQ(start.problem, QStringLiteral("Nessuna macro DBuy per la piattaforma \"GlobalFX\""));
  EXPECT_TRUE(startMacroLine(shell, build, Line::Buy).started);
  ASSERT_EQ(shell.started.size(), 1);
  EXPECT_EQ(shell.started[0].commandLine, v.Buy);
}

// ---------------------------------------------------------------------------------------------
// A quantity that is not a whole number, under each failure policy.

struct BadQuantityCase {
  MacroVariant variant;
  const char* tol;
  const char* contratti;
  bool buy, sell, dbuy, dsell;  // which lines the build writes
  bool stopped;
};

class BadQuantityTest : public ::testing::TestWithParam<BadQuantityCase> {};

std::string badQuantityName(const ::testing::TestParamInfo<BadQuantityCase>& info) {
  return caseName(info.param.variant, kMacro, info.param.tol, info.index);
}

TEST_P(BadQuantityTest, IsRefusedAfterTheLinesTheOrderReaches) {
  const BadQuantityCase& c = GetParam();
  test::RecordingShell shell;
  MacroValues v = windowValues(c.variant);
  const MacroValues before = v;
  v.tol = QString::fromUtf8(c.tol);
  v.contratti = text(c.contratti);
  v.simbolotoll = QStringLiteral("F2");
  const MacroBuild build = buildMacroLines(c.variant, kMacro, v);

  const bool written[] = {c.buy, c.sell, c.dbuy, c.dsell};
  for (int i = 0; i < 4; ++i) {
    const Line line = kLines[i];
    if (written[i]) {
      if (line == Line::Buy || line == Line::Sell) {
        EXPECT_TRUE(v.line(line).contains(QStringLiteral("/VN2:%1 /VT2:").arg(c.contratti)))
            << v.line(line).toStdString();
      }
      EXPECT_EQ(build[line].state, State::Refused);
    } else {
      EXPECT_EQ(v.line(line), before.line(line))
          << variantName(c.variant) << " " << macroLineName(line).toStdString();
      EXPECT_EQ(build[line].state, State::NotSet);
    }
    const MacroStart start = startMacroLine(shell, build, line);
    EXPECT_FALSE(start.started);
    EXPECT_EQ(start.problem, QStringLiteral("Quantità non valida: \"%1\"").arg(c.contratti));
  }
  EXPECT_EQ(build.stopped, c.stopped);
  EXPECT_TRUE(shell.started.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Policies, BadQuantityTest,
    ::testing::Values(
        // The builder ends at the first doubled line: pairwise rows have set Buy alone,
        // singles-first rows Buy and Sell.
        BadQuantityCase{MacroVariant::Web, "QuickTrade", "abc", true, false, false, false, true},
        BadQuantityCase{MacroVariant::Web, "Jtrader", "abc", true, true, false, false, true},
        BadQuantityCase{MacroVariant::Vendolin3, "SellaExtreme", "x1", true, true, false, false,
                        true},
        BadQuantityCase{MacroVariant::Client, "GlobalFX", "abc", true, false, false, false, true},
        BadQuantityCase{MacroVariant::Invio, "Jtrader", "", true, true, false, false, true},
        BadQuantityCase{MacroVariant::Excel, "Strategy Runner", "abc", true, false, false, false,
                        true},
        // The signal-server client skips the failing lines and goes on.
        BadQuantityCase{MacroVariant::TSClient, "QuickTrade", "abc", true, true, false, false,
                        false},
        BadQuantityCase{MacroVariant::TSClient, "Strategy Runner", "", true, true, false, false,
                        false},
        // Numbers that are not whole, or not in plain digits, fail nothing but are refused.
        BadQuantityCase{MacroVariant::Web, "T3", "2 ", true, true, true, true, false},
        BadQuantityCase{MacroVariant::TSClient, "RealTick", "+2", true, true, true, true, false}),
    badQuantityName);

TEST(MacroQuantityTest, AFractionIsRefusedAndAWholeNumberTextIsReady) {
  MacroValues v = windowValues(MacroVariant::Web);
  v.tol = QStringLiteral("PowerDesk");
  v.contratti = 1.5;
  MacroBuild build = buildMacroLines(MacroVariant::Web, kMacro, v);
  for (Line line : kLines) EXPECT_EQ(build[line].state, State::Refused);
  EXPECT_TRUE(v.DBuy.contains(u"/VN2:3 /VT2:"));

  v.contratti = text("12");
  build = buildMacroLines(MacroVariant::Web, kMacro, v);
  for (Line line : kLines) EXPECT_TRUE(build.ready(line));
  EXPECT_TRUE(v.Sell.contains(u"/VN2:12 /VT2:"));
  EXPECT_TRUE(v.DSell.contains(u"/VN2:24 /VT2:"));

  // The MetaStock windows hold no doubled line, so nothing fails there.
  MacroValues m = windowValues(MacroVariant::Form1);
  m.tol = QStringLiteral("QuickTrade");
  m.contratti = text("abc");
  build = buildMacroLines(MacroVariant::Form1, kMacro, m);
  EXPECT_FALSE(build.stopped);
  EXPECT_EQ(build[Line::Buy].state, State::Refused);
  EXPECT_EQ(build[Line::Sell].state, State::Refused);
  EXPECT_TRUE(m.Sell.contains(u"/VN2:abc /VT2:"));
}

// A symbol that could add a switch to the player's line or break it is refused where the line
// carries it: a double quote, a control character, a blank followed by a slash. Any other
// character goes through, a slash inside a symbol ("EUR/USD") included.
struct SymbolCase {
  const char* symbol;
  bool refused;
};

void PrintTo(const SymbolCase& c, std::ostream* os) { *os << '"' << c.symbol << '"'; }

class MacroSymbolTest : public ::testing::TestWithParam<SymbolCase> {};

TEST_P(MacroSymbolTest, OnlyWhatCouldAddASwitchIsRefused) {
  const SymbolCase& c = GetParam();
  test::RecordingShell shell;
  MacroValues v = windowValues(MacroVariant::Web);
  v.contratti = 1;
  v.simbolotoll = QString::fromUtf8(c.symbol);
  for (const char* tol : {"QuickTrade", "GlobalFX"}) {
    v.tol = QString::fromUtf8(tol);
    MacroBuild build = buildMacroLines(MacroVariant::Web, kMacro, v);
    EXPECT_TRUE(v.Buy.endsWith(QStringLiteral(" /VT3:") + v.simbolotoll)) << tol;
    EXPECT_EQ(build[Line::Buy].state, c.refused ? State::Refused : State::Ready) << tol;
    const MacroStart start = startMacroLine(shell, build, Line::Buy);
    EXPECT_EQ(start.started, !c.refused) << tol;
    EXPECT_EQ(start.problem, c.refused
                                 ? QStringLiteral("Simbolo non valido: \"%1\"").arg(v.simbolotoll)
                                 : QString())
        << tol;
  }
  // Lines without the symbol part are not concerned.
  v.tol = QStringLiteral("QuickTrade");
  EXPECT_TRUE(buildMacroLines(MacroVariant::Web, kSenza, v).ready(Line::Buy));
  v.tol = QStringLiteral("FXRefco");
  EXPECT_TRUE(buildMacroLines(MacroVariant::Web, kMacro, v).ready(Line::Sell));
}

INSTANTIATE_TEST_SUITE_P(Symbols, MacroSymbolTest,
                         ::testing::Values(SymbolCase{"EUR/USD", false}, SymbolCase{"/ES", false},
                                           SymbolCase{"ES(U1)", false},
                                           SymbolCase{"FIB 03-27", false},
                                           SymbolCase{"ES/ /", true}, SymbolCase{"F2 /EN", true},
                                           SymbolCase{" /VT3:x", true}, SymbolCase{"a\"b", true},
                                           SymbolCase{"F2\n", true}, SymbolCase{"F2\t", true},
                                           SymbolCase{"F2\x7f", true}));

// ---------------------------------------------------------------------------------------------
// Extra effects of the variants.

TEST(MacroVariantTest, MetaStockBuilderWritesItsFolderAndExcelBeeps) {
  MacroValues v;
  v.percorso = QStringLiteral("c:\\altro\\");
  v.tol = QStringLiteral("Visualtrader");
  MacroBuild build = buildMacroLines(MacroVariant::Form1, kMacro, v);
  EXPECT_EQ(v.percorso, QStringLiteral("c:\\Vendolin\\"));
  EXPECT_FALSE(build.beep);

  for (const char* tol : {"QuickTrade", "Visualtrader", ""}) {
    MacroValues e = windowValues(MacroVariant::Excel);
    e.tol = QString::fromUtf8(tol);
    e.contratti = 1;
    EXPECT_TRUE(buildMacroLines(MacroVariant::Excel, kMacro, e).beep) << tol;
    EXPECT_EQ(e.percorso, QStringLiteral("c:\\vendolin\\"));
  }
  for (MacroVariant other : {MacroVariant::Web, MacroVariant::TSClient, MacroVariant::Vendolin3,
                             MacroVariant::Client, MacroVariant::Invio}) {
    MacroValues o = windowValues(other);
    o.tol = QStringLiteral("QuickTrade");
    o.contratti = 1;
    EXPECT_FALSE(buildMacroLines(other, kMacro, o).beep) << variantName(other);
  }
}

TEST(MacroVariantTest, FoldersAndBuildersOfEachWindow) {
  struct Expect {
    MacroVariant variant;
    const char* folder;
    bool senza;
  };
  for (const Expect& e : {Expect{MacroVariant::Web, "c:\\Vendolin\\", true},
                          Expect{MacroVariant::TSClient, "c:\\Vendolin\\", true},
                          Expect{MacroVariant::Vendolin3, "c:\\Vendolin\\", true},
                          Expect{MacroVariant::TSServer, "c:\\Vendolin\\", true},
                          Expect{MacroVariant::Client, "c:\\vendolin_keria\\", false},
                          Expect{MacroVariant::Invio, "c:\\Vendolin\\", true},
                          Expect{MacroVariant::Form1, "c:\\Vendolin\\", false},
                          Expect{MacroVariant::MSServer, "c:\\Vendolin\\", false},
                          Expect{MacroVariant::Excel, "c:\\vendolin\\", false}}) {
    EXPECT_EQ(macroFolder(e.variant), QString::fromUtf8(e.folder)) << variantName(e.variant);
    EXPECT_TRUE(hasBuilder(e.variant, kMacro));
    EXPECT_EQ(hasBuilder(e.variant, kSenza), e.senza) << variantName(e.variant);
    if (!e.senza) {
      // A builder the window lacks sets nothing.
      MacroValues v = windowValues(e.variant);
      const MacroValues before = v;
      v.tol = QStringLiteral("QuickTrade");
      v.contratti = 1;
      const MacroBuild build = buildMacroLines(e.variant, kSenza, v);
      EXPECT_FALSE(build.matched);
      EXPECT_EQ(v.Buy, before.Buy);
      EXPECT_FALSE(build.ready(Line::Buy));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Starting a line.

TEST(MacroStartTest, StartsTheBuiltLineMinimizedWithFocus) {
  test::RecordingShell shell;
  MacroValues v = windowValues(MacroVariant::Web);
  v.tol = QStringLiteral("QuickTrade");
  v.contratti = 2;
  v.simbolotoll = QStringLiteral("F2");
  const MacroBuild build = buildMacroLines(MacroVariant::Web, kMacro, v);

  const MacroStart start = startMacroLine(shell, build, Line::DBuy);
  EXPECT_TRUE(start.started);
  EXPECT_TRUE(start.problem.isEmpty());
  ASSERT_EQ(shell.started.size(), 1);
  EXPECT_EQ(shell.started[0].commandLine,
            QStringLiteral(R"(c:\Vendolin\Meproc.exe /MXEc:\Vendolin\QuickTrade\QTSB_S.mxe )"
                           R"(/EN /VN2:4 /VT2:vendolinc /VT3:F2)"));
  EXPECT_EQ(shell.started[0].style, WindowStyle::MinimizedFocus);

  shell.succeed = false;
  const MacroStart failed = startMacroLine(shell, build, Line::Sell);
  EXPECT_FALSE(failed.started);
  EXPECT_EQ(failed.problem, QStringLiteral("Impossibile avviare la macro: ") + v.Sell);
}

TEST(MacroStartTest, TheLineSplitsIntoThePlayerAndItsSwitches) {
  test::TempDir dir;
  DrivePaths paths(dir.path());
  MacroValues v = windowValues(MacroVariant::TSClient);
  v.tol = QStringLiteral("GlobalFX");
  v.contratti = 1;
  v.simbolotoll = QStringLiteral("EUR USD");
  buildMacroLines(MacroVariant::TSClient, kSenza, v);

  const std::optional<StartCommand> cmd = startCommandFor(v.Sell, paths, QString());
  ASSERT_TRUE(cmd);
  EXPECT_EQ(cmd->program, dir.path() + QStringLiteral("/drive_c/Vendolin/Meproc.exe"));
  EXPECT_EQ(cmd->arguments, QStringList({QStringLiteral(R"(/MXEc:\Vendolin\GFX\GFX_SS.mxe)"), "/EN",
                                         "/VN2:1", "/VT2:vendolinc", "/VT3:EUR", "USD"}));
  EXPECT_EQ(cmd->workingFolder, dir.path() + QStringLiteral("/drive_c/Vendolin"));
}

// The player installed as "c:\vendolin\" answers to the line's "c:\Vendolin\".
TEST(MacroStartTest, ThePlayerUnderTheDataRootReceivesTheSwitches) {
  test::TempDir dir;
  DrivePaths paths(dir.path());
  Settings settings(dir.file(QStringLiteral("settings.ini")));
  LinuxShell shell(paths, settings);
  const QString player =
      dir.write(QStringLiteral("drive_c/vendolin/Meproc.exe"),
                "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/args.tmp\"\n"
                "mv \"$(dirname \"$0\")/args.tmp\" \"$(dirname \"$0\")/args.txt\"\n");
  QFile::setPermissions(player,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

  MacroValues v = windowValues(MacroVariant::Web);
  v.tol = QStringLiteral("Jtrainer");
  v.contratti = 3;
  v.simbolotoll = QStringLiteral("F5");
  const MacroBuild build = buildMacroLines(MacroVariant::Web, kMacro, v);
  ASSERT_TRUE(startMacroLine(shell, build, Line::Sell).started);

  const QString out = dir.file(QStringLiteral("drive_c/vendolin/args.txt"));
  ASSERT_TRUE(test::TempDir::waitForFile(out));
  EXPECT_EQ(test::TempDir::read(out),
            QByteArray(R"(/MXEc:\Vendolin\Jtrainer\JTNSS.mxe|/EN|/VN2:3|/VT2:vendolinc|/VT3:F5|)"));
}

}  // namespace
}  // namespace vendolin

namespace vendolin {
namespace {

// A macro player started holds the windows' drawing for a moment, so it starts first; the
// windows draw again on their own, a window that drew nothing before is left so, and a start
// that failed holds nothing.
TEST(MacroStartTest, AStartedPlayerHoldsTheWindowsDrawingForAMoment) {
  test::RecordingShell shell;
  MacroValues v = realTickValues();
  const MacroBuild build = buildMacroLines(MacroVariant::TSClient, MacroBuilder::Macro, v);
  QWidget window;
  QWidget frozen;
  window.show();
  frozen.show();
  frozen.setUpdatesEnabled(false);

  shell.succeed = false;
  EXPECT_FALSE(startMacroLine(shell, build, MacroLine::Buy).started);
  EXPECT_TRUE(window.updatesEnabled());

  shell.succeed = true;
  ASSERT_TRUE(startMacroLine(shell, build, MacroLine::Buy).started);
  EXPECT_FALSE(window.updatesEnabled());
  EXPECT_TRUE(test::runEventsUntil([&] { return window.updatesEnabled(); }, 2000));
  EXPECT_FALSE(frozen.updatesEnabled());
}

}  // namespace
}  // namespace vendolin
