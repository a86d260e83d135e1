/*
 * Builds small, repeatable test pictures and the bytes of picture files in the formats the picture
 * layer reads, plus gtest checks that compare decoded pictures. Qt's QImageWriter makes the bytes
 * where it has a writer (QtBytes). GIF, TGA, PCX, EXIF blocks and the oversized headers are put
 * together by hand with the little-endian helpers. Every builder gives the same pixels on every
 * call, so a test can rebuild the expected picture and compare it with what a reader returns.
 * PcxHeader puts the SixteenColour values in its header palette, so the 1- and 4-bit PCX fixtures
 * decode back to the colours of SixteenColours.
 */
#pragma once

// Small pictures made by the tests, in every format the picture layer
// reads: through Qt's writers where Qt has one, byte by byte where not.

#include "platform/images/Images.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace ImageFixtures {

inline void WriteBytes(const QString& FileName, const QByteArray& Bytes) {
  // A failed ASSERT here only returns from this function, so a caller that writes and then reads
  // carries on. Truncate makes sure no longer earlier content survives past the new bytes.
  QFile f(FileName);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(f.write(Bytes), Bytes.size());
}

// 32 x 24: red top left, green top right, blue bottom left, yellow bottom
// right.
inline QImage Quadrants() {
  QImage image(32, 24, QImage::Format_RGB888);
  // Each quadrant is 16 x 12. Any two of the four colours differ by far more than 24 in at least
  // one channel, so a lossy reader's quadrant centres can still be told apart.
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x)
      image.setPixelColor(x, y, y < 12 ? (x < 16 ? QColor(200, 30, 40) : QColor(20, 180, 60))
                                       : (x < 16 ? QColor(30, 50, 210) : QColor(230, 220, 40)));
  return image;
}

inline QImage Greys() {
  QImage image(32, 24, QImage::Format_RGB888);
  // Each column is one grey level, x * 8, from 0 at x = 0 to 248 at x = 31. Every level fits a
  // byte, and in an 8-bit PCX without a palette each level is its own index.
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 32; ++x) image.setPixelColor(x, y, QColor::fromRgb(x * 8, x * 8, x * 8));
  return image;
}

inline QImage BlackAndWhite() {
  QImage image(30, 20, QImage::Format_RGB888);  // not a multiple of 8 wide
  // Checks of 4 x 4: a pixel is white when x / 4 + y / 4 is odd, so (4, 0) gives 1 and is white,
  // and (4, 4) gives 2 and is black. With 30 columns, the last byte of each 1-bit line holds only
  // 6 pixels.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) image.setPixelColor(x, y, ((x / 4) + (y / 4)) % 2 ? Qt::white : Qt::black);
  return image;
}

// The 16 colours the PCX fixtures put in their header palette.
inline QColor SixteenColour(int I) { return QColor(I * 16, 255 - I * 16, (I * 37) % 256); }

// 19 x 3: the 16 colours, then 3 more of the first.
inline QImage SixteenColours() {
  QImage image(19, 3, QImage::Format_RGB888);
  // The red channel I * 16 is different for each I, so all 16 colours are distinct and
  // SixteenIndex can map a pixel back to one index. (x + y) % 16 starts each row one colour later,
  // and the odd width of 19 forces padded PCX lines.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 19; ++x) image.setPixelColor(x, y, SixteenColour((x + y) % 16));
  return image;
}

