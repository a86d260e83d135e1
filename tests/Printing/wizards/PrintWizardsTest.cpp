// The print wizards in the program's own window: started from the Wizards
// menu and worked page by page through their own buttons, as a user does,
// on the editor's real document, with pictures from a folder of generated
// pictures, the picture dialog, a camera folder and SANE's test scanner.

#include "Printing/acquire/CameraU.h"
#include "Printing/app/MainU.h"
#include "Printing/app/OpenPictureDialogU.h"
#include "Printing/app/Opening.h"
#include "Printing/app/OptionsDlgU.h"
#include "Printing/app/Preview.h"
#include "Printing/app/TipsU.h"
#include "Printing/app/modSharedU.h"
#include "Printing/browser/BrowserU.h"
#include "Printing/document/PreviewItemsU.h"
#include "Printing/editing/vexUndoRedo.h"
#include "Printing/wizards/WizardPoster.h"
#include "Printing/wizards/WizardThumbs.h"
#include "Printing/wizards/Wizards.h"
#include "PaperMeasure.h"
#include "PrintWizardsFixture.h"
#include "SaneTestSupport.h"
#include "TestSupport.h"
#include "platform/IniFile.h"
#include "platform/QtPrinter.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTransform>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

TAVORA_SANE_TEST_PROGRAM

// Both wizards are in the Wizards menu and the start-up dialog's list, and
// their Help opens each its own page.
TEST_F(PrintWizards, TheWizardsAreListedAndTheirHelpIsTheirOwn) {
  Open();
  QStringList menu;
  for (QAction* a : Frame().tbiWizards->actions()) menu << a->text();
  EXPECT_TRUE(menu.contains(kThumbs));
  EXPECT_TRUE(menu.contains(kPoster));
  EXPECT_EQ(WizardDescription(kThumbs), QStringLiteral("Create thumbnails from camera or a directory."));
  EXPECT_EQ(WizardDescription(kPoster), QStringLiteral("Create a poster from an image."));

  const auto oldHelp = TwizBase::OnShowHelp;
  QList<int> topics;
  TwizBase::OnShowHelp = [&](int Context) { topics << Context; };
  struct {
    QString Name;
    int Topic;
    QString Title;
  } cases[] = {{kThumbs, 27, kThumbs}, {kPoster, 23, kPoster}, {kByLayout, 24, kByLayout}, {kBySize, 25, kBySize}};
  for (const auto& c : cases) {
    topics.clear();
    EXPECT_TRUE(Run(c.Name, [&](TwizPrintBase& W) {
      EXPECT_EQ(W.pageWelcome->Title(), c.Title);
      EXPECT_EQ(W.pageWelcome->Subtitle(), WizardDescription(c.Name));
      for (TKWizardPage* page : W.KWizard->Pages()) EXPECT_EQ(page->HelpContext(), c.Topic);
      Press(W.KWizard->btnHelp);
      Next(W);
      Press(W.KWizard->btnHelp);
      Press(W.KWizard->btnCancel);
    }));
    EXPECT_EQ(topics, (QList<int>{c.Topic, c.Topic})) << c.Name.toStdString();
  }
  TwizBase::OnShowHelp = oldHelp;
}

// The start-up dialog lists both wizards and runs the one chosen.
TEST_F(PrintWizards, TheStartUpDialogRunsTheWizardChosen) {
  Open();
  QStringList listed;
  QString ran;
  script.Drive([&](QDialog& Dialog) {
    auto& opening = dynamic_cast<TfrmOpening&>(Dialog);
    Dialog.show();
    for (int i = 0; i < opening.lbxWizards->count(); ++i) listed << opening.lbxWizards->item(i)->text();
    const auto found = opening.lbxWizards->findItems(kThumbs, Qt::MatchExactly);
    EXPECT_EQ(found.size(), 1);
    if (found.isEmpty()) return int(QDialog::Rejected);
    opening.lbxWizards->setCurrentItem(found.first());
    script.Drive([&](QDialog& Wizard) {
      auto& w = dynamic_cast<TwizPrintBase&>(Wizard);
      Wizard.show();
      ran = w.pageWelcome->Title();
      Next(w);
      Press(w.KWizard->btnCancel);
      return Wizard.result();
    });
    Press(opening.btnWizard);
    return Dialog.result();
  });
  ShowStartupDialog(true);
  EXPECT_TRUE(listed.contains(kThumbs));
  EXPECT_TRUE(listed.contains(kPoster));
  EXPECT_EQ(ran, kThumbs);
  EXPECT_EQ(script.Pending(), 0);
}

