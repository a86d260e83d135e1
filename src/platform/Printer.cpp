/*
 * Shared job bookkeeping of TPrinter: each public job call checks the printing state through
 * CheckPrinting, keeps the page number, canvas and flags, and hands the device work to the
 * back-end's Do hooks. It also gives default bitmap transfers onto an active canvas, one
 * process-wide printer made on first use, and the mapping between driver paper codes and Qt page
 * sizes.
 */
#include "platform/Printer.h"

#include "platform/Exceptions.h"
#include "platform/QtPrinter.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRect>

TPrinter::~TPrinter() = default;

int TPrinter::PrinterIndex() const { return DoGetPrinterIndex(); }

void TPrinter::SetPrinterIndex(int Value) {
  CheckPrinting(false);
  const int count = static_cast<int>(Printers().size());
  // -1 becomes the default index before the range check, so with three printers 0 to 2 and -1 pass
  // and 3 throws.
  if (Value == -1) Value = DefaultPrinterIndex();
  if (Value < 0 || Value >= count) throw EPrinter(QStringLiteral("Printer index out of range"));
  DoSetPrinterIndex(Value);
}

QString TPrinter::PrinterName() {
  QString device, driver, port;
  TDeviceMode* mode = nullptr;
  GetPrinter(device, driver, port, mode);
  return device;
}

// Value is the state the caller needs: true when a job must be running, false when none may be.
void TPrinter::CheckPrinting(bool Value) const {
  if (FPrinting != Value) {
    if (Value)
      throw EPrinter(QStringLiteral("Printer is not currently printing"));
    throw EPrinter(QStringLiteral("Printing in progress"));
  }
}

void TPrinter::BeginDoc() {
  CheckPrinting(false);
  FAborted = false;
  FPageNumber = 1;
  // FPrinting is set only after DoBeginDoc returns, so a back-end that throws leaves the printer
  // idle and a later BeginDoc is allowed.
  FCanvas = DoBeginDoc();
  FPrinting = true;
}

void TPrinter::NewPage() {
  CheckPrinting(true);
  DoNewPage();
  ++FPageNumber;
}

void TPrinter::EndDoc() {
  CheckPrinting(true);
  // The state is cleared before the hook runs, so a throw from DoEndDoc still ends the job here.
  FPrinting = false;
  FCanvas = nullptr;
  DoEndDoc();
  FSheetTurned = false;
}

void TPrinter::Abort() {
  CheckPrinting(true);
  FPrinting = false;
  FAborted = true;
  FCanvas = nullptr;
  DoAbort();
  FSheetTurned = false;
}

QList<QPageSize> TPrinter::PaperSizes(int Index) const {
  Q_UNUSED(Index);
  QList<QPageSize> sizes;
  for (QPageSize::PageSizeId id : {QPageSize::A3, QPageSize::A4, QPageSize::A5, QPageSize::A6, QPageSize::B5,
                                   QPageSize::Letter, QPageSize::Legal, QPageSize::Executive, QPageSize::Tabloid})
    sizes.append(QPageSize(id));
  return sizes;
}

QPainter* TPrinter::Canvas() {
  CheckPrinting(true);
  return FCanvas;
}

int TPrinter::StretchDIBits(QPainter* ACanvas, const QRect& Dest, const QImage& Bits) {
  if (!ACanvas || !ACanvas->isActive() || Bits.isNull() || Dest.isEmpty()) return 0;
  ACanvas->drawImage(Dest, Bits);
  return Bits.height();
}

bool TPrinter::DrawDDB(QPainter* ACanvas, const QRect& Dest, const QImage& Bits) {
  if (!ACanvas || !ACanvas->isActive() || Bits.isNull() || Dest.isEmpty()) return false;
  const QPixmap bitmap = QPixmap::fromImage(Bits);
  if (bitmap.isNull()) return false;
  if (Dest.size() == bitmap.size())
    ACanvas->drawPixmap(Dest.topLeft(), bitmap);
  else
    ACanvas->drawPixmap(Dest, bitmap);
  return true;
}

namespace {

std::unique_ptr<TPrinter>& CurrentPrinter() {
  static std::unique_ptr<TPrinter> printer;
  return printer;
}

}  // namespace

TPrinter& Printer() {
  auto& p = CurrentPrinter();
  if (!p) p = std::make_unique<TQtPrinter>();
  return *p;
}

std::unique_ptr<TPrinter> SetPrinter(std::unique_ptr<TPrinter> NewPrinter) {
  auto& p = CurrentPrinter();
  // After the swap NewPrinter holds the old printer, empty when Printer() was never called.
  std::swap(p, NewPrinter);
  return NewPrinter;
}

// Qt knows the driver paper codes of every standard size it has.
QPageSize::PageSizeId PaperCodeToPageSizeId(int Code) {
  if (Code <= 0) return QPageSize::Custom;
  return QPageSize::id(Code);
}

int PageSizeToPaperCode(const QPageSize& Size) {
  if (!Size.isValid()) return 0;
  // 256 itself and codes that Qt maps back to Custom both end as 256, so A4 gives 9 while a custom
  // millimetre size gives 256.
  const int code = Size.windowsId();
  // Sizes without a code of their own are user defined.
  return code > 0 && code != 256 && PaperCodeToPageSizeId(code) != QPageSize::Custom ? code : 256;
}
