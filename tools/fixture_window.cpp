// A top-level window that stands in for a trading platform's window in the X11 tests. Its title,
// size and the rectangles of its named fields and buttons come from the command line; clicking a
// field focuses it and keys edit it. Every event goes out as one JSON line:
//   {"event":"ready"}                                   the window is on the screen
//   {"event":"created"}                                 a window never shown exists (--never-shown)
//   {"event":"press","x":12,"y":0} / "release"          left button, client-area coordinates
//   {"event":"key","key":"Ctrl+X","text":"\u0018"}      every key pressed, as Qt names it
//   {"event":"focus","field":"qty"}                     a field took the keyboard
//   {"event":"text","field":"qty","text":"9600,50"}     a field's text changed
//   {"event":"button","name":"buy"}                     a button was clicked
//   {"event":"state","state":"minimized"}               normal, minimized or maximized
//   {"event":"close"}                                   a close request (the window closes)
//   {"event":"popup","field":"type","items":[{"text":"Limit","x":..,"y":..,"w":..,"h":..}]}
//                                                       a drop-down list shown, each item's
//                                                       place on the screen
//   {"event":"choice","field":"type","text":"Limit"}    an item of a drop-down list chosen
//
// fixture_window --title T [--size WxH] [--pos X,Y] [--field name:x,y,w,h]...
//                [--button name:x,y,w,h]... [--label text:x,y,w,h]... [--journal x,y,w,h]
//                [--combo name=item|item...:x,y,w,h]... [--dialog TITLE]
//                [--out FILE] [--no-focus] [--never-shown] [--on-top]
//
// A combo is a drop-down list of the items given (QComboBox): its list is a window of its own,
// which X11 shows unmanaged (override-redirect) over the window. With --dialog the window opens
// a dialog of its own (transient for it) with the field "note", which takes the keyboard, once
// it is on the screen, as a platform's own boxes do.
// A label is a caption that takes no clicks; the journal is a list that shows every button
// pressed, with the time and the fields' texts at that moment (the demo's pad shows in it
// what it was asked to do). With --no-focus the window takes no keyboard focus, so a window
// manager will not activate it. With --never-shown the window exists, with its title, but is
// never mapped, so no window manager takes it in (a program's hidden window); a close request
// ends it as it ends a shown one. With --on-top the window stays above every other (a window
// manager keeps it so), as a program's boxes do.
#include <QAbstractItemView>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDialog>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <optional>

namespace {

class EventLog {
 public:
  explicit EventLog(const QString& path) {
    if (path.isEmpty()) {
      if (!file_.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered)) return;
    } else {
      file_.setFileName(path);
      if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return;
    }
  }
  void write(QJsonObject event) {
    file_.write(QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n');
    file_.flush();
  }

 private:
  QFile file_;
};

// "name:x,y,w,h"
std::optional<std::pair<QString, QRect>> namedRect(const QString& text) {
  const qsizetype colon = text.lastIndexOf(u':');
  if (colon <= 0) return std::nullopt;
  const QStringList parts = text.mid(colon + 1).split(u',');
  if (parts.size() != 4) return std::nullopt;
  int v[4];
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    v[i] = parts[i].trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
  }
  return std::make_pair(text.left(colon), QRect(v[0], v[1], v[2], v[3]));
}

QString stateName(Qt::WindowStates state) {
  if (state & Qt::WindowMinimized) return QStringLiteral("minimized");
  if (state & Qt::WindowMaximized) return QStringLiteral("maximized");
  return QStringLiteral("normal");
}

// A drop-down list that writes where its items are on the screen once its list is shown.
class LoggedCombo : public QComboBox {
 public:
  LoggedCombo(EventLog& log, QString name, QWidget* parent)
      : QComboBox(parent), log_(log), name_(std::move(name)) {}

  void showPopup() override {
    QComboBox::showPopup();
    // Placed once the list has been laid out and shown.
    QTimer::singleShot(50, this, [this] {
      QAbstractItemView* list = view();
      if (!list->isVisible()) return;
      QJsonArray items;
      for (int i = 0; i < count(); ++i) {
        const QRect r = list->visualRect(model()->index(i, 0));
        const QPoint at = list->viewport()->mapToGlobal(r.topLeft());
        items.append(QJsonObject{{"text", itemText(i)},
                                 {"x", at.x()},
                                 {"y", at.y()},
                                 {"w", r.width()},
                                 {"h", r.height()}});
      }
      log_.write({{"event", "popup"}, {"field", name_}, {"items", items}});
    });
  }

