#pragma once

// For the fuzz targets that draw or lay out text: a GUI application on the
// offscreen platform, made once, and the leak report kept to our own code
// (fontconfig keeps its caches for the life of the process).

#include <QGuiApplication>

extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace FuzzGui {

inline QGuiApplication* Start(const char* Name) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char* argv[] = {const_cast<char*>(Name), nullptr};
  return new QGuiApplication(argc, argv);
}

}  // namespace FuzzGui
