#pragma once

// "Print Image(s) by Size": pictures of one named size, packed onto the
// pages as many as fit, pass after pass (see SetupAddAnother). The size is
// chosen on the selected-image page; it becomes the document's default
// picture size, so the pictures of the pass are added at that size, and a
// size chosen after they were added (Back from "Done!") resizes them.

#include "Printing/app/modSharedU.h"
#include "Printing/wizards/BasePrintWizard.h"

class QCheckBox;
class QComboBox;
class QLabel;

class TwizAddImageBySize : public TwizPrintBase {
  Q_OBJECT

public:
  // Its help topic, on every page.
  static constexpr int HelpTopic = 25;

  explicit TwizAddImageBySize(QWidget* AOwner = nullptr);

  // As the base; then the size list gets the names of the sizes list, the
  // one of the document's default size chosen (none when no name has it).
  void Setup(const QString& AShortDescription, const QString& ASettings, bool AFlag) override;
  // Every page is packed by size.
  void AfterSetup() override;
  // The chosen size (if any) becomes the document's default; Next waits
  // for one. Then the base shows the first picture.
  void ShowSelectedImage() override;

  // On the selected-image page.
  QLabel* lblSize;
  QComboBox* lcmbSize;
  // On "Done!".
  QCheckBox* cbxAddAnother;

  // The size the pictures get, in document units: at first the document's
  // default picture size, then the size chosen.
  int ImageWidth = 0;
  int ImageHeight = 0;

private:
  // A size picked from the list: it becomes the document's default and
  // the selected pictures (those of the pass) take it. An entry without a
  // usable width and height is refused and the list shows the size before.
  void SizeChosen(int Index);
  // The chosen size becomes the noted one and the document's default;
  // Next follows whether one is chosen.
  void UseChosenSize();

  TArraySettings FSizes;  // the entries listed
  int FShownSize = -1;    // the entry whose size is in use
};
