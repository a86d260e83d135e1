/*
 * Tests for the TdlgRTF editor dialog and the RichText conversions. Markup is loaded into the
 * editor and written back, converted to RTF and back, edited through named actions and typed keys,
 * and confirmed or cancelled through EditMarkup. Files are saved, opened and dropped, and foreign
 * or broken RTF is read. Most tests build their own dialog. Where the dialog asks a question, a
 * TDialogScript set up beforehand supplies the answers and records the question texts for
 * comparison. The two helpers below find an action by object name and select a word, so that
 * triggered actions work on that word.
 */
#include "Printing/text/DlgRichEditU.h"
#include "Printing/text/RichTextU.h"

#include "TestSupport.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"

#include <QAction>
#include <QFile>
#include <QFontComboBox>
#include <QMimeData>
#include <QUrl>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// Every Load is given this fixed family and size, so a test that reads the editor's font back
// after OK, Cancel or Open can compare it with a known value.
QFont EditorTestFont() {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPointSize(12);
  return f;
}

// The action is looked up by its object name. A failed ASSERT inside this void helper returns only
// from the helper, so the calling test goes on to its own checks.
void Trigger(TdlgRTF& Dialog, const char* Name) {
  auto* action = Dialog.findChild<QAction*>(QString::fromLatin1(Name));
  ASSERT_NE(action, nullptr) << Name;
  action->trigger();
}

// Selects the first occurrence of Word in the editor.
void Select(TdlgRTF& Dialog, const QString& Word) {
  // QTextDocument::find gives a cursor that selects the first match, or a null cursor when the
  // word is absent. Making it the editor's cursor turns it into the selection that later actions
  // and key presses act on.
  QTextCursor c = Dialog.Editor()->document()->find(Word);
  ASSERT_FALSE(c.isNull()) << Word.toStdString();
  Dialog.Editor()->setTextCursor(c);
}

}  // namespace

// Everything the program writes comes back unchanged when it is opened in
// the editor and confirmed, and through the RTF form as well.
TEST(RichEditRoundTrip, MarkupTheProgramWritesComesBackUnchanged) {
  // Each entry is in the form the editor itself writes, so the text read back must be identical.
  // The empty string checks that an empty text stays empty instead of gaining a paragraph tag.
  const QString markups[] = {
      QString(),
      QStringLiteral("<P align=\"center\">Hello"),
      QStringLiteral("<P align=\"left\">Plain text"),
      QStringLiteral("<P align=\"right\">To the right"),
      QStringLiteral("<P>A plain paragraph"),
      QStringLiteral("<P align=\"center\">First<BR><P align=\"left\">Second"),
      QStringLiteral("<P align=\"left\">One<BR>Two<BR><BR>Four"),
      QStringLiteral("<P align=\"left\"><B>Bold</B> and <I>italic</I> and <U>underlined</U> words"),
      QStringLiteral("<P align=\"left\"><B><I>both</B></I> then <B>bold<BR>on the next line</B>"),
      QStringLiteral("<P align=\"left\">&amp; &quot;quoted&quot; &sect; &permil; &reg; &copy; &para; &trade; &euro;"),
      QStringLiteral("<P align=\"left\">1 &lt; 2 and a&nbsp;b"),
      QStringLiteral("<P align=\"center\">Ελληνικά 日本語 עברית Русский ½ é"),
      QStringLiteral("<P align=\"left\"><FONT color=\"red\">red</FONT> and &hellip; and a lone & sign"),
      QStringLiteral("<P align=\"center\">Back\\slash {braces}"),
  };
  // One dialog serves every markup, so each Load must fully replace the previous text; anything
  // left over would show up in the next comparison.
  TdlgRTF dialog;
  for (const QString& markup : markups) {
    SCOPED_TRACE(markup.toStdString());
    const QFont font = EditorTestFont();
    dialog.Load(markup, &font);
    EXPECT_EQ(dialog.GetMarkup(), markup);
    // MarkupToRtf gives RTF bytes and RtfToMarkup reads them back, which checks the second path
    // independently of the editor widget.
    const QString viaRtf = RtfToMarkup(MarkupToRtf(markup, &font));
    // Tags the editor does not map are plain text in RTF.
    if (!markup.contains(QLatin1String("FONT"))) {
      EXPECT_EQ(viaRtf, markup);
    }
  }
}

