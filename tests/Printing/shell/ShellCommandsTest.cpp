/*
 * Checks how command-line arguments, macro lines and verbs reach the shell interface's handlers,
 * and how a file association is written to text and read back. TRecorder turns each handler call
 * into one string in Calls and each line passed on to OnExecuteMacro into Macros, so every test
 * compares those lists with expected ones. One test proves that arguments handed over as macro
 * lines give the same calls as the same arguments processed directly.
 */
#include "Printing/app/ShellCommandsU.h"

#include "TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

// A shell command interface whose handlers write down every call.
struct TRecorder {
  TShellCommandInterface Shell;
  QStringList Calls;
  QStringList Macros;

  // WithOpen or WithCustom set to false leaves that handler unset, so a test can see what Dispatch
  // and ExecuteMacro do when a verb finds no handler.
  explicit TRecorder(bool WithOpen = true, bool WithCustom = true) {
    if (WithOpen)
      Shell.OnCmdOpenFile = [this](const QString& F, const QString& O) { Calls << "open|" + F + "|" + O; };
    // Each record joins verb, file and option with "|", for example printto|/tmp/a.jpg|HP Laser.
    // Custom records put the command name after "custom:".
    Shell.OnCmdPrintFileTo = [this](const QString& F, const QString& O) { Calls << "printto|" + F + "|" + O; };
    if (WithCustom)
      Shell.OnCmdCustom = [this](const QString& C, const QString& F, const QString& O) {
        Calls << "custom:" + C + "|" + F + "|" + O;
      };
    Shell.OnCommandSwitch = [this](const QString& S) { Calls << "switch|" + S; };
    // Receives the lines no handler took, and keeps them in Macros.
    Shell.OnExecuteMacro = [this](QObject*, const QStringList& M) { Macros << M; };
  }
};

struct TCommandLineCase {
  QStringList Args;
  QStringList Calls;  // in dispatch order
};

// Arguments are handled from the last to the first, so {"first.jpg", "/second.jpg"} records
// /second.jpg first. After "--", arguments starting with "-" are files, and an empty argument
// gives no call.
TEST(ShellCommandLine, ArgumentsBecomeCommandsFromTheLastToTheFirst) {
  const QList<TCommandLineCase> cases = {
      // The command's name ignores case; a path holding "/" and "-" stays whole.
      {{"-OPEN:/home/u/my-pics/a-b.jpg"}, {"open|/home/u/my-pics/a-b.jpg|"}},
      {{"-open:pic.jpg"}, {"open|pic.jpg|"}},
      // The verb's own form: command and option first, the file as the next argument.
      {{"-Print with Tavora/Opt1:", "/tmp/x-y/it's, \"odd\".jpg"},
       {"custom:Print with Tavora|/tmp/x-y/it's, \"odd\".jpg|Opt1"}},
      {{"-printto/HP Laser:/tmp/a.jpg"}, {"printto|/tmp/a.jpg|HP Laser"}},
      // An absolute path is a file, even when it holds a colon.
      {{"/home/u/a:b.jpg"}, {"open|/home/u/a:b.jpg|"}},
      {{"first.jpg", "/second.jpg"}, {"open|/second.jpg|", "open|first.jpg|"}},
      {{"-x", "-debug"}, {"switch|debug", "switch|x"}},
      {{"--", "-not-a-switch.jpg", "-open:x"}, {"open|-open:x|", "open|-not-a-switch.jpg|"}},
      {{"", "a.jpg"}, {"open|a.jpg|"}},
      // A command at the end with nothing after its colon has no file.
      {{"-open:"}, {"open||"}},
  };
  for (const auto& c : cases) {
    // A fresh recorder for each case, so calls from one case never carry over into the next.
    TRecorder r;
    r.Shell.ProcessCommandLine(c.Args);
    EXPECT_EQ(r.Calls, c.Calls) << c.Args.join(' ').toStdString();
  }
}

