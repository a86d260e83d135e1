// The browser pane changing to a folder of 5,000 picture files, as a user
// meets it: the time from choosing the folder until the grid has its rows
// and its first screen is painted (cells waiting for their thumbnails show
// placeholders; the grid's workers make them afterwards).
//
// The pane is 273 x 700 pixels (the main window's browser panel) with large
// icons. Each round changes from an empty folder to the big one; the first
// change (no thumbnail made yet) and the best of five rounds are given,
// beside the time "ls" takes to list the same folder (the best of five).
// Target: under 200 ms.
//
// The folder is made once (small JPEG files, copies of a few) and kept for
// later runs: TAVORA_BENCH_DATA, else browser-data beside the program.

#include "BenchPhotos.h"
#include "Printing/app/modSharedU.h"
#include "Printing/browser/BrowserU.h"
#include "Printing/browser/ThumbItemList.h"
#include "platform/Application.h"
#include "platform/images/Images.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kFiles = 5000;
constexpr int kRounds = 5;

// kFiles small JPEG files in Folder; made once.
void MakeFolder(const QString& Folder) {
  QDir().mkpath(Folder);
  QByteArray pictures[8];
  for (int i = 0; i < 8; ++i) {
    QImage image(320, 240, QImage::Format_RGB888);
    image.fill(QColor::fromHsv(i * 45, 160, 210));
    pictures[i] = Images::WriteJpeg(image);
  }
  int made = 0;
  for (int i = 0; i < kFiles; ++i) {
    const QString file = QStringLiteral("%1/IMG_%2.jpg").arg(Folder).arg(i, 4, 10, QLatin1Char('0'));
    if (QFileInfo::exists(file)) continue;
    Images::WriteFileBytes(file, pictures[i % 8]);
    ++made;
  }
  if (made > 0) std::printf("made %d files in %s\n", made, qPrintable(Folder));
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  qputenv("TAVORA_HOME", home.path().toLocal8Bit());
  qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toLocal8Bit());
  TApplication app(argc, argv);

  QString folder = qEnvironmentVariable("TAVORA_BENCH_DATA");
  if (folder.isEmpty()) folder = QCoreApplication::applicationDirPath() + QStringLiteral("/browser-data");
  folder += QStringLiteral("/photos5000");
  MakeFolder(folder);
  const QString empty = home.path() + QStringLiteral("/empty");
  QDir().mkpath(empty);

  TmodShared shared;
  shared.GetIniFile().WriteString(QStringLiteral("Saved"), QStringLiteral("Current Path"), empty);
  TfrmBrowser browser;
  browser.resize(273, 700);
  browser.show();
  QCoreApplication::processEvents();
  TlbxIEThumbGrid& grid = *browser.lbxIEThumbGrid1;

  const QString ls = QStandardPaths::findExecutable(QStringLiteral("ls"));
  double best = 1e9, bestLs = 1e9, first = 0;
  int rows = 0, placeholders = 0;
  for (int round = 0; round < kRounds; ++round) {
    browser.SetCurrentPath(empty);
    QCoreApplication::processEvents();
    // The folder is in the page cache for both, as after a first look.
    const double seconds = BenchPhotos::Seconds([&] {
      browser.SetCurrentPath(folder);
      grid.viewport()->repaint();
    });
    best = std::min(best, seconds);
    if (round == 0) {
      // The first screen's thumbnails are not made yet: placeholders.
      first = seconds;
      rows = grid.RowCount();
      placeholders = grid.PlaceholderCells();
    }
    if (browser.lbxFiles->Count() != kFiles) {
      std::printf("error: %d files listed, %d expected\n", browser.lbxFiles->Count(), kFiles);
      return 1;
    }
    // Let the workers finish before the next round.
    QElapsedTimer wait;
    wait.start();
    while (grid.PendingThumbnails() > 0 && wait.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!ls.isEmpty()) bestLs = std::min(bestLs, BenchPhotos::Seconds([&] { BenchPhotos::Run({ls, folder}); }));
  }
  std::printf("browser: change to a folder of %d pictures (%d rows): first change %.1f ms (%d cells waiting for "
              "thumbnails), best of %d %.1f ms (target 200 ms); ls of the same folder: %.1f ms\n",
              kFiles, rows, first * 1000, placeholders, kRounds, best * 1000, ls.isEmpty() ? -1.0 : bestLs * 1000);
  return first < 0.2 && best < 0.2 ? 0 : 2;
}
