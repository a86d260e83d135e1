/*
 * Tests the custom size dialog, the two-number chooser and the pages grid popup by scripting each
 * modal showing and checking the values shown, the conversions between units, the checks made on
 * OK and what ends up stored. The fixture writes a small data file into a temporary directory and
 * points a fresh TmodShared at it with Inches current, so every fixture test starts from the same
 * units and sizes. TDialogScript stands in for the modal loop: the callback given to Drive acts on
 * the shown dialog and returns its result. AnswerInput and Answer queue replies to the prompts and
 * messages the dialog raises, and Asked and Texts record them. Sizes are in document units, 10 to
 * a millimetre and 254 to an inch.
 */
#include "Printing/app/ChooseSizeU.h"
#include "Printing/app/ChooseXY.h"
#include "Printing/app/ItemSizeDlgU.h"
#include "Printing/app/UnitsFrameU.h"
#include "Printing/app/modSharedU.h"

#include "TestSupport.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Millimetres (10 units each) and inches (254), inches chosen.
class ChoosersTest : public ::testing::Test {
protected:
  // Writes the data file before TmodShared is created so that the units and sizes read through it
  // are the ones written here; "Broken=abc" gives a unit with no numeric factor, and only the inch
  // size table is filled.
  ChoosersTest() {
    QFile data(dir.filePath(QStringLiteral("tavora.data")));
    // A failed open is reported but does not stop construction, so a test would then run against a
    // missing file.
    EXPECT_TRUE(data.open(QIODevice::WriteOnly));
    data.write("[Units]\nMillimetres=10\nInches=254\nCentimetres=100\nBroken=abc\n"
               "[Short Units]\nMillimetres=mm\nInches=in\nCentimetres=cm\n"
               "[Sizes-Inches]\n4 x 6 in=1016,1524\n");
    data.close();
    shared = std::make_unique<TmodShared>();
    shared->SetDataFileName(dir.filePath(QStringLiteral("tavora.data")));
    // Nothing is written to the ini file here; saved user sizes land in its "Sizes-User" section.
    shared->SetIniFileName(dir.filePath(QStringLiteral("tavora.ini")));
    shared->SetCurrentUnits(QStringLiteral("Inches"));
  }

  // Finds a unit's radio button by its caption and returns null when none carries that text.
  QRadioButton* UnitButton(TdlgCustomSize& Dialog, const QString& Name) {
    for (QRadioButton* b : Dialog.findChildren<QRadioButton*>())
      if (b->text() == Name) return b;
    return nullptr;
  }

  // Types into the edit as a user does: everything selected, then the keys
  // (which the edit may refuse).
  static void Type(QLineEdit* Edit, const QString& Text) {
    Edit->setFocus();
    Edit->selectAll();
    // Delete clears the selection even when the edit's checks would refuse the first key, so the
    // keys that follow start from an empty edit.
    QTest::keyClick(Edit, Qt::Key_Delete);
    // Keys go in one by one, so the edit's validator can drop any character, unlike setText.
    QTest::keyClicks(Edit, Text);
  }
  static void Click(QDialog& D, const char* Button) {
    auto* b = D.findChild<QAbstractButton*>(QString::fromLatin1(Button));
    // ASSERT in a void helper only returns from the helper, and the test goes on after the
    // failure.
    ASSERT_NE(b, nullptr) << Button;
    QTest::mouseClick(b, Qt::LeftButton, Qt::NoModifier, b->rect().center());
  }

  // Declared before shared, so the shared module is destroyed before the temporary directory
  // holding its files is removed.
  QTemporaryDir dir;
  std::unique_ptr<TmodShared> shared;
};

}  // namespace

