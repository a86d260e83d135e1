#include "Printing/text/RichTextU.h"

#include "Printing/text/krHTMLabel.h"
#include "platform/Exceptions.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <vector>

namespace RichText {

namespace {

// --- Paragraphs ---------------------------------------------------------------

// A stretch of text in one style. Raw text is markup the editor does not
// map, written back as it was read.
struct TRun {
  QString Text;
  bool Bold = false, Italic = false, Underline = false, Raw = false;
};

struct TParagraph {
  Qt::Alignment Alignment = Qt::AlignLeft;
  QString Tag;  // the paragraph tag it was read with, if any
  std::vector<TRun> Runs;

  // The text of the last run when it has this style, else of a new run.
  QString& TextIn(bool Bold, bool Italic, bool Underline, bool Raw) {
    if (Runs.empty() || Runs.back().Bold != Bold || Runs.back().Italic != Italic ||
        Runs.back().Underline != Underline || Runs.back().Raw != Raw)
      Runs.push_back(TRun{QString(), Bold, Italic, Underline, Raw});
    return Runs.back().Text;
  }
};

using TParagraphs = std::vector<TParagraph>;

// The paragraphs become the document's whole text in one edit without undo
// steps. A cursor edit outside an edit block positions the cursor in the
// laid-out paragraph and so lays the whole paragraph out again: text read
// run by run that way takes time growing with the square of its runs.
void Fill(QTextDocument& Document, const TParagraphs& Paragraphs) {
  const bool undo = Document.isUndoRedoEnabled();
  Document.setUndoRedoEnabled(false);
  Document.clear();
  QTextCursor cursor(&Document);
  cursor.beginEditBlock();
  bool first = true;
  for (const TParagraph& p : Paragraphs) {
    QTextBlockFormat b;
    b.setAlignment(p.Alignment);
    if (!p.Tag.isEmpty()) b.setProperty(ParagraphTagProperty, p.Tag);
    if (first)
      cursor.setBlockFormat(b);
    else
      cursor.insertBlock(b);
    first = false;
    for (const TRun& r : p.Runs) {
      QTextCharFormat f;
      f.setFontWeight(r.Bold ? QFont::Bold : QFont::Normal);
      f.setFontItalic(r.Italic);
      f.setFontUnderline(r.Underline);
      if (r.Raw) f.setProperty(RawMarkupProperty, true);
      cursor.insertText(r.Text, f);
    }
  }
  cursor.endEditBlock();
  Document.setUndoRedoEnabled(undo);
}

// --- Markup in -------------------------------------------------------------

struct TEntity {
  const char* Name;
  const char16_t* Text;
};

// The named entities the editor maps, in the order they are tried when
// written ("®‰" before "®").
const TEntity kEntities[] = {
    {"amp", u"&"},         {"quot", u"\""},  {"lt", u"<"},    {"gt", u">"},
    {"nbsp", u"\u00A0"},   {"sect", u"\u00A7"}, {"permil", u"\u00AE\u2030"},
    {"reg", u"\u00AE"},    {"copy", u"\u00A9"}, {"para", u"\u00B6"},
    {"trade", u"\u2122"},  {"euro", u"\u20AC"},
};

// The longest entity name read as one.
constexpr qsizetype kMaxEntityName = 7;

bool IsEntityNameChar(QChar C) {
  const char16_t u = C.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '#';
}

TMarkupAlignment ToMarkup(Qt::Alignment A) {
  if (A & Qt::AlignHCenter) return maCenter;
  if (A & Qt::AlignRight) return maRight;
  return maLeft;
}

Qt::Alignment FromMarkup(TMarkupAlignment A) {
  return A == maCenter ? Qt::AlignHCenter : A == maRight ? Qt::AlignRight : Qt::AlignLeft;
}

// The alignment in effect after a paragraph tag ("<P ...>" with its angle
// brackets), from the one in effect before it.
Qt::Alignment AlignmentAfter(const QString& Tag, Qt::Alignment Before) {
  return FromMarkup(Markup::ParagraphAlignment(QStringView(Tag).mid(1, Tag.size() - 2), ToMarkup(Before)));
}

// "<P>" alone: a paragraph tag that changes nothing.
bool IsBareParagraphTag(const QString& Tag) {
  return QStringView(Tag).mid(1, Tag.size() - 2).trimmed().compare(QLatin1String("P"), Qt::CaseInsensitive) == 0;
}

QString CanonicalTag(Qt::Alignment Alignment) {
  if (Alignment & Qt::AlignHCenter) return QStringLiteral("<P align=\"center\">");
  if (Alignment & Qt::AlignRight) return QStringLiteral("<P align=\"right\">");
  return QStringLiteral("<P align=\"left\">");
}

Qt::Alignment Horizontal(Qt::Alignment A) { return FromMarkup(ToMarkup(A)); }

// Markup read as the renderer lays it out: "<BR>" and "</P>" end a line and
// so a paragraph of the editor; a paragraph tag sets the alignment of the
// lines from there on without starting one, and so the alignment of the
// paragraph it stands in.
class TMarkupReader {
public:
  void Read(const QString& M) {
    qsizetype i = 0;
    const qsizetype n = M.size();
    while (i < n) {
      const QChar c = M.at(i);
      if (c == QLatin1Char('<')) {
        const qsizetype end = M.indexOf(QLatin1Char('>'), i + 1);
        if (end < 0) {
          // A tag never closed is text: written back escaped, so that markup
          // written after it cannot close it.
          Insert(M.mid(i), false);
          break;
        }
        Tag(M.mid(i, end - i + 1));
        i = end + 1;
      } else if (c == QLatin1Char('&')) {
        i = Entity(M, i);
      } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
        // Line ends of the stored lines: kept as they were.
        qsizetype j = i;
        while (j < n && (M.at(j) == QLatin1Char('\r') || M.at(j) == QLatin1Char('\n'))) ++j;
        Insert(M.mid(i, j - i), true);
        i = j;
      } else {
        qsizetype j = i;
        while (j < n && M.at(j) != QLatin1Char('<') && M.at(j) != QLatin1Char('&') && M.at(j) != QLatin1Char('\r') &&
               M.at(j) != QLatin1Char('\n'))
          ++j;
        Insert(M.mid(i, j - i), false);
        i = j;
      }
    }
  }

