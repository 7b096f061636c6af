#include "ui/controls.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <QCoreApplication>
#include <QFont>
#include <QListWidget>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "support/captions.h"
#include "support/paramnames.h"

namespace vendolin::ui {
namespace {

// The colour painted at a point of the control, away from its caption and frame.
QColor paintedAt(QWidget* w, QPoint p) { return w->grab().toImage().pixelColor(p); }

int distance(const QColor& a, const Colour& b) {
  return std::abs(a.red() - b.red) + std::abs(a.green() - b.green) + std::abs(a.blue() - b.blue);
}

struct ControlCase {
  const char* name;
  std::function<QWidget*(QWidget*)> make;
  // Boxes paint their colour as it is; the style shades a button's face around it.
  bool shaded;
};

class RecolourTest : public ::testing::TestWithParam<ControlCase> {};

TEST_P(RecolourTest, KeepsTheWindowsFontAndShowsTheColour) {
  QWidget window;
  useWindowFont(&window);
  window.resize(300, 100);
  QWidget* control = GetParam().make(&window);
  placeTwips(control, 150, 150, 2700, 375);
  QWidget* plain = GetParam().make(&window);
  placeTwips(plain, 150, 600, 2700, 375);
  const QPoint inside(control->width() - 6, control->height() / 2);
  window.show();
  const QColor uncoloured = paintedAt(plain, inside);

  const Colour sequence[] = {colour::kLightGreen, colour::kRed, colour::kWindowBackground,
                             colour::kSalmon};
  for (const Colour& c : sequence) {
    setBackColour(control, c);
    SCOPED_TRACE(c.systemBackground ? "system background" : "colour");
    EXPECT_EQ(control->font().pointSizeF(), 8);
    EXPECT_EQ(control->font(), window.font());
    EXPECT_EQ(backColour(control), c);
    EXPECT_EQ(test::captionFaults(window), QStringList());
    const QColor painted = paintedAt(control, inside);
    if (c.systemBackground) {
      EXPECT_EQ(painted, uncoloured);
    } else if (GetParam().shaded) {
      EXPECT_LT(distance(painted, c), distance(uncoloured, c)) << painted.name().toStdString();
    } else {
      EXPECT_EQ(painted, QColor(c.red, c.green, c.blue)) << painted.name().toStdString();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Controls, RecolourTest,
    ::testing::Values(
        ControlCase{
            "Button",
            [](QWidget* p) { return new QPushButton(QStringLiteral("Conferma ordine"), p); }, true},
        ControlCase{"Box", [](QWidget* p) { return new QLineEdit(QStringLiteral("2150"), p); },
                    false},
        ControlCase{"ReadOnlyBox",
                    [](QWidget* p) {
                      auto* e = new QLineEdit(QStringLiteral("Text11"), p);
                      e->setReadOnly(true);
                      return e;
                    },
                    false},
        ControlCase{"TextArea", [](QWidget* p) { return new QPlainTextEdit(p); }, false}),
    test::ByName());

// A caption drawn bold or larger on purpose keeps the window's family; only a font that was
// not given is a fault.
TEST(OwnFont, GivenOnPurposeIsNoFaultLostToAStyleIs) {
  QWidget window;
  useWindowFont(&window);
  window.resize(400, 100);
  auto* heading = new QLabel(QStringLiteral("Attenzione"), &window);
  placeTwips(heading, 120, 120, 5000, 420);
  setOwnFont(heading, 13.5, true);
  setForeColour(heading, colour::kRed);
  EXPECT_EQ(test::captionFaults(window), QStringList());
  EXPECT_EQ(heading->font().family(), window.font().family());
  EXPECT_TRUE(heading->font().bold());
  EXPECT_EQ(foreColour(heading), colour::kRed);
  EXPECT_EQ(heading->palette().color(QPalette::WindowText), QColor(255, 0, 0));

  auto* plain = new QLabel(QStringLiteral("Nota"), &window);
  placeTwips(plain, 120, 720, 2000, 285);
  QFont bold = plain->font();
  bold.setBold(true);
  plain->setFont(bold);  // bold without saying so
  EXPECT_EQ(test::captionFaults(window).size(), 1);
  EXPECT_FALSE(ownFont(plain).has_value());
}

// A word-wrapped label fits when all its lines lie within its height.
TEST(WrappedLabel, FitsOnlyWhenEveryLineShows) {
  QWidget window;
  useWindowFont(&window);
  window.resize(400, 200);
  auto* note = new QLabel(QStringLiteral("Ma può essere differente a seconda delle scelte fatte "
                                         "al momento dell'installazione"),
                          &window);
  note->setWordWrap(true);
  note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  placeTwips(note, 120, 120, 2400, 1200);
  EXPECT_EQ(test::captionFaults(window), QStringList());
  placeTwips(note, 120, 120, 2400, 255);  // room for one line only
  EXPECT_EQ(test::captionFaults(window).size(), 1);
}

// A box's committed text is what the program wrote or the user's typing once it ended: while
// the user types, the text before stands; the handler of onChangeOrTypingEnd reads the text it
// runs for.
TEST(CommittedText, TypingCountsOnceItEnds) {
  QWidget window;
  auto* kept = new QLineEdit(QStringLiteral("21360"), &window);
  auto* handled = new QLineEdit(QStringLiteral("10"), &window);
  auto* other = new QLineEdit(&window);
  keepCommittedText(kept);
  QStringList seen;
  onChangeOrTypingEnd(handled, [&] { seen.append(committedText(handled)); });
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  kept->setFocus();
  kept->selectAll();
  QTest::keyClicks(kept, QStringLiteral("2"));
  EXPECT_EQ(kept->text(), QStringLiteral("2"));
  EXPECT_EQ(committedText(kept), QStringLiteral("21360"));
  QTest::keyClicks(kept, QStringLiteral("1355"));
  QTest::keyClick(kept, Qt::Key_Return);
  EXPECT_EQ(committedText(kept), QStringLiteral("21355"));
  kept->setText(QStringLiteral("21340"));  // the program's write counts at once
  EXPECT_EQ(committedText(kept), QStringLiteral("21340"));

  handled->setFocus();
  handled->selectAll();
  QTest::keyClicks(handled, QStringLiteral("15"));
  EXPECT_EQ(committedText(handled), QStringLiteral("10"));
  other->setFocus();  // leaving the box ends the typing
  EXPECT_EQ(committedText(handled), QStringLiteral("15"));
  EXPECT_EQ(seen, QStringList{QStringLiteral("15")});
  EXPECT_EQ(committedText(other), QString());  // a box that keeps none reads as it stands
}

}  // namespace
}  // namespace vendolin::ui

namespace vendolin::ui {
namespace {

// A board measures each line once yet lays its lines out as a plain list does: the same place
// for every line, short or long, repeated, with a font of its own, after the list's font grew.
TEST(BoardListTest, LaysItsLinesOutAsAPlainListDoes) {
  QWidget window;
  QListWidget* board = boardList(&window);
  auto* plain = new QListWidget(&window);
  for (QListWidget* list : {board, plain}) list->setGeometry(0, 0, 200, 120);
  window.show();
  const QStringList lines = {QStringLiteral("10.30.05  Canale: 3   LONG"),
                             QStringLiteral("una riga molto più lunga della lista, che la "
                                            "barra di scorrimento deve poter mostrare intera"),
                             QStringLiteral("10.30.05  Canale: 3   LONG"), QString(),
                             QStringLiteral("corta")};
  const auto same = [&] {
    for (int i = 0; i < plain->count(); ++i)
      if (board->visualItemRect(board->item(i)) != plain->visualItemRect(plain->item(i)))
        return false;
    return board->horizontalScrollBar()->maximum() == plain->horizontalScrollBar()->maximum() &&
           board->verticalScrollBar()->maximum() == plain->verticalScrollBar()->maximum();
  };
  for (const QString& line : lines) {
    board->addItem(line);
    plain->addItem(line);
    QCoreApplication::processEvents();
    EXPECT_TRUE(same()) << line.toStdString();
  }
  for (QListWidget* list : {board, plain}) {
    auto* bold = new QListWidgetItem(lines[0]);
    QFont f = list->font();
    f.setPointSize(f.pointSize() * 2);
    bold->setFont(f);
    list->addItem(bold);
  }
  QCoreApplication::processEvents();
  EXPECT_TRUE(same());
  for (QListWidget* list : {board, plain}) {
    QFont f = list->font();
    f.setPointSize(f.pointSize() + 6);
    list->setFont(f);
  }
  QCoreApplication::processEvents();
  EXPECT_TRUE(same());
  EXPECT_GT(board->horizontalScrollBar()->maximum(), 0);
}

}  // namespace
}  // namespace vendolin::ui
