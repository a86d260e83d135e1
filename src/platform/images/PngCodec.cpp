// PNG through libpng, with the ICC profile of an iCCP chunk. As with
// libjpeg, errors jump back into a function whose state lives in a context
// object, which frees libpng's state on every way out.

#include "platform/images/ImageInternal.h"
#include "platform/images/Images.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace Images {

namespace {

// Decoding context: libpng's read state, the input bytes with the read position Pos, which ReadFn
// keeps at or below Size, the error text filled by ErrorFn, and the buffers the pixels pass
// through. The destructor frees the libpng structures when the context goes away, also after an
// error jump out of Decode.
struct TPngDecoder {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  const uchar* Data = nullptr;
  size_t Size = 0;
  size_t Pos = 0;
  char Message[256] = {};
  QImage Image;
  QImage Rgba;  // interlaced pictures: all passes land here first
  QByteArray Row;
  QByteArray Icc;  // the colour profile, empty when there is none
  ~TPngDecoder() {
    // Info is passed only if it was created, since png_create_info_struct can fail after the read
    // struct was made.
    if (Png) png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr);
  }
};

// Encoding context: WriteFn appends every compressed byte to Out, and the destructor frees
// libpng's write state.
struct TPngEncoder {
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  QByteArray Out;
  char Message[256] = {};
  ~TPngEncoder() {
    if (Png) png_destroy_write_struct(&Png, Info ? &Info : nullptr);
  }
};

// Error handler for both contexts. It copies the text, cut to 255 characters plus the terminator,
// into the context's Message and jumps back to the setjmp in Decode or Encode, which then returns
// false. A null message becomes "error".
template <class T>
[[noreturn]] void ErrorFn(png_structp Png, png_const_charp Message) {
  auto* ctx = static_cast<T*>(png_get_error_ptr(Png));
  std::snprintf(ctx->Message, sizeof ctx->Message, "%s", Message ? Message : "error");
  png_longjmp(Png, 1);
}

// Warnings, such as the one for a dropped profile, are ignored.
void WarningFn(png_structp, png_const_charp) {}

// Feeds libpng from the buffer in memory. Because Pos never passes Size, Size - Pos cannot wrap
// around, and a request beyond the end raises an error instead of reading past the buffer. For
// example, Size 100, Pos 90 and Length 16 fail.
void ReadFn(png_structp Png, png_bytep Out, png_size_t Length) {
  auto* d = static_cast<TPngDecoder*>(png_get_io_ptr(Png));
  if (Length > d->Size - d->Pos) png_error(Png, "the file ends early");
  std::memcpy(Out, d->Data + d->Pos, Length);
  d->Pos += Length;
}

void WriteFn(png_structp Png, png_bytep In, png_size_t Length) {
  auto* e = static_cast<TPngEncoder*>(png_get_io_ptr(Png));
  e->Out.append(reinterpret_cast<const char*>(In), static_cast<qsizetype>(Length));
}

// Output goes to a byte array, so there is nothing to flush.
void FlushFn(png_structp) {}

