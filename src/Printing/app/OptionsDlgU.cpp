/*
 * Builds the Options dialog: a QDialog whose side tabs hold eight option pages, each a
 * TfrmBaseOption subclass that copies settings from the TOptionsTarget, its PrintPreview and
 * modShared into controls in LoadPage and writes them back in ApplyPage. ShowOptions creates the
 * dialog and adds the pages; AddPage hands each page the print preview, loads it and clears its
 * changed flag. It can select a page by keyword, then runs the dialog modally. Afterwards it calls
 * ApplyIfChanged on OK, or CancelIfChanged otherwise, for every page, and gathers any failures
 * into one error box. A page counts as changed once it has been shown or one of its watched
 * controls reports a user edit. TfmeUserDefined edits one settings section of key=value lines in
 * memory and writes them only when Save is called.
 */
#include "Printing/app/OptionsDlgU.h"

#include "Printing/acquire/CameraU.h"
#include "Printing/app/ItemSizeDlgU.h"
#include "Printing/app/TipsU.h"
#include "Printing/app/UnitsFrameU.h"
#include "Printing/app/modSharedU.h"
#include "Printing/document/PrintPreviewU.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Help topic Help() falls back to when the current page has no positive help context of its own.
constexpr int kDialogHelp = 12;
// One step of the Maximum File Size slider in BrowserMaxFileSize units. LoadPage divides by it and
// ApplyPage multiplies by it, so a stored 23,000,000 shows as position 4 and is written back as
// 20,000,000.
constexpr qint64 kMegs5 = 5000000;

// The New* helpers create a control with Parent as its Qt parent, which then owns and deletes it,
// and give it an object name so findChildren and lookups by name can reach it.
QCheckBox* NewCheck(QWidget* Parent, const char* Name, const QString& Text) {
  auto* c = new QCheckBox(Text, Parent);
  c->setObjectName(QLatin1String(Name));
  return c;
}

QRadioButton* NewRadio(QWidget* Parent, const char* Name, const QString& Text) {
  auto* r = new QRadioButton(Text, Parent);
  r->setObjectName(QLatin1String(Name));
  return r;
}

QPushButton* NewButton(QWidget* Parent, const char* Name, const QString& Text) {
  auto* b = new QPushButton(Text, Parent);
  b->setObjectName(QLatin1String(Name));
  return b;
}

QToolButton* NewBrowse(QWidget* Parent, const char* Name) {
  auto* b = new QToolButton(Parent);
  b->setObjectName(QLatin1String(Name));
  b->setText(QStringLiteral("..."));
  b->setToolTip(QStringLiteral("Browse"));
  return b;
}

QLineEdit* NewEdit(QWidget* Parent, const char* Name) {
  auto* e = new QLineEdit(Parent);
  e->setObjectName(QLatin1String(Name));
  return e;
}

QGroupBox* NewGroup(QWidget* Parent, const char* Name, const QString& Title) {
  auto* g = new QGroupBox(Title, Parent);
  g->setObjectName(QLatin1String(Name));
  return g;
}

// A track bar with its end labels beneath it.
QWidget* SliderWithEnds(QWidget* Parent, QSlider* Slider, const QString& Low, const QString& High) {
  auto* w = new QWidget(Parent);
  auto* g = new QGridLayout(w);
  g->setContentsMargins(0, 0, 0, 0);
  // The slider spans both grid columns, so the two end labels sit under its left and right ends.
  g->addWidget(Slider, 0, 0, 1, 2);
  g->addWidget(new QLabel(Low, w), 1, 0, Qt::AlignLeft);
  g->addWidget(new QLabel(High, w), 1, 1, Qt::AlignRight);
  return w;
}

// A page step and tick interval of 1 make each click on the track move one position and give every
// position a tick; the ranges used here are small (1–8, 1–10, 0–4).
QSlider* NewSlider(QWidget* Parent, const char* Name, int Min, int Max) {
  auto* s = new QSlider(Qt::Horizontal, Parent);
  s->setObjectName(QLatin1String(Name));
  s->setRange(Min, Max);
  s->setPageStep(1);
  s->setTickPosition(QSlider::TicksBelow);
  s->setTickInterval(1);
  return s;
}

// A folder edit with its browse button.
QWidget* FolderRow(QWidget* Parent, QLineEdit* Edit, QToolButton* Browse, const QString& Title) {
  auto* w = new QWidget(Parent);
  auto* h = new QHBoxLayout(w);
  h->setContentsMargins(0, 0, 0, 0);
  h->addWidget(Edit, 1);
  h->addWidget(Browse);
  // The edit is the connection's context, so the handler goes away with the edit. The dialog
  // starts in the folder the edit currently names; an empty result means the user cancelled, and
  // the edit is left as it was.
  QObject::connect(Browse, &QToolButton::clicked, Edit, [Edit, Title, w] {
    const QString dir = QFileDialog::getExistingDirectory(w, Title, Edit->text());
    if (!dir.isEmpty()) {
      Edit->setText(dir);
      // setText does not emit textEdited, so it is emitted by hand. Without it, WatchControls,
      // which listens to textEdited, would not mark the page changed for a browsed folder.
      Q_EMIT Edit->textEdited(dir);
    }
  });
  return w;
}

// Tabs on the left with their captions written across, so that all eight
// fit above each other.
class TSideTabBar : public QTabBar {
public:
  using QTabBar::QTabBar;

protected:
  // With the bar on the west side the style sizes tabs for text running along the bar. Swapping
  // width and height makes each tab as wide as its caption written across, and at least 120 pixels
  // wide.
  QSize tabSizeHint(int Index) const override {
    QSize s = QTabBar::tabSizeHint(Index);
    s.transpose();
    return s.expandedTo(QSize(120, 0));
  }
  // Draws each tab's shape normally. The label is then drawn with the painter turned 90 degrees
  // about the tab's centre and its rect's sides swapped, so that the caption reads across instead
  // of along the side bar.
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionTab opt;
    for (int i = 0; i < count(); ++i) {
      initStyleOption(&opt, i);
      painter.drawControl(QStyle::CE_TabBarTabShape, opt);
      // Saving and restoring the painter around each label keeps one tab's rotation from carrying
      // over to the next.
      painter.save();
      QSize s = opt.rect.size();
      s.transpose();
      // The swapped rect is centred on the original one, so the rotation about the tab centre
      // lands the label inside the tab.
      QRect r(QPoint(), s);
      r.moveCenter(opt.rect.center());
      opt.rect = r;
      const QPoint c = tabRect(i).center();
      painter.translate(c);
      painter.rotate(90);
      painter.translate(-c);
      painter.drawControl(QStyle::CE_TabBarTabLabel, opt);
      painter.restore();
    }
  }
};

class TSideTabWidget : public QTabWidget {
public:
  explicit TSideTabWidget(QWidget* Parent) : QTabWidget(Parent) {
    // The bar is replaced before any page is added, so every tab uses the side-bar sizing and
    // painting.
    setTabBar(new TSideTabBar(this));
    setTabPosition(QTabWidget::West);
  }
};

}  // namespace

// --- TfmeUserDefined ----------------------------------------------------------

