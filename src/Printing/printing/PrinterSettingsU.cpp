/*
 * Reads the current printer's page metrics and device settings, and runs the print dialogs with
 * the document's orientation. FillPrinterSettings reads the device capabilities in printer pixels,
 * converts them to tenths of a millimetre, and widens the margins to the wanted ones. TPrintSet
 * caches the device, driver, port and device mode for a printer index and fetches them again when
 * the selected index moves. RunPrinterDialog records the orientation, paper name, printer name and
 * metrics before the dialog and compares them afterwards to decide which document callbacks to
 * call. Everything goes through the shared Printer().
 */
#include "Printing/printing/PrinterSettingsU.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// A paper code with its display name; PaperSizeName searches kPaperNames linearly for the code.
struct TPaperName {
  int Code;
  const char* Name;
};

constexpr TPaperName kPaperNames[] = {
    {1, "Letter 8 1/2 x 11 in"},
    {2, "Letter Small 8 1/2 x 11 in"},
    {3, "Tabloid 11 x 17 in"},
    {4, "Ledger 17 x 11 in"},
    {5, "Legal 8 1/2 x 14 in"},
    {6, "Statement 5 1/2 x 8 1/2 in"},
    {7, "Executive 7 1/2 x 10 in"},
    {8, "A3 297 x 420 mm"},
    {9, "A4 210 x 297 mm"},
    {10, "A4 Small 210 x 297 mm"},
    {11, "A5 148 x 210 mm"},
    {12, "B4 250 x 354"},
    {13, "B5 182 x 257 mm"},
    {14, "Folio 8 1/2 x 13 in"},
    {15, "Quarto 215 x 275 mm"},
    {16, "10x14 in"},
    {17, "11x17 in"},
    {18, "Note 8 1/2 x 11 in"},
    {19, "Envelope #9 3 7/8 x 8 7/8 in"},
    {20, "Envelope #10 4 1/8 x 9 1/2 in"},
    {21, "Envelope #11 4 1/2 x 10 3/8 in"},
    {22, "Envelope #12 4\u00BE x 11 in"},
    {23, "Envelope #14 5 x 11 1/2 in"},
    {24, "C size sheet"},
    {25, "D size sheet"},
    {26, "E size sheet"},
    {256, "User Defined Size"},
};

// Pixels to tenths of a millimetre, truncated towards zero.
int ToUnits(int Pixels, int Dpi) {
  if (Dpi <= 0) return 0;
  // Widening to 64 bits keeps Pixels * 254 from overflowing an int; 254 is tenths of a millimetre
  // per inch. Example: 4960 px at 600 dpi gives 4960 * 254 / 600 = 2099, truncated from 2099.7.
  return static_cast<int>(static_cast<qint64>(Pixels) * 254 / Dpi);
}

// The device settings of the current printer; asks a second time when the
// first answer has none.
TDeviceMode* CurrentDeviceMode(QString& Device, QString& Driver, QString& Port) {
  TDeviceMode* mode = nullptr;
  Printer().GetPrinter(Device, Driver, Port, mode);
  if (!mode) Printer().GetPrinter(Device, Driver, Port, mode);
  // Null when both calls return no device settings; every caller checks for that.
  return mode;
}

