/*
 * Builds the "by layout" wizard on TwizPrintBase, plus two helpers it shares with the size wizard:
 * DrawWelcomeSheet, and SetupAddAnother, which makes the final page loop back to the source page.
 * The constructor inserts a layout page right after the printer page. Entering that page refills
 * the list of layouts. A selection is first tried on a probe layout by CheckLayout, and only then
 * applied to the document, which is when Next opens. Setup notes the document's ShowLayout after
 * the base has cleared the document, because the check box changes the document directly while the
 * wizard runs; AfterRun puts the noted value back around the base's ending.
 */
#include "Printing/wizards/WizardAddImage.h"

#include "Printing/app/Preview.h"
#include "Printing/layout/LayoutU.h"
#include "platform/Application.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// A page of the layout "1 large, 2 small": a photo in each cell, the
// cells' edges dashed.
void PaintLayoutPage(QPainter& Painter, const QRectF& Area) {
  const QRectF page = DrawWelcomeSheet(Painter, Area);
  const QRectF inner = page.adjusted(8, 8, -8, -8);
  // The top cell takes two thirds of the inner height and the full width; the bottom third is
  // split into two cells at the horizontal centre.
  const qreal split = inner.top() + inner.height() * 2 / 3;
  const QRectF cells[] = {
      QRectF(inner.topLeft(), QPointF(inner.right(), split)),
      QRectF(QPointF(inner.left(), split), QPointF(inner.center().x(), inner.bottom())),
      QRectF(QPointF(inner.center().x(), split), inner.bottomRight()),
  };
  for (const QRectF& cell : cells) {
    TwizPrintBase::DrawPhoto(Painter, cell.adjusted(4, 4, -4, -4));
    // The dashed edge is drawn after the photo, so it stays visible over the photo's 4-pixel
    // inset.
    Painter.setPen(QPen(QColor(0x34, 0x65, 0xa4), 1, Qt::DashLine));
    Painter.setBrush(Qt::NoBrush);
    Painter.drawRect(cell);
  }
}

// Refuses a layout text the pages could not be laid out by (a hand-written
// layout of the user's) before any page takes it: tried on a layout of the
// first page's printable size.
void CheckLayout(const TPrintPreview& Doc, const QString& Name, const QString& Text) {
  const TPagePreview* page = Doc.PageCount() > 0 ? Doc.Pages()[0] : nullptr;
  const int w = page ? page->PrintableWidth() : 0, h = page ? page->PrintableHeight() : 0;
  TLayout probe;
  // With no page, or a page whose printable size is not positive, the probe uses 2000 by 2800 so
  // that the text is still parsed against some page.
  probe.PageRect = TRectangle(0, 0, w > 0 ? w : 2000, h > 0 ? h : 2800);
  try {
    // The probe belongs to no page, so a text that throws here leaves the document untouched.
    probe.SetLayoutText(Text);
  } catch (const Exception& e) {
    // The error is thrown again with the layout's name in front of the parser's own message.
    throw Exception(QStringLiteral("The layout \"%1\" cannot be used: %2").arg(Name, e.Message()));
  }
}

}  // namespace

QRectF DrawWelcomeSheet(QPainter& Painter, const QRectF& Area) {
  const qreal w = Area.width() - 44;
  // The sheet keeps 22 on each side and is 1.41 times as tall as wide, centred vertically. For
  // example, Area 200 by 320 gives w = 156, a height of about 220 and a top about 50 below Area's
  // top.
  const QRectF page(Area.left() + 22, Area.top() + (Area.height() - w * 1.41) / 2, w, w * 1.41);
  Painter.setPen(QPen(QColor(0x2e, 0x34, 0x36), 1));
  Painter.setBrush(Qt::white);
  Painter.drawRect(page);
  return page;
}

// --- Passes ------------------------------------------------------------------------------------

