// The wizards that add pictures pass after pass, by a named layout and by a
// named size, worked through their own buttons in the program's window on
// the test printer, with generated pictures from the picture dialog.

#include "PrintWizardsFixture.h"
#include "Printing/app/HelpU.h"
#include "Printing/app/Opening.h"
#include "Printing/editing/vexUndoRedo.h"
#include "Printing/wizards/WizardAddImage.h"
#include "Printing/wizards/WizardAddImageSize.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

namespace {

class AddImageWizards : public PrintWizards {
protected:
  AddImageWizards() { folder = Pictures(QStringLiteral("pics"), 6); }

  // The pictures photo01.png to photoNN.png of the folder, From on.
  static QStringList Names(int From, int Count) {
    QStringList names;
    for (int i = From; i < From + Count; ++i) names << QStringLiteral("photo%1.png").arg(i, 2, 10, QLatin1Char('0'));
    return names;
  }

  // A click on the name in the layouts list, as the user does.
  static void ClickLayout(TwizAddImage& W, const QString& Name, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    const QList<QListWidgetItem*> found = W.lbxLayouts->findItems(Name, Qt::MatchExactly);
    ASSERT_FALSE(found.isEmpty()) << Name.toStdString();
    W.lbxLayouts->scrollToItem(found.first());
    QTest::mouseClick(W.lbxLayouts->viewport(), Qt::LeftButton, Modifiers,
                      W.lbxLayouts->visualItemRect(found.first()).center());
  }
  // The name picked from the drop-down list of sizes: the list opened and
  // the name clicked.
  static void ChooseSize(TwizAddImageBySize& W, const QString& Name) {
    QComboBox* combo = W.lcmbSize;
    const int index = combo->findText(Name);
    ASSERT_GE(index, 0) << Name.toStdString();
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    QTRY_VERIFY(view->isVisible());
    const QModelIndex item = view->model()->index(index, combo->modelColumn());
    view->scrollTo(item);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(item).center());
    QTRY_VERIFY(!view->isVisible());
    ASSERT_EQ(combo->currentText(), Name);
  }

  // The layout page reached and Layout clicked (by layout), then Next to
  // the source page.
  static void ToSources(TwizPrintBase& W, const QString& Layout = QStringLiteral("4 up")) {
    if (auto* byLayout = dynamic_cast<TwizAddImage*>(&W)) {
      NextTo(W, byLayout->pageLayout);
      ClickLayout(*byLayout, Layout);
    }
    NextTo(W, W.pageFileSelection);
  }
  // One pass from the source page to "Done!": the pictures chosen in the
  // picture dialog and, by size, Size chosen on "Selected Image".
  void Pass(TwizPrintBase& W, const QStringList& Pictures, const QString& Size = QString()) {
    ASSERT_EQ(W.KWizard->ActivePage(), W.pageFileSelection);
    AnswerPictures(folder, Pictures);
    Next(W);
    ASSERT_EQ(W.KWizard->ActivePage(), W.pageSelectedImage);
    if (!Size.isEmpty()) {
      ASSERT_NO_FATAL_FAILURE(ChooseSize(dynamic_cast<TwizAddImageBySize&>(W), Size));
    }
    Next(W);
    ASSERT_EQ(W.KWizard->ActivePage(), W.pageFinal);
  }
  // "Add Another Image" ticked and Next: the source page again.
  static void AddAnother(TwizPrintBase& W) {
    auto* another = W.findChild<QCheckBox*>(QStringLiteral("cbxAddAnother"));
    ASSERT_NE(another, nullptr);
    EXPECT_FALSE(W.KWizard->btnNext->isEnabled());
    Press(another);
    Next(W);
    ASSERT_EQ(W.KWizard->ActivePage(), W.pageFileSelection);
  }

  // The pictures of the document, in the order they were added.
  QList<TPreviewItem*> Pictures() {
    QList<TPreviewItem*> pictures;
    for (QObject* item : Doc().Items())
      if (auto* image = qobject_cast<TPreviewImage*>(item)) pictures << image;
    return pictures;
  }
  using PrintWizards::Pictures;

