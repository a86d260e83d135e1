#include "Printing/browser/ThumbWorkers.h"

#include "TestSupport.h"

#include <QFile>
#include <QObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

TEST(ThumbWorkerPool, VisibleJobsFirstThenTheMostRecentlyAskedFor) {
  // The only worker is held on a file that gives nothing until it is written.
  QTemporaryDir dir;
  const QString fifo = dir.filePath("held.jpg");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  QObject receiver;
  QStringList done;
  TThumbWorkerPool pool(&receiver, [&](const TThumbResult& Result) { done.append(Result.Key); }, {}, 1);
  // Whatever happens, the worker is let go before the pool waits for it.
  const auto release = qScopeGuard([&] {
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  });
  TThumbJob held;
  held.Key = held.FileName = fifo;
  pool.Request(held);
  QTRY_COMPARE(pool.Waiting(), 0);

  pool.SetVisibleRange(10, 19);
  pool.Request(Job("B", 0, 1, 0));
  pool.Request(Job("C", 10, 1, 0));
  pool.Request(Job("D", 1, 2, 0));
  pool.Request(Job("E", 11, 2, 1));
  pool.Request(Job("F", 12, 2, 0));
  pool.Touch("B", 0, 3, 0);  // asked for again by a newer paint
  pool.Touch("X", 0, 9, 0);  // not waiting: nothing happens
  EXPECT_EQ(pool.Waiting(), 5);
  {
    // The worker may have given up on the empty file before anything is
    // written: a write without a reader must not end the test program.
    auto* previous = std::signal(SIGPIPE, SIG_IGN);
    const auto restore = qScopeGuard([&] { std::signal(SIGPIPE, previous); });
    QFile writer(fifo);
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
    writer.write("no picture");
  }
  QTRY_COMPARE(done.size(), 6);
  EXPECT_EQ(done, QStringList({fifo, "F", "E", "C", "B", "D"}));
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
  TThumbJob missing = Job("M", 1, 1, 0);
  missing.Loaded = QImage();
  missing.FileName = "/nowhere/missing.jpg";
  pool.Request(missing);
  QTRY_COMPARE(results.size(), 2);
  for (const TThumbResult& r : results) {
    if (r.Key == "A") {
      EXPECT_TRUE(r.Ok);
      EXPECT_EQ(r.Bitmap.size(), QSize(90, 22));
      EXPECT_TRUE(r.Encoded.startsWith("\xff\xd8"));
    } else {
      EXPECT_FALSE(r.Ok);
      EXPECT_FALSE(r.Error.isEmpty());
      EXPECT_TRUE(r.Bitmap.isNull());
    }
  }
}
