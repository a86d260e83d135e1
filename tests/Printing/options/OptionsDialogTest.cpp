/*
 * Drives the options dialog through ShowOptions against a fake main window that logs every setter
 * call, and checks what each page applies. The fixture writes a small data file of units, sizes
 * and layouts, makes shared settings on it and hands the fake target a document. Run shows the
 * dialog under a TDialogScript, lets a test click through it, and returns the texts of any message
 * boxes shown after it. The checks then read the target's log, the settings file and the
 * document's defaults.
 */
#include "Printing/app/OptionsDlgU.h"

#include "Printing/acquire/CameraU.h"
#include "Printing/app/TipsU.h"
#include "Printing/app/UnitsFrameU.h"
#include "Printing/app/modSharedU.h"
#include "Printing/document/PrintPreviewU.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The main window, editor and browser as the dialog sees them: values to
// load and a log of every call that sets something.
class TFakeTarget : public TOptionsTarget {
public:
  // The camera settings are built on the shared settings file, so what the camera page writes can
  // be read back from that file.
  explicit TFakeTarget(TIniFile& Ini) : Camera(Ini) {}
  TPrintPreview* PrintPreview() override { return Doc; }
  // The fake never builds menus; it only logs the call so a test can count how often the dialog
  // asks for them.
  void BuildSizeMenus() override { Record("BuildSizeMenus"); }
  void BuildLayoutMenu() override { Record("BuildLayoutMenu"); }
  bool UseWinscale() const override { return Winscale; }
  // Each setter only logs and never changes the field its getter returns. A bool goes into the log
  // as 1 or 0, e.g. "UseWinscale=1".
  void SetUseWinscale(bool V) override { Record(QString("UseWinscale=%1").arg(V)); }
  int PrinterScaling() const override { return Scaling; }
  void SetPrinterScaling(int V) override { Record(QString("PrinterScaling=%1").arg(V)); }
  bool UseCanvasDraw() const override { return CanvasDraw; }
  void SetUseCanvasDraw(bool V) override { Record(QString("UseCanvasDraw=%1").arg(V)); }
  bool UseDDB() const override { return DDB; }
  void SetUseDDB(bool V) override { Record(QString("UseDDB=%1").arg(V)); }
  bool PrintSeparatePages() const override { return Separate; }
  void SetPrintSeparatePages(bool V) override { Record(QString("PrintSeparatePages=%1").arg(V)); }
  int LowResolutionWarning() const override { return LowResolution; }
  void SetLowResolutionWarning(int V) override { Record(QString("LowResolutionWarning=%1").arg(V)); }
  void SavePrinterOutputSettings() override { Record("SavePrinterOutputSettings"); }
  // These three getters answer fixed values instead of fields, so the dialog always loads the same
  // state for them.
  bool AutoRotateImages() const override { return true; }
  void SetAutoRotateImages(bool V) override { Record(QString("AutoRotateImages=%1").arg(V)); }
  bool LockWindowsDuringBulkAdd() const override { return false; }
  void SetLockWindowsDuringBulkAdd(bool V) override { Record(QString("LockWindowsDuringBulkAdd=%1").arg(V)); }
  bool ForceRepaintAfterAdd() const override { return false; }
  void SetForceRepaintAfterAdd(bool V) override { Record(QString("ForceRepaintAfterAdd=%1").arg(V)); }
  bool ShowAdvanced() const override { return Advanced; }
  void SetShowAdvanced(bool V) override { Record(QString("ShowAdvanced=%1").arg(V)); }
  TCameraSettings& CameraSettings() override { return Camera; }
  // The Force flag is part of the logged text, so AddShellAssociation(1) and
  // AddShellAssociation(0) are told apart.
  void AddShellAssociation(bool Force) override { Record(QString("AddShellAssociation(%1)").arg(Force)); }
  void RemoveShellAssociation() override { Record("RemoveShellAssociation"); }
  void ShowHelp(int Topic) override { Record(QString("Help %1").arg(Topic)); }
  bool BrowserLayoutVertical() const override { return Vertical; }
  void SetBrowserLayoutVertical(bool V) override { Record(QString("Vertical=%1").arg(V)); }
  qint64 BrowserMaxFileSize() const override { return MaxFileSize; }
  void SetBrowserMaxFileSize(qint64 V) override { Record(QString("MaxFileSize=%1").arg(V)); }
  void ReloadFavorites() override { Record("ReloadFavorites"); }

  // Logs a call; one that starts with FailOn fails, as a main window that
  // cannot take the value would.
  void Record(const QString& Call) {
    // The call is logged before any throw, so a failing call still shows in Log.
    Log << Call;
    // The match is a prefix match on the logged text, e.g. FailOn "Vertical" throws on
    // "Vertical=1". With FailOn empty, no call throws.
    if (!FailOn.isEmpty() && Call.startsWith(FailOn)) throw Exception(Call + " could not be set");
  }

