// HEIF (HEIC) and AVIF through libheif: the primary picture, or its
// embedded thumbnail when that is large enough for the size asked, turned
// as the file says, its colours converted to sRGB.
//
// Orientation: libheif applies the rotation and mirror properties (irot,
// imir) while it decodes. Writers that set those also leave the EXIF
// orientation in place (phones) or reset it to 1 (libheif itself), so the
// EXIF orientation is followed only when the primary picture has neither
// property; older encoders copy a JPEG's EXIF block with its orientation
// and turn nothing.

#include "platform/images/ImageInternal.h"

#include <libheif/heif.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <vector>

namespace Images {

namespace {

constexpr quint32 FourCc(const char (&Code)[5]) {
  return quint32(quint8(Code[0])) << 24 | quint32(quint8(Code[1])) << 16 | quint32(quint8(Code[2])) << 8 |
         quint32(quint8(Code[3]));
}

quint32 Be16(const uchar* P) { return quint32(P[0]) << 8 | P[1]; }
quint32 Be32(const uchar* P) { return Be16(P) << 16 | Be16(P + 2); }
quint64 Be64(const uchar* P) { return quint64(Be32(P)) << 32 | Be32(P + 4); }

// --- Boxes ------------------------------------------------------------------------

struct TBox {
  quint32 Type = 0;
  size_t Body = 0;  // the first byte after the header
  size_t End = 0;   // one past the last byte
};

// The box that starts at At and ends no later than End.
bool NextBox(const uchar* D, size_t At, size_t End, TBox& Box) {
  if (At > End || End - At < 8) return false;
  quint64 size = Be32(D + At);
  size_t header = 8;
  if (size == 1) {
    if (End - At < 16) return false;
    size = Be64(D + At + 8);
    header = 16;
  } else if (size == 0) {
    size = End - At;  // up to the end of the file
  }
  if (size < header || size > End - At) return false;
  Box.Type = Be32(D + At + 4);
  Box.Body = At + header;
  Box.End = At + size_t(size);
  return true;
}

enum class TBrand { Other, Hevc, Av1, Generic };

TBrand BrandKind(quint32 Brand) {
  switch (Brand) {
    case FourCc("heic"): case FourCc("heix"): case FourCc("heim"): case FourCc("heis"):
    case FourCc("hevc"): case FourCc("hevx"): case FourCc("hevm"): case FourCc("hevs"):
      return TBrand::Hevc;
    case FourCc("avif"): case FourCc("avis"):
      return TBrand::Av1;
    case FourCc("mif1"): case FourCc("msf1"): case FourCc("mif2"): case FourCc("miaf"):
      return TBrand::Generic;
    default:
      return TBrand::Other;
  }
}

// --- libheif ----------------------------------------------------------------------

void InitLibrary() {
  // Registers the decoders once; they stay for the life of the program.
  static const bool done = [] {
    heif_init(nullptr);
    return true;
  }();
  (void)done;
}

// Everything taken from libheif is given back on every way out.
struct THandle {
  heif_image_handle* Handle = nullptr;
  THandle() = default;
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  ~THandle() {
    if (Handle) heif_image_handle_release(Handle);
  }
};

struct THeifFile {
  heif_context* Context = nullptr;
  THandle Primary;  // released before the context
  THeifFile() = default;
  THeifFile(const THeifFile&) = delete;
  THeifFile& operator=(const THeifFile&) = delete;
  ~THeifFile() {
    if (Context) heif_context_free(Context);
  }
};

struct TDecoded {
  heif_image* Image = nullptr;
  heif_decoding_options* Options = nullptr;
  ~TDecoded() {
    if (Image) heif_image_release(Image);
    if (Options) heif_decoding_options_free(Options);
  }
};

[[noreturn]] void Fail(TImageFormat Format, const QString& Why) {
  throw EImageError(QStringLiteral("Unable to read the %1 picture: %2").arg(FormatName(Format), Why));
}

void Check(const heif_error& Error, TImageFormat Format) {
  if (Error.code == heif_error_Ok) return;
  if (Error.code == heif_error_Invalid_input && Error.subcode == heif_suberror_End_of_data)
    Fail(Format, QStringLiteral("the file ends early"));
  if (Error.code == heif_error_Unsupported_feature && Error.subcode == heif_suberror_Unsupported_codec)
    throw EImageError(QStringLiteral("No reader for %1 pictures").arg(FormatName(Format)));
  Fail(Format, QString::fromUtf8(Error.message ? Error.message : "error"));
}

// The EXIF orientation of the picture; 1 when it has none.
int ExifOrientationOf(const heif_image_handle* Handle) {
  constexpr int kMaxBlocks = 8;
  heif_item_id ids[kMaxBlocks];
  const int count = heif_image_handle_get_list_of_metadata_block_IDs(Handle, "Exif", ids, kMaxBlocks);
  for (int i = 0; i < count; ++i) {
    const size_t size = heif_image_handle_get_metadata_size(Handle, ids[i]);
    if (size < 4 + 8 || size > (4u << 20)) continue;
    QByteArray block(qsizetype(size), '\0');
    if (heif_image_handle_get_metadata(Handle, ids[i], block.data()).code != heif_error_Ok) continue;
    const auto* p = reinterpret_cast<const uchar*>(block.constData());
    // Four bytes give where the TIFF header starts after them; some writers
    // leave them out and start with "Exif\0\0" or the header itself.
    std::vector<size_t> starts{4 + size_t(std::min<quint32>(Be32(p), quint32(size)))};
    if (std::memcmp(p, "Exif\0\0", 6) == 0) starts.push_back(6);
    starts.push_back(0);
    for (const size_t start : starts) {
      if (start >= size) continue;
      if (const int orientation = ExifOrientation(p + start, size - start)) return orientation;
    }
  }
  return 1;
}

// What the colour description (nclx) of a HEIF picture stands for. Pictures
// coded for HDR transfers (PQ, HLG) are left as they are: there is no sRGB
// picture to convert them to without tone mapping.
QColorSpace NclxColourSpace(const heif_color_profile_nclx& Nclx) {
  QColorSpace::TransferFunction transfer = QColorSpace::TransferFunction::SRgb;
  float gamma = 0;
  switch (Nclx.transfer_characteristics) {
    case heif_transfer_characteristic_linear: transfer = QColorSpace::TransferFunction::Linear; break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
      transfer = QColorSpace::TransferFunction::Gamma;
      gamma = 2.2f;
      break;
    case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
      transfer = QColorSpace::TransferFunction::Gamma;
      gamma = 2.8f;
      break;
    case heif_transfer_characteristic_ITU_R_BT_2100_0_PQ:
    case heif_transfer_characteristic_ITU_R_BT_2100_0_HLG:
    case heif_transfer_characteristic_SMPTE_ST_428_1:
      return QColorSpace();
    default: break;  // sRGB and the BT.709 family
  }
  const QPointF d65(0.3127, 0.3290);
  switch (Nclx.color_primaries) {
    case heif_color_primaries_ITU_R_BT_2020_2_and_2100_0:
      return QColorSpace(d65, {0.708, 0.292}, {0.170, 0.797}, {0.131, 0.046}, transfer, gamma);
    case heif_color_primaries_SMPTE_EG_432_1:  // Display P3
      return QColorSpace(QColorSpace::Primaries::DciP3D65, transfer, gamma);
    case heif_color_primaries_SMPTE_RP_431_2:  // DCI P3, its own white
      return QColorSpace({0.314, 0.351}, {0.680, 0.320}, {0.265, 0.690}, {0.150, 0.060}, transfer, gamma);
    default:  // BT.709 (the sRGB primaries), unspecified, and the old video primaries close to them
      return QColorSpace(QColorSpace::Primaries::SRgb, transfer, gamma);
  }
}

// The colour space of the picture: its ICC profile, else (unless IccOnly)
// its colour description; invalid when it carries neither (sRGB).
QColorSpace ColourSpaceOf(const heif_image_handle* Handle, bool IccOnly = false) {
  const heif_color_profile_type type = heif_image_handle_get_color_profile_type(Handle);
  if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
    const size_t size = heif_image_handle_get_raw_color_profile_size(Handle);
    if (size > 0 && size <= (4u << 20)) {
      QByteArray icc(qsizetype(size), '\0');
      if (heif_image_handle_get_raw_color_profile(Handle, icc.data()).code == heif_error_Ok) {
        const QColorSpace space = ColourSpaceFromIcc(icc);
        if (space.isValid()) return space;
      }
    }
  }
  if (IccOnly) return QColorSpace();
  heif_color_profile_nclx* nclx = nullptr;
  const heif_error error = heif_image_handle_get_nclx_color_profile(Handle, &nclx);
  // libheif may hand out the profile with an error (values it does not
  // know): it is ours to free either way.
  const QColorSpace space = error.code == heif_error_Ok && nclx ? NclxColourSpace(*nclx) : QColorSpace();
  if (nclx) heif_nclx_color_profile_free(nclx);
  return space;
}

// Passes libheif's reports on the tiles of a grid picture on as
// percentages. What the handler throws is kept and raised once libheif
// is done.
struct TProgressRelay {
  const TProgress* Progress = nullptr;
  int Max = 0;
  int Last = 0;
  std::exception_ptr Error;
};

void StartProgress(heif_progress_step, int Max, void* User) { static_cast<TProgressRelay*>(User)->Max = Max; }

void OnProgress(heif_progress_step, int Done, void* User) {
  auto* relay = static_cast<TProgressRelay*>(User);
  if (relay->Error || relay->Max <= 0) return;
  const int percent = static_cast<int>(std::clamp<qint64>(qint64(Done) * 99 / relay->Max, 0, 99));
  if (percent <= relay->Last) return;
  relay->Last = percent;
  try {
    (*relay->Progress)(percent);
  } catch (...) {
    relay->Error = std::current_exception();
  }
}

void EndProgress(heif_progress_step, void*) {}

// The picture of the handle as 24 bits per pixel.
QImage Decode(heif_context* Context, const heif_image_handle* Handle, TImageFormat Format,
              const TReadOptions& Options) {
  const bool alpha = heif_image_handle_has_alpha_channel(Handle) != 0;
  const bool premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(Handle) != 0;
  TDecoded decoded;
  decoded.Options = heif_decoding_options_alloc();
  if (!decoded.Options) Fail(Format, QStringLiteral("out of memory"));
  decoded.Options->convert_hdr_to_8bit = 1;
  TProgressRelay relay;
  if (Options.Progress) {
    // The tiles are then decoded on this thread, where the reports belong.
    heif_context_set_max_decoding_threads(Context, 0);
    relay.Progress = &Options.Progress;
    decoded.Options->start_progress = StartProgress;
    decoded.Options->on_progress = OnProgress;
    decoded.Options->end_progress = EndProgress;
    decoded.Options->progress_user_data = &relay;
  }
  const heif_error error = heif_decode_image(Handle, &decoded.Image, heif_colorspace_RGB,
                                             alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                             decoded.Options);
  if (relay.Error) std::rethrow_exception(relay.Error);
  Check(error, Format);
  if (!decoded.Image) Fail(Format, QStringLiteral("no picture in the file"));

  int stride = 0;
  const uint8_t* plane = heif_image_get_plane_readonly(decoded.Image, heif_channel_interleaved, &stride);
  if (!plane || heif_image_get_bits_per_pixel_range(decoded.Image, heif_channel_interleaved) != 8)
    Fail(Format, QStringLiteral("unexpected pixel layout"));
  const int width = heif_image_get_width(decoded.Image, heif_channel_interleaved);
  const int height = heif_image_get_height(decoded.Image, heif_channel_interleaved);
  CheckSize(width, height);
  if (stride < qint64(width) * (alpha ? 4 : 3)) Fail(Format, QStringLiteral("unexpected pixel layout"));
  QImage image = AllocateRgb24(width, height);
  for (int y = 0; y < height; ++y) {
    const uchar* s = plane + qsizetype(y) * stride;
    uchar* d = image.scanLine(y);
    if (!alpha) {
      std::memcpy(d, s, size_t(width) * 3);
    } else if (premultiplied) {
      for (int x = 0; x < width; ++x, s += 4, d += 3)
        for (int c = 0; c < 3; ++c) d[c] = static_cast<uchar>(std::min(255, s[c] + 255 - s[3]));
    } else {
      for (int x = 0; x < width; ++x, s += 4, d += 3) MergeOntoWhite(s, d);
    }
  }
  return image;
}

// The smallest thumbnail, of the picture's proportions, that is at least
// the requested size; none when there is no such thumbnail.
void PickThumbnail(const heif_image_handle* Primary, int RequestedWidth, int RequestedHeight, THandle& Best) {
  const int count = heif_image_handle_get_number_of_thumbnails(Primary);
  if (count <= 0) return;
  std::vector<heif_item_id> ids(size_t(std::min(count, 64)));
  const int listed = heif_image_handle_get_list_of_thumbnail_IDs(Primary, ids.data(), int(ids.size()));
  const double width = heif_image_handle_get_width(Primary);
  const double height = heif_image_handle_get_height(Primary);
  qint64 bestArea = std::numeric_limits<qint64>::max();
  for (int i = 0; i < listed; ++i) {
    THandle thumbnail;
    if (heif_image_handle_get_thumbnail(Primary, ids[size_t(i)], &thumbnail.Handle).code != heif_error_Ok) continue;
    const int w = heif_image_handle_get_width(thumbnail.Handle);
    const int h = heif_image_handle_get_height(thumbnail.Handle);
    if (w < RequestedWidth || h < RequestedHeight || w <= 0 || h <= 0) continue;
    if (std::abs(w / double(h) - width / height) > 0.02 * width / height) continue;
    if (qint64(w) * h >= bestArea) continue;
    bestArea = qint64(w) * h;
    std::swap(Best.Handle, thumbnail.Handle);
  }
}

// Reduced by the largest of 1/2, 1/4 and 1/8 that leaves the requested size.
QImage Reduce(const QImage& Image, int RequestedWidth, int RequestedHeight) {
  const int d = JpegScaleDenominator(Image.width(), Image.height(), RequestedWidth, RequestedHeight);
  if (d == 1) return Image;
  QImage out = Image.scaled((Image.width() + d - 1) / d, (Image.height() + d - 1) / d, Qt::IgnoreAspectRatio,
                            Qt::SmoothTransformation);
  if (!out.isNull() && out.format() != QImage::Format_RGB888) out = out.convertToFormat(QImage::Format_RGB888);
  if (out.isNull()) throw EImageError(QStringLiteral("Not enough memory for the picture"));
  return out;
}

}  // namespace

