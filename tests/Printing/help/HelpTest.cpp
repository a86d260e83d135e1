#include "Printing/app/HelpU.h"

#include "Printing/app/TipsU.h"
#include "components/BaseWizard.h"
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QScreen>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

const QString kHelpSource = QStringLiteral(TAVORA_TEST_SOURCE_DIR "/../data/help");
const QString kTipFile = QStringLiteral(TAVORA_TEST_SOURCE_DIR "/../data/tavora.tip");

QString ReadAll(const QString& Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QStringList Pages() {
  return QDir(kHelpSource).entryList({QStringLiteral("*.html")}, QDir::Files, QDir::Name);
}

QStringList Links(const QString& Html) {
  static const QRegularExpression re(QStringLiteral("<a\\s[^>]*href=\"([^\"]*)\""),
                                     QRegularExpression::CaseInsensitiveOption);
  QStringList links;
  for (auto it = re.globalMatch(Html); it.hasNext();) links << it.next().captured(1);
  return links;
}

QSet<QString> Anchors(const QString& Html) {
  static const QRegularExpression re(QStringLiteral("\\s(?:id|name)=\"([^\"]*)\""));
  QSet<QString> ids;
  for (auto it = re.globalMatch(Html); it.hasNext();) ids.insert(it.next().captured(1));
  return ids;
}

// The help window reads the pages of the source tree.
class Help : public ::testing::Test {
protected:
  void SetUp() override { SetHelpFolder(kHelpSource); }
  void TearDown() override {
    CloseHelpWindow();
    SetHelpFolder(QString());
  }
  static QString Shown() { return HelpWindow()->txtHelp->source().fileName(); }
  static QString ShownTitle() { return HelpWindow()->txtHelp->documentTitle(); }
};

}  // namespace

// Every topic number the program opens (Quickstart, Tutorials, the options
// dialog and its pages, the wizards) and every tip's "More Info..." lands on
// a real page of its own, never on the contents by accident.
TEST_F(Help, EveryTopicAndTipOpensItsPage) {
  QList<int> topics = {14, 31, 12, 33, 34, 51, 35, 36, 10, 38, 37, 27, 23};
  for (const THelpTopic& t : HelpTopics()) topics << t.Context;
  QStringList keywords;
  TIniFile tips(kTipFile, true);
  const QStringList sections = tips.ReadSections();
  ASSERT_FALSE(sections.isEmpty());
  for (const QString& s : sections) {
    const int id = tips.ReadInteger(s, QStringLiteral("Context Id"), 0);
    const QString kw = tips.ReadString(s, QStringLiteral("Keyword"), QString());
    EXPECT_TRUE(id > 0 || !kw.isEmpty()) << s.toStdString() << " has no help";
    if (id > 0) topics << id;
    else keywords << kw;
  }
  for (int topic : topics) {
    SCOPED_TRACE(topic);
    const QString file = HelpFileForTopic(topic);
    ASSERT_FALSE(file.isEmpty());
    EXPECT_NE(file, QStringLiteral("index.html"));
    ShowHelpTopic(topic);
    EXPECT_EQ(Shown(), file);
    EXPECT_FALSE(ShownTitle().isEmpty());
    EXPECT_NE(ShownTitle(), QStringLiteral("Page not found"));
    EXPECT_TRUE(HelpWindow()->isVisible());
  }
  for (const QString& kw : keywords) {
    SCOPED_TRACE(kw.toStdString());
    const QString file = HelpFileForKeyword(kw);
    ASSERT_FALSE(file.isEmpty());
    ShowHelpKeyword(kw);
    EXPECT_EQ(Shown(), file);
  }
}

// Links between pages: every local link names a page that is there, and an
// anchor "page.html#part" names an id of that page.
TEST_F(Help, EveryLinkOfEveryPageResolves) {
  const QStringList pages = Pages();
  ASSERT_GT(pages.size(), 1);
  QHash<QString, QSet<QString>> anchors;
  for (const QString& p : pages) anchors.insert(p, Anchors(ReadAll(kHelpSource + QLatin1Char('/') + p)));
  for (const QString& p : pages) {
    const QString html = ReadAll(kHelpSource + QLatin1Char('/') + p);
    EXPECT_TRUE(html.contains(QStringLiteral("<title>"))) << p.toStdString();
    if (p != QStringLiteral("index.html")) {
      EXPECT_TRUE(Links(html).contains(QStringLiteral("index.html"))) << p.toStdString() << " has no way back";
    }
    for (const QString& link : Links(html)) {
      if (link.startsWith(QStringLiteral("http")) || link.startsWith(QStringLiteral("mailto:"))) continue;
      SCOPED_TRACE((p + QStringLiteral(" -> ") + link).toStdString());
      const QString file = link.section(QLatin1Char('#'), 0, 0);
      const QString frag = link.section(QLatin1Char('#'), 1);
      const QString target = file.isEmpty() ? p : file;
      ASSERT_TRUE(anchors.contains(target));
      if (!frag.isEmpty()) {
        EXPECT_TRUE(anchors[target].contains(frag));
      }
    }
  }
}