// The pages the thumbnail wizard goes through, with their titles, and the
// contact sheet it makes of a folder: 30 pictures at 4 x 6 are two pages,
// the second with 6; printing at the end prints both.
TEST_F(PrintWizards, ThumbnailsOfAFolderFillTwoPagesAndPrint) {
  Open();
  const QString folder = Pictures(QStringLiteral("thirty"), 30);
  window->Browser()->SetCurrentPath(dir.path());
  QStringList titles;
  QString folderDialogAt;
  EXPECT_TRUE(Run(kThumbs, [&](TwizPrintBase& W) {
    for (;;) {
      titles << W.KWizard->ActivePage()->Title();
      if (W.KWizard->ActivePage() == W.pageFileSelection) break;
      Next(W);
    }
    EXPECT_TRUE(W.rbSelectFromFolder->isVisible());
    folderDialogAt = W.FolderDialogPath;
    ChooseFolder(W, folder);
    ASSERT_EQ(W.KWizard->ActivePage(), W.pageLayoutNumbers);
    titles << W.KWizard->ActivePage()->Title();
    EXPECT_EQ(W.sedtAcross->value(), 4);
    EXPECT_EQ(W.sedtDown->value(), 6);
    EXPECT_EQ(W.lblTotal->text(), QStringLiteral("24 images per page"));
    ASSERT_EQ(Doc().PageCount(), 2);
    EXPECT_EQ(PicturesOn(Doc().Pages()[0]), 24);
    EXPECT_EQ(PicturesOn(Doc().Pages()[1]), 6);
    EXPECT_EQ(Captions(), 30);
    EXPECT_EQ(Doc().DisplayPageStart(), 0);
    Next(W);
    titles << W.KWizard->ActivePage()->Title();
    EXPECT_FALSE(W.KWizard->btnNext->isVisible());
    Press(W.findChild<QCheckBox*>(QStringLiteral("cbxPrint")));
    Press(W.KWizard->btnFinish);
  }));
  EXPECT_EQ(titles, (QStringList{kThumbs, "Printer Settings", "Select Image Source", "Thumbnail Layout", "Done!"}));
  // The folder dialog opened in the browser's folder.
  EXPECT_EQ(folderDialogAt, dir.path());
  ASSERT_EQ(printer->Jobs().size(), 1u);
  EXPECT_EQ(printer->Jobs()[0].Pages.size(), 2);
  // The wizard is one step: Undo goes back to before it.
  EXPECT_EQ(Frame().vexUndoRedo1->CurrentDescription(), QStringLiteral("Resume"));
}