// The RTF the editor writes keeps to its dialect.
TEST(RichEditRoundTrip, TheRtfDialect) {
  // A 10 pt font shows up as \fs20 below, because RTF gives font sizes in half-points.
  QFont font(QStringLiteral("Arial"));
  font.setPointSize(10);
  const QByteArray rtf =
      MarkupToRtf(QStringLiteral("<P align=\"center\">Hello <B>you</B><BR><P align=\"left\"><U>x</U>&euro;"), &font);
  EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi"));
  EXPECT_TRUE(rtf.contains("{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}"));
  EXPECT_TRUE(rtf.contains("\\pard\\qc\\f0\\fs20 Hello \\b you"));
  // Each paragraph mark comes after a CR LF. Bold is switched off after the new \pard. The left
  // paragraph adds no alignment word, and the euro sign is written as the decimal code point 8364
  // with '?' as its fallback character.
  EXPECT_TRUE(rtf.contains("\r\n\\par \\pard \\b0 \\ul x\\ulnone \\u8364?"));
  EXPECT_TRUE(rtf.endsWith("\r\n\\par }"));
}

// Edits made as a user makes them give the markup they stand for.
TEST(RichEditWidget, EditsGiveTheirMarkup) {
  // Each case is in its own scope with a fresh dialog, so the text, selection and checked actions
  // of one case cannot affect the next.
  const QFont font = EditorTestFont();
  {
    SCOPED_TRACE("bold on a word");
    TdlgRTF dialog;
    dialog.Load(QStringLiteral("<P align=\"left\">one two three"), &font);
    Select(dialog, QStringLiteral("two"));
    Trigger(dialog, "BoldButton");
    EXPECT_EQ(dialog.GetMarkup(), QStringLiteral("<P align=\"left\">one <B>two</B> three"));
    // The toggle follows the selection.
    Select(dialog, QStringLiteral("two"));
    // The checked state of BoldButton reflects the format at the current selection: checked on the
    // bold "two", unchecked on the plain "three".
    EXPECT_TRUE(dialog.findChild<QAction*>(QStringLiteral("BoldButton"))->isChecked());
    Select(dialog, QStringLiteral("three"));
    EXPECT_FALSE(dialog.findChild<QAction*>(QStringLiteral("BoldButton"))->isChecked());
  }
  {
    SCOPED_TRACE("a centred paragraph followed by a left one");
    TdlgRTF dialog;
    dialog.Load(QString(), &font);
    // The dialog is shown and the editor given focus before typing, because the clicks are
    // delivered as key events to the editor widget.
    dialog.show();
    QTextEdit* editor = dialog.Editor();
    editor->setFocus();
    QTest::keyClicks(editor, QStringLiteral("First"));
    Trigger(dialog, "CenterAlign");
    EXPECT_TRUE(dialog.findChild<QAction*>(QStringLiteral("CenterAlign"))->isChecked());
    // In QTextEdit, Return starts a block that keeps the centred alignment, so LeftAlign has to be
    // triggered for the second paragraph.
    QTest::keyClick(editor, Qt::Key_Return);
    Trigger(dialog, "LeftAlign");
    QTest::keyClicks(editor, QStringLiteral("Second"));
    EXPECT_EQ(dialog.GetMarkup(), QStringLiteral("<P align=\"center\">First<BR><P align=\"left\">Second"));
  }
  {
    SCOPED_TRACE("typed quotes, ampersands and angle brackets");
    TdlgRTF dialog;
    dialog.Load(QStringLiteral("<P align=\"left\">"), &font);
    dialog.show();
    dialog.Editor()->setFocus();
    // Worked example: typed, this becomes Say &quot;hi&quot; &amp; &lt;B>. Quotes, the ampersand
    // and "<" are escaped, while ">" is written as it is.
    QTest::keyClicks(dialog.Editor(), QStringLiteral("Say \"hi\" & <B>"));
    // A typed "<" is text, never a tag.
    EXPECT_EQ(dialog.GetMarkup(), QStringLiteral("<P align=\"left\">Say &quot;hi&quot; &amp; &lt;B>"));
  }
  {
    SCOPED_TRACE("an empty editor");
    TdlgRTF dialog;
    dialog.Load(QStringLiteral("<P align=\"center\">gone"), &font);
    // NewText clears the text, and an empty document gives an empty string, not a bare paragraph
    // tag.
    dialog.NewText();
    EXPECT_EQ(dialog.GetMarkup(), QString());
  }
  TdlgRTF dialog;
  // Loading without a font is refused with an Exception, whose message MessageOf returns.
  EXPECT_EQ(MessageOf<Exception>([&] { dialog.Load(QStringLiteral("x"), nullptr); }),
            QStringLiteral("AFont not assigned"));
}

