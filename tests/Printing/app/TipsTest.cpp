/*
 * Tests the tips dialog TdlgTips and the functions ShowTip, ResetTips, TipsEnabled and
 * SetTipsEnabled, over a tip file written from kTips and a settings store in a temporary folder.
 * Restart drops the dialog before the store and builds both again over the same files, standing
 * for a new program run. The tests expect the global dlgTips to point at the dialog last made.
 * Offer shows one tip under a TDialogScript, lets a driver work the dialog, closes it if it is
 * still visible, and checks that ShowTip returned true exactly when a dialog was shown. The tests
 * cover once-per-run showing, per-tip and global silencing kept in the settings file, growth of
 * the shown list, broken or missing tip files, More Info, and the edit mode that writes back to
 * the tip file.
 */
#include "Printing/app/TipsU.h"

#include "Printing/app/modSharedU.h"
#include "TestSupport.h"
#include "platform/Dialogs.h"
#include "platform/IniFile.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Tips 4, 6 and 7 have no section, so tests can offer a tip that does not exist. "/n" in a Tip
// value becomes a line break in the dialog. Context Id and Keyword appear only on some tips, to
// give the More Info cases.
const QByteArray kTips =
    "; tips of the tests\n"
    "[Tip-#1]\n"
    "Header=Layout\n"
    "Tip=Choose a layout./nThen add pictures.\n"
    "Context Id=34\n"
    "[Tip-#2]\n"
    "Header=Manual layout\n"
    "Tip=Drag the pictures.\n"
    "[Tip-#3]\n"
    "Header=Defined layout\n"
    "Tip=Cells.\n"
    "Keyword=Layouts\n"
    "[Tip-#5]\n"
    "Header=Thumbnails\n"
    "Tip=Many small pictures.\n"
    "[Tip-#8]\n"
    "Header=Printing\n"
    "Tip=Print sends the pages to the printer.\n"
    "Keyword=Printing\n"
    "Context Id=51\n";

// A tips dialog over a tip file and a settings store in a temporary folder.
// Restart() makes both anew over the same files, as a new run of the
// program does.
class TipsTest : public ::testing::Test {
protected:
  // The tip file is written before Restart, because the dialog reads it when it is built.
  TipsTest() {
    TestDialogs().Clear();
    Write(QStringLiteral("tavora.tip"), kTips);
    Restart();
  }
  // OnTipHelp is global. Clearing it stops a hook that captures a test's local list from outliving
  // the test.
  ~TipsTest() override { OnTipHelp = nullptr; }

  void Write(const QString& Name, const QByteArray& Data) {
    QFile f(dir.filePath(Name));
    // Truncate makes a rewrite replace all earlier content. The ASSERT leaves only Write when the
    // file cannot be opened.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(Data);
  }
  QByteArray Read(const QString& Name) {
    QFile f(dir.filePath(Name));
    // A missing file reads as empty, which the tests use to check that nothing was saved.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  void Restart() {
    // The dialog is destroyed before the store it reads settings from.
    tips.reset();
    shared.reset();
    shared = std::make_unique<TmodShared>();
    shared->SetIniFileName(dir.filePath(QStringLiteral("tavora.ini")));
    shared->SetDataFileName(dir.filePath(QStringLiteral("tavora.data")));
    tips = std::make_unique<TdlgTips>(nullptr, dir.filePath(QStringLiteral("tavora.tip")));
  }

  // Shows tip n under a script; the driver (by default: just close) works
  // the dialog. Answers ShowTip's result; Shown tells whether a dialog came.
  bool Offer(int N, const std::function<void(TdlgTips&)>& Work = nullptr, bool* Shown = nullptr,
             bool EditMode = false) {
    TDialogScript script;
    bool shown = false;
    script.Drive([&](QDialog& Dialog) {
      shown = true;
      Dialog.show();
      if (Work) Work(dynamic_cast<TdlgTips&>(Dialog));
      if (Dialog.isVisible()) QTest::mouseClick(dynamic_cast<TdlgTips&>(Dialog).btnClose, Qt::LeftButton);
      return Dialog.result();
    });
    // EditMode asks ShowTip to show the tip in the editor. The tests expect this even for a tip
    // already seen, but not when all tips are silenced.
    const bool result = ShowTip(N, EditMode);
    if (Shown) *Shown = shown;
    // Every call checks that ShowTip's result matches whether a dialog actually appeared.
    EXPECT_EQ(result, shown);
    return result;
  }