  // Whether Item was fitted into a W x H box (turned to its own
  // orientation) keeping its proportions of 3 : 2.
  static bool FittedInto(TPreviewItem* Item, int W, int H) {
    const int box = std::max(W, H), other = std::min(W, H);
    const int width = Item->PrintWidth(), height = Item->PrintHeight();
    if (width < height) return false;  // the pictures are landscape
    const int expectW = std::min(box, other * 3 / 2);
    return std::abs(width - expectW) <= 1 && std::abs(height - expectW * 2 / 3) <= 1;
  }

  // Two pictures of a page overlap.
  static bool Overlapping(TPagePreview* Page) {
    QList<QRect> rects;
    for (QObject* item : Page->Items())
      if (auto* image = qobject_cast<TPreviewImage*>(item))
        rects << QRect(image->PrintLeft(), image->PrintTop(), image->PrintWidth(), image->PrintHeight());
    for (qsizetype i = 0; i < rects.size(); ++i)
      for (qsizetype j = i + 1; j < rects.size(); ++j)
        if (rects[i].intersects(rects[j])) return true;
    return false;
  }

  QString folder;
};

}  // namespace

// The print wizards are listed in the registry's order, in the Wizards
// menu with their descriptions and in the start-up dialog; their help topics
// (on every page, TheWizardsAreListedAndTheirHelpIsTheirOwn) open each its
// own page.
TEST_F(AddImageWizards, TheyAreListedInOrderAndTheirHelpPagesAreTheirOwn) {
  Open();
  const QStringList listed = RegisteredWizards();
  // The program's five, in the registry's order (the fixture adds a wizard
  // of its own).
  QStringList own = listed;
  own.removeAll(kPick);
  EXPECT_EQ(own, QStringList({kCard, kPoster, kByLayout, kBySize, kThumbs}));
  QStringList menu, tips;
  for (QAction* a : Frame().tbiWizards->actions()) {
    menu << a->text();
    tips << a->toolTip();
  }
  EXPECT_EQ(menu, listed);
  EXPECT_EQ(tips.at(menu.indexOf(kByLayout)), QStringLiteral("Print image(s) using a defined layout."));
  EXPECT_EQ(tips.at(menu.indexOf(kBySize)), QStringLiteral("Print image(s) at a defined size."));
  QStringList opening;
  script.Drive([&](QDialog& Dialog) {
    auto& form = dynamic_cast<TfrmOpening&>(Dialog);
    for (int i = 0; i < form.lbxWizards->count(); ++i) opening << form.lbxWizards->item(i)->text();
    return int(QDialog::Rejected);
  });
  ShowStartupDialog(true);
  EXPECT_EQ(opening, listed);

  struct {
    QString Name;
    int Topic;
    QString Page;
  } cases[] = {{kByLayout, TwizAddImage::HelpTopic, QStringLiteral("wizard-by-layout.html")},
               {kBySize, TwizAddImageBySize::HelpTopic, QStringLiteral("wizard-by-size.html")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name.toStdString());
    EXPECT_EQ(HelpFileForTopic(c.Topic), c.Page);
    QFile page(QStringLiteral(TAVORA_TEST_SOURCE_DIR "/../data/help/") + c.Page);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(page.readAll()).contains(QStringLiteral("<title>%1</title>").arg(c.Name)));
  }
}