  // The calls that start with Prefix.
  QStringList Calls(const QString& Prefix) const { return Log.filter(QRegularExpression("^" + QRegularExpression::escape(Prefix))); }

  // The document the layout and memory pages read and write; the fixture sets it.
  TPrintPreview* Doc = nullptr;
  TCameraSettings Camera;
  // These are the values the dialog loads. The Printing test expects them back unchanged, e.g.
  // Scaling 3 gives "PrinterScaling=3".
  bool Winscale = true, CanvasDraw = false, DDB = true, Separate = false, Advanced = true, Vertical = true;
  int Scaling = 3;
  int LowResolution = 150;
  // Read by the Advanced page and written back through SetBrowserMaxFileSize.
  qint64 MaxFileSize = 20000000;
  QStringList Log;
  // Empty, so no call fails until a test sets it.
  QString FailOn;
};

// Fixture for running the whole dialog against a fake target and a settings file of its own.
class OptionsDialog : public ::testing::Test {
protected:
  OptionsDialog() {
    QFile data(dir.filePath("tavora.data"));
    EXPECT_TRUE(data.open(QIODevice::WriteOnly));
    // Sizes are in tenths of a millimetre (Millimetres=10), so "13 x 18 cm" is 1300,1800. Each
    // layout is a list of page fractions, every rectangle ending in ";".
    data.write("[Units]\nMillimetres=10\nInches=254\n[Short Units]\nMillimetres=mm\nInches=in\n"
               "[Sizes-Millimetres]\n10 x 15 cm=1000,1500\n13 x 18 cm=1300,1800\n"
               "[Layouts]\nFull page=0.0000,0.0000,1.0000,1.0000;\n"
               "2 up=0.0000,0.0000,1.0000,0.5000;0.0000,0.5000,1.0000,1.0000;\n");
    data.close();
    shared = std::make_unique<TmodShared>();
    shared->SetDataFileName(dir.filePath("tavora.data"));
    shared->SetIniFileName(dir.filePath("tavora.ini"));
    // Sizes are shown and typed in millimetres, e.g. a custom width of 50 becomes 500.
    shared->SetCurrentUnits("Millimetres");
    // The target is made after shared because its camera settings are built on shared's settings
    // file.
    target = std::make_unique<TFakeTarget>(shared->GetIniFile());
    form.resize(400, 300);
    target->Doc = NewManualDocument(form, 400, 300);
    // Clears answers and requests left in the shared test dialogs by earlier tests.
    TestDialogs().Clear();
  }
  ~OptionsDialog() override {
    // The target goes first, in reverse of construction, so the camera settings built on shared's
    // file go before that file.
    target.reset();
    shared.reset();
  }

  // Runs the dialog on a keyword; Work gets it shown and answers how it
  // ended (by clicking OK or Cancel, as a user does). Answers the texts of
  // the boxes shown after the dialog itself.
  QStringList Run(const QString& Keyword, const std::function<void(TdlgOptions&)>& Work) {
    TDialogScript script;
    // Drive takes the place of the dialog's modal run: it shows the dialog, lets Work click, and
    // returns the result the clicked button set.
    script.Drive([&](QDialog& Dialog) {
      Dialog.show();
      Work(dynamic_cast<TdlgOptions&>(Dialog));
      return Dialog.result();
    });
    ShowOptions(*target, Keyword);
    // Any scripted answer a test queued but the dialog never asked for fails the test here.
    EXPECT_EQ(script.Pending(), 0);
    // The first text is the options dialog itself; only the boxes after it are returned.
    return script.Texts().mid(1);
  }
  static void ShowTab(TdlgOptions& D, const QString& Caption) {
    QTabBar* bar = D.pcOptions->tabBar();
    for (int i = 0; i < bar->count(); ++i)
      if (bar->tabText(i) == Caption) {
        // The tab is clicked as a user would, so the dialog sees the page shown; some tests rely
        // on only shown pages being applied.
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(i).center());
        return;
      }
    // An unknown caption fails the test and leaves the current page as it is.
    ADD_FAILURE() << "no tab " << Caption.toStdString();
  }
  template <class T>
  static T* Find(QWidget& W, const char* Name) {
    // Looks the child up by object name at any depth.
    T* c = W.findChild<T*>(QString::fromLatin1(Name));
    EXPECT_NE(c, nullptr) << Name;
    return c;
  }
  // On the box of a check box or radio button (a wide one's middle may lie
  // beyond its text), in the middle of any other button.
  static void Click(QAbstractButton* B) {
    // A point 6 pixels in lands on the indicator of a check box or radio button, where the middle
    // of a wide one might miss it.
    const bool box = qobject_cast<QCheckBox*>(B) || qobject_cast<QRadioButton*>(B);
    QTest::mouseClick(B, Qt::LeftButton, Qt::NoModifier, box ? QPoint(6, B->height() / 2) : B->rect().center());
  }

  QTemporaryDir dir;
  std::unique_ptr<TmodShared> shared;
  QWidget form;
  std::unique_ptr<TFakeTarget> target;
};

