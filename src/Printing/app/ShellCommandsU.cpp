/*
 * Turns desktop input into calls of the event handlers. ParseCommandLine splits arguments into
 * commands and switches; ProcessCommandLine and ExecuteMacro send them through Dispatch, which
 * matches the four standard verbs in any case and otherwise falls to OnCmdCustom.
 * MacroLinesFromArguments uses the same parse to build bracketed lines for a running program, in
 * the order a first start would dispatch them. Registration and removal walk FileAssociations from
 * the last to the first, rebuilding each TFileAssociation from its text form.
 */
#include "Printing/app/ShellCommandsU.h"

#include <QCoreApplication>
#include <QDir>

TShellCommandInterface::TShellCommandInterface(QObject* AOwner) : QObject(AOwner) {}

void TShellCommandInterface::RegisterAll(bool Force) {
  if (objectName().isEmpty()) throw Exception(QStringLiteral("No File Type"));
  for (qsizetype i = FileAssociations.size() - 1; i >= 0; --i) {
    TFileAssociation a;
    a.SetAsString(FileAssociations[i]);
    a.BlankStartOption = BlankStartOption;
    // Only a sole owned association gets the standard verbs: each handler that is set adds its
    // verb with an empty option unless the text already has that verb, which then keeps its own
    // option.
    if (FileAssociations.size() == 1 && a.Owns) {
      const std::pair<const TShellStdCommand*, const char*> std[] = {
          {&OnCmdOpenFile, "Open"}, {&OnCmdNewFile, "New"}, {&OnCmdPrintFile, "Print"}, {&OnCmdPrintFileTo, "PrintTo"}};
      for (const auto& [handler, verb] : std)
        if (*handler && a.FindCommand(QLatin1String(verb)) < 0) a.AddCommand(QLatin1String(verb), QString());
    }
    a.Register(objectName(), Force);
  }
}

void TShellCommandInterface::UnregisterAll() {
  for (qsizetype i = FileAssociations.size() - 1; i >= 0; --i) {
    TFileAssociation a;
    a.SetAsString(FileAssociations[i]);
    a.Unregister();
  }
}

bool TShellCommandInterface::Dispatch(const QString& Command, const QString& FileName, const QString& Option) {
  bool handled = false;
  const std::pair<const TShellStdCommand*, const char*> std[] = {
      {&OnCmdOpenFile, "Open"}, {&OnCmdNewFile, "New"}, {&OnCmdPrintFile, "Print"}, {&OnCmdPrintFileTo, "PrintTo"}};
  for (const auto& [handler, verb] : std) {
    // An exception from the handler is swallowed, but the command still counts as handled.
    if (*handler && Command.compare(QLatin1String(verb), Qt::CaseInsensitive) == 0) {
      handled = true;
      try {
        (*handler)(FileName, Option);
      } catch (...) {
      }
    }
  }
  // Also reached for a standard verb whose handler is unset, such as "Open" with OnCmdOpenFile
  // empty.
  if (!handled && OnCmdCustom) {
    handled = true;
    try {
      OnCmdCustom(Command, FileName, Option);
    } catch (...) {
    }
  }
  return handled;
}

QList<TShellArgument> TShellCommandInterface::ParseCommandLine(const QStringList& Args) {
  QList<TShellArgument> out;
  bool filesOnly = false;
  for (qsizetype i = 0; i < Args.size(); ++i) {
    const QString& arg = Args[i];
    if (arg.isEmpty()) continue;
    TShellArgument a;
    // After "--", or for anything not starting with '-' (such as "/home/u/a.jpg"), the argument is
    // a file to open.
    if (filesOnly || !arg.startsWith(QLatin1Char('-'))) {
      a.Command = QStringLiteral("Open");
      a.FileName = arg;
      out << a;
      continue;
    }
    // Only the first "--" gets here; once filesOnly is set, a later "--" is taken as a file name.
    if (arg == QLatin1String("--")) {
      filesOnly = true;
      continue;
    }
    const qsizetype colon = arg.indexOf(QLatin1Char(':'));
    if (colon < 0) {
      a.Kind = TShellArgument::akSwitch;
      a.Switch = arg.mid(1);
      out << a;
      continue;
    }
    // Only the first ':' splits. For "-Print/Opt1:a:b", head is "Print/Opt1", giving Command
    // "Print", Option "Opt1" and FileName "a:b".
    const QString head = arg.mid(1, colon - 1);
    const qsizetype slash = head.indexOf(QLatin1Char('/'));
    a.Command = slash < 0 ? head : head.left(slash);
    a.Option = slash < 0 ? QString() : head.mid(slash + 1);
    a.FileName = arg.mid(colon + 1);
    // The next argument is taken whole, even one starting with '-' or equal to "--"; at the end of
    // the list the file stays empty.
    if (a.FileName.isEmpty() && i + 1 < Args.size()) a.FileName = Args[++i];
    out << a;
  }
  return out;
}

