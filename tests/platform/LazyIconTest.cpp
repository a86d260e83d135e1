// Icons made when first drawn, and the style's icons made that way.

#include "platform/LazyIcon.h"

#include "TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyle>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// A real icon with a red square in a 16 x 16 pixmap; Made counts how often
// it was made.
struct TCountedIcon {
  std::shared_ptr<std::atomic<int>> Made = std::make_shared<std::atomic<int>>(0);
  std::function<QIcon()> Maker() const {
    return [made = Made] {
      ++*made;
      QPixmap pixmap(16, 16);
      pixmap.fill(Qt::red);
      return QIcon(pixmap);
    };
  }
};

QRgb Centre(const QImage& Image) { return Image.pixel(Image.width() / 2, Image.height() / 2); }

}  // namespace

// Holding, copying and asking whether it is null make nothing; drawing
// makes the real icon once for every copy, and answers as the real one.
TEST(LazyIcon, IsMadeOnceWhenFirstDrawn) {
  TCountedIcon real;
  const QIcon icon = LazyIcon(real.Maker());
  QIcon copy = icon;
  EXPECT_FALSE(icon.isNull());
  EXPECT_FALSE(copy.isNull());
  EXPECT_EQ(*real.Made, 0);

  const QImage drawn = copy.pixmap(16, 16).toImage();
  EXPECT_EQ(*real.Made, 1);
  EXPECT_EQ(drawn.size(), QSize(16, 16));
  EXPECT_EQ(Centre(drawn), QColor(Qt::red).rgb());

  QImage painted(16, 16, QImage::Format_ARGB32);
  painted.fill(Qt::transparent);
  {
    QPainter p(&painted);
    icon.paint(&p, painted.rect());
  }
  EXPECT_EQ(Centre(painted), QColor(Qt::red).rgb());
  EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(16, 16)});
  EXPECT_EQ(icon.actualSize(QSize(32, 32)), QSize(16, 16));
  EXPECT_EQ(*real.Made, 1);
}

// A lazy icon told it will be null is null to the asker without being made;
// once made, the real icon answers.
TEST(LazyIcon, AnIconToldNullIsNullUntilMade) {
  int made = 0;
  const QIcon null = LazyIcon([&] { return ++made, QIcon(); }, true);
  EXPECT_TRUE(null.isNull());
  EXPECT_EQ(made, 0);
  EXPECT_TRUE(null.pixmap(16, 16).isNull());
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(null.isNull());
}

// Changing a copy (adding a pixmap) leaves the other copies as they were.
TEST(LazyIcon, AChangedCopyGoesItsOwnWay) {
  TCountedIcon real;
  const QIcon icon = LazyIcon(real.Maker());
  QIcon changed = icon;
  QPixmap big(48, 48);
  big.fill(Qt::blue);
  changed.addPixmap(big);
  EXPECT_EQ(changed.availableSizes().size(), 2);
  EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(16, 16)});
  EXPECT_EQ(*real.Made, 1);
}

// An icon held in another thread (a model that reads in a thread of its
// own) and drawn in the GUI thread is made there, once.
TEST(LazyIcon, HeldInOneThreadAndMadeWhereItIsDrawn) {
  TCountedIcon real;
  std::thread::id madeIn;
  QIcon icon;
  std::thread worker([&] {
    icon = LazyIcon([&, make = real.Maker()] {
      madeIn = std::this_thread::get_id();
      return make();
    });
    (void)icon.isNull();
  });
  worker.join();
  EXPECT_EQ(*real.Made, 0);
  const QIcon copy = icon;
  EXPECT_FALSE(icon.pixmap(16, 16).isNull());
  EXPECT_FALSE(copy.pixmap(16, 16).isNull());
  EXPECT_EQ(*real.Made, 1);
  EXPECT_EQ(madeIn, std::this_thread::get_id());
}

// The style's icons of the menu bars' and toolbars' extension buttons are
// made when drawn, and draw as the style's own.
TEST(LazyIcon, TheStylesExtensionButtonsDrawAsTheStylesOwn) {
  const auto* proxy = qobject_cast<QProxyStyle*>(QApplication::style());
  ASSERT_NE(proxy, nullptr);
  const QStyle* own = proxy->baseStyle();
  for (QStyle::StandardPixmap sp : {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
    SCOPED_TRACE(int(sp));
    const QIcon icon = QApplication::style()->standardIcon(sp);
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(16, 16).toImage(), own->standardIcon(sp).pixmap(16, 16).toImage());
  }
}
