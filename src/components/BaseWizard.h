#pragma once

// Wizards: the process-wide registry and the base form of every wizard.
//
// Wizards do not know each other. Each wizard class registers itself once,
// at program start, under a short description (the name the user sees in
// lists), a one-sentence long description and a free settings text handed
// to the wizard when it runs. The start-up dialog and the Wizards menu list
// the registered names, show the long descriptions and run a wizard by name.
//
// TwizBase is a modal dialog holding one page component, TKWizard: pages
// with a title and a subtitle, Back, Next, Finish, Cancel and Help buttons
// (each page chooses which it shows and which are enabled), pages that can
// be disabled and are then skipped, and enter, next and back events.
//
// Registration rules that only a programmer can break (an empty name, a
// name holding "~" or "=", settings holding "~", no class) fail with
// EWizardError and a fixed message; they cannot happen with the program's
// own registrations. Everything runs on the GUI thread.

#include "components/vexDelayU.h"
#include "platform/Exceptions.h"

#include <QDialog>
#include <QFlags>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class TwizBase;

// Failures of the registry and of its callers' preconditions.
class EWizardError : public Exception {
public:
  using Exception::Exception;
};

// ---------------------------------------------------------------------------
// Pages
// ---------------------------------------------------------------------------

// The buttons of the page component.
enum TWizardButton {
  wbStart = 0x01,   // "To &Start Page": the first enabled page
  wbLast = 0x02,    // "To &Last Page": the last enabled page
  wbBack = 0x04,    // "< &Back"
  wbNext = 0x08,    // "&Next >"
  wbFinish = 0x10,  // "&Finish"
  wbCancel = 0x20,  // "Cancel"
  wbHelp = 0x40,    // "&Help"
};
Q_DECLARE_FLAGS(TWizardButtons, TWizardButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(TWizardButtons)

// Next or Back pressed on a page; set Allow to false to stay on it.
using TWizardMoveEvent = std::function<void(QObject* Sender, bool& Allow)>;

// One page: a widget with its controls as children.
class TKWizardPage : public QWidget {
  Q_OBJECT
public:
  explicit TKWizardPage(QWidget* AParent = nullptr);

  // Shown in the wizard's header while the page is active.
  QString Title() const { return FTitle; }
  void SetTitle(const QString& Value);
  QString Subtitle() const { return FSubtitle; }
  void SetSubtitle(const QString& Value);

  // A disabled page is skipped by Back, Next and the jumps to the first and
  // last page. (This is not QWidget's enabled state: a disabled page's
  // controls keep theirs.)
  bool PageEnabled() const { return FPageEnabled; }
  void SetPageEnabled(bool Value);

  // The buttons shown while the page is active: by default Back, Next,
  // Cancel and Help. A last page usually shows Finish instead of Next.
  TWizardButtons VisibleButtons() const { return FVisibleButtons; }
  void SetVisibleButtons(TWizardButtons Value);
  // The buttons that may be pressed: by default all. Back and the jump to
  // the first page also need an enabled page before this one, Next and the
  // jump to the last page one after it, and Help a help topic above 0.
  TWizardButtons EnabledButtons() const { return FEnabledButtons; }
  void SetEnabledButtons(TWizardButtons Value);

  // The help topic that Help opens (0: none).
  int HelpContext() const { return FHelpContext; }
  void SetHelpContext(int Value);

  // Where Next leads from this page when that page is set and enabled, also
  // back to an earlier one (a wizard that goes round again); nullptr: the
  // next enabled page in order.
  TKWizardPage* NextPageOverride() const { return FNextPageOverride; }
  void SetNextPageOverride(TKWizardPage* Value);

  // The page became the active one (the Sender is the page). An exception
  // is shown and the page stays active.
  TNotifyEvent OnEnter;
  // Next (or the jump to the last page) pressed on this page, before the
  // wizard moves. An exception is shown and the wizard stays on the page.
  TWizardMoveEvent OnNext;
  // Back (or the jump to the first page) pressed on this page.
  TWizardMoveEvent OnBack;

Q_SIGNALS:
  // Any of the page's properties changed.
  void Changed();

private:
  QString FTitle;
  QString FSubtitle;
  bool FPageEnabled = true;
  TWizardButtons FVisibleButtons = wbBack | wbNext | wbCancel | wbHelp;
  TWizardButtons FEnabledButtons = wbStart | wbLast | wbBack | wbNext | wbFinish | wbCancel | wbHelp;
  int FHelpContext = 0;
  QPointer<TKWizardPage> FNextPageOverride;
};

// The page component: a header with the active page's title and subtitle,
// the pages, and the button row.
class TKWizard : public QWidget {
  Q_OBJECT
public:
  explicit TKWizard(QWidget* AParent = nullptr);
  ~TKWizard() override;

  // Takes the page (it becomes a child of the component) and appends it.
  TKWizardPage* AddPage(TKWizardPage* APage);
  // A new empty page with the object name and title given, appended.
  TKWizardPage* AddPage(const QString& AName, const QString& ATitle, const QString& ASubtitle = QString());
  // Moves a page of the component to position AIndex of the page order
  // (clipped to the pages there are); the pages between close up.
  void MovePage(TKWizardPage* APage, int AIndex);
  const QList<TKWizardPage*>& Pages() const { return FPages; }
  int PageCount() const { return static_cast<int>(FPages.size()); }

  // The page shown, or nullptr before the first one is activated.
  TKWizardPage* ActivePage() const { return FActivePage; }
  // Shows the page (enabled or not) and raises its OnEnter.
  void SetActivePage(TKWizardPage* APage);
  // Activates the first enabled page (nothing when none is enabled).
  void Restart();

  // The enabled page after or before APage, or nullptr. After APage comes
  // its NextPageOverride when that is one of these pages and enabled.
  TKWizardPage* NextPage(TKWizardPage* APage) const;
  TKWizardPage* PriorPage(TKWizardPage* APage) const;

  // What the buttons do; each does nothing when its button could not be
  // pressed now (hidden or disabled). Next, Back and the jumps ask the
  // active page first (OnNext, OnBack) and then choose the target, so that
  // the handler may still enable or disable pages.
  void Next();
  void Back();
  void GoToStart();
  void GoToLast();
  void Finish();
  void Cancel();
  void Help();

  // Whether a button is shown and may be pressed now.
  bool CanPress(TWizardButton AButton) const;

  // Finish and Cancel pressed: the owner closes (TwizBase with OK or
  // Cancel). Help pressed: the active page is the Sender.
  TNotifyEvent OnFinish;
  TNotifyEvent OnCancel;
  TNotifyEvent OnHelp;

  QLabel* lblTitle;
  QLabel* lblSubtitle;
  QStackedWidget* stkPages;
  QPushButton* btnStart;
  QPushButton* btnLast;
  QPushButton* btnBack;
  QPushButton* btnNext;
  QPushButton* btnFinish;
  QPushButton* btnCancel;
  QPushButton* btnHelp;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  // Asks the active page through its OnNext or OnBack; false to stay.
  bool MayLeave(bool Forward);
  void UpdateControls();
  QPushButton* ButtonOf(TWizardButton AButton) const;

  QList<TKWizardPage*> FPages;
  TKWizardPage* FActivePage = nullptr;
};

// ---------------------------------------------------------------------------
// The registry
// ---------------------------------------------------------------------------

// A wizard class as the registry keeps it: how to make one, and its
// class-level run. WizardClass<T>() fills it for a class T derived from
// TwizBase; a class that runs differently declares its own static
// Execute with TwizBase::Execute's signature.
struct TWizardClass {
  QString ClassName;
  std::function<std::unique_ptr<TwizBase>()> Create;
  bool (*Execute)(const TWizardClass& Self, const QString& AShortDescription, const QString& ASettings,
                  bool AFlag) = nullptr;

  bool Assigned() const { return Create && Execute; }
};

template <class T>
TWizardClass WizardClass() {
  TWizardClass c;
  c.ClassName = QString::fromLatin1(T::staticMetaObject.className());
  c.Create = [] { return std::unique_ptr<TwizBase>(new T()); };
  c.Execute = &T::Execute;
  return c;
}

// The registry: short descriptions with their classes, kept sorted without
// regard to case, and one line per wizard, short description + "=" +
// settings + "~" + long description.
class TWizardRegistry {
public:
  // Fails with EWizardError "AShortDescription must have a value",
  // "AShortDescription must not contain a "~" symbol", ... must not
  // contain a "=" symbol", "ASettings must not contain a "~" symbol" or
  // "AWizardClass must be assigned". A name already registered (in any
  // case) is ignored, so the first registration stays.
  void RegisterWizard(const QString& AShortDescription, const QString& ALongDescription, const QString& ASettings,
                      const TWizardClass& AWizardClass);
  // The short descriptions, sorted, for display.
  QStringList RegisteredWizards() const;
  // The long description of a registered wizard (empty for another name).
  QString WizardDescription(const QString& AShortDescription) const;
  // The settings text of a registered wizard, as registered.
  QString WizardSettings(const QString& AShortDescription) const;
  // Runs the wizard of that name (in any case) through its class-level run
  // and answers its result: true when it ended with Finish. Fails with
  // "No Wizards registered", "AShortDescription must have a value" or
  // "AShortDescription not registered".
  bool RunWizard(const QString& AShortDescription, bool AFlag) const;

  int Count() const { return static_cast<int>(FClasses.size()); }

private:
  struct TEntry {
    QString ShortDescription;
    TWizardClass WizardClass;
  };
  struct TLine {
    QString Text;  // short description=settings~long description
    TWizardClass WizardClass;
  };
  // The value of the settings line of that name (the text after its first
  // "="); Found tells whether there is one.
  QString Value(const QString& AShortDescription, bool* Found = nullptr) const;

  QList<TEntry> FClasses;
  QList<TLine> FSettings;
};

// The program's registry, made by the first registration and freed at
// program end (or by FreeWizardRegistry). Every wizard unit registers its
// class before the first window opens.
void RegisterWizard(const QString& AShortDescription, const QString& ALongDescription, const QString& ASettings,
                    const TWizardClass& AWizardClass);
// Empty while nothing is registered.
QStringList RegisteredWizards();
QString WizardDescription(const QString& AShortDescription);
// Without any registration fails with "No Wizards registered".
bool RunWizard(const QString& AShortDescription, bool AFlag);
// The registry, or nullptr while nothing is registered.
const TWizardRegistry* WizardRegistry();
void FreeWizardRegistry();

// ---------------------------------------------------------------------------
// The base form
// ---------------------------------------------------------------------------

// A modal wizard: one TKWizard filling a fixed-size dialog centred on the
// screen. Finish closes it with mrOk, Cancel (and Escape, and the window's
// close box) with mrCancel.
class TwizBase : public QDialog {
  Q_OBJECT
public:
  explicit TwizBase(QWidget* AOwner = nullptr);
  ~TwizBase() override;

  // Run after the form is made and before it is shown: the caption becomes
  // the application's title + ": Wizard". Derived wizards add their own
  // setup after calling this.
  virtual void Setup(const QString& AShortDescription, const QString& ASettings, bool AFlag);
  // Run after the dialog closed and before it is freed; the modal result
  // tells how it ended. Empty here.
  virtual void AfterRun();

  // The class-level run: makes a wizard of the class (without owner), runs
  // its Setup, shows it modally from its first enabled page, runs its
  // AfterRun and frees it; true when it ended with Finish.
  static bool Execute(const TWizardClass& Self, const QString& AShortDescription, const QString& ASettings,
                      bool AFlag);

  // Adds Next to the page's enabled buttons or takes it away.
  static void EnableNext(TKWizardPage* APage, bool AEnable);

  // The help system that the Help button opens with the active page's
  // topic; the main window connects it.
  static std::function<void(int HelpContext)> OnShowHelp;

  TKWizard* KWizard;

public Q_SLOTS:
  void reject() override;
};
