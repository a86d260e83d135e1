#pragma once

// The Poster Wizard: one picture enlarged over several sheets of paper. The
// document gets one page of manual layout that spans so many printer sheets
// across and down; the picture is fitted to the whole of it, and printing
// cuts the page into its sheets, one printed page each.

#include "Printing/wizards/BasePrintWizard.h"

class QLabel;

class TwizPoster : public TwizPrintBase {
  Q_OBJECT

public:
  // Its help topic, on every page.
  static constexpr int HelpTopic = 23;

  explicit TwizPoster(QWidget* AOwner = nullptr);

  // The document is laid out by hand: the picture is placed, not packed.
  void AfterSetup() override;
  // Adds the picture and fits it to its page.
  void AddSources(unsigned Flags) override;
  // The page takes the sheets across and down, the picture is fitted to it
  // again and the total follows ("1 sheet", "6 sheets").
  void LayoutNumbersChanged() override;

  QLabel* lblSheetsRequired;
  QLabel* lblSheets;

  // The page the poster is made on.
  TPagePreview* PosterPage() const;
};
