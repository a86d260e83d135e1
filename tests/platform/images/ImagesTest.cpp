/*
 * Tests the Images layer end to end: reading, transforms and refusal of bad input. Each reader is
 * checked on a small fixture both by file extension and by content. Other tests cover transparency
 * merged onto white, reduced JPEG decoding and EXIF orientation, every PCX depth, writing,
 * progress reports, resampling, rotation, cropping, colour reduction, and the refusal of damaged,
 * truncated, oversized or missing input. The fixture bytes come from ImageFixtures and
 * CodecFixtures, and most checks compare decoded pixels with a rebuilt source picture within a
 * tolerance per channel. TMaxPixelsScope changes the global pixel limit for one test only;
 * TVanishingDevice acts as a file that ends before its reported size.
 */
#include "platform/images/Images.h"

#include "CodecFixtures.h"
#include "ImageFixtures.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace Images;
using namespace ImageFixtures;

namespace {

// Keeps the pixel limit for the life of the object.
class TMaxPixelsScope {
public:
  // SetMaxPixels returns the limit it replaces. The destructor puts it back even when a failed
  // ASSERT ends the test early, so later tests see the usual limit.
  explicit TMaxPixelsScope(qint64 Pixels) : FPrevious(SetMaxPixels(Pixels)) {}
  ~TMaxPixelsScope() { SetMaxPixels(FPrevious); }

private:
  qint64 FPrevious;
};

// A device that promises more bytes than it gives: a file cut short or
// removed while it is read.
class TVanishingDevice : public QIODevice {
public:
  // Opened read-only at once, so it can be handed straight to a reader.
  TVanishingDevice(QByteArray Data, qint64 Promised) : FData(std::move(Data)), FPromised(Promised) {
    open(QIODevice::ReadOnly);
  }
  // size() promises Promised bytes while only FData can be read, so a reader that goes by the size
  // runs out part way.
  qint64 size() const override { return FPromised; }
  // Reports random access, like a regular file, so a reader may rely on size().
  bool isSequential() const override { return false; }

protected:
  // Serves bytes from FPos onward. Once FData is used up it returns -1, which QIODevice reads as
  // an error or the end of data.
  qint64 readData(char* Out, qint64 Max) override {
    const qint64 left = FData.size() - FPos;
    if (left <= 0) return -1;
    const qint64 n = std::min(left, Max);
    std::memcpy(Out, FData.constData() + FPos, size_t(n));
    FPos += n;
    return n;
  }
  // Writing always fails.
  qint64 writeData(const char*, qint64) override { return -1; }

private:
  QByteArray FData;
  qint64 FPromised;
  qint64 FPos = 0;
};

}  // namespace

// --- Every reader on a small fixture -------------------------------------------

struct TReaderCase {
  // Name is both the file extension used by the test and the suffix of the test's name.
  const char* Name;
  TImageFormat Format;
  // Bytes and Expected are functions, so each fixture is built when its test runs, not when the
  // suite is set up.
  std::function<QByteArray()> Bytes;
  std::function<QImage()> Expected;
  int Tolerance;        // per channel
  bool CentresOnly;     // lossy: compare the middle of each quadrant only
};

class ReaderFixture : public ::testing::TestWithParam<TReaderCase> {};

TEST_P(ReaderFixture, ReadsByExtensionAndByContent) {
  const TReaderCase& c = GetParam();
  const QByteArray bytes = c.Bytes();
  ASSERT_FALSE(bytes.isEmpty());
  // The content check has to name the case's format before either read.
  EXPECT_EQ(FormatFromContent(bytes), c.Format);

  QTemporaryDir dir;
  // The extension comes from Name, so ReadFile picks its reader from it while ReadByContent sniffs
  // the bytes; both must give the expected picture.
  const QString file = dir.filePath(QStringLiteral("picture.") + QLatin1String(c.Name));
  WriteBytes(file, bytes);
  const QImage byExtension = ReadFile(file);
  const QImage byContent = ReadByContent(bytes);
  for (const QImage& image : {byExtension, byContent}) {
    // Every reader returns RGB888, whatever the file held.
    ASSERT_EQ(image.format(), QImage::Format_RGB888);
    const QImage expected = c.Expected();
    ASSERT_EQ(image.size(), expected.size());
    // Lossy cases compare only the quadrant centres; all others must match every pixel within
    // Tolerance.
    if (c.CentresOnly)
      ExpectQuadrantCentres(image, expected, c.Tolerance);
    else
      ExpectSamePixels(image, expected, c.Tolerance);
  }
}