// The pages of both wizards in order, with the texts of the source page and
// of "Done!", and the buttons "Done!" shows.
TEST_F(AddImageWizards, ThePagesInOrder) {
  Open();
  struct {
    QString Name;
    QStringList Titles;
    TWizardButtons DoneButtons;
  } cases[] = {
      {kByLayout,
       {kByLayout, "Printer Settings", "Page Layout", "Select Image", "Selected Image", "Done!"},
       wbBack | wbNext | wbFinish | wbCancel},
      {kBySize,
       {kBySize, "Printer Settings", "Select Image", "Selected Image", "Done!"},
       wbBack | wbNext | wbFinish | wbCancel | wbHelp},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name.toStdString());
    QStringList titles;
    EXPECT_TRUE(Run(c.Name, [&](TwizPrintBase& W) {
      for (int i = 0; i < 8; ++i) {
        TKWizardPage* page = W.KWizard->ActivePage();
        titles << page->Title();
        if (page == W.pageFileSelection) {
          EXPECT_EQ(page->Subtitle(), QStringLiteral("Select an image to add."));
          EXPECT_EQ(W.rbSelectFile->text(), QStringLiteral("Select image(s) from file"));
          AnswerPictures(folder, Names(1, 2));
        }
        if (auto* byLayout = dynamic_cast<TwizAddImage*>(&W); byLayout && page == byLayout->pageLayout) {
          EXPECT_EQ(page->Subtitle(), QStringLiteral("Select a layout scheme for the page."));
          ClickLayout(*byLayout, QStringLiteral("2 up"));
        }
        if (auto* bySize = dynamic_cast<TwizAddImageBySize*>(&W); bySize && page == W.pageSelectedImage)
          ChooseSize(*bySize, QStringLiteral("10 x 15 cm"));
        if (page == W.pageFinal) break;
        Next(W);
      }
      ASSERT_EQ(W.KWizard->ActivePage(), W.pageFinal);
      EXPECT_EQ(W.pageFinal->Subtitle(),
                QStringLiteral("You have completed the wizard.  You can add another image by checking the "
                               "appropriate box."));
      const struct {
        TWizardButton Button;
        QPushButton* Widget;
      } buttons[] = {{wbBack, W.KWizard->btnBack},     {wbNext, W.KWizard->btnNext},
                     {wbFinish, W.KWizard->btnFinish}, {wbCancel, W.KWizard->btnCancel},
                     {wbHelp, W.KWizard->btnHelp}};
      for (const auto& b : buttons) EXPECT_EQ(b.Widget->isVisible(), c.DoneButtons.testFlag(b.Button)) << b.Button;
      EXPECT_EQ(PictureCount(), 2);
      Press(W.KWizard->btnFinish);
    }));
    EXPECT_EQ(titles, c.Titles);
    EXPECT_EQ(PictureCount(), 2);
  }
}