  // Chooses an entry of the drop-down list with the keyboard: Down for the
  // next entry, End for the last.
  static void Choose(TdlgTips& Dialog, Qt::Key Key) {
    // The combo box gets focus first so the key goes through its keyboard handling. The tests
    // expect choosing an entry to close the dialog at once.
    Dialog.cbxShowTips->setFocus();
    QTest::keyClick(Dialog.cbxShowTips, Key);
  }

  QTemporaryDir dir;
  std::unique_ptr<TmodShared> shared;
  std::unique_ptr<TdlgTips> tips;
};

}  // namespace

TEST_F(TipsTest, ATipShowsTheFirstTimeItIsOfferedInARunOnly) {
  // Building a TdlgTips is expected to make it the program's dialog.
  EXPECT_EQ(dlgTips, tips.get());
  EXPECT_TRUE(Offer(1, [](TdlgTips& d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Tip #1: Layout"));
    EXPECT_EQ(d.edtHeader->text(), QStringLiteral("Layout"));
    EXPECT_EQ(d.mmoBlurb->toPlainText(), QStringLiteral("Choose a layout.\nThen add pictures."));
    EXPECT_TRUE(d.edtHeader->isReadOnly());
    EXPECT_TRUE(d.mmoBlurb->isReadOnly());
    EXPECT_FALSE(d.btnSave->isVisible());
    EXPECT_FALSE(d.edtContextId->isVisible());
    EXPECT_EQ(d.cbxShowTips->currentText(), QStringLiteral("Always show this tip"));
  }));
  // A tip already shown in this run is not shown again, while tip 2 is still new.
  EXPECT_FALSE(Offer(1));
  EXPECT_TRUE(Offer(2));
  EXPECT_FALSE(Offer(1));
  // Closing the dialog silences nothing for the next run.
  Restart();
  EXPECT_TRUE(Offer(1));
  // Merely closing a tip writes no settings at all.
  EXPECT_EQ(Read(QStringLiteral("tavora.ini")), QByteArray());
}

TEST_F(TipsTest, ADisabledTipNeverShowsAgainUntilTheTipsAreReset) {
  EXPECT_TRUE(Offer(8, [](TdlgTips& d) {
    // Down moves from "Always show this tip" to the next entry.
    Choose(d, Qt::Key_Down);
    EXPECT_EQ(d.cbxShowTips->currentText(), QStringLiteral("Disable this tip"));
    EXPECT_FALSE(d.isVisible());  // the choice closed it
  }));
  // The choice is saved at once under [Tips] as the tip's Show key set to 0, so a restarted run
  // skips tip 8.
  EXPECT_TRUE(Read(QStringLiteral("tavora.ini")).contains("[Tips]\nTip-#8 Show=0\n"));
  Restart();
  EXPECT_FALSE(Offer(8));
  EXPECT_TRUE(Offer(5));  // the others still show
  // It was noted as seen, so the settings are not read for it again.
  EXPECT_EQ(tips->ShownTips().mid(0, 2), QList<int>({8, 5}));

  // ResetTips drops the whole Tips section from the file and empties the shown list back to two
  // free slots, so both tips show again.
  ResetTips();
  EXPECT_FALSE(Read(QStringLiteral("tavora.ini")).contains("Tips"));
  EXPECT_EQ(tips->ShownTips(), QList<int>({-1, -1}));
  EXPECT_TRUE(Offer(8));
  EXPECT_TRUE(Offer(5));
}

