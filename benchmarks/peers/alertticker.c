/* The C peer of the MetaStock sources while no alert comes, as one written for speed would be:
   the same looks as `Form1` and `MSServer` take, each on its own thread and X connection, with
   the same timing. A detection tick reads the alert-title file, then for each of the three
   systems waits 200 ms and looks for the system's four titles (letter case ignored), listing the
   desktop's top-level windows for each; the ticks are 300 ms (Form1) and 1 s (MSServer) apart,
   and between them the previous-position file is read every 100 ms (Form1) and 200 ms
   (MSServer). A listing is kept while the X server tells of no change to the windows (it watches
   the root and each top-level window), so a look costs one round trip to the server; a change
   lists the windows and their titles anew. It prints "port 0" once it runs.

   usage: alertticker TITLES_FILE POSITIONS_FILE */
#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

enum { kSystems = 3, kKinds = 4, kMaxTitle = 256, kMaxWindows = 4096 };

struct Profile {
  int intervalMs;
  int displayMs;
};

static const char* titlesPath;
static const char* positionsPath;

static void sleepMs(int ms) {
  struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
  while (nanosleep(&t, &t) != 0) {
  }
}

/* The whole file, as the windows read it at each tick; its length, or -1. */
static ssize_t readFile(const char* path, char* buffer, size_t size) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  size_t got = 0;
  for (;;) {
    const ssize_t n = read(fd, buffer + got, size - 1 - got);
    if (n <= 0) break;
    got += (size_t)n;
    if (got == size - 1) break;
  }
  close(fd);
  buffer[got] = '\0';
  return (ssize_t)got;
}

/* The four quoted titles of each system's line. */
static void readTitles(char titles[kSystems][kKinds][kMaxTitle]) {
  char text[8192];
  if (readFile(titlesPath, text, sizeof text) < 0) return;
  char* line = text;
  for (int s = 0; s < kSystems && line && *line; ++s) {
    char* end = strchr(line, '\n');
    if (end) *end = '\0';
    char* at = line;
    for (int k = 0; k < kKinds; ++k) {
      char* open = strchr(at, '"');
      char* close = open ? strchr(open + 1, '"') : NULL;
      if (!close) break;
      const size_t n = (size_t)(close - open - 1) < kMaxTitle - 1 ? (size_t)(close - open - 1)
                                                                  : kMaxTitle - 1;
      memcpy(titles[s][k], open + 1, n);
      titles[s][k][n] = '\0';
      at = close + 1;
    }
    line = end ? end + 1 : NULL;
  }
}

struct Listing {
  Display* dpy;
  Window root;
  Atom netWmName;
  Atom utf8;
  int valid;
  int count;
  Window windows[kMaxWindows];
  char* names[kMaxWindows];
};

static char* titleOf(struct Listing* l, Window w) {
  Atom type;
  int format;
  unsigned long items;
  unsigned long after;
  unsigned char* data = NULL;
  if (XGetWindowProperty(l->dpy, w, l->netWmName, 0, 1024, False, l->utf8, &type, &format, &items,
                         &after, &data) == Success &&
      data && type == l->utf8)
    return (char*)data;
  if (data) XFree(data);
  char* name = NULL;
  if (XFetchName(l->dpy, w, &name) && name) return name;
  return NULL;
}

static int ignoreErrors(Display* dpy, XErrorEvent* e) {
  (void)dpy;
  (void)e;
  return 0;
}

static void relist(struct Listing* l) {
  for (int i = 0; i < l->count; ++i)
    if (l->names[i]) XFree(l->names[i]);
  l->count = 0;
  Window rootBack;
  Window parent;
  Window* children = NULL;
  unsigned int n = 0;
  if (!XQueryTree(l->dpy, l->root, &rootBack, &parent, &children, &n)) return;
  for (unsigned int i = 0; i < n && l->count < kMaxWindows; ++i) {
    XSelectInput(l->dpy, children[i], PropertyChangeMask | StructureNotifyMask);
    l->windows[l->count] = children[i];
    l->names[l->count] = titleOf(l, children[i]);
    ++l->count;
  }
  if (children) XFree(children);
  l->valid = 1;
}

/* One look: the server's answer to a round trip brings every change before it. */
static void look(struct Listing* l) {
  XSync(l->dpy, False);
  while (XPending(l->dpy)) {
    XEvent e;
    XNextEvent(l->dpy, &e);
    l->valid = 0;
  }
  if (!l->valid) relist(l);
}

static int found(const struct Listing* l, const char* title) {
  for (int i = 0; i < l->count; ++i)
    if (l->names[i] && strcasecmp(l->names[i], title) == 0) return 1;
  return 0;
}

static void* detect(void* argument) {
  const struct Profile* p = argument;
  static __thread struct Listing listing;
  struct Listing* l = &listing;
  l->dpy = XOpenDisplay(NULL);
  if (!l->dpy) {
    fprintf(stderr, "alertticker: no display\n");
    exit(1);
  }
  l->root = DefaultRootWindow(l->dpy);
  l->netWmName = XInternAtom(l->dpy, "_NET_WM_NAME", False);
  l->utf8 = XInternAtom(l->dpy, "UTF8_STRING", False);
  XSelectInput(l->dpy, l->root, SubstructureNotifyMask | PropertyChangeMask);
  char titles[kSystems][kKinds][kMaxTitle];
  memset(titles, 0, sizeof titles);
  char words[4096];
  unsigned long seen = 0;
  for (;;) {
    readTitles(titles);
    for (int s = 0; s < kSystems; ++s) {
      sleepMs(200);
      for (int k = 0; k < kKinds; ++k) {
        if (!titles[s][k][0]) continue;
        look(l);
        seen += (unsigned long)found(l, titles[s][k]);
      }
    }
    for (int t = p->displayMs; t <= p->intervalMs; t += p->displayMs) {
      sleepMs(p->displayMs);
      if (readFile(positionsPath, words, sizeof words) > 0) seen += (unsigned char)words[0];
    }
  }
  return (void*)seen;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: alertticker TITLES_FILE POSITIONS_FILE\n");
    return 2;
  }
  titlesPath = argv[1];
  positionsPath = argv[2];
  XInitThreads();
  XSetErrorHandler(ignoreErrors);
  static struct Profile form1 = {300, 100};
  static struct Profile msserver = {1000, 200};
  pthread_t threads[2];
  pthread_create(&threads[0], NULL, detect, &form1);
  pthread_create(&threads[1], NULL, detect, &msserver);
  printf("port 0\n");
  fflush(stdout);
  pthread_join(threads[0], NULL);
  pthread_join(threads[1], NULL);
  return 0;
}
