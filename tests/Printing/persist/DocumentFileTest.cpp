/*
 * Tests saving a print-preview document to streams and files, in text or binary form, and loading
 * it back. A fixture builds a document on a named form with pictures, a caption, a text box and
 * several kinds of pages. Helpers save it into a memory buffer and load bytes into the same host
 * or a second one. Tests then compare bytes, described properties and object identity. Broken
 * inputs are made by editing saved bytes with string replacement. Each failing load or save must
 * end in an expected error, with stream state idle, update lock zero and the document consistent.
 */
#include "Printing/document/PreviewItemsU.h"
#include "Printing/document/PrintPreviewU.h"
#include "Printing/layout/LayoutU.h"
#include "Printing/persist/DocumentFileU.h"
#include "Printing/text/PreviewTextU.h"
#include "components/krStreaming.h"
#include "platform/images/Images.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMetaProperty>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <sys/resource.h>

namespace {

// Writes the whole document into a new read-write memory buffer and returns its bytes. AsText
// picks text or binary records. Params defaults to kSaveImages so picture bytes are written; an
// empty Params gives a snapshot with no STREAM blocks, as the undo test checks.
QByteArray Saved(TPrintPreview& Doc, bool AsText, const QString& Params = kSaveImages) {
  QBuffer out;
  out.open(QIODevice::ReadWrite);
  Doc.SaveToStream(out, AsText, Params);
  return out.data();
}

// Bytes is taken by value so the buffer reads an array it holds for the whole call. Fresh is
// passed on to LoadFromStream: true replaces the document, false restores onto the pages and items
// already there.
void Load(TPrintPreview& Doc, QByteArray Bytes, bool Fresh) {
  QBuffer in(&Bytes);
  in.open(QIODevice::ReadOnly);
  Doc.LoadFromStream(in, Fresh);
}

// The names and classes of the records, in file order.
QStringList Declarations(const QByteArray& Bytes) {
  QStringList out;
  qsizetype at = 0;
  const QByteArray marker = "KR Comp Declare\r\n";
  // Each match moves at past the marker, so the text up to the next CR LF is one name:class pair,
  // such as P9:TPagePreview in the deep-list case.
  while ((at = Bytes.indexOf(marker, at)) >= 0) {
    at += marker.size();
    out << QString::fromUtf8(Bytes.mid(at, Bytes.indexOf("\r\n", at) - at));
  }
  return out;
}

// Text records with the free rectangles of each page in one order: reading
// a page settles the same free space in an order of its own.
QByteArray FreeSpaceAsSet(QByteArray Text) {
  // The key ends with the opening quote, so from is the first character of the value and to is its
  // closing quote.
  static const QByteArray key = "  CurLayout = '";
  // Sorting and rejoining the same cells keeps the value's length, so positions after it stay
  // valid and the search can go on from at + 1; for example 'b;a' becomes 'a;b'.
  for (qsizetype at = Text.indexOf(key); at >= 0; at = Text.indexOf(key, at + 1)) {
    const qsizetype from = at + key.size(), to = Text.indexOf('\'', from);
    QList<QByteArray> cells = Text.mid(from, to - from).split(';');
    std::sort(cells.begin(), cells.end());
    Text.replace(from, to - from, cells.join(';'));
  }
  return Text;
}

// A form named as the editor form, holding one document.
struct THost {
  // The document is created with the form as both constructor arguments. Saved references are
  // qualified with the form's name, as in frmPreview.PrintPreview_Page_1, and generated page and
  // item names begin with the document's name.
  THost() {
    Form = std::make_unique<QWidget>();
    Form->setObjectName(QStringLiteral("frmPreview"));
    Form->resize(800, 600);
    Doc = new TPrintPreview(Form.get(), Form.get());
    Doc->SetName(QStringLiteral("PrintPreview"));
    Doc->setGeometry(0, 0, 706, 624);
    // The loader the program installs: the picture layer, kept bytes first.
    Doc->OnLoadingBitmap = [](bool& handled, QImage& bitmap, const QString& name, QIODevice* stream, int maxSize) {
      // The picture is read from the item's name and its kept-bytes stream, scaled to maxSize, and
      // every load is marked handled.
      bitmap = Images::ReadScaled(name, stream, maxSize);
      handled = true;
    };
    // Every change description is recorded, so tests can check that a good load reports exactly
    // "Loaded" and a failed one reports nothing.
    Doc->OnChanged = [this](QObject*, const QString& d) { Changes << d; };
  }
  std::unique_ptr<QWidget> Form;
  TPrintPreview* Doc;
  QStringList Changes;
};

// Every page and item of the document is the document's, and every item's
// page is one of its pages.
void ExpectConsistent(TPrintPreview& Doc) {
  for (TPagePreview* page : Doc.Pages()) {
    EXPECT_EQ(page->PrintPreviewOrNull(), &Doc) << page->Name().toStdString();
    // Entries in a page's own item list are checked only for being non-null.
    for (QObject* item : page->Items()) EXPECT_NE(item, nullptr);
  }
  for (int i = 0; i < Doc.Items().Count(); ++i) {
    TPreviewItem* item = Doc.Items().Item(i);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->PrintPreview(), &Doc) << item->Name().toStdString();
    // An item with no page passes; only a page that is set must be one of the document's pages.
    if (item->PagePreview()) {
      EXPECT_TRUE(Doc.Pages().Contains(item->PagePreview())) << item->Name().toStdString();
    }
  }
}

class DocumentFileTest : public ::testing::Test {
protected:
  // Only the fixture's host gets this call up front; hosts built inside tests get it only where a
  // test makes it.
  DocumentFileTest() { host.Doc->Loaded(); }

