/*
 * TPrinter back-end over one QPrinter, whose list is every queue Qt reports plus a PDF-file entry
 * after them, so the index equal to the queue count selects PDF output. Selecting an index, taking
 * a print dialog's choice or applying device settings reconfigures the QPrinter, keeps the least
 * margins and refreshes the cached TDeviceMode. A job on turned sheets saves the printer's own
 * layout in FTurnedFrom while the QPrinter lies the other way; OwnLayout, GetDeviceCaps and
 * SetUpSheet's transform keep the canvas in the own orientation, and RestoreOwnLayout puts it back
 * when the job ends or aborts. PDF jobs get a free file name, numbered within a run.
 */
#include "platform/QtPrinter.h"

#include "platform/Exceptions.h"

#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>
#include <QTransform>

#include <algorithm>
#include <cmath>

TQtPrinter::TQtPrinter() : FPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Without a documents folder the default PDF goes to the home folder.
  if (docs.isEmpty() || !QDir(docs).exists()) docs = QDir::homePath();
  FPdfFileName = docs + QStringLiteral("/Tavora.pdf");
  FQueues = QPrinterInfo::availablePrinterNames();
  FDefaultQueue = QPrinterInfo::defaultPrinterName();
  // Runs last because DefaultPrinterIndex and DoSetPrinterIndex read the queue list filled above.
  DoSetPrinterIndex(DefaultPrinterIndex());
}

TQtPrinter::~TQtPrinter() {
  // A job still open when the printer is destroyed is aborted before its painter ends.
  if (FPainter && FPainter->isActive()) {
    FPrinter->abort();
    FPainter->end();
  }
}

QString TQtPrinter::PdfPrinterName() { return QStringLiteral("PDF file"); }

QStringList TQtPrinter::Printers() const { return FQueues + QStringList{PdfPrinterName()}; }

int TQtPrinter::DefaultPrinterIndex() const {
  // With queues {a, b}: default "b" gives 1; no default, or one not listed, gives 2, the PDF
  // entry. With no queues, 0 is the PDF entry too.
  const int i = static_cast<int>(FQueues.indexOf(FDefaultQueue));
  if (!FDefaultQueue.isEmpty() && i >= 0) return i;
  return FQueues.isEmpty() ? 0 : static_cast<int>(FQueues.size());  // no default queue: the PDF file
}

void TQtPrinter::RefreshPrinters() {
  // The selection is kept by name: a queue no longer listed falls back to the default, while the
  // PDF entry, last in both lists, stays selected.
  const QString current = Printers().value(FIndex);
  FQueues = QPrinterInfo::availablePrinterNames();
  FDefaultQueue = QPrinterInfo::defaultPrinterName();
  const int i = static_cast<int>(Printers().indexOf(current));
  DoSetPrinterIndex(i >= 0 ? i : DefaultPrinterIndex());
}

namespace {

// Qt's CUPS engine takes further options of a job, as name and value pairs,
// through this engine property (the one its print dialog fills).
constexpr auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

QPageLayout::Orientation Turned(QPageLayout::Orientation Value) {
  return Value == QPageLayout::Portrait ? QPageLayout::Landscape : QPageLayout::Portrait;
}

// The name itself when no file has it, else the first of "<base> (2).<ext>",
// "<base> (3).<ext>", ... that none has.
QString FreeFileName(const QString& FileName) {
  // With "Tavora.pdf" and "Tavora (2).pdf" present, answers "Tavora (3).pdf" in the same folder;
  // the loop counts up until a name is free.
  if (!QFileInfo::exists(FileName)) return FileName;
  const QFileInfo info(FileName);
  const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
  const QString stem = info.dir().filePath(info.completeBaseName());
  for (int n = 2;; ++n) {
    const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix);
    if (!QFileInfo::exists(candidate)) return candidate;
  }
}

}  // namespace

void TQtPrinter::SetPdfFileName(const QString& Value) {
  FPdfFileName = Value;
  // Dropping the user's choice makes the next offer the default name again, numbered when taken.
  FChosenPdfFile.clear();
  if (IsPdf()) OfferPdfFile();
}

void TQtPrinter::ChoosePdfFile(const QString& Value) {
  FChosenPdfFile = Value;
  if (IsPdf()) {
    FOfferedPdfFile = Value;
    // A chosen name is given to the QPrinter as it stands, without numbering.
    FPrinter->setOutputFileName(Value);
  }
}

