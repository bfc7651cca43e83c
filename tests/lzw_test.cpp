// The LZW decoder of GIF image data, on hand-packed code streams.
#include "runtime/images/lzw.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/gif_fixtures.h"

namespace corvelin {
namespace {

using Codes = testing::LzwCodes;
using Stream = testing::LzwStream;

struct Fixture {
  std::string name;
  int min_code_size;
  std::vector<uint8_t> data;
  size_t count;
  LzwStatus status;
  std::vector<uint8_t> indices;  // when kOk
};

std::vector<Fixture> Fixtures() {
  std::vector<Fixture> f;
  // Minimum code size 2: clear 4, end 5, first entry 6, three-bit codes up to
  // entry 7, four-bit ones from there.
  f.push_back({"1x1 frame", 2, Codes().Put({4, 3, 5}, 3).Done(), 1, LzwStatus::kOk, {3}});
  f.push_back({"data without a leading clear code",
               2,
               Codes().Put({1, 0, 6}, 3).Done(),
               4,
               LzwStatus::kOk,
               {1, 0, 1, 0}});
  f.push_back({"KwKwK: the code of the entry being made",
               2,
               Codes().Put({4, 1, 6, 0, 5}, 3).Done(),
               4,
               LzwStatus::kOk,
               {1, 1, 1, 0}});
  // 1, 2 make entry 6 = "1 2"; 6 makes entry 7 = "2 1" and widens the codes
  // to four bits; the clear code (four bits) resets the table and the width.
  f.push_back({"clear code mid-stream",
               2,
               Codes().Put({4, 1, 2, 6}, 3).Put(4, 4).Put({3, 0, 6, 5}, 3).Done(),
               8,
               LzwStatus::kOk,
               {1, 2, 1, 2, 3, 0, 3, 0}});
  f.push_back({"minimum code size 8",
               8,
               Codes().Put({256, 200, 255, 258, 257}, 9).Done(),
               4,
               LzwStatus::kOk,
               {200, 255, 200, 255}});
  // Clear 2, end 3: the first entry (4) already needs three bits.
  f.push_back({"minimum code size 1",
               1,
               Codes().Put({2, 1}, 2).Put({0, 4, 3}, 3).Done(),
               4,
               LzwStatus::kOk,
               {1, 0, 1, 0}});
  f.push_back({"codes after the last index are ignored",
               2,
               Codes().Put({4, 1, 2, 7, 7, 7}, 3).Done(),
               2,
               LzwStatus::kOk,
               {1, 2}});
  f.push_back({"a string running past the last index is cut",
               2,
               Codes().Put({4, 1, 2, 6, 5}, 3).Done(),
               3,
               LzwStatus::kOk,
               {1, 2, 1}});
  f.push_back({"end code before the last index",
               2,
               Codes().Put({4, 1, 5, 1}, 3).Done(),
               3,
               LzwStatus::kEarlyEnd,
               {}});
  f.push_back({"end code right after a clear code",
               2,
               Codes().Put({4, 5}, 3).Done(),
               1,
               LzwStatus::kEarlyEnd,
               {}});
  f.push_back({"code beyond the table",
               2,
               Codes().Put({4, 1, 7}, 3).Done(),
               3,
               LzwStatus::kUndefinedCode,
               {}});
  f.push_back({"table code right after a clear code",
               2,
               Codes().Put({4, 1, 2, 4, 6}, 3).Done(),
               4,
               LzwStatus::kUndefinedCode,
               {}});
  f.push_back(
      {"first code an entry", 2, Codes().Put({4, 6}, 3).Done(), 2, LzwStatus::kUndefinedCode, {}});
  f.push_back(
      {"data ends early", 2, Codes().Put({4, 1, 2}, 3).Done(), 10, LzwStatus::kDataEnds, {}});
  f.push_back({"no data", 2, {}, 1, LzwStatus::kDataEnds, {}});
  f.push_back({"minimum code size 9",
               9,
               Codes().Put({512, 1, 513}, 10).Done(),
               1,
               LzwStatus::kBadCodeSize,
               {}});
  f.push_back({"negative minimum code size", -1, {0xFF}, 1, LzwStatus::kBadCodeSize, {}});
  // KwKwK codes whose previous string has two colours, where the width
  // grows: as the first code of each width from 4 to 12 bits, and as the
  // code that makes the table's last entry. Literals make entries up to the
  // one before the KwKwK code; code 6 (literals 0 and 1) makes that one.
  for (int kwkwk : {8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4095}) {
    const auto literal = [](int k) { return static_cast<uint8_t>((k * 3 + 1) % 4); };
    Stream codes(2);
    std::vector<uint8_t> want;
    for (int k = 0; k == 0 || codes.next() < kwkwk - 1; ++k) {
      codes.Put(literal(k));
      want.push_back(literal(k));
    }
    codes.Put(6).Put(kwkwk).Put(5);
    for (int k : {0, 1, 0, 1, 0}) want.push_back(literal(k));
    f.push_back({"KwKwK of two colours as code " + std::to_string(kwkwk), 2, codes.Done(),
                 want.size(), LzwStatus::kOk, want});
  }
  return f;
}

TEST(LzwDecoder, DecodesFixtures) {
  LzwDecoder decoder;  // one decoder for all: nothing carries over
  for (const Fixture& c : Fixtures()) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(decoder.Decode(c.min_code_size, c.data, c.count), c.status) << ToString(c.status);
    if (c.status == LzwStatus::kOk) {
      const std::span<const uint8_t> got = decoder.indices();
      EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), c.indices);
    }
  }
}

