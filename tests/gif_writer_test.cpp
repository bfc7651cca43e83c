// The shared GIF writer and the simulator's recorder on top of it: what they
// write decodes to what was given, bytes go out as frames come, and a sink
// that fails at any point gives an error rather than a crash or a success.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/sim/pictures.h"
#include "runtime/images/picture.h"
#include "tools/gif_writer/gif_writer.h"

namespace corvelin {
namespace {

// Index 0 red, 1 green, 2 blue, 3 white, so each decoded colour checked below follows from an
// index by position: index 2 decodes to 0xFF0000FF.
const gif::ColourTable kFour = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};

// Takes at most six bytes, so an output shorter than the header compares unequal instead of
// reading past its end.
std::string Header(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.begin() + std::min<size_t>(6, bytes.size()));
}

TEST(GifWriter, WritesGif89aThatDecodesToTheFramesGivenAsTheyCome) {
  std::vector<uint8_t> bytes;
  gif::Writer writer(gif::ToVector(&bytes));
  ASSERT_TRUE(writer.Begin({3, 9, 0, kFour}));
  // The header is already in the sink right after Begin, before any frame is given.
  EXPECT_EQ(Header(bytes), "GIF89a");
  ASSERT_TRUE(writer.Loop());
  // An interlaced frame of nine distinct rows: pass order must not show.
  std::vector<uint8_t> rows;
  // Row y holds index y % 3 across all three columns, so any row written or read out of pass order
  // shows up as a wrong colour at its start.
  for (int y = 0; y < 9; ++y) rows.insert(rows.end(), 3, static_cast<uint8_t>(y % 3));
  // A delay of 7 hundredths of a second is expected back as 70 ms.
  gif::Frame first{.width = 3, .height = 9, .delay = 7, .interlaced = true};
  ASSERT_TRUE(writer.Put(first, rows));
  // The size before the second frame, so growth after its Put shows the frame went out then and
  // not only at Finish.
  const size_t after_first = bytes.size();
  // The second frame: a local table, an offset and a transparent index.
  gif::Frame second{.left = 1,
                    .top = 2,
                    .width = 1,
                    .height = 1,
                    .delay = 3,
                    .transparent = 0,
                    .local = {{0, 0, 0}, {0, 0, 255}}};
  ASSERT_TRUE(writer.Put(second, std::vector<uint8_t>{1}));
  EXPECT_GT(bytes.size(), after_first) << "the frame was held back";
  ASSERT_TRUE(writer.Finish()) << writer.error();
  // 0x3B is the trailer byte Finish appends.
  EXPECT_EQ(bytes.back(), 0x3B);

  const PictureResult decoded = DecodePicture(bytes, {});
  ASSERT_EQ(decoded.status, PictureStatus::kOk) << decoded.diagnostic;
  const Image& image = *decoded.image;
  ASSERT_EQ(image.frames().size(), 2u);
  EXPECT_EQ(image.frames()[0].display_ms, 70u);
  for (int y = 0; y < 9; ++y) {
    const uint32_t want[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    EXPECT_EQ(image.frames()[0].pixels[static_cast<size_t>(y * 3)], want[y % 3]) << "row " << y;
  }
  // The frame sits at left 1, top 2 on a 3-wide screen, so its one pixel is at 2 * 3 + 1 = 7, and
  // local index 1 gives blue.
  EXPECT_EQ(image.frames()[1].pixels[2 * 3 + 1], 0xFF0000FFu);
}

TEST(GifWriter, WritesAFrameCodedAlready) {
  std::vector<uint8_t> bytes;
  gif::Writer writer(gif::ToVector(&bytes));
  ASSERT_TRUE(writer.Begin({2, 2, 0, kFour}));
  // Clear, 0, 1, 2 in 3 bits, then 3 and the end code in 4: the pixels 0 1 / 2 3.
  const std::vector<uint8_t> codes{0x44, 0x34, 0x05};
  // A separate writer, so its refusal leaves `writer` and its state as they were.
  EXPECT_FALSE(gif::Writer(gif::ToVector(&bytes)).PutCoded({.width = 2, .height = 2}, 3, codes))
      << "a code size that does not match the table";
  // Code size 2 matches the four-entry table; the delay of 5 comes back as 50 ms.
  ASSERT_TRUE(writer.PutCoded({.width = 2, .height = 2, .delay = 5}, 2, codes)) << writer.error();
  // The indices reversed, so this frame is checked against the first one's colours in reverse
  // order.
  ASSERT_TRUE(writer.Put({.width = 2, .height = 2}, std::vector<uint8_t>{3, 2, 1, 0}));
  ASSERT_TRUE(writer.Finish()) << writer.error();

  const PictureResult decoded = DecodePicture(bytes, {});
  ASSERT_EQ(decoded.status, PictureStatus::kOk) << decoded.diagnostic;
  ASSERT_EQ(decoded.image->frame_count(), 2u);
  const std::vector<uint32_t> want{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  const PixelBuffer& first = decoded.image->frame(0).pixels;
  EXPECT_EQ(std::vector<uint32_t>(first.begin(), first.end()), want);
  EXPECT_EQ(decoded.image->frame(0).display_ms, 50u);
  const PixelBuffer& second = decoded.image->frame(1).pixels;
  EXPECT_EQ(std::vector<uint32_t>(second.begin(), second.end()),
            std::vector<uint32_t>(want.rbegin(), want.rend()));
}

// A sink that takes `room` bytes and then fails, as a full disk does.
struct Failing {
  size_t room;
  size_t taken = 0;
  bool operator()(const uint8_t*, size_t n) {
    // A write that would pass `room` is refused whole and nothing of it is counted; with a room of
    // 0 the very first write fails.
    if (taken + n > room) return false;
    taken += n;
    return true;
  }
};

TEST(GifWriter, ReportsASinkThatFailsAtAnyPoint) {
  std::vector<uint8_t> whole;
  // The && chain stops at the first step that fails, so the lambda is false whenever any step is.
  const auto write_all = [](gif::Writer& w) {
    const std::vector<uint8_t> pixels(64 * 64, 1);
    return w.Begin({64, 64, 0, kFour}) && w.Loop() && w.Put({.width = 64, .height = 64}, pixels) &&
           w.Finish();
  };
  {
    // A full run into memory gives the total size; whole.size() - 1 puts the failure on the last
    // byte.
    gif::Writer writer(gif::ToVector(&whole));
    ASSERT_TRUE(write_all(writer));
  }
  // In the header, the screen, the loop block, the image data, the trailer.
  for (size_t room : {size_t{0}, size_t{8}, size_t{20}, size_t{60}, whole.size() - 1}) {
    gif::Writer writer(Failing{room});
    EXPECT_FALSE(write_all(writer)) << "room " << room;
    EXPECT_FALSE(writer.ok());
    // Each failure point must give the same sink error text, not just a false result.
    EXPECT_NE(writer.error().find("could not be written"), std::string::npos) << writer.error();
  }
}

TEST(GifWriter, RefusesBadInputWithAReason) {
  struct Case {
    const char* name;
    gif::ColourTable table;
    gif::Frame frame;
    size_t pixels;
  };
  const Case cases[] = {
      {"three-entry table", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, {.width = 1, .height = 1}, 1},
      {"pixels short of the frame", kFour, {.width = 2, .height = 2}, 3},
      {"negative size", kFour, {.width = -1, .height = 1}, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes;
    gif::Writer writer(gif::ToVector(&bytes));
    // If Begin refuses (the three-entry table), && skips Put and the error comes from Begin.
    const bool ok =
        writer.Begin({2, 2, 0, c.table}) && writer.Put(c.frame, std::vector<uint8_t>(c.pixels));
    EXPECT_FALSE(ok) << c.name;
    EXPECT_FALSE(writer.error().empty()) << c.name;
  }
}

std::vector<uint32_t> Solid(int32_t w, int32_t h, uint32_t colour) {
  // The product is taken in size_t; a zero width or height gives an empty vector.
  return std::vector<uint32_t>(static_cast<size_t>(w) * static_cast<size_t>(h), colour);
}

TEST(GifRecorder, StreamsChangedRectanglesAndLengthensUnchangedFrames) {
  const std::string path = ::testing::TempDir() + "corvelin_recorder_test.gif";
  sim::OutputFile out;
  ASSERT_TRUE(out.Open(path));
  sim::GifRecorder recorder(out);
  std::vector<uint32_t> picture = Solid(40, 20, 0xFFFFFFFF);
  ASSERT_TRUE(recorder.Add(picture, 40, 20, 40));
  // An identical picture adds its 40 ms to the frame before, giving the 80 ms checked below.
  ASSERT_TRUE(recorder.Add(picture, 40, 20, 40));  // unchanged: the first stays longer
  // A black 4 by 4 square at x 10 to 13, y 4 to 7.
  for (int y = 4; y < 8; ++y) {
    for (int x = 10; x < 14; ++x) picture[static_cast<size_t>(y * 40 + x)] = 0xFF000000;
  }
  ASSERT_TRUE(recorder.Add(picture, 40, 20, 40));
  // A picture of another size is skipped without Add failing, so frames() stays at 2.
  ASSERT_TRUE(recorder.Add(Solid(10, 10, 0), 10, 10, 40));  // another size: left out
  ASSERT_TRUE(recorder.Finish()) << out.error();
  EXPECT_EQ(recorder.frames(), 2u);

  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  // Removed once read, so nothing is left in the temporary directory.
  std::remove(path.c_str());
  EXPECT_EQ(Header(bytes), "GIF89a");
  const PictureResult decoded = DecodePicture(bytes, {});
  ASSERT_EQ(decoded.status, PictureStatus::kOk) << decoded.diagnostic;
  const Image& image = *decoded.image;
  // The 40 by 20 pictures come out at half size, 20 by 10.
  EXPECT_EQ(image.width, 20);
  EXPECT_EQ(image.height, 10);
  ASSERT_EQ(image.frames().size(), 2u);
  EXPECT_EQ(image.frames()[0].display_ms, 80u);
  EXPECT_EQ(image.frames()[1].display_ms, 40u);
  // The black square, at half size, over the kept white.
  EXPECT_EQ(image.frames()[1].pixels[static_cast<size_t>(2 * 20 + 5)], 0xFF000000u);
  EXPECT_EQ(image.frames()[1].pixels[0], 0xFFFFFFFFu);
}

TEST(GifRecorder, RefusesAnEmptyAreaAndReportsAFullDisk) {
  struct Case {
    const char* name;
    const char* path;
    int32_t width, height;
    const char* error;
  };
  const Case cases[] = {
      {"0 wide", "-", 0, 1080, "0 x 1080 pixels, so there is nothing to record"},
      {"0 high", "-", 1920, 0, "1920 x 0 pixels, so there is nothing to record"},
      {"full disk", "/dev/full", 64, 64, "No space left on device"},
  };
  for (const Case& c : cases) {
    sim::OutputFile out;
    ASSERT_TRUE(out.Open(c.path));
    sim::GifRecorder recorder(out);
    const std::vector<uint32_t> pixels = Solid(c.width, c.height, 0xFF123456);
    // The result of Add is not checked; the failure must surface from Finish and the file's error.
    recorder.Add(pixels, c.width, c.height, 40);
    EXPECT_FALSE(recorder.Finish()) << c.name;
    // Writing to /dev/full fails with ENOSPC, whose system message is the expected text.
    EXPECT_NE(out.error().find(c.error), std::string::npos) << c.name << ": " << out.error();
  }
}

TEST(Png, RefusesAnEmptyArea) {
  sim::OutputFile out;
  ASSERT_TRUE(out.Open("-"));
  // An empty pixel list with width 0 and height 371 must be refused, naming both sizes.
  EXPECT_FALSE(sim::WritePng(out, {}, 0, 371));
  EXPECT_NE(out.error().find("0 x 371 pixels"), std::string::npos) << out.error();
}

}  // namespace
}  // namespace corvelin
