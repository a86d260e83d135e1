#include "TestSupport.h"

#include "platform/Application.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
TDialogScript* GScript = nullptr;
}

// The sanitizers' settings of every test program, wherever it is started
// from (CTest, by hand, a debugger); ASAN_OPTIONS and the like given in
// the environment still win.
extern "C" const char* __asan_default_options() { return "detect_leaks=1:abort_on_error=0:strict_string_checks=1"; }
extern "C" const char* __lsan_default_options() {
  return "suppressions=" TAVORA_TEST_SOURCE_DIR "/lsan.supp:print_suppressions=0";
}
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }

TDialogScript& TestDialogs() { return *GScript; }

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The same texts and number formats on every machine.
  qputenv("LC_ALL", "C.UTF-8");
  // Nothing a test writes may reach the user's own folders.
  QTemporaryDir home;
  qputenv("TAVORA_HOME", home.path().toLocal8Bit());
  qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toLocal8Bit());

  TApplication app(argc, argv);
  TDialogScript script;
  GScript = &script;
  ::testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  GScript = nullptr;
  return rc;
}