bool Decode(TPngDecoder& D, const TReadOptions& Options) {
  D.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &D, ErrorFn<TPngDecoder>, WarningFn);
  if (D.Png) D.Info = png_create_info_struct(D.Png);
  if (!D.Png || !D.Info) {
    std::snprintf(D.Message, sizeof D.Message, "out of memory");
    return false;
  }
  // From here on any png_error, including those raised in ReadFn and by the row layout check,
  // lands here with D.Message already set.
  if (setjmp(png_jmpbuf(D.Png))) return false;
  png_set_read_fn(D.Png, &D, ReadFn);
  // The size is checked against our own limit below.
  png_set_user_limits(D.Png, 0x7fffffff, 0x7fffffff);
  png_read_info(D.Png, D.Info);
  png_uint_32 w = 0, h = 0;
  int bitDepth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(D.Png, D.Info, &w, &h, &bitDepth, &colorType, &interlace, nullptr, nullptr);
  CheckSize(w, h);
  // libpng inflates the profile and drops one that makes no sense (with a
  // warning); an sRGB chunk needs nothing.
  if (png_get_valid(D.Png, D.Info, PNG_INFO_iCCP) && !png_get_valid(D.Png, D.Info, PNG_INFO_sRGB)) {
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(D.Png, D.Info, &name, &compression, &profile, &length) && profile && length > 0)
      D.Icc = QByteArray(reinterpret_cast<const char*>(profile), qsizetype(length));
  }
  const int width = static_cast<int>(w);
  const int height = static_cast<int>(h);

  // Everything becomes 8-bit RGBA, then is merged onto white.
  png_set_expand(D.Png);
  png_set_strip_16(D.Png);
  if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(D.Png);
  // Only a picture with neither an alpha channel nor a tRNS chunk gets an opaque filler byte; with
  // tRNS, png_set_expand turns the transparency into alpha. Either way every pixel ends up as four
  // bytes.
  if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(D.Png, D.Info, PNG_INFO_tRNS))
    png_set_filler(D.Png, 0xFF, PNG_FILLER_AFTER);
  // Gives 7 for an Adam7-interlaced picture and 1 otherwise, and every pass reads each row again.
  const int passes = png_set_interlace_handling(D.Png);
  png_read_update_info(D.Png, D.Info);
  // The loops below step four bytes per pixel, so each transformed row must be exactly width * 4
  // bytes; width 40 needs 160.
  if (png_get_rowbytes(D.Png, D.Info) != size_t(width) * 4) png_error(D.Png, "unexpected row layout");

  D.Image = AllocateRgb24(width, height);
  // Progress counts rows over all passes. With 7 passes and height 100 there are 700, so finishing
  // row 99 of pass 0 reports 100 * 100 / 700 = 14.
  const qint64 rows = qint64(passes) * height;
  int lastPercent = 0;
  if (Options.Progress) Options.Progress(0);
  // A non-interlaced picture is merged row by row from one reused buffer. An interlaced one needs
  // the whole RGBA picture, because each pass adds its pixels into rows already filled by earlier
  // passes.
  if (passes == 1) D.Row.resize(qsizetype(width) * 4);
  else {
    D.Rgba = QImage(width, height, QImage::Format_RGBA8888);
    if (D.Rgba.isNull()) png_error(D.Png, "not enough memory for the picture");
  }
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < height; ++y) {
      if (passes == 1) {
        png_read_row(D.Png, reinterpret_cast<png_bytep>(D.Row.data()), nullptr);
        const uchar* s = reinterpret_cast<const uchar*>(D.Row.constData());
        uchar* d = D.Image.scanLine(y);
        // Each 4-byte RGBA pixel becomes a 3-byte pixel of the 24-bit image.
        for (int x = 0; x < width; ++x, s += 4, d += 3) MergeOntoWhite(s, d);
      } else {
        png_read_row(D.Png, D.Rgba.scanLine(y), nullptr);
      }
      if (Options.Progress) {
        const int percent = static_cast<int>((qint64(pass) * height + y + 1) * 100 / rows);
        // Only changes are reported, so the loop calls back at most 100 times however tall the
        // picture is.
        if (percent != lastPercent) Options.Progress(lastPercent = percent);
      }
    }
  }
  // Merging waits until after the last pass, when every row is complete.
  if (passes != 1) {
    for (int y = 0; y < height; ++y) {
      const uchar* s = D.Rgba.constScanLine(y);
      uchar* d = D.Image.scanLine(y);
      for (int x = 0; x < width; ++x, s += 4, d += 3) MergeOntoWhite(s, d);
    }
  }
  // What follows the pixels (text, the end chunk) is not needed.
  return true;
}

bool Encode(TPngEncoder& E, const QImage& Rgb, const TWriteOptions& Options) {
  E.Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &E, ErrorFn<TPngEncoder>, WarningFn);
  if (E.Png) E.Info = png_create_info_struct(E.Png);
  if (!E.Png || !E.Info) {
    std::snprintf(E.Message, sizeof E.Message, "out of memory");
    return false;
  }
  // As in Decode, errors from the writes below return here with E.Message set.
  if (setjmp(png_jmpbuf(E.Png))) return false;
  png_set_write_fn(E.Png, &E, WriteFn, FlushFn);
  // libpng reads width * 3 bytes from each scanline of Rgb, so the picture must be packed three
  // bytes per pixel.
  png_set_IHDR(E.Png, E.Info, static_cast<png_uint_32>(Rgb.width()), static_cast<png_uint_32>(Rgb.height()), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(E.Png, E.Info);
  int lastPercent = 0;
  if (Options.Progress) Options.Progress(0);
  for (int y = 0; y < Rgb.height(); ++y) {
    png_write_row(E.Png, Rgb.constScanLine(y));
    if (Options.Progress) {
      const int percent = static_cast<int>(qint64(y + 1) * 100 / Rgb.height());
      if (percent != lastPercent) Options.Progress(lastPercent = percent);
    }
  }
  png_write_end(E.Png, nullptr);
  return true;
}

}  // namespace

QImage ReadPng(const QByteArray& Data, const TReadOptions& Options) {
  auto decoder = std::make_unique<TPngDecoder>();
  decoder->Data = reinterpret_cast<const uchar*>(Data.constData());
  decoder->Size = static_cast<size_t>(Data.size());
  if (!Decode(*decoder, Options))
    throw EImageError(QStringLiteral("Unable to read the PNG picture: %1").arg(QString::fromLatin1(decoder->Message)));
  // The picture and profile are taken out and the decoder is freed before the colour conversion,
  // so libpng's state is not held during it.
  QImage image = decoder->Image;
  const QByteArray icc = decoder->Icc;
  decoder.reset();
  // Only a picture with a profile is converted, and progress reaches 100 only after that step.
  if (!icc.isEmpty()) image = ConvertToSrgb(image, ColourSpaceFromIcc(icc));
  if (Options.Progress) Options.Progress(100);
  return image;
}

QByteArray WritePng(const QImage& Image, const TWriteOptions& Options) {
  const QImage rgb = ToRgb24(Image);
  // A picture that ToRgb24 turns into a null image is refused before any encoder state is made.
  if (rgb.isNull()) throw EImageError(QStringLiteral("No picture to write"));
  auto encoder = std::make_unique<TPngEncoder>();
  if (!Encode(*encoder, rgb, Options))
    throw EImageError(QStringLiteral("Unable to write the PNG picture: %1").arg(QString::fromLatin1(encoder->Message)));
  if (Options.Progress) Options.Progress(100);
  return encoder->Out;
}

}  // namespace Images
