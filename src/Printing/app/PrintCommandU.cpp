/*
 * Runs a print from the command line without showing a window. RunPrintCommand parses the
 * arguments into a TPrintCommand, checks that every file exists, selects the offscreen platform
 * and calls Print. Print builds the editor and chooses the printer and copies. It then either
 * opens one saved document or places the pictures and adds them. Every page is printed while
 * TReadAhead reads the next picture on a second thread, and any dialog boxes or unreadable
 * pictures are then reported. Exit status 2 means the command was wrong, 1 means printing failed
 * and 0 means the print succeeded or help was shown.
 */
#include "Printing/app/PrintCommandU.h"

#include "Printing/app/MainU.h"
#include "Printing/app/Preview.h"
#include "Printing/app/SplashU.h"
#include "Printing/app/modSharedU.h"
#include "Printing/document/PreviewItemsU.h"
#include "Printing/document/PrintPreviewU.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/KeptBytes.h"
#include "platform/Printer.h"
#include "platform/QtPrinter.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>

#include <cstdio>
#include <exception>
#include <future>
#include <optional>
#include <vector>

#include <malloc.h>

namespace {

// A printer name starting with this prefix names a PDF file to write instead of a printer queue.
const QString kPdfPrefix = QStringLiteral("pdf:");

// Flushed after each line so every message appears while printing is still running.
void Say(const QString& Text) {
  std::fprintf(stderr, "%s\n", qPrintable(Text));
  std::fflush(stderr);
}

// --- Arguments ---------------------------------------------------------------------------------

// "4x6" (or "4X6"): both numbers from 1 to 20.
void ReadGrid(const QString& Text, int& Across, int& Down) {
  // Up to three digits are allowed, so "100x2" matches the pattern but still fails the range check
  // below. "4x6" gives Across 4 and Down 6.
  static const QRegularExpression grid(QStringLiteral("^(\\d{1,3})[xX](\\d{1,3})$"));
  const QRegularExpressionMatch m = grid.match(Text);
  if (m.hasMatch()) {
    Across = m.captured(1).toInt();
    Down = m.captured(2).toInt();
    // Grids such as "0x5" or "21x3" fall through to the same error as text that does not match.
    if (Across >= 1 && Across <= 20 && Down >= 1 && Down <= 20) return;
  }
  throw Exception(QStringLiteral("--thumbs wants ACROSSxDOWN, each from 1 to 20 (such as 4x6), not \"%1\".").arg(Text));
}

// "3" gives 3. "0", "1000" and "abc" throw, and ParsePrintCommand passes the error on, so the exit
// status is 2.
int ReadCopies(const QString& Text) {
  bool ok = false;
  const int n = Text.toInt(&ok);
  if (!ok || n < 1 || n > 999) throw Exception(QStringLiteral("--copies wants a number from 1 to 999, not \"%1\".").arg(Text));
  return n;
}

// --- Progress ------------------------------------------------------------------------------------

// The document's status reports as lines on standard error: a line when the
// text changes, and one for every further quarter of the way.
class TProgressLines {
public:
  // Example: "Adding files" at 0.3 is quarter 1 and prints "Adding files 25%". At 0.45 it is still
  // quarter 1 and prints nothing. At 0.5 it prints "… 50%". Progress above 1 is clamped to 100%.
  void Report(const QString& Text, float Progress) {
    if (Text.isEmpty()) return;
    const int quarter = Progress > 0 ? static_cast<int>(std::min(Progress, 1.0f) * 4) : 0;
    // A new text is always printed, even at quarter 0, where it appears without a percentage.
    // Repeats of the same text are printed only when they reach a higher quarter.
    if (Text == FText && quarter <= FQuarter) return;
    FText = Text;
    FQuarter = quarter;
    Say(quarter > 0 ? QStringLiteral("%1 %2%").arg(Text).arg(quarter * 25) : Text);
  }

private:
  QString FText;
  int FQuarter = 0;
};

// --- Reading ahead -----------------------------------------------------------------------------

// While one picture prints, the next is read on a second thread: the
// pictures of a print run in the order they print (a picture of a page over
// several sheets once for every sheet), each read by the document's own
// loader from its kept bytes at the size the picture before it was asked
// for. A read ahead is used only when the print asks for that picture at
// that size; anything else is read as it comes.
class TReadAhead {
public:
  // ALoader is the document's previous loader. It reads every picture that was not read ahead and
  // is also the loader the second thread runs.
  explicit TReadAhead(TOnLoadingBitmap ALoader) : FLoader(std::move(ALoader)) {}
  ~TReadAhead() { Stop(); }
  TReadAhead(const TReadAhead&) = delete;
  TReadAhead& operator=(const TReadAhead&) = delete;

