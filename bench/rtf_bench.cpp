// Reading rich text of many style runs in one paragraph: RTF into a
// document, RTF on to markup, markup into a document, and an RTF file opened
// in the text-box editor (where the document is laid out on screen).
//
// Each text alternates bold and plain words, so every word is a style run
// of its own. Printed per size: the time of each step and the time per run.
// Targets: the time per run stays flat from a thousand runs to the 3.6 MB
// text, and the editor opens the 3.6 MB RTF within the budget below (the
// program exits with 1 when it does not).

#include "Printing/text/DlgRichEditU.h"
#include "Printing/text/RichTextU.h"
#include "platform/Application.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextEdit>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

double Seconds(const std::function<void()>& Fn) {
  const auto start = std::chrono::steady_clock::now();
  Fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One paragraph of Runs words, every second one bold.
QByteArray RtfOfRuns(int Runs) {
  QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\r\n"
                   "\\viewkind4\\uc1\\pard\\f0\\fs20 ";
  for (int i = 0; i < Runs; ++i) rtf += (i % 2 ? "\\b0 plain " : "\\b bold ");
  rtf += "\r\n\\par }";
  return rtf;
}

QString MarkupOfRuns(int Runs) {
  QString markup = QStringLiteral("<P align=\"left\">");
  for (int i = 0; i < Runs; ++i) markup += (i % 2 ? QStringLiteral("</B>plain ") : QStringLiteral("<B>bold "));
  return markup;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  TApplication app(argc, argv);
  // The editor opens the 3.6 MB RTF within this many seconds.
  const double budget = 10.0;
  // The largest count of runs read (0: up to the 3.6 MB text).
  int largest = 0;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--max-runs") == 0) largest = std::atoi(argv[i + 1]);

  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("runs.rtf"));
  // 3.6 MB: 400,000 runs of 9 bytes each on average.
  const int full = 400000;
  std::printf("    runs   rtf bytes  rtf->doc s  rtf->markup s  markup->doc s  editor open s  editor us/run\n");
  double editorFull = 0;
  for (int runs : {1000, 4000, 16000, 64000, full}) {
    if (largest > 0 && runs > largest) break;
    const QByteArray rtf = RtfOfRuns(runs);
    const QString markup = MarkupOfRuns(runs);
    QTextDocument document;
    const double toDocument = Seconds([&] { RichText::RtfToDocument(rtf, document); });
    QString written;
    const double toMarkup = Seconds([&] { written = RtfToMarkup(rtf); });
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(10);
    QTextDocument fromMarkup;
    const double markupIn = Seconds([&] { RichText::LoadMarkup(fromMarkup, markup, font); });
    {
      QFile f(file);
      if (!f.open(QIODevice::WriteOnly) || f.write(rtf) != rtf.size()) return 1;
    }
    double open = 0;
    {
      TdlgRTF dialog;
      dialog.Load(QString(), &font);
      dialog.show();
      open = Seconds([&] {
        if (!dialog.OpenFile(file)) std::exit(1);
        // The editor lays the text out before it is shown.
        dialog.Editor()->document()->documentLayout()->documentSize();
      });
      if (dialog.Editor()->document()->characterCount() < runs * 4) return 1;
    }
    if (written.size() < runs * 4 || fromMarkup.characterCount() < runs * 4) return 1;
    std::printf("%8d  %10lld  %10.3f  %13.3f  %13.3f  %13.3f  %13.2f\n", runs, static_cast<long long>(rtf.size()),
                toDocument, toMarkup, markupIn, open, open * 1e6 / runs);
    std::fflush(stdout);
    if (runs == full) editorFull = open;
  }
  if (editorFull > budget) {
    std::printf("The editor took %.1f s for the 3.6 MB RTF, over the budget of %.1f s\n", editorFull, budget);
    return 1;
  }
  return 0;
}
