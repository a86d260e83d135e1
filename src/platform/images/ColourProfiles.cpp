// Colour profiles: what a picture's ICC profile says, and the conversion of
// its pixels to sRGB.

#include "platform/images/ImageInternal.h"

#include <QColorTransform>

#include <cstdlib>

namespace Images {

namespace {

quint32 Be32(const QByteArray& D, qsizetype I) {
  return quint32(quint8(D[I])) << 24 | quint32(quint8(D[I + 1])) << 16 | quint32(quint8(D[I + 2])) << 8 |
         quint32(quint8(D[I + 3]));
}

const QColorSpace& Srgb() {
  static const QColorSpace srgb(QColorSpace::SRgb);
  return srgb;
}

// Whether pixels in the space are sRGB already. Profiles that describe sRGB
// with curve tables or rounded numbers (as many cameras write them) do not
// always compare equal to sRGB; they count as sRGB when they leave sample
// colours where they are.
bool ActsAsSrgb(const QColorSpace& Space) {
  if (Space == Srgb()) return true;
  const QColorTransform transform = Space.transformationToColorSpace(Srgb());
  for (const QRgb sample : {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255), qRgb(128, 128, 128),
                            qRgb(24, 24, 24), qRgb(200, 150, 50), qRgb(20, 180, 240)}) {
    const QRgb mapped = transform.map(sample);
    if (std::abs(qRed(mapped) - qRed(sample)) > 1 || std::abs(qGreen(mapped) - qGreen(sample)) > 1 ||
        std::abs(qBlue(mapped) - qBlue(sample)) > 1)
      return false;
  }
  return true;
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
  if (Image.isNull() || !Space.isValid() || ActsAsSrgb(Space)) return Image;
  QImage out = Image;
  out.setColorSpace(Space);
  out.convertToColorSpace(Srgb());
  if (out.isNull() || out.size() != Image.size()) return Image;
  if (out.format() != Image.format()) out = out.convertToFormat(Image.format());
  // The pixels are sRGB now; the picture carries no colour space, as every
  // other picture we hand out.
  out.setColorSpace(QColorSpace());
  return out.isNull() ? Image : out;
}

}  // namespace Images