TEST_F(TipsTest, DisableAllSilencesEveryTipAcrossARestartUntilTipsAreEnabledAgain) {
  EXPECT_TRUE(TipsEnabled());
  EXPECT_TRUE(Offer(2, [](TdlgTips& d) {
    // End picks the last entry, which silences all tips.
    Choose(d, Qt::Key_End);
    EXPECT_EQ(d.cbxShowTips->currentText(), QStringLiteral("Disable ALL tips"));
    EXPECT_FALSE(d.isVisible());
  }));
  EXPECT_FALSE(TipsEnabled());
  EXPECT_TRUE(tips->AllSuppressed());
  // The global switch is kept under the key "Surpress All" and survives a restart.
  EXPECT_TRUE(Read(QStringLiteral("tavora.ini")).contains("Surpress All=1"));
  for (int n : {1, 3, 8}) EXPECT_FALSE(Offer(n)) << n;

  Restart();
  EXPECT_TRUE(tips->AllSuppressed());
  EXPECT_FALSE(TipsEnabled());
  EXPECT_FALSE(Offer(1));
  EXPECT_FALSE(Offer(1, nullptr, nullptr, true));  // not even to edit

  // Turning tips back on writes the key as 0 rather than removing it.
  SetTipsEnabled(true);
  EXPECT_FALSE(tips->AllSuppressed());
  EXPECT_TRUE(Read(QStringLiteral("tavora.ini")).contains("Surpress All=0"));
  EXPECT_TRUE(Offer(1));
  EXPECT_TRUE(Offer(2));  // it was never silenced by itself
}

TEST_F(TipsTest, TheSettingsFollowTheStoreWhenNoDialogExists) {
  // With no dialog, these functions are expected to work on the settings store directly.
  tips.reset();
  EXPECT_EQ(dlgTips, nullptr);
  SetTipsEnabled(false);
  EXPECT_FALSE(TipsEnabled());
  // A per-tip key is written through a separate TIniFile over the same file, to check that
  // ResetTips removes it as well as turning tips back on.
  TIniFile::Open(shared->IniFileName())->WriteBool(QStringLiteral("Tips"), QStringLiteral("Tip-#3 Show"), false);
  ResetTips();
  EXPECT_TRUE(TipsEnabled());
  EXPECT_FALSE(Read(QStringLiteral("tavora.ini")).contains("Tip-#3"));
}

TEST_F(TipsTest, TheShownListStartsWithTwoFreeSlotsAndGrowsWhenFull) {
  struct TStep {
    int Tip;
    QList<int> List;
  };
  // trunc(1 x 1.25 + 3) = 4, then trunc(3 x 1.25 + 3) = 6, then
  // trunc(5 x 1.25 + 3) = 9.
  const TStep steps[] = {
      {1, {1, -1}},
      {2, {1, 2}},
      {3, {1, 2, 3, -1}},
      {5, {1, 2, 3, 5}},
      {8, {1, 2, 3, 5, 8, -1}},
      {9, {1, 2, 3, 5, 8, 9}},
      {10, {1, 2, 3, 5, 8, 9, 10, -1, -1}},
      {11, {1, 2, 3, 5, 8, 9, 10, 11, -1}},
  };
  // Free slots hold -1 and a new tip takes the first one. When none is free, the list grows to
  // trunc(last index × 1.25 + 3), using the index rather than the length. For example, a full list
  // of 6 has last index 5, which gives 9 slots.
  EXPECT_EQ(tips->ShownTips(), QList<int>({-1, -1}));
  for (const TStep& s : steps) {
    EXPECT_TRUE(Offer(s.Tip)) << s.Tip;
    EXPECT_EQ(tips->ShownTips(), s.List) << s.Tip;
  }
  // Every one of them is still known as shown.
  for (const TStep& s : steps) EXPECT_FALSE(Offer(s.Tip)) << s.Tip;
}

// Tip 4 has no section, and a missing tip file behaves the same. The header reads "No header", the
// text is empty, and More Info is disabled because there is neither a topic nor a keyword.
TEST_F(TipsTest, AMissingFileOrSectionShowsNoHeaderAndAnEmptyText) {
  const auto check = [](TdlgTips& d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Tip #4: No header"));
    EXPECT_EQ(d.edtHeader->text(), QStringLiteral("No header"));
    EXPECT_EQ(d.mmoBlurb->toPlainText(), QString());
    EXPECT_FALSE(d.btnMoreInfo->isEnabled());
  };
  EXPECT_TRUE(Offer(4, check));
  // Points the dialog at a tip file that does not exist.
  tips = std::make_unique<TdlgTips>(nullptr, dir.filePath(QStringLiteral("missing.tip")));
  EXPECT_TRUE(Offer(4, check));
}

