/*
 * Maps action object names to icons. A fixed table gives each known action an optional freedesktop
 * theme name and the name of an SVG drawing among the compiled resources, and actDrive1 to
 * actDrive10 are recognised by their pattern. ActionIcon builds an icon that tries the theme first
 * and falls back to the drawing, deferring that work until first drawn when the drawing exists.
 * OwnIcon keeps every drawing it loads in a cache by name. AssignActionIcons applies the icons to
 * a form's actions and menus, and FillImageLists adds them in ActionIconNames order; the resources
 * are initialised once before any drawing is looked up.
 */
#include "Printing/app/IconsU.h"

#include "Printing/app/modSharedU.h"
#include "platform/LazyIcon.h"

#include <QAction>
#include <QFile>
#include <QHash>
#include <QMenu>

// The drawings live in a resource file of their own; a static library needs
// its resources initialised by name before first use.
static void InitIconResources() {
  // The lambda runs only on the first call; C++ initialises a function-local static once, even
  // with concurrent first calls.
  static const bool done = [] {
    Q_INIT_RESOURCE(tavora_icons);
    return true;
  }();
  (void)done;
}

namespace {

struct TIconEntry {
  const char* Action;  // object name of the action
  const char* Theme;   // freedesktop icon name, or nullptr
  const char* Own;     // our drawing in :/icons/
};

// Every command of the menus and toolbars. Theme names only where the
// standard name means the same thing as the command.
constexpr TIconEntry kIcons[] = {
    // File
    {"actNew", "document-new", "document-new"},
    {"FileOpen1", "document-open", "document-open"},
    {"actSave", "document-save", "document-save"},
    {"FileSaveAs1", "document-save-as", "document-save-as"},
    {"actPrintSetup", "document-page-setup", "print-setup"},
    {"actPrint", "document-print", "document-print"},
    {"FileExit1", "application-exit", "application-exit"},
    // Edit
    {"actUndo", "edit-undo", "edit-undo"},
    {"actRedo", "edit-redo", "edit-redo"},
    {"actSelectAll", "edit-select-all", "select-all-items"},
    {"actSelectNone", nullptr, "select-no-items"},
    {"actSelectInvert", nullptr, "select-invert-items"},
    {"actSelectVisibleItems", nullptr, "select-visible-items"},
    {"actPageSelectAll", nullptr, "select-all-pages"},
    {"actPageSelectNone", nullptr, "select-no-pages"},
    {"actPageSelectInvert", nullptr, "select-invert-pages"},
    {"actPageSelectVisible", nullptr, "select-visible-pages"},
    // Insert
    {"actAdd", "insert-image", "insert-image"},
    {"actTWAIN", "scanner", "scanner"},
    {"actAddTextItem", "insert-text", "insert-text"},
    // View
    {"actBrowserVisible", nullptr, "browser-pane"},
    {"actLargeIcon", nullptr, "view-large-icons"},
    {"actSmallIcon", nullptr, "view-small-icons"},
    {"actIconInfo", nullptr, "view-icon-info"},
    {"actFilename", nullptr, "view-file-names"},
    {"actShowLayout", nullptr, "show-layout"},
    {"actToolbars", nullptr, "toolbars"},
    {"actOptions", "preferences-system", "preferences-system"},
    {"actStatistics", nullptr, "statistics"},
    // Browser
    {"actCamera", "camera-photo", "camera-photo"},
    {"actCameraThumbs", nullptr, "camera-thumbnails"},
    {"actPrintImage", nullptr, "add-image"},
    {"actPrintImageWithText", nullptr, "add-image-text"},
    {"actAddAllImages", nullptr, "add-all-images"},
    {"actAddAllImagesText", nullptr, "add-all-images-text"},
    {"actFavorites", nullptr, "favorites"},
    {"mnuFavorites", nullptr, "favorites"},
    {"actAddFavorites", "bookmark-new", "add-favorite"},
    {"actDeleteFavorites", nullptr, "remove-favorite"},
    {"actRefreshFolder", "view-refresh", "view-refresh"},
    // Items
    {"actAttachText", nullptr, "attach-text"},
    {"actEditText", nullptr, "edit-text"},
    {"actRotateLeft", "object-rotate-left", "object-rotate-left"},
    {"actRotate180", nullptr, "object-flip"},  // a half turn, not a mirror
    {"actRotateRight", "object-rotate-right", "object-rotate-right"},
    {"actCentreHorz", nullptr, "centre-horizontally"},
    {"actCentreVert", nullptr, "centre-vertically"},
    {"actCentrePage", nullptr, "centre-in-page"},
    {"actFitWidth", nullptr, "fit-width"},
    {"actFitHeight", nullptr, "fit-height"},
    {"actFitPage", nullptr, "fit-page"},
    {"actFitSizeDummy", nullptr, "fit-size"},
    {"actCustomImageSize", nullptr, "custom-size"},
    {"actDefaultCustomSize", nullptr, "custom-size"},
    {"actRemove", "edit-delete", "edit-delete"},
    // Page
    {"actLandscape", nullptr, "landscape"},
    {"actPortrait", nullptr, "portrait"},
    {"actSingleSheet", nullptr, "single-sheet"},
    {"actMultipleSheets", nullptr, "multiple-sheets"},
    {"actMultipleSheetsPopup", nullptr, "multiple-sheets"},
    {"actManualLayout", nullptr, "manual-layout"},
    {"actAutoDummy", nullptr, "auto-layout"},
    {"actAutoLayout", nullptr, "default-size"},
    {"actThumbLayout", nullptr, "thumbnails"},
    {"actSaveLayout", nullptr, "save-layout"},
    {"actShowOnePage", nullptr, "show-one-page"},
    {"actShowPages", nullptr, "show-pages"},
    {"actShowPagesPopup", nullptr, "show-pages"},
    {"actMoveToSelected", "go-jump", "go-jump"},
    {"actPageFirst", "go-first", "go-first"},
    {"actPrevPage", "go-previous", "go-previous"},
    {"actNextPage", "go-next", "go-next"},
    {"actPageLast", "go-last", "go-last"},
    {"actRemovePages", nullptr, "remove-pages"},
    // Wizards (the Wizards menu itself is named in words in the menu bar)
    {"actWizards", nullptr, "wizard"},
    // Help
    {"actHelpContents", "help-contents", "help-contents"},
    {"actQuickstart", nullptr, "quickstart"},
    {"actTutorials", nullptr, "tutorials"},
    {"actAbout", "help-about", "help-about"},
    // Status bar
    {"actStop", "process-stop", "process-stop"},
};

// Highest drive number accepted by IsDriveAction, and the number of drive names ActionIconNames
// lists.
constexpr int kDriveCount = 10;

QString OwnIconFile(const QString& IconName) { return QStringLiteral(":/icons/") + IconName + QStringLiteral(".svg"); }

// Built from kIcons on first use; the pointers point into the constant table. A repeated action
// name would keep its last entry, and an unknown name gives nullptr.
const TIconEntry* Find(const QString& ActionName) {
  static const QHash<QString, const TIconEntry*> byName = [] {
    QHash<QString, const TIconEntry*> h;
    for (const TIconEntry& e : kIcons) h.insert(QString::fromLatin1(e.Action), &e);
    return h;
  }();
  return byName.value(ActionName, nullptr);
}

// actDrive1 .. actDrive10: the browser's volumes. Asked for every action of
// every window as it is made, so without a regular expression.
bool IsDriveAction(const QString& ActionName) {
  static const QString prefix = QStringLiteral("actDrive");
  if (!ActionName.startsWith(prefix)) return false;
  const QStringView number = QStringView(ActionName).mid(prefix.size());
  // Accepts one or two digits without a leading zero. Examples: actDrive3 and actDrive10 pass;
  // actDrive01, actDrive11 and a bare actDrive fail.
  if (number.isEmpty() || number.size() > 2 || number.front() == QLatin1Char('0')) return false;
  // QChar::isDigit also accepts digits of other scripts; the check against '9' leaves only the
  // ASCII digits 0 to 9.
  for (QChar c : number)
    if (!c.isDigit() || c.unicode() > '9') return false;
  return number.toInt() <= kDriveCount;
}

}  // namespace

