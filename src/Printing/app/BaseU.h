#pragma once

// The base of the program's forms (the main window, the browser pane and the
// document editor): a status event with progress, the creation steps a form
// goes through, the simplified interface that hides the advanced actions,
// and the toolbar positions kept in the settings file.

#include <QWidget>

#include <functional>

class QAbstractButton;
class QAction;

class TIniFile;

// Status text and progress (0 to 1) of a long operation.
using TStatusEvent = std::function<void(QObject* Sender, const QString& AStatus, float AProgress)>;

class TfrmBase : public QWidget {
  Q_OBJECT

public:
  // Actions with this tag are advanced: hidden under the simplified
  // interface.
  static constexpr int AdvancedTag = 666;

  explicit TfrmBase(QWidget* AParent = nullptr);
  // Saves the toolbar positions (see SaveToolbars).
  ~TfrmBase() override;

  TStatusEvent OnStatus;
  // Raises OnStatus when assigned.
  void DoStatus(const QString& AStatus, float AProgress);

  // Run at the end of the form's creation, after it is embedded in its host
  // and shown there, and when the simplified interface is switched.
  virtual void Initialise() {}
  virtual void AfterEmbed() {}
  // Shows (Value true) or hides the actions tagged 666, stopping at the first
  // one that already has that visibility.
  virtual void SetShowAdvanced(bool Value);

  // The toolbars of the form keep their place in the settings file: one
  // section per toolbar, named after it ("Visible", "Area", "Index").
  // SaveToolbars is called on destruction (from the form's own destructor
  // while its toolbars still exist); LoadToolbars by the form that hosts
  // them, once they are built.
  void SaveToolbars();
  void LoadToolbars();
  // The settings file written; the program's by default.
  TIniFile* ToolbarIni() const;
  void SetToolbarIni(TIniFile* Value) { FToolbarIni = Value; }

private:
  TIniFile* FToolbarIni = nullptr;
  bool FToolbarsSaved = false;
};

// The same for forms that are main windows (QMainWindow) rather than
// TfrmBase: shows or hides the actions tagged 666 of Form.
void SetShowAdvancedActions(QObject* Form, bool Value);
// The toolbars of Form in the settings file (see TfrmBase::SaveToolbars).
void SaveToolbarPositions(QObject* Form, TIniFile& Ini);
void LoadToolbarPositions(QObject* Form, TIniFile& Ini);

// A command of a form: an action named Name (its object name) with the
// caption, the shortcut (none when empty) and the tag (none when 0), the
// caption without "&" and "..." as its hints, added to Form. Scope: the
// shortcut works while the focus is in Form (Qt::WidgetWithChildrenShortcut)
// or, with Qt::WindowShortcut, anywhere in its window.
QAction* NewFormAction(QWidget* Form, const QString& Name, const QString& Caption, const QString& Shortcut = QString(),
                       int Tag = 0, Qt::ShortcutContext Scope = Qt::WidgetWithChildrenShortcut);
// Runs Fn whenever Action is triggered; its errors become the program's
// message (the silent abort stays silent).
void OnTriggered(QAction* Action, QObject* Context, std::function<void()> Fn);

// A button that stands for an action: its enabled and visible states and
// its hints follow the action's, and a click runs it. The button keeps its
// own caption.
void BindButton(QAbstractButton* Button, QAction* Action);

// The integer tag of an action, menu item or control (the dynamic property
// "tag"); 0 when it has none.
int TagOf(const QObject* Object);
void SetTag(QObject* Object, int Tag);
