// The X11 desktop: Xlib for windows and properties, XTest for the synthetic mouse and keys.
// Only this file sees X11 types, but for the root window's one property that the accessibility
// bridge reads (platform/accessibility.cpp).
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDebug>
#include <QRect>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/desktop.h"
#include "platform/keytext.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xrandr.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

namespace vendolin {
namespace {

// How long a call waits for the window manager or a window to answer.
constexpr int kActivateWaitMs = 500;
constexpr int kShowWaitMs = 1000;
constexpr int kKeysWaitMs = 1000;
constexpr int kClickWaitMs = 500;
// A window restored to its normal size is taken to have settled once its place has not
// changed for this long.
constexpr int kSettledMs = 60;
// Requests to the window manager made on the user's behalf, which it does not refuse.
constexpr long kFromPager = 2;

// Errors on our displays (a window that went away: BadWindow) are counted and fail the call
// that caused them; Xlib's default handler would end the program. Each thread that drives the
// desktop has a display of its own, and Xlib calls the handlers on the thread whose request
// failed: the count is kept under a lock.
std::map<Display*, int>& trappedErrors() {
  static std::map<Display*, int> errors;
  return errors;
}
std::mutex& trapLock() {
  static std::mutex lock;
  return lock;
}
XErrorHandler previousHandler = nullptr;
XIOErrorHandler previousIoHandler = nullptr;

int onXError(Display* display, XErrorEvent* event) {
  {
    const std::lock_guard<std::mutex> hold(trapLock());
    auto it = trappedErrors().find(display);
    if (it != trappedErrors().end()) {
      ++it->second;
      return 0;
    }
  }
  return previousHandler ? previousHandler(display, event) : 0;
}

// A broken connection of ours returns to Xlib, which then calls the connection's exit handler
// instead of ending the program.
int onXIoError(Display* display) {
  {
    const std::lock_guard<std::mutex> hold(trapLock());
    if (trappedErrors().count(display)) return 0;
  }
  return previousIoHandler ? previousIoHandler(display) : 0;
}

int errorsOn(Display* display) {
  const std::lock_guard<std::mutex> hold(trapLock());
  return trappedErrors()[display];
}

// Notes the errors of the requests made while it lives (traps may nest).
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : display_(display), before_(errorsOn(display)) {}
  // Waits until the server has handled every request so far; true when one made since the
  // trap was set failed.
  bool failed() {
    XSync(display_, False);
    return errorsOn(display_) != before_;
  }

 private:
  Display* display_;
  int before_;
};

bool waitUntil(const std::function<bool()>& condition, int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

KeySym keySymFor(const KeyStroke& stroke) {
  switch (stroke.kind) {
    case KeyStroke::Kind::Delete:
      return XK_Delete;
    case KeyStroke::Kind::Backspace:
      return XK_BackSpace;
    case KeyStroke::Kind::Enter:
      return XK_Return;
    case KeyStroke::Kind::Function:
      return XK_F1 + static_cast<KeySym>(stroke.function - 1);
    case KeyStroke::Kind::Character:
      break;
  }
  const char32_t c = stroke.character;
  if (c == U'\n' || c == U'\r') return XK_Return;
  if (c == U'\t') return XK_Tab;
  if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff)) return c;
  return 0x01000000 | c;  // the Unicode key symbols
}

}  // namespace

class XlibDesktop::Connection {
 public:
  Display* dpy = nullptr;
  Window root = 0;
  int screen = 0;

  enum AtomName {
    NetClientList,
    NetClientListStacking,
    NetSupportingWmCheck,
    NetActiveWindow,
    NetWmName,
    NetWmState,
    NetWmStateMaximizedVert,
    NetWmStateMaximizedHorz,
    NetWmPing,
    NetWmPid,
    Utf8String,
    WmState,
    WmProtocols,
    WmDeleteWindow,
    AtomCount
  };
  Atom atom[AtomCount] = {};

  explicit Connection(Display* display) : dpy(display) {
    screen = DefaultScreen(dpy);
    root = RootWindow(dpy, screen);
    const char* names[AtomCount] = {"_NET_CLIENT_LIST",
                                    "_NET_CLIENT_LIST_STACKING",
                                    "_NET_SUPPORTING_WM_CHECK",
                                    "_NET_ACTIVE_WINDOW",
                                    "_NET_WM_NAME",
                                    "_NET_WM_STATE",
                                    "_NET_WM_STATE_MAXIMIZED_VERT",
                                    "_NET_WM_STATE_MAXIMIZED_HORZ",
                                    "_NET_WM_PING",
                                    "_NET_WM_PID",
                                    "UTF8_STRING",
                                    "WM_STATE",
                                    "WM_PROTOCOLS",
                                    "WM_DELETE_WINDOW"};
    XInternAtoms(dpy, const_cast<char**>(names), AtomCount, False, atom);
    static std::once_flag handlersSet;
    std::call_once(handlersSet, [] {
      previousHandler = XSetErrorHandler(onXError);
      previousIoHandler = XSetIOErrorHandler(onXIoError);
    });
    {
      const std::lock_guard<std::mutex> hold(trapLock());
      trappedErrors()[dpy] = 0;
    }
    // A server that goes away ends this connection, not the program.
    XSetIOErrorExitHandler(
        dpy, [](Display*, void* self) { static_cast<Connection*>(self)->lost = true; }, this);
  }

  // The server went away: every request since has failed and the connection is done with.
  bool lost = false;

  ~Connection() {
    for (int code : lost ? std::vector<int>() : spareCodes) {
      KeySym none = NoSymbol;
      XChangeKeyboardMapping(dpy, code, 1, &none, 1);
    }
    watchIdle.reset();
    if (lister) xcb_disconnect(lister);
    XSync(dpy, False);
    {
      const std::lock_guard<std::mutex> hold(trapLock());
      trappedErrors().erase(dpy);
    }
    XCloseDisplay(dpy);
  }

  // Spare key codes given a symbol the keyboard lacks, oldest first. They keep it while the
  // connection lives: a program reads the keyboard map when it handles the change, which may
  // be after the keys were sent, so taking the symbol back at once could lose the key.
  std::vector<int> spareCodes;

