/*
 * Shows numbered hints from the tip file in one modal dialog, which can also edit and save those
 * texts. ShouldShow decides from the per-run list FShownTips and from the [Tips] section of the
 * user settings, which is reopened through UserSettings() for each read or write. The free
 * functions work on the global dlgTips, which the first ShowTip makes and which keeps itself
 * registered from its constructor to its destructor. SetTipsEnabled and ResetTips write the
 * settings first and then bring an open dialog into step.
 */
#include "Printing/app/TipsU.h"

#include "Printing/app/modSharedU.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/Paths.h"
#include "platform/PixelRatio.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Set by the TdlgTips constructor and reset by its destructor, never by its callers.
TdlgTips* dlgTips = nullptr;
std::function<void(int AContextId, const QString& AKeyword)> OnTipHelp;

namespace {

const QString kTips = QStringLiteral("Tips");
const QString kSurpressAll = QStringLiteral("Surpress All");
// The two characters slash and n, not a newline escape: this is how the tip file writes a line
// break.
const QString kLineBreak = QStringLiteral("/n");
// The list fills from the front, so the first free slot marks the end of the used entries.
constexpr int kFreeSlot = -1;
constexpr int kFirstSlots = 2;

// The user settings file, opened for one operation: the same open file as
// the settings module's while that holds it.
std::shared_ptr<TIniFile> UserSettings() {
  // Throws instead of opening, so no settings can be read or written before the shared module
  // exists.
  if (!modShared) throw Exception(QStringLiteral("modShared must be defined"));
  return TIniFile::Open(modShared->IniFileName());
}

QString ShowKey(int ATipNo) { return TdlgTips::TipSection(ATipNo) + QStringLiteral(" Show"); }

// The picture beside the tip: a light bulb, drawn at the density of the
// screen it is shown on.
QPixmap BulbPicture(qreal Ratio) {
  // 48 x 64 logical pixels; with the ratio set, the path coordinates below stay logical at every
  // density.
  QPixmap pm(DevicePixels(48, Ratio), DevicePixels(64, Ratio));
  pm.setDevicePixelRatio(Ratio);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QRadialGradient glow(QPointF(20, 18), 22);
  glow.setColorAt(0, QColor(255, 255, 224));
  glow.setColorAt(1, QColor(250, 205, 40));
  p.setPen(QPen(QColor(150, 110, 0), 1.5));
  p.setBrush(glow);
  QPainterPath glass;
  glass.moveTo(16, 46);
  glass.cubicTo(16, 36, 4, 32, 4, 20);
  glass.cubicTo(4, 9, 13, 2, 24, 2);
  glass.cubicTo(35, 2, 44, 9, 44, 20);
  glass.cubicTo(44, 32, 32, 36, 32, 46);
  glass.closeSubpath();
  p.drawPath(glass);
  p.setPen(QPen(QColor(150, 110, 0), 1.2));
  p.drawLine(QPointF(20, 46), QPointF(21, 30));
  p.drawLine(QPointF(28, 46), QPointF(27, 30));
  p.drawPolyline(QPolygonF({QPointF(21, 30), QPointF(23, 27), QPointF(25, 31), QPointF(27, 30)}));
  p.setPen(QPen(QColor(90, 90, 90), 1));
  p.setBrush(QColor(170, 170, 170));
  p.drawRoundedRect(QRectF(15, 46, 18, 10), 2, 2);
  p.drawLine(QPointF(15, 49.5), QPointF(33, 49.5));
  p.drawLine(QPointF(15, 52.5), QPointF(33, 52.5));
  p.setBrush(QColor(80, 80, 80));
  p.drawRoundedRect(QRectF(19, 56, 10, 5), 2, 2);
  return pm;
}

// A borderless field on the dialog's colour.
template <class T>
void Plain(T* Edit) {
  // Takes any field with setFrame(); the base colour is set to the window colour so the field
  // reads like a label.
  Edit->setFrame(false);
  QPalette pal = Edit->palette();
  pal.setColor(QPalette::Base, pal.color(QPalette::Window));
  Edit->setPalette(pal);
}

}  // namespace

