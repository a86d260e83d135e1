#include "platform/Application.h"

#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/FocusKeeper.h"
#include "platform/IniFile.h"
#include "platform/LazyIcon.h"

#include <QPointer>
#include <QProxyStyle>
#include <QSocketNotifier>
#include <QStyleOption>

#include <cerrno>
#include <csignal>
#include <exception>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A signal that ends the program (the session ends, kill, Ctrl+C) still
// ends it, as the signal does, but the settings held back are written
// first. The handler only wakes the GUI thread through a pipe; the writing
// happens there. Should the GUI thread not get to it within a few seconds
// (it is busy or hangs), the signal ends the program without it.
int GTerminationPipe[2] = {-1, -1};
volatile sig_atomic_t GTerminationSignal = 0;
constexpr unsigned kTerminationGrace = 3;  // seconds

void EndBySignal(int Signal) {
  std::signal(Signal, SIG_DFL);
  std::raise(Signal);
}

extern "C" void OnGraceOver(int) {
  if (GTerminationSignal) EndBySignal(GTerminationSignal);
  _exit(1);
}

extern "C" void OnTerminationSignal(int Signal) {
  const int saved = errno;
  // A second signal ends the program at once.
  std::signal(Signal, SIG_DFL);
  GTerminationSignal = Signal;
  std::signal(SIGALRM, OnGraceOver);
  alarm(kTerminationGrace);
  const unsigned char byte = static_cast<unsigned char>(Signal);
  if (write(GTerminationPipe[1], &byte, 1) < 0) {
    // the pipe is full: a signal is on its way already
  }
  errno = saved;
}

struct TTerminationCall {
  QPointer<QObject> Context;
  std::function<void()> Fn;
};

QList<TTerminationCall>& TerminationCalls() {
  static QList<TTerminationCall> calls;
  return calls;
}

void WatchTermination(QObject* Owner) {
  if (GTerminationPipe[0] >= 0 || pipe2(GTerminationPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(GTerminationPipe[0], QSocketNotifier::Read, Owner);
  QObject::connect(notifier, &QSocketNotifier::activated, Owner, [] {
    unsigned char byte = 0;
    if (read(GTerminationPipe[0], &byte, 1) != 1) return;
    TIniFile::FlushAll(true);
    for (const TTerminationCall& call : TerminationCalls()) {
      if (!call.Context) continue;
      try {
        call.Fn();
      } catch (...) {
        // the program ends all the same
      }
    }
    EndBySignal(byte);
  });
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    // A signal the program was told to ignore (nohup) stays ignored.
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction handler {};
    handler.sa_handler = OnTerminationSignal;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESTART;
    sigaction(signal, &handler, nullptr);
  }
}

// The style chosen (by the desktop, -style or QT_STYLE_OVERRIDE), with the
// extension buttons' icons of menu bars and toolbars made when they are
// first drawn, which is seldom: reading the first of them would load every
// image reader plugin while the main window is being made.
class TLazyIconStyle : public QProxyStyle {
public:
  using QProxyStyle::QProxyStyle;
  QIcon standardIcon(StandardPixmap Icon, const QStyleOption* Option, const QWidget* Widget) const override {
    if (Icon != SP_ToolBarHorizontalExtensionButton && Icon != SP_ToolBarVerticalExtensionButton)
      return QProxyStyle::standardIcon(Icon, Option, Widget);
    // The option of these icons is a plain one (its direction counts).
    std::optional<QStyleOption> option;
    if (Option) option = *Option;
    QPointer<const TLazyIconStyle> self(this);
    QPointer<const QWidget> widget(Widget);
    return LazyIcon([self, widget, Icon, option] {
      return self ? self->QProxyStyle::standardIcon(Icon, option ? &*option : nullptr, widget.data()) : QIcon();
    });
  }
};

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setApplicationName(QStringLiteral("tavora"));
  setApplicationDisplayName(QStringLiteral("Tavora"));
  setOrganizationName(QStringLiteral("Morvek"));
  setStyle(new TLazyIconStyle(style()->name()));
  TFocusKeeper::Install();
  WatchTermination(this);
}

bool TApplication::notify(QObject* Receiver, QEvent* Event) {
  try {
    return QApplication::notify(Receiver, Event);
  } catch (...) {
    HandleException();
  }
  return false;
}

void TApplication::HandleException() {
  try {
    throw;
  } catch (const EAbort&) {
    // silent
  } catch (const Exception& e) {
    Dialogs::ShowMessage(e.Message());
  } catch (const std::exception& e) {
    Dialogs::ShowMessage(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    Dialogs::ShowMessage(QStringLiteral("An unknown error occurred."));
  }
}

void CallOnTerminationSignal(QObject* Context, std::function<void()> Fn) {
  QList<TTerminationCall>& calls = TerminationCalls();
  calls.removeIf([](const TTerminationCall& c) { return !c.Context; });
  calls.append({Context, std::move(Fn)});
}

bool CallGuarded(const std::function<void()>& Fn) {
  try {
    Fn();
    return true;
  } catch (...) {
    TApplication::HandleException();
  }
  return false;
}

TWaitCursor::TWaitCursor() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    FActive = true;
  }
}

void TWaitCursor::Restore() {
  if (!FActive) return;
  FActive = false;
  QGuiApplication::restoreOverrideCursor();
}
