#include "runtime/images/picture.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>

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

struct Reader {
  std::span<const uint8_t> bytes;
  size_t pos = 0;
  bool ran_out = false;  // a read asked for bytes past the end
  bool AtEnd() const { return pos >= bytes.size(); }
};

int ReadBytes(GifFileType* gif, GifByteType* out, int wanted) {
  auto* reader = static_cast<Reader*>(gif->UserData);
  if (wanted <= 0) return 0;
  const size_t n = std::min(static_cast<size_t>(wanted), reader->bytes.size() - reader->pos);
  if (n > 0) std::memcpy(out, reader->bytes.data() + reader->pos, n);
  reader->pos += n;
  if (n < static_cast<size_t>(wanted)) reader->ran_out = true;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

using Palette = std::array<Pixel, 256>;

// Colour table entries as pixels; indexes past the table's end are opaque black.
Palette MakePalette(const ColorMapObject* map) {
  Palette palette;
  palette.fill(0xFF000000u);
  if (map == nullptr || map->Colors == nullptr) return palette;
  const int count = std::clamp(map->ColorCount, 0, 256);
  for (int i = 0; i < count; ++i) {
    const GifColorType& c = map->Colors[i];
    palette[static_cast<size_t>(i)] =
        0xFF000000u | (Pixel{c.Red} << 16) | (Pixel{c.Green} << 8) | Pixel{c.Blue};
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

// The number of a GIF's composed frames, from a walk over its
// blocks that reads only their lengths: the frames' memory then comes in one
// piece rather than in pieces that grow as frames arrive (each piece ends in
// a part of a large page that is cut off, and memory in such parts costs far
// more to read on some machines). Data that ends early or looks wrong just
// ends the count; the decoder says what is wrong.
size_t ExpectedFrames(std::span<const uint8_t> bytes, const PictureLimits& limits) {
  if (bytes.size() < 13) return 0;
  const uint64_t width = bytes[6] | (bytes[7] << 8);
  const uint64_t height = bytes[8] | (bytes[9] << 8);
  size_t pos = 13;
  if (bytes[10] & 0x80) pos += 3u << ((bytes[10] & 7) + 1);  // global colour table
  // Skips a run of sub-blocks; false when the data ends inside it.
  const auto skip_sub_blocks = [&]() {
    while (pos < bytes.size()) {
      const uint8_t length = bytes[pos++];
      if (length == 0) return true;
      pos += length;
    }
    return false;
  };
  uint64_t frames = 0;
  while (pos < bytes.size() && frames < static_cast<uint64_t>(std::max(limits.max_frames, 0))) {
    const uint8_t introducer = bytes[pos++];
    if (introducer == 0x21) {  // extension: its label, then sub-blocks
      ++pos;
      if (!skip_sub_blocks()) break;
    } else if (introducer == 0x2C) {  // frame: descriptor, local table, code size, data
      if (pos + 9 > bytes.size()) break;
      const uint8_t flags = bytes[pos + 8];
      pos += 9;
      if (flags & 0x80) pos += 3u << ((flags & 7) + 1);
      ++pos;
      ++frames;
      if (!skip_sub_blocks()) break;
    } else {
      break;  // the trailer, or something the decoder will report
    }
  }
  const uint64_t frame_bytes = std::max<uint64_t>(width * height * sizeof(Pixel), 1);
  return static_cast<size_t>(std::min(frames, limits.max_total_bytes / frame_bytes));
}

size_t ScreenPixels(std::span<const uint8_t> bytes) {
  if (bytes.size() < 13) return 0;
  return static_cast<size_t>(bytes[6] | (bytes[7] << 8)) *
         static_cast<size_t>(bytes[8] | (bytes[9] << 8));
}

class GifDecoder {
 public:
  GifDecoder(std::span<const uint8_t> bytes, const TransparencyRule& rule,
             const PictureLimits& limits)
      : reader_{bytes, 0},
        rule_(rule),
        limits_(limits),
        pool_(ScreenPixels(bytes), ExpectedFrames(bytes, limits)) {}

  PictureResult Run();

 private:
  PictureResult GifError(int code, const std::string& where) const;
  PictureResult ReadExtension();

  // What a frame's record says: its name for messages, its control block and
  // the part of the logical screen it covers.
  struct FrameRecord {
    std::string name;
    GraphicsControlBlock control{};
    Area area;
  };
  PictureResult ReadFrame();
  PictureResult ReadRecord(FrameRecord& record);
  PixelBuffer StartFrame();
  void SaveUnder(const PixelBuffer& screen, const Area& area);
  PictureResult ReadCodes(const FrameRecord& record, int& min_code_size);
  PictureResult Decode(const FrameRecord& record);
  void Compose(const FrameRecord& record, PixelBuffer& screen) const;
  void KeepFrame(PixelBuffer pixels, const GraphicsControlBlock& control);
  PictureResult KeepCompleteFrames(PictureResult failure);

  Reader reader_;
  TransparencyRule rule_;
  PictureLimits limits_;
  std::unique_ptr<GifFileType, GifCloser> gif_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  Palette global_{};
  size_t screen_pixels_ = 0;
  // The disposal the last frame asks for, done when the next one starts.
  int pending_disposal_ = DISPOSAL_UNSPECIFIED;
  Area pending_area_;
  FramePixels pool_;  // the composed frames' pixels
  std::vector<Pixel> saved_;
  std::vector<uint8_t> codes_;  // a frame's image data, its sub-blocks joined
  LzwDecoder lzw_;
  GraphicsControlBlock control_{};
  uint64_t decoded_pixels_ = 0;
  std::shared_ptr<Image> image_;
};

GraphicsControlBlock NoControl() {
  GraphicsControlBlock gcb{};
  gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
  gcb.UserInputFlag = false;
  gcb.DelayTime = 0;
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  return gcb;
}

PictureResult GifDecoder::GifError(int code, const std::string& where) const {
  const char* text = GifErrorString(code);
  const std::string detail = text != nullptr ? std::string(" (") + text + ")" : std::string();
  // Any failure after a read that found no more bytes means the data stopped
  // early (the library does not record an error for every short read).
  if (reader_.ran_out) {
    return Failure(PictureStatus::kTruncated,
                   "GIF picture is truncated: the data ends inside " + where + detail);
  }
  if (code == D_GIF_ERR_NOT_ENOUGH_MEM) {
    return Failure(PictureStatus::kTooLarge, "GIF picture needs too much memory at " + where);
  }
  return Failure(PictureStatus::kMalformed, "GIF picture is malformed in " + where + detail);
}

PictureResult GifDecoder::Run() {
  int error = 0;
  gif_.reset(DGifOpen(&reader_, ReadBytes, &error));
  if (!gif_) return GifError(error, "its header");

  width_ = gif_->SWidth;
  height_ = gif_->SHeight;
  if (width_ <= 0 || height_ <= 0) {
    return Failure(PictureStatus::kMalformed, "GIF picture has an empty logical screen (" +
                                                  std::to_string(width_) + " x " +
                                                  std::to_string(height_) + ")");
  }
  if (width_ > limits_.max_side || height_ > limits_.max_side) {
    return Failure(PictureStatus::kTooLarge,
                   "GIF picture's logical screen " + std::to_string(width_) + " x " +
                       std::to_string(height_) + " exceeds the limit of " +
                       std::to_string(limits_.max_side) + " pixels per side");
  }
  global_ = MakePalette(gif_->SColorMap);
  const size_t screen = static_cast<size_t>(width_) * static_cast<size_t>(height_);
  screen_pixels_ = screen;
  control_ = NoControl();
  image_ = std::make_shared<Image>();
  image_->width = width_;
  image_->height = height_;

  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif_.get(), &type) == GIF_ERROR) {
      // A file that stops right after a complete frame only lacks its
      // trailer; everything it holds has been read.
      if (reader_.ran_out && !image_->frames.empty()) {
        break;
      }
      return KeepCompleteFrames(
          GifError(gif_->Error, "the block after frame " + std::to_string(image_->frames.size())));
    }
    if (type == TERMINATE_RECORD_TYPE) break;
    PictureResult step = Fine();
    if (type == EXTENSION_RECORD_TYPE) {
      step = ReadExtension();
    } else if (type == IMAGE_DESC_RECORD_TYPE) {
      step = ReadFrame();
    } else {
      return Failure(PictureStatus::kMalformed, "GIF picture has an unknown block after frame " +
                                                    std::to_string(image_->frames.size()));
    }
    if (step.status != PictureStatus::kOk) return KeepCompleteFrames(std::move(step));
  }

  if (image_->frames.empty()) {
    return Failure(PictureStatus::kMalformed, "GIF picture holds no frames");
  }
  PictureResult result = Fine();
  result.image = std::move(image_);
  return result;
}

