#include "Printing/app/SingleInstanceU.h"

#include "Printing/app/ShellCommandsU.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstdio>
#include <future>
#include <sys/stat.h>

namespace {

// Runs Fn on another thread while this one serves, and answers its result.
template <class F>
auto WhileServing(F Fn) {
  auto future = std::async(std::launch::async, Fn);
  while (future.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  return future.get();
}

class SingleInstance : public ::testing::Test {
protected:
  QString Name() const { return dir.path() + "/tavora-test.socket"; }
  QTemporaryDir dir;
};

TEST_F(SingleInstance, ASecondStartHandsItsCommandLineToTheFirst) {
  TSingleInstance first(nullptr, Name());
  ASSERT_TRUE(first.Serve());
  TShellCommandInterface shell;
  QStringList calls;
  shell.OnCmdCustom = [&](const QString& C, const QString& F, const QString& O) { calls << C + "|" + F + "|" + O; };
  first.OnMessage = [&](QObject*, const QStringList& Lines) { shell.ExecuteMacro(Lines); };

  // The socket is this user's only.
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(Name()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);

  const QStringList args = {"-Print with Tavora/Opt1:", "/pics/a \"b\", c-d.jpg", "rel.png"};
  const bool handed = WhileServing([&] {
    TSingleInstance second(nullptr, Name());
    return second.HandOver(TShellCommandInterface::MacroLinesFromArguments(args, "/home/u"));
  });
  EXPECT_TRUE(handed);
  QTRY_COMPARE(calls.size(), 2);
  EXPECT_EQ(calls, (QStringList{"Open|/home/u/rel.png|", "Print with Tavora|/pics/a \"b\", c-d.jpg|Opt1"}));

  // While the first serves, no other can.
  TSingleInstance third(nullptr, Name());
  EXPECT_FALSE(WhileServing([&] { return third.Serve(); }));
}

TEST_F(SingleInstance, AFirstStartWithNobodyServingServesEvenOverALeftoverSocketFile) {
  TSingleInstance alone(nullptr, Name());
  EXPECT_FALSE(alone.HandOver({"[open \"x\"]"}, 1000));
  QFile leftover(Name());
  ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
  leftover.close();
  EXPECT_TRUE(alone.Serve());
  EXPECT_TRUE(alone.Serving());
}

TEST_F(SingleInstance, MalformedMessagesAreIgnoredAndTheServerGoesOn) {
  TSingleInstance first(nullptr, Name());
  ASSERT_TRUE(first.Serve());
  QList<QStringList> got;
  first.OnMessage = [&](QObject*, const QStringList& Lines) { got << Lines; };

  QByteArray tooLong = QByteArrayLiteral("TAVORA-MACRO 1\n");
  char len[4];
  qToBigEndian<quint32>(TSingleInstance::MaxMessageBytes + 1, len);
  tooLong.append(len, 4);
  const QList<QByteArray> bad = {"GET / HTTP/1.0\r\n\r\n", tooLong,
                                 TSingleInstance::EncodeMessage({"[open \"x\"]"}) + "trailing"};
  for (const QByteArray& b : bad) {
    const QByteArray answer = WhileServing([&] {
      QLocalSocket s;
      s.connectToServer(Name());
      if (!s.waitForConnected(5000)) return QByteArray("no connection");
      s.write(b);
      s.waitForBytesWritten(5000);
      s.waitForReadyRead(2000);
      return s.readAll();
    });
    EXPECT_TRUE(answer.isEmpty()) << answer.toStdString();
  }
  EXPECT_TRUE(got.isEmpty());
  TSingleInstance second(nullptr, Name());
  EXPECT_TRUE(WhileServing([&] { return second.HandOver({"[open \"ok\"]", ""}); }));
  QTRY_COMPARE(got.size(), 1);
  EXPECT_EQ(got[0], (QStringList{"[open \"ok\"]", ""}));
}

// The claim to serve is one program's (or one instance's) at a time, and
// goes with it.
TEST_F(SingleInstance, TheClaimIsOnesAtATimeAndGoesWithItsHolder) {
  auto first = std::make_unique<TSingleInstance>(nullptr, Name());
  ASSERT_TRUE(first->Claim());
  EXPECT_TRUE(first->Claim());  // held already
  TSingleInstance second(nullptr, Name());
  EXPECT_FALSE(second.Claim());
  EXPECT_FALSE(second.Serve());
  EXPECT_FALSE(QFileInfo::exists(Name()));  // the loser made no socket
  ASSERT_TRUE(first->Serve());
  EXPECT_FALSE(second.Serve());
  EXPECT_TRUE(first->Serving());
  first.reset();
  EXPECT_TRUE(second.Serve());  // over the socket the first left
  EXPECT_TRUE(second.Claimed());
}

// A start while another has claimed but is still making its window (not
// listening yet) waits for it and hands over: it neither serves nor runs
// on its own. Should the other end without serving, the start claims.
TEST_F(SingleInstance, AStartWaitsForTheClaimHolderToListenAndHandsOver) {
  TSingleInstance first(nullptr, Name());
  ASSERT_TRUE(first.Claim());
  QList<QStringList> got;
  first.OnMessage = [&](QObject*, const QStringList& Lines) { got << Lines; };
  auto start = std::async(std::launch::async, [&] {
    TSingleInstance second(nullptr, Name());
    return second.ClaimOrHandOver({"[open \"/p/a.jpg\"]"}, 60000);
  });
  QCoreApplication::processEvents();
  ASSERT_TRUE(first.Serve());
  while (start.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) QCoreApplication::processEvents();
  EXPECT_EQ(start.get(), TSingleInstance::siHandedOver);
  QTRY_COMPARE(got.size(), 1);
  EXPECT_EQ(got[0], QStringList{"[open \"/p/a.jpg\"]"});
}

TEST_F(SingleInstance, AStartWhoseClaimHolderEndsWithoutServingClaimsItself) {
  auto first = std::make_unique<TSingleInstance>(nullptr, Name());
  ASSERT_TRUE(first->Claim());
  auto start = std::async(std::launch::async, [&] {
    TSingleInstance second(nullptr, Name());
    const TSingleInstance::TStart result = second.ClaimOrHandOver({}, 60000);
    return std::make_pair(result, second.Claimed());
  });
  first.reset();
  const auto [result, claimed] = start.get();
  EXPECT_EQ(result, TSingleInstance::siClaimed);
  EXPECT_TRUE(claimed);
}

// Where no claim can be had, or the holder never takes the files in time,
// a start runs on its own rather than not at all.
TEST_F(SingleInstance, AStartRunsAloneWhenNoClaimCanBeHadOrTheHolderNeverAnswers) {
  TSingleInstance nowhere(nullptr, dir.path() + "/missing/folder/tavora.socket");
  EXPECT_EQ(nowhere.ClaimOrHandOver({"[open \"x\"]"}, 60000), TSingleInstance::siAlone);
  EXPECT_FALSE(nowhere.Claimed());

  TSingleInstance holder(nullptr, Name());
  ASSERT_TRUE(holder.Claim());  // and never listens
  TSingleInstance late(nullptr, Name());
  EXPECT_EQ(late.ClaimOrHandOver({"[open \"x\"]"}, 300), TSingleInstance::siAlone);
  EXPECT_FALSE(late.Claimed());
}

TEST(SingleInstanceMessage, DecodingKnowsCompleteIncompleteAndMalformed) {
  const QByteArray good = TSingleInstance::EncodeMessage({"[a]", "line\nwith break", "ü"});
  QStringList lines;
  bool complete = false;
  EXPECT_TRUE(TSingleInstance::DecodeMessage(good, lines, complete));
  EXPECT_TRUE(complete);
  EXPECT_EQ(lines, (QStringList{"[a]", "line\nwith break", "ü"}));
  EXPECT_TRUE(TSingleInstance::DecodeMessage(good.left(good.size() - 1), lines, complete));
  EXPECT_FALSE(complete);
  EXPECT_TRUE(TSingleInstance::DecodeMessage(good.left(5), lines, complete));
  EXPECT_FALSE(complete);
  EXPECT_FALSE(TSingleInstance::DecodeMessage("TAVORA-MACRO 2\n", lines, complete));
  EXPECT_FALSE(TSingleInstance::DecodeMessage(good + "x", lines, complete));
}

TEST(SingleInstanceFolder, TheRuntimeFolderIsUsedOnlyWhenPrivate) {
  QTemporaryDir runtime;
  const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  chmod(QFile::encodeName(runtime.path()).constData(), 0700);
  EXPECT_TRUE(TSingleInstance::DefaultServerName().startsWith(runtime.path() + "/"));
  chmod(QFile::encodeName(runtime.path()).constData(), 0755);
  const QString fallback = TSingleInstance::DefaultServerName();
  EXPECT_FALSE(fallback.startsWith(runtime.path() + "/"));
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(QFileInfo(fallback).absolutePath()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  if (saved.isNull()) qunsetenv("XDG_RUNTIME_DIR");
  else qputenv("XDG_RUNTIME_DIR", saved);
}

}  // namespace

namespace {

// The second start, in a process of its own: this test program started
// again with TAVORA_TEST_SOCKET naming the first one's socket.
TEST(SingleInstanceProcess, SecondStart) {
  const QString socket = QString::fromLocal8Bit(qgetenv("TAVORA_TEST_SOCKET"));
  if (socket.isEmpty()) GTEST_SKIP() << "only run as the second start";
  ASSERT_TRUE(QDir::setCurrent(QDir::tempPath()));
  const QStringList args = {"-Print with Tavora/Opt1:", "/p/x-y z.jpg", "b.png"};
  ASSERT_TRUE(TSingleInstance::HandOverCommandLine(args, socket));
}

// A program holding the claim, in a process of its own: this test program
// started again with TAVORA_TEST_CLAIM naming the socket. It claims, says
// so and waits to be killed (or for its input to end, should the test end
// first).
TEST(SingleInstanceProcess, HoldTheClaim) {
  const QString socket = QString::fromLocal8Bit(qgetenv("TAVORA_TEST_CLAIM"));
  if (socket.isEmpty()) GTEST_SKIP() << "only run as the holder";
  TSingleInstance holder(nullptr, socket);
  ASSERT_TRUE(holder.Claim());
  std::printf("\nclaimed\n");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
}

// A program that dies holding the claim (killed, no clean-up) lets it go.
TEST_F(SingleInstance, TheClaimOfAProgramThatDiedIsFree) {
  QProcess holder;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("TAVORA_TEST_CLAIM", Name());
  holder.setProcessEnvironment(env);
  holder.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SingleInstanceProcess.HoldTheClaim"});
  ASSERT_TRUE(holder.waitForStarted());
  QByteArray out;
  while (!out.contains("claimed\n") && holder.state() == QProcess::Running) {
    holder.waitForReadyRead(60000);
    out += holder.readAllStandardOutput();
  }
  ASSERT_TRUE(out.contains("claimed\n")) << out.toStdString();
  TSingleInstance mine(nullptr, Name());
  EXPECT_FALSE(mine.Claim());
  holder.kill();
  ASSERT_TRUE(holder.waitForFinished(60000));
  EXPECT_TRUE(mine.Claim());
  EXPECT_TRUE(mine.Serve());
}

TEST_F(SingleInstance, ASecondProcessHandsOverAndEnds) {
  TSingleInstance first(nullptr, Name());
  ASSERT_TRUE(first.Serve());
  QStringList got;
  first.OnMessage = [&](QObject*, const QStringList& Lines) { got << Lines; };
  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("TAVORA_TEST_SOCKET", Name());
  second.setProcessEnvironment(env);
  second.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SingleInstanceProcess.SecondStart"});
  ASSERT_TRUE(second.waitForStarted());
  while (second.state() != QProcess::NotRunning) {
    QCoreApplication::processEvents();
    second.waitForFinished(5);
  }
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
  QTRY_COMPARE(got.size(), 2);
  const QString cwd = QDir(QDir::tempPath()).canonicalPath();
  EXPECT_EQ(got, (QStringList{"[\"Open\" \"" + cwd + "/b.png\"]", "[\"Print with Tavora\" \"/p/x-y z.jpg\" \"Opt1\"]"}));
}

}  // namespace
