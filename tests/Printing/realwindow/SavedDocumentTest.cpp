// The reading half of the real-window test (tests/scripts/real-window.sh):
// the document the real program saved, after a person added two pictures
// and saved, read back with the library. The script names the document and
// the pictures in TAVORA_SAVED_DOCUMENT and TAVORA_SAVED_PICTURES (joined by
// ':'); run on its own, the test has nothing to read and is skipped.

#include "Printing/document/PreviewItemsU.h"
#include "Printing/document/PrintPreviewU.h"
#include "platform/images/Images.h"

#include "TestSupport.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

TEST(RealWindowDocument, HoldsBothPicturesWithTheirOwnContent) {
  const QString document = qEnvironmentVariable("TAVORA_SAVED_DOCUMENT");
  if (document.isEmpty()) GTEST_SKIP() << "run by tests/scripts/real-window.sh";
  const QStringList pictures = qEnvironmentVariable("TAVORA_SAVED_PICTURES").split(QLatin1Char(':'));
  ASSERT_EQ(pictures.size(), 2);

  auto form = std::make_unique<QWidget>();
  form->setObjectName(QStringLiteral("frmPreview"));
  form->resize(800, 600);
  auto* doc = new TPrintPreview(form.get(), form.get());
  doc->SetName(QStringLiteral("PrintPreview"));
  doc->setGeometry(0, 0, 706, 624);
  doc->OnLoadingBitmap = [](bool& handled, QImage& bitmap, const QString& name, QIODevice* stream, int maxSize) {
    bitmap = Images::ReadScaled(name, stream, maxSize);
    handled = true;
  };
  doc->LoadFromFile(document);

  QStringList names;
  QList<QImage> bitmaps;
  for (int i = 0; i < doc->Items().Count(); ++i)
    if (auto* image = dynamic_cast<TPreviewImage*>(doc->Items()[i])) {
      names << image->FileName();
      bitmaps << image->GetBitmap(false);
    }
  ASSERT_EQ(names.size(), 2) << names.join(QLatin1Char('|')).toStdString();
  // Each picture under its own name, with its own size and colour (the
  // first magenta and wide, the second cyan and tall): not error pictures.
  const QSize sizes[2] = {QSize(64, 48), QSize(48, 64)};
  const QColor colours[2] = {QColor(255, 0, 255), QColor(0, 255, 255)};
  for (int p = 0; p < 2; ++p) {
    const qsizetype at = names.indexOf(pictures[p]);
    ASSERT_GE(at, 0) << pictures[p].toStdString() << " not in " << names.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(bitmaps[at].width(), sizes[p].width()) << pictures[p].toStdString();
    EXPECT_EQ(bitmaps[at].height(), sizes[p].height()) << pictures[p].toStdString();
    const QColor centre = bitmaps[at].pixelColor(bitmaps[at].width() / 2, bitmaps[at].height() / 2);
    EXPECT_LE(std::abs(centre.red() - colours[p].red()) + std::abs(centre.green() - colours[p].green()) +
                  std::abs(centre.blue() - colours[p].blue()),
              12)
        << pictures[p].toStdString() << ": " << centre.name().toStdString();
  }
}

}  // namespace