// Resets S and reads the eight capabilities. It then derives the right and bottom offsets,
// converts everything to 0.1 mm, and applies centring and the wanted margins.
void FillFromPrinter(TPrinterSettings& S, int WantLeft, int WantTop, int WantRight, int WantBottom, bool Centre) {
  TPrinter& p = Printer();
  S = TPrinterSettings();
  S.PrintableWidthPx = p.GetDeviceCaps(HORZRES);
  S.PrintableHeightPx = p.GetDeviceCaps(VERTRES);
  S.PaperWidthPx = p.GetDeviceCaps(PHYSICALWIDTH);
  S.PaperHeightPx = p.GetDeviceCaps(PHYSICALHEIGHT);
  S.OffsetLeftPx = p.GetDeviceCaps(PHYSICALOFFSETX);
  S.OffsetTopPx = p.GetDeviceCaps(PHYSICALOFFSETY);
  S.PixelsPerInchX = p.GetDeviceCaps(LOGPIXELSX);
  S.PixelsPerInchY = p.GetDeviceCaps(LOGPIXELSY);
  // The right offset is what remains of the paper after the printable width and the left offset.
  // Example: paper 5100 px, printable 4800 px, left 150 px gives right 150 px.
  S.OffsetRightPx = S.PaperWidthPx - S.PrintableWidthPx - S.OffsetLeftPx;
  S.OffsetBottomPx = S.PaperHeightPx - S.PrintableHeightPx - S.OffsetTopPx;

  S.PrintableWidth = ToUnits(S.PrintableWidthPx, S.PixelsPerInchX);
  S.PrintableHeight = ToUnits(S.PrintableHeightPx, S.PixelsPerInchY);
  S.PaperWidth = ToUnits(S.PaperWidthPx, S.PixelsPerInchX);
  S.PaperHeight = ToUnits(S.PaperHeightPx, S.PixelsPerInchY);
  S.MarginLeft = ToUnits(S.OffsetLeftPx, S.PixelsPerInchX);
  S.MarginRight = ToUnits(S.OffsetRightPx, S.PixelsPerInchX);
  S.MarginTop = ToUnits(S.OffsetTopPx, S.PixelsPerInchY);
  S.MarginBottom = ToUnits(S.OffsetBottomPx, S.PixelsPerInchY);
  // The Hard fields are taken before centring and widening, so they keep the printer's own left
  // and top margins.
  S.HardMarginLeft = S.MarginLeft;
  S.HardOffsetLeftPx = S.OffsetLeftPx;
  S.HardMarginTop = S.MarginTop;
  S.HardOffsetTopPx = S.OffsetTopPx;

  if (Centre) {
    // Centring sets each opposite pair to the larger of the two, which puts the usable area in the
    // middle of the paper. Example: top 42 and bottom 64 both become 64.
    if (S.MarginTop != S.MarginBottom) S.MarginTop = S.MarginBottom = std::max(S.MarginTop, S.MarginBottom);
    if (S.MarginLeft != S.MarginRight) S.MarginLeft = S.MarginRight = std::max(S.MarginLeft, S.MarginRight);
  }
  // A wanted margin can only raise a margin; a wanted value below the printer's own is ignored.
  S.MarginLeft = std::max(S.MarginLeft, WantLeft);
  S.MarginRight = std::max(S.MarginRight, WantRight);
  S.MarginTop = std::max(S.MarginTop, WantTop);
  S.MarginBottom = std::max(S.MarginBottom, WantBottom);

  // The subtraction is done in 64 bits and clamped to the int range. The result is zero or
  // negative when the margins cover the paper, which FillPrinterSettings checks.
  S.UsableWidth = static_cast<int>(std::clamp<qint64>(
      static_cast<qint64>(S.PaperWidth) - S.MarginLeft - S.MarginRight, INT_MIN, INT_MAX));
  S.UsableHeight = static_cast<int>(std::clamp<qint64>(
      static_cast<qint64>(S.PaperHeight) - S.MarginTop - S.MarginBottom, INT_MIN, INT_MAX));
}

// What the pages' records are made of: when it changes, they are out of date.
QList<int> PrinterMetrics(const TPrinter& P) {
  // Eight capability values in a fixed order; two lists compare equal only when every value
  // matches.
  QList<int> metrics;
  for (TDeviceCap cap : {HORZRES, VERTRES, PHYSICALWIDTH, PHYSICALHEIGHT, PHYSICALOFFSETX, PHYSICALOFFSETY,
                         LOGPIXELSX, LOGPIXELSY})
    metrics << P.GetDeviceCaps(cap);
  return metrics;
}

}  // namespace

QString PaperSizeName(int Code) {
  for (const TPaperName& n : kPaperNames)
    if (n.Code == Code) return QString::fromUtf8(n.Name);
  // Codes that are not in the table, such as the 0 that CurrentPaperSize gives without device
  // settings, land here.
  return QStringLiteral("Unknown Paper Size");
}

int CurrentPaperSize() {
  QString device, driver, port;
  const TDeviceMode* mode = CurrentDeviceMode(device, driver, port);
  return mode ? mode->PaperSize : 0;
}

QString CurrentPaperName() { return PaperSizeName(CurrentPaperSize()); }

void FillPrinterSettings(TPrinterSettings& PrinterSettings, int MarginLeft, int MarginTop, int MarginRight,
                         int MarginBottom, bool Centre) {
  FillFromPrinter(PrinterSettings, MarginLeft, MarginTop, MarginRight, MarginBottom, Centre);
  // Margins that leave no paper: the printer's own margins. Once only, so
  // that a printer without paper information cannot loop.
  if (PrinterSettings.UsableWidth < 1 || PrinterSettings.UsableHeight < 1)
    FillFromPrinter(PrinterSettings, 0, 0, 0, 0, false);
  // The orientation is read from the printer after the record is filled, whichever fill was kept.
  PrinterSettings.Orientation = Printer().Orientation();
}

// --- TPrintSet ---------------------------------------------------------------

TPrintSet::TPrintSet(QObject* AOwner) : QObject(AOwner) {}

QString TPrintSet::PrinterName() {
  TPrinter& p = Printer();
  // Fetches and reselects the printer's settings only when the selected index differs from the
  // cached one. After a failed Refresh the cache holds -99, so this path is taken again.
  if (p.PrinterIndex() != FPrinterIndex) {
    p.GetPrinter(FDevice, FDriver, FPort, FDeviceMode);
    p.SetPrinter(FDevice, FDriver, FPort, FDeviceMode);
    Refresh(false);
  }
  return FDevice;
}

