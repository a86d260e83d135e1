/*
 * Each test opens the main window through the fixture's Open and works it the way a user would: it
 * triggers actions, clicks keys and the mouse, sends status events, and lets TDialogScript or an
 * OnExecute hook answer the questions and file dialogs. It then checks the document through Doc(),
 * the recent list, the status labels and the settings that shared->GetIniFile() holds. Some
 * settings are written only when the window is destroyed, so a test calls window.reset() before it
 * reads them or opens the window again. Two free-standing tests cover the splash window and the
 * about box without a main window.
 */
#include "Printing/app/MainU.h"

#include "Printing/app/OpenPictureDialogU.h"

#include "Printing/app/HelpU.h"
#include "Printing/app/Preview.h"
#include "Printing/app/SingleInstanceU.h"
#include "Printing/app/SplashU.h"
#include "Printing/app/TipsU.h"
#include "Printing/browser/BrowserU.h"
#include "Printing/browser/ThumbItemList.h"
#include "Printing/browser/lbxIEThumbGrid.h"
#include "Printing/app/modSharedU.h"
#include "Printing/document/PreviewItemsU.h"
#include "MainWindowTest.h"
#include "TestSupport.h"
#include "Printing/editing/vexUndoRedo.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"

#include <QAction>
#include <QApplication>
#include <QMap>
#include <QFileSystemModel>
#include <QListView>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMutex>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QToolBar>
#include <QTreeView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {


// Checks that the menu titles come in a fixed order and that toolbars and panels can be found by
// object name. At start the drives toolbar is hidden, Stop is disabled until an operation runs,
// Escape is Stop's key, and the title is that of an untitled document.
TEST_F(MainTest, TheWindowHasItsMenusToolbarsAndPanels) {
  TfrmMain& w = Open();
  QStringList menus;
  for (QAction* a : w.menuBar()->actions()) menus << a->text();
  // The captions are compared with their '&' letters, so changing a menu's underlined letter also
  // fails this check.
  EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "&Insert", "&View", "&Browser", "Ite&ms", "&Page", "&Wizards",
                                "&Help"}));
  // findChild looks these up by object name. The printing toolbar's name is also the settings
  // section checked in the browser-visibility test.
  for (const char* name : {"tbrPrinting", "tbrPage", "tbrBrowser", "tbrDrives", "tbarItems"})
    EXPECT_NE(w.findChild<QToolBar*>(QString::fromLatin1(name)), nullptr) << name;
  for (const char* name : {"pnlBrowser", "pnlPreview", "StatusBar1"})
    EXPECT_NE(w.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
  EXPECT_TRUE(w.tbrDrives->isHidden());
  EXPECT_FALSE(w.actStop->isEnabled());
  EXPECT_EQ(w.actStop->shortcut(), QKeySequence(Qt::Key_Escape));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Untitled - Tavora"));
}

// Files given at start are queued in reverse, so a then b gives the queue b, a. They are added
// later, in queue order, once the window is open.
TEST_F(MainTest, FilesOnTheCommandLineAreQueuedLastFirstAndAddedLater) {
  const QString a = Picture(QStringLiteral("a.png")), b = Picture(QStringLiteral("b.png"));
  TfrmMain& w = Open({a, b});
  EXPECT_EQ(w.ShellQueue(), (QStringList{b, a}));
  // Nothing has been added yet when Open returns. The queue is worked off from the event loop,
  // which qWaitFor keeps running for up to ten seconds.
  EXPECT_EQ(Doc().Items().Count(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Doc().Items().Count() == 2; }, 10000));
  EXPECT_TRUE(w.ShellQueue().isEmpty());
  QStringList added;
  // The static_cast holds only because every item here came from a picture file.
  for (int i = 0; i < Doc().Items().Count(); ++i)
    added << static_cast<TPreviewImage*>(Doc().Items().Item(i))->FileName();
  EXPECT_EQ(added, (QStringList{b, a}));
}

