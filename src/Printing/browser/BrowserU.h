#pragma once

// The browser pane: the folder tree, the thumbnail grid of the chosen
// folder, the volumes a user browses ("drives"), favourite folders, and the
// commands that put the selected pictures, or every picture of the folder,
// onto the document through the editor frame.
//
// The main window hosts the pane on its left; it gives it the editor frame
// (SetPreview) and the camera settings (SetCameraSettings), places the
// pane's actions, menus and drive actions in its own menus and toolbars,
// and takes the status reports (OnStatus). Everything runs on the GUI
// thread; the grid makes its thumbnails on its own worker threads.

#include "Printing/app/BaseU.h"
#include "Printing/browser/lbxIEThumbGrid.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QActionGroup;
class QDrag;
class QFileSystemModel;
class QMenu;
class QSplitter;
class QTimer;
class QTreeView;
class TCameraSettings;
class TIEFunctions;
class TIniFile;
class TThumbItemList;
class TfrmPreview;

// One mounted volume as the pane sees it.
struct TBrowserVolume {
  QString RootPath;        // the mount point
  QString Name;            // the volume's label (may be empty)
  QString FileSystemType;  // "ext4", "vfat", "proc" ...
  bool Ready = true;
};

// The volumes worth browsing, in the system's order: real file systems,
// removable media and cameras the desktop mounted; not the pseudo file
// systems, nor anything under /proc, /sys, /dev or /run (except the
// desktop's /run/media). At most MaxCount.
QList<TBrowserVolume> BrowsableVolumes(const QList<TBrowserVolume>& All, int MaxCount);
// Every mounted volume of the machine.
QList<TBrowserVolume> MountedVolumes();

class TfrmBrowser : public TfrmBase {
  Q_OBJECT

public:
  enum TBrowserLayout { blVertical, blHorizontal };
  Q_ENUM(TBrowserLayout)

private:
  Q_PROPERTY(TBrowserLayout Layout READ Layout WRITE SetLayout)
  Q_PROPERTY(ThumbGridTypes::TThumbDisplayType ThumbDisplayType READ ThumbDisplayType WRITE SetThumbDisplayType)
  Q_PROPERTY(int MaximumBrowserImage READ MaximumBrowserImage WRITE SetMaximumBrowserImage)

public:
  // The picture files a folder lists.
  static const QString ImageExtensions;
  // Non-JPEG files this large or larger are loaded by the pane itself (with
  // progress) when they are not above MaximumBrowserImage.
  static constexpr qint64 BigFileSize = 5000000;
  static constexpr int DefaultMaximumBrowserImage = 15000000;
  static constexpr int DriveCount = 10;
  static constexpr int FavoritesCount = 20;

  // Reads the settings of the pane (the program's settings file through
  // modShared) and leaves the grid blocked until the pane is first shown;
  // the folder tree reads the folders then (or when a folder is chosen
  // before).
  explicit TfrmBrowser(QWidget* AParent = nullptr);
  // Writes "Current Path", the tree's size, "Layout" and
  // "MaximumBrowserImage".
  ~TfrmBrowser() override;

  // --- Published properties ----------------------------------------------------
  TBrowserLayout Layout() const { return FLayout; }
  // Re-aligns tree and splitter and reads the tree's height (vertical) or
  // width (horizontal) from the settings.
  void SetLayout(TBrowserLayout Value);
  TThumbDisplayType ThumbDisplayType() const;
  // Forwarded to the grid; a change is written to the settings.
  void SetThumbDisplayType(TThumbDisplayType Value);
  int MaximumBrowserImage() const { return FMaximumBrowserImage; }
  void SetMaximumBrowserImage(int Value) { FMaximumBrowserImage = Value; }

  // --- Components ----------------------------------------------------------------
  QSplitter* Splitter1;
  QTreeView* ShellTreeView1;
  TlbxIEThumbGrid* lbxIEThumbGrid1;
  TThumbItemList* lbxFiles;  // the grid's item model: full names
  TIEFunctions* IEFunctions1;
  QMenu* pmnuGrid;             // the grid's popup menu
  QMenu* mnuFileDisplayType;   // "File Display Type"
  QMenu* mnuFavorites;         // the favourite folders (entries only)