  // A document with every kind of item and page: a picture from a file
  // with a caption, a picture from a bitmap, a text box with styled and
  // non-Latin text in a font of its own, a sideways page, a poster page and
  // pages of every layout type.
  void BuildRichDocument() {
    TPrintPreview* doc = host.Doc;
    doc->SetMarginLeft(50);
    doc->SetMarginTop(60);
    doc->SetDefaultImageWidth(800);
    doc->SetDefaultImageHeight(600);
    doc->SetUserOptions(uoCanRotate | uoCanResize | uoPrintSeparatePages);
    doc->SetCentreOnPage(false);
    doc->RefreshPrinterSettings();
    // A 120 by 80 picture is written into the temporary directory; its path is kept so tests can
    // read or remove the file later.
    picture = WritePicture(dir, QStringLiteral("photo.png"), 120, 80);
    // afAttachText gives the picture a caption, which becomes item 1. That makes the bitmap item 2
    // and the text item 3, the indices BadFiles and the tests use.
    doc->AddFile(picture, afAttachText);
    QImage scan(60, 90, QImage::Format_RGB888);
    scan.fill(QColor(200, 30, 40));
    doc->AddBitmap(QStringLiteral("Scan 1"), scan, 0);
    // The cast checks that AddText returned a text item; the ASSERT ends the build if it did not.
    auto* text = dynamic_cast<TPreviewText*>(
        doc->AddText(QStringLiteral("<B>Bold</B> <I>italic</I> <U>under</U> \u0395\u03BB\u03BB\u03AC\u03B4\u03B1 \u65E5\u672C")));
    ASSERT_NE(text, nullptr);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(14);
    font.setBold(true);
    text->SetFont(font);
    text->SetTransparent(false);
    // Four added pages follow the page the items went on, five pages in all, as the display-range
    // test counts.
    TPagePreview* sideways = doc->AddPage();
    sideways->SetPaperOrientation(poLandscape);
    sideways->SetLayoutType(ltManual);
    TPagePreview* poster = doc->AddPage();
    // Two sheets across by three down; the SheetsHorizontal = 2 line this writes is the one the
    // out-of-range test rewrites.
    poster->SetSheetsHorizontal(2);
    poster->SetSheetsVertical(3);
    TPagePreview* byLayout = doc->AddPage();
    byLayout->SetLayoutType(ltAutoByLayout);
    byLayout->SetPageLayout(TLayout::ThumbsText(2, 2));
    TPagePreview* thumbs = doc->AddPage();
    thumbs->SetLayoutType(ltThumb);
    thumbs->SetPageLayout(TLayout::ThumbsText(3, 4));
    thumbs->Brush.setColor(QColor(0xC0, 0xC0, 0xC0));
    thumbs->Pen.setWidth(3);
    // Two pages across from page 2 produces the DisplayPagesHorizontal = 2 and DisplayPageStart =
    // 2 lines that several cases edit.
    doc->SetDisplayPagesHorizontal(2);
    doc->SetDisplayPageStart(2);
  }

  // Broken forms of the rich document (BuildRichDocument first): files
  // from other machines, other versions and broken disks, each with the
  // start of the error it ends in (empty: any).
  struct TBadFile {
    const char* what;
    QByteArray bytes;
    // Compared with startsWith, so an empty message matches any error.
    const char* message;
  };
  // Both forms are saved from the current document, so BuildRichDocument must already have run, or
  // the item indices below do not exist.
  std::vector<TBadFile> BadFiles() {
    const QByteArray text = Saved(*host.Doc, true);
    const QByteArray binary = Saved(*host.Doc, false);
    // The size header of the first picture's block, built from the file size on disk so it matches
    // exactly that header.
    const QByteArray size = "STREAM_SIZE:" + QByteArray::number(QFile(picture).size()) + "\r\n";
    auto replaced = [](QByteArray b, const QByteArray& from, const QByteArray& to) { return b.replace(from, to); };
    const QByteArray imageName = host.Doc->Items()[0]->objectName().toLatin1();
    const QByteArray captionName = host.Doc->Items()[1]->objectName().toLatin1();
    const QByteArray textName = host.Doc->Items()[3]->objectName().toLatin1();
    // A hand-built binary record: one page declaration, then a list property followed by 100000
    // identical bytes, for the deep-lists case.
    QByteArray deepList = "KR Comp Declare\r\nP9:TPagePreview\r\nKR Comp Define\r\nFMT:BIN\r\nTPF0\x0cTPagePreview\x02P9\x0aPageLayout";
    deepList += QByteArray(100000, '\x01');
    // Another hand-built binary record that stops right after its last bytes, for the short-string
    // case.
    QByteArray shortString = "KR Comp Declare\r\nP9:TPagePreview\r\nKR Comp Define\r\nFMT:BIN\r\nTPF0\x0cTPagePreview\xff" "ab";
    // QByteArray::replace changes every occurrence, so a pattern such as the PagePreview line for
    // page 1 edits every item on that page at once.
    return {
      {"truncated text", text.left(text.size() / 2), ""},
      {"truncated binary", binary.left(binary.size() / 3), ""},
      {"last line end missing", binary.left(binary.size() - 2), "Line to long for ReadLn"},
      {"block past the end", replaced(binary, size, "STREAM_SIZE:99999999\r\n"), "Stream read error"},
      {"block of 2 GiB", replaced(binary, size, "STREAM_SIZE:2147483648\r\n"), "'2147483648' is not a valid integer value"},
      {"block without size", replaced(binary, size, "STREAM_LENGTH:5\r\n"), "Invalid stream format"},
      {"unknown class in a new record", replaced(text, textName, textName + "5")
                                           .replace(": TPreviewText\r\n", ": TPreviewThing\r\n"),
       "Class TPreviewThing not found"},
      {"unknown property", replaced(text, "  Transparent = ", "  Translucent = "), "Property Translucent does not exist"},
      {"missing reference", replaced(text, "PagePreview = frmPreview.PrintPreview_Page_1\r\n", "PagePreview = frmPreview.Nowhere\r\n"),
       "Unresolved reference to frmPreview.Nowhere"},
      {"reference of the wrong class", replaced(text, "PagePreview = frmPreview.PrintPreview_Page_1\r\n",
                                               "PagePreview = frmPreview.PrintPreview\r\n"), "Invalid property value"},
      {"record of another class", replaced(text, "PrintPreview:TPrintPreview", "PrintPreview:TPagePreview"),
       "PrintPreview should be of type TPagePreview but is TPrintPreview"},
      {"unknown extra data", replaced(binary, "STREAM:Filestream", "STREAM:Thumbnail"), "Unknown additional data in stream"},
      {"text record without end", replaced(text, "end\r\nKR Comp Done", "KR Comp Done"), ""},
      {"short string past the end", shortString, ""},
      {"deep lists", deepList, ""},
      {"display of a million pages", replaced(text, "DisplayPagesHorizontal = 2", "DisplayPagesHorizontal = 1000000"),
       "DisplayPages value is too large"},
      {"no display at all", replaced(text, "DisplayPagesHorizontal = 2", "DisplayPagesHorizontal = 0"),
       "DisplayPages value must be greater than 0"},
      {"caption attached to itself", replaced(text, "Attacher = frmPreview." + imageName + "\r\n",
                                              "Attacher = " + imageName + "." + captionName + "\r\n"),
       ""},
      {"caption attached to a captioned picture", replaced(text, "Attacher = frmPreview." + imageName + "\r\n",
                                                           "AttachedPreviewItem = frmPreview." + imageName + "\r\n"),
       ""},
    };
  }