// Another program claimed to serve at the same moment (it serves from a
// thread of its own here, so that this one can wait for its answer): the
// window hands its files to it, is not shown, queues nothing and writes no
// settings; the program then ends with 0.
TEST_F(MainTest, AWindowThatLostTheClaimHandsItsFilesOverAndIsNotShown) {
  const QString a = Picture(QStringLiteral("a.png"));
  QThread thread;
  // The rival is made without a parent because moveToThread refuses an object that has one.
  auto* other = new TSingleInstance(nullptr, TfrmMain::InstanceServerName);
  QMutex mutex;
  QStringList got;
  // OnMessage runs on the rival's thread, so got is filled and read only under the mutex.
  other->OnMessage = [&](QObject*, const QStringList& Lines) {
    QMutexLocker lock(&mutex);
    got << Lines;
  };
  other->moveToThread(&thread);
  // Once the thread stops, deleteLater disposes of the rival in its own thread. Nothing else owns
  // it.
  QObject::connect(&thread, &QThread::finished, other, &QObject::deleteLater);
  thread.start();
  bool serving = false;
  // A blocking queued call runs Serve on the rival's thread and waits for its result. The name is
  // therefore claimed before the window below tries to claim it.
  QMetaObject::invokeMethod(other, [&] { serving = other->Serve(); }, Qt::BlockingQueuedConnection);
  ASSERT_TRUE(serving);
  // A missing file reads as an empty array, so the before/after comparison still works when no
  // settings were ever written.
  auto settings = [&] {
    QFile f(dir.filePath(QStringLiteral("tavora.ini")));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };

  TfrmMain& w = Open({a});
  // This snapshot is compared after the window is destroyed. Destruction is when settings would be
  // written, and here they must not change.
  const QByteArray made = settings();
  EXPECT_TRUE(w.HandedOver());
  EXPECT_FALSE(w.isVisible());
  EXPECT_FALSE(w.SingleInstance()->Claimed());
  EXPECT_TRUE(w.ShellQueue().isEmpty());
  // The other program answers before it acts on the lines.
  auto received = [&] {
    QMutexLocker lock(&mutex);
    return got;
  };
  // The handed-over message is one line: a bracketed list holding the quoted command and the
  // quoted path. QTRY_COMPARE keeps processing events until the rival's thread has recorded it.
  QTRY_COMPARE(received(), QStringList{"[\"Open\" \"" + a + "\"]"});
  window.reset();
  EXPECT_EQ(settings().toStdString(), made.toStdString());
  // The thread has to stop before the QThread object goes out of scope, because destroying a
  // QThread that is still running ends the program.
  thread.quit();
  thread.wait();
}

// A list file given to OpenOrAdd names one picture per line. Text after '#' and the blanks before
// it are dropped, a comment-only line adds nothing, and a missing file adds nothing. Of the four
// lines here, two add pictures, and the list file is deleted afterwards.
TEST_F(MainTest, APictureListAddsItsPicturesAndIsDeleted) {
  TfrmMain& w = Open();
  const QString a = Picture(QStringLiteral("a.png")), b = Picture(QStringLiteral("b.png"));
  const QString list = dir.filePath(QStringLiteral("pictures.lst"));
  QFile f(list);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write((a + "\n" + b + "   # the second one\n# only a comment\n" + dir.filePath("missing.png") + "\n").toUtf8());
  f.close();
  w.OpenOrAdd(list);
  EXPECT_EQ(Doc().Items().Count(), 2);
  EXPECT_FALSE(QFileInfo::exists(list));
}

TEST_F(MainTest, StopIsEnabledOnlyWhileAnOperationRunsAndEscAbortsIt) {
  TfrmMain& w = Open();
  struct Case {
    float Progress;
    bool StopEnabled, BarShown;
  };
  // A progress strictly between 0 and 1 enables Stop and shows the bar. At 1.0 the bar stays shown
  // but Stop is off, and at 0 both are gone.
  for (const Case c : {Case{0.5f, true, true}, Case{1.0f, false, true}, Case{0.0f, false, false}}) {
    w.StatusHandler(nullptr, QStringLiteral("Working"), c.Progress);
    EXPECT_EQ(w.actStop->isEnabled(), c.StopEnabled) << c.Progress;
    EXPECT_EQ(!w.ProgressBar1->isHidden(), c.BarShown) << c.Progress;
  }
  w.StatusHandler(nullptr, QStringLiteral("Adding files"), 0.25f);
  // The bar shows a percentage: a progress of 0.25 gives a value of 25.
  EXPECT_EQ(w.ProgressBar1->value(), 25);
  EXPECT_EQ(w.lblStatus2->text(), QStringLiteral("Adding files"));
  // Esc during the operation: the next status report ends it silently.
  QTest::keyClick(w.Preview()->PrintPreview, Qt::Key_Escape);
  EXPECT_TRUE(w.StopRequested());
  EXPECT_THROW(w.StatusHandler(nullptr, QStringLiteral("Adding files"), 0.5f), EAbort);
  EXPECT_EQ(w.lblStatus2->text(), QStringLiteral("Aborted"));
  EXPECT_FALSE(w.actStop->isEnabled());
  EXPECT_FALSE(w.StopRequested());
}