// The contents page reaches every page, and the keywords that open pages
// are not shared by two of them.
TEST_F(Help, ContentsListsEveryPageAndKeywordsAreUnique) {
  const QStringList linked = Links(ReadAll(kHelpSource + QStringLiteral("/index.html")));
  QHash<QString, QString> owner;
  for (const QString& p : Pages()) {
    if (p != QStringLiteral("index.html")) {
      EXPECT_TRUE(linked.contains(p)) << p.toStdString();
    }
    const QStringList words = HelpPageKeywords(kHelpSource + QLatin1Char('/') + p);
    EXPECT_FALSE(words.isEmpty()) << p.toStdString();
    for (const QString& w : words) {
      const QString key = w.toLower();
      EXPECT_FALSE(owner.contains(key)) << w.toStdString() << " in " << p.toStdString() << " and "
                                        << owner.value(key).toStdString();
      owner.insert(key, p);
    }
  }
}

TEST_F(Help, KeywordsIgnoreCaseAndSpacesAndUnknownOnesShowContents) {
  struct Case {
    const char* Keyword;
    const char* Page;  // "" when none lists it
  };
  const Case cases[] = {
      {"Text boxes", "text-boxes.html"}, {"  text BOXES ", "text-boxes.html"}, {"Orientation", "pages.html"},
      {"Selecting items", "items.html"},  {"Text", "text-boxes.html"},          {"Text box", ""},
      {"", ""},                           {"No such thing", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Keyword);
    EXPECT_EQ(HelpFileForKeyword(QString::fromLatin1(c.Keyword)), QString::fromLatin1(c.Page));
    ShowHelpKeyword(QString::fromLatin1(c.Keyword));
    EXPECT_EQ(Shown(), *c.Page ? QString::fromLatin1(c.Page) : QStringLiteral("index.html"));
  }
  ShowHelpTopic(9999);
  EXPECT_EQ(Shown(), QStringLiteral("index.html"));
  ShowHelpTopic(-1);
  EXPECT_EQ(Shown(), QStringLiteral("index.html"));
}

// Back, Forward and Contents move through the pages like a web browser, and
// a link clicked in a page opens its target.
TEST_F(Help, BackForwardContentsAndLinks) {
  ShowHelpContents();
  TfrmHelp* w = HelpWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->objectName(), QStringLiteral("frmHelp"));
  EXPECT_EQ(Shown(), QStringLiteral("index.html"));
  EXPECT_FALSE(w->btnBack->isEnabled());

  ShowHelpTopic(14);
  ShowHelpTopic(31);
  EXPECT_EQ(Shown(), QStringLiteral("tutorials.html"));
  ASSERT_TRUE(w->btnBack->isEnabled());
  w->btnBack->click();
  EXPECT_EQ(Shown(), QStringLiteral("quickstart.html"));
  ASSERT_TRUE(w->btnForward->isEnabled());
  w->btnForward->click();
  EXPECT_EQ(Shown(), QStringLiteral("tutorials.html"));
  w->btnContents->click();
  EXPECT_EQ(Shown(), QStringLiteral("index.html"));
  w->resize(760, 900);
  w->grab().save(QStringLiteral("help-contents.png"));
  EXPECT_TRUE(w->windowTitle().contains(QStringLiteral("Tavora Help")));

  // Follow a link of the contents page as a click would.
  QSignalSpy spy(w->txtHelp, &QTextBrowser::sourceChanged);
  w->txtHelp->setSource(w->txtHelp->source().resolved(QUrl(QStringLiteral("layouts.html#thumbnails"))));
  EXPECT_EQ(Shown(), QStringLiteral("layouts.html"));
  EXPECT_EQ(ShownTitle(), QStringLiteral("Page layouts"));
  EXPECT_EQ(spy.count(), 1);

  // One window for the program.
  ShowHelpTopic(12);
  EXPECT_EQ(HelpWindow(), w);

  w->resize(760, 560);
  w->grab().save(QStringLiteral("help-window.png"));
}