TEST_F(OptionsDialog, AKeywordInAnyCaseOpensItsPage) {
  // Matching ignores case. A keyword that names no page, and the empty one, open "User Interface";
  // "sizes" opens "User Defined" and "memory" opens "Advanced".
  const QList<QPair<QString, QString>> cases = {{"camera", "Camera"},          {"INTERFACE", "User Interface"},
                                                {"user", "User Interface"},    {"Twain", "Scanner/Twain"},
                                                {"sizes", "User Defined"},     {"memory", "Advanced"},
                                                {"no such page", "User Interface"}, {"", "User Interface"}};
  for (const auto& [keyword, caption] : cases) {
    QString shown;
    Run(keyword, [&](TdlgOptions& D) {
      shown = D.pcOptions->tabText(D.pcOptions->currentIndex());
      Click(D.btnCancel);
    });
    EXPECT_EQ(shown, caption) << keyword.toStdString();
  }
  // Every run ended with Cancel, so nothing was set.
  EXPECT_TRUE(target->Log.isEmpty()) << target->Log.join(", ").toStdString();
}

TEST_F(OptionsDialog, OkAfterOnlyLookingAtThePrintingPageWritesItsFiveValues) {
  // Only the Printing page is shown before OK, so only its five values and the save of the printer
  // settings are expected.
  Run("", [&](TdlgOptions& D) {
    ShowTab(D, "Printing");
    Click(D.btnOK);
  });
  EXPECT_EQ(target->Log.filter(QRegularExpression("Winscale|Scaling|CanvasDraw|DDB|Separate|SavePrinter")),
            (QStringList{"UseWinscale=1", "PrinterScaling=3", "UseCanvasDraw=0", "UseDDB=1", "PrintSeparatePages=0",
                         "SavePrinterOutputSettings"}));
  // The undecided association box changed nothing; pages never shown were not applied.
  EXPECT_TRUE(target->Calls("AddShellAssociation").isEmpty());
  EXPECT_TRUE(target->Calls("RemoveShellAssociation").isEmpty());
  EXPECT_TRUE(target->Calls("MaxFileSize").isEmpty());

  // Cancel writes nothing, whatever was looked at or changed.
  target->Log.clear();
  // A Cancel after a change still leaves the log empty.
  Run("PRINT", [&](TdlgOptions& D) {
    Click(Find<QCheckBox>(D, "cbxUseCanvasDraw"));
    Click(D.btnCancel);
  });
  EXPECT_TRUE(target->Log.isEmpty()) << target->Log.join(", ").toStdString();
}

// The soft-print threshold is typed into its spin box (0 for never) and
// saved with the other printing settings.
TEST_F(OptionsDialog, ThePrintingPageSetsTheLowResolutionWarningBeforeSaving) {
  // 200 is loaded into the spin box and then replaced by typing.
  target->LowResolution = 200;
  int typedZero = -1;
  Run("PRINT", [&](TdlgOptions& D) {
    auto* spin = Find<QSpinBox>(D, "sedtLowResolutionWarning");
    auto* label = Find<QLabel>(D, "lblLowResolutionWarning");
    EXPECT_EQ(label->buddy(), spin);
    EXPECT_EQ(spin->value(), 200);
    spin->setFocus();
    // Selecting all first makes the typed digits replace the value instead of adding to it.
    spin->selectAll();
    QTest::keyClicks(spin, "0");
    typedZero = spin->value();  // 0 switches the warning off
    spin->selectAll();
    QTest::keyClicks(spin, "120");
    Click(D.btnOK);
  });
  EXPECT_EQ(typedZero, 0);
  const QStringList calls = target->Log.filter(QRegularExpression("LowResolution|SavePrinter"));
  // The threshold is set before the printer settings are saved.
  EXPECT_EQ(calls, (QStringList{"LowResolutionWarning=120", "SavePrinterOutputSettings"}));
}

TEST_F(OptionsDialog, CanvasDrawDisablesTheBandedChoicesAndDefaultsClearThem) {
  // With canvas drawing on, the DDB and Winscale boxes load disabled.
  target->CanvasDraw = true;
  target->Separate = true;
  Run("print", [&](TdlgOptions& D) {
    auto* ddb = Find<QCheckBox>(D, "cbxUseDDB");
    auto* winscale = Find<QCheckBox>(D, "cbxUseWinscale");
    EXPECT_FALSE(ddb->isEnabled());
    EXPECT_FALSE(winscale->isEnabled());
    // Defaults switch canvas drawing off, which enables DDB again, and uncheck separate pages.
    Click(Find<QPushButton>(D, "btnDefaults"));
    EXPECT_TRUE(ddb->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>(D, "cbxPrintSeparatePages")->isChecked());
    Click(D.btnOK);
  });
  // Calls("Use") picks only the Use… setters, in the order the page applies them.
  EXPECT_EQ(target->Calls("Use").join(','), "UseWinscale=1,UseCanvasDraw=0,UseDDB=0");
}

