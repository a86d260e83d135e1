/*
 * Two print dialogs. TPrintDialog is Qt's print dialog with printing to a file allowed; the first
 * time it is shown for a printer that was writing a PDF, it selects the last printer entry.
 * TdlgPrinterSetup lays out a printer list, a PDF file field, a paper list and orientation
 * buttons, all read from Printer(). PrinterChanged refills the paper list whenever another printer
 * is picked, and FPapers keeps that list index for index with the combo box. Apply writes the
 * printer, the PDF file, the paper and the orientation back to Printer().
 */
#include "Printing/printing/PrintDialogsU.h"

#include "Printing/printing/PrinterSettingsU.h"
#include "platform/Dialogs.h"
#include "platform/Printer.h"
#include "platform/QtPrinter.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// --- TPrintDialog ------------------------------------------------------------------

TPrintDialog::TPrintDialog(QPrinter* APrinter, QWidget* AParent)
    : TPrintDialog(APrinter, AParent, APrinter && APrinter->outputFormat() == QPrinter::PdfFormat) {}

// Qt's dialog switches a printer that writes a PDF to a queue as it is made:
// whether it wrote one is seen before.
TPrintDialog::TPrintDialog(QPrinter* APrinter, QWidget* AParent, bool AWritesPdf)
    : QPrintDialog(APrinter, AParent), FWritesPdf(AWritesPdf) {
  // Without this option the dialog offers no file entry, and a printer writing a PDF could not be
  // shown on it.
  setOption(QAbstractPrintDialog::PrintToFile, true);
}

void TPrintDialog::setVisible(bool Visible) {
  // Qt fills its list of printers when the dialog is first shown, the file
  // printer last; it opens on a queue even for a printer that writes a PDF.
  QPrintDialog::setVisible(Visible);
  // The selection is changed only on the first show, so a choice the user made is not overridden
  // when the dialog is hidden and shown again.
  if (!Visible || FShown) return;
  FShown = true;
  if (!FWritesPdf) return;
  // The file printer is the last entry, as Qt adds it after the queues; an empty list is left
  // untouched.
  if (auto* printers = findChild<QComboBox*>(QStringLiteral("printers")); printers && printers->count() > 0)
    printers->setCurrentIndex(printers->count() - 1);
}

// --- TdlgPrinterSetup --------------------------------------------------------------

TdlgPrinterSetup::TdlgPrinterSetup(QWidget* AParent) : QDialog(AParent) {
  setObjectName(QStringLiteral("dlgPrinterSetup"));
  setWindowTitle(QStringLiteral("Print Setup"));
  TPrinter& p = Printer();

  auto* printerBox = new QGroupBox(QStringLiteral("Printer"), this);
  auto* printerForm = new QFormLayout(printerBox);
  cbxPrinter = new QComboBox(printerBox);
  cbxPrinter->setObjectName(QStringLiteral("cbxPrinter"));
  cbxPrinter->addItems(p.Printers());
  // Items are added in the order of p.Printers(), so the combo index is the printer index that
  // Apply hands back to SetPrinterIndex.
  cbxPrinter->setCurrentIndex(p.PrinterIndex());
  printerForm->addRow(QStringLiteral("&Name:"), cbxPrinter);
  auto* fileRow = new QHBoxLayout;
  edtFileName = new QLineEdit(printerBox);
  edtFileName->setObjectName(QStringLiteral("edtFileName"));
  edtFileName->setMinimumWidth(260);
  btnFileName = new QToolButton(printerBox);
  btnFileName->setObjectName(QStringLiteral("btnFileName"));
  btnFileName->setText(QStringLiteral("..."));
  btnFileName->setToolTip(QStringLiteral("Choose the PDF file"));
  fileRow->addWidget(edtFileName, 1);
  fileRow->addWidget(btnFileName);
  auto* fileLabel = new QLabel(QStringLiteral("&File:"), printerBox);
  fileLabel->setBuddy(edtFileName);
  printerForm->addRow(fileLabel, fileRow);
  if (auto* qt = dynamic_cast<TQtPrinter*>(&p)) edtFileName->setText(qt->NextPdfFile());

  auto* paperBox = new QGroupBox(QStringLiteral("Paper"), this);
  auto* paperForm = new QFormLayout(paperBox);
  cbxPaperSize = new QComboBox(paperBox);
  cbxPaperSize->setObjectName(QStringLiteral("cbxPaperSize"));
  paperForm->addRow(QStringLiteral("Si&ze:"), cbxPaperSize);

  auto* orientationBox = new QGroupBox(QStringLiteral("Orientation"), this);
  auto* orientationRow = new QHBoxLayout(orientationBox);
  rbPortrait = new QRadioButton(QStringLiteral("P&ortrait"), orientationBox);
  rbPortrait->setObjectName(QStringLiteral("rbPortrait"));
  rbLandscape = new QRadioButton(QStringLiteral("&Landscape"), orientationBox);
  rbLandscape->setObjectName(QStringLiteral("rbLandscape"));
  orientationRow->addWidget(rbPortrait);
  orientationRow->addWidget(rbLandscape);
  orientationRow->addStretch(1);
  (p.Orientation() == poLandscape ? rbLandscape : rbPortrait)->setChecked(true);

  Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(printerBox);
  layout->addWidget(paperBox);
  layout->addWidget(orientationBox);
  layout->addStretch(1);
  layout->addWidget(Buttons);

  // Called once before the signal is connected, so the paper list and the file field's enabled
  // state match the starting printer.
  PrinterChanged();
  connect(cbxPrinter, &QComboBox::currentIndexChanged, this, [this] { PrinterChanged(); });
  connect(btnFileName, &QToolButton::clicked, this, [this] { BrowseFileName(); });
}

