/*
 * Tests the wizard registry and the wizard page component: registration rules, lookup without
 * regard to case, the class-level run that shows a wizard dialog, and moving between pages with
 * the buttons. Two sample classes report into one static log. TwizSample builds four pages and
 * logs its setup, each page entered and AfterRun. TwizQuiet has a static Execute of its own, and
 * the tests expect it to run without any dialog. Dialog runs are driven by a TDialogScript
 * callback that acts as the user and answers the dialog's result. The fixture resets the log, the
 * record of answered boxes and the program-wide registry before each test.
 */
#include "components/BaseWizard.h"

#include "TestSupport.h"
#include "platform/Dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// What the wizards of these tests saw.
struct TRunLog {
  // In the order they happened: "setup", "enter <page name>", "after run", "quiet run".
  QStringList Events;
  QString ShortDescription;
  QString Settings;
  bool Flag = false;
  // Stays -1 until AfterRun stores the dialog's result.
  int AfterRunResult = -1;
  // Counts destroyed TwizSample objects, so a test can check that a run frees its wizard exactly
  // once.
  int Freed = 0;
};

// Static, so that wizards created during a run and the static Execute report into the same place
// the test reads.
TRunLog& Log() {
  static TRunLog log;
  return log;
}

// Four pages: a welcome page, a disabled page, a choice page and a last
// page with Finish instead of Next.
class TwizSample : public TwizBase {
public:
  TwizSample() {
    pageWelcome = KWizard->AddPage(QStringLiteral("pageWelcome"), QStringLiteral("Welcome"), QStringLiteral("Subtitle"));
    pageSkipped = KWizard->AddPage(QStringLiteral("pageSkipped"), QStringLiteral("Skipped"));
    // Disabled, so Next from the welcome page goes straight to the choice page.
    pageSkipped->SetPageEnabled(false);
    pageChoice = KWizard->AddPage(QStringLiteral("pageChoice"), QStringLiteral("Choice"));
    pageFinal = KWizard->AddPage(QStringLiteral("pageFinal"), QStringLiteral("Done!"));
    // The last page shows Finish and leaves out Next.
    pageFinal->SetVisibleButtons(wbBack | wbFinish | wbCancel | wbHelp);
    // Every page logs its object name on entry, which shows the order of the visit.
    for (TKWizardPage* page : KWizard->Pages())
      page->OnEnter = [](QObject* Sender) { Log().Events << QStringLiteral("enter ") + Sender->objectName(); };
  }
  ~TwizSample() override { ++Log().Freed; }

  void Setup(const QString& AShortDescription, const QString& ASettings, bool AFlag) override {
    // The base setup runs before anything is logged.
    TwizBase::Setup(AShortDescription, ASettings, AFlag);
    Log().Events << QStringLiteral("setup");
    Log().ShortDescription = AShortDescription;
    Log().Settings = ASettings;
    Log().Flag = AFlag;
  }
  void AfterRun() override {
    Log().Events << QStringLiteral("after run");
    // The dialog result at the end of the run: mrOk after Finish and mrCancel after any cancelling
    // end, according to the tests below.
    Log().AfterRunResult = result();
  }

  TKWizardPage* pageWelcome;
  TKWizardPage* pageSkipped;
  TKWizardPage* pageChoice;
  TKWizardPage* pageFinal;
};

// A class with a class-level run of its own: it answers without a dialog.
class TwizQuiet : public TwizSample {
public:
  // The tests expect the registry to call this instead of showing a dialog. It logs what it was
  // handed and answers true.
  static bool Execute(const TWizardClass&, const QString& AShortDescription, const QString& ASettings, bool AFlag) {
    Log().Events << QStringLiteral("quiet run");
    Log().ShortDescription = AShortDescription;
    Log().Settings = ASettings;
    Log().Flag = AFlag;
    return true;
  }
};

// Presses only what a user could press: a hidden or disabled button fails the test instead of
// being clicked. The ASSERT returns from Click only, so the test goes on.
void Click(QPushButton* Button) {
  ASSERT_TRUE(Button->isVisible()) << Button->objectName().toStdString();
  ASSERT_TRUE(Button->isEnabled()) << Button->objectName().toStdString();
  QTest::mouseClick(Button, Qt::LeftButton);
}

