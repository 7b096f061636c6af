#pragma once

#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace vendolin {

class Services;

class Shell;

// The macro command line starts the Macro Express player on one recorded macro of a trading
// platform:
//   percorso "Meproc.exe /MXE" percorso folder "\" file " /EN /VN2:" quantity " /VT2:vendolinc"
// optionally followed by " /VT3:" and the instrument symbol. Every window that executes orders
// through the player has its own variant of the two builders `macro` and `macrosenzasimbolo`:
// which platforms it knows, which macro files, whether the symbol is passed, how GlobalFX and
// the doubled Strategy Runner lines are chosen and what happens when a line cannot be built.

// The windows that carry macro builders. The two TradeStation windows share one variant, and
// so do the two MetaStock windows; each name is kept so a window can name its own.
enum class MacroVariant {
  Web,        // trading-room receiver
  TSClient,   // signal-server client
  Vendolin3,  // TradeStation position publisher
  TSServer,   // TradeStation signal server
  Client,     // launcher
  Invio,      // manual publishing window
  Form1,      // MetaStock alert source
  MSServer,   // MetaStock alert server
  Excel,      // Excel position server
};

// `macro` passes the instrument symbol where the platform's macro takes one;
// `macrosenzasimbolo` runs the macros that take none.
enum class MacroBuilder { Macro, SenzaSimbolo };

enum class MacroLine { Buy, Sell, DBuy, DSell };

// "Buy", "Sell", "DBuy" or "DSell".
QString macroLineName(MacroLine line);

// A quantity as a window holds it: unset, a number, or the text of a box.
class MacroQuantity {
 public:
  MacroQuantity() = default;
  MacroQuantity(double number) : kind_(Kind::Number), number_(number) {}
  MacroQuantity(int number) : MacroQuantity(static_cast<double>(number)) {}
  static MacroQuantity fromText(QString text);

  bool isSet() const { return kind_ != Kind::Unset; }
  // The quantity as the line writes it: a number in its plain form with the system's decimal
  // separator, a text unchanged, nothing when unset.
  QString lineText() const;
  // The quantity as a number: unset counts 0, a text counts by the number it reads as in the
  // system's format. No value when the text does not read as a number.
  std::optional<double> number() const;
  // Twice the quantity, as a number (as `number` reads it).
  std::optional<double> doubled() const;
  // True when the quantity is a whole number written as plain digits (a text too: an optional
  // minus and digits, nothing else). Only such a quantity may go to the player.
  bool isWholeNumber() const;

 private:
  enum class Kind { Unset, Number, Text };
  Kind kind_ = Kind::Unset;
  double number_ = 0;
  QString text_;
};

// The window values the builders read and the four lines they write. A window keeps one of
// these for its whole life: the lines are empty when it opens and a build overwrites only the
// lines its platform's row sets.
struct MacroValues {
  QString tol;              // the chosen platform, compared exactly
  QString percorso;         // the installation folder that begins every line
  MacroQuantity contratti;  // the quantity of `Buy` and `Sell`, doubled for `DBuy`, `DSell`
  MacroQuantity posizione;  // the signed new position (GlobalFX close-and-open lines)
  QString simbolotoll;      // the instrument symbol passed after " /VT3:"
  int chiudi = 0;           // the change closes or reduces the position
  int inverti = 0;          // the change exactly reverses the position
  int apri = 0;             // the position passes from one side to the other
  QString Buy, Sell, DBuy, DSell;

  QString& line(MacroLine which);
  const QString& line(MacroLine which) const;
};

// What one build did to each line and whether the line may be started.
struct MacroBuild {
  enum class State {
    NotSet,   // this build did not set the line: it holds an earlier text, not for this `tol`
    Ready,    // built for the current values and fit to start
    Refused,  // built, but its quantity or symbol must not reach the player
  };
  struct Line {
    State state = State::NotSet;
    QString text;     // the text the build wrote (Ready and Refused)
    QString problem;  // why the line may not be started (NotSet and Refused)
  };

  std::array<Line, 4> lines;
  bool matched = false;  // `tol` named a platform of the variant
  bool stopped = false;  // a failing statement ended the builder (all variants but TSClient)
  bool beep = false;     // the window sounds the system beep after the build

  const Line& operator[](MacroLine which) const { return lines[static_cast<int>(which)]; }
  Line& operator[](MacroLine which) { return lines[static_cast<int>(which)]; }
  bool ready(MacroLine which) const { return (*this)[which].state == State::Ready; }
};

// The platforms the order windows offer in their "Piattaforma" box, in the box's order.
const QStringList& tradingPlatforms();

// The folder a window of the variant sets as its `percorso` when it loads.
QString macroFolder(MacroVariant variant);
// The macro player that begins every line of a window with that `percorso`.
QString macroPlayer(const QString& percorso);

// Whether the window of the variant has the builder (`macrosenzasimbolo` is missing in some).
bool hasBuilder(MacroVariant variant, MacroBuilder builder);

// Runs one builder of the variant on the window's values: sets the lines of the row that
// `tol` names, in the row's order, and reports each line. A `tol` without a row sets nothing and
// every line reports that there is no line. A doubled line whose quantity is a text that is not
// a number fails: the TSClient builders skip that line and go on, every other variant ends the
// build there. A line whose quantity is not a whole number, or whose symbol holds a double
// quote, a control character or a blank followed by "/", is written but reported as refused.
MacroBuild buildMacroLines(MacroVariant variant, MacroBuilder builder, MacroValues& values);

struct MacroStart {
  bool started = false;
  QString problem;  // why nothing was started, for the user
};

// Starts one line of a build through the shell, minimized with the focus and without waiting,
// when the build made it ready; otherwise starts nothing and says why.
MacroStart startMacroLine(Shell& shell, const MacroBuild& build, MacroLine line);

// What a start that had to wait for its turn tells when it has gone (or not).
using MacroStarted = std::function<void(const MacroStart&)>;

// The same in the desktop's turn, as one run of the process's driver queue, so that no macro
// player starts in the middle of a driver run of this window or of another: the start's
// outcome when it could go at once; nothing when it waits for the runs before it, and `later`
// tells its outcome once it has gone.
std::optional<MacroStart> startMacroInTurn(Services& services, const MacroBuild& build,
                                           MacroLine line, MacroStarted later = {});

}  // namespace vendolin