TEST_F(OptionsDialog, TheAssociationBoxAddsWithForceRemovesOrLeavesAlone) {
  struct TCase {
    // The box starts partially checked; 1 click checks it, 2 uncheck it, and 3 bring it back to
    // undecided.
    int Clicks;  // from undecided: 1 checked, 2 unchecked (the box cycles)
    bool Force;
    QStringList Calls;
  };
  // The last case, back to undecided, makes neither call.
  const QList<TCase> cases = {{1, true, {"AddShellAssociation(1)"}},
                              {1, false, {"AddShellAssociation(0)"}},
                              {2, false, {"RemoveShellAssociation"}},
                              {3, false, {}}};
  for (const auto& c : cases) {
    target->Log.clear();
    Run("interface", [&](TdlgOptions& D) {
      auto* box = Find<QCheckBox>(D, "cbxAssociate");
      auto* force = Find<QCheckBox>(D, "cbxForceChange");
      // Force is off while the association box is undecided.
      EXPECT_FALSE(force->isEnabled());
      for (int i = 0; i < c.Clicks; ++i) Click(box);
      EXPECT_EQ(force->isEnabled(), box->checkState() != Qt::PartiallyChecked);
      if (c.Force) Click(force);
      Click(D.btnOK);
    });
    QStringList calls = target->Calls("AddShell") + target->Calls("RemoveShell");
    EXPECT_EQ(calls, c.Calls) << c.Clicks;
  }
}

TEST_F(OptionsDialog, TheUserInterfacePageAppliesUnitsLayoutTipsAndStartupDialog) {
  // Tips are a global setting; the test switches them on first and again at the end so other tests
  // find them on.
  SetTipsEnabled(true);
  Run("", [&](TdlgOptions& D) {
    auto* page = Find<TfrmUserInterface>(D, "frmUserInterface");
    EXPECT_TRUE(page->sbtnVertical->isChecked());
    EXPECT_FALSE(page->cbxSimplified->isChecked());
    QRadioButton* inches = nullptr;
    for (QRadioButton* r : page->fmeUnits1->findChildren<QRadioButton*>())
      if (r->text().contains("Inches")) inches = r;
    ASSERT_NE(inches, nullptr);
    // Inches is found by its text among the unit radio buttons the frame builds.
    Click(inches);
    Click(page->sbtnHorizontal);
    Click(page->cbxShowTips);
    Click(page->cbxSimplified);
    Click(page->cbxShowStartup);
    Click(D.btnOK);
  });
  // The units go to the shared settings, not to the target.
  EXPECT_EQ(shared->GetCurrentUnits(), "Inches");
  EXPECT_EQ(target->Calls("BuildSizeMenus").size(), 1);
  EXPECT_EQ(target->Calls("Vertical"), QStringList{"Vertical=0"});
  EXPECT_EQ(target->Calls("ShowAdvanced"), QStringList{"ShowAdvanced=0"});
  EXPECT_FALSE(TipsEnabled());
  // The start-up dialog setting is cleared in the shared settings.
  EXPECT_FALSE(shared->GetShowDialog("Start-up Dialog"));
  SetTipsEnabled(true);
}

TEST_F(OptionsDialog, TheMemoryPositionRules) {
  // Sizes map to positions by threshold, e.g. 100 and 128 give 0, 129 and 256 give 1, 512 gives 2,
  // 1000 and 1024 give 3, and from 2047 upward 4.
  const QList<QPair<int, int>> positions = {{128, 0}, {100, 0}, {129, 1}, {256, 1}, {512, 2}, {1000, 3},
                                            {1024, 3}, {2047, 4}, {2048, 4}, {4096, 4}};
  for (const auto& [size, position] : positions)
    EXPECT_EQ(TfrmAdvancedOptions::DisplaySizePosition(size), position) << size;

  target->Doc->SetCachedBitmapSize(512);
  target->MaxFileSize = 23000000;  // shows as 4 (integer division)
  Run("Memory", [&](TdlgOptions& D) {
    auto* display = Find<QSlider>(D, "tbDisplayImageSize");
    // A cache of 512 loads at position 2; one step right moves it to 3, written back as 1024.
    EXPECT_EQ(display->value(), 2);
    EXPECT_EQ(Find<QSlider>(D, "tbMaxFileSize")->value(), 4);
    display->setFocus();
    QTest::keyClick(display, Qt::Key_Right);
    // Choosing uncompressed caching sets the document's KeepBitmapsInMemory to bcUncompressed.
    Click(Find<QRadioButton>(D, "rbCacheUncompressed"));
    Click(D.btnOK);
  });
  EXPECT_EQ(target->Doc->CachedBitmapSize(), 1024);
  EXPECT_EQ(target->Doc->KeepBitmapsInMemory(), bcUncompressed);
  // Position 4 is written back as 20000000, not as the 23000000 it was loaded from.
  EXPECT_EQ(target->Calls("MaxFileSize"), QStringList{"MaxFileSize=20000000"});
}

