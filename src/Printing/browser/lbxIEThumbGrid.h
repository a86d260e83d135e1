#pragma once

#include "Printing/browser/IEFunctions.h"
#include "Printing/browser/ThumbItemList.h"
#include "platform/RegularFiles.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QPainter;
class TThumbDiskCache;
class TThumbMemoryCache;
class TThumbWorkerPool;
struct TThumbJob;
struct TThumbResult;

namespace ThumbGridTypes {
Q_NAMESPACE

// How a cell of the thumbnail grid is laid out.
enum TThumbDisplayType { tdtLargeIcon, tdtSmallIcon, tdtIconInfo, tdtFilename };
Q_ENUM_NS(TThumbDisplayType)

}  // namespace ThumbGridTypes

using namespace ThumbGridTypes;  // tdtLargeIcon, ...

// Lets the owner load a picture itself: it fills ABitmap and sets Handled.
using TNotifyLoadImage =
    std::function<void(QObject* Sender, QImage& ABitmap, const QString& sFilename, bool& Handled)>;
// The text of the second info line of a cell (the picture's dimensions).
using TNotifyGetDimensions = std::function<void(QObject* Sender, const QString& Filename, QString& Dimensions)>;
using TNotifyProcessingEnd = std::function<void(QObject* Sender)>;
using TMouseEvent =
    std::function<void(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;

// The pictures of one folder as a grid of cells, each with a thumbnail and,
// by display type, the file name, size and dimensions. A view over an item
// list (AttachedListbox) that holds the names and the selection.
//
// Thumbnails are made by worker threads while the window stays responsive:
// a cell shows a placeholder until its thumbnail arrives and is then
// repainted. Thumbnails are kept in a ring in memory and in a folder of
// thumbnail files on disk; both are used on the GUI thread only.
class TlbxIEThumbGrid : public QAbstractScrollArea {
  Q_OBJECT
  Q_PROPERTY(TThumbItemList* AttachedListbox READ AttachedListbox WRITE SetAttachedListbox)
  Q_PROPERTY(TIEFunctions* AttachedIEFunctions READ AttachedIEFunctions WRITE SetAttachedIEFunctions)
  Q_PROPERTY(ThumbGridTypes::TThumbDisplayType ThumbDisplayType READ ThumbDisplayType WRITE SetThumbDisplayType)
  Q_PROPERTY(int ThumbnailWidth READ ThumbnailWidth WRITE SetThumbnailWidth)
  Q_PROPERTY(int ThumbnailHeight READ ThumbnailHeight WRITE SetThumbnailHeight)
  Q_PROPERTY(int CellPadding READ CellPadding WRITE SetCellPadding)
  Q_PROPERTY(int Zoom READ Zoom WRITE SetZoom)
  Q_PROPERTY(int FilenameColumnWidth READ FilenameColumnWidth WRITE SetFilenameColumnWidth)
  Q_PROPERTY(int IconInfoColumnWidth READ IconInfoColumnWidth WRITE SetIconInfoColumnWidth)
  Q_PROPERTY(int MemoryCacheMaxCacheCount READ MemoryCacheMaxCacheCount WRITE SetMemoryCacheMaxCacheCount)
  Q_PROPERTY(int DiskCacheMaxCacheCount READ DiskCacheMaxCacheCount WRITE SetDiskCacheMaxCacheCount)
  Q_PROPERTY(QString DiskCacheDirectory READ DiskCacheDirectory WRITE SetDiskCacheDirectory)
  Q_PROPERTY(bool JPEGThumbnails READ JPEGThumbnails WRITE SetJPEGThumbnails)
  Q_PROPERTY(int JPEGQuality READ JPEGQuality WRITE SetJPEGQuality)
  Q_PROPERTY(bool NoThumbnailExt READ NoThumbnailExt WRITE SetNoThumbnailExt)
  Q_PROPERTY(bool ThumbQualityHigh READ ThumbQualityHigh WRITE SetThumbQualityHigh)
  Q_PROPERTY(bool Colours256 READ Colours256 WRITE SetColours256)
  Q_PROPERTY(bool ThumbnailProgress READ ThumbnailProgress WRITE SetThumbnailProgress)
  Q_PROPERTY(QString SupportedFormats READ SupportedFormats WRITE SetSupportedFormats)
  Q_PROPERTY(QString VideoFormats READ VideoFormats WRITE SetVideoFormats)
  Q_PROPERTY(QString SoundFormats READ SoundFormats WRITE SetSoundFormats)
  Q_PROPERTY(QImage ThumbError READ ThumbError WRITE SetThumbError)
  Q_PROPERTY(QImage ThumbVideo READ ThumbVideo WRITE SetThumbVideo)
  Q_PROPERTY(QImage ThumbSound READ ThumbSound WRITE SetThumbSound)
  Q_PROPERTY(QImage ThumbOther READ ThumbOther WRITE SetThumbOther)
  Q_PROPERTY(bool MultipleSelect READ MultipleSelect WRITE SetMultipleSelect)
  Q_PROPERTY(bool HighlightCurrentCell READ HighlightCurrentCell WRITE SetHighlightCurrentCell)
  Q_PROPERTY(bool ThumbButtons READ ThumbButtons WRITE SetThumbButtons)
  Q_PROPERTY(bool HideFileExtensions READ HideFileExtensions WRITE SetHideFileExtensions)
  Q_PROPERTY(bool CanCancelThumbLoading READ CanCancelThumbLoading WRITE SetCanCancelThumbLoading)
  Q_PROPERTY(bool DisableComponentKeyEventHandling READ DisableComponentKeyEventHandling WRITE
                 SetDisableComponentKeyEventHandling)
  Q_PROPERTY(int BlockDrawing READ BlockDrawing)
  Q_CLASSINFO("default:MemoryCacheMaxCacheCount", "30")

public:
  explicit TlbxIEThumbGrid(QWidget* AOwner = nullptr);
  // Writes the disk cache index.
  ~TlbxIEThumbGrid() override;

  // --- Published properties -------------------------------------------------------
  TThumbItemList* AttachedListbox() const { return FList; }
  void SetAttachedListbox(TThumbItemList* Value);
  TIEFunctions* AttachedIEFunctions() const { return FIEFunctions; }
  void SetAttachedIEFunctions(TIEFunctions* Value);
  TThumbDisplayType ThumbDisplayType() const { return FThumbDisplayType; }
  void SetThumbDisplayType(TThumbDisplayType Value);
  int ThumbnailWidth() const { return FThumbnailWidth; }
  void SetThumbnailWidth(int Value);  // 1..9999, else ignored
  int ThumbnailHeight() const { return FThumbnailHeight; }
  void SetThumbnailHeight(int Value);  // 1..9999, else ignored
  int CellPadding() const { return FCellPadding; }
  void SetCellPadding(int Value);
  int Zoom() const { return FZoom; }
  void SetZoom(int Value);  // 1..255, else ignored
  int FilenameColumnWidth() const { return FFilenameColumnWidth; }
  void SetFilenameColumnWidth(int Value);  // negative ignored
  int IconInfoColumnWidth() const { return FIconInfoColumnWidth; }
  void SetIconInfoColumnWidth(int Value);  // negative ignored
  int MemoryCacheMaxCacheCount() const;
  void SetMemoryCacheMaxCacheCount(int Value);
  int DiskCacheMaxCacheCount() const;
  void SetDiskCacheMaxCacheCount(int Value);
  QString DiskCacheDirectory() const;
  void SetDiskCacheDirectory(const QString& Value);
  bool JPEGThumbnails() const;
  void SetJPEGThumbnails(bool Value);
  int JPEGQuality() const;
  void SetJPEGQuality(int Value);
  bool NoThumbnailExt() const;
  void SetNoThumbnailExt(bool Value);
  bool ThumbQualityHigh() const { return FThumbQualityHigh; }
  void SetThumbQualityHigh(bool Value) { FThumbQualityHigh = Value; }
  bool Colours256() const { return FColours256; }
  void SetColours256(bool Value) { FColours256 = Value; }
  bool ThumbnailProgress() const { return FThumbnailProgress; }
  void SetThumbnailProgress(bool Value) { FThumbnailProgress = Value; }
  const QString& SupportedFormats() const { return FSupportedFormats; }
  void SetSupportedFormats(const QString& Value) { FSupportedFormats = Value; }
  const QString& VideoFormats() const { return FVideoFormats; }
  void SetVideoFormats(const QString& Value) { FVideoFormats = Value; }
  const QString& SoundFormats() const { return FSoundFormats; }
  void SetSoundFormats(const QString& Value) { FSoundFormats = Value; }
  const QImage& ThumbError() const { return FThumbError; }
  void SetThumbError(const QImage& Value) { FThumbError = Value.copy(); }
  const QImage& ThumbVideo() const { return FThumbVideo; }
  void SetThumbVideo(const QImage& Value) { FThumbVideo = Value.copy(); }
  const QImage& ThumbSound() const { return FThumbSound; }
  void SetThumbSound(const QImage& Value) { FThumbSound = Value.copy(); }
  const QImage& ThumbOther() const { return FThumbOther; }
  void SetThumbOther(const QImage& Value) { FThumbOther = Value.copy(); }
  bool MultipleSelect() const { return FMultipleSelect; }
  void SetMultipleSelect(bool Value) { FMultipleSelect = Value; }
  bool HighlightCurrentCell() const { return FHighlightCurrentCell; }
  void SetHighlightCurrentCell(bool Value);
  bool ThumbButtons() const { return FThumbButtons; }
  void SetThumbButtons(bool Value);
  bool HideFileExtensions() const { return FHideFileExtensions; }
  void SetHideFileExtensions(bool Value);
  // Kept for the settings: thumbnails never hold up the window, so there
  // is no loading to let input through.
  bool CanCancelThumbLoading() const { return FCanCancelThumbLoading; }
  void SetCanCancelThumbLoading(bool Value) { FCanCancelThumbLoading = Value; }
  bool DisableComponentKeyEventHandling() const { return FDisableComponentKeyEventHandling; }
  void SetDisableComponentKeyEventHandling(bool Value) { FDisableComponentKeyEventHandling = Value; }
  int BlockDrawing() const { return FBlockDrawing; }

  TNotifyLoadImage OnLoadImage;
  TNotifyGetDimensions OnGetDimensions;
  TNotifyProcessingEnd OnProcessingEnd;
  TMouseEvent OnNonCellMouseDown;

  // --- Grid ------------------------------------------------------------------------
  // Recomputes columns and rows; Reposition brings the current item into
  // view, Repaint repaints the control.
  void UpdateGrid(bool Repaint, bool Reposition);
  void BeginUpdate();
  void EndUpdate(bool Repaint, bool OnlyIfPending);
  // Scrolls the current item's row into view.
  void Reposition();
  // Rebuilds the vertical scroll bar.
  void FlashScrollbars();

  int ColCount() const { return FColCount; }
  int RowCount() const { return FRowCount; }
  int DefaultColWidth() const { return FColWidth; }
  int DefaultRowHeight() const { return FRowHeight; }
  int TopRow() const;
  void SetTopRow(int Value);
  // Rows and columns wholly inside the window (at least 1).
  int VisibleRowCount() const;
  int VisibleColCount() const;
  // The cell's rectangle in the viewport (cell (c, r) shows item c + r x ColCount).
  QRect CellRect(int ACol, int ARow) const;
  QRect ItemRect(int Index) const;

  // --- Selection -------------------------------------------------------------------
  // Clears List and appends the full name of every selected item; answers
  // the count.
  int GetSelectedFiles(QStringList& List) const;
  QString GetCurrentFileName() const;
  void ClearSelection();

  // --- Caches ----------------------------------------------------------------------
  // The name of a file's thumbnail in the disk cache folder.
  QString CacheFileName(const QString& FullName) const;
  void SaveCacheIndex();
  const TThumbMemoryCache& MemoryCache() const { return *FMemoryCache; }
  const TThumbDiskCache& DiskCache() const { return *FDiskCache; }
  // Thumbnails asked for and not yet arrived.
  int PendingThumbnails() const;
  // Called on a worker thread with the file's name when its thumbnail (or
  // its failure) is made, before it is handed to the window (a test holds
  // or changes things here). Set it while no thumbnail is being made.
  void SetOnWorkerMade(std::function<void(const QString& FileName)> Hook);
  // Visible cells that showed a placeholder when they were last painted.
  int PlaceholderCells() const;
  // The device pixels per screen pixel thumbnails are made for: those of
  // the screen the grid was last painted on. A thumbnail holds the box's
  // size times this.
  qreal ThumbRatio() const { return FThumbRatio; }

Q_SIGNALS:
  // A press and release on a cell.
  void clicked();
  void doubleClicked();
  // The keyboard made a cell current.
  void cellSelected(int Index);
  // A thumbnail (or its failure) arrived for the file.
  void thumbnailArrived(const QString& FileName);

protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  bool event(QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void keyReleaseEvent(QKeyEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void scrollContentsBy(int Dx, int Dy) override;

private:
  enum class TPicture { Shown, Failed, Waiting };

  int Padding() const;  // inside a cell, on every side
  void UpdateColWidth();
  void UpdateRowHeight();
  void UpdateScrollBar();
  void ScrollIntoView(int Index);
  int ItemAtCell(int ACol, int ARow) const;
  int ItemAtPoint(const QPoint& Pos, bool Inner) const;
  QString DisplayName(const QString& FullName) const;
  QString CutText(const QString& Text, int Width) const;

  void PaintCell(QPainter& Painter, int ACol, int ARow);
  TPicture PictureFor(int Index, const QString& FullName, QImage& Bitmap);
  bool IsSupported(const QString& FullName) const;
  QRect ThumbBox(const QRect& Inner) const;
  bool Fit(QImage& Bitmap) const;
  // The box and resampling of a thumbnail made for this grid.
  void SetFitting(TThumbJob& Job) const;
  void UpdateDiskThumbnailSize();
  // Takes the density of the grid's screen; a change drops the thumbnails held.
  void FollowPixelRatio();

  void Press(int Index, Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers);
  void Release(int Index, Qt::MouseButton Button, Qt::KeyboardModifiers Modifiers);
  void SelectItem(int Index);
  // Every picture of the grid selected (Ctrl+A).
  void SelectAll();
  int KeyTarget(int Key, Qt::KeyboardModifiers Modifiers) const;

  void DropWork();
  void Dispatch();
  void Arrived(const TThumbResult& Result);
  void UpdateCellsOf(const QString& Key);
  void PruneDelivered();
  void Progress(int Percent, bool End);

  QPointer<TThumbItemList> FList;
  QPointer<TIEFunctions> FIEFunctions;
  TThumbDisplayType FThumbDisplayType = tdtFilename;
  int FThumbnailWidth = 90;
  int FThumbnailHeight = 75;
  qreal FThumbRatio = 1;
  int FCellPadding = 5;
  int FZoom = 1;
  int FFilenameColumnWidth = 118;
  int FIconInfoColumnWidth = 158;
  bool FThumbQualityHigh = true;
  bool FColours256 = false;
  bool FThumbnailProgress = false;
  QString FSupportedFormats = QStringLiteral("*.jpg;*.bmp;*.jpeg;");
  QString FVideoFormats;
  QString FSoundFormats;
  QImage FThumbError, FThumbVideo, FThumbSound, FThumbOther;
  bool FMultipleSelect = true;
  bool FHighlightCurrentCell = true;
  bool FThumbButtons = false;
  bool FHideFileExtensions = false;
  bool FCanCancelThumbLoading = false;
  bool FDisableComponentKeyEventHandling = true;
  int FBlockDrawing = 1;
  bool FPaintPending = false;

  int FColCount = 1;
  int FRowCount = 1;
  int FColWidth = 0;
  int FRowHeight = 0;
  bool FRowCountChanging = false;
  bool FScrollToTop = false;

  std::unique_ptr<TThumbMemoryCache> FMemoryCache;
  std::unique_ptr<TThumbDiskCache> FDiskCache;

  // Selection state.
  int FAnchor = 0;
  int FPrevious = -1;
  bool FWasSelected = false;
  bool FSelecting = false;  // a Ctrl or Shift selection is in progress
  int FSingleSelected = -1;
  bool FPressedInCell = false;
  int FKeyTarget = -1;

  // Thumbnails on their way, by full name.
  struct TWanted {
    QString Key, FileName;
    RegularFiles::TFileStamp Stamp;  // the file when it was painted
    int Item;
    int Order;
  };
  // A thumbnail at hand, of the file as it was at Stamp.
  struct TShown {
    QImage Bitmap;
    RegularFiles::TFileStamp Stamp;
  };
  quint64 FGeneration = 1;
  quint64 FBatch = 0;
  QList<TWanted> FWanted;           // asked for by the last paints
  bool FDispatchQueued = false;
  QSet<QString> FRequested;         // with the workers
  QHash<QString, TShown> FDelivered;  // arrived or read from disk, for cells in view
  // Could not be made, of the file as it was then: tried again once the
  // file changed (a picture still being copied in, mended since).
  QHash<QString, RegularFiles::TFileStamp> FFailed;
  QSet<int> FPlaceholders;
  std::unique_ptr<TThumbWorkerPool> FPool;  // last: stopped first
};
