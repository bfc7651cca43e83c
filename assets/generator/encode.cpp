#include "assets/generator/encode.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <stdexcept>
#include <tuple>

#include <gif_lib.h>

#include "tools/gif_writer/gif_writer.h"

namespace corvelin::assetgen {

namespace {

std::uint8_t Channel(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

int Channel(const Colour8& c, int axis) {
  return axis == 0 ? c.r : axis == 1 ? c.g : c.b;
}

struct Bucket {
  std::vector<std::pair<Colour8, std::size_t>> colours;  // distinct colour, how often
  int axis = 0;                                          // widest channel
  int spread = 0;                                        // its range
  std::size_t weight = 0;
};

void Measure(Bucket& bucket) {
  bucket.weight = 0;
  bucket.spread = -1;
  for (int axis = 0; axis < 3; ++axis) {
    int lo = 255, hi = 0;
    for (const auto& [c, n] : bucket.colours) {
      lo = std::min(lo, Channel(c, axis));
      hi = std::max(hi, Channel(c, axis));
    }
    if (hi - lo > bucket.spread) {
      bucket.spread = hi - lo;
      bucket.axis = axis;
    }
  }
  for (const auto& entry : bucket.colours) bucket.weight += entry.second;
}

// XMP in GIF keeps the packet's bytes as they are, with no sub-block lengths of
// its own: readers that walk sub-blocks take the packet's bytes for lengths, and
// the "magic trailer" (0x01, 0xFF, 0xFE .. 0x01, 0x00, 0x00) steers any such walk
// onto the block terminator. Here the walk is done up front so that the encoder
// writes exactly those bytes.
std::vector<Bytes> XmpSubBlocks(const std::string& packet) {
  Bytes raw(packet.begin(), packet.end());
  raw.push_back(0x01);
  for (int v = 0xFF; v >= 0x00; --v) raw.push_back(static_cast<std::uint8_t>(v));
  // The last 0x00 of the trailer is the terminator, which the encoder adds.
  std::vector<Bytes> blocks;
  std::size_t at = 0;
  while (at < raw.size()) {
    const std::size_t length = raw[at];
    if (length == 0 || at + 1 + length > raw.size()) {
      throw std::runtime_error("XMP packet does not walk onto the magic trailer's end");
    }
    blocks.emplace_back(raw.begin() + static_cast<long>(at) + 1,
                        raw.begin() + static_cast<long>(at + 1 + length));
    at += 1 + length;
  }
  return blocks;
}

void PutLe16(Bytes& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

void PutLe32(Bytes& out, unsigned v) {
  PutLe16(out, v & 0xFFFF);
  PutLe16(out, v >> 16);
}

}  // namespace

Colour8 FigureColour(const Pixel& pixel) {
  Colour8 c{Channel(pixel.colour.r), Channel(pixel.colour.g), Channel(pixel.colour.b)};
  if (c.r >= 248 && c.g >= 248 && c.b >= 248) c = {246, 246, 246};
  return c;
}

std::vector<Colour8> FigurePalette(const std::vector<std::vector<Pixel>>& frames,
                                   std::size_t count) {
  std::vector<Colour8> painted;
  for (const auto& frame : frames) {
    for (const Pixel& p : frame) {
      if (IsFigure(p)) painted.push_back(FigureColour(p));
    }
  }
  std::vector<Colour8> palette = MedianCut(painted, count);
  palette.resize(count);
  return palette;
}

std::vector<Colour8> MedianCut(const std::vector<Colour8>& colours, std::size_t count) {
  std::map<std::tuple<int, int, int>, std::size_t> histogram;
  for (const Colour8& c : colours) ++histogram[{c.r, c.g, c.b}];
  Bucket all;
  for (const auto& [key, n] : histogram) {
    all.colours.push_back(
        {{static_cast<std::uint8_t>(std::get<0>(key)), static_cast<std::uint8_t>(std::get<1>(key)),
          static_cast<std::uint8_t>(std::get<2>(key))},
         n});
  }
  Measure(all);
  std::vector<Bucket> buckets{all};
  while (buckets.size() < count) {
    // Split the bucket with the most weighted spread, at its weighted median.
    std::size_t pick = buckets.size();
    double best = 0;
    for (std::size_t i = 0; i < buckets.size(); ++i) {
      const double score = static_cast<double>(buckets[i].spread) * buckets[i].spread *
                           std::sqrt(static_cast<double>(buckets[i].weight));
      if (buckets[i].colours.size() > 1 && score > best) {
        best = score;
        pick = i;
      }
    }
    if (pick == buckets.size()) break;
    Bucket& b = buckets[pick];
    const int axis = b.axis;
    std::stable_sort(b.colours.begin(), b.colours.end(), [axis](const auto& x, const auto& y) {
      return Channel(x.first, axis) < Channel(y.first, axis);
    });
    std::size_t seen = 0, cut = 1;
    for (std::size_t i = 0; i + 1 < b.colours.size(); ++i) {
      seen += b.colours[i].second;
      cut = i + 1;
      if (seen * 2 >= b.weight) break;
    }
    Bucket upper;
    upper.colours.assign(b.colours.begin() + static_cast<long>(cut), b.colours.end());
    b.colours.resize(cut);
    Measure(b);
    Measure(upper);
    buckets.push_back(std::move(upper));
  }
  std::vector<Colour8> palette;
  for (const Bucket& b : buckets) {
    double r = 0, g = 0, bl = 0;
    for (const auto& [c, n] : b.colours) {
      r += static_cast<double>(c.r) * n;
      g += static_cast<double>(c.g) * n;
      bl += static_cast<double>(c.b) * n;
    }
    const double w = static_cast<double>(b.weight);
    palette.push_back({Channel(r / w), Channel(g / w), Channel(bl / w)});
  }
  return palette;
}

std::uint8_t PaletteMapper::Nearest(Colour8 c) const {
  const std::uint32_t key = static_cast<std::uint32_t>(c.r << 16 | c.g << 8 | c.b);
  if (auto hit = cache_.find(key); hit != cache_.end()) return hit->second;
  std::size_t best = 0;
  long best_distance = -1;
  for (std::size_t i = 0; i < palette_.size(); ++i) {
    const long dr = c.r - palette_[i].r, dg = c.g - palette_[i].g, db = c.b - palette_[i].b;
    const long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    if (best_distance < 0 || d < best_distance) {
      best_distance = d;
      best = i;
    }
  }
  return cache_[key] = static_cast<std::uint8_t>(best);
}

namespace {

gif::ColourTable Table(const std::vector<Colour8>& palette) {
  gif::ColourTable table;
  table.reserve(palette.size());
  for (const Colour8& c : palette) table.push_back({c.r, c.g, c.b});
  return table;
}

}  // namespace

namespace {

// The LZW coder of GIF image data with 8-bit indices.
constexpr int kMinCodeSize = 8;
constexpr int kClearCode = 1 << kMinCodeSize;
constexpr int kEndCode = kClearCode + 1;
constexpr int kMaxCodes = 4096;

class LzwCoder {
 public:
  // `clear_after`: how many codes the coder sends once the code table is
  // full (no code of 12 bits left for a new string) before it clears it; the
  // table stays as it is meanwhile, as the format allows. `limit`: the table
  // counts as full at this many codes (4096; giflib's coder stops at 4095:
  // with 4095, a clear_after of 0 and no `either`, this coder gives giflib's
  // codes byte for byte, as the pictures committed before it showed).
  LzwCoder(const std::vector<std::uint8_t>& indices, const std::vector<std::uint8_t>& either,
           int transparent, long clear_after, int limit)
      : indices_(indices),
        either_(either),
        transparent_(transparent),
        clear_after_(clear_after),
        limit_(limit),
        child_(static_cast<std::size_t>(kMaxCodes) * 256, -1),
        first_(kMaxCodes) {}

  Bytes Run() {
    Reset();
    Put(kClearCode);
    const std::size_t n = indices_.size();
    std::size_t at = 0;
    int forced = -1;  // the symbol the next string starts with, if fixed
    long full_codes = 0;
    while (at < n) {
      const auto [code, end] = Longest(at, forced);
      Put(code);
      // Widths follow the code the next new string gets, as decoders count.
      if (next_ >= (1 << width_) && width_ < 12) ++width_;
      at = end;
      forced = -1;
      if (at == n) break;
      if (next_ >= limit_) {
        if (++full_codes > clear_after_) {
          Put(kClearCode);
          Reset();
          full_codes = 0;
        }
        continue;
      }
      // The new string is this one and the first symbol of the next, which
      // is therefore fixed now: that of the longest match from there.
      forced = first_[static_cast<std::size_t>(Longest(at, -1).first)];
      child_[Slot(code, forced)] = static_cast<std::int16_t>(next_);
      first_[static_cast<std::size_t>(next_)] = first_[static_cast<std::size_t>(code)];
      ++next_;
    }
    Put(kEndCode);
    if (have_ > 0) out_.push_back(static_cast<std::uint8_t>(bits_));
    return std::move(out_);
  }

 private:
  static std::size_t Slot(int code, int symbol) {
    return static_cast<std::size_t>(code) * 256 + static_cast<std::size_t>(symbol);
  }

  void Reset() {
    std::fill(child_.begin(), child_.begin() + static_cast<std::ptrdiff_t>(Slot(next_, 0)), -1);
    for (int c = 0; c < kClearCode; ++c) first_[static_cast<std::size_t>(c)] = c;
    next_ = kEndCode + 1;
    width_ = kMinCodeSize + 1;
  }

  void Put(int code) {
    bits_ |= static_cast<std::uint32_t>(code) << have_;
    have_ += width_;
    while (have_ >= 8) {
      out_.push_back(static_cast<std::uint8_t>(bits_));
      bits_ >>= 8;
      have_ -= 8;
    }
  }

  // The symbols the pixel at `at` may be coded as: its index, and the
  // transparent index where that shows the same; -1 for none.
  std::array<int, 2> Symbols(std::size_t at) const {
    const int own = indices_[at];
    const bool alt = !either_.empty() && either_[at] && transparent_ >= 0 && transparent_ != own;
    return {own, alt ? transparent_ : -1};
  }

  // Extends `code`, a string ending before `at`, as far as the table allows.
  void Extend(int code, std::size_t at, std::pair<int, std::size_t>& best) const {
    if (at > best.second) best = {code, at};
    if (at == indices_.size()) return;
    for (const int symbol : Symbols(at)) {
      if (symbol < 0) continue;
      const int longer = child_[Slot(code, symbol)];
      if (longer >= 0) Extend(longer, at + 1, best);
    }
  }

  // The longest string in the table that the pixels from `at` can be coded
  // as (starting with `first` unless it is -1): its code and where it ends.
  std::pair<int, std::size_t> Longest(std::size_t at, int first) const {
    std::pair<int, std::size_t> best{-1, at};
    if (first >= 0) {
      Extend(first, at + 1, best);
    } else {
      for (const int symbol : Symbols(at)) {
        if (symbol >= 0) Extend(symbol, at + 1, best);
      }
    }
    return best;
  }

  const std::vector<std::uint8_t>& indices_;
  const std::vector<std::uint8_t>& either_;
  const int transparent_;
  const long clear_after_;
  const int limit_;
  std::vector<std::int16_t> child_;  // the code of a string and one more symbol, or -1
  std::vector<int> first_;           // each code's first symbol
  int next_ = kEndCode + 1;
  int width_ = kMinCodeSize + 1;
  Bytes out_;
  std::uint32_t bits_ = 0;
  int have_ = 0;
};

}  // namespace

Bytes LzwCode(const std::vector<std::uint8_t>& indices, const std::vector<std::uint8_t>& either,
              int transparent) {
  Bytes best;
  for (const long clear_after : {0L, 64L, 256L, 1024L, 4096L, 1L << 30}) {
    Bytes coded = LzwCoder(indices, either, transparent, clear_after, kMaxCodes).Run();
    if (best.empty() || coded.size() < best.size()) best = std::move(coded);
  }
  return best;
}

namespace {

// A composed picture: each pixel's colour, or nothing where no frame painted.
using Composed = std::vector<std::optional<Colour8>>;

// Composes frames of the whole logical screen, as the program does: disposal
// 2 puts the screen back to unpainted, 3 to what it was before the frame;
// `paints` says whether pixel i of frame f is painted.
template <typename Paints>
std::vector<Composed> Compose(const GifPicture& picture, const std::vector<int>& disposals,
                              const std::vector<const std::vector<Colour8>*>& tables,
                              const Paints& paints,
                              const std::vector<const std::uint8_t*>& pixels) {
  const std::size_t n = static_cast<std::size_t>(picture.width) * picture.height;
  std::vector<Composed> frames;
  Composed screen(n), before(n);
  for (std::size_t f = 0; f < disposals.size(); ++f) {
    if (f > 0 && disposals[f - 1] == 2) screen.assign(n, std::nullopt);
    if (f > 0 && disposals[f - 1] == 3) screen = before;
    before = screen;
    for (std::size_t i = 0; i < n; ++i) {
      if (paints(f, i)) screen[i] = (*tables[f])[pixels[f][i]];
    }
    frames.push_back(screen);
  }
  return frames;
}

int ReadBytes(GifFileType* gif, GifByteType* to, int length) {
  auto* from = static_cast<std::pair<const Bytes*, std::size_t>*>(gif->UserData);
  const std::size_t n =
      std::min(static_cast<std::size_t>(length), from->first->size() - from->second);
  std::copy_n(from->first->begin() + static_cast<std::ptrdiff_t>(from->second), n, to);
  from->second += n;
  return static_cast<int>(n);
}

// Decodes `bytes` with giflib and checks that every composed frame, its
// colours and which pixels are painted, is the one the picture's frames
// describe (an unchanged pixel, flagged in `either`, shows what lies below).
void CheckDecodes(const GifPicture& picture, const Bytes& bytes) {
  std::pair<const Bytes*, std::size_t> reader{&bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, ReadBytes, &error);
  if (gif == nullptr) throw std::runtime_error("giflib cannot open the GIF just written");
  const bool slurped = DGifSlurp(gif) == GIF_OK;
  std::vector<std::vector<Colour8>> decoded_tables;
  std::vector<int> disposals, transparents;
  std::vector<const std::uint8_t*> decoded_pixels;
  bool whole = slurped && gif->ImageCount == static_cast<int>(picture.frames.size());
  for (int f = 0; whole && f < gif->ImageCount; ++f) {
    const SavedImage& image = gif->SavedImages[f];
    GraphicsControlBlock gcb{};
    whole = DGifSavedExtensionToGCB(gif, f, &gcb) == GIF_OK && image.ImageDesc.Left == 0 &&
            image.ImageDesc.Top == 0 && image.ImageDesc.Width == picture.width &&
            image.ImageDesc.Height == picture.height && !image.ImageDesc.Interlace;
    const ColorMapObject* map =
        image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    std::vector<Colour8> table;
    for (int c = 0; c < map->ColorCount; ++c) {
      table.push_back({map->Colors[c].Red, map->Colors[c].Green, map->Colors[c].Blue});
    }
    decoded_tables.push_back(std::move(table));
    disposals.push_back(gcb.DisposalMode);
    transparents.push_back(gcb.TransparentColor);
    decoded_pixels.push_back(image.RasterBits);
  }
  if (!whole) {
    DGifCloseFile(gif, &error);
    throw std::runtime_error("giflib does not read the GIF just written frame for frame");
  }
  std::vector<const std::vector<Colour8>*> tables, own_tables;
  std::vector<int> own_disposals;
  std::vector<const std::uint8_t*> own_pixels;
  for (std::size_t f = 0; f < picture.frames.size(); ++f) {
    const GifFrame& frame = picture.frames[f];
    tables.push_back(&decoded_tables[f]);
    own_tables.push_back(frame.local_palette.empty() ? &picture.global_palette
                                                     : &frame.local_palette);
    own_disposals.push_back(frame.disposal);
    own_pixels.push_back(frame.indices.data());
  }
  const auto drawn = Compose(
      picture, own_disposals, own_tables,
      [&](std::size_t f, std::size_t i) {
        const GifFrame& frame = picture.frames[f];
        return !(!frame.either.empty() && frame.either[i]) && frame.indices[i] != frame.transparent;
      },
      own_pixels);
  const auto read = Compose(
      picture, disposals, tables,
      [&](std::size_t f, std::size_t i) { return decoded_pixels[f][i] != transparents[f]; },
      decoded_pixels);
  DGifCloseFile(gif, &error);
  if (drawn != read) throw std::runtime_error("the GIF just written decodes to other frames");
}

}  // namespace

Bytes EncodeGif(const GifPicture& picture) {
  if (picture.global_palette.size() != 256) {
    throw std::runtime_error("colour tables here have 256 entries");
  }
  Bytes out;
  gif::Writer writer(gif::ToVector(&out));
  writer.Begin({picture.width, picture.height, picture.background, Table(picture.global_palette)});
  writer.Loop();
  if (!picture.xmp_packet.empty()) {
    writer.Application("XMP DataXMP", XmpSubBlocks(picture.xmp_packet));
  }
  for (const GifFrame& frame : picture.frames) {
    if (!frame.local_palette.empty() && frame.local_palette.size() != 256) {
      throw std::runtime_error("colour tables here have 256 entries");
    }
    gif::Frame header;
    header.width = picture.width;
    header.height = picture.height;
    header.disposal = frame.disposal;
    header.delay = frame.delay;
    header.transparent = frame.transparent;
    header.local = Table(frame.local_palette);
    if (!frame.either.empty() && frame.either.size() != frame.indices.size()) {
      throw std::runtime_error("a frame's flags do not match its pixels");
    }
    writer.PutCoded(header, kMinCodeSize, LzwCode(frame.indices, frame.either, frame.transparent));
  }
  if (!writer.Finish()) throw std::runtime_error(writer.error());
  CheckDecodes(picture, out);
  return out;
}

Bytes EncodeIco(const std::vector<IconImage>& images) {
  // Header and directory first, then each image: BITMAPINFOHEADER with twice the
  // height (colour bitmap plus mask), 16-entry palette, 4-bit colour rows and
  // 1-bit mask rows, both bottom row first and padded to 32 bits.
  std::vector<Bytes> bodies;
  for (const IconImage& image : images) {
    const int n = image.size;
    const std::size_t colour_stride = static_cast<std::size_t>((n * 4 + 31) / 32 * 4);
    const std::size_t mask_stride = static_cast<std::size_t>((n + 31) / 32 * 4);
    Bytes body;
    PutLe32(body, 40);
    PutLe32(body, static_cast<unsigned>(n));
    PutLe32(body, static_cast<unsigned>(2 * n));
    PutLe16(body, 1);  // planes
    PutLe16(body, 4);  // bits per pixel
    PutLe32(body, 0);  // no compression
    PutLe32(body, static_cast<unsigned>((colour_stride + mask_stride) * n));
    PutLe32(body, 0);
    PutLe32(body, 0);
    PutLe32(body, 16);  // colours used
    PutLe32(body, 0);
    for (const Colour8& c : image.palette) body.insert(body.end(), {c.b, c.g, c.r, 0});
    for (int y = n - 1; y >= 0; --y) {
      Bytes row(colour_stride, 0);
      for (int x = 0; x < n; ++x) {
        const std::size_t i = static_cast<std::size_t>(y * n + x);
        const std::uint8_t index = image.transparent[i] ? 0 : image.indices[i] & 0x0F;
        row[static_cast<std::size_t>(x / 2)] |= x % 2 == 0 ? index << 4 : index;
      }
      body.insert(body.end(), row.begin(), row.end());
    }
    for (int y = n - 1; y >= 0; --y) {
      Bytes row(mask_stride, 0);
      for (int x = 0; x < n; ++x) {
        if (image.transparent[static_cast<std::size_t>(y * n + x)]) {
          row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
      }
      body.insert(body.end(), row.begin(), row.end());
    }
    bodies.push_back(std::move(body));
  }

  Bytes out;
  PutLe16(out, 0);  // reserved
  PutLe16(out, 1);  // icon
  PutLe16(out, static_cast<unsigned>(images.size()));
  std::size_t offset = 6 + 16 * images.size();
  for (std::size_t i = 0; i < images.size(); ++i) {
    const auto side = static_cast<std::uint8_t>(images[i].size);  // 256 would be 0
    out.insert(out.end(), {side, side, 16, 0});
    PutLe16(out, 1);  // planes
    PutLe16(out, 4);  // bits per pixel
    PutLe32(out, static_cast<unsigned>(bodies[i].size()));
    PutLe32(out, static_cast<unsigned>(offset));
    offset += bodies[i].size();
  }
  for (const Bytes& body : bodies) out.insert(out.end(), body.begin(), body.end());
  return out;
}

namespace {

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutBe32(Bytes& out, std::uint32_t v) {
  out.insert(out.end(), {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                         static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

void PutChunk(Bytes& out, const char (&type)[5], const Bytes& data) {
  PutBe32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBe32(out, Crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored (uncompressed) deflate blocks: icons are small, and
// the bytes stay plain to compare.
Bytes ZlibStored(const Bytes& raw) {
  Bytes out{0x78, 0x01};
  std::size_t at = 0;
  do {
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    const bool last = at + n == raw.size();
    out.push_back(last ? 1 : 0);
    out.insert(out.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                           static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)});
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
               raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
  } while (at < raw.size());
  std::uint32_t a = 1, b = 0;
  for (const std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBe32(out, (b << 16) | a);
  return out;
}

}  // namespace

Bytes EncodeIconPng(const IconImage& image) {
  const int n = image.size;
  constexpr std::uint8_t kClear = 16;  // palette entry of the hidden pixels
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  PutBe32(header, static_cast<std::uint32_t>(n));
  PutBe32(header, static_cast<std::uint32_t>(n));
  header.insert(header.end(), {8, 3, 0, 0, 0});  // 8-bit palette indices
  PutChunk(out, "IHDR", header);
  Bytes palette;
  for (const Colour8& c : image.palette) palette.insert(palette.end(), {c.r, c.g, c.b});
  palette.insert(palette.end(), {0, 0, 0});
  PutChunk(out, "PLTE", palette);
  Bytes alpha(kClear, 255);
  alpha.push_back(0);
  PutChunk(out, "tRNS", alpha);
  Bytes raw;
  for (int y = 0; y < n; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < n; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * n + x);
      raw.push_back(image.transparent[i] ? kClear : image.indices[i] & 0x0F);
    }
  }
  PutChunk(out, "IDAT", ZlibStored(raw));
  PutChunk(out, "IEND", {});
  return out;
}

}  // namespace corvelin::assetgen