  // The returned callable keeps a pointer to this object, so the object must outlive every use of
  // the callable by the document.
  TOnLoadingBitmap Loader() {
    return [this](bool& AHandled, QImage& ABitmap, const QString& AFileName, QIODevice* AStream, int MaxSize) {
      Load(AHandled, ABitmap, AFileName, AStream, MaxSize);
    };
  }

  // Example: a page with pictures A and B that prints over 2×1 sheets adds A, B, A, B. Attached
  // pictures are left out. QPointer turns a deleted picture into null, and ReadNext then skips it.
  void Start(TPrintPreview& Doc) {
    Stop();
    for (int p = 0; p < Doc.PageCount(); ++p) {
      TPagePreview* page = Doc.Pages()[p];
      QList<QPointer<TPreviewImage>> onPage;
      for (QObject* item : page->Items()) {
        auto* image = qobject_cast<TPreviewImage*>(item);
        if (image && !image->GetOptions().testFlag(poAttached)) onPage << image;
      }
      for (int sheet = page->SheetsHorizontal() * page->SheetsVertical(); sheet > 0; --sheet) FOrder += onPage;
    }
  }

  // Resetting FPending destroys a future made by std::async, and that destructor waits until the
  // read still running on the second thread has finished.
  void Stop() {
    FPending.reset();
    FOrder.clear();
    FNext = 0;
  }

private:
  // The loader's exception is carried back to this thread so that Load can rethrow it there.
  struct TResult {
    bool Handled = false;
    QImage Bitmap;
    std::exception_ptr Error;
  };
  // A pending read is used only when all three values match the request: its position in the print
  // order, the MaxSize it was read at, and the stream's byte count.
  struct TPending {
    int Index = -1;
    int MaxSize = 0;
    qint64 Size = 0;
    std::future<TResult> Result;
  };

  static QIODevice* StreamOf(TPreviewImage* Image) { return Image && Image->HasStream() ? &Image->Stream() : nullptr; }

  // Finds the requested stream by pointer, searching forward from FNext. It uses the read made
  // ahead only when that read matches this request. It then starts reading the following picture
  // at the same MaxSize, so that read overlaps with this load and with the printing.
  void Load(bool& AHandled, QImage& ABitmap, const QString& AFileName, QIODevice* AStream, int MaxSize) {
    int at = -1;
    if (AStream && MaxSize > 0) {
      for (int i = FNext; i < static_cast<int>(FOrder.size()); ++i) {
        if (StreamOf(FOrder[i]) == AStream) {
          at = i;
          break;
        }
      }
    }
    std::optional<TResult> ready;
    // get() waits here if the second thread has not finished yet.
    if (FPending && at >= 0 && FPending->Index == at && FPending->MaxSize == MaxSize && FPending->Size == AStream->size())
      ready = FPending->Result.get();
    // A read made for any other picture or size is thrown away, and this waits for it to finish.
    FPending.reset();
    // When the request is not in the order, FNext stays where it was and nothing new is read
    // ahead.
    if (at >= 0) {
      FNext = at + 1;
      ReadNext(MaxSize);
    }
    if (!ready) {
      FLoader(AHandled, ABitmap, AFileName, AStream, MaxSize);
      return;
    }
    // Rethrown on this thread, just as the document's own loader would have thrown it here.
    if (ready->Error) std::rethrow_exception(ready->Error);
    AHandled = ready->Handled;
    ABitmap = std::move(ready->Bitmap);
  }

