/*
 * Encodes pixels as PNG or GIF bytes and sends them through an OutputFile, which keeps only its
 * first error. EncodePng builds the whole file in memory from stored deflate blocks, CRC-32 chunk
 * checksums and an Adler-32 trailer. GifRecorder halves each frame, maps it onto a fixed
 * 256-colour palette and holds back one frame, which gif::Writer gets only once the next frame is
 * compared with it. Each step after a failure checks ok() and stops, and Close reports whether any
 * byte was lost.
 */
#include "app/sim/pictures.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace corvelin::sim {

// --- PNG -------------------------------------------------------------------

namespace {

// The table is built on the first call. Inverting before and after lets a result be passed back as
// `crc` to continue over more bytes.
uint32_t Crc32(const uint8_t* data, size_t n, uint32_t crc = 0) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// The length counts only the data, but the CRC covers the four type bytes and the data, so `start`
// is taken after the length is written.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  Put32(out, Crc32(out.data() + start, out.size() - start));
}

}  // namespace

std::vector<uint8_t> EncodePng(const std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
  // Each row is one filter byte and three bytes per pixel, with alpha dropped: a 100 x 2 frame
  // gives 2 x 301 = 602 bytes. `pixels` must hold at least width x height values.
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
  for (int32_t y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
      raw.push_back(static_cast<uint8_t>(p >> 16));
      raw.push_back(static_cast<uint8_t>(p >> 8));
      raw.push_back(static_cast<uint8_t>(p));
    }
  }
  // zlib stream of stored blocks.
  std::vector<uint8_t> z = {0x78, 0x01};
  size_t pos = 0;
  // A stored block holds at most 65535 bytes, and its length and the complement of its length are
  // little-endian. 150000 raw bytes become blocks of 65535, 65535 and 18930, and only the last is
  // marked final.
  do {
    const size_t n = std::min<size_t>(65535, raw.size() - pos);
    const bool final = pos + n == raw.size();
    z.push_back(final ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<ptrdiff_t>(pos),
             raw.begin() + static_cast<ptrdiff_t>(pos + n));
    pos += n;
  } while (pos < raw.size());
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  Put32(z, (b << 16) | a);

  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  Put32(ihdr, static_cast<uint32_t>(width));
  Put32(ihdr, static_cast<uint32_t>(height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  Chunk(out, "IHDR", ihdr);
  Chunk(out, "IDAT", z);
  Chunk(out, "IEND", {});
  return out;
}

// --- Output files -----------------------------------------------------------

OutputFile::~OutputFile() {
  // Standard output stays open; only a file that Open created is closed.
  if (file_ != nullptr && !is_stdout_) std::fclose(file_);
}

bool OutputFile::Fail(const std::string& why) {
  if (error_.empty()) error_ = "cannot write '" + path_ + "': " + why;
  return false;
}

bool OutputFile::Refuse(const std::string& what) {
  if (error_.empty()) error_ = "'" + path_ + "': " + what;
  return false;
}

bool OutputFile::Open(const std::string& path) {
  path_ = path;
  if (path == "-") {
    file_ = stdout;
    is_stdout_ = true;
    return true;
  }
  // Through stdio so that the file gets the usual permissions.
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) return Fail(std::strerror(errno));
  return true;
}

bool OutputFile::Write(const void* data, size_t size) {
  if (!ok()) return false;
  if (file_ == nullptr) return Fail("the file is not open");
  if (size > 0 && std::fwrite(data, 1, size, file_) != size) return Fail(std::strerror(errno));
  return true;
}

bool OutputFile::Close() {
  // Taking the pointer out first makes a second Close just report ok().
  std::FILE* f = std::exchange(file_, nullptr);
  if (f == nullptr) return ok();
  // errno is cleared so that a failed flush that sets no errno reports EIO. It is saved before
  // fclose can change it. Standard output is flushed but not closed.
  errno = 0;
  const bool flushed = std::fflush(f) == 0 && std::ferror(f) == 0;
  const int flush_errno = errno;
  const bool closed = is_stdout_ || std::fclose(f) == 0;
  if (!flushed) return Fail(std::strerror(flush_errno != 0 ? flush_errno : EIO));
  if (!closed) return Fail(std::strerror(errno));
  return ok();
}

bool WritePng(OutputFile& out, const std::vector<uint32_t>& pixels, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0 ||
      pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) {
    // Nothing is written, and the file is closed empty with the reason recorded.
    out.Refuse("the window's client area is " + std::to_string(std::max(width, 0)) + " x " +
               std::to_string(std::max(height, 0)) + " pixels, so there is no picture to take");
    out.Close();
    return false;
  }
  const std::vector<uint8_t> bytes = EncodePng(pixels, width, height);
  // Write's result can be ignored: any failure is kept in `out`, and Close returns ok().
  out.Write(bytes.data(), bytes.size());
  return out.Close();
}

// --- GIF recording ---------------------------------------------------------