TEST_F(OptionsDialog, TheLayoutPageTakesSizesAndLayoutsFromTheTables) {
  TPrintPreview& doc = *target->Doc;
  // 1300 by 1800 matches the table size "13 x 18 cm", which the page selects.
  doc.SetDefaultImageWidth(1300);
  doc.SetDefaultImageHeight(1800);
  // A layout the table does not hold leaves the combo box with no choice (index -1).
  doc.SetDefaultPageLayout("no such layout;");
  int saved = 0;
  doc.OnSaveDefaults = [&](QObject*) { ++saved; };
  Run("layout", [&](TdlgOptions& D) {
    auto* size = Find<QComboBox>(D, "cmbSize");
    auto* layout = Find<QComboBox>(D, "cmbLayout");
    EXPECT_EQ(size->currentText(), "13 x 18 cm");
    EXPECT_EQ(layout->currentIndex(), -1);
    // setCurrentIndex does not emit activated, which the page listens to, so the test emits it as
    // a user pick would.
    size->setCurrentIndex(0);
    Q_EMIT size->activated(0);
    layout->setCurrentIndex(1);
    Q_EMIT layout->activated(1);
    Find<QSpinBox>(D, "sedtAcross")->setValue(7);
    Click(Find<QRadioButton>(D, "rbThumbnails"));
    Click(D.btnOK);
  });
  EXPECT_EQ(doc.DefaultImageWidth(), 1000);
  EXPECT_EQ(doc.DefaultImageHeight(), 1500);
  // Index 1 is the "2 up" layout of the data file, so its rectangles become the default layout.
  EXPECT_EQ(doc.DefaultPageLayout(), "0.0000,0.0000,1.0000,0.5000;0.0000,0.5000,1.0000,1.0000;");
  EXPECT_EQ(doc.DefaultThumbsAcross(), 7);
  EXPECT_EQ(doc.DefaultLayoutType(), ltThumb);
  // OnSaveDefaults is counted to see that OK saved the document's defaults at least once.
  EXPECT_GE(saved, 1);

  // A layout page made without the dialog refuses to load, with this message.
  TfrmLayoutOptions alone(*target);
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] { alone.LoadPage(); }), "PrintPreview not assigned");
}

// A custom size of 0 is refused in the size dialog itself; once it is
// cancelled the page keeps its size, and a good size afterwards is taken.
// The pages after it are applied either way.
TEST_F(OptionsDialog, ABadCustomSizeIsRefusedWhereTypedAndTheLaterPagesApply) {
  TPrintPreview& doc = *target->Doc;
  doc.SetDefaultImageWidth(1300);
  doc.SetDefaultImageHeight(1800);
  QStringList refused;
  QString shownAfterCancel;
  Run("layout", [&](TdlgOptions& D) {
    auto* custom = Find<QPushButton>(D, "btnCustom");
    auto* size = Find<QComboBox>(D, "cmbSize");
    {
      // The size dialog is run by its own script inside the options dialog's run.
      TDialogScript sizes;
      // Typed 0: refused, still open; the user gives up.
      sizes.Drive([&](QDialog& d) {
        d.show();
        auto* width = d.findChild<QLineEdit*>("aedtWidth");
        width->selectAll();
        QTest::keyClicks(width, "0");
        Click(d.findChild<QPushButton*>("btnOk"));
        // A refused width leaves the size dialog open; Cancel then closes it.
        if (d.isVisible()) Click(d.findChild<QPushButton*>("btnCancel"));
        return d.result();
      });
      Click(custom);
      // After the cancelled size dialog, the combo box still shows the size it had.
      shownAfterCancel = size->currentText();
      // Typed 50 (millimetres): taken.
      sizes.Drive([&](QDialog& d) {
        d.show();
        auto* width = d.findChild<QLineEdit*>("aedtWidth");
        width->selectAll();
        QTest::keyClicks(width, "50");
        Click(d.findChild<QPushButton*>("btnOk"));
        return d.result();
      });
      Click(custom);
      for (const TDialogRequest& r : sizes.Asked())
        if (r.Kind == TDialogRequest::dkMessageDlg) refused << r.Text;
    }
    EXPECT_EQ(size->currentText(), "Custom");
    ShowTab(D, "Printing");
    Click(Find<QCheckBox>(D, "cbxUseCanvasDraw"));
    ShowTab(D, "Miscellaneous");
    Click(Find<QCheckBox>(D, "cbxLockWindows"));
    Click(D.btnOK);
  });
  EXPECT_EQ(refused, QStringList{"Width must be a number from 0.10 to 10000.00 mm."});
  EXPECT_EQ(shownAfterCancel, "13 x 18 cm");
  // 50 mm becomes 500 tenths of a millimetre; the height keeps its 1800.
  EXPECT_EQ(doc.DefaultImageWidth(), 500);
  EXPECT_EQ(doc.DefaultImageHeight(), 1800);
  EXPECT_EQ(target->Calls("UseCanvasDraw"), QStringList{"UseCanvasDraw=1"});
  EXPECT_EQ(target->Calls("LockWindows"), QStringList{"LockWindowsDuringBulkAdd=1"});
}

