// The reading half of the recovery test (tests/scripts/recovery-window.sh):
// the document the real program kept for recovery just before it was
// killed, and the document it saved after the next start recovered it,
// read back with the library. The script names them in
// TAVORA_KEPT_DOCUMENT and TAVORA_RECOVERED_DOCUMENT; run on its own, the
// test has nothing to read and is skipped.

#include "Printing/document/PreviewItemsU.h"
#include "Printing/document/PrintPreviewU.h"
#include "Printing/text/PreviewTextU.h"

#include "TestSupport.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct TReadDocument {
  explicit TReadDocument(const QString& FileName) {
    form = std::make_unique<QWidget>();
    form->setObjectName(QStringLiteral("frmPreview"));
    form->resize(800, 600);
    doc = NewManualDocument(*form, 706, 624);
    doc->OnLoadingBitmap = PictureLayerLoader();
    doc->LoadFromFile(FileName);
  }
  std::unique_ptr<QWidget> form;
  TPrintPreview* doc = nullptr;
};

TEST(RealWindowRecovery, TheRecoveredDocumentHasEveryPageAndItemItHadWhenKilled) {
  const QString kept = qEnvironmentVariable("TAVORA_KEPT_DOCUMENT");
  const QString recovered = qEnvironmentVariable("TAVORA_RECOVERED_DOCUMENT");
  if (kept.isEmpty() || recovered.isEmpty()) GTEST_SKIP() << "run by tests/scripts/recovery-window.sh";
  TReadDocument before(kept), after(recovered);
  const int pictures = qEnvironmentVariableIntValue("TAVORA_RECOVERED_PICTURES");
  EXPECT_GE(before.doc->PageCount(), 2);
  int images = 0, texts = 0;
  for (QObject* item : before.doc->Items()) {
    if (auto* image = dynamic_cast<TPreviewImage*>(item)) {
      ++images;
      // Read from its file: no error picture.
      EXPECT_EQ(image->LoadError(), QString()) << image->FileName().toStdString();
    } else if (dynamic_cast<TPreviewText*>(item)) {
      ++texts;
    }
  }
  EXPECT_EQ(images, pictures);
  EXPECT_EQ(texts, 1);
  EXPECT_EQ(DescribeDocument(*after.doc), DescribeDocument(*before.doc));
}

}  // namespace
