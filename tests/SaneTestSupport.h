#pragma once

// Scanning in tests with SANE's own "test" backend: a real SANE device that
// delivers real frames. SANE_CONFIG_DIR points at a copy of
// tests/Printing/acquire/sane/ (dll.conf lists "test"; test.conf sets the
// device's starting options), rewritten by each test before it scans;
// libsane reads both files at every sane_init, i.e. at every acquisition.
//
// A test program that scans says TAVORA_SANE_TEST_PROGRAM once (in one of
// its files, at file level) and is linked with pthread_setcanceltype
// exported (tests/CMakeLists.txt). It suppresses the leaks of the backend
// itself, and keeps the backend's reader thread from being cancelled
// asynchronously: the backend asks for that, and a frame that ends at once
// (sane_cancel right after sane_start) could then stop the thread inside
// the allocator with its lock held, which hangs the program at its end.
// Cancelled where it waits (writing its pipe), the thread leaves nothing
// locked.
#define TAVORA_SANE_TEST_PROGRAM                                                                  \
  extern "C" const char* __lsan_default_suppressions() { return "leak:libsane-test.so\n"; }     \
  extern "C" int pthread_setcanceltype(int, int* Old) noexcept {                                 \
    using TSetCancelType = int (*)(int, int*);                                                   \
    static const auto real = reinterpret_cast<TSetCancelType>(dlsym(RTLD_NEXT, "pthread_setcanceltype")); \
    return real ? real(PTHREAD_CANCEL_DEFERRED, Old) : 0;                                        \
  }

#include "Printing/acquire/SaneU.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <functional>
#include <utility>

// The SANE configuration folder of this test program. libsane takes
// SANE_CONFIG_DIR once per process, at its first sane_init.
inline const QTemporaryDir& SaneDir() {
  static QTemporaryDir dir;
  static const bool set = [] {
    qputenv("SANE_CONFIG_DIR", dir.path().toLocal8Bit());
    // The test backend stays loaded (libsane unloads its backends at
    // sane_exit), so that LeakSanitizer can name it: its reader thread
    // leaves its 64 KB buffer behind when a frame ends.
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&sane_init), &info) && info.dli_fname) {
      const QString backend =
          QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + QStringLiteral("/sane/libsane-test.so.1");
      dlopen(backend.toLocal8Bit().constData(), RTLD_NOW | RTLD_NODELETE);
    }
    return true;
  }();
  Q_UNUSED(set);
  return dir;
}

// dll.conf and test.conf of the project's fixture, test.conf with the extra
// lines after its own (a later line wins); without devices dll.conf lists
// no backend.
inline void WriteSaneConfig(const QStringList& Extra = {}, bool Devices = true) {
  const QString fixture = QStringLiteral(TAVORA_TEST_SOURCE_DIR "/Printing/acquire/sane/");
  QByteArray conf = ReadWholeFile(fixture + QStringLiteral("test.conf"));
  ASSERT_NE(conf, QByteArray("<unreadable>"));
  for (const QString& line : Extra) conf += line.toUtf8() + '\n';
  WriteWholeFile(SaneDir().filePath(QStringLiteral("test.conf")), conf);
  WriteWholeFile(SaneDir().filePath(QStringLiteral("dll.conf")),
                 Devices ? ReadWholeFile(fixture + QStringLiteral("dll.conf")) : QByteArray("# no backends\n"));
}

using TDialogDriver = std::function<int(QDialog&)>;

// Works the scan dialog as a user: picks the texts in the combo boxes named,
// then presses Scan.
inline TDialogDriver ScanDriver(const QList<std::pair<const char*, QString>>& Choices = {}, int Resolution = 0) {
  return [=](QDialog& Dialog) -> int {
    EXPECT_EQ(Dialog.objectName(), QStringLiteral("dlgScan"));
    for (const auto& [name, text] : Choices) {
      auto* box = Dialog.findChild<QComboBox*>(QLatin1String(name));
      EXPECT_NE(box, nullptr) << name;
      if (!box) return QDialog::Rejected;
      const int at = box->findText(text);
      EXPECT_GE(at, 0) << name << " " << text.toStdString();
      box->setCurrentIndex(at);
    }
    if (Resolution > 0) Dialog.findChild<QSpinBox*>(QStringLiteral("sedtResolution"))->setValue(Resolution);
    Dialog.findChild<QPushButton*>(QStringLiteral("btnScan"))->click();
    return Dialog.result();
  };
}