// Data that ends inside a frame (or inside the blocks before it) costs that
// frame only: the frames before it are complete and make the image, as
// browsers show them. Any other failure, or a cut before the first complete
// frame, gives no image.
PictureResult GifDecoder::KeepCompleteFrames(PictureResult failure) {
  if (failure.status != PictureStatus::kTruncated || image_->frames.empty()) return failure;
  const size_t kept = image_->frames.size();
  PictureResult result = Fine();
  result.image = std::move(image_);
  result.diagnostic =
      failure.diagnostic + "; " +
      (kept == 1 ? std::string("its complete frame 1 is kept")
                 : "its complete frames 1 to " + std::to_string(kept) + " are kept");
  return result;
}

PictureResult GifDecoder::ReadExtension() {
  const std::string where =
      "an extension block after frame " + std::to_string(image_->frames.size());
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif_.get(), &code, &block) == GIF_ERROR) {
    return GifError(gif_->Error, where);
  }
  if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
    // A control block of the wrong length is ignored like an unknown one.
    GraphicsControlBlock gcb = NoControl();
    if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) control_ = gcb;
  }
  while (block != nullptr) {
    if (DGifGetExtensionNext(gif_.get(), &block) == GIF_ERROR) {
      return GifError(gif_->Error, where);
    }
  }
  return Fine();
}