void TShellCommandInterface::ProcessCommandLine(const QStringList& Args) {
  const QList<TShellArgument> parsed = ParseCommandLine(Args);
  // Both switches and commands go from the last argument to the first.
  for (qsizetype i = parsed.size() - 1; i >= 0; --i) {
    const TShellArgument& a = parsed[i];
    if (a.Kind == TShellArgument::akSwitch) {
      if (OnCommandSwitch) {
        try {
          OnCommandSwitch(a.Switch);
        } catch (...) {
        }
      }
    } else {
      Dispatch(a.Command, a.FileName, a.Option);
    }
  }
}

void TShellCommandInterface::FormCreated() {
  if (!AutoProcessCommandLine) return;
  QStringList args = QCoreApplication::arguments();
  if (!args.isEmpty()) args.removeFirst();
  ProcessCommandLine(args);
}

void TShellCommandInterface::ExecuteMacro(const QStringList& Msg) {
  QStringList retained;
  for (const QString& line : Msg) {
    // Needs at least one character between the brackets. Items after the second are joined with
    // blanks into one option: "[Print a.jpg x y]" gives the option "x y".
    if (line.size() > 2 && line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      const QStringList items = CommaTextToList(line.mid(1, line.size() - 2));
      if (items.isEmpty()) continue;
      const QString option = items.size() > 2 ? items.mid(2).join(QLatin1Char(' ')) : QString();
      if (!Dispatch(items[0], items.value(1), option)) retained << line;
    } else {
      retained << line;
    }
  }
  if (OnExecuteMacro && !retained.isEmpty()) {
    try {
      OnExecuteMacro(this, retained);
    } catch (...) {
    }
  }
}

QString TShellCommandInterface::MacroLine(const QString& Command, const QString& FileName, const QString& Option) {
  QString line = QLatin1Char('[') + QuotedItem(Command) + QLatin1Char(' ') + QuotedItem(FileName);
  if (!Option.isEmpty()) line += QLatin1Char(' ') + QuotedItem(Option);
  return line + QLatin1Char(']');
}

QStringList TShellCommandInterface::MacroLinesFromArguments(const QStringList& Args, const QString& WorkingDir) {
  const QList<TShellArgument> parsed = ParseCommandLine(Args);
  QStringList lines;
  for (qsizetype i = parsed.size() - 1; i >= 0; --i) {
    const TShellArgument& a = parsed[i];
    if (a.Kind != TShellArgument::akCommand) continue;
    QString file = a.FileName;
    // Only names not starting with '/' are joined and cleaned: "../b.jpg" with "/home/u/pics"
    // becomes "/home/u/b.jpg".
    if (!file.isEmpty() && !file.startsWith(QLatin1Char('/')) && !WorkingDir.isEmpty())
      file = QDir::cleanPath(WorkingDir + QLatin1Char('/') + file);
    lines << MacroLine(a.Command, file, a.Option);
  }
  return lines;
}

void AddPictureAssociations(TShellCommandInterface& Shell, const QString& Masks, const QString& ATitle) {
  // "*.JPG; *.png" yields "JPG" and "png": blanks are trimmed, a leading "*." is cut, and an entry
  // left empty is skipped.
  for (QString ext : Masks.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    ext = ext.trimmed();
    if (ext.startsWith(QLatin1String("*."))) ext = ext.mid(2);
    if (ext.isEmpty()) continue;
    TFileAssociation a;
    a.Name = QStringLiteral("Tavora.Image");
    a.Extensions = QStringList{ext};
    a.Owns = false;
    a.Icon = 0;
    a.AddCommand(QStringLiteral("Print with ") + ATitle, QStringLiteral("Opt1"));
    Shell.FileAssociations << a.AsString();
  }
}

void AssociatePictures(TShellCommandInterface& Shell, bool Force) {
  // The desktop has no per-user choice to clear besides the one
  // Register(force) already takes back ("Removed Associations").
  Shell.RegisterAll(Force);
}

void RemovePictureAssociation(TShellCommandInterface& Shell) { Shell.UnregisterAll(); }
