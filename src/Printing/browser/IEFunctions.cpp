/*
 * Loads, saves and resamples pictures through the Images library and fits picture sizes into
 * boxes, with helpers for listing folders, making folders and naming files. Every TIEFunctions
 * load, save and resample body goes through Run, which sets the quiet flag for that one operation,
 * turns anything thrown into a false result with its message in LastError, and sends OnProgressEnd
 * when progress was asked. LoadThumbnail takes a reduced read for JPEG, HEIF and AVIF names when a
 * size is requested, and a full LoadImageFile otherwise. The free functions report their failures
 * to the user through message dialogs.
 */
#include "Printing/browser/IEFunctions.h"

#include "platform/Dialogs.h"
#include "platform/Paths.h"
#include "platform/images/Images.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <limits>

using namespace Images;

namespace {

// Rounds to the nearest integer, ties to even, kept within int.
int RoundEven(double X) {
  // NaN gives 0, and values past the int range clamp to its limits. Under the default rounding
  // mode nearbyint sends 2.5 to 2 and 3.5 to 4.
  if (std::isnan(X)) return 0;
  const double r = std::nearbyint(X);
  if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

// A side over a box side; a box without room makes every ratio infinite.
double Ratio(double Side, double BoxSide) {
  // Through this infinity, FitRect's division w / byWidth yields 0 for a box side of 0 or less.
  return BoxSide > 0 ? Side / BoxSide : std::numeric_limits<double>::infinity();
}

bool IsJpegName(const QString& FileName) {
  const QString ext = QFileInfo(FileName).suffix().toLower();
  return ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") || ext == QLatin1String("jpe");
}

bool IsHeifName(const QString& FileName) {
  // Only the extension of the bare file name decides here, not the file's content.
  const TImageFormat format = FormatFromExtension(QFileInfo(FileName).fileName());
  return format == TImageFormat::Heif || format == TImageFormat::Avif;
}

QImage WhitePixel() {
  // A 1×1 white picture, so that a LoadImageFile that fails still leaves a non-null Bitmap.
  QImage image(1, 1, QImage::Format_RGB888);
  image.fill(Qt::white);
  return image;
}

}  // namespace

// --- TIEFunctions -------------------------------------------------------------

TIEFunctions::TIEFunctions(QObject* AOwner) : QObject(AOwner) {}

TIEFunctions::~TIEFunctions() = default;

void TIEFunctions::Progress(int Percent) {
  // Reports are dropped while the running operation is quiet.
  if (!FQuiet && OnProgress) OnProgress(this, Percent);
}

// Runs one operation: the quiet flag belongs to it (an operation asked to be
// quiet leaves the next one free to report), everything it raises becomes
// a false result with its message in LastError.
bool TIEFunctions::Run(bool ShowProgress, const std::function<bool()>& Body) {
  // Restoring this afterwards gives an enclosing operation its own setting back once this one
  // ends.
  const bool previousQuiet = FQuiet;
  FQuiet = !ShowProgress;
  bool ok = false;
  try {
    ok = Body();
    // LastError is cleared only on success; a body that returns false without throwing leaves the
    // previous message in place.
    if (ok) FLastError.clear();
  } catch (const Exception& e) {
    FLastError = e.Message();
  } catch (const std::exception& e) {
    FLastError = QString::fromLocal8Bit(e.what());
  } catch (...) {
    FLastError = QStringLiteral("Unknown error");
  }
  // Anything thrown by the end report is swallowed, so the body's result stands.
  if (ShowProgress && !FQuiet && OnProgressEnd) {
    try {
      OnProgressEnd(this);
    } catch (...) {
      // the end of a report changes nothing of the result
    }
  }
  FQuiet = previousQuiet;
  return ok;
}

bool TIEFunctions::ReadsReduced(const QString& FileName) { return IsJpegName(FileName) || IsHeifName(FileName); }

bool TIEFunctions::LoadThumbnail(QImage& Bitmap, const QString& FileName, bool ShowProgress, int RequestedHeight,
                                 int RequestedWidth) {
  // Both sides must be above 1. For example, 160×120 for photo.JPG reads reduced (the suffix is
  // lowercased), while a height of 0 or 1 falls through to the full read.
  if (RequestedHeight > 1 && RequestedWidth > 1) {
    if (IsJpegName(FileName)) return LoadJpegScaled(Bitmap, FileName, ShowProgress, RequestedHeight, RequestedWidth);
    if (IsHeifName(FileName))
      return LoadReduced(Bitmap, FileName, FormatFromExtension(FileName), ShowProgress, RequestedHeight,
                         RequestedWidth);
  }
  return LoadImageFile(Bitmap, FileName, ShowProgress);
}

bool TIEFunctions::LoadJpegScaled(QImage& Bitmap, const QString& FileName, bool ShowProgress, int RequestedHeight,
                                  int RequestedWidth) {
  return LoadReduced(Bitmap, FileName, TImageFormat::Jpeg, ShowProgress, RequestedHeight, RequestedWidth);
}

bool TIEFunctions::LoadReduced(QImage& Bitmap, const QString& FileName, TImageFormat Format, bool ShowProgress,
                               int RequestedHeight, int RequestedWidth) {
  // A non-positive size leaves the reduced size unset. An empty result returns false without
  // throwing, so Bitmap keeps its old contents.
  return Run(ShowProgress, [&] {
    TReadOptions options;
    if (RequestedHeight > 0 && RequestedWidth > 0) {
      options.RequestedWidth = RequestedWidth;
      options.RequestedHeight = RequestedHeight;
    }
    options.Progress = [this](int Percent) { Progress(Percent); };
    // A HEIF file named .jpg is read as what it is.
    QImage image = Read(ReadFileBytes(FileName), Format, options);
    if (image.width() < 1 || image.height() < 1) return false;
    Bitmap = image;
    return true;
  });
}

bool TIEFunctions::LoadImageFile(QImage& Bitmap, const QString& FileName, bool ShowProgress) {
  Bitmap = WhitePixel();
  return Run(ShowProgress, [&] {
    TImageFormat format = FormatFromExtension(FileName);
    // An unknown extension is accepted only when the name matches the FFalseExtensionformats
    // masks; the format is then taken from the bytes.
    if (format == TImageFormat::Unknown &&
        (FFalseExtensionformats.isEmpty() || !Paths::MatchesMaskList(FileName, FFalseExtensionformats)))
      throw EIEFunctionError(QStringLiteral("Unknown Extension"));
    const QByteArray data = ReadFileBytes(FileName);
    if (format == TImageFormat::Unknown) {
      format = FormatFromContent(data);
      if (format == TImageFormat::Unknown) throw EIEFunctionError(QStringLiteral("Unknown picture format"));
    }
    TReadOptions options;
    options.Progress = [this](int Percent) { Progress(Percent); };
    Bitmap = Read(data, format, options);
    return true;
  });
}

bool TIEFunctions::SaveImageFile(QImage& Picture, const QString& FileName, bool ShowProgress, bool Reduce256,
                                 int JpegQuality) {
  return Run(ShowProgress, [&] {
    if (Picture.isNull()) throw EIEFunctionError(QStringLiteral("No picture to save"));
    // The caller's Picture is replaced by the reduced one before writing, so it stays reduced even
    // if the write fails.
    if (Reduce256) Picture = ReduceTo256Colours(Picture);
    TWriteOptions options;
    // A quality of 0 or less keeps the writer's default.
    if (JpegQuality > 0) options.JpegQuality = JpegQuality;
    options.Progress = [this](int Percent) { Progress(Percent); };
    WriteFileBytes(FileName, WriteJpeg(Picture, options));
    const QFileInfo written(FileName);
    // Success means a written file that exists and is not empty.
    return written.exists() && written.size() > 0;
  });
}

bool TIEFunctions::ResampleBitmap(QImage& Picture, int NewWidth, bool ShowProgress, bool Convert1To24, bool Reduce256,
                                  bool HighQuality, int NewHeight) {
  // An unchanged size returns early, before Run, so LastError and the progress end are left
  // untouched.
  if (!Picture.isNull() && Picture.width() == NewWidth && Picture.height() == NewHeight) return true;
  return Run(ShowProgress, [&] {
    // A zero side leaves the picture as it is and still succeeds; negative sizes go on to
    // CheckSize.
    if (NewWidth == 0 || NewHeight == 0) return true;
    if (Picture.isNull()) throw EIEFunctionError(QStringLiteral("No picture to resample"));
    CheckSize(NewWidth, NewHeight);
    QImage source = Picture;
    if (Convert1To24 && source.depth() == 1) source = ToRgb24(source);
    if (source.depth() == 1) {
      // One bit stays one bit: only unfiltered resampling keeps it.
      QImage out = source.scaled(NewWidth, NewHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
      if (out.isNull()) throw EIEFunctionError(QStringLiteral("Not enough memory for the picture"));
      Picture = out;
      return true;
    }
    const TProgress progress = [this](int Percent) { Progress(Percent); };
    QImage out;
    // Lanczos3 is used only for high quality with both sides above 4. If it raises an image error,
    // the unfiltered resample follows.
    if (HighQuality && NewWidth > 4 && NewHeight > 4) {
      try {
        out = Resample(source, NewWidth, NewHeight, TResampleFilter::Lanczos3, progress);
      } catch (const EImageError&) {
        out = QImage();  // go on without filter
      }
    }
    if (out.isNull()) out = Resample(source, NewWidth, NewHeight, TResampleFilter::None, progress);
    if (Reduce256) out = ReduceTo256Colours(out);
    Picture = out;
    return true;
  });
}

// Example: a 4000×3000 image in a 400×400 box at (0,0), centred vertically, gives byWidth 10 and
// byHeight 7.5. The width branch shrinks it to 400×300, and top becomes round(200 − 150) = 50, so
// the result is QRect(0,50,400,300).
QRect TIEFunctions::FitRect(int ImageWidth, int ImageHeight, QRect& OutRect, bool CentreVertically,
                            bool CentreHorizontally, bool AllowShrinking, bool AllowEnlarging, int BoxTop, int BoxLeft,
                            int BoxHeight, int BoxWidth) {
  // A zero image side gives an empty rectangle at the box's corner.
  if (ImageWidth == 0 || ImageHeight == 0) {
    OutRect = QRect(BoxLeft, BoxTop, 0, 0);
    return OutRect;
  }
  const double w = ImageWidth, h = ImageHeight;
  const double byWidth = Ratio(w, BoxWidth), byHeight = Ratio(h, BoxHeight);
  int newWidth = ImageWidth, newHeight = ImageHeight;
  // Equal ratios take the height branch.
  if (byWidth > byHeight) {
    const bool wider = ImageWidth > BoxWidth;
    if ((wider && AllowShrinking) || (!wider && AllowEnlarging)) {
      newWidth = RoundEven(w / byWidth);
      newHeight = RoundEven(h / byWidth);
    }
  } else {
    const bool taller = ImageHeight > BoxHeight;
    if ((taller && AllowShrinking) || (!taller && AllowEnlarging)) {
      newWidth = RoundEven(w / byHeight);
      newHeight = RoundEven(h / byHeight);
    }
  }
  int top = BoxTop, left = BoxLeft;
  // Centring applies only when the new side is at least 2 pixels shorter than the box. The qint64
  // keeps BoxHeight − 1 from overflowing at the int minimum.
  if (CentreVertically && newHeight < qint64(BoxHeight) - 1) top += RoundEven(BoxHeight / 2.0 - newHeight / 2.0);
  if (CentreHorizontally && newWidth < qint64(BoxWidth) - 1) left += RoundEven(BoxWidth / 2.0 - newWidth / 2.0);
  OutRect = QRect(left, top, newWidth, newHeight);
  return OutRect;
}

// --- Files and folders --------------------------------------------------------

bool listFolder(const QString& Folder, const QString& ExtList, QStringList& List, bool FullNames) {
  // List is emptied even when the folder cannot be listed.
  List.clear();
  const QFileInfo info(Folder);
  if (Folder.isEmpty() || !info.isDir()) {
    Dialogs::MessageDlg(QStringLiteral("Unable to change to the directory, ") + Folder + QStringLiteral("."),
                        mtInformation, mbOK);
    return false;
  }
  const QString prefix = Paths::WithTrailingSlash(Folder);
  // Entries come unsorted and include hidden and system ones; subfolders are listed too when their
  // names match the masks.
  const QStringList names =
      QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
  for (const QString& name : names)
    if (Paths::MatchesMaskList(name, ExtList)) List.append(FullNames ? prefix + name : name);
  return true;
}

bool createFolder(const QString& Path, bool Ask, bool ShowError) {
  // Paths of three characters or fewer, such as "/", return false without any attempt.
  if (Path.size() <= 3) return false;
  if (QFileInfo(Path).isDir()) return true;
  if (Ask && Dialogs::MessageDlg(QStringLiteral("The folder, ") + Path +
                                     QStringLiteral(" does not exist.  Would you like to create it?"),
                                 mtInformation, mbOK | mbCancel) == mrCancel)
    return false;
  // mkpath makes every missing parent folder as well.
  if (!QDir().mkpath(Path) || !QFileInfo(Path).isDir()) {
    if (ShowError)
      Dialogs::MessageDlg(QStringLiteral("An error was encountered while creating the folder, ") + Path, mtWarning,
                          mbOK);
    return false;
  }
  return true;
}

QString MakeUniqueFileName(const QString& FileName, const QString& Separator) {
  auto taken = [](const QString& Name) {
    const QFileInfo info(Name);
    return info.exists() || info.isSymLink();
  };
  // A dangling symbolic link counts as taken.
  if (!taken(FileName)) return FileName;
  const QString separator = Separator.isEmpty() ? QStringLiteral("_") : Separator;
  const qsizetype slash = FileName.lastIndexOf(QLatin1Char('/'));
  const QString folder = FileName.left(slash + 1);
  const QString name = FileName.mid(slash + 1);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  const QString base = dot < 0 ? name : name.left(dot);
  const QString ext = dot < 0 ? QString() : name.mid(dot);
  constexpr int kLastCandidate = 20000000;
  // Example: /tmp/a.jpg taken gives /tmp/a_2.jpg, then a_3.jpg and so on. Only the last dot splits
  // off the extension, so archive.tar.gz becomes archive.tar_2.gz. At 20000000 that candidate is
  // returned whether or not it is free.
  for (int n = 2;; ++n) {
    const QString candidate = folder + base + separator + QString::number(n) + ext;
    if (n >= kLastCandidate || !taken(candidate)) return candidate;
  }
}

QString temporaryFileName(const QString& FileName) {
  // Only the bare file name is kept, placed in the system's temporary folder and made unique with
  // "_".
  return MakeUniqueFileName(QDir::tempPath() + QLatin1Char('/') + QFileInfo(FileName).fileName(), QStringLiteral("_"));
}

QString FormatFileSize(qint64 Size) {
  // Sizes up to 1048575 are rounded to the nearest KB: 1536 gives (1536+512)/1024 = 2 KB. From
  // 10485248 up, whole MB are rounded, so 10485248 gives 10 MB. In between, two decimals are
  // shown: 1572864 gives 1.50 MB.
  if (Size <= 1048575) return QString::number((Size + 512) / 1024) + QStringLiteral(" KB");
  const qint64 s = Size + 512;
  if (Size >= 10485248) return QString::number(s / 1048576) + QStringLiteral(" MB");
  return QString::number(double(s) / 1048576.0, 'f', 2) + QStringLiteral(" MB");
}

QString nameWithoutExtension(const QString& FileName) {
  const QString name = QFileInfo(FileName).fileName();
  // Only the last extension is removed, and a name that starts with its only dot, such as .bashrc,
  // gives an empty string.
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? name : name.left(dot);
}