  TParagraphs FParagraphs = TParagraphs(1);
  QStringList FRawLineEnds;

private:
  TParagraph& P() { return FParagraphs.back(); }

  void Insert(const QString& Text, bool Raw) {
    // Line ends inside a run (an unclosed tag running over lines) are kept
    // as raw line ends, like those between runs.
    qsizetype start = 0;
    for (qsizetype i = 0; i < Text.size(); ++i) {
      if (Text.at(i) != QLatin1Char('\r') && Text.at(i) != QLatin1Char('\n')) continue;
      qsizetype j = i;
      while (j < Text.size() && (Text.at(j) == QLatin1Char('\r') || Text.at(j) == QLatin1Char('\n'))) ++j;
      InsertRun(Text.mid(start, i - start), Raw);
      FRawLineEnds.append(Text.mid(i, j - i));
      InsertRun(QString(QChar::LineSeparator), true);
      start = j;
      i = j - 1;
    }
    InsertRun(Text.mid(start), Raw);
  }

  void InsertRun(const QString& Text, bool Raw) {
    if (!Text.isEmpty()) P().TextIn(FBold, FItalic, FUnderline, Raw) += Text;
  }

  void NewParagraph() {
    TParagraph next;
    next.Alignment = P().Alignment;
    FParagraphs.push_back(std::move(next));
  }

  void Tag(const QString& T) {
    const QStringView inner = QStringView(T).mid(1, T.size() - 2);
    bool closing = false;
    const QString name = Markup::TagName(inner, closing);
    auto is = [&name](const char* N) { return name == QLatin1String(N); };
    if (is("BR") && !closing) {
      NewParagraph();
    } else if (is("P") && closing) {
      NewParagraph();
    } else if (is("P")) {
      P().Alignment = AlignmentAfter(T, P().Alignment);
      // The tag is kept only where it opens the paragraph.
      if (P().Runs.empty()) P().Tag = T;
    } else if (is("B")) {
      FBold = !closing;
    } else if (is("I")) {
      FItalic = !closing;
    } else if (is("U")) {
      FUnderline = !closing;
    } else {
      Insert(T, true);
    }
  }

