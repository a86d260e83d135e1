/*
 * A rich text editor built on QTextEdit, with a toolbar for the clipboard, font,
 * bold/italic/underline and alignment, plus keyboard commands to open and save files. It runs as a
 * modal dialog through EditMarkup, or embedded in a page with its OK/Cancel panel hidden through
 * Embed. Text comes in and goes out as markup through RichText (Load, GetMarkup), or as RTF and
 * plain-text files. FUpdating is raised while the toolbar is set from the editor or from a loaded
 * font, so that the toolbar's own signals are not taken for user edits. User changes call Changed,
 * which forwards to FOnChange when one is set.
 */
#include "Printing/text/DlgRichEditU.h"

#include "Printing/text/RichTextU.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"

#include <QAction>
#include <QActionGroup>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Indices passed from the toolbar toggles to SetStyle to choose which character style to change.
enum { sBold, sItalic, sUnderline };

QString ApplicationTitle() {
  const QString title = QGuiApplication::applicationDisplayName();
  // The fallback title used when the application sets no display name.
  return title.isEmpty() ? QStringLiteral("Tavora") : title;
}

// Used for both opening and saving. WriteTo always writes RTF, whichever filter is chosen.
const QString kFilter = QStringLiteral("Rich text (*.rtf);;Text files (*.txt);;All files (*)");

}  // namespace

TdlgRTF::TdlgRTF(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("dlgRTF"));
  resize(640, 380);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  FEditor = new QTextEdit(this);
  FEditor->setObjectName(QStringLiteral("Editor"));
  FEditor->setAcceptRichText(false);  // pasted text takes the editor's styles
  FEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FEditor->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  FEditor->document()->setDocumentMargin(6);  // the text keeps 6 pixels from the edges
  // Drags and drops on the viewport reach eventFilter before QTextEdit handles them; see
  // eventFilter.
  FEditor->viewport()->installEventFilter(this);
  FEditor->setAcceptDrops(true);

  // BuildToolbar connects actions to FEditor's slots, so the editor must exist first. The
  // connections below use FCut, FCopy and FUndo, which BuildToolbar creates.
  BuildToolbar();
  layout->addWidget(FToolBar);
  layout->addWidget(FEditor, 1);

  FOkCancel = new QWidget(this);
  FOkCancel->setObjectName(QStringLiteral("pnlOkCancel"));
  auto* buttons = new QHBoxLayout(FOkCancel);
  // OK ends 4 pixels left of the middle, Cancel starts 4 pixels right of it.
  buttons->setSpacing(8);
  auto* ok = new QPushButton(QStringLiteral("OK"), FOkCancel);
  ok->setObjectName(QStringLiteral("btnOk"));
  // Neither button becomes the dialog's default, even when it has the focus, so Enter presses no
  // button.
  ok->setDefault(false);
  ok->setAutoDefault(false);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), FOkCancel);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  cancel->setAutoDefault(false);
  // Stretches on both sides keep the pair centred as the dialog is resized.
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addStretch(1);
  layout->addWidget(FOkCancel);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // The shortcut only fires while the focus is in this dialog or one of its children, which also
  // holds when it is embedded in a page.
  auto shortcut = [this](const QKeySequence& Keys, void (TdlgRTF::*Fn)()) {
    auto* s = new QShortcut(Keys, this);
    s->setContext(Qt::WidgetWithChildrenShortcut);
    connect(s, &QShortcut::activated, this, Fn);
  };
  shortcut(QKeySequence(Qt::CTRL | Qt::Key_N), &TdlgRTF::NewText);
  // Every cursor move refreshes the toolbar and calls Changed, even when no text was edited.
  connect(FEditor, &QTextEdit::cursorPositionChanged, this, [this] {
    UpdateControls();
    Changed();
  });
  connect(FEditor, &QTextEdit::currentCharFormatChanged, this, [this] { UpdateControls(); });
  connect(FEditor, &QTextEdit::copyAvailable, this, [this](bool Yes) {
    FCut->setEnabled(Yes);
    FCopy->setEnabled(Yes);
  });
  connect(FEditor, &QTextEdit::undoAvailable, this, [this](bool Yes) { FUndo->setEnabled(Yes); });
  connect(FEditor->document(), &QTextDocument::modificationChanged, this, [this] { UpdateCaption(); });
  // These start disabled because the editor only signals when availability changes.
  FCut->setEnabled(false);
  FCopy->setEnabled(false);
  FUndo->setEnabled(false);
  UpdateCaption();
  UpdateControls();
}