TEST_F(TipsTest, ACorruptTipFileIsReadForWhatItHolds) {
  // The bytes before the first complete section and the unclosed section line must not stop later
  // sections from being read. sizeof - 1 drops only the closing null, keeping the embedded one.
  const char raw[] = "\xff\xfe\x00garbage\n[Tip-#1\nHeader=Broken section line\n";
  QByteArray data(raw, sizeof(raw) - 1);
  // Checks that "=" inside a value is kept, that each "/n" becomes a line break, and that a
  // Context Id that is not a number reads as 0.
  data += "[Tip-#2]\nHeader=Kept\nTip=Text with = and /n/n and \x01 control\nContext Id=twelve\n";
  // A line with no "=" is skipped, and a negative topic is read.
  data += "[Tip-#3]\nno equals sign here\nHeader=Three\nContext Id=-4\n";
  Write(QStringLiteral("corrupt.tip"), data);
  tips = std::make_unique<TdlgTips>(nullptr, dir.filePath(QStringLiteral("corrupt.tip")));
  EXPECT_TRUE(Offer(2, [](TdlgTips& d) {
    EXPECT_EQ(d.edtHeader->text(), QStringLiteral("Kept"));
    EXPECT_TRUE(d.mmoBlurb->toPlainText().startsWith(QStringLiteral("Text with = and \n\n and ")));
    // Topic 0 and no keyword leave More Info with nothing to open.
    EXPECT_EQ(d.ContextId(), 0);
    EXPECT_FALSE(d.btnMoreInfo->isEnabled());
  }));
  // A help topic below 0 opens nothing, so More Info stays off.
  EXPECT_TRUE(Offer(3, [](TdlgTips& d) {
    EXPECT_EQ(d.edtHeader->text(), QStringLiteral("Three"));
    EXPECT_FALSE(d.btnMoreInfo->isEnabled());
  }));
}

TEST_F(TipsTest, MoreInfoOpensTheHelpTopicBeforeTheKeyword) {
  struct TCase {
    int Tip;
    int Topic;
    const char* Keyword;
  } cases[] = {
      {1, 34, ""},         // topic only
      {3, 0, "Layouts"},   // keyword only
      {8, 51, ""},         // both: the topic wins
  };
  // Each case runs with a fresh list. The hook records the topic and keyword that More Info passes
  // on.
  for (const TCase& c : cases) {
    QList<QPair<int, QString>> opened;
    OnTipHelp = [&](int Topic, const QString& Keyword) { opened.append({Topic, Keyword}); };
    EXPECT_TRUE(Offer(c.Tip, [](TdlgTips& d) {
      ASSERT_TRUE(d.btnMoreInfo->isEnabled());
      QTest::mouseClick(d.btnMoreInfo, Qt::LeftButton);
      // More Info leaves the tip open.
      EXPECT_TRUE(d.isVisible());
    }));
    EXPECT_EQ(opened, (QList<QPair<int, QString>>{{c.Topic, QString::fromLatin1(c.Keyword)}})) << c.Tip;
  }
  // Tip 2 has neither a topic nor a keyword.
  EXPECT_TRUE(Offer(2, [](TdlgTips& d) { EXPECT_FALSE(d.btnMoreInfo->isEnabled()); }));
}

