/*
 * Builds and runs the start-up dialog, which has a Wizards tab and a Recent Files tab. Picking an
 * entry in either list enables that tab's OK action, and a double click triggers it. Both actions
 * run through CallGuarded. A wizard that reports success, or an opened file, closes the dialog as
 * accepted. ShowStartupDialog reads the stored start-up setting, fills both lists, appends the
 * "More files" entry and sets the tick box before showing the dialog modally. Only ticks the user
 * makes while the dialog is visible are written back.
 */
#include "Printing/app/Opening.h"

#include "Printing/app/BaseU.h"
#include "Printing/app/modSharedU.h"
#include "components/BaseWizard.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

const QString TfrmOpening::StartupDialogKey = QStringLiteral("Start-up Dialog");
const QString TfrmOpening::MoreFilesText = QStringLiteral("More files");

namespace {

// The item role that marks the "More files" entry.
constexpr int kMoreFilesRole = Qt::UserRole + 1;

// Every settings read and write in this file goes through here, so a missing settings module
// raises an exception instead of a null dereference.
TmodShared& Shared() {
  if (!modShared) throw Exception(QStringLiteral("modShared must be defined"));
  return *modShared;
}

// [Dialogs] Start-up Dialog. A value that is no boolean (a hand edit, a
// damaged file) counts as the default, so that every start does not end in
// an error message.
bool ShowOnStartup(TmodShared& Shared) {
  // Only a conversion error falls back to the default; any other exception from the settings
  // module passes on to the caller.
  try {
    return Shared.GetShowDialog(TfrmOpening::StartupDialogKey);
  } catch (const EConvertError&) {
    return true;
  }
}

// Actions start disabled and are enabled only by the selection handlers, so OK cannot run before
// something is picked. The hint serves as both tooltip and status-bar tip.
QAction* MakeAction(QObject* Owner, const char* Name, const QString& Caption, const QString& Hint) {
  auto* a = new QAction(Caption, Owner);
  a->setObjectName(QLatin1String(Name));
  a->setToolTip(Hint);
  a->setStatusTip(Hint);
  a->setEnabled(false);
  return a;
}

}  // namespace