QCheckBox* SetupAddAnother(TwizPrintBase& Wizard) {
  TwizPrintBase* w = &Wizard;
  w->MultiSelect = true;
  w->pageFileSelection->SetPageEnabled(true);
  w->pageFileSelection->SetSubtitle(QStringLiteral("Select an image to add."));
  w->rbSelectFile->setText(QStringLiteral("Select image(s) from file"));

  TKWizardPage* done = w->pageFinal;
  done->SetSubtitle(
      QStringLiteral("You have completed the wizard.  You can add another image by checking the appropriate box."));
  // The final page now shows Next as well. The override sends Next back to the source page instead
  // of onward, and Next stays off until the box is ticked.
  done->SetVisibleButtons(done->VisibleButtons() | wbNext);
  done->SetNextPageOverride(w->pageFileSelection);
  TwizBase::EnableNext(done, false);
  auto* box = new QCheckBox(QStringLiteral("Add Another Image"), done);
  box->setObjectName(QStringLiteral("cbxAddAnother"));
  // The box goes right after "Print Document" only when the page's layout is a box layout;
  // otherwise it is parented to the page but not placed in any layout.
  if (auto* l = qobject_cast<QBoxLayout*>(done->layout()))
    l->insertWidget(l->indexOf(w->cbxPrint) + 1, box);
  QObject::connect(box, &QCheckBox::toggled, w, [done](bool Checked) { TwizBase::EnableNext(done, Checked); });
  // The next pass starts with nothing selected: entering the source page
  // deletes the selected items, and those are this pass's only.
  done->OnNext = [w](QObject*, bool&) {
    if (TPrintPreview* doc = w->Document()) doc->SelectItems(0);
  };
  return box;
}

// --- By layout -----------------------------------------------------------------------------------

TwizAddImage::TwizAddImage(QWidget* AOwner) : TwizPrintBase(AOwner) {
  setObjectName(QStringLiteral("wizAddImage"));
  SetWelcomePicture(PaintLayoutPage);
  cbxAddAnother = SetupAddAnother(*this);
  // This replaces the button set the base gave the final page, keeping the Next that
  // SetupAddAnother added.
  pageFinal->SetVisibleButtons(wbBack | wbNext | wbFinish | wbCancel);

  pageLayout = KWizard->AddPage(QStringLiteral("pageLayout"), QStringLiteral("Page Layout"),
                                QStringLiteral("Select a layout scheme for the page."));
  // The new page is moved to the index after pagePrinterSetup, so the paper is chosen before its
  // layouts are listed.
  KWizard->MovePage(pageLayout, static_cast<int>(KWizard->Pages().indexOf(pagePrinterSetup)) + 1);
  EnableNext(pageLayout, false);
  {
    auto* caption = new QLabel(QStringLiteral("&Layouts:"), pageLayout);
    caption->setObjectName(QStringLiteral("lblLayouts"));
    lbxLayouts = new QListWidget(pageLayout);
    lbxLayouts->setObjectName(QStringLiteral("lbxLayouts"));
    lbxLayouts->setSelectionMode(QAbstractItemView::SingleSelection);
    lbxLayouts->setMinimumSize(260, 180);
    caption->setBuddy(lbxLayouts);
    cbxShowLayout = new QCheckBox(QStringLiteral("Show Layout"), pageLayout);
    cbxShowLayout->setObjectName(QStringLiteral("cbxShowLayout"));
    cbxShowLayout->setToolTip(QStringLiteral("Show the cells of the layout on the pages."));
    cbxShowLayout->setStatusTip(cbxShowLayout->toolTip());
    auto* column = new QVBoxLayout(pageLayout);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(6);
    column->addWidget(caption);
    column->addWidget(lbxLayouts, 1);
    column->addSpacing(4);
    column->addWidget(cbxShowLayout);
  }
  // LayoutChosen can throw from CheckLayout, so it runs inside CallGuarded, the wrapper the size
  // wizard also uses around code that may fail.
  connect(lbxLayouts, &QListWidget::itemSelectionChanged, this, [this] { CallGuarded([this] { LayoutChosen(); }); });
  // clicked fires only on the user's click, not on the setChecked in Setup, so noting the state
  // never writes it back to the document.
  connect(cbxShowLayout, &QCheckBox::clicked, this, [this](bool Checked) { ShowLayoutClicked(Checked); });
  pageLayout->OnEnter = [this](QObject*) { EnterLayoutPage(); };

  SetHelpContext(HelpTopic);
}

