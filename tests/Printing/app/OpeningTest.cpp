/*
 * Tests the start-up dialog that ShowStartupDialog opens: its wizard and recent-file lists, the
 * show-on-start-up setting, and how wizards, recent documents, More files and Tutorials are run
 * through the TOpeningEvents it is given. Each test starts with a fresh registry of three wizards
 * and a settings store over a temporary folder. Run shows the dialog under a TDialogScript whose
 * driver performs the test's clicks and then closes the dialog with btnClose if it is still
 * visible. NewStore replaces the store as a new program run would, so a setting carries over only
 * once it has reached disk; Settings waits for that. Opening a recent document goes through
 * events.OpenDocument, which records the name in opened.
 */
#include "Printing/app/Opening.h"

#include "Printing/app/modSharedU.h"
#include "TestSupport.h"
#include "components/BaseWizard.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Holds the names TwizAnswer::Execute was called with, in call order. It is a function-local
// static so the static Execute can reach it, and the fixture constructor clears it.
QStringList& Runs() {
  static QStringList runs;
  return runs;
}
// Holds the value TwizAnswer::Execute returns. The fixture constructor sets it back to true, so a
// test that sets it false does not affect the next test.
bool& RunAnswer() {
  static bool answer = true;
  return answer;
}

// A wizard that answers at once with RunAnswer().
class TwizAnswer : public TwizBase {
public:
  // Runs no window at all: it records its second argument and returns RunAnswer(). The tests
  // expect the registered wizard name to arrive here.
  static bool Execute(const TWizardClass&, const QString& AShortDescription, const QString&, bool) {
    Runs() << AShortDescription;
    return RunAnswer();
  }
};

// A real one-page wizard with Finish.
class TwizOnePage : public TwizBase {
public:
  // Builds one page that offers only Finish and Cancel, so a test can finish a real wizard window
  // with a single click.
  TwizOnePage() {
    TKWizardPage* page = KWizard->AddPage(QStringLiteral("pageFinal"), QStringLiteral("Done!"));
    page->SetVisibleButtons(wbFinish | wbCancel);
  }
};

class OpeningTest : public ::testing::Test {
protected:
  // Dialog answers and recorded runs are cleared first. The registry is freed before registering
  // so no earlier wizard shows up. The names are registered out of alphabetical order, and the
  // first test expects the list sorted.
  OpeningTest() {
    TestDialogs().Clear();
    Runs().clear();
    RunAnswer() = true;
    FreeWizardRegistry();
    RegisterWizard(QStringLiteral("Poster Wizard"), QStringLiteral("Create a poster from an image."), QString(),
                   WizardClass<TwizAnswer>());
    RegisterWizard(QStringLiteral("Greeting Card Wizard"), QStringLiteral("Creates a simple greeting card."),
                   QString(), WizardClass<TwizOnePage>());
    RegisterWizard(QStringLiteral("Thumbnail Wizard"), QStringLiteral("Create thumbnails from camera or a directory."),
                   QString(), WizardClass<TwizAnswer>());
    NewStore();
    // The dialog is expected to list these in this order, followed by a "More files" entry, so
    // "More files" is row 2 here.
    events.RecentFiles = {QStringLiteral("/home/ana/Holiday.tavora"), QStringLiteral("/home/ana/Cards.tavora")};
    events.OpenDocument = [this](const QString& Name) { opened << Name; };
  }
  // Frees the registry so these registrations do not outlive the test.
  ~OpeningTest() override { FreeWizardRegistry(); }

