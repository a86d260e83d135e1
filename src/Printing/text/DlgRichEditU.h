#pragma once

// The text-box editor: a small word processor in which users edit the text
// of text boxes and captions instead of typing markup. Bold, italic and
// underline on any stretch of text, left, centred or right paragraphs, line
// breaks, and one font (name and size) for the whole text, which becomes
// the text box's font. The same editor, without its frame and buttons, is
// embedded in the pages of the greeting-card wizard.

#include <QDialog>
#include <QFont>
#include <QString>

#include <functional>

class QAction;
class QActionGroup;
class QFontComboBox;
class QSpinBox;
class QTextEdit;
class QToolBar;
class QWidget;

class TdlgRTF : public QDialog {
  Q_OBJECT

public:
  explicit TdlgRTF(QWidget* Parent = nullptr);
  ~TdlgRTF() override;

  // The embedded form: a borderless child filling Page, without the OK and
  // Cancel panel.
  void Embed(QWidget* Page);
  // Called after every change of selection, style, alignment, font name or
  // size.
  void SetChangeHandler(std::function<void()> Handler) { FOnChange = std::move(Handler); }
  // The font becomes the editor's font ("AFont not assigned" without one);
  // the markup is shown as rich text.
  void Load(const QString& Markup, const QFont* AFont);
  QString GetMarkup() const;
  // The font of the whole text.
  QFont EditorFont() const;
  // The selection: where it starts (in characters from the start of the
  // text) and how many characters it holds; SetSelection puts it back
  // (clipped to the text), the cursor at its end.
  int SelStart() const;
  int SelLength() const;
  void SetSelection(int Start, int Length);

  // The file shown in the caption ("Untitled" until one is opened or saved).
  QString FileName() const { return FFileName; }
  // Ctrl+N: clears the text.
  void NewText();
  // Ctrl+O and dropped files: an RTF or text file into the editor, after
  // "Save changes to %s?" when the text was changed (Cancel abandons).
  // False when nothing was loaded.
  bool OpenFile(const QString& AFileName);
  bool OpenFileAsked();
  // Ctrl+S: the text as RTF to its file (asked for the first time, "OK to
  // overwrite %s" before replacing one). False when not saved.
  bool SaveFile();

  QTextEdit* Editor() const { return FEditor; }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  // Embedded, Escape is the window's around it (a wizard's Cancel): the
  // embedded form never closes itself.
  void keyPressEvent(QKeyEvent* Event) override;

private:
  void BuildToolbar();
  void UpdateCaption();
  // The toggles and alignment buttons show the selection's state.
  void UpdateControls();
  void Changed();
  void SetStyle(int Which, bool On);
  void SetAlignment(Qt::Alignment Alignment);
  void ApplyFont();
  bool AskSaveChanges();
  bool WriteTo(const QString& AFileName);

  QToolBar* FToolBar = nullptr;
  QTextEdit* FEditor = nullptr;
  QFontComboBox* FFontName = nullptr;
  QSpinBox* FFontSize = nullptr;
  QAction* FBold = nullptr;
  QAction* FItalic = nullptr;
  QAction* FUnderline = nullptr;
  QAction* FLeft = nullptr;
  QAction* FCenter = nullptr;
  QAction* FRight = nullptr;
  QAction* FCut = nullptr;
  QAction* FCopy = nullptr;
  QAction* FPaste = nullptr;
  QAction* FUndo = nullptr;
  QWidget* FOkCancel = nullptr;
  QString FFileName;
  bool FUpdating = false;
  std::function<void()> FOnChange;
};

// Opens the editor on a markup and its font; on OK stores the edited markup
// and copies the editor's font into AFont. Answers whether OK was chosen.
bool EditMarkup(QString& Markup, QFont& AFont);

// The markup in the font as RTF, and RTF back as markup.
QByteArray MarkupToRtf(const QString& Markup, const QFont* AFont);
QString RtfToMarkup(const QByteArray& Rtf);