QString ActionThemeName(const QString& ActionName) {
  // Drive actions are tested before the table, and all of them share one theme name and one
  // drawing.
  if (IsDriveAction(ActionName)) return QStringLiteral("drive-harddisk");
  const TIconEntry* e = Find(ActionName);
  // A table entry without a theme name gives an empty name, so only our own drawing is used.
  return e && e->Theme ? QString::fromLatin1(e->Theme) : QString();
}

QString ActionOwnIconName(const QString& ActionName) {
  if (IsDriveAction(ActionName)) return QStringLiteral("drive");
  const TIconEntry* e = Find(ActionName);
  return e ? QString::fromLatin1(e->Own) : QString();
}

// Misses are cached too, as null icons, so a name without a file is not checked again; an empty
// name always gives a null icon.
QIcon OwnIcon(const QString& IconName) {
  InitIconResources();
  static QHash<QString, QIcon> cache;
  const auto it = cache.constFind(IconName);
  if (it != cache.constEnd()) return *it;
  const QString file = OwnIconFile(IconName);
  QIcon icon;
  if (!IconName.isEmpty() && QFile::exists(file)) icon = QIcon(file);
  cache.insert(IconName, icon);
  return icon;
}

namespace {

// QIcon::fromTheme returns the fallback when the current theme has no icon of that name.
QIcon MakeActionIcon(const QString& Own, const QString& Theme) {
  const QIcon fallback = OwnIcon(Own);
  if (Theme.isEmpty()) return fallback;
  return QIcon::fromTheme(Theme, fallback);
}

}  // namespace

