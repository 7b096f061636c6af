// The peer of the program's start: a minimal Qt 6 window, as small as a Qt program that shows
// one window is; it shows an empty window titled "Minimal" and runs until it is ended.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Minimal"));
  window.resize(400, 300);
  window.show();
  return QApplication::exec();
}