TfmeUserDefined::TfmeUserDefined(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("fmeUserDefined"));
  lbxItems = new QListWidget(this);
  lbxItems->setObjectName(QStringLiteral("lbxItems"));
  btnDelete = NewButton(this, "btnDelete", QStringLiteral("Delete"));
  btnRename = NewButton(this, "btnRename", QStringLiteral("Rename"));
  btnHelp = NewButton(this, "btnHelp", QStringLiteral("Help"));
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(btnDelete);
  buttons->addWidget(btnRename);
  buttons->addWidget(btnHelp);
  buttons->addStretch(1);
  auto* h = new QHBoxLayout(this);
  h->setContentsMargins(0, 0, 0, 0);
  h->addWidget(lbxItems, 1);
  h->addLayout(buttons);
  // Changing the selection only enables or disables the buttons; FLines is not touched.
  connect(lbxItems, &QListWidget::currentRowChanged, this, [this] { UpdateButtons(); });
  connect(btnDelete, &QPushButton::clicked, this, [this] { Delete(); });
  // Rename throws Exception for a name that is not allowed or already used. The throw is caught
  // here and shown through TApplication::HandleException, so it does not escape the slot, and the
  // row stays unchanged.
  connect(btnRename, &QPushButton::clicked, this, [this] {
    try {
      Rename();
    } catch (...) {
      TApplication::HandleException();
    }
  });
  // OnHelp is optional; without it the Help button does nothing. It receives this frame's
  // HelpContext as the topic.
  connect(btnHelp, &QPushButton::clicked, this, [this] {
    if (OnHelp) OnHelp(HelpContext);
  });
  // At construction the list is empty, so Delete and Rename start disabled.
  UpdateButtons();
}

// Replaces FLines with the section's entries as key=value lines and drops any unsaved edits.
// FShowKeys decides whether the list shows keys or values. Without modShared the list is empty.
void TfmeUserDefined::Load(const QString& ASection, bool AShowKeys) {
  FSection = ASection;
  FShowKeys = AShowKeys;
  FLines.clear();
  if (modShared)
    for (const auto& [key, value] : modShared->GetIniFile().ReadSectionValues(ASection)) FLines << key + QLatin1Char('=') + value;
  FChanged = false;
  Fill();
}

// Only the first '=' splits the line: "A=B=C" shows "A" when keys are shown and "B=C" otherwise. A
// line without '=' is shown whole either way.
QString TfmeUserDefined::Shown(const QString& Line) const {
  const qsizetype eq = Line.indexOf(QLatin1Char('='));
  if (eq < 0) return Line;
  return FShowKeys ? Line.left(eq) : Line.mid(eq + 1);
}

// Rebuilds the list in FLines order, so list row n is always FLines[n]; Delete and Rename rely on
// that. The previous row is selected again only if it still exists.
void TfmeUserDefined::Fill() {
  const int row = lbxItems->currentRow();
  lbxItems->clear();
  for (const QString& l : FLines) lbxItems->addItem(Shown(l));
  if (row >= 0 && row < lbxItems->count()) lbxItems->setCurrentRow(row);
  UpdateButtons();
}

void TfmeUserDefined::UpdateButtons() {
  const bool selected = lbxItems->currentRow() >= 0;
  btnDelete->setEnabled(selected);
  // Rename changes the key, which is what the list shows only when FShowKeys is set.
  btnRename->setEnabled(selected && FShowKeys);
  btnHelp->setEnabled(HelpContext > 0);
}

void TfmeUserDefined::Delete() {
  const int row = lbxItems->currentRow();
  // A row outside FLines leaves both the list and the settings untouched.
  if (row < 0 || row >= FLines.size()) return;
  FLines.removeAt(row);
  FChanged = true;
  // Clearing the selection first stops Fill from selecting the row that now holds the next line.
  lbxItems->setCurrentRow(-1);
  Fill();
  Q_EMIT ChangedByUser();
}

// Example: key "Wallet" and answer " wallet ". Trimming gives "wallet", which passes the name
// check and differs from the key. Because it equals the key apart from case, the duplicate scan is
// skipped, and the line becomes "wallet=" plus the old value. Cancelling the prompt or giving back
// the same key changes nothing.
void TfmeUserDefined::Rename() {
  const int row = lbxItems->currentRow();
  if (row < 0 || row >= FLines.size()) return;
  const QString line = FLines[row];
  const qsizetype eq = line.indexOf(QLatin1Char('='));
  const QString key = eq < 0 ? line : line.left(eq);
  const QString value = eq < 0 ? QString() : line.mid(eq + 1);
  QString answer = key;
  if (!Dialogs::InputQuery(QStringLiteral("Rename"), QStringLiteral("Enter new name"), answer)) return;
  // The settings file keeps a name without the blanks around it.
  answer = answer.trimmed();
  // A name IsSettingName rejects throws with the text SettingNameRule builds for it, before any
  // line is changed.
  if (!IsSettingName(answer)) throw Exception(SettingNameRule(answer));
  if (answer == key) return;
  // The duplicate scan would find the row's own key, so it runs only when the name changes beyond
  // letter case. Any other line whose key matches case-insensitively makes the rename throw.
  if (answer.compare(key, Qt::CaseInsensitive) != 0) {
    for (const QString& other : FLines) {
      const qsizetype e = other.indexOf(QLatin1Char('='));
      if ((e < 0 ? other : other.left(e)).compare(answer, Qt::CaseInsensitive) == 0)
        throw Exception(QStringLiteral("Name \"%1\" has already been used.").arg(answer));
    }
  }
  FLines[row] = answer + QLatin1Char('=') + value;
  FChanged = true;
  Fill();
  Q_EMIT ChangedByUser();
}

// Writes nothing and returns an empty list when nothing was edited or modShared is absent.
// Otherwise the whole section is rewritten from FLines, so deleted entries vanish and a renamed
// key no longer appears under its old name. Values go through CutSettingValue before writing. The
// return value holds the keys whose write threw EIniError.
QStringList TfmeUserDefined::Save() {
  QStringList lost;
  if (!FChanged || !modShared) return lost;
  TIniFile& ini = modShared->GetIniFile();
  // Erasing before writing is what removes deleted and renamed keys; writing alone would only add
  // or overwrite entries.
  ini.EraseSection(FSection);
  for (const QString& l : FLines) {
    const qsizetype eq = l.indexOf(QLatin1Char('='));
    const QString key = eq < 0 ? l : l.left(eq);
    const QString value = eq < 0 ? QString() : CutSettingValue(l.mid(eq + 1));
    try {
      ini.WriteString(FSection, key, value);
    } catch (const EIniError&) {
      // Names are checked when given; the others are written all the same.
      lost << key;
    }
  }
  // Cleared even when some keys were lost, so a later Save does not try them again.
  FChanged = false;
  return lost;
}

// Turns the keys lost by Save into one exception, for example {"A","B"} gives "These entries could
// not be written: A, B". An empty list returns without throwing.
void TfmeUserDefined::RaiseNotWritten(const QStringList& Names) {
  if (!Names.isEmpty())
    throw Exception(QStringLiteral("These entries could not be written: %1").arg(Names.join(QStringLiteral(", "))));
}

// --- TfrmBaseOption -----------------------------------------------------------

TfrmBaseOption::TfrmBaseOption(TOptionsTarget& ATarget, const QString& ACaption, const QString& AKeywords,
                               int AHelpContext, QWidget* Parent)
    : QWidget(Parent), FKeywords(AKeywords), FTarget(ATarget), FCaption(ACaption), FHelpContext(AHelpContext) {}

// The flag is cleared only after ApplyPage returns. If ApplyPage throws, the page stays marked
// changed.
void TfrmBaseOption::ApplyIfChanged() {
  if (!FChanged) return;
  ApplyPage();
  FChanged = false;
}

void TfrmBaseOption::CancelIfChanged() {
  if (!FChanged) return;
  CancelPage();
  FChanged = false;
}