QString TdlgTips::TipSection(int ATipNo) { return QStringLiteral("Tip-#") + QString::number(ATipNo); }

// Without a file name, the tip file is the program's base name plus ".tip" in the program's
// folder.
TdlgTips::TdlgTips(QWidget* AOwner, const QString& ATipFileName)
    : QDialog(AOwner),
      FTipFileName(ATipFileName.isEmpty() ? Paths::ProgramFile(Paths::ProgramBaseName() + QStringLiteral(".tip"))
                                          : ATipFileName) {
  setObjectName(QStringLiteral("dlgTips"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  imgTip = new QLabel(this);
  imgTip->setObjectName(QStringLiteral("imgTip"));
  imgTip->setPixmap(BulbPicture(WidgetRatio(*imgTip)));
  imgTip->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

  edtHeader = new QLineEdit(this);
  edtHeader->setObjectName(QStringLiteral("edtHeader"));
  Plain(edtHeader);
  QFont bold = edtHeader->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.15);
  edtHeader->setFont(bold);

  mmoBlurb = new QPlainTextEdit(this);
  mmoBlurb->setObjectName(QStringLiteral("mmoBlurb"));
  mmoBlurb->setFrameShape(QFrame::NoFrame);
  {
    // Done by hand because QPlainTextEdit has no setFrame() for Plain().
    QPalette pal = mmoBlurb->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Window));
    mmoBlurb->setPalette(pal);
  }
  mmoBlurb->setMinimumSize(380, 150);
  mmoBlurb->setTabChangesFocus(true);

  lblContextId = new QLabel(QStringLiteral("Help topic:"), this);
  lblContextId->setObjectName(QStringLiteral("lblContextId"));
  edtContextId = new QLineEdit(this);
  edtContextId->setObjectName(QStringLiteral("edtContextId"));
  edtContextId->setMaximumWidth(80);
  lblContextId->setBuddy(edtContextId);

  cbxShowTips = new QComboBox(this);
  cbxShowTips->setObjectName(QStringLiteral("cbxShowTips"));
  cbxShowTips->addItems({QStringLiteral("Always show this tip"), QStringLiteral("Disable this tip"),
                         QStringLiteral("Disable ALL tips")});
  btnSave = new QPushButton(QStringLiteral("Save"), this);
  btnSave->setObjectName(QStringLiteral("btnSave"));
  btnMoreInfo = new QPushButton(QStringLiteral("More Info..."), this);
  btnMoreInfo->setObjectName(QStringLiteral("btnMoreInfo"));
  btnClose = new QPushButton(QStringLiteral("Close"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  btnClose->setDefault(true);

  auto* text = new QVBoxLayout();
  text->addWidget(edtHeader);
  text->addWidget(mmoBlurb, 1);
  auto* topic = new QHBoxLayout();
  topic->addWidget(lblContextId);
  topic->addWidget(edtContextId);
  topic->addStretch(1);
  text->addLayout(topic);
  auto* top = new QHBoxLayout();
  top->addWidget(imgTip);
  top->addSpacing(8);
  top->addLayout(text, 1);
  auto* bottom = new QHBoxLayout();
  bottom->addWidget(cbxShowTips);
  bottom->addStretch(1);
  bottom->addWidget(btnSave);
  bottom->addWidget(btnMoreInfo);
  bottom->addWidget(btnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top, 1);
  layout->addLayout(bottom);

  // activated fires only on a user choice, so the setCurrentIndex(0) in ShowTip does not trigger
  // it.
  connect(cbxShowTips, &QComboBox::activated, this, [this](int Index) { ShowTipsChosen(Index); });
  connect(btnSave, &QPushButton::clicked, this, [this] { Save(); });
  connect(btnMoreInfo, &QPushButton::clicked, this, [this] { MoreInfo(); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

  FTipFile = TIniFile::Open(FTipFileName);
  // Read only here; later changes reach the dialog through SetTipsEnabled, SetAllSuppressed or
  // ShowTipsChosen.
  FAllSuppressed = UserSettings()->ReadBool(kTips, kSurpressAll, false);
  ClearShownTips();
  // Starts in view mode: Save and the help-topic fields are hidden and the texts read-only.
  SetEditMode(false);
  // Registered last, once the dialog is fully built.
  dlgTips = this;
}

TdlgTips::~TdlgTips() {
  if (dlgTips == this) dlgTips = nullptr;
}

void TdlgTips::ClearShownTips() { FShownTips = QList<int>(kFirstSlots, kFreeSlot); }

void TdlgTips::AddShown(int ATipNo) {
  // An emptied list gets its two free slots back before the search below reads last().
  if (FShownTips.isEmpty()) FShownTips = QList<int>(kFirstSlots, kFreeSlot);
  if (FShownTips.last() == kFreeSlot) {
    // The slot after the last one used (the list fills from the front).
    qsizetype slot = FShownTips.size() - 1;
    while (slot > 0 && FShownTips[slot - 1] == kFreeSlot) --slot;
    FShownTips[slot] = ATipNo;
    return;
  }
  // A full list grows by about a quarter plus three: size 2 becomes Trunc(1 * 1.25 + 3) = 4 and
  // the tip lands at index 2; size 4 becomes 6.
  const qsizetype old = FShownTips.size();
  const int highest = static_cast<int>(old - 1);
  FShownTips.resize(Trunc(highest * 1.25 + 3), kFreeSlot);
  FShownTips[old] = ATipNo;
}

bool TdlgTips::ShouldShow(int ATipNo) {
  if (FAllSuppressed) return false;
  // Stops at the first free slot, since only free slots follow it.
  for (int shown : FShownTips) {
    if (shown == kFreeSlot) break;
    if (shown == ATipNo) return false;
  }
  // A tip the user disabled is noted as shown, so the next call returns at the loop without
  // opening the settings again.
  if (!UserSettings()->ReadBool(kTips, ShowKey(ATipNo), true)) {
    AddShown(ATipNo);
    return false;
  }
  return true;
}

void TdlgTips::SetEditMode(bool AEditMode) {
  edtHeader->setReadOnly(!AEditMode);
  mmoBlurb->setReadOnly(!AEditMode);
  btnSave->setVisible(AEditMode);
  lblContextId->setVisible(AEditMode);
  edtContextId->setVisible(AEditMode);
}

void TdlgTips::LoadTip(int ATipNo) {
  const QString section = TipSection(ATipNo);
  FTipNo = ATipNo;
  FHeader = FTipFile->ReadString(section, QStringLiteral("Header"), QStringLiteral("No header"));
  FTip = FTipFile->ReadString(section, QStringLiteral("Tip"), QString());
  // Turns each "/n" of the file into a real line break; Save reverses this.
  FTip.replace(kLineBreak, QStringLiteral("\n"));
  FKeyword = FTipFile->ReadString(section, QStringLiteral("Keyword"), QString());
  FContextId = FTipFile->ReadInteger(section, QStringLiteral("Context Id"), 0);
  // The window title uses the header as read, which is "No header" when the file has none.
  setWindowTitle(QStringLiteral("Tip #%1: %2").arg(ATipNo).arg(FHeader));
  edtHeader->setText(FHeader);
  edtHeader->setCursorPosition(0);
  mmoBlurb->setPlainText(FTip);
  edtContextId->setText(QString::number(FContextId));
  // A topic below 0 opens nothing, so it does not enable the button.
  btnMoreInfo->setEnabled(!FKeyword.isEmpty() || FContextId > 0);
}

bool TdlgTips::ShowTip(int ATipNo, bool AEditMode) {
  // "Surpress All" blocks edit mode too; only the per-run and per-tip checks are skipped there.
  if (FAllSuppressed || (!AEditMode && !ShouldShow(ATipNo))) return false;
  SetEditMode(AEditMode);
  LoadTip(ATipNo);
  // Always back at "Always show this tip", whatever was chosen the last time.
  cbxShowTips->setCurrentIndex(0);
  adjustSize();
  Dialogs::ShowModal(*this, FHeader + QStringLiteral(": ") + FTip);
  // Runs after the modal call returns, and in edit mode as well, so an edited tip is not offered
  // again this run.
  AddShown(ATipNo);
  return true;
}

// Index 0 ("Always show this tip") changes nothing, so the dialog stays open.
void TdlgTips::ShowTipsChosen(int Index) {
  switch (Index) {
    case 1:  // "Disable this tip"
      UserSettings()->WriteBool(kTips, ShowKey(FTipNo), false);
      accept();
      break;
    case 2:  // "Disable ALL tips"
      // Writes the setting and updates dlgTips; the next line also covers a dialog that is not
      // dlgTips.
      SetTipsEnabled(false);
      FAllSuppressed = true;
      accept();
      break;
    default:
      break;
  }
}

void TdlgTips::MoreInfo() {
  if (!OnTipHelp) return;
  // A help topic above 0 wins; the keyword is passed only when there is none, with 0 as the topic.
  if (FContextId > 0)
    OnTipHelp(FContextId, QString());
  else if (!FKeyword.isEmpty())
    OnTipHelp(0, FKeyword);
}

void TdlgTips::Save() {
  const QString section = TipSection(FTipNo);
  FHeader = edtHeader->text();
  FTip = mmoBlurb->toPlainText();
  bool ok = false;
  // Text that is not a whole number saves as 0, e.g. "12a" is stored and shown as 0.
  FContextId = edtContextId->text().trimmed().toInt(&ok);
  if (!ok) FContextId = 0;
  QString stored = FTip;
  // CRLF is replaced first, so no stray "\r" is left before the "/n"; the stored text stays on one
  // line of the INI file.
  stored.replace(QStringLiteral("\r\n"), kLineBreak).replace(QLatin1Char('\n'), kLineBreak);
  FTipFile->WriteString(section, QStringLiteral("Header"), FHeader);
  FTipFile->WriteString(section, QStringLiteral("Tip"), stored);
  FTipFile->WriteInteger(section, QStringLiteral("Context Id"), FContextId);
  // Shows the number actually saved, e.g. 0 in place of text that did not parse.
  edtContextId->setText(QString::number(FContextId));
  setWindowTitle(QStringLiteral("Tip #%1: %2").arg(FTipNo).arg(FHeader));
}

bool ShowTip(int ATipNo, bool AEditMode) {
  if (!dlgTips) {
    // The constructor stores itself in dlgTips, so the pointer returned by new is not needed here.
    new TdlgTips();
    // Kept for the run; freed when the event loop ends (a deferred delete
    // would no longer run then).
    if (QCoreApplication* app = QCoreApplication::instance())
      QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { delete dlgTips; });
  }
  return dlgTips->ShowTip(ATipNo, AEditMode);
}

// Reads the settings file on every call rather than the dialog's copy.
bool TipsEnabled() { return !UserSettings()->ReadBool(kTips, kSurpressAll, false); }

void SetTipsEnabled(bool Value) {
  UserSettings()->WriteBool(kTips, kSurpressAll, !Value);
  // Without a dialog only the file changes; one made later reads the value in its constructor.
  if (dlgTips) dlgTips->SetAllSuppressed(!Value);
}

void ResetTips() {
  // Removes both "Surpress All" and every per-tip "Show" key, since all of them live in this one
  // section.
  UserSettings()->EraseSection(kTips);
  if (dlgTips) dlgTips->ClearShownTips();
}
