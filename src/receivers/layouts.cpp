#include "receivers/layouts.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include "platform/services.h"
#include "ui/controls.h"

namespace vendolin::receivers {
namespace {

void colour(QWidget* w, const Colour& c) {
  if (w) ui::setBackColour(w, c);
}

void show(QWidget* w, bool visible) {
  if (w) w->setVisible(visible);
}

// The board and the last message in one colour, the test box in the other.
void colourBoard(const LayoutControls& c, const Colour& board, const Colour& testBox) {
  colour(c.board, board);
  colour(c.lastMessage, board);
  colour(c.testBox, testBox);
}

}  // namespace

Colour buttonFaceColour() {
  const QColor face = QApplication::palette().color(QPalette::Button);
  return Colour{face.red(), face.green(), face.blue()};
}

void vistaestesa(const LayoutControls& c) {
  colourBoard(c, colour::kWindowBackground, buttonFaceColour());
  show(c.Command8, false);
  show(c.Command9, true);
  show(c.Line12, true);
  show(c.Line1, true);
}

void evidenziatest(const LayoutControls& c) {
  colourBoard(c, buttonFaceColour(), colour::kWindowBackground);
}

void avvisofiledde(Services& services) {
  services.dialogs->message(
      QStringLiteral("Modificare i files DDE_Sellaextreme, DDE_QuickTrade o DDE_T3 che si "
                     "trovano nella cartella C:|Vendolin inserendovi i codici degli strumenti "
                     "che si desidera trattare."));
}

bool apriprogrammi(Services& services) {
  const QString programs = QStringLiteral("C:\\programmi\\");
  if (services.shell->start(programs, WindowStyle::MinimizedFocus)) return true;
  services.dialogs->message(QStringLiteral("Impossibile avviare ") + programs);
  return false;
}

}  // namespace vendolin::receivers
