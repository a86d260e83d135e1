/*
 * Attaches to a form as an event filter and reacts to what the form goes through. The first Show
 * calls Restore, which reads the section, pulls the rectangle onto a screen and calls FitToScreen.
 * A non-spontaneous Hide calls Save, but only once Restore has run, so a form never shown writes
 * nothing. Move events go to Moved for magnet snapping, and mouse presses, moves and releases
 * drive DragAlways dragging. FRestored, FSnapping and FDragging hold the state these handlers
 * share between events.
 */
#include "Printing/app/FormSizeU.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/WindowSystem.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QSysInfo>
#include <QWidget>
#include <QWindow>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Tries USER, then LOGNAME, then the password entry of the real user id; when all fail the section
// ends in a bare "-".
QString UserName() {
  for (const char* name : {"USER", "LOGNAME"}) {
    const QString user = qEnvironmentVariable(name);
    if (!user.isEmpty()) return user;
  }
  if (const passwd* pw = getpwuid(getuid())) return QString::fromLocal8Bit(pw->pw_name);
  return QString();
}

// Picks the screen under the rectangle's centre, then the primary screen, then the form's own.
// Null only when all three are missing.
QScreen* ScreenFor(const QWidget& Form, const QRect& Rect) {
  if (QScreen* s = QGuiApplication::screenAt(Rect.center())) return s;
  if (QScreen* s = QGuiApplication::primaryScreen()) return s;
  return Form.screen();
}

// Narrows the 64-bit sums to int within ±1000000, so sums that overflow int, such as left plus
// width, cannot wrap.
int Clamp64(qint64 V) { return static_cast<int>(std::clamp<qint64>(V, -1000000, 1000000)); }

}  // namespace

// The parent is set only after the checks; set earlier, findChildren would find this object and
// the duplicate check would always throw.
TFormSize::TFormSize(QObject* AOwner) : QObject(nullptr), FForm(qobject_cast<QWidget*>(AOwner)) {
  if (!FForm || !FForm->isWindow()) throw EFormSizeError(QStringLiteral("Control parent must be a form!"));
  if (!FForm->findChildren<TFormSize*>(QString(), Qt::FindDirectChildrenOnly).isEmpty())
    throw EFormSizeError(QStringLiteral("The form already contains a TFormSize component"));
  setParent(FForm);
  setObjectName(QStringLiteral("FormSize1"));
  FForm->installEventFilter(this);
}

TFormSize::~TFormSize() = default;

QString TFormSize::SaveKey() const { return FSaveKey.isEmpty() ? FForm->objectName() : FSaveKey; }

// Keeps the text after the last '/' or '\' in lower case: ".\FORM.INI" has its last separator at
// index 1, so "FORM.INI" becomes "form.ini".
QString TFormSize::IniFileName() const {
  QString name = FSaveName;
  const qsizetype slash = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
  name = name.mid(slash + 1).toLower();
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) name = QStringLiteral("form.ini");
  return Paths::UserSettingsDir() + QLatin1Char('/') + name;
}

// With both flags on, key "Main" gives "Main-<user>-<host>"; changing either flag reads and writes
// a different section.
QString TFormSize::Section() const {
  QString section = SaveKey();
  if (FSaveUser) section += QLatin1Char('-') + UserName();
  if (FSaveMachine) section += QLatin1Char('-') + QSysInfo::machineHostName();
  return section;
}

// Example: Rect(1900,100,400,300) on Screen(0,0,1920,1080) keeps width 400; 1900+400 exceeds 1920
// by 380, so left becomes 1520. A rectangle wider than the screen gets the screen's width, and the
// left/top maximum runs last, so the top-left corner always lies on the screen.
QRect TFormSize::PullOntoScreen(const QRect& Rect, const QRect& Screen) {
  const qint64 width = std::clamp<qint64>(Rect.width(), 1, std::max(1, Screen.width()));
  const qint64 height = std::clamp<qint64>(Rect.height(), 1, std::max(1, Screen.height()));
  qint64 left = Rect.left();
  qint64 top = Rect.top();
  const qint64 screenRight = static_cast<qint64>(Screen.left()) + Screen.width();
  const qint64 screenBottom = static_cast<qint64>(Screen.top()) + Screen.height();
  if (left + width > screenRight) left -= left + width - screenRight;
  if (top + height > screenBottom) top -= top + height - screenBottom;
  left = std::max<qint64>(left, Screen.left());
  top = std::max<qint64>(top, Screen.top());
  return QRect(Clamp64(left), Clamp64(top), Clamp64(width), Clamp64(height));
}