// A frame in three steps: its record (descriptor, limits, control block),
// its colour indices decoded, and its pixels composed onto the logical
// screen as the frames before it left it, which becomes the frame's own.
// Nothing is allocated for a frame whose data is broken.
PictureResult GifDecoder::ReadFrame() {
  FrameRecord record;
  if (PictureResult r = ReadRecord(record); r.status != PictureStatus::kOk) return r;
  if (PictureResult r = Decode(record); r.status != PictureStatus::kOk) return r;
  PixelBuffer screen = StartFrame();
  if (record.control.DisposalMode == DISPOSE_PREVIOUS) SaveUnder(screen, record.area);
  Compose(record, screen);
  KeepFrame(std::move(screen), record.control);
  pending_disposal_ = record.control.DisposalMode;
  pending_area_ = record.area;
  return Fine();
}

PictureResult GifDecoder::ReadRecord(FrameRecord& record) {
  const size_t index = image_->frames.size();
  record.name = "frame " + std::to_string(index + 1);
  const std::string& name = record.name;
  if (index >= static_cast<size_t>(std::max(limits_.max_frames, 0))) {
    return Failure(PictureStatus::kTooLarge,
                   "GIF picture has more than " + std::to_string(limits_.max_frames) + " frames");
  }
  const uint64_t frame_bytes = uint64_t{screen_pixels_} * sizeof(Pixel);
  if (frame_bytes * (index + 1) > limits_.max_total_bytes) {
    return Failure(PictureStatus::kTooLarge, "GIF picture's frames would take more than " +
                                                 std::to_string(limits_.max_total_bytes >> 20) +
                                                 " MiB at " + name);
  }
  if (DGifGetImageDesc(gif_.get()) == GIF_ERROR) return GifError(gif_->Error, name);

  const GifImageDesc& desc = gif_->Image;
  const int32_t fw = desc.Width;
  const int32_t fh = desc.Height;
  if (fw < 0 || fh < 0 || fw > limits_.max_side || fh > limits_.max_side) {
    return Failure(PictureStatus::kTooLarge,
                   "GIF picture's " + name + " of " + std::to_string(fw) + " x " +
                       std::to_string(fh) + " exceeds the limit of " +
                       std::to_string(limits_.max_side) + " pixels per side");
  }
  decoded_pixels_ += uint64_t(fw) * uint64_t(fh);
  if (decoded_pixels_ > limits_.max_decoded_pixels) {
    return Failure(PictureStatus::kTooLarge, "GIF picture's frames hold more than " +
                                                 std::to_string(limits_.max_decoded_pixels) +
                                                 " pixels at " + name);
  }

  record.control = control_;
  control_ = NoControl();  // a control block governs only the frame that follows it

  // The part of the frame that lies on the logical screen.
  record.area.x0 = std::clamp<int32_t>(desc.Left, 0, width_);
  record.area.y0 = std::clamp<int32_t>(desc.Top, 0, height_);
  record.area.x1 = std::clamp<int32_t>(desc.Left + fw, 0, width_);
  record.area.y1 = std::clamp<int32_t>(desc.Top + fh, 0, height_);
  return Fine();
}

