#include "Printing/text/DlgRichEditU.h"
#include "Printing/text/RichTextU.h"

#include "TestSupport.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

QFont TestFont() {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPointSize(12);
  return f;
}

// The markup as the editor writes it back after reading it.
QString Edited(const QString& Markup) {
  return RichText::DocumentToMarkup(*RichText::MarkupToDocument(Markup, TestFont()));
}

QByteArray Fixture(const char* Name) {
  QFile f(QStringLiteral(TAVORA_TEST_SOURCE_DIR "/Printing/text/data/") + QLatin1String(Name));
  if (!f.open(QIODevice::ReadOnly)) return QByteArray();
  return f.readAll();
}

QString WriteFile(const QTemporaryDir& Dir, const QString& Name, const QByteArray& Bytes) {
  const QString path = Dir.filePath(Name);
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(Bytes);
  return path;
}

}  // namespace

// Markup read and written again is what it was written the first time, and
// it lays out as the markup read: paragraph tags set the alignment without
// starting a line, "<BR>" and "</P>" end one, and a lone "&" or "<" stays a
// character without swallowing the markup after it.
TEST(RichTextMarkup, MarkupWrittenBackIsStableAndKeepsItsLines) {
  struct TCase {
    QString Markup;
    QString Written;
  } cases[] = {
      {QStringLiteral("&<B><"), QStringLiteral("<P align=\"left\">&<B>&lt;</B>")},
      {QStringLiteral("&<B>&lt;</B>"), QStringLiteral("<P align=\"left\">&<B>&lt;</B>")},
      {QStringLiteral("a & b;"), QStringLiteral("<P align=\"left\">a & b;")},
      {QStringLiteral("&&amp;"), QStringLiteral("<P align=\"left\">&&amp;")},
      {QStringLiteral("&amp<B>;</B>"), QStringLiteral("<P align=\"left\">&amp<B>;</B>")},
      {QStringLiteral("&\"x;"), QStringLiteral("<P align=\"left\">&&quot;x;")},
      {QStringLiteral("x &hellip; &#233; &toolongname; y"),
       QStringLiteral("<P align=\"left\">x &hellip; &#233; &toolongname; y")},
      {QStringLiteral("1 &LT; 2 &gt; 0"), QStringLiteral("<P align=\"left\">1 &lt; 2 > 0")},
      {QStringLiteral("Hello <P>World"), QStringLiteral("<P align=\"left\">Hello World")},
      {QStringLiteral("Hello <P align=\"right\">World<BR>next"),
       QStringLiteral("<P align=\"right\">Hello World<BR>next")},
      {QStringLiteral("<P align=\"center\">A<BR><P>B"), QStringLiteral("<P align=\"center\">A<BR>B")},
      {QStringLiteral("<P>A<BR><P>B"), QStringLiteral("<P>A<BR>B")},
      {QStringLiteral("<P align=\"center\">A</P><P align=\"left\">B</P>"),
       QStringLiteral("<P align=\"center\">A<BR><P align=\"left\">B")},
      {QStringLiteral("A<BR></P>B"), QStringLiteral("<P align=\"left\">A<BR><BR>B")},
      {QStringLiteral("a<br/>b<b >c</b >"), QStringLiteral("<P align=\"left\">a<BR>b<B>c</B>")},
      {QStringLiteral("<FONT face=\"Arial\"><P align=\"center\">x"),
       QStringLiteral("<P align=\"center\"><FONT face=\"Arial\">x")},
      {QStringLiteral("a\r\nb< B>"), QStringLiteral("<P align=\"left\">a\r\nb< B>")},
      {QStringLiteral("<B>a<BR><BR></B>"), QStringLiteral("<P align=\"left\"><B>a</B>")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Markup.toStdString());
    const QString written = Edited(c.Markup);
    EXPECT_EQ(written, c.Written);
    EXPECT_EQ(Edited(written), written);
  }
}

// The RTF the editor writes reads back to the same markup, paragraphs that
// reset the character styles ("\pard\plain") included.
TEST(RichTextMarkup, TheEditorsRtfReadsBackToTheSameMarkup) {
  const QString markups[] = {
      QStringLiteral("<P align=\"left\"><B>bold<BR><P>still bold</B> plain"),
      QStringLiteral("<P align=\"center\"><I><U>A<BR><P align=\"left\">B</U></I><BR><P>C"),
      QStringLiteral("<P>first<BR><P align=\"right\">second<BR><P>third"),
  };
  const QFont font = TestFont();
  for (const QString& markup : markups) {
    SCOPED_TRACE(markup.toStdString());
    EXPECT_EQ(RtfToMarkup(MarkupToRtf(markup, &font)), Edited(markup));
  }
}

