#pragma once

// The picture-open dialog: Qt's own file dialog (not the desktop's, so that
// it can hold a preview) with the picture filters and a preview of the
// picture under the cursor. The preview is read through the picture layer's
// scaled loader, so a folder of large photos stays quick: a JPEG is decoded
// at an eighth of its size or less, and only the file the cursor rests on
// is read.

#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QLabel;

class TOpenPictureDialog : public QFileDialog {
  Q_OBJECT
public:
  explicit TOpenPictureDialog(QWidget* Parent = nullptr);
  ~TOpenPictureDialog() override;

  // "All graphics" with every pattern, then one entry per format. Patterns
  // match without regard to case ("IMG_0001.JPG").
  static QStringList PictureFilters();
  // The names of the filters as the user sees them.
  static QStringList PictureFilterNames();

  void SetMultiSelect(bool Value);
  // Empties the file name the dialog offers.
  void ClearFileName();
  bool MultiSelect() const { return fileMode() == QFileDialog::ExistingFiles; }

  // Runs the dialog modally; true when the user chose. When OnExecute is
  // set it runs instead of the dialog (tests choose files and accept()).
  bool Execute();
  std::function<void(TOpenPictureDialog&)> OnExecute;

  // The edge of the preview square in pixels.
  static constexpr int PreviewSize = 220;
  QLabel* Preview() const { return FPreview; }
  // The file the preview shows (empty when it shows none).
  const QString& PreviewFile() const { return FPreviewFile; }

private:
  void CursorMoved(const QString& Path);
  void ShowPreview();

  QLabel* FPreview;
  QLabel* FPreviewInfo;
  QTimer FPreviewTimer;
  QString FPendingFile;
  QString FPreviewFile;
};
