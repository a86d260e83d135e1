#include "Printing/app/BaseU.h"

#include "Printing/app/modSharedU.h"
#include "platform/IniFile.h"

#include <QAction>
#include <QMainWindow>
#include <QToolBar>

int TagOf(const QObject* Object) { return Object ? Object->property("tag").toInt() : 0; }

void SetTag(QObject* Object, int Tag) {
  if (Object) Object->setProperty("tag", Tag);
}

TfrmBase::TfrmBase(QWidget* AParent) : QWidget(AParent) {}

TfrmBase::~TfrmBase() {
  // A form that did not save its toolbars from its own destructor still
  // does it here, for the toolbars that are left.
  try {
    SaveToolbars();
  } catch (...) {
  }
}

void TfrmBase::DoStatus(const QString& AStatus, float AProgress) {
  if (OnStatus) OnStatus(this, AStatus, AProgress);
}

void TfrmBase::SetShowAdvanced(bool Value) {
  for (QAction* action : findChildren<QAction*>()) {
    if (TagOf(action) != AdvancedTag) continue;
    if (action->isVisible() == Value) break;
    action->setVisible(Value);
  }
}

TIniFile* TfrmBase::ToolbarIni() const {
  if (FToolbarIni) return FToolbarIni;
  return modShared ? &modShared->GetIniFile() : nullptr;
}

namespace {

QMainWindow* hostWindow(QToolBar* Bar) { return qobject_cast<QMainWindow*>(Bar->parentWidget()); }

}  // namespace

void TfrmBase::SaveToolbars() {
  if (FToolbarsSaved) return;
  TIniFile* ini = ToolbarIni();
  const auto bars = findChildren<QToolBar*>();
  if (!ini || bars.isEmpty()) return;
  FToolbarsSaved = true;
  for (QToolBar* bar : bars) {
    const QString section = bar->objectName();
    if (section.isEmpty()) continue;
    ini->WriteBool(section, QStringLiteral("Visible"), !bar->isHidden());
    if (QMainWindow* host = hostWindow(bar)) {
      ini->WriteInteger(section, QStringLiteral("Area"), static_cast<int>(host->toolBarArea(bar)));
      ini->WriteBool(section, QStringLiteral("Break"), host->toolBarBreak(bar));
    }
    const QWidget* parent = bar->parentWidget();
    ini->WriteInteger(section, QStringLiteral("Left"), parent ? bar->x() : 0);
    ini->WriteInteger(section, QStringLiteral("Top"), parent ? bar->y() : 0);
  }
}

void TfrmBase::LoadToolbars() {
  TIniFile* ini = ToolbarIni();
  if (!ini) return;
  FToolbarsSaved = false;
  for (QToolBar* bar : findChildren<QToolBar*>()) {
    const QString section = bar->objectName();
    if (section.isEmpty() || !ini->SectionExists(section)) continue;
    bar->setVisible(ini->ReadBool(section, QStringLiteral("Visible"), true));
    if (QMainWindow* host = hostWindow(bar)) {
      const int area = ini->ReadInteger(section, QStringLiteral("Area"), Qt::TopToolBarArea);
      switch (area) {
        case Qt::LeftToolBarArea:
        case Qt::RightToolBarArea:
        case Qt::TopToolBarArea:
        case Qt::BottomToolBarArea:
          if (ini->ReadBool(section, QStringLiteral("Break"), false))
            host->addToolBarBreak(static_cast<Qt::ToolBarArea>(area));
          host->addToolBar(static_cast<Qt::ToolBarArea>(area), bar);
          break;
        default: break;
      }
    }
  }
}