// No layout chosen: Next stays disabled on the layout page. A click on a
// name lays every page of the document out by that layout at once, the
// pictures of earlier passes included; taking the choice away disables
// Next again.
TEST_F(AddImageWizards, ByLayoutNextWaitsForALayoutThatIsAppliedAtOnce) {
  Open();
  const QString bad = QStringLiteral("Broken");
  shared->GetIniFile().WriteString(QStringLiteral("LayoutsUser"), bad, QStringLiteral("a,b,c,d;"));
  EXPECT_TRUE(Run(kByLayout, [&](TwizPrintBase& Base) {
    auto& W = dynamic_cast<TwizAddImage&>(Base);
    NextTo(W, W.pageLayout);
    QStringList names;
    TmodShared::AddSettingNames(names, shared->GetLayouts(true));
    QStringList listed;
    for (int i = 0; i < W.lbxLayouts->count(); ++i) listed << W.lbxLayouts->item(i)->text();
    EXPECT_EQ(listed, names);
    EXPECT_TRUE(listed.contains(bad));
    EXPECT_TRUE(W.lbxLayouts->selectedItems().isEmpty());
    EXPECT_FALSE(W.KWizard->btnNext->isEnabled());
    W.KWizard->Next();  // Enter cannot pass it either
    EXPECT_EQ(W.KWizard->ActivePage(), W.pageLayout);

    // A layout that cannot be read is reported, opens nothing and leaves
    // the document as it was (Cancel could not even empty it otherwise).
    const QStringList unchanged = DescribeDocument(Doc());
    script.Clear();
    ClickLayout(W, bad);
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral(
                                  "The layout \"Broken\" cannot be used: 'a' is not a valid floating point value")});
    EXPECT_FALSE(W.KWizard->btnNext->isEnabled());
    EXPECT_EQ(DescribeDocument(Doc()), unchanged);

    ClickLayout(W, QStringLiteral("4 up"));
    ASSERT_TRUE(W.KWizard->btnNext->isEnabled());
    const QString fourUp = TmodShared::FindSettingValue(QStringLiteral("4 up"), shared->GetLayouts(false));
    EXPECT_EQ(Doc().DefaultLayoutType(), ltAutoByLayout);
    EXPECT_EQ(Doc().DefaultPageLayout(), fourUp);
    for (TPagePreview* page : Doc().Pages()) {
      EXPECT_EQ(page->LayoutType(), ltAutoByLayout);
      EXPECT_EQ(page->PageLayout(), fourUp);
    }
    Next(W);
    Pass(W, Names(1, 5));
    ASSERT_EQ(Doc().PageCount(), 2);
    EXPECT_EQ(PicturesOn(Doc().Pages()[0]), 4);
    EXPECT_EQ(PicturesOn(Doc().Pages()[1]), 1);

    // Back to the layout page in the next pass: the pictures added before
    // take each new layout at once.
    AddAnother(W);
    Back(W);
    ASSERT_EQ(W.KWizard->ActivePage(), W.pageLayout);
    EXPECT_EQ(W.lbxLayouts->currentItem()->text(), QStringLiteral("4 up"));
    EXPECT_TRUE(W.KWizard->btnNext->isEnabled());
    struct {
      const char* Layout;
      int Pages;
    } layouts[] = {{"Full page", 5}, {"6 up", 1}, {"2 up", 3}};
    for (const auto& l : layouts) {
      SCOPED_TRACE(l.Layout);
      ClickLayout(W, QString::fromLatin1(l.Layout));
      EXPECT_EQ(FilledPages(), l.Pages);
      EXPECT_EQ(PictureCount(), 5);
    }
    // Control and a click take the choice away.
    ClickLayout(W, QStringLiteral("2 up"), Qt::ControlModifier);
    EXPECT_TRUE(W.lbxLayouts->selectedItems().isEmpty());
    EXPECT_FALSE(W.KWizard->btnNext->isEnabled());
    Press(W.KWizard->btnCancel);
  }));
}

// "Show Layout" shows the document's setting when the wizard starts, the
// document follows the box, and after the run (Finish or Cancel) the
// document has its own setting back.
TEST_F(AddImageWizards, ShowLayoutFollowsTheBoxAndComesBackAfterTheRun) {
  Open();
  struct {
    bool Before;
    bool Finish;
  } cases[] = {{false, true}, {true, false}, {true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "before " << c.Before << ", finish " << c.Finish);
    Doc().SetShowLayout(c.Before);
    EXPECT_TRUE(Run(kByLayout, [&](TwizPrintBase& Base) {
      auto& W = dynamic_cast<TwizAddImage&>(Base);
      EXPECT_EQ(W.NotedShowLayout(), c.Before);
      NextTo(W, W.pageLayout);
      EXPECT_EQ(W.cbxShowLayout->isChecked(), c.Before);
      Press(W.cbxShowLayout);
      EXPECT_EQ(Doc().ShowLayout(), !c.Before);
      Press(W.cbxShowLayout);
      EXPECT_EQ(Doc().ShowLayout(), c.Before);
      Press(W.cbxShowLayout);
      EXPECT_EQ(Doc().ShowLayout(), !c.Before);
      ClickLayout(W, QStringLiteral("4 up"));
      Next(W);
      Pass(W, Names(1, 2));
      EXPECT_EQ(Doc().ShowLayout(), !c.Before);
      Press(c.Finish ? W.KWizard->btnFinish : W.KWizard->btnCancel);
    }));
    EXPECT_EQ(Doc().ShowLayout(), c.Before);
    EXPECT_EQ(Frame().vexUndoRedo1->CurrentDescription() == QStringLiteral("Resume"), c.Finish);
  }
}