// Connects the user-edit signal of every descendant control that exists at call time to a handler
// that marks the page changed, so a page must call this after building all its controls. Checkable
// buttons report through toggled and plain push buttons through clicked. activated and textEdited
// fire only on user action, but toggled and valueChanged also fire when LoadPage sets values;
// AddPage therefore clears the flag after loading.
void TfrmBaseOption::WatchControls() {
  auto mark = [this] { FChanged = true; };
  for (QAbstractButton* b : findChildren<QAbstractButton*>()) {
    if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b) || b->isCheckable())
      connect(b, &QAbstractButton::toggled, this, mark);
    else
      connect(b, &QAbstractButton::clicked, this, mark);
  }
  for (QSpinBox* s : findChildren<QSpinBox*>()) connect(s, &QSpinBox::valueChanged, this, mark);
  for (QSlider* s : findChildren<QSlider*>()) connect(s, &QSlider::valueChanged, this, mark);
  for (QComboBox* c : findChildren<QComboBox*>()) connect(c, &QComboBox::activated, this, mark);
  for (QLineEdit* e : findChildren<QLineEdit*>()) connect(e, &QLineEdit::textEdited, this, mark);
  for (TfmeUserDefined* f : findChildren<TfmeUserDefined*>()) connect(f, &TfmeUserDefined::ChangedByUser, this, mark);
}

// Any page the user has opened is applied on OK even without edits. A page never shown and never
// edited is skipped.
void TfrmBaseOption::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // A page the user has looked at is written back on OK.
  FChanged = true;
}

// --- User Interface -------------------------------------------------------------

TfrmUserInterface::TfrmUserInterface(TOptionsTarget& ATarget, QWidget* Parent)
    : TfrmBaseOption(ATarget, QStringLiteral("User Interface"), QStringLiteral("USER,INTERFACE"), 33, Parent) {
  // Builds the screen-layout buttons, the tips and start-up switches, and the tristate
  // file-manager box around the units frame, then wires change tracking.
  setObjectName(QStringLiteral("frmUserInterface"));
  fmeUnits1 = new TfmeUnits(this);
  fmeUnits1->setObjectName(QStringLiteral("fmeUnits1"));

  auto* screen = NewGroup(this, "gbxScreenLayout", QStringLiteral("Screen Layout"));
  sbtnVertical = new QToolButton(screen);
  sbtnVertical->setObjectName(QStringLiteral("sbtnVertical"));
  sbtnVertical->setText(QStringLiteral("Beneath"));
  sbtnVertical->setToolTip(QStringLiteral("Show thumbnails beneath folder view."));
  sbtnHorizontal = new QToolButton(screen);
  sbtnHorizontal->setObjectName(QStringLiteral("sbtnHorizontal"));
  sbtnHorizontal->setText(QStringLiteral("Right"));
  sbtnHorizontal->setToolTip(QStringLiteral("Show thumbnails to the right of folder view."));
  for (QToolButton* b : {sbtnVertical, sbtnHorizontal}) {
    b->setCheckable(true);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setMinimumWidth(80);
  }
  sbtnVertical->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
  sbtnHorizontal->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
  // An exclusive group makes the two checkable tool buttons act like radio buttons: checking one
  // unchecks the other.
  auto* group = new QButtonGroup(this);
  group->setExclusive(true);
  group->addButton(sbtnVertical);
  group->addButton(sbtnHorizontal);
  auto* sh = new QHBoxLayout(screen);
  sh->addWidget(sbtnVertical);
  sh->addWidget(sbtnHorizontal);
  sh->addStretch(1);

  auto* tips = NewGroup(this, "gbxTips", QStringLiteral("Tips and Dialogs"));
  cbxShowTips = NewCheck(tips, "cbxShowTips", QStringLiteral("Show Popup Tips"));
  btnResetTips = NewButton(tips, "btnResetTips", QStringLiteral("Reset"));
  btnResetTips->setToolTip(QStringLiteral("Show every tip again"));
  cbxShowStartup = NewCheck(tips, "cbxShowStartup", QStringLiteral("Show Start-up Dialog"));
  cbxSimplified = NewCheck(tips, "cbxSimplified", QStringLiteral("Simplified interface"));
  auto* tg = new QGridLayout(tips);
  tg->addWidget(cbxShowTips, 0, 0);
  tg->addWidget(btnResetTips, 0, 1, Qt::AlignRight);
  tg->addWidget(cbxShowStartup, 1, 0, 1, 2);
  tg->addWidget(cbxSimplified, 2, 0, 1, 2);

  auto* shell = NewGroup(this, "gbxAssociation", QStringLiteral("File Manager"));
  cbxAssociate = NewCheck(shell, "cbxAssociate", QStringLiteral("Show 'Print with Tavora' in the file manager's menu"));
  // The middle state means "leave the file-manager entry as it is". LoadPage always starts there,
  // and ApplyPage does nothing for that state.
  cbxAssociate->setTristate(true);
  cbxForceChange = NewCheck(shell, "cbxForceChange", QStringLiteral("Force Change"));
  auto* av = new QVBoxLayout(shell);
  av->addWidget(cbxAssociate);
  av->addWidget(cbxForceChange);

  auto* grid = new QGridLayout(this);
  grid->addWidget(fmeUnits1, 0, 0, 2, 1);
  grid->addWidget(screen, 0, 1);
  grid->addWidget(tips, 1, 1);
  grid->addWidget(shell, 2, 0, 1, 2);
  grid->setRowStretch(3, 1);
  grid->setColumnStretch(1, 1);

  connect(btnResetTips, &QPushButton::clicked, this, [] { ResetTips(); });
  connect(cbxAssociate, &QCheckBox::stateChanged, this, [this] { UpdateForce(); });
  WatchControls();
  for (QAbstractButton* b : fmeUnits1->findChildren<QAbstractButton*>())
    connect(b, &QAbstractButton::toggled, this, [this] { SetChanged(true); });
}

// Force Change only affects adding the entry, so it is disabled while the box is in the middle
// state.
void TfrmUserInterface::UpdateForce() { cbxForceChange->setEnabled(cbxAssociate->checkState() != Qt::PartiallyChecked); }

void TfrmUserInterface::LoadPage() {
  fmeUnits1->Init(nullptr);
  const bool vertical = Target().BrowserLayoutVertical();
  sbtnVertical->setChecked(vertical);
  sbtnHorizontal->setChecked(!vertical);
  cbxShowTips->setChecked(TipsEnabled());
  cbxSimplified->setChecked(!Target().ShowAdvanced());
  // Without modShared the box shows checked.
  cbxShowStartup->setChecked(modShared ? modShared->GetShowDialog(QStringLiteral("Start-up Dialog")) : true);
  cbxAssociate->setCheckState(Qt::PartiallyChecked);
  cbxForceChange->setChecked(false);
  UpdateForce();
  // New controls of the units frame are watched too.
  for (QAbstractButton* b : fmeUnits1->findChildren<QAbstractButton*>()) {
    disconnect(b, &QAbstractButton::toggled, this, nullptr);
    connect(b, &QAbstractButton::toggled, this, [this] { SetChanged(true); });
  }
}

// UnitName throws EAssertionFailed when no unit is selected; the current unit is then kept. Size
// menus are rebuilt only when the unit actually changes.
void TfrmUserInterface::ApplyPage() {
  QString unit;
  try {
    unit = fmeUnits1->UnitName();
  } catch (const EAssertionFailed&) {
    // No unit selected: the unit stays.
  }
  if (!unit.isEmpty() && modShared && unit != modShared->GetCurrentUnits()) {
    modShared->SetCurrentUnits(unit);
    Target().BuildSizeMenus();
  }
  Target().SetBrowserLayoutVertical(sbtnVertical->isChecked());
  SetTipsEnabled(cbxShowTips->isChecked());
  Target().SetShowAdvanced(!cbxSimplified->isChecked());
  if (modShared) modShared->SetShowDialog(QStringLiteral("Start-up Dialog"), cbxShowStartup->isChecked());
  // Checked adds the file-manager entry, using Force Change; Unchecked removes it; the middle
  // state leaves it alone.
  switch (cbxAssociate->checkState()) {
    case Qt::Checked:
      Target().AddShellAssociation(cbxForceChange->isChecked());
      break;
    case Qt::Unchecked:
      Target().RemoveShellAssociation();
      break;
    default:
      break;
  }
}

