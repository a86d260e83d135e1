// Resampling (Lanczos-3 and nearest neighbour), quarter turns, EXIF
// orientations, cropping and the reduction to 256 colours, all on 24-bit
// pictures.

#include "platform/images/ImageInternal.h"
#include "platform/images/Images.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace Images {

namespace {

// Weights are fixed point with 14 fractional bits, so a weight of 1.0 is stored as 16384; Clamp8
// shifts the sums back by the same amount.
constexpr int kWeightBits = 14;

// The Lanczos kernel with three lobes, sinc(X) times sinc(X/3), written out as one fraction; near
// 0 it answers 1 instead of dividing 0 by 0, and from 3 outward it is 0.
double Lanczos3(double X) {
  X = std::fabs(X);
  if (X < 1e-9) return 1.0;
  if (X >= 3.0) return 0.0;
  const double px = std::numbers::pi * X;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// The source pixels and fixed-point weights behind each output pixel of
// one axis.
struct TContributions {
  std::vector<int> First;    // first source pixel of output i
  std::vector<int> Count;    // number of source pixels of output i
  std::vector<int> Weights;  // Stride per output
  int Stride = 0;
};

// Output pixel i is centred at (i + 0.5) * scale in source pixels. When shrinking, the kernel is
// stretched by the scale so that it covers every source pixel folded into one output pixel. For
// example, 1000 to 250 gives scale 4, support 12 and Stride 25; output 0 has centre 2, first 0,
// last 14 and so 14 weights. Each row of weights is divided by its own total, so a flat colour
// stays flat.
TContributions Contributions(int Source, int Target) {
  TContributions c;
  const double scale = double(Source) / Target;
  const double filterScale = std::max(scale, 1.0);
  const double support = 3.0 * filterScale;
  c.Stride = static_cast<int>(std::ceil(support)) * 2 + 1;
  c.First.resize(size_t(Target));
  c.Count.resize(size_t(Target));
  c.Weights.assign(size_t(Target) * size_t(c.Stride), 0);
  std::vector<double> w(size_t(c.Stride));
  for (int i = 0; i < Target; ++i) {
    const double centre = (i + 0.5) * scale;
    const int first = std::max(static_cast<int>(centre - support + 0.5), 0);
    const int last = std::min(static_cast<int>(centre + support + 0.5), Source);
    // Capped at Stride so the writes into the weight row never run past it.
    const int n = std::min(last - first, c.Stride);
    double total = 0;
    // The distance from the centre of source pixel first + k to the output centre, measured in
    // kernel units.
    for (int k = 0; k < n; ++k) total += w[size_t(k)] = Lanczos3((first + k - centre + 0.5) / filterScale);
    int* out = &c.Weights[size_t(i) * size_t(c.Stride)];
    for (int k = 0; k < n; ++k)
      out[k] = static_cast<int>(std::lround(w[size_t(k)] / (total != 0 ? total : 1) * (1 << kWeightBits)));
    c.First[size_t(i)] = first;
    c.Count[size_t(i)] = n;
  }
  return c;
}

// Rounds by adding half a unit before the shift. The negative lobes of the kernel can push a sum
// below 0 or above 255, so the result is clamped.
inline uchar Clamp8(int Sum) {
  const int v = (Sum + (1 << (kWeightBits - 1))) >> kWeightBits;
  return static_cast<uchar>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Reports 0 when constructed, then reports again on a Step only when the whole percentage changes.
// A total of at least 1 keeps the division defined. It holds the callback by reference, so the
// callback must outlive the counter.
class TProgressSteps {
public:
  TProgressSteps(const TProgress& Progress, qint64 Total) : FProgress(Progress), FTotal(std::max<qint64>(Total, 1)) {
    if (FProgress) FProgress(0);
  }
  void Step() {
    ++FDone;
    if (!FProgress) return;
    const int percent = static_cast<int>(FDone * 100 / FTotal);
    if (percent != FLast) FProgress(FLast = percent);
  }

private:
  const TProgress& FProgress;
  qint64 FTotal;
  qint64 FDone = 0;
  int FLast = 0;
};

// Two separable passes with one progress step per row of each: sh steps across, then NewHeight
// steps down. Src is expected to be 24 bits per pixel.
QImage ResampleLanczos(const QImage& Src, int NewWidth, int NewHeight, const TProgress& Progress) {
  const int sw = Src.width(), sh = Src.height();
  TProgressSteps steps(Progress, qint64(sh) + NewHeight);
  // Across first, into a picture of the new width and the old height.
  const TContributions across = Contributions(sw, NewWidth);
  QImage mid = AllocateRgb24(NewWidth, sh);
  for (int y = 0; y < sh; ++y) {
    const uchar* s = Src.constScanLine(y);
    uchar* d = mid.scanLine(y);
    for (int x = 0; x < NewWidth; ++x, d += 3) {
      const int* w = &across.Weights[size_t(x) * size_t(across.Stride)];
      const uchar* p = s + 3 * across.First[size_t(x)];
      int r = 0, g = 0, b = 0;
      for (int k = 0, n = across.Count[size_t(x)]; k < n; ++k, p += 3) {
        r += p[0] * w[k];
        g += p[1] * w[k];
        b += p[2] * w[k];
      }
      d[0] = Clamp8(r);
      d[1] = Clamp8(g);
      d[2] = Clamp8(b);
    }
    steps.Step();
  }
  // Then down.
  const TContributions down = Contributions(sh, NewHeight);
  QImage out = AllocateRgb24(NewWidth, NewHeight);
  // Rows of mid are addressed by bytesPerLine, because a scan line can be longer than its pixels.
  // The sums cover only the NewWidth * 3 pixel bytes.
  const qsizetype midStride = mid.bytesPerLine();
  const uchar* midBits = mid.constBits();
  std::vector<int> sums(size_t(NewWidth) * 3);
  for (int y = 0; y < NewHeight; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    const int* w = &down.Weights[size_t(y) * size_t(down.Stride)];
    const int first = down.First[size_t(y)];
    for (int k = 0, n = down.Count[size_t(y)]; k < n; ++k) {
      const uchar* s = midBits + (first + k) * midStride;
      const int wk = w[k];
      for (size_t i = 0; i < sums.size(); ++i) sums[i] += s[i] * wk;
    }
    uchar* d = out.scanLine(y);
    for (size_t i = 0; i < sums.size(); ++i) d[i] = Clamp8(sums[i]);
    steps.Step();
  }
  return out;
}

// Each output pixel takes the source pixel under its centre, floor((2x + 1) * sw / (2 *
// NewWidth)). For example, sw 10 and NewWidth 4 picks columns 1, 3, 6 and 8. The 64-bit products
// keep large sizes from overflowing, and the columns are worked out once for every row.
QImage ResampleNearest(const QImage& Src, int NewWidth, int NewHeight, const TProgress& Progress) {
  const int sw = Src.width(), sh = Src.height();
  TProgressSteps steps(Progress, NewHeight);
  std::vector<int> columns(static_cast<size_t>(NewWidth));
  for (int x = 0; x < NewWidth; ++x) columns[size_t(x)] = static_cast<int>((2 * qint64(x) + 1) * sw / (2 * qint64(NewWidth)));
  QImage out = AllocateRgb24(NewWidth, NewHeight);
  for (int y = 0; y < NewHeight; ++y) {
    const uchar* s = Src.constScanLine(static_cast<int>((2 * qint64(y) + 1) * sh / (2 * qint64(NewHeight))));
    uchar* d = out.scanLine(y);
    for (int x = 0; x < NewWidth; ++x, d += 3) std::copy_n(s + 3 * columns[size_t(x)], 3, d);
    steps.Step();
  }
  return out;
}

// --- Median cut ---------------------------------------------------------------

constexpr int kBins = 1 << 15;  // 5 bits a channel

// Keeps the top 5 bits of each channel, with red in bits 10 to 14, green in bits 5 to 9 and blue
// in bits 0 to 4. For example, (200, 100, 50) gives 25, 12 and 6, which is bin 25990. Channel(Bin,
// 0) is the 5-bit red value.
inline int BinOf(const uchar* P) { return ((P[0] >> 3) << 10) | ((P[1] >> 3) << 5) | (P[2] >> 3); }
inline int Channel(int Bin, int C) { return (Bin >> (10 - 5 * C)) & 31; }

// A set of occupied colour bins. Measure fills in its pixel total and the channel, and the width,
// of its widest spread.
struct TBox {
  std::vector<int> Bins;
  qint64 Pixels = 0;
  int Longest = 0;  // channel with the widest range
  int Range = 0;
};

// On a tie between channels the lower index wins: red, then green.
void Measure(TBox& Box, const std::vector<quint32>& Counts) {
  int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
  Box.Pixels = 0;
  for (int bin : Box.Bins) {
    Box.Pixels += Counts[size_t(bin)];
    for (int c = 0; c < 3; ++c) {
      lo[c] = std::min(lo[c], Channel(bin, c));
      hi[c] = std::max(hi[c], Channel(bin, c));
    }
  }
  Box.Longest = 0;
  for (int c = 1; c < 3; ++c)
    if (hi[c] - lo[c] > hi[Box.Longest] - lo[Box.Longest]) Box.Longest = c;
  Box.Range = hi[Box.Longest] - lo[Box.Longest];
}

}  // namespace

// The new size is checked against the limit before anything is allocated. Any filter other than
// Lanczos3 falls back to nearest neighbour.
QImage Resample(const QImage& Image, int NewWidth, int NewHeight, TResampleFilter Filter, const TProgress& Progress) {
  if (Image.isNull()) throw EImageError(QStringLiteral("No picture to resample"));
  CheckSize(NewWidth, NewHeight);
  const QImage src = ToRgb24(Image);
  QImage out = Filter == TResampleFilter::Lanczos3 ? ResampleLanczos(src, NewWidth, NewHeight, Progress)
                                                   : ResampleNearest(src, NewWidth, NewHeight, Progress);
  return out;
}

QImage RotateQuarterTurns(const QImage& Image, int QuarterTurns) {
  const QImage src = ToRgb24(Image);
  // Folds any integer into 0 to 3; for example, -1 gives ((-1 % 4) + 4) % 4 = 3.
  const int turns = ((QuarterTurns % 4) + 4) % 4;
  if (turns == 0 || src.isNull()) return src;
  const int w = src.width(), h = src.height();
  QImage out = turns == 2 ? AllocateRgb24(w, h) : AllocateRgb24(h, w);
  for (int y = 0; y < h; ++y) {
    const uchar* s = src.constScanLine(y);
    for (int x = 0; x < w; ++x, s += 3) {
      int ox, oy;
      // With w 3 and h 2, the top-left pixel (0, 0) goes to (1, 0), the top right of the 2-wide
      // result. Three turns is the inverse mapping.
      if (turns == 1) {  // clockwise: the left column becomes the top row
        ox = h - 1 - y;
        oy = x;
      } else if (turns == 2) {
        ox = w - 1 - x;
        oy = h - 1 - y;
      } else {
        ox = y;
        oy = w - 1 - x;
      }
      std::copy_n(s, 3, out.scanLine(oy) + 3 * ox);
    }
  }
  return out;
}

// The header is checked in order: byte order, the value 42, then the offset of IFD0. Checking
// against n - 2 ensures the entry count can be read. Entries are 12 bytes each (tag, type, count,
// value). A SHORT (type 3) keeps its value in the first two bytes of the value field, at e + 8. A
// tag 0x0112 of any other type is skipped, and an entry running past the end stops the search.
int ExifOrientation(const uchar* Tiff, size_t Size) {
  const uchar* p = Tiff;
  const size_t n = Size;
  if (n < 8) return 0;
  const bool little = p[0] == 'I' && p[1] == 'I';
  if (!little && !(p[0] == 'M' && p[1] == 'M')) return 0;
  auto u16 = [&](size_t o) -> unsigned { return little ? p[o] | (p[o + 1] << 8) : (p[o] << 8) | p[o + 1]; };
  auto u32 = [&](size_t o) -> size_t {
    return little ? (size_t(p[o]) | size_t(p[o + 1]) << 8 | size_t(p[o + 2]) << 16 | size_t(p[o + 3]) << 24)
                  : (size_t(p[o]) << 24 | size_t(p[o + 1]) << 16 | size_t(p[o + 2]) << 8 | size_t(p[o + 3]));
  };
  if (u16(2) != 42) return 0;
  const size_t ifd = u32(4);
  if (ifd < 8 || ifd > n - 2) return 0;
  const unsigned count = u16(ifd);
  for (unsigned i = 0; i < count; ++i) {
    const size_t e = ifd + 2 + 12 * size_t(i);
    if (e + 12 > n) break;
    if (u16(e) == 0x0112 && u16(e + 2) == 3) {
      const unsigned v = u16(e + 8);
      return v >= 1 && v <= 8 ? static_cast<int>(v) : 1;
    }
  }
  return 0;
}

// Cases 5 and 7 mirror left to right and then turn. Cases 2 and 4, and the default for 1 or any
// other value, return a picture in the input's format. The turning cases go through
// RotateQuarterTurns and so give 24 bits.
QImage ApplyOrientation(const QImage& Image, int Orientation) {
  switch (Orientation) {
    case 2: return Image.mirrored(true, false);
    case 3: return RotateQuarterTurns(Image, 2);
    case 4: return Image.mirrored(false, true);
    case 5: return RotateQuarterTurns(Image.mirrored(true, false), 3);  // transpose
    case 6: return RotateQuarterTurns(Image, 1);
    case 7: return RotateQuarterTurns(Image.mirrored(true, false), 1);  // transverse
    case 8: return RotateQuarterTurns(Image, 3);
    default: return Image;
  }
}

QImage Crop(const QImage& Image, const QRect& Rect) {
  // Normalising accepts a rectangle given with a negative width or height. A null picture has an
  // empty rect, so it ends up raising the error.
  const QRect r = Rect.normalized() & Image.rect();
  if (Image.isNull() || r.isEmpty()) throw EImageError(QStringLiteral("Nothing left of the picture to crop"));
  return ToRgb24(Image.copy(r));
}

// A first pass stops at the 257th distinct colour; with 256 or fewer the 24-bit copy is returned
// as it is. Otherwise each pixel is counted into 32768 bins, together with per-bin channel sums,
// and the boxes of bins are split until there are 256.
QImage ReduceTo256Colours(const QImage& Image) {
  const QImage src = ToRgb24(Image);
  if (src.isNull()) return src;
  const int w = src.width(), h = src.height();

  // Few colours already: nothing to reduce.
  {
    QHash<quint32, bool> seen;
    bool few = true;
    for (int y = 0; y < h && few; ++y) {
      const uchar* s = src.constScanLine(y);
      for (int x = 0; x < w; ++x, s += 3) {
        seen.insert((quint32(s[0]) << 16) | (quint32(s[1]) << 8) | s[2], true);
        if (seen.size() > 256) {
          few = false;
          break;
        }
      }
    }
    if (few) return src;
  }

  std::vector<quint32> counts(kBins, 0);
  std::vector<quint64> sums(size_t(kBins) * 3, 0);
  for (int y = 0; y < h; ++y) {
    const uchar* s = src.constScanLine(y);
    for (int x = 0; x < w; ++x, s += 3) {
      const size_t bin = size_t(BinOf(s));
      ++counts[bin];
      sums[3 * bin] += s[0];
      sums[3 * bin + 1] += s[1];
      sums[3 * bin + 2] += s[2];
    }
  }
  std::vector<TBox> boxes(1);
  for (int bin = 0; bin < kBins; ++bin)
    if (counts[size_t(bin)]) boxes[0].Bins.push_back(bin);
  Measure(boxes[0], counts);
  // Also stops early when no box has two bins and a nonzero range.
  while (boxes.size() < 256) {
    // Split the box that holds the most pixels over the widest range.
    int pick = -1;
    double best = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
      if (boxes[i].Bins.size() < 2 || boxes[i].Range == 0) continue;
      // For example, 1000 pixels over a range of 4 (4000) is split before 300 pixels over a range
      // of 10 (3000).
      const double score = double(boxes[i].Pixels) * boxes[i].Range;
      if (score > best) {
        best = score;
        pick = static_cast<int>(i);
      }
    }
    if (pick < 0) break;
    TBox& box = boxes[size_t(pick)];
    const int c = box.Longest;
    // Only the widest channel orders the bins; bins that are equal on it keep no set order.
    std::sort(box.Bins.begin(), box.Bins.end(), [c](int a, int b) { return Channel(a, c) < Channel(b, c); });
    // The median by pixels, with at least one bin on each side.
    qint64 acc = 0;
    // The loop stops short of the last bin, so the right side always keeps one. For example,
    // counts 5, 1, 1, 1 (8 pixels) reach half after the first bin, giving cut 1.
    size_t cut = 1;
    for (size_t i = 0; i + 1 < box.Bins.size(); ++i) {
      acc += counts[size_t(box.Bins[i])];
      cut = i + 1;
      if (acc * 2 >= box.Pixels) break;
    }
    TBox other;
    other.Bins.assign(box.Bins.begin() + static_cast<long>(cut), box.Bins.end());
    box.Bins.resize(cut);
    Measure(box, counts);
    Measure(other, counts);
    boxes.push_back(std::move(other));
  }

  // Each bin takes the mean colour of its box.
  std::vector<uchar> colourOfBin(size_t(kBins) * 3, 0);
  for (const TBox& box : boxes) {
    quint64 s[3] = {0, 0, 0};
    for (int bin : box.Bins)
      for (int c = 0; c < 3; ++c) s[c] += sums[3 * size_t(bin) + size_t(c)];
    for (int bin : box.Bins)
      for (int c = 0; c < 3; ++c)
        colourOfBin[3 * size_t(bin) + size_t(c)] = static_cast<uchar>((s[c] + quint64(box.Pixels) / 2) / quint64(box.Pixels));
  }
  // Each pixel is recoloured through its bin, so pixels in the same bin get the same colour.
  QImage out = AllocateRgb24(w, h);
  for (int y = 0; y < h; ++y) {
    const uchar* s = src.constScanLine(y);
    uchar* d = out.scanLine(y);
    for (int x = 0; x < w; ++x, s += 3, d += 3) std::copy_n(&colourOfBin[3 * size_t(BinOf(s))], 3, d);
  }
  return out;
}

}  // namespace Images