  // Declared first, so it is constructed before the host and destroyed after it.
  TTestPrinterScope printer;
  // Holds the written pictures and files; QTemporaryDir removes it when the fixture is destroyed.
  QTemporaryDir dir;
  THost host;
  // Empty until BuildRichDocument or a test writes a picture.
  QString picture;
};

}  // namespace

TEST_F(DocumentFileTest, ADocumentSavedAndReopenedSavesToTheSameBytesAndProperties) {
  BuildRichDocument();
  // The same round trip is checked for the binary form and then the text form.
  for (bool asText : {false, true}) {
    const QByteArray first = Saved(*host.Doc, asText);
    // A new host per form, so the second load does not see objects left by the first.
    THost other;
    Load(*other.Doc, first, true);
    EXPECT_EQ(DescribeDocument(*other.Doc), DescribeDocument(*host.Doc)) << "text " << asText;
    const QByteArray second = Saved(*other.Doc, asText);
    // Equal bytes on the second save show that a round trip loses and reorders nothing.
    EXPECT_EQ(second, first) << "text " << asText;
    ExpectConsistent(*other.Doc);
    // The pictures carry their bytes and show them.
    auto* image = dynamic_cast<TPreviewImage*>(other.Doc->Items()[0]);
    ASSERT_NE(image, nullptr);
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The image's kept bytes equal the file's content, so the picture travels inside the document
    // and not only as a path.
    EXPECT_EQ(image->Stream().data(), file.readAll());
    EXPECT_EQ(image->GetBitmap(false).size(), QSize(120, 80));
    auto* caption = image->AttachedPreviewItem();
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->Attacher(), image);
    // After loading, the caption is both attached to the image and owned by it.
    EXPECT_EQ(caption->Owner(), image);
    auto* scan = dynamic_cast<TPreviewImage*>(other.Doc->Items()[2]);
    ASSERT_NE(scan, nullptr);
    // A pixel inside the bitmap must still have the fill colour.
    EXPECT_EQ(scan->GetBitmap(false).pixelColor(5, 5), QColor(200, 30, 40));
    auto* text = dynamic_cast<TPreviewText*>(other.Doc->Items()[3]);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->FontAssigned());
    EXPECT_TRUE(text->Font().bold());
    EXPECT_TRUE(text->Text().endsWith(QStringLiteral("\u0395\u03BB\u03BB\u03AC\u03B4\u03B1 \u65E5\u672C")));
  }
}

TEST_F(DocumentFileTest, RecordsComeInPageItemDocumentOrderWithNothingAfterThem) {
  BuildRichDocument();
  const QByteArray bytes = Saved(*host.Doc, true);
  QStringList expected;
  // Expected order: every page, then every item in list order, then the document record last.
  for (TPagePreview* page : host.Doc->Pages()) expected << page->Name() + QStringLiteral(":TPagePreview");
  for (QObject* item : host.Doc->Items())
    expected << item->objectName() + QLatin1Char(':') + QLatin1String(item->metaObject()->className());
  expected << QStringLiteral("PrintPreview:TPrintPreview");
  EXPECT_EQ(Declarations(bytes), expected);
  EXPECT_TRUE(bytes.endsWith("KR Comp Done\r\n"));
  EXPECT_TRUE(bytes.startsWith("KR Comp Declare\r\n"));
}

// What a document record holds differs from what the same classes write
// outside a document.
TEST_F(DocumentFileTest, DocumentRecordsHoldTheDocumentPropertiesOnly) {
  BuildRichDocument();
  const QString file = QString::fromUtf8(Saved(*host.Doc, true));
  struct {
    const char* text;
    bool present;
  } cases[] = {
      {"  DisplayPagesHorizontal = 2\r\n", true},
      {"  DisplayPageStart = ", true},
      {"  SelectedPage = frmPreview.PrintPreview_Page_", true},
      {"  PrintPreview = frmPreview.PrintPreview\r\n", true},
      {"  PagePreview = frmPreview.PrintPreview_Page_1\r\n", true},
      {"  AttachedPreviewItem = PrintPreview_Image_", true},
      {"  Attacher = frmPreview.PrintPreview_Image_", true},
      {"  CurLayout = ", true},
      {"  Font.Name = 'DejaVu Sans'", true},
      {"  Font.Style = [fsBold]", true},
      {"  Brush.Color = clSilver", true},
      {"  Pen.Width = 3", true},
      {"  UserOptions = [uoCanRotate, uoCanResize, uoPrintSeparatePages]", true},
      {"  Hint = 'photo.png'", true},
      {"  FileName = ", true},
      {"STREAM:Filestream\r\n", true},
      {"PrinterTitle", false},
      {"CachedBitmapSize", false},
      {"KeepBitmapsInMemory", false},
      {"ShowLayout", false},
      {"PageIndex", false},
      {"ParentFont", false},
      {"Pen.Mode", false},
  };
  // Each case must be present or absent in the document file exactly as listed.
  for (const auto& c : cases) EXPECT_EQ(file.contains(QLatin1String(c.text)), c.present) << c.text;

  // Outside a document the control writes its own settings, not the view.
  QBuffer design;
  design.open(QIODevice::ReadWrite);
  // Writes the control as a single component, outside any document record.
  WriteComponentDataText(design, *host.Doc);
  const QString own = QString::fromUtf8(design.data());
  EXPECT_TRUE(own.contains(QLatin1String("PrinterTitle = 'Tavora'")));
  EXPECT_FALSE(own.contains(QLatin1String("DisplayPagesHorizontal")));
  EXPECT_FALSE(own.contains(QLatin1String("SelectedPage")));
}