// Two passes through "Add Another Image", with 2 and then 3 pictures, leave
// 5 pictures in one document; the second pass starts with nothing
// selected. Finish with "Print Document" prints them all; Cancel in the
// second pass puts the document back as it was before the wizard.
TEST_F(AddImageWizards, TwoPassesAddToOneDocumentAndCancelPutsItBack) {
  Open();
  Frame().AddFiles({folder + QStringLiteral("/photo06.png")}, 0);
  const QStringList before = DescribeDocument(Doc());
  struct {
    QString Wizard;
    QString Size;  // by size
    bool Finish;
    int PrintedPages;  // 0: no print
  } cases[] = {
      {kByLayout, QString(), true, 2},  // 4 up
      {kByLayout, QString(), false, 0},
      {kBySize, QStringLiteral("10 x 15 cm"), true, 3},  // two of 15 x 10 cm to an A4 page
      {kBySize, QStringLiteral("10 x 15 cm"), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Wizard.toStdString() << (c.Finish ? ", Finish" : ", Cancel"));
    const size_t jobs = printer->Jobs().size();
    EXPECT_TRUE(Run(c.Wizard, [&](TwizPrintBase& W) {
      ToSources(W);
      ASSERT_NO_FATAL_FAILURE(Pass(W, Names(1, 2), c.Size));
      EXPECT_EQ(PictureCount(), 2);
      EXPECT_EQ(Doc().SelectedCount(), 2);
      ASSERT_NO_FATAL_FAILURE(AddAnother(W));
      EXPECT_EQ(Doc().SelectedCount(), 0);
      EXPECT_EQ(PictureCount(), 2);
      ASSERT_NO_FATAL_FAILURE(Pass(W, Names(3, 3)));
      EXPECT_EQ(PictureCount(), 5);
      EXPECT_EQ(Doc().SelectedCount(), 3);
      if (!c.Finish) {
        Press(W.KWizard->btnCancel);
        return;
      }
      Press(W.findChild<QCheckBox*>(QStringLiteral("cbxPrint")));
      Press(W.KWizard->btnFinish);
    }));
    if (c.Finish) {
      EXPECT_EQ(PictureCount(), 5);
      EXPECT_EQ(Frame().vexUndoRedo1->CurrentDescription(), QStringLiteral("Resume"));
      ASSERT_EQ(printer->Jobs().size(), jobs + 1);
      EXPECT_EQ(printer->Jobs().back().Pages.size(), c.PrintedPages);
      EXPECT_EQ(Doc().PageCount(), c.PrintedPages);
      // Back to the document from before for the next case.
      Frame().vexUndoRedo1->Undo();
    } else {
      EXPECT_EQ(printer->Jobs().size(), jobs);
    }
    EXPECT_EQ(DescribeDocument(Doc()), before);
  }
}

