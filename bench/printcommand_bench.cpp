// Printing a contact sheet from the command line, as whole processes.
//
// 24 photo-like 4000 x 3000 JPEGs as a 4 x 6 contact sheet:
//   tavora --print --thumbs 4x6 --printer pdf:FILE   (A4 at the PDF
//     printer's 600 dpi: cells of about 1181 x 1130 pixels)
//   ImageMagick's montage -tile 4x6 of the same files at that cell size
//     into a PNG
//   vipsthumbnail (shrink-on-load to the cell size) and vips arrayjoin of
//     the thumbnails into a PNG
// Printed: the time and peak memory of each (wait4's resource use of the
// child processes) and the ratios. Targets: at most 0.8 x the vips
// pipeline's time, at least 5 x faster than montage.

#include "BenchPhotos.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// A4 less 5 mm all round at 600 dpi, in 4 x 6 cells.
constexpr int kCellWidth = 1181;
constexpr int kCellHeight = 1130;

struct TMeasure {
  double Seconds = 0;
  double PeakMb = 0;
  bool Ok = true;
};

// Runs a program with its output thrown away; adds its time and keeps the
// larger of the peaks.
void Run(const QStringList& Arguments, TMeasure& M) {
  M.Seconds += BenchPhotos::Seconds([&] {
    double peak = 0;
    M.Ok = BenchPhotos::Wait(BenchPhotos::Start(Arguments, true), &peak) && M.Ok;
    M.PeakMb = std::max(M.PeakMb, peak);
  });
}

void Show(const char* Name, const TMeasure& M) {
  std::printf("  %-34s %7.2f s, peak %7.1f MB%s\n", Name, M.Seconds, M.PeakMb, M.Ok ? "" : "  (FAILED)");
}

bool Have(const char* Program) { return !QStandardPaths::findExecutable(QString::fromLatin1(Program)).isEmpty(); }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString folder = qEnvironmentVariable("TAVORA_BENCH_DATA");
  if (folder.isEmpty()) folder = QCoreApplication::applicationDirPath() + QStringLiteral("/thumbs-data");
  const QStringList files = BenchPhotos::Pictures(folder, 24);
  QTemporaryDir work;
  // The program's settings stay out of the user's.
  qputenv("TAVORA_HOME", work.filePath(QStringLiteral("home")).toLocal8Bit());

  std::printf("24 pictures of 4000 x 3000 as a 4 x 6 contact sheet, cells of %d x %d\n", kCellWidth, kCellHeight);
  TMeasure ours;
  QStringList args{QStringLiteral(TAVORA_EXE), QStringLiteral("--print"), QStringLiteral("--thumbs"), QStringLiteral("4x6"),
                   QStringLiteral("--printer"), QStringLiteral("pdf:") + work.filePath(QStringLiteral("sheet.pdf"))};
  Run(args + files, ours);
  Show("tavora --print --thumbs 4x6 (PDF)", ours);

  TMeasure vips;
  if (Have("vipsthumbnail") && Have("vips")) {
    const QString size = QStringLiteral("%1x%2").arg(kCellWidth).arg(kCellHeight);
    Run(QStringList{QStringLiteral("vipsthumbnail")} + files +
            QStringList{QStringLiteral("--size"), size, QStringLiteral("-o"), work.filePath(QStringLiteral("t_%s.v"))},
        vips);
    QStringList thumbs;
    for (const QString& f : files) thumbs << work.filePath(QStringLiteral("t_%1.v").arg(QFileInfo(f).completeBaseName()));
    Run({QStringLiteral("vips"), QStringLiteral("arrayjoin"), thumbs.join(QLatin1Char(' ')),
         work.filePath(QStringLiteral("vips.png")), QStringLiteral("--across"), QStringLiteral("4"),
         QStringLiteral("--shim"), QStringLiteral("20")},
        vips);
    Show("vipsthumbnail + vips arrayjoin (PNG)", vips);
  } else {
    std::printf("  vips                               not installed\n");
  }

  TMeasure montage;
  if (Have("montage")) {
    BenchPhotos::LiftMagickLimits(work.path());
    Run(QStringList{QStringLiteral("montage")} + files +
            QStringList{QStringLiteral("-tile"), QStringLiteral("4x6"), QStringLiteral("-geometry"),
                        QStringLiteral("%1x%2+10+10").arg(kCellWidth).arg(kCellHeight), work.filePath(QStringLiteral("montage.png"))},
        montage);
    Show("montage -tile 4x6 (PNG)", montage);
  } else {
    std::printf("  montage                            not installed\n");
  }

  if (vips.Seconds > 0) std::printf("  Tavora / vips time:                %5.2f   (target <= 0.8)\n", ours.Seconds / vips.Seconds);
  if (montage.Seconds > 0) std::printf("  montage / Tavora time:             %5.2f   (target >= 5)\n", montage.Seconds / ours.Seconds);
  return ours.Ok ? 0 : 1;
}