// The dialog as the editor of a text box: OK takes the markup and the font,
// Cancel leaves both as they were.
// The editor's keys as a person types them: Ctrl+B, Ctrl+I and Ctrl+U switch
// the style of the selection, and Undo can be pressed once something is typed.
TEST(RichEditWidget, StyleKeysSwitchTheSelectionAndTypingEnablesUndo) {
  const QFont font = EditorTestFont();
  TdlgRTF dialog;
  dialog.Load(QStringLiteral("<P align=\"left\">one two three"), &font);
  dialog.show();
  // The window is waited for and activated before the key clicks, so that the Ctrl shortcuts reach
  // the dialog and not some other window.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.activateWindow();
  dialog.Editor()->setFocus();
  struct {
    Qt::Key key;
    const char* tag;
  } cases[] = {{Qt::Key_B, "<B>"}, {Qt::Key_I, "<I>"}, {Qt::Key_U, "<U>"}};
  for (const auto& c : cases) {
    Select(dialog, QStringLiteral("two"));
    QTest::keyClick(dialog.Editor(), c.key, Qt::ControlModifier);
    const QString markup = dialog.GetMarkup();
    // The style starts at the selected word, and only the word has it.
    const QString word = markup.section(QStringLiteral("one "), 1).section(QStringLiteral(" three"), 0, 0);
    EXPECT_TRUE(word.contains(QLatin1String(c.tag)) && word.contains(QStringLiteral("two"))) << markup.toStdString();
    EXPECT_TRUE(markup.endsWith(QStringLiteral(" three"))) << markup.toStdString();
  }
  // Pressed again, the key takes the style off.
  Select(dialog, QStringLiteral("two"));
  // "two" is still bold from the first case, so this fourth press removes the bold.
  QTest::keyClick(dialog.Editor(), Qt::Key_B, Qt::ControlModifier);
  EXPECT_FALSE(dialog.GetMarkup().contains(QStringLiteral("<B>")));

  // A fresh dialog is used so its undo stack holds only what is typed here. Undo is disabled right
  // after Load, so loading is not an undoable step.
  TdlgRTF fresh;
  fresh.Load(QStringLiteral("Hello"), &font);
  fresh.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
  auto* undo = fresh.findChild<QAction*>(QStringLiteral("UndoButton"));
  ASSERT_NE(undo, nullptr);
  EXPECT_FALSE(undo->isEnabled());
  fresh.Editor()->setFocus();
  QTest::keyClicks(fresh.Editor(), QStringLiteral("x"));
  EXPECT_TRUE(undo->isEnabled());
  undo->trigger();
  EXPECT_EQ(fresh.Editor()->toPlainText(), QStringLiteral("Hello"));
}