TEST_F(ChoosersTest, ACustomSizeIsShownAndTakenInTheUsersUnit) {
  TdlgCustomSize dialog;
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Custom Size"));
  EXPECT_EQ(dialog.Units()->UnitName(), QStringLiteral("Inches"));
  EXPECT_EQ(dialog.Units()->ShortUnitName(), QStringLiteral("in"));
  TDialogScript script;
  script.Drive([&](QDialog&) {
    // 1524 units / 254 = 6.00 in across and 1016 / 254 = 4.00 in down.
    EXPECT_EQ(dialog.WidthEdit()->text(), QStringLiteral("6.00"));
    EXPECT_EQ(dialog.HeightEdit()->text(), QStringLiteral("4.00"));
    dialog.WidthEdit()->setText(QStringLiteral("5"));
    dialog.HeightEdit()->setText(QStringLiteral("7"));
    return int(QDialog::Accepted);
  });
  int w = 1524, h = 1016;
  ASSERT_TRUE(dialog.Edit(w, h, false));
  // The typed inches come back in units: 5 × 254 = 1270 and 7 × 254 = 1778.
  EXPECT_EQ(w, 1270);
  EXPECT_EQ(h, 1778);

  // Cancel changes nothing.
  script.Drive([&](QDialog&) {
    dialog.WidthEdit()->setText(QStringLiteral("1"));
    return int(QDialog::Rejected);
  });
  EXPECT_FALSE(dialog.Edit(w, h, false));
  EXPECT_EQ(w, 1270);
  // A zero width given to EditCustomSize raises EAssertionFailed before any dialog shows.
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] {
              int zero = 0;
              EditCustomSize(zero, h, false);
            }),
            QStringLiteral("Show dialogs sizes must be greater than 0"));
}

TEST_F(ChoosersTest, AnotherUnitConvertsTheShownValuesAndKeepsTheSetting) {
  TdlgCustomSize dialog;
  TDialogScript script;
  script.Drive([&](QDialog&) {
    UnitButton(dialog, QStringLiteral("Millimetres"))->click();
    // Switching to millimetres only converts the shown text: 1524 / 10 = 152.40 and 1016 / 10 =
    // 101.60.
    EXPECT_EQ(dialog.WidthEdit()->text(), QStringLiteral("152.40"));
    EXPECT_EQ(dialog.HeightEdit()->text(), QStringLiteral("101.60"));
    return int(QDialog::Accepted);
  });
  int w = 1524, h = 1016;
  ASSERT_TRUE(dialog.Edit(w, h, false));
  // Accepting a converted display with no typing gives back the same units.
  EXPECT_EQ(w, 1524);
  EXPECT_EQ(h, 1016);
  // Picking another unit in the dialog does not change the current unit setting.
  EXPECT_EQ(shared->GetCurrentUnits(), QStringLiteral("Inches"));
}

// Typing in one edit with the proportions kept changes the other.
TEST_F(ChoosersTest, KeepingTheAspectRatioFollowsWhatIsTyped) {
  TdlgCustomSize dialog;
  TDialogScript script;
  script.Drive([&](QDialog& d) {
    d.show();
    dialog.WidthEdit()->selectAll();
    // With the 6 by 4 ratio kept, typing 3 across gives 3 × 4 / 6 = 2.00 down.
    QTest::keyClicks(dialog.WidthEdit(), QStringLiteral("3"));
    EXPECT_EQ(dialog.HeightEdit()->text(), QStringLiteral("2.00"));
    dialog.HeightEdit()->selectAll();
    QTest::keyClicks(dialog.HeightEdit(), QStringLiteral("8"));
    // 8 down then gives 8 × 6 / 4 = 12.00 across, so the result is 12 × 254 = 3048 by 8 × 254 =
    // 2032.
    EXPECT_EQ(dialog.WidthEdit()->text(), QStringLiteral("12.00"));
    return int(QDialog::Accepted);
  });
  int w = 1524, h = 1016;
  ASSERT_TRUE(dialog.Edit(w, h, true));
  EXPECT_EQ(w, 3048);
  EXPECT_EQ(h, 2032);
}