// Cancel after the pictures were added puts the document back as it was,
// its pages included, and its marks of changes not saved; the wizard's
// result can still be redone.
TEST_F(PrintWizards, CancelPutsTheDocumentBackPagesIncluded) {
  Open();
  const QString folder = Pictures(QStringLiteral("pics"), 5, 20, 30);
  Frame().AddFiles({folder + QStringLiteral("/photo01.png"), folder + QStringLiteral("/photo02.png")}, 0);
  Frame().actNextPage->trigger();  // an empty page more
  Frame().actNextPage->trigger();
  ASSERT_GE(Doc().PageCount(), 2);
  const QStringList before = DescribeDocument(Doc());
  const int pagesBefore = Doc().PageCount();
  ASSERT_TRUE(Doc().IsModifiedSinceSave());

  struct {
    QString Wizard;
    std::function<void(TwizPrintBase&)> Add;
  } cases[] = {
      {kThumbs, [&](TwizPrintBase& W) { ChooseFolder(W, folder); }},
      {kPoster, [&](TwizPrintBase& W) { Poster(W, folder + QStringLiteral("/photo03.png"), 3, 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Wizard.toStdString());
    EXPECT_TRUE(Run(c.Wizard, [&](TwizPrintBase& W) {
      c.Add(W);
      EXPECT_GT(PictureCount(), 0);
      EXPECT_NE(DescribeDocument(Doc()), before);
      Press(W.KWizard->btnCancel);
    }));
    EXPECT_EQ(Doc().PageCount(), pagesBefore);
    EXPECT_EQ(DescribeDocument(Doc()), before);
    EXPECT_TRUE(Doc().IsModifiedSinceSave());
    EXPECT_TRUE(Doc().IsModifiedSincePrint());
    EXPECT_TRUE(Frame().vexUndoRedo1->CanRedo());
  }
}

// Back from the layout page to the source page takes this pass's pictures
// away; the pictures chosen then are the only ones.
TEST_F(PrintWizards, BackToTheSourcePageRemovesThePicturesOfThePass) {
  Open();
  const QString folder = Pictures(QStringLiteral("pics"), 8);
  EXPECT_TRUE(Run(kThumbs, [&](TwizPrintBase& W) {
    ChooseFolder(W, folder);
    ASSERT_EQ(PictureCount(), 8);
    Back(W);
    ASSERT_EQ(W.KWizard->ActivePage(), W.pageFileSelection);
    EXPECT_EQ(Doc().Items().Count(), 0);
    Press(W.rbSelectFile);
    AnswerPictures(folder, {QStringLiteral("photo02.png"), QStringLiteral("photo05.png")});
    Next(W);
    ASSERT_EQ(W.KWizard->ActivePage(), W.pageLayoutNumbers);
    QStringList names;
    for (QObject* item : Doc().Items())
      if (auto* image = qobject_cast<TPreviewImage*>(item)) names << image->GetDescription();
    EXPECT_EQ(names, (QStringList{"photo02.png", "photo05.png"}));
    Press(W.KWizard->btnCancel);
  }));
}

// Without a camera the camera option is disabled; "Setup" opens the options
// at the camera page, and a camera folder chosen there enables the option
// at once, on the same page. Its pictures come from the picture dialog in
// the camera folder.
TEST_F(PrintWizards, SetupEnablesTheCameraOptionWithoutLeavingThePage) {
  Open();
  const QString camera = Pictures(QStringLiteral("DCIM"), 3);
  ASSERT_EQ(Frame().CameraSettings()->CameraType(), ctNotDefined);
  QString optionsPage;
  QString dialogFolder;
  EXPECT_TRUE(Run(kThumbs, [&](TwizPrintBase& W) {
    NextTo(W, W.pageFileSelection);
    EXPECT_FALSE(W.rbSelectFromCamera->isEnabled());
    script.Drive([&](QDialog& Dialog) {
      auto& options = dynamic_cast<TdlgOptions&>(Dialog);
      Dialog.show();
      optionsPage = options.CurrentPage()->Caption();
      auto* page = dynamic_cast<TfrmCameraOptions*>(options.CurrentPage());
      EXPECT_NE(page, nullptr);
      if (!page) return int(QDialog::Rejected);
      Press(page->rbCameraDrive);
      page->edtCameraSource->setText(camera);
      QTest::mouseClick(options.btnOK, Qt::LeftButton);
      return Dialog.result();
    });
    Press(W.btnSetupCamera);
    EXPECT_EQ(W.KWizard->ActivePage(), W.pageFileSelection);
    EXPECT_TRUE(W.rbSelectFromCamera->isEnabled());
    Press(W.rbSelectFromCamera);
    EXPECT_TRUE(W.KWizard->btnNext->isEnabled());
    shared->OpenPictureDialog1().OnExecute = [&](TOpenPictureDialog& D) {
      dialogFolder = D.directory().absolutePath();
      D.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("\"photo01.png\" \"photo03.png\""));
      static_cast<QDialog&>(D).accept();  // as the Open button does
    };
    Next(W);
    EXPECT_EQ(W.KWizard->ActivePage(), W.pageLayoutNumbers);
    EXPECT_EQ(PictureCount(), 2);
    Press(W.KWizard->btnCancel);
  }));
  EXPECT_EQ(optionsPage, QStringLiteral("Camera"));
  EXPECT_EQ(dialogFolder, camera);
  EXPECT_EQ(Frame().CameraSettings()->CameraType(), ctCameraFolder);
}

// "No Twain Source" disables the scanner option until the scanner page of
// the options chooses a source again; then the wizard scans with SANE's
// test device and the scans become the contact sheet.
TEST_F(PrintWizards, ThumbnailsOfScans) {
  shared->GetIniFile().WriteBool(QStringLiteral("Camera"), QStringLiteral("HasTwain"), false);
  WriteSaneConfig({QStringLiteral("mode Color")});
  Open();
  EXPECT_TRUE(Run(kThumbs, [&](TwizPrintBase& W) {
    NextTo(W, W.pageFileSelection);
    EXPECT_FALSE(W.rbSelectFromTwain->isEnabled());
    script.Drive([&](QDialog& Dialog) {
      auto& options = dynamic_cast<TdlgOptions&>(Dialog);
      Dialog.show();
      auto* page = dynamic_cast<TfrmTwainOptions*>(options.CurrentPage());
      EXPECT_NE(page, nullptr);
      if (!page) return int(QDialog::Rejected);
      Press(page->rbDefaultSource);
      EXPECT_TRUE(page->rbDefaultSource->isChecked());
      QTest::mouseClick(options.btnOK, Qt::LeftButton);
      return Dialog.result();
    });
    Press(W.btnSetupTwain);
    ASSERT_TRUE(W.rbSelectFromTwain->isEnabled());
    Press(W.rbSelectFromTwain);
    script.Drive(ScanDriver());
    Next(W);
    ASSERT_EQ(W.KWizard->ActivePage(), W.pageLayoutNumbers);
    ASSERT_EQ(PictureCount(), 1);
    EXPECT_EQ(FirstPicture()->GetDescription(), QStringLiteral("TWAIN.jpg"));
    NextTo(W, W.pageFinal);
    Press(W.KWizard->btnFinish);
  }));
  EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("scans/TWAIN.jpg"))));
}

