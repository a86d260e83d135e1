/*
 * Gives the program's forms their shared helpers: an integer "tag" kept as a dynamic property,
 * commands built as actions whose hints come from their captions, guarded trigger handlers,
 * buttons mirroring actions, and toolbar layouts kept in a settings file. Toolbar state is keyed
 * by each toolbar's object name, so a toolbar without one is never saved or restored. TfrmBase
 * writes its toolbars at most once between loads: FToolbarsSaved is set by a successful save and
 * cleared by LoadToolbars. When no settings file is at hand, both directions do nothing.
 */
#include "Printing/app/BaseU.h"

#include "Printing/app/modSharedU.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"

#include <QAbstractButton>
#include <QAction>
#include <QMainWindow>
#include <QToolBar>

// An object without the property gives an invalid QVariant, whose toInt is 0, so untagged objects
// read as tag 0.
int TagOf(const QObject* Object) { return Object ? Object->property("tag").toInt() : 0; }

void SetTag(QObject* Object, int Tag) {
  if (Object) Object->setProperty("tag", Tag);
}

QAction* NewFormAction(QWidget* Form, const QString& Name, const QString& Caption, const QString& Shortcut, int Tag,
                       Qt::ShortcutContext Scope) {
  auto* action = new QAction(Caption, Form);
  action->setObjectName(Name);
  if (!Shortcut.isEmpty()) action->setShortcut(QKeySequence(Shortcut));
  action->setShortcutContext(Scope);
  if (Tag != 0) SetTag(action, Tag);
  QString tip = Caption;
  // "&Print..." becomes "Print" for both the tooltip and the status tip.
  tip.remove(QLatin1Char('&'));
  tip.remove(QStringLiteral("..."));
  action->setToolTip(tip);
  action->setStatusTip(tip);
  Form->addAction(action);
  return action;
}

void OnTriggered(QAction* Action, QObject* Context, std::function<void()> Fn) {
  // The connection has Context as its receiver, so Qt drops it when Context is destroyed, even if
  // the action lives on.
  QObject::connect(Action, &QAction::triggered, Context, [Fn = std::move(Fn)] { CallGuarded(Fn); });
}

TfrmBase::TfrmBase(QWidget* AParent) : QWidget(AParent) {}

TfrmBase::~TfrmBase() {
  // A form that did not save its toolbars from its own destructor still
  // does it here, for the toolbars that are left.
  try {
    // A destructor must not let an exception escape, so a failing write is dropped here.
    SaveToolbars();
  } catch (...) {
  }
}

void TfrmBase::DoStatus(const QString& AStatus, float AProgress) {
  if (OnStatus) OnStatus(this, AStatus, AProgress);
}

void TfrmBase::SetShowAdvanced(bool Value) { SetShowAdvancedActions(this, Value); }

void SetShowAdvancedActions(QObject* Form, bool Value) {
  for (QAction* action : Form->findChildren<QAction*>()) {
    if (TagOf(action) != TfrmBase::AdvancedTag) continue;
    if (action->isVisible() == Value) break;
    action->setVisible(Value);
  }
}

TIniFile* TfrmBase::ToolbarIni() const {
  // An explicitly set file wins; without one and without the shared module, the answer is nullptr
  // and saving and loading are skipped.
  if (FToolbarIni) return FToolbarIni;
  return modShared ? &modShared->GetIniFile() : nullptr;
}

namespace {

QMainWindow* hostWindow(QToolBar* Bar) { return qobject_cast<QMainWindow*>(Bar->parentWidget()); }

}  // namespace

void TfrmBase::SaveToolbars() {
  // The flag is set only once a file and at least one toolbar exist, so an early call that found
  // nothing still lets a later one, such as this base destructor, write.
  if (FToolbarsSaved) return;
  TIniFile* ini = ToolbarIni();
  if (!ini || findChildren<QToolBar*>().isEmpty()) return;
  FToolbarsSaved = true;
  SaveToolbarPositions(this, *ini);
}

void TfrmBase::LoadToolbars() {
  TIniFile* ini = ToolbarIni();
  if (!ini) return;
  // Cleared so that the next SaveToolbars writes the positions again.
  FToolbarsSaved = false;
  LoadToolbarPositions(this, *ini);
}

void SaveToolbarPositions(QObject* Form, TIniFile& Ini) {
  for (QToolBar* bar : Form->findChildren<QToolBar*>()) {
    const QString section = bar->objectName();
    if (section.isEmpty()) continue;
    // isHidden reflects the toolbar's own setting even while the form itself is not shown, where
    // isVisible would be false.
    Ini.WriteBool(section, QStringLiteral("Visible"), !bar->isHidden());
    if (QMainWindow* host = hostWindow(bar)) {
      // Stored as the Qt::ToolBarArea value (Left 1, Right 2, Top 4, Bottom 8), which the load
      // checks against.
      Ini.WriteInteger(section, QStringLiteral("Area"), static_cast<int>(host->toolBarArea(bar)));
      Ini.WriteBool(section, QStringLiteral("Break"), host->toolBarBreak(bar));
    }
  }
}

void LoadToolbarPositions(QObject* Form, TIniFile& Ini) {
  for (QToolBar* bar : Form->findChildren<QToolBar*>()) {
    const QString section = bar->objectName();
    if (section.isEmpty() || !Ini.SectionExists(section)) continue;
    try {
      // Visibility is applied even when the toolbar has no main window to dock into.
      bar->setVisible(Ini.ReadBool(section, QStringLiteral("Visible"), true));
      QMainWindow* host = hostWindow(bar);
      if (!host) continue;
      const int area = Ini.ReadInteger(section, QStringLiteral("Area"), Qt::TopToolBarArea);
      // Only the four single areas are accepted; any other stored number keeps the toolbar's
      // current dock while its visibility is still applied.
      switch (area) {
        case Qt::LeftToolBarArea:
        case Qt::RightToolBarArea:
        case Qt::TopToolBarArea:
        case Qt::BottomToolBarArea:
          // The break is added before the toolbar so that it starts a new row or column in that
          // area.
          if (Ini.ReadBool(section, QStringLiteral("Break"), false))
            host->addToolBarBreak(static_cast<Qt::ToolBarArea>(area));
          host->addToolBar(static_cast<Qt::ToolBarArea>(area), bar);
          break;
        default: break;
      }
    } catch (const Exception&) {
      // A damaged section leaves the toolbar where it is.
    }
  }
}

void BindButton(QAbstractButton* Button, QAction* Action) {
  // The same lambda seeds the button now and runs again on every changed signal of the action.
  auto sync = [Button, Action] {
    Button->setEnabled(Action->isEnabled());
    Button->setVisible(Action->isVisible());
    Button->setToolTip(Action->toolTip());
    Button->setStatusTip(Action->statusTip());
  };
  sync();
  QObject::connect(Action, &QAction::changed, Button, sync);
  // The click goes through trigger() so every triggered handler, those from OnTriggered included,
  // runs as it would from a menu or shortcut.
  QObject::connect(Button, &QAbstractButton::clicked, Action, [Action] { Action->trigger(); });
}
