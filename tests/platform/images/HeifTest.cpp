// HEIF (HEIC) and AVIF pictures, made by libheif's own encoder.

#include "platform/images/Images.h"

#include "CodecFixtures.h"
#include "HeifFixtures.h"
#include "ImageFixtures.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QColorSpace>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Images;
using namespace ImageFixtures;

// Skips the calling test when heif-enc cannot be found; written as a bare if so that it reads as a
// statement at the top of a test body.
#define SKIP_WITHOUT_HEIF_ENC()                                                                            \
  if (HeifEncProgram().isEmpty())                                                                          \
  GTEST_SKIP() << "heif-enc is not installed (package libheif-examples, which scripts/install-deps.sh installs)"

namespace {

// The colours at the displayed top left and top right of a HeifQuadrants()
// picture turned by each EXIF orientation, and whether it stands upright.
struct TTurn {
  // The EXIF orientation value, 1 to 8.
  int Orientation;
  // True for orientations 5 to 8, whose display swaps width and height.
  bool Turned;
  QColor TopLeft, TopRight;
};

// Corner colours are sampled from the 64 x 48 source and laid out per orientation: 6 turns
// clockwise, so the bottom-left blue goes to the top left and the top-left red to the top right.
QList<TTurn> Turns() {
  const QImage source = HeifQuadrants();
  const QColor red = source.pixelColor(0, 0), green = source.pixelColor(63, 0);
  const QColor blue = source.pixelColor(0, 47), yellow = source.pixelColor(63, 47);
  return {{1, false, red, green},  {2, false, green, red}, {3, false, yellow, blue}, {4, false, blue, yellow},
          {5, true, red, blue},    {6, true, blue, red},   {7, true, yellow, green}, {8, true, green, yellow}};
}

// Turned pictures must be 48 x 64; colours are sampled 8 pixels in from the top corners, inside
// each quadrant, with tolerance 24 for lossy coding.
void ExpectTurned(const QImage& Image, const TTurn& Turn) {
  ASSERT_EQ(Image.size(), Turn.Turned ? QSize(48, 64) : QSize(64, 48));
  ExpectNear(Image.pixelColor(8, 8), Turn.TopLeft, 24);
  ExpectNear(Image.pixelColor(Image.width() - 9, 8), Turn.TopRight, 24);
}

// The box size is 16 (size, type, major brand, minor version) plus 4 per compatible brand, so 24
// for two brands; 64 zero bytes follow the box.
QByteArray Ftyp(const char* Major, const QList<const char*>& Compatible) {
  QByteArray box;
  PutBE32(box, quint32(16 + 4 * Compatible.size()));
  box.append("ftyp");
  box.append(Major, 4);
  PutBE32(box, 0);
  for (const char* brand : Compatible) box.append(brand, 4);
  return box + QByteArray(64, '\0');
}

}  // namespace

// --- Reading ---------------------------------------------------------------------------

struct THeifCase {
  const char* Suffix;
  TImageFormat Format;
};

class HeifReading : public ::testing::TestWithParam<THeifCase> {};

TEST_P(HeifReading, ReadsByExtensionByContentAndUnderAWrongName) {
  SKIP_WITHOUT_HEIF_ENC();
  const THeifCase& c = GetParam();
  const QByteArray bytes = HeifEncPicture(HeifQuadrants(), QLatin1String(c.Suffix));
  ASSERT_FALSE(bytes.isEmpty());
  EXPECT_EQ(FormatFromContent(bytes), c.Format);
  // The upper-cased extension checks that names match whatever their case.
  EXPECT_EQ(FormatFromExtension(QStringLiteral("IMG_0001.") + QString::fromLatin1(c.Suffix).toUpper()), c.Format);

  // Its own name, a JPEG name (as phones export them) and no extension.
  QTemporaryDir dir;
  // Each of the three names is read by the full reader and by the scaled reader with 0, which must
  // also give the full size.
  QList<QImage> read;
  for (const QString& name : {QStringLiteral("photo.") + QLatin1String(c.Suffix), QStringLiteral("photo.jpg"),
                              QStringLiteral("photo")}) {
    const QString file = dir.filePath(name);
    WriteBytes(file, bytes);
    read << ReadFile(file) << ReadScaled(file, nullptr, 0);
  }
  read << ReadByContent(bytes);
  // The document's kept bytes come without a name.
  QBuffer kept;
  kept.setData(bytes);
  kept.open(QIODevice::ReadOnly);
  read << ReadScaled(QString(), &kept, 0);
  for (const QImage& image : read) {
    ASSERT_EQ(image.format(), QImage::Format_RGB888);
    ASSERT_EQ(image.size(), QSize(64, 48));
    ExpectQuadrantCentres(image, HeifQuadrants(), 16);
  }
}