// The grid's numbers: the total per page and the pages laid out anew.
TEST_F(PrintWizards, TheThumbnailGridFollowsTheNumbers) {
  Open();
  const QString folder = Pictures(QStringLiteral("pics"), 7);
  struct {
    int Across, Down;
    const char* Total;
    int Pages;
  } cases[] = {{1, 1, "1 image per page", 7}, {10, 12, "120 images per page", 1}, {3, 2, "6 images per page", 2}};
  EXPECT_TRUE(Run(kThumbs, [&](TwizPrintBase& W) {
    ChooseFolder(W, folder);
    ASSERT_EQ(W.KWizard->ActivePage(), W.pageLayoutNumbers);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Total);
      Type(W.sedtAcross, c.Across);
      Type(W.sedtDown, c.Down);
      EXPECT_EQ(W.lblTotal->text(), QString::fromLatin1(c.Total));
      EXPECT_EQ(Doc().DefaultThumbsAcross(), c.Across);
      EXPECT_EQ(Doc().DefaultThumbsDown(), c.Down);
      EXPECT_EQ(FilledPages(), c.Pages);
      EXPECT_EQ(Doc().DisplayPageStart(), 0);
    }
    // The numbers are the document's when the page is shown again.
    Next(W);
    Back(W);
    EXPECT_EQ(W.sedtAcross->value(), 3);
    EXPECT_EQ(W.sedtDown->value(), 2);
    EXPECT_EQ(W.lblTotal->text(), QStringLiteral("6 images per page"));
    NextTo(W, W.pageFinal);
    Press(W.KWizard->btnFinish);
  }));
  EXPECT_EQ(FilledPages(), 2);
}

