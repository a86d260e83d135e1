// The Greeting Card Wizard in the program's own window, worked page by page
// as a user does: a generated picture for the front, texts typed into the
// two embedded editors, the printer setup, printing with and without the
// pause between the pages, and one card printed to a PDF file.

#include "Printing/app/HelpU.h"
#include "Printing/editing/vexUndoRedo.h"
#include "Printing/text/DlgRichEditU.h"
#include "Printing/text/PreviewTextU.h"
#include "Printing/wizards/WizardCard.h"
#include "PaperMeasure.h"
#include "PrintWizardsFixture.h"
#include "platform/QtPrinter.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

namespace {

const QString kCentred = QStringLiteral("<P align=\"center\">");
const QString kLandscapeOnly = QStringLiteral("This wizard only operates in Landscape mode.");
const QString kNextPage = QStringLiteral("Press OK to print the next page.");

class CardWizard : public PrintWizards {
protected:
  static TwizCard& Card(TwizPrintBase& W) { return dynamic_cast<TwizCard&>(W); }

  // The picture chosen from the picture dialog, on to the cover page.
  void ToCoverPage(TwizPrintBase& W, const QString& Folder, const QString& Name = QStringLiteral("photo01.png")) {
    NextTo(W, W.pageFileSelection);
    AnswerPictures(Folder, {Name});
    NextTo(W, Card(W).pageCoverText);
  }
  // Typed at the end of the editor's text.
  static void TypeInto(TdlgRTF* Editor, const QString& Text) {
    QTextEdit* edit = Editor->Editor();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(edit, Text);
  }

  static QRect PrintRect(const TPreviewItem* Item) {
    return QRect(Item->PrintLeft(), Item->PrintTop(), Item->PrintWidth(), Item->PrintHeight());
  }
  static QRect Cell(const TPreviewItem* Item) {
    return QRect(Item->LayoutLeft(), Item->LayoutTop(), Item->LayoutWidth(), Item->LayoutHeight());
  }
  // The cover text sits beside the picture in the picture's cell (on a page
  // lying on its side: along the printer's x axis, under the picture on
  // screen), the two apart.
  static void ExpectBeside(TPreviewItem* Picture, TPreviewItem* Caption) {
    ASSERT_NE(Picture, nullptr);
    ASSERT_NE(Caption, nullptr);
    EXPECT_EQ(Picture->AttachedPreviewItem(), Caption);
    EXPECT_EQ(Caption->PagePreview(), Picture->PagePreview());
    EXPECT_FALSE(PrintRect(Picture).intersects(PrintRect(Caption)))
        << "picture " << Picture->PrintLeft() << "," << Picture->PrintTop() << " " << Picture->PrintWidth() << "x"
        << Picture->PrintHeight() << ", caption " << Caption->PrintLeft() << "," << Caption->PrintTop() << " "
        << Caption->PrintWidth() << "x" << Caption->PrintHeight();
    EXPECT_TRUE(Cell(Picture).adjusted(0, 0, 1, 1).contains(PrintRect(Picture)));
    EXPECT_TRUE(Cell(Picture).adjusted(0, 0, 1, 1).contains(PrintRect(Caption)));
    if (Picture->PagePreview()->LyingOnSide()) {
      EXPECT_LE(Caption->PrintRight(), Picture->PrintLeft());
    } else {
      EXPECT_GE(Caption->PrintTop(), Picture->PrintBottom());
    }
  }
};

}  // namespace

