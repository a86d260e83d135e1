/*
 * Carries SIGTERM to the event loop through a nonblocking socket pair. The signal handler writes
 * one byte into one end, and a QSocketNotifier, owned by the application object, watches the other
 * end. When that end is readable, the notifier drains it and calls the stored handler on the GUI
 * thread. Without a handler, an application object or a socket pair, the default action is
 * installed instead.
 */
#include "platform/TermSignal.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int gPipe[2] = {-1, -1};
std::function<void()> gHandler;
QPointer<QSocketNotifier> gNotifier;  // goes with the application object

extern "C" void TermSignalCaught(int) {
  const char byte = 1;
  // Nothing more is safe inside a signal handler; a full pipe already
  // carries a request.
  [[maybe_unused]] const ssize_t n = ::write(gPipe[1], &byte, 1);
}

bool MakePipe() {
  if (gPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gPipe) != 0) {
    gPipe[0] = gPipe[1] = -1;
    return false;
  }
  if (!gNotifier) {
    gNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(gNotifier, &QSocketNotifier::activated, [] {
      char buffer[16];
      // Every waiting byte is read, so several signals in a row give one call and the notifier
      // does not fire again at once.
      while (::read(gPipe[0], buffer, sizeof buffer) > 0) {
      }
      if (gHandler) gHandler();
    });
  }
  return true;
}

}  // namespace

void OnTermSignal(std::function<void()> Handler) {
  gHandler = std::move(Handler);
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (gHandler && QCoreApplication::instance() && MakePipe())
    action.sa_handler = TermSignalCaught;
  else
    action.sa_handler = SIG_DFL;
  ::sigaction(SIGTERM, &action, nullptr);
}
