/*
 * Implements the picture browser pane, a splitter holding a folder tree and a grid of thumbnails.
 * Choosing a folder in the tree, the drive and favourites actions, the camera action and the
 * stored path all go through SetCurrentPath, which reaches FolderChange and then ListFolder.
 * ListFolder puts the sorted image files into lbxFiles and refreshes the grid. FReady is shared
 * state: it blocks new listings while a listing or a model swap is under way, and it stays false
 * until the first show. Selected files go to the attached preview through actions, double-clicks,
 * or a drag that starts in the grid viewport's event filter. Settings are read in the constructor
 * and at the first show, and they are written again on destruction.
 */
#include "Printing/browser/BrowserU.h"

#include "Printing/acquire/CameraU.h"
#include "Printing/app/Preview.h"
#include "Printing/app/modSharedU.h"
#include "Printing/browser/IEFunctions.h"
#include "Printing/browser/ThumbItemList.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "platform/PixelRatio.h"

#include <QAbstractFileIconProvider>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSplitter>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

// The patterns are separated and ended by ";" and are passed to listFolder as the files to list.
const QString TfrmBrowser::ImageExtensions = QStringLiteral(
    "*.BMP;*.CUR;*.DIB;*.EMF;*.GIF;*.ICB;*.ICO;*.JPE;*.JPEG;*.JPG;*.PCX;*.PIX;*.PNG;*.RLE;*.TARGA;*.TGA;*.TIF;*.TIFF;"
    "*.VDA;*.VST;*.WMF;*.FAX;*.BW;*.RGB;*.RGBA;*.SGI;*.CEL;*.PIC;*.PCD;*.RLA;*.RPF;*.CUT;*.PAL;*.PSD;*.PDD;*.PSP;"
    "*.HEIC;*.HEIF;*.AVIF;");

