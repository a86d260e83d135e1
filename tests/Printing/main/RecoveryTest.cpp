// The document kept for recovery: written a moment after a change (with the
// bytes of only the pictures no file holds), removed by a save, a new
// document and a clean end; left by a program that did not end cleanly, it
// is offered at the next start, and never while its program still runs.

#include "Printing/app/MainU.h"
#include "Printing/app/Preview.h"
#include "Printing/app/RecoveryU.h"
#include "Printing/app/TipsU.h"
#include "Printing/app/modSharedU.h"
#include "Printing/document/PreviewItemsU.h"
#include "Printing/persist/DocumentFileU.h"
#include "MainWindowTest.h"
#include "TestSupport.h"

#include <QAction>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>

namespace {

// Ids of programs that are gone: their locks are files nobody holds.
const QString kGoneId = QStringLiteral("4242-0000beef");
const QString kOtherGoneId = QStringLiteral("4343-0000cafe");

// A document's description without where its items are on the screen (the
// window decides that).
QStringList WithoutScreenGeometry(QStringList Lines) {
  static const QRegularExpression screen(QStringLiteral("^[^.]+\\.(Left|Top|Width|Height|Scale) = "));
  Lines.removeIf([](const QString& Line) { return screen.match(Line).hasMatch(); });
  return Lines;
}

QImage Solid(int W, int H, QColor Colour) {
  QImage image(W, H, QImage::Format_RGB888);
  image.fill(Colour);
  return image;
}

// A form with a document as the editor has it, and its recovery.
class RecoveryTest : public ::testing::Test {
protected:
  RecoveryTest() {
    form.setObjectName(QStringLiteral("frmPreview"));
    form.resize(800, 600);
    doc = NewManualDocument(form, 800, 600);
    doc->OnLoadingBitmap = PictureLayerLoader();
    recovery = std::make_unique<TDocumentRecovery>(*doc, nullptr, Folder());
    recovery->DelayMs = 20;
  }