// Made when first drawn: the theme is searched and the drawing read then.
// With a drawing of our own the icon is never null.
QIcon ActionIcon(const QString& ActionName) {
  // A name outside the table and the drive range gives a null icon. When the drawing file is not
  // there the icon is built at once, with the theme as its only source; otherwise the theme search
  // and the file read wait for LazyIcon.
  const QString own = ActionOwnIconName(ActionName);
  if (own.isEmpty()) return QIcon();
  const QString theme = ActionThemeName(ActionName);
  InitIconResources();
  if (!QFile::exists(OwnIconFile(own))) return MakeActionIcon(own, theme);
  return LazyIcon([own, theme] { return MakeActionIcon(own, theme); });
}

// Table order first, then actDrive1 to actDrive10; FillImageLists adds icons in this same order.
QStringList ActionIconNames() {
  QStringList names;
  for (const TIconEntry& e : kIcons) names << QString::fromLatin1(e.Action);
  for (int i = 1; i <= kDriveCount; ++i) names << QStringLiteral("actDrive%1").arg(i);
  return names;
}

// A null Form does nothing. findChildren searches all descendants, and Form itself counts when it
// is an action.
void AssignActionIcons(QObject* Form) {
  if (!Form) return;
  QList<QAction*> actions = Form->findChildren<QAction*>();
  if (auto* self = qobject_cast<QAction*>(Form)) actions.prepend(self);
  for (QAction* a : actions) {
    const QIcon icon = ActionIcon(a->objectName());
    // A null icon, for a name ActionIcon does not know, leaves the action's current icon in place.
    if (!icon.isNull()) a->setIcon(icon);
  }
  for (QMenu* m : Form->findChildren<QMenu*>()) {
    const QIcon icon = ActionIcon(m->objectName());
    if (!icon.isNull()) m->setIcon(icon);
  }
}

// Add is called once per name in ActionIconNames order on each list given; a null list is skipped.
void FillImageLists(TImageList* Small, TImageList* Large) {
  for (const QString& name : ActionIconNames()) {
    const QIcon icon = ActionIcon(name);
    if (Small) Small->Add(icon);
    if (Large) Large->Add(icon);
  }
}
