// The thumbnail grid on a folder of photographs, as a user meets it.
//
// 200 photo-like 4000 x 3000 JPEGs (24 made once, the rest copies under
// other names) in an 800 x 600 grid of large icons, in one run:
//   (a) cold caches: the time until every visible cell shows its thumbnail;
//   (b) warm disk cache, a new grid (empty memory ring): the same;
//   (c) scrolling from the top to the end a screen at a time, each screen
//       waited for until every cell shows its thumbnail;
//   (d) the longest time the event loop was kept from running during (a)
//       to (c), seen by a 2 ms repeating timer.
// Each is the best of three rounds (fresh cache folders each time); the
// references are timed in every round as well.
// Compared with "djpeg -scale 1/8" over the visible files one after another
// (the decoding floor of one core) and "vipsthumbnail -s 90x75" over them.
// Targets: (a) at most 0.65 x the djpeg floor, (b) at most 3 ms per visible
// thumbnail, (d) at most 50 ms.

#include "BenchPhotos.h"
#include "Printing/browser/IEFunctions.h"
#include "Printing/browser/lbxIEThumbGrid.h"
#include "platform/images/Images.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QWindow>
#include <QTimer>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <vector>


namespace {

constexpr int kPictures = 200;
constexpr int kRounds = 3;

using BenchPhotos::Run;

// Watches the event loop: the longest gap between two ticks of a short
// repeating timer, beyond the interval itself.
class TStallWatch {
public:
  TStallWatch() {
    FTimer.setTimerType(Qt::PreciseTimer);
    FTimer.setInterval(2);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      const qint64 now = FClock.nsecsElapsed();
      if (FLast >= 0) {
        FLongest = std::max(FLongest, now - FLast - 2'000'000);
        FPhaseLongest = std::max(FPhaseLongest, now - FLast - 2'000'000);
      }
      FLast = now;
    });
    FClock.start();
  }
  // Watches from now on, until Stop.
  void Start() {
    FLast = -1;
    FTimer.start();
  }
  void Stop() { FTimer.stop(); }
  double LongestMs() const { return FLongest / 1e6; }
  // The longest gap since the last call (or since watching began).
  double PhaseLongestMs() {
    const double longest = FPhaseLongest / 1e6;
    FPhaseLongest = 0;
    return longest;
  }

private:
  QTimer FTimer;
  QElapsedTimer FClock;
  qint64 FLast = -1;
  qint64 FLongest = 0;
  qint64 FPhaseLongest = 0;
};