// "Show Filenames": unticked before the pictures come, they come without
// captions; on the layout page it takes every caption away and puts them
// back.
TEST_F(PrintWizards, ShowFilenamesRemovesAndAddsTheCaptions) {
  Open();
  const QString folder = Pictures(QStringLiteral("pics"), 5);
  EXPECT_TRUE(Run(kThumbs, [&](TwizPrintBase& W) {
    auto* captions = W.findChild<QCheckBox*>(QStringLiteral("ckbShowCaptions"));
    ASSERT_NE(captions, nullptr);
    EXPECT_TRUE(captions->isChecked());
    EXPECT_EQ(captions->toolTip(), QStringLiteral("Show captions under thumbnails."));
    ChooseFolder(W, folder);
    EXPECT_EQ(Captions(), 5);
    Press(captions);
    EXPECT_EQ(Captions(), 0);
    EXPECT_EQ(PictureCount(), 5);
    Press(captions);
    EXPECT_EQ(Captions(), 5);
    // Unticked, the next pass adds none.
    Press(captions);
    Back(W);
    Press(W.rbSelectFromFolder);
    script.AnswerInput(true, folder);
    Next(W);
    EXPECT_EQ(PictureCount(), 5);
    EXPECT_EQ(Captions(), 0);
    Press(W.KWizard->btnCancel);
  }));
}

// The source page keeps the wizard where it is on a folder that cannot be
// used, with the reason shown; a cancelled dialog keeps it there silently.
TEST_F(PrintWizards, AFolderThatCannotBeUsedKeepsTheSourcePage) {
  Open();
  const QString missing = dir.filePath(QStringLiteral("no such folder"));
  struct {
    bool Ok;
    QString Answer;
    QString Message;  // empty: none
  } cases[] = {{true, missing, QStringLiteral("Invalid Directory: ") + missing},
               {true, QString(""), QStringLiteral("This is not a valid image folder.")},
               {false, QString(), QString()}};
  EXPECT_TRUE(Run(kThumbs, [&](TwizPrintBase& W) {
    NextTo(W, W.pageFileSelection);
    Press(W.rbSelectFromFolder);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Message.toStdString());
      script.Clear();
      script.AnswerInput(c.Ok, c.Answer);
      Next(W);
      EXPECT_EQ(W.KWizard->ActivePage(), W.pageFileSelection);
      QStringList shown = script.Texts();
      shown.removeAll(QString());  // the folder dialog itself
      EXPECT_EQ(shown, c.Message.isEmpty() ? QStringList() : QStringList{c.Message});
    }
    Press(W.KWizard->btnCancel);
  }));
}

// A folder holding a file that is no picture among its pictures: the
// contact sheet is made all the same, without a message.
TEST_F(PrintWizards, AFolderWithABrokenPictureStillMakesTheSheet) {
  Open();
  const QString folder = Pictures(QStringLiteral("pics"), 3);
  WriteWholeFile(folder + QStringLiteral("/photo02b.jpg"), "not a picture");
  EXPECT_TRUE(Run(kThumbs, [&](TwizPrintBase& W) {
    script.Clear();
    ChooseFolder(W, folder);
    EXPECT_EQ(W.KWizard->ActivePage(), W.pageLayoutNumbers);
    QStringList shown = script.Texts();
    shown.removeAll(QString());
    EXPECT_EQ(shown, QStringList());
    EXPECT_GE(PictureCount(), 3);
    Press(W.KWizard->btnCancel);
  }));
}