// The default picture size picks the size shown at first: none when it is
// not among the named sizes, and Next on "Selected Image" then waits for
// one. The size chosen becomes the document's default, and the pictures
// come at that size, packed onto pages by size.
TEST_F(AddImageWizards, BySizeNextWaitsForASizeWhenTheDefaultIsNoNamedSize) {
  Open();
  struct {
    int Width, Height;  // the document's default size before
    QString Shown;      // the size listed at first
  } cases[] = {{750, 250, QString()}, {1300, 1800, QStringLiteral("13 x 18 cm")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Width);
    Doc().SetDefaultImageWidth(c.Width);
    Doc().SetDefaultImageHeight(c.Height);
    EXPECT_TRUE(Run(kBySize, [&](TwizPrintBase& Base) {
      auto& W = dynamic_cast<TwizAddImageBySize&>(Base);
      EXPECT_EQ(W.ImageWidth, c.Width);
      EXPECT_EQ(W.ImageHeight, c.Height);
      for (TPagePreview* page : Doc().Pages()) EXPECT_EQ(page->LayoutType(), ltAutoBySize);
      EXPECT_EQ(Doc().DefaultLayoutType(), ltAutoBySize);
      QStringList names;
      TmodShared::AddSettingNames(names, shared->GetSizes(true));
      QStringList listed;
      for (int i = 0; i < W.lcmbSize->count(); ++i) listed << W.lcmbSize->itemText(i);
      EXPECT_EQ(listed, names);
      EXPECT_EQ(W.lcmbSize->currentText(), c.Shown);

      NextTo(W, W.pageFileSelection);
      AnswerPictures(folder, Names(1, 4));
      Next(W);
      ASSERT_EQ(W.KWizard->ActivePage(), W.pageSelectedImage);
      EXPECT_EQ(W.KWizard->btnNext->isEnabled(), !c.Shown.isEmpty());
      if (c.Shown.isEmpty()) {
        W.KWizard->Next();
        EXPECT_EQ(W.KWizard->ActivePage(), W.pageSelectedImage);
        EXPECT_EQ(PictureCount(), 0);
        ChooseSize(W, QStringLiteral("10 x 15 cm"));
        EXPECT_TRUE(W.KWizard->btnNext->isEnabled());
      }
      const int boxW = c.Shown.isEmpty() ? 1000 : 1300, boxH = c.Shown.isEmpty() ? 1500 : 1800;
      EXPECT_EQ(Doc().DefaultImageWidth(), boxW);
      EXPECT_EQ(Doc().DefaultImageHeight(), boxH);
      Next(W);
      ASSERT_EQ(W.KWizard->ActivePage(), W.pageFinal);
      ASSERT_EQ(PictureCount(), 4);
      for (TPreviewItem* picture : Pictures()) EXPECT_TRUE(FittedInto(picture, boxW, boxH));
      for (TPagePreview* page : Doc().Pages()) EXPECT_FALSE(Overlapping(page));
      Press(W.KWizard->btnCancel);
    }));
  }
}

// Back from "Done!" to "Selected Image", another size resizes the pictures
// of that pass (they are still selected) and only those; Next adds
// nothing again.
TEST_F(AddImageWizards, BySizeAnotherSizeAfterTheyWereAddedResizesThePicturesOfThePass) {
  Open();
  EXPECT_TRUE(Run(kBySize, [&](TwizPrintBase& Base) {
    auto& W = dynamic_cast<TwizAddImageBySize&>(Base);
    ToSources(W);
    Pass(W, Names(1, 2), QStringLiteral("10 x 15 cm"));
    AddAnother(W);
    Pass(W, Names(3, 3), QStringLiteral("13 x 18 cm"));
    const QList<TPreviewItem*> pictures = Pictures();
    ASSERT_EQ(pictures.size(), 5);
    for (int i = 0; i < 5; ++i)
      EXPECT_TRUE(i < 2 ? FittedInto(pictures[i], 1000, 1500) : FittedInto(pictures[i], 1300, 1800)) << i;

    Back(W);
    ASSERT_EQ(W.KWizard->ActivePage(), W.pageSelectedImage);
    EXPECT_EQ(W.lcmbSize->currentText(), QStringLiteral("13 x 18 cm"));
    ChooseSize(W, QStringLiteral("9 x 13 cm"));
    for (int i = 0; i < 5; ++i)
      EXPECT_TRUE(i < 2 ? FittedInto(pictures[i], 1000, 1500) : FittedInto(pictures[i], 900, 1300)) << i;
    EXPECT_EQ(Doc().DefaultImageWidth(), 900);
    EXPECT_EQ(Doc().DefaultImageHeight(), 1300);
    EXPECT_EQ(W.ImageWidth, 900);
    EXPECT_EQ(W.ImageHeight, 1300);
    for (TPagePreview* page : Doc().Pages()) EXPECT_FALSE(Overlapping(page));
    Next(W);
    ASSERT_EQ(W.KWizard->ActivePage(), W.pageFinal);
    EXPECT_EQ(Pictures(), pictures);
    Press(W.KWizard->btnFinish);
  }));
  EXPECT_EQ(PictureCount(), 5);
}