namespace {

const QString kBrowser = QStringLiteral("frmBrowser");
const QString kDefaults = QStringLiteral("Defaults");
const QString kSaved = QStringLiteral("Saved");
const QString kFavorites = QStringLiteral("MRU Favorites");
const QString kCurrentPath = QStringLiteral("Current Path");
// Handed to IEFunctions1 through SetFalseExtensionformats.
const QString kFalseExtensions =
    QStringLiteral("*.EZP;*.NDE;*.OCN;*.PICT;*.PX;*.QTE;*.SPIX;*.SPM;*.SPX;*.X;*.MVK;*.XXX;");

// The tree's default size in the vertical layout (height) and in the horizontal one (width);
// ApplyLayout falls back to them.
constexpr int kDefaultTreeHeight = 200;
constexpr int kDefaultTreeWidth = 150;
// SetTreeSize never goes below this, and ReadTreeSize ignores stored values under it.
constexpr int kMinTreeSize = 20;
// The pointer must travel this many pixels from the press along either axis before a drag starts.
constexpr int kDragDistance = 10;

// File systems that hold no files a user keeps.
bool PseudoFileSystem(const QString& Type) {
  static const QStringList pseudo = {
      QStringLiteral("proc"),        QStringLiteral("sysfs"),      QStringLiteral("devtmpfs"),
      QStringLiteral("devpts"),      QStringLiteral("tmpfs"),      QStringLiteral("securityfs"),
      QStringLiteral("cgroup"),      QStringLiteral("cgroup2"),    QStringLiteral("pstore"),
      QStringLiteral("bpf"),         QStringLiteral("debugfs"),    QStringLiteral("tracefs"),
      QStringLiteral("mqueue"),      QStringLiteral("hugetlbfs"),  QStringLiteral("configfs"),
      QStringLiteral("fusectl"),     QStringLiteral("binfmt_misc"), QStringLiteral("autofs"),
      QStringLiteral("rpc_pipefs"),  QStringLiteral("nsfs"),       QStringLiteral("efivarfs"),
      QStringLiteral("ramfs"),       QStringLiteral("squashfs"),   QStringLiteral("selinuxfs"),
      QStringLiteral("fuse.portal"), QStringLiteral("fuse.gvfsd-fuse"), QStringLiteral("fuse.lxcfs"),
      QStringLiteral("none"),        QStringLiteral("nfsd"),       QStringLiteral("sockfs"),
      QStringLiteral("pipefs"),      QStringLiteral("overlay.lower")};
  // A volume whose type is unknown (empty) is treated as a pseudo file system and skipped.
  return Type.isEmpty() || pseudo.contains(Type, Qt::CaseInsensitive);
}

bool Under(const QString& Path, const QString& Folder) {
  // The slash stops near misses: "/process" is not under "/proc", while "/proc" itself and
  // "/proc/1" are.
  return Path == Folder || Path.startsWith(Folder + QLatin1Char('/'));
}

// "Label (/mount/point)", or the mount point alone for a volume without a
// label of its own.
QString Caption(const QString& Root, const QString& Name) {
  // Example: root "/media/usb" with name "Photos" becomes "Photos (/media/usb)". Each "&" is
  // doubled so that a menu does not read it as a mnemonic.
  QString caption = Name.isEmpty() || Name == Root ? Root : Name + QStringLiteral(" (") + Root + QLatin1Char(')');
  return caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The substitute pictures of the grid, drawn four times the size they were
// designed at: the grid reduces them to a thumbnail's pixels, which on a
// dense screen are more than the design's.
constexpr int kSubstituteScale = 4;

QImage QuestionMark() {
  // The image is 192 by 192 pixels, and after scale(4) the drawing below uses the 48 by 48 design
  // coordinates.
  QImage image(48 * kSubstituteScale, 48 * kSubstituteScale, QImage::Format_RGB888);
  image.fill(QColor(255, 255, 255));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(kSubstituteScale, kSubstituteScale);
  p.setPen(QPen(QColor(0, 0, 160), 2));
  p.setBrush(QColor(235, 240, 255));
  p.drawEllipse(QRect(4, 4, 40, 40));
  QFont font = p.font();
  font.setPixelSize(30);
  font.setBold(true);
  p.setFont(font);
  p.drawText(QRect(4, 4, 40, 40), Qt::AlignCenter, QStringLiteral("?"));
  return image;
}

QImage OtherFile() {
  // 144 by 192 pixels, with the page drawn in 36 by 48 design coordinates.
  QImage image(36 * kSubstituteScale, 48 * kSubstituteScale, QImage::Format_RGB888);
  image.fill(QColor(255, 255, 255));
  QPainter p(&image);
  p.scale(kSubstituteScale, kSubstituteScale);
  p.setPen(QPen(QColor(90, 90, 90), 2));
  p.setBrush(QColor(245, 245, 245));
  // The outline cuts the top right corner from (23,3) to (33,13); the two lines after it draw the
  // fold.
  const QPoint page[5] = {QPoint(3, 3), QPoint(23, 3), QPoint(33, 13), QPoint(33, 45), QPoint(3, 45)};
  p.drawPolygon(page, 5);
  p.drawLine(23, 3, 23, 13);
  p.drawLine(23, 13, 33, 13);
  return image;
}

// The folder tree shows folders only, but its model reads every entry of a
// folder, and the desktop's icon and type of a file cost a look at the
// file's content: files get none, folders theirs.
class TFolderIcons : public QAbstractFileIconProvider {
public:
  QIcon icon(const QFileInfo& Info) const override {
    return Info.isDir() ? QAbstractFileIconProvider::icon(Info) : QIcon();
  }
  QString type(const QFileInfo& Info) const override {
    return Info.isDir() ? QAbstractFileIconProvider::type(Info) : QString();
  }
};

// The models' reading threads use it until they end: it lives as long as
// the program.
QAbstractFileIconProvider* FolderIcons() {
  // Allocated once and never deleted, so it outlives every folder model that uses it.
  static auto* icons = new TFolderIcons;
  return icons;
}

}  // namespace

// Volumes are kept in the order given, and MaxCount limits how many are kept. An entry is dropped
// when it is not ready, has an empty or relative root, has a pseudo file system type, lies under
// /proc, /sys, /dev or /snap, or lies under /run outside /run/media. A root path already kept is
// also dropped, so the first entry for a root wins.
QList<TBrowserVolume> BrowsableVolumes(const QList<TBrowserVolume>& All, int MaxCount) {
  QList<TBrowserVolume> result;
  QStringList seen;
  for (const TBrowserVolume& v : All) {
    // Only kept entries count toward the limit, so a MaxCount of 0 or less yields an empty list.
    if (result.size() >= MaxCount) break;
    const QString root = v.RootPath;
    if (!v.Ready || root.isEmpty() || !root.startsWith(QLatin1Char('/'))) continue;
    if (PseudoFileSystem(v.FileSystemType)) continue;
    if (Under(root, QStringLiteral("/proc")) || Under(root, QStringLiteral("/sys")) ||
        Under(root, QStringLiteral("/dev")) || Under(root, QStringLiteral("/snap")))
      continue;
    // Example: "/run/lock" is skipped, while "/run/media/me/USB" is kept.
    if (Under(root, QStringLiteral("/run")) && !Under(root, QStringLiteral("/run/media"))) continue;
    if (seen.contains(root)) continue;
    seen.append(root);
    result.append(v);
  }
  return result;
}

QList<TBrowserVolume> MountedVolumes() {
  QList<TBrowserVolume> result;
  for (const QStorageInfo& info : QStorageInfo::mountedVolumes())
    result.append({info.rootPath(), info.name(), QString::fromLatin1(info.fileSystemType()),
                   info.isValid() && info.isReady()});
  return result;
}

// --- Creation ---------------------------------------------------------------------------

TfrmBrowser::TfrmBrowser(QWidget* AParent) : TfrmBase(AParent) {
  setObjectName(QStringLiteral("frmBrowser"));
  // This is the default source of volumes for InitialiseDrives; another function can be set in its
  // place.
  OnListVolumes = MountedVolumes;

  IEFunctions1 = new TIEFunctions(this);
  IEFunctions1->setObjectName(QStringLiteral("IEFunctions1"));
  IEFunctions1->SetFalseExtensionformats(kFalseExtensions);
  IEFunctions1->OnProgress = [this](QObject*, int per) {
    // Progress is shown only while LoadImage has set FLoadingStatus, and the percent becomes a
    // fraction (50 becomes 0.5).
    if (!FLoadingStatus.isEmpty()) DoStatus(FLoadingStatus, float(per) / 100.0f);
  };
  IEFunctions1->OnProgressEnd = [this](QObject*) {
    if (!FLoadingStatus.isEmpty()) DoStatus(QString(), 0);
  };

  lbxFiles = new TThumbItemList(this);
  lbxFiles->setObjectName(QStringLiteral("lbxFiles"));

  Splitter1 = new QSplitter(Qt::Vertical, this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->setChildrenCollapsible(false);
  CreateTree();
  lbxIEThumbGrid1 = new TlbxIEThumbGrid(Splitter1);
  lbxIEThumbGrid1->setObjectName(QStringLiteral("lbxIEThumbGrid1"));
  // The tree is added first, so index 0 of sizes() and setSizes() is always the tree.
  Splitter1->addWidget(ShellTreeView1);
  Splitter1->addWidget(lbxIEThumbGrid1);
  // On a resize all extra space goes to the grid, and the tree keeps its size.
  Splitter1->setStretchFactor(0, 0);
  Splitter1->setStretchFactor(1, 1);
  connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
    const QList<int> sizes = Splitter1->sizes();
    // FTreeSize follows every move of the handle, so WriteSettings stores the size the user left.
    if (!sizes.isEmpty() && sizes.first() > 0) FTreeSize = sizes.first();
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Splitter1);

  auto* grid = lbxIEThumbGrid1;
  grid->SetThumbDisplayType(tdtLargeIcon);
  grid->SetSupportedFormats(QStringLiteral("*.*"));
  grid->SetMemoryCacheMaxCacheCount(100);
  grid->SetThumbError(QuestionMark());
  grid->SetThumbOther(OtherFile());
  // The grid shows the names that ListFolder puts into lbxFiles.
  grid->SetAttachedListbox(lbxFiles);
  grid->SetAttachedIEFunctions(IEFunctions1);
  grid->OnLoadImage = [this](QObject*, QImage& ABitmap, const QString& sFilename, bool& Handled) {
    // LoadImage deals only with big files; for the rest Handled stays false and the grid loads
    // them itself.
    LoadImage(ABitmap, sFilename, Handled);
  };
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(grid, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& Pos) { pmnuGrid->popup(lbxIEThumbGrid1->mapToGlobal(Pos)); });
  connect(grid, &TlbxIEThumbGrid::clicked, this, [this] { CallGuarded([this] { GridClick(); }); });
  connect(grid, &TlbxIEThumbGrid::doubleClicked, this, [this] { CallGuarded([this] { GridDoubleClick(); }); });
  // Selecting a cell enables the single-image actions that ListFolder turned off.
  connect(grid, &TlbxIEThumbGrid::cellSelected, this, [this](int) {
    actPrintImage->setEnabled(true);
    actPrintImageWithText->setEnabled(true);
  });
  // The viewport's mouse events drive the start of a drag in eventFilter.
  grid->viewport()->installEventFilter(this);

