#pragma once

// The Thumbnail Wizard: a contact sheet. Every picture chosen (files, a
// folder, the camera or the scanner) becomes a thumbnail in a grid of so
// many across and down per page, with its file name underneath when "Show
// Filenames" is ticked. The pictures are added as soon as they are chosen;
// the layout page then changes the grid and the captions of the whole
// document at once.

#include "Printing/wizards/BasePrintWizard.h"

class QCheckBox;

class TwizThumbs : public TwizPrintBase {
  Q_OBJECT

public:
  // Its help topic, on every page.
  static constexpr int HelpTopic = 27;

  explicit TwizThumbs(QWidget* AOwner = nullptr);

  // The thumbnail layout, then the sources are chosen and added at once,
  // each with its caption when "Show Filenames" is ticked; the first page
  // is shown.
  void GatherSources() override;
  // The document's thumbnails across and down take the numbers; when they
  // changed (or the document is not laid out as thumbnails) the pages are
  // laid out anew and the first page is shown. The total follows.
  void LayoutNumbersChanged() override;

  QCheckBox* ckbShowCaptions;

private:
  void EnterLayoutNumbers();
  void ShowCaptionsClicked(bool Checked);

  bool FShowCaptions = true;
};