  // A property holding a list of 32-bit values (windows, atoms, cardinals).
  std::vector<unsigned long> listProperty(Window w, Atom property, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(dpy, w, property, 0, 1 << 16, False, type, &actual, &format, &count,
                           &after, &data) == Success &&
        actual == type && format == 32 && data) {
      const auto* values = reinterpret_cast<const unsigned long*>(data);
      out.assign(values, values + count);
    }
    if (data) XFree(data);
    return out;
  }

  // A window manager that follows the EWMH conventions is running.
  bool windowManager() {
    const auto check = listProperty(root, atom[NetSupportingWmCheck], XA_WINDOW);
    if (check.empty()) return false;
    ErrorTrap trap(dpy);
    const auto self = listProperty(check[0], atom[NetSupportingWmCheck], XA_WINDOW);
    return !trap.failed() && !self.empty() && self[0] == check[0];
  }

  // Listing the windows asks the server many small questions; each round of them goes out at
  // once and the answers are collected after, so a listing takes a handful of round trips
  // however many windows there are. It has an XCB connection of its own to the same display,
  // opened at the first listing: Xlib's connection keeps noticing a server that went away by
  // its own requests, as it always has.
  xcb_connection_t* lister = nullptr;
  xcb_connection_t* xcb() {
    if (!lister) lister = xcb_connect(DisplayString(dpy), nullptr);
    return lister;
  }

  // A property as an answer gives it: its type, format and bytes; no value for a window that
  // has gone away or does not have it.
  struct PropertyValue {
    xcb_atom_t type = XCB_NONE;
    int format = 0;
    QByteArray bytes;
    unsigned long items = 0;
  };
  static constexpr uint32_t kWholeProperty = 1 << 16;  // in 32-bit units

  xcb_get_property_cookie_t askProperty(Window w, Atom property, Atom type, uint32_t length) {
    return xcb_get_property(xcb(), 0, static_cast<xcb_window_t>(w),
                            static_cast<xcb_atom_t>(property), static_cast<xcb_atom_t>(type), 0,
                            length);
  }

  std::optional<PropertyValue> propertyAnswer(xcb_get_property_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(xcb(), cookie, &error);
    free(error);
    if (!reply) return std::nullopt;
    std::optional<PropertyValue> out;
    if (reply->type != XCB_NONE) {
      out = PropertyValue{reply->type, reply->format, {}, reply->value_len};
      const int length = xcb_get_property_value_length(reply);
      out->bytes = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), length);
    }
    free(reply);
    return out;
  }

  // A list of windows (a property of type WINDOW), in its order.
  static std::vector<Window> windowsIn(const std::optional<PropertyValue>& value) {
    std::vector<Window> out;
    if (!value || value->type != XCB_ATOM_WINDOW || value->format != 32) return out;
    const auto* ids = reinterpret_cast<const uint32_t*>(value->bytes.constData());
    for (qsizetype i = 0; i < value->bytes.size() / 4; ++i) out.push_back(ids[i]);
    return out;
  }

  // The children of a window, bottom to top; none for a window that has gone away.
  std::vector<Window> childrenAnswer(xcb_query_tree_cookie_t cookie) {
    xcb_generic_error_t* error = nullptr;
    xcb_query_tree_reply_t* reply = xcb_query_tree_reply(xcb(), cookie, &error);
    free(error);
    std::vector<Window> out;
    if (!reply) return out;
    const xcb_window_t* kids = xcb_query_tree_children(reply);
    out.assign(kids, kids + xcb_query_tree_children_length(reply));
    free(reply);
    return out;
  }

  // A window's title from its _NET_WM_NAME (UTF-8), else its WM_NAME in the encoding it
  // names.
  std::optional<QString> titleFrom(const std::optional<PropertyValue>& netName,
                                    const std::optional<PropertyValue>& name) {
    if (netName && netName->type == atom[Utf8String] && netName->format == 8)
      return QString::fromUtf8(netName->bytes);
    if (!name || name->format != 8) return std::nullopt;
    if (name->type == XA_STRING) return QString::fromLatin1(name->bytes);
    if (name->type == atom[Utf8String]) return QString::fromUtf8(name->bytes);
    XTextProperty text{};
    text.value = reinterpret_cast<unsigned char*>(const_cast<char*>(name->bytes.constData()));
    text.encoding = name->type;
    text.format = 8;
    text.nitems = static_cast<unsigned long>(name->bytes.size());
    char** list = nullptr;
    int n = 0;
    if (Xutf8TextPropertyToTextList(dpy, &text, &list, &n) < Success || !list)
      return std::nullopt;
    QString joined;
    for (int i = 0; i < n; ++i) joined += QString::fromUtf8(list[i]);
    XFreeStringList(list);
    return joined;
  }

  // A listing connection that failed is given up (the next listing opens another); Xlib's
  // own connection is asked whether the server went away, and its exit handler marks the
  // connection lost if it did.
  bool listerFailed() {
    if (!xcb_connection_has_error(xcb())) return false;
    xcb_disconnect(lister);
    lister = nullptr;
    XSync(dpy, False);
    return true;
  }

  // The parent of each window; 0 for one that has gone away.
  std::vector<Window> parentsOf(const std::vector<Window>& windows) {
    std::vector<xcb_query_tree_cookie_t> asked;
    for (Window w : windows) asked.push_back(xcb_query_tree(xcb(), static_cast<xcb_window_t>(w)));
    std::vector<Window> out;
    for (const xcb_query_tree_cookie_t& cookie : asked) {
      xcb_generic_error_t* error = nullptr;
      xcb_query_tree_reply_t* reply = xcb_query_tree_reply(xcb(), cookie, &error);
      free(error);
      out.push_back(reply ? reply->parent : 0);
      free(reply);
    }
    return out;
  }

  // The children of the root that hold the windows given (a manager's frames), found by
  // going up from each window.
  std::unordered_set<Window> framesOf(const std::vector<Window>& windows) {
    constexpr int kMostLevels = 8;
    std::unordered_set<Window> frames;
    std::vector<Window> current = windows;
    for (int level = 0; level < kMostLevels && !current.empty(); ++level) {
      const std::vector<Window> parents = parentsOf(current);
      std::vector<Window> next;
      for (size_t i = 0; i < current.size(); ++i) {
        if (parents[i] != 0) looked.push_back(parents[i]);
        if (parents[i] == root)
          frames.insert(current[i]);
        else if (parents[i] != 0)
          next.push_back(parents[i]);
      }
      current = std::move(next);
    }
    return frames;
  }

  // Without a manager that lists its windows, the windows with WM_STATE inside a child of the
  // root that has none (the frames of another kind of manager), looked for up to three levels
  // down, in the order the tree holds them; empty when there are none.
  std::vector<std::vector<Window>> managedInside(const std::vector<Window>& tops) {
    struct Node {
      Window window = 0;
      bool hasState = false;
      std::vector<size_t> inside;  // its children's nodes, bottom to top
    };
    std::vector<Node> nodes;
    std::vector<size_t> level;
    for (Window w : tops) {
      level.push_back(nodes.size());
      nodes.push_back(Node{w, false, {}});
    }
    constexpr int kLevelsInside = 3;
    for (int depth = 0; depth <= kLevelsInside && !level.empty(); ++depth) {
      std::vector<xcb_get_property_cookie_t> statesAsked;
      std::vector<xcb_query_tree_cookie_t> childrenAsked;
      for (size_t n : level) {
        if (depth > 0)
          statesAsked.push_back(askProperty(nodes[n].window, atom[WmState], AnyPropertyType, 0));
        if (depth < kLevelsInside)
          childrenAsked.push_back(
              xcb_query_tree(xcb(), static_cast<xcb_window_t>(nodes[n].window)));
      }
      std::vector<size_t> next;
      for (size_t i = 0; i < level.size(); ++i) {
        const size_t n = level[i];
        if (depth > 0) nodes[n].hasState = propertyAnswer(statesAsked[i]).has_value();
        if (depth >= kLevelsInside) continue;
        const std::vector<Window> kids = childrenAnswer(childrenAsked[i]);
        if (nodes[n].hasState) continue;  // a managed window is a program's own: not looked in
        for (Window k : kids) {
          looked.push_back(k);
          nodes[n].inside.push_back(nodes.size());
          next.push_back(nodes.size());
          nodes.push_back(Node{k, false, {}});
        }
      }
      level = std::move(next);
    }
    std::function<void(size_t, std::vector<Window>&)> collect = [&](size_t n,
                                                                   std::vector<Window>& out) {
      for (size_t k : nodes[n].inside) {
        if (nodes[k].hasState)
          out.push_back(nodes[k].window);
        else
          collect(k, out);
      }
    };
    std::vector<std::vector<Window>> out(tops.size());
    for (size_t i = 0; i < tops.size(); ++i) collect(i, out[i]);
    return out;
  }

  // The listing is kept between looks, and the server tells this connection of what could
  // change it: a window made, shown, hidden, restacked, moved into another or gone (the
  // substructure of the root and of every window the listing looked at), and a title, a
  // manager's state or the manager's lists changed (their properties). A look asks the server
  // one question, which brings every event before its answer, and lists anew only when one of
  // them could change the listing; on a desktop where nothing changes, a look costs one round
  // trip however many windows there are. Windows the listing meets for the first time are
  // watched from then on, and listed once more at the next look, since they could have
  // changed between the listing's questions and the start of their watch. Without a look for
  // `kWatchIdleMs`, the watch ends (the listing connection is closed), so the events of a busy
  // desktop do not pile up for a program that no longer looks.
  static constexpr int kWatchIdleMs = 10000;
  QList<ListedWindow> listed;
  bool listedValid = false;
  std::unordered_set<Window> watched;
  xcb_connection_t* watchedOn = nullptr;  // the connection `watched` holds for
  std::unique_ptr<QTimer> watchIdle;

  void endWatch() {
    if (lister) xcb_disconnect(lister);
    lister = nullptr;
    watched.clear();
    watchedOn = nullptr;
    listed.clear();
    listedValid = false;
  }

  // Whether an event could change the listing.
  bool changesListing(const xcb_generic_event_t* event) {
    switch (event->response_type & ~0x80) {
      case XCB_CREATE_NOTIFY:
      case XCB_DESTROY_NOTIFY:
      case XCB_MAP_NOTIFY:
      case XCB_UNMAP_NOTIFY:
      case XCB_REPARENT_NOTIFY:
      case XCB_CONFIGURE_NOTIFY:
      case XCB_CIRCULATE_NOTIFY:
        return true;
      case XCB_PROPERTY_NOTIFY: {
        const xcb_atom_t a = reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom;
        return a == XA_WM_NAME || a == atom[NetWmName] || a == atom[WmState] ||
               a == atom[NetClientList] || a == atom[NetClientListStacking] ||
               a == atom[NetSupportingWmCheck];
      }
      default:
        return false;  // errors of watches on windows gone meanwhile, and the rest
    }
  }

  // Watches a window from now on; true when it was not watched yet.
  bool watch(Window w) {
    if (!watched.insert(w).second) return false;
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                          XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(xcb(), static_cast<xcb_window_t>(w), XCB_CW_EVENT_MASK, &mask);
    return true;
  }

  // The listing, anew only when the desktop may have changed since the last one.
  QList<ListedWindow> watchedListing() {
    // The watch ends by a timer of the thread the listing goes on, where that thread runs
    // events (the window's, or the driver runs' own).
    if (!watchIdle && QCoreApplication::instance() && QAbstractEventDispatcher::instance()) {
      watchIdle = std::make_unique<QTimer>();
      watchIdle->setSingleShot(true);
      watchIdle->setInterval(kWatchIdleMs);
      QObject::connect(watchIdle.get(), &QTimer::timeout, watchIdle.get(), [this] { endWatch(); });
    }
    if (watchIdle) watchIdle->start();
    if (listerFailed()) endWatch();
    // Every event the server sent before this answer is in.
    free(xcb_get_input_focus_reply(xcb(), xcb_get_input_focus(xcb()), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(xcb())) {
      if (changesListing(event)) listedValid = false;
      free(event);
    }
    if (listedValid && !listerFailed()) return listed;
    listed = listing();
    // A listing that failed is not kept; a connection opened anew watches nothing yet.
    listedValid = lister != nullptr;
    if (lister != watchedOn) {
      watched.clear();
      watchedOn = lister;
    }
    if (!lister) {
      looked.clear();
      return listed;
    }
    bool met = watch(root);
    for (const Window w : looked) met = watch(w) || met;
    for (const ListedWindow& w : listed) met = watch(w.window) || met;
    xcb_flush(xcb());
    looked.clear();
    // Windows met for the first time are listed once more, now that they are watched.
    if (met) listedValid = false;
    return listed;
  }

  // The windows a listing looked at besides those it lists (the root's children, frames and
  // what they hold, the manager's check window).
  std::vector<Window> looked;

  // Every top-level window with its title, topmost first: the window manager's list, then
  // the programs' top-level windows as the window tree holds them that the manager does not
  // keep (hidden ones among them): the children of the root, or, without a manager that lists
  // its windows, the managed windows inside another manager's frames. Each step asks about
  // every window of that step at once.
  QList<ListedWindow> listing() {
    if (listerFailed()) return {};
    // The manager's check window, its lists, and the root's children.
    const auto checkAsked = askProperty(root, atom[NetSupportingWmCheck], XA_WINDOW, 1);
    const auto stackingAsked =
        askProperty(root, atom[NetClientListStacking], XA_WINDOW, kWholeProperty);
    const auto clientsAsked = askProperty(root, atom[NetClientList], XA_WINDOW, kWholeProperty);
    const auto rootAsked = xcb_query_tree(xcb(), static_cast<xcb_window_t>(root));
    const std::vector<Window> check = windowsIn(propertyAnswer(checkAsked));
    std::vector<Window> managed = windowsIn(propertyAnswer(stackingAsked));
    const std::vector<Window> clients = windowsIn(propertyAnswer(clientsAsked));
    const std::vector<Window> children = childrenAnswer(rootAsked);
    looked.insert(looked.end(), check.begin(), check.end());
    looked.insert(looked.end(), children.begin(), children.end());
    if (managed.empty()) managed = clients;

    // The manager is running when its check window names itself; asked together with what
    // each child of the root is.
    std::optional<xcb_get_property_cookie_t> selfAsked;
    if (!check.empty())
      selfAsked = askProperty(check[0], atom[NetSupportingWmCheck], XA_WINDOW, 1);
    std::vector<xcb_get_window_attributes_cookie_t> attributesAsked;
    std::vector<xcb_get_property_cookie_t> statesAsked;
    for (Window w : children) {
      attributesAsked.push_back(xcb_get_window_attributes(xcb(), static_cast<xcb_window_t>(w)));
      statesAsked.push_back(askProperty(w, atom[WmState], AnyPropertyType, 0));
    }
    const bool manager = selfAsked && [&] {
      const std::vector<Window> self = windowsIn(propertyAnswer(*selfAsked));
      return !self.empty() && self[0] == check[0];
    }();
    std::vector<Window> tops;  // children of the root that are no override-redirect window
    std::vector<bool> topHasState;
    for (size_t i = 0; i < children.size(); ++i) {
      xcb_generic_error_t* error = nullptr;
      xcb_get_window_attributes_reply_t* a =
          xcb_get_window_attributes_reply(xcb(), attributesAsked[i], &error);
      free(error);
      const bool hasState = propertyAnswer(statesAsked[i]).has_value();
      // A window gone meanwhile is left out, as an override-redirect one is.
      if (a && !a->override_redirect) {
        tops.push_back(children[i]);
        topHasState.push_back(hasState);
      }
      free(a);
    }
    if (!manager) managed.clear();

    // The tree, bottom to top. A manager's frames hold the windows of its list, which come
    // first already.
    std::vector<Window> tree;
    if (manager) {
      const std::unordered_set<Window> frames = framesOf(managed);
      for (size_t i = 0; i < tops.size(); ++i)
        if (topHasState[i] || !frames.count(tops[i])) tree.push_back(tops[i]);
    } else {
      std::vector<Window> lookInside;
      for (size_t i = 0; i < tops.size(); ++i)
        if (!topHasState[i]) lookInside.push_back(tops[i]);
      const std::vector<std::vector<Window>> inside = managedInside(lookInside);
      size_t looked = 0;
      for (size_t i = 0; i < tops.size(); ++i) {
        const std::vector<Window>* held = topHasState[i] ? nullptr : &inside[looked++];
        if (held && !held->empty())
          tree.insert(tree.end(), held->begin(), held->end());
        else
          tree.push_back(tops[i]);
      }
    }

    // The manager's windows topmost first, then the others of the tree topmost first.
    std::vector<Window> windows(managed.rbegin(), managed.rend());
    std::unordered_set<Window> seen(windows.begin(), windows.end());
    for (auto it = tree.rbegin(); it != tree.rend(); ++it)
      if (seen.insert(*it).second) windows.push_back(*it);

    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> titlesAsked;
    for (Window w : windows)
      titlesAsked.emplace_back(askProperty(w, atom[NetWmName], atom[Utf8String], kWholeProperty),
                               askProperty(w, XA_WM_NAME, AnyPropertyType, kWholeProperty));
    QList<ListedWindow> out;
    for (size_t i = 0; i < windows.size(); ++i) {
      const std::optional<PropertyValue> netName = propertyAnswer(titlesAsked[i].first);
      const std::optional<PropertyValue> name = propertyAnswer(titlesAsked[i].second);
      out.append({windows[i], titleFrom(netName, name).value_or(QString())});
    }
    if (listerFailed()) return {};
    return out;
  }

  bool viewable(Window w) {
    XWindowAttributes a{};
    return XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
  }

  // Whether the screen shows the window (or a window inside it) at the point.
  bool showsAt(Window w, int x, int y) {
    Window current = root;
    for (int depth = 0; depth < 32; ++depth) {
      int inX = 0, inY = 0;
      Window child = 0;
      if (!XTranslateCoordinates(dpy, root, current, x, y, &inX, &inY, &child) || !child)
        return false;
      if (child == w) return true;
      current = child;
    }
    return false;
  }

  // Whether the screen shows the window's inside, at every corner of it that lies on the
  // screen: a manager that animates a restore moves and grows the frame from its icon for a
  // while after mapping it, and clicks meanwhile land beside the window.
  bool wholeOnScreen(Window w) {
    XWindowAttributes a{}, r{};
    int x = 0, y = 0;
    Window child = 0;
    if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable ||
        !XGetWindowAttributes(dpy, root, &r) ||
        !XTranslateCoordinates(dpy, w, root, 0, 0, &x, &y, &child))
      return false;
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + a.width, r.width) - 1;
    const int bottom = std::min(y + a.height, r.height) - 1;
    if (right < left || bottom < top) return false;  // not on the screen (yet)
    for (const auto& [px, py] : {std::pair{left, top}, std::pair{right, top},
                                 std::pair{left, bottom}, std::pair{right, bottom}})
      if (!showsAt(w, px, py)) return false;
    return true;
  }

  bool maximized(Window w) {
    for (unsigned long s : listProperty(w, atom[NetWmState], XA_ATOM))
      if (s == atom[NetWmStateMaximizedVert] || s == atom[NetWmStateMaximizedHorz]) return true;
    return false;
  }

  // The window's inside on the screen: its client origin and size.
  std::optional<QRect> placeOf(Window w) {
    XWindowAttributes a{};
    int x = 0, y = 0;
    Window child = 0;
    if (!XGetWindowAttributes(dpy, w, &a) ||
        !XTranslateCoordinates(dpy, w, root, 0, 0, &x, &y, &child))
      return std::nullopt;
    return QRect(x, y, a.width, a.height);
  }

  // Waits until the window's place has stayed the same for a while: a manager that restores a
  // window moves and resizes it in steps, and the program inside may answer with a size of its
  // own. False when it is still moving when a show's time is up.
  bool settles(Window w) {
    std::optional<QRect> last;
    auto since = std::chrono::steady_clock::now();
    return waitUntil(
        [&] {
          const std::optional<QRect> now = placeOf(w);
          const auto time = std::chrono::steady_clock::now();
          if (!now || now != last) {
            last = now;
            since = time;
            return false;
          }
          return time - since >= std::chrono::milliseconds(kSettledMs);
        },
        kShowWaitMs);
  }

  bool iconic(Window w) {
    const auto state = listProperty(w, atom[WmState], atom[WmState]);
    return !state.empty() && state[0] == IconicState;
  }

  // The child of the root that holds the window: the frame a window manager keeps around it, or
  // the window itself; 0 for the root, or a window that has gone away.
  Window topOf(Window w) {
    constexpr int kMostLevels = 32;
    for (int level = 0; level < kMostLevels && w != 0 && w != root; ++level) {
      Window rootReturn = 0, parent = 0;
      Window* kids = nullptr;
      unsigned int n = 0;
      if (!XQueryTree(dpy, w, &rootReturn, &parent, &kids, &n)) return 0;
      if (kids) XFree(kids);
      if (parent == root) return w;
      w = parent;
    }
    return 0;
  }

  // The process that owns the window, as the first _NET_WM_PID from it up to the root says;
  // 0 when none says.
  unsigned long ownerOf(Window w) {
    constexpr int kMostLevels = 32;
    for (int level = 0; level < kMostLevels && w != 0 && w != root; ++level) {
      const auto pid = listProperty(w, atom[NetWmPid], XA_CARDINAL);
      if (!pid.empty()) return pid[0];
      Window rootReturn = 0, parent = 0;
      Window* kids = nullptr;
      unsigned int n = 0;
      if (!XQueryTree(dpy, w, &rootReturn, &parent, &kids, &n)) return 0;
      if (kids) XFree(kids);
      w = parent;
    }
    return 0;
  }

  // The window keys typed now go to: the one with the keyboard, or, where the keyboard follows
  // the pointer (no focus set, or the root's), the deepest window under the pointer. 0 when
  // keys go nowhere.
  Window keyboardWindow() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    if (focus != PointerRoot && focus != root) return focus;
    Window rootReturn = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(dpy, root, &rootReturn, &child, &rootX, &rootY, &x, &y, &mask)) return 0;
    const std::vector<Window> under = windowsAt(rootX, rootY);
    return under.empty() ? 0 : under.back();
  }

  // The windows at a point of the screen, from the child of the root that holds it down to the
  // deepest; none on the bare root.
  std::vector<Window> windowsAt(int x, int y) {
    constexpr int kMostLevels = 32;
    std::vector<Window> out;
    Window current = root;
    for (int level = 0; level < kMostLevels; ++level) {
      int inX = 0, inY = 0;
      Window child = 0;
      if (!XTranslateCoordinates(dpy, root, current, x, y, &inX, &inY, &child) || !child) break;
      out.push_back(child);
      current = child;
    }
    return out;
  }

  // The bits of a resource id that the server leaves to each client: the same for every client
  // of a server. The rest is the client's own base, so two windows whose ids share it were made
  // over the same connection, by the same program (a program with no _NET_WM_PID, Tk, too).
  uint32_t resourceMask() {
    if (!idMask) {
      // A connection that failed has no setup.
      if (const xcb_setup_t* setup = xcb_get_setup(xcb())) idMask = setup->resource_id_mask;
    }
    return idMask;
  }
  uint32_t idMask = 0;

  // Whether the window `w` belongs to the program that made `target`: made by the same client
  // of the server, or owned by the same process (_NET_WM_PID).
  bool sameProgram(Window target, Window w) {
    if (w == 0 || w == root) return false;
    const uint32_t mask = resourceMask();
    const unsigned long base = target & ~static_cast<unsigned long>(mask);
    if (mask != 0 && base != 0 && (w & ~static_cast<unsigned long>(mask)) == base) return true;
    const unsigned long owner = ownerOf(target);
    return owner != 0 && ownerOf(w) == owner;
  }

  Window activeWindow() {
    const auto active = listProperty(root, atom[NetActiveWindow], XA_WINDOW);
    return active.empty() ? 0 : active[0];
  }

  void messageToRoot(Window w, Atom type, long l0, long l1 = 0, long l2 = 0, long l3 = 0) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  }

  bool supportsProtocol(Window w, Atom protocol) {
    Atom* protocols = nullptr;
    int n = 0;
    bool found = false;
    if (XGetWMProtocols(dpy, w, &protocols, &n) && protocols) {
      for (int i = 0; i < n; ++i) found = found || protocols[i] == protocol;
      XFree(protocols);
    }
    return found;
  }

  // Waits until the clicks sent so far have reached their window. A window manager that takes
  // a click first (to focus and raise the window under it) holds the pointer until it passes
  // the click on, and keys sent meanwhile would reach the field that had the keyboard before
  // the click. The pointer is free once a grab of ours can take it (and it is let go at once).
  void waitForClicksDelivered() {
    waitUntil(
        [&] {
          if (XGrabPointer(dpy, root, False, 0, GrabModeAsync, GrabModeAsync, None, None,
                           CurrentTime) != GrabSuccess)
            return false;
          XUngrabPointer(dpy, CurrentTime);
          XFlush(dpy);
          return true;
        },
        kClickWaitMs);
  }

  // Asks the window manager to make the window active; true once it is.
  bool activate(Window w) {
    messageToRoot(w, atom[NetActiveWindow], kFromPager, CurrentTime, 0);
    XSync(dpy, False);
    return waitUntil([&] { return activeWindow() == w; }, kActivateWaitMs);
  }

  // Waits until the focused window's program has handled every event sent before, by the
  // window manager's ping: a program answers it from its event queue, after the keys. Windows
  // that do not answer pings are given the time the server took to deliver the keys.
  void waitForFocusedProgram() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    ErrorTrap trap(dpy);
    Window w = focus;
    while (w > PointerRoot && w != root && !supportsProtocol(w, atom[NetWmPing])) {
      Window rootReturn = 0, parent = 0;
      Window* kids = nullptr;
      unsigned int n = 0;
      if (!XQueryTree(dpy, w, &rootReturn, &parent, &kids, &n)) parent = 0;
      if (kids) XFree(kids);
      w = parent;
    }
    if (trap.failed() || w <= PointerRoot || w == root) return;
    static std::atomic<long> token{1};
    const long sent = ++token;
    // Programs send the answer to the root window for structure or substructure listeners.
    XSelectInput(dpy, root, StructureNotifyMask | SubstructureNotifyMask);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = atom[WmProtocols];
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(atom[NetWmPing]);
    e.xclient.data.l[1] = sent;
    e.xclient.data.l[2] = static_cast<long>(w);
    XSendEvent(dpy, w, False, NoEventMask, &e);
    XFlush(dpy);
    waitUntil(
        [&] {
          while (XPending(dpy) > 0) {
            XEvent reply{};
            XNextEvent(dpy, &reply);
            if (reply.type == ClientMessage && reply.xclient.window == root &&
                reply.xclient.message_type == atom[WmProtocols] &&
                static_cast<Atom>(reply.xclient.data.l[0]) == atom[NetWmPing] &&
                reply.xclient.data.l[1] == sent)
              return true;
          }
          return false;
        },
        kKeysWaitMs);
    XSelectInput(dpy, root, NoEventMask);
    XSync(dpy, True);  // drop what the selection brought in
  }
};