  CreateActions();
  CreateMenus();

  // Settings. A value the file cannot give keeps the pane's own.
  grid->BeginUpdate();
  if (TIniFile* ini = Ini()) {
    // The empty handlers let a value that cannot be read keep the pane's own default.
    try {
      IniReadEnumProp(*ini, kBrowser, this, QStringLiteral("Layout"), QStringLiteral("Layout"));
    } catch (const Exception&) {
    }
    int type = 0;
    try {
      type = IniReadInteger(*ini, kDefaults, QStringLiteral("ThumbDisplayType"), 0);
    } catch (const Exception&) {
    }
    // This relies on the display types running contiguously from tdtLargeIcon to tdtFilename; any
    // value outside that range falls back to large icons.
    if (type < tdtLargeIcon || type > tdtFilename) type = tdtLargeIcon;
    grid->SetThumbDisplayType(static_cast<TThumbDisplayType>(type));
    FMaximumBrowserImage = DefaultMaximumBrowserImage;
    try {
      FMaximumBrowserImage =
          IniReadInteger(*ini, kBrowser, QStringLiteral("MaximumBrowserImage"), DefaultMaximumBrowserImage);
    } catch (const Exception&) {
    }
  }
  const QList<QAction*> types = grpDisplayType->actions();
  // The menu's checked item is brought in line with the type that was read.
  for (QAction* a : types)
    if (TagOf(a) == grid->ThumbDisplayType()) a->setChecked(true);

  // The disk cache, when its folder is there or can be made.
  const QString cache = Paths::ThumbnailCacheDir();
  if (QFileInfo(cache).isDir()) grid->SetDiskCacheDirectory(cache);

  UpdateCameraActions();
  ReloadFavorites();
  grid->UpdateGrid(false, false);
  grid->EndUpdate(false, false);  // the first show unblocks it for good
}

TfrmBrowser::~TfrmBrowser() {
  // The filters are removed first, so that no event reaches eventFilter while the pane and its
  // members are being destroyed.
  lbxIEThumbGrid1->viewport()->removeEventFilter(this);
  ShellTreeView1->viewport()->removeEventFilter(this);
  // Stopped so that its handler cannot run during destruction.
  FTreeScroll->stop();
  try {
    WriteSettings();
  } catch (...) {
    // the pane goes whatever the settings file says
  }
  // The preview may outlive the pane, so its callbacks into the pane are removed.
  if (FPreview) {
    FPreview->OnAcceptDragSource = nullptr;
    FPreview->OnDropFromBrowser = nullptr;
  }
}

void TfrmBrowser::WriteSettings() {
  TIniFile* ini = Ini();
  if (!ini) return;
  ini->WriteString(kSaved, kCurrentPath, FCurrentPath);
  // The key follows the layout, "Height" when vertical and "Width" otherwise, which matches what
  // ReadTreeSize reads back.
  ini->WriteInteger(kBrowser, FLayout == blVertical ? QStringLiteral("Height") : QStringLiteral("Width"), TreeSize());
  IniWriteEnumProp(*ini, kBrowser, this, QStringLiteral("Layout"), QStringLiteral("Layout"));
  ini->WriteInteger(kBrowser, QStringLiteral("MaximumBrowserImage"), FMaximumBrowserImage);
}

TIniFile* TfrmBrowser::Ini() const { return modShared ? &modShared->GetIniFile() : nullptr; }

