// The LZW code stream of a GIF frame, decoded into the frame's colour
// indices.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace corvelin {

enum class LzwStatus {
  kOk,             // every index is there; codes after the last one are ignored
  kBadCodeSize,    // a minimum code size beyond 8
  kUndefinedCode,  // a code the table does not hold yet
  kEarlyEnd,       // the end-of-information code before the last index
  kDataEnds,       // the data runs out before the last index
};

const char* ToString(LzwStatus status);

// Decodes one frame at a time into a buffer it keeps for the next frame.
//
// Every string the code table holds is a run of bytes already written, so a
// table entry is only its position and length in the output, and a code
// becomes one short copy. The table grows to 4096 codes; once full it stays
// as it is until a clear code comes (the "deferred clear" that encoders use).
class LzwDecoder {
 public:
  // Decodes `data` (the frame's data sub-blocks joined, without their length
  // bytes) with the given minimum code size (0 to 8) into `count` indices.
  LzwStatus Decode(int min_code_size, std::span<const uint8_t> data, size_t count);

  // What Decode would say of the same data, found without writing the
  // indices (several times quicker); indices() is left as it was.
  LzwStatus Check(int min_code_size, std::span<const uint8_t> data, size_t count);

  // The indices of the last decode that gave kOk.
  std::span<const uint8_t> indices() const {
    return std::span<const uint8_t>(buffer_).subspan(kLiterals, count_);
  }

 private:
  // The buffer starts with the 256 one-byte strings of the literal codes;
  // the output follows them, with room at the end for copies that write a
  // few bytes too many.
  static constexpr size_t kLiterals = 256;
  static constexpr size_t kSlack = 16;
  static constexpr uint32_t kMaxCodes = 4096;

  struct Entry {
    uint32_t pos;  // in buffer_
    uint32_t len;
  };

  // Decode with kWrite, Check without: one walk over the codes, so that the
  // two cannot disagree.
  template <bool kWrite>
  LzwStatus Walk(int min_code_size, std::span<const uint8_t> data, size_t count);

  std::vector<uint8_t> buffer_;
  size_t count_ = 0;
  std::array<Entry, kMaxCodes> table_{};
};

}  // namespace corvelin