XlibDesktop::XlibDesktop(QString displayName) : displayName_(std::move(displayName)) {}

XlibDesktop::~XlibDesktop() = default;

QByteArray XlibDesktop::name() const {
  return displayName_.isEmpty() ? qgetenv("DISPLAY") : displayName_.toLocal8Bit();
}

QString XlibDesktop::lostProblem() const {
  return QStringLiteral(
             "Il display X11 %1 non risponde più: le finestre delle piattaforme non si possono "
             "più pilotare fino al riavvio del programma.")
      .arg(QString::fromLocal8Bit(name()));
}

XlibDesktop::Connection* XlibDesktop::connection() {
  const QByteArray name = this->name();
  if (connection_ && !connection_->lost) return connection_.get();
  if (connection_) {
    // The server went away. Its number is free for the next server that starts, which is
    // another desktop: opening the name again could drive a stranger's windows.
    connection_.reset();
    lost_ = true;
    problem_ = lostProblem();
    qWarning().noquote() << problem_;
  }
  if (lost_) return nullptr;
  if (name.isEmpty()) {
    problem_ = QStringLiteral(
        "Nessun display X11: la variabile DISPLAY non è impostata, le finestre delle "
        "piattaforme non si possono pilotare.");
  } else if (Display* display = XOpenDisplay(name.constData())) {
    int event = 0, error = 0, major = 0, minor = 0;
    if (XTestQueryExtension(display, &event, &error, &major, &minor)) {
      connection_ = std::make_unique<Connection>(display);
      problem_.clear();
      return connection_.get();
    }
    XCloseDisplay(display);
    problem_ = QStringLiteral(
                   "Il display X11 %1 non offre l'estensione XTest: le finestre delle "
                   "piattaforme non si possono pilotare.")
                   .arg(QString::fromLocal8Bit(name));
  } else {
    problem_ = QStringLiteral(
                   "Il display X11 %1 non si può aprire: le finestre delle piattaforme non si "
                   "possono pilotare.")
                   .arg(QString::fromLocal8Bit(name));
  }
  if (!tried_) qWarning().noquote() << problem_;
  tried_ = true;
  return nullptr;
}

