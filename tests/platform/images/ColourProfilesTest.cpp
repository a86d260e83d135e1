// Pictures with colour profiles are read in sRGB.

#include "platform/images/Images.h"

#include "CodecFixtures.h"
#include "ImageFixtures.h"

#include <QColorSpace>

#include <gtest/gtest.h>

#include <cmath>

using namespace Images;
using namespace ImageFixtures;

namespace {

QImage InSpace(const QImage& Srgb, QColorSpace::NamedColorSpace Space) {
  QImage image = Srgb;
  image.setColorSpace(QColorSpace(QColorSpace::SRgb));
  return image.convertedToColorSpace(QColorSpace(Space));
}

}  // namespace

TEST(ColourProfiles, PicturesInAWiderSpaceReadBackAsTheirSrgbColours) {
  // Each picture written by Qt's writer with the profile of its space: JPEG
  // and PNG are read by our codecs, TIFF and WebP by Qt's.
  const QImage srgb = Quadrants();
  struct TFormat {
    const char* Name;
    int Tolerance;
  } formats[] = {{"jpeg", 10}, {"png", 6}, {"tiff", 6}, {"webp", 6}};
  // The spaces of cameras and phones; 8 bits of ProPhoto RGB lose too much
  // on the way for a close comparison.
  for (const auto space : {QColorSpace::AdobeRgb, QColorSpace::DisplayP3}) {
    const QImage wide = InSpace(srgb, space);
    // Read as they are, the numbers would be well off.
    ASSERT_GT(LargestDifference(wide.convertToFormat(QImage::Format_RGB888), srgb), 20) << space;
    for (const TFormat& f : formats) {
      SCOPED_TRACE(testing::Message() << f.Name << " in colour space " << space);
      const QByteArray bytes = QtBytes(wide, f.Name, 100);
      ASSERT_EQ(QImage::fromData(bytes).colorSpace(), QColorSpace(space)) << "Qt wrote no profile";
      const QImage image = ReadByContent(bytes);
      ASSERT_EQ(image.format(), QImage::Format_RGB888);
      ExpectQuadrantCentres(image, srgb, f.Tolerance);
    }
    // Reduced JPEG decoding converts the reduced picture.
    TReadOptions reduced;
    reduced.RequestedWidth = 8;
    reduced.RequestedHeight = 6;
    const QImage small = ReadJpeg(QtBytes(wide, "jpeg", 100), reduced);
    ASSERT_EQ(small.size(), QSize(8, 6));
    ExpectQuadrantCentres(small, srgb.scaled(8, 6), 12);
  }
}

TEST(ColourProfiles, AJpegProfileSplitOverSeveralMarkersIsJoinedInOrder) {
  const QImage srgb = Quadrants();
  const QByteArray profile = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
  const QByteArray plain = WriteJpeg(InSpace(srgb, QColorSpace::AdobeRgb), {95, {}});
  struct TCase {
    int Pieces;
    bool Reversed;
  } cases[] = {{1, false}, {3, false}, {3, true}, {7, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Pieces << " pieces" << (c.Reversed ? ", last first" : ""));
    ExpectQuadrantCentres(ReadJpeg(WithJpegIcc(plain, profile, c.Pieces, c.Reversed)), srgb, 10);
  }
}

TEST(ColourProfiles, BrokenForeignAndSrgbProfilesLeaveThePixelsAsTheyAre) {
  // Each of these reads without an error, pixel for pixel as the same
  // picture without a profile.
  const QImage picture = InSpace(Quadrants(), QColorSpace::AdobeRgb).convertToFormat(QImage::Format_RGB888);
  const QByteArray adobe = QColorSpace(QColorSpace::AdobeRgb).iccProfile();
  const QByteArray srgb = QColorSpace(QColorSpace::SRgb).iccProfile();
  // sRGB as many cameras describe it: the curve as a table of 1024 values.
  QList<uint16_t> curve;
  for (int i = 0; i < 1024; ++i) {
    const double v = i / 1023.0;
    curve.append(uint16_t(std::lround(65535 * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4)))));
  }
  const QByteArray srgbTable = QColorSpace(QColorSpace::Primaries::SRgb, curve).iccProfile();
  ASSERT_FALSE(srgbTable.isEmpty());
  QByteArray cmyk = adobe;
  cmyk.replace(16, 4, "CMYK");
  QByteArray scrambledTags = adobe;
  for (qsizetype i = 132; i < scrambledTags.size(); ++i) scrambledTags[i] = char(i * 37);
  QByteArray overlong = adobe;
  overlong[0] = '\x7F';  // claims far more bytes than there are
  const QByteArray garbage = QByteArray(300, '\x5A');

  const QByteArray jpeg = WriteJpeg(picture, {95, {}});
  const QImage plainJpeg = ReadJpeg(jpeg);
  const QList<QPair<const char*, QByteArray>> jpegs = {
      {"sRGB", WithJpegIcc(jpeg, srgb, 2)},
      {"sRGB by table", WithJpegIcc(jpeg, srgbTable, 1)},
      {"garbage", WithJpegIcc(jpeg, garbage, 1)},
      {"cut short", WithJpegIcc(jpeg, adobe.left(100), 1)},
      {"CMYK", WithJpegIcc(jpeg, cmyk, 1)},
      {"scrambled tags", WithJpegIcc(jpeg, scrambledTags, 1)},
      {"claims more", WithJpegIcc(jpeg, overlong, 1)},
      // The first of two pieces only; two pieces both numbered 1; a piece 0.
      {"missing piece", WithApp2(jpeg, QByteArray("ICC_PROFILE\0\x01\x02", 14) + adobe.left(200))},
      {"same piece twice", WithApp2(WithApp2(jpeg, QByteArray("ICC_PROFILE\0\x01\x02", 14) + adobe.left(200)),
                                     QByteArray("ICC_PROFILE\0\x01\x02", 14) + adobe.mid(200))},
      {"piece 0", WithApp2(jpeg, QByteArray("ICC_PROFILE\0\x00\x01", 14) + adobe)},
      {"empty", WithApp2(jpeg, QByteArray("ICC_PROFILE\0\x01\x01", 14))},
  };
  for (const auto& [what, bytes] : jpegs) {
    SCOPED_TRACE(testing::Message() << "JPEG, " << what);
    ExpectSamePixels(ReadJpeg(bytes), plainJpeg, 0);
  }

  const QByteArray png = WritePng(picture);
  const QList<QPair<const char*, QByteArray>> pngs = {
      {"sRGB", WithPngIcc(png, srgb)},
      {"sRGB by table", WithPngIcc(png, srgbTable)},
      {"garbage", WithPngIcc(png, garbage)},
      {"CMYK", WithPngIcc(png, cmyk)},
      {"scrambled tags", WithPngIcc(png, scrambledTags)},
      {"claims more", WithPngIcc(png, overlong)},
  };
  for (const auto& [what, bytes] : pngs) {
    SCOPED_TRACE(testing::Message() << "PNG, " << what);
    ExpectSamePixels(ReadPng(bytes), picture, 0);
  }
  // The same fixtures with a good profile do change the colours.
  EXPECT_GT(LargestDifference(ReadPng(WithPngIcc(png, adobe)), picture), 20);
  EXPECT_GT(LargestDifference(ReadJpeg(WithJpegIcc(jpeg, adobe, 1)), plainJpeg), 20);
}