// A command's hint is shown in the second panel, inside its width, and the
// operation's text comes back after it; adding pictures from a file ends
// with the progress and Stop gone.
TEST_F(MainTest, TheStatusBarShowsHintsInTheirPanelAndProgressEndsWithTheOperation) {
  TfrmMain& w = Open();
  w.SetStatusText(QStringLiteral("Showing Page 1 of 1"));
  w.StatusHandler(nullptr, QStringLiteral("Adding files"), 0.5f);
  QStatusTipEvent hint(QStringLiteral("Print the document"));
  // A status tip sent to the window goes into the second label, not into the status bar's own
  // message. The first label, which shows the page, is left alone.
  QCoreApplication::sendEvent(&w, &hint);
  EXPECT_EQ(w.lblStatus2->text(), QStringLiteral("Print the document"));
  EXPECT_EQ(w.lblStatus1->text(), QStringLiteral("Showing Page 1 of 1"));
  EXPECT_TRUE(w.StatusBar1->currentMessage().isEmpty());
  // An empty tip brings back the operation text that the hint had covered.
  QStatusTipEvent gone{QString()};
  QCoreApplication::sendEvent(&w, &gone);
  EXPECT_EQ(w.lblStatus2->text(), QStringLiteral("Adding files"));
  // A progress of 0 ends the pretend operation, so the add below starts from a clean status.
  w.StatusHandler(nullptr, QString(), 0);

  const QString a = Picture(QStringLiteral("a.png")), b = Picture(QStringLiteral("b.png"));
  // OnExecute stands in for a user. It selects a and b in the dialog's list through the file
  // system model's index for each path, then accepts. It is set back to nullptr afterwards so that
  // later uses of the shared dialog run normally.
  shared->OpenPictureDialog1().OnExecute = [&](TOpenPictureDialog& D) {
    auto* view = D.findChild<QListView*>(QStringLiteral("listView"));
    auto* model = qobject_cast<QFileSystemModel*>(view->model());
    ASSERT_NE(model, nullptr);
    const auto flags = QItemSelectionModel::Select | QItemSelectionModel::Rows;
    view->selectionModel()->select(model->index(a), flags);
    view->selectionModel()->select(model->index(b), flags);
    static_cast<QDialog&>(D).accept();
  };
  w.Preview()->actAdd->trigger();
  shared->OpenPictureDialog1().OnExecute = nullptr;
  EXPECT_EQ(Doc().Items().Count(), 2);
  EXPECT_TRUE(w.ProgressBar1->isHidden());
  EXPECT_FALSE(w.actStop->isEnabled());
  // Once the add finishes, the progress bar and Stop are gone and the status text is empty.
  EXPECT_TRUE(w.lblStatus2->text().isEmpty()) << w.lblStatus2->text().toStdString();
}

// Five saves, doc1 to doc5, each put their name first. Only four names are kept, so the list is
// doc5, doc4, doc3, doc2. They are stored as MRU1 to MRU4, and no MRU5 is written.
TEST_F(MainTest, RecentDocumentsKeepFourNewestFirstAndSavingUnderTheSameNameChangesNothing) {
  TfrmMain& w = Open();
  w.Preview()->AddFile(Picture(QStringLiteral("p.png")), 0);
  QStringList saved;
  for (int i = 1; i <= 5; ++i) {
    const QString name = dir.filePath(QStringLiteral("doc%1.tavora").arg(i));
    w.SaveDocument(name);
    // Prepending builds the list newest first, so its first four names are what the recent list
    // should hold.
    saved.prepend(name);
  }
  EXPECT_EQ(w.RecentFiles(), saved.mid(0, 4));
  TIniFile& ini = shared->GetIniFile();
  EXPECT_EQ(ini.ReadString(QStringLiteral("MRU Files"), QStringLiteral("MRU1"), QString()), saved.at(0));
  EXPECT_EQ(ini.ReadString(QStringLiteral("MRU Files"), QStringLiteral("MRU4"), QString()), saved.at(3));
  EXPECT_FALSE(ini.ValueExists(QStringLiteral("MRU Files"), QStringLiteral("MRU5")));

  // Saving again under the current name leaves the list as it is.
  const QStringList before = w.RecentFiles();
  w.SaveDocument(w.DocumentName());
  EXPECT_EQ(w.RecentFiles(), before);
  // Opening an older one moves it to the top.
  w.OpenDocument(saved.at(2));
  EXPECT_EQ(w.RecentFiles().first(), saved.at(2));
  EXPECT_EQ(w.RecentFiles().size(), 4);
  // Every saved document holds the single picture added above.
  EXPECT_EQ(Doc().Items().Count(), 1);
}

TEST_F(MainTest, SaveAsAndOpenGoThroughTheFileDialogs) {
  TfrmMain& w = Open();
  w.Preview()->AddFile(Picture(QStringLiteral("s.png")), 0);
  const QString name = dir.filePath(QStringLiteral("holiday"));
  {
    // Each script lives in its own block, so it is gone before the next one is made.
    TDialogScript script;
    // The name is given without an extension. Save adds the document extension, and the title then
    // shows the file name.
    script.AnswerInput(true, name);
    w.actSave->trigger();
  }
  EXPECT_TRUE(QFileInfo::exists(name + QStringLiteral(".tavora")));
  EXPECT_EQ(w.DocumentName(), name + QStringLiteral(".tavora"));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("holiday.tavora - Tavora"));
  EXPECT_FALSE(Doc().IsModifiedSinceSave());

  // A new document has no file: Save asks for one rather than writing over
  // the document saved before.
  w.Preview()->actNew->trigger();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Untitled - Tavora"));
  w.Preview()->AddFile(Picture(QStringLiteral("t.png")), 0);
  {
    TDialogScript script;
    script.AnswerInput(false);
    w.actSave->trigger();
    // The user cancels and the dialog is shown exactly once, so holiday stays as it was.
    EXPECT_EQ(script.Asked().size(), 1);
  }
  // The document is emptied without the unsaved-changes question, so the one item found after
  // opening comes from the file.
  Doc().NewDocument();
  {
    TDialogScript script;
    script.AnswerInput(true, name + QStringLiteral(".tavora"));
    w.FileOpen1->trigger();
  }
  EXPECT_EQ(Doc().Items().Count(), 1);
}