// Listed first of all wizards; the pages in their order with their texts;
// Help on any page opens the card's own help page.
TEST_F(CardWizard, ItsPagesInOrderAndItsHelpPage) {
  SetHelpFolder(QStringLiteral(TAVORA_TEST_SOURCE_DIR "/../data/help"));
  const auto restoreHelp = qScopeGuard([] {
    CloseHelpWindow();
    SetHelpFolder(QString());
  });
  Open();
  EXPECT_EQ(RegisteredWizards().value(0), kCard);
  EXPECT_EQ(WizardDescription(kCard), QStringLiteral("Creates a simple greeting card."));
  const QString folder = Pictures(QStringLiteral("pics"), 1, 60, 40);
  QStringList pages;
  EXPECT_TRUE(Run(kCard, [&](TwizPrintBase& W) {
    for (TKWizardPage* page : W.KWizard->Pages()) EXPECT_EQ(page->HelpContext(), TwizCard::HelpTopic);
    AnswerPictures(folder, {QStringLiteral("photo01.png")});
    for (int i = 0; i < 8; ++i) {
      TKWizardPage* page = W.KWizard->ActivePage();
      pages << page->Title() + QStringLiteral(" | ") + page->Subtitle();
      if (page == W.pageFileSelection) {
        EXPECT_FALSE(W.rbSelectFromFolder->isVisible());
      }
      if (!W.KWizard->CanPress(wbNext)) break;
      Next(W);
    }
    ASSERT_EQ(W.KWizard->ActivePage(), W.pageFinal);
    EXPECT_FALSE(W.KWizard->btnNext->isVisible());
    for (QPushButton* b : {W.KWizard->btnBack, W.KWizard->btnFinish, W.KWizard->btnCancel, W.KWizard->btnHelp})
      EXPECT_TRUE(b->isVisible()) << b->objectName().toStdString();
    QCheckBox* pause = Card(W).cbxPause;
    EXPECT_EQ(pause->text(), QStringLiteral("Pause after each page."));
    EXPECT_EQ(pause->toolTip(), QStringLiteral("Pause printing after each page."));
    EXPECT_TRUE(pause->isVisible());
    Press(W.KWizard->btnHelp);
    Press(W.KWizard->btnCancel);
  }));
  EXPECT_EQ(pages,
            (QStringList{
                kCard + " | Creates a simple greeting card.",
                "Printer Settings | View and alter printer settings.  Note that this wizard only operates in "
                "landscape orientation.",
                "Select Image | Select an image for the front of the card.",
                "Selected Image | The current image is shown below.  Select the Back button to change, or the Next "
                "button to continue.",
                "Cover Page Text | Enter a brief text message.  This will appear on the front of the card, under the "
                "picture.",
                "Inside Page Text | Enter a text message.  This will appear inside the card.",
                "Done! | You have completed the wizard.  Select the checkbox below to print your document.",
            }));
  ASSERT_NE(HelpWindow(), nullptr);
  EXPECT_TRUE(HelpWindow()->isVisible());
  EXPECT_EQ(HelpWindow()->txtHelp->source().fileName(), QStringLiteral("wizard-greeting-card.html"));
  EXPECT_EQ(HelpWindow()->txtHelp->documentTitle(), kCard);
}

// The cover text: a text box attached under the picture, centred, 18 points,
// in a strip of 25 mm; what is typed reaches it a second after the last
// change, the editor's font with it, and at once on Next. The inside text
// is a box of 16 points in the same cell of the next page, filled the same
// way from its own editor.
TEST_F(CardWizard, TypedTextsReachTheCardLaterAndAtOnceOnNext) {
  Open();
  const QString folder = Pictures(QStringLiteral("pics"), 1, 60, 40);
  EXPECT_TRUE(Run(kCard, [&](TwizPrintBase& W) {
    TwizCard& card = Card(W);
    ToCoverPage(W, folder);
    ASSERT_EQ(PictureCount(), 1);
    TPreviewItem* picture = FirstPicture();
    auto* cover = qobject_cast<TPreviewText*>(picture->AttachedPreviewItem());
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(card.CoverItem(), cover);
    EXPECT_EQ(cover->Text(), kCentred);
    EXPECT_EQ(cover->Font().pointSize(), 18);
    EXPECT_EQ(card.CoverEditor->GetMarkup(), QString());
    EXPECT_EQ(card.CoverEditor->EditorFont().pointSize(), 18);
    ASSERT_TRUE(picture->PagePreview()->LyingOnSide());  // a landscape card on a portrait printer
    EXPECT_EQ(picture->PageIndex(), 0);
    EXPECT_EQ(cover->PrintWidth(), TwizCard::CoverTextDepth);
    ExpectBeside(picture, cover);
    EXPECT_FALSE(card.tmrCopy->isActive());

    // Typing: nothing yet, then the whole text.
    TypeInto(card.CoverEditor, QStringLiteral("Happy Birthday"));
    EXPECT_TRUE(card.tmrCopy->isActive());
    EXPECT_EQ(cover->Text(), kCentred);
    // The selection the user makes stays through the copy.
    QTest::keyClick(card.CoverEditor->Editor(), Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(cover->Text(), kCentred + QStringLiteral("Happy Birthday"));
    EXPECT_EQ(card.CoverEditor->Editor()->textCursor().selectedText(), QStringLiteral("Birthday"));
    // The editor's font size becomes the text box's.
    Type(card.CoverEditor->findChild<QSpinBox*>(QStringLiteral("sedtFontSize")), 24);
    QTRY_COMPARE(cover->Font().pointSize(), 24);
    // Next copies at once.
    TypeInto(card.CoverEditor, QStringLiteral(" Anna"));
    Next(W);
    ASSERT_EQ(W.KWizard->ActivePage(), card.pageInsideText);
    EXPECT_EQ(cover->Text(), kCentred + QStringLiteral("Happy Birthday Anna"));
    EXPECT_FALSE(card.tmrCopy->isActive());
    ExpectBeside(picture, cover);

    TPreviewText* inside = card.InsideItem();
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->PageIndex(), 1);
    EXPECT_EQ(inside->Text(), kCentred);
    EXPECT_EQ(inside->Font().pointSize(), 16);
    EXPECT_EQ(Cell(inside), Cell(picture));
    EXPECT_EQ(PrintRect(inside), Cell(inside));
    TypeInto(card.InsideEditor, QStringLiteral("With love"));
    QTRY_COMPARE(inside->Text(), kCentred + QStringLiteral("With love"));
    EXPECT_EQ(cover->Text(), kCentred + QStringLiteral("Happy Birthday Anna"));
    TypeInto(card.InsideEditor, QStringLiteral(" from all of us"));
    Next(W);
    ASSERT_EQ(W.KWizard->ActivePage(), W.pageFinal);
    EXPECT_EQ(inside->Text(), kCentred + QStringLiteral("With love from all of us"));
    Press(W.KWizard->btnFinish);
  }));
  EXPECT_EQ(Doc().Items().Count(), 3);
  EXPECT_EQ(Doc().PageCount(), 2);
  EXPECT_EQ(Frame().vexUndoRedo1->CurrentDescription(), QStringLiteral("Resume"));
  EXPECT_TRUE(printer->Jobs().empty());
}