// Deterministic, photo-like: smooth shapes with some noise.
inline QImage Noise(int W, int H) {
  QImage image(W, H, QImage::Format_RGB888);
  // The seed depends only on the size, so two calls with the same W and H give identical pictures.
  // Each pixel moves a 32-bit xorshift state on by three shifts.
  quint32 seed = 0x9E3779B9u ^ quint32(W * 7919 + H);
  for (int y = 0; y < H; ++y) {
    // Writing through scanLine stores three bytes per pixel in RGB888 order: d[0] red, d[1] green,
    // d[2] blue.
    uchar* d = image.scanLine(y);
    for (int x = 0; x < W; ++x, d += 3) {
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      // seed % 41 is 0 to 40, so the noise n lies between -20 and 20.
      const int n = int(seed % 41) - 20;
      // Red rises from 0 to 255 across the width, and std::max(1, W - 1) keeps a one-pixel-wide
      // picture from dividing by zero. Green does the same down the height, and blue is a ramp
      // that repeats every 64 diagonal steps. Each channel is clamped after the noise is added.
      d[0] = uchar(std::clamp((x * 255) / std::max(1, W - 1) + n, 0, 255));
      d[1] = uchar(std::clamp((y * 255) / std::max(1, H - 1) + n, 0, 255));
      d[2] = uchar(std::clamp(((x + y) % 64) * 4 + n, 0, 255));
    }
  }
  return image;
}

// Quality -1 leaves the writer at its default; the WebP fixtures pass 100.
inline QByteArray QtBytes(const QImage& Image, const char* Format, int Quality = -1) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, Format);
  writer.setQuality(Quality);
  // EXPECT rather than ASSERT still returns the bytes, which may be empty; ReaderFixture asserts
  // that they are not.
  EXPECT_TRUE(writer.write(Image)) << Format << ": " << writer.errorString().toStdString();
  return out;
}

// Only red, green and blue are compared; alpha is not looked at.
inline void ExpectNear(const QColor& A, const QColor& B, int Tolerance) {
  EXPECT_NEAR(A.red(), B.red(), Tolerance);
  EXPECT_NEAR(A.green(), B.green(), Tolerance);
  EXPECT_NEAR(A.blue(), B.blue(), Tolerance);
}

inline void ExpectSamePixels(const QImage& A, const QImage& B, int Tolerance) {
  // A size mismatch stops the check before any pixel is read.
  ASSERT_EQ(A.size(), B.size());
  int bad = 0;
  for (int y = 0; y < A.height(); ++y)
    for (int x = 0; x < A.width(); ++x) {
      const QColor a = A.pixelColor(x, y), b = B.pixelColor(x, y);
      if (std::abs(a.red() - b.red()) > Tolerance || std::abs(a.green() - b.green()) > Tolerance ||
          std::abs(a.blue() - b.blue()) > Tolerance) {
        // Only the first three mismatching pixels are reported by position, which keeps the output
        // short. The final EXPECT_EQ still shows how many differ in all.
        if (++bad <= 3)
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << a.name().toStdString() << " vs " << b.name().toStdString();
      }
    }
  EXPECT_EQ(bad, 0);
}