  // An entity is "&", a name of letters, digits or "#" and ";"; any other
  // "&" is a lone one, written back as it was.
  qsizetype Entity(const QString& M, qsizetype I) {
    qsizetype j = I + 1;
    while (j < M.size() && j - I <= kMaxEntityName && IsEntityNameChar(M.at(j))) ++j;
    if (j > I + 1 && j < M.size() && M.at(j) == QLatin1Char(';')) {
      const QString name = M.mid(I + 1, j - I - 1).toLower();
      for (const TEntity& e : kEntities)
        if (name == QLatin1String(e.Name)) {
          Insert(QString::fromUtf16(e.Text), false);
          return j + 1;
        }
      // An entity the editor does not know stays as it was written.
      Insert(M.mid(I, j - I + 1), true);
      return j + 1;
    }
    Insert(QStringLiteral("&"), true);
    return I + 1;
  }

  bool FBold = false, FItalic = false, FUnderline = false;
};

// --- Markup out ------------------------------------------------------------

// The line ends the markup was read with, in order (a document property).
const char* const kLineEndsProperty = "tavoraLineEnds";

struct TChar {
  QChar C;
  bool Bold = false, Italic = false, Underline = false, Raw = false;
};

struct TBlock {
  Qt::Alignment Alignment = Qt::AlignLeft;
  QString Tag;
  std::vector<TChar> Chars;
};

std::vector<TBlock> Blocks(const QTextDocument& D) {
  std::vector<TBlock> out;
  for (QTextBlock b = D.begin(); b.isValid(); b = b.next()) {
    TBlock block;
    block.Alignment = Horizontal(b.blockFormat().alignment());
    block.Tag = b.blockFormat().property(ParagraphTagProperty).toString();
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (!f.isValid()) continue;
      const QTextCharFormat cf = f.charFormat();
      TChar ch;
      ch.Bold = cf.fontWeight() >= QFont::DemiBold;
      ch.Italic = cf.fontItalic();
      ch.Underline = cf.fontUnderline();
      ch.Raw = cf.property(RawMarkupProperty).toBool();
      for (const QChar c : f.text()) {
        ch.C = c;
        block.Chars.push_back(ch);
      }
    }
    out.push_back(std::move(block));
  }
  return out;
}

bool IsBlank(QChar C) { return C.isSpace() || C == QChar::LineSeparator || C == QChar::ParagraphSeparator; }

}  // namespace

void LoadMarkup(QTextDocument& Document, const QString& Markup, const QFont& Font) {
  TMarkupReader reader;
  reader.Read(Markup);
  Fill(Document, reader.FParagraphs);
  Document.setDefaultFont(Font);
  // The raw line ends, in order, as a document property.
  Document.setProperty(kLineEndsProperty, reader.FRawLineEnds);
  Document.setModified(false);
}

std::unique_ptr<QTextDocument> MarkupToDocument(const QString& Markup, const QFont& Font) {
  auto document = std::make_unique<QTextDocument>();
  LoadMarkup(*document, Markup, Font);
  return document;
}