// Each instance is named after its suffix, so the two runs read as .../heic and .../avif.
INSTANTIATE_TEST_SUITE_P(Formats, HeifReading,
                         ::testing::Values(THeifCase{"heic", TImageFormat::Heif}, THeifCase{"avif", TImageFormat::Avif}),
                         [](const ::testing::TestParamInfo<THeifCase>& Info) { return std::string(Info.param.Suffix); });

TEST(HeifFormats, TheFtypBrandsTellHeifFromAvifAndFromVideo) {
  struct TCase {
    QByteArray Bytes;
    TImageFormat Format;
  } cases[] = {
      {Ftyp("heic", {"mif1", "heic"}), TImageFormat::Heif},
      {Ftyp("mif1", {"mif1", "heic", "miaf"}), TImageFormat::Heif},
      {Ftyp("msf1", {"hevc"}), TImageFormat::Heif},
      {Ftyp("heix", {}), TImageFormat::Heif},
      {Ftyp("avif", {"mif1", "miaf"}), TImageFormat::Avif},
      {Ftyp("mif1", {"avif", "mif1"}), TImageFormat::Avif},
      {Ftyp("avis", {}), TImageFormat::Avif},
      {Ftyp("mif1", {}), TImageFormat::Heif},  // libheif tells what it holds
      {Ftyp("isom", {"isom", "mp41"}), TImageFormat::Unknown},  // a video
      {Ftyp("qt  ", {"qt  "}), TImageFormat::Unknown},
      {Ftyp("heic", {}).left(15), TImageFormat::Unknown},
      {QByteArray("\0\0\0\x08", 4) + "ftypheic" + QByteArray(16, '\0'), TImageFormat::Unknown},  // box too short
  };
  // On failure the first 24 bytes are printed in hex, enough for the box header and two compatible
  // brands.
  for (const TCase& c : cases) EXPECT_EQ(FormatFromContent(c.Bytes), c.Format) << c.Bytes.left(24).toHex().toStdString();
  for (const char* name : {"a.heic", "b.HEIF", "c.hif", "d.AVIF"})
    EXPECT_NE(FormatFromExtension(QLatin1String(name)), TImageFormat::Unknown) << name;
  // Not a HEIF file at all under a HEIF name: read as what it is.
  QTemporaryDir dir;
  // A PNG saved under a HEIC name must still read pixel for pixel as the PNG.
  WriteBytes(dir.filePath("really.heic"), WritePng(Quadrants()));
  ExpectSamePixels(ReadFile(dir.filePath("really.heic")), Quadrants(), 0);
}

// --- Orientation ---------------------------------------------------------------------

TEST(HeifOrientation, TheExifOrientationIsFollowedWhenThePictureHasNoRotation) {
  // heif-enc copies a JPEG's EXIF block, orientation and all, and writes no
  // rotation of its own.
  SKIP_WITHOUT_HEIF_ENC();
  for (const TTurn& turn : Turns()) {
    SCOPED_TRACE(turn.Orientation);
    const QByteArray jpeg = WithExifOrientation(WriteJpeg(HeifQuadrants(), {95, {}}), turn.Orientation, true);
    ExpectTurned(ReadHeif(HeifEnc(jpeg, "jpg", {"-q", "90"}, "heic")), turn);
  }
}

TEST(HeifOrientation, RotationAndMirrorPropertiesTurnThePictureOnceWhateverTheExifSays) {
  // As phones write them: irot/imir, and the same orientation in EXIF.
  for (const TTurn& turn : Turns()) {
    // 0 writes no EXIF block; the same orientation in EXIF must not turn the picture a second
    // time.
    for (const int exif : {0, turn.Orientation}) {
      SCOPED_TRACE(testing::Message() << turn.Orientation << ", EXIF " << exif);
      const QByteArray heic = HeifLibrary(HeifQuadrants(), {false, turn.Orientation, exif, 0});
      // GTEST_SKIP returns from the whole test, so a missing HEVC encoder ends it at the first
      // case.
      if (heic.isEmpty()) GTEST_SKIP() << "libheif has no HEVC encoder";
      ExpectTurned(ReadHeif(heic), turn);
    }
  }
}

// --- Reduced reading ---------------------------------------------------------------------