// The screen before a frame is painted: unpainted for the first, and for any
// other the frame before it after that one's disposal.
PixelBuffer GifDecoder::StartFrame() {
  if (image_->frames.empty()) return pool_.Filled(kUnpainted);
  PixelBuffer screen = pool_.CopyOf(image_->frames.back().pixels);
  const Area& area = pending_area_;
  if (area.Empty()) return screen;
  if (pending_disposal_ == DISPOSE_BACKGROUND) {
    for (int32_t y = area.y0; y < area.y1; ++y) {
      Pixel* row = screen.data() + static_cast<size_t>(y) * width_;
      std::fill(row + area.x0, row + area.x1, kUnpainted);
    }
  } else if (pending_disposal_ == DISPOSE_PREVIOUS) {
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

// Reads a frame's image data up to its block terminator into `codes_`. Data
// that ends early is truncated, unless the codes read so far already break
// the frame.
PictureResult GifDecoder::ReadCodes(const FrameRecord& record, int& min_code_size) {
  codes_.clear();
  GifByteType* block = nullptr;
  int status = DGifGetCode(gif_.get(), &min_code_size, &block);
  while (status != GIF_ERROR && block != nullptr) {
    codes_.insert(codes_.end(), block + 1, block + 1 + block[0]);
    status = DGifGetCodeNext(gif_.get(), &block);
  }
  if (status == GIF_ERROR) {
    const GifImageDesc& desc = gif_->Image;
    const size_t count = static_cast<size_t>(desc.Width) * static_cast<size_t>(desc.Height);
    const LzwStatus lzw = lzw_.Decode(min_code_size, codes_, count);
    if (lzw != LzwStatus::kOk && lzw != LzwStatus::kDataEnds) {
      return Failure(PictureStatus::kMalformed,
                     "GIF picture is malformed in " + record.name + " (" + ToString(lzw) + ")");
    }
    return GifError(gif_->Error, record.name);
  }
  return Fine();
}

// Decodes the frame's image data into the colour indices `lzw_` holds.
PictureResult GifDecoder::Decode(const FrameRecord& record) {
  const GifImageDesc& desc = gif_->Image;
  const int32_t fw = desc.Width;
  const int32_t fh = desc.Height;
  const std::string& name = record.name;
  if (fw == 0 || fh == 0) {
    // No pixels: skip the image data without decoding it.
    int code_size = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif_.get(), &code_size, &block) == GIF_ERROR) {
      return GifError(gif_->Error, name);
    }
    while (block != nullptr) {
      if (DGifGetCodeNext(gif_.get(), &block) == GIF_ERROR) return GifError(gif_->Error, name);
    }
    return Fine();
  }
  if (desc.ColorMap == nullptr && gif_->SColorMap == nullptr) {
    return Failure(PictureStatus::kMalformed,
                   "GIF picture's " + name + " has no colour table, local or global");
  }
  int min_code_size = 0;
  if (PictureResult r = ReadCodes(record, min_code_size); r.status != PictureStatus::kOk) {
    return r;
  }
  const size_t count = static_cast<size_t>(fw) * static_cast<size_t>(fh);
  if (const LzwStatus lzw = lzw_.Decode(min_code_size, codes_, count); lzw != LzwStatus::kOk) {
    return Failure(PictureStatus::kMalformed,
                   "GIF picture is malformed in " + name + " (" + ToString(lzw) + ")");
  }
  return Fine();
}