// CPU seconds used so far by this process (all threads) or by its
// finished children.
double CpuSeconds(int Who) {
  rusage usage{};
  getrusage(Who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds used so far by the calling thread.
double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec + t.tv_nsec / 1e9;
}

double LoadAverage() {
  double load[1] = {0};
  return getloadavg(load, 1) == 1 ? load[0] : 0;
}

// Runs the event loop until every visible cell shows its thumbnail; answers
// the seconds taken since Start.
double WaitUntilShown(TlbxIEThumbGrid& Grid, const QElapsedTimer& Start) {
  while (!Grid.windowHandle() || !Grid.windowHandle()->isExposed())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  int painted = 0;
  Grid.OnProcessingEnd = [&painted](QObject*) { ++painted; };
  Grid.viewport()->repaint();
  while (painted == 0 || Grid.PendingThumbnails() > 0 || Grid.PlaceholderCells() > 0)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  Grid.OnProcessingEnd = nullptr;
  return Start.nsecsElapsed() / 1e9;
}

std::unique_ptr<TlbxIEThumbGrid> NewGrid(TThumbItemList& List, TIEFunctions& Functions, const QString& Cache) {
  auto grid = std::make_unique<TlbxIEThumbGrid>();
  grid->SetDiskCacheDirectory(Cache);
  grid->SetAttachedIEFunctions(&Functions);
  grid->SetAttachedListbox(&List);
  grid->SetThumbDisplayType(tdtLargeIcon);
  grid->resize(800, 600);
  grid->UpdateGrid(false, true);
  return grid;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QString folder = qEnvironmentVariable("TAVORA_BENCH_DATA");
  if (folder.isEmpty()) folder = QCoreApplication::applicationDirPath() + QStringLiteral("/thumbs-data");
  const QStringList files = BenchPhotos::Pictures(folder, kPictures);
  // Every method finds the files in the page cache.
  for (const QString& f : files) (void)Images::ReadFileBytes(f);

  const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
  const QString vips = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
  TIEFunctions functions;
  TStallWatch stalls;
  double cold = 1e9, warm = 1e9, scrolled = 1e9, coldStall = 0, djpegSeconds = 1e9, vipsSeconds = 1e9;
  double coldCpu = 1e9, coldGuiCpu = 1e9, djpegCpu = 1e9, warmStall = 0, scrollStall = 0;
  int visible = 0, screens = 0;

  // Best of three rounds; the references are timed in every round too, so
  // that a machine busy with other work weighs on all alike.
  for (int round = 0; round < kRounds; ++round) {
    QTemporaryDir cacheRoot;
    const QString cache = cacheRoot.path() + QStringLiteral("/Cache/");

    // (a) Cold caches.
    TThumbItemList list;
    list.SetItems(files);
    auto grid = NewGrid(list, functions, cache);
    stalls.Start();
    const double cpuBefore = CpuSeconds(RUSAGE_SELF), guiBefore = ThreadCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    grid->EndUpdate(true, false);
    grid->show();
    cold = std::min(cold, WaitUntilShown(*grid, clock));
    coldCpu = std::min(coldCpu, CpuSeconds(RUSAGE_SELF) - cpuBefore);
    coldGuiCpu = std::min(coldGuiCpu, ThreadCpuSeconds() - guiBefore);
    visible = std::min<int>(kPictures, grid->ColCount() * grid->VisibleRowCount());
    coldStall = std::max(coldStall, stalls.PhaseLongestMs());

    // (b) Warm disk cache, a new grid.
    grid.reset();
    TThumbItemList list2;
    list2.SetItems(files);
    grid = NewGrid(list2, functions, cache);
    clock.restart();
    grid->EndUpdate(true, false);
    grid->show();
    warm = std::min(warm, WaitUntilShown(*grid, clock));
    warmStall = std::max(warmStall, stalls.PhaseLongestMs());

    // (c) A screen at a time to the end.
    screens = 0;
    clock.restart();
    while (grid->TopRow() < grid->verticalScrollBar()->maximum()) {
      grid->verticalScrollBar()->setValue(grid->TopRow() + grid->VisibleRowCount());
      WaitUntilShown(*grid, clock);
      ++screens;
    }
    scrolled = std::min(scrolled, clock.nsecsElapsed() / 1e9);
    grid.reset();
    stalls.Stop();
    scrollStall = std::max(scrollStall, stalls.PhaseLongestMs());

    // The references, over the files visible in (a).
    const QStringList shown = files.mid(0, visible);
    if (!djpeg.isEmpty()) {
      const double cpuBefore = CpuSeconds(RUSAGE_CHILDREN);
      djpegSeconds = std::min(djpegSeconds, BenchPhotos::Seconds([&] {
        for (const QString& f : shown) Run({djpeg, "-scale", "1/8", "-outfile", "/dev/null", f});
      }));
      djpegCpu = std::min(djpegCpu, CpuSeconds(RUSAGE_CHILDREN) - cpuBefore);
    }
    if (!vips.isEmpty()) {
      QTemporaryDir out;
      vipsSeconds = std::min(vipsSeconds, BenchPhotos::Seconds([&] {
        Run(QStringList{vips, "-s", "90x75", "-o", out.path() + QStringLiteral("/%s.jpg")} + shown);
      }));
    }
  }
  const double longestStall = stalls.LongestMs();
  if (djpeg.isEmpty()) djpegSeconds = -1;
  if (vips.isEmpty()) vipsSeconds = -1;

  std::printf("%d photos of %d x %d in an 800 x 600 grid of large icons: %d visible cells, %d worker threads,\n"
              "best of %d rounds\n",
              kPictures, BenchPhotos::kWidth, BenchPhotos::kHeight, visible, QThread::idealThreadCount(), kRounds);
  std::printf("(a) cold caches:           %8.1f ms  (%.1f ms per visible thumbnail)\n", cold * 1000,
              cold * 1000 / visible);
  if (djpegSeconds > 0) {
    std::printf("    djpeg -scale 1/8, one after another: %8.1f ms   (a) / djpeg = %.2f   (target at most 0.65)\n",
                djpegSeconds * 1000, cold / djpegSeconds);
    // What the machine's other work cannot change: processor time spent.
    std::printf("    processor time: ours %.1f ms per thumbnail (workers %.1f, window %.1f), djpeg %.1f ms per file,\n"
                "    ratio %.2f (workers alone %.2f)\n",
                coldCpu * 1000 / visible, (coldCpu - coldGuiCpu) * 1000 / visible, coldGuiCpu * 1000 / visible,
                djpegCpu * 1000 / visible, coldCpu / djpegCpu, (coldCpu - coldGuiCpu) / djpegCpu);
    std::printf("    load average while running: %.2f on %d cores\n", LoadAverage(), QThread::idealThreadCount());
  }
  else
    std::printf("    djpeg not found: install libjpeg-turbo-progs\n");
  if (vipsSeconds > 0)
    std::printf("    vipsthumbnail -s 90x75:              %8.1f ms   (a) / vipsthumbnail = %.2f\n",
                vipsSeconds * 1000, cold / vipsSeconds);
  else
    std::printf("    vipsthumbnail not found: install libvips-tools\n");
  std::printf("(b) warm disk cache:       %8.1f ms  (%.2f ms per visible thumbnail, target at most 3)\n",
              warm * 1000, warm * 1000 / visible);
  std::printf("(c) scrolling to the end:  %8.1f ms  (%d screens, %.1f ms per screen)\n", scrolled * 1000, screens,
              scrolled * 1000 / std::max(1, screens));
  std::printf("(d) longest event-loop stall: %.1f ms  (target at most 50; (a) %.1f, (b) %.1f, (c) %.1f ms)\n",
              longestStall, coldStall, warmStall, scrollStall);
  std::printf("    peak memory %.0f MB\n", BenchPhotos::PeakResidentMb());
  return 0;
}