// --- Layout Defaults ----------------------------------------------------------

TfrmLayoutOptions::TfrmLayoutOptions(TOptionsTarget& ATarget, QWidget* Parent)
    : TfrmBaseOption(ATarget, QStringLiteral("Layout Defaults"), QStringLiteral("LAYOUT"), 34, Parent) {
  setObjectName(QStringLiteral("frmLayoutOptions"));
  auto* thumbs = NewGroup(this, "gbxThumbnailLayout", QStringLiteral("Thumbnail Layout"));
  sedtAcross = new QSpinBox(thumbs);
  sedtAcross->setObjectName(QStringLiteral("sedtAcross"));
  sedtDown = new QSpinBox(thumbs);
  sedtDown->setObjectName(QStringLiteral("sedtDown"));
  // Thumbnail grids range from 1 to 15 across and down.
  for (QSpinBox* s : {sedtAcross, sedtDown}) s->setRange(1, 15);
  auto* tf = new QHBoxLayout(thumbs);
  tf->addWidget(new QLabel(QStringLiteral("Across"), thumbs));
  tf->addWidget(sedtAcross);
  tf->addSpacing(16);
  tf->addWidget(new QLabel(QStringLiteral("Down"), thumbs));
  tf->addWidget(sedtDown);
  tf->addStretch(1);

  auto* autos = NewGroup(this, "gbxAutomatic", QStringLiteral("Defaults for Automatic Layout"));
  cmbSize = new QComboBox(autos);
  cmbSize->setObjectName(QStringLiteral("cmbSize"));
  btnCustom = NewButton(autos, "btnCustom", QStringLiteral("Custom"));
  cmbLayout = new QComboBox(autos);
  cmbLayout->setObjectName(QStringLiteral("cmbLayout"));
  auto* ag = new QGridLayout(autos);
  ag->addWidget(new QLabel(QStringLiteral("Size"), autos), 0, 0);
  ag->addWidget(cmbSize, 0, 1);
  ag->addWidget(btnCustom, 0, 2);
  ag->addWidget(new QLabel(QStringLiteral("Layout"), autos), 1, 0);
  ag->addWidget(cmbLayout, 1, 1, 1, 2);
  ag->setColumnStretch(1, 1);

  auto* types = NewGroup(this, "rgDefaultLayout", QStringLiteral("Default Layout"));
  auto* tv = new QVBoxLayout(types);
  // Radio i stands for TLayoutType value i: LoadPage checks the radio at the stored value and
  // ApplyPage casts the checked index back, so reordering these arrays would swap meanings.
  const char* names[] = {"rbManual", "rbAutoBySize", "rbAutoByLayout", "rbThumbnails"};
  const QString captions[] = {QStringLiteral("Manual"), QStringLiteral("Automatic by Size"),
                              QStringLiteral("Automatic by Defined Layout"), QStringLiteral("Thumbnails")};
  for (int i = 0; i < 4; ++i) {
    rbLayoutType << NewRadio(types, names[i], captions[i]);
    tv->addWidget(rbLayoutType.last());
  }

  auto* v = new QVBoxLayout(this);
  v->addWidget(thumbs);
  v->addWidget(autos);
  v->addWidget(types);
  v->addStretch(1);
  // activated fires only on a user choice, so the clear and addItems calls in LoadPage never reach
  // SizeChosen or LayoutChosen.
  connect(cmbSize, &QComboBox::activated, this, [this](int i) { CallGuarded([&] { SizeChosen(i); }); });
  connect(cmbLayout, &QComboBox::activated, this, [this](int i) { CallGuarded([&] { LayoutChosen(i); }); });
  connect(btnCustom, &QPushButton::clicked, this, [this] { CallGuarded([&] { Custom(); }); });
  WatchControls();
}

void TfrmLayoutOptions::LoadPage() {
  // Needs PrintPreview; AddPage assigns it before calling LoadPage, and a null one makes AddPage
  // throw.
  if (!PrintPreview) throw EAssertionFailed(QStringLiteral("PrintPreview not assigned"));
  TPrintPreview& doc = *PrintPreview;
  sedtAcross->setValue(doc.DefaultThumbsAcross());
  sedtDown->setValue(doc.DefaultThumbsDown());
  const int type = static_cast<int>(doc.DefaultLayoutType());
  // A stored type outside the four radios leaves none checked.
  if (type >= 0 && type < rbLayoutType.size()) rbLayoutType[type]->setChecked(true);
  // Width, height and page layout are kept as page state; the combos and Custom change only these,
  // and ApplyPage writes them.
  ImageWidth = doc.DefaultImageWidth();
  ImageHeight = doc.DefaultImageHeight();
  PageLayout = doc.DefaultPageLayout();
  cmbSize->clear();
  cmbLayout->clear();
  FSizeNames.clear();
  FLayoutNames.clear();
  if (modShared) {
    const TArraySettings& sizes = modShared->GetSizes(false);
    for (const TSetting& s : sizes) FSizeNames << s.Name;
    cmbSize->addItems(FSizeNames);
    // FShownSize records the size index shown, so a rejected choice can return to it. An index of
    // -1 leaves the combo with no selection.
    FShownSize = TmodShared::IndexOfSize(sizes, ImageWidth, ImageHeight);
    cmbSize->setCurrentIndex(FShownSize);
    const TArraySettings& layouts = modShared->GetLayouts(false);
    for (const TSetting& s : layouts) FLayoutNames << s.Name;
    cmbLayout->addItems(FLayoutNames);
    cmbLayout->setCurrentIndex(TmodShared::IndexOfValue(layouts, PageLayout));
  }
}

// Index refers to FSizeNames, which follows the shared size list loaded in LoadPage. An appended
// "Custom" item lies past that list, so choosing it passes the bounds check only by returning
// early, and the current width and height stay. An entry outside MinSize..MaxSize restores the
// previous combo row and throws.
void TfrmLayoutOptions::SizeChosen(int Index) {
  if (!modShared || Index < 0 || Index >= FSizeNames.size()) return;
  const TSetting& s = modShared->GetSizes(false).at(Index);
  if (s.X < TdlgCustomSize::MinSize || s.Y < TdlgCustomSize::MinSize || s.X > TdlgCustomSize::MaxSize ||
      s.Y > TdlgCustomSize::MaxSize) {
    // A hand-edited entry: the page keeps the size it has.
    cmbSize->setCurrentIndex(FShownSize);
    throw Exception(
        QStringLiteral("The size \"%1\" has no width and height that can be used; choose another size.").arg(s.Name));
  }
  ImageWidth = s.X;
  ImageHeight = s.Y;
  FShownSize = Index;
}

// Takes the layout's Value, not its name, as the default page layout.
void TfrmLayoutOptions::LayoutChosen(int Index) {
  if (!modShared || Index < 0 || Index >= FLayoutNames.size()) return;
  PageLayout = modShared->GetLayouts(false).at(Index).Value;
}

// The custom-size dialog edits copies, so cancelling leaves the page untouched.
void TfrmLayoutOptions::Custom() {
  int w = ImageWidth, h = ImageHeight;
  if (!EditCustomSize(w, h, false)) return;
  ImageWidth = w;
  ImageHeight = h;
  const QString custom = QStringLiteral("Custom");
  int i = cmbSize->findText(custom);
  // An existing "Custom" item is reused only if it lies after the named sizes. A named size that
  // is itself called "Custom" is not reused. Example: with five named sizes the first call adds
  // "Custom" at index 5, and later calls find it at 5 and reuse it.
  if (i < 0 || i < FSizeNames.size()) {
    cmbSize->addItem(custom);
    i = cmbSize->count() - 1;
  }
  cmbSize->setCurrentIndex(i);
  FShownSize = i;
  SetChanged(true);
}