class WizardTest : public ::testing::Test {
protected:
  WizardTest() {
    // Each test starts with an empty log and an empty record of answered boxes. The program-wide
    // registry is freed so that no earlier test's registrations remain; the member registry is
    // separate and new for each test.
    Log() = TRunLog();
    TestDialogs().Clear();
    FreeWizardRegistry();
  }
  ~WizardTest() override { FreeWizardRegistry(); }

  TWizardRegistry registry;
};

}  // namespace

// --- The registry -----------------------------------------------------------

TEST_F(WizardTest, WizardsAreListedSortedWithoutRegardToCaseWhateverTheirOrderOfRegistration) {
  // If case counted, "print Image(s) by Layout" would sort last, because 'p' comes after every
  // capital letter. Ignoring case puts it before "Print Image(s) by Size", since 'L' precedes 'S'.
  for (const char* name : {"Thumbnail Wizard", "Poster Wizard", "print Image(s) by Layout", "Print Image(s) by Size",
                           "Greeting Card Wizard"})
    registry.RegisterWizard(QString::fromLatin1(name), QStringLiteral("about ") + QLatin1String(name), QString(),
                            WizardClass<TwizSample>());
  EXPECT_EQ(registry.RegisteredWizards(),
            QStringList({QStringLiteral("Greeting Card Wizard"), QStringLiteral("Poster Wizard"),
                         QStringLiteral("print Image(s) by Layout"), QStringLiteral("Print Image(s) by Size"),
                         QStringLiteral("Thumbnail Wizard")}));
}

TEST_F(WizardTest, ANameRegisteredAgainInAnyCaseKeepsTheFirstRegistration) {
  registry.RegisterWizard(QStringLiteral("Poster Wizard"), QStringLiteral("Create a poster from an image."), QString(),
                          WizardClass<TwizSample>());
  // The same name again, then in another case. Both are ignored even though they name another
  // class.
  registry.RegisterWizard(QStringLiteral("Poster Wizard"), QStringLiteral("Second."), QStringLiteral("x"),
                          WizardClass<TwizQuiet>());
  registry.RegisterWizard(QStringLiteral("POSTER wizard"), QStringLiteral("Third."), QString(),
                          WizardClass<TwizQuiet>());
  EXPECT_EQ(registry.RegisteredWizards(), QStringList{QStringLiteral("Poster Wizard")});
  EXPECT_EQ(registry.WizardDescription(QStringLiteral("Poster Wizard")),
            QStringLiteral("Create a poster from an image."));
  // Lookup ignores case, and the settings are the first registration's (empty), not "x".
  EXPECT_EQ(registry.WizardSettings(QStringLiteral("poster wizard")), QString());
  // The first class runs: the sample shows a dialog, the quiet one none.
  TDialogScript script;
  // The driver cancels, so the run answers false. Exactly one dialog asked shows that TwizSample
  // ran, not TwizQuiet.
  script.Drive([](QDialog&) { return int(mrCancel); });
  EXPECT_FALSE(registry.RunWizard(QStringLiteral("Poster Wizard"), false));
  EXPECT_EQ(script.Asked().size(), 1);
  EXPECT_FALSE(Log().Events.contains(QStringLiteral("quiet run")));
}

TEST_F(WizardTest, SettingsAndDescriptionsHoldingEqualsSignsAndTildesAreReadBackWhole) {
  struct TCase {
    const char* Settings;
    const char* Long;
  } cases[] = {
      {"", "Create a poster from an image."},
      {"a=b", "Plain."},
      {"==x==", "One = two ~ three."},
      {"key=value;other=1", "~starts with a tilde"},
  };
  for (const TCase& c : cases) {
    // A new registry for each case, so the same name can be registered every time.
    TWizardRegistry r;
    const QString name = QStringLiteral("Poster Wizard");
    r.RegisterWizard(name, QString::fromLatin1(c.Long), QString::fromLatin1(c.Settings), WizardClass<TwizQuiet>());
    EXPECT_EQ(r.WizardDescription(name), QString::fromLatin1(c.Long)) << c.Settings;
    EXPECT_EQ(r.WizardSettings(name), QString::fromLatin1(c.Settings)) << c.Settings;
    // The run is handed the settings unchanged.
    Log() = TRunLog();
    // TwizQuiet logs the name, the settings and the flag exactly as it was handed them.
    EXPECT_TRUE(r.RunWizard(name, true));
    EXPECT_EQ(Log().Settings, QString::fromLatin1(c.Settings));
    EXPECT_EQ(Log().ShortDescription, name);
    EXPECT_TRUE(Log().Flag);
  }
}