// The poster: one picture on one manual page; the sheets across and down
// give the total on the size page and on the last page, and the picture is
// fitted to the whole poster again whenever they change.
TEST_F(PrintWizards, PosterSheetsAndTheFittedPicture) {
  Open();
  const QString folder = Pictures(QStringLiteral("pics"), 2, 30, 20);
  QStringList titles;
  EXPECT_TRUE(Run(kPoster, [&](TwizPrintBase& W) {
    NextTo(W, W.pageFileSelection);
    titles << W.KWizard->ActivePage()->Title() << W.KWizard->ActivePage()->Subtitle();
    EXPECT_FALSE(W.rbSelectFromFolder->isVisible());
    EXPECT_TRUE(W.rbSelectFile->isChecked());
    AnswerPictures(folder, {QStringLiteral("photo02.png")});
    Next(W);
    ASSERT_EQ(W.KWizard->ActivePage(), W.pageSelectedImage);
    EXPECT_FALSE(W.btnRotateLeft->isVisible());
    EXPECT_EQ(W.SelectedPicture().size(), QSize(30, 20));
    EXPECT_EQ(PictureCount(), 0);  // added by Next
    Next(W);
    ASSERT_EQ(W.KWizard->ActivePage(), W.pageLayoutNumbers);
    EXPECT_EQ(W.lblTotal->text(), QStringLiteral("1 sheet"));
    ASSERT_EQ(Doc().PageCount(), 1);
    TPagePreview* page = Doc().Pages()[0];
    EXPECT_EQ(page->LayoutType(), ltManual);
    TPreviewItem* picture = FirstPicture();
    ASSERT_NE(picture, nullptr);
    // One sheet: the picture fitted to the page's printable area (turned
    // when it fills the page better so).
    EXPECT_TRUE(FitsPage(picture, page));
    const int oneSheet = std::max(picture->PrintWidth(), picture->PrintHeight());

    Type(W.sedtAcross, 3);
    Type(W.sedtDown, 2);
    EXPECT_EQ(W.lblTotal->text(), QStringLiteral("6 sheets"));
    EXPECT_EQ(page->SheetsHorizontal(), 3);
    EXPECT_EQ(page->SheetsVertical(), 2);
    EXPECT_TRUE(FitsPage(picture, page));
    EXPECT_GT(std::max(picture->PrintWidth(), picture->PrintHeight()), 2 * oneSheet);

    Type(W.sedtAcross, 20);
    Type(W.sedtDown, 20);
    EXPECT_EQ(W.lblTotal->text(), QStringLiteral("400 sheets"));
    Type(W.sedtAcross, 3);
    Type(W.sedtDown, 2);
    Next(W);
    ASSERT_EQ(W.KWizard->ActivePage(), W.pageFinal);
    auto* sheets = W.findChild<QLabel*>(QStringLiteral("lblSheets"));
    ASSERT_NE(sheets, nullptr);
    EXPECT_EQ(sheets->text(), QStringLiteral("6 sheets"));
    EXPECT_FALSE(W.KWizard->btnNext->isVisible());
    Press(W.findChild<QCheckBox*>(QStringLiteral("cbxPrint")));
    Press(W.KWizard->btnFinish);
  }));
  EXPECT_EQ(titles, (QStringList{"Select Image", "Select an image for the poster."}));
  // One printed page per sheet.
  ASSERT_EQ(printer->Jobs().size(), 1u);
  EXPECT_EQ(printer->Jobs()[0].Pages.size(), 6);
}