TEST(ShellDispatch, StandardVerbsIgnoreCaseOtherwiseCustomAndErrorsAreSwallowed) {
  TRecorder r;
  EXPECT_TRUE(r.Shell.Dispatch("PRINTTO", "f", "o"));
  EXPECT_TRUE(r.Shell.Dispatch("Print", "f", ""));  // no Print handler: the custom one
  EXPECT_EQ(r.Calls, (QStringList{"printto|f|o", "custom:Print|f|"}));

  // With no custom handler, an unknown verb makes Dispatch return false. A handler that throws,
  // whether an Exception or a plain 42, still counts as dispatched, and nothing escapes Dispatch.
  TRecorder plain(true, false);
  EXPECT_FALSE(plain.Shell.Dispatch("Unknown", "f", ""));
  plain.Shell.OnCmdOpenFile = [](const QString&, const QString&) { throw Exception("broken handler"); };
  EXPECT_TRUE(plain.Shell.Dispatch("open", "f", ""));
  plain.Shell.OnCmdOpenFile = [](const QString&, const QString&) { throw 42; };
  EXPECT_TRUE(plain.Shell.Dispatch("open", "f", ""));
}

TEST(ShellMacro, LinesAreDispatchedAndTheRestRetained) {
  struct TCase {
    QString Line;
    QString Call;      // empty: no handler ran
    bool Retained;
  };
  // Fields are split by spaces or commas, and doubled quotes inside a quoted field give one quote.
  // The unquoted tail "a b  c" becomes "a b c" with single spaces.
  const QList<TCase> cases = {
      {"[\"Print with Tavora\" \"/a b/c-d.jpg\" \"Opt1\"]", "custom:Print with Tavora|/a b/c-d.jpg|Opt1", false},
      {"[open,\"/x.jpg\",a b  c]", "open|/x.jpg|a b c", false},
      {"[open]", "open||", false},
      {"[\"open\" \"say \"\"hi\"\".jpg\"]", "open|say \"hi\".jpg|", false},
      {"[]", "", true},     // two brackets: retained
      {"[ ]", "", false},   // two brackets and a space: dropped
      {"no brackets", "", true},
      {"[unterminated \"quote]", "custom:unterminated|quote|", false},
  };
  for (const auto& c : cases) {
    TRecorder r;
    r.Shell.ExecuteMacro({c.Line});
    EXPECT_EQ(r.Calls, c.Call.isEmpty() ? QStringList() : QStringList{c.Call}) << c.Line.toStdString();
    EXPECT_EQ(r.Macros, c.Retained ? QStringList{c.Line} : QStringList()) << c.Line.toStdString();
  }
  // A line no handler takes is retained; an error of OnExecuteMacro is swallowed.
  TRecorder none(false, false);
  // "[open "g"]" is retained as well, because this recorder has no open handler to take it.
  none.Shell.ExecuteMacro({"[Other \"f\"]", "[open \"g\"]"});
  EXPECT_EQ(none.Macros, (QStringList{"[Other \"f\"]", "[open \"g\"]"}));
  none.Shell.OnExecuteMacro = [](QObject*, const QStringList&) { throw Exception("x"); };
  none.Shell.ExecuteMacro({"[]"});
}

// MacroLinesFromArguments makes relative paths absolute against "/work/dir": "rel/a b.jpg" becomes
// "/work/dir/rel/a b.jpg" and "../up.png" becomes "/work/up.png". The direct run is given those
// paths already resolved.
TEST(ShellMacro, ASecondStartsArgumentsArriveAsTheFirstStartWouldDispatchThem) {
  const QStringList args = {"rel/a b.jpg", "-Print with Tavora/Opt1:", "/p/[x], \"y\" -z.jpg",
                            "-debug", "-open:../up.png", "/p/new\nline.jpg"};
  TRecorder direct;
  QStringList absolute = args;
  absolute[0] = "/work/dir/rel/a b.jpg";
  absolute[4] = "-open:/work/up.png";
  direct.Shell.ProcessCommandLine(absolute);
  direct.Calls.removeAll("switch|debug");  // switches belong to the start that got them

  TRecorder viaMacro;
  viaMacro.Shell.ExecuteMacro(TShellCommandInterface::MacroLinesFromArguments(args, "/work/dir"));
  EXPECT_EQ(viaMacro.Calls, direct.Calls);
  // Every line made from the arguments, including the path holding a newline, was taken by a
  // handler, so none went on to OnExecuteMacro.
  EXPECT_TRUE(viaMacro.Macros.isEmpty());
}

