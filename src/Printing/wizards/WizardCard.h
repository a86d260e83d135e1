#pragma once

// The Greeting Card Wizard: a card from one landscape sheet folded in the
// middle. Page 1 carries the picture with a short text under it on the
// front half, page 2 the message inside, in the same half; the user prints
// page 1, turns the sheet over and prints page 2.
//
// Both texts are typed into rich-text editors embedded in two pages of the
// wizard. What is typed reaches the document a second after the last change
// (one single-shot timer whose tag names the editor that changed last), and
// at once when Next leaves the page.

#include "Printing/printing/PrinterSettingsU.h"
#include "Printing/wizards/BasePrintWizard.h"

#include <QPointer>

class QCheckBox;
class QTimer;
class TdlgRTF;
class TPreviewText;

class TwizCard : public TwizPrintBase {
  Q_OBJECT

public:
  // Its help topic, on every page.
  static constexpr int HelpTopic = 26;
  // The markup both texts start with: one centred paragraph.
  static const QString CentredParagraph;  // "<P align=\"center\">"
  // The point sizes of the cover text and of the inside text.
  static constexpr int CoverFontSize = 18;
  static constexpr int InsideFontSize = 16;
  // The depth of the cover text under the picture (0.1 mm).
  static constexpr int CoverTextDepth = 250;
  // How long the copy waits after the last change (ms).
  static constexpr int CopyDelay = 1000;
  // The timer's tags: which editor changed last.
  enum TEditorTag { etNone = 0, etCover = 1, etInside = 2 };

  explicit TwizCard(QWidget* AOwner = nullptr);

  // The base setup, then the document turns to landscape; the editors'
  // change notices are ignored meanwhile.
  void Setup(const QString& AShortDescription, const QString& ASettings, bool AFlag) override;
  // A copy still waiting is made before the base ends the run (and prints).
  void AfterRun() override;
  // With "Pause after each page." one page at a time, asking between them;
  // else every page in one job.
  void PrintDocument() override;
  // The picture already added is the selection that the turn buttons turn.
  void ShowSelectedImage() override;

  // The layout cell of the card: the whole width, from one margin beyond
  // the middle of the printable length to the end ("0,%6.4f,1,1").
  static QString CardLayoutText(const TPrinterSettings& Settings);

  // The text under the picture and the text inside (nullptr until their
  // pages were entered with a picture added).
  TPreviewText* CoverItem() const;
  TPreviewText* InsideItem() const;

  TKWizardPage* pageCoverText;
  TKWizardPage* pageInsideText;
  TdlgRTF* CoverEditor;
  TdlgRTF* InsideEditor;
  QCheckBox* cbxPause;
  QTimer* tmrCopy;

private:
  void EnterFileSelection();
  void EnterCoverText();
  void EnterInsideText();
  void EditorChanged(TEditorTag Tag);
  void CopyTimerFired();
  // The editor's text and font into its item, its selection kept.
  void CopyEditor(TdlgRTF* Editor);
  TdlgRTF* EditorOf(int Tag) const;
  // After "Change": back to landscape, with the warning, when the setup
  // chose portrait.
  void KeepLandscape();

  QPointer<TPreviewText> FCoverItem;
  QPointer<TPreviewText> FInsideItem;
  // On while the wizard itself sets the editors' texts: their change
  // notices are not the user's.
  bool FGuard = false;
};