TEST_F(DocumentFileTest, AnEmptyDocumentIsTheControlRecordAlone) {
  // Clearing leaves no pages or items, so the control record is all that is saved, and values set
  // after clearing must still travel.
  host.Doc->ClearDocument();
  host.Doc->SetMarginRight(77);
  host.Doc->SetDefaultThumbsAcross(9);
  const QByteArray bytes = Saved(*host.Doc, false);
  EXPECT_EQ(Declarations(bytes), QStringList{QStringLiteral("PrintPreview:TPrintPreview")});
  THost other;
  other.Doc->Loaded();
  // Text added before the fresh load must be gone afterwards.
  other.Doc->AddText(QStringLiteral("gone"));
  Load(*other.Doc, bytes, true);
  EXPECT_EQ(other.Doc->PageCount(), 0);
  EXPECT_EQ(other.Doc->Items().Count(), 0);
  EXPECT_EQ(other.Doc->MarginRight(), 77);
  EXPECT_EQ(other.Doc->DefaultThumbsAcross(), 9);
}

TEST_F(DocumentFileTest, TheExtensionChoosesTheFormAndBothOpenThroughTheSamePath) {
  BuildRichDocument();
  struct {
    const char* name;
    bool force, text;
  } cases[] = {{"doc.tavora", false, false}, {"doc.TXT", false, true}, {"doc.txt", false, true},
               {"doc.Txt.tavora", false, false}, {"doc.tavora", true, true}};
  for (const auto& c : cases) {
    const QString path = dir.filePath(QLatin1String(c.name));
    // Marking a change before each save lets the test see the save clear the modified flag.
    host.Doc->Changed(QStringLiteral("Edit"));
    ASSERT_TRUE(host.Doc->IsModifiedSinceSave());
    host.Doc->SaveToFile(path, c.force);
    EXPECT_FALSE(host.Doc->IsModifiedSinceSave());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.contains("FMT:TEXT\r\n"), c.text) << c.name;
    EXPECT_EQ(bytes.contains("FMT:BIN\r\n"), !c.text) << c.name;

    THost other;
    QString loadedName;
    other.Doc->OnFileLoaded = [&](QObject*, const QString& name) { loadedName = name; };
    other.Doc->LoadFromFile(path);
    EXPECT_EQ(loadedName, path);
    // The loading host reports exactly one change, "Loaded".
    EXPECT_EQ(other.Changes, QStringList{QStringLiteral("Loaded")});
    EXPECT_FALSE(other.Doc->IsModifiedSinceSave());
    // Both documents are saved in the form this case wrote, then compared.
    EXPECT_EQ(Saved(*other.Doc, c.text), Saved(*host.Doc, c.text)) << c.name;
  }
}

TEST_F(DocumentFileTest, AFileWithoutDisplayValuesShowsOnePageFromTheFirst) {
  BuildRichDocument();
  QByteArray bytes = Saved(*host.Doc, true);
  // Removing all three display lines leaves those values to the loader.
  for (const char* line : {"  DisplayPagesVertical = 1\r\n", "  DisplayPagesHorizontal = 2\r\n", "  DisplayPageStart = 2\r\n"})
    bytes.replace(line, "");
  const QString path = dir.filePath(QStringLiteral("hand.txt"));
  Images::WriteFileBytes(path, bytes);
  THost other;
  // Values set before the load show that missing ones are reset to 1, 1 and 0 rather than kept.
  other.Doc->SetDisplayPagesHorizontal(3);
  other.Doc->SetDisplayPagesVertical(2);
  other.Doc->SetDisplayPageStart(4);
  other.Doc->LoadFromFile(path);
  EXPECT_EQ(other.Doc->DisplayPagesHorizontal(), 1);
  EXPECT_EQ(other.Doc->DisplayPagesVertical(), 1);
  EXPECT_EQ(other.Doc->DisplayPageStart(), 0);
}

TEST_F(DocumentFileTest, TheShownPagesAreKeptWithinTheDocument) {
  BuildRichDocument();  // 5 pages, 2 across from page 2
  QByteArray bytes = Saved(*host.Doc, true);
  // Start 40 is past the five pages (0 to 4). With 2 across, the last start that still fills the
  // view is 5 - 2 = 3, showing pages 3 and 4.
  bytes.replace("  DisplayPageStart = 2\r\n", "  DisplayPageStart = 40\r\n");
  THost other;
  int pagesChanges = 0;
  other.Doc->OnPagesChange = [&](int, int, int, int) { ++pagesChanges; };
  Load(*other.Doc, bytes, true);
  EXPECT_EQ(other.Doc->DisplayPageStart(), 3);
  EXPECT_GE(pagesChanges, 1);
  // Page 4 is in the shown range and page 0 is not.
  EXPECT_TRUE(other.Doc->Pages()[4]->isVisibleTo(other.Doc));
  EXPECT_FALSE(other.Doc->Pages()[0]->isVisibleTo(other.Doc));
}

TEST_F(DocumentFileTest, ATrailingEmptyLineFailsAfterAllRecordsWereRead) {
  BuildRichDocument();
  THost other;
  // The extra CR LF after the last record is read as the start of another declaration, and that is
  // where the load fails.
  const QString message = MessageOf<Exception>([&] { Load(*other.Doc, Saved(*host.Doc, false) + "\r\n", true); });
  EXPECT_EQ(message, QStringLiteral("Incorrect signature for Component Declaration"));
  // Equal counts show that every record was applied before the failure.
  EXPECT_EQ(other.Doc->PageCount(), host.Doc->PageCount());
  EXPECT_EQ(other.Doc->Items().Count(), host.Doc->Items().Count());
  EXPECT_EQ(other.Doc->StreamState(), ssIdle);
  EXPECT_EQ(other.Doc->UpdateLock(), 0);
  ExpectConsistent(*other.Doc);
}