  // --- Actions -----------------------------------------------------------------------
  QAction *actPrintImage, *actPrintImageWithText, *actAddAllImages, *actAddAllImagesText;
  QAction *actCamera, *actCameraThumbs, *actRefreshFolder, *actAddFavorites, *actDeleteFavorites;
  QAction *actLargeIcon, *actSmallIcon, *actIconInfo, *actFilename;
  QActionGroup* grpDisplayType;
  QAction* actDrive[DriveCount];  // actDrive1 .. actDrive10

  // --- Services for the main window ---------------------------------------------
  // The editor frame the adding commands and drops go to: its
  // OnAcceptDragSource and OnDropFromBrowser are pointed at this pane.
  void SetPreview(TfrmPreview* Value);
  TfrmPreview* Preview() const;
  // The camera settings (the main window's, outliving the pane); the pane
  // refreshes its camera commands when the camera changes (OnCameraChange
  // is chained, not replaced).
  void SetCameraSettings(TCameraSettings* Value);
  TCameraSettings* CameraSettings() const { return FCameraSettings; }

  // The folder shown (the tree's path).
  const QString& CurrentPath() const { return FCurrentPath; }
  // Selects the folder in the tree and lists it; a folder that is not
  // there is reported and leaves the grid empty.
  void SetCurrentPath(const QString& Path);
  // Fills the drive actions: the mount points of "Drives", else the
  // browsable volumes of the machine. Runs once, or again when forced.
  void InitialiseDrives(bool Force);
  // The drive actions' mount points, in order.
  const QStringList& Drives() const { return FDrives; }
  // Enables the camera commands by the camera settings.
  void UpdateCameraActions();
  // Reads the favourites again (after the options dialog changed them).
  void ReloadFavorites();
  const QStringList& Favorites() const { return FFavorites; }
  // Lists the current folder again (only when ready).
  void RefreshFolder();
  // False until first shown and while a folder is being listed.
  bool Ready() const { return FReady; }

  // The Options dialog at one of its pages ("FAVORITES").
  std::function<void(QObject* Sender, const QString& PageKeyword)> OnShowOptions;
  // The volumes of the machine (tests give their own).
  std::function<QList<TBrowserVolume>()> OnListVolumes;

  // True when Source is this pane's grid (the editor's drag test).
  bool IsDragSource(QObject* Source) const;
  // Starts a copy drag of the selected pictures from the grid.
  void StartDrag();

protected:
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  QAction* NewAction(const char* Name, const QString& Caption, const QString& Shortcut = QString(), int Tag = 0);
  void CreateActions();
  void CreateMenus();
  void CreateTree();
  void NewFolderModel();
  void FormShow();
  void FolderChange(const QString& Path);
  void ListFolder(const QString& Path);
  void AddSelected(unsigned Flags);
  void AddAll(unsigned Flags);
  void AddFavorite();
  void SaveFavorites();
  void RebuildFavoritesMenu();
  void DriveClick(int Tag);
  void CameraClick();
  void CameraThumbsClick();
  void GridClick();
  void GridDoubleClick();
  void LoadImage(QImage& ABitmap, const QString& sFilename, bool& Handled);
  void ApplyLayout();
  int TreeSize() const;
  void SetTreeSize(int Value);
  void ReadTreeSize();
  void WriteSettings();
  TIniFile* Ini() const;

  TBrowserLayout FLayout = blVertical;
  int FMaximumBrowserImage = DefaultMaximumBrowserImage;
  bool FReady = false;
  bool FShown = false;
  bool FDrivesKnown = false;
  int FTreeSize = 200;  // the tree's height (vertical) or width (horizontal)
  QString FCurrentPath;
  QString FLoadingStatus;  // while a big file loads
  QPoint FMouseDownPoint;
  bool FMouseDown = false;
  QStringList FDrives;
  QStringList FFavorites;
  QFileSystemModel* FFolderModel = nullptr;
  QTimer* FTreeScroll = nullptr;  // brings the current folder into view
  int FTreeScrollTicks = 0;
  int FTreeScrollSeen = 0;
  QPointer<TfrmPreview> FPreview;
  TCameraSettings* FCameraSettings = nullptr;
};
