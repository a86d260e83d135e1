#pragma once

// Printing from the command line without a window:
//
//   tavora --print [--printer NAME] [--thumbs ACROSSxDOWN | --layout NAME |
//                  --size NAME] [--captions] [--copies N] FILE...
//
// The files (pictures, folders of pictures, ".lst" lists, or one ".tavora"
// document) go into the program's own document, are placed as asked and
// printed through the program's picture output, on the offscreen platform:
// no display is needed and nothing is shown. Progress goes to standard
// error.

#include <QString>
#include <QStringList>

struct TPrintCommand {
  enum TPlacement {
    pcDefault,  // the document's default placement, or a document as saved
    pcThumbs,   // a contact sheet of Across x Down
    pcLayout,   // a named layout
    pcSize,     // a named picture size, packed by size
  };
  TPlacement Placement = pcDefault;
  int Across = 0;
  int Down = 0;
  QString LayoutName;
  QString SizeName;
  // A queue's name, "pdf:" and a file name, or empty for the default printer.
  QString Printer;
  bool Captions = false;
  int Copies = 1;
  QStringList Files;
  bool Help = false;
};

// Whether the arguments (without the program's name) ask for the print
// command.
bool IsPrintCommand(const QStringList& Args);
// Reads the arguments (without the program's name); raises Exception with
// what is wrong with them.
TPrintCommand ParsePrintCommand(const QStringList& Args);
// The text --help shows.
QString PrintCommandUsage();
// The print command as the program: answers the exit code (0 printed, 1 the
// printing failed, 2 the command was wrong).
int RunPrintCommand(int argc, char** argv);