QString TdlgPrinterSetup::PaperName(const QPageSize& Paper) {
  const int code = PageSizeToPaperCode(Paper);
  const QString name = PaperSizeName(code);
  // For code 256, or for a code whose name is the same as that of code 0, Qt's own page size name
  // is shown instead.
  return code == 256 || name == PaperSizeName(0) ? Paper.name() : name;
}

bool TdlgPrinterSetup::IsPdfChoice() const {
  // True only for a TQtPrinter whose chosen entry carries the PDF printer's name; other printer
  // types never enable the file field.
  return dynamic_cast<TQtPrinter*>(&Printer()) && cbxPrinter->currentText() == TQtPrinter::PdfPrinterName();
}

void TdlgPrinterSetup::PrinterChanged() {
  const bool pdf = IsPdfChoice();
  edtFileName->setEnabled(pdf);
  btnFileName->setEnabled(pdf);

  // The paper in use stays chosen where the printer takes it.
  TPrinter& p = Printer();
  QString device, driver, port;
  TDeviceMode* mode = nullptr;
  p.GetPrinter(device, driver, port, mode);
  QPageSize current;
  if (mode) {
    const QPageSize::PageSizeId id = PaperCodeToPageSizeId(mode->PaperSize);
    if (id != QPageSize::Custom)
      current = QPageSize(id);
    else if (mode->PaperWidth > 0 && mode->PaperLength > 0)
      current = QPageSize(QSizeF(mode->PaperWidth / 10.0, mode->PaperLength / 10.0), QPageSize::Millimeter);
  }
  const QString chosen = cbxPaperSize->currentText();
  FPapers = p.PaperSizes(cbxPrinter->currentIndex());
  // The paper in use is added in front only when the list is for the printer in use and no entry
  // of the list is equivalent to it, so it can still be shown as chosen.
  if (current.isValid() && cbxPrinter->currentIndex() == p.PrinterIndex() &&
      std::none_of(FPapers.begin(), FPapers.end(), [&](const QPageSize& s) { return s.isEquivalentTo(current); }))
    FPapers.prepend(current);
  cbxPaperSize->clear();
  int same = -1, inUse = -1;
  for (int i = 0; i < FPapers.size(); ++i) {
    cbxPaperSize->addItem(PaperName(FPapers.at(i)));
    if (same < 0 && !chosen.isEmpty() && cbxPaperSize->itemText(i) == chosen) same = i;
    if (inUse < 0 && current.isValid() && FPapers.at(i).isEquivalentTo(current)) inUse = i;
  }
  // A paper of the same name as before wins, then the paper in use, then the first entry. For
  // example, with "A4" chosen before and found at index 2, index 2 is kept.
  cbxPaperSize->setCurrentIndex(same >= 0 ? same : std::max(inUse, 0));
}

void TdlgPrinterSetup::BrowseFileName() {
  const QString file = Dialogs::GetSaveFileName(this, QStringLiteral("PDF File"), edtFileName->text(),
                                                QStringLiteral("PDF files (*.pdf)"));
  if (!file.isEmpty()) edtFileName->setText(file);
}

void TdlgPrinterSetup::Apply() {
  TPrinter& p = Printer();
  const int index = cbxPrinter->currentIndex();
  // The printer is switched only when the choice differs, so an unchanged printer keeps its
  // current settings.
  if (index >= 0 && index != p.PrinterIndex()) p.SetPrinterIndex(index);
  if (auto* qt = dynamic_cast<TQtPrinter*>(&p); qt && IsPdfChoice()) {
    const QString file = edtFileName->text().trimmed();
    // An empty field, or one naming the file already set, leaves the PDF file as it is; any other
    // file is stored with an absolute path.
    if (!file.isEmpty() && file != qt->NextPdfFile()) qt->ChoosePdfFile(QFileInfo(file).absoluteFilePath());
  }
  // value() gives an invalid page size for an index of -1, so with nothing chosen the device mode
  // is not touched.
  const QPageSize paper = FPapers.value(cbxPaperSize->currentIndex());
  if (paper.isValid()) {
    TDeviceMode mode;
    mode.Fields = TDeviceMode::dmPaperSize;
    mode.PaperSize = PageSizeToPaperCode(paper);
    if (PaperCodeToPageSizeId(mode.PaperSize) == QPageSize::Custom) {
      const QSizeF mm = paper.size(QPageSize::Millimeter);
      mode.Fields |= TDeviceMode::dmPaperWidth | TDeviceMode::dmPaperLength;
      // Custom sizes go back as rounded tenths of a millimetre: 215.9 mm becomes 2159.
      mode.PaperWidth = static_cast<int>(std::lround(mm.width() * 10));
      mode.PaperLength = static_cast<int>(std::lround(mm.height() * 10));
    }
    p.UpdateDeviceMode(mode);
  }
  p.SetOrientation(rbLandscape->isChecked() ? poLandscape : poPortrait);
}
