// The installed program as a desktop sees it: cmake --install of this build
// tree into a temporary prefix, then the desktop's own checkers on what was
// installed, and the installed program started.

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Holds the outcome of one tool run. ExitCode stays -1 when the tool never started or did not exit
// normally, so a check for 0 fails in those cases too.
struct TRun {
  int ExitCode = -1;
  QString Output;
};

// Runs Program with Args and merges stdout and stderr into one Output, so a failure message shows
// both. It waits up to 30 s for the start and 5 min for the end.
TRun RunTool(const QString& Program, const QStringList& Args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(Program, Args);
  TRun r;
  if (!p.waitForStarted(30000)) return r;
  p.waitForFinished(300000);
  // A crashed or killed tool reports -1 here rather than whatever exit code Qt gives for it.
  r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.Output = QString::fromUtf8(p.readAll());
  return r;
}

TEST(Install, PutsProgramDataIconEntryAndMetadataUnderThePrefix) {
  // The test programs live in <build>/tests.
  const QString build = QDir(QCoreApplication::applicationDirPath() + "/..").canonicalPath();
  // The install script cmake writes and the built program must both sit in the parent folder.
  // Without them the test is skipped instead of failed.
  if (!QFileInfo::exists(build + "/cmake_install.cmake") || !QFileInfo::exists(build + "/tavora"))
    GTEST_SKIP() << "not in a build tree with the program built";
  // The prefix and everything installed into it are removed when prefix goes out of scope at the
  // end of the test.
  QTemporaryDir prefix;
  const TRun install = RunTool("cmake", {"--install", build, "--prefix", prefix.path()});
  ASSERT_EQ(install.ExitCode, 0) << install.Output.toStdString();

  // Every expected path below is relative to <prefix>/share and is checked on its own, so one
  // missing file does not hide the others.
  const QString share = prefix.path() + "/share";
  for (const QString& f : {QString("/tavora/tavora.data"), QString("/tavora/tavora.tip"),
                           QString("/applications/tavora.desktop"), QString("/metainfo/tavora.metainfo.xml"),
                           QString("/icons/hicolor/scalable/apps/tavora.svg"),
                           QString("/icons/hicolor/48x48/apps/tavora.png"),
                           QString("/icons/hicolor/256x256/apps/tavora.png"),
                           QString("/mime/packages/tavora.xml"),
                           QString("/icons/hicolor/scalable/mimetypes/application-x-tavora.svg"),
                           QString("/icons/hicolor/48x48/mimetypes/application-x-tavora.png"),
                           QString("/doc/tavora/copyright"), QString("/doc/tavora/changelog.gz")})
    EXPECT_TRUE(QFileInfo::exists(share + f)) << f.toStdString();

  // The help pages, when the source has any.
  const QDir help(QString(TAVORA_TEST_SOURCE_DIR) + "/../data/help");
  // With no help folder in the source, entryList is empty and no help page is checked.
  for (const QString& f : help.entryList(QDir::Files))
    EXPECT_TRUE(QFileInfo::exists(share + "/tavora/help/" + f)) << f.toStdString();

  // Starts the installed copy under the prefix, not the build-tree program, so a file missing from
  // the install shows up here.
  const TRun version = RunTool(prefix.path() + "/bin/tavora", {"--version"});
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_TRUE(version.Output.startsWith("Tavora ")) << version.Output.toStdString();

  // Each checker runs only where it is installed on the machine. When it is missing, its check is
  // simply left out and the test still passes or fails on the rest.
  if (!QStandardPaths::findExecutable("desktop-file-validate").isEmpty()) {
    const TRun v = RunTool("desktop-file-validate", {share + "/applications/tavora.desktop"});
    EXPECT_EQ(v.ExitCode, 0) << v.Output.toStdString();
  }
  if (!QStandardPaths::findExecutable("appstreamcli").isEmpty()) {
    const TRun v = RunTool("appstreamcli", {"validate", "--no-net", share + "/metainfo/tavora.metainfo.xml"});
    EXPECT_EQ(v.ExitCode, 0) << v.Output.toStdString();
  }
}

}  // namespace