// JPEG at quality 95 is compared by centres within 24. Every other case, WebP at quality 100
// included, must match exactly. The last argument makes test names such as
// Formats/ReaderFixture.ReadsByExtensionAndByContent/png.
INSTANTIATE_TEST_SUITE_P(
    Formats, ReaderFixture,
    ::testing::Values(
        TReaderCase{"jpg", TImageFormat::Jpeg, [] { return WriteJpeg(Quadrants(), {95, {}}); }, Quadrants, 24, true},
        TReaderCase{"png", TImageFormat::Png, [] { return WritePng(Quadrants()); }, Quadrants, 0, false},
        TReaderCase{"bmp", TImageFormat::Bmp, [] { return QtBytes(Quadrants(), "bmp"); }, Quadrants, 0, false},
        TReaderCase{"tif", TImageFormat::Tiff, [] { return QtBytes(Quadrants(), "tiff"); }, Quadrants, 0, false},
        TReaderCase{"webp", TImageFormat::WebP, [] { return QtBytes(Quadrants(), "webp", 100); }, Quadrants, 0, false},
        TReaderCase{"ppm", TImageFormat::Pnm, [] { return QtBytes(Quadrants(), "ppm"); }, Quadrants, 0, false},
        TReaderCase{"pgm", TImageFormat::Pnm, [] { return QtBytes(Greys(), "pgm"); }, Greys, 0, false},
        TReaderCase{"pbm", TImageFormat::Pnm, [] { return QtBytes(BlackAndWhite(), "pbm"); }, BlackAndWhite, 0, false},
        TReaderCase{"xpm", TImageFormat::Xpm, [] { return QtBytes(Quadrants(), "xpm"); }, Quadrants, 0, false},
        TReaderCase{"ico", TImageFormat::Ico, [] { return QtBytes(Quadrants(), "ico"); }, Quadrants, 0, false},
        TReaderCase{"gif", TImageFormat::Gif, [] { return Gif(Quadrants(), -1); }, Quadrants, 0, false},
        TReaderCase{"tga", TImageFormat::Tga, [] { return Tga(Quadrants(), false); }, Quadrants, 0, false},
        TReaderCase{"pcx", TImageFormat::Pcx, [] { return Pcx24(Quadrants(), true); }, Quadrants, 0, false}),
    [](const ::testing::TestParamInfo<TReaderCase>& Info) { return std::string(Info.param.Name); });

TEST(ImageTransparency, IsMergedOntoWhite) {
  // Half-transparent red and a fully transparent pixel, through each reader
  // that carries transparency.
  QImage rgba(2, 1, QImage::Format_RGBA8888);
  rgba.setPixelColor(0, 0, QColor(255, 0, 0, 128));
  rgba.setPixelColor(1, 0, QColor(0, 0, 0, 0));
  // Each file holds the same two pixels: PNG and WebP through Qt's writers, TGA with 8 alpha bits
  // from the hand-made writer.
  const QList<QPair<const char*, QByteArray>> files = {
      {"png", QtBytes(rgba, "png")},
      {"tga", Tga(rgba, true)},
      {"webp", QtBytes(rgba, "webp", 100)},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const QImage image = ReadByContent(bytes);
    ASSERT_EQ(image.format(), QImage::Format_RGB888);
    // Red at alpha 128 over white keeps red at 255 and brings green and blue to 255 x (1 -
    // 128/255) = 127, allowing for rounding.
    EXPECT_NEAR(image.pixelColor(0, 0).red(), 255, 1);
    EXPECT_NEAR(image.pixelColor(0, 0).green(), 127, 2);
    EXPECT_NEAR(image.pixelColor(0, 0).blue(), 127, 2);
    // Alpha 0 leaves only the white background.
    EXPECT_EQ(image.pixelColor(1, 0), QColor(Qt::white));
  }
  // A GIF's transparent colour.
  const QImage gif = ReadByContent(Gif(Quadrants(), 0));
  // Index 0 is the first colour met, the red at the top left, so the whole red quadrant turns
  // white. The green top right keeps its colour.
  EXPECT_EQ(gif.pixelColor(0, 0), QColor(Qt::white));
  EXPECT_EQ(gif.pixelColor(gif.width() - 1, 0), Quadrants().pixelColor(gif.width() - 1, 0));
}

TEST(ImagePng, ReadsPaletteGreyAnd16BitInterlacedPictures) {
  const QImage source = Quadrants();
  // An 8-bit palette file and a 16-bit-per-channel file of the same four colours must both decode
  // exactly.
  const QList<QImage> variants = {
      source.convertToFormat(QImage::Format_Indexed8),
      source.convertToFormat(QImage::Format_RGBX64),
  };
  for (const QImage& v : variants) {
    const QImage image = ReadPng(QtBytes(v, "png"));
    ExpectSamePixels(image, source, 0);
  }
  const QImage grey = ReadPng(QtBytes(Greys().convertToFormat(QImage::Format_Grayscale8), "png"));
  ExpectSamePixels(grey, Greys(), 0);
  // InterlacedPng is 9 x 9, and its pixel (x, y) is (20x, 20y, 100).
  const QImage interlaced = ReadPng(InterlacedPng());
  ASSERT_EQ(interlaced.size(), QSize(9, 9));
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(interlaced.pixelColor(x, y), QColor(x * 20, y * 20, 100));
}

// --- JPEG scaling and orientation -------------------------------------------------