QString XlibDesktop::problem() const {
  // A server that went away in the middle of a call is told at once.
  return connection_ && connection_->lost ? lostProblem() : problem_;
}

WindowHandle XlibDesktop::findWindow(const QString& title) {
  if (title.isEmpty()) {
    connection();  // a missing display is told all the same
    return kNoWindow;
  }
  for (const ListedWindow& w : listWindows())
    if (sameWindowTitle(w.title, title)) return w.window;
  return kNoWindow;
}

QList<ListedWindow> XlibDesktop::listWindows() {
  Connection* c = connection();
  if (!c) return {};
  return c->watchedListing();
}

bool XlibDesktop::exists(WindowHandle window) {
  Connection* c = connection();
  if (!c || window == kNoWindow) return false;
  ErrorTrap trap(c->dpy);
  XWindowAttributes a{};
  const bool got = XGetWindowAttributes(c->dpy, window, &a);
  return !trap.failed() && got;
}

bool XlibDesktop::raise(WindowHandle window) {
  if (!exists(window)) return false;
  Connection* c = connection_.get();
  ErrorTrap trap(c->dpy);
  if (c->windowManager()) {
    // A minimized window stays minimized: only showing it restores it.
    if (c->iconic(window)) {
      XRaiseWindow(c->dpy, window);
      return !trap.failed();
    }
    const bool active = c->activate(window);
    return !trap.failed() && active;
  }
  XRaiseWindow(c->dpy, window);
  if (c->viewable(window)) XSetInputFocus(c->dpy, window, RevertToParent, CurrentTime);
  return !trap.failed();
}

