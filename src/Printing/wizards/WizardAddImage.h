#pragma once

// "Print Image(s) by Layout": pictures on pages divided into the cells of a
// named layout, one picture per cell, pass after pass. The layout chosen on
// its own page is applied to every page of the document at once, and
// "Show Layout" draws the cells on the pages while the wizard runs.
//
// Both wizards that add pictures pass after pass (this one and "Print
// Image(s) by Size") share the rounds: the source page asks for pictures to
// add, and "Done!" offers "Add Another Image", whose Next goes round to the
// source page with nothing selected, so that the next pass adds to the same
// document.

#include "Printing/app/modSharedU.h"
#include "Printing/wizards/BasePrintWizard.h"

#include <QRectF>

class QCheckBox;
class QListWidget;
class QPainter;

// Makes Wizard one that adds pictures pass after pass (see above): several
// pictures per pass, the source page and its texts, and on "Done!" the
// check box "Add Another Image" (answered) with a Next that only it
// enables.
QCheckBox* SetupAddAnother(TwizPrintBase& Wizard);

// The sheet of paper the welcome pictures of both show: white, A4-shaped,
// centred in Area. Answers its rectangle.
QRectF DrawWelcomeSheet(QPainter& Painter, const QRectF& Area);

class TwizAddImage : public TwizPrintBase {
  Q_OBJECT

public:
  // Its help topic, on every page.
  static constexpr int HelpTopic = 24;

  explicit TwizAddImage(QWidget* AOwner = nullptr);

  // As the base; then the document's ShowLayout is noted and shown in
  // "Show Layout".
  void Setup(const QString& AShortDescription, const QString& ASettings, bool AFlag) override;
  // The document's ShowLayout is back to the one noted (before the base's
  // printing, and again after its Cancel restored the document).
  void AfterRun() override;

  // The layout page, right after the printer page: the names of the
  // layouts list and "Show Layout". Next waits for a layout.
  TKWizardPage* pageLayout;
  QListWidget* lbxLayouts;
  QCheckBox* cbxShowLayout;
  // On "Done!".
  QCheckBox* cbxAddAnother;

  // The document's ShowLayout when the run started.
  bool NotedShowLayout() const { return FShowLayout; }

private:
  // The names of the layouts list, read again for the paper chosen; the
  // layout chosen before stays chosen while the list holds its name.
  void EnterLayoutPage();
  // A name chosen: every page of the document takes its layout at once.
  void LayoutChosen();
  void ShowLayoutClicked(bool Checked);

  bool FShowLayout = false;
  TArraySettings FLayouts;  // the entries listed
  QString FChosen;          // the name whose layout the document has
};