QString DocumentToMarkup(const QTextDocument& Document) {
  std::vector<TBlock> blocks = Blocks(Document);
  // Trailing white space and empty paragraphs are left out.
  while (!blocks.empty()) {
    auto& chars = blocks.back().Chars;
    while (!chars.empty() && !chars.back().Raw && IsBlank(chars.back().C)) chars.pop_back();
    if (!chars.empty()) break;
    blocks.pop_back();
  }
  if (blocks.empty()) return QString();

  const QStringList lineEnds = Document.property(kLineEndsProperty).toStringList();
  int lineEnd = 0;
  QString out;
  bool bold = false, italic = false, underline = false;
  auto styles = [&](bool b, bool i, bool u) {
    if (bold && !b) out += QLatin1String("</B>");
    if (italic && !i) out += QLatin1String("</I>");
    if (underline && !u) out += QLatin1String("</U>");
    if (!bold && b) out += QLatin1String("<B>");
    if (!italic && i) out += QLatin1String("<I>");
    if (!underline && u) out += QLatin1String("<U>");
    bold = b, italic = i, underline = u;
  };
  QString previousTag;
  // The renderer starts on the left, and a paragraph keeps the alignment of
  // the one before it until a tag changes it.
  Qt::Alignment previousAlignment = Qt::AlignLeft;
  for (size_t k = 0; k < blocks.size(); ++k) {
    const TBlock& block = blocks[k];
    // The tag the paragraph was read with, while it still gives the
    // paragraph's alignment; a "<P>" that changes nothing only where it
    // opens the text.
    const bool ownTag = !block.Tag.isEmpty() && AlignmentAfter(block.Tag, previousAlignment) == block.Alignment &&
                        (k == 0 || !IsBareParagraphTag(block.Tag));
    if (k > 0) out += QLatin1String("<BR>");
    // A tag where the alignment changes, or where the paragraph was read
    // with a tag of its own other than the last one written.
    if (k == 0 || block.Alignment != previousAlignment || (ownTag && block.Tag != previousTag)) {
      previousTag = ownTag ? block.Tag : CanonicalTag(block.Alignment);
      out += previousTag;
    }
    previousAlignment = block.Alignment;
    const auto& chars = block.Chars;
    for (size_t j = 0; j < chars.size(); ++j) {
      const TChar& ch = chars[j];
      styles(ch.Bold, ch.Italic, ch.Underline);
      const QChar c = ch.C;
      if (c == QChar::LineSeparator) {
        if (ch.Raw && lineEnd < lineEnds.size())
          out += lineEnds[lineEnd++];
        else
          out += ch.Raw ? QStringLiteral("\r\n") : QStringLiteral("<BR>");
        continue;
      }
      if (ch.Raw) {
        out += c;
        continue;
      }
      if (c == QChar(0x00AE) && j + 1 < chars.size() && chars[j + 1].C == QChar(0x2030)) {
        out += QLatin1String("&permil;");
        ++j;
        continue;
      }
      // The entity of a single character (">" needs none outside a tag).
      const TEntity* entity = nullptr;
      for (const TEntity& e : kEntities)
        if (e.Text[0] == c.unicode() && e.Text[1] == 0 && c != QLatin1Char('>')) entity = &e;
      if (entity)
        out += QLatin1Char('&') + QLatin1String(entity->Name) + QLatin1Char(';');
      else
        out += c;
    }
  }
  styles(false, false, false);
  return out;
}

// --- RTF out -----------------------------------------------------------------