// An undo restores a snapshot without picture bytes onto the pages and items
// that are still there: they keep their pictures and caches.
TEST_F(DocumentFileTest, AnUndoSnapshotReusesPagesAndItemsByName) {
  BuildRichDocument();
  TPrintPreview* doc = host.Doc;
  // An empty Params leaves the picture bytes out of the snapshot.
  const QByteArray snapshot = Saved(*doc, false, QString());
  EXPECT_FALSE(snapshot.contains("STREAM:"));
  // A QPointer turns null when its object is deleted, so each stays set only if the load re-used
  // it.
  QList<QPointer<QObject>> before;
  for (TPagePreview* page : doc->Pages()) before << page;
  for (QObject* item : doc->Items()) before << item;
  auto* image = dynamic_cast<TPreviewImage*>(doc->Items()[0]);
  ASSERT_NE(image, nullptr);
  // Builds a preview cache that the in-place load must not throw away.
  image->GetPreview(0);
  ASSERT_TRUE(image->HasPreview(0));
  const QByteArray keptBytes = image->Stream().data();
  const QStringList described = DescribeDocument(*doc);

  // Changes after the snapshot: a move, a rotation, a new captioned picture.
  image->SetPrintLeft(image->PrintLeft() + 100);
  dynamic_cast<TPreviewItem*>(doc->Items()[2])->Rotate(1);
  // The new picture and its caption are not in the snapshot, so the load must delete both.
  QPointer<TPreviewItem> added = dynamic_cast<TPreviewItem*>(doc->AddFile(picture, afAttachText)->GetItem());
  ASSERT_TRUE(added);
  QPointer<TPreviewItem> addedCaption = added->AttachedPreviewItem();
  ASSERT_TRUE(addedCaption);
  host.Changes.clear();

  Load(*doc, snapshot, false);
  for (const QPointer<QObject>& p : before) EXPECT_TRUE(p) << "re-used";
  EXPECT_TRUE(added.isNull());
  EXPECT_TRUE(addedCaption.isNull());
  // before holds pages and items, and the page count is unchanged, so subtracting it leaves the
  // item count from before.
  EXPECT_EQ(doc->Items().Count(), before.size() - doc->PageCount());
  EXPECT_EQ(doc->Items()[0], image);
  EXPECT_EQ(image->StreamState(), ssIdle);  // later moves are changes again
  EXPECT_TRUE(image->HasPreview(0));
  EXPECT_EQ(image->Stream().data(), keptBytes);
  EXPECT_EQ(DescribeDocument(*doc), described);
  EXPECT_EQ(Saved(*doc, false, QString()), snapshot);
  ExpectConsistent(*doc);
}

// Without a form name, references are written by name alone; a caption
// naming its picture's page still finds it when read back.
TEST_F(DocumentFileTest, AnUnnamedFormsCaptionedDocumentReadsBackInPlaceAndFresh) {
  // With the form name cleared before building, references are written without a form prefix.
  host.Form->setObjectName(QString());
  BuildRichDocument();
  TPrintPreview* doc = host.Doc;
  auto* image = dynamic_cast<TPreviewImage*>(doc->Items()[0]);
  ASSERT_NE(image, nullptr);
  const QPointer<TPreviewItem> caption = image->AttachedPreviewItem();
  ASSERT_TRUE(caption);
  const QByteArray snapshot = Saved(*doc, false, QString());
  EXPECT_FALSE(snapshot.contains("frmPreview"));
  const QStringList described = DescribeDocument(*doc);

  // A move after the snapshot, which the in-place load must undo.
  image->SetPrintLeft(image->PrintLeft() + 100);
  Load(*doc, snapshot, false);
  EXPECT_TRUE(caption);
  EXPECT_EQ(image->AttachedPreviewItem(), caption.data());
  EXPECT_EQ(DescribeDocument(*doc), described);
  ExpectConsistent(*doc);

  // A fresh text load with picture bytes must give the same document as well.
  Load(*doc, Saved(*doc, true, kSaveImages), true);
  EXPECT_EQ(DescribeDocument(*doc), described);
  ExpectConsistent(*doc);
}

// A page whose cells are all taken reopens full: the next picture goes to
// a new page instead of over the first.
TEST_F(DocumentFileTest, AFullPageReopensFull) {
  TPrintPreview* doc = host.Doc;
  // One cell per page, placed by layout, so one picture fills a page.
  doc->SetLayout(TLayout::ThumbsText(1, 1), ltAutoByLayout);
  QImage bitmap(60, 40, QImage::Format_RGB888);
  bitmap.fill(Qt::blue);
  doc->AddBitmap(QStringLiteral("One"), bitmap, 0);
  ASSERT_EQ(doc->PageCount(), 1);
  // After one bitmap, the page has no free rectangle left.
  ASSERT_EQ(doc->Pages()[0]->Layout().FreeRects().Count(), 0);
  // The load must restore the empty free list instead of starting the page with a free cell again.
  Load(*doc, Saved(*doc, false), true);
  ASSERT_EQ(doc->PageCount(), 1);
  EXPECT_EQ(doc->Pages()[0]->Layout().FreeRects().Count(), 0);
  doc->AddBitmap(QStringLiteral("Two"), bitmap, 0);
  // The second bitmap therefore opens page 2, and page 1 keeps its single item.
  EXPECT_EQ(doc->PageCount(), 2);
  EXPECT_EQ(doc->Pages()[0]->Items().Count(), 1);
}

TEST_F(DocumentFileTest, AFileOpensWhereItsPicturePathsDoNotExist) {
  BuildRichDocument();
  const QString path = dir.filePath(QStringLiteral("away.tavora"));
  host.Doc->SaveToFile(path, false);
  // The source file is deleted after saving, so the load can only use the bytes kept in the
  // document.
  ASSERT_TRUE(QFile::remove(picture));
  THost other;
  other.Doc->LoadFromFile(path);
  auto* image = dynamic_cast<TPreviewImage*>(other.Doc->Items()[0]);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->FileName(), picture);
  EXPECT_EQ(image->GetBitmap(false).size(), QSize(120, 80));  // not the error picture
  EXPECT_EQ(image->GetBitmap(false).pixelColor(0, 0), QColor(0, 0, 90));
}

