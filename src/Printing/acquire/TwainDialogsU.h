#pragma once

// The windows of our TWAIN source manager and its SANE data sources: the
// source selection dialog, the scan dialog (the source's own user interface,
// built from the device's options) and the progress of a transfer with its
// Cancel. They run through Dialogs::ShowModal, so tests drive them with
// TDialogScript::Drive.

#include "Printing/acquire/SaneU.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;

// One SANE device as sane_get_devices lists it.
struct TSaneDeviceInfo {
  QString Name;  // "test:0", "genesys:libusb:001:004"
  QString Vendor;
  QString Model;
  QString Type;  // "flatbed scanner"
  // "Vendor Model" (the name when both are empty).
  QString DisplayName() const;
};

// "Select Source": the devices, the default one selected; Select or Cancel.
class TdlgSelectSource : public QDialog {
  Q_OBJECT

public:
  TdlgSelectSource(const QList<TSaneDeviceInfo>& Devices, const QString& DefaultName, QWidget* AParent = nullptr);

  // The device chosen (valid after Select).
  QString SelectedName() const;

private:
  void UpdateButtons();

  QListWidget* lbxSources;
  QLabel* lblNone;
  QPushButton* btnSelect;
};

// The scan dialog of a SANE device: source, mode, bit depth, resolution and
// scan area, where the device has them; every change is set on the device
// at once and the dialog shows what the device made of it. Scan accepts,
// Cancel rejects.
class TdlgScan : public QDialog {
  Q_OBJECT

public:
  TdlgScan(SANE_Handle Handle, const QString& DeviceTitle, QWidget* AParent = nullptr);

  const Sane::TSaneOptions& Options() const { return FOptions; }
  // Reads the options (and the image size) from the device again.
  void Reload();

private:
  // Runs Sets on the worker, then reads everything back.
  void Apply(const std::function<void(SANE_Handle)>& Sets);
  void SetOption(const char* Name, const QVariant& Value);
  void ApplyArea();
  void FullArea();
  void ShowOptions();

  SANE_Handle FHandle;
  Sane::TSaneOptions FOptions;
  SANE_Parameters FParameters{};
  bool FHaveParameters = false;
  bool FUpdating = false;

  QLabel* lblScanner;
  QLabel* lblSource;
  QComboBox* cbxSource;
  QLabel* lblMode;
  QComboBox* cbxMode;
  QLabel* lblDepth;
  QComboBox* cbxDepth;
  QLabel* lblResolution;
  QSpinBox* sedtResolution;
  QComboBox* cbxResolution;
  QGroupBox* grpArea;
  QDoubleSpinBox* sedtLeft;
  QDoubleSpinBox* sedtTop;
  QDoubleSpinBox* sedtWidth;
  QDoubleSpinBox* sedtHeight;
  QPushButton* btnFullArea;
  QLabel* lblImageSize;
  QPushButton* btnScan;
};

// The progress of the page being read, with Cancel.
class TdlgScanProgress : public QDialog {
  Q_OBJECT

public:
  TdlgScanProgress(Sane::TSaneProgress& Progress, QWidget* AParent = nullptr);

  void SetStatus(const QString& Text);
  // Shows the bytes read so far against those expected.
  void UpdateProgress();

  // Cancel was pressed (once).
  std::function<void()> OnCancel;

protected:
  void reject() override;

private:
  Sane::TSaneProgress& FProgress;
  QLabel* lblStatus;
  QProgressBar* pbrProgress;
  QPushButton* btnCancel;
  QTimer* FTimer;
};
