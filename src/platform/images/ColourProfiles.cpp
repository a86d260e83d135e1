// Colour profiles: what a picture's ICC profile says, and the conversion of
// its pixels to sRGB.

#include "platform/images/ImageInternal.h"

#include <QColorTransform>

namespace Images {

namespace {

quint32 Be32(const QByteArray& D, qsizetype I) {
  return quint32(quint8(D[I])) << 24 | quint32(quint8(D[I + 1])) << 16 | quint32(quint8(D[I + 2])) << 8 |
         quint32(quint8(D[I + 3]));
}

}  // namespace

QColorSpace ColourSpaceFromIcc(const QByteArray& Profile) {
  // The header is checked here first: an RGB display or input profile of
  // the size it claims. Anything else (CMYK and grey profiles, cut or
  // foreign bytes) is passed over quietly instead of through Qt's warnings.
  if (Profile.size() < 132) return QColorSpace();
  if (Be32(Profile, 0) > quint32(Profile.size())) return QColorSpace();
  if (Profile.mid(36, 4) != "acsp" || Profile.mid(16, 4) != "RGB ") return QColorSpace();
  const QColorSpace space = QColorSpace::fromIccProfile(Profile);
  return space.isValid() ? space : QColorSpace();
}

QImage ConvertToSrgb(const QImage& Image, const QColorSpace& Space) {
  if (Image.isNull() || !Space.isValid()) return Image;
  static const QColorSpace srgb(QColorSpace::SRgb);
  if (Space == srgb) return Image;
  QImage out = Image;
  out.setColorSpace(Space);
  out.convertToColorSpace(srgb);
  if (out.isNull() || out.size() != Image.size()) return Image;
  if (out.format() != Image.format()) out = out.convertToFormat(Image.format());
  // The pixels are sRGB now; the picture carries no colour space, as every
  // other picture we hand out.
  out.setColorSpace(QColorSpace());
  return out.isNull() ? Image : out;
}

}  // namespace Images
