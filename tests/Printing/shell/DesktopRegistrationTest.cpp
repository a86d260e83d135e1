// The association as the desktop sees it: GLib's own reader (gio mime) and
// desktop-file-validate look at what Register writes into a temporary
// user's folders.

#include "Printing/app/ShellCommandsU.h"

#include "TestSupport.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iterator>

namespace {

const char* const kVars[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS",
                             "XDG_CURRENT_DESKTOP"};
const QString kId = "Tavora.Image.desktop";

QByteArray ReadAll(const QString& Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteText(const QString& Path, const QByteArray& Data) {
  QDir().mkpath(QFileInfo(Path).absolutePath());
  QFile f(Path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(Data);
}

// The user's folders in a temporary folder, and one other picture viewer
// installed in a system folder of the same temporary folder, ahead of the
// real system folders (which stay readable for the MIME database).
class DesktopRegistration : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(FRoot.isValid());
    for (const char* v : kVars) FSaved << qgetenv(v);
    qputenv("XDG_DATA_HOME", (Root() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (Root() + "/config").toUtf8());
    qputenv("XDG_DATA_DIRS", (Root() + "/sys:/usr/local/share:/usr/share").toUtf8());
    qputenv("XDG_CONFIG_DIRS", (Root() + "/etcxdg").toUtf8());
    qunsetenv("XDG_CURRENT_DESKTOP");
    WriteText(Root() + "/sys/applications/otherview.desktop",
              "[Desktop Entry]\nType=Application\nName=Other Viewer\nExec=true %f\nMimeType=image/jpeg;image/png;\n");
    WriteText(Root() + "/sys/applications/mimeinfo.cache",
              "[MIME Cache]\nimage/jpeg=otherview.desktop;\nimage/png=otherview.desktop;\n");
    TFileAssociation::SetProgramPath(QCoreApplication::applicationFilePath());
  }
  void TearDown() override {
    for (int i = 0; i < int(std::size(kVars)); ++i) {
      if (FSaved[i].isNull()) qunsetenv(kVars[i]);
      else qputenv(kVars[i], FSaved[i]);
    }
    TFileAssociation::SetProgramPath(QString());
  }
  QString Root() const { return FRoot.path(); }
  QString MimeApps() const { return Root() + "/config/mimeapps.list"; }

  // gio mime's answer for a type, or an empty text when gio is missing.
  QString Gio(const QString& Type) {
    QProcess p;
    p.start("gio", {"mime", Type});
    if (!p.waitForStarted()) return QString();
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
  }
  static QString DefaultOf(const QString& GioText) {
    for (const QString& line : GioText.split('\n'))
      if (line.startsWith("Default application")) return line.section(": ", 1).trimmed();
    return QString();
  }
  static void Validate(const QString& Path) {
    if (QStandardPaths::findExecutable("desktop-file-validate").isEmpty()) GTEST_SKIP() << "desktop-file-validate missing";
    QProcess p;
    p.start("desktop-file-validate", {Path});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString() << p.readAllStandardError().toStdString();
  }
  // Every file under the temporary user folders, with its bytes.
  QMap<QString, QByteArray> UserFiles() const {
    QMap<QString, QByteArray> files;
    for (const QString& top : {Root() + "/data", Root() + "/config"}) {
      QDirIterator it(top, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
      while (it.hasNext()) {
        const QString f = it.next();
        files.insert(f, ReadAll(f));
      }
    }
    return files;
  }

  QTemporaryDir FRoot;
  QList<QByteArray> FSaved;
};

TShellCommandInterface& PictureShell(TShellCommandInterface& Shell) {
  Shell.setObjectName("ShellCommandInterface1");
  AddPictureAssociations(Shell, "*.JPG;*.PNG;*.PCX;", "Tavora");
  return Shell;
}

TEST_F(DesktopRegistration, GioListsTavoraAfterRegisterAndNotAfterUnregisterKeepingTheDefault) {
  if (QStandardPaths::findExecutable("gio").isEmpty()) GTEST_SKIP() << "gio missing";
  const QString before = DefaultOf(Gio("image/jpeg"));
  ASSERT_EQ(before, "otherview.desktop");
  const auto filesBefore = UserFiles();

  TShellCommandInterface shell;
  PictureShell(shell).RegisterAll(true);
  const QString registered = Gio("image/jpeg");
  EXPECT_TRUE(registered.contains(kId)) << registered.toStdString();
  EXPECT_EQ(DefaultOf(registered), before) << registered.toStdString();
  EXPECT_TRUE(Gio("image/png").contains(kId));
  Validate(Root() + "/data/applications/" + kId);
  EXPECT_TRUE(QFileInfo(Root() + "/data/nautilus/scripts/Print with Tavora").isExecutable());
  EXPECT_TRUE(QFileInfo::exists(Root() + "/data/kio/servicemenus/" + kId));

  shell.UnregisterAll();
  const QString after = Gio("image/jpeg");
  EXPECT_FALSE(after.contains(kId)) << after.toStdString();
  EXPECT_EQ(DefaultOf(after), before);
  // Exactly what Register added is gone.
  EXPECT_EQ(UserFiles(), filesBefore);
}

TEST_F(DesktopRegistration, AUsersChosenDefaultAndOtherLinesStayAsTheyWere) {
  const QByteArray mine =
      "# my own\n[Default Applications]\nimage/jpeg=otherview.desktop\n\n[Added Associations]\n"
      "image/png=otherview.desktop;\ntext/plain=gedit.desktop;\n";
  WriteText(MimeApps(), mine);
  const auto filesBefore = UserFiles();

  TShellCommandInterface shell;
  PictureShell(shell).RegisterAll(true);
  TIniFile during(MimeApps(), true);
  EXPECT_EQ(during.ReadString("Default Applications", "image/jpeg", ""), "otherview.desktop");
  EXPECT_EQ(during.ReadString("Added Associations", "image/png", ""), "otherview.desktop;" + kId + ";");
  if (!QStandardPaths::findExecutable("gio").isEmpty()) {
    const QString g = Gio("image/jpeg");
    EXPECT_EQ(DefaultOf(g), "otherview.desktop");
    EXPECT_TRUE(g.contains(kId));
  }
  // Registering twice changes nothing more.
  PictureShell(shell).RegisterAll(true);
  shell.UnregisterAll();
  EXPECT_EQ(UserFiles(), filesBefore);
}

TEST_F(DesktopRegistration, AnOwnedTypeAsksBeforeTakingTheDefaultAndPutsTheOldValueBack) {
  const QByteArray mine = "[Default Applications]\nimage/jpeg=otherview.desktop\n";
  WriteText(MimeApps(), mine);
  TFileAssociation a;
  a.Name = "Tavora.Image";
  a.Extensions = {"jpg"};
  a.Owns = true;

  TestDialogs().Clear();
  TestDialogs().Answer(mrNo);
  a.Register("Topic", false);
  EXPECT_EQ(TestDialogs().Texts(), QStringList{"Override File type for ext \"jpg\""});
  EXPECT_EQ(TIniFile(MimeApps(), true).ReadString("Default Applications", "image/jpeg", ""), "otherview.desktop");

  TestDialogs().Clear();
  TestDialogs().Answer(mrYes);
  a.Register("Topic", false);
  EXPECT_EQ(TIniFile(MimeApps(), true).ReadString("Default Applications", "image/jpeg", ""), kId);
  Validate(a.DesktopEntryPath());
  // Forced, or already the default: no question.
  TestDialogs().Clear();
  a.Register("Topic", true);
  EXPECT_TRUE(TestDialogs().Texts().isEmpty());

  EXPECT_TRUE(a.Unregister());
  EXPECT_EQ(ReadAll(MimeApps()), mine);
  EXPECT_FALSE(QFileInfo::exists(a.DesktopEntryPath()));
}

TEST_F(DesktopRegistration, UnregisteringADefaultWithoutOldValueRemovesTheDefault) {
  // Left by an earlier registration that kept no record.
  WriteText(MimeApps(), "[Default Applications]\nimage/jpeg=" + kId.toUtf8() + "\nimage/png=otherview.desktop\n");
  WriteText(Root() + "/data/applications/" + kId,
            "[Desktop Entry]\nType=Application\nName=Tavora\nExec=true\nMimeType=image/jpeg;\nX-Tavora-ProgID=Tavora.Image\n");
  TFileAssociation a;
  a.Name = "Tavora.Image";
  a.Extensions = {"JPG"};
  a.Owns = true;
  EXPECT_TRUE(a.Unregister());
  TIniFile after(MimeApps(), true);
  EXPECT_FALSE(after.ValueExists("Default Applications", "image/jpeg"));
  EXPECT_EQ(after.ReadString("Default Applications", "image/png", ""), "otherview.desktop");
}

TEST_F(DesktopRegistration, FilesOfOthersAreNeverWrittenOver) {
  const QByteArray theirs = "#!/bin/sh\necho mine\n";
  WriteText(Root() + "/data/nautilus/scripts/Print with Tavora", theirs);
  TShellCommandInterface shell;
  PictureShell(shell).RegisterAll(true);
  shell.UnregisterAll();
  EXPECT_EQ(ReadAll(Root() + "/data/nautilus/scripts/Print with Tavora"), theirs);
}

// GNOME Files runs the script once with all the selected files: they reach
// the program in one call, each path whole, in their order. (Calling the
// program once per file would block the rest until the first one ends.)
TEST_F(DesktopRegistration, TheFileManagerScriptHandsAllFilesOverInOneCall) {
  // A stand-in program that writes down each call and its arguments, one
  // per line.
  const QString recorder = Root() + "/bin/rec 'order'";
  WriteText(recorder, "#!/bin/sh\necho call >> \"$(dirname \"$0\")/args\"\n"
                      "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"$(dirname \"$0\")/args\"\n");
  QFile::setPermissions(recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  TFileAssociation::SetProgramPath(recorder);
  TShellCommandInterface shell;
  PictureShell(shell).RegisterAll(true);
  const QString script = Root() + "/data/nautilus/scripts/Print with Tavora";

  struct {
    const char* name;
    QStringList pictures;
  } cases[] = {
      {"one", {"/tmp/my-pics/it's a \"$HOME\" `x`.jpg"}},
      {"three", {"/tmp/a b/one.jpg", "-two-.png", "/tmp/x/three\\ *.jpg"}},
      {"none", {}},
  };
  for (const auto& c : cases) {
    QFile::remove(Root() + "/bin/args");
    QProcess p;
    p.start(script, c.pictures);
    ASSERT_TRUE(p.waitForFinished(60000)) << c.name;
    EXPECT_EQ(p.exitCode(), 0) << c.name;
    QStringList args = QString::fromUtf8(ReadAll(Root() + "/bin/args")).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(args.count("call"), 1) << c.name << ": " << args.join('|').toStdString();
    args.removeFirst();
    const auto parsed = TShellCommandInterface::ParseCommandLine(args);
    ASSERT_EQ(parsed.size(), c.pictures.size()) << c.name << ": " << args.join('|').toStdString();
    for (qsizetype i = 0; i < parsed.size(); ++i) {
      EXPECT_EQ(parsed[i].Command, "Print with Tavora") << c.name;
      EXPECT_EQ(parsed[i].FileName, c.pictures[i]) << c.name;
      EXPECT_EQ(parsed[i].Option, "Opt1") << c.name;
    }
  }
  Validate(Root() + "/data/applications/" + kId);
}

// Whatever the user's files hold, Register leaves gio's answer for every
// type it lists as it was, and Unregister gives back the user's files as
// they were. The desktop's own reader (gio mime) is the judge.
TEST_F(DesktopRegistration, GioAnswersAsBeforeWhateverTheUsersFilesHold) {
  if (QStandardPaths::findExecutable("gio").isEmpty()) GTEST_SKIP() << "gio missing";
  // Two more installed viewers, one that was uninstalled (its entry is gone)
  // and one whose program is gone (its entry stayed behind).
  WriteText(Root() + "/sys/applications/second.desktop",
            "[Desktop Entry]\nType=Application\nName=Second\nExec=true %f\nMimeType=image/jpeg;image/png;\n");
  WriteText(Root() + "/sys/applications/textview.desktop",
            "[Desktop Entry]\nType=Application\nName=Text\nExec=true %f\nMimeType=text/plain;\n");
  WriteText(Root() + "/sys/applications/mimeinfo.cache",
            "[MIME Cache]\nimage/jpeg=otherview.desktop;second.desktop;\nimage/png=otherview.desktop;\n"
            "text/plain=textview.desktop;\n");
  WriteText(Root() + "/data/applications/stale.desktop",
            "[Desktop Entry]\nType=Application\nName=Stale\nExec=/nonexistent/stale %f\nMimeType=image/jpeg;\n");
  struct {
    const char* name;
    QByteArray mimeApps;  // the user's mimeapps.list; empty: none
    const char* desktop;  // XDG_CURRENT_DESKTOP
    QByteArray desktopList;  // the user's <desktop>-mimeapps.list
  } cases[] = {
      {"no file", "", "", ""},
      {"a removed application as the default",
       "[Default Applications]\nimage/jpeg=gone.desktop\nimage/png=gone.desktop;\n", "", ""},
      {"a default whose program is gone", "[Default Applications]\nimage/jpeg=stale.desktop;\n", "", ""},
      {"the second viewer chosen", "[Default Applications]\nimage/jpeg=gone.desktop;second.desktop;\n", "", ""},
      {"the first viewer taken away", "[Removed Associations]\nimage/jpeg=otherview.desktop;\n", "", ""},
      {"every viewer taken away", "[Removed Associations]\nimage/jpeg=otherview.desktop;second.desktop;\n"
                                  "image/png=otherview.desktop;\n", "", ""},
      {"added associations of removed applications", "[Added Associations]\nimage/jpeg=gone.desktop;\n", "", ""},
      {"this entry named before it exists", "[Default Applications]\nimage/jpeg=" + kId.toUtf8() + ";\n", "", ""},
      {"a desktop's own list", "[Default Applications]\nimage/png=second.desktop\n", "Test",
       "[Default Applications]\nimage/jpeg=gone.desktop\n"},
  };
  const QStringList types = {"image/jpeg", "image/png", "image/x-pcx", "image/svg+xml"};
  for (const auto& c : cases) {
    QFile::remove(MimeApps());
    QFile::remove(Root() + "/config/test-mimeapps.list");
    if (!c.mimeApps.isEmpty()) WriteText(MimeApps(), c.mimeApps);
    if (!c.desktopList.isEmpty()) WriteText(Root() + "/config/test-mimeapps.list", c.desktopList);
    qputenv("XDG_CURRENT_DESKTOP", c.desktop);
    const auto filesBefore = UserFiles();
    QStringList before;
    for (const QString& t : types) before << DefaultOf(Gio(t));
    // The program's own idea of it agrees with gio.
    for (int i = 0; i < types.size(); ++i)
      EXPECT_EQ(TFileAssociation::EffectiveDefault(types[i], QString()), before[i])
          << c.name << " " << types[i].toStdString();

    TShellCommandInterface shell;
    shell.setObjectName("ShellCommandInterface1");
    AddPictureAssociations(shell, "*.JPG;*.PNG;*.PCX;*.SVG;", "Tavora");
    shell.RegisterAll(true);
    for (int i = 0; i < types.size(); ++i) {
      const QString g = Gio(types[i]);
      EXPECT_EQ(DefaultOf(g), before[i]) << c.name << ": " << g.toStdString();
      // Listed where another application opens the type.
      if (!before[i].isEmpty()) {
        EXPECT_TRUE(g.contains(kId)) << c.name << ": " << g.toStdString();
      }
    }
    shell.UnregisterAll();
    EXPECT_EQ(UserFiles(), filesBefore) << c.name;
  }
}

// The registering half of tests/scripts/files-script.sh: the association
// as the options dialog makes it, for the program the script names in
// TAVORA_REGISTER_PROGRAM, in the desktop folders of the environment. Run on
// its own, it has nothing to do and is skipped.
TEST(FilesScriptSetup, RegisterTheProgram) {
  const QString program = qEnvironmentVariable("TAVORA_REGISTER_PROGRAM");
  if (program.isEmpty()) GTEST_SKIP() << "run by tests/scripts/files-script.sh";
  TFileAssociation::SetProgramPath(program);
  TShellCommandInterface shell;
  PictureShell(shell).RegisterAll(true);
  TFileAssociation::SetProgramPath(QString());
  EXPECT_TRUE(QFileInfo(TFileAssociation::DataHome() + "/nautilus/scripts/Print with Tavora").isExecutable());
}

}  // namespace