TEST_F(DocumentFileTest, SavingAPictureWithoutBytesReadsItsFile) {
  host.Doc->SetKeepBitmapsInMemory(bcNone);  // the item keeps no bytes
  picture = WritePicture(dir, QStringLiteral("p.png"), 30, 20);
  host.Doc->AddFile(picture, 0);
  auto* image = dynamic_cast<TPreviewImage*>(host.Doc->Items()[0]);
  // No kept bytes, so the save must read the file itself.
  EXPECT_EQ(image->Stream().size(), 0);
  const QByteArray bytes = Saved(*host.Doc, false);
  QFile file(picture);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray content = file.readAll();
  // The block is written as the STREAM line, the size line, the raw file content and STREAM_DONE,
  // with the size equal to the content length.
  EXPECT_TRUE(bytes.contains("STREAM:Filestream\r\nSTREAM_SIZE:" + QByteArray::number(content.size()) + "\r\n" +
                             content + "STREAM_DONE\r\n"));
  // Without the file and without bytes the save stops with the file error.
  image->Stream().buffer().clear();
  ASSERT_TRUE(QFile::remove(picture));
  EXPECT_TRUE(MessageOf<Exception>([&] { Saved(*host.Doc, false); }).startsWith(QStringLiteral("Cannot open file")));
  // After the failed save, the document and the item are both back to idle.
  EXPECT_EQ(host.Doc->StreamState(), ssIdle);
  EXPECT_EQ(image->StreamState(), ssIdle);
}

namespace {

// A device whose writes fail once Limit bytes were written.
class TFailingDevice : public QIODevice {
public:
  // Opens itself write-only in the constructor, so it is ready when handed to SaveToStream.
  explicit TFailingDevice(qint64 Limit) : FLimit(Limit) { open(QIODevice::WriteOnly); }
  bool isSequential() const override { return false; }

protected:
  qint64 readData(char*, qint64) override { return -1; }
  // A write that would pass the limit fails whole with -1 and counts nothing. With limit 0, the
  // first non-empty write fails.
  qint64 writeData(const char*, qint64 Len) override {
    if (FWritten + Len > FLimit) return -1;
    FWritten += Len;
    return Len;
  }

private:
  qint64 FLimit;
  qint64 FWritten = 0;
};

}  // namespace

TEST_F(DocumentFileTest, AFailedWriteStopsTheSaveAndResetsEveryState) {
  BuildRichDocument();
  const qint64 full = Saved(*host.Doc, false).size();
  // Limits: 0 fails the first write, a third of the size fails mid-way, and full - 20 fails near
  // the end.
  for (qint64 limit : {qint64(0), full / 3, full - 20}) {
    TFailingDevice device(limit);
    EXPECT_EQ(MessageOf<Exception>([&] { host.Doc->SaveToStream(device, false, kSaveImages); }),
              QStringLiteral("Stream write error"))
        << limit;
    EXPECT_EQ(host.Doc->StreamState(), ssIdle);
    // Every page and item must also be back to idle, not just the document.
    for (TPagePreview* page : host.Doc->Pages()) EXPECT_EQ(page->StreamState(), ssIdle);
    for (int i = 0; i < host.Doc->Items().Count(); ++i) EXPECT_EQ(host.Doc->Items().Item(i)->StreamState(), ssIdle);
  }
}

// A save that fails half-way leaves the previous file as it was and no
// temporary file behind.
TEST_F(DocumentFileTest, AFailedSaveLeavesThePreviousFileByteForByte) {
  BuildRichDocument();
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("work.tavora"));
  // The first save is the reference file the failed saves must not touch.
  host.Doc->SaveToFile(path, false);
  QFile original(path);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  const QByteArray before = original.readAll();
  original.close();
  // Adding text makes the next save larger, so it runs into the limit.
  host.Doc->AddText(QStringLiteral("more text"));

  // The disk refuses to take more than a few kilobytes.
  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // SIGXFSZ is ignored, so going past the file-size limit makes the write fail with an error
  // instead of ending the process.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // The limit is half the previous file's size, well below what the new save needs.
  small.rlim_cur = static_cast<rlim_t>(before.size() / 2);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const QString message = MessageOf<Exception>([&] { host.Doc->SaveToFile(path, false); });
  // The limit and the signal handler are restored before any expectation, so later writes in this
  // test are not limited.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_NE(message, QStringLiteral("<no exception>"));
  // A failed save must not clear the modified flag.
  EXPECT_TRUE(host.Doc->IsModifiedSinceSave());

  // A picture that cannot be read stops the save as well.
  auto* image = dynamic_cast<TPreviewImage*>(host.Doc->Items()[0]);
  // With the kept bytes cleared and the file removed, the picture cannot be read at all.
  image->Stream().buffer().clear();
  ASSERT_TRUE(QFile::remove(picture));
  EXPECT_TRUE(MessageOf<Exception>([&] { host.Doc->SaveToFile(path, false); }).startsWith(QStringLiteral("Cannot open file")));

  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  EXPECT_EQ(original.readAll(), before);
  // Hidden is included so a temporary file with a leading dot would also be listed.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("work.tavora")});
}

// A small document whose last bytes the disk refuses: the save fails and
// the previous file stays as it was (written in one go, the failure would
// only show when the file is closed).
TEST_F(DocumentFileTest, ASmallSaveRefusedAtItsLastBytesKeepsThePreviousFile) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("note.tavora"));
  host.Doc->AddText(QStringLiteral("Dear Anna"));
  host.Doc->SaveToFile(path, false);
  QFile original(path);
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  const QByteArray before = original.readAll();
  original.close();
  host.Doc->AddText(QStringLiteral("and Tom"));
  // Size of the new save, measured in memory first.
  const qint64 wanted = Saved(*host.Doc, false).size();
  ASSERT_GT(wanted, before.size());
  ASSERT_LT(wanted, 16 * 1024);  // less than one buffer's worth

  struct rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // The limit is one byte short of the new file, so only its last byte is refused.
  small.rlim_cur = static_cast<rlim_t>(wanted - 1);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const QString message = MessageOf<Exception>([&] { host.Doc->SaveToFile(path, false); });
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_NE(message, QStringLiteral("<no exception>"));
  ASSERT_TRUE(original.open(QIODevice::ReadOnly));
  EXPECT_EQ(original.readAll(), before);
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("note.tavora")});
}