TEST(JpegScale, PicksTheLargestReductionThatStillGivesTheRequestedSize) {
  // Expected is the divisor applied to each side. 800 x 600 over 8 is exactly 100 x 75, so a
  // request of 100 x 75 allows 8, but 101 or 76 drops it to 4. 401 wide is more than half of 800,
  // so 1. 801 x 601 still gives 8 because reduced sides round up, to 101 x 76. A zero side, or a
  // request larger than the picture, means no reduction.
  struct TCase {
    int W, H, RW, RH, Expected;
  } cases[] = {
      {4000, 3000, 90, 75, 8},  {800, 600, 90, 75, 8},   {800, 600, 100, 75, 8}, {800, 600, 101, 75, 4},
      {800, 600, 100, 76, 4},   {800, 600, 400, 300, 2}, {800, 600, 401, 300, 1}, {801, 601, 101, 76, 8},
      {800, 600, 0, 75, 1},     {800, 600, 90, 0, 1},    {800, 600, 2000, 2000, 1},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(JpegScaleDenominator(c.W, c.H, c.RW, c.RH), c.Expected) << c.W << "x" << c.H << " " << c.RW << "x" << c.RH;
}

TEST(JpegScale, DecodesAtTheReducedSize) {
  const QByteArray jpeg = WriteJpeg(Noise(800, 600), {});
  TReadOptions options;
  options.RequestedWidth = 90;
  options.RequestedHeight = 75;
  // A request of 90 x 75 reduces by 8 to 100 x 75. A width of 300 allows only 2, since a quarter
  // gives 200 and 200 is below 300, so the read is 400 x 300.
  EXPECT_EQ(ReadJpeg(jpeg, options).size(), QSize(100, 75));
  options.RequestedWidth = 300;
  EXPECT_EQ(ReadJpeg(jpeg, options).size(), QSize(400, 300));
  EXPECT_EQ(ReadJpeg(jpeg).size(), QSize(800, 600));
}

// A reduced read still tells how many pixels the whole picture has, as it
// is seen (turned by its EXIF orientation); a full read is its own source.
TEST(JpegScale, AReducedPictureTellsTheSizeOfItsSource) {
  // Orientation 6 turns the stored 800 x 400 into 400 x 800. A 100 x 100 request then reduces by
  // 4, to 100 x 200 as shown, while SourceSize reports the turned full size. A request of 0 reads
  // the whole picture, which is its own source.
  struct TCase {
    int Orientation, Requested;
    QSize Read, Source;
  } cases[] = {
      {1, 100, QSize(200, 100), QSize(800, 400)},
      {6, 100, QSize(100, 200), QSize(400, 800)},
      {1, 0, QSize(800, 400), QSize(800, 400)},
  };
  const QByteArray jpeg = WriteJpeg(Noise(800, 400), {});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Orientation);
    TReadOptions options;
    options.RequestedWidth = options.RequestedHeight = c.Requested;
    const QImage image = ReadJpeg(c.Orientation == 1 ? jpeg : WithExifOrientation(jpeg, c.Orientation, true), options);
    EXPECT_EQ(image.size(), c.Read);
    EXPECT_EQ(SourceSize(image), c.Source);
    // Copies and converted copies keep it.
    EXPECT_EQ(SourceSize(image.convertToFormat(QImage::Format_RGB32)), c.Source);
  }
  // Through the screen's reader, from a file.
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("big.jpg"));
  WriteFileBytes(file, jpeg);
  // ReadScaled on the same file must also report the full 800 x 400.
  EXPECT_EQ(SourceSize(ReadScaled(file, nullptr, 100)), QSize(800, 400));
}

// A size that cannot be a source (smaller than the picture, or not a size
// at all) is not taken, whatever text a picture carries.
TEST(SourceSize, OnlyASizeAtLeastThePicturesOwnIsTaken) {
  // The size is read from the picture's text under the key set below. Only a complete WxH with
  // both sides at least the picture's own 30 x 20 is taken; otherwise the picture's own size is
  // reported.
  const QList<QPair<QString, QSize>> cases = {
      {QStringLiteral("900x600"), QSize(900, 600)}, {QStringLiteral("10x10"), QSize(30, 20)},
      {QStringLiteral("900x"), QSize(30, 20)},      {QStringLiteral("x600"), QSize(30, 20)},
      {QStringLiteral("big"), QSize(30, 20)},       {QString(), QSize(30, 20)},
  };
  for (const auto& [text, expected] : cases) {
    QImage image(30, 20, QImage::Format_RGB888);
    image.setText(QStringLiteral("Tavora.SourceSize"), text);
    EXPECT_EQ(SourceSize(image), expected) << text.toStdString();
  }
  // A null picture reports 0 x 0.
  EXPECT_EQ(SourceSize(QImage()), QSize(0, 0));
}

