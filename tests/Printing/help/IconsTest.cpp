#include "Printing/app/IconsU.h"

#include <QAction>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSet>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Pixels a viewer would see: not fully transparent, and not every one the
// same colour (an icon engine that fails may paint a plain box).
struct TInk {
  int Visible = 0;
  int Colours = 0;
};

TInk InkOf(const QIcon& Icon, int Size) {
  const QImage img = Icon.pixmap(QSize(Size, Size)).toImage().convertToFormat(QImage::Format_ARGB32);
  TInk ink;
  QSet<QRgb> colours;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QRgb p = img.pixel(x, y);
      if (qAlpha(p) > 64) {
        ++ink.Visible;
        colours.insert(p | 0xff000000u);
      }
    }
  ink.Colours = static_cast<int>(colours.size());
  return ink;
}

// Runs a block with no icon theme at all, as on a desktop without one.
class NoIconTheme : public ::testing::Test {
protected:
  void SetUp() override {
    FThemeName = QIcon::themeName();
    FPaths = QIcon::themeSearchPaths();
    FFallback = QIcon::fallbackThemeName();
    QIcon::setThemeSearchPaths({QDir::tempPath() + QStringLiteral("/no-icon-themes-here")});
    QIcon::setThemeName(QStringLiteral("no-such-theme"));
    QIcon::setFallbackThemeName(QStringLiteral("no-such-theme"));
  }
  void TearDown() override {
    QIcon::setThemeSearchPaths(FPaths);
    QIcon::setThemeName(FThemeName);
    QIcon::setFallbackThemeName(FFallback);
  }

private:
  QString FThemeName, FFallback;
  QStringList FPaths;
};

}  // namespace

// The SVG icon engine is there and draws our drawings.
TEST(TIcons, SvgDrawingRendersToPixels) {
  const QIcon icon = OwnIcon(QStringLiteral("insert-image"));
  ASSERT_FALSE(icon.isNull());
  const TInk ink = InkOf(icon, 32);
  EXPECT_GT(ink.Visible, 32 * 32 / 3);
  EXPECT_GE(ink.Colours, 3);
}

TEST(TIcons, UnknownNamesHaveNoIcon) {
  for (const char* name : {"", "actNoSuchThing", "actDrive0", "actDrive11", "actDrive", "actprint"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(ActionIcon(QString::fromLatin1(name)).isNull());
  }
}

// Every command of the menus and toolbars shows a visible drawing, at menu
// and at large toolbar size, also with no icon theme installed.
TEST_F(NoIconTheme, EveryActionHasVisibleIconAt16And32) {
  const QStringList spoken = {
      "actNew", "actPrint", "actPrintSetup", "actAdd", "actAddTextItem", "actTWAIN", "actUndo", "actRedo",
      "actSelectAll", "actSelectNone", "actSelectInvert", "actSelectVisibleItems", "actPageSelectAll",
      "actPageSelectNone", "actPageSelectInvert", "actPageSelectVisible", "actManualLayout", "actAutoLayout",
      "actThumbLayout", "actAutoDummy", "actSaveLayout", "actPortrait", "actLandscape", "actSingleSheet",
      "actMultipleSheets", "actMultipleSheetsPopup", "actShowOnePage", "actShowPages", "actShowPagesPopup",
      "actShowLayout", "actStatistics", "actNextPage", "actPrevPage", "actPageFirst", "actPageLast",
      "actMoveToSelected", "actRotateLeft", "actRotateRight", "actRotate180", "actRemove", "actAttachText",
      "actEditText", "actCentreHorz", "actCentreVert", "actCentrePage", "actCustomImageSize",
      "actDefaultCustomSize", "actFitWidth", "actFitHeight", "actFitPage", "actFitSizeDummy", "actRemovePages",
      "FileOpen1", "actSave", "FileSaveAs1", "FileExit1", "actOptions", "actBrowserVisible", "actToolbars",
      "actHelpContents", "actQuickstart", "actTutorials", "actAbout", "actStop", "actPrintImage",
      "actPrintImageWithText", "actAddAllImages", "actAddAllImagesText", "actCamera", "actCameraThumbs",
      "actRefreshFolder", "actAddFavorites", "actDeleteFavorites", "actLargeIcon", "actSmallIcon",
      "actIconInfo", "actFilename", "actDrive1", "actDrive10"};
  QStringList names = ActionIconNames();
  for (const QString& n : spoken) {
    EXPECT_TRUE(names.contains(n)) << n.toStdString();
    if (!names.contains(n)) names << n;
  }
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    const QIcon icon = ActionIcon(name);
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 32}) {
      const TInk ink = InkOf(icon, size);
      EXPECT_GT(ink.Visible, size * size / 8) << size;
      EXPECT_GE(ink.Colours, 2) << size;
    }
  }
}