TImageFormat HeifFormatFromContent(const QByteArray& Data) {
  if (Data.size() < 16) return TImageFormat::Unknown;
  const auto* d = reinterpret_cast<const uchar*>(Data.constData());
  if (Be32(d + 4) != FourCc("ftyp")) return TImageFormat::Unknown;
  const quint32 size = Be32(d);
  if (size < 16) return TImageFormat::Unknown;
  const TBrand major = BrandKind(Be32(d + 8));
  if (major == TBrand::Av1) return TImageFormat::Avif;
  if (major == TBrand::Hevc) return TImageFormat::Heif;
  bool hevc = false, av1 = false, generic = major == TBrand::Generic;
  const qsizetype end = std::min<qsizetype>(size, Data.size());
  for (qsizetype at = 16; at + 4 <= end; at += 4) {
    switch (BrandKind(Be32(d + at))) {
      case TBrand::Hevc: hevc = true; break;
      case TBrand::Av1: av1 = true; break;
      case TBrand::Generic: generic = true; break;
      case TBrand::Other: break;
    }
  }
  if (av1 && !hevc) return TImageFormat::Avif;
  return hevc || av1 || generic ? TImageFormat::Heif : TImageFormat::Unknown;
}

bool HeifPrimaryHasTransform(const QByteArray& Data) {
  const auto* d = reinterpret_cast<const uchar*>(Data.constData());
  const size_t n = size_t(Data.size());
  TBox meta, box;
  bool found = false;
  for (size_t at = 0; NextBox(d, at, n, box); at = box.End) {
    if (box.Type == FourCc("meta")) {
      meta = box;
      found = true;
      break;
    }
  }
  if (!found || meta.End - meta.Body < 4) return false;
  // The children of the meta box (a full box: 4 bytes of version and flags).
  quint32 primary = 0;
  bool havePrimary = false, haveIpma = false;
  TBox ipma;
  std::vector<quint32> properties;  // the types in the property container, in order
  for (size_t at = meta.Body + 4; NextBox(d, at, meta.End, box); at = box.End) {
    if (box.Type == FourCc("pitm") && box.End - box.Body >= 6) {
      const bool wide = d[box.Body] != 0;
      if (wide && box.End - box.Body < 8) continue;
      primary = wide ? Be32(d + box.Body + 4) : Be16(d + box.Body + 4);
      havePrimary = true;
    } else if (box.Type == FourCc("iprp")) {
      TBox child;
      for (size_t c = box.Body; NextBox(d, c, box.End, child); c = child.End) {
        if (child.Type == FourCc("ipco")) {
          TBox property;
          for (size_t p = child.Body; properties.size() < 0x8000 && NextBox(d, p, child.End, property); p = property.End)
            properties.push_back(property.Type);
        } else if (child.Type == FourCc("ipma") && !haveIpma) {
          ipma = child;
          haveIpma = true;
        }
      }
    }
  }
  if (!havePrimary || !haveIpma || ipma.End - ipma.Body < 8) return false;
  // Which properties each item has: item, count, then the 1-based indices
  // (7 or 15 bits after an "essential" bit).
  const unsigned version = d[ipma.Body];
  const bool wideIndex = (d[ipma.Body + 3] & 1) != 0;
  const quint32 entries = Be32(d + ipma.Body + 4);
  size_t at = ipma.Body + 8;
  const size_t idSize = version < 1 ? 2 : 4;
  for (quint32 i = 0; i < entries; ++i) {
    if (ipma.End - at < idSize + 1) return false;
    const quint32 item = idSize == 2 ? Be16(d + at) : Be32(d + at);
    at += idSize;
    const unsigned count = d[at++];
    for (unsigned j = 0; j < count; ++j) {
      if (ipma.End - at < (wideIndex ? 2u : 1u)) return false;
      const quint32 index = wideIndex ? Be16(d + at) & 0x7FFF : d[at] & 0x7Fu;
      at += wideIndex ? 2 : 1;
      if (item != primary || index == 0 || index > properties.size()) continue;
      const quint32 type = properties[index - 1];
      if (type == FourCc("irot") || type == FourCc("imir")) return true;
    }
  }
  return false;
}