TEST_F(MainTest, ClosingAsksBeforeAChangedDocumentIsLost) {
  TfrmMain& w = Open();
  w.Preview()->AddFile(Picture(QStringLiteral("c.png")), 0);
  {
    TDialogScript script;
    script.Answer(mrNo);
    // Answering No keeps the document, so close() returns false and the window stays. Answering
    // Yes below lets it close.
    EXPECT_FALSE(w.close());
    EXPECT_EQ(script.Texts(),
              QStringList{QStringLiteral("Document has not been printed or saved.  Do you wish to discard changes?")});
  }
  EXPECT_TRUE(w.isVisible());
  TDialogScript script;
  script.Answer(mrYes);
  EXPECT_TRUE(w.close());
}

// A damaged document, however it arrives, is refused with a message that
// names it; the document that was open keeps its name, its unsaved state
// and its undo history, and Save then writes that document.
TEST_F(MainTest, ADamagedDocumentLeavesTheOpenOneAsItWasWhicheverWayItArrives) {
  TfrmMain& w = Open();
  w.Preview()->AddFile(Picture(QStringLiteral("a.png")), 0);
  const QString damaged = dir.filePath(QStringLiteral("damaged.tavora"));
  // Saving first puts the file's name in the recent list, where the recent-list way below finds it
  // as the second entry.
  w.SaveDocument(damaged);  // in the recent list
  QFile file(damaged);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray whole = file.readAll();
  file.close();
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // Only the first half of the bytes is kept, which makes the file unreadable as a document.
  file.write(whole.left(whole.size() / 2));
  file.close();
  const QString good = dir.filePath(QStringLiteral("good.tavora"));
  // good becomes the current name and the newest recent entry, which moves damaged down to the
  // second entry.
  w.SaveDocument(good);
  // This picture adds unsaved changes and one undo state. Both must survive every refused open.
  w.Preview()->AddFile(Picture(QStringLiteral("b.png")), 0);
  ASSERT_TRUE(Doc().IsModifiedSinceSave());
  // The state count and the current-state pointer are compared after each way of opening, so any
  // rebuild of the undo history would show up.
  const int states = w.Preview()->vexUndoRedo1->StateCount();
  QObject* current = w.Preview()->vexUndoRedo1->CurrentState();
  ASSERT_EQ(w.RecentFiles().at(1), damaged);

  struct Way {
    const char* name;
    std::function<void()> open;
  } ways[] = {
      {"File > Open",
       [&] {
         // Current() is the script made at the top of the loop body, which is alive while this
         // lambda runs.
         TDialogScript::Current()->AnswerInput(true, damaged);
         w.FileOpen1->trigger();
       }},
      {"the recent list", [&] { w.findChild<QAction*>(QStringLiteral("mnuRecent2"))->trigger(); }},
      {"the desktop", [&] { CallGuarded([&] { w.OpenOrAdd(damaged); }); }},
  };
  for (const Way& way : ways) {
    TDialogScript script;
    // The question is answered Yes on purpose: the open document must be kept even after the user
    // agreed to lose it.
    script.Answer(mrYes);  // discard the unsaved changes
    way.open();
    // There must be at least two texts: the discard question first and the refusal naming the file
    // last.
    ASSERT_GE(script.Texts().size(), 2) << way.name;
    EXPECT_EQ(script.Texts().first(),
              QStringLiteral("Document has not been printed or saved.  Do you wish to discard changes?"))
        << way.name;
    EXPECT_TRUE(script.Texts().last().contains(damaged) &&
                script.Texts().last().contains(QStringLiteral("damaged or is not a Tavora document")))
        << way.name << ": " << script.Texts().last().toStdString();
    EXPECT_EQ(w.DocumentName(), good) << way.name;
    EXPECT_EQ(Doc().Items().Count(), 2) << way.name;
    EXPECT_TRUE(Doc().IsModifiedSinceSave()) << way.name;
    EXPECT_EQ(w.Preview()->vexUndoRedo1->StateCount(), states) << way.name;
    EXPECT_EQ(w.Preview()->vexUndoRedo1->CurrentState(), current) << way.name;
    EXPECT_TRUE(w.Preview()->actUndo->isEnabled()) << way.name;
  }
  // Save writes to good, the name the document still has. Reopening good into an empty document
  // shows both of its items.
  w.actSave->trigger();
  EXPECT_FALSE(Doc().IsModifiedSinceSave());
  Doc().NewDocument();
  w.OpenDocument(good);
  EXPECT_EQ(Doc().Items().Count(), 2);
}

