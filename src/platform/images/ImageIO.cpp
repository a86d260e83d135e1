// Limits, format detection, file access, the readers and writers of Qt's
// image plugins, and the dispatch by format.

#include "platform/images/ImageInternal.h"
#include "platform/images/Images.h"

#include "platform/RegularFiles.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace Images {

namespace {

// Longest side allowed by default; squared it gives the pixel ceiling of 900,000,000 that
// DefaultMaxPixels starts from.
constexpr qint64 kMaxSide = 30000;

// Derives the default pixel limit from physical memory. For example, 8 GiB gives 8589934592 / 8 /
// 3 = 357,913,941, which stays above the 4096 x 4096 floor and below 900,000,000, so it is the
// result.
qint64 DefaultMaxPixels() {
  qint64 limit = kMaxSide * kMaxSide;
  // Keep a picture (3 bytes a pixel) and its working copies within an eighth
  // of the machine's memory.
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  // sysconf answers -1 when it cannot tell; then the square of kMaxSide stands alone.
  if (pages > 0 && pageSize > 0) {
    const qint64 memory = static_cast<qint64>(pages) * pageSize;
    limit = std::min(limit, std::max<qint64>(memory / 8 / 3, 4096 * 4096));
  }
  return limit;
}

// Pixel limit shared by every reader; 0 means not chosen yet, and MaxPixels fills it in on first
// use.
std::atomic<qint64> GMaxPixels{0};

struct TExtension {
  const char* Ext;
  TImageFormat Format;
};

// Several extensions can name one format. They are compared after FormatFromExtension lowers the
// name, so entries stay in lower case.
const TExtension kExtensions[] = {
    {"jpg", TImageFormat::Jpeg}, {"jpeg", TImageFormat::Jpeg}, {"jpe", TImageFormat::Jpeg},
    {"jfif", TImageFormat::Jpeg}, {"png", TImageFormat::Png},  {"bmp", TImageFormat::Bmp},
    {"dib", TImageFormat::Bmp},  {"gif", TImageFormat::Gif},   {"tif", TImageFormat::Tiff},
    {"tiff", TImageFormat::Tiff}, {"tga", TImageFormat::Tga},  {"ico", TImageFormat::Ico},
    {"cur", TImageFormat::Ico},  {"webp", TImageFormat::WebP}, {"pbm", TImageFormat::Pnm},
    {"pgm", TImageFormat::Pnm},  {"ppm", TImageFormat::Pnm},   {"pnm", TImageFormat::Pnm},
    {"xpm", TImageFormat::Xpm},  {"pcx", TImageFormat::Pcx},   {"heic", TImageFormat::Heif},
    {"heif", TImageFormat::Heif}, {"hif", TImageFormat::Heif}, {"avif", TImageFormat::Avif},
};

// The size test runs first, so memcmp never reads past the end of Data; a short buffer simply does
// not match.
bool StartsWith(const QByteArray& Data, const char* Magic, qsizetype Length, qsizetype At = 0) {
  return Data.size() >= At + Length && std::memcmp(Data.constData() + At, Magic, static_cast<size_t>(Length)) == 0;
}

// Casting to unsigned keeps bytes of 0x80 and above from turning negative when they are shifted or
// compared.
quint8 ByteAt(const QByteArray& Data, qsizetype I) { return static_cast<quint8>(Data.at(I)); }

// TGA has no signature: take a header whose fields all make sense.
bool LooksLikeTga(const QByteArray& Data) {
  // 18 bytes is the fixed header read below.
  if (Data.size() < 18) return false;
  const quint8 mapType = ByteAt(Data, 1);
  const quint8 type = ByteAt(Data, 2);
  const quint8 mapBits = ByteAt(Data, 7);
  const int width = ByteAt(Data, 12) | (ByteAt(Data, 13) << 8);
  const int height = ByteAt(Data, 14) | (ByteAt(Data, 15) << 8);
  const quint8 bits = ByteAt(Data, 16);
  const quint8 descriptor = ByteAt(Data, 17);
  if (mapType > 1) return false;
  if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return false;
  // The colour-mapped types (1 and 9) must come with a map, and the other types must not.
  if ((type == 1 || type == 9) != (mapType == 1)) return false;
  if (mapType == 1 && mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32) return false;
  if (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32) return false;
  if (descriptor & 0xC0) return false;  // interleaving: never used
  return width > 0 && height > 0;
}

// Little-endian readers; callers check the size first, since at() does not guard the index in
// release builds.
quint32 Le16(const QByteArray& D, qsizetype I) { return ByteAt(D, I) | (quint32(ByteAt(D, I + 1)) << 8); }
quint32 Le32(const QByteArray& D, qsizetype I) { return Le16(D, I) | (Le16(D, I + 2) << 16); }

// Shared message for every check that runs out of bytes, so each format reports a cut file the
// same way.
[[noreturn]] void Truncated(TImageFormat Format) {
  throw EImageError(QStringLiteral("Unable to read the %1 picture: the file ends early").arg(FormatName(Format)));
}

// Qt's readers take some truncated files without a word and do not always
// tell the size before they allocate it: for those formats the header is
// checked here first.
void CheckBmp(const QByteArray& D) {
  if (D.size() < 26) Truncated(TImageFormat::Bmp);
  const quint32 offset = Le32(D, 10);
  const quint32 headerSize = Le32(D, 14);
  qint64 width, height, bits, compression = 0;
  // A 12-byte header stores width, height and bit count in 16 bits; the larger headers use 32-bit
  // fields, with width and height signed.
  if (headerSize == 12) {
    width = Le16(D, 18);
    height = Le16(D, 20);
    bits = Le16(D, 24);
  } else {
    if (D.size() < 34) Truncated(TImageFormat::Bmp);
    width = qint32(Le32(D, 18));
    height = qint32(Le32(D, 22));
    bits = Le16(D, 28);
    compression = Le32(D, 30);
  }
  // A negative height only marks a top-down picture; its magnitude is the line count.
  height = height < 0 ? -height : height;
  CheckSize(width, height);
  // Stored pixels (also with bit fields): the file must hold every line.
  if (compression == 0 || compression == 3 || compression == 6) {
    // Lines are padded to 4 bytes: 3 pixels of 24 bits give (72 + 31) / 32 * 4 = 12 bytes per
    // line.
    const qint64 line = (width * bits + 31) / 32 * 4;
    if (qint64(offset) + line * height > D.size()) Truncated(TImageFormat::Bmp);
  }
}

// Walks the blocks up to the end of the first picture.
void CheckGif(const QByteArray& D) {
  if (D.size() < 13) Truncated(TImageFormat::Gif);
  CheckSize(Le16(D, 6), Le16(D, 8));
  qsizetype at = 13;
  // A global colour table follows when the top flag bit is set. Its size is 3 << (n + 1) bytes, so
  // n = 7 skips 768 bytes.
  if (ByteAt(D, 10) & 0x80) at += 3 << ((ByteAt(D, 10) & 7) + 1);
  // Sub-blocks are a length byte followed by that many bytes, ending with a zero length; running
  // out of data first means the file was cut.
  auto skipBlocks = [&] {
    for (;;) {
      if (at >= D.size()) Truncated(TImageFormat::Gif);
      const int n = ByteAt(D, at++);
      if (n == 0) return;
      at += n;
    }
  };
  for (;;) {
    if (at >= D.size()) Truncated(TImageFormat::Gif);
    const quint8 kind = ByteAt(D, at++);
    // A 0x21 block has a label byte and then sub-blocks; a 0x2C block opens the picture, whose own
    // size is checked and whose data is walked before returning.
    if (kind == 0x21) {
      ++at;  // label
      skipBlocks();
    } else if (kind == 0x2C) {
      if (at + 9 > D.size()) Truncated(TImageFormat::Gif);
      CheckSize(Le16(D, at + 4), Le16(D, at + 6));
      const quint8 flags = ByteAt(D, at + 8);
      at += 9;
      if (flags & 0x80) at += 3 << ((flags & 7) + 1);
      ++at;  // code size
      skipBlocks();
      return;
    } else {
      throw EImageError(QStringLiteral("Unable to read the GIF picture: no picture in the file"));
    }
  }
}

void CheckPnm(const QByteArray& D) {
  // "P<n>", then width and height as decimal numbers between blanks and
  // comments.
  qsizetype at = 2;
  // Holds width, then height. Parsing stops adding digits at 2^40 so the value cannot overflow,
  // and anything that large fails CheckSize anyway.
  qint64 size[2] = {0, 0};
  for (qint64& value : size) {
    for (;;) {
      while (at < D.size() && QByteArrayView(" \t\r\n").contains(D.at(at))) ++at;
      if (at < D.size() && D.at(at) == '#') {
        while (at < D.size() && D.at(at) != '\n') ++at;
        continue;
      }
      break;
    }
    // A missing number or a non-digit where one is due counts as a cut file.
    if (at >= D.size() || D.at(at) < '0' || D.at(at) > '9') Truncated(TImageFormat::Pnm);
    while (at < D.size() && D.at(at) >= '0' && D.at(at) <= '9' && value < (qint64(1) << 40))
      value = value * 10 + (D.at(at++) - '0');
  }
  CheckSize(size[0], size[1]);
}

// Qt reads only TGA files with the footer of version 2, which the older
// (and most common) files do not carry: they get one.
QByteArray WithTgaFooter(const QByteArray& D) {
  // The 18-byte signature that ends a version 2 footer, terminating zero included.
  static const QByteArray signature("TRUEVISION-XFILE.\0", 18);
  if (D.size() < 18) Truncated(TImageFormat::Tga);
  const qint64 width = Le16(D, 12), height = Le16(D, 14);
  CheckSize(width, height);
  const bool footer = D.endsWith(signature);
  const quint8 type = ByteAt(D, 2);
  if (type == 1 || type == 2 || type == 3) {
    // Stored pixels: the file must hold them all.
    const qint64 map = ByteAt(D, 1) ? qint64(Le16(D, 5)) * ((ByteAt(D, 7) + 7) / 8) : 0;
    // Bits per pixel are rounded up to whole bytes, so 15 bits count as 2.
    const qint64 pixels = width * height * ((ByteAt(D, 16) + 7) / 8);
    // The 18-byte header, the ID field whose length is byte 0, the map and the pixels must fit in
    // the file, less the 26-byte footer if one is there.
    if (18 + ByteAt(D, 0) + map + pixels > D.size() - (footer ? 26 : 0)) Truncated(TImageFormat::Tga);
  }
  if (footer) return D;
  // The added footer is 8 zero bytes followed by the signature, 26 bytes in all.
  QByteArray out = D;
  out.append(QByteArray(8, '\0'));
  out.append(signature);
  return out;
}

// Names the Qt handler for each format Qt decodes here. Jpeg, Png, Pcx, Heif and Avif get nullptr
// because Read sends them to their own readers.
const char* QtFormat(TImageFormat Format) {
  switch (Format) {
    case TImageFormat::Bmp: return "bmp";
    case TImageFormat::Gif: return "gif";
    case TImageFormat::Tiff: return "tiff";
    case TImageFormat::Tga: return "tga";
    case TImageFormat::Ico: return "ico";
    case TImageFormat::WebP: return "webp";
    case TImageFormat::Pnm: return "ppm";  // the ppm handler reads P1 to P6
    case TImageFormat::Xpm: return "xpm";
    default: return nullptr;
  }
}

// Decodes through Qt's plugins: it sets the allocation limit, runs the header checks above, reads,
// converts to sRGB if needed and ends in 24-bit RGB.
QImage ReadWithQt(const QByteArray& Data, TImageFormat Format, const TReadOptions& Options) {
  const char* format = QtFormat(Format);
  if (!QImageReader::supportedImageFormats().contains(format))
    throw EImageError(QStringLiteral("No reader for %1 pictures").arg(FormatName(Format)));
  // Qt refuses on its own what would need more memory than this.
  const qint64 megabytes = MaxPixels() * 4 / (1024 * 1024) + 1;
  // The limit is in megabytes at 4 bytes a pixel: 357,913,941 pixels give 1365 + 1 = 1366. Capping
  // it at 2^30 keeps the value within an int.
  QImageReader::setAllocationLimit(static_cast<int>(std::min<qint64>(megabytes, 1 << 30)));

  QByteArray data = Data;
  // The checks read the caller's bytes before any decoding starts; only TGA replaces the data,
  // with a copy that has a footer.
  if (Format == TImageFormat::Bmp) CheckBmp(Data);
  if (Format == TImageFormat::Gif) CheckGif(Data);
  if (Format == TImageFormat::Pnm) CheckPnm(Data);
  if (Format == TImageFormat::Tga) data = WithTgaFooter(Data);

  if (Options.Progress) Options.Progress(0);
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  // The handler is the one chosen here, not one guessed again from the bytes, and orientation data
  // is left untouched.
  reader.setDecideFormatFromContent(false);
  reader.setAutoTransform(false);
  const QSize size = reader.size();
  // Not every handler reports a size before decoding; when one does, an oversized picture is
  // refused before its pixels are allocated.
  if (size.isValid()) CheckSize(size.width(), size.height());
  QImage image;
  if (!reader.read(&image) || image.isNull())
    throw EImageError(QStringLiteral("Unable to read the %1 picture: %2").arg(FormatName(Format), reader.errorString()));
  CheckSize(image.width(), image.height());
  // Qt's readers hand over the profile a TIFF or WebP file carries as the
  // picture's colour space.
  if (const QColorSpace space = image.colorSpace(); space.isValid() && space != QColorSpace(QColorSpace::SRgb)) {
    // The picture is brought to a 32-bit layout, with or without alpha as it has, before
    // ConvertToSrgb gets it.
    image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image = ConvertToSrgb(image, space);
  }
  QImage result = ToRgb24(image);
  if (Options.Progress) Options.Progress(100);
  return result;
}

}  // namespace

