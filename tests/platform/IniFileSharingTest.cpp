// Several programs (or several instances) keeping their settings in one
// file: each write takes only its own changes to the file as it is on disk.

#include "platform/IniFile.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

const char kPeerVariable[] = "TAVORA_INI_PEER";

class IniFileSharingTest : public ::testing::Test {
protected:
  IniFileSharingTest() { TestDialogs().Clear(); }
  ~IniFileSharingTest() override { TIniFile::SetLockTimeout(0); }
  QString Make(const QByteArray& Data) {
    const QString path = dir.filePath(QStringLiteral("tavora.ini"));
    WriteWholeFile(path, Data);
    return path;
  }

  QTemporaryDir dir;
};

// The other program: this test executable again, running the test named
// below with the settings file in kPeerVariable. It opens the file, then
// follows the commands on its standard input, one per line, fields
// separated by tabs: "W section key value", "D section key", "E section",
// "X" (take the file's lock and die holding it), "Q" (quit). It answers
// "peer: ready" once the file is read and "peer: done" after each command.
class TPeer {
public:
  explicit TPeer(const QString& Path) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kPeerVariable), Path);
    FProcess.setProcessEnvironment(env);
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--gtest_filter=IniFileSharingTest.TwoProgramsOnOneFileKeepEachOthersKeys")});
  }
  ~TPeer() {
    if (FProcess.state() != QProcess::NotRunning) {
      FProcess.kill();
      FProcess.waitForFinished(30000);
    }
  }
  // Waits for the answer line; false when the peer ends or says nothing.
  bool Await(const QByteArray& Answer) {
    for (;;) {
      while (FProcess.canReadLine())
        if (FProcess.readLine().trimmed() == Answer) return true;
      if (FProcess.state() == QProcess::NotRunning || !FProcess.waitForReadyRead(60000)) return false;
    }
  }
  bool Command(const QString& Line) {
    FProcess.write(Line.toUtf8() + '\n');
    return FProcess.waitForBytesWritten(60000) && Await("peer: done");
  }
  // Waits for the end; answers the exit code (-1 when it crashed or hangs).
  int Finish() {
    if (FProcess.state() != QProcess::NotRunning && !FProcess.waitForFinished(60000)) return -1;
    return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1;
  }

private:
  QProcess FProcess;
};

// The peer's side of TPeer.
void RunAsPeer(const QString& Path) {
  TIniFile ini(Path);
  auto answer = [](const char* Text) {
    std::cout << "\npeer: " << Text << std::endl;
  };
  answer("ready");
  std::string line;
  while (std::getline(std::cin, line)) {
    const QStringList f = QString::fromStdString(line).split(QLatin1Char('\t'));
    const QString command = f.value(0);
    if (command == QLatin1String("Q")) return answer("done");
    if (command == QLatin1String("W")) ini.WriteString(f.value(1), f.value(2), f.value(3));
    if (command == QLatin1String("D")) ini.DeleteKey(f.value(1), f.value(2));
    if (command == QLatin1String("E")) ini.EraseSection(f.value(1));
    if (command == QLatin1String("X")) {
      QLockFile lock(Path + QStringLiteral(".lock"));
      if (!lock.tryLock(30000)) std::_Exit(2);
      std::_Exit(0);  // the lock stays behind
    }
    EXPECT_FALSE(ini.Unsaved()) << line;
    answer("done");
  }
  ADD_FAILURE() << "the test ended before telling the peer to quit";
}

}  // namespace

// The other program writes after this one has written, and this one after
// it, each its own keys (in the same section, too): every key of both is
// kept, a key one of them deleted is gone, and the file keeps its order.
TEST_F(IniFileSharingTest, TwoProgramsOnOneFileKeepEachOthersKeys) {
  if (qEnvironmentVariableIsSet(kPeerVariable)) return RunAsPeer(qEnvironmentVariable(kPeerVariable));

  const QString path = Make("; settings\n[Defaults]\nUnits=Inches\n");
  TIniFile mine(path);
  TPeer peer(path);
  ASSERT_TRUE(peer.Await("peer: ready"));

  mine.WriteBool(QStringLiteral("Defaults"), QStringLiteral("CentreOnPage"), true);
  ASSERT_TRUE(peer.Command(QStringLiteral("W\tDefaults\tThumbDisplayType\t2")));
  mine.WriteInteger(QStringLiteral("frmMain"), QStringLiteral("BrowserWidth"), 300);
  ASSERT_TRUE(peer.Command(QStringLiteral("W\tMRU Files\tMRU1\t/home/me/cards.tvr")));
  ASSERT_TRUE(peer.Command(QStringLiteral("D\tDefaults\tUnits")));
  // This program still holds Units=Inches in memory; it writes only the
  // key it changes.
  mine.WriteBool(QStringLiteral("Defaults"), QStringLiteral("CentreOnPage"), false);
  ASSERT_TRUE(peer.Command(QStringLiteral("Q")));
  EXPECT_EQ(peer.Finish(), 0);

  const QByteArray expected =
      "; settings\n"
      "[Defaults]\n"
      "CentreOnPage=0\n"
      "ThumbDisplayType=2\n"
      "\n"
      "[frmMain]\n"
      "BrowserWidth=300\n"
      "\n"
      "[MRU Files]\n"
      "MRU1=/home/me/cards.tvr\n";
  EXPECT_EQ(ReadWholeFile(path), expected);
  // The file in memory is what was merged.
  EXPECT_EQ(mine.Content(), expected);
  EXPECT_FALSE(mine.ValueExists(QStringLiteral("Defaults"), QStringLiteral("Units")));
  EXPECT_TRUE(TestDialogs().Asked().isEmpty());
}

