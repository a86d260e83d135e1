#pragma once

// The editor frame with the shipped data file, printing on the program's
// printer as it is (the paper chosen beforehand decides the layout lists):
// for tests that print through the editor's commands.

#include "Printing/app/Preview.h"
#include "Printing/app/TipsU.h"
#include "Printing/app/modSharedU.h"
#include "platform/Dialogs.h"

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>

#include <memory>

// The layouts that name their cells by a print size, checked on paper: the
// paper code they are made for, a picture of the cell's proportions and
// the size it must have on paper (mm).
struct TNamedPrintSize {
  int Paper;
  const char* Layout;
  int PictureW, PictureH;
  double W, H;
};
inline const TNamedPrintSize NamedPrintSizes[] = {
    {9, "Two 10 x 15 cm", 30, 20, 150, 100},
    {9, "Eight passport photos 3.5 x 4.5 cm", 35, 45, 35, 45},
    {1, "Two 4 x 6 in", 30, 20, 152.4, 101.6},
};

// What Qt's print dialog shows once it is on screen: the printers it
// offers, the one chosen, and its output file (empty when that cannot be
// edited). It stays open.
struct TPrintDialogView {
  QStringList Printers;
  QString Shown;
  QString File;
  QComboBox* List = nullptr;
  QLineEdit* FileEdit = nullptr;
};
inline TPrintDialogView ShowPrintDialog(QDialog& Dialog) {
  Dialog.show();
  TPrintDialogView view;
  view.List = Dialog.findChild<QComboBox*>(QStringLiteral("printers"));
  view.FileEdit = Dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
  if (!view.List || !view.FileEdit) return view;
  for (int i = 0; i < view.List->count(); ++i) view.Printers << view.List->itemText(i);
  view.Shown = view.List->currentText();
  if (view.FileEdit->isEnabled()) view.File = view.FileEdit->text();
  return view;
}
// Chooses the PDF file (the last printer offered) with that file name in a
// print dialog on screen and confirms it; answers the dialog's result.
inline int PrintToFileIn(QDialog& Dialog, const TPrintDialogView& View, const QString& File) {
  if (!View.List || !View.FileEdit) return int(QDialog::Rejected);
  View.List->setCurrentIndex(View.List->count() - 1);
  View.FileEdit->setText(File);
  Dialog.accept();
  return Dialog.result();
}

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
    // The pictures of these tests are small and print soft; the question
    // about them has tests of its own.
    FFrame->SetLowResolutionWarning(0);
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

  // One picture of the size's proportions in its layout, printed.
  QStringList PrintInLayout(const TNamedPrintSize& Size, QRgb Colour) {
    QAction* layout = Layout(QString::fromUtf8(Size.Layout));
    if (!layout) return {};
    layout->trigger();
    FFrame->AddFiles({Picture(QStringLiteral("photo.png"), Size.PictureW, Size.PictureH, Colour)}, 0);
    return Print();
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