// A document handed over by the desktop or a second start asks, as File >
// Open does, before unsaved work is replaced.
TEST_F(MainTest, ADocumentFromTheDesktopAsksBeforeReplacingUnsavedWork) {
  // The saved file has one item and the window three, with the last two unsaved. No keeps all
  // three, Yes replaces them with the single saved item, and the question is asked only once.
  TfrmMain& w = Open();
  w.Preview()->AddFile(Picture(QStringLiteral("a.png")), 0);
  const QString other = dir.filePath(QStringLiteral("other.tavora"));
  w.SaveDocument(other);
  w.Preview()->AddFile(Picture(QStringLiteral("b.png")), 0);
  w.Preview()->AddFile(Picture(QStringLiteral("c.png")), 0);
  {
    TDialogScript script;
    script.Answer(mrNo);
    w.OpenOrAdd(other);
    EXPECT_EQ(script.Texts(),
              QStringList{QStringLiteral("Document has not been printed or saved.  Do you wish to discard changes?")});
  }
  EXPECT_EQ(Doc().Items().Count(), 3);
  {
    TDialogScript script;
    script.Answer(mrYes);
    w.OpenOrAdd(other);
    EXPECT_EQ(script.Texts().size(), 1);
  }
  EXPECT_EQ(Doc().Items().Count(), 1);
  // Nothing unsaved: no question.
  TDialogScript script;
  // Right after the open there is nothing unsaved, so no dialog may be shown.
  w.OpenOrAdd(other);
  EXPECT_TRUE(script.Texts().isEmpty());
}

namespace {

// The letter a caption underlines ("&File": F), or 0.
QChar Mnemonic(const QString& Caption) {
  // A "&&" pair stands for a literal ampersand, so both characters are skipped. A trailing '&' has
  // no letter after it and is ignored. For example, "Save && &Print" gives 'P'.
  for (qsizetype i = 0; i + 1 < Caption.size(); ++i) {
    if (Caption[i] != QLatin1Char('&')) continue;
    if (Caption[i + 1] == QLatin1Char('&')) {
      ++i;
      continue;
    }
    // The letter is upper-cased, so "&f" and "&F" count as the same key.
    return Caption[i + 1].toUpper();
  }
  return QChar();
}

}  // namespace

// A key does one thing: every shortcut of the main window's commands (the
// editor's and the browser's among them) is unique, and within every menu,
// pop-up and the menu bar no two entries underline the same letter; with
// the advanced commands shown and hidden. Every menu's title is a text with
// its letter.
TEST_F(MainTest, EveryShortcutAndEveryMenusMnemonicIsUnique) {
  // Both settings are checked because switching to advanced shows more commands, and those may
  // bring new clashes.
  TfrmMain& w = Open();
  for (bool advanced : {true, false}) {
    w.SetShowAdvanced(advanced);
    QMap<QKeySequence, QStringList> byKey;
    for (QAction* a : w.findChildren<QAction*>())
      for (const QKeySequence& k : a->shortcuts())
        if (!k.isEmpty()) byKey[k] << (a->objectName().isEmpty() ? a->text() : a->objectName());
    for (auto it = byKey.begin(); it != byKey.end(); ++it) {
      QStringList names = it.value();
      // Duplicates are removed so that one action listing a key twice, or two actions sharing an
      // object name, count as one.
      names.removeDuplicates();
      EXPECT_EQ(names.size(), 1) << it.key().toString().toStdString() << ": " << names.join(", ").toStdString();
    }
    QList<QWidget*> menus;
    for (QMenu* m : w.findChildren<QMenu*>()) menus << m;
    // findChildren<QMenu*> does not return the menu bar, since QMenuBar is not a QMenu, so it is
    // added by hand.
    menus << w.menuBar();
    for (QWidget* menu : menus) {
      QMap<QChar, QStringList> byLetter;
      for (QAction* a : menu->actions()) {
        // Hidden entries are skipped: only letters that can be used at the same time may clash.
        if (a->isSeparator() || !a->isVisible()) continue;
        const QChar letter = Mnemonic(a->text());
        if (!letter.isNull()) byLetter[letter] << a->text();
      }
      // This list of visible entries is gathered only for the failure message.
      QStringList all;
      for (QAction* a : menu->actions())
        if (!a->isSeparator() && a->isVisible()) all << a->text();
      for (auto it = byLetter.begin(); it != byLetter.end(); ++it)
        EXPECT_EQ(it.value().size(), 1) << menu->objectName().toStdString() << " (advanced " << advanced
                                        << "): " << QString(it.key()).toStdString() << " in "
                                        << it.value().join(" | ").toStdString() << "; the menu: "
                                        << all.join(" | ").toStdString();
    }
    for (QAction* a : w.menuBar()->actions()) {
      EXPECT_FALSE(Mnemonic(a->text()).isNull()) << "a menu title without a letter: '" << a->text().toStdString() << "'";
      // Menu titles have to be text with a letter, not icons.
      EXPECT_TRUE(a->icon().isNull()) << "a menu title shown as an icon: '" << a->text().toStdString() << "'";
    }
  }
}