void TfrmBrowser::CreateTree() {
  ShellTreeView1 = new QTreeView(Splitter1);
  ShellTreeView1->setObjectName(QStringLiteral("ShellTreeView1"));
  ShellTreeView1->setHeaderHidden(true);
  ShellTreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
  ShellTreeView1->setAnimated(false);
  // Lets eventFilter stop the scroll timer when the user presses or scrolls in the tree.
  ShellTreeView1->viewport()->installEventFilter(this);
  // The folder model reads and sorts folders in the background, so the
  // current folder is brought into view again for a while, until it stays
  // in view or the user takes the tree in hand.
  FTreeScroll = new QTimer(this);
  // Ticks every 50 ms; the handler stops the timer after 60 ticks (3 s), or after 6 ticks in a row
  // with the folder in view (300 ms).
  FTreeScroll->setInterval(50);
  connect(FTreeScroll, &QTimer::timeout, this, [this] {
    const QModelIndex current = ShellTreeView1->currentIndex();
    const bool shown =
        current.isValid() && ShellTreeView1->viewport()->rect().contains(ShellTreeView1->visualRect(current));
    // Counts ticks in a row on which the folder was visible; one tick out of view resets the count
    // to 0.
    FTreeScrollSeen = shown ? FTreeScrollSeen + 1 : 0;
    if (!shown && current.isValid()) ShellTreeView1->scrollTo(current, QAbstractItemView::PositionAtCenter);
    if (++FTreeScrollTicks >= 60 || FTreeScrollSeen >= 6) FTreeScroll->stop();
  });
  // The folders are read when the tree is first needed (the pane shown, a
  // folder chosen): a hidden pane reads none.
}

void TfrmBrowser::NewFolderModel() {
  // Folders only, hidden ones too, from the file system root; the tree does
  // not watch the disk (Refresh reads it anew).
  QFileSystemModel* old = FFolderModel;
  // setModel does not delete the view's previous selection model, so it is held here and deleted
  // after the switch.
  QItemSelectionModel* oldSelection = ShellTreeView1->selectionModel();
  FFolderModel = new QFileSystemModel(ShellTreeView1);
  FFolderModel->setIconProvider(FolderIcons());
  FFolderModel->setOption(QFileSystemModel::DontWatchForChanges, true);
  FFolderModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::Drives);
  FFolderModel->setRootPath(QStringLiteral("/"));
  ShellTreeView1->setModel(FFolderModel);
  // Only the name column is shown.
  for (int c = 1; c < FFolderModel->columnCount(); ++c) ShellTreeView1->hideColumn(c);
  // The selection model is new with each model, so the connection has to be made again every time.
  connect(ShellTreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& Current) {
            if (!Current.isValid()) return;
            // The path is taken before CallGuarded, so the inner lambda captures a local that is
            // still alive.
            const QString path = FFolderModel->filePath(Current);
            CallGuarded([&] { FolderChange(path); });
          });
  delete oldSelection;
  // The old model is deleted only after the view has moved to the new one.
  delete old;
}

QAction* TfrmBrowser::NewAction(const char* Name, const QString& Caption, const QString& Shortcut, int Tag) {
  return NewFormAction(this, QString::fromLatin1(Name), Caption, Shortcut, Tag);
}

void TfrmBrowser::CreateActions() {
  auto guarded = [this](QAction* Action, std::function<void()> Fn) { OnTriggered(Action, this, std::move(Fn)); };
  actPrintImage = NewAction("actPrintImage", QStringLiteral("Add &Image(s)"), QStringLiteral("Ctrl+I"));
  guarded(actPrintImage, [this] { AddSelected(0); });
  actPrintImageWithText =
      NewAction("actPrintImageWithText", QStringLiteral("Add Image(s) With &Text"), QStringLiteral("Ctrl+Alt+I"));
  // The with-text variants pass afAttachText together with afNoAutoRotate, and the plain ones pass
  // 0.
  guarded(actPrintImageWithText, [this] { AddSelected(afAttachText | afNoAutoRotate); });
  actAddAllImages = NewAction("actAddAllImages", QStringLiteral("&Add All Images"), QStringLiteral("Ctrl+Shift+A"));
  guarded(actAddAllImages, [this] { AddAll(0); });
  actAddAllImagesText =
      NewAction("actAddAllImagesText", QStringLiteral("Add All &With Text"), QStringLiteral("Ctrl+Alt+A"));
  guarded(actAddAllImagesText, [this] { AddAll(afAttachText | afNoAutoRotate); });
  // These stay disabled until a cell is selected or a folder with more than one file is listed.
  for (QAction* a : {actPrintImage, actPrintImageWithText, actAddAllImages, actAddAllImagesText}) a->setEnabled(false);

  actCamera = NewAction("actCamera", QStringLiteral("Open &Camera Folder"));
  guarded(actCamera, [this] { CameraClick(); });
  actCameraThumbs = NewAction("actCameraThumbs", QStringLiteral("Create Camera T&humbnails"));
  guarded(actCameraThumbs, [this] { CameraThumbsClick(); });
  actRefreshFolder = NewAction("actRefreshFolder", QStringLiteral("Refresh Folder"));
  guarded(actRefreshFolder, [this] { RefreshFolder(); });
  actAddFavorites = NewAction("actAddFavorites", QStringLiteral("Add Folder to &Favorites"));
  guarded(actAddFavorites, [this] { AddFavorite(); });
  actDeleteFavorites = NewAction("actDeleteFavorites", QStringLiteral("&Remove Folder from Favorites"));
  guarded(actDeleteFavorites, [this] {
    if (OnShowOptions) OnShowOptions(this, QStringLiteral("FAVORITES"));
  });

  grpDisplayType = new QActionGroup(this);
  grpDisplayType->setObjectName(QStringLiteral("grpDisplayType"));
  grpDisplayType->setExclusive(true);
  // Each tag holds the display type that the action selects, and TagOf reads it back.
  actLargeIcon = NewAction("actLargeIcon", QStringLiteral("Large Icon"), QString(), tdtLargeIcon);
  actSmallIcon = NewAction("actSmallIcon", QStringLiteral("Small Icon"), QString(), tdtSmallIcon);
  actIconInfo = NewAction("actIconInfo", QStringLiteral("Icon Info"), QString(), tdtIconInfo);
  actFilename = NewAction("actFilename", QStringLiteral("Show Filename only"), QString(), tdtFilename);
  for (QAction* a : {actLargeIcon, actSmallIcon, actIconInfo, actFilename}) {
    a->setCheckable(true);
    grpDisplayType->addAction(a);
    guarded(a, [this, a] {
      SetThumbDisplayType(static_cast<TThumbDisplayType>(TagOf(a)));
      // SetThumbDisplayType returns early when the type is unchanged, so the check is set here as
      // well.
      a->setChecked(true);
    });
  }

  // Drive actions 1 to DriveCount sit at actDrive[t - 1] and stay hidden until InitialiseDrives
  // gives them a root.
  for (int t = 1; t <= DriveCount; ++t) {
    const QByteArray name = "actDrive" + QByteArray::number(t);
    QAction* a = NewAction(name.constData(), QString(), QString(), t);
    a->setVisible(false);
    guarded(a, [this, t] { DriveClick(t); });
    actDrive[t - 1] = a;
  }
}