// A help folder with pages missing, or none at all, shows a message saying
// so in place of the page.
TEST_F(Help, MissingPagesShowAMessage) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QFile::copy(kHelpSource + QStringLiteral("/index.html"), dir.filePath(QStringLiteral("index.html")));
  SetHelpFolder(dir.path());
  ShowHelpTopic(14);
  EXPECT_EQ(ShownTitle(), QStringLiteral("Page not found"));
  EXPECT_TRUE(HelpWindow()->txtHelp->toPlainText().contains(QStringLiteral("quickstart.html")));
  HelpWindow()->btnContents->click();
  EXPECT_EQ(ShownTitle(), QStringLiteral("Tavora Help"));
  // A link of the contents page to a page that is not there.
  HelpWindow()->txtHelp->setSource(
      HelpWindow()->txtHelp->source().resolved(QUrl(QStringLiteral("printing.html"))));
  EXPECT_EQ(ShownTitle(), QStringLiteral("Page not found"));

  SetHelpFolder(dir.filePath(QStringLiteral("no-such-folder")));
  ShowHelpContents();
  EXPECT_EQ(ShownTitle(), QStringLiteral("Page not found"));
  ShowHelpKeyword(QStringLiteral("Text boxes"));
  EXPECT_EQ(ShownTitle(), QStringLiteral("Page not found"));
  EXPECT_TRUE(HelpPageKeywords(dir.filePath(QStringLiteral("nothing.html"))).isEmpty());
}

// The build tree carries a copy of the pages beside the program (the test
// programs live one folder below it), so the program finds its help there.
TEST(HelpFiles, BuildTreeHoldsEveryPage) {
  const QDir built(QCoreApplication::applicationDirPath() + QStringLiteral("/../help"));
  ASSERT_TRUE(built.exists()) << built.path().toStdString();
  for (const QString& p : Pages()) {
    EXPECT_EQ(ReadAll(built.filePath(p)), ReadAll(kHelpSource + QLatin1Char('/') + p)) << p.toStdString();
  }
}

// The wizards' Help button and a tip's "More Info..." reach the help window
// once the handlers are installed.
TEST_F(Help, WizardAndTipHelpOpenTheirPages) {
  const auto oldWizard = TwizBase::OnShowHelp;
  const auto oldTip = OnTipHelp;
  InstallHelpHandlers();
  ASSERT_TRUE(TwizBase::OnShowHelp);
  ASSERT_TRUE(OnTipHelp);
  TwizBase::OnShowHelp(23);
  EXPECT_EQ(Shown(), QStringLiteral("wizard-poster.html"));
  OnTipHelp(34, QString());
  EXPECT_EQ(Shown(), QStringLiteral("options-layout-defaults.html"));
  OnTipHelp(0, QStringLiteral("Selecting items"));
  EXPECT_EQ(Shown(), QStringLiteral("items.html"));
  TwizBase::OnShowHelp = oldWizard;
  OnTipHelp = oldTip;
}

// Help asked for from a modal dialog is in front of the dialog, whole on the
// screen and takes clicks while the dialog runs; when the dialog closes it
// stays open as a window of its own.
TEST_F(Help, HelpFromAModalDialogIsInFrontAndUsable) {
  QWidget main;
  main.resize(600, 400);
  main.show();
  QDialog dialog(&main);
  dialog.resize(300, 200);
  dialog.open();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
  ShowHelpTopic(14);
  TfrmHelp* w = HelpWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_TRUE(w->isWindow());
  // A window of the dialog's is not blocked by it.
  EXPECT_EQ(w->parentWidget(), &dialog);
  const QRect area = w->screen()->availableGeometry();
  EXPECT_TRUE(area.contains(w->frameGeometry())) << w->frameGeometry().x() << "," << w->frameGeometry().y();
  // A link is followed while the dialog is open.
  w->txtHelp->setSource(w->txtHelp->source().resolved(QUrl(QStringLiteral("layouts.html"))));
  EXPECT_EQ(Shown(), QStringLiteral("layouts.html"));
  dialog.accept();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w->parentWidget() == nullptr; }));
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(Shown(), QStringLiteral("layouts.html"));
}