TdlgRTF::~TdlgRTF() = default;

void TdlgRTF::BuildToolbar() {
  FToolBar = new QToolBar(this);
  FToolBar->setObjectName(QStringLiteral("ToolBar"));
  FToolBar->setIconSize(QSize(16, 16));
  // Creates an action, names it and adds it to the toolbar; without Icon it shows only its text.
  auto action = [this](const QString& Name, const QString& Text, const QString& Hint, const char* Icon = nullptr) {
    auto* a = new QAction(Text, this);
    // The desktop's icon where it has one, else the caption.
    if (Icon) a->setIcon(QIcon::fromTheme(QString::fromLatin1(Icon)));
    a->setObjectName(Name);
    a->setToolTip(Hint);
    a->setStatusTip(Hint);
    FToolBar->addAction(a);
    return a;
  };
  FCut = action(QStringLiteral("CutButton"), QStringLiteral("Cut"), QStringLiteral("Cut"), "edit-cut");
  FCopy = action(QStringLiteral("CopyButton"), QStringLiteral("Copy"), QStringLiteral("Copy"), "edit-copy");
  FPaste = action(QStringLiteral("PasteButton"), QStringLiteral("Paste"), QStringLiteral("Paste"), "edit-paste");
  FUndo = action(QStringLiteral("UndoButton"), QStringLiteral("Undo"), QStringLiteral("Undo"), "edit-undo");
  connect(FCut, &QAction::triggered, FEditor, &QTextEdit::cut);
  connect(FCopy, &QAction::triggered, FEditor, &QTextEdit::copy);
  connect(FPaste, &QAction::triggered, FEditor, &QTextEdit::paste);
  connect(FUndo, &QAction::triggered, FEditor, &QTextEdit::undo);
  FToolBar->addSeparator();

  // File commands of the keyboard; their buttons stay hidden.
  QAction* open = action(QStringLiteral("OpenButton"), QStringLiteral("Open"), QStringLiteral("Open"));
  open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  open->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  open->setVisible(false);
  connect(open, &QAction::triggered, this, [this] { OpenFileAsked(); });
  addAction(open);
  QAction* save = action(QStringLiteral("SaveButton"), QStringLiteral("Save"), QStringLiteral("Save"));
  save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  save->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  save->setVisible(false);
  connect(save, &QAction::triggered, this, [this] { SaveFile(); });
  addAction(save);
  QAction* bullets = action(QStringLiteral("BulletsButton"), QStringLiteral("Bullets"), QStringLiteral("Bullets"));
  bullets->setVisible(false);

  FFontName = new QFontComboBox(FToolBar);
  FFontName->setObjectName(QStringLiteral("FontName"));
  FFontName->setToolTip(QStringLiteral("Font Name"));
  FFontName->setStatusTip(QStringLiteral("Select font name"));
  FFontName->setMaximumWidth(140);
  FToolBar->addWidget(FFontName);
  FFontSize = new QSpinBox(FToolBar);
  FFontSize->setObjectName(QStringLiteral("sedtFontSize"));
  // 0 is allowed and means "keep the current size" in ApplyFont and Load.
  FFontSize->setRange(0, 100);
  FToolBar->addWidget(FFontSize);
  // While FUpdating is set, Load or OpenFile is setting the combo and the spin box, and applying
  // the font back would mark the document modified.
  connect(FFontName, &QFontComboBox::currentFontChanged, this, [this] {
    if (FUpdating) return;
    ApplyFont();
  });
  connect(FFontSize, &QSpinBox::valueChanged, this, [this] {
    if (FUpdating) return;
    ApplyFont();
  });
  FToolBar->addSeparator();

  // Builds a checkable style action with the standard key, and draws its caption in the style it
  // stands for.
  auto toggle = [&](const QString& Name, const QString& Text, const QString& Hint, int Which) {
    QAction* a = action(Name, Text, Hint);
    a->setCheckable(true);
    // The keys every text editor has for the three styles.
    a->setShortcut(QKeySequence(Which == sBold ? QKeySequence::Bold
                                : Which == sItalic ? QKeySequence::Italic
                                                   : QKeySequence::Underline));
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);  // the keys work wherever the focus is in the dialog
    QFont f = a->font();
    if (Which == sBold) f.setBold(true);
    if (Which == sItalic) f.setItalic(true);
    if (Which == sUnderline) f.setUnderline(true);
    a->setFont(f);
    // toggled also fires when UpdateControls calls setChecked; the FUpdating check keeps that from
    // being applied back to the text.
    connect(a, &QAction::toggled, this, [this, Which](bool On) {
      if (FUpdating) return;
      SetStyle(Which, On);
    });
    return a;
  };
  FBold = toggle(QStringLiteral("BoldButton"), QStringLiteral("B"), QStringLiteral("Bold"), sBold);
  FItalic = toggle(QStringLiteral("ItalicButton"), QStringLiteral("I"), QStringLiteral("Italic"), sItalic);
  FUnderline = toggle(QStringLiteral("UnderlineButton"), QStringLiteral("U"), QStringLiteral("Underline"), sUnderline);
  FToolBar->addSeparator();

  // QActionGroup is exclusive by default, so exactly one alignment is checked at a time.
  auto* group = new QActionGroup(this);
  auto align = [&](const QString& Name, const QString& Text, const QString& Hint, Qt::Alignment A, const char* Icon) {
    QAction* a = action(Name, Text, Hint, Icon);
    a->setCheckable(true);
    group->addAction(a);
    connect(a, &QAction::triggered, this, [this, A] {
      if (FUpdating) return;
      SetAlignment(A);
    });
    return a;
  };
  FLeft = align(QStringLiteral("LeftAlign"), QStringLiteral("Left"), QStringLiteral("Align Left"), Qt::AlignLeft,
                "format-justify-left");
  FCenter = align(QStringLiteral("CenterAlign"), QStringLiteral("Center"), QStringLiteral("Center"), Qt::AlignHCenter,
                  "format-justify-center");
  FRight = align(QStringLiteral("RightAlign"), QStringLiteral("Right"), QStringLiteral("Align Right"), Qt::AlignRight,
                 "format-justify-right");
}