void TQtPrinter::OfferPdfFile() {
  // The offered name is remembered so that a different name found later in the QPrinter can be
  // told apart as one the user typed.
  FOfferedPdfFile = FChosenPdfFile.isEmpty() ? FreeFileName(FPdfFileName) : FChosenPdfFile;
  FPrinter->setOutputFileName(FOfferedPdfFile);
}

QString TQtPrinter::PdfFileForJob() {
  const QStringList written = RunFiles();
  if (!written.isEmpty()) {
    // A further job of the run: beside the first, numbered in job order.
    const QFileInfo first(written.first());
    const QString suffix = first.suffix().isEmpty() ? QString() : QLatin1Char('.') + first.suffix();
    return FreeFileName(
        first.dir().filePath(QStringLiteral("%1-%2%3").arg(first.completeBaseName()).arg(written.size() + 1).arg(suffix)));
  }
  // A name given to the printer other than the one offered was chosen by
  // the user in the print dialog.
  const QString given = FPrinter->outputFileName();
  if (!given.isEmpty() && given != FOfferedPdfFile) FChosenPdfFile = given;
  if (!FChosenPdfFile.isEmpty()) {
    const QString chosen = FChosenPdfFile;
    // Later prints go beside it, without replacing it.
    FPdfFileName = chosen;
    FChosenPdfFile.clear();
    return chosen;
  }
  return FreeFileName(FPdfFileName);
}

QMarginsF TQtPrinter::LeastMargins(const QPageSize& Paper) {
  // A quarter inch (6.35 mm) for papers defined in inches, else 5 mm; KeepLeastMargins applies
  // these as millimetres.
  const double m = Paper.definitionUnits() == QPageSize::Inch ? 25.4 / 4 : 5.0;
  return QMarginsF(m, m, m, m);
}

void TQtPrinter::KeepLeastMargins() {
  QPageLayout layout = OwnLayout();
  const QPageSize paper = layout.pageSize();
  // Recomputed only when the printer or the paper changed since the last time; otherwise the
  // margins are left as they are.
  if (FMarginsIndex == FIndex && paper.isEquivalentTo(FMarginsPaper)) return;
  FMarginsIndex = FIndex;
  FMarginsPaper = paper;
  layout.setUnits(QPageLayout::Millimeter);
  const QMarginsF device = layout.minimumMargins();
  const QMarginsF least = LeastMargins(paper);
  // Each side takes the larger of the device's minimum and the least margin: a device minimum of 3
  // mm on A4 gives 5 mm, one of 8 mm stays 8 mm.
  FPrinter->setPageMargins(QMarginsF(std::max(device.left(), least.left()), std::max(device.top(), least.top()),
                                     std::max(device.right(), least.right()),
                                     std::max(device.bottom(), least.bottom())),
                           QPageLayout::Millimeter);
}

QList<QPageSize> TQtPrinter::PaperSizes(int Index) const {
  // For the PDF entry, or a queue that names no sizes, the common list of the base class is
  // answered.
  if (Index >= 0 && Index < FQueues.size()) {
    const QList<QPageSize> sizes = QPrinterInfo::printerInfo(FQueues.at(Index)).supportedPageSizes();
    if (!sizes.isEmpty()) return sizes;
  }
  return TPrinter::PaperSizes(Index);
}

// During a turned job the QPrinter holds the flipped layout; the own one saved in FTurnedFrom is
// what metrics and settings report.
QPageLayout TQtPrinter::OwnLayout() const { return FTurnedFrom ? *FTurnedFrom : FPrinter->pageLayout(); }

void TQtPrinter::TakeDialogChoice() {
  if (FPrinter->outputFormat() == QPrinter::PdfFormat) {
    const QString file = FPrinter->outputFileName();
    // A PDF output picked in the dialog selects the PDF entry and puts back the PDF resolution.
    FIndex = static_cast<int>(FQueues.size());
    FPrinter->setResolution(PdfResolution);
    // The name shown was the one offered unless the user typed another.
    if (!file.isEmpty() && file != FOfferedPdfFile) FChosenPdfFile = file;
    // A name the user typed wins; otherwise the earlier offer stays.
    FOfferedPdfFile = FChosenPdfFile.isEmpty() ? FOfferedPdfFile : FChosenPdfFile;
    if (!FOfferedPdfFile.isEmpty()) FPrinter->setOutputFileName(FOfferedPdfFile);
  } else {
    const int i = static_cast<int>(FQueues.indexOf(FPrinter->printerName()));
    // A queue not in the list leaves the selection unchanged.
    if (i >= 0) FIndex = i;
  }
  KeepLeastMargins();
  SyncDeviceMode();
}