// "Change" on the printer page: portrait is refused with the warning and
// the card turns back to landscape; landscape passes silently.
TEST_F(CardWizard, PortraitInThePrinterSetupComesBackAsLandscape) {
  Open();
  struct {
    const char* Choice;
    int Warnings;
  } cases[] = {{"rbPortrait", 1}, {"rbLandscape", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Choice);
    EXPECT_TRUE(Run(kCard, [&](TwizPrintBase& W) {
      Next(W);
      ASSERT_EQ(W.KWizard->ActivePage(), W.pagePrinterSetup);
      EXPECT_EQ(Doc().PaperOrientation(), poLandscape);
      EXPECT_EQ(W.lblOrientationName->text(), QStringLiteral("Landscape"));
      script.Clear();
      script.Drive([&](QDialog& Dialog) {
        auto* choice = Dialog.findChild<QRadioButton*>(QString::fromLatin1(c.Choice));
        EXPECT_NE(choice, nullptr);
        if (choice) choice->setChecked(true);
        Dialog.accept();
        return Dialog.result();
      });
      Press(W.btnChange);
      EXPECT_EQ(script.Texts().count(kLandscapeOnly), c.Warnings) << script.Texts().join(QLatin1Char('|')).toStdString();
      EXPECT_EQ(W.KWizard->ActivePage(), W.pagePrinterSetup);
      EXPECT_EQ(Doc().PaperOrientation(), poLandscape);
      for (TPagePreview* page : Doc().Pages()) EXPECT_EQ(page->PaperOrientation(), poLandscape);
      EXPECT_EQ(W.lblOrientationName->text(), QStringLiteral("Landscape"));
      Press(W.KWizard->btnCancel);
    }));
  }
}

