#include "runtime/images/picture.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "runtime/images/gif_index.h"
#include "runtime/images/lzw.h"

namespace corvelin {

const char* ToString(PictureStatus status) {
  switch (status) {
    case PictureStatus::kOk:
      return "ok";
    case PictureStatus::kEmpty:
      return "empty";
    case PictureStatus::kUnsupported:
      return "unsupported";
    case PictureStatus::kTruncated:
      return "truncated";
    case PictureStatus::kMalformed:
      return "malformed";
    case PictureStatus::kTooLarge:
      return "too large";
  }
  return "unknown";
}

namespace {

// The result of a step that went well; the decoder goes on.
PictureResult Fine() {
  PictureResult result;
  result.status = PictureStatus::kOk;
  return result;
}

PictureResult Failure(PictureStatus status, std::string diagnostic) {
  PictureResult result;
  result.status = status;
  result.diagnostic = std::move(diagnostic);
  return result;
}

bool StartsWith(std::span<const uint8_t> bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() &&
         std::memcmp(bytes.data(), prefix.data(), prefix.size()) == 0;
}

// Names the formats a picture property may hold besides GIF, so that the
// diagnostic says what was found.
const char* OtherFormatName(std::span<const uint8_t> bytes) {
  using namespace std::string_view_literals;
  if (StartsWith(bytes, "\x89PNG\r\n\x1a\n"sv)) return "PNG";
  if (StartsWith(bytes, "\xFF\xD8\xFF"sv)) return "JPEG";
  if (StartsWith(bytes, "BM"sv)) return "BMP";
  if (StartsWith(bytes, "\0\0\1\0"sv)) return "ICO";
  if (StartsWith(bytes, "\0\0\2\0"sv)) return "CUR";
  return nullptr;
}

using Palette = std::array<Pixel, 256>;

// Colour table entries as pixels; indexes past the table's end are opaque black.
Palette MakePalette(std::span<const uint8_t> table) {
  Palette palette;
  palette.fill(0xFF000000u);
  const size_t count = std::min<size_t>(table.size() / 3, 256);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* c = table.data() + 3 * i;
    palette[i] = 0xFF000000u | (Pixel{c[0]} << 16) | (Pixel{c[1]} << 8) | Pixel{c[2]};
  }
  return palette;
}

// Rows of an interlaced frame arrive in four passes: every 8th row from 0,
// every 8th from 4, every 4th from 2, every 2nd from 1.
std::vector<int32_t> RowOrder(int32_t height, bool interlaced) {
  std::vector<int32_t> order;
  order.reserve(static_cast<size_t>(height));
  if (!interlaced) {
    for (int32_t y = 0; y < height; ++y) order.push_back(y);
    return order;
  }
  constexpr int32_t kStart[] = {0, 4, 2, 1};
  constexpr int32_t kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int32_t y = kStart[pass]; y < height; y += kStep[pass]) order.push_back(y);
  }
  return order;
}

// Paints `n` pixels from their colour indices, leaving those of index
// `transparent` as they are. Eight indices at a time are checked at once:
// runs that are wholly transparent or wholly painted are common and need no
// test per pixel; in mixed runs a mask rather than a branch picks the pixel.
void ComposeWithTransparency(Pixel* out, const uint8_t* in, size_t n, const Palette& palette,
                             uint8_t transparent) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  const uint64_t key = kOnes * transparent;
  size_t x = 0;
  for (; x + 8 <= n; x += 8) {
    uint64_t eight = 0;
    std::memcpy(&eight, in + x, 8);
    const uint64_t diff = eight ^ key;  // zero bytes where the index is transparent
    if (diff == 0) continue;
    if (((diff - kOnes) & ~diff & (kOnes << 7)) == 0) {
      for (size_t i = x; i < x + 8; ++i) out[i] = palette[in[i]];
      continue;
    }
    for (size_t i = x; i < x + 8; ++i) {
      const Pixel keep = Pixel{0} - static_cast<Pixel>(in[i] == transparent);
      out[i] = (out[i] & keep) | (palette[in[i]] & ~keep);
    }
  }
  for (; x < n; ++x) {
    if (in[x] != transparent) out[x] = palette[in[x]];
  }
}

// A clipped rectangle of the logical screen.
struct Area {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

// Decodes the frames of a GIF's index one after another, composing each onto
// the logical screen as the frames before it left it.
class GifDecoder {
 public:
  GifDecoder(std::shared_ptr<GifIndex> index, const TransparencyRule& rule)
      : owned_(std::move(index)), index_(*owned_), rule_(rule) {
    width_ = index_.width;
    height_ = index_.height;
    global_ = MakePalette(index_.global_table);
  }

