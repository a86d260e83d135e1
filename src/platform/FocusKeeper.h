#pragma once

// Gives the keyboard back to the window that opened a dialog, tip, pop-up
// or progress window once that closes, and to the widget that had it in a
// window that was disabled for a while (a scan, a print). Without it a
// window can be left without focus (a dialog without a parent, a window
// manager that gives the focus to nobody) and takes no keys until it is
// clicked.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

class TFocusKeeper : public QObject {
  Q_OBJECT
public:
  // One for the application; made by the application object.
  static TFocusKeeper* Install();

  // How long after a window closed the keeper looks whether anyone has the
  // keyboard (the window manager moves the focus on its own first).
  static constexpr int SettleMs = 120;

  bool eventFilter(QObject* Watched, QEvent* Event) override;

Q_SIGNALS:
  // The keeper looked, after a window closed, whether the keyboard needed
  // giving back (and gave it back where it did).
  void Settled();

private:
  explicit TFocusKeeper(QObject* Parent);
  void FocusChanged(QWidget* Old, QWidget* Now);
  // Forgets a window's entries when it goes.
  void Watch(QWidget* Window);
  void WindowClosed(QWidget* Window);
  void WindowEnabled(QWidget* Window);
  // Activates Window and gives the keyboard to the widget it last had.
  void GiveBack(QWidget* Window);

  QHash<QWidget*, QPointer<QWidget>> FOpener;     // window -> the window active when it showed
  QHash<QWidget*, QPointer<QWidget>> FLastFocus;  // window -> its last focused widget
  QSet<QWidget*> FWatched;
};
