/*
 * Implements the paged wizard component, a process-wide registry of wizard classes and the modal
 * dialog that runs a wizard. Each page setter emits Changed only when the value really changes,
 * and TKWizard answers every Changed by recomputing its buttons and header in UpdateControls. A
 * button press runs CanPress, then MayLeave (the page's OnNext or OnBack), then NextPage or
 * PriorPage, then SetActivePage, which raises OnEnter. The registry keeps sorted class entries
 * plus one text line per wizard, from which descriptions and settings are cut. RunWizard passes
 * the settings to the class-level Execute, which builds a TwizBase, shows it modally and answers
 * whether it ended with Finish.
 */
#include "components/BaseWizard.h"

#include "platform/Application.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

// ---------------------------------------------------------------------------
// TKWizardPage
// ---------------------------------------------------------------------------

TKWizardPage::TKWizardPage(QWidget* AParent) : QWidget(AParent) {}

// The early return keeps an unchanged value from emitting Changed, which would make the wizard
// refresh all its controls for nothing. The other setters below follow the same rule.
void TKWizardPage::SetTitle(const QString& Value) {
  if (FTitle == Value) return;
  FTitle = Value;
  Q_EMIT Changed();
}

void TKWizardPage::SetSubtitle(const QString& Value) {
  if (FSubtitle == Value) return;
  FSubtitle = Value;
  Q_EMIT Changed();
}

void TKWizardPage::SetPageEnabled(bool Value) {
  if (FPageEnabled == Value) return;
  FPageEnabled = Value;
  Q_EMIT Changed();
}

void TKWizardPage::SetVisibleButtons(TWizardButtons Value) {
  if (FVisibleButtons == Value) return;
  FVisibleButtons = Value;
  Q_EMIT Changed();
}

void TKWizardPage::SetEnabledButtons(TWizardButtons Value) {
  if (FEnabledButtons == Value) return;
  FEnabledButtons = Value;
  Q_EMIT Changed();
}

void TKWizardPage::SetHelpContext(int Value) {
  if (FHelpContext == Value) return;
  FHelpContext = Value;
  Q_EMIT Changed();
}

// Only the target is stored here. NextPage checks it each time it is used: it must be enabled,
// belong to the wizard and differ from this page.
void TKWizardPage::SetNextPageOverride(TKWizardPage* Value) {
  if (FNextPageOverride == Value) return;
  FNextPageOverride = Value;
  Q_EMIT Changed();
}

// ---------------------------------------------------------------------------
// TKWizard
// ---------------------------------------------------------------------------