// "Save" offers the size's name in the unit shown and stores the size.
TEST_F(ChoosersTest, ASavedSizeJoinsTheUsersSizes) {
  TdlgCustomSize dialog;
  TDialogScript script;
  auto tickSave = [&](QDialog&) {
    dialog.findChild<QCheckBox*>(QStringLiteral("cbsSaved"))->setChecked(true);
    return int(QDialog::Accepted);
  };
  // Declined: the name offered, nothing saved.
  script.Drive(tickSave).AnswerInput(false);
  int w = 1270, h = 1778;
  ASSERT_TRUE(dialog.Edit(w, h, false));
  // The prompt offers the size written in the unit shown, two decimals each with the short unit
  // name.
  const TDialogRequest& asked = script.Asked().last();
  EXPECT_EQ(asked.Caption, QStringLiteral("Save Custom Size"));
  EXPECT_EQ(asked.Text, QStringLiteral("Save Custom Size as ..."));
  EXPECT_EQ(asked.Value, QStringLiteral("5.00in x 7.00in"));
  // Declining the prompt still accepts the dialog, but no user size of 1270 by 1778 exists
  // afterwards.
  EXPECT_EQ(TmodShared::IndexOfSize(shared->GetSizes(true), 1270, 1778), -1);

  // The size shown again is the one Edit just returned, 1270 by 1778, which is now stored under
  // "Postcard".
  script.Drive(tickSave).AnswerInput(true, QStringLiteral("Postcard"));
  ASSERT_TRUE(dialog.Edit(w, h, false));
  int x = 0, y = 0;
  TmodShared::FindSetting(QStringLiteral("Postcard"), shared->GetSizes(true), x, y);
  EXPECT_EQ(QPoint(x, y), QPoint(1270, 1778));
}

// A size outside what the document can hold is refused when OK is pressed,
// with the range in the unit shown; the dialog stays open with the values
// typed, and Cancel then leaves the size as it was.
TEST_F(ChoosersTest, ABadSizeIsRefusedOnOkWithTheRangeAllowed) {
  // The limits are 1 to 100000 units: 1 / 254 shows as 0.01 in and 100000 / 254 = 393.7007 shows
  // as 393.70, so 393.71 in (100002 units) is over.
  const QString width = QStringLiteral("Width must be a number from 0.01 to 393.70 in.");
  const QString height = QStringLiteral("Height must be a number from 0.01 to 393.70 in.");
  struct TCase {
    const char* Edit;
    QString Typed;
    QString Shown;  // what the edit holds after the keys
    QString Message;
  };
  const QList<TCase> cases = {
      {"aedtWidth", "0", "0", width},
      {"aedtWidth", "", "", width},
      {"aedtWidth", "0.001", "0.00", width},  // a third decimal is not taken
      {"aedtWidth", "0.00", "0.00", width},
      {"aedtHeight", "9999999", "9999999", height},
      {"aedtHeight", "393.71", "393.71", height},
      {"aedtWidth", "-", "", width},  // no sign can be typed
  };
  // A single dialog serves every case; each Edit call refills both edits from the size given.
  TdlgCustomSize dialog;
  for (const TCase& c : cases) {
    TDialogScript script;
    bool open = false;
    QString shown, other;
    script.Drive([&](QDialog& d) {
      d.show();
      auto* edit = d.findChild<QLineEdit*>(QString::fromLatin1(c.Edit));
      Type(edit, c.Typed);
      shown = edit->text();
      Click(d, "btnOk");
      open = d.isVisible();
      // Without the ratio kept, the edit not typed in keeps its starting value.
      other = (edit == dialog.WidthEdit() ? dialog.HeightEdit() : dialog.WidthEdit())->text();
      Click(d, "btnCancel");
      // After Cancel the result is Rejected, so Edit returns false.
      return d.result();
    });
    int w = 1524, h = 1016;
    EXPECT_FALSE(dialog.Edit(w, h, false)) << c.Typed.toStdString();
    EXPECT_EQ(shown, c.Shown);
    EXPECT_TRUE(open) << c.Typed.toStdString();
    // The first recorded text comes from the dialog itself; the rest must be exactly the one
    // refusal.
    EXPECT_EQ(script.Texts().mid(1), QStringList{c.Message}) << c.Typed.toStdString();
    EXPECT_EQ(other, c.Edit == QByteArray("aedtWidth") ? QStringLiteral("4.00") : QStringLiteral("6.00"));
    EXPECT_EQ(QPoint(w, h), QPoint(1524, 1016));
  }
}