// --- Limits -------------------------------------------------------------------

qint64 MaxPixels() {
  // Zero or less means no limit has been set. The default is computed and stored, so later calls
  // only load it.
  qint64 limit = GMaxPixels.load();
  if (limit <= 0) {
    limit = DefaultMaxPixels();
    GMaxPixels.store(limit);
  }
  return limit;
}

// A positive count sets the limit and anything else restores the default; the previous limit is
// returned so a caller can put it back.
qint64 SetMaxPixels(qint64 Pixels) {
  const qint64 previous = MaxPixels();
  GMaxPixels.store(Pixels > 0 ? Pixels : DefaultMaxPixels());
  return previous;
}

void CheckSize(qint64 Width, qint64 Height) {
  if (Width <= 0 || Height <= 0)
    throw EImageError(QStringLiteral("Invalid picture size (%1 x %2 pixels)").arg(Width).arg(Height));
  // Dividing instead of multiplying cannot overflow. With a limit of 357,913,941 and a height of
  // 20,000, widths above 17,895 are refused.
  if (Width > MaxPixels() / Height)
    throw EImageError(QStringLiteral("Picture too large (%1 x %2 pixels)").arg(Width).arg(Height));
}

// --- Formats ------------------------------------------------------------------

TImageFormat FormatFromExtension(const QString& FileNameOrExtension) {
  QString ext = FileNameOrExtension;
  // Everything up to the last slash is dropped first, so a dot in a folder name is ignored:
  // "a.b/photo" gives "photo" and so Unknown. A bare "PNG" has no dot and is taken as an extension
  // whole.
  const qsizetype slash = ext.lastIndexOf(QLatin1Char('/'));
  if (slash >= 0) ext = ext.mid(slash + 1);
  const qsizetype dot = ext.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0) ext = ext.mid(dot + 1);
  ext = ext.toLower();
  for (const TExtension& e : kExtensions)
    if (ext == QLatin1String(e.Ext)) return e.Format;
  return TImageFormat::Unknown;
}