// A size of the user's without a usable width and height is listed but
// refused when picked: the message says so and the size before stays.
TEST_F(AddImageWizards, BySizeASizeWithoutWidthAndHeightIsRefused) {
  shared->GetIniFile().WriteString(QStringLiteral("Sizes-User"), QStringLiteral("Broken"), QStringLiteral("wide,high"));
  Open();
  EXPECT_TRUE(Run(kBySize, [&](TwizPrintBase& Base) {
    auto& W = dynamic_cast<TwizAddImageBySize&>(Base);
    ToSources(W);
    AnswerPictures(folder, Names(1, 2));
    Next(W);
    ASSERT_EQ(W.KWizard->ActivePage(), W.pageSelectedImage);
    struct {
      QString Before;  // the size chosen before; empty: none
    } cases[] = {{QString()}, {QStringLiteral("10 x 15 cm")}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Before.toStdString());
      if (!c.Before.isEmpty()) ChooseSize(W, c.Before);
      const int width = Doc().DefaultImageWidth();
      script.Clear();
      W.lcmbSize->showPopup();
      QAbstractItemView* view = W.lcmbSize->view();
      QTRY_VERIFY(view->isVisible());
      const QModelIndex broken = view->model()->index(W.lcmbSize->findText(QStringLiteral("Broken")), 0);
      view->scrollTo(broken);
      QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(broken).center());
      QTRY_VERIFY(!view->isVisible());
      EXPECT_EQ(script.Texts(),
                QStringList{QStringLiteral(
                    "Incorrect Size definition for \"Broken\".  Should be in format \"name=width,height\"")});
      EXPECT_EQ(W.lcmbSize->currentText(), c.Before);
      EXPECT_EQ(W.KWizard->btnNext->isEnabled(), !c.Before.isEmpty());
      EXPECT_EQ(Doc().DefaultImageWidth(), width);
    }
    Next(W);
    ASSERT_EQ(PictureCount(), 2);
    for (TPreviewItem* picture : Pictures()) EXPECT_TRUE(FittedInto(picture, 1000, 1500));
    Press(W.KWizard->btnCancel);
  }));
}

// Every page of both wizards, grabbed for looking at (in the build
// folder); each page fits its controls.
TEST_F(AddImageWizards, EveryPageIsGrabbed) {
  Open();
  for (const QString& name : {kByLayout, kBySize}) {
    EXPECT_TRUE(Run(name, [&](TwizPrintBase& W) {
      AnswerPictures(folder, Names(1, 3));
      for (int n = 1; n <= 8; ++n) {
        TKWizardPage* page = W.KWizard->ActivePage();
        if (auto* byLayout = dynamic_cast<TwizAddImage*>(&W); byLayout && page == byLayout->pageLayout)
          ClickLayout(*byLayout, QStringLiteral("Two 10 x 15 cm"));
        if (auto* bySize = dynamic_cast<TwizAddImageBySize*>(&W); bySize && page == W.pageSelectedImage)
          ChooseSize(*bySize, QStringLiteral("10.16 x 15.24 cm (4 x 6 in)"));
        ExpectPageFits(page);
        for (auto* combo : page->findChildren<QComboBox*>()) {
          EXPECT_GE(combo->width(), combo->sizeHint().width()) << combo->objectName().toStdString();
        }
        if (page == W.pageFinal) Press(W.findChild<QCheckBox*>(QStringLiteral("cbxAddAnother")));
        W.grab().save(QStringLiteral("wizard-%1-%2.png").arg(W.objectName()).arg(n));
        if (page == W.pageFinal) break;
        Next(W);
        ASSERT_NE(W.KWizard->ActivePage(), page) << script.Texts().join(QLatin1Char('|')).toStdString();
      }
      Press(W.KWizard->btnCancel);
    }));
  }
}
