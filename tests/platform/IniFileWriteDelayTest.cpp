// A settings file with a write delay: changes reach the disk together, once
// the delay after the first is over, and whenever the program ends first.

#include "platform/IniFile.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

namespace {

const char kChildVariable[] = "TAVORA_INI_ENDING";

// Counts the times a file is written, as the system sees it: every finished
// write of the file's name (in place, or a file renamed onto it).
class TWriteCounter {
public:
  explicit TWriteCounter(const QString& Path) : FName(QFileInfo(Path).fileName().toLocal8Bit()) {
    FFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FFd >= 0)
      inotify_add_watch(FFd, QFile::encodeName(QFileInfo(Path).absolutePath()).constData(),
                        IN_CLOSE_WRITE | IN_MOVED_TO);
  }
  ~TWriteCounter() {
    if (FFd >= 0) close(FFd);
  }
  bool Watching() const { return FFd >= 0; }
  int Count() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = read(FFd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (e->len > 0 && FName == e->name) ++FCount;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return FCount;
  }

private:
  QByteArray FName;
  int FFd = -1;
  int FCount = 0;
};

class IniFileWriteDelayTest : public ::testing::Test {
protected:
  IniFileWriteDelayTest() { TestDialogs().Clear(); }
  QString Make(const QByteArray& Data) {
    const QString path = dir.filePath(QStringLiteral("tavora.ini"));
    WriteWholeFile(path, Data);
    return path;
  }

  QTemporaryDir dir;
};

// The other side of ProgramEndings: this test executable again, with the
// settings file and the way to end in kChildVariable ("<way>:<file>"). It
// holds a change back for longer than the test runs, says "child: ready"
// and ends that way; only the ending can write it.
void RunAsChild(const QString& Ending) {
  const QString way = Ending.section(QLatin1Char(':'), 0, 0);
  static TIniFile* ini = nullptr;  // never freed: no destructor may write it
  ini = new TIniFile(Ending.section(QLatin1Char(':'), 1));
  ini->SetWriteDelay(10 * 60 * 1000);
  ini->WriteString(QStringLiteral("Ending"), way, QStringLiteral("on disk"));
  if (!ini->Unsaved()) std::_Exit(3);  // written at once: nothing to learn
  std::cout << "\nchild: ready" << std::endl;
  if (way == QLatin1String("quit")) {
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    std::_Exit(0);
  }
  if (way == QLatin1String("exit")) std::exit(0);
  // "signal": the test ends this program.
  const bool never = QTest::qWaitFor([] { return false; }, 60000);
  std::_Exit(never ? 5 : 4);
}

}  // namespace

// A burst of changes outside a bracket writes the file once, after the
// delay; until then the disk holds the file as it was, while the instance
// answers the new values.
TEST_F(IniFileWriteDelayTest, ABurstOfChangesIsWrittenOnceAfterTheDelay) {
  const QString path = Make("; mine\n[Defaults]\nUnits=Inches\n[Old]\nk=1\n");
  TWriteCounter writes(path);
  ASSERT_TRUE(writes.Watching());
  TIniFile ini(path);
  ini.SetWriteDelay(200);
  for (int i = 1; i <= 20; ++i) ini.WriteInteger(QStringLiteral("frmMain"), QStringLiteral("Key%1").arg(i), i);
  ini.WriteBool(QStringLiteral("Defaults"), QStringLiteral("CentreOnPage"), true);
  ini.DeleteKey(QStringLiteral("Defaults"), QStringLiteral("Units"));
  ini.EraseSection(QStringLiteral("Old"));
  ini.WriteInteger(QStringLiteral("frmMain"), QStringLiteral("Key1"), 100);

  EXPECT_TRUE(ini.Unsaved());
  EXPECT_EQ(ReadWholeFile(path), QByteArray("; mine\n[Defaults]\nUnits=Inches\n[Old]\nk=1\n"));
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("frmMain"), QStringLiteral("Key1"), 0), 100);
  EXPECT_FALSE(ini.ValueExists(QStringLiteral("Defaults"), QStringLiteral("Units")));
  EXPECT_EQ(writes.Count(), 0);

  QTRY_VERIFY(!ini.Unsaved());
  QByteArray expected = "; mine\n[Defaults]\nCentreOnPage=1\n[frmMain]\nKey1=100\n";
  for (int i = 2; i <= 20; ++i) expected += "Key" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\n";
  EXPECT_EQ(ReadWholeFile(path), expected);
  EXPECT_EQ(writes.Count(), 1);
  EXPECT_TRUE(TestDialogs().Asked().isEmpty());
}