// Formats with a fixed signature are tested first. ICO, PCX and TGA are only judged by how
// plausible their fields are, so they come last, TGA the loosest of them.
TImageFormat FormatFromContent(const QByteArray& Data) {
  if (StartsWith(Data, "\xFF\xD8\xFF", 3)) return TImageFormat::Jpeg;
  if (StartsWith(Data, "\x89PNG\r\n\x1A\n", 8)) return TImageFormat::Png;
  if (StartsWith(Data, "GIF87a", 6) || StartsWith(Data, "GIF89a", 6)) return TImageFormat::Gif;
  if (StartsWith(Data, "II*\0", 4) || StartsWith(Data, "MM\0*", 4)) return TImageFormat::Tiff;
  if (StartsWith(Data, "RIFF", 4) && StartsWith(Data, "WEBP", 4, 8)) return TImageFormat::WebP;
  if (const TImageFormat heif = HeifFormatFromContent(Data); heif != TImageFormat::Unknown) return heif;
  // BMP needs the 26 bytes CheckBmp reads at the least.
  if (StartsWith(Data, "BM", 2) && Data.size() >= 26) return TImageFormat::Bmp;
  if (StartsWith(Data, "/* XPM */", 9)) return TImageFormat::Xpm;
  if (Data.size() >= 3 && Data.at(0) == 'P' && Data.at(1) >= '1' && Data.at(1) <= '6' &&
      QByteArrayView(" \t\r\n#").contains(Data.at(2)))
    return TImageFormat::Pnm;
  // Byte 2 must be 1 or 2 and the count in bytes 4 and 5 must not be zero.
  if (Data.size() >= 6 && StartsWith(Data, "\0\0", 2) && (ByteAt(Data, 2) == 1 || ByteAt(Data, 2) == 2) &&
      ByteAt(Data, 3) == 0 && (ByteAt(Data, 4) | ByteAt(Data, 5)) != 0)
    return TImageFormat::Ico;
  if (Data.size() >= 128 && ByteAt(Data, 0) == 0x0A && ByteAt(Data, 1) <= 5 && ByteAt(Data, 2) <= 1 &&
      QByteArrayView("\x01\x02\x04\x08", 4).contains(Data.at(3)))
    return TImageFormat::Pcx;
  if (LooksLikeTga(Data)) return TImageFormat::Tga;
  return TImageFormat::Unknown;
}