// The ends of the range are taken, and a size becomes exactly the units
// the typed decimals make (no rounding error of the binary fraction).
TEST_F(ChoosersTest, TheEndsOfTheRangeAndExactDecimalsAreTaken) {
  struct TCase {
    QString Unit, Width, Height;
    int W, H;
    QString Range;
  };
  // 0.01 in becomes 2 units, not 3, so the part of a unit left over is dropped; 0.29 cm must give
  // exactly 29 units, although 0.29 × 100 in binary floating point falls just under 29.
  const QList<TCase> cases = {
      {"Inches", "0.01", "393.70", 2, 99999, "From 0.01 to 393.70 in"},
      {"Millimetres", "0.10", "10000.00", 1, 100000, "From 0.10 to 10000.00 mm"},
      {"Centimetres", "0.29", "1.13", 29, 113, "From 0.01 to 1000.00 cm"},
  };
  TdlgCustomSize dialog;
  for (const TCase& c : cases) {
    TDialogScript script;
    QString range;
    script.Drive([&](QDialog& d) {
      d.show();
      UnitButton(dialog, c.Unit)->click();
      if (auto* label = d.findChild<QLabel*>(QStringLiteral("lblRange"))) range = label->text();
      Type(dialog.WidthEdit(), c.Width);
      Type(dialog.HeightEdit(), c.Height);
      Click(d, "btnOk");
      return d.result();
    });
    int w = 1524, h = 1016;
    EXPECT_TRUE(dialog.Edit(w, h, false)) << c.Unit.toStdString();
    EXPECT_EQ(QPoint(w, h), QPoint(c.W, c.H)) << c.Unit.toStdString();
    EXPECT_EQ(range, c.Range);
    // Only the dialog's own entry is recorded, so no refusal was shown.
    EXPECT_EQ(script.Texts().size(), 1) << script.Texts().join(" | ").toStdString();
  }
}

// A unit the data file gives no factor converts nothing and takes no size:
// OK asks for another unit.
TEST_F(ChoosersTest, AUnitWithoutAFactorTakesNoSize) {
  TdlgCustomSize dialog;
  TDialogScript script;
  QString shown, range;
  bool open = false;
  script.Drive([&](QDialog& d) {
    d.show();
    // With no factor, the edits keep their inch text and the range label is left empty.
    UnitButton(dialog, QStringLiteral("Broken"))->click();
    shown = dialog.WidthEdit()->text() + QStringLiteral(" x ") + dialog.HeightEdit()->text();
    range = d.findChild<QLabel*>(QStringLiteral("lblRange"))->text();
    Click(d, "btnOk");
    open = d.isVisible();
    // Going back to a unit with a factor lets the same OK go through with the size unchanged.
    UnitButton(dialog, QStringLiteral("Inches"))->click();
    Click(d, "btnOk");
    return d.result();
  });
  int w = 1524, h = 1016;
  ASSERT_TRUE(dialog.Edit(w, h, false));
  EXPECT_EQ(shown, QStringLiteral("6.00 x 4.00"));
  EXPECT_TRUE(range.isEmpty()) << range.toStdString();
  EXPECT_TRUE(open);
  EXPECT_EQ(script.Texts().mid(1), QStringList{"Choose a measurement unit for the size."});
  EXPECT_EQ(QPoint(w, h), QPoint(1524, 1016));
}

// A driver that answers OK without pressing it gets the same check: the
// message, and the dialog again (here cancelled).
TEST_F(ChoosersTest, ABadSizeAnsweredWithoutOkIsShownAgain) {
  TdlgCustomSize dialog;
  TDialogScript script;
  // Accepted is returned without pressing OK, and the dialog still checks the size.
  script.Drive([&](QDialog&) {
    dialog.WidthEdit()->setText(QStringLiteral("0"));
    return int(QDialog::Accepted);
  });
  int w = 1524, h = 1016;
  EXPECT_FALSE(dialog.Edit(w, h, false));
  EXPECT_EQ(QPoint(w, h), QPoint(1524, 1016));
  // The texts are the first showing, the refusal, then a second showing that keeps the typed 0;
  // that showing is not accepted, so Edit returns false.
  EXPECT_EQ(script.Texts(), (QStringList{"6.00 x 4.00", "Width must be a number from 0.01 to 393.70 in.", "0 x 4.00"}));
}