TEST(HeifScaled, AnEmbeddedThumbnailServesRequestsItIsLargeEnoughFor) {
  SKIP_WITHOUT_HEIF_ENC();
  const QImage picture = Quadrants().scaled(256, 192);
  const QByteArray withThumbnail = HeifEncPicture(picture, "heic", {"-t", "80"});  // an 80 x 60 thumbnail
  const QByteArray without = HeifEncPicture(picture, "heic");
  struct TCase {
    int W, H;
    QSize FromThumbnail, Decoded;
  } cases[] = {
      {50, 40, {80, 60}, {64, 48}},      // the thumbnail as it is; the picture at 1/4
      {20, 15, {20, 15}, {32, 24}},      // the thumbnail at 1/4; the picture at 1/8
      {100, 80, {128, 96}, {128, 96}},   // the thumbnail is too small: the picture at 1/2
      {0, 0, {256, 192}, {256, 192}},    // full size
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.W << " x " << c.H);
    TReadOptions options;
    options.RequestedWidth = c.W;
    options.RequestedHeight = c.H;
    const QImage fromThumbnail = ReadHeif(withThumbnail, options);
    const QImage decoded = ReadHeif(without, options);
    EXPECT_EQ(fromThumbnail.size(), c.FromThumbnail);
    EXPECT_EQ(decoded.size(), c.Decoded);
    for (const QImage& image : {fromThumbnail, decoded}) {
      ASSERT_EQ(image.format(), QImage::Format_RGB888);
      ExpectQuadrantCentres(image, picture.scaled(image.size()), 24);
    }
  }
  // The screen's and the open dialog's reader.
  QTemporaryDir dir;
  WriteBytes(dir.filePath("thumb.heic"), withThumbnail);
  // A 50-pixel request is served by the 80 x 60 thumbnail, as in the first table case.
  EXPECT_EQ(ReadScaled(dir.filePath("thumb.heic"), nullptr, 50).size(), QSize(80, 60));
}

TEST(HeifScaled, TheRequestedSizeIsMeantForTheTurnedPicture) {
  // Stored 256 x 192 with an 80 x 60 thumbnail, shown 192 x 256.
  SKIP_WITHOUT_HEIF_ENC();
  const QByteArray jpeg = WithExifOrientation(WriteJpeg(Quadrants().scaled(256, 192), {95, {}}), 6, true);
  const QByteArray heic = HeifEnc(jpeg, "jpg", {"-q", "90", "-t", "80"}, "heic");
  TReadOptions options;
  options.RequestedWidth = 60;
  options.RequestedHeight = 80;
  // 60 x 80 is exactly the thumbnail as shown, so the thumbnail serves the request.
  const QImage fromThumbnail = ReadHeif(heic, options);
  EXPECT_EQ(fromThumbnail.size(), QSize(60, 80));
  options.RequestedWidth = 90;
  options.RequestedHeight = 120;
  // 90 x 120 is more than the shown 60 x 80 thumbnail, so the picture is decoded at 1/2: 128 x 96
  // stored, 96 x 128 shown.
  const QImage halved = ReadHeif(heic, options);
  EXPECT_EQ(halved.size(), QSize(96, 128));
  // Either way the whole picture, as seen, is 192 x 256.
  EXPECT_EQ(SourceSize(fromThumbnail), QSize(192, 256));
  EXPECT_EQ(SourceSize(halved), QSize(192, 256));
  EXPECT_EQ(SourceSize(ReadHeif(heic)), QSize(192, 256));
}

// --- Colours -------------------------------------------------------------------------------

TEST(HeifColours, TheColourProfileOrDescriptionIsConvertedToSrgb) {
  QImage srgb = HeifQuadrants();
  srgb.setColorSpace(QColorSpace(QColorSpace::SRgb));
  const QImage adobe = srgb.convertedToColorSpace(QColorSpace(QColorSpace::AdobeRgb));
  const QImage p3 = srgb.convertedToColorSpace(QColorSpace(QColorSpace::DisplayP3));
  // Read as they are, the numbers would be well off.
  ASSERT_GT(LargestDifference(adobe, srgb), 20);
  ASSERT_GT(LargestDifference(p3, srgb), 20);

  // Only files that an available encoder could make are checked; the test skips when none could.
  QList<QPair<const char*, QByteArray>> files;
  if (!HeifEncProgram().isEmpty()) {
    // Qt writes the Adobe RGB profile into the PNG; heif-enc carries it over.
    files.append({"HEIC with an ICC profile", HeifEncPicture(adobe, "heic")});
    files.append({"AVIF with an ICC profile", HeifEncPicture(adobe, "avif")});
    // The reduced read below takes the thumbnail.
    files.append({"HEIC with an ICC profile and a thumbnail", HeifEncPicture(adobe, "heic", {"-t", "32"})});
    files.append({"AVIF with an ICC profile and a thumbnail", HeifEncPicture(adobe, "avif", {"-t", "32"})});
  }
  // AVIF and HEIC through the library, unturned, without EXIF, with nclx primaries 12; each is
  // checked only when libheif has that encoder.
  const QByteArray avifP3 = HeifLibrary(p3, {true, 1, 0, 12});
  if (!avifP3.isEmpty()) files.append({"AVIF described as Display P3", avifP3});
  const QByteArray heicP3 = HeifLibrary(p3, {false, 1, 0, 12});
  if (!heicP3.isEmpty()) files.append({"HEIC described as Display P3", heicP3});
  if (files.isEmpty()) GTEST_SKIP() << "neither heif-enc nor libheif's encoders";
  for (const auto& [what, bytes] : files) {
    SCOPED_TRACE(what);
    ExpectQuadrantCentres(ReadByContent(bytes), srgb, 12);
    // The reduced read asks for 16 x 12, a quarter of 64 x 48 each way.
    TReadOptions reduced;
    reduced.RequestedWidth = 16;
    reduced.RequestedHeight = 12;
    const QImage small = ReadByContent(bytes, reduced);
    ASSERT_EQ(small.size(), QSize(16, 12));
    ExpectQuadrantCentres(small, srgb.scaled(16, 12), 12);
  }
}