// The cell of the card: the whole width, from one margin beyond the middle
// of the longer printable side to its end; the picture lies in that half of
// the paper. A4 at 254 dpi (one unit a pixel), 5 mm unprintable all round.
// (The fraction is of the printer's printable length, the cell of the
// page's: with a margin of the document's above the printer's own, the
// gap at the fold comes out somewhat smaller than that margin.)
TEST_F(CardWizard, TheCellStartsOneMarginBeyondTheFold) {
  TTestPrinter::TInfo landscape = UnitPrinter(2100, 2970, 50);
  landscape.Orientation = poLandscape;
  struct {
    const char* Name;
    TTestPrinter::TInfo Printer;
    int MarginBottom;  // the document's; 0 keeps the printer's
    QString Layout;
  } cases[] = {
      // (2870 / 2 + 50) / 2870
      {"A4 portrait", UnitPrinter(2100, 2970, 50), 0, "0,0.5174,1,1"},
      // (2870 / 2 + 200) / 2870: the bottom margin on the long side
      {"A4 portrait, bottom margin 20 mm", UnitPrinter(2100, 2970, 50), 200, "0,0.5697,1,1"},
      // the long side across: the right margin counts, not the bottom one
      {"A4 landscape, bottom margin 20 mm", landscape, 200, "0,0.5174,1,1"},
  };
  const QString folder = Pictures(QStringLiteral("pics"), 1, 60, 40);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    printer->Info(0) = c.Printer;
    Open();
    if (c.MarginBottom > 0) Doc().SetMarginBottom(c.MarginBottom);
    Doc().RefreshPrinterSettings();
    EXPECT_TRUE(Run(kCard, [&](TwizPrintBase& W) {
      NextTo(W, W.pageFileSelection);
      EXPECT_EQ(Doc().DefaultPageLayout(), c.Layout);
      EXPECT_EQ(Doc().DefaultLayoutType(), ltAutoByLayout);
      ASSERT_EQ(Doc().PageCount(), 2);
      for (TPagePreview* page : Doc().Pages()) {
        EXPECT_EQ(page->PageLayout(), c.Layout);
        EXPECT_EQ(page->LayoutType(), ltAutoByLayout);
      }
      EXPECT_EQ(Doc().DisplayPagesHorizontal(), 1);
      EXPECT_EQ(Doc().DisplayPagesVertical(), 2);
      EXPECT_EQ(Doc().DisplayPageStart(), 0);
      AnswerPictures(folder, {QStringLiteral("photo01.png")});
      NextTo(W, Card(W).pageInsideText);
      TPreviewItem* picture = FirstPicture();
      ASSERT_NE(picture, nullptr);
      TPreviewItem* cover = picture->AttachedPreviewItem();
      ExpectBeside(picture, cover);
      const TPrinterSettings& s = Doc().PrinterSettings;
      const QRect front = PrintRect(picture).united(PrintRect(cover));
      // Beyond the fold, in the printer's axes.
      if (s.PrintableHeight >= s.PrintableWidth) {
        EXPECT_GT(front.top(), s.PaperHeight / 2);
      } else {
        EXPECT_GT(front.left(), s.PaperWidth / 2);
      }
      EXPECT_EQ(Cell(Card(W).InsideItem()), Cell(picture));
      Press(W.KWizard->btnCancel);
    }));
    window.reset();
  }
}

// With the pause the two pages of the card are two print runs with the
// message between them, once; without it they are one run.
TEST_F(CardWizard, PauseAfterEachPageAsksBetweenThePages) {
  Open();
  const QString folder = Pictures(QStringLiteral("pics"), 1, 60, 40);
  struct {
    bool Pause;
    QList<int> PagesPerJob;
    QStringList Shown;
  } cases[] = {{true, {1, 1}, {kNextPage}}, {false, {2}, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Pause);
    const size_t jobsBefore = printer->Jobs().size();
    // What had been asked when each picture went to the printer, per job.
    QList<QPair<int, int>> seen;
    printer->OnBitmapCall = [&](const TTestPrinter::TBitmapCall&) {
      seen << qMakePair(int(printer->Jobs().size() - jobsBefore), int(script.Texts().count(kNextPage)));
    };
    EXPECT_TRUE(Run(kCard, [&](TwizPrintBase& W) {
      ToCoverPage(W, folder);
      TypeInto(Card(W).CoverEditor, QStringLiteral("Front"));
      Next(W);
      TypeInto(Card(W).InsideEditor, QStringLiteral("Inside"));
      Next(W);
      ASSERT_EQ(W.KWizard->ActivePage(), W.pageFinal);
      Press(W.cbxPrint);
      if (c.Pause) Press(Card(W).cbxPause);
      script.Clear();
      Press(W.KWizard->btnFinish);
    }));
    printer->OnBitmapCall = nullptr;
    QList<int> pagesPerJob;
    for (size_t j = jobsBefore; j < printer->Jobs().size(); ++j) pagesPerJob << int(printer->Jobs()[j].Pages.size());
    EXPECT_EQ(pagesPerJob, c.PagesPerJob);
    EXPECT_EQ(script.Texts(), c.Shown);
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last().first, c.PagesPerJob.size());  // the last job printed pictures too
    for (const auto& s : seen) EXPECT_EQ(s.second, c.Pause ? s.first - 1 : 0) << "job " << s.first;
  }
}