TEST(RichEditWidget, EditMarkupTakesOkAndCancel) {
  const QString original = QStringLiteral("<P align=\"center\">Happy birthday");
  struct TCase {
    const char* What;
    // Work makes the case's changes in the open dialog and returns the result code that closes it.
    std::function<int(TdlgRTF&)> Work;
    QString Markup;
    QString Family;
  } cases[] = {
      {"cancel after an edit",
       [](TdlgRTF& d) {
         Select(d, QStringLiteral("birthday"));
         Trigger(d, "ItalicButton");
         // The italic edit is made and then rejected, so both the markup and the font must come
         // back unchanged.
         return int(QDialog::Rejected);
       },
       original, QStringLiteral("DejaVu Sans")},
      {"only the font name changed",
       [](TdlgRTF& d) {
         d.findChild<QFontComboBox*>(QStringLiteral("FontName"))->setCurrentFont(QFont(QStringLiteral("DejaVu Serif")));
         return int(QDialog::Accepted);
       },
       original, QStringLiteral("DejaVu Serif")},
      {"an edit confirmed",
       [](TdlgRTF& d) {
         Select(d, QStringLiteral("birthday"));
         Trigger(d, "ItalicButton");
         // The size chosen here has to reach the font passed to EditMarkup; the markup itself
         // records no size.
         d.findChild<QSpinBox*>(QStringLiteral("sedtFontSize"))->setValue(20);
         return int(QDialog::Accepted);
       },
       QStringLiteral("<P align=\"center\">Happy <I>birthday</I>"), QStringLiteral("DejaVu Sans")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TDialogScript script;
    // The callback runs once EditMarkup opens the dialog, and its return value becomes the
    // dialog's result. Before any file is opened the title is "Untitled - " followed by the
    // application's display name.
    script.Drive([&](QDialog& d) {
      auto* dialog = qobject_cast<TdlgRTF*>(&d);
      EXPECT_NE(dialog, nullptr);
      EXPECT_EQ(d.windowTitle(), QStringLiteral("Untitled - %1").arg(QGuiApplication::applicationDisplayName()));
      return dialog ? c.Work(*dialog) : int(QDialog::Rejected);
    });
    QString markup = original;
    QFont font = EditorTestFont();
    const bool ok = EditMarkup(markup, font);
    // Only the cancel case may return false; the other two confirm.
    EXPECT_EQ(ok, std::string(c.What) != "cancel after an edit");
    EXPECT_EQ(markup, c.Markup);
    EXPECT_EQ(font.family(), c.Family);
    if (std::string(c.What) == "an edit confirmed") {
      EXPECT_EQ(font.pointSize(), 20);
    }
  }
}

// Saving with Ctrl+S and opening with Ctrl+O, with the questions asked.
TEST(RichEditWidget, SavingAndOpeningFiles) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("card.rtf"));
  const QFont font = EditorTestFont();
  TdlgRTF dialog;
  dialog.Load(QStringLiteral("<P align=\"center\"><B>Dear</B> friend"), &font);
  dialog.Editor()->document()->setModified(true);
  {
    TDialogScript script;
    // The first answer supplies the file name that the save asks for.
    script.AnswerInput(true, file);
    ASSERT_TRUE(dialog.SaveFile());
    // After the save, the first word of the window title is the saved file's name.
    EXPECT_EQ(dialog.windowTitle().section(QLatin1Char(' '), 0, 0), QStringLiteral("card.rtf"));
  }
  {
    // A second editor saving to the same name is asked first; No keeps it.
    TdlgRTF other;
    other.Load(QStringLiteral("<P align=\"left\">other"), &font);
    TDialogScript script;
    // Answers are used in order: first the file name, then No to the overwrite question, so
    // SaveFile returns false and the file keeps the first dialog's text.
    script.AnswerInput(true, file).Answer(mrNo);
    EXPECT_FALSE(other.SaveFile());
    EXPECT_EQ(script.Texts().last(), QStringLiteral("OK to overwrite %1").arg(file));
  }
  TdlgRTF reader;
  reader.Load(QStringLiteral("<P align=\"left\">unsaved"), &font);
  // Marking the document as modified makes the open ask whether to save the unsaved text first.
  reader.Editor()->document()->setModified(true);
  {
    TDialogScript script;
    // Cancel at the "Save changes" question stops the open and leaves the text as it was.
    script.Answer(mrCancel);
    EXPECT_FALSE(reader.OpenFile(file));
    EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("Save changes to Untitled?")});
    EXPECT_EQ(reader.GetMarkup(), QStringLiteral("<P align=\"left\">unsaved"));
  }
  {
    TDialogScript script;
    // No throws away the unsaved text. The saved file then reads back to the markup that was
    // written and to the family of the font that was saved.
    script.Answer(mrNo);
    ASSERT_TRUE(reader.OpenFile(file));
    EXPECT_EQ(reader.GetMarkup(), QStringLiteral("<P align=\"center\"><B>Dear</B> friend"));
    EXPECT_EQ(reader.EditorFont().family(), font.family());
  }
}