// Re-applies the current selection, putting back the output format, queue name, PDF file and
// resolution that a dialog may have changed.
void TQtPrinter::DropDialogChoice() { DoSetPrinterIndex(FIndex); }

void TQtPrinter::DoSetPrinterIndex(int Value) {
  FIndex = Value;
  if (IsPdf()) {
    FPrinter->setPrinterName(QString());
    FPrinter->setOutputFormat(QPrinter::PdfFormat);
    OfferPdfFile();
    FPrinter->setResolution(PdfResolution);
  } else {
    FPrinter->setOutputFormat(QPrinter::NativeFormat);
    FPrinter->setOutputFileName(QString());
    FPrinter->setPrinterName(FQueues.at(FIndex));
  }
  // Margins and the settings record follow every change of printer, since paper and minimum
  // margins can differ between printers.
  KeepLeastMargins();
  SyncDeviceMode();
}

void TQtPrinter::SyncDeviceMode() {
  const QPageLayout layout = OwnLayout();
  const QSizeF mm = layout.pageSize().size(QPageSize::Millimeter);
  // Every field is marked present; Scale, DefaultSource and TTOption keep whatever values they
  // had. Sizes are stored in 0.1 mm: A4's 210 × 297 mm gives 2100 × 2970.
  FDevMode.Fields = TDeviceMode::AllFields;
  FDevMode.Orientation = layout.orientation() == QPageLayout::Landscape ? poLandscape : poPortrait;
  FDevMode.PaperSize = PageSizeToPaperCode(layout.pageSize());
  FDevMode.PaperWidth = static_cast<int>(std::lround(mm.width() * 10));
  FDevMode.PaperLength = static_cast<int>(std::lround(mm.height() * 10));
  FDevMode.Copies = FPrinter->copyCount();
  FDevMode.PrintQuality = FPrinter->resolution();
  FDevMode.YResolution = FPrinter->resolution();
  FDevMode.Color = FPrinter->colorMode() == QPrinter::Color ? 2 : 1;
  switch (FPrinter->duplex()) {
    case QPrinter::DuplexLongSide: FDevMode.Duplex = 2; break;
    case QPrinter::DuplexShortSide: FDevMode.Duplex = 3; break;
    default: FDevMode.Duplex = 1; break;
  }
}

void TQtPrinter::GetPrinter(QString& ADevice, QString& ADriver, QString& APort, TDeviceMode*& ADeviceMode) {
  SyncDeviceMode();
  ADevice = Printers().value(FIndex);
  ADriver = IsPdf() ? QStringLiteral("PDF") : QStringLiteral("CUPS");
  // For PDF the port is the base file name, not the file of the next job. The record handed out is
  // this object's own and changes with later calls.
  APort = IsPdf() ? FPdfFileName : ADevice;
  ADeviceMode = &FDevMode;
}

void TQtPrinter::SetPrinter(const QString& ADevice, const QString& ADriver, const QString& APort,
                            const TDeviceMode* ADeviceMode) {
  Q_UNUSED(ADriver);
  Q_UNUSED(APort);
  const int i = static_cast<int>(Printers().indexOf(ADevice));
  // An unknown device name throws; driver and port are not consulted.
  if (i < 0) throw EPrinter(QStringLiteral("Printer selected is not valid"));
  if (i != FIndex) DoSetPrinterIndex(i);
  if (ADeviceMode) {
    // The settings are applied to a copy, so the caller's record is left as given.
    TDeviceMode copy = *ADeviceMode;
    UpdateDeviceMode(copy);
  }
}