TEST_F(WizardTest, RegistrationsBreakingTheRulesFailWithTheirMessagesAndAreNotKept) {
  struct TCase {
    const char* Name;
    const char* Settings;
    bool Assigned;
    const char* Message;
  } cases[] = {
      {"", "", true, "AShortDescription must have a value"},
      {"Poster~Wizard", "", true, "AShortDescription must not contain a \"~\" symbol"},
      {"Poster=Wizard", "", true, "AShortDescription must not contain a \"=\" symbol"},
      {"Poster Wizard", "a~b", true, "ASettings must not contain a \"~\" symbol"},
      {"Poster Wizard", "", false, "AWizardClass must be assigned"},
  };
  for (const TCase& c : cases) {
    // A default-constructed TWizardClass counts as unassigned.
    const TWizardClass cls = c.Assigned ? WizardClass<TwizSample>() : TWizardClass();
    EXPECT_EQ(MessageOf<EWizardError>([&] {
                registry.RegisterWizard(QString::fromLatin1(c.Name), QStringLiteral("Long ~ and = are fine."),
                                        QString::fromLatin1(c.Settings), cls);
              }),
              QString::fromLatin1(c.Message));
  }
  // Every rejected registration threw before anything was stored, so none are counted.
  EXPECT_EQ(registry.Count(), 0);
}

TEST_F(WizardTest, RunWizardFindsANameInAnyCaseAndRefusesUnknownOnes) {
  // With nothing registered, this message wins over the one for an unknown name.
  EXPECT_EQ(MessageOf<EWizardError>([&] { registry.RunWizard(QStringLiteral("Poster Wizard"), false); }),
            QStringLiteral("No Wizards registered"));
  registry.RegisterWizard(QStringLiteral("Poster Wizard"), QStringLiteral("Poster."), QStringLiteral("s"),
                          WizardClass<TwizQuiet>());
  EXPECT_TRUE(registry.RunWizard(QStringLiteral("pOSTER wIZARD"), false));
  // The run is handed the spelling used at registration, not the one asked for.
  EXPECT_EQ(Log().ShortDescription, QStringLiteral("Poster Wizard"));
  EXPECT_EQ(Log().Settings, QStringLiteral("s"));
  EXPECT_EQ(MessageOf<EWizardError>([&] { registry.RunWizard(QString(), false); }),
            QStringLiteral("AShortDescription must have a value"));
  EXPECT_EQ(MessageOf<EWizardError>([&] { registry.RunWizard(QStringLiteral("Poster"), false); }),
            QStringLiteral("AShortDescription not registered"));
  // An unknown name gives an empty description instead of throwing.
  EXPECT_EQ(registry.WizardDescription(QStringLiteral("Poster")), QString());
}

TEST_F(WizardTest, TheProgramsRegistryExistsFromTheFirstRegistration) {
  // The program-wide registry does not exist until the first RegisterWizard. The fixture frees it,
  // so this test starts with none; until then the list is empty and a run throws.
  EXPECT_EQ(WizardRegistry(), nullptr);
  EXPECT_TRUE(RegisteredWizards().isEmpty());
  EXPECT_EQ(MessageOf<EWizardError>([] { RunWizard(QStringLiteral("Poster Wizard"), false); }),
            QStringLiteral("No Wizards registered"));
  RegisterWizard(QStringLiteral("Thumbnail Wizard"), QStringLiteral("Create thumbnails from camera or a directory."),
                 QString(), WizardClass<TwizQuiet>());
  RegisterWizard(QStringLiteral("Greeting Card Wizard"), QStringLiteral("Creates a simple greeting card."), QString(),
                 WizardClass<TwizQuiet>());
  ASSERT_NE(WizardRegistry(), nullptr);
  EXPECT_EQ(RegisteredWizards(),
            QStringList({QStringLiteral("Greeting Card Wizard"), QStringLiteral("Thumbnail Wizard")}));
  EXPECT_EQ(WizardDescription(QStringLiteral("thumbnail wizard")),
            QStringLiteral("Create thumbnails from camera or a directory."));
  EXPECT_TRUE(RunWizard(QStringLiteral("GREETING CARD WIZARD"), false));
  EXPECT_EQ(Log().ShortDescription, QStringLiteral("Greeting Card Wizard"));
}

// --- The class-level run ------------------------------------------------------