TfrmOpening::TfrmOpening(const TOpeningEvents& AEvents, QWidget* AOwner) : QDialog(AOwner), FEvents(AEvents) {
  setObjectName(QStringLiteral("frmOpening"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  actWizard = MakeAction(this, "actWizard", QStringLiteral("OK"), QStringLiteral("Run selected wizard"));
  actOpen = MakeAction(this, "actOpen", QStringLiteral("OK"), QStringLiteral("Open selected file"));

  pgcOpening = new QTabWidget(this);
  pgcOpening->setObjectName(QStringLiteral("pgcOpening"));

  // Wizards
  auto* tabWizards = new QWidget(pgcOpening);
  tabWizards->setObjectName(QStringLiteral("tabWizards"));
  lbxWizards = new QListWidget(tabWizards);
  lbxWizards->setObjectName(QStringLiteral("lbxWizards"));
  lblWizard = new QLabel(tabWizards);
  lblWizard->setObjectName(QStringLiteral("lblWizard"));
  lblWizard->setWordWrap(true);
  // Keeps room for two lines of description while no wizard is selected, so the layout does not
  // jump when text appears.
  lblWizard->setMinimumHeight(2 * lblWizard->fontMetrics().height());
  lblWizard->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  btnWizard = new QPushButton(actWizard->text(), tabWizards);
  btnWizard->setObjectName(QStringLiteral("btnWizard"));
  BindButton(btnWizard, actWizard);
  {
    auto* l = new QVBoxLayout(tabWizards);
    l->addWidget(lbxWizards, 1);
    auto* row = new QHBoxLayout();
    row->addWidget(lblWizard, 1);
    row->addWidget(btnWizard, 0, Qt::AlignTop);
    l->addLayout(row);
  }
  pgcOpening->addTab(tabWizards, QStringLiteral("Wizards"));

  // Recent files
  auto* tabRecent = new QWidget(pgcOpening);
  tabRecent->setObjectName(QStringLiteral("tabRecentFiles"));
  lbxMRU = new QListWidget(tabRecent);
  lbxMRU->setObjectName(QStringLiteral("lbxMRU"));
  btnOpen = new QPushButton(actOpen->text(), tabRecent);
  btnOpen->setObjectName(QStringLiteral("btnOpen"));
  BindButton(btnOpen, actOpen);
  {
    auto* l = new QVBoxLayout(tabRecent);
    l->addWidget(lbxMRU, 1);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    row->addWidget(btnOpen);
    l->addLayout(row);
  }
  pgcOpening->addTab(tabRecent, QStringLiteral("Recent Files"));

  cbxShowOnStartup = new QCheckBox(QStringLiteral("Show On Start-up"), this);
  cbxShowOnStartup->setObjectName(QStringLiteral("cbxShowOnStartup"));
  // This initial tick is overwritten by ShowStartupDialog before the dialog shows;
  // ShowOnStartupToggled ignores that change because the dialog is not yet visible.
  cbxShowOnStartup->setChecked(true);
  btnTutorials = new QPushButton(QStringLiteral("Tutorials"), this);
  btnTutorials->setObjectName(QStringLiteral("btnTutorials"));
  // With no Tutorials action from the caller, the button stays visible but disabled.
  if (FEvents.TutorialsAction)
    BindButton(btnTutorials, FEvents.TutorialsAction);
  else
    btnTutorials->setEnabled(false);
  btnClose = new QPushButton(QStringLiteral("Close"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pgcOpening, 1);
  auto* bottom = new QHBoxLayout();
  bottom->addWidget(cbxShowOnStartup);
  bottom->addStretch(1);
  bottom->addWidget(btnTutorials);
  bottom->addWidget(btnClose);
  layout->addLayout(bottom);
  resize(420, 320);

  connect(lbxWizards, &QListWidget::itemSelectionChanged, this, [this] { WizardSelected(); });
  connect(lbxMRU, &QListWidget::itemSelectionChanged, this, [this] { FileSelected(); });
  // A double click runs the tab's command when it may run.
  connect(lbxWizards, &QListWidget::itemDoubleClicked, this, [this] {
    if (actWizard->isEnabled()) actWizard->trigger();
  });
  connect(lbxMRU, &QListWidget::itemDoubleClicked, this, [this] {
    if (actOpen->isEnabled()) actOpen->trigger();
  });
  connect(actWizard, &QAction::triggered, this, [this] { CallGuarded([this] { RunSelectedWizard(); }); });
  connect(actOpen, &QAction::triggered, this, [this] { CallGuarded([this] { OpenSelectedFile(); }); });
  connect(cbxShowOnStartup, &QCheckBox::toggled, this, [this](bool Checked) { ShowOnStartupToggled(Checked); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmOpening::WizardSelected() {
  QListWidgetItem* item = lbxWizards->currentItem();
  // A list can keep a current item after its selection is cleared, so both conditions are needed
  // to enable OK.
  const bool selected = item && item->isSelected();
  actWizard->setEnabled(selected);
  lblWizard->setText(selected ? WizardDescription(item->text()) : QString());
}

void TfrmOpening::FileSelected() {
  QListWidgetItem* item = lbxMRU->currentItem();
  actOpen->setEnabled(item && item->isSelected());
}

void TfrmOpening::RunSelectedWizard() {
  QListWidgetItem* item = lbxWizards->currentItem();
  // Checked again because the action can be triggered directly, not only through the enabled
  // button.
  if (!item || !item->isSelected()) return;
  // When RunWizard answers false, the dialog stays open so another wizard can be tried.
  if (RunWizard(item->text(), false)) accept();
}

void TfrmOpening::OpenSelectedFile() {
  QListWidgetItem* item = lbxMRU->currentItem();
  if (!item || !item->isSelected()) return;
  // The "More files" entry is recognised by its role, not its text, so a recent document with that
  // same name is still opened as a file.
  if (item->data(kMoreFilesRole).toBool()) {
    // Closes when the Open command ran, whatever the user chose in it.
    QAction* open = FEvents.OpenAction;
    // Without a usable Open action nothing happens and the dialog stays open.
    if (!open || !open->isEnabled()) return;
    open->trigger();
    accept();
    return;
  }
  // Without an OpenDocument handler, choosing a file leaves the dialog open.
  if (!FEvents.OpenDocument) return;
  FEvents.OpenDocument(item->text());
  accept();
}

void TfrmOpening::ShowOnStartupToggled(bool Checked) {
  // Only the user's clicks count, not the tick the dialog starts with.
  if (isVisible()) Shared().SetShowDialog(StartupDialogKey, Checked);
}

void ShowStartupDialog(bool AForce, const TOpeningEvents& AEvents) {
  TmodShared& shared = Shared();
  // AForce shows the dialog even when the stored setting is off; the tick box still shows the
  // stored value.
  const bool show = ShowOnStartup(shared);
  if (!AForce && !show) return;
  TfrmOpening dialog(AEvents);
  dialog.setWindowTitle(QGuiApplication::applicationDisplayName() + QStringLiteral(" Start-up"));
  dialog.lbxWizards->addItems(RegisteredWizards());
  // Empty names from the recent list are skipped, so no blank rows appear.
  for (const QString& name : AEvents.RecentFiles)
    if (!name.isEmpty()) dialog.lbxMRU->addItem(name);
  auto* more = new QListWidgetItem(TfrmOpening::MoreFilesText, dialog.lbxMRU);
  more->setData(kMoreFilesRole, true);
  dialog.cbxShowOnStartup->setChecked(show);
  // The "More files" entry is not counted: for two recent names the list holds three items and the
  // text says "2 recent files".
  Dialogs::ShowModal(dialog, QStringLiteral("%1 wizards, %2 recent files")
                                 .arg(dialog.lbxWizards->count())
                                 .arg(dialog.lbxMRU->count() - 1));
}