bool TQtPrinter::UpdateDeviceMode(TDeviceMode& DevMode) {
  bool ok = true;
  if (DevMode.Fields & TDeviceMode::dmPaperSize) {
    const QPageSize::PageSizeId id = PaperCodeToPageSizeId(DevMode.PaperSize);
    // A known code selects that standard size; an unknown one uses width and length instead, 2100
    // × 2970 becoming 210 × 297 mm. The size is set only when it differs, and only a failed
    // setPageSize makes the answer false.
    if (id != QPageSize::Custom) {
      if (FPrinter->pageLayout().pageSize().id() != id) ok = FPrinter->setPageSize(QPageSize(id)) && ok;
    } else if ((DevMode.Fields & TDeviceMode::dmPaperWidth) && (DevMode.Fields & TDeviceMode::dmPaperLength) &&
               DevMode.PaperWidth > 0 && DevMode.PaperLength > 0) {
      const QSizeF mm(DevMode.PaperWidth / 10.0, DevMode.PaperLength / 10.0);
      if (FPrinter->pageLayout().pageSize().size(QPageSize::Millimeter) != mm)
        ok = FPrinter->setPageSize(QPageSize(mm, QPageSize::Millimeter)) && ok;
    }
  }
  // Margins are redone after a paper change and before the orientation is set.
  KeepLeastMargins();
  if (DevMode.Fields & TDeviceMode::dmOrientation) SetOrientation(DevMode.Orientation);
  if ((DevMode.Fields & TDeviceMode::dmCopies) && DevMode.Copies > 0) FPrinter->setCopyCount(DevMode.Copies);
  if (DevMode.Fields & TDeviceMode::dmColor)
    FPrinter->setColorMode(DevMode.Color == 1 ? QPrinter::GrayScale : QPrinter::Color);
  if (DevMode.Fields & TDeviceMode::dmDuplex) {
    FPrinter->setDuplex(DevMode.Duplex == 2   ? QPrinter::DuplexLongSide
                        : DevMode.Duplex == 3 ? QPrinter::DuplexShortSide
                                              : QPrinter::DuplexNone);
  }
  // The driver completes the record with what it really uses.
  SyncDeviceMode();
  // The record is overwritten with what the printer now uses, keeping only the caller's mask of
  // fields.
  const unsigned fields = DevMode.Fields;
  DevMode = FDevMode;
  DevMode.Fields = fields;
  return ok;
}

TPrinterOrientation TQtPrinter::Orientation() const {
  return OwnLayout().orientation() == QPageLayout::Landscape ? poLandscape : poPortrait;
}

void TQtPrinter::SetOrientation(TPrinterOrientation Value) {
  const QPageLayout::Orientation o = Value == poLandscape ? QPageLayout::Landscape : QPageLayout::Portrait;
  if (FTurnedFrom) {
    // Within a job on a turned sheet: takes effect with the next job.
    FTurnedFrom->setOrientation(o);
  } else {
    FPrinter->setPageOrientation(o);
  }
  FDevMode.Orientation = Value;
}

int TQtPrinter::GetDeviceCaps(TDeviceCap Cap) const {
  // All metrics come from the own layout at the printer's resolution, so a turned job reports the
  // own orientation's sizes; the offsets are the printable rectangle's top left within the paper.
  const int res = FPrinter->resolution();
  const QPageLayout layout = OwnLayout();
  switch (Cap) {
    case HORZRES: return layout.paintRectPixels(res).width();
    case VERTRES: return layout.paintRectPixels(res).height();
    case PHYSICALWIDTH: return layout.fullRectPixels(res).width();
    case PHYSICALHEIGHT: return layout.fullRectPixels(res).height();
    case PHYSICALOFFSETX: return layout.paintRectPixels(res).left();
    case PHYSICALOFFSETY: return layout.paintRectPixels(res).top();
    case LOGPIXELSX:
    case LOGPIXELSY: return res;
    case RASTERCAPS: return RC_BITMAP64 | RC_DIBTODEV | RC_STRETCHDIB;
  }
  return 0;
}

QPainter* TQtPrinter::DoBeginDoc() {
  FPrinter->setDocName(Title());
  FPrinter->setFullPage(false);
  QString file;
  if (IsPdf()) {
    // The output name is set before the painter begins on the QPrinter.
    file = PdfFileForJob();
    FPrinter->setOutputFileName(file);
  }
  FJobSheets = FJobLandscapeSheets = 0;
  // The layout is captured before PrepareSheet may turn it, so a failed start can put it back.
  const QPageLayout own = OwnLayout();
  PrepareSheet();
  FPainter = std::make_unique<QPainter>();
  if (!FPainter->begin(FPrinter.get())) {
    FPainter.reset();
    RestoreOwnLayout(own);
    if (IsPdf()) OfferPdfFile();
    throw EPrinter(QStringLiteral("The printer \"%1\" cannot start the print job.").arg(Printers().value(FIndex)));
  }
  SetUpSheet();
  // Only the file of a job that started is recorded in the run.
  if (IsPdf()) AddRunFile(file);
  return FPainter.get();
}

