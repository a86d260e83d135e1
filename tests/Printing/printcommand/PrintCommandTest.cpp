// "tavora --print": the real program run as a process without a display,
// printing to the PDF-file printer; what it wrote measured with poppler's
// tools. A poster printed this way must come out as the editor prints it.

#include "Printing/app/PrintCommandU.h"
#include "Printing/document/PreviewItemsU.h"
#include "platform/QtPrinter.h"
#include "platform/images/Images.h"

#include "PaperMeasure.h"
#include "PrintingEditor.h"
#include "TestSupport.h"

#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace PaperMeasure;

namespace {

// Code stays -1 when the program timed out or did not exit normally. Out and Err stay empty when
// it timed out.
struct TRun {
  int Code = -1;
  QString Out;
  QString Err;
};

// The program with the arguments, with no display and no platform chosen,
// and a settings folder of its own.
TRun RunProgram(const QStringList& Args, const QString& Home) {
  // With DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM removed, the child has no display to open,
  // so the print command must run headless. TAVORA_HOME and the XDG cache both point into the
  // test's own folder, so the user's settings and cache are neither read nor written.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
  env.insert(QStringLiteral("TAVORA_HOME"), Home);
  env.insert(QStringLiteral("XDG_CACHE_HOME"), Home + QStringLiteral("/cache"));
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(TAVORA_EXE), Args);
  TRun run;
  // The wait is at most 240000 ms (four minutes). On timeout the child is killed and reaped, and
  // the run comes back with Code -1, so every check on Code fails instead of the test hanging.
  if (!p.waitForFinished(240000)) {
    p.kill();
    p.waitForFinished();
    return run;
  }
  // A crash gives -1 instead of whatever exit code the crashed process left.
  run.Code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  run.Out = QString::fromLocal8Bit(p.readAllStandardOutput());
  run.Err = QString::fromLocal8Bit(p.readAllStandardError());
  return run;
}

// A small photo-like JPEG: a colour that differs from picture to picture.
QString Jpeg(const QTemporaryDir& Dir, const QString& Name, int W, int H, int Seed) {
  // The hue comes from Seed * 37 mod 360: seed 3 gives 111 and seed 10 gives 10. The top-left
  // quarter is always black, so each picture has dark ink in it.
  QImage image(W, H, QImage::Format_RGB888);
  image.fill(QColor::fromHsv((Seed * 37) % 360, 200, 200));
  QPainter p(&image);
  p.fillRect(0, 0, W / 2, H / 2, Qt::black);
  p.end();
  const QString file = Dir.filePath(Name);
  Images::WriteFile(image, file);
  return file;
}

// Tests that measure a printed PDF skip unless both tools are found on the PATH.
bool HavePoppler() {
  return !QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty() &&
         !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty();
}

// The pages of a PDF rendered at 20 dpi.
QList<QImage> RenderPdf(const QString& Pdf, const QString& Prefix) {
  // pdftoppm writes one PNG per page, named Prefix-N.png. The pages are gathered by that pattern,
  // sorted by name. A failed run gives an empty list, which the callers' size checks catch.
  QString log;
  if (!RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("20"), QStringLiteral("-png"), Pdf, Prefix}, &log))
    return {};
  QList<QImage> pages;
  const QFileInfo prefix(Prefix);
  QStringList names = prefix.dir().entryList({prefix.fileName() + QStringLiteral("-*.png")}, QDir::Files, QDir::Name);
  // Converting to RGB888 gives the three bytes per pixel that LargestDifference reads.
  for (const QString& n : names) pages << QImage(prefix.dir().filePath(n)).convertToFormat(QImage::Format_RGB888);
  return pages;
}