QByteArray DocumentToRtf(const QTextDocument& Document) {
  const QFont font = Document.defaultFont();
  auto escapeText = [](const QString& Text) {
    QByteArray out;
    for (const QChar c : Text) {
      const char16_t u = c.unicode();
      if (u == '\\' || u == '{' || u == '}') {
        out += '\\';
        out += char(u);
      } else if (u == '\t') {
        out += "\\tab ";
      } else if (u == QChar::LineSeparator) {
        out += "\\line ";
      } else if (u < 0x80) {
        out += char(u);
      } else {
        out += "\\u" + QByteArray::number(static_cast<int>(static_cast<qint16>(u))) + '?';
      }
    }
    return out;
  };
  const int halfPoints = font.pointSizeF() > 0 ? qRound(font.pointSizeF() * 2) : 20;
  QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 " +
                   escapeText(font.family()) + ";}}\r\n\\viewkind4\\uc1";
  bool bold = false, italic = false, underline = false;
  bool first = true;
  Qt::Alignment previous = Qt::AlignLeft;
  for (QTextBlock b = Document.begin(); b.isValid(); b = b.next()) {
    const Qt::Alignment a = Horizontal(b.blockFormat().alignment());
    if (!first) rtf += "\r\n\\par ";
    const bool plain = b.blockFormat().property(ParagraphTagProperty).toString() == QLatin1String("<P>");
    if (first || a != previous || (plain && a == Qt::AlignLeft)) {
      rtf += "\\pard";
      if (plain && a == Qt::AlignLeft) {
        // "\plain" sets the character styles back: those in effect are
        // written again before the next text.
        rtf += "\\plain";
        bold = italic = underline = false;
        if (!first) rtf += "\\f0";
      }
      if (a == Qt::AlignHCenter) rtf += "\\qc";
      if (a == Qt::AlignRight) rtf += "\\qr";
      if (first) rtf += "\\f0\\fs" + QByteArray::number(halfPoints);
      rtf += ' ';
    }
    previous = a;
    first = false;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (!f.isValid()) continue;
      const QTextCharFormat cf = f.charFormat();
      const bool fb = cf.fontWeight() >= QFont::DemiBold, fi = cf.fontItalic(), fu = cf.fontUnderline();
      if (bold != fb) rtf += fb ? "\\b " : "\\b0 ";
      if (italic != fi) rtf += fi ? "\\i " : "\\i0 ";
      if (underline != fu) rtf += fu ? "\\ul " : "\\ulnone ";
      bold = fb, italic = fi, underline = fu;
      rtf += escapeText(f.text());
    }
  }
  rtf += "\r\n\\par }";
  return rtf;
}

// --- RTF in ------------------------------------------------------------------

namespace {

// Windows-1252 at 0x80 to 0x9F; the rest of the upper half is Latin-1.
const char16_t kCp1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                              0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

QChar FromCp1252(unsigned char B) {
  if (B >= 0x80 && B < 0xA0) return QChar(kCp1252[B - 0x80]);
  return QChar(static_cast<char16_t>(B));
}

int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

class TRtfReader {
public:
  explicit TRtfReader(const QByteArray& Rtf) : FRtf(Rtf) {}

  void Read() {
    FStack.push_back(TState{});
    const qsizetype n = FRtf.size();
    while (FPos < n) {
      const char c = FRtf.at(FPos);
      if (c == '{') {
        ++FPos;
        if (static_cast<int>(FStack.size()) > MaxRtfDepth) throw Exception(QStringLiteral("RTF text nested too deeply"));
        FStack.push_back(FStack.back());
      } else if (c == '}') {
        ++FPos;
        if (FStack.size() <= 1) break;  // one brace too many: the text ends
        // The end of a font's entry (or of the table) ends a name not closed
        // by ";"; a group inside the entry ("{\*\falt ...}") does not.
        if (S().Destination == dFontTable) AddFont();
        FStack.pop_back();
        if (FStack.size() == 1) break;  // the end of the text
      } else if (c == '\\') {
        ++FPos;
        Control();
      } else if (c == '\r' || c == '\n') {
        ++FPos;
      } else {
        ++FPos;
        Text(FromCp1252(static_cast<unsigned char>(c)));
      }
    }
    // The paragraph end at the very end leaves an empty paragraph behind.
    if (FLastWasPar && FParagraphs.size() > 1 && FParagraphs.back().Runs.empty()) FParagraphs.pop_back();
  }

  TParagraphs FParagraphs = TParagraphs(1);
  // The font of the first text, when the RTF gives one.
  QString FFontFamily;
  int FHalfPoints = 0;

private:
  enum TDestination { dText, dSkip, dFontTable };

  struct TState {
    bool Bold = false, Italic = false, Underline = false;
    int UcSkip = 1;
    int Font = -1;  // the default font
    int HalfPoints = 0;
    TDestination Destination = dText;
  };

  TState& S() { return FStack.back(); }