  // Every frame, now.
  PictureResult Run();

  // Whether Run would keep every frame of the index and say nothing of it:
  // the walk reached the end, and every frame's codes decode.
  bool Whole();
  // The next frame of a picture that is Whole, composed on `previous` (the
  // frame before it; null for the first) in fresh memory.
  Frame Next(const PixelBuffer* previous);

 private:
  LzwStatus Decode(const GifFrameIndex& frame);
  // The screen before a frame is painted: unpainted for the first
  // (`previous` null), and for any other the frame before it after that
  // one's disposal. From the store when there is one.
  PixelBuffer StartFrame(const PixelBuffer* previous);
  // Composes the frame just decoded on `previous`.
  Frame Step(const GifFrameIndex& record, const PixelBuffer* previous);
  void SaveUnder(const PixelBuffer& screen, const Area& area);
  void Compose(const GifFrameIndex& frame, const Area& area, PixelBuffer& screen) const;
  Frame MakeFrame(PixelBuffer pixels, const GifFrameIndex& record) const;
  PictureResult KeepCompleteFrames(PictureResult failure);

  std::shared_ptr<GifIndex> owned_;
  GifIndex& index_;
  TransparencyRule rule_;
  size_t next_ = 0;  // the frame Next makes
  int32_t width_ = 0;
  int32_t height_ = 0;
  Palette global_{};
  // The disposal the last frame asks for, done when the next one starts.
  int pending_disposal_ = 0;
  Area pending_area_;
  std::optional<FramePixels> store_;  // the composed frames' pixels
  std::vector<Pixel> saved_;
  LzwDecoder lzw_;
  std::shared_ptr<Image> image_;
};

PictureResult GifDecoder::Run() {
  const std::vector<GifFrameIndex>& frames = index_.frames;
  // A walk that stopped on anything but a cut (a picture too large, a broken
  // block) gives no image whatever the frames before that point hold: say so
  // before decoding any of them or taking memory for their pixels.
  const PictureStatus stop = index_.stop.status;
  if (stop != PictureStatus::kOk && (stop != PictureStatus::kTruncated || frames.empty())) {
    return std::move(index_.stop);
  }
  if (frames.empty()) return Failure(PictureStatus::kMalformed, "GIF picture holds no frames");
  image_ = std::make_shared<Image>();
  image_->width = width_;
  image_->height = height_;
  std::vector<Frame>& kept = image_->frames();
  kept.reserve(frames.size());
  store_.emplace(static_cast<size_t>(width_) * static_cast<size_t>(height_), frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    const GifFrameIndex& frame = frames[i];
    const bool cut = index_.last_frame_cut && i + 1 == frames.size();
    const LzwStatus lzw = Decode(frame);
    if (cut) {
      // The file ends inside this frame's data. When its codes hold every
      // pixel, only the end of the data (the block terminator, the trailer)
      // is missing: the frame is whole, and so is the picture, as viewers
      // show it. Otherwise the frame is cut off, unless the codes before the
      // cut already break it.
      if (lzw == LzwStatus::kOk) index_.stop = Fine();
      if (lzw == LzwStatus::kDataEnds) break;
    }
    if (lzw != LzwStatus::kOk) {
      return Failure(PictureStatus::kMalformed, "GIF picture is malformed in frame " +
                                                    std::to_string(i + 1) + " (" + ToString(lzw) +
                                                    ")");
    }
    kept.push_back(Step(frame, kept.empty() ? nullptr : &kept.back().pixels));
  }
  if (index_.stop.status != PictureStatus::kOk) return KeepCompleteFrames(std::move(index_.stop));
  PictureResult result = Fine();
  result.image = std::move(image_);
  return result;
}

bool GifDecoder::Whole() {
  if (index_.stop.status != PictureStatus::kOk || index_.last_frame_cut || index_.frames.empty()) {
    return false;
  }
  for (const GifFrameIndex& frame : index_.frames) {
    if (frame.width == 0 || frame.height == 0) continue;
    const std::span<const uint8_t> codes(index_.codes.data() + frame.codes_begin,
                                         frame.codes_end - frame.codes_begin);
    const size_t count = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
    if (lzw_.Check(frame.min_code_size, codes, count) != LzwStatus::kOk) return false;
  }
  return true;
}

Frame GifDecoder::Next(const PixelBuffer* previous) {
  const GifFrameIndex& frame = index_.frames[next_++];
  Decode(frame);  // it decodes: see Whole
  return Step(frame, previous);
}

Frame GifDecoder::Step(const GifFrameIndex& record, const PixelBuffer* previous) {
  // The part of the frame that lies on the logical screen.
  Area area;
  area.x0 = std::clamp<int32_t>(record.left, 0, width_);
  area.y0 = std::clamp<int32_t>(record.top, 0, height_);
  area.x1 = std::clamp<int32_t>(record.left + record.width, 0, width_);
  area.y1 = std::clamp<int32_t>(record.top + record.height, 0, height_);
  PixelBuffer screen = StartFrame(previous);
  if (record.disposal == kDisposePrevious) SaveUnder(screen, area);
  Compose(record, area, screen);
  pending_disposal_ = record.disposal;
  pending_area_ = area;
  return MakeFrame(std::move(screen), record);
}

// Data that ends inside a frame (or inside the blocks before it) costs that
// frame only: the frames before it are complete and make the image, as
// browsers show them. Any other failure, or a cut before the first complete
// frame, gives no image.
PictureResult GifDecoder::KeepCompleteFrames(PictureResult failure) {
  if (failure.status != PictureStatus::kTruncated || image_->frames().empty()) return failure;
  const size_t kept = image_->frames().size();
  PictureResult result = Fine();
  result.image = std::move(image_);
  result.diagnostic =
      failure.diagnostic + "; " +
      (kept == 1 ? std::string("its complete frame 1 is kept")
                 : "its complete frames 1 to " + std::to_string(kept) + " are kept");
  return result;
}

// Decodes the frame's image data into the colour indices `lzw_` holds.
LzwStatus GifDecoder::Decode(const GifFrameIndex& frame) {
  if (frame.width == 0 || frame.height == 0) return LzwStatus::kOk;  // no pixels to decode
  const std::span<const uint8_t> codes(index_.codes.data() + frame.codes_begin,
                                       frame.codes_end - frame.codes_begin);
  const size_t count = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
  return lzw_.Decode(frame.min_code_size, codes, count);
}

PixelBuffer GifDecoder::StartFrame(const PixelBuffer* previous) {
  const size_t size = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  if (previous == nullptr) {
    return store_ ? store_->Filled(kUnpainted) : PixelBuffer(size, kUnpainted);
  }
  PixelBuffer screen =
      store_ ? store_->CopyOf(*previous) : PixelBuffer(std::span<const Pixel>(*previous));
  const Area& area = pending_area_;
  if (area.Empty()) return screen;
  if (pending_disposal_ == kDisposeBackground) {
    for (int32_t y = area.y0; y < area.y1; ++y) {
      Pixel* row = screen.data() + static_cast<size_t>(y) * width_;
      std::fill(row + area.x0, row + area.x1, kUnpainted);
    }
  } else if (pending_disposal_ == kDisposePrevious) {
    const Pixel* from = saved_.data();
    const size_t span = static_cast<size_t>(area.x1 - area.x0);
    for (int32_t y = area.y0; y < area.y1; ++y) {
      std::copy(from, from + span, screen.data() + static_cast<size_t>(y) * width_ + area.x0);
      from += span;
    }
  }
  return screen;
}

void GifDecoder::SaveUnder(const PixelBuffer& screen, const Area& area) {
  if (area.Empty()) return;
  saved_.clear();
  for (int32_t y = area.y0; y < area.y1; ++y) {
    const Pixel* row = screen.data() + static_cast<size_t>(y) * width_;
    saved_.insert(saved_.end(), row + area.x0, row + area.x1);
  }
}

void GifDecoder::Compose(const GifFrameIndex& frame, const Area& area, PixelBuffer& screen) const {
  const int32_t fw = frame.width;
  const int32_t fh = frame.height;
  if (fw == 0 || fh == 0 || area.Empty()) return;

  const bool local = !frame.local_table.empty();
  const Palette local_palette = local ? MakePalette(frame.local_table) : Palette{};
  const Palette& palette = local ? local_palette : global_;
  const int transparent = frame.transparent;
  const uint8_t* const indices = lzw_.indices().data();
  const std::vector<int32_t> order = RowOrder(fh, frame.interlaced);
  const size_t span = static_cast<size_t>(area.x1 - area.x0);
  for (size_t i = 0; i < order.size(); ++i) {
    const int32_t y = frame.top + order[i];
    if (y < area.y0 || y >= area.y1) continue;
    Pixel* out = screen.data() + static_cast<size_t>(y) * width_ + area.x0;
    const uint8_t* in = indices + i * static_cast<size_t>(fw) + (area.x0 - frame.left);
    if (transparent < 0) {
      for (size_t x = 0; x < span; ++x) out[x] = palette[in[x]];
    } else {
      ComposeWithTransparency(out, in, span, palette, static_cast<uint8_t>(transparent));
    }
  }
}

Frame GifDecoder::MakeFrame(PixelBuffer pixels, const GifFrameIndex& record) const {
  Frame frame;
  frame.pixels = std::move(pixels);
  frame.display_ms = record.delay > 0 ? static_cast<uint32_t>(record.delay) * 10u : 50u;
  if (rule_.from_top_left) {
    const Pixel corner = frame.pixels[0];
    frame.transparent = (corner >> 24) == 0 ? kOpaqueWhite : corner;
  } else if (rule_.colour != TransparencyRule::kNone) {
    frame.transparent = ColourToPixel(rule_.colour);
  }
  BuildMask(frame, width_, height_);
  return frame;
}

// The frames of a picture that decodes whole, made as they are asked for.
class GifFrames final : public FrameMaker {
 public:
  GifFrames(std::shared_ptr<GifIndex> index, const TransparencyRule& rule)
      : index_(index), rule_(rule), decoder_(std::move(index), rule) {}