// The size page also sets how far neighbouring sheets overlap and whether
// they get cut marks, for a poster of more than one sheet: the picture is
// fitted to the smaller poster at once, and the choice is the editor's (and
// the settings'). Cancel puts back the overlap the editor had; Finish keeps
// the new one.
TEST_F(PrintWizards, PosterOverlapAndCutMarksOnTheSizePage) {
  Open();
  const QString folder = Pictures(QStringLiteral("pics"), 1, 30, 20);
  TIniFile& ini = shared->GetIniFile();
  for (const bool finish : {false, true}) {
    SCOPED_TRACE(finish ? "finished" : "cancelled");
    EXPECT_TRUE(Run(kPoster, [&](TwizPrintBase& W) {
      auto& poster = static_cast<TwizPoster&>(W);
      Poster(W, folder + QStringLiteral("/photo01.png"), 1, 1);
      EXPECT_EQ(poster.sedtOverlap->value(), 0.0);
      EXPECT_TRUE(poster.cbxCutMarks->isChecked());
      EXPECT_FALSE(poster.sedtOverlap->isEnabled());
      EXPECT_FALSE(poster.cbxCutMarks->isEnabled());
      Type(W.sedtAcross, 2);
      EXPECT_TRUE(poster.sedtOverlap->isEnabled());
      ExpectPageFits(W.pageLayoutNumbers);
      if (qEnvironmentVariableIsSet("TAVORA_SHOTS"))
        W.grab().save(qEnvironmentVariable("TAVORA_SHOTS") + QStringLiteral("/poster-size-page.png"));
      TPagePreview* page = Doc().Pages()[0];
      TPreviewItem* picture = FirstPicture();
      ASSERT_NE(picture, nullptr);
      const int before = page->PrintableWidth();
      poster.sedtOverlap->setFocus();
      poster.sedtOverlap->selectAll();
      QTest::keyClicks(poster.sedtOverlap, QStringLiteral("20"));
      QTest::keyClick(poster.sedtOverlap, Qt::Key_Tab);
      EXPECT_EQ(Doc().PosterOverlap(), 200);
      EXPECT_EQ(page->PrintableWidth(), before - 200);
      EXPECT_TRUE(FitsPage(picture, page));
      EXPECT_EQ(ini.ReadInteger(QStringLiteral("Defaults"), QStringLiteral("PosterOverlap"), -1), 200);
      Press(poster.cbxCutMarks);
      EXPECT_FALSE(Doc().PosterCutMarks());
      EXPECT_FALSE(ini.ReadBool(QStringLiteral("Defaults"), QStringLiteral("PosterCutMarks"), true));
      if (finish) {
        NextTo(W, W.pageFinal);
        Press(W.KWizard->btnFinish);
      } else {
        Press(W.KWizard->btnCancel);
      }
    }));
    EXPECT_EQ(Frame().PosterOverlap(), finish ? 200 : 0);
    EXPECT_EQ(Frame().PosterCutMarks(), !finish);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Defaults"), QStringLiteral("PosterOverlap"), -1), finish ? 200 : 0);
    if (finish) {
      // The next run starts from the editor's.
      EXPECT_TRUE(Run(kPoster, [&](TwizPrintBase& W) {
        auto& poster = static_cast<TwizPoster&>(W);
        EXPECT_EQ(poster.sedtOverlap->value(), 20.0);
        EXPECT_FALSE(poster.cbxCutMarks->isChecked());
        Press(W.KWizard->btnCancel);
      }));
    }
  }
}

// The turn buttons turn the picture shown, and the picture is added turned
// by their sum: twice right and once left is once right.
TEST_F(PrintWizards, TurnsAddUp) {
  Open();
  const QString folder = Pictures(QStringLiteral("pics"), 1, 30, 20);
  EXPECT_TRUE(Run(kPick, [&](TwizPrintBase& W) {
    NextTo(W, W.pageFileSelection);
    AnswerPictures(folder, {QStringLiteral("photo01.png")});
    Next(W);
    ASSERT_EQ(W.KWizard->ActivePage(), W.pageSelectedImage);
    EXPECT_EQ(W.btnRotateLeft->toolTip(), QStringLiteral("Rotate Left"));
    EXPECT_EQ(W.btnRotateFlip->toolTip(), QStringLiteral("Flip Image"));
    EXPECT_EQ(W.btnRotateRight->toolTip(), QStringLiteral("Rotate Right"));
    const QImage upright = W.SelectedPicture();
    Press(W.btnRotateRight);
    Press(W.btnRotateRight);
    Press(W.btnRotateLeft);
    EXPECT_EQ(W.QuarterTurns, 1);
    EXPECT_EQ(W.SelectedPicture(), upright.transformed(QTransform().rotate(90)));
    Next(W);
    ASSERT_EQ(PictureCount(), 1);
    EXPECT_EQ(FirstPicture()->_IntRotation(), 1);
    EXPECT_EQ(W.LastItem.data(), FirstPicture());
    Press(W.KWizard->btnFinish);
  }));
}