TEST(JpegOrientation, EveryExifOrientationIsApplied) {
  // Quadrants: red top left, green top right, blue bottom left, yellow
  // bottom right. For each orientation: the displayed size and the colours
  // at the displayed top left and top right.
  const QImage source = Quadrants();  // 32 x 24
  const QColor red = source.pixelColor(0, 0), green = source.pixelColor(31, 0);
  const QColor blue = source.pixelColor(0, 23), yellow = source.pixelColor(31, 23);
  // Orientations 2 to 4 mirror or turn by half; 5 to 8 swap width and height. For 6, a quarter
  // turn clockwise, the stored bottom left blue comes to the top left and the stored top left red
  // to the top right.
  struct TCase {
    int Orientation;
    bool Turned;
    QColor TopLeft, TopRight;
  } cases[] = {
      {1, false, red, green},   {2, false, green, red},  {3, false, yellow, blue}, {4, false, blue, yellow},
      {5, true, red, blue},     {6, true, blue, red},    {7, true, yellow, green}, {8, true, green, yellow},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Orientation);
    const QImage image = ReadJpeg(WithExifOrientation(WriteJpeg(source, {95, {}}), c.Orientation, true));
    ASSERT_EQ(image.size(), c.Turned ? QSize(24, 32) : QSize(32, 24));
    // Sampling 3 pixels in from the corners stays clear of the edges JPEG blurs; 24 allows for the
    // loss at quality 95.
    ExpectNear(image.pixelColor(3, 3), c.TopLeft, 24);
    ExpectNear(image.pixelColor(image.width() - 4, 3), c.TopRight, 24);
  }
  // Big-endian EXIF too.
  EXPECT_EQ(ReadJpeg(WithExifOrientation(WriteJpeg(source, {}), 6, false)).size(), QSize(24, 32));
}

TEST(JpegOrientation, TheRequestedSizeIsMeantForTheTurnedPicture) {
  // Stored 800 x 400, shown 400 x 800: a request of 100 x 200 allows 1/4.
  const QByteArray jpeg = WithExifOrientation(WriteJpeg(Noise(800, 400), {}), 6, true);
  TReadOptions options;
  options.RequestedWidth = 100;
  options.RequestedHeight = 200;
  // Applied to the stored 800 x 400 instead, the same request would allow only 2, since a quarter
  // gives 100 rows, below 200.
  EXPECT_EQ(ReadJpeg(jpeg, options).size(), QSize(100, 200));
}

TEST(JpegColours, CmykPicturesBecomeRgb) {
  const QImage image = ReadJpeg(CmykJpeg());
  ASSERT_EQ(image.size(), QSize(16, 16));
  ExpectNear(image.pixelColor(8, 8), QColor(255, 0, 0), 12);  // full magenta and yellow
}

// --- PCX ----------------------------------------------------------------------------

TEST(PcxReader, ReadsEveryDepthEncodedAndStored) {
  const QImage colours = Quadrants();
  // 16 colours from the header palette, in 4 planes and in one 4-bit plane.
  const QImage sixteen = SixteenColours();
  // The grey case writes a version 4 header with no palette; all the other cases write version 5.
  struct TCase {
    const char* Name;
    QByteArray Bytes;
    QImage Expected;
  } cases[] = {
      {"24 bits RLE", Pcx24(colours, true), colours},
      {"24 bits stored", Pcx24(colours, false), colours},
      {"8 bits with palette", Pcx8(colours, true), colours},
      {"8 bits without palette is grey", Pcx8(Greys(), false), Greys()},
      {"4 planes of 1 bit", PcxPlanar16(sixteen), sixteen},
      {"1 plane of 4 bits", PcxPacked16(sixteen), sixteen},
      {"1 bit", PcxMono(BlackAndWhite()), BlackAndWhite()},
  };
  // Every depth must decode exactly. The 4-plane and packed cases depend on the header palette
  // that PcxHeader fills with SixteenColour.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ExpectSamePixels(ReadPcx(c.Bytes), c.Expected, 0);
  }
}

TEST(PcxReader, RunsMayCrossLinesAndByteArraysFromHand) {
  // 3 x 2, 8 bits, no palette (grey), bytes per line 4 (padded): one run of
  // 8 bytes of value 7 covers both lines.
  QByteArray file = PcxHeader(8, 1, 3, 2, 4, 1);
  // Version 4 with 8 bits and no palette is read as grey.
  file[1] = 4;
  // 0xC8 is a run of 8 copies of 7, which fills both padded 4-byte lines. The last pixel, (2, 1),
  // shows that the run carried over into the second line.
  file.append("\xC8\x07", 2);
  const QImage image = ReadPcx(file);
  ASSERT_EQ(image.size(), QSize(3, 2));
  EXPECT_EQ(image.pixelColor(2, 1), QColor(7, 7, 7));

  // A literal byte below 0xC0 stands for itself; 0xC1 0xC5 is one 0xC5.
  QByteArray literal = PcxHeader(8, 1, 2, 1, 2, 1);
  literal[1] = 4;
  literal.append("\x10\xC1\xC5", 3);
  const QImage l = ReadPcx(literal);
  EXPECT_EQ(l.pixelColor(0, 0), QColor(0x10, 0x10, 0x10));
  EXPECT_EQ(l.pixelColor(1, 0), QColor(0xC5, 0xC5, 0xC5));
}