// Returns the largest difference of any one byte, from 0 to 255, so both images must be RGB888.
// Differing sizes give 256, which is above every real difference and so fails any bound a caller
// checks. Only width * 3 bytes of each row are read, so padding at the end of a scan line is never
// compared.
int LargestDifference(const QImage& A, const QImage& B) {
  if (A.size() != B.size()) return 256;
  int worst = 0;
  for (int y = 0; y < A.height(); ++y) {
    const uchar* a = A.constScanLine(y);
    const uchar* b = B.constScanLine(y);
    for (int x = 0; x < A.width() * 3; ++x) worst = std::max(worst, std::abs(int(a[x]) - int(b[x])));
  }
  return worst;
}

// A pixel counts as ink when its grey is below 200. The black corner of a Jpeg picture counts;
// white paper does not.
int InkedPixels(const QImage& Page) {
  int n = 0;
  for (int y = 0; y < Page.height(); ++y)
    for (int x = 0; x < Page.width(); ++x)
      if (qGray(Page.pixel(x, y)) < 200) ++n;
  return n;
}

}  // namespace

// The pictures given as files, as a list and as a folder, placed as asked.
TEST(PrintCommand, PlacesThePicturesAsAskedOnTheRightNumberOfPages) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler's tools are missing";
  struct TCase {
    const char* What;
    QStringList Placement;
    int Pictures;
    int Pages;
  };
  // Expected pages: 30 pictures at 4 x 6 = 24 a sheet need 2, 5 at 2 x 2 need 2, 5 at 4 up need 2,
  // and 3 full pages need 3. The missing gone.jpg adds no page. The second case uses the
  // "--thumbs=2x2" form.
  const TCase cases[] = {
      {"a contact sheet of 30 as 4 x 6", {QStringLiteral("--thumbs"), QStringLiteral("4x6"), QStringLiteral("--captions")}, 30, 2},
      {"a contact sheet of 5 as 2 x 2", {QStringLiteral("--thumbs=2x2")}, 5, 2},
      {"4 up", {QStringLiteral("--layout"), QStringLiteral("4 up")}, 5, 2},
      {"full page", {QStringLiteral("--layout"), QStringLiteral("full page")}, 3, 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    QTemporaryDir dir, home;
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    QStringList args{QStringLiteral("--print")};
    // A printer named "pdf:" followed by a path prints to that PDF file.
    args << c.Placement << QStringLiteral("--printer") << QStringLiteral("pdf:") + dir.filePath(QStringLiteral("out.pdf"));
    // A third of the pictures in a list (with a comment and a name of no
    // file), a third in a folder, the rest named.
    QFile list(dir.filePath(QStringLiteral("pictures.lst")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("# pictures\n");
    for (int i = 0; i < c.Pictures; ++i) {
      const QString name = QStringLiteral("p%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
      // With 5 pictures, 0 and 3 go in the list with a trailing comment, 1 and 4 in the folder,
      // and 2 is named. Each group has its own shape (64x48, 48x64, 64x40).
      if (i % 3 == 0) {
        list.write((Jpeg(dir, name, 64, 48, i) + QStringLiteral("  # one\n")).toLocal8Bit());
      } else if (i % 3 == 1) {
        Jpeg(dir, QStringLiteral("folder/") + name, 48, 64, i);
      } else {
        args << Jpeg(dir, name, 64, 40, i);
      }
    }
    // gone.jpg is listed but never written. The program must still exit 0, yet name it on stderr.
    list.write((dir.filePath(QStringLiteral("gone.jpg")) + QLatin1Char('\n')).toLocal8Bit());
    list.close();
    // The list and the folder come after the named pictures.
    args << list.fileName() << dir.filePath(QStringLiteral("folder"));

    const TRun run = RunProgram(args, home.path());
    ASSERT_EQ(run.Code, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("gone.jpg"))) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Printed to"))) << run.Err.toStdString();
    // The page count is the number of page sizes PdfPageSizes reads from the output.
    EXPECT_EQ(PdfPageSizes(dir.filePath(QStringLiteral("out.pdf"))).size(), c.Pages);
    // The user's list is read, not used up.
    EXPECT_TRUE(QFile::exists(list.fileName()));
  }
}

// The window's print of a page over 2 x 2 sheets, and the command's print
// of the same document saved: the same four sheets.
TEST(PrintCommand, APosterPrintsAsTheEditorPrintsIt) {
  if (!HavePoppler()) GTEST_SKIP() << "poppler's tools are missing";
  QTemporaryDir dir, home;
  // The TQtPrinter becomes the current printer and the previous one is kept. The scope guard puts
  // it back even when an ASSERT returns early. qt stays usable because the printer it points to is
  // owned by whoever SetPrinter hands it to, until it is replaced.
  auto owned = std::make_unique<TQtPrinter>();
  TQtPrinter* qt = owned.get();
  std::unique_ptr<TPrinter> previous = SetPrinter(std::move(owned));
  const auto restore = qScopeGuard([&] { SetPrinter(std::move(previous)); });
  // The window prints to the PDF-file printer, chosen by its index in Printers(), with its output
  // in window.pdf.
  qt->SetPrinterIndex(static_cast<int>(qt->Printers().indexOf(TQtPrinter::PdfPrinterName())));
  qt->SetPdfFileName(dir.filePath(QStringLiteral("window.pdf")));

  const QString document = dir.filePath(QStringLiteral("poster.tavora"));
  {
    // The editor lives in this block only, so it is gone before the command runs on the saved
    // file.
    TPrintingEditor editor;
    TPrintPreview& doc = editor.Doc();
    // A manual layout with one picture on one page, spread over 2 x 2 sheets and fitted. This is
    // then both saved and printed from the window.
    doc.SetLayout(QString(), ltManual);
    editor.Frame().AddFiles({Jpeg(dir, QStringLiteral("poster.jpg"), 600, 400, 3)}, 0);
    ASSERT_EQ(doc.PageCount(), 1);
    doc.Pages()[0]->SetSheetsHorizontal(2);
    doc.Pages()[0]->SetSheetsVertical(2);
    doc.FitItems(0, true, true);
    doc.SaveToFile(document, false);
    // Print returns the files it wrote. value(0) gives an empty string when nothing was written,
    // so that case fails the check too.
    ASSERT_EQ(editor.Print().value(0), dir.filePath(QStringLiteral("window.pdf")));
  }

  const QString pdf = dir.filePath(QStringLiteral("command.pdf"));
  // Only the saved document is passed, with no placement options, since a document prints as it
  // was saved.
  const TRun run = RunProgram({QStringLiteral("--print"), QStringLiteral("--printer"), QStringLiteral("pdf:") + pdf, document},
                              home.path());
  ASSERT_EQ(run.Code, 0) << run.Err.toStdString();

  const QList<QImage> window = RenderPdf(dir.filePath(QStringLiteral("window.pdf")), dir.filePath(QStringLiteral("w")));
  const QList<QImage> command = RenderPdf(pdf, dir.filePath(QStringLiteral("c")));
  ASSERT_EQ(window.size(), 4);
  ASSERT_EQ(command.size(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i + 1);
    // Each command sheet must be over a quarter inked, so two blank sheets cannot pass as equal. A
    // per-byte difference of up to 2 allows small rendering noise.
    EXPECT_GT(InkedPixels(command[i]), command[i].width() * command[i].height() / 4);
    EXPECT_LE(LargestDifference(window[i], command[i]), 2);
  }
}

// A document that is never shown reads its JPEG pictures only for their
// shape when they are added, and places them exactly as a shown one does.
TEST(PrintCommand, PicturesNeverShownArePlacedAsShownOnes) {
  QTemporaryDir dir;
  // Read reduced for the screen (to sides that do not divide evenly), and
  // one stored lying on its side with an orientation that stands it up.
  QStringList files{Jpeg(dir, QStringLiteral("wide.jpg"), 1001, 333, 1), Jpeg(dir, QStringLiteral("tall.jpg"), 333, 1001, 2),
                    Jpeg(dir, QStringLiteral("odd.jpg"), 2049, 1537, 3)};
  {
    // The picture is stored as 1201x401, with an orientation that rotates it 90 degrees, so it
    // stands as 401x1201.
    QImageWriter turned(dir.filePath(QStringLiteral("turned.jpg")), "jpeg");
    turned.setTransformation(QImageIOHandler::TransformationRotate90);
    QImage lying(1201, 401, QImage::Format_RGB888);
    lying.fill(Qt::darkGreen);
    ASSERT_TRUE(turned.write(lying));
    files << turned.fileName();
  }
  // Builds a document with screen previews on or off and lists each image's place, size and ratio.
  // The ratio is given to 9 significant digits, so a shape read from a reduced picture that rounds
  // differently would show up.
  auto placed = [&](bool Shown) {
    TPrintingEditor editor;
    // Not on the screen: nothing paints the pictures.
    editor.Frame().hide();
    TPrintPreview& doc = editor.Doc();
    doc.SetScreenPreviews(Shown);
    doc.SetLayout(QString(), ltAutoBySize);
    editor.Frame().AddFiles(files, 0);
    // Where each lies and the shape it was read with.
    QStringList places;
    for (int i = 0; i < doc.Items().Count(); ++i) {
      auto* image = qobject_cast<TPreviewImage*>(doc.Items().Item(i));
      if (!image) continue;
      places << QStringLiteral("%1,%2 %3x%4 %5")
                    .arg(image->PrintLeft())
                    .arg(image->PrintTop())
                    .arg(image->PrintWidth())
                    .arg(image->PrintHeight())
                    .arg(double(image->ContentRatio()), 0, 'g', 9);
      // A never-shown picture must have neither a preview nor a bitmap, since it is read only for
      // its shape.
      if (!Shown) {
        EXPECT_FALSE(image->HasPreview(0));
        EXPECT_FALSE(image->HasBitmap());
      }
    }
    return places;
  };
  const QStringList shown = placed(true);
  ASSERT_EQ(shown.size(), 4);
  // Equal lists mean the pictures are placed the same whether shown or not.
  EXPECT_EQ(placed(false), shown);
}

// Every wrong command ends with a non-zero status and says what is wrong.
TEST(PrintCommand, EveryErrorEndsNonZeroWithItsMessage) {
  QTemporaryDir dir, home;
  const QString picture = Jpeg(dir, QStringLiteral("a.jpg"), 40, 30, 1);
  const QString pdf = QStringLiteral("pdf:") + dir.filePath(QStringLiteral("out.pdf"));
  const QString document = dir.filePath(QStringLiteral("doc.tavora"));
  // The document file is created empty and closed at once. It only tests being combined with a
  // picture or with a placement option.
  QFile(document).open(QIODevice::WriteOnly);
  QDir(dir.path()).mkdir(QStringLiteral("empty"));
  struct TCase {
    QStringList Args;
    int Code;
    const char* Message;
  };
  // Code 1 is for what fails while running: a missing file, an unknown printer, layout or size, a
  // missing folder, or nothing to print. Code 2 is for a command line that is wrong in itself.
  const TCase cases[] = {
      {{QStringLiteral("--print"), QStringLiteral("--printer"), pdf, dir.filePath(QStringLiteral("missing.jpg"))}, 1, "No such file or folder"},
      {{QStringLiteral("--print"), QStringLiteral("--printer"), QStringLiteral("no-such-queue"), picture}, 1, "Unknown printer \"no-such-queue\""},
      {{QStringLiteral("--print"), QStringLiteral("--printer"), pdf, QStringLiteral("--layout"), QStringLiteral("No such layout"), picture},
       1, "Unknown layout \"No such layout\""},
      {{QStringLiteral("--print"), QStringLiteral("--printer"), pdf, QStringLiteral("--size"), QStringLiteral("1 x 1 furlong"), picture},
       1, "Unknown size \"1 x 1 furlong\""},
      {{QStringLiteral("--print"), QStringLiteral("--printer"), QStringLiteral("pdf:") + dir.filePath(QStringLiteral("no/such/out.pdf")), picture},
       1, "No folder"},
      {{QStringLiteral("--print"), QStringLiteral("--printer"), pdf, dir.filePath(QStringLiteral("empty"))}, 1, "Nothing to print"},
      {{QStringLiteral("--print"), QStringLiteral("--thumbs"), QStringLiteral("0x6"), picture}, 2, "--thumbs wants ACROSSxDOWN"},
      {{QStringLiteral("--print"), QStringLiteral("--thumbs"), QStringLiteral("four"), picture}, 2, "--thumbs wants ACROSSxDOWN"},
      {{QStringLiteral("--print"), QStringLiteral("--thumbs"), QStringLiteral("4x6"), QStringLiteral("--size"), QStringLiteral("x"), picture},
       2, "Give only one of"},
      {{QStringLiteral("--print"), QStringLiteral("--copies"), QStringLiteral("0"), picture}, 2, "--copies wants"},
      {{QStringLiteral("--print"), QStringLiteral("--printer")}, 2, "--printer wants a value"},
      {{QStringLiteral("--print"), QStringLiteral("--colour"), picture}, 2, "Unknown option \"--colour\""},
      {{QStringLiteral("--print")}, 2, "No files to print"},
      {{QStringLiteral("--print"), document, picture}, 2, "prints on its own"},
      {{QStringLiteral("--print"), QStringLiteral("--thumbs"), QStringLiteral("2x2"), document}, 2, "prints as it was saved"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Args.join(QLatin1Char(' ')).toStdString());
    const TRun run = RunProgram(c.Args, home.path());
    EXPECT_EQ(run.Code, c.Code) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.Message))) << run.Err.toStdString();
  }
  // Every case fails before printing, so out.pdf is never written, even by the cases whose printer
  // path is valid.
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out.pdf"))));
}

