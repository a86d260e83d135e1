/*
 * Tests the thumbnail worker pool: the order in which it serves queued jobs, and what a finished
 * result carries. Jobs go in by Request and can be moved to a newer batch by Touch. Results come
 * back through the callback given at construction, while SetOnMade sees each result as it is made,
 * which the first test uses to hold the only worker.
 */
#include "Printing/browser/ThumbWorkers.h"

#include "TestSupport.h"

#include <QFile>
#include <QObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds a job whose key and file name are both Name, with a 40 x 30 red picture already loaded so
// that no file has to be read.
TThumbJob Job(const QString& Name, int Item, quint64 Batch, int Order) {
  TThumbJob job;
  job.Key = job.FileName = Name;
  job.Item = Item;
  job.Batch = Batch;
  job.Order = Order;
  QImage picture(40, 30, QImage::Format_RGB888);
  picture.fill(Qt::red);
  job.Loaded = picture;
  return job;
}

}  // namespace

// With items 10 to 19 visible, C, E and F go before B and D. Among these, the newer batch comes
// first and, within a batch, the lower Order, so F (batch 2, order 0), then E (batch 2, order 1),
// then C. Of the rest, B, touched up to batch 3, goes before D of batch 2.
TEST(ThumbWorkerPool, VisibleJobsFirstThenTheMostRecentlyAskedFor) {
  // The only worker is held on its first result until the others wait.
  QObject receiver;
  QStringList done;
  TThumbWorkerPool pool(&receiver, [&](const TThumbResult& Result) { done.append(Result.Key); }, {}, 1);
  std::promise<void> go;
  std::shared_future<void> released = go.get_future().share();
  std::promise<void> holding;
  pool.SetOnMade([&, released](const TThumbResult& Result) {
    if (Result.Key != "held") return;
    holding.set_value();
    released.wait();
  });
  // Whatever happens, the worker is let go before the pool waits for it.
  bool let = false;
  const auto release = qScopeGuard([&] {
    if (!let) go.set_value();
  });
  pool.Request(Job("held", 0, 0, 0));
  holding.get_future().wait();

  pool.SetVisibleRange(10, 19);
  pool.Request(Job("B", 0, 1, 0));
  pool.Request(Job("C", 10, 1, 0));
  pool.Request(Job("D", 1, 2, 0));
  pool.Request(Job("E", 11, 2, 1));
  pool.Request(Job("F", 12, 2, 0));
  pool.Touch("B", 0, 3, 0);  // asked for again by a newer paint
  pool.Touch("X", 0, 9, 0);  // not waiting: nothing happens
  // B to F are waiting; "held" is already taken by the worker.
  EXPECT_EQ(pool.Waiting(), 5);
  let = true;
  go.set_value();
  QTRY_COMPARE(done.size(), 6);
  EXPECT_EQ(done, QStringList({"held", "F", "E", "C", "B", "D"}));
}

TEST(ThumbWorkerPool, ResultsCarryTheFittedThumbnailAndItsCacheBytes) {
  QObject receiver;
  QList<TThumbResult> results;
  TThumbWorkerPool pool(&receiver, [&](const TThumbResult& Result) { results.append(Result); });
  TThumbJob job = Job("A", 0, 1, 0);
  job.Loaded = QImage(400, 100, QImage::Format_RGB888);
  job.Loaded.fill(Qt::blue);
  job.Encode = true;
  job.Doubled = true;  // a small-icon box of 45 x 37, kept at twice the size
  job.BoxWidth = 45;
  job.BoxHeight = 37;
  pool.Request(job);
  // No picture is loaded and no file exists at that path, so the result fails with an error text
  // and no bitmap.
  TThumbJob missing = Job("M", 1, 1, 0);
  missing.Loaded = QImage();
  missing.FileName = "/nowhere/missing.jpg";
  pool.Request(missing);
  QTRY_COMPARE(results.size(), 2);
  for (const TThumbResult& r : results) {
    if (r.Key == "A") {
      EXPECT_TRUE(r.Ok);
      // Doubled, the box is 90 x 74. The 400 x 100 picture fitted to it is 90 wide and 100 x 90 /
      // 400 = 22.5, so 22, high.
      EXPECT_EQ(r.Bitmap.size(), QSize(90, 22));
      // Encode asks for the cache bytes, which begin with the JPEG start marker.
      EXPECT_TRUE(r.Encoded.startsWith("\xff\xd8"));
    } else {
      EXPECT_FALSE(r.Ok);
      EXPECT_FALSE(r.Error.isEmpty());
      EXPECT_TRUE(r.Bitmap.isNull());
    }
  }
}
