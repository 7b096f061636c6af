#include "platform/endsignals.h"

#include <QApplication>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vendolin {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler only writes a byte; the event loop reads it and closes the windows.
int wakeFds[2] = {-1, -1};
std::atomic<int> signalsReceived{0};
std::atomic<bool> ending{false};

extern "C" void onEndSignal(int signal) {
  if (signalsReceived.fetch_add(1) > 0) {
    // Asked again while the first request is still being served: end now.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  const char byte = static_cast<char>(signal);
  [[maybe_unused]] const ssize_t written = ::write(wakeFds[1], &byte, 1);
}

// As the user closing every window: the windows' own closing runs, then every event loop ends
// (a nested one too, such as a message box waiting for its answer), also when a window stays
// on the screen (QApplication's own quit would then be refused).
void closeEveryWindow() {
  ending = true;
  QApplication::closeAllWindows();
  QCoreApplication::exit(0);
}

}  // namespace

void closeWindowsAsEnding() {
  if (ending) return;
  closeEveryWindow();
}

void closeWindowsOnEndSignals() {
  if (wakeFds[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakeFds) != 0) return;
  ::fcntl(wakeFds[1], F_SETFL, O_NONBLOCK);
  auto* notifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [notifier] {
    char byte = 0;
    [[maybe_unused]] const ssize_t got = ::read(wakeFds[0], &byte, 1);
    notifier->setEnabled(false);
    closeEveryWindow();
  });
  for (const int s : kEndSignals) {
    struct sigaction old {};
    if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(s, &action, nullptr);
  }
}

bool endSignalReceived() { return ending; }

bool endSignalPending() { return ending || signalsReceived.load() > 0; }

}  // namespace vendolin