void GifDecoder::Compose(const FrameRecord& record, PixelBuffer& screen) const {
  const GifImageDesc& desc = gif_->Image;
  const int32_t fw = desc.Width;
  const int32_t fh = desc.Height;
  const Area& area = record.area;
  if (fw == 0 || fh == 0 || area.Empty()) return;

  const Palette local = desc.ColorMap != nullptr ? MakePalette(desc.ColorMap) : Palette{};
  const Palette& palette = desc.ColorMap != nullptr ? local : global_;
  const int transparent = record.control.TransparentColor;
  const uint8_t* const indices = lzw_.indices().data();
  const std::vector<int32_t> order = RowOrder(fh, desc.Interlace);
  const size_t span = static_cast<size_t>(area.x1 - area.x0);
  for (size_t i = 0; i < order.size(); ++i) {
    const int32_t y = desc.Top + order[i];
    if (y < area.y0 || y >= area.y1) continue;
    Pixel* out = screen.data() + static_cast<size_t>(y) * width_ + area.x0;
    const uint8_t* in = indices + i * static_cast<size_t>(fw) + (area.x0 - desc.Left);
    if (transparent < 0 || transparent > 255) {
      for (size_t x = 0; x < span; ++x) out[x] = palette[in[x]];
    } else {
      ComposeWithTransparency(out, in, span, palette, static_cast<uint8_t>(transparent));
    }
  }
}

void GifDecoder::KeepFrame(PixelBuffer pixels, const GraphicsControlBlock& control) {
  Frame& frame = image_->frames.emplace_back();
  frame.pixels = std::move(pixels);
  frame.display_ms = control.DelayTime > 0 ? static_cast<uint32_t>(control.DelayTime) * 10u : 50u;
  if (rule_.from_top_left) {
    const Pixel corner = frame.pixels[0];
    frame.transparent = (corner >> 24) == 0 ? kOpaqueWhite : corner;
  } else if (rule_.colour != TransparencyRule::kNone) {
    frame.transparent = ColourToPixel(rule_.colour);
  }
  BuildMask(frame, width_, height_);
}

}  // namespace

PictureResult DecodePicture(std::span<const uint8_t> bytes, const TransparencyRule& rule) {
  return DecodePicture(bytes, rule, PictureLimits{});
}

PictureResult DecodePicture(std::span<const uint8_t> bytes, const TransparencyRule& rule,
                            const PictureLimits& limits) {
  using namespace std::string_view_literals;
  if (bytes.empty()) return Failure(PictureStatus::kEmpty, "the picture holds no bytes");
  if (StartsWith(bytes, "GIF87a"sv) || StartsWith(bytes, "GIF89a"sv)) {
    return GifDecoder(bytes, rule, limits).Run();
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

}  // namespace corvelin
