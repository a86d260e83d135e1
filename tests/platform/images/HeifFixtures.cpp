/*
 * Encodes a QImage with libheif's library into an in-memory HEIC or AVIF file, optionally with
 * rotation properties, an nclx colour description and an EXIF block carrying an orientation. Every
 * libheif object starts out null, and one scope guard releases whichever were made, so each early
 * return of an empty QByteArray frees them too. Ok turns each libheif error into a test failure
 * and tells the caller whether to go on; WriteToArray gathers the written file into the QByteArray
 * passed as user data.
 */
#include "HeifFixtures.h"

#include "ImageFixtures.h"

#include <QScopeGuard>

#include <gtest/gtest.h>

#include <libheif/heif.h>

#include <cstring>

// x265, the HEVC encoder behind libheif's encoder, keeps blocks of its own
// that it never frees: LeakSanitizer is told so here, in the one test
// program that encodes HEVC (whatever the environment it runs in).
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }

namespace ImageFixtures {

namespace {

// Appends each block libheif hands over, in order; returning an Ok error tells libheif the write
// succeeded.
heif_error WriteToArray(heif_context*, const void* Data, size_t Size, void* User) {
  static_cast<QByteArray*>(User)->append(static_cast<const char*>(Data), qsizetype(Size));
  return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

bool Ok(const heif_error& Error) {
  EXPECT_EQ(Error.code, heif_error_Ok) << Error.message;
  return Error.code == heif_error_Ok;
}

// A big-endian EXIF block whose only tag is the orientation.
QByteArray ExifBlock(int Orientation) {
  QByteArray tiff("MM\0*", 4);
  PutBE32(tiff, 8);
  // The last eight of these ten bytes are what HeifLibrary searches for after writing; the two
  // bytes that follow them hold the orientation value.
  tiff.append("\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01", 10);
  tiff.append(char(0));
  tiff.append(char(Orientation));
  tiff.append(QByteArray(2 + 4, '\0'));  // value padding, no next IFD
  return tiff;
}

}  // namespace

QByteArray HeifLibrary(const QImage& Picture, const THeifMake& Make) {
  const heif_compression_format coding = Make.Avif ? heif_compression_AV1 : heif_compression_HEVC;
  // Without an encoder for the coding the result is empty, which callers treat as a reason to
  // skip.
  if (!heif_have_encoder_for_format(coding)) return QByteArray();
  heif_context* context = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_image* image = nullptr;
  heif_image_handle* handle = nullptr;
  heif_encoding_options* options = nullptr;
  heif_color_profile_nclx* nclx = nullptr;
  const auto release = qScopeGuard([&] {
    if (nclx) heif_nclx_color_profile_free(nclx);
    if (options) heif_encoding_options_free(options);
    if (handle) heif_image_handle_release(handle);
    if (image) heif_image_release(image);
    if (encoder) heif_encoder_release(encoder);
    heif_context_free(context);
  });
  if (!Ok(heif_context_get_encoder_for_format(context, coding, &encoder))) return QByteArray();
  heif_encoder_set_lossy_quality(encoder, 90);

  // RGB888 rows hold exactly 3 bytes a pixel, matching the interleaved 8-bit plane added below.
  const QImage rgb = Picture.convertToFormat(QImage::Format_RGB888);
  if (!Ok(heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image)) ||
      !Ok(heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8)))
    return QByteArray();
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  // Copied row by row because both the plane's stride and the QImage's scan line length can exceed
  // width * 3.
  for (int y = 0; y < rgb.height(); ++y) std::memcpy(plane + y * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);

  options = heif_encoding_options_alloc();
  options->image_orientation = static_cast<heif_orientation>(Make.Orientation);
  if (Make.NclxPrimaries) {
    nclx = heif_nclx_color_profile_alloc();
    nclx->color_primaries = static_cast<heif_color_primaries>(Make.NclxPrimaries);
    nclx->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
    nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
    nclx->full_range_flag = 1;
    if (!Ok(heif_image_set_nclx_color_profile(image, nclx))) return QByteArray();
    // The description is set on the image and also passed as the profile to write, with libheif's
    // compatibility option to leave nclx out switched off.
    options->output_nclx_profile = nclx;
    options->macOS_compatibility_workaround_no_nclx_profile = 0;
  }
  if (!Ok(heif_context_encode_image(context, image, encoder, options, &handle))) return QByteArray();
  if (Make.ExifOrientation) {
    const QByteArray exif = ExifBlock(Make.ExifOrientation);
    // Added only after encoding, because the EXIF block attaches to the handle that the encode
    // returned.
    if (!Ok(heif_context_add_exif_metadata(context, handle, exif.constData(), int(exif.size())))) return QByteArray();
  }
  QByteArray out;
  heif_writer writer{1, WriteToArray};
  if (!Ok(heif_context_write(context, &writer, &out))) return QByteArray();
  if (Make.ExifOrientation) {
    // libheif resets the EXIF orientation to 1 where it writes irot/imir;
    // phones leave theirs in place: so does this file.
    const qsizetype at = out.indexOf(QByteArray("\x01\x12\x00\x03\x00\x00\x00\x01", 8));
    EXPECT_GE(at, 0);
    // at + 8 is the zero high byte of the value and at + 9 its low byte: with ExifOrientation 6
    // the byte becomes 6 again, whatever libheif left there.
    if (at >= 0) out[at + 9] = char(Make.ExifOrientation);
  }
  return out;
}

}  // namespace ImageFixtures