namespace {

// 6 x 6 x 6 colour cube, then 40 greys.
uint8_t PaletteIndex(uint32_t p) {
  // A colour whose red-green and green-blue gaps are both under 12 takes one of the 40 greys by
  // its mean. For 0x808080: 128 x 40 / 256 = 20, so index 236, which the palette shows as 130. Any
  // other colour rounds each channel to 0..5, so 0x00FF00 gives 5 x 6 = 30.
  const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  if (std::abs(r - g) < 12 && std::abs(g - b) < 12) {
    return static_cast<uint8_t>(216 + std::min(39, (r + g + b) / 3 * 40 / 256));
  }
  const auto level = [](int c) { return (c * 5 + 127) / 255; };
  return static_cast<uint8_t>(level(r) * 36 + level(g) * 6 + level(b));
}

gif::ColourTable RecordingPalette() {
  gif::ColourTable colours(256);
  for (int i = 0; i < 216; ++i) {
    // The cube entries reverse PaletteIndex: entry 30 is (0, 255, 0).
    colours[static_cast<size_t>(i)] = {static_cast<uint8_t>(i / 36 * 51),
                                       static_cast<uint8_t>(i / 6 % 6 * 51),
                                       static_cast<uint8_t>(i % 6 * 51)};
  }
  for (int i = 0; i < 40; ++i) {
    const auto v = static_cast<uint8_t>(i * 255 / 39);
    colours[static_cast<size_t>(216 + i)] = {v, v, v};
  }
  return colours;
}

// GIF delays are 16-bit hundredths.
constexpr uint32_t kMaxDelay = 65535;

}  // namespace

GifRecorder::GifRecorder(OutputFile& out)
    : out_(out),
      writer_([&out](const uint8_t* data, size_t size) { return out.Write(data, size); }) {}

GifRecorder::~GifRecorder() = default;

bool GifRecorder::Add(const std::vector<uint32_t>& pixels, int32_t width, int32_t height,
                      uint32_t delay_ms) {
  if (!out_.ok()) return false;
  if (width <= 0 || height <= 0 ||
      pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) {
    return out_.Refuse("the window's client area is " + std::to_string(std::max(width, 0)) + " x " +
                       std::to_string(std::max(height, 0)) +
                       " pixels, so there is nothing to record");
  }
  // Keeps the top-left pixel of each 2 x 2 block, so 801 x 601 records as 400 x 300, and a side of
  // 1 pixel stays 1.
  const int32_t w = std::max(1, width / 2), h = std::max(1, height / 2);
  // The first frame fixes the size and writes the header and the loop. If that fails, the error is
  // kept in the file and every later Add returns false.
  if (frames_ == 0 && !pending_) {
    width_ = w;
    height_ = h;
    if (!writer_.Begin({w, h, 0, RecordingPalette()}) || !writer_.Loop()) {
      return out_.Fail(writer_.error());
    }
  }
  // A frame of another half size is skipped but still counts as success.
  if (w != width_ || h != height_) return true;
  std::vector<uint8_t> idx(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* row = pixels.data() + static_cast<size_t>(y) * 2 * static_cast<size_t>(width);
    for (int32_t x = 0; x < w; ++x) {
      idx[static_cast<size_t>(y) * w + x] = PaletteIndex(row[static_cast<size_t>(x) * 2]);
    }
  }
  // Rounds to the nearest hundredth, with at least 2: 40 ms gives 4, and 12 ms gives 2.
  const uint32_t delay = std::max<uint32_t>(2, (delay_ms + 5) / 10);
  int32_t x0 = 0, y0 = 0, x1 = w, y1 = h;
  // The rectangle is the bounding box of every index that differs from the previous frame. The
  // first frame is stored whole.
  if (!last_.empty()) {
    x0 = w, y0 = h, x1 = 0, y1 = 0;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const size_t i = static_cast<size_t>(y) * w + x;
        if (idx[i] != last_[i]) {
          x0 = std::min(x0, x), y0 = std::min(y0, y);
          x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
        }
      }
    }
    // Nothing changed: the previous frame stays up longer, as long as its
    // delay still fits.
    if (x1 <= x0 && pending_ && pending_->delay + delay <= kMaxDelay) {
      pending_->delay += delay;
      return true;
    }
    // When nothing changed but the delay cannot grow, a 1 x 1 frame at the corner carries the
    // extra time.
    if (x1 <= x0) x0 = 0, y0 = 0, x1 = 1, y1 = 1;
  }
  if (pending_ && !Flush()) return false;
  auto next = std::make_unique<Pending>();
  next->x = x0, next->y = y0, next->w = x1 - x0, next->h = y1 - y0;
  next->delay = delay;
  next->indices.reserve(static_cast<size_t>(next->w) * static_cast<size_t>(next->h));
  for (int32_t y = y0; y < y1; ++y) {
    const auto row = idx.begin() + static_cast<ptrdiff_t>(y) * w;
    next->indices.insert(next->indices.end(), row + x0, row + x1);
  }
  pending_ = std::move(next);
  // The whole frame is kept, not only the rectangle, for the next comparison.
  last_ = std::move(idx);
  return true;
}

bool GifRecorder::Flush() {
  gif::Frame frame;
  frame.left = pending_->x;
  frame.top = pending_->y;
  frame.width = pending_->w;
  frame.height = pending_->h;
  // Each frame is kept on screen so that the next one only needs to draw its changed rectangle
  // over it.
  frame.disposal = gif::kKeep;
  frame.delay = static_cast<int>(pending_->delay);
  const bool written = writer_.Put(frame, pending_->indices);
  pending_.reset();
  if (!written) return out_.Fail(writer_.error());
  ++frames_;
  return out_.ok();
}

bool GifRecorder::Finish() {
  // Each step runs only while the file is ok, so the first error is the one reported. A recording
  // with no frame is refused, and Close runs in every case.
  if (out_.ok() && !pending_ && frames_ == 0) out_.Refuse("no frames were recorded");
  if (out_.ok() && pending_) Flush();
  if (out_.ok() && !writer_.Finish()) out_.Fail(writer_.error());
  return out_.Close();
}

}  // namespace corvelin::sim