// Both forms of --help exit 0 and print the usage on stdout.
TEST(PrintCommand, HelpTellsTheCommand) {
  QTemporaryDir home;
  for (const QStringList& args : {QStringList{QStringLiteral("--print"), QStringLiteral("--help")}, QStringList{QStringLiteral("--help")}}) {
    const TRun run = RunProgram(args, home.path());
    EXPECT_EQ(run.Code, 0);
    EXPECT_TRUE(run.Out.contains(QStringLiteral("tavora --print [OPTION]... FILE..."))) << run.Out.toStdString();
  }
}

// The arguments as read, without running anything.
TEST(PrintCommand, ReadsItsArguments) {
  // This covers the "--printer=office" form and an upper-case X in 5X7. It also covers "--", after
  // which "--odd name.jpg" is a file and not an option.
  const TPrintCommand c = ParsePrintCommand({QStringLiteral("--print"), QStringLiteral("--printer=office"), QStringLiteral("--copies"),
                                             QStringLiteral("3"), QStringLiteral("--thumbs"), QStringLiteral("5X7"),
                                             QStringLiteral("--captions"), QStringLiteral("a.jpg"), QStringLiteral("--"),
                                             QStringLiteral("--odd name.jpg")});
  EXPECT_EQ(c.Printer, QStringLiteral("office"));
  EXPECT_EQ(c.Copies, 3);
  EXPECT_EQ(c.Placement, TPrintCommand::pcThumbs);
  EXPECT_EQ(c.Across, 5);
  EXPECT_EQ(c.Down, 7);
  EXPECT_TRUE(c.Captions);
  EXPECT_EQ(c.Files, (QStringList{QStringLiteral("a.jpg"), QStringLiteral("--odd name.jpg")}));
  // A --print that comes after "--" is a file name, so this is not a print command.
  EXPECT_FALSE(IsPrintCommand({QStringLiteral("a.jpg"), QStringLiteral("--"), QStringLiteral("--print")}));
}