// The largest difference of one channel between two pictures of one size.
inline int LargestDifference(const QImage& A, const QImage& B) {
  // Only the overlap of the two sizes is scanned, so pictures of different sizes give a number
  // without any failure.
  int most = 0;
  for (int y = 0; y < std::min(A.height(), B.height()); ++y)
    for (int x = 0; x < std::min(A.width(), B.width()); ++x) {
      const QColor a = A.pixelColor(x, y), b = B.pixelColor(x, y);
      most = std::max({most, std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
    }
  return most;
}

inline void ExpectQuadrantCentres(const QImage& A, const QImage& B, int Tolerance) {
  ASSERT_EQ(A.size(), B.size());
  // Samples at a quarter and three quarters of each side. For 32 x 24 these are (8, 6), (24, 6),
  // (8, 18) and (24, 18), each in the middle of one Quadrants quadrant and away from the edges
  // that lossy coding blurs.
  for (int qy : {1, 3})
    for (int qx : {1, 3}) ExpectNear(A.pixelColor(A.width() * qx / 4, A.height() * qy / 4), B.pixelColor(B.width() * qx / 4, B.height() * qy / 4), Tolerance);
}

// Reads the file Rounds times, each time with Changes bytes after the first
// Keep overwritten: every read ends in the picture layer's error or in a
// proper 24-bit picture (and the sanitizers see any bad access).
inline void ExpectDamagedReadsEndCleanly(const QByteArray& Original, int Rounds, int Changes, qsizetype Keep,
                                         quint32& Seed) {
  // Seed is passed by reference, so successive calls continue one pseudo-random sequence and a
  // whole test repeats exactly from its starting seed.
  for (int round = 0; round < Rounds; ++round) {
    QByteArray bytes = Original;
    for (int i = 0; i < Changes; ++i) {
      // One linear congruential step per change. Seed modulo the length after Keep picks the
      // position, and the top byte, Seed >> 24, is the new value. Original must be longer than
      // Keep bytes.
      Seed = Seed * 1664525u + 1013904223u;
      bytes[Keep + qsizetype(Seed % quint32(bytes.size() - Keep))] = char(Seed >> 24);
    }
    // Only EImageError is caught, so any other exception leaves the loop and fails the test. A
    // picture that is returned must be RGB888 and at least one pixel wide.
    try {
      const QImage image = Images::ReadByContent(bytes);
      EXPECT_EQ(image.format(), QImage::Format_RGB888);
      EXPECT_GT(image.width(), 0);
    } catch (const Images::EImageError&) {
    }
  }
}

// --- Little-endian helpers -------------------------------------------------------

inline void Put16(QByteArray& B, int V) {
  // Little-endian: low byte first. Put32 writes its low half first in the same way.
  B.append(char(V & 0xFF));
  B.append(char((V >> 8) & 0xFF));
}
inline void Put32(QByteArray& B, quint32 V) {
  Put16(B, int(V & 0xFFFF));
  Put16(B, int(V >> 16));
}
// Big-endian, high byte first, for the MM form of the EXIF block.
inline void PutBE32(QByteArray& B, quint32 V) {
  for (int s : {24, 16, 8, 0}) B.append(char((V >> s) & 0xFF));
}

// --- EXIF ----------------------------------------------------------------------------

// The JPEG with an EXIF block of that orientation in front.
inline QByteArray WithExifOrientation(const QByteArray& Jpeg, int Orientation, bool LittleEndian) {
  // u16 and u32 follow the byte order named by the TIFF header, II for little-endian and MM for
  // big-endian, so one layout serves both.
  QByteArray tiff;
  auto u16 = [&](int V) {
    if (LittleEndian) Put16(tiff, V);
    else {
      tiff.append(char((V >> 8) & 0xFF));
      tiff.append(char(V & 0xFF));
    }
  };
  auto u32 = [&](quint32 V) {
    if (LittleEndian) Put32(tiff, V);
    else PutBE32(tiff, V);
  };
  tiff.append(LittleEndian ? "II" : "MM");
  // 42, then offset 8 of the first directory, which starts right after this 8-byte header.
  u16(42);
  u32(8);
  u16(2);  // two entries: a resolution first, then the orientation
  // Tag 0x011A, type 5, one value, kept at offset 38. That is 8 header bytes, 2 for the count, 2 x
  // 12 for the entries and 4 for the next-directory offset.
  u16(0x011A);
  u16(5);
  u32(1);
  u32(38);
  // Tag 0x0112, type 3, one value written in place; the u16(0) after it pads the value to 4 bytes.
  u16(0x0112);
  u16(3);
  u32(1);
  u16(Orientation);
  u16(0);
  // No next directory. Then come the two 32-bit halves of the value at offset 38: 72 over 1.
  u32(0);
  u32(72);
  u32(1);
  QByteArray segment("\xFF\xE1", 2);
  // The length counts its own 2 bytes, the 6-byte Exif prefix and the 46-byte TIFF block: 2 + 6 +
  // 46 = 54.
  const int length = 2 + 6 + int(tiff.size());
  segment.append(char(length >> 8));
  segment.append(char(length & 0xFF));
  segment.append(QByteArray("Exif\0\0", 6));
  segment.append(tiff);
  // The segment goes right after the JPEG's first two bytes, its start-of-image marker, ahead of
  // every other segment.
  return Jpeg.left(2) + segment + Jpeg.mid(2);
}

// --- GIF ---------------------------------------------------------------------------

// A GIF of a picture with at most 4 colours, LZW coded with a clear code
// before every pixel (so the code size never grows). TransparentIndex -1
// for none.
inline QByteArray Gif(const QImage& Image, int TransparentIndex) {
  // Palette indices follow the order of first appearance in reading order, so for Quadrants index
  // 0 is the colour of the top left pixel.
  QList<QRgb> palette;
  QList<int> indices;
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x) {
      const QRgb c = Image.pixel(x, y);
      qsizetype i = palette.indexOf(c);
      if (i < 0) {
        palette.append(c);
        i = palette.size() - 1;
      }
      indices.append(int(i));
    }
  // More than 4 colours fails the check, but the file is still built. Shorter palettes are filled
  // with black up to the 4 entries the header announces.
  EXPECT_LE(palette.size(), 4);
  while (palette.size() < 4) palette.append(qRgb(0, 0, 0));
  QByteArray b("GIF89a");
  Put16(b, Image.width());
  Put16(b, Image.height());
  b.append(char(0x91));  // global table of 4 colours
  // Background index and aspect ratio, both zero.
  b.append('\0');
  b.append('\0');
  for (QRgb c : palette) {
    b.append(char(qRed(c)));
    b.append(char(qGreen(c)));
    b.append(char(qBlue(c)));
  }
  // An extension block that carries TransparentIndex goes before the image descriptor.
  if (TransparentIndex >= 0) {
    b.append("\x21\xF9\x04\x01\x00\x00", 6);
    b.append(char(TransparentIndex));
    b.append('\0');
  }
  // Image descriptor: placed at 0, 0, covering the whole picture, with a flags byte of zero.
  b.append(',');
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, Image.width());
  Put16(b, Image.height());
  b.append('\0');
  b.append('\x02');  // minimum code size
  QByteArray codes;
  quint32 acc = 0;
  int bits = 0;
  // Codes are 3 bits wide and packed from the lowest bit up. With index 1 first, put(4) leaves acc
  // 4 in 3 bits and put(1) makes 12 in 6 bits. The next put(4) adds 256, giving 9 bits, so byte 12
  // is sent and acc 1 in 1 bit carries over.
  auto put = [&](int Code) {
    acc |= quint32(Code) << bits;
    bits += 3;
    while (bits >= 8) {
      codes.append(char(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  };
  // Clear code 4 resets the decoder's table before each index, so no table entries build up and 3
  // bits serve the whole stream.
  for (int i : indices) {
    put(4);  // clear
    put(i);
  }
  // End code 5; any bits still held are flushed in one last byte.
  put(5);  // end
  if (bits) codes.append(char(acc & 0xFF));
  // The data goes out in sub-blocks of at most 255 bytes, each led by its length. A zero-length
  // block ends the data and ';' ends the file.
  for (qsizetype at = 0; at < codes.size(); at += 255) {
    const QByteArray block = codes.mid(at, 255);
    b.append(char(block.size()));
    b.append(block);
  }
  b.append('\0');
  b.append(';');
  return b;
}

// --- TGA ---------------------------------------------------------------------------

inline QByteArray TgaHeader(int W, int H, int Bits, int Descriptor) {
  // An 18-byte header with no identification field and no colour map; width and height are
  // little-endian at offsets 12 to 15.
  QByteArray b(18, '\0');
  b[2] = 2;  // true colour, stored
  b[12] = char(W & 0xFF);
  b[13] = char(W >> 8);
  b[14] = char(H & 0xFF);
  b[15] = char(H >> 8);
  b[16] = char(Bits);
  b[17] = char(Descriptor);
  return b;
}

inline QByteArray Tga(const QImage& Image, bool Alpha) {
  // Descriptor 0x20 marks rows stored from the top, matching the loop order; 0x28 also declares
  // the 8 alpha bits of a 32-bit pixel.
  QByteArray b = TgaHeader(Image.width(), Image.height(), Alpha ? 32 : 24, Alpha ? 0x28 : 0x20);
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x) {
      const QColor c = Image.pixelColor(x, y);
      // Each pixel is stored blue, green, red, then alpha when Alpha is set.
      b.append(char(c.blue()));
      b.append(char(c.green()));
      b.append(char(c.red()));
      if (Alpha) b.append(char(c.alpha()));
    }
  return b;
}

// --- PCX ---------------------------------------------------------------------------

inline QByteArray PcxHeader(int Bits, int Planes, int W, int H, int BytesPerLine, int Encoding) {
  // A 128-byte header: a fixed first byte, version 5, then the encoding and the bits per pixel of
  // each plane.
  QByteArray b(128, '\0');
  b[0] = 0x0A;
  b[1] = 5;
  b[2] = char(Encoding);
  b[3] = char(Bits);
  auto put = [&](int At, int V) {
    b[At] = char(V & 0xFF);
    b[At + 1] = char((V >> 8) & 0xFF);
  };
  put(4, 0);
  put(6, 0);
  // The window is inclusive, so it ends at W - 1 and H - 1; 72 goes in both resolution fields.
  put(8, W - 1);
  put(10, H - 1);
  put(12, 72);
  put(14, 72);
  // Bytes 16 to 63 hold the 16-colour palette of SixteenColour, which the 1- and 4-bit fixtures
  // index.
  for (int i = 0; i < 16; ++i) {
    const QColor c = SixteenColour(i);
    b[16 + 3 * i] = char(c.red());
    b[17 + 3 * i] = char(c.green());
    b[18 + 3 * i] = char(c.blue());
  }
  // Plane count at 65, bytes per line of one plane at 66, and 1 at 68.
  b[65] = char(Planes);
  put(66, BytesPerLine);
  put(68, 1);
  return b;
}

// Run-length codes one scan line as PCX writers do: runs of up to 63, and
// every byte of 0xC0 or more as a run of one.
inline QByteArray PcxRle(const QByteArray& Line) {
  QByteArray out;
  for (qsizetype i = 0; i < Line.size();) {
    // A run stops at the line end, at 63 bytes (the most a count byte 0xC0 | n can hold), or at a
    // different byte.
    qsizetype n = 1;
    while (i + n < Line.size() && n < 63 && Line[i + n] == Line[i]) ++n;
    // A lone byte with both top bits set would read as a count, so it is written as a run of one.
    // For example, 5 5 5 0xC7 becomes 0xC3 5 0xC1 0xC7, while a lone 0x10 stays one byte.
    if (n > 1 || (uchar(Line[i]) & 0xC0) == 0xC0) out.append(char(0xC0 | n));
    out.append(Line[i]);
    i += n;
  }
  return out;
}

// Adds the lines (each of planes x bytes per line) to the header.
inline QByteArray PcxFile(QByteArray Header, const QList<QByteArray>& Lines, bool Rle) {
  // Each line is coded on its own, so runs never cross lines here. The header must already name
  // the encoding that matches Rle.
  for (const QByteArray& line : Lines) Header.append(Rle ? PcxRle(line) : line);
  return Header;
}

inline QByteArray Pcx24(const QImage& Image, bool Rle) {
  // Bytes per line is the width rounded up to even: 32 stays 32 and 19 becomes 20. The padding
  // stays zero.
  const int bpl = (Image.width() + 1) & ~1;
  QList<QByteArray> lines;
  for (int y = 0; y < Image.height(); ++y) {
    // A line holds the red plane, then the green, then the blue, each bpl bytes long.
    QByteArray line(bpl * 3, '\0');
    for (int x = 0; x < Image.width(); ++x) {
      const QColor c = Image.pixelColor(x, y);
      line[x] = char(c.red());
      line[bpl + x] = char(c.green());
      line[2 * bpl + x] = char(c.blue());
    }
    lines.append(line);
  }
  return PcxFile(PcxHeader(8, 3, Image.width(), Image.height(), bpl, Rle ? 1 : 0), lines, Rle);
}

// 8 bits: with a palette of the picture's colours at the end, or without
// one (the picture must then be grey: the index is the grey level).
inline QByteArray Pcx8(const QImage& Image, bool WithPalette) {
  const int bpl = (Image.width() + 1) & ~1;
  QList<QRgb> palette;
  QList<QByteArray> lines;
  for (int y = 0; y < Image.height(); ++y) {
    QByteArray line(bpl, '\0');
    for (int x = 0; x < Image.width(); ++x) {
      const QRgb c = Image.pixel(x, y);
      // Without a palette, the index is the red value, which is the grey level for a grey picture.
      qsizetype i = qRed(c);
      if (WithPalette) {
        // With a palette, the index is the colour's position of first appearance, so Quadrants
        // gives indices 0 to 3.
        i = palette.indexOf(c);
        if (i < 0) {
          palette.append(c);
          i = palette.size() - 1;
        }
      }
      line[x] = char(i);
    }
    lines.append(line);
  }
  // Always run-length coded, whichever palette choice is made.
  QByteArray b = PcxFile(PcxHeader(8, 1, Image.width(), Image.height(), bpl, 1), lines, true);
  if (!WithPalette) b[1] = 4;  // before version 5, 8-bit files could be grey
  if (WithPalette) {
    // The palette follows the image data after a 0x0C byte: 256 entries of three bytes, with the
    // unused ones black.
    b.append('\x0C');
    for (int i = 0; i < 256; ++i) {
      const QRgb c = i < palette.size() ? palette[i] : qRgb(0, 0, 0);
      b.append(char(qRed(c)));
      b.append(char(qGreen(c)));
      b.append(char(qBlue(c)));
    }
  }
  return b;
}

inline int SixteenIndex(const QImage& Image, int X, int Y) {
  // Linear search through the 16 colours. A pixel that matches none fails the test and gets index
  // 0, so building carries on.
  for (int i = 0; i < 16; ++i)
    if (Image.pixelColor(X, Y) == SixteenColour(i)) return i;
  ADD_FAILURE() << "not one of the 16 colours";
  return 0;
}

inline QByteArray PcxPlanar16(const QImage& Image) {
  // One bit per pixel, rounded up to whole bytes and then to even: 19 pixels need 3 bytes, padded
  // to 4.
  const int bpl = ((Image.width() + 7) / 8 + 1) & ~1;
  QList<QByteArray> lines;
  for (int y = 0; y < Image.height(); ++y) {
    QByteArray line(bpl * 4, '\0');
    for (int x = 0; x < Image.width(); ++x) {
      const int index = SixteenIndex(Image, x, y);
      // Bit p of the index goes to plane p, with pixel 0 in the top bit of its byte. Index 5 at x
      // = 9 sets 0x40 in byte 1 of planes 0 and 2.
      for (int p = 0; p < 4; ++p)
        if (index & (1 << p)) line[p * bpl + x / 8] = char(uchar(line[p * bpl + x / 8]) | (0x80 >> (x % 8)));
    }
    lines.append(line);
  }
  return PcxFile(PcxHeader(1, 4, Image.width(), Image.height(), bpl, 1), lines, true);
}

inline QByteArray PcxPacked16(const QImage& Image) {
  // Two pixels per byte, rounded up to even: 19 pixels need 10 bytes, already even.
  const int bpl = ((Image.width() + 1) / 2 + 1) & ~1;
  QList<QByteArray> lines;
  for (int y = 0; y < Image.height(); ++y) {
    QByteArray line(bpl, '\0');
    // Even x takes the high nibble and odd x the low one, so indices 3 then 10 give 0x3A.
    for (int x = 0; x < Image.width(); ++x)
      line[x / 2] = char(uchar(line[x / 2]) | (SixteenIndex(Image, x, y) << (x % 2 ? 0 : 4)));
    lines.append(line);
  }
  return PcxFile(PcxHeader(4, 1, Image.width(), Image.height(), bpl, 1), lines, true);
}

inline QByteArray PcxMono(const QImage& Image) {
  const int bpl = ((Image.width() + 7) / 8 + 1) & ~1;
  QList<QByteArray> lines;
  for (int y = 0; y < Image.height(); ++y) {
    QByteArray line(bpl, '\0');
    // Only pure white pixels set a bit, with the first pixel in the top bit; any other colour
    // stays 0.
    for (int x = 0; x < Image.width(); ++x)
      if (Image.pixelColor(x, y) == QColor(Qt::white)) line[x / 8] = char(uchar(line[x / 8]) | (0x80 >> (x % 8)));
    lines.append(line);
  }
  return PcxFile(PcxHeader(1, 1, Image.width(), Image.height(), bpl, 1), lines, true);
}

inline QByteArray HugePcx(int W, int H) {
  // Bytes per line W rounded up to even keeps the header consistent with itself. The 4096 filler
  // bytes are far short of what the claimed picture needs.
  QByteArray b = PcxHeader(8, 3, W, H, W + (W & 1), 1);
  b.append(QByteArray(4096, char(0xFF)));
  return b;
}

// --- Crafted headers of other formats ----------------------------------------------

inline QByteArray HugeBmp(int W, int H) {
  // A 14-byte file header and a 40-byte information header put the pixel data at 54. The file size
  // field counts only the 64 bytes that follow.
  QByteArray b("BM");
  Put32(b, 54 + 64);
  Put32(b, 0);
  Put32(b, 54);
  Put32(b, 40);
  // Width and height as given, 1 plane, 24 bits, then zero compression and a zero image size, the
  // two resolution fields and two colour counts of 0.
  Put32(b, quint32(W));
  Put32(b, quint32(H));
  Put16(b, 1);
  Put16(b, 24);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, 0);
  Put32(b, 0);
  b.append(QByteArray(64, '\x55'));
  return b;
}

inline QByteArray HugeGif(int W, int H) {
  QByteArray b("GIF89a");
  Put16(b, W);
  Put16(b, H);
  b.append(char(0x91));
  b.append('\0');
  b.append('\0');
  // The 4-colour global table announced by 0x91 is all zeros. A full-size image descriptor, a few
  // fixed data bytes and the trailer follow.
  b.append(QByteArray(12, '\0'));
  b.append(',');
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, W);
  Put16(b, H);
  b.append('\0');
  b.append('\x02');
  b.append("\x02\x4C\x01\x00;", 5);
  return b;
}

