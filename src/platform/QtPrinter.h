#pragma once

#include "platform/Printer.h"

#include <QStringList>

#include <memory>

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

  // The underlying printer, for QPrintDialog and QPageSetupDialog.
  QPrinter& QtPrinter() { return *FPrinter; }

  // After the print or page-setup dialog worked on QtPrinter(): selects the
  // printer the user chose there (a queue, or the PDF file when the dialog
  // was set to write one) and takes its paper and orientation.
  void TakeDialogChoice();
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
};
