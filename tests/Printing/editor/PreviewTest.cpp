/*
 * Tests of the preview editor window, driven the way a user drives it: through its actions,
 * table-built menus, mouse, wheel and drop events, and dialogs that TDialogScript answers from
 * answers queued before the command that opens them. The fixture writes a small settings and data
 * file into a temporary directory, shows the frame at 800 x 600 and loads its document, so every
 * test starts from one empty page. Results are read back from item print bounds, the undo
 * history's counts, the document's description and the keys found in the settings file. The
 * standalone tests build their own settings, and the PDF test swaps in the Qt printer and puts the
 * previous printer back at its end.
 */
#include "Printing/app/Preview.h"

#include "Printing/app/ChooseXY.h"
#include "Printing/app/ItemSizeDlgU.h"
#include "Printing/app/TipsU.h"
#include "Printing/app/modSharedU.h"
#include "Printing/document/PreviewItemsU.h"
#include "Printing/document/ResizerU.h"
#include "Printing/editing/vexUndoRedo.h"
#include "Printing/text/DlgRichEditU.h"
#include "Printing/text/PreviewTextU.h"
#include "TestShared.h"
#include "TestSupport.h"
#include "platform/IniFile.h"
#include "platform/QtPrinter.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolTip>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

// Rectangles in failure messages as x,y wxh.
void PrintTo(const QRect& R, std::ostream* Os) {
  *Os << R.x() << "," << R.y() << " " << R.width() << "x" << R.height();
}

namespace {

// The editor on a test printer (A4 at 300 dpi), with its own settings and
// data files, tips silenced, shown at 800 x 600.
class PreviewTest : public ::testing::Test {
protected:
  PreviewTest() : printer({TTestPrinter::TInfo()}) {
    // Sizes and units are in print units where one millimetre is 10 (an inch is 254), so "10 x 15
    // cm" is 1000 x 1500. "Broken" has a zero width and is the entry the size-menu test expects to
    // be refused; the layouts are rectangles given as fractions of the page, "2 up" splitting it
    // into a top and a bottom half.
    shared = NewTestShared(dir,
                           "[Units]\nMillimetres=10\nInches=254\n[Short Units]\nMillimetres=mm\nInches=in\n"
                           "[Sizes-Millimetres]\n10 x 15 cm=1000,1500\nBroken=0,1500\n"
                           "[Layouts]\nFull page=0.0000,0.0000,1.0000,1.0000;\n"
                           "2 up=0.0000,0.0000,1.0000,0.5000;0.0000,0.5000,1.0000,1.0000;\n",
                           QStringLiteral("Millimetres"));
    SetTipsEnabled(false);
    frame = std::make_unique<TfrmPreview>();
    frame->resize(800, 600);
    frame->show();
    // Called after show, as the window does once it has loaded; the layout-table test relies on a
    // frame that skipped this having no table rows yet.
    frame->PrintPreview->Loaded();
    // Forgets the dialogs recorded while the frame was built, so counts such as Unanswered in a
    // test see only that test's own questions.
    TestDialogs().Clear();
  }
  // The frame goes first, in the destructor's body, before the printer scope, the temporary
  // directory and the shared settings it was built on.
  ~PreviewTest() override { frame.reset(); }

  // Writes a W x H pixel picture into the temporary directory and returns its path; the default 60
  // x 40 is wider than it is high.
  QString Picture(const QString& Name, int W = 60, int H = 40) { return WritePicture(dir, Name, W, H); }
  TPrintPreview& Doc() { return *frame->PrintPreview; }
  // Found by object name; null when the frame has no such action, which Trigger turns into a
  // failed assertion.
  QAction* Action(const char* Name) { return frame->findChild<QAction*>(QString::fromLatin1(Name)); }
  void Trigger(const char* Name) {
    QAction* a = Action(Name);
    ASSERT_NE(a, nullptr) << Name;
    // Running only enabled actions means a test fails when it uses a command the user could not
    // reach; the one place a disabled command is run sets it enabled by hand first.
    ASSERT_TRUE(a->isEnabled()) << Name;
    a->trigger();
  }
  // The table-built entry of a submenu with that caption.
  QAction* TableItem(QMenu* Menu, const QString& Caption) {
    // Tag -1 marks entries built from the data file's table, so a fixed entry that happens to
    // share a caption is never returned.
    for (QAction* a : Menu->actions())
      if (a->property("tag").toInt() == -1 && a->text() == Caption) return a;
    return nullptr;
  }

  // The sizing frame lies exactly over the item it frames, and shows when
  // the item shows.
  ::testing::AssertionResult FrameOnItsItem() {
    TResizer* resizer = frame->Resizer1;
    QWidget* item = resizer->ResizeControl();
    if (!item) return ::testing::AssertionFailure() << "no item in the frame";
    const auto text = [](const QRect& r) {
      return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
    };
    // Exact comparison: a frame left one pixel behind its item fails, and the message gives both
    // rectangles as x,y wxh.
    if (resizer->geometry() != item->geometry())
      return ::testing::AssertionFailure() << "frame at " << text(resizer->geometry()) << ", item at "
                                           << text(item->geometry());
    if (resizer->isVisible() != item->isVisible())
      return ::testing::AssertionFailure() << "frame shown " << resizer->isVisible() << ", item shown "
                                           << item->isVisible();
    return ::testing::AssertionSuccess();
  }
  // A press and release without moving, where the user sees the item: on
  // whatever lies on top there (the frame, or the item itself).
  void ClickOn(QWidget* Item) {
    // The centre of the item in the document's coordinates; childAt picks whatever is topmost
    // there, so once the item is selected the press lands on the sizing frame lying over it rather
    // than on the item.
    const QPoint at = Item->geometry().center();
    QWidget* target = frame->PrintPreview->childAt(at);
    ASSERT_NE(target, nullptr);
    // The press and release are given in the target's own coordinates, converted from the
    // document's.
    const QPoint local = target->mapFrom(frame->PrintPreview, at);
    QTest::mousePress(target, Qt::LeftButton, {}, local);
    QTest::mouseRelease(target, Qt::LeftButton, {}, local);
  }
  // A drag of the sizing frame by (Dx, Dy) pixels, as the mouse does it.
  void DragFrame(int Dx, int Dy) {
    QWidget* resizer = frame->Resizer1;
    const QPoint from = resizer->rect().center(), to = from + QPoint(Dx, Dy);
    QTest::mousePress(resizer, Qt::LeftButton, {}, from);
    // The move is sent directly with the left button held in its buttons, as during a real drag,
    // and the release lands at the end point, so the frame sees press, move and release in that
    // order.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(resizer->mapToGlobal(to)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(resizer, &move);
    QTest::mouseRelease(resizer, Qt::LeftButton, {}, to);
  }
  // The item's bounds in print units, as against geometry(), which is its place on screen in
  // pixels.
  static QRect PrintRect(const TPreviewItem* Item) {
    return QRect(Item->PrintLeft(), Item->PrintTop(), Item->PrintWidth(), Item->PrintHeight());
  }
  // Pictures are saved only when the environment variable names a folder; otherwise nothing is
  // written.
  void Shot(const QString& Name) {
    if (!qEnvironmentVariableIsSet("TAVORA_SHOTS")) return;
    frame->grab().save(qEnvironmentVariable("TAVORA_SHOTS") + QLatin1Char('/') + Name);
  }