namespace {

// Auto-default is off so that Enter only presses the button UpdateControls marks as default, not
// whichever button has the focus.
QPushButton* MakeButton(QWidget* Parent, const char* Name, const QString& Caption) {
  auto* b = new QPushButton(Caption, Parent);
  b->setObjectName(QLatin1String(Name));
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// Stacks the header, a line, the pages, a line and the button row. The stretch factor of 1 on the
// pages gives them all the spare height.
TKWizard::TKWizard(QWidget* AParent) : QWidget(AParent) {
  setObjectName(QStringLiteral("KWizard"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // Header: the active page's title in bold over its subtitle, on the
  // colour of text fields, as wizards show it.
  auto* header = new QFrame(this);
  header->setObjectName(QStringLiteral("pnlHeader"));
  header->setAutoFillBackground(true);
  header->setBackgroundRole(QPalette::Base);
  auto* headerLayout = new QVBoxLayout(header);
  headerLayout->setContentsMargins(16, 10, 16, 10);
  headerLayout->setSpacing(4);
  lblTitle = new QLabel(header);
  lblTitle->setObjectName(QStringLiteral("lblTitle"));
  QFont bold = lblTitle->font();
  bold.setBold(true);
  lblTitle->setFont(bold);
  lblSubtitle = new QLabel(header);
  lblSubtitle->setObjectName(QStringLiteral("lblSubtitle"));
  lblSubtitle->setWordWrap(true);
  lblSubtitle->setContentsMargins(12, 0, 0, 0);
  headerLayout->addWidget(lblTitle);
  headerLayout->addWidget(lblSubtitle);
  layout->addWidget(header);

  auto* topLine = new QFrame(this);
  topLine->setFrameShape(QFrame::HLine);
  topLine->setFrameShadow(QFrame::Sunken);
  layout->addWidget(topLine);

  stkPages = new QStackedWidget(this);
  stkPages->setObjectName(QStringLiteral("stkPages"));
  stkPages->setContentsMargins(16, 12, 16, 12);
  layout->addWidget(stkPages, 1);

  auto* bottomLine = new QFrame(this);
  bottomLine->setFrameShape(QFrame::HLine);
  bottomLine->setFrameShadow(QFrame::Sunken);
  layout->addWidget(bottomLine);

  auto* row = new QHBoxLayout();
  row->setContentsMargins(10, 8, 10, 10);
  btnHelp = MakeButton(this, "btnHelp", QStringLiteral("&Help"));
  btnStart = MakeButton(this, "btnStart", QStringLiteral("To &Start Page"));
  btnLast = MakeButton(this, "btnLast", QStringLiteral("To &Last Page"));
  btnBack = MakeButton(this, "btnBack", QStringLiteral("< &Back"));
  btnNext = MakeButton(this, "btnNext", QStringLiteral("&Next >"));
  btnFinish = MakeButton(this, "btnFinish", QStringLiteral("&Finish"));
  btnCancel = MakeButton(this, "btnCancel", QStringLiteral("Cancel"));
  row->addWidget(btnHelp);
  // The stretch keeps Help at the left and pushes the navigation buttons and Cancel to the right.
  row->addStretch(1);
  row->addWidget(btnStart);
  row->addWidget(btnBack);
  row->addWidget(btnNext);
  row->addWidget(btnLast);
  row->addWidget(btnFinish);
  row->addSpacing(8);
  row->addWidget(btnCancel);
  layout->addLayout(row);

  connect(btnStart, &QPushButton::clicked, this, [this] { GoToStart(); });
  connect(btnLast, &QPushButton::clicked, this, [this] { GoToLast(); });
  connect(btnBack, &QPushButton::clicked, this, [this] { Back(); });
  connect(btnNext, &QPushButton::clicked, this, [this] { Next(); });
  connect(btnFinish, &QPushButton::clicked, this, [this] { Finish(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { Cancel(); });
  connect(btnHelp, &QPushButton::clicked, this, [this] { Help(); });
  // With no active page, CanPress answers true only for Cancel, so at this point Cancel is the
  // only enabled button.
  UpdateControls();
}

TKWizard::~TKWizard() {
  // The pages are freed after this object's members: they must not call
  // back into it.
  for (TKWizardPage* page : FPages) disconnect(page, nullptr, this, nullptr);
}

TKWizardPage* TKWizard::AddPage(TKWizardPage* APage) {
  if (!APage) throw EWizardError(QStringLiteral("APage must be defined"));
  // Adding the same page twice returns it without new connections. Otherwise each Changed would
  // refresh twice and the destroyed handler would run twice.
  if (FPages.contains(APage)) return APage;
  stkPages->addWidget(APage);
  FPages.append(APage);
  connect(APage, &TKWizardPage::Changed, this, [this] { UpdateControls(); });
  // A page freed by its owner leaves the list.
  connect(APage, &QObject::destroyed, this, [this, APage] {
    FPages.removeAll(APage);
    if (FActivePage == APage) FActivePage = nullptr;
    UpdateControls();
  });
  // Adding a page does not activate it. The first activation comes from Restart or from the first
  // show.
  UpdateControls();
  return APage;
}

TKWizardPage* TKWizard::AddPage(const QString& AName, const QString& ATitle, const QString& ASubtitle) {
  auto* page = new TKWizardPage(this);
  page->setObjectName(AName);
  page->SetTitle(ATitle);
  page->SetSubtitle(ASubtitle);
  return AddPage(page);
}

// Example: for pages A, B, C, MovePage(C, 0) gives C, A, B. An AIndex of 10 clamps to 2 and a
// negative one clamps to 0. The stack is rebuilt at the same index so that stack order matches
// FPages.
void TKWizard::MovePage(TKWizardPage* APage, int AIndex) {
  const qsizetype from = FPages.indexOf(APage);
  if (from < 0) throw EWizardError(QStringLiteral("APage is not a page of the wizard"));
  const qsizetype to = std::clamp<qsizetype>(AIndex, 0, FPages.size() - 1);
  FPages.move(from, to);
  // The stack in the same order, so that the pages are where they are listed.
  stkPages->removeWidget(APage);
  stkPages->insertWidget(static_cast<int>(to), APage);
  // Taking the page out of the stack can change the stack's current widget, so the active page is
  // shown again.
  if (FActivePage) stkPages->setCurrentWidget(FActivePage);
  UpdateControls();
}

// Null or foreign pages are ignored. A disabled page can still be activated. Controls are
// refreshed before OnEnter, so the handler sees the new header, and again afterwards, because the
// handler may change buttons or pages.
void TKWizard::SetActivePage(TKWizardPage* APage) {
  if (!APage || !FPages.contains(APage)) return;
  FActivePage = APage;
  stkPages->setCurrentWidget(APage);
  UpdateControls();
  if (APage->OnEnter) CallGuarded([&] { APage->OnEnter(APage); });
  UpdateControls();
}

// When no page is enabled, the current active page stays as it is.
void TKWizard::Restart() {
  for (TKWizardPage* page : FPages)
    if (page->PageEnabled()) {
      SetActivePage(page);
      return;
    }
}

// An unknown or null APage gives indexOf -1, so i starts at 0 and the i > 0 test ends the scan at
// once: only a valid override can answer then. Example: with A enabled, B disabled and C enabled,
// NextPage(A) is C.
TKWizardPage* TKWizard::NextPage(TKWizardPage* APage) const {
  if (TKWizardPage* target = APage ? APage->NextPageOverride() : nullptr;
      target && target != APage && target->PageEnabled() && FPages.contains(target))
    return target;
  for (qsizetype i = FPages.indexOf(APage) + 1; i > 0 && i < FPages.size(); ++i)
    if (FPages[i]->PageEnabled()) return FPages[i];
  return nullptr;
}

// Ignores NextPageOverride. An unknown page gives i = -2, so the answer is nullptr.
TKWizardPage* TKWizard::PriorPage(TKWizardPage* APage) const {
  for (qsizetype i = FPages.indexOf(APage) - 1; i >= 0; --i)
    if (FPages[i]->PageEnabled()) return FPages[i];
  return nullptr;
}

// Both masks must hold the button before the page order is consulted. Next and Last both use
// NextPage, so an override makes them pressable even on the last page. The final return covers
// values outside the enumeration.
bool TKWizard::CanPress(TWizardButton AButton) const {
  const TKWizardPage* page = FActivePage;
  if (!page) return AButton == wbCancel;
  if (!page->VisibleButtons().testFlag(AButton) || !page->EnabledButtons().testFlag(AButton)) return false;
  switch (AButton) {
    case wbStart:
    case wbBack:
      return PriorPage(FActivePage) != nullptr;
    case wbNext:
    case wbLast:
      return NextPage(FActivePage) != nullptr;
    case wbHelp:
      return page->HelpContext() > 0;
    case wbFinish:
    case wbCancel:
      return true;
  }
  return false;
}

// Only reached after CanPress succeeded, so FActivePage is not null here. When the handler itself
// activated another page, the answer is false, so the caller does not move a second time.
bool TKWizard::MayLeave(bool Forward) {
  TKWizardPage* page = FActivePage;
  const TWizardMoveEvent& event = Forward ? page->OnNext : page->OnBack;
  if (!event) return true;
  bool allow = true;
  // An error in the handler is shown and keeps the wizard where it is.
  if (!CallGuarded([&] { event(page, allow); })) return false;
  return allow && FActivePage == page;
}

// The target is chosen after OnNext ran, so pages the handler enabled or disabled already count.
void TKWizard::Next() {
  if (!CanPress(wbNext) || !MayLeave(true)) return;
  if (TKWizardPage* target = NextPage(FActivePage)) SetActivePage(target);
}

void TKWizard::Back() {
  if (!CanPress(wbBack) || !MayLeave(false)) return;
  if (TKWizardPage* target = PriorPage(FActivePage)) SetActivePage(target);
}

// Asks OnBack, since this jump moves backwards. When the first enabled page is already active,
// nothing happens and OnEnter is not raised again.
void TKWizard::GoToStart() {
  if (!CanPress(wbStart) || !MayLeave(false)) return;
  for (TKWizardPage* page : FPages)
    if (page->PageEnabled()) {
      if (page != FActivePage) SetActivePage(page);
      return;
    }
}

// Goes to the last enabled page by list order and ignores any NextPageOverride.
void TKWizard::GoToLast() {
  if (!CanPress(wbLast) || !MayLeave(true)) return;
  for (qsizetype i = FPages.size() - 1; i >= 0; --i)
    if (FPages[i]->PageEnabled()) {
      if (FPages[i] != FActivePage) SetActivePage(FPages[i]);
      return;
    }
}

void TKWizard::Finish() {
  if (CanPress(wbFinish) && OnFinish) OnFinish(this);
}

void TKWizard::Cancel() {
  if (CanPress(wbCancel) && OnCancel) OnCancel(this);
}

// The active page is the Sender, so the handler can read its help topic.
void TKWizard::Help() {
  if (CanPress(wbHelp) && OnHelp) OnHelp(FActivePage);
}

QPushButton* TKWizard::ButtonOf(TWizardButton AButton) const {
  switch (AButton) {
    case wbStart:
      return btnStart;
    case wbLast:
      return btnLast;
    case wbBack:
      return btnBack;
    case wbNext:
      return btnNext;
    case wbFinish:
      return btnFinish;
    case wbCancel:
      return btnCancel;
    case wbHelp:
      return btnHelp;
  }
  return nullptr;
}

// Without a page, the visible set is the page default. Enabled state comes from CanPress, which
// already requires the button to be visible.
void TKWizard::UpdateControls() {
  const TWizardButtons visible =
      FActivePage ? FActivePage->VisibleButtons() : TWizardButtons(wbBack | wbNext | wbCancel | wbHelp);
  for (TWizardButton b : {wbStart, wbLast, wbBack, wbNext, wbFinish, wbCancel, wbHelp}) {
    QPushButton* button = ButtonOf(b);
    button->setVisible(visible.testFlag(b));
    button->setEnabled(CanPress(b));
  }
  // Enter presses Next while there is somewhere to go, else Finish.
  const bool nextIsDefault = CanPress(wbNext);
  // Exactly one of Next and Finish can be default, and neither is when both are unpressable.
  btnNext->setDefault(nextIsDefault);
  btnFinish->setDefault(!nextIsDefault && CanPress(wbFinish));
  lblTitle->setText(FActivePage ? FActivePage->Title() : QString());
  lblSubtitle->setText(FActivePage ? FActivePage->Subtitle() : QString());
  // An empty subtitle is hidden so the header does not keep an empty row.
  lblSubtitle->setVisible(!lblSubtitle->text().isEmpty());
}

void TKWizard::showEvent(QShowEvent* Event) {
  QWidget::showEvent(Event);
  // The first show activates the first enabled page. After Execute's Restart this does nothing.
  if (!FActivePage) Restart();
}

// ---------------------------------------------------------------------------
// TWizardRegistry
// ---------------------------------------------------------------------------

namespace {

// In each settings line, "=" ends the short description and "~" ends the settings. RegisterWizard
// forbids these characters where they would break the split.
const QChar kSettingsEnd = QLatin1Char('~');
const QChar kNameEnd = QLatin1Char('=');

}  // namespace

// Example: "Labels" with settings "A" and description "Prints labels." is stored as
// "Labels=A~Prints labels.". A name equal to a registered one ignoring case is dropped, so the
// first registration stays.
void TWizardRegistry::RegisterWizard(const QString& AShortDescription, const QString& ALongDescription,
                                     const QString& ASettings, const TWizardClass& AWizardClass) {
  if (AShortDescription.isEmpty()) throw EWizardError(QStringLiteral("AShortDescription must have a value"));
  if (AShortDescription.contains(kSettingsEnd))
    throw EWizardError(QStringLiteral("AShortDescription must not contain a \"~\" symbol"));
  if (AShortDescription.contains(kNameEnd))
    throw EWizardError(QStringLiteral("AShortDescription must not contain a \"=\" symbol"));
  if (ASettings.contains(kSettingsEnd)) throw EWizardError(QStringLiteral("ASettings must not contain a \"~\" symbol"));
  if (!AWizardClass.Assigned()) throw EWizardError(QStringLiteral("AWizardClass must be assigned"));

  for (const TEntry& e : FClasses)
    if (QString::compare(e.ShortDescription, AShortDescription, Qt::CaseInsensitive) == 0) return;

  FClasses.append({AShortDescription, AWizardClass});
  std::stable_sort(FClasses.begin(), FClasses.end(), [](const TEntry& A, const TEntry& B) {
    return QString::compare(A.ShortDescription, B.ShortDescription, Qt::CaseInsensitive) < 0;
  });
  // FSettings stays in registration order. Only FClasses is sorted.
  FSettings.append({AShortDescription + kNameEnd + ASettings + kSettingsEnd + ALongDescription, AWizardClass});
}

QStringList TWizardRegistry::RegisteredWizards() const {
  QStringList names;
  names.reserve(FClasses.size());
  for (const TEntry& e : FClasses) names.append(e.ShortDescription);
  return names;
}

// A linear search ignoring case. eq is at least 1 because every stored line has a non-empty name
// followed by "=".
QString TWizardRegistry::Value(const QString& AShortDescription, bool* Found) const {
  if (Found) *Found = false;
  for (const TLine& line : FSettings) {
    // A short description never holds "=", so the first one ends it and
    // whatever follows (settings and description) is the value, whole.
    const qsizetype eq = line.Text.indexOf(kNameEnd);
    if (QStringView(line.Text).left(eq).compare(AShortDescription, Qt::CaseInsensitive) == 0) {
      if (Found) *Found = true;
      return line.Text.mid(eq + 1);
    }
  }
  return QString();
}

// Settings never hold "~", so the first "~" ends them. With the line above, Value gives "A~Prints
// labels." and the answer is "Prints labels.". An unknown name gives an empty value and therefore
// an empty answer.
QString TWizardRegistry::WizardDescription(const QString& AShortDescription) const {
  const QString value = Value(AShortDescription);
  const qsizetype tilde = value.indexOf(kSettingsEnd);
  return tilde < 0 ? value : value.mid(tilde + 1);
}

QString TWizardRegistry::WizardSettings(const QString& AShortDescription) const {
  const QString value = Value(AShortDescription);
  const qsizetype tilde = value.indexOf(kSettingsEnd);
  return tilde < 0 ? QString() : value.left(tilde);
}

bool TWizardRegistry::RunWizard(const QString& AShortDescription, bool AFlag) const {
  if (FClasses.isEmpty()) throw EWizardError(QStringLiteral("No Wizards registered"));
  if (AShortDescription.isEmpty()) throw EWizardError(QStringLiteral("AShortDescription must have a value"));
  for (const TEntry& e : FClasses)
    if (QString::compare(e.ShortDescription, AShortDescription, Qt::CaseInsensitive) == 0) {
      // Copied: the run may register or free wizards meanwhile.
      const TWizardClass cls = e.WizardClass;
      // The registered spelling of the name is passed on, not the caller's.
      return cls.Execute(cls, e.ShortDescription, WizardSettings(e.ShortDescription), AFlag);
    }
  throw EWizardError(QStringLiteral("AShortDescription not registered"));
}

namespace {

// A function-local static is built on first use, whatever the order of static initialisation. It
// stays null until the first registration.
std::unique_ptr<TWizardRegistry>& Registry() {
  static std::unique_ptr<TWizardRegistry> registry;
  return registry;
}

}  // namespace

void RegisterWizard(const QString& AShortDescription, const QString& ALongDescription, const QString& ASettings,
                    const TWizardClass& AWizardClass) {
  std::unique_ptr<TWizardRegistry>& r = Registry();
  if (!r) r = std::make_unique<TWizardRegistry>();
  r->RegisterWizard(AShortDescription, ALongDescription, ASettings, AWizardClass);
}

QStringList RegisteredWizards() {
  const TWizardRegistry* r = Registry().get();
  return r ? r->RegisteredWizards() : QStringList();
}

QString WizardDescription(const QString& AShortDescription) {
  const TWizardRegistry* r = Registry().get();
  return r ? r->WizardDescription(AShortDescription) : QString();
}

bool RunWizard(const QString& AShortDescription, bool AFlag) {
  const TWizardRegistry* r = Registry().get();
  // Unlike the query functions, which answer empty values, running without a registry throws.
  if (!r) throw EWizardError(QStringLiteral("No Wizards registered"));
  return r->RunWizard(AShortDescription, AFlag);
}

const TWizardRegistry* WizardRegistry() { return Registry().get(); }

// Afterwards, queries answer empty again and the next registration builds a new registry.
void FreeWizardRegistry() { Registry().reset(); }

// ---------------------------------------------------------------------------
// TwizBase
// ---------------------------------------------------------------------------

std::function<void(int HelpContext)> TwizBase::OnShowHelp;

TwizBase::TwizBase(QWidget* AOwner) : QDialog(AOwner) {
  setObjectName(QStringLiteral("wizBase"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // A fixed border: the dialog keeps the size its pages need.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  KWizard = new TKWizard(this);
  layout->addWidget(KWizard);
  // done() ends the modal loop and sets the result that Execute reads.
  KWizard->OnFinish = [this](QObject*) { done(mrOk); };
  KWizard->OnCancel = [this](QObject*) { done(mrCancel); };
  // Captures nothing, so it can forward to the static OnShowHelp. A Sender that is not a page is
  // ignored.
  KWizard->OnHelp = [](QObject* Sender) {
    auto* page = qobject_cast<TKWizardPage*>(Sender);
    if (page && OnShowHelp) OnShowHelp(page->HelpContext());
  };
}

TwizBase::~TwizBase() = default;

// The arguments are unused here. Derived wizards read them in their own Setup.
void TwizBase::Setup(const QString& AShortDescription, const QString& ASettings, bool AFlag) {
  Q_UNUSED(AShortDescription);
  Q_UNUSED(ASettings);
  Q_UNUSED(AFlag);
  setWindowTitle(QGuiApplication::applicationDisplayName() + QStringLiteral(": Wizard"));
}

void TwizBase::AfterRun() {}

void TwizBase::reject() {
  // Escape and the close box end the wizard as Cancel does.
  done(mrCancel);
}

// The order matters. Setup builds the pages, Restart activates the first enabled one, adjustSize
// fixes the size before the dialog is centred on the primary screen, and the result is read before
// the dialog is freed. The wizard has no owner, and unique_ptr frees it on every path.
bool TwizBase::Execute(const TWizardClass& Self, const QString& AShortDescription, const QString& ASettings,
                       bool AFlag) {
  std::unique_ptr<TwizBase> wizard = Self.Create();
  if (!wizard) throw EWizardError(QStringLiteral("AWizardClass must be assigned"));
  wizard->Setup(AShortDescription, ASettings, AFlag);
  wizard->KWizard->Restart();
  wizard->adjustSize();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect r = wizard->frameGeometry();
    r.moveCenter(screen->availableGeometry().center());
    wizard->move(r.topLeft());
  }
  // The after-run operation sees how the dialog ended.
  wizard->setResult(Dialogs::ShowModal(*wizard, wizard->windowTitle()));
  wizard->AfterRun();
  const bool ok = wizard->result() == mrOk;
  // Destructors do not throw here, so freeing cannot fail.
  wizard.reset();
  return ok;
}

// Changes only the Next bit. SetEnabledButtons emits Changed only when that bit really changes,
// and the wizard then refreshes its buttons.
void TwizBase::EnableNext(TKWizardPage* APage, bool AEnable) {
  if (!APage) throw EWizardError(QStringLiteral("APage must be defined"));
  TWizardButtons b = APage->EnabledButtons();
  b.setFlag(wbNext, AEnable);
  APage->SetEnabledButtons(b);
}
