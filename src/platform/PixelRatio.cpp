#include "platform/PixelRatio.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

qreal PaintRatio(const QPainter& Painter) {
  // A widget paints through a redirection (its window's backing store, or
  // the target of a grab): the engine's device is where the pixels go.
  const QPaintEngine* engine = Painter.paintEngine();
  const QPaintDevice* device = engine && engine->paintDevice() ? engine->paintDevice() : Painter.device();
  return device ? std::max<qreal>(1.0, device->devicePixelRatioF()) : 1.0;
}

qreal WidgetRatio(const QWidget& Widget) { return std::max<qreal>(1.0, Widget.devicePixelRatioF()); }

int DevicePixels(int Length, qreal Ratio) {
  if (Length <= 0) return Length;
  return std::max(1, static_cast<int>(std::lround(Length * Ratio)));
}