  TTestPrinterScope printer;
  QTemporaryDir dir;
  std::unique_ptr<TmodShared> shared;
  std::unique_ptr<TfrmPreview> frame;
};

TEST_F(PreviewTest, ActionsCarryTheirCaptionsShortcutsAndTags) {
  // One row per action: its object name, its caption with the & of its accelerator, its shortcut
  // as text (empty where none is assigned) and the tag the frame gives it.
  struct Row {
    const char* Name;
    const char* Caption;
    const char* Shortcut;
    int Tag;
  };
  const Row rows[] = {
      {"actNew", "&New Document", "Ctrl+N", 0},          {"actPrint", "&Print", "Ctrl+P", 0},
      {"actAdd", "Add Image from file", "Ctrl+F", 0},    {"actAddTextItem", "Add Text Box", "Ctrl+T", 0},
      {"actUndo", "&Undo", "Ctrl+Z", 0},                 {"actRedo", "&Redo", "Ctrl+Alt+Z", 0},
      {"actSelectAll", "Select &All Items", "Ctrl+A", 0}, {"actSelectInvert", "&Invert Selected Items", "", 666},
      {"actShowLayout", "Image &Layout", "", 666},       {"actNextPage", "Ne&xt Page", "", 1},
      {"actPrevPage", "Pre&vious Page", "", -1},         {"actRotateLeft", "Rotate Item &Left", "Ctrl+L", 3},
      {"actRotateRight", "Rotate Item &Right", "Ctrl+R", 1}, {"actRotate180", "&Flip Item", "", 2},
      {"actRemove", "Re&move", "Del", 0},                {"actEditText", "&Edit Text", "Ctrl+E", 0},
      {"actCentreVert", "Centre &Vertically", "Ctrl+V", 0}, {"actTWAIN", "Add images from Scanner", "", 0},
  };
  for (const Row& r : rows) {
    QAction* a = Action(r.Name);
    // Stops at a missing action before it is used, naming it.
    ASSERT_NE(a, nullptr) << r.Name;
    EXPECT_EQ(a->text(), QString::fromLatin1(r.Caption)) << r.Name;
    EXPECT_EQ(a->shortcut().toString(), QString::fromLatin1(r.Shortcut)) << r.Name;
    EXPECT_EQ(a->property("tag").toInt(), r.Tag) << r.Name;
  }
  // Children the frame must hold by these object names, whatever their kind.
  for (const char* name : {"PrintPreview", "Resizer1", "ScrollBar1", "tmnuItem", "tmnuPage", "tsubFitToSize",
                           "tsubAutomaticLayout", "mmuPageDefaultSize", "tbiWizards", "vexUndoRedo1"})
    EXPECT_NE(frame->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
}

TEST_F(PreviewTest, EditingCommandsAreUndoneBackToTheStartAndRedone) {
  const QStringList before = DescribeDocument(Doc());
  // Two pictures, the second one taller than wide, then a text box: three items and three recorded
  // changes before the edits below.
  frame->AddFiles({Picture(QStringLiteral("a.png")), Picture(QStringLiteral("b.png"), 40, 60)}, 0);
  ASSERT_EQ(Doc().Items().Count(), 2);
  Trigger("actAddTextItem");
  ASSERT_EQ(Doc().Items().Count(), 3);
  Doc().SelectItem(Doc().Items()[0], true);
  Trigger("actRotateRight");
  Trigger("actManualLayout");
  Doc().SelectItem(Doc().Items()[0], true);
  Trigger("actCentrePage");
  // Removes the selected first item after it was centred, so the frame that held it is hidden with
  // it.
  Trigger("actRemove");
  EXPECT_EQ(Doc().Items().Count(), 2);
  EXPECT_TRUE(frame->Resizer1->isHidden());
  const QStringList after = DescribeDocument(Doc());

  while (Action("actUndo")->isEnabled()) Action("actUndo")->trigger();
  EXPECT_EQ(Doc().Items().Count(), 0);
  EXPECT_EQ(DescribeDocument(Doc()), before);
  while (Action("actRedo")->isEnabled()) Action("actRedo")->trigger();
  EXPECT_EQ(DescribeDocument(Doc()), after);
  // No scripted answer is left waiting; on failure the texts of every dialog asked are listed.
  EXPECT_EQ(TestDialogs().Unanswered(), 0) << TestDialogs().Texts().join(QStringLiteral(" | ")).toStdString();
}

TEST_F(PreviewTest, NewDocumentAsksOnlyWhenChangedSinceBothSaveAndPrint) {
  struct Case {
    const char* Name;
    bool Save, Print;
    int Answer;
    bool Asks, Cleared;
  };
  // Each case: whether the document is marked saved, whether marked printed, the scripted answer
  // (0 queues none), whether the question is expected, and whether the document ends up empty.
  const Case cases[] = {
      {"printed after the change", false, true, 0, false, true},
      {"saved after the change", true, false, 0, false, true},
      {"neither, answered No", false, false, mrNo, true, false},
      {"neither, answered Yes", false, false, mrYes, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new picture in each case makes the document changed again since the last save and print.
    frame->AddFile(Picture(QStringLiteral("n.png")), 0);
    if (c.Save) Doc().MarkSaved();
    if (c.Print) Doc().MarkPrinted();
    TDialogScript script;
    if (c.Answer) script.Answer(c.Answer);
    Trigger("actNew");
    EXPECT_EQ(script.Asked().size(), c.Asks ? 1 : 0);
    if (c.Asks) {
      EXPECT_EQ(script.Texts().value(0),
                QStringLiteral("Document has not been printed or saved.  Do you wish to discard changes?"));
    }
    EXPECT_EQ(Doc().Items().Count() == 0, c.Cleared);
    if (c.Cleared) {
      // A cleared document restarts its history with a single state named after the command.
      EXPECT_EQ(frame->vexUndoRedo1->StateCount(), 1);
      EXPECT_EQ(frame->vexUndoRedo1->CurrentDescription(), QStringLiteral("New Document"));
    }
    // Empties the document whatever the case did, so a picture kept by a No answer does not carry
    // into the next case.
    Doc().NewDocument();
  }
}

TEST_F(PreviewTest, NextPageAddsPagesAndPreviousStopsAtTheFirst) {
  ASSERT_EQ(Doc().PageCount(), 1);
  QStringList statuses;
  // Collects every page status the frame reports; the last one is what the user sees.
  frame->OnPageStatus = [&](QObject*, const QString& Text) { statuses << Text; };
  // Next from the last page adds a page rather than stopping.
  Trigger("actNextPage");
  EXPECT_EQ(Doc().PageCount(), 2);
  EXPECT_EQ(Doc().DisplayPageStart(), 1);
  EXPECT_TRUE(Action("actPrevPage")->isEnabled());
  EXPECT_EQ(statuses.value(statuses.size() - 1), QStringLiteral("Showing Page 2 of 2"));
  Trigger("actPrevPage");
  EXPECT_EQ(Doc().DisplayPageStart(), 0);
  EXPECT_FALSE(Action("actPrevPage")->isEnabled());
  EXPECT_FALSE(Action("actPageFirst")->isEnabled());
  // Forcing the disabled command to run still leaves the first page shown: the command itself
  // refuses to go before page 0.
  Action("actPrevPage")->setEnabled(true);
  Action("actPrevPage")->trigger();
  EXPECT_EQ(Doc().DisplayPageStart(), 0);

  // Two pages shown: the next two start at page 3, which is added; the
  // document then shows the last full row.
  frame->SetDisplayGrid(2, 1);
  Trigger("actNextPage");
  EXPECT_EQ(Doc().PageCount(), 3);
  EXPECT_EQ(Doc().DisplayPageEnd(), 2);
  EXPECT_EQ(statuses.value(statuses.size() - 1), QStringLiteral("Showing Pages 2-3 of 3"));
}

TEST_F(PreviewTest, TheScrollBarShowsOnlyWhenPagesAreHidden) {
  frame->SetDisplayGrid(2, 2);
  while (Doc().PageCount() < 4) Doc().AddPage();
  Doc().SetDisplayPageStartEx(0, true);
  EXPECT_TRUE(frame->ScrollBar1->isHidden());
  // A fifth page cannot be shown with the first four, so the bar appears; its page step is the
  // four pages one screen holds.
  Doc().AddPage();
  Doc().SetDisplayPageStartEx(0, true);
  EXPECT_FALSE(frame->ScrollBar1->isHidden());
  EXPECT_EQ(frame->ScrollBar1->pageStep(), 4);

  // Moving the bar moves the pages shown.
  frame->ScrollBar1->setValue(1);
  EXPECT_EQ(Doc().DisplayPageStart(), 1);
}

TEST_F(PreviewTest, TheWheelMovesARowOfPages) {
  // A row of two pages on screen and six pages in the document, so there is room to scroll down by
  // a row.
  frame->SetDisplayGrid(2, 1);
  while (Doc().PageCount() < 6) Doc().AddPage();
  Doc().SetDisplayPageStartEx(0, true);
  const QPoint at(100, 100);
  // An angle delta of -120 is one standard notch of the wheel turned towards the user: the start
  // goes from page 0 to page 2, one row of two.
  QWheelEvent down(at, frame->PrintPreview->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(frame->PrintPreview, &down);
  EXPECT_EQ(Doc().DisplayPageStart(), 2);
  QWheelEvent up(at, frame->PrintPreview->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                 Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(frame->PrintPreview, &up);
  EXPECT_EQ(Doc().DisplayPageStart(), 0);
}

TEST_F(PreviewTest, SizeMenusResizeAndRefuseAnEntryWithoutWidth) {
  frame->AddFile(Picture(QStringLiteral("s.png")), 0);
  Trigger("actManualLayout");
  Doc().SelectItem(Doc().Items()[0], true);
  // The 10 x 15 cm entry of the item size menu, that is 1000 x 1500 print units.
  QAction* size = TableItem(frame->tsubFitToSize, QStringLiteral("10 x 15 cm"));
  ASSERT_NE(size, nullptr);
  size->trigger();
  auto* item = Doc().Items().Item(0);
  // The box is turned to the picture's orientation; the picture fills it
  // one way.
  const int shorter = std::min(item->PrintWidth(), item->PrintHeight());
  const int longer = std::max(item->PrintWidth(), item->PrintHeight());
  // The box is turned to the picture's orientation, so its shorter side is matched against 1000
  // and its longer against 1500; keeping its proportions, the picture fills one of the two.
  EXPECT_TRUE(shorter <= 1000 && longer <= 1500) << shorter << " x " << longer;
  EXPECT_TRUE(shorter == 1000 || longer == 1500) << shorter << " x " << longer;
  EXPECT_TRUE(size->isChecked());

  // The script is there to record the error message the broken entry shows.
  TDialogScript script;
  const int width = item->PrintWidth();
  // "Broken" has a width of 0: the entry is refused with a message and the item keeps the width it
  // had.
  TableItem(frame->tsubFitToSize, QStringLiteral("Broken"))->trigger();
  EXPECT_EQ(script.Texts().value(0),
            QStringLiteral("Incorrect Size definition for \"Broken\".  Should be in format \"name=width,height\""));
  EXPECT_EQ(item->PrintWidth(), width);

  // The same entry of the default size menu sets the document's default for new pictures, as
  // given, without any turn.
  TableItem(frame->mmuPageDefaultSize, QStringLiteral("10 x 15 cm"))->trigger();
  EXPECT_EQ(Doc().DefaultImageWidth(), 1000);
  EXPECT_EQ(Doc().DefaultImageHeight(), 1500);
}

TEST_F(PreviewTest, LayoutCommandsSetThePageAndTheirChecks) {
  frame->AddFiles({Picture(QStringLiteral("l1.png")), Picture(QStringLiteral("l2.png"))}, 0);
  struct Step {
    const char* What;
    std::function<void()> Run;
    TLayoutType Type;
    const char* Checked;
  };
  // Each step: what it does, how it is run, the layout type the first page should then have, and
  // which of the three layout actions should be the only one checked. A layout from the table
  // checks actAutoDummy, so none of the three is checked.
  const std::vector<Step> steps = {
      {"two up from the table",
       [&] { TableItem(frame->tsubAutomaticLayout, QStringLiteral("2 up"))->trigger(); }, ltAutoByLayout,
       "actAutoDummy"},
      {"manual", [&] { Trigger("actManualLayout"); }, ltManual, "actManualLayout"},
      {"thumbnails", [&] { Trigger("actThumbLayout"); }, ltThumb, "actThumbLayout"},
      {"default size", [&] { Trigger("actAutoLayout"); }, ltAutoBySize, "actAutoLayout"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.What);
    s.Run();
    EXPECT_EQ(Doc().Pages()[0]->LayoutType(), s.Type);
    for (const char* name : {"actManualLayout", "actThumbLayout", "actAutoLayout"})
      EXPECT_EQ(Action(name)->isChecked(), std::string(name) == s.Checked) << name;
  }
  // Pictures on an automatic page cannot be moved by hand.
  Doc().SelectItem(Doc().Items()[0], true);
  EXPECT_TRUE(Action("actRotateLeft")->isEnabled());
  EXPECT_FALSE(Action("actCentrePage")->isEnabled());
  Trigger("actManualLayout");
  Doc().SelectItem(Doc().Items()[0], true);
  EXPECT_TRUE(Action("actCentrePage")->isEnabled());
}

// The layout table waits for the printer, whose paper chooses some of its
// rows: an editor that has not loaded its document yet has none, and the
// menu has it as soon as it opens.
TEST_F(PreviewTest, TheLayoutTableIsThereWhenItsMenuOpens) {
  // A second frame that never had Loaded called: its layout submenu has no table entries yet.
  auto early = std::make_unique<TfrmPreview>();
  QMenu* menu = early->tsubAutomaticLayout;
  EXPECT_EQ(TableItem(menu, QStringLiteral("2 up")), nullptr);
  // Opening the menu is enough to fill it with every row of the table.
  menu->popup(QPoint(0, 0));
  EXPECT_NE(TableItem(menu, QStringLiteral("Full page")), nullptr);
  EXPECT_NE(TableItem(menu, QStringLiteral("2 up")), nullptr);
  menu->hide();
}

TEST_F(PreviewTest, SaveLayoutStoresThePagesLayoutUnderTheNameGiven) {
  frame->AddFiles({Picture(QStringLiteral("p1.png")), Picture(QStringLiteral("p2.png"))}, 0);
  // The layout saved is that of the selected page.
  Doc().SelectPage(Doc().Pages()[0], true);
  TDialogScript script;
  // Answers the name prompt with OK and the name; the saved layout then shows up as a new table
  // entry.
  script.AnswerInput(true, QStringLiteral("My two"));
  Trigger("actSaveLayout");
  ASSERT_EQ(script.Asked().size(), 1);
  EXPECT_EQ(script.Asked()[0].Caption, QStringLiteral("Save Custom Layout"));
  EXPECT_NE(TableItem(frame->tsubAutomaticLayout, QStringLiteral("My two")), nullptr);
}

// A name the settings file could not keep is refused where it is typed and
// asked for again; the layout is kept under the next good name.
TEST_F(PreviewTest, SaveLayoutAsksAgainForANameTheSettingsCannotKeep) {
  frame->AddFiles({Picture(QStringLiteral("p1.png")), Picture(QStringLiteral("p2.png"))}, 0);
  Doc().SelectPage(Doc().Pages()[0], true);
  TDialogScript script;
  // Answers are used in order: "[x" and its refusal (OK), "a=b" and its refusal (OK), then " Pair
  // " with spaces around it.
  script.AnswerInput(true, QStringLiteral("[x")).Answer(mrOk).AnswerInput(true, QStringLiteral("a=b")).Answer(mrOk);
  script.AnswerInput(true, QStringLiteral(" Pair "));
  Trigger("actSaveLayout");
  QStringList refused;
  // Only message dialogs count as refusals; the name prompts are input requests.
  for (const TDialogRequest& r : script.Asked())
    if (r.Kind == TDialogRequest::dkMessageDlg) refused << r.Text;
  EXPECT_EQ(refused.size(), 2);
  EXPECT_TRUE(refused.value(0).startsWith(QStringLiteral("The name \"[x\" cannot be used"))) << refused.value(0).toStdString();
  // The accepted name is kept trimmed, both in the menu and as a key of the LayoutsUser section.
  EXPECT_NE(TableItem(frame->tsubAutomaticLayout, QStringLiteral("Pair")), nullptr);
  EXPECT_FALSE(shared->GetIniFile().ReadString(QStringLiteral("LayoutsUser"), QStringLiteral("Pair"), QString()).isEmpty());
}

TEST_F(PreviewTest, TheCustomSizeOfAnItemOnASidewaysPageIsShownAndStoredSwapped) {
  Trigger("actManualLayout");
  Doc().SetPaperOrientation(poLandscape);
  // A landscape page lies on its side, so the dialog shows the item turned: width and height swap
  // places.
  ASSERT_TRUE(Doc().Pages()[0]->LyingOnSide());
  frame->AddFile(Picture(QStringLiteral("c.png")), 0);
  auto* item = Doc().Items().Item(0);
  frame->SelectIntoResizer(item);
  Doc().SelectItem(item, true);
  const int w0 = item->PrintWidth(), h0 = item->PrintHeight();
  QString shown;
  TDialogScript script;
  script.Drive([&](QDialog& d) {
    auto& dialog = static_cast<TdlgCustomSize&>(d);
    shown = dialog.WidthEdit()->text() + QStringLiteral(" x ") + dialog.HeightEdit()->text();
    dialog.WidthEdit()->setText(QStringLiteral("50"));
    dialog.HeightEdit()->setText(QStringLiteral("80"));
    return int(QDialog::Accepted);
  });
  Trigger("actCustomImageSize");
  // Millimetres with two decimals, height first: an item 1500 wide and 1000 high in print units
  // would show "100.00 x 150.00".
  EXPECT_EQ(shown, QStringLiteral("%1 x %2").arg(h0 / 10.0, 0, 'f', 2).arg(w0 / 10.0, 0, 'f', 2));
  // 50 x 80 mm in the dialog's (turned) view is 800 x 500 on the page.
  EXPECT_EQ(item->PrintWidth() * 500, item->PrintHeight() * 800);
}

TEST_F(PreviewTest, UndoStatesOverTheByteLimitAreDroppedButFourRemain) {
  // A limit of one byte puts every state over it, so only the floor of four states is kept.
  frame->UndoByteLimit = 1;
  for (int i = 0; i < 6; ++i) frame->AddFile(Picture(QStringLiteral("u%1.png").arg(i)), 0);
  // Six pictures make seven states counted from the start; the oldest three are dropped and the
  // current state is the last of the four, index 3.
  EXPECT_EQ(frame->vexUndoRedo1->StateCount(), 4);
  EXPECT_EQ(frame->vexUndoRedo1->CurrentIndex(), 3);
  // With the normal limit back, the next change is kept and the history grows to five.
  frame->UndoByteLimit = TfrmPreview::UndoStateBytes;
  frame->AddFile(Picture(QStringLiteral("u6.png")), 0);
  EXPECT_EQ(frame->vexUndoRedo1->StateCount(), 5);
}

TEST_F(PreviewTest, PrintSendsTheChosenPagesAndReportsTheTime) {
  // Pictures of a page each.
  Doc().SetDefaultImageWidth(1800);
  Doc().SetDefaultImageHeight(2600);
  frame->AddFiles({Picture(QStringLiteral("p1.png"), 36, 52), Picture(QStringLiteral("p2.png"), 36, 52),
                   Picture(QStringLiteral("p3.png"), 36, 52)},
                  0);
  ASSERT_EQ(Doc().PageCount(), 3);
  frame->SetLowResolutionWarning(0);  // small pictures: no question before the print dialog
  QStringList statuses;
  frame->OnStatus = [&](QObject*, const QString& S, float) { statuses << S; };
  TDialogScript script;
  // Read inside the dialog: the range it offers is the document's pages, 1 to 3.
  int minPage = 0, maxPage = 0;
  script.Drive([&](QDialog& d) {
    auto& dialog = static_cast<QPrintDialog&>(d);
    minPage = dialog.minPage();
    maxPage = dialog.maxPage();
    // Pages 2 to 3 only, so the one job has two pages.
    dialog.setPrintRange(QAbstractPrintDialog::PageRange);
    dialog.setFromTo(2, 3);
    return int(QDialog::Accepted);
  });
  Trigger("actPrint");
  EXPECT_EQ(minPage, 1);
  EXPECT_EQ(maxPage, 3);
  ASSERT_EQ(printer->Jobs().size(), 1u);
  EXPECT_EQ(printer->Jobs()[0].Pages.size(), 2);
  ASSERT_FALSE(statuses.isEmpty());
  EXPECT_TRUE(statuses.last().startsWith(QStringLiteral("Printed pages in "))) << statuses.last().toStdString();
  // A finished print clears the modified-since-print state.
  EXPECT_FALSE(Doc().IsModifiedSincePrint());

  // Cancel prints nothing and says nothing.
  script.Drive([](QDialog&) { return int(QDialog::Rejected); });
  Trigger("actPrint");
  EXPECT_EQ(printer->Jobs().size(), 1u);
}

// Before the print dialog, Print asks once about the pictures that will
// print soft; No prints nothing. The question names the threshold.
TEST_F(PreviewTest, PrintAsksOnceAboutSoftPicturesAndNoPrintsNothing) {
  // At the default 15 x 10 cm: 10 and 203 pixels per inch.
  frame->AddFiles({Picture(QStringLiteral("a.png")), Picture(QStringLiteral("b.png")),
                   Picture(QStringLiteral("sharp.png"), 1200, 800)},
                  0);
  // A text box is not a picture and is never counted in the question.
  Doc().AddText(QStringLiteral("Holiday"));
  const auto question = [](int Count, int Threshold) {
    return QStringLiteral("%1 picture(s) will print below %2 pixels per inch and may look soft. Print anyway?")
        .arg(Count)
        .arg(Threshold);
  };
  TDialogScript script;
  script.Answer(mrNo);
  Trigger("actPrint");
  // Two of the three pictures print below the default of 150; No stops before the print dialog, so
  // nothing is printed and the document stays modified since printing.
  EXPECT_EQ(script.Texts(), QStringList{question(2, 150)});  // no print dialog either
  EXPECT_TRUE(printer->Jobs().empty());
  EXPECT_TRUE(Doc().IsModifiedSincePrint());

  script.Clear();
  // At 250 the sharp picture, at 203 pixels per inch, is counted too: three pictures.
  frame->SetLowResolutionWarning(250);
  script.Answer(mrYes).Drive([](QDialog&) { return int(QDialog::Accepted); });
  Trigger("actPrint");
  ASSERT_FALSE(script.Texts().isEmpty());
  EXPECT_EQ(script.Texts().first(), question(3, 250));
  // Asked once even though three pictures are soft, and with nothing left queued the print dialog
  // was reached and accepted.
  EXPECT_EQ(script.Texts().filter(QStringLiteral("may look soft")).size(), 1);
  EXPECT_EQ(script.Pending(), 0);
  EXPECT_EQ(printer->Jobs().size(), 1u);

  // Switched off: never asked.
  script.Clear();
  // A threshold of 0 turns the question off; the print goes straight to the dialog and a second
  // job is made.
  frame->SetLowResolutionWarning(0);
  script.Drive([](QDialog&) { return int(QDialog::Accepted); });
  Trigger("actPrint");
  EXPECT_TRUE(script.Texts().filter(QStringLiteral("may look soft")).isEmpty());
  EXPECT_EQ(printer->Jobs().size(), 2u);
}

// The page display marks a soft picture in its corner, and the pointer
// resting on it tells at how many pixels per inch it will print.
TEST_F(PreviewTest, ASoftPictureIsMarkedAndItsHintTellsItsPixelsPerInch) {
  frame->AddFile(Picture(QStringLiteral("small.png"), 60, 40), 0);
  ASSERT_EQ(Doc().Items().Count(), 1);
  auto* image = qobject_cast<TPreviewImage*>(Doc().Items().Item(0));
  ASSERT_NE(image, nullptr);
  // Waits, processing events, until the picture is shown before grabbing the window.
  QTRY_VERIFY(image->isVisible());
  const QImage shot = frame->grab().toImage();
  Shot(QStringLiteral("softprint-sign.png"));
  // Warning yellow near the picture's top right corner, nowhere else.
  const QRect item = image->geometry().translated(Doc().mapTo(frame.get(), QPoint(0, 0)));
  const auto yellow = [&](const QRect& Area) {
    int n = 0;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
      for (int x = Area.left(); x <= Area.right(); ++x) {
        const QColor c = shot.pixelColor(x, y);
        // A strong yellow: much red and green, little blue.
        n += c.red() > 220 && c.green() > 170 && c.blue() < 60;
      }
    return n;
  };
  // A 25-pixel square at the picture's top right corner.
  const QRect corner(item.right() - 24, item.top(), 25, 25);
  EXPECT_GT(yellow(corner), 20);
  // Every yellow pixel of the whole window lies in that corner.
  EXPECT_EQ(yellow(shot.rect()), yellow(corner));

  const QPoint at = image->rect().center();
  // The same event the pointer resting on the picture sends.
  QHelpEvent help(QEvent::ToolTip, at, image->mapToGlobal(at));
  QCoreApplication::sendEvent(image, &help);
  QTRY_VERIFY(QToolTip::isVisible());
  // The file name, then the picture's pixels per inch and the threshold it is below.
  EXPECT_EQ(QToolTip::text(),
            QStringLiteral("small.png\nPrints at 10 pixels per inch, below 150: it may look soft."));
  QToolTip::hideText();
}

TEST_F(PreviewTest, TheLowResolutionWarningIsReadAndWrittenWithThePrinterSettings) {
  TIniFile& ini = shared->GetIniFile();
  const QString defaults = QStringLiteral("Defaults"), key = QStringLiteral("LowResolutionWarning");
  // 150 is the value with nothing stored; saving writes what was set.
  EXPECT_EQ(frame->LowResolutionWarning(), 150);
  frame->SetLowResolutionWarning(220);
  frame->SavePrinterOutputSettings();
  EXPECT_EQ(ini.ReadInteger(defaults, key, -1), 220);
  ini.WriteInteger(defaults, key, 0);
  // A stored 0 is read as it stands, not replaced by the default; only a missing key brings back
  // 150.
  frame->ReadDefaults();
  EXPECT_EQ(Doc().LowResolutionWarning(), 0);
  ini.DeleteKey(defaults, key);
  frame->ReadDefaults();
  EXPECT_EQ(Doc().LowResolutionWarning(), 150);
}

TEST_F(PreviewTest, DefaultsAreReadWrittenAndABadValueStopsTheRest) {
  TIniFile& ini = shared->GetIniFile();
  ini.WriteInteger(QStringLiteral("Defaults"), QStringLiteral("DefaultThumbsAcross"), 3);
  ini.WriteInteger(QStringLiteral("Defaults"), QStringLiteral("DefaultLayoutType"), int(ltThumb));
  ini.WriteInteger(QStringLiteral("Defaults"), QStringLiteral("DefaultImageWidth"), 900);
  ini.WriteString(QStringLiteral("Defaults"), QStringLiteral("KeepBitmapsInMemory"), QStringLiteral("bcNone"));
  ini.WriteInteger(QStringLiteral("Defaults"), QStringLiteral("Printer Scaling"), 12);
  frame->ReadDefaults();
  EXPECT_EQ(Doc().DefaultThumbsAcross(), 3);
  EXPECT_EQ(Doc().DefaultLayoutType(), ltThumb);
  EXPECT_EQ(Doc().DefaultImageWidth(), 900);
  EXPECT_EQ(Doc().KeepBitmapsInMemory(), bcNone);
  // The default page layout follows the thumbs across, 3 giving ThumbsText(3, 6).
  EXPECT_EQ(Doc().DefaultPageLayout(), TLayout::ThumbsText(3, 6));
  EXPECT_EQ(frame->PrinterScaling(), 12);
  // Missing keys are written back with the current values.
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Defaults"), QStringLiteral("MarginLeft"), -1), Doc().MarginLeft());

  Doc().SetDefaultImageHeight(1234);
  frame->WriteDefaults();
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Defaults"), QStringLiteral("DefaultImageHeight"), 0), 1234);
  EXPECT_EQ(ini.ReadString(QStringLiteral("Defaults"), QStringLiteral("KeepBitmapsInMemory"), QString()),
            QStringLiteral("bcNone"));

  // An unknown layout type makes reading stop with one message, and the width written after it is
  // not taken: the 900 read before stays.
  ini.WriteInteger(QStringLiteral("Defaults"), QStringLiteral("DefaultLayoutType"), 9);
  ini.WriteInteger(QStringLiteral("Defaults"), QStringLiteral("DefaultImageWidth"), 500);
  TDialogScript script;
  frame->ReadDefaults();
  EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("Error setting application defaults")});
  EXPECT_EQ(Doc().DefaultImageWidth(), 900);
}

// The Multiple Sheets dialog also sets the poster's overlap (in mm, kept
// in units) and its cut marks, both offered only for several sheets; they
// go to the settings and come back from them, kept within 0 to 30 mm.
TEST_F(PreviewTest, MultipleSheetsSetsTheOverlapAndCutMarksAndKeepsThem) {
  TIniFile& ini = shared->GetIniFile();
  const QString defaults = QStringLiteral("Defaults");
  TDialogScript script;
  // Starts true so the check below fails if the dialog is never shown.
  bool offeredForOne = true;
  script.Drive([&](QDialog& D) {
    auto& dialog = static_cast<TdlgChooseSheets&>(D);
    EXPECT_EQ(D.windowTitle(), QStringLiteral("Multiple Sheets"));
    EXPECT_EQ(dialog.sedtOverlap->value(), 0.0);
    EXPECT_EQ(dialog.sedtOverlap->maximum(), 30.0);
    EXPECT_TRUE(dialog.cbxCutMarks->isChecked());
    // Read before the sheet count changes: with one sheet across and down, neither the overlap nor
    // the cut marks are offered.
    offeredForOne = dialog.sedtOverlap->isEnabled() || dialog.cbxCutMarks->isEnabled();
    dialog.sedtX->setValue(3);
    EXPECT_TRUE(dialog.sedtOverlap->isEnabled());
    dialog.sedtOverlap->setValue(12.5);
    dialog.cbxCutMarks->setChecked(false);
    if (qEnvironmentVariableIsSet("TAVORA_SHOTS"))
      D.grab().save(qEnvironmentVariable("TAVORA_SHOTS") + QStringLiteral("/multiple-sheets.png"));
    return int(QDialog::Accepted);
  });
  Trigger("actMultipleSheets");
  EXPECT_FALSE(offeredForOne);
  TPagePreview* page = Doc().Pages()[0];
  EXPECT_EQ(page->SheetsHorizontal(), 3);
  // 12.5 mm is kept as 125 print units.
  EXPECT_EQ(Doc().PosterOverlap(), 125);
  EXPECT_FALSE(Doc().PosterCutMarks());
  // Three sheets across share two overlapping strips, so the page is three usable widths less two
  // overlaps.
  EXPECT_EQ(page->PrintableWidth(), 3 * page->PrinterSettings.UsableWidth - 2 * 125);
  EXPECT_EQ(ini.ReadInteger(defaults, QStringLiteral("PosterOverlap"), -1), 125);
  EXPECT_FALSE(ini.ReadBool(defaults, QStringLiteral("PosterCutMarks"), true));

  // The overlap alone changes: the page takes its new size.
  script.Drive([&](QDialog& D) {
    auto& dialog = static_cast<TdlgChooseSheets&>(D);
    EXPECT_EQ(dialog.sedtOverlap->value(), 12.5);
    EXPECT_FALSE(dialog.cbxCutMarks->isChecked());
    // Only the overlap changes, to 4 mm, that is 40; the page width follows.
    dialog.sedtOverlap->setValue(4);
    return int(QDialog::Accepted);
  });
  Trigger("actMultipleSheets");
  EXPECT_EQ(page->PrintableWidth(), 3 * page->PrinterSettings.UsableWidth - 2 * 40);

  struct {
    const char* Stored;
    int Overlap;
  } cases[] = {{"200", 200}, {"999", 300}, {"-7", 0}, {"wide", 0}};
  for (const auto& c : cases) {
    ini.WriteString(defaults, QStringLiteral("PosterOverlap"), QString::fromLatin1(c.Stored));
    ini.WriteString(defaults, QStringLiteral("PosterCutMarks"), QStringLiteral("1"));
    frame->ReadDefaults();
    EXPECT_EQ(Doc().PosterOverlap(), c.Overlap) << c.Stored;
    EXPECT_TRUE(Doc().PosterCutMarks());
  }
  // None of these stored values counts as a bad default.
  EXPECT_FALSE(script.Texts().contains(QStringLiteral("Error setting application defaults")));
}

TEST_F(PreviewTest, SettersWriteTheirKeysOnlyWhenChanged) {
  TIniFile& ini = shared->GetIniFile();
  // False is already the value, so nothing is written and the key stays absent.
  frame->SetLockWindowsDuringBulkAdd(false);
  EXPECT_FALSE(ini.ValueExists(QStringLiteral("Defaults"), QStringLiteral("LockWindowsDuringBulkAdd")));
  frame->SetLockWindowsDuringBulkAdd(true);
  EXPECT_TRUE(ini.ReadBool(QStringLiteral("Defaults"), QStringLiteral("LockWindowsDuringBulkAdd"), false));
  frame->SetAutoRotateImages(false);
  EXPECT_FALSE(ini.ReadBool(QStringLiteral("Defaults"), QStringLiteral("AutoRotateImages"), true));
  // Turning auto-rotation off also takes uoCanRotate out of the document's options.
  EXPECT_FALSE(Doc().UserOptions().testFlag(uoCanRotate));
  struct Case {
    int In, Stored;
  };
  // Each value set and the one kept: below 1 becomes 1 and above 8 becomes 8.
  for (const Case c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{7, 7}, Case{8, 8}, Case{30, 8}}) {
    frame->SetPrinterScaling(c.In);
    EXPECT_EQ(frame->PrinterScaling(), c.Stored) << c.In;
  }
}

TEST_F(PreviewTest, DroppedFilesAreAddedOneByOne) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(Picture(QStringLiteral("d1.png"))), QUrl::fromLocalFile(Picture(QStringLiteral("d2.png")))});
  const QPointF at(50, 50);
  // The drag must be accepted on entering for the drop to be delivered.
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(frame->PrintPreview, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(frame->PrintPreview, &drop);
  EXPECT_EQ(Doc().Items().Count(), 2);
  // Two changes: the pictures came one by one.
  EXPECT_EQ(frame->vexUndoRedo1->StateCount(), 3);
}

