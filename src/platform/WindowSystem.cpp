/*
 * Decides from the Qt platform name whether the program may place windows, and writes an optional
 * start-up report. ReportWhenShown creates a TShownReport owned by the window only when the
 * environment variable is set. The report filters the window's events until a Show or Paint
 * arrives while the native window is exposed. It then writes its three lines to stderr once,
 * removes its filter and deletes itself later.
 */
#include "platform/WindowSystem.h"

#include "platform/Paths.h"

#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cstdio>

namespace {

// Waits for the window's first exposure, reports and goes away.
class TShownReport : public QObject {
public:
  explicit TShownReport(QWidget& Window) : QObject(&Window), FWindow(&Window) {
    Window.installEventFilter(this);
    // A window that is already exposed may get no further Show event, so it is reported at once.
    if (Window.isVisible() && Window.windowHandle() && Window.windowHandle()->isExposed()) Report();
  }

  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (!FDone && Watched == FWindow && (Event->type() == QEvent::Paint || Event->type() == QEvent::Show) &&
        FWindow->windowHandle() && FWindow->windowHandle()->isExposed())
      Report();
    // False lets every event reach the window as usual.
    return false;
  }

private:
  void Report() {
    FDone = true;
    const QString data = Paths::ProgramFile(Paths::ProgramBaseName() + QStringLiteral(".data"));
    const QString where = QFileInfo::exists(data) ? data : QStringLiteral("missing ") + data;
    std::fprintf(stderr, "Tavora platform: %s\nTavora data: %s\nTavora window: shown\n",
                 qPrintable(QGuiApplication::platformName()), qPrintable(where));
    std::fflush(stderr);
    FWindow->removeEventFilter(this);
    // deleteLater, because this runs from inside eventFilter on this very object.
    deleteLater();
  }

  QPointer<QWidget> FWindow;
  bool FDone = false;
};

}  // namespace

namespace WindowSystem {

// Any name that starts with "wayland" counts, for example "wayland-egl".
bool CanPlaceWindows() { return !QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

void ReportWhenShown(QWidget& Window) {
  if (qEnvironmentVariableIsEmpty("TAVORA_STARTUP_REPORT")) return;
  new TShownReport(Window);
}

}  // namespace WindowSystem