TEST(PcxReader, VersionThreeFilesUseTheStandardSixteenColours) {
  QByteArray file = PcxHeader(4, 1, 2, 1, 1, 1);
  // Version 3 ignores the header palette, which still holds SixteenColour, and uses the standard
  // 16 colours instead.
  file[1] = 3;
  file.append("\x1F", 1);  // indices 1 and 15
  const QImage image = ReadPcx(file);
  // 0x1F holds index 1 in its high nibble and 15 in its low one.
  EXPECT_EQ(image.pixelColor(0, 0), QColor(0, 0, 170));
  EXPECT_EQ(image.pixelColor(1, 0), QColor(255, 255, 255));
}

// --- Writing ------------------------------------------------------------------------

TEST(ImageWriting, WritesByExtension) {
  QTemporaryDir dir;
  const QImage source = Quadrants();
  struct TCase {
    const char* Ext;
    int Tolerance;
  } cases[] = {{"png", 0}, {"bmp", 0}, {"tif", 0}, {"tiff", 0}, {"ppm", 0}, {"jpg", 24}, {"jpeg", 24}, {"webp", 40}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Ext);
    const QString file = dir.filePath(QStringLiteral("out.") + QLatin1String(c.Ext));
    // WriteFile picks the writer from the extension, tif and tiff alike, jpg and jpeg alike.
    // Reading back by extension must land near the source's centres, within 24 for JPEG and 40 for
    // WebP.
    WriteFile(source, file);
    const QImage back = ReadFile(file);
    ASSERT_EQ(back.size(), source.size());
    ExpectQuadrantCentres(back, source, c.Tolerance);
  }
  // The bytes written carry the real format, not just the file name.
  EXPECT_EQ(FormatFromContent(ReadFileBytes(dir.filePath("out.jpg"))), TImageFormat::Jpeg);
  EXPECT_EQ(FormatFromContent(ReadFileBytes(dir.filePath("out.png"))), TImageFormat::Png);
  // An extension with no writer throws before any file is created.
  EXPECT_TRUE(MessageOf<EImageError>([&] { WriteFile(source, dir.filePath("out.xyz")); }).startsWith("No writer"));
  EXPECT_FALSE(QFile::exists(dir.filePath("out.xyz")));
}

TEST(ImageWriting, JpegQualityChangesTheSize) {
  const QImage noise = Noise(200, 150);
  const QByteArray low = WriteJpeg(noise, {10, {}});
  const QByteArray high = WriteJpeg(noise, {95, {}});
  // Quality 10 must give less than half the bytes of quality 95 on the same noise.
  EXPECT_LT(low.size() * 2, high.size());
  EXPECT_EQ(ReadJpeg(low).size(), QSize(200, 150));
}

TEST(ImageWriting, PngKeepsEveryPixel) {
  // The odd 61 x 17 noise picture must come back pixel for pixel.
  const QImage noise = Noise(61, 17);
  ExpectSamePixels(ReadPng(WritePng(noise)), noise, 0);
}

TEST(ImageProgress, ReportsRisingPercentagesToAHundred) {
  QList<int> seen;
  TReadOptions options;
  options.Progress = [&](int p) { seen.append(p); };
  // Each read of a 64 x 300 picture, as JPEG, PNG and run-length PCX, must report at least three
  // values, start at 0, end at 100 and never fall.
  for (const QByteArray& bytes : {WriteJpeg(Noise(64, 300), {}), WritePng(Noise(64, 300)), Pcx24(Noise(64, 300), true)}) {
    seen.clear();
    ReadByContent(bytes, options);
    ASSERT_GE(seen.size(), 3);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  }
}

TEST(ImageProgress, AnExceptionFromTheHandlerEndsTheReadCleanly) {
  // Thrown from the middle of libjpeg's, libpng's and our own decoding; the
  // sanitizers see any leak or corruption.
  struct TStop {};
  TReadOptions options;
  options.Progress = [](int p) {
    // The throw comes once the read passes 40, so it happens mid-decode rather than at the first
    // report.
    if (p >= 40) throw TStop();
  };
  // The exception must reach the caller as TStop, not turned into EImageError.
  for (const QByteArray& bytes : {WriteJpeg(Noise(64, 300), {}), WritePng(Noise(64, 300)), Pcx24(Noise(64, 300), true)})
    EXPECT_THROW(ReadByContent(bytes, options), TStop);
  TWriteOptions write;
  write.Progress = options.Progress;
  EXPECT_THROW(WriteJpeg(Noise(64, 300), write), TStop);
  EXPECT_THROW(WritePng(Noise(64, 300), write), TStop);
  // The writers and Resample take the same handler and must let its exception through as well.
  EXPECT_THROW(Resample(Noise(64, 300), 30, 30, TResampleFilter::Lanczos3, options.Progress), TStop);
}

// --- Transforms ---------------------------------------------------------------------