 private:
  EventLog& log_;
  QString name_;
};

class FixtureWindow : public QWidget {
 public:
  explicit FixtureWindow(EventLog& log) : log_(log) {}

  void addField(const QString& name, const QRect& rect) { addFieldTo(this, name, rect); }

  void addFieldTo(QWidget* parent, const QString& name, const QRect& rect) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setGeometry(rect);
    field->installEventFilter(this);
    connect(field, &QLineEdit::textChanged, this, [this, name](const QString& text) {
      log_.write({{"event", "text"}, {"field", name}, {"text", text}});
    });
  }

  void addButton(const QString& name, const QRect& rect) {
    auto* button = new QPushButton(name, this);
    button->setGeometry(rect);
    button->setFocusPolicy(Qt::NoFocus);  // the field being typed into keeps the keyboard
    connect(button, &QPushButton::clicked, this, [this, name] {
      log_.write({{"event", "button"}, {"name", name}});
      if (journal_) note(name);
    });
  }

  void addCombo(const QString& name, const QStringList& items, const QRect& rect) {
    auto* combo = new LoggedCombo(log_, name, this);
    combo->addItems(items);
    combo->setGeometry(rect);
    connect(combo, &QComboBox::activated, this, [this, combo, name] {
      log_.write({{"event", "choice"}, {"field", name}, {"text", combo->currentText()}});
    });
  }

  void addLabel(const QString& text, const QRect& rect) {
    auto* label = new QLabel(text, this);
    label->setGeometry(rect);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
  }

  void addJournal(const QRect& rect) {
    journal_ = new QListWidget(this);
    journal_->setGeometry(rect);
    journal_->setFocusPolicy(Qt::NoFocus);
    journal_->setAttribute(Qt::WA_TransparentForMouseEvents);
  }

  // A dialog of the window's own, transient for it, whose field takes the keyboard.
  void openDialog(const QString& title) {
    auto* dialog = new QDialog(this);
    dialog->setWindowTitle(title);
    dialog->resize(220, 80);
    addFieldTo(dialog, QStringLiteral("note"), QRect(10, 10, 200, 24));
    dialog->show();
    dialog->activateWindow();
    dialog->findChild<QLineEdit*>()->setFocus();
  }

  // Presses, keys and exposure are seen on the top-level window itself, once each, before
  // they reach a field or a button.
  void watchWindow() {
    windowHandle()->installEventFilter(this);
    connect(windowHandle(), &QWindow::windowStateChanged, this, [this](Qt::WindowState state) {
      log_.write({{"event", "state"}, {"state", stateName(state)}});
    });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == windowHandle()) {
      switch (event->type()) {
        case QEvent::Expose:
          if (!ready_ && windowHandle()->isExposed()) {
            ready_ = true;
            log_.write({{"event", "ready"}});
          }
          break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
          auto* mouse = static_cast<QMouseEvent*>(event);
          if (mouse->button() != Qt::LeftButton) break;
          const QPoint p = mouse->position().toPoint();
          log_.write({{"event", event->type() == QEvent::MouseButtonPress ? "press" : "release"},
                      {"x", p.x()},
                      {"y", p.y()}});
          break;
        }
        case QEvent::KeyPress: {
          auto* key = static_cast<QKeyEvent*>(event);
          log_.write(
              {{"event", "key"},
               {"key", QKeySequence(key->keyCombination()).toString(QKeySequence::PortableText)},
               {"text", key->text()}});
          break;
        }
        default:
          break;
      }
    } else if (event->type() == QEvent::FocusIn) {
      log_.write({{"event", "focus"}, {"field", watched->objectName()}});
    }
    return QWidget::eventFilter(watched, event);
  }

  void closeEvent(QCloseEvent* event) override {
    log_.write({{"event", "close"}});
    event->accept();
    // A window never shown is not the last shown window whose closing ends the program.
    QCoreApplication::quit();
  }

 private:
  // A journal entry: the time and the button, then what the fields held when it was pressed.
  void note(const QString& button) {
    QStringList fields;
    for (const QLineEdit* f : findChildren<QLineEdit*>()) {
      if (!f->text().trimmed().isEmpty())
        fields.append(f->objectName() + u' ' + f->text().trimmed());
    }
    QString entry = QTime::currentTime().toString(QStringLiteral("HH:mm:ss  ")) + button;
    if (!fields.isEmpty())
      entry += QStringLiteral("\n          ") + fields.join(QStringLiteral("  "));
    journal_->addItem(entry);
    journal_->scrollToBottom();
  }

  EventLog& log_;
  QListWidget* journal_ = nullptr;
  bool ready_ = false;
};

}  // namespace