// Ctrl+A in the browser's grid selects its pictures, as in every list of the
// desktop; it does not select the document's items or add anything.
TEST_F(MainTest, CtrlAInTheBrowsersGridSelectsItsPictures) {
  QTemporaryDir photos;
  for (const char* name : {"a.png", "b.png", "c.png"}) WritePicture(photos, QString::fromLatin1(name), 30, 20);
  TfrmMain& w = Open();
  w.Preview()->AddFile(Picture(QStringLiteral("on-page.png")), 0);
  w.Browser()->SetCurrentPath(photos.path());
  TlbxIEThumbGrid* grid = w.Browser()->lbxIEThumbGrid1;
  // The folder is read asynchronously, so the test waits until the grid's list holds the three
  // pictures.
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->AttachedListbox() && grid->AttachedListbox()->Count() == 3; }));
  // After this the document has nothing selected. If Ctrl+A reached the editor instead of the
  // grid, it would show as selected items.
  Doc().SelectItems(0);
  ASSERT_EQ(Doc().SelectedCount(), 0);
  w.activateWindow();
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
  QStringList files;
  // GetSelectedFiles fills files and returns how many it put there.
  EXPECT_EQ(grid->GetSelectedFiles(files), 3);
  EXPECT_EQ(Doc().Items().Count(), 1);
  EXPECT_EQ(Doc().SelectedCount(), 0);
}

// The browser's favourite folders come back as they were written, a name
// that ends with a blank included.
TEST_F(MainTest, AFavouriteFolderEndingWithABlankComesBackAsItWas) {
  // Two folders differ only by a trailing blank. If the reading trimmed the blank, the same folder
  // would come back twice.
  const QString trail = dir.filePath(QStringLiteral("trail ")), plain = dir.filePath(QStringLiteral("trail"));
  ASSERT_TRUE(QDir().mkpath(trail) && QDir().mkpath(plain));
  TIniFile& ini = shared->GetIniFile();
  ini.WriteString(QStringLiteral("MRU Favorites"), QStringLiteral("MRU1"), trail);
  ini.WriteString(QStringLiteral("MRU Favorites"), QStringLiteral("MRU2"), plain);
  TfrmMain& w = Open();
  // The favourites are read again from the settings written before the window opened.
  w.Browser()->ReloadFavorites();
  EXPECT_EQ(w.Browser()->Favorites(), (QStringList{trail, plain}));
}

// Add All puts a folder's pictures on the page in the order the browser
// shows them ("img2" before "img10", without regard to case).
TEST_F(MainTest, AddAllAddsThePicturesInTheBrowsersOrder) {
  // The names mix case and numbers. The browser orders them naturally and without regard to case:
  // a, img2, IMG3, img10.
  QTemporaryDir photos;
  for (const char* name : {"img10.png", "IMG3.png", "img2.png", "a.png"})
    WritePicture(photos, QString::fromLatin1(name), 30, 20);
  TfrmMain& w = Open();
  w.Browser()->SetCurrentPath(photos.path());
  TlbxIEThumbGrid* grid = w.Browser()->lbxIEThumbGrid1;
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->AttachedListbox() && grid->AttachedListbox()->Count() == 4; }));
  QStringList shown;
  for (int i = 0; i < grid->AttachedListbox()->Count(); ++i) shown << grid->AttachedListbox()->FullName(i);
  w.Browser()->findChild<QAction*>(QStringLiteral("actAddAllImages"))->trigger();
  QStringList added;
  for (int i = 0; i < Doc().Items().Count(); ++i)
    if (auto* image = qobject_cast<TPreviewImage*>(Doc().Items()[i])) added << image->FileName();
  EXPECT_EQ(added, shown);
  // value(1) gives an empty string rather than failing when fewer than two pictures were added.
  EXPECT_EQ(QFileInfo(added.value(1)).fileName(), QStringLiteral("img2.png"));
}

// The editor's command keys work while the browser has the focus, as it
// has at start: Ctrl+T adds a text box.
TEST_F(MainTest, EditorKeysWorkWhileTheBrowserHasTheFocus) {
  TfrmMain& w = Open();
  w.activateWindow();
  TlbxIEThumbGrid* grid = w.Browser()->lbxIEThumbGrid1;
  grid->setFocus();
  // Focus may arrive only after the platform activates the window, so the test waits for it before
  // the key click.
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == grid; }));
  QTest::keyClick(grid, Qt::Key_T, Qt::ControlModifier);
  EXPECT_EQ(Doc().Items().Count(), 1);
}

TEST_F(MainTest, BrowserVisibilityAndTheSettingsWrittenOnDestruction) {
  TfrmMain& w = Open();
  w.actBrowserVisible->trigger();
  EXPECT_TRUE(w.pnlBrowser->isHidden());
  EXPECT_TRUE(w.tbrBrowser->isHidden());
  EXPECT_FALSE(w.actBrowserVisible->isChecked());
  // Destroying the window writes its settings: the browser's visibility, and a section named after
  // the printing toolbar.
  window.reset();
  TIniFile& ini = shared->GetIniFile();
  EXPECT_FALSE(ini.ReadBool(QStringLiteral("Default"), QStringLiteral("BrowserVisible"), true));
  EXPECT_TRUE(ini.SectionExists(QStringLiteral("tbrPrinting")));
  // The next start comes back without the browser.
  TfrmMain& again = Open();
  EXPECT_TRUE(again.pnlBrowser->isHidden());
}