// Turns the dialog into a child widget of Page, adding a margin-free vertical layout when Page has
// none, and hides OK/Cancel. show() is needed because changing the parent hides a widget.
void TdlgRTF::Embed(QWidget* Page) {
  setWindowFlags(Qt::Widget);
  setParent(Page);
  if (!Page->layout()) {
    auto* l = new QVBoxLayout(Page);
    l->setContentsMargins(0, 0, 0, 0);
  }
  Page->layout()->addWidget(this);
  FOkCancel->hide();
  show();
}

void TdlgRTF::UpdateCaption() {
  // Only the file name part is shown; an empty FFileName reads as "Untitled".
  const QString name = FFileName.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(FFileName).fileName();
  setWindowTitle(QStringLiteral("%1 - %2").arg(name, ApplicationTitle()));
}

void TdlgRTF::UpdateControls() {
  // Returns early on re-entry. While FUpdating is set, the toolbar handlers ignore the setChecked
  // calls below.
  if (FUpdating) return;
  FUpdating = true;
  const QTextCharFormat f = FEditor->currentCharFormat();
  // DemiBold or heavier counts as bold.
  FBold->setChecked(f.fontWeight() >= QFont::DemiBold);
  FItalic->setChecked(f.fontItalic());
  FUnderline->setChecked(f.fontUnderline());
  const Qt::Alignment a = FEditor->alignment();
  // Centre is tested first. Anything that is neither centred nor right-aligned, justified text
  // included, shows as Left.
  if (a & Qt::AlignHCenter)
    FCenter->setChecked(true);
  else if (a & Qt::AlignRight)
    FRight->setChecked(true);
  else
    FLeft->setChecked(true);
  FUpdating = false;
}

void TdlgRTF::Changed() {
  if (FOnChange) FOnChange();
}

void TdlgRTF::SetStyle(int Which, bool On) {
  // A fresh format carries only the one property that is set, so merging it changes that style and
  // keeps the rest of the selection's formatting.
  QTextCharFormat f;
  if (Which == sBold) f.setFontWeight(On ? QFont::Bold : QFont::Normal);
  if (Which == sItalic) f.setFontItalic(On);
  if (Which == sUnderline) f.setFontUnderline(On);
  FEditor->mergeCurrentCharFormat(f);
  // Focus goes back to the editor after a toolbar click.
  FEditor->setFocus();
  Changed();
}

void TdlgRTF::SetAlignment(Qt::Alignment Alignment) {
  FEditor->setAlignment(Alignment);
  FEditor->setFocus();
  Changed();
}