// Left and top win over right and bottom, and negative distances (beyond the edge) also snap.
// Example: Work (0,0,1920,1080), left 20, Distance 32: 20 ≤ 32, so x becomes 0.
QPoint TFormSize::Snap(const QRect& Frame, const QRect& Work, int Distance) {
  const int workRight = Work.left() + Work.width();
  const int workBottom = Work.top() + Work.height();
  const int right = Frame.left() + Frame.width();
  const int bottom = Frame.top() + Frame.height();
  QPoint to = Frame.topLeft();
  if (Frame.left() - Work.left() <= Distance)
    to.setX(Work.left());
  else if (workRight - right <= Distance)
    to.setX(workRight - Frame.width());
  if (Frame.top() - Work.top() <= Distance)
    to.setY(Work.top());
  else if (workBottom - bottom <= Distance)
    to.setY(workBottom - Frame.height());
  return to;
}

void TFormSize::Restore() {
  // Set first, so later Show events never restore again, even when nothing is stored.
  FRestored = true;
  const std::shared_ptr<TIniFile> ini = TIniFile::Open(IniFileName());
  const QString s = Section();
  const QRect current = FForm->geometry();
  // Right and Bottom count as stored only with SaveSize, since only then are they read.
  const bool stored = ini->ValueExists(s, QStringLiteral("Left")) || ini->ValueExists(s, QStringLiteral("Top")) ||
                      (FSaveSize && (ini->ValueExists(s, QStringLiteral("Right")) ||
                                     ini->ValueExists(s, QStringLiteral("Bottom"))));
  const int left = ini->ReadInteger(s, QStringLiteral("Left"), current.left());
  const int top = ini->ReadInteger(s, QStringLiteral("Top"), current.top());
  qint64 width = current.width();
  qint64 height = current.height();
  if (FSaveSize) {
    // Right and Bottom are exclusive: Left 100 and Right 900 give width 800. The defaults rebuild
    // the current size.
    width = static_cast<qint64>(ini->ReadInteger(s, QStringLiteral("Right"), current.left() + current.width())) - left;
    height = static_cast<qint64>(ini->ReadInteger(s, QStringLiteral("Bottom"), current.top() + current.height())) - top;
    // A rectangle turned inside out or smaller than the form allows keeps
    // the form's own size.
    if (width < std::max(1, FForm->minimumWidth())) width = current.width();
    if (height < std::max(1, FForm->minimumHeight())) height = current.height();
  }
  const bool maximized = ini->ReadBool(s, QStringLiteral("Maximized"), FForm->isMaximized());
  // With nothing stored the geometry is left to the window system; only the maximised state below
  // still applies.
  if (stored && !WindowSystem::CanPlaceWindows()) {
    // The compositor places the window: only its size is ours to restore.
    FForm->resize(Clamp64(width), Clamp64(height));
    FitToScreen();
  } else if (stored) {
    QRect rect(left, top, Clamp64(width), Clamp64(height));
    if (QScreen* screen = ScreenFor(*FForm, rect)) rect = PullOntoScreen(rect, screen->availableGeometry());
    FForm->setGeometry(rect);
    FitToScreen();
  }
  // The default is the form's current state, so an empty section changes nothing.
  if (maximized) FForm->setWindowState(FForm->windowState() | Qt::WindowMaximized);
}