QImage ReadHeif(const QByteArray& Data, const TReadOptions& Options) {
  InitLibrary();
  TImageFormat format = HeifFormatFromContent(Data);
  if (format == TImageFormat::Unknown) format = TImageFormat::Heif;
  if (Options.Progress) Options.Progress(0);

  THeifFile file;
  file.Context = heif_context_alloc();
  if (!file.Context) Fail(format, QStringLiteral("out of memory"));
  // libheif's own size check, per side; ours below counts the pixels.
  heif_context_set_maximum_image_size_limit(file.Context,
                                            int(std::min<qint64>(MaxPixels(), std::numeric_limits<int>::max())));
  // The bytes stay ours (and alive) until the context is freed.
  Check(heif_context_read_from_memory_without_copy(file.Context, Data.constData(), size_t(Data.size()), nullptr),
        format);
  Check(heif_context_get_primary_image_handle(file.Context, &file.Primary.Handle), format);
  CheckSize(heif_image_handle_get_width(file.Primary.Handle), heif_image_handle_get_height(file.Primary.Handle));

  const int orientation = HeifPrimaryHasTransform(Data) ? 1 : ExifOrientationOf(file.Primary.Handle);
  // The requested size is meant for the picture as it is seen.
  const bool turned = orientation >= 5;
  const int requestedWidth = turned ? Options.RequestedHeight : Options.RequestedWidth;
  const int requestedHeight = turned ? Options.RequestedWidth : Options.RequestedHeight;
  const bool reduced = requestedWidth > 0 && requestedHeight > 0;

  QImage image;
  QColorSpace space;
  if (reduced) {
    THandle thumbnail;
    PickThumbnail(file.Primary.Handle, requestedWidth, requestedHeight, thumbnail);
    if (thumbnail.Handle) {
      try {
        image = Decode(file.Context, thumbnail.Handle, format, Options);
        // A thumbnail shows the picture's colours; encoders give it at most
        // a colour description of its own (often "unspecified"), an ICC
        // profile only when it is the picture's.
        space = ColourSpaceOf(thumbnail.Handle, true);
        if (!space.isValid()) space = ColourSpaceOf(file.Primary.Handle);
      } catch (const EImageError&) {
        image = QImage();  // a damaged thumbnail: the picture itself is read
      }
    }
  }
  if (image.isNull()) {
    image = Decode(file.Context, file.Primary.Handle, format, Options);
    space = ColourSpaceOf(file.Primary.Handle);
  }
  // Scaled first, so that the colours are converted on fewer pixels.
  if (reduced) image = Reduce(image, requestedWidth, requestedHeight);
  image = ConvertToSrgb(image, space);
  image = ApplyOrientation(image, orientation);
  // The primary picture's size is the one seen with its own turns applied;
  // an EXIF turn comes on top.
  QSize source(heif_image_handle_get_width(file.Primary.Handle), heif_image_handle_get_height(file.Primary.Handle));
  if (turned) source.transpose();
  NoteSourceSize(image, source);
  if (Options.Progress) Options.Progress(100);
  return image;
}

}  // namespace Images
