#pragma once

// The print dialog and the Print Setup dialog. Both offer every CUPS queue
// and the PDF-file printer, whose file name can be edited; with no queue the
// PDF-file printer is the one shown.

#include <QDialog>
#include <QList>
#include <QPageSize>
#include <QPrintDialog>

class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QPrinter;
class QRadioButton;
class QToolButton;

// Qt's print dialog with the PDF file among the printers. It opens on the
// printer it is given: on the PDF file, with the file the next job would
// write, when that printer writes one.
class TPrintDialog : public QPrintDialog {
  Q_OBJECT
public:
  explicit TPrintDialog(QPrinter* APrinter, QWidget* AParent = nullptr);
  void setVisible(bool Visible) override;

private:
  TPrintDialog(QPrinter* APrinter, QWidget* AParent, bool AWritesPdf);

  bool FWritesPdf = false;
  bool FShown = false;
};

// Print Setup: the printer, the PDF file it writes (for the PDF-file
// printer), the paper and the orientation. It opens on the program's
// printer as it is; Apply hands the choice to it.
class TdlgPrinterSetup : public QDialog {
  Q_OBJECT
public:
  explicit TdlgPrinterSetup(QWidget* AParent = nullptr);

  // Selects the chosen printer with its file, paper and orientation.
  void Apply();

  QComboBox* cbxPrinter = nullptr;
  QLineEdit* edtFileName = nullptr;
  QToolButton* btnFileName = nullptr;
  QComboBox* cbxPaperSize = nullptr;
  QRadioButton* rbPortrait = nullptr;
  QRadioButton* rbLandscape = nullptr;
  QDialogButtonBox* Buttons = nullptr;

  // The name a paper is listed by.
  static QString PaperName(const QPageSize& Paper);

private:
  bool IsPdfChoice() const;
  // The file row and the papers of the printer now chosen.
  void PrinterChanged();
  void BrowseFileName();

  QList<QPageSize> FPapers;
};