TEST_F(PreviewTest, EditTextOpensTheCaptionOfASelectedPicture) {
  frame->AddFile(Picture(QStringLiteral("e.png")), 0);
  // The picture has no caption yet: editing the text of a selected picture gives it one.
  Doc().SelectItem(Doc().Items()[0], true);
  TDialogScript script;
  script.Drive([](QDialog& d) {
    static_cast<TdlgRTF&>(d).Editor()->setPlainText(QStringLiteral("Holiday"));
    return int(QDialog::Accepted);
  });
  Trigger("actEditText");
  auto* picture = Doc().Items().Item(0);
  auto* caption = qobject_cast<TPreviewText*>(picture->AttachedPreviewItem());
  ASSERT_NE(caption, nullptr);
  // The caption holds rich text, so the typed words are looked for inside it.
  EXPECT_TRUE(caption->Text().contains(QStringLiteral("Holiday"))) << caption->Text().toStdString();
}

// Each confirmed text edit is one change: Undo and Redo bring back each text
// exactly, the box stays, and closing asks before the text is lost.
TEST_F(PreviewTest, ATextEditIsOneChangeThatUndoAndRedoRestore) {
  Trigger("actAddTextItem");
  ASSERT_EQ(Doc().Items().Count(), 1);
  auto* box = qobject_cast<TPreviewText*>(Doc().Items()[0]);
  ASSERT_NE(box, nullptr);
  frame->SelectIntoResizer(box);
  // Marked saved here, so being modified afterwards comes from the text edits alone.
  Doc().MarkSaved();
  const int states = frame->vexUndoRedo1->StateCount();
  auto edit = [&](const QString& Typed, int Result) {
    TDialogScript script;
    script.Drive([&](QDialog& d) {
      // A null text leaves the editor's text as it was, giving an OK on unchanged text.
      if (!Typed.isNull()) static_cast<TdlgRTF&>(d).Editor()->setPlainText(Typed);
      return Result;
    });
    Trigger("actEditText");
  };
  // The box keeps HTML; the check compares its plain, trimmed text.
  auto text = [&] { return QTextDocumentFragment::fromHtml(box->Text()).toPlainText().trimmed(); };

  edit(QStringLiteral("Dear Anna"), QDialog::Accepted);
  EXPECT_EQ(text(), QStringLiteral("Dear Anna"));
  EXPECT_EQ(frame->vexUndoRedo1->StateCount(), states + 1);
  EXPECT_TRUE(Doc().IsModifiedSinceSave());
  edit(QStringLiteral("Dear Tom"), QDialog::Accepted);
  EXPECT_EQ(frame->vexUndoRedo1->StateCount(), states + 2);
  // Cancel, and OK on the same text, change nothing.
  edit(QStringLiteral("ignored"), QDialog::Rejected);
  // A cancelled edit and an OK on unchanged text each leave the history as it was.
  edit(QString(), QDialog::Accepted);
  EXPECT_EQ(frame->vexUndoRedo1->StateCount(), states + 2);
  EXPECT_EQ(text(), QStringLiteral("Dear Tom"));

  struct Step {
    const char* action;
    const char* text;
  };
  // Two undos take back both texts, down to the empty box; two redos bring them back in order.
  for (const Step& step : {Step{"actUndo", "Dear Anna"}, Step{"actUndo", ""}, Step{"actRedo", "Dear Anna"},
                           Step{"actRedo", "Dear Tom"}}) {
    Trigger(step.action);
    ASSERT_EQ(Doc().Items().Count(), 1) << step.action << " " << step.text;
    // The box is looked up again after each step, as the document read back may hold a new item.
    box = qobject_cast<TPreviewText*>(Doc().Items()[0]);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(text(), QString::fromUtf8(step.text)) << step.action;
  }
  // The typed text is not lost silently.
  TDialogScript script;
  script.Answer(mrNo);
  // A No to the discard question keeps the document, so the typed text is not lost.
  EXPECT_FALSE(frame->CanDiscard());
  EXPECT_EQ(script.Texts(),
            QStringList{QStringLiteral("Document has not been printed or saved.  Do you wish to discard changes?")});
}

