#pragma once

#include "platform/Printer.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QStringList>

#include <memory>
#include <optional>

class QPrinter;

// The printer object over QPrinter: every CUPS queue, and a printer that
// writes a PDF file, listed last. The PDF printer is the default when no
// queue is installed, so that the program prints out of the box.
class TQtPrinter : public TPrinter {
public:
  TQtPrinter();
  ~TQtPrinter() override;

  QStringList Printers() const override;
  void GetPrinter(QString& ADevice, QString& ADriver, QString& APort, TDeviceMode*& ADeviceMode) override;
  void SetPrinter(const QString& ADevice, const QString& ADriver, const QString& APort,
                  const TDeviceMode* ADeviceMode) override;
  bool UpdateDeviceMode(TDeviceMode& DevMode) override;
  TPrinterOrientation Orientation() const override;
  void SetOrientation(TPrinterOrientation Value) override;
  int GetDeviceCaps(TDeviceCap Cap) const override;
  QList<QPageSize> PaperSizes(int Index) const override;

  // The least margins a sheet gets, in millimetres, whatever the printer
  // claims: those of a real printer, for which the named layouts are made
  // (5 mm all round, 1/4 inch on papers measured in inches). A printer with
  // wider unprintable strips keeps its own. A PDF file, or a queue that
  // claims to print to the edge, gets these: named print sizes come out at
  // their size, and a PDF printed later on a real printer is not cut at its
  // edges. Margins chosen in a dialog stay until the printer or the paper
  // changes.
  static QMarginsF LeastMargins(const QPageSize& Paper);

  // The underlying printer, for the print dialog.
  QPrinter& QtPrinter() { return *FPrinter; }

  // After the print dialog worked on QtPrinter(): selects the
  // printer the user chose there (a queue, or the PDF file when the dialog
  // was set to write one) and takes its paper and orientation.
  void TakeDialogChoice();
  // After the print dialog was cancelled: the printer as it was selected
  // (Qt's dialog switches the QPrinter to a queue while it runs).
  void DropDialogChoice();
  // Reads the list of queues again (keeps the selected printer when it is
  // still there).
  void RefreshPrinters();

  // The PDF printer's name in the list, where its files go and its
  // resolution. A job never replaces a file it did not write itself: the
  // first job of a run writes PdfFileName, or the first free name beside it
  // ("Tavora (2).pdf"); the further jobs of a run (pages printed
  // separately) write "<first>-2.pdf", "<first>-3.pdf", ... (each free).
  // Only a file the user chose (ChoosePdfFile, or the file name given to
  // QtPrinter() in the print dialog) is written as it is, replacing it.
  static QString PdfPrinterName();
  QString PdfFileName() const { return FPdfFileName; }
  void SetPdfFileName(const QString& Value);
  void ChoosePdfFile(const QString& Value);
  // The file the next job would write (the file the print dialog shows).
  QString NextPdfFile() const { return FOfferedPdfFile; }
  static constexpr int PdfResolution = 600;

protected:
  int DoGetPrinterIndex() const override { return FIndex; }
  void DoSetPrinterIndex(int Value) override;
  int DefaultPrinterIndex() const override;
  QPainter* DoBeginDoc() override;
  void DoNewPage() override;
  void DoEndDoc() override;
  void DoAbort() override;

private:
  bool IsPdf() const { return FIndex == static_cast<int>(FQueues.size()); }
  void SyncDeviceMode();
  // Gives the page the least margins when the printer or its paper changed
  // since they were last given.
  void KeepLeastMargins();
  // The page layout in the printer's own orientation (while a turned sheet
  // is printed, the QPrinter lies the other way).
  QPageLayout OwnLayout() const;
  // Before a sheet starts: the QPrinter turned or upright as asked. After it
  // started: the canvas in the printer's axes, clipped to the printable area.
  void PrepareSheet();
  void SetUpSheet();
  // At the end of a job: the QPrinter in its own orientation again.
  void RestoreOwnLayout(const QPageLayout& Own);
  // The orientation a queue's job carries: landscape when all its sheets are.
  void SetJobOrientation();
  // Shows the next free name as the printer's output file.
  void OfferPdfFile();
  QString PdfFileForJob();

  QStringList FQueues;
  QString FDefaultQueue;
  int FIndex = 0;
  std::unique_ptr<QPrinter> FPrinter;
  std::unique_ptr<QPainter> FPainter;
  TDeviceMode FDevMode;
  QString FPdfFileName;
  QString FOfferedPdfFile;  // what the printer was given as its output file
  QString FChosenPdfFile;   // the user's choice for the next run
  int FMarginsIndex = -1;   // the printer and paper the margins were given for
  QPageSize FMarginsPaper;
  std::optional<QPageLayout> FTurnedFrom;  // the own layout while a sheet is turned
  int FJobSheets = 0;
  int FJobLandscapeSheets = 0;
};