QFont TdlgRTF::EditorFont() const { return FEditor->document()->defaultFont(); }

int TdlgRTF::SelStart() const { return FEditor->textCursor().selectionStart(); }

int TdlgRTF::SelLength() const {
  const QTextCursor c = FEditor->textCursor();
  return c.selectionEnd() - c.selectionStart();
}

// Clamps the range to the document and treats a negative length as 0. Example: in a 5-character
// text, Start 3 with Length 10 selects positions 3 to 5, and Start 9 places the cursor at 5.
void TdlgRTF::SetSelection(int Start, int Length) {
  QTextCursor c(FEditor->document());
  c.movePosition(QTextCursor::End);
  const int last = c.position();
  const int start = std::clamp(Start, 0, last);
  c.setPosition(start);
  c.setPosition(std::clamp(start + std::max(Length, 0), start, last), QTextCursor::KeepAnchor);
  FEditor->setTextCursor(c);
}

void TdlgRTF::ApplyFont() {
  // The font is applied to the document's default font rather than to the selection, so the base
  // font of all the text changes. The document is marked modified so that AskSaveChanges will ask.
  QFont f = FEditor->document()->defaultFont();
  f.setFamily(FFontName->currentFont().family());
  if (FFontSize->value() > 0) f.setPointSize(FFontSize->value());
  FEditor->document()->setDefaultFont(f);
  FEditor->document()->setModified(true);
  Changed();
}

void TdlgRTF::Load(const QString& Markup, const QFont* AFont) {
  // A null font is rejected before anything changes.
  if (!AFont) throw Exception(QStringLiteral("AFont not assigned"));
  FUpdating = true;
  RichText::LoadMarkup(*FEditor->document(), Markup, *AFont);
  FFontName->setCurrentFont(*AFont);
  // A font sized in pixels has no point size (pointSizeF is not positive), so the spin box shows
  // 0.
  FFontSize->setValue(AFont->pointSizeF() > 0 ? qRound(AFont->pointSizeF()) : 0);
  FUpdating = false;
  // The cursor moves to the end, then the toolbar is set from the formatting there.
  QTextCursor c(FEditor->document());
  c.movePosition(QTextCursor::End);
  FEditor->setTextCursor(c);
  UpdateControls();
}

QString TdlgRTF::GetMarkup() const { return RichText::DocumentToMarkup(*FEditor->document()); }

void TdlgRTF::NewText() {
  FEditor->clear();
  Changed();
}

// Returns true when the caller may go on: the text is unmodified, it was saved, or the user
// answered No. Cancel or a failed save gives false.
bool TdlgRTF::AskSaveChanges() {
  if (!FEditor->document()->isModified()) return true;
  const QString name = FFileName.isEmpty() ? QStringLiteral("Untitled") : FFileName;
  const int answer =
      Dialogs::MessageDlg(QStringLiteral("Save changes to %1?").arg(name), mtConfirmation, mbYes | mbNo | mbCancel);
  if (answer == mrYes) return SaveFile();
  return answer == mrNo;
}

bool TdlgRTF::OpenFileAsked() {
  const QString name = Dialogs::GetOpenFileName(this, QStringLiteral("Open"), QFileInfo(FFileName).path(), kFilter);
  // A cancelled file dialog returns an empty name, which gives false without touching the text.
  return !name.isEmpty() && OpenFile(name);
}

bool TdlgRTF::OpenFile(const QString& AFileName) {
  // A cancel here keeps the current text and file name.
  if (!AskSaveChanges()) return false;
  QFile file(AFileName);
  if (!file.open(QIODevice::ReadOnly)) {
    Dialogs::MessageDlg(QStringLiteral("Cannot open file \"%1\". %2").arg(AFileName, file.errorString()), mtError,
                        mbOK);
    return false;
  }
  // A text box holds a few lines; what is larger is no text for it.
  const QByteArray bytes = file.read(RichText::MaxRtfSize + 1);
  // The editor's font is taken before loading; a plain-text load sets it back as the default font
  // after setPlainText.
  const QFont font = EditorFont();
  try {
    if (RichText::IsRtf(bytes)) {
      RichText::RtfToDocument(bytes, *FEditor->document());
    } else {
      // Only the plain-text branch checks the size here. The limit is thrown before setPlainText,
      // so the current text stays as it was.
      if (bytes.size() > RichText::MaxRtfSize) throw Exception(QStringLiteral("RTF text too large"));
      FEditor->document()->setPlainText(QString::fromUtf8(bytes));
      FEditor->document()->setDefaultFont(font);
    }
  } catch (const Exception& e) {
    Dialogs::MessageDlg(e.Message(), mtError, mbOK);
    return false;
  }
  // The toolbar takes the loaded font under the guard; the size is left as it is when the font has
  // no point size.
  FUpdating = true;
  FFontName->setCurrentFont(EditorFont());
  if (EditorFont().pointSizeF() > 0) FFontSize->setValue(qRound(EditorFont().pointSizeF()));
  FUpdating = false;
  FFileName = AFileName;
  // Freshly loaded text counts as unmodified.
  FEditor->document()->setModified(false);
  UpdateCaption();
  UpdateControls();
  Changed();
  return true;
}