// Requires PrintPreview like LoadPage. When no radio is checked the layout type stays as it was.
// SaveDefaults runs last so that every setter above is saved.
void TfrmLayoutOptions::ApplyPage() {
  if (!PrintPreview) throw EAssertionFailed(QStringLiteral("PrintPreview not assigned"));
  TPrintPreview& doc = *PrintPreview;
  doc.SetDefaultThumbsAcross(sedtAcross->value());
  doc.SetDefaultThumbsDown(sedtDown->value());
  doc.SetDefaultImageWidth(ImageWidth);
  doc.SetDefaultImageHeight(ImageHeight);
  doc.SetDefaultPageLayout(PageLayout);
  for (int i = 0; i < rbLayoutType.size(); ++i)
    if (rbLayoutType[i]->isChecked()) doc.SetDefaultLayoutType(static_cast<TLayoutType>(i));
  doc.SaveDefaults();
}

// --- Printing -------------------------------------------------------------------

TfrmPrintOptions::TfrmPrintOptions(TOptionsTarget& ATarget, QWidget* Parent)
    : TfrmBaseOption(ATarget, QStringLiteral("Printing"), QStringLiteral("PRINT"), 51, Parent) {
  setObjectName(QStringLiteral("frmPrintOptions"));
  auto* perf = NewGroup(this, "gbxPerformance", QStringLiteral("Performance Settings"));
  cbxUseWinscale = NewCheck(perf, "cbxUseWinscale", QStringLiteral("Do scaling on printer"));
  // The slider runs from 1 to 8; ApplyPage clamps to the same range again.
  tbPrinterScaling = NewSlider(perf, "tbPrinterScaling", 1, 8);
  auto* pv = new QVBoxLayout(perf);
  pv->addWidget(cbxUseWinscale);
  pv->addWidget(new QLabel(QStringLiteral("Printer Pixel Size"), perf));
  pv->addWidget(SliderWithEnds(perf, tbPrinterScaling, QStringLiteral("(fastest)"), QStringLiteral("(looks best)")));

  auto* compat = NewGroup(this, "gbxCompatibility", QStringLiteral("Compatiblity Settings"));
  auto* note = new QLabel(QStringLiteral("Some printer drivers print pictures wrongly or not at all. "
                                         "If that happens, try these settings."),
                          compat);
  note->setWordWrap(true);
  cbxUseCanvasDraw = NewCheck(compat, "cbxUseCanvasDraw", QStringLiteral("Use Canvas Draw"));
  cbxUseDDB = NewCheck(compat, "cbxUseDDB", QStringLiteral("Use Device Dependent Bitmap "));
  auto* cv = new QVBoxLayout(compat);
  cv->addWidget(note);
  cv->addWidget(cbxUseCanvasDraw);
  cv->addWidget(cbxUseDDB);

  cbxPrintSeparatePages = NewCheck(this, "cbxPrintSeparatePages", QStringLiteral("Print pages separately"));
  btnDefaults = NewButton(this, "btnDefaults", QStringLiteral("Defaults"));
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(cbxPrintSeparatePages);
  bottom->addStretch(1);
  bottom->addWidget(btnDefaults);

  sedtLowResolutionWarning = new QSpinBox(this);
  sedtLowResolutionWarning->setObjectName(QStringLiteral("sedtLowResolutionWarning"));
  // 0 is shown as "Never" through the special value text; other values step by 10 up to 1200.
  sedtLowResolutionWarning->setRange(0, 1200);
  sedtLowResolutionWarning->setSingleStep(10);
  sedtLowResolutionWarning->setSuffix(QStringLiteral(" pixels per inch"));
  sedtLowResolutionWarning->setSpecialValueText(QStringLiteral("Never"));
  lblLowResolutionWarning = new QLabel(QStringLiteral("&Warn before printing pictures below"), this);
  lblLowResolutionWarning->setObjectName(QStringLiteral("lblLowResolutionWarning"));
  lblLowResolutionWarning->setBuddy(sedtLowResolutionWarning);
  auto* soft = new QHBoxLayout;
  soft->addWidget(lblLowResolutionWarning);
  soft->addWidget(sedtLowResolutionWarning);
  soft->addStretch(1);

  auto* v = new QVBoxLayout(this);
  v->addWidget(perf);
  v->addWidget(compat);
  v->addLayout(soft);
  v->addLayout(bottom);
  v->addStretch(1);
  connect(cbxUseCanvasDraw, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
  // Defaults clears only the two compatibility boxes and the separate-pages box; the scaling
  // controls and the warning threshold keep their values. The click itself marks the page changed
  // through WatchControls.
  connect(btnDefaults, &QPushButton::clicked, this, [this] {
    cbxUseCanvasDraw->setChecked(false);
    cbxUseDDB->setChecked(false);
    cbxPrintSeparatePages->setChecked(false);
  });
  WatchControls();
}

void TfrmPrintOptions::UpdateEnabled() {
  // Those two only concern the banded picture output.
  cbxUseDDB->setEnabled(!cbxUseCanvasDraw->isChecked());
  cbxUseWinscale->setEnabled(!cbxUseCanvasDraw->isChecked());
}

void TfrmPrintOptions::LoadPage() {
  cbxUseWinscale->setChecked(Target().UseWinscale());
  tbPrinterScaling->setValue(Target().PrinterScaling());
  cbxUseCanvasDraw->setChecked(Target().UseCanvasDraw());
  cbxUseDDB->setChecked(Target().UseDDB());
  cbxPrintSeparatePages->setChecked(Target().PrintSeparatePages());
  sedtLowResolutionWarning->setValue(Target().LowResolutionWarning());
  UpdateEnabled();
}

void TfrmPrintOptions::ApplyPage() {
  Target().SetUseWinscale(cbxUseWinscale->isChecked());
  Target().SetPrinterScaling(qBound(1, tbPrinterScaling->value(), 8));
  Target().SetUseCanvasDraw(cbxUseCanvasDraw->isChecked());
  Target().SetUseDDB(cbxUseDDB->isChecked());
  Target().SetPrintSeparatePages(cbxPrintSeparatePages->isChecked());
  Target().SetLowResolutionWarning(sedtLowResolutionWarning->value());
  // Saved once, after all six setters.
  Target().SavePrinterOutputSettings();
}

// --- Camera ---------------------------------------------------------------------

TfrmCameraOptions::TfrmCameraOptions(TOptionsTarget& ATarget, QWidget* Parent)
    : TfrmBaseOption(ATarget, QStringLiteral("Camera"), QStringLiteral("CAMERA"), 35, Parent) {
  setObjectName(QStringLiteral("frmCameraOptions"));
  auto* kind = NewGroup(this, "gbxCameraType", QStringLiteral("Camera"));
  rbCameraDrive = NewRadio(kind, "rbCameraDrive", QStringLiteral("My camera appears as a removable hard drive"));
  rbCameraTwain = NewRadio(kind, "rbCameraTwain", QStringLiteral("My camera is Twain compliant"));
  rbCameraNone = NewRadio(kind, "rbCameraNone", QStringLiteral("I do not have a digital camera"));
  lblUseTwain = new QLabel(QStringLiteral("Use Scanner/Twain options"), kind);
  lblUseTwain->setObjectName(QStringLiteral("lblUseTwain"));
  lblUseTwain->setIndent(24);
  auto* kv = new QVBoxLayout(kind);
  kv->addWidget(rbCameraDrive);
  kv->addWidget(rbCameraTwain);
  kv->addWidget(lblUseTwain);
  kv->addWidget(rbCameraNone);

  auto* files = NewGroup(this, "gbxCameraFiles", QStringLiteral("Camera Folder"));
  edtCameraSource = NewEdit(files, "edtCameraSource");
  btnBrowseSource = NewBrowse(files, "btnBrowseSource");
  cbxCopyCameraFiles = NewCheck(files, "cbxCopyCameraFiles", QStringLiteral("Copy camera files to temp folder"));
  edtTempFolder = NewEdit(files, "edtTempFolder");
  btnBrowseTemp = NewBrowse(files, "btnBrowseTemp");
  cbxDeleteTempFiles = NewCheck(files, "cbxDeleteTempFiles", QStringLiteral("Delete temp files when exiting"));
  auto* fv = new QVBoxLayout(files);
  fv->addWidget(new QLabel(QStringLiteral("Source folder"), files));
  fv->addWidget(FolderRow(files, edtCameraSource, btnBrowseSource, QStringLiteral("Locate Camera Source Folder")));
  fv->addWidget(cbxCopyCameraFiles);
  fv->addWidget(new QLabel(QStringLiteral("Temp folder"), files));
  fv->addWidget(FolderRow(files, edtTempFolder, btnBrowseTemp, QStringLiteral("Locate Temp Folder")));
  fv->addWidget(cbxDeleteTempFiles);

  auto* v = new QVBoxLayout(this);
  v->addWidget(kind);
  v->addWidget(files);
  v->addStretch(1);
  // toggled fires for the button being unchecked as well as the one being checked, so the enabled
  // state follows every change.
  for (QAbstractButton* b : {static_cast<QAbstractButton*>(rbCameraDrive), static_cast<QAbstractButton*>(rbCameraTwain),
                             static_cast<QAbstractButton*>(rbCameraNone), static_cast<QAbstractButton*>(cbxCopyCameraFiles)})
    connect(b, &QAbstractButton::toggled, this, [this] { UpdateEnabled(); });
  WatchControls();
}

// The folder controls work only for a camera shown as a drive, and the temp folder only when
// copying is on as well. Example: choosing Twain disables every folder control and shows the Twain
// hint.
void TfrmCameraOptions::UpdateEnabled() {
  const bool drive = rbCameraDrive->isChecked();
  const bool copy = drive && cbxCopyCameraFiles->isChecked();
  edtCameraSource->setEnabled(drive);
  btnBrowseSource->setEnabled(drive);
  cbxCopyCameraFiles->setEnabled(drive);
  cbxDeleteTempFiles->setEnabled(drive);
  edtTempFolder->setEnabled(copy);
  btnBrowseTemp->setEnabled(copy);
  lblUseTwain->setVisible(rbCameraTwain->isChecked());
}

void TfrmCameraOptions::LoadPage() {
  TCameraSettings& c = Target().CameraSettings();
  if (c.CameraType() == ctTwainCamera) rbCameraTwain->setChecked(true);
  else if (c.CameraType() == ctCameraFolder) rbCameraDrive->setChecked(true);
  else rbCameraNone->setChecked(true);
  edtCameraSource->setText(c.CameraSource());
  cbxCopyCameraFiles->setChecked(c.CopyCameraFilesToTempDir());
  // Keeps the folder as loaded so that ApplyPage can tell whether the user changed it.
  FLoadedTemp = c.GetTempCameraFolder();
  edtTempFolder->setText(FLoadedTemp);
  cbxDeleteTempFiles->setChecked(c.DeleteTempCameraFiles());
  UpdateEnabled();
}

void TfrmCameraOptions::ApplyPage() {
  TCameraSettings& c = Target().CameraSettings();
  // When no radio is checked the camera type becomes ctNoCamera.
  c.SetCameraType(rbCameraDrive->isChecked() ? ctCameraFolder : rbCameraTwain->isChecked() ? ctTwainCamera : ctNoCamera);
  c.SetCameraSource(edtCameraSource->text());
  // The folder shown is the effective one: only a folder the user typed or
  // chose becomes the setting.
  if (edtTempFolder->text() != FLoadedTemp) c.SetTempCameraFolder(edtTempFolder->text());
  c.SetCopyCameraFilesToTempDir(cbxCopyCameraFiles->isChecked());
  c.SetDeleteTempCameraFiles(cbxDeleteTempFiles->isChecked());
}

// --- Scanner/Twain --------------------------------------------------------------

TfrmTwainOptions::TfrmTwainOptions(TOptionsTarget& ATarget, QWidget* Parent)
    : TfrmBaseOption(ATarget, QStringLiteral("Scanner/Twain"), QStringLiteral("TWAIN"), 36, Parent) {
  setObjectName(QStringLiteral("frmTwainOptions"));
  auto* source = NewGroup(this, "gbxTwainSource", QStringLiteral("Twain Source"));
  rbDefaultSource = NewRadio(source, "rbDefaultSource", QStringLiteral("Use default Twain source"));
  rbPromptSource = NewRadio(source, "rbPromptSource", QStringLiteral("Prompt for Source"));
  rbNoSource = NewRadio(source, "rbNoSource", QStringLiteral("No Twain Source"));
  auto* sv = new QVBoxLayout(source);
  sv->addWidget(rbDefaultSource);
  sv->addWidget(rbPromptSource);
  sv->addWidget(rbNoSource);

  auto* files = NewGroup(this, "gbxFileSettings", QStringLiteral("File Settings"));
  cbxCopyTwainFiles = NewCheck(files, "cbxCopyTwainFiles", QStringLiteral("Copy Twain files to temp folder"));
  edtTwainFolder = NewEdit(files, "edtTwainFolder");
  btnBrowseTwain = NewBrowse(files, "btnBrowseTwain");
  cbxDeleteTwainFiles = NewCheck(files, "cbxDeleteTwainFiles", QStringLiteral("Delete temp files when exiting"));
  auto* fv = new QVBoxLayout(files);
  fv->addWidget(cbxCopyTwainFiles);
  fv->addWidget(new QLabel(QStringLiteral("Temp folder"), files));
  fv->addWidget(FolderRow(files, edtTwainFolder, btnBrowseTwain, QStringLiteral("Locate temp folder")));
  fv->addWidget(cbxDeleteTwainFiles);

  auto* v = new QVBoxLayout(this);
  v->addWidget(source);
  v->addWidget(files);
  v->addStretch(1);
  connect(cbxCopyTwainFiles, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
  WatchControls();
}

void TfrmTwainOptions::UpdateEnabled() {
  edtTwainFolder->setEnabled(cbxCopyTwainFiles->isChecked());
  btnBrowseTwain->setEnabled(cbxCopyTwainFiles->isChecked());
}

void TfrmTwainOptions::LoadPage() {
  TCameraSettings& c = Target().CameraSettings();
  // HasTwain is checked first, so "No Twain Source" wins over the default-source flag.
  if (!c.HasTwain()) rbNoSource->setChecked(true);
  else if (c.DefaultTWAINsource()) rbDefaultSource->setChecked(true);
  else rbPromptSource->setChecked(true);
  cbxCopyTwainFiles->setChecked(c.CopyTWAINFilesToTempDir());
  FLoadedTemp = c.GetTempTwainFolder();
  edtTwainFolder->setText(FLoadedTemp);
  cbxDeleteTwainFiles->setChecked(c.DeleteTempTWAINFiles());
  UpdateEnabled();
}

// "Prompt for Source" is stored as a false default-source flag. "No Twain Source" also stores
// false and then clears HasTwain.
void TfrmTwainOptions::ApplyPage() {
  TCameraSettings& c = Target().CameraSettings();
  c.SetDefaultTWAINsource(rbDefaultSource->isChecked());
  c.SetCopyTWAINFilesToTempDir(cbxCopyTwainFiles->isChecked());
  c.SetDeleteTempTWAINFiles(cbxDeleteTwainFiles->isChecked());
  if (edtTwainFolder->text() != FLoadedTemp) c.SetTempTwainFolder(edtTwainFolder->text());
  c.SetHasTwain(!rbNoSource->isChecked());
}

// --- User Defined ---------------------------------------------------------------

TfrmUserDefined::TfrmUserDefined(TOptionsTarget& ATarget, QWidget* Parent)
    : TfrmBaseOption(ATarget, QStringLiteral("User Defined"), QStringLiteral("SIZES"), 10, Parent) {
  setObjectName(QStringLiteral("frmUserDefined"));
  auto* layouts = NewGroup(this, "gbxCustomLayouts", QStringLiteral("Custom Layouts"));
  fmeLayouts = new TfmeUserDefined(layouts);
  fmeLayouts->setObjectName(QStringLiteral("fmeLayouts"));
  auto* lv = new QVBoxLayout(layouts);
  lv->addWidget(new QLabel(QStringLiteral("Layouts that you have created:"), layouts));
  lv->addWidget(fmeLayouts);
  auto* sizes = NewGroup(this, "gbxCustomSizes", QStringLiteral("Custom Sizes"));
  fmeSizes = new TfmeUserDefined(sizes);
  fmeSizes->setObjectName(QStringLiteral("fmeSizes"));
  auto* zv = new QVBoxLayout(sizes);
  zv->addWidget(new QLabel(QStringLiteral("Sizes that you have created:"), sizes));
  zv->addWidget(fmeSizes);
  auto* v = new QVBoxLayout(this);
  v->addWidget(layouts);
  v->addWidget(sizes);
  // Both frames share this page's help context and send help requests to the target.
  for (TfmeUserDefined* f : {fmeLayouts, fmeSizes}) {
    f->HelpContext = HelpContext();
    f->OnHelp = [this](int Topic) { Target().ShowHelp(Topic); };
  }
  WatchControls();
}

void TfrmUserDefined::LoadPage() {
  // Both lists show keys, so both allow Rename.
  fmeLayouts->Load(QStringLiteral("LayoutsUser"), true);
  fmeSizes->Load(QStringLiteral("Sizes-User"), true);
}

// Only an edited frame is saved. After saving, the shared list is requested again with true and
// its menu rebuilt. Keys lost by either frame are raised together, but only after both frames have
// been handled.
void TfrmUserDefined::ApplyPage() {
  QStringList lost;
  if (fmeLayouts->Changed()) {
    lost << fmeLayouts->Save();
    if (modShared) modShared->GetLayouts(true);
    Target().BuildLayoutMenu();
  }
  if (fmeSizes->Changed()) {
    lost << fmeSizes->Save();
    if (modShared) modShared->GetSizes(true);
    Target().BuildSizeMenus();
  }
  TfmeUserDefined::RaiseNotWritten(lost);
}

// --- Miscellaneous ---------------------------------------------------------------

TfrmMiscOptions::TfrmMiscOptions(TOptionsTarget& ATarget, QWidget* Parent)
    : TfrmBaseOption(ATarget, QStringLiteral("Miscellaneous"), QStringLiteral("FAVORITES"), 38, Parent) {
  setObjectName(QStringLiteral("frmMiscOptions"));
  auto* favs = NewGroup(this, "gbxFavorites", QStringLiteral("Favorite Folders"));
  fmeFavorites = new TfmeUserDefined(favs);
  fmeFavorites->setObjectName(QStringLiteral("fmeFavorites"));
  fmeFavorites->HelpContext = HelpContext();
  fmeFavorites->OnHelp = [this](int Topic) { Target().ShowHelp(Topic); };
  auto* fv = new QVBoxLayout(favs);
  fv->addWidget(new QLabel(QStringLiteral("Favorite Folders that you have created:"), favs));
  fv->addWidget(fmeFavorites);
  auto* images = NewGroup(this, "gbxImageDefaults", QStringLiteral("Image Defaults"));
  cbxAutoRotate = NewCheck(images, "cbxAutoRotate", QStringLiteral("Rotate Images for best fit."));
  cbxLockWindows = NewCheck(images, "cbxLockWindows", QStringLiteral("Freeze windows during folder add."));
  cbxForceRepaint = NewCheck(images, "cbxForceRepaint", QStringLiteral("Force Repaint (removes misplaced images)"));
  auto* iv = new QVBoxLayout(images);
  iv->addWidget(cbxAutoRotate);
  iv->addWidget(cbxLockWindows);
  iv->addWidget(cbxForceRepaint);
  auto* v = new QVBoxLayout(this);
  v->addWidget(favs, 1);
  v->addWidget(images);
  WatchControls();
}

void TfrmMiscOptions::LoadPage() {
  // Favorites are listed by value, so Rename stays disabled for them.
  fmeFavorites->Load(QStringLiteral("MRU Favorites"), false);
  cbxAutoRotate->setChecked(Target().AutoRotateImages());
  cbxLockWindows->setChecked(Target().LockWindowsDuringBulkAdd());
  cbxForceRepaint->setChecked(Target().ForceRepaintAfterAdd());
}

void TfrmMiscOptions::ApplyPage() {
  QStringList lost;
  if (fmeFavorites->Changed()) {
    // The favorites are reloaded only after an edit is saved. Lost keys are raised after the three
    // image settings have been written.
    lost = fmeFavorites->Save();
    Target().ReloadFavorites();
  }
  Target().SetAutoRotateImages(cbxAutoRotate->isChecked());
  Target().SetLockWindowsDuringBulkAdd(cbxLockWindows->isChecked());
  Target().SetForceRepaintAfterAdd(cbxForceRepaint->isChecked());
  TfmeUserDefined::RaiseNotWritten(lost);
}

// --- Advanced ---------------------------------------------------------------------

TfrmAdvancedOptions::TfrmAdvancedOptions(TOptionsTarget& ATarget, QWidget* Parent)
    : TfrmBaseOption(ATarget, QStringLiteral("Advanced"), QStringLiteral("MEMORY"), 37, Parent) {
  setObjectName(QStringLiteral("frmAdvancedOptions"));
  auto* grid = NewGroup(this, "gbxBrowserThumbGrid", QStringLiteral("Browser Thumb Grid"));
  tbMaxFileSize = NewSlider(grid, "tbMaxFileSize", 1, 10);
  const QString hint = QStringLiteral(
      "The maximum size image that will be displayed in the browser.|This is the maximum size image that will be "
      "displayed in the browser.  Images of greater size will be represented by a \"?\" icon.");
  // The text before '|' becomes the tooltip and the text after it the status tip.
  tbMaxFileSize->setToolTip(hint.section(QLatin1Char('|'), 0, 0));
  tbMaxFileSize->setStatusTip(hint.section(QLatin1Char('|'), 1));
  auto* gv = new QVBoxLayout(grid);
  gv->addWidget(new QLabel(QStringLiteral("Maximum File Size"), grid));
  gv->addWidget(SliderWithEnds(grid, tbMaxFileSize, QStringLiteral("5 meg"), QStringLiteral("50 meg")));

  auto* memory = NewGroup(this, "gbxMemory", QStringLiteral("Memory"));
  // Positions 0 to 4 stand for display sizes 128 to 2048, doubling at each step.
  tbDisplayImageSize = NewSlider(memory, "tbDisplayImageSize", 0, 4);
  auto* mv = new QVBoxLayout(memory);
  mv->addWidget(new QLabel(QStringLiteral("Display Image Size"), memory));
  mv->addWidget(SliderWithEnds(memory, tbDisplayImageSize, QStringLiteral("128"), QStringLiteral("2048")));
  mv->addWidget(new QLabel(QStringLiteral("(Does not affect printing)"), memory));

  auto* caching = NewGroup(this, "rgImageCaching", QStringLiteral("Image Caching"));
  auto* cv = new QVBoxLayout(caching);
  const char* names[] = {"rbCacheNone", "rbCacheCompressed", "rbCacheUncompressed"};
  const QString captions[] = {QStringLiteral("Retrieve image from disk as needed (slowest)"),
                              QStringLiteral("Cache compressed image in memory "),
                              QStringLiteral("Cache uncompressed image (most memory)")};
  for (int i = 0; i < 3; ++i) {
    rbImageCaching << NewRadio(caching, names[i], captions[i]);
    cv->addWidget(rbImageCaching.last());
  }
  auto* v = new QVBoxLayout(this);
  v->addWidget(grid);
  v->addWidget(memory);
  v->addWidget(caching);
  v->addStretch(1);
  WatchControls();
}

// Counts the halvings needed to reach 128 or less. Examples: 1024 goes 512, 256, 128 and gives 3.
// 300 goes 150, 75 and gives 2. 100 gives 0. Anything from 2048 up gives 4.
int TfrmAdvancedOptions::DisplaySizePosition(int CachedBitmapSize) {
  if (CachedBitmapSize >= 2048) return 4;
  int n = 0;
  for (int s = CachedBitmapSize; s > 128; s /= 2) ++n;
  return n;
}

// Inverse of DisplaySizePosition for the slider range: 0 gives 128, 3 gives 1024, 4 gives 2048.
int TfrmAdvancedOptions::DisplaySizeOfPosition(int Position) { return Trunc(128 * std::pow(2.0, Position)); }

void TfrmAdvancedOptions::LoadPage() {
  const qint64 max = Target().BrowserMaxFileSize();
  // Integer division then clamping to 1..10. Examples: 23,000,000 gives 4, 0 gives 1, and
  // 80,000,000 gives 16, clamped to 10.
  tbMaxFileSize->setValue(static_cast<int>(qBound<qint64>(qint64(1), max / kMegs5, qint64(10))));
  if (PrintPreview) {
    tbDisplayImageSize->setValue(DisplaySizePosition(PrintPreview->CachedBitmapSize()));
    const int cache = static_cast<int>(PrintPreview->KeepBitmapsInMemory());
    // The cache mode's numeric value indexes the radios, so their order must follow TBitmapCache.
    if (cache >= 0 && cache < rbImageCaching.size()) rbImageCaching[cache]->setChecked(true);
  }
}

void TfrmAdvancedOptions::ApplyPage() {
  if (PrintPreview) {
    for (int i = 0; i < rbImageCaching.size(); ++i)
      if (rbImageCaching[i]->isChecked()) PrintPreview->SetKeepBitmapsInMemory(static_cast<TBitmapCache>(i));
    PrintPreview->SetCachedBitmapSize(DisplaySizeOfPosition(tbDisplayImageSize->value()));
  }
  Target().SetBrowserMaxFileSize(tbMaxFileSize->value() * kMegs5);
  // Saved after both print-preview setters; without a print preview only the browser limit is
  // applied.
  if (PrintPreview) PrintPreview->SaveDefaults();
}

// --- The dialog -------------------------------------------------------------------

TdlgOptions::TdlgOptions(TOptionsTarget& ATarget, QWidget* Parent) : QDialog(Parent), FTarget(ATarget) {
  setObjectName(QStringLiteral("dlgOptions"));
  setWindowTitle(QStringLiteral("Options"));
  pcOptions = new TSideTabWidget(this);
  pcOptions->setObjectName(QStringLiteral("pcOptions"));
  pcOptions->setTabPosition(QTabWidget::West);
  pcOptions->setDocumentMode(false);
  btnOK = NewButton(this, "btnOK", QStringLiteral("OK"));
  btnOK->setDefault(true);
  btnCancel = NewButton(this, "btnCancel", QStringLiteral("Cancel"));
  btnHelp = NewButton(this, "btnHelp", QStringLiteral("&Help"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnHelp);
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* v = new QVBoxLayout(this);
  v->addWidget(pcOptions, 1);
  v->addLayout(buttons);
  // OK and Cancel only close the dialog; ShowOptions applies or cancels the pages after the modal
  // loop returns.
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnHelp, &QPushButton::clicked, this, [this] { Help(); });
  resize(640, 480);
}

// Adding the page as a tab makes the tab widget its Qt parent. PrintPreview must be set before
// LoadPage, which the layout page needs. SetChanged(false) comes after loading because setting
// watched controls there fires toggled and valueChanged.
void TdlgOptions::AddPage(TfrmBaseOption* Page) {
  Page->TabSheet = Page;
  pcOptions->addTab(Page, Page->Caption());
  Page->PrintPreview = FTarget.PrintPreview();
  Page->LoadPage();
  Page->SetChanged(false);
  FPages << Page;
}

// Matches a case-insensitive substring of the comma-framed keyword list, and the first page in
// insertion order wins. "print" finds ",PRINT,", and "INTER" also matches ",USER,INTERFACE,". An
// empty keyword or no match returns false and leaves the current tab.
bool TdlgOptions::SelectPage(const QString& Keyword) {
  const QString key = Keyword.toUpper();
  if (key.isEmpty()) return false;
  for (TfrmBaseOption* p : FPages) {
    if ((QLatin1Char(',') + p->Keywords().toUpper() + QLatin1Char(',')).contains(key)) {
      pcOptions->setCurrentWidget(p);
      return true;
    }
  }
  return false;
}

// Null when the current tab is not an option page.
TfrmBaseOption* TdlgOptions::CurrentPage() const { return qobject_cast<TfrmBaseOption*>(pcOptions->currentWidget()); }

void TdlgOptions::Help() {
  const TfrmBaseOption* page = CurrentPage();
  // A page with no positive help context falls back to the dialog's own topic.
  FTarget.ShowHelp(page && page->HelpContext() > 0 ? page->HelpContext() : kDialogHelp);
}

// The order of AddPage calls is the tab order. Without a keyword, or when it matches nothing, the
// first page stays current, and being shown marks it changed.
void ShowOptions(TOptionsTarget& Target, const QString& PageKeyword) {
  TdlgOptions dialog(Target);
  dialog.AddPage(new TfrmUserInterface(Target));
  dialog.AddPage(new TfrmLayoutOptions(Target));
  dialog.AddPage(new TfrmPrintOptions(Target));
  dialog.AddPage(new TfrmCameraOptions(Target));
  dialog.AddPage(new TfrmTwainOptions(Target));
  dialog.AddPage(new TfrmUserDefined(Target));
  dialog.AddPage(new TfrmMiscOptions(Target));
  dialog.AddPage(new TfrmAdvancedOptions(Target));
  if (!PageKeyword.isEmpty()) dialog.SelectPage(PageKeyword);
  const int result = Dialogs::ShowModal(dialog, QStringLiteral("Options"));
  // Each page on its own: one that fails keeps none of the others from
  // being applied, and the user hears which did not take.
  QStringList failed;
  // Every page is visited whatever the result: OK applies the changed pages, and any other result
  // lets changed pages cancel.
  for (TfrmBaseOption* p : dialog.Pages()) {
    try {
      if (result == mrOk) p->ApplyIfChanged();
      else p->CancelIfChanged();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {  // our Exception's what() is its message
      failed << QStringLiteral("Not all settings of \"%1\" could be applied: %2")
                    .arg(p->Caption(), QString::fromUtf8(e.what()));
    }
  }
  if (!failed.isEmpty()) Dialogs::MessageDlg(failed.join(QLatin1Char('\n')), mtError, mbOK);
}