void TfrmBrowser::CreateMenus() {
  mnuFileDisplayType = new QMenu(QStringLiteral("File Display Type"), this);
  mnuFileDisplayType->setObjectName(QStringLiteral("mnuFileDisplayType"));
  mnuFileDisplayType->addActions({actLargeIcon, actSmallIcon, actIconInfo, actFilename});

  pmnuGrid = new QMenu(this);
  pmnuGrid->setObjectName(QStringLiteral("pmnuGrid"));
  pmnuGrid->addActions({actPrintImage, actPrintImageWithText, actAddAllImages, actAddAllImagesText});
  pmnuGrid->addSeparator();
  pmnuGrid->addMenu(mnuFileDisplayType);
  pmnuGrid->addAction(actRefreshFolder);

  // RebuildFavoritesMenu replaces only the actions tagged -1, so any other actions placed in this
  // menu stay.
  mnuFavorites = new QMenu(QStringLiteral("Favorites"), this);
  mnuFavorites->setObjectName(QStringLiteral("mnuFavorites"));
}

// --- Properties --------------------------------------------------------------------------

TThumbDisplayType TfrmBrowser::ThumbDisplayType() const { return lbxIEThumbGrid1->ThumbDisplayType(); }

void TfrmBrowser::SetThumbDisplayType(TThumbDisplayType Value) {
  // The early return also avoids writing an unchanged value to the settings.
  if (Value == lbxIEThumbGrid1->ThumbDisplayType()) return;
  lbxIEThumbGrid1->SetThumbDisplayType(Value);
  for (QAction* a : grpDisplayType->actions())
    if (TagOf(a) == Value) a->setChecked(true);
  // The new type is stored at once rather than in WriteSettings.
  if (TIniFile* ini = Ini()) ini->WriteInteger(kDefaults, QStringLiteral("ThumbDisplayType"), int(Value));
}

void TfrmBrowser::SetLayout(TBrowserLayout Value) {
  if (Value == FLayout) return;
  FLayout = Value;
  // ApplyLayout sets the default size for the new orientation first, so a stored size read
  // afterwards replaces it.
  ApplyLayout();
  ReadTreeSize();
}

void TfrmBrowser::ApplyLayout() {
  Splitter1->setOrientation(FLayout == blVertical ? Qt::Vertical : Qt::Horizontal);
  // The handle's cursor follows the orientation (up-down or left-right).
  FTreeSize = FLayout == blVertical ? kDefaultTreeHeight : kDefaultTreeWidth;
  SetTreeSize(FTreeSize);
}

void TfrmBrowser::ReadTreeSize() {
  TIniFile* ini = Ini();
  if (!ini) return;
  const bool vertical = FLayout == blVertical;
  // The current size is the default, so a missing key changes nothing.
  int size = TreeSize();
  try {
    size = IniReadInteger(*ini, kBrowser, vertical ? QStringLiteral("Height") : QStringLiteral("Width"), size);
  } catch (const Exception&) {
  }
  // A stored value below kMinTreeSize is ignored.
  if (size >= kMinTreeSize) SetTreeSize(size);
}

int TfrmBrowser::TreeSize() const { return FTreeSize; }

void TfrmBrowser::SetTreeSize(int Value) {
  FTreeSize = std::max(kMinTreeSize, Value);
  // The handle takes its share of the splitter: the two sizes fill the rest.
  const int total = (FLayout == blVertical ? Splitter1->height() : Splitter1->width()) - Splitter1->handleWidth();
  // While the splitter is hidden or too small, only FTreeSize is kept, and FormShow applies it
  // later.
  if (Splitter1->isVisible() && total > FTreeSize) Splitter1->setSizes({FTreeSize, total - FTreeSize});
}

// --- Showing --------------------------------------------------------------------------------

void TfrmBrowser::showEvent(QShowEvent* Event) {
  TfrmBase::showEvent(Event);
  // Only the first show runs FormShow.
  if (FShown) return;
  FShown = true;
  CallGuarded([this] { FormShow(); });
}