bool XlibDesktop::showNormal(WindowHandle window) {
  if (!exists(window)) return false;
  Connection* c = connection_.get();
  ErrorTrap trap(c->dpy);
  const bool manager = c->windowManager();
  const bool maximized = manager && c->maximized(window);
  if (maximized) {
    constexpr long kRemove = 0;
    c->messageToRoot(window, c->atom[Connection::NetWmState], kRemove,
                     static_cast<long>(c->atom[Connection::NetWmStateMaximizedVert]),
                     static_cast<long>(c->atom[Connection::NetWmStateMaximizedHorz]), kFromPager);
  }
  // Mapping a minimized window asks for its normal state; a window manager also restores the
  // window it is asked to activate.
  const bool restoring = !c->viewable(window);
  if (restoring) {
    XMapRaised(c->dpy, window);
    if (manager)
      c->messageToRoot(window, c->atom[Connection::NetActiveWindow], kFromPager, CurrentTime);
  }
  XSync(c->dpy, False);
  // Until the manager has taken the maximized state away, the window still has its
  // maximized place, and a click measured from it lands elsewhere once it shrinks.
  const bool shown = waitUntil(
      [&] { return c->viewable(window) && !(manager && c->maximized(window)); }, kShowWaitMs);
  bool active = true;
  bool settled = true;
  if (shown && manager) {
    active = c->activate(window);
    // A restore the manager animates ends before the window can take a click; a window that
    // another one keeps covered is not waited for longer than a show.
    if (restoring) waitUntil([&] { return c->wholeOnScreen(window); }, kShowWaitMs);
    if (restoring || maximized) settled = c->settles(window);
  } else if (shown) {
    XRaiseWindow(c->dpy, window);
    XSetInputFocus(c->dpy, window, RevertToParent, CurrentTime);
  }
  return !trap.failed() && shown && active && settled;
}