// A size of the tables without a usable width and height (a hand-edited
// settings file) is refused when chosen; the page keeps the size it had.
TEST_F(OptionsDialog, ASizeOfTheTablesWithoutUsableNumbersIsRefusedWhenChosen) {
  // "abc" has no numbers, and "1000,0" has a height of 0.
  shared->GetIniFile().WriteString("Sizes-User", "Broken", "abc");
  shared->GetIniFile().WriteString("Sizes-User", "Flat", "1000,0");
  // Reloads the sizes so the two hand-written entries reach the combo box.
  shared->GetSizes(true);
  TPrintPreview& doc = *target->Doc;
  doc.SetDefaultImageWidth(1300);
  doc.SetDefaultImageHeight(1800);
  QStringList shown;
  const QStringList asked = Run("layout", [&](TdlgOptions& D) {
    auto* size = Find<QComboBox>(D, "cmbSize");
    for (const QString& name : {QString("Broken"), QString("Flat")}) {
      const int i = size->findText(name);
      ASSERT_GE(i, 0);
      size->setCurrentIndex(i);
      Q_EMIT size->activated(i);
      shown << size->currentText();
    }
    Click(D.btnOK);
  });
  // After each refusal the combo box goes back to the size it had before.
  EXPECT_EQ(shown, (QStringList{"13 x 18 cm", "13 x 18 cm"}));
  EXPECT_EQ(asked,
            (QStringList{"The size \"Broken\" has no width and height that can be used; choose another size.",
                         "The size \"Flat\" has no width and height that can be used; choose another size."}));
  EXPECT_EQ(QPoint(doc.DefaultImageWidth(), doc.DefaultImageHeight()), QPoint(1300, 1800));
}

// A page whose values cannot be applied is reported, and every other page
// is still applied.
TEST_F(OptionsDialog, APageThatFailsToApplyStopsNoOtherPageAndIsReported) {
  // The User Interface page's layout setter throws, e.g. on "Vertical=1".
  target->FailOn = "Vertical";
  const QStringList asked = Run("", [&](TdlgOptions& D) {
    ShowTab(D, "Printing");
    Click(Find<QCheckBox>(D, "cbxUseCanvasDraw"));
    ShowTab(D, "Miscellaneous");
    Click(Find<QCheckBox>(D, "cbxLockWindows"));
    // Advanced is shown so that its maximum file size is applied too.
    ShowTab(D, "Advanced");
    Click(D.btnOK);
  });
  EXPECT_EQ(target->Calls("UseCanvasDraw"), QStringList{"UseCanvasDraw=1"});
  EXPECT_EQ(target->Calls("LockWindows"), QStringList{"LockWindowsDuringBulkAdd=1"});
  EXPECT_EQ(target->Calls("MaxFileSize"), QStringList{"MaxFileSize=20000000"});
  // The report names the page and carries the exception's text.
  EXPECT_EQ(asked,
            QStringList{"Not all settings of \"User Interface\" could be applied: Vertical=1 could not be set"});
}

TEST_F(OptionsDialog, TheCameraPageEnablesByChoiceAndWritesTheSettings) {
  // A folder camera loads with the drive choice checked.
  target->Camera.SetCameraType(ctCameraFolder);
  target->Camera.SetCameraSource("/media/cam");
  target->Camera.SetCopyCameraFilesToTempDir(false);
  Run("CAMERA", [&](TdlgOptions& D) {
    auto* page = Find<TfrmCameraOptions>(D, "frmCameraOptions");
    EXPECT_TRUE(page->rbCameraDrive->isChecked());
    EXPECT_TRUE(page->edtCameraSource->isEnabled());
    EXPECT_FALSE(page->edtTempFolder->isEnabled());
    EXPECT_FALSE(page->lblUseTwain->isVisible());
    // Copying camera files enables the temp folder box.
    Click(page->cbxCopyCameraFiles);
    EXPECT_TRUE(page->edtTempFolder->isEnabled());
    // Choosing Twain disables the source, temp folder and delete boxes and shows the Twain label.
    Click(page->rbCameraTwain);
    EXPECT_FALSE(page->edtCameraSource->isEnabled());
    EXPECT_FALSE(page->edtTempFolder->isEnabled());
    EXPECT_FALSE(page->cbxDeleteTempFiles->isEnabled());
    EXPECT_TRUE(page->lblUseTwain->isVisible());
    Click(D.btnOK);
  });
  EXPECT_EQ(target->Camera.CameraType(), ctTwainCamera);
  EXPECT_TRUE(target->Camera.CopyCameraFilesToTempDir());
  // The camera type is written to the shared settings file under Camera.
  EXPECT_EQ(shared->GetIniFile().ReadInteger("Camera", "CameraType", 0), int(ctTwainCamera));
  // The effective temp folder shown was not made a setting.
  EXPECT_TRUE(target->Camera.TempCameraFolder().isEmpty());
}