void TfrmBrowser::FormShow() {
  // The tree takes its stored size once the splitter has its own.
  layout()->activate();
  SetTreeSize(FTreeSize);
  QString path;
  if (TIniFile* ini = Ini()) path = ini->ReadString(kSaved, kCurrentPath, QString());
  // Set before SetCurrentPath, because FolderChange ignores every path while FReady is false.
  FReady = true;
  // Falls back from the stored path to the Pictures folder and then to the home folder when a
  // candidate is empty or no folder.
  if (path.isEmpty() || !QFileInfo(path).isDir()) {
    path = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (path.isEmpty() || !QFileInfo(path).isDir()) path = QDir::homePath();
  }
  // In the horizontal layout the stored width is read again now that the splitter has its size.
  if (FLayout == blHorizontal) ReadTreeSize();
  lbxIEThumbGrid1->EndUpdate(true, false);
  SetCurrentPath(path);
}

// --- Folders ----------------------------------------------------------------------------------

void TfrmBrowser::SetCurrentPath(const QString& Path) {
  // The folder model is created when a path is first needed, so a pane that is never shown reads
  // no folders.
  if (!FFolderModel) NewFolderModel();
  // A trailing "/" is removed except from the root itself: "/home/a/" becomes "/home/a", while "/"
  // stays as it is.
  const QString path = Path.size() > 1 && Path.endsWith(QLatin1Char('/')) ? Path.chopped(1) : Path;
  const QModelIndex index = QFileInfo(path).isDir() ? FFolderModel->index(path) : QModelIndex();
  // A path that is no folder or has no index in the model is handed to FolderChange without
  // touching the tree.
  if (!index.isValid()) {
    FolderChange(path);
    return;
  }
  if (ShellTreeView1->currentIndex() == index) {
    // Selected already: list it again (the folder may have changed).
    FolderChange(path);
  } else {
    // The change of the current index emits currentChanged, whose handler calls FolderChange.
    ShellTreeView1->setCurrentIndex(index);
  }
  ShellTreeView1->scrollTo(index);
  // Restarts the scroll watcher with fresh counts.
  FTreeScrollTicks = FTreeScrollSeen = 0;
  FTreeScroll->start();
}

void TfrmBrowser::FolderChange(const QString& Path) {
  // Besides the early return for an empty path, FReady blocks every listing that starts while a
  // listing or a model swap is under way.
  if (!FReady || Path.isEmpty()) return;
  FCurrentPath = Path;
  ListFolder(Path);
}

void TfrmBrowser::ListFolder(const QString& Path) {
  // FReady stays false while listing, so that selection changes arriving during the listing, for
  // instance from the message box's event loop, start no second one.
  FReady = false;
  QStringList files;
  bool listed = false;
  try {
    const QFileInfo info(Path);
    // A folder without both read and execute permission gets a message, and its list stays empty.
    if (info.isDir() && !(info.isReadable() && info.isExecutable())) {
      Dialogs::MessageDlg(QStringLiteral("Unable to change to the directory, ") + Path + QStringLiteral("."),
                          mtInformation, mbOK);
    } else {
      listed = listFolder(Path, ImageExtensions, files, true);
    }
  } catch (...) {
    // FReady is restored before the exception goes on, so that later folder changes are not
    // blocked.
    FReady = true;
    throw;
  }
  if (listed) {
    // Every name starts with the folder: only the rest is compared.
    const qsizetype skip = Paths::WithTrailingSlash(Path).size();
    std::sort(files.begin(), files.end(), [skip](const QString& A, const QString& B) {
      return Paths::NameLess(QStringView(A).mid(skip), QStringView(B).mid(skip));
    });
  } else {
    // When listing fails, any files gathered are dropped and the grid shows an empty folder.
    files.clear();
  }
  lbxFiles->SetItems(files);
  lbxIEThumbGrid1->UpdateGrid(true, true);
  // Adding all is offered only for folders with more than one file.
  actAddAllImages->setEnabled(files.size() > 1);
  actAddAllImagesText->setEnabled(files.size() > 1);
  // A new listing has no selection, so the single-image actions are turned off until a cell is
  // chosen.
  actPrintImage->setEnabled(false);
  actPrintImageWithText->setEnabled(false);
  FReady = true;
}

void TfrmBrowser::RefreshFolder() {
  // Does nothing while a listing or another refresh is under way.
  if (!FReady) return;
  const QString path = FCurrentPath;
  FReady = false;  // no listing while the tree changes models
  NewFolderModel();
  // A folder that has since gone has no index, so the tree is left without a current folder.
  const QModelIndex index = FFolderModel->index(path);
  if (index.isValid()) {
    ShellTreeView1->setCurrentIndex(index);
    ShellTreeView1->scrollTo(index);
    FTreeScrollTicks = FTreeScrollSeen = 0;
    FTreeScroll->start();
  }
  FReady = true;
  // The path is listed again even when its index is invalid; a folder that is gone then gives an
  // empty list.
  if (!path.isEmpty()) FolderChange(path);
}

// --- Adding ------------------------------------------------------------------------------------

void TfrmBrowser::AddSelected(unsigned Flags) {
  // Without an attached preview the selection is ignored.
  if (!FPreview) return;
  QStringList files;
  if (lbxIEThumbGrid1->GetSelectedFiles(files) == 0) return;
  FPreview->AddFiles(files, Flags);
  QCoreApplication::processEvents();
}

void TfrmBrowser::AddAll(unsigned Flags) {
  if (!FPreview || FCurrentPath.isEmpty()) return;
  FPreview->AddFolder(FCurrentPath, Flags);
  QCoreApplication::processEvents();
}

void TfrmBrowser::GridClick() {
  DoStatus(lbxIEThumbGrid1->GetCurrentFileName(), 0);
  actPrintImage->setEnabled(true);
  actPrintImageWithText->setEnabled(true);
}