  Frame Next() override {
    Frame frame = decoder_.Next(made_ ? &previous_ : nullptr);
    // The next frame starts from this one, which its image may let go.
    previous_ = PixelBuffer(std::span<const Pixel>(frame.pixels));
    made_ = true;
    return frame;
  }
  std::unique_ptr<FrameMaker> Restart() const override {
    return std::make_unique<GifFrames>(index_, rule_);
  }

 private:
  std::shared_ptr<GifIndex> index_;  // not changed once the picture is found whole
  TransparencyRule rule_;
  GifDecoder decoder_;
  PixelBuffer previous_;
  bool made_ = false;
};

}  // namespace

namespace {

PictureResult Decode(std::span<const uint8_t> bytes, const TransparencyRule& rule,
                     const PictureLimits& limits, bool lazily) {
  using namespace std::string_view_literals;
  if (bytes.empty()) return Failure(PictureStatus::kEmpty, "the picture holds no bytes");
  if (StartsWith(bytes, "GIF87a"sv) || StartsWith(bytes, "GIF89a"sv)) {
    auto index = std::make_shared<GifIndex>(IndexGif(bytes, limits));
    GifDecoder decoder(index, rule);
    // Only a picture that keeps every frame and has nothing to say is left
    // to its frames' first use: whether a frame's codes decode is all that
    // could change the result, and that is known from the codes alone, far
    // quicker than decoding them.
    if (lazily && decoder.Whole()) {
      PictureResult result = Fine();
      const size_t count = index->frames.size();
      result.image = std::make_shared<Image>(index->width, index->height, count,
                                             std::make_unique<GifFrames>(index, rule));
      return result;
    }
    return decoder.Run();
  }
  const std::string_view head(reinterpret_cast<const char*>(bytes.data()),
                              std::min<size_t>(bytes.size(), 6));
  if (head.size() < 6 && ("GIF87a"sv.starts_with(head) || "GIF89a"sv.starts_with(head))) {
    return Failure(PictureStatus::kTruncated, "GIF picture is truncated inside its signature");
  }
  if (const char* name = OtherFormatName(bytes)) {
    return Failure(PictureStatus::kUnsupported,
                   std::string(name) +
                       " pictures are not supported: only GIF pictures can be "
                       "decoded");
  }
  return Failure(PictureStatus::kUnsupported,
                 "the picture is in an unknown format: only GIF pictures (GIF87a, GIF89a) can be "
                 "decoded");
}

}  // namespace

PictureResult DecodePicture(std::span<const uint8_t> bytes, const TransparencyRule& rule) {
  return Decode(bytes, rule, PictureLimits{}, false);
}

PictureResult DecodePicture(std::span<const uint8_t> bytes, const TransparencyRule& rule,
                            const PictureLimits& limits) {
  return Decode(bytes, rule, limits, false);
}

PictureResult DecodePictureLazily(std::span<const uint8_t> bytes, const TransparencyRule& rule,
                                  const PictureLimits& limits) {
  return Decode(bytes, rule, limits, true);
}

}  // namespace corvelin