// Back to the cover page keeps its one text box and what was typed; a turn
// of the picture on the way turns the picture, whatever was selected, and
// keeps the text beside it. Back to the source
// page and another picture: the card holds the new picture only, with a
// new text box, and one inside text.
TEST_F(CardWizard, VisitingThePagesAgainKeepsOneOfEach) {
  Open();
  const QString folder = Pictures(QStringLiteral("pics"), 2, 60, 40);
  EXPECT_TRUE(Run(kCard, [&](TwizPrintBase& W) {
    TwizCard& card = Card(W);
    ToCoverPage(W, folder);
    TPreviewItem* picture = FirstPicture();
    TPreviewText* cover = card.CoverItem();
    ASSERT_NE(cover, nullptr);
    TypeInto(card.CoverEditor, QStringLiteral("Hello"));
    Next(W);
    TPreviewText* inside = card.InsideItem();
    ASSERT_NE(inside, nullptr);
    const int insideTurns = inside->_IntRotation();
    // Back to the picture (the inside text was the selection) and a turn:
    // the picture turns, its text stays beside it.
    Back(W);
    Back(W);
    ASSERT_EQ(W.KWizard->ActivePage(), W.pageSelectedImage);
    const int turns = picture->_IntRotation();
    Press(W.btnRotateRight);
    EXPECT_EQ(picture->_IntRotation(), (turns + 1) % 4);
    EXPECT_EQ(inside->_IntRotation(), insideTurns);
    ExpectBeside(picture, cover);
    Next(W);
    ASSERT_EQ(W.KWizard->ActivePage(), card.pageCoverText);
    EXPECT_EQ(Captions(), 1);
    EXPECT_EQ(picture->AttachedPreviewItem(), cover);
    EXPECT_EQ(card.CoverItem(), cover);
    EXPECT_EQ(card.CoverEditor->GetMarkup(), kCentred + QStringLiteral("Hello"));
    EXPECT_EQ(cover->Text(), kCentred + QStringLiteral("Hello"));
    Next(W);
    EXPECT_EQ(card.InsideItem(), inside);
    EXPECT_EQ(Doc().Items().Count(), 3);

    // Another picture.
    for (int i = 0; i < 3; ++i) Back(W);
    ASSERT_EQ(W.KWizard->ActivePage(), W.pageFileSelection);
    EXPECT_EQ(Doc().Items().Count(), 0);
    AnswerPictures(folder, {QStringLiteral("photo02.png")});
    NextTo(W, card.pageInsideText);
    ASSERT_EQ(PictureCount(), 1);
    EXPECT_EQ(FirstPicture()->GetDescription(), QStringLiteral("photo02.png"));
    EXPECT_EQ(FirstPicture()->PageIndex(), 0);
    EXPECT_EQ(Captions(), 1);
    ExpectBeside(FirstPicture(), card.CoverItem());
    ASSERT_NE(card.InsideItem(), nullptr);
    EXPECT_EQ(card.InsideItem()->PageIndex(), 1);
    EXPECT_EQ(Doc().Items().Count(), 3);
    Press(W.KWizard->btnCancel);
  }));
}