  // The kept bytes are copied into a QByteArray between Check and Rest on this thread, so the
  // second thread works only on its own copy. A picture with no bytes is not read ahead and is
  // read when the print asks for it.
  void ReadNext(int MaxSize) {
    if (FNext >= static_cast<int>(FOrder.size())) return;
    TPreviewImage* image = FOrder[FNext];
    if (!image || !image->HasStream()) return;
    TKeptBytes& stream = image->Stream();
    stream.Check();
    QByteArray bytes = stream.data();
    stream.Rest();
    if (bytes.isEmpty()) return;
    FPending.emplace();
    FPending->Index = FNext;
    FPending->MaxSize = MaxSize;
    // Compared in Load with the stream's size when the picture is asked for. A stream whose size
    // has changed is read again.
    FPending->Size = stream.size();
    // The loader, bytes, name and size are all captured by value, so the task uses no member of
    // this object.
    FPending->Result = std::async(std::launch::async, [Loader = FLoader, Bytes = std::move(bytes),
                                                       Name = image->FileName(), MaxSize]() mutable {
      TResult result;
      try {
        QBuffer buffer(&Bytes);
        buffer.open(QIODevice::ReadOnly);
        Loader(result.Handled, result.Bitmap, Name, &buffer, MaxSize);
      } catch (...) {
        result.Error = std::current_exception();
      }
      return result;
    });
  }

