#include "runtime/images/lzw.h"

#include <algorithm>
#include <cstring>

namespace corvelin {

const char* ToString(LzwStatus status) {
  switch (status) {
    case LzwStatus::kOk:
      return "ok";
    case LzwStatus::kBadCodeSize:
      return "LZW minimum code size beyond 8";
    case LzwStatus::kUndefinedCode:
      return "undefined LZW code";
    case LzwStatus::kEarlyEnd:
      return "end of the LZW data before the frame is complete";
    case LzwStatus::kDataEnds:
      return "the image data ends before the frame is complete";
  }
  return "unknown";
}

namespace {

// Copies `n` (> 0) bytes in steps of 16, writing up to 15 bytes past
// `dst + n`. The bytes read from `src` lie before `dst`, so that no step
// reads what an earlier step wrote, except for bytes past `src + n` whose
// copies are overwritten later. A step's 16 bytes may overlap its
// destination: each is read whole before it is written.
inline void CopyRun(uint8_t* dst, const uint8_t* src, size_t n) {
  for (size_t i = 0; i < n; i += 16) {
    uint8_t step[16];
    std::memcpy(step, src + i, 16);
    std::memcpy(dst + i, step, 16);
  }
}

}  // namespace

LzwStatus LzwDecoder::Decode(int min_code_size, std::span<const uint8_t> data, size_t count) {
  count_ = 0;
  const LzwStatus status = Walk<true>(min_code_size, data, count);
  if (status == LzwStatus::kOk) count_ = count;
  return status;
}

LzwStatus LzwDecoder::Check(int min_code_size, std::span<const uint8_t> data, size_t count) {
  return Walk<false>(min_code_size, data, count);
}

template <bool kWrite>
LzwStatus LzwDecoder::Walk(int min_code_size, std::span<const uint8_t> data, size_t count) {
  if (min_code_size < 0 || min_code_size > 8) return LzwStatus::kBadCodeSize;
  if (kWrite && buffer_.size() < kLiterals + count + kSlack) {
    buffer_.resize(kLiterals + count + kSlack);
  }
  uint8_t* const base = kWrite ? buffer_.data() : nullptr;
  const uint32_t clear = 1u << min_code_size;
  const uint32_t end_code = clear + 1;
  for (uint32_t c = 0; c < clear; ++c) {
    if constexpr (kWrite) base[c] = static_cast<uint8_t>(c);
    table_[c] = {c, 1};
  }

  const uint8_t* in = data.data();
  const uint8_t* const in_end = in + data.size();
  uint64_t bits = 0;  // unread bits, the next code in the lowest ones
  int have = 0;       // how many
  int width = min_code_size + 1;
  uint32_t next = clear + 2;  // the code the next table entry gets
  bool after_clear = true;    // no previous string to extend
  Entry prev{0, 0};
  size_t out = kLiterals;
  const size_t out_end = kLiterals + count;

  while (out < out_end) {
    while (have < width) {
      if (in == in_end) return LzwStatus::kDataEnds;
      bits |= uint64_t{*in++} << have;
      have += 8;
    }
    const uint32_t code = static_cast<uint32_t>(bits) & ((1u << width) - 1);
    bits >>= width;
    have -= width;

    if (code == clear) {
      width = min_code_size + 1;
      next = clear + 2;
      after_clear = true;
      continue;
    }
    if (code == end_code) return LzwStatus::kEarlyEnd;

    [[maybe_unused]] const size_t room = out_end - out;
    Entry string;
    if (code < next) {
      // Clear and end codes were handled above; below `next` every other
      // code is a literal or an entry.
      string = table_[code];
      if constexpr (kWrite)
        CopyRun(base + out, base + string.pos, std::min<size_t>(string.len, room));
      if (!after_clear && next < kMaxCodes) {
        // The previous string and the first byte of this one, which follows
        // it in the output.
        table_[next++] = {prev.pos, prev.len + 1};
      }
    } else if (code == next && !after_clear) {
      // The entry being made: the previous string and its own first byte.
      string = {prev.pos, prev.len + 1};
      table_[next++] = string;
      if constexpr (kWrite) {
        const size_t n = std::min<size_t>(string.len, room);
        CopyRun(base + out, base + prev.pos, std::min<size_t>(prev.len, n));
        if (n > prev.len) base[out + prev.len] = base[prev.pos];
      }
    } else {
      return LzwStatus::kUndefinedCode;
    }
    // The code width follows the codes read since the last clear, even when
    // the first of them made no entry (this matters only for a minimum code
    // size of 0).
    if (next >= (1u << width) && width < 12) ++width;
    after_clear = false;
    prev = {static_cast<uint32_t>(out), string.len};
    out += string.len;
  }
  return LzwStatus::kOk;
}

}  // namespace corvelin