void TwizAddImage::Setup(const QString& AShortDescription, const QString& ASettings, bool AFlag) {
  TwizPrintBase::Setup(AShortDescription, ASettings, AFlag);
  // This is read after the base Setup has cleared the document, so it is the value the run starts
  // from and the one AfterRun restores.
  FShowLayout = Document()->ShowLayout();
  cbxShowLayout->setChecked(FShowLayout);
}

void TwizAddImage::AfterRun() {
  TPrintPreview* doc = Document();
  // Set before the base's ending so that printing uses the noted state rather than what the check
  // box left.
  if (doc) doc->SetShowLayout(FShowLayout);
  TwizPrintBase::AfterRun();
  // Set again because a Cancel restores the document from its start state, which may carry another
  // ShowLayout.
  if (doc) doc->SetShowLayout(FShowLayout);
}

void TwizAddImage::EnterLayoutPage() {
  // The layouts of the paper chosen on the printer page.
  FLayouts = modShared ? modShared->GetLayouts(true) : TArraySettings();
  QStringList names;
  TmodShared::AddSettingNames(names, FLayouts);
  {
    // Without the blocker, clearing and refilling would fire itemSelectionChanged and reapply a
    // layout.
    const QSignalBlocker quiet(lbxLayouts);
    lbxLayouts->clear();
    lbxLayouts->addItems(names);
    // If the earlier name is no longer among this paper's layouts, nothing is selected and Next
    // stays off until a new choice is made.
    const qsizetype chosen = FChosen.isEmpty() ? -1 : names.indexOf(FChosen);
    if (chosen >= 0) lbxLayouts->setCurrentRow(static_cast<int>(chosen));
  }
  if (QListWidgetItem* current = lbxLayouts->currentItem(); current && current->isSelected())
    lbxLayouts->scrollToItem(current);
  EnableNext(pageLayout, !lbxLayouts->selectedItems().isEmpty());
}

void TwizAddImage::LayoutChosen() {
  // Next is turned off first, so it stays off when nothing is selected or when CheckLayout throws.
  EnableNext(pageLayout, false);
  const QList<QListWidgetItem*> selected = lbxLayouts->selectedItems();
  if (selected.isEmpty()) return;
  const QString name = selected.first()->text();
  // The list shows names; the layout text is looked up by name in the same entries the list was
  // filled from.
  const QString layout = TmodShared::FindSettingValue(name, FLayouts);
  TPrintPreview& doc = *Document();
  // A layout that fails half way would leave pages the document cannot be
  // laid out (nor emptied for Cancel) by.
  CheckLayout(doc, name, layout);
  // The pages are selected before SetLayout, as the size wizard's AfterSetup also does.
  doc.SelectPages(1);
  doc.SetLayout(layout, ltAutoByLayout);
  // The name is recorded only after the layout is applied, so a refused layout is not reselected
  // on the next visit.
  FChosen = name;
  Frame()->UpdateResizer();
  Frame()->UpdateLayoutChecks();
  EnableNext(pageLayout, true);
}

void TwizAddImage::ShowLayoutClicked(bool Checked) {
  // Off the layout page the click changes only the box; the document keeps its state until the
  // user returns to the layout page.
  if (KWizard->ActivePage() != pageLayout) return;
  if (TPrintPreview* doc = Document()) doc->SetShowLayout(Checked);
}
