#pragma once

// Commands from the desktop: the program's command-line arguments and the
// macro lines a second start (or a file manager's verb) hands to the running
// program, parsed into commands (verb, file name, option) and given to event
// handlers; and the file associations that put the program's verbs on the
// desktop (FileAssociationU.h).
//
// Command-line forms. An absolute path starts with "/" and names often hold
// "-", so:
// - an argument starting with "/" is always a file name (the command
//   "Open"), never a command;
// - "-<command>:<file>" is a command; the file is everything after the
//   first ":", whole (a "/" or "-" in it never starts an option);
// - "-<command>/<option>:<file>" gives the command an option;
// - "-<command>:" or "-<command>/<option>:" with nothing after the colon
//   takes the next argument whole as its file (this is the form the
//   desktop's verbs use, so any path reaches the command untouched);
// - "--" ends the commands: every later argument is a file name;
// - any other argument starting with "-" is a switch (OnCommandSwitch gets
//   it without its first character); empty arguments are ignored;
// - any other argument is a file name (the command "Open").
// The arguments are dispatched from the last to the first.
//
// Macro lines: "[<command> <file> <option...>]", the items separated by
// commas or blanks, double quotes grouping ("" inside stands for one quote).
// Everything runs on the GUI thread.

#include "Printing/app/FileAssociationU.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// One argument group of the command line.
struct TShellArgument {
  enum TKind { akCommand, akSwitch };
  TKind Kind = akCommand;
  QString Command;  // akCommand: the verb ("Open" for file names)
  QString FileName;
  QString Option;
  QString Switch;  // akSwitch: the argument without its first character
};

class TShellCommandInterface : public QObject {
  Q_OBJECT
public:
  using TShellStdCommand = std::function<void(const QString& FileName, const QString& Option)>;
  using TShellCustomCommand = std::function<void(const QString& Command, const QString& FileName, const QString& Option)>;
  using TCommandSwitch = std::function<void(const QString& Switch)>;
  using TMacroEvent = std::function<void(QObject* Sender, const QStringList& Msg)>;

  // The object name is the topic of the associations (RegisterAll needs one).
  explicit TShellCommandInterface(QObject* AOwner = nullptr);

  bool AutoProcessCommandLine = true;
  QString BlankStartOption;
  // Association text forms (TFileAssociation::AsString).
  QStringList FileAssociations;

  TShellStdCommand OnCmdOpenFile, OnCmdNewFile, OnCmdPrintFile, OnCmdPrintFileTo;
  TShellCustomCommand OnCmdCustom;
  TCommandSwitch OnCommandSwitch;
  TMacroEvent OnExecuteMacro;

  // Every association, from the last to the first. "No File Type" when the
  // component has no name.
  void RegisterAll(bool Force);
  void UnregisterAll();

  // Gives a command to the handlers ("Open", "New", "Print", "PrintTo" in
  // any case, else OnCmdCustom); errors of the handlers are swallowed.
  // Answers whether a handler ran.
  bool Dispatch(const QString& Command, const QString& FileName, const QString& Option);

  // The arguments (without the program's name) in argument order.
  static QList<TShellArgument> ParseCommandLine(const QStringList& Args);
  // Dispatches the arguments from the last to the first (switches to
  // OnCommandSwitch).
  void ProcessCommandLine(const QStringList& Args);
  // When AutoProcessCommandLine is set: ProcessCommandLine of the program's
  // own arguments. The owning window calls it once it is created.
  void FormCreated();

  // A list of macro lines: each "[...]" line is dispatched; lines no
  // handler took, and lines of any other shape, go to OnExecuteMacro
  // (errors swallowed). A line of just "[]" is retained; "[ ]" is dropped.
  void ExecuteMacro(const QStringList& Msg);

  // The macro lines that carry the command-line arguments to a running
  // program, in the order a first start would dispatch them (last argument
  // first); relative file names are made absolute against WorkingDir.
  // Switches do not travel.
  static QStringList MacroLinesFromArguments(const QStringList& Args, const QString& WorkingDir);
  // One macro line: "[" quoted command, quoted file, quoted option "]".
  static QString MacroLine(const QString& Command, const QString& FileName, const QString& Option);
};

// The picture association of the main window: for each extension of Masks
// ("*.BMP;*.JPG;..."), an association "Tavora.Image" of that extension,
// not owned, with the one verb "Print with " + ATitle and option "Opt1".
void AddPictureAssociations(TShellCommandInterface& Shell, const QString& Masks, const QString& ATitle);
// Adds the verb on the desktop (force: also where the user had taken it off
// a type), or removes it.
void AssociatePictures(TShellCommandInterface& Shell, bool Force);
void RemovePictureAssociation(TShellCommandInterface& Shell);