  TOnLoadingBitmap FLoader;
  QList<QPointer<TPreviewImage>> FOrder;
  // The first position in FOrder not yet asked for. The search in Load never goes back before it.
  int FNext = 0;
  std::optional<TPending> FPending;
};

// --- The run ---------------------------------------------------------------------------------------

// Chooses the printer the command names.
void SelectPrinter(TPrinter& APrinter, const QString& Name) {
  // With no name, the current printer (the default) is kept.
  if (Name.isEmpty()) return;
  const QStringList printers = APrinter.Printers();
  // "pdf:out/a.pdf" requires an existing folder "out" and a name that is not a folder. It then
  // selects the PDF printer and sets its output file to the absolute path.
  if (Name.startsWith(kPdfPrefix)) {
    const QString file = Name.mid(kPdfPrefix.size());
    if (file.isEmpty()) throw Exception(QStringLiteral("--printer pdf: wants a file name (pdf:FILE)."));
    auto* qt = dynamic_cast<TQtPrinter*>(&APrinter);
    if (!qt) throw Exception(QStringLiteral("This printer cannot write PDF files."));
    const QFileInfo info(file);
    if (!info.absoluteDir().exists())
      throw Exception(QStringLiteral("No folder \"%1\" to write the PDF file in.").arg(QDir::toNativeSeparators(info.absolutePath())));
    if (info.isDir()) throw Exception(QStringLiteral("\"%1\" is a folder, not a PDF file.").arg(file));
    APrinter.SetPrinterIndex(static_cast<int>(printers.indexOf(TQtPrinter::PdfPrinterName())));
    qt->ChoosePdfFile(info.absoluteFilePath());
    return;
  }
  const auto index = printers.indexOf(Name);
  // The error lists every printer except the PDF entry, followed by "pdf:FILE" as the way to name
  // it.
  if (index < 0) {
    QStringList known;
    for (const QString& p : printers)
      if (p != TQtPrinter::PdfPrinterName()) known << p;
    known << QStringLiteral("pdf:FILE");
    throw Exception(QStringLiteral("Unknown printer \"%1\". Printers: %2.").arg(Name, known.join(QStringLiteral(", "))));
  }
  APrinter.SetPrinterIndex(static_cast<int>(index));
}

void SetCopies(TPrinter& APrinter, int Copies) {
  // One copy leaves the device mode untouched.
  if (Copies <= 1) return;
  QString device, driver, port;
  TDeviceMode* mode = nullptr;
  APrinter.GetPrinter(device, driver, port, mode);
  // Starts from the printer's current mode, or a default one when there is none. Fields then holds
  // only dmCopies.
  TDeviceMode wanted = mode ? *mode : TDeviceMode();
  wanted.Fields = TDeviceMode::dmCopies;
  wanted.Copies = Copies;
  APrinter.UpdateDeviceMode(wanted);
}

// The entry of a table by its name (any case); Kind names the table's
// entries in the message when there is none.
const TSetting& FindNamed(const TArraySettings& Settings, const QString& Name, const QString& Kind) {
  // Returns the first entry whose name matches in any case, so "a4" finds "A4". Otherwise the
  // error lists every name in the table.
  QStringList names;
  for (const TSetting& s : Settings) {
    if (QString::compare(s.Name, Name, Qt::CaseInsensitive) == 0) return s;
    names << s.Name;
  }
  throw Exception(QStringLiteral("Unknown %1 \"%2\". The %1s: %3.").arg(Kind, Name, names.join(QStringLiteral(", "))));
}

// The placement asked for, before the pictures come.
unsigned PreparePlacement(const TPrintCommand& Command, TPrintPreview& Doc) {
  // Returns the flags used for adding each picture: afAttachText when captions were asked for,
  // plus afNoAutoRotate for a contact sheet. pcDefault leaves the document's own placement
  // unchanged.
  unsigned flags = Command.Captions ? unsigned(afAttachText) : 0u;
  switch (Command.Placement) {
    case TPrintCommand::pcDefault: break;
    case TPrintCommand::pcThumbs:
      // As the thumbnail wizard makes a contact sheet.
      Doc.SetDefaultThumbsAcross(Command.Across);
      Doc.SetDefaultThumbsDown(Command.Down);
      Doc.ThumbLayout();
      flags |= afNoAutoRotate;
      break;
    case TPrintCommand::pcLayout: {
      const TSetting& layout = FindNamed(modShared->GetLayouts(true), Command.LayoutName, QStringLiteral("layout"));
      Doc.SetDefaultLayoutType(ltAutoByLayout);
      Doc.SetLayout(layout.Value, ltAutoByLayout);
      break;
    }
    case TPrintCommand::pcSize: {
      const TSetting& size = FindNamed(modShared->GetSizes(true), Command.SizeName, QStringLiteral("size"));
      // A size whose width or height is not positive is refused before any picture is added.
      if (size.X <= 0 || size.Y <= 0)
        throw Exception(QStringLiteral("Incorrect Size definition for \"%1\".  Should be in format \"name=width,height\"")
                            .arg(size.Name));
      Doc.SetDefaultImageWidth(size.X);
      Doc.SetDefaultImageHeight(size.Y);
      Doc.SetDefaultLayoutType(ltAutoBySize);
      // Packing by size uses the default width and height set just above, so no layout name is
      // given.
      Doc.SetLayout(QString(), ltAutoBySize);
      break;
    }
  }
  return flags;
}

// An existing file with that extension (any case).
bool IsFileOfKind(const QString& FileName, QLatin1String Suffix) {
  const QFileInfo info(FileName);
  // The file must also exist as a regular file, so a folder named "x.lst" is not read as a list.
  return info.suffix().compare(Suffix, Qt::CaseInsensitive) == 0 && info.isFile();
}

void AddFiles(const TPrintCommand& Command, TfrmPreview& Frame, unsigned Flags) {
  TPrintPreview& doc = *Frame.PrintPreview;
  QStringList pictures;
  for (const QString& file : Command.Files) {
    if (IsFileOfKind(file, QLatin1String("lst"))) {
      // A list the user gives is read, and left where it is.
      QStringList missing;
      // Names listed in the file but not found are reported and left out, and the rest are still
      // printed.
      const QStringList names = PictureListNames(file, &missing);
      for (const QString& name : missing) Say(QStringLiteral("%1: no picture \"%2\"; left out.").arg(file, name));
      pictures += names;
    } else {
      pictures << file;
    }
  }
  // The batch guard spans the whole loop, covering both folders and single files.
  const TPrintPreview::TUpdateGuard batch(doc);
  const int n = static_cast<int>(pictures.size());
  for (int i = 0; i < n; ++i) {
    const QString& name = pictures.at(i);
    if (QFileInfo(name).isDir()) {
      Say(QStringLiteral("Adding the pictures of \"%1\"").arg(QDir::toNativeSeparators(name)));
      Frame.AddFolder(name, Flags);
    } else {
      // The fraction is given before each file is added. Example: with 4 files, the third reports
      // 0.5, which prints "Adding files 50%".
      Frame.DoStatus(QStringLiteral("Adding files"), static_cast<float>(i) / n);
      doc.AddFile(name, Flags);
    }
  }
}

// Pictures that could not be read (they printed as the error picture).
QStringList UnreadPictures(const TPrintPreview& Doc) {
  // Each picture with a load error text is listed once; each listed picture makes the exit status
  // 1.
  QStringList result;
  for (int i = 0; i < Doc.Items().Count(); ++i)
    if (auto* image = qobject_cast<TPreviewImage*>(Doc.Items().Item(i)); image && !image->LoadError().isEmpty())
      result << QStringLiteral("Cannot read \"%1\": %2").arg(QDir::toNativeSeparators(image->FileName()), image->LoadError());
  return result;
}

// Large picture buffers are taken from, and given back to, the program's
// own heap instead of being mapped afresh each time (which has the system
// clear every page of every buffer again): a print run allocates and frees
// the same few sizes over and over.
void KeepFreedBuffers() {
  // Buffers below 32 << 20 bytes (32 MiB) come from the heap instead of being mapped, and the heap
  // is returned to the system only when more than 256 MiB is free at its top.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

int Print(const TPrintCommand& Command) {
  // Nothing printed to the console before an exception ends this function sets an exit status.
  // RunPrintCommand reports the exception and returns 1.
  QGuiApplication::setApplicationDisplayName(Product::Title());
  // Boxes the document would show are collected, not shown; each one is a
  // reason to fail.
  TDialogScript boxes;
  TmodShared shared;
  TPrinter& printer = Printer();
  SelectPrinter(printer, Command.Printer);
  SetCopies(printer, Command.Copies);

  // These outlive the editor, whose events use them.
  TProgressLines progress;
  // Declared before the editor's guard so that it is destroyed after the editor is freed, because
  // the document's loader points into it.
  std::optional<TReadAhead> ahead;
  TfrmPreview* frame = frmPreview();
  // The editor is freed on every way out of this function, thrown exceptions included.
  const auto freeFrame = qScopeGuard([] { FreePreview(); });
  frame->resize(1000, 700);
  TPrintPreview& doc = *frame->PrintPreview;
  // The user's defaults stay as the window left them.
  doc.OnSaveDefaults = nullptr;
  doc.SetScreenPreviews(false);
  frame->OnStatus = [&](QObject*, const QString& Text, float Progress) { progress.Report(Text, Progress); };
  // The wrapper takes the document's current loader before replacing it, so that loader is still
  // used for pictures not read ahead.
  ahead.emplace(doc.OnLoadingBitmap);
  doc.OnLoadingBitmap = ahead->Loader();
  doc.Loaded();

  // A single document is opened as saved. ParsePrintCommand has already refused a document given
  // with other files or with placement options.
  if (Command.Files.size() == 1 && IsFileOfKind(Command.Files.first(), QLatin1String("tavora"))) {
    Say(QStringLiteral("Opening \"%1\"").arg(QDir::toNativeSeparators(Command.Files.first())));
    doc.LoadFromFile(Command.Files.first());
  } else {
    const unsigned flags = PreparePlacement(Command, doc);
    AddFiles(Command, *frame, flags);
  }
  // Thrown after loading, so an empty document or files that added no pictures both end with exit
  // status 1.
  if (doc.Items().Count() == 0) throw Exception(QStringLiteral("Nothing to print: no pictures found."));

  const QString printerName = printer.PrinterName();
  Say(QStringLiteral("Printing %1 page(s) on \"%2\"").arg(doc.PageCount()).arg(printerName));
  QElapsedTimer timer;
  timer.start();
  // Started only after every picture is placed, so the order matches the pages as they will print.
  ahead->Start(doc);
  doc.Print(1, std::max(doc.PageCount(), 1));
  ahead->Stop();
  int rc = 0;
  // Each box the document tried to show counts as a failure, but the pages have already been
  // printed.
  for (const TDialogRequest& box : boxes.Asked()) {
    Say(QStringLiteral("tavora: %1").arg(box.Text));
    rc = 1;
  }
  for (const QString& unread : UnreadPictures(doc)) {
    Say(QStringLiteral("tavora: %1").arg(unread));
    rc = 1;
  }
  // An abandoned job returns 1 at once, after the boxes and unread pictures have been reported.
  if (printer.Aborted()) {
    Say(QStringLiteral("tavora: the print job was abandoned."));
    return 1;
  }
  // Only a note: more than one copy to a PDF file does not change the exit status.
  if (Command.Copies > 1 && printerName == TQtPrinter::PdfPrinterName())
    Say(QStringLiteral("A PDF file holds one copy."));
  Say(QStringLiteral("Printed in %1 seconds.").arg(timer.elapsed() / 1000.0, 0, 'f', 2));
  return rc;
}

}  // namespace

bool IsPrintCommand(const QStringList& Args) {
  // "--print" counts only before "--". Example: ["a.jpg", "--print"] is true, and ["--",
  // "--print"] is false because "--print" is then a file name.
  for (const QString& a : Args) {
    if (a == QLatin1String("--")) return false;
    if (a == QLatin1String("--print")) return true;
  }
  return false;
}

QString PrintCommandUsage() {
  return QStringLiteral(
      "Usage: tavora --print [OPTION]... FILE...\n"
      "Prints pictures, folders of pictures, picture lists (.lst) or a document\n"
      "(.tavora) without showing a window; no display is needed.\n"
      "\n"
      "  --printer NAME        print on the CUPS queue NAME (default: the default\n"
      "                        printer); pdf:FILE writes a PDF file instead\n"
      "  --thumbs ACROSSxDOWN  a contact sheet with that grid, such as 4x6\n"
      "  --layout NAME         place the pictures by the named layout\n"
      "  --size NAME           give every picture the named size, packed by size\n"
      "  --captions            print each picture's file name under it\n"
      "  --copies N            print N copies\n"
      "  --help                show this text\n"
      "\n"
      "Without --thumbs, --layout or --size the pictures are placed as the\n"
      "program places them by default; a document prints as it was saved.\n"
      "Progress goes to standard error. Exit status: 0 printed, 1 printing\n"
      "failed, 2 the command was wrong.\n");
}

TPrintCommand ParsePrintCommand(const QStringList& Args) {
  TPrintCommand c;
  bool placed = false;
  // A second placement option throws, even when it repeats the first, such as "--thumbs 2x2
  // --thumbs 3x3".
  auto place = [&](TPrintCommand::TPlacement Placement) {
    if (placed) throw Exception(QStringLiteral("Give only one of --thumbs, --layout and --size."));
    placed = true;
    c.Placement = Placement;
  };
  bool files = false;
  for (qsizetype i = 0; i < Args.size(); ++i) {
    const QString& a = Args.at(i);
    // Arguments that do not start with "--", and every argument after "--", are files.
    if (files || !a.startsWith(QLatin1String("--"))) {
      c.Files << a;
      continue;
    }
    if (a == QLatin1String("--")) {
      files = true;
      continue;
    }
    QString name = a, value;
    bool hasValue = false;
    // The split happens at the first "=", so "--printer=pdf:a=b.pdf" keeps "pdf:a=b.pdf" as the
    // value.
    if (const auto eq = a.indexOf(QLatin1Char('=')); eq > 0) {
      name = a.left(eq);
      value = a.mid(eq + 1);
      hasValue = true;
    }
    // Without "=", the next argument is taken as the value even if it starts with "--". Example:
    // "--copies 3" takes "3".
    auto takeValue = [&]() -> QString {
      if (hasValue) return value;
      if (i + 1 >= Args.size()) throw Exception(QStringLiteral("%1 wants a value.").arg(name));
      return Args.at(++i);
    };
    auto noValue = [&] {
      if (hasValue) throw Exception(QStringLiteral("%1 takes no value.").arg(name));
    };
    if (name == QLatin1String("--print")) {
      noValue();
    } else if (name == QLatin1String("--help")) {
      noValue();
      c.Help = true;
    } else if (name == QLatin1String("--captions")) {
      noValue();
      c.Captions = true;
    } else if (name == QLatin1String("--printer")) {
      c.Printer = takeValue();
      if (c.Printer.isEmpty()) throw Exception(QStringLiteral("--printer wants a printer's name."));
    } else if (name == QLatin1String("--copies")) {
      c.Copies = ReadCopies(takeValue());
    } else if (name == QLatin1String("--thumbs")) {
      place(TPrintCommand::pcThumbs);
      ReadGrid(takeValue(), c.Across, c.Down);
    } else if (name == QLatin1String("--layout")) {
      place(TPrintCommand::pcLayout);
      c.LayoutName = takeValue();
    } else if (name == QLatin1String("--size")) {
      place(TPrintCommand::pcSize);
      c.SizeName = takeValue();
    } else {
      throw Exception(QStringLiteral("Unknown option \"%1\".").arg(a));
    }
  }
  // Help returns before the file checks, so "--help" alone is accepted.
  if (c.Help) return c;
  if (c.Files.isEmpty()) throw Exception(QStringLiteral("No files to print."));
  bool document = false;
  for (const QString& f : c.Files)
    if (QFileInfo(f).suffix().compare(QLatin1String("tavora"), Qt::CaseInsensitive) == 0) document = true;
  if (document && c.Files.size() > 1) throw Exception(QStringLiteral("A document (.tavora) prints on its own: give no other files with it."));
  if (document && (placed || c.Captions))
    throw Exception(QStringLiteral("A document (.tavora) prints as it was saved: --thumbs, --layout, --size and --captions are for pictures."));
  return c;
}

int RunPrintCommand(int argc, char** argv) {
  QStringList args;
  // argv[0] is skipped, so only the options and files are parsed.
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  TPrintCommand command;
  try {
    command = ParsePrintCommand(args);
  } catch (const Exception& e) {
    Say(QStringLiteral("tavora: %1\nTry \"tavora --print --help\".").arg(e.Message()));
    return 2;
  }
  if (command.Help) {
    std::fputs(qPrintable(PrintCommandUsage()), stdout);
    return 0;
  }
  for (const QString& f : command.Files) {
    // Missing files fail with status 1 before the application is created or any printer is
    // touched.
    if (!QFileInfo::exists(f)) {
      Say(QStringLiteral("tavora: No such file or folder: \"%1\".").arg(f));
      return 1;
    }
  }
  // Nothing is shown, so no display is needed: the offscreen platform,
  // chosen before the application is made.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Set before the application is created, so the allocation settings are already in place when
  // its objects are allocated.
  KeepFreedBuffers();
  TApplication app(argc, argv);
  try {
    return Print(command);
  } catch (const EAbort&) {
    Say(QStringLiteral("tavora: printing stopped."));
  } catch (const Exception& e) {
    Say(QStringLiteral("tavora: %1").arg(e.Message()));
  } catch (const std::exception& e) {
    Say(QStringLiteral("tavora: %1").arg(QString::fromLocal8Bit(e.what())));
  }
  return 1;
}