TEST_F(WizardTest, FinishAnswersTrueAfterWalkingThePagesAndSkippingTheDisabledOne) {
  registry.RegisterWizard(QStringLiteral("Sample"), QStringLiteral("A sample."), QStringLiteral("k=v"),
                          WizardClass<TwizSample>());
  TDialogScript script;
  // Called during the modal run: it shows the dialog, goes from Welcome to Choice past the
  // disabled page, and closes the dialog with Finish.
  script.Drive([](QDialog& Dialog) {
    auto& wiz = dynamic_cast<TwizSample&>(Dialog);
    Dialog.show();
    EXPECT_EQ(Dialog.windowTitle(), QStringLiteral("Tavora: Wizard"));
    EXPECT_EQ(wiz.KWizard->ActivePage(), wiz.pageWelcome);
    EXPECT_EQ(wiz.KWizard->lblTitle->text(), QStringLiteral("Welcome"));
    Click(wiz.KWizard->btnNext);
    EXPECT_EQ(wiz.KWizard->ActivePage(), wiz.pageChoice);
    Click(wiz.KWizard->btnNext);
    EXPECT_EQ(wiz.KWizard->ActivePage(), wiz.pageFinal);
    EXPECT_EQ(wiz.KWizard->lblTitle->text(), QStringLiteral("Done!"));
    Click(wiz.KWizard->btnFinish);
    EXPECT_FALSE(Dialog.isVisible());
    return Dialog.result();
  });
  EXPECT_TRUE(registry.RunWizard(QStringLiteral("sample"), false));
  // Setup comes before any page is entered and AfterRun after the last one. pageSkipped is never
  // entered.
  EXPECT_EQ(Log().Events, QStringList({QStringLiteral("setup"), QStringLiteral("enter pageWelcome"),
                                       QStringLiteral("enter pageChoice"), QStringLiteral("enter pageFinal"),
                                       QStringLiteral("after run")}));
  EXPECT_EQ(Log().Settings, QStringLiteral("k=v"));
  EXPECT_EQ(Log().AfterRunResult, int(mrOk));
  // The wizard the run created is freed once, after AfterRun.
  EXPECT_EQ(Log().Freed, 1);
}

TEST_F(WizardTest, CancelEscapeAndTheCloseBoxAnswerFalse) {
  registry.RegisterWizard(QStringLiteral("Sample"), QStringLiteral("A sample."), QString(), WizardClass<TwizSample>());
  // Three ways to close the dialog. Each gets a new log and script, and each must end with
  // mrCancel and one freed wizard.
  const std::function<void(TwizSample&)> endings[] = {
      [](TwizSample& w) { Click(w.KWizard->btnCancel); },
      [](TwizSample& w) { QTest::keyClick(&w, Qt::Key_Escape); },
      [](TwizSample& w) { w.close(); },
  };
  for (const auto& end : endings) {
    Log() = TRunLog();
    TDialogScript script;
    script.Drive([&](QDialog& Dialog) {
      auto& wiz = dynamic_cast<TwizSample&>(Dialog);
      Dialog.show();
      // Next first, so the wizard is closed from a page other than the first.
      Click(wiz.KWizard->btnNext);
      end(wiz);
      return Dialog.result();
    });
    EXPECT_FALSE(registry.RunWizard(QStringLiteral("Sample"), false));
    EXPECT_EQ(Log().AfterRunResult, int(mrCancel));
    EXPECT_EQ(Log().Freed, 1);
  }
}

TEST_F(WizardTest, AWizardClassMayRunItsOwnWay) {
  registry.RegisterWizard(QStringLiteral("Quiet"), QStringLiteral("No dialog."), QString(), WizardClass<TwizQuiet>());
  TDialogScript script;
  // The script is in place but is never asked: no dialog appears.
  EXPECT_TRUE(registry.RunWizard(QStringLiteral("Quiet"), true));
  EXPECT_EQ(Log().Events, QStringList{QStringLiteral("quiet run")});
  EXPECT_TRUE(script.Asked().isEmpty());
}

// --- The page component ---------------------------------------------------------