TEST_F(PreviewTest, ASelectedPictureIsFramedWithHandles) {
  frame->AddFile(Picture(QStringLiteral("f.png"), 600, 400), 0);
  Trigger("actManualLayout");
  auto* item = Doc().Items().Item(0);
  Doc().SelectItem(item, true);
  // Putting the item into the sizing frame shows the frame and lets it move the item.
  frame->SelectIntoResizer(item);
  EXPECT_TRUE(frame->Resizer1->isVisible());
  EXPECT_EQ(frame->Resizer1->ResizeControl(), item);
  EXPECT_TRUE(frame->Resizer1->Options().testFlag(roCanMove));
  const QImage shot = frame->grab().toImage();
  if (qEnvironmentVariableIsSet("TAVORA_SHOTS")) shot.save(qEnvironmentVariable("TAVORA_SHOTS") + "/frame.png");
  // The handles are green.
  const QRect r = frame->Resizer1->geometry().translated(frame->PrintPreview->pos());
  bool green = false;
  for (int x = r.left(); x <= r.right() && !green; ++x)
    for (int y = r.top(); y <= r.bottom() && !green; ++y) {
      const QColor c = shot.pixelColor(x, y);
      green = c.green() > 200 && c.red() < 60 && c.blue() < 60;
    }
  EXPECT_TRUE(green);
  // An empty frame is hidden.
  frame->SelectIntoResizer(nullptr);
  EXPECT_TRUE(frame->Resizer1->isHidden());
}