TEST_F(OptionsDialog, TheTwainPageReadsAndWritesTheScannerSettings) {
  // No Twain loads with "no source" checked.
  target->Camera.SetHasTwain(false);
  Run("twain", [&](TdlgOptions& D) {
    auto* page = Find<TfrmTwainOptions>(D, "frmTwainOptions");
    EXPECT_TRUE(page->rbNoSource->isChecked());
    Click(page->rbDefaultSource);
    // The copy box may load checked or not; it is unchecked either way, which disables the folder
    // box.
    if (page->cbxCopyTwainFiles->isChecked()) Click(page->cbxCopyTwainFiles);
    EXPECT_FALSE(page->edtTwainFolder->isEnabled());
    Click(D.btnOK);
  });
  EXPECT_TRUE(target->Camera.HasTwain());
  EXPECT_TRUE(target->Camera.DefaultTWAINsource());
  EXPECT_FALSE(target->Camera.CopyTWAINFilesToTempDir());
}

TEST_F(OptionsDialog, HelpOpensThePageTopic) {
  // Each Help click logs the topic of the page shown at that moment.
  Run("print", [&](TdlgOptions& D) {
    Click(D.btnHelp);
    ShowTab(D, "Advanced");
    Click(D.btnHelp);
    Click(D.btnCancel);
  });
  EXPECT_EQ(target->Calls("Help"), (QStringList{"Help 51", "Help 37"}));
}

class UserDefinedList : public OptionsDialog {
protected:
  // Two sizes and one favourite are in the settings before each test.
  UserDefinedList() {
    TIniFile& ini = shared->GetIniFile();
    ini.WriteString("Sizes-User", "4x6", "1016,1524");
    ini.WriteString("Sizes-User", "Wallet", "500,700");
    ini.WriteString("MRU Favorites", "1", "/home/u/Pictures");
  }
};

TEST_F(UserDefinedList, RenameRefusesAUsedNameButTakesItsOwnInOtherCase) {
  TfmeUserDefined f;
  f.Load("Sizes-User", true);
  ASSERT_EQ(f.lbxItems->count(), 2);
  EXPECT_EQ(f.lbxItems->item(0)->text(), "4x6");
  // With no row selected, neither Delete nor Rename is enabled.
  EXPECT_FALSE(f.btnDelete->isEnabled());
  EXPECT_FALSE(f.btnRename->isEnabled());

  f.lbxItems->setCurrentRow(1);
  EXPECT_TRUE(f.btnRename->isEnabled());
  TestDialogs().Clear();
  // The name is compared ignoring case, so "4X6" clashes with "4x6" when renaming Wallet.
  TestDialogs().AnswerInput(true, "4X6");
  Click(f.btnRename);
  EXPECT_EQ(TestDialogs().Texts().last(), "Name \"4X6\" has already been used.");
  EXPECT_EQ(f.Lines(), (QStringList{"4x6=1016,1524", "Wallet=500,700"}));
  // A refused rename leaves the lines and the changed flag as they were.
  EXPECT_FALSE(f.Changed());

  f.lbxItems->setCurrentRow(0);
  // Renaming "4x6" to "4X6" clashes only with its own name, so it is taken.
  TestDialogs().AnswerInput(true, "4X6");
  Click(f.btnRename);
  ASSERT_GE(TestDialogs().Asked().size(), 1);
  EXPECT_EQ(TestDialogs().Asked().last().Caption, "Rename");
  EXPECT_EQ(TestDialogs().Asked().last().Text, "Enter new name");
  EXPECT_EQ(f.Lines(), (QStringList{"4X6=1016,1524", "Wallet=500,700"}));
  EXPECT_TRUE(f.Changed());

  f.lbxItems->setCurrentRow(1);
  Click(f.btnDelete);
  // Save writes the list anew, so the deleted Wallet is gone from the section.
  f.Save();
  TIniFile& ini = shared->GetIniFile();
  EXPECT_EQ(ini.ReadSection("Sizes-User"), QStringList{"4X6"});
  EXPECT_EQ(ini.ReadString("Sizes-User", "4X6", ""), "1016,1524");
}