  void Text(QChar C) {
    if (FSkipChars > 0) {
      --FSkipChars;
      return;
    }
    TState& s = S();
    if (s.Destination == dSkip) return;
    if (s.Destination == dFontTable) {
      // "\f1\fnil Arial;": a ";" ends the name of the font numbered before.
      if (C == QLatin1Char(';'))
        AddFont();
      else if (FFontName.size() < 256)
        FFontName += C;
      return;
    }
    if (!FFontTaken) {
      FFontTaken = true;
      const int font = s.Font < 0 ? FDefaultFont : s.Font;
      for (const auto& [number, name] : FFonts)
        if (number == font) FFontFamily = name;
      FHalfPoints = s.HalfPoints;
    }
    FParagraphs.back().TextIn(s.Bold, s.Italic, s.Underline, false) += C;
    FLastWasPar = false;
  }

  // The name read so far belongs to the font numbered in this state.
  void AddFont() {
    const QString name = FFontName.trimmed();
    FFontName.clear();
    if (!name.isEmpty() && FFonts.size() < 1000) FFonts.append({S().Font, name});
  }

  void SetAlignment(Qt::Alignment A) { FParagraphs.back().Alignment = A; }

  void Control() {
    const qsizetype n = FRtf.size();
    if (FPos >= n) return;
    const char c = FRtf.at(FPos);
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
      ++FPos;
      switch (c) {
        case '\\':
        case '{':
        case '}': Text(QLatin1Char(c)); break;
        case '~': Text(QChar(0x00A0)); break;
        case '_': Text(QLatin1Char('-')); break;
        case '\'': {
          if (FPos + 1 < n) {
            const int hi = HexValue(FRtf.at(FPos)), lo = HexValue(FRtf.at(FPos + 1));
            if (hi >= 0 && lo >= 0) {
              FPos += 2;
              Text(FromCp1252(static_cast<unsigned char>(hi * 16 + lo)));
            }
          }
          break;
        }
        case '*': S().Destination = dSkip; break;
        case '\r':
        case '\n': Word("par", false, 0); break;
        default: break;
      }
      return;
    }
    const qsizetype wordStart = FPos;
    while (FPos < n && ((FRtf.at(FPos) >= 'a' && FRtf.at(FPos) <= 'z') || (FRtf.at(FPos) >= 'A' && FRtf.at(FPos) <= 'Z')))
      ++FPos;
    // An overlong word is cut.
    const QByteArray word = FRtf.mid(wordStart, std::min<qsizetype>(FPos - wordStart, 32));
    bool hasNumber = false;
    bool negative = false;
    qint64 number = 0;
    if (FPos < n && FRtf.at(FPos) == '-') {
      negative = true;
      ++FPos;
    }
    int digits = 0;
    while (FPos < n && FRtf.at(FPos) >= '0' && FRtf.at(FPos) <= '9') {
      if (digits < 10) number = number * 10 + (FRtf.at(FPos) - '0');
      ++digits;
      ++FPos;
      hasNumber = true;
    }
    if (FPos < n && FRtf.at(FPos) == ' ') ++FPos;
    number = std::clamp<qint64>(negative ? -number : number, -2147483647, 2147483647);
    Word(word, hasNumber, static_cast<int>(number));
  }

  void Word(const QByteArray& W, bool HasNumber, int N) {
    DoWord(W, HasNumber, N);
    FLastWord = W;
  }