TEST(FileAssociationText, WritesSortedCommandsAndReadsItBack) {
  TFileAssociation a;
  a.Name = "Tavora.Image";
  a.Extensions = {"jpg"};
  a.Owns = false;
  a.AddCommand("Print with Tavora", "Opt1");
  // Owns is written as False or True and Icon as a number. Commands sit in one quoted cmds
  // element, with their own quotes doubled.
  EXPECT_EQ(a.AsString(), "Name=Tavora.Image,Desc=,Exts=jpg,Owns=False,Icon=0,\"cmds=\"\"Print with Tavora\"\",\"\"Opt1\"\"\"");

  TFileAssociation b;
  b.Name = "My Type, \"quoted\"";
  b.Description = "Pictures";
  b.Extensions = {"jpg", "jpeg"};
  b.Icon = 3;
  b.AddCommand("print", "x");
  b.AddCommand("Open", "");
  b.AddCommand("PRINT", "y");  // replaces the option of "print"
  b.AddCommand("Edit", "with \"quotes\"");
  // Names are matched ignoring case, so three commands remain, sorted ignoring case: Edit, Open,
  // print. "print" keeps its first spelling but takes the later option y.
  ASSERT_EQ(b.Commands().size(), 3);
  EXPECT_EQ(b.Commands()[0].Name, "Edit");
  EXPECT_EQ(b.Commands()[2].Name, "print");
  EXPECT_EQ(b.Commands()[2].Option, "y");

  TFileAssociation c;
  c.SetAsString(b.AsString());
  EXPECT_EQ(c.AsString(), b.AsString());
  EXPECT_EQ(c.Name, b.Name);
  EXPECT_EQ(c.Extensions, b.Extensions);
  // b never set Owns, and the round trip reads it back as true.
  EXPECT_TRUE(c.Owns);
  EXPECT_EQ(c.Icon, 3);
}

TEST(FileAssociationText, ReadsElementsFromTheLastToTheFirstAndIgnoresTheMalformed) {
  TFileAssociation a;
  a.Icon = 7;
  // Elements are read from the last to the first, so "NAME=first" is applied last and wins, and
  // keys ignore case. "icon=seven" is not a number, so Icon keeps 7. The empty "cmds=" and "junk"
  // do not drop Verb.
  a.SetAsString("NAME=first,name=second,OWNS=TRUE,icon=seven,cmds=,junk,\"cmds=Verb\",Exts=");
  EXPECT_EQ(a.Name, "first");
  EXPECT_TRUE(a.Owns);
  EXPECT_EQ(a.Icon, 7);
  ASSERT_EQ(a.Commands().size(), 1);
  EXPECT_EQ(a.Commands()[0].Name, "Verb");
  EXPECT_TRUE(a.Commands()[0].Option.isEmpty());
  // "yes" is not read as true, so Owns becomes false.
  a.SetAsString("Owns=yes");
  EXPECT_FALSE(a.Owns);
}

TEST(ShellRegister, ANamelessComponentHasNoFileType) {
  TShellCommandInterface shell;
  shell.FileAssociations << "Name=X,Exts=jpg";
  // The shell was never given an object name, and RegisterAll(false) raises an Exception with this
  // message.
  EXPECT_EQ(MessageOf<Exception>([&] { shell.RegisterAll(false); }), "No File Type");
}

TEST(ShellRegister, ThePictureAssociationHasOneTypePerExtension) {
  TShellCommandInterface shell;
  // "*.BMP;*.JPG;" gives one entry per extension. Entry 1 holds JPG, without the "*." and still in
  // upper case.
  AddPictureAssociations(shell, "*.BMP;*.JPG;", "Tavora");
  ASSERT_EQ(shell.FileAssociations.size(), 2);
  TFileAssociation a;
  a.SetAsString(shell.FileAssociations[1]);
  EXPECT_EQ(a.Name, "Tavora.Image");
  EXPECT_EQ(a.Extensions, QStringList{"JPG"});
  EXPECT_FALSE(a.Owns);
  ASSERT_EQ(a.Commands().size(), 1);
  EXPECT_EQ(a.Commands()[0].Name, "Print with Tavora");
  EXPECT_EQ(a.Commands()[0].Option, "Opt1");
}

}  // namespace