// A start with the browser hidden reads no folders; showing the browser
// reads them and opens the folder it keeps.
TEST_F(MainTest, AHiddenBrowserReadsItsFoldersWhenShown) {
  // These settings are written before Open, so the window starts with the browser hidden and a
  // folder to restore.
  shared->GetIniFile().WriteBool(QStringLiteral("Default"), QStringLiteral("BrowserVisible"), false);
  shared->GetIniFile().WriteString(QStringLiteral("Saved"), QStringLiteral("Current Path"), dir.path());
  TfrmMain& w = Open();
  TfrmBrowser* browser = w.Browser();
  // A tree without a model shows that no folders were read while the browser was hidden.
  EXPECT_EQ(browser->ShellTreeView1->model(), nullptr);
  EXPECT_TRUE(browser->CurrentPath().isEmpty());
  w.actBrowserVisible->trigger();
  ASSERT_NE(browser->ShellTreeView1->model(), nullptr);
  EXPECT_EQ(browser->CurrentPath(), dir.path());
  EXPECT_EQ(browser->ShellTreeView1->currentIndex().data(QFileSystemModel::FilePathRole).toString(), dir.path());
}

TEST_F(MainTest, ShowAdvancedHidesTheAdvancedCommandsAndIsRemembered) {
  TfrmMain& w = Open();
  // The advanced commands are hidden by default, and switching them on is stored at once, without
  // waiting for the window to be destroyed.
  EXPECT_FALSE(w.ShowAdvanced());  // the simplified interface until the user asks
  EXPECT_FALSE(w.Preview()->actSelectInvert->isVisible());
  w.SetShowAdvanced(true);
  EXPECT_TRUE(w.Preview()->actSelectInvert->isVisible());
  EXPECT_TRUE(shared->GetIniFile().ReadBool(QStringLiteral("frmMain"), QStringLiteral("Show Advanced"), false));
}

TEST_F(MainTest, DeleteRemovesTheSelectedItems) {
  TfrmMain& w = Open();
  w.Preview()->AddFile(Picture(QStringLiteral("d.png")), 0);
  Doc().SelectItem(Doc().Items()[0], true);
  w.Preview()->PrintPreview->setFocus();
  // Delete on the preview removes the selected item, which is the only item here.
  QTest::keyClick(w.Preview()->PrintPreview, Qt::Key_Delete);
  EXPECT_EQ(Doc().Items().Count(), 0);
}

// A whole job as a user does it: a folder in the browser, three pictures
// chosen and added, thumbnails, printed, saved, closed; the next start opens
// it again from the recently used documents and undoes a change.
TEST_F(MainTest, AWholeJobFromTheBrowserToThePrinterAndBack) {
  QTemporaryDir photos;
  for (int i = 0; i < 5; ++i) WritePicture(photos, QStringLiteral("photo%1.png").arg(i), 48, 32);
  const QString saved = dir.filePath(QStringLiteral("holiday.tavora"));
  {
    TfrmMain& w = Open();
    TfrmBrowser& b = *w.Browser();
    b.SetCurrentPath(photos.path());
    // The grid is clicked only once the browser is ready and has listed all five pictures.
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.Ready() && b.lbxFiles->Count() == 5; }, 10000));
    TlbxIEThumbGrid& grid = *b.lbxIEThumbGrid1;
    // A click on the first item and Ctrl-clicks on the third and fifth select three pictures.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::NoModifier, grid.ItemRect(0).center());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, grid.ItemRect(2).center());
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ControlModifier, grid.ItemRect(4).center());
    QStringList chosen;
    ASSERT_EQ(grid.GetSelectedFiles(chosen), 3);
    ASSERT_TRUE(b.actPrintImage->isEnabled());
    b.actPrintImage->trigger();
    ASSERT_EQ(Doc().Items().Count(), 3);
    w.Preview()->actThumbLayout->trigger();
    EXPECT_EQ(Doc().Pages()[0]->LayoutType(), ltThumb);
    {
      TDialogScript script;
      script.Answer(mrYes);  // the small pictures print soft: printed anyway
      // The script answers Yes to the question about small pictures and accepts the print dialog,
      // the one shown through Drive.
      script.Drive([](QDialog&) { return int(QDialog::Accepted); });
      w.Preview()->actPrint->trigger();
    }
    // The fixture's printer records the jobs: exactly one job, and its three thumbnails fit on one
    // page.
    ASSERT_EQ(printer->Jobs().size(), 1u);
    EXPECT_EQ(printer->Jobs()[0].Pages.size(), 1);
    {
      TDialogScript script;
      script.AnswerInput(true, saved);
      w.actSave->trigger();
      EXPECT_EQ(script.Unanswered(), 0);
    }
    EXPECT_TRUE(QFileInfo::exists(saved));
    // A script with no answers only records what is asked. Closing right after printing and saving
    // must ask nothing.
    TDialogScript quiet;
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(quiet.Asked().isEmpty()) << quiet.Texts().join(QStringLiteral(" | ")).toStdString();
    // The window is destroyed before the second Open so that its recent list is written to the
    // settings.
    window.reset();
  }
  TfrmMain& w = Open();
  // mnuRecent1 is the newest entry, which is the document saved above.
  QAction* recent = w.findChild<QAction*>(QStringLiteral("mnuRecent1"));
  ASSERT_NE(recent, nullptr);
  recent->trigger();
  EXPECT_EQ(w.DocumentName(), saved);
  ASSERT_EQ(Doc().Items().Count(), 3);
  Doc().SelectItem(Doc().Items()[0], true);
  w.Preview()->actRemove->trigger();
  EXPECT_EQ(Doc().Items().Count(), 2);
  // Undo brings the removed item back, and the thumbnail layout read from the file is still there.
  w.Preview()->actUndo->trigger();
  EXPECT_EQ(Doc().Items().Count(), 3);
  EXPECT_EQ(Doc().Pages()[0]->LayoutType(), ltThumb);
}

