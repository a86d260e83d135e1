#pragma once

// Rich text for the text-box editor: the markup of text boxes read into a
// QTextDocument and written back, and the documents' RTF form (written in
// the dialect of the editor, read from that dialect and from the RTF files
// word processors write).
//
// What the editor maps: bold, italic and underline on any stretch of text,
// left, centred and right paragraphs, line breaks, and one font for the
// whole text. Markup the editor does not map (other tags, unknown entities)
// stays in the text as it was written and comes back unchanged.

#include <QByteArray>
#include <QFont>
#include <QString>

#include <memory>

class QTextDocument;

namespace RichText {

// A text property of the characters that stand for markup the editor does
// not map: they are written back as they are, never escaped.
constexpr int RawMarkupProperty = 0x100000 + 1;
// A block property holding the paragraph tag the block was read with
// ("<P>" or "<P align=\"left\">" ...), written again while the block keeps
// that tag's alignment.
constexpr int ParagraphTagProperty = 0x100000 + 2;

// The markup as a document in the font given: a block for every line the
// renderer starts with "<BR>" or "</P>"; a paragraph tag sets the alignment
// of the block it stands in.
std::unique_ptr<QTextDocument> MarkupToDocument(const QString& Markup, const QFont& Font);
void LoadMarkup(QTextDocument& Document, const QString& Markup, const QFont& Font);
// The document as markup: "<P align=...>" where a paragraph's alignment
// changes (and at the start), "<BR>" between paragraphs and for line
// breaks, "<B>", "<I>", "<U>" and their closing tags where the style
// changes (all closed at the end), and the entities "&amp;", "&quot;",
// "&lt;", "&nbsp;", "&sect;", "&permil;", "&reg;", "&copy;", "&para;",
// "&trade;" and "&euro;" for their characters. Trailing white space and
// empty paragraphs are left out; an empty document gives an empty text.
QString DocumentToMarkup(const QTextDocument& Document);

// The document as RTF: "{\rtf1\ansi..." with a font table of the
// document's font, paragraphs starting with "\pard" (plus "\qc" or "\qr"),
// "\b "/"\b0 ", "\i "/"\i0 ", "\ul"/"\ulnone", a paragraph end written as a
// line end followed by "\par ", the text ending with "\par }"; characters
// beyond ASCII as "\uN?".
QByteArray DocumentToRtf(const QTextDocument& Document);

// The most nested groups and the longest text an RTF text may have.
constexpr int MaxRtfDepth = 200;
constexpr qsizetype MaxRtfSize = 64 * 1024 * 1024;

// Reads RTF into the document (replacing its text): paragraphs, bold,
// italic, underline, alignment, line breaks and tabs, "\'hh" (Windows-1252)
// and "\uN" characters; the font of the first text (its "\f", else the
// "\deff" font) becomes the document's font. Font and colour tables,
// pictures, and destinations marked ignorable are skipped. Fails with "Not a
// valid RTF text" when the text does not start with "{\rtf", "RTF text
// nested too deeply" beyond MaxRtfDepth groups, "RTF text too large" beyond
// MaxRtfSize; a refused text leaves the document as it was. The time grows
// with the length of the text alone.
void RtfToDocument(const QByteArray& Rtf, QTextDocument& Document);
// Whether a text looks like RTF (starts with "{\rtf", leading white space
// allowed).
bool IsRtf(const QByteArray& Text);

}  // namespace RichText