TEST_F(WizardTest, ButtonsFollowThePageShownAndThePagesAroundIt) {
  // Built and shown directly, without the registry, so the test can set the active page itself.
  TwizSample wiz;
  wiz.show();
  TKWizard& k = *wiz.KWizard;
  struct TState {
    TKWizardPage* Page;
    bool BackEnabled, NextVisible, NextEnabled, FinishVisible;
  };
  // Back is disabled only on the first page. Next is hidden on the last page because that page's
  // visible buttons leave out wbNext, and Finish shows only there.
  const TState states[] = {
      {wiz.pageWelcome, false, true, true, false},
      {wiz.pageChoice, true, true, true, false},
      {wiz.pageFinal, true, false, false, true},
  };
  for (const TState& s : states) {
    k.SetActivePage(s.Page);
    SCOPED_TRACE(s.Page->objectName().toStdString());
    EXPECT_TRUE(k.btnBack->isVisible());
    EXPECT_EQ(k.btnBack->isEnabled(), s.BackEnabled);
    EXPECT_EQ(k.btnNext->isVisible(), s.NextVisible);
    EXPECT_EQ(k.btnNext->isEnabled(), s.NextEnabled);
    EXPECT_EQ(k.btnFinish->isVisible(), s.FinishVisible);
    EXPECT_TRUE(k.btnCancel->isEnabled());
    EXPECT_FALSE(k.btnStart->isVisible());
    EXPECT_FALSE(k.btnLast->isVisible());
    // No help topic: Help shows but cannot be pressed.
    EXPECT_TRUE(k.btnHelp->isVisible());
    EXPECT_FALSE(k.btnHelp->isEnabled());
  }
  // The & marks each caption's keyboard mnemonic.
  EXPECT_EQ(k.btnStart->text(), QStringLiteral("To &Start Page"));
  EXPECT_EQ(k.btnLast->text(), QStringLiteral("To &Last Page"));
  EXPECT_EQ(k.btnBack->text(), QStringLiteral("< &Back"));
  EXPECT_EQ(k.btnNext->text(), QStringLiteral("&Next >"));
  EXPECT_EQ(k.btnFinish->text(), QStringLiteral("&Finish"));
  EXPECT_EQ(k.btnCancel->text(), QStringLiteral("Cancel"));
  EXPECT_EQ(k.btnHelp->text(), QStringLiteral("&Help"));
}

TEST_F(WizardTest, BackAndNextSkipDisabledPagesAndSeeThemEnabledOnTheWay) {
  TwizSample wiz;
  wiz.show();
  TKWizard& k = *wiz.KWizard;
  k.SetActivePage(wiz.pageFinal);
  // Back from the last page steps over nothing; the next press from choice passes the disabled
  // page and lands on welcome.
  Click(k.btnBack);
  EXPECT_EQ(k.ActivePage(), wiz.pageChoice);
  Click(k.btnBack);
  EXPECT_EQ(k.ActivePage(), wiz.pageWelcome);
  // The next handler enables the skipped page: Next goes there.
  wiz.pageWelcome->OnNext = [&](QObject*, bool&) { wiz.pageSkipped->SetPageEnabled(true); };
  // The handler runs when the button is pressed, before the next page is looked for, so the page
  // it has just enabled is found.
  Click(k.btnNext);
  EXPECT_EQ(k.ActivePage(), wiz.pageSkipped);
  // Disabling the only page after the choice page leaves Next nowhere to go.
  k.SetActivePage(wiz.pageChoice);
  wiz.pageFinal->SetPageEnabled(false);
  EXPECT_FALSE(k.btnNext->isEnabled());
  // Calling Next directly on a page with nowhere to go changes nothing.
  k.Next();
  EXPECT_EQ(k.ActivePage(), wiz.pageChoice);
}