bool XlibDesktop::isMinimized(WindowHandle window) {
  if (!exists(window)) return false;
  Connection* c = connection_.get();
  ErrorTrap trap(c->dpy);
  // Without a manager nothing is minimized; a hidden window is what showing brings back.
  const bool minimized = c->windowManager() ? c->iconic(window) : !c->viewable(window);
  return !trap.failed() && minimized;
}

bool XlibDesktop::minimize(WindowHandle window) {
  if (!exists(window)) return false;
  Connection* c = connection_.get();
  ErrorTrap trap(c->dpy);
  const bool sent = XIconifyWindow(c->dpy, window, c->screen);
  return !trap.failed() && sent;
}

bool XlibDesktop::postCloseRequest(WindowHandle window) {
  if (!exists(window)) return false;
  Connection* c = connection_.get();
  ErrorTrap trap(c->dpy);
  if (!c->supportsProtocol(window, c->atom[Connection::WmDeleteWindow])) return false;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = c->atom[Connection::WmProtocols];
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(c->atom[Connection::WmDeleteWindow]);
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(c->dpy, window, False, NoEventMask, &e);
  return !trap.failed();
}

std::optional<QPoint> XlibDesktop::clientOrigin(WindowHandle window) {
  Connection* c = connection();
  if (!c || window == kNoWindow) return std::nullopt;
  ErrorTrap trap(c->dpy);
  int x = 0, y = 0;
  Window child = 0;
  const bool same = XTranslateCoordinates(c->dpy, window, c->root, 0, 0, &x, &y, &child);
  if (trap.failed() || !same) return std::nullopt;
  return QPoint(x, y);
}