  void DoWord(const QByteArray& W, bool HasNumber, int N) {
    TState& s = S();
    const bool on = !HasNumber || N != 0;
    // Destinations that are not text.
    static const char* const skipped[] = {"colortbl", "stylesheet", "info",    "pict",    "object", "header",
                                          "footer",   "headerl",    "headerr", "footerl", "footerr", "fldinst",
                                          "listtable", "listoverridetable", "rsidtbl", "generator", "xmlnstbl",
                                          "themedata", "colorschememapping", "latentstyles", "datastore",
                                          "footnote", "annotation", "bkmkstart", "bkmkend", "pgdsctbl"};
    if (W == "fonttbl") {
      s.Destination = dFontTable;
      return;
    }
    for (const char* d : skipped)
      if (W == d) {
        s.Destination = dSkip;
        return;
      }
    if (W == "u" && HasNumber) {
      int code = N < 0 ? N + 65536 : N;
      if (code < 0 || code > 0xFFFF) code = 0xFFFD;
      Text(QChar(static_cast<char16_t>(code)));
      FSkipChars = s.UcSkip;
      return;
    }
    if (W == "uc" && HasNumber) {
      s.UcSkip = std::clamp(N, 0, 10);
      return;
    }
    if (W == "f" && HasNumber) {
      s.Font = std::max(N, 0);
      return;
    }
    if (W == "deff" && HasNumber) {
      FDefaultFont = std::max(N, 0);
      return;
    }
    if (s.Destination != dText) return;
    if (W == "par" || W == "sect") {
      TParagraph next;
      next.Alignment = FParagraphs.back().Alignment;
      FParagraphs.push_back(std::move(next));
      FLastWasPar = true;
    } else if (W == "line") {
      Text(QChar::LineSeparator);
    } else if (W == "tab") {
      Text(QLatin1Char('\t'));
    } else if (W == "emdash") {
      Text(QChar(0x2014));
    } else if (W == "endash") {
      Text(QChar(0x2013));
    } else if (W == "bullet") {
      Text(QChar(0x2022));
    } else if (W == "lquote") {
      Text(QChar(0x2018));
    } else if (W == "rquote") {
      Text(QChar(0x2019));
    } else if (W == "ldblquote") {
      Text(QChar(0x201C));
    } else if (W == "rdblquote") {
      Text(QChar(0x201D));
    } else if (W == "pard") {
      SetAlignment(Qt::AlignLeft);
      FParagraphs.back().Tag.clear();
    } else if (W == "qc") {
      SetAlignment(Qt::AlignHCenter);
    } else if (W == "qr") {
      SetAlignment(Qt::AlignRight);
    } else if (W == "ql" || W == "qj") {
      SetAlignment(Qt::AlignLeft);
    } else if (W == "plain") {
      s.Bold = s.Italic = s.Underline = false;
      s.Font = -1;
      // A plain paragraph: written back as "<P>".
      if (FLastWord == "pard") FParagraphs.back().Tag = QStringLiteral("<P>");
    } else if (W == "b") {
      s.Bold = on;
    } else if (W == "i") {
      s.Italic = on;
    } else if (W == "ulnone") {
      s.Underline = false;
    } else if (W.startsWith("ul") && W != "ulc") {
      s.Underline = on;
    } else if (W == "fs" && HasNumber) {
      s.HalfPoints = std::clamp(N, 0, 4000);
    }
  }

  const QByteArray& FRtf;
  qsizetype FPos = 0;
  std::vector<TState> FStack;
  int FSkipChars = 0;
  bool FLastWasPar = false;
  QString FFontName;
  QList<std::pair<int, QString>> FFonts;
  int FDefaultFont = 0;
  bool FFontTaken = false;
  QByteArray FLastWord;
};

}  // namespace

bool IsRtf(const QByteArray& Text) { return Text.trimmed().startsWith("{\\rtf"); }

void RtfToDocument(const QByteArray& Rtf, QTextDocument& Document) {
  if (Rtf.size() > MaxRtfSize) throw Exception(QStringLiteral("RTF text too large"));
  if (!IsRtf(Rtf)) throw Exception(QStringLiteral("Not a valid RTF text"));
  const qsizetype start = Rtf.indexOf('{');
  const QByteArray body = Rtf.mid(start);
  // Read whole before the document changes: a text refused half-way leaves
  // the document as it was.
  TRtfReader reader(body);
  reader.Read();
  Fill(Document, reader.FParagraphs);
  Document.setProperty(kLineEndsProperty, QVariant());
  if (!reader.FFontFamily.isEmpty() || reader.FHalfPoints > 0) {
    QFont f = Document.defaultFont();
    if (!reader.FFontFamily.isEmpty()) f.setFamily(reader.FFontFamily);
    if (reader.FHalfPoints > 0) f.setPointSizeF(reader.FHalfPoints / 2.0);
    Document.setDefaultFont(f);
  }
  Document.setModified(false);
}

}  // namespace RichText
