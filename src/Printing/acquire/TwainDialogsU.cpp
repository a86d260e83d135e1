/*
 * Qt dialogs for the SANE path: choosing a device, setting a device's main scan options, and
 * showing a read's progress with Cancel. TdlgScan keeps a snapshot of the device's options in
 * FOptions. Every edit goes through Apply, which runs the SANE calls on TSaneWorker, then re-reads
 * all options and the scan parameters. ShowOptions then redraws the controls with FUpdating set,
 * so the widgets' change signals do not send values back. TdlgScanProgress polls a shared
 * TSaneProgress on a timer and forwards Cancel to OnCancel once.
 */
#include "Printing/acquire/TwainDialogsU.h"

#include <sane/saneopts.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// These are the standard option names from saneopts.h; the controls look options up by them.
const char* const kOptSource = SANE_NAME_SCAN_SOURCE;
const char* const kOptMode = SANE_NAME_SCAN_MODE;
const char* const kOptDepth = SANE_NAME_BIT_DEPTH;
const char* const kOptResolution = SANE_NAME_SCAN_RESOLUTION;
const char* const kOptTlX = SANE_NAME_SCAN_TL_X;
const char* const kOptTlY = SANE_NAME_SCAN_TL_Y;
const char* const kOptBrX = SANE_NAME_SCAN_BR_X;
const char* const kOptBrY = SANE_NAME_SCAN_BR_Y;

QString UnitSuffix(SANE_Unit Unit) {
  switch (Unit) {
    case SANE_UNIT_MM: return QStringLiteral(" mm");
    case SANE_UNIT_PIXEL: return QStringLiteral(" px");
    case SANE_UNIT_DPI: return QStringLiteral(" dpi");
    // Other units get no suffix.
    default: return QString();
  }
}

QString DepthText(double Bits) {
  // 16.0 gives "16 bits" and 1.0 gives "1 bit".
  const int n = qRound(Bits);
  return n == 1 ? QStringLiteral("1 bit") : QStringLiteral("%1 bits").arg(n);
}

// Fills a combo box with the texts and selects the current one.
void FillCombo(QComboBox* Box, const QStringList& Texts, const QList<QVariant>& Values, const QVariant& Current) {
  // Signals are blocked so that refilling the box does not fire currentIndexChanged and send the
  // value back to the device.
  const QSignalBlocker block(Box);
  Box->clear();
  for (qsizetype i = 0; i < Texts.size(); ++i) Box->addItem(Texts[i], Values[i]);
  int at = -1;
  for (int i = 0; i < Box->count(); ++i)
    if (Box->itemData(i) == Current || (Current.typeId() == QMetaType::Double &&
                                        std::abs(Box->itemData(i).toDouble() - Current.toDouble()) < 1e-6))
      at = i;
  Box->setCurrentIndex(at);
}

void ShowRow(QLabel* Label, QWidget* Field, bool Visible, bool Enabled) {
  Label->setVisible(Visible);
  Field->setVisible(Visible);
  Label->setEnabled(Enabled);
  Field->setEnabled(Enabled);
}

}  // namespace

QString TSaneDeviceInfo::DisplayName() const {
  // Vendor and model are joined; when both are empty, the device name is shown instead.
  const QString text = (Vendor + QLatin1Char(' ') + Model).trimmed();
  return text.isEmpty() ? Name : text;
}

// --- TdlgSelectSource ------------------------------------------------------------------

