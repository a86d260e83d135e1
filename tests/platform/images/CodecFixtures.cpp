/*
 * Builds JPEG and PNG test streams directly with libjpeg, libpng and zlib, and splices hand-made
 * markers and chunks into existing streams. PngWrite and PngFlush route libpng's output into the
 * QByteArray given as its io pointer, PutChunk frames one PNG chunk, and Compress runs libjpeg
 * into a memory buffer that is copied out and freed. The size-forging and marker functions work on
 * finished bytes: they find a marker by byte search and overwrite or insert at that offset.
 * WithJpegIcc is built on WithApp2, and WithPngIcc on PutChunk.
 */
#include "CodecFixtures.h"

#include "ImageFixtures.h"
#include "platform/images/Images.h"

#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace ImageFixtures {

namespace {

void PngWrite(png_structp Png, png_bytep Data, png_size_t Length) {
  static_cast<QByteArray*>(png_get_io_ptr(Png))->append(reinterpret_cast<const char*>(Data), qsizetype(Length));
}
void PngFlush(png_structp) {}

// Writes the data length, then the type and data, then a CRC computed over the type and data only,
// as PNG requires; the length does not count the type.
void PutChunk(QByteArray& B, const char* Type, const QByteArray& Data) {
  PutBE32(B, quint32(Data.size()));
  QByteArray body(Type, 4);
  body.append(Data);
  B.append(body);
  PutBE32(B, quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
}

// Compresses rows of Components bytes a pixel.
QByteArray Compress(int W, int H, int Components, J_COLOR_SPACE Space, const QByteArray& Pixels, bool Progressive) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates buffer itself and size receives the final length, which is why the bytes are
  // copied into a QByteArray and the buffer released with std::free afterwards.
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(W);
  info.image_height = JDIMENSION(H);
  info.input_components = Components;
  info.in_color_space = Space;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  if (Progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // Rows are packed with no padding, so row r starts at r * W * Components: row 5 of a 32-wide
    // grey picture starts at byte 160.
    JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<char*>(Pixels.constData())) +
                   size_t(info.next_scanline) * size_t(W) * size_t(Components);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(size));
  std::free(buffer);
  return out;
}

}  // namespace

QByteArray InterlacedPng() {
  QByteArray out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, PngWrite, PngFlush);
  png_set_IHDR(png, info, 9, 9, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_set_interlace_handling(png);
  QByteArray pixels(9 * 9 * 3, '\0');
  png_bytep rows[9];
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 9; ++x) {
      pixels[(y * 9 + x) * 3] = char(x * 20);
      pixels[(y * 9 + x) * 3 + 1] = char(y * 20);
      pixels[(y * 9 + x) * 3 + 2] = char(100);
    }
    // Each row is 9 pixels of 3 bytes, so row y starts at y * 27; the channel values reach 8 * 20
    // = 160, still inside a byte.
    rows[y] = reinterpret_cast<png_bytep>(pixels.data()) + y * 27;
  }
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

QByteArray CmykJpeg() {
  QByteArray pixels;
  for (int i = 0; i < 16 * 16; ++i) pixels.append("\xFF\x00\x00\xFF", 4);  // inverted: no cyan, full M and Y, no K
  return Compress(16, 16, 4, JCS_CMYK, pixels, false);
}

QByteArray HugeJpeg(int W, int H) {
  QByteArray jpeg = Images::WriteJpeg(Quadrants());
  // The first FF C0 marker is taken as the frame header: the marker, a two-byte length and a
  // one-byte precision come first, so the height sits at +5/+6 and the width at +7/+8, high byte
  // first; H = 40000 writes 0x9C 0x40. Only the header changes; the coded data still belongs to
  // the real picture.
  const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
  jpeg[sof + 5] = char(H >> 8);
  jpeg[sof + 6] = char(H & 0xFF);
  jpeg[sof + 7] = char(W >> 8);
  jpeg[sof + 8] = char(W & 0xFF);
  return jpeg;
}