TEST_F(DocumentFileTest, AFileThatCannotBeCreatedOrOpenedGivesTheFileError) {
  // The directories on the path do not exist, so the file cannot be created.
  EXPECT_TRUE(MessageOf<Exception>([&] { host.Doc->SaveToFile(dir.filePath(QStringLiteral("no/such/dir/a.tavora")), false); })
                  .startsWith(QStringLiteral("Cannot create file")));
  EXPECT_TRUE(MessageOf<Exception>([&] { host.Doc->LoadFromFile(dir.filePath(QStringLiteral("missing.tavora"))); })
                  .startsWith(QStringLiteral("Cannot open file")));
  EXPECT_GT(host.Doc->PageCount(), 0);  // nothing was discarded
}

TEST_F(DocumentFileTest, ADocumentWithoutOwnerCannotLoad) {
  // The document is built with a null owner.
  TPrintPreview orphan(nullptr);
  QByteArray nothing;
  QBuffer in(&nothing);
  in.open(QIODevice::ReadOnly);
  EXPECT_EQ(MessageOf<Exception>([&] { orphan.LoadFromStream(in, true); }), QStringLiteral("Must have an owner to load stuff)"));
  // The update lock must be back to 0 after the failure.
  EXPECT_EQ(orphan.UpdateLock(), 0);
}

// Files from other machines, other versions and broken disks: each ends in
// a clear error, and the document stays consistent and usable.
TEST_F(DocumentFileTest, BadFilesEndInAClearErrorAndLeaveAConsistentDocument) {
  BuildRichDocument();
  const QByteArray binary = Saved(*host.Doc, false);
  const auto cases = BadFiles();
  for (const auto& c : cases) {
    // Every bad file is tried both as a fresh load and as an in-place load.
    for (bool fresh : {true, false}) {
      THost other;
      other.Doc->Loaded();
      // A good document is loaded first, so the in-place load has pages and items it could re-use.
      Load(*other.Doc, binary, true);
      const QString message = MessageOf<Exception>([&] { Load(*other.Doc, c.bytes, fresh); });
      EXPECT_NE(message, QStringLiteral("<no exception>")) << c.what;
      // Cases with an empty message accept any error.
      EXPECT_TRUE(message.startsWith(QLatin1String(c.message))) << c.what << ": " << message.toStdString();
      EXPECT_EQ(other.Doc->StreamState(), ssIdle) << c.what;
      EXPECT_EQ(other.Doc->UpdateLock(), 0) << c.what;
      ExpectConsistent(*other.Doc);
      // The document still saves and opens.
      Load(*other.Doc, Saved(*other.Doc, false), true);
      Load(*other.Doc, binary, true);
      EXPECT_EQ(Saved(*other.Doc, false), binary) << c.what;
    }
  }
}

// Opening a broken file over a document leaves that document exactly as it
// was: its pages, items, pictures, selection, display and changed state,
// and nothing is reported as a change.
TEST_F(DocumentFileTest, AFileThatFailsToOpenLeavesTheOpenDocumentAsItWas) {
  BuildRichDocument();
  auto cases = BadFiles();
  // Non-document bytes, blank lines and an empty file are added to the edited files.
  cases.push_back({"not a document at all", QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(300, 'x'), ""});
  cases.push_back({"empty lines", QByteArray("\r\n\r\n"), ""});
  cases.push_back({"empty file", QByteArray(), "The file ends too soon."});
  {
    // Cut right after a whole record: every record reads, the document's own is missing.
    const QByteArray whole = Saved(*host.Doc, false);
    const QByteArray done = "KR Comp Done\r\n";
    // indexOf finds the first Done line, so the file ends right after the first record.
    cases.push_back({"cut between records", whole.left(whole.indexOf(done) + done.size()), "The file ends too soon."});
  }
  const QString path = dir.filePath(QStringLiteral("broken.tavora"));

  THost open;
  open.Doc->Loaded();
  const QString kept = WritePicture(dir, QStringLiteral("kept.png"), 50, 70);
  open.Doc->AddFile(kept, afAttachText);
  open.Doc->AddText(QStringLiteral("Keep me"));
  open.Doc->AddPage()->SetLayoutType(ltManual);
  open.Doc->SetMarginLeft(120);
  // Selects item 2, the text "Keep me"; selection is part of what must survive.
  open.Doc->SelectItem(open.Doc->Items()[2], true);
  open.Doc->SaveToFile(dir.filePath(QStringLiteral("kept.tavora")), false);
  // A change after the last save, so the document is modified when each bad file is opened.
  open.Doc->AddText(QStringLiteral("Not saved yet"));
  ASSERT_TRUE(open.Doc->IsModifiedSinceSave());
  const QByteArray before = Saved(*open.Doc, true);
  const QStringList described = DescribeDocument(*open.Doc);
  // The change counter and the number of reported changes must be unchanged after every case.
  const int changeCount = open.Doc->ChangeCount();
  const qsizetype changes = open.Changes.size();
  QList<QPointer<QObject>> items;
  for (QObject* item : open.Doc->Items()) items << item;
  QString loadedName;
  open.Doc->OnFileLoaded = [&](QObject*, const QString& Name) { loadedName = Name; };

  for (const auto& c : cases) {
    QFile file(path);
    // Each case overwrites the same path.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.bytes);
    file.close();
    const QString message = MessageOf<Exception>([&] { open.Doc->LoadFromFile(path); });
    // The error names the file and says it could not be opened as a document.
    EXPECT_TRUE(message.contains(path) && message.contains(QStringLiteral("damaged or is not a Tavora document")))
        << c.what << ": " << message.toStdString();
    // The inner error follows an opening parenthesis; an empty expected message only checks that
    // the parenthesis is there.
    EXPECT_TRUE(message.contains(QStringLiteral("(") + QLatin1String(c.message))) << c.what << ": " << message.toStdString();
    // Compared with free cells sorted, since the same free space may come back in another order.
    EXPECT_EQ(FreeSpaceAsSet(Saved(*open.Doc, true)), FreeSpaceAsSet(before)) << c.what;
    EXPECT_EQ(DescribeDocument(*open.Doc), described) << c.what;
    EXPECT_EQ(open.Doc->ChangeCount(), changeCount) << c.what;
    EXPECT_TRUE(open.Doc->IsModifiedSinceSave()) << c.what;
    EXPECT_EQ(open.Changes.size(), changes) << c.what;
    EXPECT_TRUE(loadedName.isEmpty()) << c.what;
    EXPECT_EQ(open.Doc->StreamState(), ssIdle) << c.what;
    EXPECT_EQ(open.Doc->UpdateLock(), 0) << c.what;
    ExpectConsistent(*open.Doc);
    // The very same items, shown, and nothing of the broken file beside them.
    ASSERT_EQ(open.Doc->Items().Count(), items.size()) << c.what;
    for (int i = 0; i < items.size(); ++i) {
      EXPECT_EQ(open.Doc->Items()[i], items[i].data()) << c.what;
      // Items are widgets, and each must still be shown.
      EXPECT_FALSE(static_cast<QWidget*>(open.Doc->Items()[i])->isHidden()) << c.what;
    }
    int strays = 0;
    for (QObject* child : open.Doc->children())
      if (qobject_cast<TPreviewItem*>(child) && !open.Doc->Items().Contains(child)) ++strays;
    EXPECT_EQ(strays, 0) << c.what;
  }
  // The picture still shows, and saving writes the document that was open.
  auto* image = dynamic_cast<TPreviewImage*>(open.Doc->Items()[0]);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetBitmap(false).size(), QSize(50, 70));
  const QString again = dir.filePath(QStringLiteral("again.tavora"));
  open.Doc->SaveToFile(again, false);
  THost reader;
  reader.Doc->LoadFromFile(again);
  // Saving and reading into a new host must give the document as it was before any bad file.
  EXPECT_EQ(QString::fromUtf8(FreeSpaceAsSet(Saved(*reader.Doc, true))).toStdString(),
            QString::fromUtf8(FreeSpaceAsSet(before)).toStdString());
}