TdlgSelectSource::TdlgSelectSource(const QList<TSaneDeviceInfo>& Devices, const QString& DefaultName,
                                   QWidget* AParent)
    : QDialog(AParent) {
  setObjectName(QStringLiteral("dlgSelectSource"));
  setWindowTitle(QStringLiteral("Select Source"));
  auto* layout = new QVBoxLayout(this);
  auto* lblSources = new QLabel(QStringLiteral("&Sources:"), this);
  lblSources->setObjectName(QStringLiteral("lblSources"));
  layout->addWidget(lblSources);
  lbxSources = new QListWidget(this);
  lbxSources->setObjectName(QStringLiteral("lbxSources"));
  lbxSources->setMinimumWidth(360);
  lbxSources->setMinimumHeight(140);
  lblSources->setBuddy(lbxSources);
  layout->addWidget(lbxSources);
  lblNone = new QLabel(QStringLiteral("No scanner was found.  Check that it is connected, switched on and "
                                      "set up for SANE, then try again."),
                       this);
  lblNone->setObjectName(QStringLiteral("lblNone"));
  lblNone->setWordWrap(true);
  layout->addWidget(lblNone);

  // Each row's display text may include the type, while the device name used to open it is kept in
  // UserRole.
  for (const TSaneDeviceInfo& d : Devices) {
    QString text = d.DisplayName();
    if (!d.Type.isEmpty()) text += QStringLiteral(" (%1)").arg(d.Type);
    auto* item = new QListWidgetItem(text, lbxSources);
    item->setData(Qt::UserRole, d.Name);
    item->setToolTip(d.Name);
    if (d.Name == DefaultName) lbxSources->setCurrentItem(item);
  }
  // Without a matching default, the first device is selected, so Select is enabled whenever any
  // device exists.
  if (!lbxSources->currentItem() && lbxSources->count() > 0) lbxSources->setCurrentRow(0);
  // The hint appears only when no device was found.
  lblNone->setVisible(Devices.isEmpty());

  auto* buttons = new QDialogButtonBox(this);
  btnSelect = buttons->addButton(QStringLiteral("Select"), QDialogButtonBox::AcceptRole);
  btnSelect->setObjectName(QStringLiteral("btnSelect"));
  btnSelect->setDefault(true);
  QPushButton* btnCancel = buttons->addButton(QDialogButtonBox::Cancel);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(lbxSources, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  connect(lbxSources, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
  UpdateButtons();
}

QString TdlgSelectSource::SelectedName() const {
  const QListWidgetItem* item = lbxSources->currentItem();
  // Returns the device name, not the display text; it is empty when nothing is selected.
  return item ? item->data(Qt::UserRole).toString() : QString();
}

void TdlgSelectSource::UpdateButtons() { btnSelect->setEnabled(lbxSources->currentItem() != nullptr); }

// --- TdlgScan -----------------------------------------------------------------------------

TdlgScan::TdlgScan(SANE_Handle Handle, const QString& DeviceTitle, QWidget* AParent)
    : QDialog(AParent), FHandle(Handle) {
  setObjectName(QStringLiteral("dlgScan"));
  setWindowTitle(QStringLiteral("Scan"));
  setMinimumWidth(340);
  auto* layout = new QVBoxLayout(this);
  lblScanner = new QLabel(QStringLiteral("Scanner: %1").arg(DeviceTitle), this);
  lblScanner->setObjectName(QStringLiteral("lblScanner"));
  layout->addWidget(lblScanner);

  auto* form = new QFormLayout();
  // The lambda fills the caller's label member through the reference and links it to its field for
  // the mnemonic.
  auto addRow = [&](QLabel*& Label, const QString& Text, QWidget* Field) {
    Label = new QLabel(Text, this);
    Label->setBuddy(Field);
    form->addRow(Label, Field);
  };
  cbxSource = new QComboBox(this);
  cbxSource->setObjectName(QStringLiteral("cbxSource"));
  addRow(lblSource, QStringLiteral("S&ource:"), cbxSource);
  cbxMode = new QComboBox(this);
  cbxMode->setObjectName(QStringLiteral("cbxMode"));
  addRow(lblMode, QStringLiteral("&Mode:"), cbxMode);
  cbxDepth = new QComboBox(this);
  cbxDepth->setObjectName(QStringLiteral("cbxDepth"));
  addRow(lblDepth, QStringLiteral("&Bit depth:"), cbxDepth);
  // A resolution is a range (a spin box) or a list of values (a combo box).
  auto* resolution = new QWidget(this);
  auto* resolutionLayout = new QHBoxLayout(resolution);
  resolutionLayout->setContentsMargins(0, 0, 0, 0);
  sedtResolution = new QSpinBox(resolution);
  sedtResolution->setObjectName(QStringLiteral("sedtResolution"));
  // Without keyboard tracking, valueChanged fires only when an edit is finished, not on every
  // digit, so typing "300" causes one SANE round trip.
  sedtResolution->setKeyboardTracking(false);
  sedtResolution->setSuffix(QStringLiteral(" dpi"));
  cbxResolution = new QComboBox(resolution);
  cbxResolution->setObjectName(QStringLiteral("cbxResolution"));
  resolutionLayout->addWidget(sedtResolution);
  resolutionLayout->addWidget(cbxResolution);
  resolutionLayout->addStretch();
  addRow(lblResolution, QStringLiteral("&Resolution:"), resolution);
  layout->addLayout(form);

  grpArea = new QGroupBox(QStringLiteral("Scan area"), this);
  grpArea->setObjectName(QStringLiteral("grpArea"));
  auto* area = new QFormLayout(grpArea);
  auto spin = [&](QDoubleSpinBox*& Box, const char* Name, const QString& Label) {
    Box = new QDoubleSpinBox(grpArea);
    Box->setObjectName(QLatin1String(Name));
    Box->setKeyboardTracking(false);
    area->addRow(Label, Box);
    // Each committed change to any of the four boxes sends the whole area again.
    connect(Box, &QDoubleSpinBox::valueChanged, this, [this] { ApplyArea(); });
  };
  spin(sedtLeft, "sedtLeft", QStringLiteral("&Left:"));
  spin(sedtTop, "sedtTop", QStringLiteral("&Top:"));
  spin(sedtWidth, "sedtWidth", QStringLiteral("&Width:"));
  spin(sedtHeight, "sedtHeight", QStringLiteral("&Height:"));
  btnFullArea = new QPushButton(QStringLiteral("&Full area"), grpArea);
  btnFullArea->setObjectName(QStringLiteral("btnFullArea"));
  area->addRow(QString(), btnFullArea);
  connect(btnFullArea, &QPushButton::clicked, this, [this] { FullArea(); });
  layout->addWidget(grpArea);

  lblImageSize = new QLabel(this);
  lblImageSize->setObjectName(QStringLiteral("lblImageSize"));
  layout->addWidget(lblImageSize);
  layout->addStretch();

  auto* buttons = new QDialogButtonBox(this);
  btnScan = buttons->addButton(QStringLiteral("&Scan"), QDialogButtonBox::AcceptRole);
  btnScan->setObjectName(QStringLiteral("btnScan"));
  btnScan->setDefault(true);
  QPushButton* btnCancel = buttons->addButton(QDialogButtonBox::Cancel);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto comboOption = [this](QComboBox* Box, const char* Name) {
    connect(Box, &QComboBox::currentIndexChanged, this, [this, Box, Name](int Index) {
      // Index -1 from a cleared box is ignored, and so are signals raised while ShowOptions fills
      // the controls.
      if (!FUpdating && Index >= 0) SetOption(Name, Box->itemData(Index));
    });
  };
  comboOption(cbxSource, kOptSource);
  comboOption(cbxMode, kOptMode);
  comboOption(cbxDepth, kOptDepth);
  comboOption(cbxResolution, kOptResolution);
  connect(sedtResolution, &QSpinBox::valueChanged, this, [this](int Value) {
    if (!FUpdating) SetOption(kOptResolution, double(Value));
  });
  // The first reload fills the controls from the device before the dialog is shown.
  Reload();
}

void TdlgScan::Reload() {
  Apply([](SANE_Handle) {});
}

void TdlgScan::Apply(const std::function<void(SANE_Handle)>& Sets) {
  Sane::TSaneOptions options;
  SANE_Parameters parameters{};
  bool haveParameters = false;
  // The lambda captures the locals by reference; Run does not return until the lambda has
  // finished, so they remain valid.
  const SANE_Handle handle = FHandle;
  // Run keeps handling events while it waits. Disabling the dialog keeps a click during that time
  // from starting a second change.
  setEnabled(false);
  Sane::TSaneWorker::Instance().Run([&] {
    Sets(handle);
    options = Sane::ReadOptions(handle);
    // Parameters that cannot be read just hide the image-size label.
    haveParameters = sane_get_parameters(handle, &parameters) == SANE_STATUS_GOOD;
  });
  setEnabled(true);
  // The snapshot is replaced only after the worker has finished, always by a fresh re-read.
  FOptions = options;
  FParameters = parameters;
  FHaveParameters = haveParameters;
  ShowOptions();
}

void TdlgScan::SetOption(const char* Name, const QVariant& Value) {
  const Sane::TSaneOption* option = Sane::FindOption(FOptions, Name);
  if (!option || !option->IsUsable()) return;
  // The option is copied because Apply replaces FOptions, which would leave the pointer dangling.
  const Sane::TSaneOption copy = *option;
  Apply([copy, Value](SANE_Handle H) {
    SANE_Int info = 0;
    // The status and Info are not checked. The re-read that follows shows whatever value the
    // device actually kept.
    Sane::SetOption(H, copy, Value, info);
  });
}

void TdlgScan::ApplyArea() {
  if (FUpdating) return;
  const Sane::TSaneOption* tlx = Sane::FindOption(FOptions, kOptTlX);
  const Sane::TSaneOption* tly = Sane::FindOption(FOptions, kOptTlY);
  const Sane::TSaneOption* brx = Sane::FindOption(FOptions, kOptBrX);
  const Sane::TSaneOption* bry = Sane::FindOption(FOptions, kOptBrY);
  QList<std::pair<Sane::TSaneOption, double>> sets;
  auto add = [&](const Sane::TSaneOption* O, double V) {
    // Range options are clamped: a left edge of 250 with a maximum of 215.9 is sent as 215.9.
    if (O && O->IsUsable()) sets.append({*O, O->Constraint == SANE_CONSTRAINT_RANGE ? std::clamp(V, O->Min, O->Max) : V});
  };
  add(tlx, sedtLeft->value());
  add(tly, sedtTop->value());
  // Width and height go back as corners, so a left of 10 and a width of 100 give a bottom-right x
  // of 110. Top-left is set before bottom-right.
  add(brx, sedtLeft->value() + sedtWidth->value());
  add(bry, sedtTop->value() + sedtHeight->value());
  Apply([sets](SANE_Handle H) {
    for (const auto& s : sets) {
      SANE_Int info = 0;
      Sane::SetOption(H, s.first, s.second, info);
    }
  });
}

void TdlgScan::FullArea() {
  QList<std::pair<Sane::TSaneOption, double>> sets;
  for (const char* name : {kOptTlX, kOptTlY})
    if (const Sane::TSaneOption* o = Sane::FindOption(FOptions, name); o && o->IsUsable())
      sets.append({*o, o->Constraint == SANE_CONSTRAINT_RANGE ? o->Min : 0.0});
  for (const char* name : {kOptBrX, kOptBrY})
    if (const Sane::TSaneOption* o = Sane::FindOption(FOptions, name);
        o && o->IsUsable() && o->Constraint == SANE_CONSTRAINT_RANGE)
      sets.append({*o, o->Max});
  Apply([sets](SANE_Handle H) {
    for (const auto& s : sets) {
      SANE_Int info = 0;
      Sane::SetOption(H, s.first, s.second, info);
    }
  });
}

void TdlgScan::ShowOptions() {
  // While this is set, the combo and spin handlers and ApplyArea send nothing.
  FUpdating = true;
  auto usable = [this](const char* Name) -> const Sane::TSaneOption* {
    const Sane::TSaneOption* o = Sane::FindOption(FOptions, Name);
    // Read-only options are still returned, so the rows can show them disabled.
    return o && o->IsActive() && o->Value.isValid() ? o : nullptr;
  };

  // The lists: source, mode, bit depth.
  auto stringList = [&](QLabel* Label, QComboBox* Box, const char* Name) {
    const Sane::TSaneOption* o = usable(Name);
    // Source and mode are shown only as string lists; other constraints hide the row.
    const bool shown = o && o->Constraint == SANE_CONSTRAINT_STRING_LIST && !o->Strings.isEmpty();
    if (shown) {
      QList<QVariant> values;
      for (const QString& s : o->Strings) values.append(s);
      FillCombo(Box, o->Strings, values, o->Value);
      Box->setToolTip(o->Desc);
    }
    ShowRow(Label, Box, shown, shown && o->IsSettable());
  };
  stringList(lblSource, cbxSource, kOptSource);
  stringList(lblMode, cbxMode, kOptMode);
  {
    const Sane::TSaneOption* o = usable(kOptDepth);
    const bool shown = o && o->Constraint == SANE_CONSTRAINT_WORD_LIST && !o->Words.isEmpty();
    if (shown) {
      QStringList texts;
      QList<QVariant> values;
      for (double w : o->Words) {
        texts.append(DepthText(w));
        values.append(w);
      }
      FillCombo(cbxDepth, texts, values, o->Value);
      cbxDepth->setToolTip(o->Desc);
    }
    ShowRow(lblDepth, cbxDepth, shown, shown && o->IsSettable());
  }

  // The resolution.
  {
    const Sane::TSaneOption* o = usable(kOptResolution);
    const bool range = o && o->Constraint == SANE_CONSTRAINT_RANGE;
    const bool list = o && o->Constraint == SANE_CONSTRAINT_WORD_LIST && !o->Words.isEmpty();
    sedtResolution->setVisible(range);
    cbxResolution->setVisible(list);
    if (range) {
      const QSignalBlocker block(sedtResolution);
      // ceil and floor keep the spin box inside a fractional device range: 74.5 to 1200.7 becomes
      // 75 to 1200.
      sedtResolution->setRange(int(std::ceil(o->Min)), int(std::floor(o->Max)));
      // A quantum of 0 means any value is allowed, so the step is at least 1.
      sedtResolution->setSingleStep(std::max(1, qRound(o->Quant)));
      sedtResolution->setValue(qRound(o->Value.toDouble()));
      sedtResolution->setToolTip(o->Desc);
    }
    if (list) {
      QStringList texts;
      QList<QVariant> values;
      for (double w : o->Words) {
        texts.append(QStringLiteral("%1 dpi").arg(w));
        values.append(w);
      }
      FillCombo(cbxResolution, texts, values, o->Value);
      cbxResolution->setToolTip(o->Desc);
    }
    // The row's field is the container that holds both resolution widgets.
    ShowRow(lblResolution, sedtResolution->parentWidget(), range || list, (range || list) && o->IsSettable());
  }

  // The scan area: left, top, width and height in the device's unit.
  {
    const Sane::TSaneOption* tlx = usable(kOptTlX);
    const Sane::TSaneOption* tly = usable(kOptTlY);
    const Sane::TSaneOption* brx = usable(kOptBrX);
    const Sane::TSaneOption* bry = usable(kOptBrY);
    // The area is shown only when all four corners are readable ranges.
    const bool shown = tlx && tly && brx && bry && tlx->Constraint == SANE_CONSTRAINT_RANGE &&
                       brx->Constraint == SANE_CONSTRAINT_RANGE && tly->Constraint == SANE_CONSTRAINT_RANGE &&
                       bry->Constraint == SANE_CONSTRAINT_RANGE;
    grpArea->setVisible(shown);
    if (shown) {
      const QString suffix = UnitSuffix(tlx->Unit);
      // Pixels take whole numbers; other units get one decimal.
      const int decimals = tlx->Unit == SANE_UNIT_PIXEL ? 0 : 1;
      auto set = [&](QDoubleSpinBox* Box, double Min, double Max, double Value, const Sane::TSaneOption* O) {
        const QSignalBlocker block(Box);
        Box->setDecimals(decimals);
        Box->setSuffix(suffix);
        // The maximum is never set below the minimum.
        Box->setRange(Min, std::max(Min, Max));
        Box->setSingleStep(O->Quant > 0 ? O->Quant : 1.0);
        Box->setValue(Value);
        Box->setEnabled(O->IsSettable());
      };
      const double left = tlx->Value.toDouble(), top = tly->Value.toDouble();
      set(sedtLeft, tlx->Min, tlx->Max, left, tlx);
      set(sedtTop, tly->Min, tly->Max, top, tly);
      set(sedtWidth, 0, brx->Max - left, brx->Value.toDouble() - left, brx);
      set(sedtHeight, 0, bry->Max - top, bry->Value.toDouble() - top, bry);
      // The title gives the device's full extent in the same unit.
      grpArea->setTitle(QStringLiteral("Scan area (up to %1 × %2%3)")
                            .arg(brx->Max - tlx->Min, 0, 'f', decimals)
                            .arg(bry->Max - tly->Min, 0, 'f', decimals)
                            .arg(suffix));
    }
  }

  if (FHaveParameters && FParameters.pixels_per_line > 0) {
    // A height of 0 or less (-1 for a hand-scanner) is known only after scanning.
    lblImageSize->setText(FParameters.lines > 0
                              ? QStringLiteral("Image size: %1 × %2 pixels")
                                    .arg(FParameters.pixels_per_line)
                                    .arg(FParameters.lines)
                              : QStringLiteral("Image size: %1 pixels wide, height as scanned")
                                    .arg(FParameters.pixels_per_line));
    lblImageSize->setVisible(true);
  } else {
    lblImageSize->setVisible(false);
  }
  // Rows are shown or hidden above, so the dialog is resized to fit.
  adjustSize();
  FUpdating = false;
}

// --- TdlgScanProgress ----------------------------------------------------------------------

TdlgScanProgress::TdlgScanProgress(Sane::TSaneProgress& Progress, QWidget* AParent)
    : QDialog(AParent), FProgress(Progress) {
  setObjectName(QStringLiteral("dlgScanProgress"));
  setWindowTitle(QStringLiteral("Scanning"));
  // Application-modal, so other windows take no input during the read.
  setWindowModality(Qt::ApplicationModal);
  auto* layout = new QVBoxLayout(this);
  lblStatus = new QLabel(QStringLiteral("Scanning..."), this);
  lblStatus->setObjectName(QStringLiteral("lblStatus"));
  layout->addWidget(lblStatus);
  pbrProgress = new QProgressBar(this);
  pbrProgress->setObjectName(QStringLiteral("pbrProgress"));
  pbrProgress->setMinimumWidth(320);
  pbrProgress->setRange(0, 100);
  pbrProgress->setValue(0);
  layout->addWidget(pbrProgress);
  auto* buttons = new QDialogButtonBox(this);
  btnCancel = buttons->addButton(QDialogButtonBox::Cancel);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::rejected, this, &TdlgScanProgress::reject);
  FTimer = new QTimer(this);
  // The counters are atomics updated by the worker thread; the dialog polls them every 50 ms
  // instead of receiving signals.
  FTimer->setInterval(50);
  connect(FTimer, &QTimer::timeout, this, &TdlgScanProgress::UpdateProgress);
  FTimer->start();
}

void TdlgScanProgress::SetStatus(const QString& Text) {
  lblStatus->setText(Text);
  UpdateProgress();
}

void TdlgScanProgress::UpdateProgress() {
  const qint64 expected = FProgress.BytesExpected;
  const qint64 read = FProgress.BytesRead;
  if (expected <= 0) {
    // A hand-scanner: the height is known at the end only.
    pbrProgress->setRange(0, 0);
    return;
  }
  pbrProgress->setRange(0, 1000);
  // Progress is per mille: 3 MB read of 12 MB gives 250. It is capped at 1000 when a backend sends
  // more than it estimated.
  pbrProgress->setValue(int(std::min<qint64>(1000, read * 1000 / expected)));
}

void TdlgScanProgress::reject() {
  // The dialog stays until the source closes it; Cancel reaches the device.
  if (!btnCancel->isEnabled()) return;
  btnCancel->setEnabled(false);
  lblStatus->setText(QStringLiteral("Cancelling..."));
  // OnCancel may be unset, in which case only the label changes.
  if (OnCancel) OnCancel();
}