// A page added last and moved behind the choice page comes next after it,
// while it is shown too; an index beyond the pages puts it last.
TEST_F(WizardTest, AMovedPageIsVisitedInItsNewPlace) {
  TwizSample wiz;
  TKWizardPage* extra = wiz.KWizard->AddPage(QStringLiteral("pageExtra"), QStringLiteral("Extra"));
  wiz.show();
  TKWizard& k = *wiz.KWizard;
  k.SetActivePage(wiz.pageChoice);
  // Index 3 counts all pages, the disabled one included, so the page lands right after choice. The
  // active page and the shown widget stay as they were.
  k.MovePage(extra, 3);
  EXPECT_EQ(k.Pages(), (QList<TKWizardPage*>{wiz.pageWelcome, wiz.pageSkipped, wiz.pageChoice, extra, wiz.pageFinal}));
  EXPECT_EQ(k.stkPages->currentWidget(), wiz.pageChoice);
  Click(k.btnNext);
  EXPECT_EQ(k.ActivePage(), extra);
  EXPECT_EQ(k.stkPages->currentWidget(), extra);
  // The stack of widgets follows the order of the page list.
  EXPECT_EQ(k.stkPages->indexOf(extra), 3);
  Click(k.btnNext);
  EXPECT_EQ(k.ActivePage(), wiz.pageFinal);
  Click(k.btnBack);
  EXPECT_EQ(k.ActivePage(), extra);
  // An index past the end puts the page last. It stays active, and as the last page it has Next
  // disabled, while Back now leads to pageFinal.
  k.MovePage(extra, 99);
  EXPECT_EQ(k.Pages().last(), extra);
  EXPECT_EQ(k.ActivePage(), extra);
  EXPECT_FALSE(k.btnNext->isEnabled());
  Click(k.btnBack);
  EXPECT_EQ(k.ActivePage(), wiz.pageFinal);
  TKWizardPage stranger;
  // A page added to no wizard, or to another one, cannot be moved here.
  EXPECT_EQ(MessageOf<EWizardError>([&] { k.MovePage(&stranger, 0); }),
            QStringLiteral("APage is not a page of the wizard"));
}

TEST_F(WizardTest, EnableNextAddsAndTakesAwayThePagesNextButton) {
  TwizSample wiz;
  wiz.show();
  TKWizard& k = *wiz.KWizard;
  // EnableNext is static and changes the page's enabled buttons; the shown button follows at once.
  TwizBase::EnableNext(wiz.pageWelcome, false);
  EXPECT_FALSE(wiz.pageWelcome->EnabledButtons().testFlag(wbNext));
  EXPECT_FALSE(k.btnNext->isEnabled());
  k.Next();  // Enter or a script cannot pass a disabled Next either
  EXPECT_EQ(k.ActivePage(), wiz.pageWelcome);
  TwizBase::EnableNext(wiz.pageWelcome, true);
  EXPECT_TRUE(k.btnNext->isEnabled());
  Click(k.btnNext);
  EXPECT_EQ(k.ActivePage(), wiz.pageChoice);
}

TEST_F(WizardTest, ANextHandlerThatRefusesOrFailsKeepsTheWizardOnItsPage) {
  TwizSample wiz;
  wiz.show();
  TKWizard& k = *wiz.KWizard;
  k.SetActivePage(wiz.pageChoice);
  Log().Events.clear();
  // A handler that clears Allow keeps the wizard on its page.
  wiz.pageChoice->OnNext = [](QObject*, bool& Allow) { Allow = false; };
  Click(k.btnNext);
  EXPECT_EQ(k.ActivePage(), wiz.pageChoice);
  // An exception from the handler is reported through a message box, which TestDialogs records,
  // and no other page is entered (Events stays empty).
  wiz.pageChoice->OnNext = [](QObject*, bool&) { throw Exception(QStringLiteral("This is not a valid image folder.")); };
  Click(k.btnNext);
  EXPECT_EQ(k.ActivePage(), wiz.pageChoice);
  EXPECT_EQ(TestDialogs().Texts(), QStringList{QStringLiteral("This is not a valid image folder.")});
  EXPECT_TRUE(Log().Events.isEmpty());
  // A back handler can refuse too.
  wiz.pageChoice->OnBack = [](QObject*, bool& Allow) { Allow = false; };
  Click(k.btnBack);
  EXPECT_EQ(k.ActivePage(), wiz.pageChoice);
}

TEST_F(WizardTest, AnEnterHandlerThatFailsIsReportedAndThePageStaysShown) {
  TwizSample wiz;
  wiz.show();
  // The page becomes active before its enter handler fails, so it stays shown behind the message.
  wiz.pageChoice->OnEnter = [](QObject*) { throw Exception(QStringLiteral("Invalid Directory: /nowhere")); };
  Click(wiz.KWizard->btnNext);
  EXPECT_EQ(wiz.KWizard->ActivePage(), wiz.pageChoice);
  EXPECT_EQ(TestDialogs().Texts(), QStringList{QStringLiteral("Invalid Directory: /nowhere")});
}