void TPrintSet::Refresh(bool Quiet) {
  TPrinter& p = Printer();
  p.GetPrinter(FDevice, FDriver, FPort, FDeviceMode);
  if (!FDeviceMode) {
    // The second try: the current index is set again and the settings are asked for once more.
    p.SetPrinterIndex(p.PrinterIndex());
    p.GetPrinter(FDevice, FDriver, FPort, FDeviceMode);
  }
  if (!FDeviceMode) {
    // -99 marks that the settings could not be retrieved. Quiet only suppresses the exception; the
    // mark is set either way.
    FPrinterIndex = -99;
    if (!Quiet) throw EPrinter(QStringLiteral("Error retrieving DeviceMode"));
    return;
  }
  FPrinterIndex = p.PrinterIndex();
  // Fields is set to AllFields only for the update call and cleared before the result is checked,
  // so it is also back to 0 when the update fails.
  FDeviceMode->Fields = TDeviceMode::AllFields;
  const bool ok = p.UpdateDeviceMode(*FDeviceMode);
  FDeviceMode->Fields = 0;
  if (!ok) throw EPrinter(QStringLiteral("Error updating printer driver."));
  // Resolutions are read after the driver update, so they reflect the validated settings.
  FXResolution = p.GetDeviceCaps(LOGPIXELSX);
  FYResolution = p.GetDeviceCaps(LOGPIXELSY);
}

// --- The orientation exchange ------------------------------------------------

bool RunPrinterDialog(const std::function<bool()>& Dialog, bool TakeOrientation, const TOrientationExchange& Document) {
  TPrinter& p = Printer();
  // Everything is recorded while the printer still has its own orientation; later comparisons are
  // made against that state.
  const TPrinterOrientation printerOrientation = p.Orientation();
  const TPrinterOrientation documentOrientation = Document.DocumentOrientation();
  const QString paperName = CurrentPaperName();
  const QString printerName = p.PrinterName();
  const QList<int> metrics = PrinterMetrics(p);

  // The dialog opens showing the document's orientation.
  if (p.Orientation() != documentOrientation) p.SetOrientation(documentOrientation);

  const bool result = Dialog();
  if (result) {
    // Only a setup dialog passes an orientation back, and only when the user changed it from the
    // document's. Each callback is optional and is checked before it is called.
    if (TakeOrientation && p.Orientation() != documentOrientation && Document.SetDocumentOrientation)
      Document.SetDocumentOrientation(p.Orientation());
    const bool paperChanged = CurrentPaperName() != paperName;
    const bool printerChanged = p.PrinterName() != printerName;
    if (paperChanged && Document.RebuildLayoutLists) Document.RebuildLayoutLists();
    bool refresh = paperChanged || printerChanged;
    if (!refresh) {
      // Margins or a resolution chosen in the dialog move the printable area
      // as well: the pages' records must follow, or the print is misplaced.
      if (p.Orientation() != printerOrientation) p.SetOrientation(printerOrientation);
      refresh = PrinterMetrics(p) != metrics;
    }
    if (refresh) {
      // The document recomputes its settings with the printer back in its own orientation.
      p.SetOrientation(printerOrientation);
      if (Document.RefreshPrinterSettings) Document.RefreshPrinterSettings();
    }
  }
  // This also runs after a cancel; the dialog's result is returned unchanged.
  if (p.Orientation() != printerOrientation) p.SetOrientation(printerOrientation);
  return result;
}

// --- Geometry helpers --------------------------------------------------------

float ScaleToFit(double A, double B, double C, double D) {
  // Only the denominators are checked; A or C may be 0, which gives a scale of 0.
  if (B == 0 || D == 0) throw Exception(QStringLiteral("Destination sizes cannot be 0."));
  // Example: A=200, B=100, C=300, D=100 gives min(2, 3) = 2.
  return static_cast<float>(std::min(A / B, C / D));
}

void FitToAspectRatio(int& Width, int& Height, bool AllowTurn, double Ratio) {
  // A zero, negative or NaN ratio leaves the box unchanged, because NaN > 0 is false. It also
  // keeps the divisions below away from zero.
  if (!(Ratio > 0)) return;
  if (AllowTurn && Height != 0) {
    const double box = static_cast<double>(Width) / Height;
    const bool boxOnOne = box == 1.0;
    const bool ratioOnOne = Ratio == 1.0;
    // The ratio is inverted when the box and the ratio lie on opposite sides of square. Example: a
    // 400x200 box (2.0) with ratio 0.5 takes ratio 2.
    if (!boxOnOne && !ratioOnOne && ((box - 1) > 0) != ((Ratio - 1) > 0)) Ratio = 1 / Ratio;
  }
  // a is the width that matches the full height, and b is the height that matches the full width;
  // adding 0.5 before Trunc rounds halves up for positive sizes. If the full height needs more
  // width than the box has, the height shrinks to b. Example: 400x300 with ratio 2 gives a=600 and
  // b=200; since 400 < 600, the box becomes 400x200.
  const int a = Trunc(Height * Ratio + 0.5);
  const int b = Trunc(Width / Ratio + 0.5);
  if (Width < a)
    Height = b;
  else
    Width = a;
}

void SwapValues(int& A, int& B) { std::swap(A, B); }