void TQtPrinter::DoNewPage() {
  // The sheet's orientation is settled before the new page is started.
  PrepareSheet();
  if (!FPrinter->newPage()) throw EPrinter(QStringLiteral("The printer cannot start a new page."));
  SetUpSheet();
}

void TQtPrinter::PrepareSheet() {
  // Turns the QPrinter at the first turned sheet and back at the first upright one; alike sheets
  // in a row leave it as it is. The counts below feed SetJobOrientation.
  if (SheetTurned() && !FTurnedFrom) {
    // A sheet lying the other way, drawn on from its corner: the printable
    // area of the printer's own orientation is where SetUpSheet puts it.
    FTurnedFrom = FPrinter->pageLayout();
    FPrinter->setPageOrientation(Turned(FTurnedFrom->orientation()));
    FPrinter->setFullPage(true);
  } else if (!SheetTurned() && FTurnedFrom) {
    // Copied first, since RestoreOwnLayout resets FTurnedFrom, which a reference would otherwise
    // point into.
    const QPageLayout own = *FTurnedFrom;
    RestoreOwnLayout(own);
  }
  ++FJobSheets;
  if (FPrinter->pageLayout().orientation() == QPageLayout::Landscape) ++FJobLandscapeSheets;
}

void TQtPrinter::SetUpSheet() {
  if (!FPainter) return;
  const int res = FPrinter->resolution();
  const QPageLayout own = OwnLayout();
  const QRect printable = own.paintRectPixels(res);
  if (FTurnedFrom) {
    // The page turned a quarter counter-clockwise, as the screen shows it:
    // the printer's x axis runs up the sheet, its y axis to the right.
    const int paperWidth = own.fullRectPixels(res).width();
    // Maps canvas (x, y) to sheet (y + top, paperWidth − left − x). With own printable left 100,
    // top 80 and paper width 2480, the canvas origin lands at (80, 2380), and x grows up the
    // sheet.
    FPainter->setWorldTransform(QTransform(0, -1, 1, 0, printable.top(), paperWidth - printable.left()));
  } else {
    FPainter->resetTransform();
  }
  // What falls outside the printable area stays off the paper, as on a
  // printer that cannot print there.
  FPainter->setClipRect(QRect(QPoint(0, 0), printable.size()));
}

void TQtPrinter::RestoreOwnLayout(const QPageLayout& Own) {
  FPrinter->setPageOrientation(Own.orientation());
  FPrinter->setFullPage(false);
  FTurnedFrom.reset();
}

void TQtPrinter::SetJobOrientation() {
  QPrintEngine* engine = FPrinter->printEngine();
  if (!engine) return;
  QStringList options = engine->property(kCupsOptions).toStringList();
  // Options are name and value pairs: each earlier orientation request is removed with its value,
  // and the loop stops before an unpaired last entry.
  for (qsizetype i = 0; i + 1 < options.size();) {
    if (options.at(i) == QLatin1String("orientation-requested"))
      options.remove(i, 2);
    else
      i += 2;
  }
  // The request is added only when every sheet of the job went out landscape; a mixed or upright
  // job asks for none.
  if (FJobSheets > 0 && FJobLandscapeSheets == FJobSheets)
    options << QStringLiteral("orientation-requested") << QStringLiteral("4");
  engine->setProperty(kCupsOptions, options);
  // Qt's own orientation option reaches the queue as "landscape" false; the
  // request above is the one that says it. The sheets keep the orientation
  // they started with.
  FPrinter->setPageOrientation(QPageLayout::Portrait);
}

void TQtPrinter::DoEndDoc() {
  const QPageLayout own = OwnLayout();
  // Only queue jobs carry the orientation option, set before end() finishes the job.
  if (!IsPdf() && FPainter) SetJobOrientation();
  if (FPainter) FPainter->end();
  FPainter.reset();
  // The layout captured before end() is put back, so the next job starts from the own orientation.
  RestoreOwnLayout(own);
  // The QPrinter gets a fresh offer: the user's chosen name if still set, else a free default
  // name.
  if (IsPdf()) OfferPdfFile();
}

void TQtPrinter::DoAbort() {
  const QPageLayout own = OwnLayout();
  // The QPrinter is aborted before the painter ends, as in the destructor.
  FPrinter->abort();
  if (FPainter && FPainter->isActive()) FPainter->end();
  FPainter.reset();
  RestoreOwnLayout(own);
  if (IsPdf()) OfferPdfFile();
}