TEST_F(MainTest, TheHelpCommandsOpenTheirPages) {
  // The help pages are read from the source tree's data folder. The folder is cleared at the end
  // so that other tests get the default.
  SetHelpFolder(QStringLiteral(TAVORA_TEST_SOURCE_DIR "/../data/help"));
  TfrmMain& w = Open();
  struct Case {
    QAction* Action;
    const char* Page;
  };
  for (const Case& c : {Case{w.actQuickstart, "quickstart.html"}, Case{w.actTutorials, "tutorials.html"},
                        Case{w.actHelpContents, "index.html"}}) {
    c.Action->trigger();
    // There is one help window. Each command shows it and loads its own page.
    ASSERT_NE(HelpWindow(), nullptr);
    EXPECT_TRUE(HelpWindow()->isVisible());
    EXPECT_EQ(HelpWindow()->txtHelp->source().fileName(), QString::fromLatin1(c.Page)) << c.Page;
    EXPECT_FALSE(HelpWindow()->txtHelp->toPlainText().contains(QStringLiteral("Page not found"))) << c.Page;
    // Screenshots are saved only when the variable naming a folder is set.
    if (qEnvironmentVariableIsSet("TAVORA_SHOTS"))
      HelpWindow()->grab().save(qEnvironmentVariable("TAVORA_SHOTS") + "/help-" + c.Page + ".png");
  }
  CloseHelpWindow();
  SetHelpFolder(QString());
}

TEST_F(MainTest, EveryCommandInAToolbarHasAnIcon) {
  TfrmMain& w = Open();
  for (QToolBar* bar : w.findChildren<QToolBar*>()) {
    for (QAction* a : bar->actions()) {
      if (a->isSeparator()) continue;
      // The drives toolbar is skipped because its entries show volumes, not command icons.
      if (bar == w.tbrDrives) continue;  // the drives show their volumes
      EXPECT_FALSE(a->icon().isNull()) << bar->objectName().toStdString() << " " << a->objectName().toStdString();
    }
  }
  if (qEnvironmentVariableIsSet("TAVORA_SHOTS")) w.grab().save(qEnvironmentVariable("TAVORA_SHOTS") + "/main.png");
}

TEST(SplashTest, ABorderlessWindowOnTopWithTheVersionAndProgress) {
  // ShowSplash both creates the window and sets its percent. The second call updates that same
  // window.
  ShowSplash(10);
  TfrmSplash* splash = Splash();
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->size(), QSize(408, 210));
  EXPECT_TRUE(splash->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(splash->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  ShowSplash(70);
  EXPECT_EQ(splash->Percent(), 70);
  if (qEnvironmentVariableIsSet("TAVORA_SHOTS")) splash->grab().save(qEnvironmentVariable("TAVORA_SHOTS") + "/splash.png");
  CloseSplash(0);
  // CloseSplash may finish later, so the test waits until Splash() returns null.
  ASSERT_TRUE(QTest::qWaitFor([] { return Splash() == nullptr; }, 5000));
}

TEST(AboutTest, TheAboutBoxNamesTheProductAndItsVersion) {
  TDialogScript script;
  QString caption, version;
  // Drive stands in for the user while the modal box is shown. It reads the title and the version
  // label, saves an optional screenshot and accepts, so that ShowAbout returns.
  script.Drive([&](QDialog& d) {
    caption = d.windowTitle();
    version = d.findChild<QLabel*>(QStringLiteral("lblVersion"))->text();
    if (qEnvironmentVariableIsSet("TAVORA_SHOTS")) d.grab().save(qEnvironmentVariable("TAVORA_SHOTS") + "/about.png");
    return int(QDialog::Accepted);
  });
  ShowAbout(nullptr);
  EXPECT_EQ(caption, QStringLiteral("About Tavora"));
  EXPECT_EQ(version, QStringLiteral("Version 0.1.0.0"));
}

}  // namespace
