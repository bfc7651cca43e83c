/*
 * Encodes a GIF through giflib and hands every byte the encoder produces to a caller-supplied
 * Sink. The calls must come in order: the constructor opens the encoder, Begin writes the screen
 * once, Application or Loop may add extensions, Put or PutCoded writes each frame, and Finish
 * writes the trailer. State holds the giflib handle, a flag for Begin and one for a failed sink,
 * plus a copy of the global table that PutCoded checks code sizes against. The first failure is
 * kept in error_, and Usable then refuses every later call. ToVector is a ready-made Sink that
 * gathers the output in memory.
 */
#include "tools/gif_writer/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <utility>

namespace corvelin::gif {

// Finish sets file to null, Begin sets begun, and the write callback sets sink_failed so that a
// refused write can be reported as an output error rather than in giflib's own words.
struct Writer::State {
  GifFileType* file = nullptr;
  bool begun = false;
  bool sink_failed = false;
  ColourTable global;  // the screen's table
};

namespace {

// Frees the colour map on every return path, including early error returns.
struct MapDeleter {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using Map = std::unique_ptr<ColorMapObject, MapDeleter>;

// Null for an empty table; throws nothing, reports a bad size through `ok`.
Map MakeMap(const ColourTable& table, bool* ok) {
  *ok = true;
  // An empty table yields null with ok still true, so the descriptor is written without a table.
  if (table.empty()) return nullptr;
  std::vector<GifColorType> colours;
  colours.reserve(table.size());
  for (const Colour& c : table) colours.push_back({c.r, c.g, c.b});
  // Tables above 256 entries are refused here. A null result from GifMakeMapObject, for a size it
  // will not take, also makes ok false.
  Map map(table.size() <= 256 ? GifMakeMapObject(static_cast<int>(colours.size()), colours.data())
                              : nullptr);
  *ok = map != nullptr;
  return map;
}

}  // namespace

// The writer passes itself as giflib's user data so that the callback can reach sink_ and state_.
// The callback returns n when the sink accepts the bytes; it returns 0 both for an empty write and
// for a refusal, and a refusal also sets sink_failed.
Writer::Writer(Sink sink) : state_(std::make_unique<State>()), sink_(std::move(sink)) {
  int error = 0;
  state_->file = EGifOpen(
      this,
      [](GifFileType* g, const GifByteType* data, int n) -> int {
        auto* self = static_cast<Writer*>(g->UserData);
        if (n <= 0) return 0;
        if (self->sink_(data, static_cast<size_t>(n))) return n;
        self->state_->sink_failed = true;
        return 0;
      },
      &error);
  // With no handle, Usable fails through ok() and the destructor returns at once.
  if (state_->file == nullptr) {
    const char* text = GifErrorString(error);
    error_ = std::string("the GIF encoder cannot start: ") + (text ? text : "out of memory");
    return;
  }
  // Before the header is written: the header names the version.
  EGifSetGifVersion(state_->file, true);
}

// Close still runs so that giflib releases its memory. After a successful Finish the handle is
// already null and nothing is done here.
Writer::~Writer() {
  if (state_->file == nullptr) return;
  int error = 0;
  // Without Finish the file ends where it ends; the encoder's close would
  // write the trailer, so its output is cut off first.
  if (!finished_) sink_ = [](const uint8_t*, size_t) { return true; };
  EGifCloseFile(state_->file, &error);
}

// Every public writing call starts here. After Finish the handle is null, so a call made after it
// fails with this message.
bool Writer::Usable() {
  if (!ok()) return false;
  if (state_->file == nullptr) {
    error_ = "the GIF file was already finished";
    return false;
  }
  return true;
}

// Only the first error is kept. The result is always false, so callers can write return Fail(...).
bool Writer::Fail(const char* what) {
  if (!error_.empty()) return false;
  const int code = state_->file != nullptr ? state_->file->Error : 0;
  const char* text = GifErrorString(code);
  error_ = std::string("the GIF encoder failed at the ") + what;
  if (code == E_GIF_ERR_WRITE_FAILED || state_->sink_failed || text == nullptr) {
    error_ += ": the output could not be written";
  } else {
    error_ += std::string(": ") + text;
  }
  return false;
}

// begun is set before the table is checked, so even a failed Begin cannot be repeated. The global
// table is copied so that later coded frames without a local table can be checked against it.
bool Writer::Begin(const Screen& screen) {
  if (!Usable()) return false;
  if (state_->begun) {
    error_ = "the GIF screen was already written";
    return false;
  }
  state_->begun = true;
  state_->global = screen.global;
  bool table_ok = true;
  Map global = MakeMap(screen.global, &table_ok);
  if (!table_ok) {
    error_ = "a GIF colour table needs 2, 4, 8, ... or 256 entries";
    return false;
  }
  if (EGifPutScreenDesc(state_->file, screen.width, screen.height, 8, screen.background,
                        global.get()) != GIF_OK) {
    return Fail("screen descriptor");
  }
  return true;
}

// The identifier goes out as the first sub-block, then each data block as its own sub-block, then
// the extension trailer.
bool Writer::Application(std::string_view identifier,
                         const std::vector<std::vector<uint8_t>>& blocks) {
  if (!Usable()) return false;
  GifFileType* f = state_->file;
  if (EGifPutExtensionLeader(f, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
      EGifPutExtensionBlock(f, static_cast<int>(identifier.size()), identifier.data()) != GIF_OK) {
    return Fail("application extension");
  }
  for (const std::vector<uint8_t>& block : blocks) {
    // A sub-block's length is a single byte, so 255 is the most it can hold.
    if (block.size() > 255) {
      error_ = "a GIF data sub-block holds at most 255 bytes";
      return false;
    }
    if (EGifPutExtensionBlock(f, static_cast<int>(block.size()), block.data()) != GIF_OK) {
      return Fail("application extension");
    }
  }
  if (EGifPutExtensionTrailer(f) != GIF_OK) return Fail("application extension");
  return true;
}

// The repeat count goes low byte first, after a leading 1; 300 repeats become the bytes 1, 44, 1.
bool Writer::Loop(uint16_t repeats) {
  return Application("NETSCAPE2.0", {{1, static_cast<uint8_t>(repeats & 0xFF),
                                      static_cast<uint8_t>(repeats >> 8)}});
}

// Writes the optional graphics control block and then the image descriptor. It makes no Usable
// check of its own, so both callers make it first. A negative transparent index means the frame
// has no transparent colour.
bool Writer::PutHeader(const Frame& frame) {
  GifFileType* f = state_->file;
  if (frame.control) {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = frame.disposal;
    gcb.UserInputFlag = false;
    gcb.DelayTime = frame.delay;
    gcb.TransparentColor = frame.transparent < 0 ? NO_TRANSPARENT_COLOR : frame.transparent;
    GifByteType block[4];
    const size_t n = EGifGCBToExtension(&gcb, block);
    if (EGifPutExtension(f, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), block) != GIF_OK) {
      return Fail("graphics control block");
    }
  }
  // The local table is built before the descriptor so that a bad size stops the frame before any
  // image bytes are written.
  bool table_ok = true;
  Map local = MakeMap(frame.local, &table_ok);
  if (!table_ok) {
    error_ = "a GIF colour table needs 2, 4, 8, ... or 256 entries";
    return false;
  }
  if (!local && f->Image.ColorMap != nullptr) {
    // The encoder would drop the previous frame's local table here without
    // freeing it.
    GifFreeMapObject(f->Image.ColorMap);
    f->Image.ColorMap = nullptr;
  }
  // Also writes the minimum code size and starts giflib's coder.
  if (EGifPutImageDesc(f, frame.left, frame.top, frame.width, frame.height, frame.interlaced,
                       local.get()) != GIF_OK) {
    return Fail("image descriptor");
  }
  return true;
}

// Writes codes that are already LZW-compressed. The active table, local if there is one and global
// otherwise, must hold exactly 2^min_code_size entries; 16 entries need a code size of 4.
bool Writer::PutCoded(const Frame& frame, int min_code_size, std::span<const uint8_t> codes) {
  if (!Usable()) return false;
  if (frame.width < 0 || frame.height < 0) {
    error_ = "a GIF frame's size is negative";
    return false;
  }
  const ColourTable& table = frame.local.empty() ? state_->global : frame.local;
  if (min_code_size < 2 || min_code_size > 8 || table.size() != (size_t{1} << min_code_size)) {
    error_ = "a coded GIF frame's code size does not match its colour table";
    return false;
  }
  if (!PutHeader(frame)) return false;
  // giflib has written the code size its coder uses (that of the table) and
  // holds back the clear code it starts with; the next image descriptor or
  // the trailer drops it. The code stream follows in sub-blocks.
  GifFileType* f = state_->file;
  std::array<GifByteType, 256> block{};
  // Splits the codes into sub-blocks of at most 255 bytes, each with its length byte in front; 600
  // bytes go out as 255, 255 and 90.
  for (size_t at = 0; at < codes.size(); at += 255) {
    const size_t n = std::min<size_t>(255, codes.size() - at);
    block[0] = static_cast<GifByteType>(n);
    std::copy_n(codes.begin() + static_cast<std::ptrdiff_t>(at), n, block.begin() + 1);
    if (EGifPutCodeNext(f, block.data()) != GIF_OK) return Fail("image data");
  }
  // A null block ends the code stream.
  if (EGifPutCodeNext(f, nullptr) != GIF_OK) return Fail("image data");
  return true;
}

// The indices are row-major, width times height of them.
bool Writer::Put(const Frame& frame, std::span<const uint8_t> indices) {
  if (!Usable()) return false;
  if (frame.width < 0 || frame.height < 0 ||
      indices.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height)) {
    error_ = "a GIF frame's pixels do not match its size";
    return false;
  }
  GifFileType* f = state_->file;
  if (!PutHeader(frame)) return false;
  // A mutable copy of each row is made because EGifPutLine takes a non-const pointer.
  std::vector<GifPixelType> line(static_cast<size_t>(frame.width));
  const auto put_row = [&](int y) {
    const auto row = indices.subspan(static_cast<size_t>(y) * static_cast<size_t>(frame.width),
                                     static_cast<size_t>(frame.width));
    std::copy(row.begin(), row.end(), line.begin());
    return EGifPutLine(f, line.data(), frame.width) == GIF_OK;
  };
  // Interlaced rows go in four passes: every 8th row from 0, every 8th from 4, every 4th from 2,
  // then every 2nd from 1. A height of 5 gives the order 0, 4, 2, 1, 3.
  if (frame.interlaced) {
    constexpr std::array<int, 4> kStart{0, 4, 2, 1};
    constexpr std::array<int, 4> kStep{8, 8, 4, 2};
    for (size_t pass = 0; pass < 4; ++pass) {
      for (int y = kStart[pass]; y < frame.height; y += kStep[pass]) {
        if (!put_row(y)) return Fail("image data");
      }
    }
  } else {
    for (int y = 0; y < frame.height; ++y) {
      if (!put_row(y)) return Fail("image data");
    }
  }
  return true;
}

// finished_ is set first so that the destructor leaves the sink alone. The handle is taken out of
// state, so neither the destructor nor a later call closes it a second time, even when this close
// fails.
bool Writer::Finish() {
  if (!Usable()) return false;
  finished_ = true;
  int error = 0;
  GifFileType* f = std::exchange(state_->file, nullptr);
  const bool closed = EGifCloseFile(f, &error) == GIF_OK;
  if (!closed || state_->sink_failed) {
    error_ = "the GIF encoder failed at the trailer: the output could not be written";
    return false;
  }
  return true;
}

// Appends every chunk and always accepts it. The vector must outlive the Writer that uses this
// sink.
Sink ToVector(std::vector<uint8_t>* out) {
  return [out](const uint8_t* data, size_t size) {
    out->insert(out->end(), data, data + size);
    return true;
  };
}

}  // namespace corvelin::gif