// Cancel, by its button or by Escape in an editor, puts the document back
// as it was, upright pages and all.
TEST_F(CardWizard, CancelPutsTheDocumentBack) {
  Open();
  const QString folder = Pictures(QStringLiteral("pics"), 3, 60, 40);
  Frame().AddFiles({folder + QStringLiteral("/photo02.png"), folder + QStringLiteral("/photo03.png")}, 0);
  const QStringList before = DescribeDocument(Doc());
  ASSERT_EQ(Doc().PaperOrientation(), poPortrait);
  struct {
    const char* Name;
    std::function<void(TwizCard&)> Cancel;
  } cases[] = {
      {"Cancel", [](TwizCard& W) { Press(W.KWizard->btnCancel); }},
      {"Escape", [](TwizCard& W) { QTest::keyClick(W.InsideEditor->Editor(), Qt::Key_Escape); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_TRUE(Run(kCard, [&](TwizPrintBase& W) {
      ToCoverPage(W, folder);
      TypeInto(Card(W).CoverEditor, QStringLiteral("Front"));
      Next(W);
      TypeInto(Card(W).InsideEditor, QStringLiteral("Inside"));
      EXPECT_NE(DescribeDocument(Doc()), before);
      c.Cancel(Card(W));
      EXPECT_FALSE(W.isVisible());
    }));
    EXPECT_EQ(DescribeDocument(Doc()), before);
    EXPECT_EQ(Doc().PaperOrientation(), poPortrait);
  }
}

// One card printed to the PDF-file printer, both pages rendered (kept in
// the build folder to be looked at): the picture with its text on the
// front half of the first sheet, the inside text in the same half of the
// second.
TEST_F(CardWizard, ACardPrintedToAPdfFile) {
  TQtPrinter& qt = UsePdfPrinter();
  Open();
  const QString folder = Pictures(QStringLiteral("pics"), 1, 60, 40);
  const QString pdf = dir.filePath(QStringLiteral("card.pdf"));
  qt.ChoosePdfFile(pdf);
  EXPECT_TRUE(Run(kCard, [&](TwizPrintBase& W) {
    ToCoverPage(W, folder);
    TypeInto(Card(W).CoverEditor, QStringLiteral("HAPPY BIRTHDAY"));
    Next(W);
    TypeInto(Card(W).InsideEditor, QStringLiteral("WITH LOVE FROM ALL OF US"));
    Next(W);
    Press(W.cbxPrint);
    Press(W.KWizard->btnFinish);
  }));
  EXPECT_EQ(Doc().LastPrintFiles(), QStringList{pdf});
  ASSERT_EQ(PdfPageCount(pdf), 2);
  const int dpi = 30;
  const QImage front = PaperMeasure::RenderPdfPage(pdf, 1, dpi);
  const QImage inside = PaperMeasure::RenderPdfPage(pdf, 2, dpi);
  ASSERT_FALSE(front.isNull());
  ASSERT_FALSE(inside.isNull());
  front.save(QStringLiteral("card-page1.png"));
  inside.save(QStringLiteral("card-page2.png"));
  // The sheet lies as the card is folded: wider than high.
  EXPECT_GT(front.width(), front.height());
  const QRect photo = PaperMeasure::ColourBounds(front, QColor::fromHsv(37, 200, 220).rgb(), 40);
  const QRect cover = PaperMeasure::ColourBounds(front, qRgb(0, 0, 0), 100);
  const QRect message = PaperMeasure::ColourBounds(inside, qRgb(0, 0, 0), 100);
  ASSERT_FALSE(photo.isEmpty());
  ASSERT_FALSE(cover.isEmpty());
  ASSERT_FALSE(message.isEmpty());
  const int fold = front.width() / 2;
  // Everything on the same half, the text under the picture.
  const bool right = photo.left() > fold;
  for (const QRect& r : {photo, cover, message}) EXPECT_EQ(r.left() > fold, right) << r.left() << " " << fold;
  for (const QRect& r : {photo, cover, message}) EXPECT_EQ(r.right() > fold, right) << r.right() << " " << fold;
  EXPECT_GT(cover.top(), photo.bottom());
}

// Every page of the card, with texts typed on the text pages, grabbed for
// looking at (in the build folder); each page fits its controls.
TEST_F(CardWizard, EveryPageIsGrabbed) {
  Open();
  const QString folder = Pictures(QStringLiteral("pics"), 1, 60, 40);
  EXPECT_TRUE(Run(kCard, [&](TwizPrintBase& W) {
    TwizCard& card = Card(W);
    AnswerPictures(folder, {QStringLiteral("photo01.png")});
    int n = 0;
    for (;;) {
      TKWizardPage* page = W.KWizard->ActivePage();
      if (page == card.pageCoverText) TypeInto(card.CoverEditor, QStringLiteral("Happy Birthday"));
      if (page == card.pageInsideText) TypeInto(card.InsideEditor, QStringLiteral("With love from all of us"));
      ExpectPageFits(page);
      W.grab().save(QStringLiteral("wizard-wizCard-%1.png").arg(++n));
      if (!W.KWizard->CanPress(wbNext)) break;
      Next(W);
      ASSERT_NE(W.KWizard->ActivePage(), page) << script.Texts().join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(n, 7);
    // And the card as the document shows it behind the wizard.
    Doc().grab().save(QStringLiteral("wizard-wizCard-document.png"));
    Press(W.KWizard->btnCancel);
  }));
}
