#pragma once

// Pictures made with libjpeg and libpng directly, for what our own writers
// never produce: interlaced PNG, CMYK and progressive JPEG, EXIF blocks,
// crafted sizes.

#include <QByteArray>

namespace ImageFixtures {

// 9 x 9, Adam7 interlaced; pixel (x, y) is (20x, 20y, 100).
QByteArray InterlacedPng();
// 16 x 16 of pure red, stored as Adobe (inverted) CMYK.
QByteArray CmykJpeg();
// A JPEG whose frame header claims that size.
QByteArray HugeJpeg(int W, int H);
// A PNG whose header claims that size.
QByteArray HugePng(quint32 W, quint32 H);
// A progressive JPEG of that many scans (its last scan repeated).
QByteArray ManyScansJpeg(int Scans);
// The JPEG with an ICC profile in front, split over that many APP2 markers
// (written last piece first when Reversed).
QByteArray WithJpegIcc(const QByteArray& Jpeg, const QByteArray& Profile, int Pieces, bool Reversed = false);
// The JPEG with one APP2 marker of that content in front.
QByteArray WithApp2(const QByteArray& Jpeg, const QByteArray& Content);
// The PNG with an iCCP chunk (the profile compressed) after its header.
QByteArray WithPngIcc(const QByteArray& Png, const QByteArray& Profile);

}  // namespace ImageFixtures
