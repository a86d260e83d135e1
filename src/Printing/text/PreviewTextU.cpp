/*
 * Turns a text item's markup into a bitmap through DrawMarkup, keeps the screen rendering as a
 * cache drawn into the item's rectangle, and renders a fresh bitmap at the printer's scale for
 * printing. Each setter that changes the picture calls Invalidate and then update, so the next
 * PaintContent renders again. Rotate, SetBounds and FreeCache only invalidate. PaintContent also
 * renders again when the resolution, the device-pixel ratio or the pixel size no longer match the
 * cache.
 */
#include "Printing/text/PreviewTextU.h"

#include "Printing/text/krHTMLabel.h"
#include "platform/Exceptions.h"
#include "platform/PixelRatio.h"

#include <QApplication>
#include <QPainter>

#include <cmath>

namespace {

// The constructor and ResetFont both start from this: the application's font with its family set
// to Arial.
QFont DefaultTextFont() {
  QFont font = QApplication::font();
  font.setFamily(QStringLiteral("Arial"));
  return font;
}

}  // namespace

TPreviewText::TPreviewText(QObject* AOwner)
    : TPreviewItem(AOwner), FFont(DefaultTextFont()), FFontProperties(new TFontProperties(&FFont, this)) {
  // A change made through the font properties marks the font as assigned, just as SetFont does, so
  // the font is stored with the item.
  FFontProperties->OnChange = [this] {
    FFontAssigned = true;
    Invalidate();
    update();
  };
  FKeepAspectRatio = false;
  hide();
}

TPreviewText::TPreviewText(QObject* AOwner, const QString& AText) : TPreviewText(AOwner) {
  SetText(QStringLiteral("<P align=\"center\">") + AText);
}

TPreviewText::~TPreviewText() { BeforeDestruction(); }

void TPreviewText::Invalidate() {
  FCacheValid = false;
  FCache = QImage();
}

void TPreviewText::SetLines(const QStringList& Value) {
  FLines = Value;
  Invalidate();
  update();
}

QString TPreviewText::Text() const { return FLines.join(QStringLiteral("\r\n")); }

void TPreviewText::SetText(const QString& Value) {
  // The comparison is against the lines joined by CR LF, so setting the same text again does
  // nothing.
  if (Value == Text()) return;
  QString text = Value;
  // CR LF is first reduced to LF, so "a\r\nb" splits into ["a", "b"].
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  FLines = text.split(QLatin1Char('\n'));
  // Splitting an empty string gives one empty line, so it is cleared to no lines at all.
  if (Value.isEmpty()) FLines.clear();
  Invalidate();
  update();
}

void TPreviewText::SetFont(const QFont& Value) {
  FFont = Value;
  FFontAssigned = true;
  Invalidate();
  update();
}

void TPreviewText::ResetFont() {
  FFont = DefaultTextFont();
  FFontProperties->ResetDefaults();
  FFontAssigned = false;
  Invalidate();
  update();
}

void TPreviewText::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  Invalidate();
  update();
}

void TPreviewText::SetTransparentColor(const QColor& Value) {
  if (Value == FTransparentColor) return;
  FTransparentColor = Value;
  Invalidate();
  update();
}

QImage TPreviewText::Render(int W, int H, int Resolution, int QuarterTurns) {
  if (W <= 0 || H <= 0) return QImage();
  // Beyond the limit the text is laid out at a reduced scale: the same
  // picture, fewer pixels.
  double reduce = 1.0;
  // For example, an 8000 x 8000 request is 64e6 pixels, so reduce = sqrt(36e6 / 64e6) = 0.75 and
  // the bitmap is 6000 x 6000.
  const double pixels = static_cast<double>(W) * H;
  if (pixels > MaxRenderPixels) reduce = std::sqrt(MaxRenderPixels / pixels);
  const int w = std::max(1, static_cast<int>(W * reduce));
  const int h = std::max(1, static_cast<int>(H * reduce));
  // With an odd number of quarter turns the text is laid out h wide and w high, so that after
  // RotateBitmap turns it the result covers w x h.
  const bool turned = QuarterTurns % 2 != 0;
  QImage bitmap(turned ? h : w, turned ? w : h, QImage::Format_RGB888);
  if (bitmap.isNull()) return QImage();
  bitmap.fill(Qt::white);
  // The resolution is reduced by the same factor, so the text wraps exactly as it would at full
  // size.
  int dpi = Resolution > 0 ? static_cast<int>(Resolution * reduce) : 0;
  if (dpi > 0) {
    // The font's point size follows the bitmap's resolution.
    const int dotsPerMeter = std::max(1, static_cast<int>(std::lround(dpi / 0.0254)));
    bitmap.setDotsPerMeterX(dotsPerMeter);
    bitmap.setDotsPerMeterY(dotsPerMeter);
  }
  {
    QPainter p(&bitmap);
    // Passing the bitmap as paint device makes the font's point size follow the bitmap's
    // resolution.
    p.setFont(QFont(FFont, &bitmap));
    p.setPen(Qt::black);
    DrawMarkup(p, bitmap.rect(), Text());
  }
  if (QuarterTurns % 4 != 0) return RotateBitmap(bitmap, QuarterTurns);
  return bitmap;
}