QString FormatName(TImageFormat Format) {
  switch (Format) {
    case TImageFormat::Jpeg: return QStringLiteral("JPEG");
    case TImageFormat::Png: return QStringLiteral("PNG");
    case TImageFormat::Bmp: return QStringLiteral("BMP");
    case TImageFormat::Gif: return QStringLiteral("GIF");
    case TImageFormat::Tiff: return QStringLiteral("TIFF");
    case TImageFormat::Tga: return QStringLiteral("TGA");
    case TImageFormat::Ico: return QStringLiteral("ICO");
    case TImageFormat::WebP: return QStringLiteral("WebP");
    case TImageFormat::Pnm: return QStringLiteral("PNM");
    case TImageFormat::Xpm: return QStringLiteral("XPM");
    case TImageFormat::Pcx: return QStringLiteral("PCX");
    case TImageFormat::Heif: return QStringLiteral("HEIF");
    case TImageFormat::Avif: return QStringLiteral("AVIF");
    case TImageFormat::Unknown: break;
  }
  return QStringLiteral("unknown");
}

// --- Reading ------------------------------------------------------------------

QByteArray ReadFileBytes(const QString& FileName) {
  // A folder, pipe, device or socket is refused before it is opened.
  QString error;
  // RegularFiles refuses what is not a regular file and puts the reason in error.
  const int fd = RegularFiles::OpenForReading(FileName, &error);
  if (fd < 0) throw EImageError(QStringLiteral("%1, %2").arg(error, FileName));
  QFile file;
  // Once open succeeds, AutoCloseHandle makes file close fd; if it fails, fd is still ours and is
  // closed by hand.
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    throw EImageError(QStringLiteral("Unable to open the file, %1").arg(FileName));
  }
  return ReadDeviceBytes(file, FileName);
}