TEST(ImageResample, LanczosKeepsFlatColoursAndAveragesFineDetail) {
  QImage flat(40, 30, QImage::Format_RGB888);
  flat.fill(QColor(90, 140, 200));
  // A flat colour must survive shrinking, a stretch by one row and enlarging, within 1 per
  // channel.
  for (const QSize& size : {QSize(7, 5), QSize(40, 31), QSize(123, 77)}) {
    const QImage out = Resample(flat, size.width(), size.height(), TResampleFilter::Lanczos3);
    ASSERT_EQ(out.size(), size);
    ExpectSamePixels(out, [&] {
      QImage e(size, QImage::Format_RGB888);
      e.fill(QColor(90, 140, 200));
      return e;
    }(), 1);
  }
  // One-pixel stripes reduced 4 times become grey; an edge stays sharp
  // and where it was.
  QImage stripes(64, 8, QImage::Format_RGB888);
  for (int x = 0; x < 64; ++x)
    for (int y = 0; y < 8; ++y) stripes.setPixelColor(x, y, x % 2 ? Qt::white : Qt::black);
  const QImage grey = Resample(stripes, 16, 2, TResampleFilter::Lanczos3);
  // Only columns 2 to 13 are checked, away from both borders. Every 4 source columns, two black
  // and two white, average to about 128.
  for (int x = 2; x < 14; ++x) EXPECT_NEAR(grey.pixelColor(x, 1).red(), 128, 3) << x;
  QImage edge(100, 4, QImage::Format_RGB888);
  for (int x = 0; x < 100; ++x)
    for (int y = 0; y < 4; ++y) edge.setPixelColor(x, y, x < 50 ? Qt::black : Qt::white);
  // The edge at column 50 of 100 maps to column 25 of 50. Pixels 20 and 30 must be pure, and 23
  // and 26, close to the edge, nearly so.
  const QImage half = Resample(edge, 50, 2, TResampleFilter::Lanczos3);
  EXPECT_EQ(half.pixelColor(20, 0).red(), 0);
  EXPECT_EQ(half.pixelColor(30, 0).red(), 255);
  EXPECT_LT(half.pixelColor(23, 0).red(), 30);
  EXPECT_GT(half.pixelColor(26, 0).red(), 225);
}

TEST(ImageResample, NearestNeighbourRepeatsAndPicksPixels) {
  const QImage source = Quadrants();  // 32 x 24
  // Doubling repeats each source pixel in a 2 x 2 block.
  const QImage big = Resample(source, 64, 48, TResampleFilter::None);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(big.pixelColor(x, y), source.pixelColor(x / 2, y / 2));
  // Reducing to 4 x 3 takes one source pixel per 8 x 8 cell, so there is one colour from each
  // quadrant and nothing blended. The corner cells take the source's corner pixels.
  const QImage small = Resample(source, 4, 3, TResampleFilter::None);
  QSet<QRgb> colours;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) colours.insert(small.pixel(x, y));
  EXPECT_EQ(colours.size(), 4);  // only colours of the source, no blend
  EXPECT_EQ(small.pixelColor(0, 0), source.pixelColor(0, 0));
  EXPECT_EQ(small.pixelColor(3, 2), source.pixelColor(31, 23));
  // A width of zero or below is refused with either filter.
  EXPECT_THROW(Resample(source, 0, 5, TResampleFilter::None), EImageError);
  EXPECT_THROW(Resample(source, -3, 5, TResampleFilter::Lanczos3), EImageError);
}

TEST(ImageRotate, QuarterTurnsClockwise) {
  const QImage source = Quadrants();
  const QColor red = source.pixelColor(0, 0), green = source.pixelColor(31, 0);
  const QColor blue = source.pixelColor(0, 23), yellow = source.pixelColor(31, 23);
  struct TCase {
    int Turns;
    QSize Size;
    QColor TopLeft, TopRight, BottomLeft;
  } cases[] = {
      {0, {32, 24}, red, green, blue},   {1, {24, 32}, blue, red, yellow},  {2, {32, 24}, yellow, blue, green},
      {3, {24, 32}, green, yellow, red}, {-1, {24, 32}, green, yellow, red}, {5, {24, 32}, blue, red, yellow},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Turns);
    // Turns count clockwise quarter turns, taken modulo 4 for negatives too: -1 acts as 3 and 5
    // acts as 1. One turn brings the blue bottom left to the top left and the red top left to the
    // top right.
    const QImage r = RotateQuarterTurns(source, c.Turns);
    ASSERT_EQ(r.size(), c.Size);
    EXPECT_EQ(r.pixelColor(0, 0), c.TopLeft);
    EXPECT_EQ(r.pixelColor(r.width() - 1, 0), c.TopRight);
    EXPECT_EQ(r.pixelColor(0, r.height() - 1), c.BottomLeft);
  }
  // Four turns give the picture back pixel for pixel.
  const QImage noise = Noise(13, 7);
  // One turn and then three make a full turn. The 13 x 7 size checks that unequal, odd sides swap
  // correctly.
  ExpectSamePixels(RotateQuarterTurns(RotateQuarterTurns(noise, 1), 3), noise, 0);
}

