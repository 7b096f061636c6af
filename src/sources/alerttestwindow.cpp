#include "sources/alerttestwindow.h"

#include "ui/controls.h"

namespace vendolin::sources {

AlertTestWindow::AlertTestWindow(const char* designCaption) : QWidget(nullptr) {
  setWindowTitle(QString::fromUtf8(designCaption));
  setAttribute(Qt::WA_DeleteOnClose);
  // A fixed single border without minimize and maximize buttons.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(ui::twips(4800), ui::twips(3600));
}

void AlertTestWindow::showCaptioned(const QString& title) {
  show();
  setWindowTitle(title);
}

}  // namespace vendolin::sources