void TfrmBrowser::GridDoubleClick() {
  const QString name = lbxIEThumbGrid1->GetCurrentFileName();
  if (FPreview && !name.isEmpty()) FPreview->AddFile(name, 0);
}

TfrmPreview* TfrmBrowser::Preview() const { return FPreview.data(); }

void TfrmBrowser::SetPreview(TfrmPreview* Value) {
  if (FPreview == Value) return;
  if (FPreview) {
    FPreview->OnAcceptDragSource = nullptr;
    FPreview->OnDropFromBrowser = nullptr;
  }
  FPreview = Value;
  if (!FPreview) return;
  // The callbacks that the preview holds check this pointer, so they do nothing once the browser
  // has been destroyed.
  QPointer<TfrmBrowser> self(this);
  // The preview accepts drags that come from the grid or from its viewport.
  FPreview->OnAcceptDragSource = [self](QObject* Source) { return self && self->IsDragSource(Source); };
  FPreview->OnDropFromBrowser = [self](QObject*) {
    if (self) self->AddSelected(0);
  };
}

// --- Big files ---------------------------------------------------------------------------------

void TfrmBrowser::LoadImage(QImage& ABitmap, const QString& sFilename, bool& Handled) {
  // JPEG and HEIF pictures are read reduced however large the file.
  if (TIEFunctions::ReadsReduced(sFilename)) return;
  const qint64 size = QFileInfo(sFilename).size();
  // Files smaller than BigFileSize are left to the grid's own loader, and Handled stays false.
  if (size < BigFileSize) return;
  // A file larger than FMaximumBrowserImage throws instead of loading.
  if (size > FMaximumBrowserImage) throw EIEFunctionError(QStringLiteral("File too big!"));
  FLoadingStatus = QStringLiteral("Loading file \"%1\"").arg(sFilename);
  // TClear empties FLoadingStatus on every exit, including an exception from LoadImageFile, so the
  // progress handlers go quiet again.
  struct TClear {
    QString& Status;
    ~TClear() { Status.clear(); }
  } clear{FLoadingStatus};
  // A failed load leaves a null image, and the file still counts as handled.
  if (!IEFunctions1->LoadImageFile(ABitmap, sFilename, true)) ABitmap = QImage();
  Handled = true;
}

// --- Dragging out -------------------------------------------------------------------------------

bool TfrmBrowser::IsDragSource(QObject* Source) const {
  return Source && (Source == lbxIEThumbGrid1 || Source == lbxIEThumbGrid1->viewport());
}

bool TfrmBrowser::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == ShellTreeView1->viewport()) {
    // The user's own press or wheel in the tree ends the automatic scrolling.
    if (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::Wheel) FTreeScroll->stop();
    return TfrmBase::eventFilter(Watched, Event);
  }
  if (Watched != lbxIEThumbGrid1->viewport()) return TfrmBase::eventFilter(Watched, Event);
  switch (Event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(Event);
      FMouseDownPoint = e->position().toPoint();
      FMouseDown = true;
      break;
    }
    case QEvent::MouseButtonRelease:
      FMouseDown = false;
      break;
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(Event);
      const Qt::MouseButtons buttons = e->buttons();
      // A drag needs a press inside the viewport and a move with only the left or only the right
      // button held and no modifier keys.
      if (!FMouseDown || (buttons != Qt::LeftButton && buttons != Qt::RightButton) ||
          e->modifiers() != Qt::NoModifier)
        break;
      const QPoint d = e->position().toPoint() - FMouseDownPoint;
      // Example: a move of 12 pixels right and 3 down passes, because |12| reaches 10; a move of 9
      // and 9 does not.
      if (std::abs(d.x()) < kDragDistance && std::abs(d.y()) < kDragDistance) break;
      // Clearing FMouseDown lets one press start at most one drag, and returning true keeps the
      // move from the grid.
      FMouseDown = false;
      CallGuarded([this] { StartDrag(); });
      return true;
    }
    default:
      break;
  }
  // All other events in the viewport go on to the grid.
  return false;
}