TEST(ImageCrop, ClipsToThePictureAndRefusesNothing) {
  const QImage source = Noise(20, 10);
  // The rectangle is clipped to the picture: starting at (15, 5) on 20 x 10 leaves 5 x 5.
  const QImage part = Crop(source, QRect(15, 5, 10, 10));
  ASSERT_EQ(part.size(), QSize(5, 5));
  EXPECT_EQ(part.pixelColor(0, 0), source.pixelColor(15, 5));
  EXPECT_EQ(part.format(), QImage::Format_RGB888);
  // A rectangle wholly outside the picture, or one of zero width, leaves nothing, and both throw.
  EXPECT_THROW(Crop(source, QRect(30, 0, 5, 5)), EImageError);
  EXPECT_THROW(Crop(source, QRect(2, 2, 0, 5)), EImageError);
}

TEST(ImageColours, ReductionLeavesAtMost256ColoursCloseToTheOriginal) {
  const QImage noise = Noise(128, 96);
  const QImage reduced = ReduceTo256Colours(noise);
  ASSERT_EQ(reduced.size(), noise.size());
  ASSERT_EQ(reduced.format(), QImage::Format_RGB888);
  QSet<QRgb> colours;
  double error = 0;
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 128; ++x) {
      colours.insert(reduced.pixel(x, y));
      const QColor a = noise.pixelColor(x, y), b = reduced.pixelColor(x, y);
      error += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    }
  // The lower bound of 64 rules out a result that collapses to a few colours. The error is
  // averaged over every channel of every pixel.
  EXPECT_LE(colours.size(), 256);
  EXPECT_GT(colours.size(), 64);
  EXPECT_LT(error / (128 * 96 * 3), 12.0);
  // A picture of few colours keeps them exactly.
  ExpectSamePixels(ReduceTo256Colours(Quadrants()), Quadrants(), 0);
}

// --- Bad input ------------------------------------------------------------------------

TEST(ImageBadInput, TruncatedFilesOfEveryFormatFail) {
  const QImage noise = Noise(40, 30);
  // The two PCX entries cover the 24-bit layout and the 8-bit one with a palette.
  const QList<QPair<TImageFormat, QByteArray>> files = {
      {TImageFormat::Jpeg, WriteJpeg(noise, {})},    {TImageFormat::Png, WritePng(noise)},
      {TImageFormat::Pcx, Pcx24(noise, true)},        {TImageFormat::Pcx, Pcx8(Quadrants(), true)},
      {TImageFormat::Bmp, QtBytes(noise, "bmp")},     {TImageFormat::Tiff, QtBytes(noise, "tiff")},
      {TImageFormat::WebP, QtBytes(noise, "webp")},   {TImageFormat::Pnm, QtBytes(noise, "ppm")},
      {TImageFormat::Xpm, QtBytes(Quadrants(), "xpm")}, {TImageFormat::Ico, QtBytes(noise, "ico")},
      {TImageFormat::Gif, Gif(Quadrants(), -1)},      {TImageFormat::Tga, Tga(noise, false)},
  };
  for (const auto& [format, bytes] : files) {
    // Each file is cut at 0, 10, 50 and 90 percent of its length, keeping at least one byte. Read
    // with the known format, not by sniffing, must throw EImageError every time.
    for (const double part : {0.0, 0.1, 0.5, 0.9}) {
      SCOPED_TRACE(FormatName(format).toStdString() + " cut at " + std::to_string(part));
      const QByteArray cut = bytes.left(std::max<qsizetype>(1, qsizetype(bytes.size() * part)));
      EXPECT_THROW(Read(cut, format), EImageError);
    }
  }
}

TEST(ImageBadInput, CorruptFilesEndInAnErrorOrAPicture) {
  // Bytes overwritten after the first 16: no crash, no other exception, and
  // whatever is read is a proper 24-bit picture.
  const QImage noise = Noise(40, 30);
  const QList<QByteArray> files = {WriteJpeg(noise, {}),     WritePng(noise),          Pcx24(noise, true),
                                   Pcx8(Quadrants(), true), QtBytes(noise, "bmp"),     QtBytes(noise, "tiff"),
                                   QtBytes(noise, "webp"),   QtBytes(noise, "ppm"),     QtBytes(Quadrants(), "xpm"),
                                   QtBytes(noise, "ico"),    Gif(Quadrants(), -1),     Tga(noise, false)};
  // One seed runs through all the files, so each file gets different damage and the run repeats
  // exactly. The first 16 bytes stay intact so the format can still be recognised from the
  // content.
  quint32 seed = 12345;
  for (const QByteArray& original : files) ExpectDamagedReadsEndCleanly(original, 20, 8, 16, seed);
}

TEST(ImageBadInput, HeadersClaimingTooManyPixelsAreRefusedBeforeAllocation) {
  // 100000 x 100000 pixels would be 30 GB: every reader must refuse from
  // the header alone.
  const QList<QPair<const char*, QByteArray>> files = {
      {"jpeg", HugeJpeg(65000, 65000)}, {"png", HugePng(100000, 100000)},
      {"pcx", HugePcx(65535, 65535)},     {"bmp", HugeBmp(100000, 100000)},
      {"gif", HugeGif(65535, 65535)},     {"tiff", HugeTiff(100000, 100000)},
      {"ppm", QByteArray("P6\n100000 100000\n255\n") + QByteArray(64, 'x')},
      {"tga", HugeTga(65535, 65535)},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    // Refusal is recognised by "too large" in the message; any other error, such as one for
    // missing data, fails the check.
    const QString message = MessageOf<EImageError>([&] { ReadByContent(bytes); });
    EXPECT_TRUE(message.contains("too large")) << message.toStdString();
  }
}

