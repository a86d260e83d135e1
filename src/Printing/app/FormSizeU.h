#pragma once

// The window geometry store: a non-visual component placed on a form that
// keeps the form's position, size and maximised state in an INI file, in
// the section SaveKey (followed by "-" and the user name with SaveUser, and
// by "-" and the computer name with SaveMachine), with the keys Left, Top,
// Right, Bottom (the normal window rectangle, Right and Bottom exclusive)
// and Maximized.
//
// The stored geometry is applied when the form is first shown, pulled back
// onto the screen; it is written whenever the form is hidden (closing
// hides it). A form with nothing stored stays where the window system puts
// it (there are no position modes to switch, so the Saved key plays no
// part). The file is SaveName's file name in lower case in the user's
// settings folder: ".\FORM.INI" is form.ini there, and the main window's
// ".\Tavora.INI" is the settings file tavora.ini itself. Nothing is written
// to the current directory.
//
// Magnet snaps the window to the edges of the screen's work area when it
// comes near them; DragAlways lets a press anywhere on the form move it.
// Both go as far as the window system lets a program move its windows.
// Under Wayland the compositor places windows: there the stored size is
// restored, the stored position is kept as it is, and Magnet does nothing.

#include "platform/Exceptions.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

class QWidget;
class TIniFile;

class EFormSizeError : public Exception {
public:
  using Exception::Exception;
};

class TFormSize : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool SavePosition READ SavePosition WRITE SetSavePosition)
  Q_PROPERTY(bool SaveSize READ SaveSize WRITE SetSaveSize)
  Q_PROPERTY(bool SaveUser READ SaveUser WRITE SetSaveUser)
  Q_PROPERTY(bool SaveMachine READ SaveMachine WRITE SetSaveMachine)
  Q_PROPERTY(QString SaveName READ SaveName WRITE SetSaveName)
  Q_PROPERTY(QString SaveKey READ SaveKey WRITE SetSaveKey)
  Q_PROPERTY(bool Magnet READ Magnet WRITE SetMagnet)
  Q_PROPERTY(int MagnetDistance READ MagnetDistance WRITE SetMagnetDistance)
  Q_PROPERTY(bool DragAlways READ DragAlways WRITE SetDragAlways)

public:
  // AOwner must be a form (a window) without another TFormSize: else
  // EFormSizeError "Control parent must be a form!" or "The form already
  // contains a TFormSize component".
  explicit TFormSize(QObject* AOwner);
  ~TFormSize() override;

  bool SavePosition() const { return FSavePosition; }
  void SetSavePosition(bool Value) { FSavePosition = Value; }
  bool SaveSize() const { return FSaveSize; }
  void SetSaveSize(bool Value) { FSaveSize = Value; }
  bool SaveUser() const { return FSaveUser; }
  void SetSaveUser(bool Value) { FSaveUser = Value; }
  bool SaveMachine() const { return FSaveMachine; }
  void SetSaveMachine(bool Value) { FSaveMachine = Value; }
  QString SaveName() const { return FSaveName; }
  void SetSaveName(const QString& Value) { FSaveName = Value; }
  // The owning form's name unless set.
  QString SaveKey() const;
  void SetSaveKey(const QString& Value) { FSaveKey = Value; }
  bool Magnet() const { return FMagnet; }
  void SetMagnet(bool Value) { FMagnet = Value; }
  int MagnetDistance() const { return FMagnetDistance; }
  void SetMagnetDistance(int Value) { FMagnetDistance = Value; }
  bool DragAlways() const { return FDragAlways; }
  void SetDragAlways(bool Value) { FDragAlways = Value; }

  // The file and the section the geometry lives in.
  QString IniFileName() const;
  QString Section() const;

  // Reads the stored geometry and applies it (done when the form is first
  // shown, with SavePosition).
  void Restore();
  // Writes the form's normal rectangle and maximised state (done when it
  // is hidden, with SavePosition).
  void Save();

  // A rectangle moved (and, when larger, shrunk) so that it lies on Screen:
  // a right or bottom edge beyond the screen moves it back by the excess,
  // a left or top edge before the screen moves it forward.
  static QRect PullOntoScreen(const QRect& Rect, const QRect& Screen);
  // Moves and if need be shrinks the form so that it lies with its frame
  // inside the screen's free area (less panels). Once the form is shown its
  // frame is known; a maximized or full-screen form is left alone.
  void FitToScreen();
  // The top left corner a window frame snaps to within Distance of the
  // edges of Work (or beyond them).
  static QPoint Snap(const QRect& Frame, const QRect& Work, int Distance);

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void Moved();

  QWidget* FForm;
  bool FSavePosition = true;
  bool FSaveSize = true;
  bool FSaveUser = false;
  bool FSaveMachine = false;
  QString FSaveName = QStringLiteral(".\\FORM.INI");
  QString FSaveKey;
  bool FMagnet = false;
  int FMagnetDistance = 32;
  bool FDragAlways = false;

  bool FRestored = false;
  bool FSnapping = false;
  bool FDragging = false;
  QPoint FDragStart;
  QPoint FFormStart;
};