// "Save" with a name the settings cannot keep: the name is refused with the
// rule and asked again; declining then still gives the size confirmed.
TEST_F(ChoosersTest, ANameThatCannotBeStoredIsRefusedAndTheSizeKept) {
  // Each name breaks a rule of the settings file: empty, only blanks, a leading "[" or ";", an
  // "=", or a line break.
  const QStringList bad = {"", "   ", "[x", ";x", "a=b", "a\nb"};
  TdlgCustomSize dialog;
  TDialogScript script;
  script.Drive([&](QDialog& d) {
    d.show();
    Type(dialog.WidthEdit(), QStringLiteral("5"));
    Type(dialog.HeightEdit(), QStringLiteral("7"));
    dialog.findChild<QCheckBox*>(QStringLiteral("cbsSaved"))->setChecked(true);
    Click(d, "btnOk");
    return d.result();
  });
  // Each bad name is answered with OK, and then the refusal message is dismissed with mrOk before
  // the next prompt.
  for (const QString& name : bad) script.AnswerInput(true, name).Answer(mrOk);
  // Declining after the refusals still accepts the dialog with the size typed.
  script.AnswerInput(false);
  int w = 1524, h = 1016;
  ASSERT_TRUE(dialog.Edit(w, h, false));
  EXPECT_EQ(QPoint(w, h), QPoint(1270, 1778));
  // Every queued reply was used, so each bad name raised exactly one prompt and one message.
  EXPECT_EQ(script.Unanswered(), 0);
  QStringList refused;
  for (const TDialogRequest& r : script.Asked())
    if (r.Kind == TDialogRequest::dkMessageDlg) refused << r.Text;
  ASSERT_EQ(refused.size(), bad.size());
  // The message quotes the trimmed name, so "   " is reported as an empty name.
  for (int i = 0; i < bad.size(); ++i)
    EXPECT_EQ(refused[i], QStringLiteral("The name \"%1\" cannot be used: a name must not be empty, start with \"[\" "
                                         "or \";\" or hold \"=\" or a line break.")
                              .arg(bad[i].trimmed()));
  // Each bad name is offered again to be mended.
  EXPECT_EQ(script.Asked().last().Value, bad.last());
  // No bad name reached the ini file.
  EXPECT_TRUE(shared->GetIniFile().ReadSection(QStringLiteral("Sizes-User")).isEmpty());

  // A good name after a bad one is stored (without the blanks around it).
  script.Drive([&](QDialog& d) {
    // This showing is not typed into, so it starts from the 1270 by 1778 returned by the previous
    // Edit.
    dialog.findChild<QCheckBox*>(QStringLiteral("cbsSaved"))->setChecked(true);
    Click(d, "btnOk");
    return d.result();
  });
  // A refused "[x" is followed by " Postcard ", which is stored trimmed.
  script.AnswerInput(true, QStringLiteral("[x")).Answer(mrOk).AnswerInput(true, QStringLiteral(" Postcard "));
  ASSERT_TRUE(dialog.Edit(w, h, false));
  EXPECT_EQ(shared->GetIniFile().ReadString(QStringLiteral("Sizes-User"), QStringLiteral("Postcard"), {}),
            QStringLiteral("1270,1778"));
}

TEST_F(ChoosersTest, TwoNumbersAcrossAndDown) {
  TDialogScript script;
  script.Drive([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Show Multiple Pages"));
    EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("lblX"))->text(), QStringLiteral("Pages Across"));
    auto* x = d.findChild<QSpinBox*>(QStringLiteral("sedtX"));
    auto* y = d.findChild<QSpinBox*>(QStringLiteral("sedtY"));
    EXPECT_EQ(x->value(), 2);
    EXPECT_EQ(x->maximum(), 4);
    EXPECT_EQ(y->minimum(), 1);
    // The spin box's maximum of 4 limits the value, so 9 comes back as 4.
    x->setValue(9);  // beyond the maximum
    y->setValue(3);
    return int(QDialog::Accepted);
  });
  int x = 2, y = 1;
  ASSERT_TRUE(ChooseXY(x, y, QStringLiteral("Pages Across"), QStringLiteral("Pages Down"),
                       QStringLiteral("Show Multiple Pages"), 4));
  EXPECT_EQ(QPoint(x, y), QPoint(4, 3));
  // A rejected chooser leaves both numbers as they were.
  script.Drive([](QDialog&) { return int(QDialog::Rejected); });
  EXPECT_FALSE(ChooseXY(x, y, QStringLiteral("Across"), QStringLiteral("Down"), QStringLiteral("Sheets"), 15));
  EXPECT_EQ(QPoint(x, y), QPoint(4, 3));
}

