#pragma once

// The editor frame with the shipped data file, printing on the program's
// printer as it is (the paper chosen beforehand decides the layout lists):
// for tests that print through the editor's commands.

#include "Printing/app/Preview.h"
#include "Printing/app/TipsU.h"
#include "Printing/app/modSharedU.h"
#include "platform/Dialogs.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>

#include <memory>

class TPrintingEditor {
public:
  TPrintingEditor() {
    FShared.SetIniFileName(Dir.filePath(QStringLiteral("tavora.ini")));
    FShared.SetDataFileName(QStringLiteral(TAVORA_TEST_SOURCE_DIR "/../data/tavora.data"));
    SetTipsEnabled(false);
    FFrame = std::make_unique<TfrmPreview>();
    FFrame->resize(800, 600);
    FFrame->show();
    FFrame->PrintPreview->Loaded();
  }

  TfrmPreview& Frame() { return *FFrame; }
  TPrintPreview& Doc() { return *FFrame->PrintPreview; }

  // A picture file of one colour, W x H pixels.
  QString Picture(const QString& Name, int W, int H, QRgb Colour) {
    QImage image(W, H, QImage::Format_RGB888);
    image.fill(Colour);
    const QString file = Dir.filePath(Name);
    image.save(file);
    return file;
  }

  // The entry of the automatic layout menu with that caption.
  QAction* Layout(const QString& Caption) {
    for (QAction* a : FFrame->tsubAutomaticLayout->actions())
      if (a->property("tag").toInt() == -1 && a->text() == Caption) return a;
    return nullptr;
  }

  // Prints every page through the print dialog, confirmed as it opens;
  // answers the files written (none for a queue).
  QStringList Print() {
    TDialogScript script;
    script.Drive([](QDialog&) { return int(QDialog::Accepted); });
    FFrame->actPrint->trigger();
    return Doc().LastPrintFiles();
  }

  QTemporaryDir Dir;

private:
  TmodShared FShared;
  std::unique_ptr<TfrmPreview> FFrame;
};