// Two instances in one program, each opened before the other wrote: the
// same as two programs.
TEST_F(IniFileSharingTest, TwoInstancesOnOneFileWriteOnlyTheirOwnChanges) {
  const QString path = Make(
      "; shared settings\r\n"
      "[Tips]\r\n"
      "Tip1=0\r\n"
      "Tip2=0\r\n"
      "[LayoutsUser]\r\n"
      "Old=0.0000,0.0000,1.0000,1.0000;\r\n"
      "[Sizes-User]\r\n"
      "Big=2000,2500\r\n"
      "; kept\r\n");
  TIniFile a(path);
  TIniFile b(path);

  b.WriteString(QStringLiteral("Sizes-User"), QStringLiteral("Small"), QStringLiteral("100,100"));
  a.DeleteKey(QStringLiteral("sizes-user"), QStringLiteral("BIG"));
  EXPECT_EQ(a.ReadString(QStringLiteral("Sizes-User"), QStringLiteral("Small"), QString()),
            QStringLiteral("100,100"));  // seen at a's write

  // A list written anew inside a bracket: once, at its end, over what the
  // other instance wrote meanwhile.
  {
    TIniFile::TUpdateScope update(a);
    a.EraseSection(QStringLiteral("LayoutsUser"));
    a.WriteString(QStringLiteral("LayoutsUser"), QStringLiteral("Pair"), QStringLiteral("0,0,1,0.5;0,0.5,1,1;"));
    a.WriteString(QStringLiteral("LayoutsUser"), QStringLiteral("Pair"), QStringLiteral("0,0,0.5,1;0.5,0,1,1;"));
    b.DeleteKey(QStringLiteral("Tips"), QStringLiteral("Tip1"));
    b.WriteString(QStringLiteral("Tips"), QStringLiteral("Tip3"), QStringLiteral("1"));
    EXPECT_EQ(ReadWholeFile(path),
              QByteArray("; shared settings\r\n[Tips]\r\nTip2=0\r\nTip3=1\r\n[LayoutsUser]\r\n"
                         "Old=0.0000,0.0000,1.0000,1.0000;\r\n[Sizes-User]\r\nSmall=100,100\r\n; kept\r\n"));
  }
  b.WriteString(QStringLiteral("Tips"), QStringLiteral("Tip2"), QStringLiteral("1"));

  const QByteArray expected =
      "; shared settings\r\n"
      "[Tips]\r\n"
      "Tip2=1\r\n"
      "Tip3=1\r\n"
      "[Sizes-User]\r\n"
      "Small=100,100\r\n"
      "; kept\r\n"
      "\r\n"
      "[LayoutsUser]\r\n"
      "Pair=0,0,0.5,1;0.5,0,1,1;\r\n";
  EXPECT_EQ(ReadWholeFile(path), expected);
  EXPECT_EQ(b.Content(), expected);
  EXPECT_FALSE(a.Unsaved());
  EXPECT_FALSE(b.Unsaved());
  EXPECT_TRUE(TestDialogs().Asked().isEmpty());
}

// Values that are written in quotes merge like any other: each instance
// keeps the other's, and a later start reads every one back as written.
TEST_F(IniFileSharingTest, QuotedValuesOfTwoInstancesMergeAndReadBackExactly) {
  const QString path = Make("[MRU Favorites]\nMRU1=\"/old/trail \"\n");
  TIniFile a(path);
  TIniFile b(path);
  EXPECT_EQ(b.ReadString(QStringLiteral("MRU Favorites"), QStringLiteral("MRU1"), QString()),
            QStringLiteral("/old/trail "));
  a.WriteString(QStringLiteral("MRU Favorites"), QStringLiteral("MRU2"), QStringLiteral(" /lead"));
  b.WriteString(QStringLiteral("MRU Favorites"), QStringLiteral("MRU3"), QStringLiteral("/two\nlines"));
  a.WriteString(QStringLiteral("Saved"), QStringLiteral("Current Path"), QStringLiteral("/old/trail "));

  const QByteArray expected =
      "[MRU Favorites]\n"
      "MRU1=\"/old/trail \"\n"
      "MRU2=\" /lead\"\n"
      "MRU3=\"/two\\nlines\"\n"
      "\n"
      "[Saved]\n"
      "Current Path=\"/old/trail \"\n";
  EXPECT_EQ(ReadWholeFile(path), expected);
  TIniFile later(path);
  EXPECT_EQ(later.ReadSectionValues(QStringLiteral("MRU Favorites")),
            (QList<QPair<QString, QString>>{{"MRU1", "/old/trail "}, {"MRU2", " /lead"}, {"MRU3", "/two\nlines"}}));
  EXPECT_EQ(later.ReadString(QStringLiteral("Saved"), QStringLiteral("Current Path"), QString()),
            QStringLiteral("/old/trail "));
}