QList<QRect> XlibDesktop::screens() {
  Connection* c = connection();
  if (!c) return {};
  ErrorTrap trap(c->dpy);
  QList<QRect> monitors;
  // The monitors RandR reports; between and beside them the root window has places that no
  // monitor shows, where the server keeps the cursor from going.
  int eventBase = 0, errorBase = 0, count = 0;
  if (XRRQueryExtension(c->dpy, &eventBase, &errorBase)) {
    if (XRRMonitorInfo* info = XRRGetMonitors(c->dpy, c->root, True, &count)) {
      for (int i = 0; i < count; ++i)
        monitors.append(QRect(info[i].x, info[i].y, info[i].width, info[i].height));
      XRRFreeMonitors(info);
    }
  }
  if (trap.failed()) monitors.clear();
  // Without RandR, the root window is the screen.
  if (monitors.isEmpty())
    monitors.append(QRect(0, 0, DisplayWidth(c->dpy, c->screen), DisplayHeight(c->dpy, c->screen)));
  return monitors;
}

bool XlibDesktop::moveCursor(QPoint screenPosition) {
  Connection* c = connection();
  if (!c) return false;
  ErrorTrap trap(c->dpy);
  XTestFakeMotionEvent(c->dpy, c->screen, screenPosition.x(), screenPosition.y(), CurrentTime);
  return !trap.failed();
}

namespace {
bool button(Display* dpy, bool down) {
  ErrorTrap trap(dpy);
  XTestFakeButtonEvent(dpy, Button1, down ? True : False, CurrentTime);
  return !trap.failed();
}
}  // namespace

bool XlibDesktop::leftClick() {
  Connection* c = connection();
  if (!c) return false;
  ErrorTrap trap(c->dpy);
  XTestFakeButtonEvent(c->dpy, Button1, True, CurrentTime);
  XFlush(c->dpy);
  XTestFakeButtonEvent(c->dpy, Button1, False, CurrentTime);
  c->waitForClicksDelivered();
  return !trap.failed();
}

bool XlibDesktop::leftDown() {
  Connection* c = connection();
  return c && button(c->dpy, true);
}

bool XlibDesktop::leftUp() {
  Connection* c = connection();
  if (!c || !button(c->dpy, false)) return false;
  c->waitForClicksDelivered();
  return true;
}