  // A settings store over the test's settings file, as a new run makes.
  void NewStore() {
    // The explicit reset destroys the old store before the new one is built, so two stores never
    // exist over the same files at once.
    shared.reset();
    shared = std::make_unique<TmodShared>();
    shared->SetIniFileName(dir.filePath(QStringLiteral("tavora.ini")));
    shared->SetDataFileName(dir.filePath(QStringLiteral("tavora.data")));
  }
  // The settings file as it is on disk once the writes it holds back are
  // made.
  QByteArray Settings() {
    // The store holds writes back. The method waits up to 5000 ms until the ini file reports
    // nothing unsaved, so the bytes read below are current. With no store there is nothing to wait
    // for.
    if (shared) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return !shared->GetIniFile().Unsaved(); }, 5000));
    }
    QFile f(dir.filePath(QStringLiteral("tavora.ini")));
    // A missing file reads as an empty byte array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  // Shows the dialog under a script whose driver works it; answers
  // whether a dialog came and whether it was closed by what the driver did
  // (as opposed to the driver's own Close afterwards).
  struct TRun {
    // Set as soon as the script's driver runs, which happens only if ShowStartupDialog asked for
    // the dialog.
    bool Shown = false;
    // Holds true when the test's Work hid the dialog. It stays false when only the driver's own
    // Close click ended it.
    bool ClosedByCommand = false;
    QStringList Messages;  // the message boxes shown meanwhile
  };
  // The driver shows the dialog, runs Work on it, records whether it is still visible and then
  // closes it if needed. Its return value becomes the dialog's answer to the script. Work may be
  // null to show and close the dialog straight away.
  TRun Run(bool Force, const std::function<void(TfrmOpening&)>& Work) {
    TRun run;
    TDialogScript script;
    script.Drive([&](QDialog& Dialog) {
      run.Shown = true;
      Dialog.show();
      auto& d = dynamic_cast<TfrmOpening&>(Dialog);
      if (Work) Work(d);
      // Read before the cleanup click, so a close caused by Work counts while the driver's own
      // Close does not.
      run.ClosedByCommand = !Dialog.isVisible();
      if (Dialog.isVisible()) QTest::mouseClick(d.btnClose, Qt::LeftButton);
      return Dialog.result();
    });
    ShowStartupDialog(Force, events);
    // Only requests with an empty caption are gathered as message texts, in the order they were
    // asked.
    for (const TDialogRequest& r : script.Asked())
      if (r.Caption.isEmpty()) run.Messages << r.Text;
    return run;
  }

  // Clicks the centre of the row's visual rectangle on the viewport, so selection goes through the
  // list's own mouse handling. The ASSERT leaves only this helper when the row does not exist.
  static void ClickItem(QListWidget* List, int Row) {
    QListWidgetItem* item = List->item(Row);
    ASSERT_NE(item, nullptr);
    QTest::mouseClick(List->viewport(), Qt::LeftButton, Qt::NoModifier, List->visualItemRect(item).center());
  }
  static void DoubleClickItem(QListWidget* List, int Row) {
    QListWidgetItem* item = List->item(Row);
    ASSERT_NE(item, nullptr);
    // As the window system delivers it: a click, then the second press as a
    // double click, then its release.
    const QPoint at = List->visualItemRect(item).center();
    QTest::mouseClick(List->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(List->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(List->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  }
  // Reads the list's entries in display order, for comparison with an expected list.
  static QStringList Texts(QListWidget* List) {
    QStringList texts;
    for (int i = 0; i < List->count(); ++i) texts << List->item(i)->text();
    return texts;
  }

  // Holds the settings and data files, so every test starts without settings left by another test.
  QTemporaryDir dir;
  std::unique_ptr<TmodShared> shared;
  TOpeningEvents events;
  // The names the dialog passed to events.OpenDocument, in order.
  QStringList opened;
};

}  // namespace

// Checks the first look of the dialog: titles, wizards sorted by name, recent files followed by
// "More files", and the box ticked when no setting exists yet.
TEST_F(OpeningTest, TheDialogListsTheWizardsAndTheRecentDocuments) {
  const TRun run = Run(false, [](TfrmOpening& d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Tavora Start-up"));
    EXPECT_EQ(d.pgcOpening->tabText(0), QStringLiteral("Wizards"));
    EXPECT_EQ(d.pgcOpening->tabText(1), QStringLiteral("Recent Files"));
    EXPECT_EQ(Texts(d.lbxWizards), QStringList({QStringLiteral("Greeting Card Wizard"), QStringLiteral("Poster Wizard"),
                                                QStringLiteral("Thumbnail Wizard")}));
    EXPECT_EQ(Texts(d.lbxMRU), QStringList({QStringLiteral("/home/ana/Holiday.tavora"),
                                            QStringLiteral("/home/ana/Cards.tavora"), QStringLiteral("More files")}));
    EXPECT_TRUE(d.cbxShowOnStartup->isChecked());
    EXPECT_EQ(d.cbxShowOnStartup->text(), QStringLiteral("Show On Start-up"));
    // Nothing chosen yet: neither OK can be pressed.
    EXPECT_FALSE(d.actWizard->isEnabled());
    // btnWizard is checked as well as actWizard, because the button can be disabled separately
    // from its action.
    EXPECT_FALSE(d.btnWizard->isEnabled());
    EXPECT_FALSE(d.actOpen->isEnabled());
    EXPECT_EQ(d.btnWizard->toolTip(), QStringLiteral("Run selected wizard"));
    EXPECT_EQ(d.btnOpen->toolTip(), QStringLiteral("Open selected file"));
    // A wizard's description appears only after a wizard is chosen.
    EXPECT_EQ(d.lblWizard->text(), QString());
  });
  EXPECT_TRUE(run.Shown);
  // Nothing was chosen, so only the driver's Close ended the dialog, and nothing was opened.
  EXPECT_FALSE(run.ClosedByCommand);
  EXPECT_TRUE(opened.isEmpty());
}

TEST_F(OpeningTest, ASilencedDialogShowsOnlyWhenForcedAndThenUnticked) {
  // The silenced setting hides the dialog in this store. A new store reads it back from disk and
  // still hides it. A forced run shows the dialog with the box unticked.
  shared->SetShowDialog(QStringLiteral("Start-up Dialog"), false);
  EXPECT_FALSE(Run(false, nullptr).Shown);
  NewStore();
  EXPECT_FALSE(Run(false, nullptr).Shown);
  EXPECT_TRUE(Run(true, [](TfrmOpening& d) { EXPECT_FALSE(d.cbxShowOnStartup->isChecked()); }).Shown);
}

TEST_F(OpeningTest, AStartUpSettingThatIsNoBooleanCountsAsShowing) {
  QFile f(dir.filePath(QStringLiteral("tavora.ini")));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // A value that is not a boolean is expected to count as showing, without any message box.
  f.write("[Dialogs]\nStart-up Dialog=perhaps\n");
  f.close();
  NewStore();
  const TRun run = Run(false, [](TfrmOpening& d) { EXPECT_TRUE(d.cbxShowOnStartup->isChecked()); });
  EXPECT_TRUE(run.Shown);
  EXPECT_TRUE(run.Messages.isEmpty());
  // The user's click puts a readable value in its place.
  Run(false, [](TfrmOpening& d) { QTest::mouseClick(d.cbxShowOnStartup, Qt::LeftButton); });
  // Unticking the box replaces the unreadable value with 0, and the same store then hides the
  // dialog.
  EXPECT_TRUE(Settings().contains("Start-up Dialog=0\n"));
  EXPECT_FALSE(Run(false, nullptr).Shown);
}

TEST_F(OpeningTest, ClickingShowOnStartUpWritesTheSettingAtOnce) {
  Run(false, [this](TfrmOpening& d) {
    // Settings() is called while the dialog is still open, so this checks that the click itself
    // saved the setting, not the close.
    QTest::mouseClick(d.cbxShowOnStartup, Qt::LeftButton);
    EXPECT_FALSE(d.cbxShowOnStartup->isChecked());
    EXPECT_TRUE(Settings().contains("[Dialogs]\nStart-up Dialog=0"));
  });
  // The next run does not show it.
  NewStore();
  EXPECT_FALSE(Run(false, nullptr).Shown);
  // Ticked again from a forced dialog, it shows again.
  Run(true, [](TfrmOpening& d) { QTest::mouseClick(d.cbxShowOnStartup, Qt::LeftButton); });
  NewStore();
  EXPECT_TRUE(Run(false, nullptr).Shown);
}

TEST_F(OpeningTest, ChoosingAWizardShowsItsDescriptionAndRunsItClosingOnSuccessOnly) {
  // Rows are sorted as 0 Greeting Card, 1 Poster, 2 Thumbnail. The button runs Poster, which
  // reports failure, so the dialog must stay. The answer then becomes success, and the
  // double-click runs Thumbnail and closes the dialog. Runs() therefore lists Poster, then
  // Thumbnail.
  RunAnswer() = false;
  TRun run = Run(false, [](TfrmOpening& d) {
    ClickItem(d.lbxWizards, 2);
    EXPECT_EQ(d.lblWizard->text(), QStringLiteral("Create thumbnails from camera or a directory."));
    ClickItem(d.lbxWizards, 1);
    EXPECT_EQ(d.lblWizard->text(), QStringLiteral("Create a poster from an image."));
    ASSERT_TRUE(d.btnWizard->isEnabled());
    QTest::mouseClick(d.btnWizard, Qt::LeftButton);  // the wizard reports no success
    EXPECT_TRUE(d.isVisible());
    RunAnswer() = true;
    DoubleClickItem(d.lbxWizards, 2);
  });
  EXPECT_EQ(Runs(), QStringList({QStringLiteral("Poster Wizard"), QStringLiteral("Thumbnail Wizard")}));
  EXPECT_TRUE(run.ClosedByCommand);
}

// Two drivers are queued in the order the windows appear. The first double-clicks row 0 (Greeting
// Card Wizard), and the second handles the wizard window that this opens by clicking Finish.
// Pending() at 0 shows both were used, and the second request carries the wizard's caption.
TEST_F(OpeningTest, AWizardFinishedFromTheDialogClosesIt) {
  TDialogScript script;
  script.Drive([&](QDialog& Dialog) {
    auto& d = dynamic_cast<TfrmOpening&>(Dialog);
    Dialog.show();
    DoubleClickItem(d.lbxWizards, 0);
    return Dialog.result();
  });
  bool wizardShown = false;
  script.Drive([&](QDialog& Dialog) {
    wizardShown = true;
    auto& wiz = dynamic_cast<TwizOnePage&>(Dialog);
    EXPECT_EQ(wiz.windowTitle(), QStringLiteral("Tavora: Wizard"));
    Dialog.show();
    QTest::mouseClick(wiz.KWizard->btnFinish, Qt::LeftButton);
    return Dialog.result();
  });
  ShowStartupDialog(false, events);
  EXPECT_TRUE(wizardShown);
  EXPECT_EQ(script.Pending(), 0);
  ASSERT_EQ(script.Asked().size(), 2);
  EXPECT_EQ(script.Asked()[1].Caption, QStringLiteral("Tavora: Wizard"));
}

TEST_F(OpeningTest, ARecentDocumentIsOpenedByTheMainWindowAndTheDialogCloses) {
  // The button opens row 1 (the second recent file) and the double-click opens row 0, so opened
  // lists them in reverse of the list order.
  const TRun byButton = Run(false, [](TfrmOpening& d) {
    d.pgcOpening->setCurrentIndex(1);
    ClickItem(d.lbxMRU, 1);
    ASSERT_TRUE(d.btnOpen->isEnabled());
    QTest::mouseClick(d.btnOpen, Qt::LeftButton);
  });
  EXPECT_TRUE(byButton.ClosedByCommand);
  const TRun byDoubleClick = Run(false, [](TfrmOpening& d) {
    d.pgcOpening->setCurrentIndex(1);
    DoubleClickItem(d.lbxMRU, 0);
  });
  EXPECT_TRUE(byDoubleClick.ClosedByCommand);
  EXPECT_EQ(opened, QStringList({QStringLiteral("/home/ana/Cards.tavora"), QStringLiteral("/home/ana/Holiday.tavora")}));
}

TEST_F(OpeningTest, ADocumentThatCannotBeOpenedIsReportedAndTheDialogStays) {
  // Opening throws. The dialog is expected to stay open and show the exception's text as exactly
  // one message box.
  events.OpenDocument = [](const QString& Name) {
    throw Exception(QStringLiteral("Cannot open file \"%1\".").arg(Name));
  };
  const TRun run = Run(false, [](TfrmOpening& d) {
    d.pgcOpening->setCurrentIndex(1);
    DoubleClickItem(d.lbxMRU, 0);
    EXPECT_TRUE(d.isVisible());
  });
  EXPECT_FALSE(run.ClosedByCommand);
  EXPECT_EQ(run.Messages, QStringList{QStringLiteral("Cannot open file \"/home/ana/Holiday.tavora\".")});
}

// Row 2 is "More files". Three cases: an enabled action is triggered once and the dialog closes; a
// disabled action is not triggered and the dialog stays; with no action the dialog also stays.
// btnOpen is enabled in all three cases.
TEST_F(OpeningTest, MoreFilesRunsTheOpenCommandAndClosesWhenItRan) {
  QAction open(QStringLiteral("&Open..."));
  int ran = 0;
  QObject::connect(&open, &QAction::triggered, [&] { ++ran; });
  struct TCase {
    bool Given;
    bool Enabled;
    bool Closes;
  } cases[] = {{true, true, true}, {true, false, false}, {false, false, false}};
  for (const TCase& c : cases) {
    ran = 0;
    open.setEnabled(c.Enabled);
    events.OpenAction = c.Given ? &open : nullptr;
    const TRun run = Run(false, [](TfrmOpening& d) {
      d.pgcOpening->setCurrentIndex(1);
      ClickItem(d.lbxMRU, 2);
      ASSERT_TRUE(d.btnOpen->isEnabled());
      QTest::mouseClick(d.btnOpen, Qt::LeftButton);
    });
    EXPECT_EQ(run.ClosedByCommand, c.Closes) << c.Given << c.Enabled;
    EXPECT_EQ(ran, c.Closes ? 1 : 0);
  }
  // "More files" never goes through OpenDocument.
  EXPECT_TRUE(opened.isEmpty());
}

TEST_F(OpeningTest, TheOnlyEntryWithoutRecentDocumentsIsMoreFiles) {
  // With no recent files, "More files" is the only row.
  events.RecentFiles.clear();
  Run(false, [](TfrmOpening& d) { EXPECT_EQ(Texts(d.lbxMRU), QStringList{QStringLiteral("More files")}); });
}

// Tutorials triggers the given action once and leaves the dialog open. Without an action the
// button is disabled.
TEST_F(OpeningTest, TutorialsRunsTheMainWindowsCommandAndLeavesTheDialogOpen) {
  QAction tutorials(QStringLiteral("Tutorials"));
  int ran = 0;
  QObject::connect(&tutorials, &QAction::triggered, [&] { ++ran; });
  events.TutorialsAction = &tutorials;
  const TRun run = Run(false, [](TfrmOpening& d) {
    EXPECT_EQ(d.btnTutorials->text(), QStringLiteral("Tutorials"));
    QTest::mouseClick(d.btnTutorials, Qt::LeftButton);
  });
  EXPECT_EQ(ran, 1);
  EXPECT_FALSE(run.ClosedByCommand);
  events.TutorialsAction = nullptr;
  Run(false, [](TfrmOpening& d) { EXPECT_FALSE(d.btnTutorials->isEnabled()); });
}