// The pages grid: hovering the third cell of the second row paints a block
// three wide and two high; releasing there chooses 3 across and 2 down.
TEST(ChooseGrid, HoveringPaintsTheBlockAndAClickChoosesIt) {
  QWidget anchor;
  anchor.resize(80, 20);
  anchor.show();
  QList<QPoint> chosen;
  QPointer<TfrmChooseSize> popup =
      ShowChooseGrid(&anchor, 4, 24, 23, 16, 4, [&](QObject*, int a, int d) { chosen << QPoint(a, d); });
  ASSERT_TRUE(popup);
  // The popup opens at the anchor's lower left corner in screen coordinates.
  EXPECT_EQ(popup->pos(), anchor.mapToGlobal(QPoint(0, anchor.height())));
  QWidget* cells = popup->Cells();
  // Cells narrower than the pitch sit in its middle.
  EXPECT_EQ(popup->CellRect(1, 0).left() - popup->CellRect(0, 0).left(), 24);
  EXPECT_EQ(popup->CellRect(0, 1).top() - popup->CellRect(0, 0).top(), 24);
  const QPoint target = popup->CellRect(2, 1).center();
  QTest::mouseMove(cells, target);
  // Hovered is zero-based, so the third cell of the second row is (2, 1).
  EXPECT_EQ(popup->Hovered(), QPoint(2, 1));
  const QImage shown = cells->grab().toImage();
  auto colourOf = [&](int i, int j) { return shown.pixelColor(popup->CellRect(i, j).center()); };
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(colourOf(i, j), (i <= 2 && j <= 1) ? QColor(Qt::blue) : QColor(Qt::white)) << i << "," << j;
  QTest::mouseRelease(cells, Qt::LeftButton, {}, target);
  // The callback gets counts, one more than the hovered indices: (3, 2).
  EXPECT_EQ(chosen, QList<QPoint>{QPoint(3, 2)});
  // The popup is gone only after events are processed, so QTRY_VERIFY retries until the pointer is
  // null.
  QTRY_VERIFY(popup.isNull());  // closed and freed
}

TEST(ChooseGrid, CancelClosesWithoutAChoiceAndTheSizesAreChecked) {
  int calls = 0;
  // A null anchor is accepted.
  QPointer<TfrmChooseSize> popup = ShowChooseGrid(nullptr, 20, 16, 17, 17, 20, [&](QObject*, int, int) { ++calls; });
  ASSERT_TRUE(popup);
  popup->findChild<QAbstractButton*>(QStringLiteral("pnlCancel"))->click();
  QTRY_VERIFY(popup.isNull());
  EXPECT_EQ(calls, 0);
  const auto noop = [](QObject*, int, int) {};
  // A count above 20 and a count of 0 both raise the same range message.
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] { ShowChooseGrid(nullptr, 21, 16, 17, 17, 4, noop); }),
            QStringLiteral("Max count should be in the range 1 -20"));
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] { ShowChooseGrid(nullptr, 4, 16, 17, 17, 0, noop); }),
            QStringLiteral("Max count should be in the range 1 -20"));
  // A null callback is refused.
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] { ShowChooseGrid(nullptr, 4, 16, 17, 17, 4, nullptr); }),
            QStringLiteral("AOnChooseSize is required"));
}

// Not a check: with TAVORA_GRAB_DIR set, the custom size dialog is saved
// there as a picture to look at.
TEST_F(ChoosersTest, GrabsTheCustomSizeDialogWhenAsked) {
  const QString out = QString::fromLocal8Bit(qgetenv("TAVORA_GRAB_DIR"));
  // Without the variable set, the test is skipped rather than passed.
  if (out.isEmpty()) GTEST_SKIP() << "TAVORA_GRAB_DIR not set";
  QDir().mkpath(out);
  TdlgCustomSize dialog;
  TDialogScript script;
  script.Drive([&](QDialog& d) {
    d.show();
    QCoreApplication::processEvents();
    d.grab().save(out + QStringLiteral("/custom-size.png"));
    return int(QDialog::Rejected);
  });
  int w = 1524, h = 1016;
  // Edit's result is not checked; the picture is the only output.
  dialog.Edit(w, h, true);
}