QByteArray HugePng(quint32 W, quint32 H) {
  QByteArray b("\x89PNG\r\n\x1A\n", 8);
  QByteArray ihdr;
  PutBE32(ihdr, W);
  PutBE32(ihdr, H);
  ihdr.append("\x08\x02\x00\x00\x00", 5);
  // The header claims W x H while the IDAT is a fixed stream of a few bytes, whatever size is
  // claimed.
  PutChunk(b, "IHDR", ihdr);
  PutChunk(b, "IDAT", QByteArray("\x78\x9C\x03\x00\x00\x00\x00\x01", 8));
  PutChunk(b, "IEND", QByteArray());
  return b;
}

QByteArray ManyScansJpeg(int Scans) {
  QByteArray pixels;
  for (int i = 0; i < 32 * 32; ++i) pixels.append(char(i * 7));
  QByteArray jpeg = Compress(32, 32, 1, JCS_GRAYSCALE, pixels, true);
  const QByteArray sos("\xFF\xDA", 2);
  // Counts the scans libjpeg wrote, then repeats the last one, from its SOS marker up to EOI,
  // until Scans are present: Scans = have + 3 appends three copies, and Scans <= have appends
  // none; EOI is put back at the end.
  const int have = int(jpeg.count(sos));
  const qsizetype last = jpeg.lastIndexOf(sos);
  const qsizetype end = jpeg.lastIndexOf(QByteArray("\xFF\xD9", 2));
  const QByteArray scan = jpeg.mid(last, end - last);
  QByteArray out = jpeg.left(end);
  for (int i = have; i < Scans; ++i) out.append(scan);
  out.append("\xFF\xD9", 2);
  return out;
}

QByteArray WithApp2(const QByteArray& Jpeg, const QByteArray& Content) {
  QByteArray segment("\xFF\xE2", 2);
  // The length field counts its own two bytes plus the content: 14 content bytes give 16, written
  // 0x00 0x10.
  const int length = 2 + int(Content.size());
  segment.append(char(length >> 8));
  segment.append(char(length & 0xFF));
  segment.append(Content);
  // Inserted right after the first two bytes, the start-of-image marker, so it becomes the first
  // segment.
  return Jpeg.left(2) + segment + Jpeg.mid(2);
}

QByteArray WithJpegIcc(const QByteArray& Jpeg, const QByteArray& Profile, int Pieces, bool Reversed) {
  // The piece length rounds up so that Pieces pieces cover the whole profile: 560 bytes in 3
  // pieces gives 187, 187 and 186.
  const qsizetype piece = (Profile.size() + Pieces - 1) / Pieces;
  QByteArray out = Jpeg;
  for (int i = 0; i < Pieces; ++i) {
    // Each marker goes in right after the start: the last one added is first.
    const int n = Reversed ? i : Pieces - 1 - i;
    QByteArray content("ICC_PROFILE\0", 12);
    content.append(char(n + 1));
    content.append(char(Pieces));
    content.append(Profile.mid(n * piece, piece));
    out = WithApp2(out, content);
  }
  return out;
}

QByteArray WithPngIcc(const QByteArray& Png, const QByteArray& Profile) {
  // compressBound gives the worst-case size; compress writes the actual size back into size, and
  // the buffer is then cut to it.
  uLongf size = compressBound(uLong(Profile.size()));
  QByteArray packed(qsizetype(size), '\0');
  EXPECT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(Profile.constData()),
                     uLong(Profile.size())),
            Z_OK);
  packed.resize(qsizetype(size));
  QByteArray chunk("profile\0\0", 9);  // name, compression method 0
  chunk.append(packed);
  QByteArray iccp;
  PutChunk(iccp, "iCCP", chunk);
  // 33 bytes: the 8-byte signature and the IHDR chunk's length, type, 13 data bytes and CRC; PNG
  // puts IHDR first, so the iCCP chunk lands right after it.
  const qsizetype afterHeader = 8 + 8 + 13 + 4;  // signature, IHDR
  return Png.left(afterHeader) + iccp + Png.mid(afterHeader);
}

}  // namespace ImageFixtures