void TPreviewText::Rotate(int QuarterTurns) {
  TPreviewItem::Rotate(QuarterTurns);
  Invalidate();
}

void TPreviewText::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  TPreviewItem::SetBounds(ALeft, ATop, AWidth, AHeight);
  Invalidate();
}

void TPreviewText::FreeCache(bool All) {
  TPreviewItem::FreeCache(All);
  Invalidate();
}

int TPreviewText::GetMemoryUsed() {
  qint64 bytes = Text().size();
  // The count is the characters of the text plus three bytes per cached pixel, capped at INT_MAX
  // so the int result cannot overflow.
  if (FCacheValid && !FCache.isNull()) bytes += 3LL * FCache.width() * FCache.height();
  return static_cast<int>(std::min<qint64>(bytes, INT_MAX));
}

void TPreviewText::PaintContent(QPainter& Canvas) {
  // Nothing is drawn while the item has no page preview or its page is hidden.
  if (!FPagePreview || FPagePreview->isHidden()) return;
  // However the box got another size or resolution (a zoom, a fit, a
  // layout), the text is wrapped and rendered again at it. On a screen of
  // high density it is rendered at the device pixels the box covers, with
  // the resolution raised alike: the same text, finer letters.
  const qreal ratio = PaintRatio(Canvas);
  // For example, FScale 0.5 gives a resolution of Trunc(127.0) = 127.
  const int resolution = Trunc(FScale * 254.0);
  const QSize pixels(DevicePixels(width(), ratio), DevicePixels(height(), ratio));
  if (!FCacheValid || FCache.isNull() || FCacheResolution != resolution || FCacheRatio != ratio ||
      FCache.size() != pixels) {
    QImage rendered = Render(pixels.width(), pixels.height(), DevicePixels(resolution, ratio), TotalRotation());
    if (FTransparent) {
      // The transparent colour is left out.
      QImage masked = rendered.convertToFormat(QImage::Format_ARGB32);
      // Only the RGB bits are compared; each matching pixel becomes 0, fully transparent.
      const QRgb key = FTransparentColor.rgb() & 0xFFFFFF;
      for (int y = 0; y < masked.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
        for (int x = 0; x < masked.width(); ++x)
          if ((line[x] & 0xFFFFFF) == key) line[x] = 0;
      }
      rendered = masked;
    }
    FCache = rendered;
    FCacheValid = true;
    FCacheResolution = resolution;
    FCacheRatio = ratio;
  }
  if (!FCache.isNull()) Canvas.drawImage(rect(), FCache);
  if (!FSelected) {
    Canvas.setBrush(Qt::NoBrush);
    Canvas.setPen(QPen(Qt::black, 2, Qt::DashLine));
    // The 2-pixel pen on a rectangle inset by one pixel keeps the dashed outline inside the item.
    Canvas.drawRect(QRect(1, 1, width() - 2, height() - 2));
  }
}

void TPreviewText::mouseDoubleClickEvent(QMouseEvent* Event) {
  if (OnDblClick) OnDblClick(this);
  TPreviewItem::mouseDoubleClickEvent(Event);
}

bool TPreviewText::PrintTo(QPainter* Canvas, int OffsetX, int OffsetY) {
  TPreviewItem::PrintTo(Canvas, OffsetX, OffsetY);
  TPagePreview* page = FPagePreview;
  // The call returns false without a page, or with a zero paper size or printable area; both
  // divisors below come from these values.
  if (!page || page->PaperWidth() == 0 || page->PaperLength() == 0) return false;
  const TPrinterSettings& s = page->PrinterSettings;
  if (s.PrintableWidth == 0 || s.PrintableHeight == 0) return false;
  // fx and fy map printable units to printer page pixels; for example, fx = 2 gives Trunc(508.0) =
  // 508 pixels per inch.
  const double fx = static_cast<double>(Printer().PageWidth()) / s.PrintableWidth;
  const double fy = static_cast<double>(Printer().PageHeight()) / s.PrintableHeight;
  const int left = Trunc(FPrintLeft * fx) - OffsetX, right = Trunc(PrintRight() * fx) - OffsetX;
  const int top = Trunc(FPrintTop * fy) - OffsetY, bottom = Trunc(PrintBottom() * fy) - OffsetY;
  const QRect target(left, top, right - left, bottom - top);
  // On paper the white of the box covers what lies below it.
  const QImage bitmap = Render(target.width(), target.height(), Trunc(fx * 254.0), FIntRotation);
  // OnPrintImage may draw the bitmap itself and set handled. Otherwise the bitmap is drawn at the
  // target and scaled only when it was rendered reduced.
  bool handled = false;
  if (OnPrintImage && !bitmap.isNull())
    OnPrintImage(handled, bitmap, Canvas, s, target.x(), target.y(), target.width(), target.height());
  if (!handled && Canvas && !bitmap.isNull()) {
    if (bitmap.size() == target.size())
      Canvas->drawImage(target.topLeft(), bitmap);
    else
      Canvas->drawImage(target, bitmap);
  }
  // After printing, the next paint renders again for the screen.
  Invalidate();
  return true;
}