namespace {

void CheckPictureFileSize(qint64 Size, const QString& Name) {
  if (Size <= 0) throw EImageError(QStringLiteral("Empty picture file, %1").arg(Name));
  // A compressed picture is smaller than its pixels; what is larger than
  // the largest picture we hold is not a picture to read.
  if (Size > MaxPixels() * 4 + (1 << 20)) throw EImageError(QStringLiteral("Picture file too large, %1").arg(Name));
}

}  // namespace

QByteArray ReadDeviceBytes(QIODevice& Device, const QString& Name) {
  // Reading starts at the device's current position, so only the bytes left are counted and read.
  const qint64 size = Device.size() - Device.pos();
  CheckPictureFileSize(size, Name);
  QByteArray data;
  data.resize(static_cast<qsizetype>(size));
  qint64 done = 0;
  // read may return fewer bytes than asked for, so the loop goes on until the whole size is
  // filled.
  while (done < size) {
    // A file cut short or removed while we read ends here.
    const qint64 n = Device.read(data.data() + done, size - done);
    if (n <= 0) throw EImageError(QStringLiteral("Unable to read the file, %1").arg(Name));
    done += n;
  }
  return data;
}

QImage Read(const QByteArray& Data, TImageFormat Format, const TReadOptions& Options) {
  if (Data.isEmpty()) throw EImageError(QStringLiteral("Empty picture file"));
  // Phones hand out HEIF pictures named .jpg, and JPEG pictures named
  // .heic; a HEIF file's ftyp box says what it is beyond doubt.
  if (const TImageFormat heif = HeifFormatFromContent(Data); heif != TImageFormat::Unknown) {
    Format = heif;
  } else if (Format == TImageFormat::Heif || Format == TImageFormat::Avif) {
    // A file named .heic or .avif that is not HEIF inside is read by its content. If nothing
    // matches, it stays with ReadHeif, which reports the failure.
    if (const TImageFormat content = FormatFromContent(Data); content != TImageFormat::Unknown) Format = content;
  }
  switch (Format) {
    case TImageFormat::Jpeg: return ReadJpeg(Data, Options);
    case TImageFormat::Png: return ReadPng(Data, Options);
    case TImageFormat::Pcx: return ReadPcx(Data, Options);
    case TImageFormat::Heif:
    case TImageFormat::Avif: return ReadHeif(Data, Options);
    case TImageFormat::Unknown: throw EImageError(QStringLiteral("Unknown picture format"));
    // Bmp, Gif, Tiff, Tga, Ico, WebP, Pnm and Xpm are the formats that reach ReadWithQt.
    default: return ReadWithQt(Data, Format, Options);
  }
}