TEST_F(TipsTest, TheEditorShowsAnyTipAndSavesItsTextHeaderAndTopic) {
  // Shown once first, so the edit-mode offer below must show a tip already seen.
  EXPECT_TRUE(Offer(5));
  // Edit mode shows a tip already seen.
  EXPECT_TRUE(Offer(
      5,
      [](TdlgTips& d) {
        EXPECT_FALSE(d.edtHeader->isReadOnly());
        EXPECT_FALSE(d.mmoBlurb->isReadOnly());
        EXPECT_TRUE(d.btnSave->isVisible());
        EXPECT_TRUE(d.edtContextId->isVisible());
        // Tip 5 has no Context Id, so the field shows 0.
        EXPECT_EQ(d.edtContextId->text(), QStringLiteral("0"));
        d.edtHeader->selectAll();
        QTest::keyClicks(d.edtHeader, QStringLiteral("Contact sheets"));
        // The line break is saved back as "/n", and "=" is kept inside the value.
        d.mmoBlurb->setPlainText(QStringLiteral("First line.\nSecond = line."));
        d.edtContextId->setText(QStringLiteral("27"));
        QTest::mouseClick(d.btnSave, Qt::LeftButton);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Tip #5: Contact sheets"));
      },
      nullptr, true));
  // A topic that is not a number is saved as 0; a new section is added.
  EXPECT_TRUE(Offer(
      7,
      [](TdlgTips& d) {
        d.edtHeader->setText(QStringLiteral("Seven"));
        d.edtContextId->setText(QStringLiteral("abc"));
        QTest::mouseClick(d.btnSave, Qt::LeftButton);
        // An unreadable topic is saved as 0 and the field is rewritten to match.
        EXPECT_EQ(d.edtContextId->text(), QStringLiteral("0"));
      },
      nullptr, true));
  const QByteArray file = Read(QStringLiteral("tavora.tip"));
  EXPECT_TRUE(file.contains("[Tip-#5]\nHeader=Contact sheets\nTip=First line./nSecond = line.\nContext Id=27\n"))
      << file.constData();
  // A tip without a section gets a new one, with an empty Tip value.
  EXPECT_TRUE(file.contains("[Tip-#7]\nHeader=Seven\nTip=\nContext Id=0"));
  // Saving keeps the file's leading comment line and its first section in place.
  EXPECT_TRUE(file.startsWith("; tips of the tests\n[Tip-#1]"));

  // After a restart, the saved text, header and topic are read back, and the dialog is back in
  // read-only mode.
  Restart();
  EXPECT_TRUE(Offer(5, [](TdlgTips& d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Tip #5: Contact sheets"));
    EXPECT_EQ(d.mmoBlurb->toPlainText(), QStringLiteral("First line.\nSecond = line."));
    EXPECT_EQ(d.ContextId(), 27);
    EXPECT_FALSE(d.btnSave->isVisible());
  }));
}

TEST_F(TipsTest, ShowTipMakesTheProgramsDialogWhenThereIsNone) {
  // Removing the fixture's dialog leaves the program without one, so ShowTip has to make its own.
  tips.reset();
  ASSERT_EQ(dlgTips, nullptr);
  TDialogScript script;
  // The single driver closes the dialog with its current result. Asked() holding one request shows
  // that the second ShowTip(8) showed nothing.
  script.Drive([](QDialog& Dialog) { return Dialog.result(); });
  // The program's own tip file is not beside the test: it shows "No header".
  EXPECT_TRUE(ShowTip(8));
  ASSERT_NE(dlgTips, nullptr);
  EXPECT_FALSE(ShowTip(8));
  EXPECT_EQ(script.Asked().size(), 1);
  // The test expects destroying the dialog to clear the global pointer.
  delete dlgTips;
  EXPECT_EQ(dlgTips, nullptr);
}

// Checks the program's shipped tip file. Each listed tip needs a header, a text longer than 80
// characters with no backslash, a numeric Context Id, and either a positive topic or a keyword.
// Tip 7 must be absent.
TEST(TipFile, EveryTipOfTheProgramHasAHeaderATextAndSomewhereToReadMore) {
  TIniFile file(QStringLiteral(TAVORA_TEST_SOURCE_DIR "/../data/tavora.tip"), true);
  ASSERT_TRUE(file.SectionExists(QStringLiteral("Tip-#1")));
  for (int n : {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13}) {
    const QString section = TdlgTips::TipSection(n);
    SCOPED_TRACE(section.toStdString());
    EXPECT_FALSE(file.ReadString(section, QStringLiteral("Header"), QString()).isEmpty());
    const QString tip = file.ReadString(section, QStringLiteral("Tip"), QString());
    EXPECT_GT(tip.size(), 80);
    EXPECT_FALSE(tip.contains(QLatin1Char('\\')));
    // The default "0" makes a missing Context Id count as numeric, so such a tip then needs a
    // keyword.
    const QString topic = file.ReadString(section, QStringLiteral("Context Id"), QStringLiteral("0"));
    bool numeric = false;
    const int id = topic.toInt(&numeric);
    EXPECT_TRUE(numeric) << topic.toStdString();
    EXPECT_TRUE(id > 0 || !file.ReadString(section, QStringLiteral("Keyword"), QString()).isEmpty());
  }
  EXPECT_FALSE(file.SectionExists(QStringLiteral("Tip-#7")));
}