// --- Bad input -------------------------------------------------------------------------------

TEST(HeifBadInput, TruncatedOrDamagedFilesGiveThePictureLayersError) {
  SKIP_WITHOUT_HEIF_ENC();
  const QImage noise = Noise(64, 48);
  for (const char* suffix : {"heic", "avif"}) {
    const QByteArray bytes = HeifEncPicture(noise, suffix, {"-t", "32"});
    ASSERT_GT(bytes.size(), 200);
    // Cut points run from 40 bytes to one byte short of the whole file; each must fail with the
    // read error in full and reduced reads alike.
    for (const qsizetype keep : {qsizetype(40), bytes.size() / 4, bytes.size() / 2, bytes.size() * 9 / 10, bytes.size() - 1}) {
      SCOPED_TRACE(testing::Message() << suffix << " cut to " << keep << " of " << bytes.size());
      const QByteArray cut = bytes.left(keep);
      const QString message = MessageOf<EImageError>([&] { ReadByContent(cut); });
      EXPECT_TRUE(message.startsWith(QStringLiteral("Unable to read the "))) << message.toStdString();
      TReadOptions reduced;
      reduced.RequestedWidth = reduced.RequestedHeight = 16;
      EXPECT_THROW(ReadByContent(cut, reduced), EImageError);
    }
    quint32 seed = 777;
    ExpectDamagedReadsEndCleanly(bytes, 30, 6, 32, seed);
  }
}

TEST(HeifBadInput, AColourDescriptionOfUnknownValuesIsPassedOver) {
  // libheif hands such a description out with an error; the sanitizers see
  // whether it is given back.
  SKIP_WITHOUT_HEIF_ENC();
  QByteArray avif = HeifEncPicture(HeifQuadrants(), "avif");
  // The search matches the colr box's type and its nclx colour type; the next byte is the high
  // byte of the 16-bit primaries field.
  const qsizetype colr = avif.indexOf("colrnclx");
  ASSERT_GE(colr, 0);
  avif[colr + 8] = char(0x02);  // primaries 514
  ExpectQuadrantCentres(ReadByContent(avif), HeifQuadrants(), 16);
}

TEST(HeifBadInput, ThePixelLimitIsCheckedBeforeDecoding) {
  SKIP_WITHOUT_HEIF_ENC();
  const QByteArray heic = HeifEncPicture(HeifQuadrants(), "heic");
  // 64 * 48 - 1 = 3071 pixels, one fewer than the picture has, so the limit rejects it;
  // SetMaxPixels returns the old limit for the guard to restore.
  const qint64 previous = SetMaxPixels(64 * 48 - 1);
  // Restored on any exit from the test, so later tests keep the old limit.
  const auto restore = qScopeGuard([&] { SetMaxPixels(previous); });
  EXPECT_TRUE(MessageOf<EImageError>([&] { ReadByContent(heic); }).contains("too large"));
}

TEST(HeifProgress, ReportsFromZeroToAHundredAndAnExceptionFromTheHandlerEndsTheRead) {
  SKIP_WITHOUT_HEIF_ENC();
  // heif-enc wraps the picture in a grid of one tile, whose decoding
  // libheif reports.
  const QByteArray heic = HeifEncPicture(Noise(250, 190), "heic");
  QList<int> seen;
  TReadOptions options;
  options.Progress = [&](int Percent) { seen << Percent; };
  // A full read with a progress handler still gives the whole 250 x 190 picture.
  EXPECT_EQ(ReadHeif(heic, options).size(), QSize(250, 190));
  ASSERT_GE(seen.size(), 2);
  EXPECT_EQ(seen.front(), 0);
  EXPECT_EQ(seen.back(), 100);
  // Reports must never go down.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  struct TStop {};
  // Throws at the first report above 0, once decoding has begun; the TStop must come out of
  // ReadHeif as it is, not turned into an EImageError.
  options.Progress = [](int Percent) {
    if (Percent > 0) throw TStop();
  };
  EXPECT_THROW(ReadHeif(heic, options), TStop);
}