// Commands that mean different things look different: no two of our
// drawings are the same picture, except where two actions are one command
// shown two ways (a menu entry and its toolbar popup).
TEST_F(NoIconTheme, DifferentCommandsHaveDifferentDrawings) {
  QHash<QByteArray, QString> seen;
  QSet<QString> drawings;
  for (const QString& name : ActionIconNames()) drawings.insert(ActionOwnIconName(name));
  for (const QString& own : drawings) {
    const QImage img = OwnIcon(own).pixmap(16, 16).toImage();
    const QByteArray key(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes());
    EXPECT_FALSE(seen.contains(key)) << own.toStdString() << " looks like " << seen.value(key).toStdString();
    seen.insert(key, own);
  }
}

TEST_F(NoIconTheme, AssignActionIconsGivesKnownActionsTheirIcons) {
  QWidget form;
  auto* print = new QAction(QStringLiteral("&Print"), &form);
  print->setObjectName(QStringLiteral("actPrint"));
  auto* other = new QAction(QStringLiteral("Other"), &form);
  other->setObjectName(QStringLiteral("actSomethingElse"));
  auto* unnamed = new QAction(QStringLiteral("Unnamed"), &form);
  auto* menu = new QMenu(&form);
  menu->setObjectName(QStringLiteral("mnuFavorites"));
  auto* inMenu = new QAction(QStringLiteral("Drive"), menu);
  inMenu->setObjectName(QStringLiteral("actDrive2"));

  AssignActionIcons(&form);
  AssignActionIcons(nullptr);  // harmless

  EXPECT_FALSE(print->icon().isNull());
  EXPECT_TRUE(other->icon().isNull());
  EXPECT_TRUE(unnamed->icon().isNull());
  EXPECT_FALSE(menu->icon().isNull());
  EXPECT_FALSE(inMenu->icon().isNull());
}

// The whole set on one sheet at 32 and 16 pixels, for a person to look at:
// <build>/tests/action-icons.png with our drawings only, and
// action-icons-theme.png with whatever icon theme the machine has.
void SaveContactSheet(const QString& FileName) {
  const QStringList names = ActionIconNames();
  const int columns = 10, cell = 56;
  const int rows = (static_cast<int>(names.size()) + columns - 1) / columns;
  QImage sheet(columns * cell, rows * cell, QImage::Format_RGB32);
  sheet.fill(QColor(0xf6, 0xf5, 0xf4));
  QPainter p(&sheet);
  QFont f = p.font();
  f.setPixelSize(8);
  p.setFont(f);
  p.setPen(Qt::black);
  for (int i = 0; i < names.size(); ++i) {
    const int x = (i % columns) * cell, y = (i / columns) * cell;
    const QIcon icon = ActionIcon(names[i]);
    p.drawPixmap(x + 4, y + 4, icon.pixmap(32, 32));
    p.drawPixmap(x + 38, y + 4, icon.pixmap(16, 16));
    p.drawText(QRect(x, y + 38, cell, 16), Qt::AlignCenter, names[i].mid(names[i].startsWith("act") ? 3 : 0));
  }
  p.end();
  EXPECT_TRUE(sheet.save(FileName));
}

TEST_F(NoIconTheme, ContactSheetOfOurDrawings) { SaveContactSheet(QStringLiteral("action-icons.png")); }

TEST(TIcons, ContactSheetWithTheDesktopTheme) { SaveContactSheet(QStringLiteral("action-icons-theme.png")); }
