#pragma once

// Measuring what was printed: the pages of a PDF file (poppler's pdfinfo and
// pdftoppm) or of the PostScript a queue wrote (Ghostscript), rendered at a
// known resolution, and where a colour lies on them.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <ostream>

// Readable sizes in test failures.
inline void PrintTo(const QSize& S, std::ostream* Os) { *Os << S.width() << " x " << S.height(); }

namespace PaperMeasure {

// Runs a tool to its end; true when it succeeded. Output gets what it wrote.
inline bool RunTool(const QString& Program, const QStringList& Args, QString* Output = nullptr,
                    int TimeoutMs = 120000) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(Program, Args);
  if (!p.waitForFinished(TimeoutMs)) {
    p.kill();
    p.waitForFinished();
    return false;
  }
  if (Output) *Output = QString::fromLocal8Bit(p.readAll());
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The size of every page of a PDF file in points, turned as it is shown.
inline QList<QSizeF> PdfPageSizes(const QString& File) {
  QString out;
  if (!RunTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                           QStringLiteral("9999"), File},
               &out))
    return {};
  QList<QSizeF> sizes;
  QList<int> rotations;
  static const QRegularExpression size(QStringLiteral("^Page +\\d+ size: +([\\d.]+) x ([\\d.]+) pts"),
                                       QRegularExpression::MultilineOption);
  static const QRegularExpression rot(QStringLiteral("^Page +\\d+ rot: +(\\d+)"), QRegularExpression::MultilineOption);
  for (auto m = size.globalMatch(out); m.hasNext();) {
    const auto match = m.next();
    sizes.append(QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble()));
  }
  for (auto m = rot.globalMatch(out); m.hasNext();) rotations.append(m.next().captured(1).toInt());
  for (qsizetype i = 0; i < sizes.size() && i < rotations.size(); ++i)
    if (rotations[i] % 180 != 0) sizes[i].transpose();
  return sizes;
}

// Page Page (from 1) of a PDF file at Dpi dots per inch; null when it
// cannot be rendered.
inline QImage RenderPdfPage(const QString& File, int Page, int Dpi) {
  QTemporaryDir dir;
  const QString stem = dir.filePath(QStringLiteral("page"));
  if (!RunTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(Dpi), QStringLiteral("-f"),
                                            QString::number(Page), QStringLiteral("-l"), QString::number(Page),
                                            QStringLiteral("-singlefile"), File, stem}))
    return QImage();
  return QImage(stem + QStringLiteral(".ppm")).convertToFormat(QImage::Format_RGB32);
}

// Every page of a PostScript file at Dpi dots per inch.
inline QList<QImage> RenderPostScript(const QString& File, int Dpi) {
  QTemporaryDir dir;
  if (!RunTool(QStringLiteral("gs"), {QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-dBATCH"),
                                      QStringLiteral("-dSAFER"), QStringLiteral("-sDEVICE=ppmraw"),
                                      QStringLiteral("-r%1").arg(Dpi),
                                      QStringLiteral("-sOutputFile=") + dir.filePath(QStringLiteral("p%03d.ppm")),
                                      File}))
    return {};
  QList<QImage> pages;
  for (const QString& f : QDir(dir.path()).entryList({QStringLiteral("p*.ppm")}, QDir::Files, QDir::Name))
    pages.append(QImage(dir.filePath(f)).convertToFormat(QImage::Format_RGB32));
  return pages;
}

// The smallest rectangle holding every pixel within Tolerance of Colour in
// each channel; empty when there is none.
inline QRect ColourBounds(const QImage& Image, QRgb Colour, int Tolerance = 60) {
  int left = Image.width(), top = Image.height(), right = -1, bottom = -1;
  for (int y = 0; y < Image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(Image.constScanLine(y));
    for (int x = 0; x < Image.width(); ++x) {
      const QRgb c = line[x];
      if (std::abs(qRed(c) - qRed(Colour)) <= Tolerance && std::abs(qGreen(c) - qGreen(Colour)) <= Tolerance &&
          std::abs(qBlue(c) - qBlue(Colour)) <= Tolerance) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  }
  if (right < 0) return QRect();
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Pixels at Dpi as millimetres.
inline double Mm(double Pixels, int Dpi) { return Pixels * 25.4 / Dpi; }

}  // namespace PaperMeasure