// A page can lead Next round to an earlier page (a wizard that goes round
// again), also from the last page, but only while that page is enabled;
// Back goes the usual way from there.
TEST_F(WizardTest, NextCanGoRoundToAnEarlierPage) {
  TwizSample wiz;
  TKWizard& k = *wiz.KWizard;
  // Next made visible on the last page. Without an override it stays disabled there.
  wiz.pageFinal->SetVisibleButtons(wiz.pageFinal->VisibleButtons() | wbNext);
  wiz.show();
  k.SetActivePage(wiz.pageFinal);
  EXPECT_FALSE(k.btnNext->isEnabled());  // the last page
  wiz.pageFinal->SetNextPageOverride(wiz.pageSkipped);
  // An override pointing at a disabled page does not enable Next; enabling the target does.
  EXPECT_FALSE(k.btnNext->isEnabled());  // a disabled page is no target
  wiz.pageSkipped->SetPageEnabled(true);
  ASSERT_TRUE(k.btnNext->isEnabled());
  Log().Events.clear();
  Click(k.btnNext);
  EXPECT_EQ(k.ActivePage(), wiz.pageSkipped);
  // Only the target's enter handler runs.
  EXPECT_EQ(Log().Events, QStringList{QStringLiteral("enter pageSkipped")});
  Click(k.btnBack);
  // Back follows the page order from the target (to welcome), not the way the wizard came.
  EXPECT_EQ(k.ActivePage(), wiz.pageWelcome);
  // Without the override Next goes on in order again.
  k.SetActivePage(wiz.pageFinal);
  wiz.pageFinal->SetNextPageOverride(nullptr);
  EXPECT_FALSE(k.btnNext->isEnabled());
}

TEST_F(WizardTest, TheJumpButtonsGoToTheFirstAndLastEnabledPages) {
  TwizSample wiz;
  // Start and Last are added to every page's visible buttons.
  for (TKWizardPage* page : wiz.KWizard->Pages())
    page->SetVisibleButtons(page->VisibleButtons() | wbStart | wbLast);
  wiz.show();
  TKWizard& k = *wiz.KWizard;
  // Start is disabled on the first enabled page, and Last on the last one.
  EXPECT_FALSE(k.btnStart->isEnabled());
  Click(k.btnLast);
  EXPECT_EQ(k.ActivePage(), wiz.pageFinal);
  EXPECT_FALSE(k.btnLast->isEnabled());
  wiz.pageWelcome->SetPageEnabled(false);
  wiz.pageSkipped->SetPageEnabled(true);
  Click(k.btnStart);
  // With welcome disabled, the first enabled page is pageSkipped, so Start lands there.
  EXPECT_EQ(k.ActivePage(), wiz.pageSkipped);
}

TEST_F(WizardTest, HelpOpensThePagesTopicThroughTheHelpSystem) {
  QList<int> opened;
  // The handler is static and shared by every wizard. It captures a local by reference, so it is
  // cleared at the end of this test.
  TwizBase::OnShowHelp = [&](int Topic) { opened << Topic; };
  TwizSample wiz;
  // A help topic enables Help. The choice page has no topic, so Help is disabled there after Next.
  wiz.pageWelcome->SetHelpContext(27);
  wiz.show();
  Click(wiz.KWizard->btnHelp);
  EXPECT_EQ(opened, QList<int>{27});
  Click(wiz.KWizard->btnNext);
  EXPECT_FALSE(wiz.KWizard->btnHelp->isEnabled());
  // Help only shows where the page asks for it.
  wiz.pageChoice->SetHelpContext(23);
  // A visible-button set without wbHelp hides Help, even on a page that has a topic.
  wiz.pageChoice->SetVisibleButtons(wbBack | wbNext | wbCancel);
  EXPECT_FALSE(wiz.KWizard->btnHelp->isVisible());
  TwizBase::OnShowHelp = nullptr;
}

TEST_F(WizardTest, AWizardWithoutEnabledPagesCanStillBeCancelled) {
  // A bare component whose only page is disabled has no active page. Cancel must still work and
  // call OnCancel once.
  TKWizard k;
  TKWizardPage* only = k.AddPage(QStringLiteral("pageOnly"), QStringLiteral("Only"));
  only->SetPageEnabled(false);
  int cancelled = 0;
  k.OnCancel = [&](QObject*) { ++cancelled; };
  k.show();
  EXPECT_EQ(k.ActivePage(), nullptr);
  EXPECT_FALSE(k.btnNext->isEnabled());
  Click(k.btnCancel);
  EXPECT_EQ(cancelled, 1);
  // A page freed by its owner leaves the component.
  delete only;
  // Deleting the page takes it out of the component's list.
  EXPECT_EQ(k.PageCount(), 0);
}