// While another program holds the lock, a write waits for it, then fails:
// the values stay in memory, the user hears of it once, and a later write
// takes every change to the disk.
TEST_F(IniFileSharingTest, AWriteWhileAnotherHoldsTheLockIsMadeLater) {
  const QString path = Make("[S]\nk=1\n");
  TIniFile ini(path);
  TIniFile::SetLockTimeout(1);
  auto held = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
  ASSERT_TRUE(held->tryLock());

  ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("2"));
  ini.WriteString(QStringLiteral("T"), QStringLiteral("j"), QStringLiteral("3"));
  EXPECT_TRUE(ini.Unsaved());
  EXPECT_EQ(ReadWholeFile(path), QByteArray("[S]\nk=1\n"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()), QStringLiteral("2"));
  ASSERT_EQ(TestDialogs().Asked().size(), 1);
  EXPECT_EQ(TestDialogs().Asked()[0].Text,
            QStringLiteral("Settings could not be saved to \"%1\": another program is saving its settings there. "
                           "Tavora keeps your changes until it closes.")
                .arg(path));

  held.reset();
  EXPECT_TRUE(ini.UpdateFile());
  EXPECT_EQ(ReadWholeFile(path), QByteArray("[S]\nk=2\n\n[T]\nj=3\n"));
  EXPECT_FALSE(QFile::exists(path + QStringLiteral(".lock")));
  EXPECT_EQ(TestDialogs().Asked().size(), 1);
}

// A lock whose program died holding it, or one that nobody has touched for
// long, is taken over at once.
TEST_F(IniFileSharingTest, ALockLeftBehindDoesNotStopTheWrite) {
  const QString path = Make("[S]\nk=1\n");
  const QString lockPath = path + QStringLiteral(".lock");
  TIniFile::SetLockTimeout(1);  // no waiting: a lock left behind is seen as such
  {
    TPeer peer(path);
    ASSERT_TRUE(peer.Await("peer: ready"));
    peer.Command(QStringLiteral("X"));
    EXPECT_EQ(peer.Finish(), 0);
  }
  ASSERT_TRUE(QFile::exists(lockPath));
  TIniFile ini(path);
  ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("2"));
  EXPECT_FALSE(ini.Unsaved());
  EXPECT_EQ(ReadWholeFile(path), QByteArray("[S]\nk=2\n"));

  WriteWholeFile(lockPath, "not a lock of ours\n");
  {
    QFile lock(lockPath);
    ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
    ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
  }
  ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("3"));
  EXPECT_FALSE(ini.Unsaved());
  EXPECT_EQ(ReadWholeFile(path), QByteArray("[S]\nk=3\n"));
  EXPECT_FALSE(QFile::exists(lockPath));
  EXPECT_TRUE(TestDialogs().Asked().isEmpty());
}

// A file that another program made larger than this one reads is not
// written over; once it fits again, the changes kept in memory are written.
TEST_F(IniFileSharingTest, AFileThatGrewBeyondWhatIsReadIsNotWrittenOver) {
  const QString path = Make("[S]\nk=1\n");
  TIniFile ini(path);
  const QByteArray big = "[S]\nk=1\n[Other]\n" + QByteArray(200, 'x') + "\n";
  WriteWholeFile(path, big);
  const qint64 previous = TIniFile::SetMaxFileSize(64);
  ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("2"));
  TIniFile::SetMaxFileSize(previous);
  EXPECT_TRUE(ini.Unsaved());
  EXPECT_FALSE(ini.ReadWhole());
  EXPECT_EQ(ReadWholeFile(path), big);
  ASSERT_EQ(TestDialogs().Asked().size(), 1);
  EXPECT_TRUE(TestDialogs().Asked()[0].Text.contains(QLatin1String("could not be read whole")));

  EXPECT_TRUE(ini.UpdateFile());
  EXPECT_EQ(ReadWholeFile(path), "[S]\nk=2\n[Other]\n" + QByteArray(200, 'x') + "\n");
  EXPECT_TRUE(ini.ReadWhole());
}