// Names the settings file cannot keep or would read back otherwise are
// refused with the rule; the sizes stay as they were. Blanks around a name
// are dropped.
TEST_F(UserDefinedList, RenameRefusesANameTheSettingsCannotKeep) {
  // Each of these is refused; a name of blanks is trimmed to empty before the check.
  const QStringList bad = {"", "   ", "[x", ";x", "a=b", "a\nb"};
  QStringList refused;
  Run("sizes", [&](TdlgOptions& D) {
    auto* sizes = Find<TfmeUserDefined>(D, "fmeSizes");
    TDialogScript names;
    for (const QString& name : bad) {
      sizes->lbxItems->setCurrentRow(0);
      names.AnswerInput(true, name);
      Click(sizes->btnRename);
    }
    // Only message boxes are counted as refusals.
    for (const TDialogRequest& r : names.Asked())
      if (r.Kind == TDialogRequest::dkMessage) refused << r.Text;
    EXPECT_FALSE(sizes->Changed());
    sizes->lbxItems->setCurrentRow(1);
    // The blanks around " Big " are dropped, so Wallet is stored as "Big".
    names.AnswerInput(true, " Big ");
    Click(sizes->btnRename);
    Click(D.btnOK);
  });
  ASSERT_EQ(refused.size(), bad.size());
  for (int i = 0; i < bad.size(); ++i)
    EXPECT_EQ(refused[i], QString("The name \"%1\" cannot be used: a name must not be empty, start with \"[\" or "
                                  "\";\" or hold \"=\" or a line break.")
                              .arg(bad[i].trimmed()));
  TIniFile& ini = shared->GetIniFile();
  EXPECT_EQ(ini.ReadSection("Sizes-User"), (QStringList{"4x6", "Big"}));
  EXPECT_EQ(ini.ReadString("Sizes-User", "4x6", ""), "1016,1524");
  EXPECT_EQ(ini.ReadString("Sizes-User", "Big", ""), "500,700");
}

// A list written anew keeps every value whole: a layout saved from twelve
// pictures is far longer than a line of old settings files.
TEST_F(UserDefinedList, SavingAListKeepsLongLayoutsWhole) {
  QString twelve;
  // Each entry is 28 characters, so twelve make 336, over 255.
  for (int i = 0; i < 12; ++i)
    twelve += QStringLiteral("%1,0.0000,%2,1.0000;").arg(i / 12.0, 6, 'f', 4).arg((i + 1) / 12.0, 6, 'f', 4);
  ASSERT_GT(twelve.size(), 255);
  TIniFile& ini = shared->GetIniFile();
  ini.WriteString("LayoutsUser", "Twelve", twelve);
  ini.WriteString("LayoutsUser", "Two", "0.0000,0.0000,0.5000,1.0000;0.5000,0.0000,1.0000,1.0000;");
  TfmeUserDefined f;
  f.Load("LayoutsUser", true);
  f.lbxItems->setCurrentRow(1);
  Click(f.btnDelete);
  ASSERT_TRUE(f.Changed());
  // An empty answer from Save means it kept every value.
  EXPECT_TRUE(f.Save().isEmpty());
  EXPECT_EQ(ini.ReadSection("LayoutsUser"), QStringList{"Twelve"});
  EXPECT_EQ(ini.ReadString("LayoutsUser", "Twelve", ""), twelve);
}

TEST_F(UserDefinedList, ValuesAreShownWhereKeysAreNotAndSavingRebuildsTheMenus) {
  TfmeUserDefined favs;
  // Loaded with false, the list shows values instead of keys, and renaming stays disabled.
  favs.Load("MRU Favorites", false);
  EXPECT_EQ(favs.lbxItems->item(0)->text(), "/home/u/Pictures");
  favs.lbxItems->setCurrentRow(0);
  EXPECT_TRUE(favs.btnDelete->isEnabled());
  EXPECT_FALSE(favs.btnRename->isEnabled());

  Run("sizes", [&](TdlgOptions& D) {
    auto* sizes = Find<TfmeUserDefined>(D, "fmeSizes");
    sizes->lbxItems->setCurrentRow(0);
    Click(sizes->btnDelete);
    Click(D.btnOK);
  });
  // Saving the sizes asks the target once to rebuild its size menus.
  EXPECT_EQ(target->Calls("Build"), QStringList{"BuildSizeMenus"});
  EXPECT_EQ(shared->GetIniFile().ReadSection("Sizes-User"), QStringList{"Wallet"});
}

// Not a check: with TAVORA_GRAB_DIR set, every page is saved there as a
// picture to look at.
TEST_F(OptionsDialog, GrabsEveryPageWhenAsked) {
  const QString out = QString::fromLocal8Bit(qgetenv("TAVORA_GRAB_DIR"));
  // Without the variable the test is skipped.
  if (out.isEmpty()) GTEST_SKIP() << "TAVORA_GRAB_DIR not set";
  QDir().mkpath(out);
  Run("", [&](TdlgOptions& D) {
    for (int i = 0; i < D.pcOptions->count(); ++i) {
      D.pcOptions->setCurrentIndex(i);
      // Events are processed so the new page is laid out and painted before it is grabbed.
      QCoreApplication::processEvents();
      D.grab().save(QString("%1/options-%2.png").arg(out).arg(i));
    }
    Click(D.btnCancel);
  });
}

}  // namespace
