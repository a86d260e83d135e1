// Reads arbitrary bytes as RTF (into a document and on to markup), and as
// markup (into a document, back to markup and out as RTF). Every input must
// end in a result or the reader's error: no crash, no hang, no unbounded
// allocation. The markup written from a document must read back to the same
// markup, whether the document was read from markup or from RTF, and the RTF
// written from a document must read back to the document's markup.

#include "FuzzGui.h"
#include "Printing/text/DlgRichEditU.h"
#include "Printing/text/RichTextU.h"
#include "platform/Exceptions.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QGuiApplication* GApp = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  GApp = FuzzGui::Start("fuzz_rtf");
  return 0;
}

namespace {

// Markup written once reads back to itself.
void CheckStable(const QString& Written, const QFont& Font) {
  const auto again = RichText::MarkupToDocument(Written, Font);
  if (RichText::DocumentToMarkup(*again) != Written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size > 256 * 1024) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
  QFont font;
  font.setPointSize(12);
  // As RTF: with the header the reader wants, and as it comes.
  for (const QByteArray& rtf : {QByteArray("{\\rtf1 ") + bytes, bytes}) {
    try {
      QTextDocument document;
      RichText::RtfToDocument(rtf, document);
      const QString written = RichText::DocumentToMarkup(document);
      if (RtfToMarkup(rtf) != written) std::abort();
      CheckStable(written, font);
      // Saved from the editor and opened again.
      if (RtfToMarkup(RichText::DocumentToRtf(document)) != written) std::abort();
    } catch (const Exception&) {
    }
  }
  // As markup.
  const QString markup = QString::fromUtf8(bytes);
  const auto document = RichText::MarkupToDocument(markup, font);
  CheckStable(RichText::DocumentToMarkup(*document), font);
  (void)RichText::DocumentToRtf(*document);
  return 0;
}