void TfrmBrowser::StartDrag() {
  QStringList files;
  if (lbxIEThumbGrid1->GetSelectedFiles(files) == 0) return;
  QList<QUrl> urls;
  for (const QString& f : files) urls.append(QUrl::fromLocalFile(f));
  auto* data = new QMimeData;
  data->setUrls(urls);
  auto* drag = new QDrag(lbxIEThumbGrid1);
  drag->setMimeData(data);
  // The drag picture is the grid's other-file image, scaled to 24 by 32 logical pixels for the
  // screen's ratio.
  const QImage error = lbxIEThumbGrid1->ThumbOther();
  if (!error.isNull()) {
    const qreal ratio = WidgetRatio(*lbxIEThumbGrid1);
    QPixmap picture = QPixmap::fromImage(error.scaled(DevicePixels(24, ratio), DevicePixels(32, ratio),
                                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    picture.setDevicePixelRatio(ratio);
    drag->setPixmap(picture);
  }
  // exec returns only when the drag ends, and only a copy is offered.
  drag->exec(Qt::CopyAction, Qt::CopyAction);
}

// --- Drives -------------------------------------------------------------------------------------

void TfrmBrowser::InitialiseDrives(bool Force) {
  // The list is built once; Force builds it again.
  if (FDrivesKnown && !Force) return;
  FDrivesKnown = true;
  QString stored;
  if (TIniFile* ini = Ini()) {
    try {
      stored = IniReadString(*ini, kBrowser, QStringLiteral("Drives"), QString());
    } catch (const Exception&) {
    }
  }
  FDrives.clear();
  QStringList names;
  // Stored roots are separated by ";" and trimmed. Empty entries and duplicates are dropped, and
  // at most DriveCount are kept.
  for (const QString& p : stored.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const QString path = p.trimmed();
    if (path.isEmpty() || FDrives.contains(path) || FDrives.size() >= DriveCount) continue;
    FDrives.append(path);
    const QStorageInfo info(path);
    // A label is used only when the path is itself a mount root; otherwise Caption shows the path
    // alone.
    names.append(info.isValid() && info.rootPath() == path ? info.name() : QString());
  }
  // Mounted volumes are offered only when the settings name no drives.
  if (FDrives.isEmpty() && OnListVolumes)
    for (const TBrowserVolume& v : BrowsableVolumes(OnListVolumes(), DriveCount)) {
      FDrives.append(v.RootPath);
      names.append(v.Name);
    }
  for (int t = 1; t <= DriveCount; ++t) {
    QAction* a = actDrive[t - 1];
    // Actions beyond the number of drives are hidden.
    if (FDrives.size() < t) {
      a->setVisible(false);
      continue;
    }
    const QString root = FDrives.at(t - 1);
    a->setText(Caption(root, names.value(t - 1)));
    a->setToolTip(QStringLiteral("Change Browser Drive to ") + root);
    a->setStatusTip(a->toolTip());
    a->setVisible(true);
  }
}

void TfrmBrowser::DriveClick(int Tag) {
  // Tags start at 1, so Tag - 1 is the index in FDrives.
  if (Tag < 1 || Tag > FDrives.size()) return;
  const QString root = FDrives.at(Tag - 1);
  // A volume that is gone is no error worth a message.
  if (!QFileInfo(root).isDir()) return;
  SetCurrentPath(root);
}

// --- Camera -------------------------------------------------------------------------------------

void TfrmBrowser::SetCameraSettings(TCameraSettings* Value) {
  FCameraSettings = Value;
  if (FCameraSettings) {
    QPointer<TfrmBrowser> self(this);
    // An existing handler keeps running ahead of the browser's update rather than being replaced.
    auto previous = FCameraSettings->OnCameraChange;
    FCameraSettings->OnCameraChange = [self, previous](QObject* Sender) {
      if (previous) previous(Sender);
      if (self) self->UpdateCameraActions();
    };
  }
  UpdateCameraActions();
}

void TfrmBrowser::UpdateCameraActions() {
  // Without camera settings the type counts as ctNotDefined, which enables both actions.
  const int type = FCameraSettings ? FCameraSettings->CameraType() : ctNotDefined;
  actCameraThumbs->setEnabled(type != ctNoCamera);
  // A TWAIN camera opens a folder only when its files are copied to a temporary folder.
  actCamera->setEnabled(type == ctNotDefined || type == ctCameraFolder ||
                        (type == ctTwainCamera && FCameraSettings && FCameraSettings->CopyTWAINFilesToTempDir()));
}

void TfrmBrowser::CameraClick() {
  if (!FCameraSettings) return;
  const QString folder = FCameraSettings->CameraFolder();
  SetCurrentPath(folder);
}

void TfrmBrowser::CameraThumbsClick() {
  if (!FPreview || !FPreview->CameraImport()) return;
  FPreview->CameraImport()->CreateCameraThumbnails();
}

// --- Favourites ---------------------------------------------------------------------------------

void TfrmBrowser::ReloadFavorites() {
  FFavorites.clear();
  if (TIniFile* ini = Ini())
    for (const auto& [key, value] : ini->ReadSectionValues(kFavorites)) {
      Q_UNUSED(key);
      // A folder's name may end with a blank: it is kept as written.
      const QString folder = value;
      // Blank values and repeated folders are skipped, and the list stops at FavoritesCount.
      if (!folder.trimmed().isEmpty() && !FFavorites.contains(folder) && FFavorites.size() < FavoritesCount)
        FFavorites.append(folder);
    }
  RebuildFavoritesMenu();
}

void TfrmBrowser::AddFavorite() {
  if (FCurrentPath.isEmpty()) return;
  // The current folder moves to the front. Example: favourites B, A with the current folder A
  // become A, B.
  FFavorites.removeAll(FCurrentPath);
  FFavorites.prepend(FCurrentPath);
  while (FFavorites.size() > FavoritesCount) FFavorites.removeLast();
  SaveFavorites();
  RebuildFavoritesMenu();
}

void TfrmBrowser::SaveFavorites() {
  TIniFile* ini = Ini();
  if (!ini) return;
  // The section is erased before the entries are written as MRU1 to MRUn, so entries that were
  // removed do not linger.
  ini->EraseSection(kFavorites);
  for (int i = 0; i < FFavorites.size(); ++i)
    ini->WriteString(kFavorites, QStringLiteral("MRU%1").arg(i + 1), FFavorites.at(i));
}

void TfrmBrowser::RebuildFavoritesMenu() {
  for (QAction* a : mnuFavorites->actions())
    if (TagOf(a) == -1) {
      mnuFavorites->removeAction(a);
      delete a;
    }
  for (const QString& folder : FFavorites) {
    QString caption = folder;
    auto* a = new QAction(caption.replace(QLatin1Char('&'), QStringLiteral("&&")), mnuFavorites);
    SetTag(a, -1);
    a->setData(folder);
    a->setStatusTip(folder);
    // folder is captured by value, so each action keeps its own path.
    connect(a, &QAction::triggered, this, [this, folder] {
      // A click made while a listing is under way is ignored.
      if (FReady) CallGuarded([&] { SetCurrentPath(folder); });
    });
    mnuFavorites->addAction(a);
  }
}