// Every command that moves or sizes an item without a drag takes the
// sizing frame along: it never stays where the item was.
TEST_F(PreviewTest, TheSizingFrameFollowsItsItemAfterEveryCommand) {
  Trigger("actManualLayout");
  frame->AddFile(Picture(QStringLiteral("f.png"), 60, 40), 0);
  auto* item = Doc().Items().Item(0);
  ClickOn(item);
  ASSERT_EQ(frame->Resizer1->ResizeControl(), item);
  // Saved before the edits, for the last step to read back in.
  const QString file = dir.filePath(QStringLiteral("follow.tvr"));
  Doc().SaveToFile(file, false);
  TDialogScript script;
  // Drives the sheets dialog with the given counts across and down, then runs the command.
  const auto sheets = [&](int Across, int Down) {
    script.Drive([=](QDialog& d) {
      auto& dialog = static_cast<TdlgChooseXY&>(d);
      dialog.sedtX->setValue(Across);
      dialog.sedtY->setValue(Down);
      return int(QDialog::Accepted);
    });
    Trigger("actMultipleSheets");
  };
  struct Step {
    const char* What;
    std::function<void()> Run;
  };
  const std::vector<Step> steps = {
      {"rotate right", [&] { Trigger("actRotateRight"); }},
      {"fit to page", [&] { Trigger("actFitPage"); }},
      {"rotate left", [&] { Trigger("actRotateLeft"); }},
      {"multiple sheets", [&] { sheets(2, 2); }},
      {"two pages shown", [&] { frame->SetDisplayGrid(2, 1); }},
      {"a layout from the table", [&] { TableItem(frame->tsubAutomaticLayout, QStringLiteral("2 up"))->trigger(); }},
      {"default size layout", [&] { Trigger("actAutoLayout"); }},
      {"undo", [&] { Trigger("actUndo"); }},
      {"undo again", [&] { Trigger("actUndo"); }},
      {"redo", [&] { Trigger("actRedo"); }},
      {"opening a document", [&] { Doc().LoadFromFile(file); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.What);
    // Where the frame was before the step, so each step must be seen to move it.
    const QRect was = frame->Resizer1->geometry();
    step.Run();
    // After a document is read in, the frame holds nothing until an item is clicked.
    if (frame->Resizer1->ResizeControl() == nullptr) {
      // A document read in holds new items: the user picks one.
      ASSERT_GT(Doc().Items().Count(), 0);
      ClickOn(Doc().Items().Item(0));
    }
    EXPECT_TRUE(FrameOnItsItem());
    // A document read back may put its item where the frame already was, so that step is not
    // required to move it.
    if (std::string(step.What) != "opening a document") {
      EXPECT_NE(frame->Resizer1->geometry(), was);
    }
    if (std::string(step.What) == "fit to page") Shot(QStringLiteral("follow-fit.png"));
    if (std::string(step.What) == "multiple sheets") Shot(QStringLiteral("follow-sheets.png"));
  }
  // The window changes size: the pages are scaled, the frame follows.
  frame->resize(640, 480);
  EXPECT_TRUE(FrameOnItsItem());
}

// A press and release without moving neither moves nor sizes the item and
// records nothing: after a document is read in, after Undo and after Redo,
// with a text box dragged to the paper's left edge.
TEST_F(PreviewTest, AClickMovesNothingAndRecordsNothing) {
  Trigger("actManualLayout");
  Trigger("actAddTextItem");
  auto* box = Doc().Items().Item(0);
  ClickOn(box);
  ASSERT_EQ(frame->Resizer1->ResizeControl(), box);
  TPagePreview* page = Doc().Pages()[0];
  // To the left paper edge, a few pixels over it.
  DragFrame(page->x() + page->Displayleft() - frame->Resizer1->x() - 3, 20);
  // A print left below 0 means the box now lies partly off the paper.
  ASSERT_LT(box->PrintLeft(), 0);
  const QString file = dir.filePath(QStringLiteral("edge.tvr"));
  Doc().SaveToFile(file, false);

  struct Step {
    const char* What;
    std::function<void()> Run;
  };
  const std::vector<Step> steps = {
      {"reopened", [&] { Doc().LoadFromFile(file); }},
      {"reopened, the window then made larger", [&] {
         Doc().LoadFromFile(file);
         frame->resize(860, 640);
       }},
      {"undone", [&] {
         // The item is dragged once more and Undo takes it back to where it lay at the edge.
         ClickOn(Doc().Items().Item(0));
         DragFrame(60, 30);
         Trigger("actUndo");
       }},
      {"redone", [&] { Trigger("actRedo"); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.What);
    step.Run();
    auto* item = Doc().Items().Item(0);
    const QRect print = PrintRect(item);
    const QRect shown = item->geometry();
    // The history and change counts before the clicks, which must come out the same.
    const int states = frame->vexUndoRedo1->StateCount(), current = frame->vexUndoRedo1->CurrentIndex();
    const int changes = Doc().ChangeCount();
    const bool modified = Doc().IsModifiedSinceSave();
    // The first click may select the item; the second lands on its frame.
    ClickOn(item);
    EXPECT_EQ(frame->Resizer1->ResizeControl(), item);
    EXPECT_TRUE(FrameOnItsItem());
    ClickOn(item);
    // After two clicks without moving, neither the print bounds nor the screen place changed by
    // even one unit.
    EXPECT_EQ(PrintRect(item), print);
    EXPECT_EQ(item->geometry(), shown);
    EXPECT_TRUE(FrameOnItsItem());
    EXPECT_EQ(frame->vexUndoRedo1->StateCount(), states);
    EXPECT_EQ(frame->vexUndoRedo1->CurrentIndex(), current);
    EXPECT_EQ(Doc().ChangeCount(), changes);
    EXPECT_EQ(Doc().IsModifiedSinceSave(), modified);
  }
  Shot(QStringLiteral("edge.png"));
}

// Moving an item by its frame keeps its print size, and the edge that did
// not move keeps its print position.
TEST_F(PreviewTest, AMoveKeepsTheItemsPrintSize) {
  Trigger("actManualLayout");
  Trigger("actAddTextItem");
  auto* box = Doc().Items().Item(0);
  ClickOn(box);
  const QRect before = PrintRect(box);
  // 37 pixels to the right only: the print left grows while top, width and height stay, whatever
  // the rounding from pixels to print units.
  DragFrame(37, 0);
  EXPECT_GT(box->PrintLeft(), before.left());
  EXPECT_EQ(box->PrintTop(), before.top());
  EXPECT_EQ(box->PrintWidth(), before.width());
  EXPECT_EQ(box->PrintHeight(), before.height());
  EXPECT_TRUE(FrameOnItsItem());
}

// A new user's first picture: the document's own 6 x 4 inches, in the
// user's unit (15 x 10 cm where the unit is metric), also in the settings
// file.
TEST(PreviewFirstRunTest, TheFirstPictureIsSixByFourInchesInTheUsersUnit) {
  struct Case {
    const char* Units;  // empty: none chosen yet, the first of the table
    int Width, Height;
    const char* Shown;
  };
  // Each case: the unit set, or none, the expected print size and how it reads in the current
  // unit. With none set the first unit of the table, Centimetres at 100, reads 1500 x 1000 as
  // 15.00 x 10.00; Millimetres at 10 reads 150.00 x 100.00; Inches at 254 gives 1524 x 1016, that
  // is 6.00 x 4.00.
  const Case cases[] = {
      {"", 1500, 1000, "15.00 x 10.00"},
      {"Millimetres", 1500, 1000, "150.00 x 100.00"},
      {"Inches", 1524, 1016, "6.00 x 4.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Units);
    TTestPrinterScope printer;
    QTemporaryDir dir;
    // A data file of its own, written fresh for each case, with three units and a size table for
    // each.
    QFile data(dir.filePath(QStringLiteral("tavora.data")));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.write("[Units]\nCentimetres=100\nMillimetres=10\nInches=254\n"
               "[Short Units]\nCentimetres=cm\nMillimetres=mm\nInches=in\n"
               "[Sizes-Centimetres]\n10 x 15 cm=1000,1500\n[Sizes-Millimetres]\n10 x 15 cm=1000,1500\n"
               "[Sizes-Inches]\n4 x 6 in=1016,1524\n[Layouts]\nFull page=0.0000,0.0000,1.0000,1.0000;\n");
    data.close();
    auto shared = std::make_unique<TmodShared>();
    shared->SetDataFileName(dir.filePath(QStringLiteral("tavora.data")));
    shared->SetIniFileName(dir.filePath(QStringLiteral("tavora.ini")));
    // An empty unit leaves the choice unset, so the default comes from the table.
    if (*c.Units) shared->SetCurrentUnits(QString::fromLatin1(c.Units));
    SetTipsEnabled(false);
    TfrmPreview frame;
    frame.resize(800, 600);
    frame.show();
    frame.PrintPreview->Loaded();
    frame.AddFile(WritePicture(dir, QStringLiteral("first.png"), 60, 40), 0);
    ASSERT_EQ(frame.PrintPreview->Items().Count(), 1);
    const auto* item = frame.PrintPreview->Items().Item(0);
    EXPECT_EQ(QSize(item->PrintWidth(), item->PrintHeight()), QSize(c.Width, c.Height));
    TIniFile& ini = shared->GetIniFile();
    // The first picture's size is also written to the settings file as the new default.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Defaults"), QStringLiteral("DefaultImageWidth"), 0), c.Width);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Defaults"), QStringLiteral("DefaultImageHeight"), 0), c.Height);
    // Whole numbers in the unit the settings give.
    const double factor = shared->GetUnitFactor(shared->GetCurrentUnits());
    EXPECT_EQ(QString::asprintf("%.2f x %.2f", item->PrintWidth() / factor, item->PrintHeight() / factor),
              QString::fromLatin1(c.Shown));
  }
}

// A size the settings file holds is the user's and stays, whatever the unit.
TEST(PreviewFirstRunTest, AStoredPictureSizeIsKept) {
  TTestPrinterScope printer;
  QTemporaryDir dir;
  // Only Centimetres and Inches; the stored 1524 x 1016 is 6 x 4 inches, though the unit is
  // centimetres.
  auto shared = NewTestShared(dir, "[Units]\nCentimetres=100\nInches=254\n", QStringLiteral("Centimetres"));
  shared->GetIniFile().WriteInteger(QStringLiteral("Defaults"), QStringLiteral("DefaultImageWidth"), 1524);
  shared->GetIniFile().WriteInteger(QStringLiteral("Defaults"), QStringLiteral("DefaultImageHeight"), 1016);
  SetTipsEnabled(false);
  TfrmPreview frame;
  frame.PrintPreview->Loaded();
  // Taken as stored, not rounded to whole centimetres.
  EXPECT_EQ(frame.PrintPreview->DefaultImageWidth(), 1524);
  EXPECT_EQ(frame.PrintPreview->DefaultImageHeight(), 1016);
}

TEST(PreviewPdfTest, PrintsTwoPagesToThePdfPrinter) {
  QTemporaryDir dir;
  auto shared = std::make_unique<TmodShared>();
  shared->SetIniFileName(dir.filePath(QStringLiteral("tavora.ini")));
  // The program's real data file, found from the source directory.
  shared->SetDataFileName(QStringLiteral(TAVORA_TEST_SOURCE_DIR "/../data/tavora.data"));
  SetTipsEnabled(false);
  // SetPrinter returns the printer it replaces, put back at the end.
  auto previous = SetPrinter(std::make_unique<TQtPrinter>());
  auto& qt = static_cast<TQtPrinter&>(Printer());
  // The last entry of the printer list; what it prints is expected at the file name set next.
  qt.SetPrinterIndex(static_cast<int>(qt.Printers().size()) - 1);
  qt.SetPdfFileName(dir.filePath(QStringLiteral("out.pdf")));
  {
    TfrmPreview frame;
    frame.resize(800, 600);
    frame.show();
    frame.PrintPreview->Loaded();
    frame.PrintPreview->SetDefaultImageWidth(1600);
    frame.PrintPreview->SetDefaultImageHeight(2000);
    // 1600 x 2000 print units make one picture per page, so two pictures make two pages, each with
    // a caption attached.
    frame.AddFiles({WritePicture(dir, QStringLiteral("a.png"), 160, 200), WritePicture(dir, QStringLiteral("b.png"), 160, 200)},
                   afAttachText);
    ASSERT_EQ(frame.PrintPreview->PageCount(), 2);
    frame.PrintPreview->AddText(QStringLiteral("<B>Holiday</B> pictures"));
    TDialogScript script;
    script.Answer(mrYes);  // they will print soft: printed anyway
    script.Drive([](QDialog&) { return int(QDialog::Accepted); });
    frame.actPrint->trigger();
    // The file printed is the one given to the printer.
    EXPECT_EQ(frame.PrintPreview->LastPrintFiles(), QStringList{dir.filePath(QStringLiteral("out.pdf"))});
  }
  EXPECT_EQ(PdfPageCount(dir.filePath(QStringLiteral("out.pdf"))), 2);
  if (qEnvironmentVariableIsSet("TAVORA_SHOTS"))
    QFile::copy(dir.filePath(QStringLiteral("out.pdf")), qEnvironmentVariable("TAVORA_SHOTS") + "/frame.pdf");
  SetPrinter(std::move(previous));
}

}  // namespace