// Another instance opened on the file in this program reads what the first
// holds back: the first writes it before the second reads.
TEST_F(IniFileWriteDelayTest, AnInstanceOpenedLaterReadsWhatIsHeldBack) {
  const QString path = Make("[S]\nk=1\n");
  TWriteCounter writes(path);
  TIniFile ini(path);
  ini.SetWriteDelay(10 * 60 * 1000);
  ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("2"));
  ini.WriteString(QStringLiteral("T"), QStringLiteral("j"), QStringLiteral("3"));
  TIniFile reader(path);
  EXPECT_EQ(reader.ReadString(QStringLiteral("S"), QStringLiteral("k"), QString()), QStringLiteral("2"));
  EXPECT_EQ(reader.ReadString(QStringLiteral("T"), QStringLiteral("j"), QString()), QStringLiteral("3"));
  EXPECT_FALSE(ini.Unsaved());
  EXPECT_EQ(writes.Count(), 1);
}

// What another program writes while changes are held back stays: the
// delayed write takes only this instance's changes to the file as it is.
TEST_F(IniFileWriteDelayTest, AnotherProgramsWriteMeanwhileIsKept) {
  const QString path = Make("[Defaults]\nUnits=Inches\n");
  TIniFile ini(path);
  ini.SetWriteDelay(200);
  ini.WriteString(QStringLiteral("Defaults"), QStringLiteral("Units"), QStringLiteral("Millimetres"));
  WriteWholeFile(path, "[Defaults]\nUnits=Inches\nThumbDisplayType=2\n[MRU Files]\nMRU1=/cards.tavora\n");
  QTRY_VERIFY(!ini.Unsaved());
  EXPECT_EQ(ReadWholeFile(path),
            QByteArray("[Defaults]\nUnits=Millimetres\nThumbDisplayType=2\n[MRU Files]\nMRU1=/cards.tavora\n"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("MRU Files"), QStringLiteral("MRU1"), QString()),
            QStringLiteral("/cards.tavora"));
}

// A change just before the instance goes is on the disk.
TEST_F(IniFileWriteDelayTest, AChangeRightBeforeTheInstanceGoesIsWritten) {
  const QString path = Make("[S]\nk=1\n");
  {
    TIniFile ini(path);
    ini.SetWriteDelay(10 * 60 * 1000);
    ini.WriteString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("2"));
    ASSERT_TRUE(ini.Unsaved());
  }
  EXPECT_EQ(ReadWholeFile(path), QByteArray("[S]\nk=2\n"));
}

// However the program ends, a change it held back is on the disk: it
// quits, it calls exit(), or it is told to end by a signal (the session's
// end); in that last case it still ends by that signal.
TEST_F(IniFileWriteDelayTest, ProgramEndings) {
  if (qEnvironmentVariableIsSet(kChildVariable)) return RunAsChild(qEnvironmentVariable(kChildVariable));

  for (const char* way : {"quit", "exit", "signal"}) {
    SCOPED_TRACE(way);
    const QString path = Make("[S]\nk=1\n");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildVariable), QString::fromLatin1(way) + QLatin1Char(':') + path);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=IniFileWriteDelayTest.ProgramEndings")});
    bool ready = false;
    while (!ready && child.waitForReadyRead(60000))
      while (child.canReadLine())
        if (child.readLine().trimmed() == "child: ready") ready = true;
    ASSERT_TRUE(ready) << "the child never held its change back";
    EXPECT_EQ(ReadWholeFile(path), QByteArray("[S]\nk=1\n"));
    if (std::string(way) == "signal") child.terminate();
    ASSERT_TRUE(child.waitForFinished(60000));
    if (std::string(way) == "signal") {
      EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    } else {
      EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(child.exitCode(), 0);
    }
    EXPECT_EQ(ReadWholeFile(path), "[S]\nk=1\n\n[Ending]\n" + QByteArray(way) + "=on disk\n");
  }
}
