#pragma once

// A named pipe that the program must never open for reading, watched so
// that a test on it always ends by itself: whenever a reader has the pipe
// open (the fault), the watch opens it for writing and closes it again,
// which lets a reader blocked in its open or read go on to an empty file,
// and counts it.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class TFifoWatch {
public:
  explicit TFifoWatch(const QString& Path) : FPath(QFile::encodeName(Path)) {
    FMade = ::mkfifo(FPath.constData(), 0600) == 0;
    if (FMade) FThread = std::thread([this] { Watch(); });
  }
  ~TFifoWatch() {
    {
      std::lock_guard lock(FMutex);
      FStop = true;
    }
    FWake.notify_all();
    if (FThread.joinable()) FThread.join();
  }
  TFifoWatch(const TFifoWatch&) = delete;
  TFifoWatch& operator=(const TFifoWatch&) = delete;

  bool Made() const { return FMade; }
  // How often a reader was found with the pipe open.
  int ReadersSeen() const { return FReaders.load(); }

private:
  void Watch() {
    std::unique_lock lock(FMutex);
    while (!FStop) {
      // Opening the writing end without blocking succeeds only while a
      // reader has the pipe open.
      const int fd = ::open(FPath.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        ++FReaders;
        ::close(fd);
      }
      FWake.wait_for(lock, std::chrono::milliseconds(5), [this] { return FStop; });
    }
  }

  QByteArray FPath;
  bool FMade = false;
  std::atomic<int> FReaders{0};
  std::mutex FMutex;
  std::condition_variable FWake;
  bool FStop = false;
  std::thread FThread;
};