TEST(ImageBadInput, ThePixelLimitAppliesToEveryReader) {
  // 767 pixels, one fewer than the 768 of Quadrants' 32 x 24, so every reader must refuse even
  // this small picture.
  TMaxPixelsScope limit(32 * 24 - 1);
  const QList<QByteArray> files = {WriteJpeg(Quadrants(), {}), WritePng(Quadrants()), Pcx24(Quadrants(), true),
                                   QtBytes(Quadrants(), "bmp"), QtBytes(Quadrants(), "tiff"),
                                   QtBytes(Quadrants(), "ppm"), Gif(Quadrants(), -1), Tga(Quadrants(), false)};
  for (const QByteArray& bytes : files)
    EXPECT_TRUE(MessageOf<EImageError>([&] { ReadByContent(bytes); }).contains("too large")) << FormatName(FormatFromContent(bytes)).toStdString();
  // A scaled JPEG within the limit is still refused when the whole picture is not.
  TReadOptions options;
  options.RequestedWidth = 4;
  options.RequestedHeight = 3;
  // A 4 x 3 request would decode only 12 pixels, but the limit is checked against the whole 768.
  EXPECT_THROW(ReadJpeg(WriteJpeg(Quadrants(), {}), options), EImageError);
}

TEST(ImageBadInput, EmptyMissingFolderAndVanishingFilesFail) {
  QTemporaryDir dir;
  const QString empty = dir.filePath("empty.jpg");
  WriteBytes(empty, QByteArray());
  // A folder with a picture's name must fail as not a picture, which is a different message from a
  // missing path.
  QDir(dir.path()).mkdir("folder.png");
  EXPECT_TRUE(MessageOf<EImageError>([&] { ReadFile(empty); }).startsWith("Empty picture file"));
  EXPECT_TRUE(MessageOf<EImageError>([&] { ReadFile(dir.filePath("folder.png")); }).startsWith("Not a picture file"));
  EXPECT_TRUE(MessageOf<EImageError>([&] { ReadFile(dir.filePath("missing.png")); }).startsWith("Unable to open"));
  const QByteArray png = WritePng(Quadrants());
  // The device promises the whole PNG but gives only half of it, and the read must end in a read
  // error.
  TVanishingDevice device(png.left(png.size() / 2), png.size());
  EXPECT_TRUE(MessageOf<EImageError>([&] { ReadDeviceBytes(device, "gone.png"); }).startsWith("Unable to read the file"));
  // Empty bytes, and bytes of no known format, fail as well.
  EXPECT_THROW(Read(QByteArray(), TImageFormat::Png), EImageError);
  EXPECT_THROW(ReadByContent(QByteArray("not a picture at all")), EImageError);
}

TEST(ImageBadInput, CraftedJpegsFail) {
  // Tables only, no frame; a progressive file with more scans than any real
  // one.
  EXPECT_THROW(ReadJpeg(QByteArray("\xFF\xD8\xFF\xD9", 4)), EImageError);
  EXPECT_THROW(ReadJpeg(ManyScansJpeg(600)), EImageError);
  EXPECT_NO_THROW(ReadJpeg(ManyScansJpeg(20)));
}

TEST(ImageFormats, ExtensionsAndContent) {
  struct TCase {
    const char* Name;
    TImageFormat Format;
  } cases[] = {{"a.JPG", TImageFormat::Jpeg}, {"b.jpeg", TImageFormat::Jpeg}, {"c.jpe", TImageFormat::Jpeg},
               {"d.Png", TImageFormat::Png},  {"e.tif", TImageFormat::Tiff},  {"f.TIFF", TImageFormat::Tiff},
               {"g.pcx", TImageFormat::Pcx},  {"h.pgm", TImageFormat::Pnm},   {"/x.y/file", TImageFormat::Unknown},
               {"i.spx", TImageFormat::Unknown}, {"webp", TImageFormat::WebP}, {".ico", TImageFormat::Ico}};
  // Extensions match in any case, and a dot in a folder name is not an extension. A bare "webp",
  // or just ".ico", is taken as the extension.
  for (const TCase& c : cases) EXPECT_EQ(FormatFromExtension(c.Name), c.Format) << c.Name;
  // Sniffing recognises PNM from its P5 start; plain text and empty bytes are Unknown.
  EXPECT_EQ(FormatFromContent(QByteArray("P5 2 2 255 ")), TImageFormat::Pnm);
  EXPECT_EQ(FormatFromContent(QByteArray("Hello world")), TImageFormat::Unknown);
  EXPECT_EQ(FormatFromContent(QByteArray()), TImageFormat::Unknown);
}
