// A named pipe called like a picture in the folder the browser shows: the
// pane lists it, its thumbnail is the error picture, and adding all the
// folder's pictures puts it on the document as a picture that cannot be
// read. Nothing ever opens it for reading; it is watched, so that a fault
// makes the test fail instead of holding it (and the window) for good.

#include "Printing/app/Preview.h"
#include "Printing/app/TipsU.h"
#include "Printing/app/modSharedU.h"
#include "Printing/browser/BrowserU.h"
#include "Printing/browser/ThumbItemList.h"
#include "Printing/browser/lbxIEThumbGrid.h"
#include "Printing/document/PreviewItemsU.h"
#include "TestShared.h"
#include "TestSupport.h"
#include "platform/FifoWatch.h"
#include "platform/IniFile.h"

#include <QAction>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

TEST(PipeInTheBrowsedFolder, AddAllPutsItOnTheDocumentAsAPictureThatCannotBeRead) {
  TTestPrinterScope printer({TTestPrinter::TInfo()});
  QTemporaryDir dir;
  auto shared = NewTestShared(dir,
                              "[Units]\nMillimetres=10\n[Short Units]\nMillimetres=mm\n[Sizes-Millimetres]\n"
                              "10 x 15 cm=1000,1500\n[Layouts]\nFull page=0.0000,0.0000,1.0000,1.0000;\n",
                              QStringLiteral("Millimetres"));
  SetTipsEnabled(false);
  TestDialogs().Clear();
  const QString folder = dir.filePath(QStringLiteral("photos"));
  QDir().mkpath(folder);
  shared->GetIniFile().WriteString(QStringLiteral("Saved"), QStringLiteral("Current Path"), folder);
  const QStringList pictures = {WritePicture(dir, QStringLiteral("photos/a.png"), 60, 40),
                                WritePicture(dir, QStringLiteral("photos/b.jpg"), 60, 40)};
  const QString pipeName = folder + QStringLiteral("/pipe.jpg");
  TFifoWatch pipe(pipeName);  // outlives the windows
  ASSERT_TRUE(pipe.Made());

  auto frame = std::make_unique<TfrmPreview>();
  frame->resize(500, 400);
  frame->show();
  frame->PrintPreview->Loaded();
  auto browser = std::make_unique<TfrmBrowser>();
  browser->resize(300, 500);
  browser->SetPreview(frame.get());
  browser->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(browser.get()));
  EXPECT_EQ(browser->lbxFiles->Items(), (QStringList{pictures[0], pictures[1], pipeName}));

  TlbxIEThumbGrid& grid = *browser->lbxIEThumbGrid1;
  grid.viewport()->grab();
  QTRY_VERIFY_WITH_TIMEOUT((grid.viewport()->grab(), grid.PendingThumbnails() == 0), 20000);

  QAction* addAll = browser->findChild<QAction*>(QStringLiteral("actAddAllImages"));
  ASSERT_NE(addAll, nullptr);
  ASSERT_TRUE(addAll->isEnabled());
  addAll->trigger();
  QStringList added;
  const TPreviewItems& items = frame->PrintPreview->Items();
  for (int i = 0; i < items.Count(); ++i)
    if (auto* image = qobject_cast<TPreviewImage*>(items[i])) added.append(image->FileName());
  added.sort();
  EXPECT_EQ(added, (QStringList{pictures[0], pictures[1], pipeName}));
  EXPECT_TRUE(TestDialogs().Asked().isEmpty());

  browser.reset();
  frame.reset();
  EXPECT_EQ(pipe.ReadersSeen(), 0) << "the pipe was opened for reading";
}
