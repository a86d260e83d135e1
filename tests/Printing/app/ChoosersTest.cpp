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
  ChoosersTest() {
    QFile data(dir.filePath(QStringLiteral("tavora.data")));
    EXPECT_TRUE(data.open(QIODevice::WriteOnly));
    data.write("[Units]\nMillimetres=10\nInches=254\n[Short Units]\nMillimetres=mm\nInches=in\n"
               "[Sizes-Inches]\n4 x 6 in=1016,1524\n");
    data.close();
    shared = std::make_unique<TmodShared>();
    shared->SetDataFileName(dir.filePath(QStringLiteral("tavora.data")));
    shared->SetIniFileName(dir.filePath(QStringLiteral("tavora.ini")));
    shared->SetCurrentUnits(QStringLiteral("Inches"));
  }

  QRadioButton* UnitButton(TdlgCustomSize& Dialog, const QString& Name) {
    for (QRadioButton* b : Dialog.findChildren<QRadioButton*>())
      if (b->text() == Name) return b;
    return nullptr;
  }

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
    EXPECT_EQ(dialog.WidthEdit()->text(), QStringLiteral("6.00"));
    EXPECT_EQ(dialog.HeightEdit()->text(), QStringLiteral("4.00"));
    dialog.WidthEdit()->setText(QStringLiteral("5"));
    dialog.HeightEdit()->setText(QStringLiteral("7"));
    return int(QDialog::Accepted);
  });
  int w = 1524, h = 1016;
  ASSERT_TRUE(dialog.Edit(w, h, false));
  EXPECT_EQ(w, 1270);
  EXPECT_EQ(h, 1778);

  // Cancel changes nothing.
  script.Drive([&](QDialog&) {
    dialog.WidthEdit()->setText(QStringLiteral("1"));
    return int(QDialog::Rejected);
  });
  EXPECT_FALSE(dialog.Edit(w, h, false));
  EXPECT_EQ(w, 1270);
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
    EXPECT_EQ(dialog.WidthEdit()->text(), QStringLiteral("152.40"));
    EXPECT_EQ(dialog.HeightEdit()->text(), QStringLiteral("101.60"));
    return int(QDialog::Accepted);
  });
  int w = 1524, h = 1016;
  ASSERT_TRUE(dialog.Edit(w, h, false));
  EXPECT_EQ(w, 1524);
  EXPECT_EQ(h, 1016);
  EXPECT_EQ(shared->GetCurrentUnits(), QStringLiteral("Inches"));
}

// Typing in one edit with the proportions kept changes the other.
TEST_F(ChoosersTest, KeepingTheAspectRatioFollowsWhatIsTyped) {
  TdlgCustomSize dialog;
  TDialogScript script;
  script.Drive([&](QDialog& d) {
    d.show();
    dialog.WidthEdit()->selectAll();
    QTest::keyClicks(dialog.WidthEdit(), QStringLiteral("3"));
    EXPECT_EQ(dialog.HeightEdit()->text(), QStringLiteral("2.00"));
    dialog.HeightEdit()->selectAll();
    QTest::keyClicks(dialog.HeightEdit(), QStringLiteral("8"));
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
  const TDialogRequest& asked = script.Asked().last();
  EXPECT_EQ(asked.Caption, QStringLiteral("Save Custom Size"));
  EXPECT_EQ(asked.Text, QStringLiteral("Save Custom Size as ..."));
  EXPECT_EQ(asked.Value, QStringLiteral("5.00in x 7.00in"));
  EXPECT_EQ(TmodShared::IndexOfSize(shared->GetSizes(true), 1270, 1778), -1);

  script.Drive(tickSave).AnswerInput(true, QStringLiteral("Postcard"));
  ASSERT_TRUE(dialog.Edit(w, h, false));
  int x = 0, y = 0;
  TmodShared::FindSetting(QStringLiteral("Postcard"), shared->GetSizes(true), x, y);
  EXPECT_EQ(QPoint(x, y), QPoint(1270, 1778));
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
    x->setValue(9);  // beyond the maximum
    y->setValue(3);
    return int(QDialog::Accepted);
  });
  int x = 2, y = 1;
  ASSERT_TRUE(ChooseXY(x, y, QStringLiteral("Pages Across"), QStringLiteral("Pages Down"),
                       QStringLiteral("Show Multiple Pages"), 4));
  EXPECT_EQ(QPoint(x, y), QPoint(4, 3));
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
  EXPECT_EQ(popup->pos(), anchor.mapToGlobal(QPoint(0, anchor.height())));
  QWidget* cells = popup->Cells();
  // Cells narrower than the pitch sit in its middle.
  EXPECT_EQ(popup->CellRect(1, 0).left() - popup->CellRect(0, 0).left(), 24);
  EXPECT_EQ(popup->CellRect(0, 1).top() - popup->CellRect(0, 0).top(), 24);
  const QPoint target = popup->CellRect(2, 1).center();
  QTest::mouseMove(cells, target);
  EXPECT_EQ(popup->Hovered(), QPoint(2, 1));
  const QImage shown = cells->grab().toImage();
  auto colourOf = [&](int i, int j) { return shown.pixelColor(popup->CellRect(i, j).center()); };
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      EXPECT_EQ(colourOf(i, j), (i <= 2 && j <= 1) ? QColor(Qt::blue) : QColor(Qt::white)) << i << "," << j;
  QTest::mouseRelease(cells, Qt::LeftButton, {}, target);
  EXPECT_EQ(chosen, QList<QPoint>{QPoint(3, 2)});
  QTRY_VERIFY(popup.isNull());  // closed and freed
}

TEST(ChooseGrid, CancelClosesWithoutAChoiceAndTheSizesAreChecked) {
  int calls = 0;
  QPointer<TfrmChooseSize> popup = ShowChooseGrid(nullptr, 20, 16, 17, 17, 20, [&](QObject*, int, int) { ++calls; });
  ASSERT_TRUE(popup);
  popup->findChild<QAbstractButton*>(QStringLiteral("pnlCancel"))->click();
  QTRY_VERIFY(popup.isNull());
  EXPECT_EQ(calls, 0);
  const auto noop = [](QObject*, int, int) {};
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] { ShowChooseGrid(nullptr, 21, 16, 17, 17, 4, noop); }),
            QStringLiteral("Max count should be in the range 1 -20"));
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] { ShowChooseGrid(nullptr, 4, 16, 17, 17, 0, noop); }),
            QStringLiteral("Max count should be in the range 1 -20"));
  EXPECT_EQ(MessageOf<EAssertionFailed>([&] { ShowChooseGrid(nullptr, 4, 16, 17, 17, 4, nullptr); }),
            QStringLiteral("AOnChooseSize is required"));
}