ClickPlace XlibDesktop::clickPlace(WindowHandle window, QPoint screenPosition) {
  if (!exists(window)) return ClickPlace::WindowGone;
  Connection* c = connection_.get();
  ErrorTrap trap(c->dpy);
  // The windows a click there reaches, from the child of the root down to the deepest: the
  // topmost shown ones whose shape (and input shape) hold the point, as the server finds them
  // for the pointer.
  const std::vector<Window> at = c->windowsAt(screenPosition.x(), screenPosition.y());
  if (trap.failed()) return exists(window) ? ClickPlace::Covered : ClickPlace::WindowGone;
  if (at.empty()) return ClickPlace::NoWindow;
  // The window itself, inside it, or its frame (title bar included).
  if (at.front() == c->topOf(window)) return ClickPlace::OnWindow;
  // A window of its program: a list it dropped down, a menu, a ticket, a dialog. The deepest
  // window is the one that takes the click (a manager's frame around a dialog is not the
  // program's, the dialog inside it is).
  const bool own = c->sameProgram(window, at.back());
  if (trap.failed()) return exists(window) ? ClickPlace::Covered : ClickPlace::WindowGone;
  return own ? ClickPlace::OnWindow : ClickPlace::Covered;
}

bool XlibDesktop::keysReach(WindowHandle window) {
  if (!exists(window)) return false;
  Connection* c = connection_.get();
  ErrorTrap trap(c->dpy);
  const Window keyboard = c->keyboardWindow();
  if (keyboard == 0) return false;
  const Window top = c->topOf(window);
  if (top != 0 && c->topOf(keyboard) == top) return !trap.failed();
  // A window of the same program (a dialog, a ticket or a list of its own) takes keys meant
  // for it.
  const bool sameProgram = c->sameProgram(window, keyboard);
  return !trap.failed() && sameProgram;
}

bool XlibDesktop::sendKeys(const QString& keyText, bool wait) {
  Connection* c = connection();
  if (!c) return false;
  const std::optional<QList<KeyStroke>> strokes = parseKeyText(keyText);
  if (!strokes) return false;
  Display* dpy = c->dpy;
  ErrorTrap trap(dpy);

  int minCode = 0, maxCode = 0;
  XDisplayKeycodes(dpy, &minCode, &maxCode);
  const int codes = maxCode - minCode + 1;
  int perCode = 0;
  KeySym* mapped = XGetKeyboardMapping(dpy, static_cast<KeyCode>(minCode), codes, &perCode);
  if (!mapped || perCode < 1) {
    if (mapped) XFree(mapped);
    return false;
  }
  std::vector<KeySym> map(mapped, mapped + static_cast<size_t>(codes) * perCode);
  XFree(mapped);
  auto sym = [&](int code, int level) {
    return map[static_cast<size_t>(code - minCode) * perCode + level];
  };

  // The key code and level (0 plain, 1 with Shift) that give a key symbol; -1 when none.
  auto locate = [&](KeySym wanted, int* level) {
    for (int l = 0; l < std::min(perCode, 2); ++l)
      for (int code = minCode; code <= maxCode; ++code)
        if (sym(code, l) == wanted) {
          *level = l;
          return code;
        }
    return -1;
  };
  int level = 0;
  const int shiftCode = locate(XK_Shift_L, &level);
  const int ctrlCode = locate(XK_Control_L, &level);

  // A character the keyboard lacks goes on a spare key code: one without any symbol, else the
  // one of ours given a symbol longest ago.
  auto spareFor = [&](KeySym wanted) {
    int code = -1;
    for (int k = minCode; k <= maxCode && code < 0; ++k) {
      bool empty = true;
      for (int l = 0; l < perCode && empty; ++l) empty = sym(k, l) == NoSymbol;
      if (empty) code = k;
    }
    if (code < 0 && !c->spareCodes.empty()) {
      code = c->spareCodes.front();
      c->spareCodes.erase(c->spareCodes.begin());
    }
    if (code < 0) return -1;
    std::vector<KeySym> syms(static_cast<size_t>(perCode), NoSymbol);
    syms[0] = wanted;
    if (perCode > 1) syms[1] = wanted;
    XChangeKeyboardMapping(dpy, code, perCode, syms.data(), 1);
    XSync(dpy, False);
    std::copy(syms.begin(), syms.end(),
              map.begin() + static_cast<std::ptrdiff_t>(code - minCode) * perCode);
    c->spareCodes.push_back(code);
    return code;
  };

  auto key = [&](int code, bool down) {
    XTestFakeKeyEvent(dpy, static_cast<unsigned int>(code), down ? True : False, CurrentTime);
    XFlush(dpy);
  };

  // Caps Lock would give letters the other case ("ES(U1)" typed as "es(u1)"): it is released
  // while the keys go and locked again after them, so the user's lock stays as it was.
  XkbStateRec lockState{};
  const bool capsLocked = XkbGetState(dpy, XkbUseCoreKbd, &lockState) == Success &&
                          (lockState.locked_mods & LockMask) != 0;
  if (capsLocked) XkbLockModifiers(dpy, XkbUseCoreKbd, LockMask, 0);

  bool typed = true;
  for (const KeyStroke& stroke : *strokes) {
    const KeySym wanted = keySymFor(stroke);
    int code = locate(wanted, &level);
    if (code < 0) {
      code = spareFor(wanted);
      level = 0;
    }
    if (code < 0 || (level == 1 && shiftCode < 0) || (stroke.ctrl && ctrlCode < 0)) {
      typed = false;
      break;
    }
    if (stroke.ctrl) key(ctrlCode, true);
    if (level == 1) key(shiftCode, true);
    key(code, true);
    key(code, false);
    if (level == 1) key(shiftCode, false);
    if (stroke.ctrl) key(ctrlCode, false);
  }
  if (capsLocked) XkbLockModifiers(dpy, XkbUseCoreKbd, LockMask, LockMask);
  XSync(dpy, False);
  if (wait) c->waitForFocusedProgram();
  return !trap.failed() && typed;
}

void XlibDesktop::processEvents() { QCoreApplication::processEvents(); }

std::unique_ptr<Desktop> XlibDesktop::forAnotherThread() {
  // The same display by name, whatever $DISPLAY says later.
  auto other = std::make_unique<XlibDesktop>(QString::fromLocal8Bit(name()));
  if (lost_ || (connection_ && connection_->lost)) {
    other->lost_ = true;
    other->problem_ = lostProblem();
  }
  return other;
}

}  // namespace vendolin
