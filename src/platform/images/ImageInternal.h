#pragma once

#include "platform/images/Images.h"

#include <QByteArray>
#include <QColorSpace>
#include <QImage>

#include <cstddef>

namespace Images {

// A 24-bit picture of that size (the size already checked against the
// limit); raises EImageError when the memory is not there.
QImage AllocateRgb24(int Width, int Height);

// One pixel of 8-bit RGBA merged onto white, into 3 bytes.
inline void MergeOntoWhite(const uchar* Rgba, uchar* Rgb) {
  const unsigned a = Rgba[3];
  const unsigned back = 255 * (255 - a);
  Rgb[0] = static_cast<uchar>((Rgba[0] * a + back + 127) / 255);
  Rgb[1] = static_cast<uchar>((Rgba[1] * a + back + 127) / 255);
  Rgb[2] = static_cast<uchar>((Rgba[2] * a + back + 127) / 255);
}

// Notes on a reduced picture the size of the picture it was read from
// (SourceSize); nothing when the two are the same.
void NoteSourceSize(QImage& Picture, const QSize& Source);

// --- Orientation ----------------------------------------------------------------

// The orientation tag (0x0112) of IFD0 in a TIFF-structured EXIF block (from
// its "II" or "MM"): 1 to 8, 1 for a value out of that range, 0 when the
// block has no such tag or cannot be read.
int ExifOrientation(const uchar* Tiff, size_t Size);
// The picture as the EXIF orientation (1 to 8) says it is to be seen.
QImage ApplyOrientation(const QImage& Image, int Orientation);

// --- Colour profiles ------------------------------------------------------------

// The colour space of an ICC profile; an invalid one for a profile that is
// not an RGB profile Qt understands (a broken, CMYK or grey profile). Never
// raises.
QColorSpace ColourSpaceFromIcc(const QByteArray& Profile);
// Converts a picture in that colour space to sRGB, in the same pixel
// format (an 8-bit RGB format: 24 or 32 bits per pixel). A picture without
// a usable colour space, or already in sRGB, is handed back untouched; a
// conversion that fails leaves the picture as it was.
QImage ConvertToSrgb(const QImage& Image, const QColorSpace& Space);

// --- HEIF -----------------------------------------------------------------------

// The HEIF family member the ftyp box at the start of Data shows (Heif or
// Avif); Unknown when Data does not start with a HEIF ftyp box.
TImageFormat HeifFormatFromContent(const QByteArray& Data);
// Whether the primary picture of a HEIF file carries a rotation ('irot') or
// mirror ('imir') property; false when the boxes cannot be followed.
bool HeifPrimaryHasTransform(const QByteArray& Data);

}  // namespace Images