inline QByteArray HugeTiff(quint32 W, quint32 H) {
  QByteArray b("II*\0", 4);
  Put32(b, 8);
  const int entries = 8;
  Put16(b, entries);
  // Each entry is 12 bytes: tag, type, a count of 1, and the value. A type 3 value takes 2 bytes
  // padded to 4; any other type fills all 4.
  auto entry = [&](int Tag, int Type, quint32 Value) {
    Put16(b, Tag);
    Put16(b, Type);
    Put32(b, 1);
    if (Type == 3) {
      Put16(b, int(Value));
      Put16(b, 0);
    } else {
      Put32(b, Value);
    }
  };
  // Strip data starts after the 8-byte header, the 2-byte count, 8 entries of 12 and the 4-byte
  // next offset: 8 + 2 + 96 + 4 = 110.
  const quint32 data = 8 + 2 + entries * 12 + 4;
  entry(256, 4, W);    // width
  entry(257, 4, H);    // height
  entry(258, 3, 8);    // bits per sample
  entry(259, 3, 1);    // no compression
  entry(262, 3, 1);    // black is zero
  entry(273, 4, data); // strip offset
  entry(278, 4, H);    // rows per strip
  entry(279, 4, 64);   // strip bytes
  // No next directory. Only 64 bytes of strip follow, whatever the width and height claim.
  Put32(b, 0);
  b.append(QByteArray(64, '\x10'));
  return b;
}

inline QByteArray HugeTga(int W, int H) {
  // A 24-bit, top-down header claiming W x H, followed by only 64 bytes.
  QByteArray b = TgaHeader(W, H, 24, 0x20);
  b.append(QByteArray(64, '\x20'));
  return b;
}

}  // namespace ImageFixtures
