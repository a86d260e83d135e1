// The document kept for recovery, for documents of 50, 200 and 500 pictures
// in files (with captions), and of 500 with one scan of a few MB kept inside.
//
// What the window pays is the records made on the GUI thread; the file is
// written on the writer's thread. Printed per size: GUI-thread ms per keep,
// ms until the file is on the disk, and its bytes. Target: the GUI-thread
// part of a 500-picture document stays below one screen frame (16 ms).

#include "BenchPhotos.h"
#include "Printing/app/RecoveryU.h"
#include "Printing/document/PreviewItemsU.h"
#include "platform/Application.h"
#include "platform/TestPrinter.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  TTestPrinter::Install();
  QTemporaryDir dir;
  // Small files: the pictures' bytes are not what is measured.
  QStringList files;
  for (int i = 0; i < 500; ++i) {
    QImage picture(64, 48, QImage::Format_RGB888);
    picture.fill(QColor::fromHsv(i % 360, 200, 200));
    files << dir.filePath(QStringLiteral("p%1.png").arg(i));
    picture.save(files.last());
  }
  std::printf("pictures  scan  gui ms  on disk ms  bytes\n");
  const struct {
    int Count;
    bool Scan;
  } runs[] = {{50, false}, {200, false}, {500, false}, {500, true}};
  for (const auto& run : runs) {
    QWidget form;
    form.setObjectName(QStringLiteral("frmPreview"));
    auto* doc = new TPrintPreview(&form, &form);
    doc->SetName(QStringLiteral("PrintPreview"));
    doc->setGeometry(0, 0, 800, 600);
    doc->SetDefaultImageWidth(500);
    doc->SetDefaultImageHeight(400);
    doc->Loaded();
    {
      TPrintPreview::TUpdateGuard batch(*doc);
      for (int i = 0; i < run.Count; ++i) doc->AddFile(files.at(i), afAttachText);
      if (run.Scan) doc->AddBitmap(QStringLiteral("Scan"), BenchPhotos::Photo(1), 0);
    }
    TDocumentRecovery recovery(*doc, nullptr, dir.filePath(QStringLiteral("recovery")));
    recovery.SaveNow();  // once first, so that what is done once is not timed
    recovery.Flush();
    const int rounds = 10;
    double gui = 0, disk = 0;
    for (int r = 0; r < rounds; ++r) {
      gui += BenchPhotos::Seconds([&] { recovery.SaveNow(); });
      disk += BenchPhotos::Seconds([&] { recovery.Flush(); });
    }
    std::printf("%8d  %4s  %6.2f  %10.2f  %lld\n", run.Count, run.Scan ? "yes" : "no", gui * 1000 / rounds,
                (gui + disk) * 1000 / rounds, static_cast<long long>(QFileInfo(recovery.FileName()).size()));
  }
  return 0;
}
