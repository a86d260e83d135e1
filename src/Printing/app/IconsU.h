#pragma once

#include <QIcon>
#include <QString>
#include <QStringList>

class QObject;
class TImageList;

// The icons of the program's commands. A command's icon comes from the
// desktop's icon theme when the theme has a fitting one under its
// freedesktop name (document-open, edit-undo, go-next ...); otherwise, and
// whenever no theme is installed, from our own drawings, which are compiled
// into the program (resource prefix ":/icons/", one SVG per drawing).
// Commands without a standard name (layouts, thumbnails, sheets, posters,
// captions ...) always show our own drawing.

// The icon of the action with this object name ("actPrint", "FileOpen1",
// "actDrive3" ...); a null icon for a name the program does not know. The
// theme is searched and the drawing read when the icon is first drawn
// (platform/LazyIcon.h), so that a window shows without waiting for them.
QIcon ActionIcon(const QString& ActionName);

// Gives every QAction below Form (and every QMenu, for its submenu entry)
// whose object name is known its icon. Actions with other names are left
// alone.
void AssignActionIcons(QObject* Form);

// Every action name ActionIcon knows (the drive actions as actDrive1 ..
// actDrive10).
QStringList ActionIconNames();

// Our own drawing of that name (":/icons/<name>.svg"); null when there is
// none. ThemeName is the freedesktop name tried first, empty for none.
QIcon OwnIcon(const QString& IconName);
QString ActionThemeName(const QString& ActionName);
QString ActionOwnIconName(const QString& ActionName);

// Adds the icons of every known action to the two shared image lists
// (16 and 32 pixels), in the order of ActionIconNames.
void FillImageLists(TImageList* Small, TImageList* Large);