// RTF as LibreOffice writes it: "\pard\plain" on every paragraph, the
// alignment only where it is not left, and a font table whose entries carry
// an alternative name in a "{\*\falt ...}" group after the font's name.
TEST(RichTextRtf, ReadsLibreOfficeRtfWithItsAlignmentAndFont) {
  const QByteArray rtf = Fixture("libreoffice.rtf");
  ASSERT_FALSE(rtf.isEmpty());
  const QString expected = QStringLiteral(
      "<P align=\"center\">Centred title<BR><P align=\"left\">Left one with <B>bold</B> word<BR>"
      "Left two, with no alignment word");
  QTextDocument document;
  document.setDefaultFont(TestFont());
  RichText::RtfToDocument(rtf, document);
  EXPECT_EQ(document.defaultFont().family(), QStringLiteral("Liberation Serif"));
  EXPECT_EQ(document.defaultFont().pointSizeF(), 12.0);
  ASSERT_EQ(document.blockCount(), 3);
  EXPECT_EQ(document.begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_EQ(document.lastBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
  EXPECT_EQ(RichText::DocumentToMarkup(document), expected);

  // Opened in the editor and confirmed.
  QTemporaryDir dir;
  const QString file = WriteFile(dir, QStringLiteral("writer.rtf"), rtf);
  TdlgRTF dialog;
  const QFont font = TestFont();
  dialog.Load(QString(), &font);
  ASSERT_TRUE(dialog.OpenFile(file));
  EXPECT_EQ(dialog.GetMarkup(), expected);
  EXPECT_EQ(dialog.EditorFont().family(), QStringLiteral("Liberation Serif"));
}

// A font's name stands before the groups inside its entry, or is the only
// text of the entry.
TEST(RichTextRtf, FontNamesAroundGroupsInTheFontTable) {
  struct TCase {
    QByteArray Table;
    QString Family;
  } cases[] = {
      {"{\\f0\\fswiss Calibri{\\*\\panose 020f0502020204030204};}", QStringLiteral("Calibri")},
      {"{\\f0\\fbidi\\froman{\\*\\panose 02020603050405020304}Times New Roman;}", QStringLiteral("Times New Roman")},
      {"{\\f0 Gentium{\\*\\falt Georgia}}", QStringLiteral("Gentium")},  // the entry ends the name
      {"\\f0\\fnil Courier;\\f1\\fnil Helvetica;", QStringLiteral("Courier")},
      {"{\\f1 Symbol;}{\\f0\\fnil}", QStringLiteral("DejaVu Sans")},  // no name: the font stays
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Table.toStdString());
    QTextDocument document;
    document.setDefaultFont(TestFont());
    RichText::RtfToDocument("{\\rtf1\\ansi{\\fonttbl" + c.Table + "}\\pard\\f0 text\\par }", document);
    EXPECT_EQ(document.defaultFont().family(), c.Family);
    EXPECT_EQ(document.toPlainText(), QStringLiteral("text"));
  }
}

// A paragraph of a few thousand style runs reads whole, in RTF and in
// markup, each run in its own style.
TEST(RichTextRtf, ManyStyleRunsInOneParagraph) {
  const int runs = 3000;
  QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fnil Arial;}}\\pard\\f0\\fs20 ";
  QString markup = QStringLiteral("<P align=\"left\">");
  for (int i = 0; i < runs; ++i) {
    const QByteArray word = "w" + QByteArray::number(i);
    rtf += (i % 2 ? "\\b0 " : "\\b ") + word + ' ';
    markup += (i % 2 ? QStringLiteral("</B>") : QStringLiteral("<B>")) + QString::fromLatin1(word) + QLatin1Char(' ');
  }
  rtf += "\r\n\\par }";
  markup.chop(1);  // trailing white space is left out
  EXPECT_EQ(RtfToMarkup(rtf), markup);
  EXPECT_EQ(Edited(markup), markup);
  const auto document = RichText::MarkupToDocument(markup, TestFont());
  EXPECT_EQ(document->blockCount(), 1);
  int bold = 0;
  for (auto it = document->begin().begin(); !it.atEnd(); ++it)
    if (it.fragment().charFormat().fontWeight() >= QFont::DemiBold) ++bold;
  EXPECT_EQ(bold, runs / 2);
}

// A refused RTF text changes nothing: not the document it was to be read
// into, not the editor's text, and not the text box confirmed afterwards.
TEST(RichEditWidget, ARefusedRtfFileKeepsTheText) {
  const QByteArray deep = "{\\rtf1 Some text first " + QByteArray(RichText::MaxRtfDepth + 5, '{') + "deep}";
  {
    QTextDocument document;
    RichText::LoadMarkup(document, QStringLiteral("<P align=\"center\">keep <B>me</B>"), TestFont());
    EXPECT_EQ(MessageOf<Exception>([&] { RichText::RtfToDocument(deep, document); }),
              QStringLiteral("RTF text nested too deeply"));
    EXPECT_EQ(RichText::DocumentToMarkup(document), QStringLiteral("<P align=\"center\">keep <B>me</B>"));
  }
  QTemporaryDir dir;
  const QString file = WriteFile(dir, QStringLiteral("deep.rtf"), deep);
  const QString original = QStringLiteral("<P align=\"center\">Happy <I>birthday</I>");
  TDialogScript script;
  QString seen;
  script.Drive([&](QDialog& d) {
    auto* dialog = qobject_cast<TdlgRTF*>(&d);
    if (!dialog) return int(QDialog::Rejected);
    EXPECT_FALSE(dialog->OpenFile(file));
    seen = script.Texts().value(script.Texts().size() - 1);
    EXPECT_EQ(dialog->GetMarkup(), original);
    EXPECT_EQ(dialog->FileName(), QString());
    return int(QDialog::Accepted);
  });
  QString markup = original;
  QFont font = TestFont();
  ASSERT_TRUE(EditMarkup(markup, font));
  EXPECT_EQ(seen, QStringLiteral("RTF text nested too deeply"));
  EXPECT_EQ(markup, original);
  EXPECT_EQ(font.family(), TestFont().family());
}

// A paragraph tag inside a line does not start one in the editor either.
TEST(RichEditWidget, AParagraphTagInsideALineKeepsTheLine) {
  TdlgRTF dialog;
  const QFont font = TestFont();
  dialog.Load(QStringLiteral("Hello <P>World"), &font);
  EXPECT_EQ(dialog.Editor()->document()->blockCount(), 1);
  EXPECT_EQ(dialog.Editor()->toPlainText(), QStringLiteral("Hello World"));
  EXPECT_EQ(dialog.GetMarkup(), QStringLiteral("<P align=\"left\">Hello World"));
}