// The printer page shows the printer, the paper and the document's
// orientation; "Change" opens Print Setup and shows what was chosen.
TEST_F(PrintWizards, ThePrinterPageShowsAndChangesThePrinter) {
  Open();
  EXPECT_TRUE(Run(kPoster, [&](TwizPrintBase& W) {
    Next(W);
    ASSERT_EQ(W.KWizard->ActivePage(), W.pagePrinterSetup);
    EXPECT_EQ(W.lblPrinterName->text(), QStringLiteral("Test Printer"));
    EXPECT_EQ(W.lblOrientationName->text(), QStringLiteral("Portrait"));
    EXPECT_FALSE(W.lblPaperName->text().isEmpty());
    script.Drive([](QDialog& Dialog) {
      auto* landscape = Dialog.findChild<QRadioButton*>(QStringLiteral("rbLandscape"));
      EXPECT_NE(landscape, nullptr);
      if (landscape) landscape->setChecked(true);
      Dialog.accept();
      return Dialog.result();
    });
    Press(W.btnChange);
    EXPECT_EQ(W.lblOrientationName->text(), QStringLiteral("Landscape"));
    Press(W.KWizard->btnCancel);
  }));
}

// Printed to the PDF-file printer: the contact sheet of 30 pictures is two
// pages, the poster of 2 x 2 sheets four. Pictures of the first pages stay
// in the build folder to be looked at.
TEST_F(PrintWizards, BothWizardsPrintToAPdfFile) {
  TQtPrinter* qt = &UsePdfPrinter();
  Open();
  const QString folder = Pictures(QStringLiteral("thirty"), 30, 60, 40);
  struct {
    QString Wizard;
    std::function<void(TwizPrintBase&)> Work;
    int Pages;
  } cases[] = {
      {kThumbs, [&](TwizPrintBase& W) { ChooseFolder(W, folder); }, 2},
      {kPoster, [&](TwizPrintBase& W) { Poster(W, folder + QStringLiteral("/photo07.png"), 2, 2); }, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Wizard.toStdString());
    const QString pdf = dir.filePath(c.Wizard + QStringLiteral(".pdf"));
    qt->ChoosePdfFile(pdf);
    EXPECT_TRUE(Run(c.Wizard, [&](TwizPrintBase& W) {
      c.Work(W);
      NextTo(W, W.pageFinal);
      Press(W.findChild<QCheckBox*>(QStringLiteral("cbxPrint")));
      Press(W.KWizard->btnFinish);
    }));
    EXPECT_EQ(Doc().LastPrintFiles(), QStringList{pdf});
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    ASSERT_TRUE(info.waitForFinished(60000));
    EXPECT_TRUE(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression(
        QStringLiteral("Pages:\\s+%1\\n").arg(c.Pages))));
    const QImage first = PaperMeasure::RenderPdfPage(pdf, 1, 30);
    ASSERT_FALSE(first.isNull());
    first.save(QStringLiteral("%1-page1.png").arg(c.Wizard));
  }
}

// Every page of both wizards, grabbed for looking at (in the build
// folder); each page fits its controls.
TEST_F(PrintWizards, EveryPageIsGrabbed) {
  Open();
  const QString folder = Pictures(QStringLiteral("pics"), 4, 60, 40);
  for (const QString& name : {kThumbs, kPoster, kPick}) {
    EXPECT_TRUE(Run(name, [&](TwizPrintBase& W) {
      int n = 0;
      AnswerPictures(folder, {QStringLiteral("photo01.png")});
      for (int shown = 0; shown < 8; ++shown) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        TKWizardPage* page = W.KWizard->ActivePage();
        ExpectPageFits(page);
        W.grab().save(QStringLiteral("wizard-%1-%2.png").arg(W.objectName()).arg(++n));
        if (!W.KWizard->CanPress(wbNext)) break;
        Next(W);
        ASSERT_NE(W.KWizard->ActivePage(), page) << script.Texts().join(QLatin1Char('|')).toStdString();
      }
      Press(W.KWizard->btnCancel);
    }));
  }
}