QImage ReadByContent(const QByteArray& Data, const TReadOptions& Options) {
  return Read(Data, FormatFromContent(Data), Options);
}

QImage ReadFile(const QString& FileName, const TReadOptions& Options) {
  const QByteArray data = ReadFileBytes(FileName);
  const TImageFormat format = FormatFromExtension(FileName);
  // The extension decides when it is known; only unknown extensions fall back to the content.
  if (format == TImageFormat::Unknown) return ReadByContent(data, Options);
  return Read(data, format, Options);
}

QImage ReadScaled(const QString& FileName, QIODevice* Stream, int MaxSize) {
  TReadOptions options;
  // Without a positive MaxSize the options ask for no reduction.
  if (MaxSize > 0) options.RequestedWidth = options.RequestedHeight = MaxSize;
  QByteArray data;
  // An empty or missing stream falls back to reading FileName; seek(0) makes the whole stream
  // count, whatever was read from it before.
  if (Stream && Stream->size() > 0) {
    Stream->seek(0);
    if (auto* buffer = qobject_cast<QBuffer*>(Stream); buffer && buffer->isReadable()) {
      // A buffer's bytes are read where they are (a kept file stays mapped).
      data = buffer->QBuffer::data();
      CheckPictureFileSize(data.size(), FileName);
    } else {
      data = ReadDeviceBytes(*Stream, FileName);
    }
  } else {
    data = ReadFileBytes(FileName);
  }
  const TImageFormat format = FormatFromExtension(FileName);
  if (format == TImageFormat::Unknown) return ReadByContent(data, options);
  return Read(data, format, options);
}

// --- Writing ------------------------------------------------------------------

