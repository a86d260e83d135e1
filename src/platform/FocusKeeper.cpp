/*
 * Keeps, for each top-level window, the window that was active when it showed and the widget that
 * last had focus there, fed by the application's focusChanged signal and an application-wide event
 * filter on window Show, Hide and EnabledChange. When a window hides, a timer fires SettleMs later
 * and gives the keyboard back to its opener only if nobody has it, then emits Settled. When a
 * window is enabled again, focus returns on the next event-loop turn if that window is active, or
 * no window is, and no widget has focus. Watch drops a window's entries when it is destroyed, so
 * the raw-pointer keys never outlive their windows.
 */
#include "platform/FocusKeeper.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>

namespace {

bool CanTakeFocus(const QWidget* W) { return W && W->isVisible() && W->isEnabled() && !W->isMinimized(); }

// Nobody in the program has the keyboard, or a window that is going away
// still has it.
bool KeyboardIsLost() {
  QWidget* active = QApplication::activeWindow();
  return !active || !active->isVisible() || !QApplication::focusWidget();
}

}  // namespace

TFocusKeeper::TFocusKeeper(QObject* Parent) : QObject(Parent) {
  connect(qApp, &QApplication::focusChanged, this, &TFocusKeeper::FocusChanged);
}

TFocusKeeper* TFocusKeeper::Install() {
  if (!qApp) return nullptr;
  // A keeper already parented to the application is returned, so a second call installs no second
  // filter.
  if (auto* keeper = qApp->findChild<TFocusKeeper*>(QString(), Qt::FindDirectChildrenOnly)) return keeper;
  auto* keeper = new TFocusKeeper(qApp);
  qApp->installEventFilter(keeper);
  return keeper;
}

void TFocusKeeper::FocusChanged(QWidget*, QWidget* Now) {
  if (!Now) return;
  Watch(Now->window());
  FLastFocus.insert(Now->window(), Now);
}

void TFocusKeeper::Watch(QWidget* Window) {
  if (FWatched.contains(Window)) return;
  FWatched.insert(Window);
  connect(Window, &QObject::destroyed, this, [this, Window] {
    FWatched.remove(Window);
    FOpener.remove(Window);
    FLastFocus.remove(Window);
  });
}

bool TFocusKeeper::eventFilter(QObject* Watched, QEvent* Event) {
  const QEvent::Type type = Event->type();
  // Every path returns false, so events are only observed, never consumed.
  if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::EnabledChange) return false;
  if (!Watched->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(Watched);
  if (!widget->isWindow()) return false;
  switch (type) {
    case QEvent::Show:
      Watch(widget);
      // With no other active window, the parent's window counts as the opener.
      if (QWidget* active = QApplication::activeWindow(); active && active != widget)
        FOpener.insert(widget, active);
      else if (QWidget* parent = widget->parentWidget())
        FOpener.insert(widget, parent->window());
      break;
    case QEvent::Hide:
      WindowClosed(widget);
      break;
    case QEvent::EnabledChange:
      if (widget->isEnabled()) WindowEnabled(widget);
      break;
    default:
      break;
  }
  return false;
}

void TFocusKeeper::WindowClosed(QWidget* Window) {
  QPointer<QWidget> opener = FOpener.take(Window);
  if (!opener && Window->parentWidget()) opener = Window->parentWidget()->window();
  if (!opener || opener == Window) return;
  // The keeper or opener may be destroyed before the timer fires; the guarded pointers turn that
  // into a no-op.
  QPointer<TFocusKeeper> self(this);
  QTimer::singleShot(SettleMs, this, [self, opener] {
    if (!self) return;
    if (opener && CanTakeFocus(opener) && KeyboardIsLost()) self->GiveBack(opener);
    Q_EMIT self->Settled();
  });
}

void TFocusKeeper::WindowEnabled(QWidget* Window) {
  QPointer<TFocusKeeper> self(this);
  QPointer<QWidget> window(Window);
  QTimer::singleShot(0, this, [self, window] {
    if (!self || !window || !CanTakeFocus(window)) return;
    // Disabling took the keyboard from its widget: give it back when the
    // window is (or may be) the one the user works in.
    QWidget* active = QApplication::activeWindow();
    if ((active == window || !active) && !QApplication::focusWidget()) self->GiveBack(window);
  });
}

void TFocusKeeper::GiveBack(QWidget* Window) {
  Window->activateWindow();
  // The remembered widget may have moved to another window or lost focusability since; then only a
  // window with no focus widget takes focus itself.
  QWidget* last = FLastFocus.value(Window);
  if (last && last->window() == Window && CanTakeFocus(last) && last->focusPolicy() != Qt::NoFocus)
    last->setFocus(Qt::OtherFocusReason);
  else if (!Window->focusWidget())
    Window->setFocus(Qt::OtherFocusReason);
}