// Check says of every fixture what Decode says, and leaves the indices of
// the last decode as they were.
TEST(LzwDecoder, CheckSaysWhatDecodeSays) {
  LzwDecoder decoder;
  const std::vector<uint8_t> kept = {0, 1, 2};
  const std::vector<uint8_t> codes = Codes().Put({4, 0, 1, 2}, 3).Done();
  for (const Fixture& c : Fixtures()) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(decoder.Decode(2, codes, kept.size()), LzwStatus::kOk);
    EXPECT_EQ(decoder.Check(c.min_code_size, c.data, c.count), c.status) << ToString(c.status);
    const std::span<const uint8_t> got = decoder.indices();
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), kept);
  }
}

// Literal codes until the table is full: the width grows from one bit more
// than the minimum code size to 12 bits as the entries come, and stays at 12
// once entry 4095 is made. Without a clear code the full table keeps its
// entries (the "deferred clear"); after one, codes are as narrow as at the
// start again. Code size 8 as most pictures have it, and the small ones whose
// tables fill after far more width steps.
TEST(LzwDecoder, CodeWidthGrowsToTwelveBitsAndAFullTableStays) {
  for (int size : {8, 1, 2, 4}) {
    SCOPED_TRACE(size);
    const int mask = (1 << size) - 1;
    const auto literal = [mask](int k) { return (k * 37 + 11) & mask; };
    const int first = (1 << size) + 2;  // the first entry's code
    // Literal k (from 1) makes entry first + k - 1 from literals k - 1 and k,
    // so literal 4096 - first makes the last; the rest make none.
    const int full = 4096 - first;
    Stream codes(size);
    std::vector<uint8_t> want;
    for (int k = 0; k < full + 162; ++k) {
      codes.Put(literal(k));
      want.push_back(static_cast<uint8_t>(literal(k)));
    }
    EXPECT_EQ(codes.next(), 4096);  // the table is full
    EXPECT_EQ(codes.width(), 12);
    for (int entry : {4095, first + 342, 4095}) {
      codes.Put(entry);
      const int k = entry - first + 1;
      want.push_back(static_cast<uint8_t>(literal(k - 1)));
      want.push_back(static_cast<uint8_t>(literal(k)));
    }
    // After the clear: two literals, then the entry they make, then the end.
    const int a = 7 & mask, b = 9 & mask, end = first - 1;
    codes.Clear().Put(a).Put(b).Put(first).Put(end);
    for (int v : {a, b, a, b}) want.push_back(static_cast<uint8_t>(v));

    LzwDecoder decoder;
    const LzwStatus status = decoder.Decode(size, codes.Done(), want.size());
    EXPECT_EQ(status, LzwStatus::kOk) << ToString(status);
    if (status != LzwStatus::kOk) continue;
    const std::span<const uint8_t> got = decoder.indices();
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), want);
  }
}

// Long strings: each code repeats the last string one longer, so the copies
// run far beyond a few bytes and end exactly at the frame's last index.
TEST(LzwDecoder, LongStringsEndExactlyAtTheFrame) {
  Codes codes;
  codes.Put(256, 9).Put(42, 9);
  std::vector<uint8_t> want(1, 42);
  // KwKwK each time: code 258 + i is the entry being made, one 42 longer.
  for (int i = 0; i < 200; ++i) {
    const int code = 258 + i;
    codes.Put(code, std::bit_width(static_cast<unsigned>(code)) > 9 ? 10 : 9);
    want.insert(want.end(), static_cast<size_t>(i) + 2, 42);
  }
  const std::vector<uint8_t> data = codes.Done();
  LzwDecoder decoder;
  for (size_t count : {want.size(), want.size() - 1, size_t{1}}) {
    SCOPED_TRACE(count);
    ASSERT_EQ(decoder.Decode(8, data, count), LzwStatus::kOk);
    EXPECT_EQ(std::vector<uint8_t>(decoder.indices().begin(), decoder.indices().end()),
              std::vector<uint8_t>(want.begin(), want.begin() + static_cast<long>(count)));
  }
  EXPECT_EQ(decoder.Decode(8, data, want.size() + 1), LzwStatus::kDataEnds);
}

}  // namespace
}  // namespace corvelin