// RTF as word processors write it: tables, escapes, pictures and ignorable
// destinations around the text.
TEST(RichTextRtf, ReadsTheRtfOfWordProcessors) {
  const QByteArray rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat{\\fonttbl{\\f0\\fswiss\\fcharset0 Calibri;}"
      "{\\f1\\froman Times New Roman;}}\r\n"
      "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
      "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
      "\\pard\\sa200\\sl276\\slmult1\\qc\\f0\\fs28\\lang9 Caf\\'e9 \\b cr\\u232?me\\b0  "
      "{\\pict\\pngblip 89504e470d0a}br\\'fbl\\'e9e\\par\r\n"
      "\\pard\\sa200 \\i Second\\i0  \\ul line\\ulnone\\line next\\tab end\\par\r\n"
      "}";
  QTextDocument document;
  RichText::RtfToDocument(rtf, document);
  // Two \par marks give two blocks; nothing after the last one adds a block.
  EXPECT_EQ(document.blockCount(), 2);
  EXPECT_EQ(document.begin().text(), QStringLiteral("Café crème brûlée"));
  EXPECT_EQ(document.defaultFont().family(), QStringLiteral("Calibri"));
  EXPECT_EQ(document.defaultFont().pointSizeF(), 14.0);
  EXPECT_EQ(RichText::DocumentToMarkup(document),
            QStringLiteral("<P align=\"center\">Café <B>crème</B> brûlée<BR><P align=\"left\"><I>Second</I> "
                           "<U>line</U><BR>next\tend"));
}

// Whatever bytes arrive, the reader ends in a text or a clear error.
TEST(RichTextRtf, BadRtfEndsInATextOrAClearError) {
  struct TCase {
    QByteArray Rtf;
    // An empty Error means reading must succeed, and MessageOf then returns "<no exception>".
    QString Error;  // empty: read
  } cases[] = {
      {"plain words", QStringLiteral("Not a valid RTF text")},
      {"", QStringLiteral("Not a valid RTF text")},
      {"{\\rtf1 unclosed {\\b group", QString()},
      {"{\\rtf1 }}} extra braces}", QString()},
      {"{\\rtf1 \\u99999999999999999999? \\uc-5 \\'zz \\'4", QString()},
      {"{\\rtf1 \\" + QByteArray(100000, 'a') + " x}", QString()},
      {"{\\rtf1 " + QByteArray(RichText::MaxRtfDepth + 5, '{') + "deep}", QStringLiteral("RTF text nested too deeply")},
  };
  for (const TCase& c : cases) {
    QTextDocument document;
    const QString error = MessageOf<Exception>([&] { RichText::RtfToDocument(c.Rtf, document); });
    // The trace keeps only the first 40 bytes, because one input is over 100000 bytes long.
    EXPECT_EQ(error, c.Error.isEmpty() ? QStringLiteral("<no exception>") : c.Error) << c.Rtf.left(40).toStdString();
  }
}

// The form embedded in a wizard page: no OK and Cancel, and the page hears
// of every change; a file dropped on it is loaded.
TEST(RichEditWidget, TheEmbeddedFormReportsChangesAndTakesDroppedFiles) {
  QWidget page;
  page.resize(500, 300);
  // Once Embed has made the page its parent widget, the page owns the form and deletes it, so the
  // raw new has no matching delete.
  auto* editor = new TdlgRTF;
  editor->Embed(&page);
  page.show();
  EXPECT_EQ(editor->parentWidget(), &page);
  // When embedded, the OK and Cancel panel is hidden.
  EXPECT_FALSE(editor->findChild<QWidget*>(QStringLiteral("pnlOkCancel"))->isVisible());
  // Escape is the page's: the form stays.
  QTest::keyClick(editor->Editor(), Qt::Key_Escape);
  EXPECT_TRUE(editor->isVisible());
  int changes = 0;
  editor->SetChangeHandler([&] { ++changes; });
  const QFont font = EditorTestFont();
  editor->Load(QStringLiteral("<P align=\"left\">Dear Anna"), &font);
  // Changes counted during Load are taken as the baseline, so only the four edits below are
  // measured.
  const int afterLoad = changes;
  Select(*editor, QStringLiteral("Dear"));
  Trigger(*editor, "UnderlineButton");
  Trigger(*editor, "RightAlign");
  editor->findChild<QSpinBox*>(QStringLiteral("sedtFontSize"))->setValue(18);
  EXPECT_GE(changes - afterLoad, 4);  // selection, style, alignment, size
  // The selection as the wizard keeps it while it copies the text.
  EXPECT_EQ(editor->SelStart(), 0);
  EXPECT_EQ(editor->SelLength(), 4);
  editor->SetSelection(5, 4);
  EXPECT_EQ(editor->Editor()->textCursor().selectedText(), QStringLiteral("Anna"));
  // Worked example: "Dear Anna" has 9 characters, so a selection from 7 that asks for 50 is
  // clipped to the last 2, giving "na".
  editor->SetSelection(7, 50);  // clipped to the text
  EXPECT_EQ(editor->Editor()->textCursor().selectedText(), QStringLiteral("na"));
  EXPECT_EQ(editor->SelLength(), 2);
  // The markup shows the right alignment and the underline but not the size of 18.
  EXPECT_EQ(editor->GetMarkup(), QStringLiteral("<P align=\"right\"><U>Dear</U> Anna"));

  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("note.txt"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("Dropped \"text\"\nsecond line");
  f.close();
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(file)});
  QWidget* target = editor->Editor()->viewport();
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &enter);
  // Accepting the drag-enter for a local file URL is what lets the drop that follows be delivered.
  EXPECT_TRUE(enter.isAccepted());
  TDialogScript script;
  // The underline and alignment changes above leave the text modified, so the drop first asks to
  // save, and No discards those changes.
  script.Answer(mrNo);  // the changes above are not saved
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
  EXPECT_EQ(script.Texts(), QStringList{QStringLiteral("Save changes to Untitled?")});
  // The plain text file is read as text: the quotes are escaped, the newline becomes <BR>, and the
  // paragraph is left-aligned.
  EXPECT_EQ(editor->GetMarkup(), QStringLiteral("<P align=\"left\">Dropped &quot;text&quot;<BR>second line"));
  EXPECT_EQ(editor->FileName(), file);
}