void TFormSize::FitToScreen() {
  // The geometry of a maximised, full-screen or minimised window is not its own to fit.
  if (FForm->isMaximized() || FForm->isFullScreen() || FForm->isMinimized()) return;
  const QRect inner = FForm->geometry();
  QScreen* screen = ScreenFor(*FForm, FForm->frameGeometry());
  if (!screen) return;
  if (!WindowSystem::CanPlaceWindows()) {
    // Where the window lies is not known here: it only has to fit the screen.
    const QSize fitted = inner.size().boundedTo(screen->availableGeometry().size());
    if (fitted != inner.size()) FForm->resize(fitted);
    return;
  }
  const QRect frame = FForm->frameGeometry();
  // The frame's extra width on each side. Taking it off the work area lets the inner rectangle be
  // pulled on while its frame still fits.
  const QMargins border(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                        frame.bottom() - inner.bottom());
  const QRect fitted = PullOntoScreen(inner, screen->availableGeometry().marginsRemoved(border));
  if (fitted != inner) FForm->setGeometry(fitted);
}

void TFormSize::Save() {
  const std::shared_ptr<TIniFile> ini = TIniFile::Open(IniFileName());
  const QString s = Section();
  // normalGeometry keeps the restore size of a maximised window; it is invalid until the window
  // has been shown normally.
  QRect normal = FForm->normalGeometry();
  if (!normal.isValid()) normal = FForm->geometry();
  if (!WindowSystem::CanPlaceWindows()) {
    // The window system tells no position: the one stored stays, with the
    // window's size.
    normal.moveTo(ini->ReadInteger(s, QStringLiteral("Left"), normal.left()),
                  ini->ReadInteger(s, QStringLiteral("Top"), normal.top()));
  }
  ini->WriteInteger(s, QStringLiteral("Left"), normal.left());
  ini->WriteInteger(s, QStringLiteral("Top"), normal.top());
  if (FSaveSize) {
    ini->WriteInteger(s, QStringLiteral("Right"), normal.left() + normal.width());
    ini->WriteInteger(s, QStringLiteral("Bottom"), normal.top() + normal.height());
  }
  ini->WriteBool(s, QStringLiteral("Maximized"), FForm->isMaximized());
}

void TFormSize::Moved() {
  if (!FMagnet || FSnapping || !FForm->isVisible() || FForm->isMaximized() || FForm->isFullScreen()) return;
  if (!WindowSystem::CanPlaceWindows()) return;
  const QRect frame = FForm->frameGeometry();
  QScreen* screen = ScreenFor(*FForm, frame);
  if (!screen) return;
  const QPoint to = Snap(frame, screen->availableGeometry(), FMagnetDistance);
  if (to == frame.topLeft()) return;
  // move() sends another Move event; the flag stops that event from snapping again.
  FSnapping = true;
  FForm->move(to);
  FSnapping = false;
}

bool TFormSize::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != FForm) return false;
  switch (Event->type()) {
    case QEvent::Show:
      if (FSavePosition && !FRestored) Restore();
      break;
    case QEvent::Hide:
      // Spontaneous hides come from the window system, such as minimising; only hides by the
      // program, closing among them, save.
      if (FSavePosition && FRestored && !Event->spontaneous()) Save();
      break;
    case QEvent::Move:
      Moved();
      break;
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(Event);
      if (!FDragAlways || mouse->button() != Qt::LeftButton) break;
      // The window system moves the window when it can; else we follow
      // the mouse ourselves.
      if (QWindow* window = FForm->windowHandle(); window && window->startSystemMove()) return true;
      if (!WindowSystem::CanPlaceWindows()) break;
      FDragging = true;
      FDragStart = mouse->globalPosition().toPoint();
      FFormStart = FForm->pos();
      // Returning true keeps the press from the form's widgets, as the move and release handlers
      // below do while dragging.
      return true;
    }
    case QEvent::MouseMove:
      if (FDragging) {
        auto* mouse = static_cast<QMouseEvent*>(Event);
        // The form follows the mouse by the distance moved since the press, from where it stood
        // then.
        FForm->move(FFormStart + mouse->globalPosition().toPoint() - FDragStart);
        return true;
      }
      break;
    case QEvent::MouseButtonRelease:
      if (FDragging) {
        FDragging = false;
        return true;
      }
      break;
    default:
      break;
  }
  return false;
}