// The text after "--title" as the program was started. Qt's X11 platform takes the option for
// itself (its "-title") before the parser sees it, and gives it to the window it first shows.
QString titleArgument(int argc, char** argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    const QByteArray arg(argv[i]);
    if (arg == "--title" || arg == "-title") return QString::fromLocal8Bit(argv[i + 1]);
  }
  return {};
}

int main(int argc, char** argv) {
  const QString titleText = titleArgument(argc, argv);
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  const QCommandLineOption title(QStringLiteral("title"), "Window title.", "text");
  const QCommandLineOption size(QStringLiteral("size"), "Client size WxH.", "size", "400x300");
  const QCommandLineOption pos(QStringLiteral("pos"), "Requested position X,Y.", "pos");
  const QCommandLineOption field(QStringLiteral("field"), "A field name:x,y,w,h.", "rect");
  const QCommandLineOption button(QStringLiteral("button"), "A button name:x,y,w,h.", "rect");
  const QCommandLineOption label(QStringLiteral("label"), "A caption text:x,y,w,h.", "rect");
  const QCommandLineOption journal(QStringLiteral("journal"), "The journal's x,y,w,h.", "rect");
  const QCommandLineOption out(QStringLiteral("out"), "File the events are appended to.", "file");
  const QCommandLineOption noFocus(QStringLiteral("no-focus"), "Take no keyboard focus.");
  const QCommandLineOption neverShown(QStringLiteral("never-shown"),
                                      "Exist with the title but never be shown.");
  const QCommandLineOption onTop(QStringLiteral("on-top"), "Stay above every other window.");
  const QCommandLineOption combo(QStringLiteral("combo"), "A drop-down list name=a|b:x,y,w,h.",
                                 "rect");
  const QCommandLineOption dialog(QStringLiteral("dialog"), "A dialog of its own.", "title");
  parser.addOptions({title, size, pos, field, button, label, journal, out, noFocus, neverShown,
                     onTop, combo, dialog});
  parser.process(app);

  EventLog log(parser.value(out));
  FixtureWindow window(log);
  window.setWindowTitle(titleText);
  const QStringList wh = parser.value(size).split(u'x');
  if (wh.size() == 2) window.resize(wh[0].toInt(), wh[1].toInt());
  const QStringList xy = parser.value(pos).split(u',');
  if (xy.size() == 2) window.move(xy[0].toInt(), xy[1].toInt());
  for (const QString& f : parser.values(field)) {
    if (const auto r = namedRect(f)) window.addField(r->first, r->second);
  }
  for (const QString& b : parser.values(button)) {
    if (const auto r = namedRect(b)) window.addButton(r->first, r->second);
  }
  for (const QString& c : parser.values(combo)) {
    if (const auto r = namedRect(c)) {
      const qsizetype equals = r->first.indexOf(u'=');
      window.addCombo(r->first.left(equals), r->first.mid(equals + 1).split(u'|'), r->second);
    }
  }
  for (const QString& l : parser.values(label)) {
    if (const auto r = namedRect(l)) window.addLabel(r->first, r->second);
  }
  if (parser.isSet(journal)) {
    if (const auto r = namedRect(QStringLiteral("journal:") + parser.value(journal)))
      window.addJournal(r->second);
  }
  if (parser.isSet(noFocus)) window.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
  if (parser.isSet(onTop)) window.setWindowFlag(Qt::WindowStaysOnTopHint);
  window.winId();  // the native window, so that its first exposure is seen
  window.watchWindow();
  if (parser.isSet(neverShown)) {
    // Qt sends a native window the title it had before it was made only when it is shown:
    // this one is given its title now that it is made.
    window.windowHandle()->setTitle(titleText);
    // Said once the event loop runs, which has sent the window and its title to the server.
    QTimer::singleShot(0, &window, [&log] { log.write({{"event", "created"}}); });
  } else {
    window.show();
  }
  if (parser.isSet(dialog)) {
    // Once the window is on the screen, as a platform's box comes up over its window.
    const QString dialogTitle = parser.value(dialog);
    QTimer::singleShot(200, &window, [&window, dialogTitle] { window.openDialog(dialogTitle); });
  }
  return app.exec();
}
