/*
 * Chooses what a run does from its arguments before any application object exists. A print command
 * goes to RunPrintCommand with the raw arguments, --version, -v and --help print to stdout and
 * return 0, and anything else goes to RunTavora.
 */
#include "Printing/app/MainU.h"
#include "Printing/app/PrintCommandU.h"
#include "platform/Version.h"

#include <QStringList>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  // Answered before any window system is touched, so they work anywhere.
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  // The print check comes first, so a print command wins even when --help is also given.
  if (IsPrintCommand(args)) return RunPrintCommand(argc, argv);
  for (int i = 1; i < argc; ++i) {
    // The first of these switches in argument order decides; any later ones are never looked at.
    if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-v") == 0) {
      std::printf("Tavora %s\n", TAVORA_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf("Usage: tavora [FILE]...\n"
                  "Opens the program's window with the pictures, picture lists (.lst) or\n"
                  "document (.tavora) given added or opened.\n"
                  "\n"
                  "  --version  show the version\n"
                  "  --help     show this text\n"
                  "\n"
                  "%s",
                  qPrintable(PrintCommandUsage()));
      return 0;
    }
  }
  return RunTavora(argc, argv);
}
