#pragma once

// Screens of high density: how many device pixels stand for one of the
// layout's pixels, so that bitmaps shown on screen can be made at the size
// they really take there (a picture 300 pixels wide on a screen of ratio 2
// covers 600 device pixels) instead of being made small and blown up.

#include <QtGlobal>

class QPainter;
class QWidget;

// The ratio of what a painter draws on: a window's backing store, a grab,
// a bitmap. Never below 1: nothing is made coarser than for an ordinary
// screen.
qreal PaintRatio(const QPainter& Painter);
// The ratio of the screen the widget's window is on (the primary screen
// before it is shown), never below 1.
qreal WidgetRatio(const QWidget& Widget);
// A length in layout pixels as whole device pixels (at least 1 for a
// positive length).
int DevicePixels(int Length, qreal Ratio);