// A good file opened over a document replaces it whole.
TEST_F(DocumentFileTest, AGoodFileOpenedOverADocumentReplacesIt) {
  BuildRichDocument();
  const QString path = dir.filePath(QStringLiteral("rich.tavora"));
  host.Doc->SaveToFile(path, false);
  THost open;
  open.Doc->Loaded();
  open.Doc->AddFile(WritePicture(dir, QStringLiteral("old.png"), 30, 30), afAttachText);
  open.Doc->AddText(QStringLiteral("Old"));
  // A good file loaded over a document that already has a picture and text.
  open.Doc->LoadFromFile(path);
  EXPECT_EQ(Saved(*open.Doc, false), Saved(*host.Doc, false));
  EXPECT_FALSE(open.Doc->IsModifiedSinceSave());
  // The last reported change is the load.
  EXPECT_EQ(open.Changes.last(), QStringLiteral("Loaded"));
  // The old pages and items are gone.
  int strays = 0;
  // Any page or item child that is missing from the document's lists would be an old object left
  // behind.
  for (QObject* child : open.Doc->children())
    if ((qobject_cast<TPreviewItem*>(child) && !open.Doc->Items().Contains(child)) ||
        (qobject_cast<TPagePreview*>(child) && !open.Doc->Pages().Contains(static_cast<TPagePreview*>(child))))
      ++strays;
  EXPECT_EQ(strays, 0);
  ExpectConsistent(*open.Doc);
}

TEST_F(DocumentFileTest, OutOfRangePageValuesFromAFileStayWithinBounds) {
  BuildRichDocument();
  QByteArray text = Saved(*host.Doc, true);
  // Both lines must be there, or the replacements below would change nothing and the test would
  // pass anyway.
  ASSERT_TRUE(text.contains("  SheetsHorizontal = 2\r\n") && text.contains("  ParentMargin = 4\r\n"));
  // The largest 32-bit int for both values.
  text.replace("  SheetsHorizontal = 2\r\n", "  SheetsHorizontal = 2147483647\r\n");
  text.replace("  ParentMargin = 4\r\n", "  ParentMargin = 2147483647\r\n");
  THost other;
  Load(*other.Doc, text, true);
  for (TPagePreview* page : other.Doc->Pages()) {
    // Values read from a file are kept within these bounds.
    EXPECT_LE(page->SheetsHorizontal(), 100);
    EXPECT_LE(page->ParentMargin(), 10000);
  }
  ExpectConsistent(*other.Doc);
}

// A caption may be named through the form before it joins its picture.
TEST_F(DocumentFileTest, ACaptionNamedThroughTheFormIsAttachedToItsPicture) {
  BuildRichDocument();
  const QByteArray imageName = host.Doc->Items()[0]->objectName().toLatin1();
  const QByteArray captionName = host.Doc->Items()[1]->objectName().toLatin1();
  QByteArray text = Saved(*host.Doc, true);
  // The caption reference is written relative to its picture, as image.caption.
  ASSERT_TRUE(text.contains("AttachedPreviewItem = " + imageName + "." + captionName + "\r\n"));
  // Rewritten to name the caption through the form instead.
  text.replace("AttachedPreviewItem = " + imageName + "." + captionName + "\r\n",
               "AttachedPreviewItem = frmPreview." + captionName + "\r\n");
  THost other;
  Load(*other.Doc, text, true);
  auto* image = other.Doc->Items().Item(0);
  ASSERT_NE(image->AttachedPreviewItem(), nullptr);
  EXPECT_EQ(image->AttachedPreviewItem()->Owner(), image);
  // Saving again writes the reference in the picture-relative form, so both files are the same.
  EXPECT_EQ(Saved(*other.Doc, true), Saved(*host.Doc, true));
}
