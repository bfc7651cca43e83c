#include "runtime/images/gif_index.h"

#include <algorithm>
#include <string>

namespace corvelin {

namespace {

PictureResult Stop(PictureStatus status, std::string diagnostic) {
  PictureResult result;
  result.status = status;
  result.diagnostic = std::move(diagnostic);
  return result;
}

PictureResult Fine() {
  return Stop(PictureStatus::kOk, "");
}

PictureResult Truncated(const std::string& where) {
  return Stop(PictureStatus::kTruncated, "GIF picture is truncated: the data ends inside " + where);
}

// Bytes of a colour table whose size field is `bits` (the table holds
// 2^(bits+1) colours).
size_t TableBytes(uint8_t bits) {
  return size_t{3} << ((bits & 7) + 1);
}

class Walker {
 public:
  Walker(std::span<const uint8_t> bytes, const PictureLimits& limits)
      : bytes_(bytes), limits_(limits) {}

  GifIndex Run();

 private:
  bool Has(size_t n) const { return n <= bytes_.size() - pos_; }
  uint32_t Word(size_t at) const { return bytes_[at] | (uint32_t{bytes_[at + 1]} << 8); }

  PictureResult ReadHeader();
  PictureResult ReadExtension();
  PictureResult ReadFrame();
  // Skips a run of sub-blocks up to its terminator, adding their contents to
  // `codes` when it is given. False when the data ends inside the run.
  bool SubBlocks(std::vector<uint8_t>* codes);
  std::string After() const { return "after frame " + std::to_string(index_.frames.size()); }