bool TdlgRTF::SaveFile() {
  // A file that already has a name is saved without asking. Only a new file gets Save As and, if
  // it exists, an overwrite confirmation; No and Cancel both abort.
  QString name = FFileName;
  if (name.isEmpty()) {
    name = Dialogs::GetSaveFileName(this, QStringLiteral("Save As"), QString(), kFilter);
    if (name.isEmpty()) return false;
    if (QFileInfo::exists(name) &&
        Dialogs::MessageDlg(QStringLiteral("OK to overwrite %1").arg(name), mtConfirmation,
                            mbYes | mbNo | mbCancel) != mrYes)
      return false;
  }
  if (!WriteTo(name)) return false;
  FFileName = name;
  FEditor->document()->setModified(false);
  UpdateCaption();
  return true;
}

bool TdlgRTF::WriteTo(const QString& AFileName) {
  // QSaveFile writes to a temporary file and replaces AFileName only on commit, so a failed write
  // leaves the previous file in place.
  QSaveFile file(AFileName);
  const QByteArray rtf = RichText::DocumentToRtf(*FEditor->document());
  // Unbuffered, so that a short write is seen before the commit replaces
  // the previous file.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(rtf) != rtf.size() || !file.commit()) {
    Dialogs::MessageDlg(QStringLiteral("Cannot create file \"%1\". %2").arg(AFileName, file.errorString()), mtError,
                        mbOK);
    return false;
  }
  return true;
}

bool TdlgRTF::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FEditor->viewport()) {
    // Drags that carry URLs are accepted so that a drop is allowed; other drags fall through to
    // the base filter and the editor.
    if (Event->type() == QEvent::DragEnter || Event->type() == QEvent::DragMove) {
      auto* e = static_cast<QDropEvent*>(Event);
      if (e->mimeData()->hasUrls()) {
        e->acceptProposedAction();
        return true;
      }
    } else if (Event->type() == QEvent::Drop) {
      auto* e = static_cast<QDropEvent*>(Event);
      if (e->mimeData()->hasUrls()) {
        const QList<QUrl> urls = e->mimeData()->urls();
        e->acceptProposedAction();
        // Only the first URL is opened, and only when it is a local file. Returning true stops
        // QTextEdit from inserting the URL as text.
        if (!urls.isEmpty() && urls.first().isLocalFile()) OpenFile(urls.first().toLocalFile());
        return true;
      }
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

void TdlgRTF::keyPressEvent(QKeyEvent* Event) {
  // As a window, QDialog handles keys such as Escape. Embedded, QWidget's handler ignores the key,
  // so it passes on to the page.
  if (isWindow())
    QDialog::keyPressEvent(Event);
  else
    QWidget::keyPressEvent(Event);  // ignored: it goes on to the page
}

// Markup and AFont are changed only when the dialog is accepted; otherwise the caller's values
// stay as they were.
bool EditMarkup(QString& Markup, QFont& AFont) {
  TdlgRTF dialog;
  dialog.Load(Markup, &AFont);
  if (Dialogs::ShowModal(dialog, Markup) != QDialog::Accepted) return false;
  Markup = dialog.GetMarkup();
  AFont = dialog.EditorFont();
  return true;
}

QByteArray MarkupToRtf(const QString& Markup, const QFont* AFont) {
  // A null font converts with a default QFont.
  const auto document = RichText::MarkupToDocument(Markup, AFont ? *AFont : QFont());
  return RichText::DocumentToRtf(*document);
}

QString RtfToMarkup(const QByteArray& Rtf) {
  // A temporary document carries the text between the two formats.
  QTextDocument document;
  RichText::RtfToDocument(Rtf, document);
  return RichText::DocumentToMarkup(document);
}
