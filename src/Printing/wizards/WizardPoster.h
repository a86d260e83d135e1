#pragma once

// The Poster Wizard: one picture enlarged over several sheets of paper. The
// document gets one page of manual layout that spans so many printer sheets
// across and down; the picture is fitted to the whole of it, and printing
// cuts the page into its sheets, one printed page each.

#include "Printing/wizards/BasePrintWizard.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;

class TwizPoster : public TwizPrintBase {
  Q_OBJECT

public:
  // Its help topic, on every page.
  static constexpr int HelpTopic = 23;

  explicit TwizPoster(QWidget* AOwner = nullptr);

  // The document is laid out by hand: the picture is placed, not packed.
  // The overlap and cut marks show the editor's.
  void AfterSetup() override;
  // Cancelled: the overlap and cut marks are put back as they were.
  void AfterRun() override;
  // Adds the picture and fits it to its page.
  void AddSources(unsigned Flags) override;
  // The page takes the sheets across and down, the picture is fitted to it
  // again and the total follows ("1 sheet", "6 sheets").
  void LayoutNumbersChanged() override;

  QLabel* lblSheetsRequired;
  QLabel* lblSheets;
  // On the size page, for a poster of several sheets: the strip that
  // neighbouring sheets both print (millimetres) and the cut marks. They
  // are the editor's settings; the picture is fitted again when the overlap
  // changes.
  QLabel* lblOverlap;
  QDoubleSpinBox* sedtOverlap;
  QCheckBox* cbxCutMarks;

  // The page the poster is made on.
  TPagePreview* PosterPage() const;

private:
  void OverlapChanged();
  void UpdatePosterControls();

  int FStartOverlap = 0;
  bool FStartCutMarks = true;
};