  QString Folder() const { return dir.filePath(QStringLiteral("recovery")); }
  QString InFolder(const QString& Name) const { return Folder() + QLatin1Char('/') + Name; }
  QStringList FolderFiles() const {
    return QDir(Folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }
  // A recovery file as a program that is gone left it.
  void LeaveFile(const QString& Id, const QByteArray& Bytes, bool WithLock = true) {
    QDir().mkpath(Folder());
    WriteWholeFile(InFolder(Id + QStringLiteral(".tavora")), Bytes);
    if (WithLock) WriteWholeFile(InFolder(Id + QStringLiteral(".lock")), QByteArray());
  }
  QByteArray Records() {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    doc->SaveToStream(buffer, false, QString());
    return buffer.data();
  }

  QTemporaryDir dir;
  QWidget form;
  TPrintPreview* doc = nullptr;
  std::unique_ptr<TDocumentRecovery> recovery;
};

TEST_F(RecoveryTest, AChangeIsWrittenAMomentLaterAndReadsBackAsTheDocument) {
  doc->AddFile(WritePicture(dir, QStringLiteral("a.png"), 40, 30), 0);
  doc->AddText(QStringLiteral("hello"));
  doc->AddPage();
  EXPECT_FALSE(QFileInfo::exists(recovery->FileName()));
  recovery->DocumentChanged();
  EXPECT_TRUE(recovery->Pending());
  QTRY_VERIFY(!recovery->Pending());
  recovery->Flush();
  ASSERT_TRUE(QFileInfo::exists(recovery->FileName()));
  EXPECT_EQ(recovery->LastError(), QString());
  // Its lock is held beside it.
  const QString lock = InFolder(QFileInfo(recovery->FileName()).completeBaseName() + QStringLiteral(".lock"));
  EXPECT_TRUE(QFileInfo::exists(lock));

  QWidget other;
  other.setObjectName(QStringLiteral("frmPreview"));
  TPrintPreview* back = NewManualDocument(other, 800, 600);
  back->LoadFromFile(recovery->FileName());
  EXPECT_EQ(DescribeDocument(*back), DescribeDocument(*doc));
}

// Only what no file holds carries its bytes: a picture still in its file
// is read from there.
TEST_F(RecoveryTest, OnlyPicturesThatAreInNoFileCarryTheirBytes) {
  const struct {
    const char* Name;
    bool Bitmap;
    bool FileGone;
    bool Bytes;
  } cases[] = {
      {"picture in its file", false, false, false},
      {"bitmap given (a scan)", true, false, true},
      {"picture whose file has gone", false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    doc->NewDocument();
    doc->SetKeepBitmapsInMemory(bcCompressed);
    const QString picture = WritePicture(dir, QStringLiteral("p.png"), 40, 30);
    if (c.Bitmap)
      doc->AddBitmap(QStringLiteral("Scan"), Solid(30, 20, Qt::red), 0);
    else
      doc->AddFile(picture, 0);
    if (c.FileGone) QFile::remove(picture);
    doc->Changed(QStringLiteral("Test"));
    recovery->SaveNow();
    recovery->Flush();
    const QByteArray kept = ReadWholeFile(recovery->FileName());
    EXPECT_EQ(kept.contains("STREAM:Filestream"), c.Bytes);

    // Read back, the picture is whole either way (from the bytes or from
    // its file).
    if (c.FileGone) continue;
    QWidget other;
    other.setObjectName(QStringLiteral("frmPreview"));
    TPrintPreview* back = NewManualDocument(other, 800, 600);
    back->OnLoadingBitmap = PictureLayerLoader();
    back->LoadFromFile(recovery->FileName());
    ASSERT_EQ(back->Items().Count(), 1);
    auto* image = dynamic_cast<TPreviewImage*>(back->Items()[0]);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetBitmap(false).size(), c.Bitmap ? QSize(30, 20) : QSize(40, 30));
  }
}

// A document in the middle of a batch is not written half done.
TEST_F(RecoveryTest, ABatchOfChangesIsWrittenOnceItEnds) {
  doc->BeginUpdate();
  doc->AddBitmap(QStringLiteral("one"), Solid(20, 20, Qt::blue), 0);
  recovery->DocumentChanged();
  // The write waits for the batch (retried every half second).
  ASSERT_FALSE(QTest::qWaitFor([&] { return QFileInfo::exists(recovery->FileName()); }, 700));
  EXPECT_TRUE(recovery->Pending());
  doc->AddBitmap(QStringLiteral("two"), Solid(20, 20, Qt::blue), 0);
  doc->EndUpdate();
  QTRY_VERIFY(!recovery->Pending());
  recovery->Flush();
  QWidget other;
  other.setObjectName(QStringLiteral("frmPreview"));
  TPrintPreview* back = NewManualDocument(other, 800, 600);
  back->LoadFromFile(recovery->FileName());
  EXPECT_EQ(back->Items().Count(), 2);
}

TEST_F(RecoveryTest, AnUnchangedDocumentIsNotKeptAndDiscardAndCloseRemoveTheFiles) {
  // Nothing changed: nothing written, no lock made.
  recovery->SaveNow();
  recovery->Flush();
  EXPECT_EQ(FolderFiles(), QStringList());

  doc->AddBitmap(QStringLiteral("one"), Solid(20, 20, Qt::blue), 0);
  recovery->SaveNow();
  recovery->Flush();
  EXPECT_TRUE(QFileInfo::exists(recovery->FileName()));
  // Saved since: the next write removes the file instead.
  doc->MarkSaved();
  recovery->SaveNow();
  recovery->Flush();
  EXPECT_FALSE(QFileInfo::exists(recovery->FileName()));

  doc->Changed(QStringLiteral("Again"));
  recovery->SaveNow();
  recovery->Discard();
  recovery->Flush();
  EXPECT_FALSE(QFileInfo::exists(recovery->FileName()));

  // A clean end takes the lock too, and nothing is written afterwards.
  recovery->SaveNow();
  recovery->Close();
  EXPECT_EQ(FolderFiles(), QStringList());
  recovery->DocumentChanged();
  EXPECT_FALSE(recovery->Pending());
}

TEST_F(RecoveryTest, AFileThatCannotBeWrittenIsReportedNotThrown) {
  QStringList errors;
  recovery->OnWriteError = [&](const QString& Message) { errors << Message; };
  // The folder's place is taken by a file.
  WriteWholeFile(Folder(), QByteArray("not a folder"));
  doc->AddBitmap(QStringLiteral("one"), Solid(20, 20, Qt::blue), 0);
  recovery->DocumentChanged();
  QTRY_VERIFY(!errors.isEmpty());
  EXPECT_TRUE(errors.first().contains(QStringLiteral("could not be kept for recovery"))) << errors.first().toStdString();
}

// Left-overs ----------------------------------------------------------------------------

TEST_F(RecoveryTest, TheNewestFileOfAProgramThatIsGoneIsClaimed) {
  LeaveFile(kOtherGoneId, QByteArray("older"));
  LeaveFile(kGoneId, QByteArray("newer"), false);  // its lock went too
  QFile older(InFolder(kOtherGoneId + QStringLiteral(".tavora")));
  ASSERT_TRUE(older.open(QIODevice::ReadWrite));
  older.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
  older.close();

  std::unique_ptr<TDocumentRecovery::TLeftOver> left = recovery->ClaimLeftOver();
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(ReadWholeFile(left->FileName()), QByteArray("newer"));

  // While it is claimed, another start finds only the older one.
  QWidget otherForm;
  otherForm.setObjectName(QStringLiteral("frmPreview"));
  TDocumentRecovery other(*NewManualDocument(otherForm, 100, 100), nullptr, Folder());
  {
    std::unique_ptr<TDocumentRecovery::TLeftOver> second = other.ClaimLeftOver();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(ReadWholeFile(second->FileName()), QByteArray("older"));
  }
  // Let go without an answer, a file stays for a later start.
  left.reset();
  left = other.ClaimLeftOver();
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(ReadWholeFile(left->FileName()), QByteArray("newer"));

  left->Remove();
  EXPECT_EQ(FolderFiles(), (QStringList{kOtherGoneId + QStringLiteral(".lock"), kOtherGoneId + QStringLiteral(".tavora")}));
}

TEST_F(RecoveryTest, TheFileOfAProgramThatRunsIsNeitherOfferedNorTouched) {
  // Another program (another document here) keeps its document.
  QWidget otherForm;
  otherForm.setObjectName(QStringLiteral("frmPreview"));
  TPrintPreview* otherDoc = NewManualDocument(otherForm, 100, 100);
  TDocumentRecovery running(*otherDoc, nullptr, Folder());
  otherDoc->AddBitmap(QStringLiteral("one"), Solid(20, 20, Qt::blue), 0);
  running.SaveNow();
  running.Flush();
  const QStringList before = FolderFiles();
  ASSERT_EQ(before.size(), 2);

  EXPECT_EQ(recovery->ClaimLeftOver(), nullptr);
  EXPECT_EQ(FolderFiles(), before);

  // A lock held in the usual way by any process counts the same.
  LeaveFile(kGoneId, QByteArray("records"));
  const int fd = open(QFile::encodeName(InFolder(kGoneId + QStringLiteral(".lock"))).constData(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(recovery->ClaimLeftOver(), nullptr);
  close(fd);
  EXPECT_NE(recovery->ClaimLeftOver(), nullptr);
}

TEST_F(RecoveryTest, WhatAProgramGoneLeftWithoutADocumentIsClearedAwayButForeignFilesStay) {
  QDir().mkpath(Folder());
  WriteWholeFile(InFolder(kGoneId + QStringLiteral(".lock")), QByteArray());
  WriteWholeFile(InFolder(kGoneId + QStringLiteral(".tavora.Ab12Cd")), QByteArray("half written"));
  WriteWholeFile(InFolder(QStringLiteral("notes.txt")), QByteArray("mine"));
  WriteWholeFile(InFolder(QStringLiteral("holiday.tavora")), QByteArray("mine too"));
  EXPECT_EQ(recovery->ClaimLeftOver(), nullptr);
  EXPECT_EQ(FolderFiles(), (QStringList{QStringLiteral("holiday.tavora"), QStringLiteral("notes.txt")}));
}

TEST_F(RecoveryTest, ADamagedFileIsSetAsideAndAnAdoptedOneBecomesThisProgramsOwn) {
  LeaveFile(kGoneId, QByteArray("damaged"));
  std::unique_ptr<TDocumentRecovery::TLeftOver> left = recovery->ClaimLeftOver();
  ASSERT_NE(left, nullptr);
  const QString aside = left->SetAside();
  EXPECT_TRUE(aside.startsWith(InFolder(QStringLiteral("damaged/")))) << aside.toStdString();
  EXPECT_EQ(ReadWholeFile(aside), QByteArray("damaged"));
  EXPECT_EQ(FolderFiles(), QStringList());
  EXPECT_EQ(recovery->ClaimLeftOver(), nullptr);

  doc->AddBitmap(QStringLiteral("one"), Solid(20, 20, Qt::blue), 0);
  const QByteArray records = Records();
  LeaveFile(kGoneId, records);
  left = recovery->ClaimLeftOver();
  ASSERT_NE(left, nullptr);
  recovery->Adopt(*left);
  EXPECT_EQ(ReadWholeFile(recovery->FileName()), records);
  EXPECT_FALSE(QFileInfo::exists(InFolder(kGoneId + QStringLiteral(".tavora"))));
  EXPECT_FALSE(QFileInfo::exists(InFolder(kGoneId + QStringLiteral(".lock"))));
}

// The main window --------------------------------------------------------------------------

class RecoveryWindowTest : public MainTest {
protected:
  QString Folder() const { return dir.filePath(QStringLiteral("recovery")); }
  QStringList FolderFiles() const { return QDir(Folder()).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

  // The records of a document of two pages: a picture in its file, a scan
  // and a text box, as a program that is gone kept them.
  QByteArray KeptDocument() {
    QWidget form;
    form.setObjectName(QStringLiteral("frmPreview"));
    TPrintPreview* doc = NewManualDocument(form, 800, 600);
    doc->AddFile(WritePicture(dir, QStringLiteral("kept.png"), 40, 30), 0);
    doc->AddPage();
    doc->AddBitmap(QStringLiteral("Scan"), Solid(30, 20, Qt::red), 0);
    doc->AddText(QStringLiteral("words"));
    described = DescribeDocument(*doc);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    TDocumentFile::Save(*doc, buffer, false, kSaveImagesNotInFiles);
    return buffer.data();
  }
  void LeaveFile(const QByteArray& Bytes) {
    QDir().mkpath(Folder());
    WriteWholeFile(Folder() + QStringLiteral("/") + kGoneId + QStringLiteral(".tavora"), Bytes);
    WriteWholeFile(Folder() + QStringLiteral("/") + kGoneId + QStringLiteral(".lock"), QByteArray());
  }

  QStringList described;
};

TEST_F(RecoveryWindowTest, YesOpensTheKeptDocumentUnsavedAndUntitled) {
  LeaveFile(KeptDocument());
  TDialogScript script;
  script.Answer(mrYes);
  TfrmMain& w = Open();
  QTRY_COMPARE(script.Asked().size(), 1);
  EXPECT_EQ(script.Texts().first(),
            QStringLiteral("Tavora did not close properly. Recover the document you were working on?"));
  EXPECT_EQ(script.Asked().first().Buttons, TMsgDlgButtons(mbYes) | mbNo);
  QTRY_COMPARE(Doc().Items().Count(), 3);
  EXPECT_EQ(Doc().PageCount(), 2);
  EXPECT_EQ(WithoutScreenGeometry(DescribeDocument(Doc())), WithoutScreenGeometry(described));
  // The scan came back from the bytes kept with it.
  auto* scan = dynamic_cast<TPreviewImage*>(Doc().Items()[1]);
  ASSERT_NE(scan, nullptr);
  EXPECT_EQ(scan->FileName(), QString());
  EXPECT_EQ(scan->GetBitmap(false).size(), QSize(30, 20));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Untitled - Tavora"));
  EXPECT_EQ(w.DocumentName(), QString());
  EXPECT_TRUE(Doc().IsModifiedSinceSave());
  EXPECT_FALSE(w.Preview()->actUndo->isEnabled());
  // The kept file is this program's own now: killed again, nothing is lost.
  EXPECT_EQ(FolderFiles().size(), 2);
  EXPECT_FALSE(FolderFiles().contains(kGoneId + QStringLiteral(".tavora")));
  EXPECT_TRUE(QFileInfo::exists(w.Recovery()->FileName()));

  // Closing asks, as for any unsaved document.
  script.Answer(mrNo);
  EXPECT_FALSE(w.close());
  EXPECT_EQ(script.Texts().last(),
            QStringLiteral("Document has not been printed or saved.  Do you wish to discard changes?"));
  // A clean end leaves nothing behind.
  script.Answer(mrYes);
  EXPECT_TRUE(w.close());
  window.reset();
  EXPECT_EQ(FolderFiles(), QStringList());
}

TEST_F(RecoveryWindowTest, NoDeletesTheKeptDocument) {
  LeaveFile(KeptDocument());
  TDialogScript script;
  script.Answer(mrNo);
  Open();
  QTRY_COMPARE(script.Asked().size(), 1);
  EXPECT_EQ(Doc().Items().Count(), 0);
  EXPECT_FALSE(Doc().IsModifiedSinceSave());
  EXPECT_EQ(FolderFiles(), QStringList());
}

TEST_F(RecoveryWindowTest, ADamagedKeptDocumentIsSetAsideWithAMessage) {
  QByteArray bytes = KeptDocument();
  bytes.truncate(bytes.size() / 2);
  LeaveFile(bytes);
  TDialogScript script;
  script.Answer(mrYes);
  TfrmMain& w = Open();
  QTRY_COMPARE(script.Asked().size(), 2);
  EXPECT_TRUE(script.Texts().at(1).startsWith(QStringLiteral("The document kept for recovery could not be read.")))
      << script.Texts().at(1).toStdString();
  EXPECT_EQ(Doc().Items().Count(), 0);
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Untitled - Tavora"));
  EXPECT_EQ(FolderFiles(), QStringList());
  const QStringList aside = QDir(Folder() + QStringLiteral("/damaged")).entryList(QDir::Files);
  ASSERT_EQ(aside.size(), 1);
  EXPECT_TRUE(script.Texts().at(1).contains(aside.first()));
  EXPECT_EQ(ReadWholeFile(Folder() + QStringLiteral("/damaged/") + aside.first()), bytes);
}

TEST_F(RecoveryWindowTest, ChangesAreKeptAndASaveOrANewDocumentRemovesThem) {
  TfrmMain& w = Open();
  TDocumentRecovery& recovery = *w.Recovery();
  recovery.DelayMs = 20;
  QTRY_VERIFY(w.isVisible());
  // The pictures kept, by their records' declarations.
  const auto keptPictures = [&] { return ReadWholeFile(recovery.FileName()).count(":TPreviewImage\r\n"); };
  w.Preview()->AddFile(WritePicture(dir, QStringLiteral("a.png"), 40, 30), 0);
  QTRY_COMPARE(keptPictures(), 1);

  const QString name = dir.filePath(QStringLiteral("saved.tavora"));
  {
    TDialogScript script;
    script.AnswerInput(true, name);
    w.actSave->trigger();
  }
  recovery.Flush();
  EXPECT_FALSE(QFileInfo::exists(recovery.FileName()));

  w.Preview()->AddFile(WritePicture(dir, QStringLiteral("b.png"), 40, 30), 0);
  QTRY_COMPARE(keptPictures(), 2);
  // An undo is kept like any other change.
  w.Preview()->actUndo->trigger();
  EXPECT_EQ(Doc().Items().Count(), 1);
  QTRY_COMPARE(keptPictures(), 1);
  {
    TDialogScript script;
    script.Answer(mrYes);
    w.Preview()->actNew->trigger();
  }
  recovery.Flush();
  EXPECT_FALSE(QFileInfo::exists(recovery.FileName()));
}

}  // namespace