void WriteFile(const QImage& Image, const QString& FileName, const TWriteOptions& Options) {
  if (Image.isNull()) throw EImageError(QStringLiteral("No picture to write"));
  const TImageFormat format = FormatFromExtension(FileName);
  QByteArray data;
  // JPEG and PNG use their own writers; every other format goes through Qt's plugins.
  if (format == TImageFormat::Jpeg) {
    data = WriteJpeg(Image, Options);
  } else if (format == TImageFormat::Png) {
    data = WritePng(Image, Options);
  } else {
    const QString suffix = QFileInfo(FileName).suffix().toLower();
    QByteArray name;
    // Qt names PNM writers pbm, pgm and ppm, so .pnm is written as ppm and the other suffixes are
    // passed as they are.
    if (format == TImageFormat::Pnm)
      name = suffix == QLatin1String("pnm") ? QByteArray("ppm") : suffix.toLatin1();
    else if (format != TImageFormat::Unknown)
      name = QtFormat(format);
    // Unknown, Pcx, Heif and Avif get no name here, so they end in this error, as does a format
    // whose plugin is not installed.
    if (name.isEmpty() || !QImageWriter::supportedImageFormats().contains(name))
      throw EImageError(QStringLiteral("No writer for the file, %1").arg(FileName));
    if (Options.Progress) Options.Progress(0);
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, name);
    // Qt writes from a 24-bit copy, so transparency is merged onto white as on reading.
    if (!writer.write(ToRgb24(Image)))
      throw EImageError(QStringLiteral("Unable to write the file, %1").arg(FileName));
    if (Options.Progress) Options.Progress(100);
  }
  // Everything is encoded in memory first, so an encoding failure leaves the target file alone.
  WriteFileBytes(FileName, data);
}

void WriteFileBytes(const QString& FileName, const QByteArray& Data) {
  QFile file(FileName);
  // A partly written file is removed rather than left truncated.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(Data) != Data.size() || !file.flush()) {
    file.close();
    file.remove();
    throw EImageError(QStringLiteral("Unable to write the file, %1").arg(FileName));
  }
}

// --- Conversion ---------------------------------------------------------------

QImage AllocateRgb24(int Width, int Height) {
  QImage image(Width, Height, QImage::Format_RGB888);
  // A null QImage means the pixels could not be allocated.
  if (image.isNull())
    throw EImageError(QStringLiteral("Not enough memory for the picture (%1 x %2 pixels)").arg(Width).arg(Height));
  return image;
}

namespace {
// The text entry a reduced picture carries its source's size in.
const QString kSourceSizeKey = QStringLiteral("Tavora.SourceSize");
}  // namespace

void NoteSourceSize(QImage& Picture, const QSize& Source) {
  // Nothing is noted when the sizes match; SourceSize then falls back to the picture's own size.
  if (Picture.isNull() || Source == Picture.size()) return;
  Picture.setText(kSourceSizeKey, QStringLiteral("%1x%2").arg(Source.width()).arg(Source.height()));
}

QSize SourceSize(const QImage& Picture) {
  const QString noted = Picture.text(kSourceSizeKey);
  // "4000x3000" splits at index 4 into 4000 and 3000. With no text, x is -1 and the test below
  // fails.
  const qsizetype x = noted.indexOf(QLatin1Char('x'));
  bool okW = false, okH = false;
  const QSize source(noted.left(x).toInt(&okW), noted.mid(x + 1).toInt(&okH));
  // A source is never smaller than what was read from it; anything else
  // (text a file brought along) is not ours.
  if (x > 0 && okW && okH && source.width() >= Picture.width() && source.height() >= Picture.height())
    return source;
  return Picture.size();
}

QImage ToRgb24(const QImage& Image) {
  if (Image.isNull()) return QImage();
  // Pictures already in 24-bit RGB are returned as they are, without conversion.
  if (Image.format() == QImage::Format_RGB888) return Image;
  // Without alpha, Qt's own conversion is enough.
  if (!Image.hasAlphaChannel()) return Image.convertToFormat(QImage::Format_RGB888);
  const QImage rgba = Image.convertToFormat(QImage::Format_RGBA8888);
  QImage out = AllocateRgb24(rgba.width(), rgba.height());
  for (int y = 0; y < rgba.height(); ++y) {
    const uchar* s = rgba.constScanLine(y);
    uchar* d = out.scanLine(y);
    // Each pixel reads 4 bytes of RGBA and writes 3 bytes of RGB, with MergeOntoWhite blending it
    // over a white background.
    for (int x = 0; x < rgba.width(); ++x, s += 4, d += 3) MergeOntoWhite(s, d);
  }
  return out;
}

}  // namespace Images