  std::span<const uint8_t> bytes_;
  PictureLimits limits_;
  size_t pos_ = 0;
  GifIndex index_;
  GifFrameIndex control_;  // the last graphics control block's fields, for the next frame
  uint64_t decoded_pixels_ = 0;
};

GifIndex Walker::Run() {
  index_.stop = ReadHeader();
  if (index_.stop.status != PictureStatus::kOk) return std::move(index_);
  index_.codes.reserve(bytes_.size() - pos_);
  for (;;) {
    if (pos_ == bytes_.size()) {
      // A file that stops right after a complete frame only lacks its
      // trailer; everything it holds has been read.
      if (index_.frames.empty()) index_.stop = Truncated("the block " + After());
      break;
    }
    const uint8_t introducer = bytes_[pos_++];
    if (introducer == 0x3B) break;  // the trailer
    if (introducer == 0x21) {
      index_.stop = ReadExtension();
    } else if (introducer == 0x2C) {
      index_.stop = ReadFrame();
    } else {
      // A byte that begins no block is passed over up to the next one: files
      // of both versions carry such stray bytes (most often a second block
      // terminator after a frame), and viewers show every frame around them.
      continue;
    }
    if (index_.stop.status != PictureStatus::kOk) break;
  }
  return std::move(index_);
}

PictureResult Walker::ReadHeader() {
  // Signature (6), screen width and height, flags, background, aspect.
  if (!Has(13)) return Truncated("its header");
  index_.width = static_cast<int32_t>(Word(6));
  index_.height = static_cast<int32_t>(Word(8));
  const uint8_t flags = bytes_[10];
  pos_ = 13;
  if (flags & 0x80) {
    const size_t table = TableBytes(flags);
    if (!Has(table)) return Truncated("its header");
    index_.global_table = bytes_.subspan(pos_, table);
    pos_ += table;
  }
  const int32_t w = index_.width, h = index_.height;
  if (w <= 0 || h <= 0) {
    return Stop(PictureStatus::kMalformed, "GIF picture has an empty logical screen (" +
                                               std::to_string(w) + " x " + std::to_string(h) + ")");
  }
  if (w > limits_.max_side || h > limits_.max_side) {
    return Stop(PictureStatus::kTooLarge, "GIF picture's logical screen " + std::to_string(w) +
                                              " x " + std::to_string(h) + " exceeds the limit of " +
                                              std::to_string(limits_.max_side) +
                                              " pixels per side");
  }
  return Fine();
}

bool Walker::SubBlocks(std::vector<uint8_t>* codes) {
  while (Has(1)) {
    const size_t length = bytes_[pos_];
    if (length == 0) {
      ++pos_;
      return true;
    }
    if (!Has(1 + length)) return false;
    if (codes != nullptr) {
      codes->insert(codes->end(), bytes_.begin() + static_cast<ptrdiff_t>(pos_ + 1),
                    bytes_.begin() + static_cast<ptrdiff_t>(pos_ + 1 + length));
    }
    pos_ += 1 + length;
  }
  return false;
}

PictureResult Walker::ReadExtension() {
  const std::string where = "an extension block " + After();
  if (!Has(1)) return Truncated(where);
  const uint8_t label = bytes_[pos_++];
  // A graphics control block has one sub-block of four bytes: flags, delay,
  // transparent index. One of another length is ignored like an unknown
  // extension; a later one replaces an earlier one.
  if (label == 0xF9 && Has(5) && bytes_[pos_] == 4) {
    const uint8_t flags = bytes_[pos_ + 1];
    control_.disposal = (flags >> 2) & 7;
    control_.delay = static_cast<int>(Word(pos_ + 2));
    control_.transparent = (flags & 1) ? bytes_[pos_ + 4] : -1;
  }
  if (!SubBlocks(nullptr)) return Truncated(where);
  return Fine();
}

// The limits come first, before anything of the frame is read: a frame
// beyond them takes no memory.
PictureResult Walker::ReadFrame() {
  const size_t number = index_.frames.size() + 1;
  const std::string name = "frame " + std::to_string(number);
  if (number > static_cast<size_t>(std::max(limits_.max_frames, 0))) {
    return Stop(PictureStatus::kTooLarge,
                "GIF picture has more than " + std::to_string(limits_.max_frames) + " frames");
  }
  const uint64_t frame_bytes = uint64_t(index_.width) * uint64_t(index_.height) * sizeof(Pixel);
  if (frame_bytes * number > limits_.max_total_bytes) {
    return Stop(PictureStatus::kTooLarge, "GIF picture's frames would take more than " +
                                              std::to_string(limits_.max_total_bytes >> 20) +
                                              " MiB at " + name);
  }

  // The image descriptor: left, top, width, height, flags; then the local
  // colour table.
  if (!Has(9)) return Truncated(name);
  GifFrameIndex frame = control_;
  control_ = GifFrameIndex();  // a control block governs only the frame that follows it
  frame.left = static_cast<int32_t>(Word(pos_));
  frame.top = static_cast<int32_t>(Word(pos_ + 2));
  frame.width = static_cast<int32_t>(Word(pos_ + 4));
  frame.height = static_cast<int32_t>(Word(pos_ + 6));
  const uint8_t flags = bytes_[pos_ + 8];
  frame.interlaced = (flags & 0x40) != 0;
  pos_ += 9;
  if (flags & 0x80) {
    const size_t table = TableBytes(flags);
    if (!Has(table)) return Truncated(name);
    frame.local_table = bytes_.subspan(pos_, table);
    pos_ += table;
  }

  if (frame.width > limits_.max_side || frame.height > limits_.max_side) {
    return Stop(PictureStatus::kTooLarge,
                "GIF picture's " + name + " of " + std::to_string(frame.width) + " x " +
                    std::to_string(frame.height) + " exceeds the limit of " +
                    std::to_string(limits_.max_side) + " pixels per side");
  }
  decoded_pixels_ += uint64_t(frame.width) * uint64_t(frame.height);
  if (decoded_pixels_ > limits_.max_decoded_pixels) {
    return Stop(PictureStatus::kTooLarge, "GIF picture's frames hold more than " +
                                              std::to_string(limits_.max_decoded_pixels) +
                                              " pixels at " + name);
  }
  const bool empty = frame.width == 0 || frame.height == 0;
  if (!empty && frame.local_table.empty() && index_.global_table.empty()) {
    return Stop(PictureStatus::kMalformed,
                "GIF picture's " + name + " has no colour table, local or global");
  }

  // The image data: the LZW minimum code size, then sub-blocks. A frame
  // without pixels has nothing to decode; its data is only skipped.
  if (!Has(1)) return Truncated(name);
  frame.min_code_size = bytes_[pos_++];
  frame.codes_begin = index_.codes.size();
  const bool whole = SubBlocks(empty ? nullptr : &index_.codes);
  frame.codes_end = index_.codes.size();
  index_.frames.push_back(frame);
  if (!whole) {
    index_.last_frame_cut = true;
    return Truncated(name);
  }
  return Fine();
}

}  // namespace

GifIndex IndexGif(std::span<const uint8_t> bytes, const PictureLimits& limits) {
  return Walker(bytes, limits).Run();
}

}  // namespace corvelin
