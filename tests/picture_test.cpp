// Decoding and composing GIF pictures into template images.
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/assets.h"
#include "definition/colour.h"
#include "runtime/images/picture.h"
#include "tests/gif_fixtures.h"

namespace corvelin {
namespace {

// A template's transparent colour property goes to the decoder as it is.
static_assert(TransparencyRule::kNone == kNoColour);

using testing::Fill;
using testing::GifFrameSpec;
using testing::GifSpec;
using testing::MakeGif;
using testing::Screen;

constexpr Pixel kRed = 0xFFFF0000;
constexpr Pixel kGreen = 0xFF00FF00;
constexpr Pixel kBlue = 0xFF0000FF;
constexpr Pixel kBlack = 0xFF000000;

PictureResult Decode(const std::vector<uint8_t>& bytes, TransparencyRule rule = {},
                     const PictureLimits& limits = {}) {
  return DecodePicture(bytes, rule, limits);
}

// A frame as rows of letters joined by '/': R, G, B, W (opaque white),
// K (opaque black), '.' unpainted, '?' anything else.
std::string Render(const Image& image, const Frame& frame) {
  std::string out;
  for (int y = 0; y < image.height; ++y) {
    if (y > 0) out += '/';
    for (int x = 0; x < image.width; ++x) {
      switch (frame.pixels[static_cast<size_t>(y * image.width + x)]) {
        case kRed:
          out += 'R';
          break;
        case kGreen:
          out += 'G';
          break;
        case kBlue:
          out += 'B';
          break;
        case kOpaqueWhite:
          out += 'W';
          break;
        case kBlack:
          out += 'K';
          break;
        case kUnpainted:
          out += '.';
          break;
        default:
          out += '?';
      }
    }
  }
  return out;
}

std::vector<std::string> RenderAll(const Image& image) {
  std::vector<std::string> out;
  for (const Frame& f : image.frames()) out.push_back(Render(image, f));
  return out;
}

GifFrameSpec WithDisposal(GifFrameSpec f, int disposal) {
  f.disposal = disposal;
  return f;
}

struct CompositionCase {
  const char* name;
  GifSpec gif;
  std::vector<std::string> frames;
};

std::vector<CompositionCase> CompositionCases() {
  std::vector<CompositionCase> cases;
  cases.push_back({"disposal 1 keeps the frame",
                   Screen(3, 2, {WithDisposal(Fill(0, 0, 3, 2, 0), 1), Fill(1, 1, 1, 1, 1)}),
                   {"RRR/RRR", "RRR/RGR"}});
  cases.push_back({"no disposal keeps the frame",
                   Screen(2, 1, {Fill(0, 0, 1, 1, 0), Fill(1, 0, 1, 1, 2)}),
                   {"R.", "RB"}});
  cases.push_back({"disposal 2 restores white transparent",
                   Screen(3, 2,
                          {WithDisposal(Fill(0, 0, 3, 2, 0), 1),
                           WithDisposal(Fill(0, 0, 2, 1, 1), 2), Fill(2, 1, 1, 1, 2)}),
                   {"RRR/RRR", "GGR/RRR", "..R/RRB"}});
  cases.push_back({"disposal 3 restores the previous state",
                   Screen(3, 2,
                          {WithDisposal(Fill(0, 0, 3, 2, 0), 1),
                           WithDisposal(Fill(0, 0, 2, 2, 1), 3), Fill(2, 1, 1, 1, 2)}),
                   {"RRR/RRR", "GGR/GGR", "RRR/RRB"}});
  cases.push_back({"disposal 3 on the first frame restores unpainted",
                   Screen(2, 1, {WithDisposal(Fill(0, 0, 1, 1, 1), 3), Fill(1, 0, 1, 1, 2)}),
                   {"G.", ".B"}});
  {
    GifFrameSpec holes = Fill(0, 0, 3, 1, 2);
    holes.indices = {2, 3, 2};  // index 3 (white) is transparent
    holes.transparent = 3;
    cases.push_back({"transparent index leaves the buffer unchanged",
                     Screen(3, 1, {Fill(0, 0, 3, 1, 0), holes}),
                     {"RRR", "BRB"}});
    GifFrameSpec first = holes;
    cases.push_back(
        {"transparent index on an empty buffer stays unpainted", Screen(3, 1, {first}), {"B.B"}});
  }
  cases.push_back(
      {"offset frame is clipped to the screen", Screen(3, 2, {Fill(2, 1, 2, 2, 1)}), {".../..G"}});
  cases.push_back({"frame wholly outside the screen paints nothing",
                   Screen(2, 1, {Fill(0, 0, 1, 1, 0), Fill(5, 5, 2, 2, 1)}),
                   {"R.", "R."}});
  {
    GifFrameSpec local = Fill(0, 0, 2, 1, 0);
    local.indices = {0, 1};
    local.local = {{0, 0, 255}, {255, 255, 255}};  // index 0 blue, 1 white
    cases.push_back({"local table replaces the global one",
                     Screen(2, 1, {local, Fill(0, 0, 1, 1, 0)}),
                     {"BW", "RW"}});
    GifFrameSpec second = Fill(1, 0, 1, 1, 1);
    second.local = {{0, 255, 0}, {0, 0, 255}};  // index 1 blue
    cases.push_back({"local tables on consecutive frames",
                     Screen(2, 1, {local, second, local}),
                     {"BW", "BB", "BW"}});
  }
  {
    GifFrameSpec interlaced = Fill(0, 0, 1, 10, 0);
    for (int y = 0; y < 10; ++y) interlaced.indices[static_cast<size_t>(y)] = y % 4;
    interlaced.interlaced = true;
    cases.push_back(
        {"interlaced rows are put in order", Screen(1, 10, {interlaced}), {"R/G/B/W/R/G/B/W/R/G"}});
    // Each pass starts again at the top: rows below the screen in one pass
    // do not end the frame.
    interlaced.top = 1;
    cases.push_back({"interlaced frame clipped at the bottom of the screen",
                     Screen(1, 6, {interlaced}),
                     {"./R/G/B/W/R"}});
  }
  {
    // Index 2 lies past the table and is opaque black; index 3, past it too,
    // is transparent all the same.
    GifFrameSpec beyond = Fill(0, 0, 3, 1, 0);
    beyond.indices = {2, 3, 0};
    beyond.transparent = 3;
    GifSpec two = Screen(3, 1, {Fill(0, 0, 3, 1, 1), beyond});
    two.global = {{255, 0, 0}, {0, 255, 0}};
    cases.push_back(
        {"indices and a transparent index beyond a two-entry table", two, {"GGG", "KGR"}});
  }
  return cases;
}

TEST(DecodePicture, ComposesFramesInOrder) {
  for (const CompositionCase& c : CompositionCases()) {
    SCOPED_TRACE(c.name);
    const PictureResult result = Decode(MakeGif(c.gif));
    ASSERT_EQ(result.status, PictureStatus::kOk) << result.diagnostic;
    ASSERT_TRUE(result.image);
    EXPECT_TRUE(result.diagnostic.empty());
    EXPECT_EQ(result.image->width, c.gif.width);
    EXPECT_EQ(result.image->height, c.gif.height);
    EXPECT_EQ(RenderAll(*result.image), c.frames);
  }
}

TEST(DecodePicture, DisplayTimeIsDelayTimesTenWithZeroAsFifty) {
  GifSpec layout = Screen(
      1, 1, {Fill(0, 0, 1, 1, 0), Fill(0, 0, 1, 1, 1), Fill(0, 0, 1, 1, 2), Fill(0, 0, 1, 1, 0)});
  layout.frames[0].delay = 6;
  layout.frames[1].delay = 30;
  layout.frames[2].delay = 0;
  layout.frames[3].control = false;  // no control block at all
  const PictureResult result = Decode(MakeGif(layout));
  ASSERT_EQ(result.status, PictureStatus::kOk) << result.diagnostic;
  std::vector<uint32_t> times;
  for (const Frame& f : result.image->frames()) times.push_back(f.display_ms);
  EXPECT_EQ(times, (std::vector<uint32_t>{60, 300, 50, 50}));
}

// Each frame's transparent colour and the mask that follows from it.
TEST(DecodePicture, TransparentColourPerFrame) {
  // Frame 1 leaves the top-left unpainted; frame 2 paints it green.
  GifFrameSpec first = Fill(1, 0, 2, 1, 3);
  first.indices = {3, 0};  // white, red
  const GifSpec layout = Screen(3, 1, {first, Fill(0, 0, 1, 1, 1)});
  const std::vector<uint8_t> bytes = MakeGif(layout);

  struct Case {
    const char* name;
    TransparencyRule rule;
    std::optional<Pixel> frame1, frame2;
    std::string solid1, solid2;  // per pixel: 1 solid, 0 not
  };
  const Case cases[] = {
      {"top-left: unpainted counts as white",
       {true, TransparencyRule::kNone},
       kOpaqueWhite,
       kGreen,
       "001",
       "011"},
      {"top-left wins over a colour", {true, 0x00FF0000}, kOpaqueWhite, kGreen, "001", "011"},
      {"fixed colour, red in 0x00BBGGRR", {false, 0x000000FF}, kRed, kRed, "010", "110"},
      {"no colour", {false, TransparencyRule::kNone}, std::nullopt, std::nullopt, "011", "111"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PictureResult result = Decode(bytes, c.rule);
    ASSERT_EQ(result.status, PictureStatus::kOk) << result.diagnostic;
    const Image& image = *result.image;
    ASSERT_EQ(image.frames().size(), 2u);
    EXPECT_EQ(RenderAll(image), (std::vector<std::string>{".WR", "GWR"}));
    EXPECT_EQ(image.frames()[0].transparent, c.frame1);
    EXPECT_EQ(image.frames()[1].transparent, c.frame2);
    const std::string expected[] = {c.solid1, c.solid2};
    for (size_t i = 0; i < 2; ++i) {
      std::string solid;
      for (int x = 0; x < 3; ++x) solid += image.frames()[i].solid.At(x, 0) ? '1' : '0';
      EXPECT_EQ(solid, expected[i]) << "frame " << i + 1;
    }
  }
}

// --- Hand-made byte streams for what the encoder will not write ---------

void Append(std::vector<uint8_t>& out, std::initializer_list<int> bytes) {
  for (int b : bytes) out.push_back(static_cast<uint8_t>(b));
}

// "GIF89a", a w x h screen and, if `table`, a two-entry global table
// (red, green).
std::vector<uint8_t> Header(int w, int h, bool table = true) {
  std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  Append(out, {w & 0xFF, w >> 8, h & 0xFF, h >> 8, table ? 0x80 : 0x00, 0, 0});
  if (table) Append(out, {255, 0, 0, 0, 255, 0});
  return out;
}

void ImageDescriptor(std::vector<uint8_t>& out, int w, int h) {
  Append(out, {0x2C, 0, 0, 0, 0, w & 0xFF, w >> 8, h & 0xFF, h >> 8, 0});
}

// LZW data with a minimum code size of 2: `codes` packed three bits each.
void CodeData(std::vector<uint8_t>& out, std::initializer_list<int> codes) {
  std::vector<uint8_t> packed;
  uint32_t acc = 0;
  int bits = 0;
  for (int code : codes) {
    acc |= static_cast<uint32_t>(code) << bits;
    bits += 3;
    while (bits >= 8) {
      packed.push_back(static_cast<uint8_t>(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) packed.push_back(static_cast<uint8_t>(acc));
  out.push_back(2);
  out.push_back(static_cast<uint8_t>(packed.size()));
  out.insert(out.end(), packed.begin(), packed.end());
  out.push_back(0);
}

TEST(DecodePicture, ZeroSizeFrameGivesAnUnchangedFrame) {
  std::vector<uint8_t> gif = Header(2, 1);
  ImageDescriptor(gif, 1, 1);
  CodeData(gif, {4, 1, 5});  // clear, green, end
  ImageDescriptor(gif, 0, 0);
  CodeData(gif, {4, 5});
  gif.push_back(0x3B);
  const PictureResult result = Decode(gif);
  ASSERT_EQ(result.status, PictureStatus::kOk) << result.diagnostic;
  EXPECT_EQ(RenderAll(*result.image), (std::vector<std::string>{"G.", "G."}));
}

// Codes after the frame's last pixel, and further data sub-blocks, are
// skipped up to the block terminator.
TEST(DecodePicture, ImageDataAfterTheLastPixelIsSkipped) {
  std::vector<uint8_t> gif = Header(2, 1);
  ImageDescriptor(gif, 2, 1);
  CodeData(gif, {4, 1, 0, 7, 7, 7, 7});  // 7 is not in the table, but comes after the frame
  gif.pop_back();                        // the block terminator
  Append(gif, {2, 0xAA, 0xBB, 0});
  ImageDescriptor(gif, 1, 1);
  CodeData(gif, {4, 0, 5});
  gif.push_back(0x3B);
  const PictureResult result = Decode(gif);
  ASSERT_EQ(result.status, PictureStatus::kOk) << result.diagnostic;
  EXPECT_EQ(RenderAll(*result.image), (std::vector<std::string>{"GR", "RR"}));
}

// A graphics control block of four bytes governs the next frame only, with
// all of its fields; the last of several wins whole, one of another length
// and other extensions between it and its frame change nothing. Frame 1
// paints index 0 (red), frame 2 index 1 (green).
TEST(DecodePicture, ControlBlocksGovernTheNextFrame) {
  const auto control = [](int delay) { return std::vector<int>{0x21, 0xF9, 4, 0, delay, 0, 0, 0}; };
  // A block whose transparent index is `index`.
  const auto transparent = [](int delay, int index) {
    return std::vector<int>{0x21, 0xF9, 4, 1, delay, 0, index, 0};
  };
  struct Case {
    const char* name;
    std::vector<std::vector<int>> before_first;  // extension blocks before frame 1
    std::vector<uint32_t> display_ms;            // of both frames
  } cases[] = {
      {"one block", {control(10)}, {100, 50}},
      {"the last of two", {control(10), control(20)}, {200, 50}},
      {"a comment between block and frame", {control(10), {0x21, 0xFE, 1, 'x', 0}}, {100, 50}},
      {"a block of three bytes", {{0x21, 0xF9, 3, 0, 10, 0, 0}}, {50, 50}},
      {"a three-byte block after a good one",
       {control(10), {0x21, 0xF9, 3, 0, 30, 0, 0}},
       {100, 50}},
      {"a transparent index does not carry over to the next frame",
       {transparent(10, 1)},
       {100, 50}},
      {"the later of two wins whole, its lack of a transparent index too",
       {transparent(10, 0), control(20)},
       {200, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> gif = Header(1, 1);
    for (const std::vector<int>& block : c.before_first) {
      for (int b : block) gif.push_back(static_cast<uint8_t>(b));
    }
    ImageDescriptor(gif, 1, 1);
    CodeData(gif, {4, 0, 5});
    ImageDescriptor(gif, 1, 1);
    CodeData(gif, {4, 1, 5});
    gif.push_back(0x3B);
    const PictureResult result = Decode(gif);
    ASSERT_EQ(result.status, PictureStatus::kOk) << result.diagnostic;
    std::vector<uint32_t> times;
    for (const Frame& f : result.image->frames()) times.push_back(f.display_ms);
    EXPECT_EQ(times, c.display_ms);
    EXPECT_EQ(RenderAll(*result.image), (std::vector<std::string>{"R", "G"}));
  }
}

TEST(DecodePicture, MissingTrailerAfterACompleteFrameIsAccepted) {
  std::vector<uint8_t> gif = MakeGif(Screen(1, 1, {Fill(0, 0, 1, 1, 2)}));
  ASSERT_EQ(gif.back(), 0x3B);
  gif.pop_back();
  const PictureResult result = Decode(gif);
  ASSERT_EQ(result.status, PictureStatus::kOk) << result.diagnostic;
  EXPECT_EQ(RenderAll(*result.image), (std::vector<std::string>{"B"}));
}

std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

// Bytes between blocks that begin none are passed over, in files of either
// version, and a file that ends after the last frame's pixels but before its
// block terminator lacks only its end: every frame is whole either way, as
// viewers show it.
TEST(DecodePicture, StrayBytesBetweenBlocksAndAMissingEndLeaveEveryFrame) {
  const auto gif = [](const char* version, size_t frames) {
    GifSpec layout = Screen(2, 1, {Fill(0, 0, 1, 1, 0), Fill(1, 0, 1, 1, 1)});
    layout.frames.resize(frames);
    for (GifFrameSpec& f : layout.frames) f.control = false;  // no extensions in GIF87a
    std::vector<uint8_t> bytes = MakeGif(layout);
    std::copy(version, version + 3, bytes.begin() + 3);
    return bytes;
  };
  const auto insert = [](std::vector<uint8_t> bytes, size_t at, std::vector<uint8_t> junk) {
    bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(at), junk.begin(), junk.end());
    return bytes;
  };
  const std::vector<uint8_t> old = gif("87a", 2);
  const std::vector<uint8_t> two = gif("89a", 2);
  const std::vector<uint8_t> one = gif("89a", 1);
  const size_t first = 13 + 3 * 4;       // where frame 1 begins, after the global table
  const size_t second = one.size() - 1;  // where frame 2 begins
  const std::vector<uint8_t> junk = {0x00, 0xFF, 'j', 'u', 'n', 'k'};
  const std::vector<std::string> both = {"R.", "RG"};
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<std::string> frames;
  } cases[] = {
      {"GIF87a: a stray 0 between images", insert(old, second, {0}), both},
      {"GIF87a: junk between images", insert(old, second, junk), both},
      {"GIF89a: a stray 0 between images", insert(two, second, {0}), both},
      {"GIF89a: junk between images", insert(two, second, junk), both},
      {"a stray 0 before the first image", insert(two, first, {0}), both},
      {"a stray 0 before the trailer", insert(two, two.size() - 1, {0}), both},
      {"junk in place of the trailer", insert(Cut(two, two.size() - 1), two.size() - 1, junk),
       both},
      {"the last frame lacks only its block terminator and the trailer", Cut(two, two.size() - 2),
       both},
      {"the only frame lacks only its block terminator and the trailer",
       Cut(one, one.size() - 2),
       {"R."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PictureResult result = Decode(c.bytes);
    EXPECT_EQ(result.status, PictureStatus::kOk) << result.diagnostic;
    if (!result.image) continue;
    EXPECT_EQ(RenderAll(*result.image), c.frames);
    EXPECT_EQ(result.diagnostic, "");
  }
}

struct ErrorCase {
  const char* name;
  std::vector<uint8_t> bytes;
  PictureStatus status;
  const char* diagnostic_part;
  PictureLimits limits = {};
};

std::vector<ErrorCase> ErrorCases() {
  const std::vector<uint8_t> three =
      MakeGif(Screen(3, 2, {Fill(0, 0, 3, 2, 0), Fill(0, 0, 3, 2, 1), Fill(0, 0, 3, 2, 2)}));
  std::vector<ErrorCase> cases;
  cases.push_back({"empty", {}, PictureStatus::kEmpty, "no bytes"});
  cases.push_back({"PNG",
                   {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13},
                   PictureStatus::kUnsupported,
                   "PNG pictures are not supported"});
  cases.push_back({"JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16}, PictureStatus::kUnsupported, "JPEG"});
  cases.push_back(
      {"text", {'h', 'e', 'l', 'l', 'o', '!', '!'}, PictureStatus::kUnsupported, "unknown format"});
  cases.push_back({"GIF signature of another version",
                   {'G', 'I', 'F', '9', '0', 'a', 1, 0, 1, 0, 0, 0, 0},
                   PictureStatus::kUnsupported,
                   "only GIF"});
  cases.push_back(
      {"cut inside the signature", {'G', 'I', 'F', '8'}, PictureStatus::kTruncated, "truncated"});
  cases.push_back(
      {"cut inside the screen descriptor", Cut(three, 9), PictureStatus::kTruncated, "header"});
  cases.push_back(
      {"cut inside the global table", Cut(three, 16), PictureStatus::kTruncated, "header"});
  {
    const std::vector<uint8_t> one = MakeGif(Screen(3, 2, {Fill(0, 0, 3, 2, 0)}));
    cases.push_back({"cut inside the first frame's data", Cut(three, one.size() - 4),
                     PictureStatus::kTruncated, "frame 1"});
  }
  {
    std::vector<uint8_t> bytes = Header(1, 1);
    ImageDescriptor(bytes, 1, 1);
    cases.push_back({"cut before the LZW code size", bytes, PictureStatus::kTruncated, "frame 1"});
    Append(bytes, {2, 5, 0x44});  // a sub-block of 5 bytes, 1 of them there
    cases.push_back({"cut inside a data sub-block", bytes, PictureStatus::kTruncated, "frame 1"});
  }
  {
    std::vector<uint8_t> bytes = Header(8, 1);
    ImageDescriptor(bytes, 8, 1);
    CodeData(bytes, {4, 1, 0});  // at most four pixels, with the zero bits after them
    bytes.pop_back();            // the block terminator
    cases.push_back({"cut after a whole data sub-block, before the last pixel", bytes,
                     PictureStatus::kTruncated, "frame 1"});
  }
  cases.push_back({"screen beyond the side limit", MakeGif(Screen(5000, 20, {Fill(0, 0, 1, 1, 0)})),
                   PictureStatus::kTooLarge, "5000 x 20"});
  {
    std::vector<uint8_t> huge = Header(2, 2);
    ImageDescriptor(huge, 0xFFFF, 0xFFFF);
    CodeData(huge, {4, 0, 5});
    huge.push_back(0x3B);
    cases.push_back({"frame beyond the side limit", huge, PictureStatus::kTooLarge, "65535"});
  }
  {
    GifSpec many = Screen(1, 1, {});
    many.frames.assign(4100, Fill(0, 0, 1, 1, 0));
    cases.push_back({"more frames than the default cap", MakeGif(many), PictureStatus::kTooLarge,
                     "4096 frames"});
  }
  cases.push_back(
      {"frame cap", three, PictureStatus::kTooLarge, "2 frames", PictureLimits{.max_frames = 2}});
  cases.push_back({"total bytes", three, PictureStatus::kTooLarge, "frame 3",
                   PictureLimits{.max_total_bytes = 2 * 3 * 2 * 4}});
  cases.push_back({"decoded pixels", three, PictureStatus::kTooLarge, "frame 2",
                   PictureLimits{.max_decoded_pixels = 11}});
  cases.push_back({"empty screen", MakeGif(Screen(0, 0, {Fill(0, 0, 1, 1, 0)})),
                   PictureStatus::kMalformed, "empty logical screen"});
  {
    // The walk finds the picture beyond its limits: it is refused as such
    // before frame 1, broken as it is, is decoded.
    std::vector<uint8_t> bytes = Header(1, 1);
    ImageDescriptor(bytes, 1, 1);
    CodeData(bytes, {4, 7, 5});  // 7 is not in the code table yet
    ImageDescriptor(bytes, 1, 1);
    CodeData(bytes, {4, 0, 5});
    bytes.push_back(0x3B);
    cases.push_back({"too many frames after a broken one", bytes, PictureStatus::kTooLarge,
                     "more than 1 frames", PictureLimits{.max_frames = 1}});
  }
  {
    std::vector<uint8_t> bytes = Header(1, 1, false);
    ImageDescriptor(bytes, 1, 1);
    CodeData(bytes, {4, 0, 5});
    bytes.push_back(0x3B);
    cases.push_back({"no colour table", bytes, PictureStatus::kMalformed, "no colour table"});
  }
  {
    std::vector<uint8_t> bytes = Header(1, 1);
    ImageDescriptor(bytes, 1, 1);
    CodeData(bytes, {4, 7, 5});  // 7 is not in the code table yet
    bytes.push_back(0x3B);
    cases.push_back({"undefined LZW code", bytes, PictureStatus::kMalformed, "frame 1"});
  }
  // LZW data that breaks the frame. An undefined code is malformed even as
  // the frame's last code, and even when the data is cut off after it.
  const auto lzw = [](int w, std::initializer_list<int> codes, bool cut = false) {
    std::vector<uint8_t> bytes = Header(w, 1);
    ImageDescriptor(bytes, w, 1);
    CodeData(bytes, codes);
    if (cut) {
      bytes.pop_back();  // the block terminator
    } else {
      bytes.push_back(0x3B);
    }
    return bytes;
  };
  cases.push_back({"undefined LZW code for the last pixels", lzw(3, {4, 1, 7}),
                   PictureStatus::kMalformed, "undefined LZW code"});
  cases.push_back({"undefined LZW code before the data is cut off", lzw(3, {4, 1, 7}, true),
                   PictureStatus::kMalformed, "undefined LZW code"});
  cases.push_back({"end code before the last pixel", lzw(3, {4, 1, 5, 1}),
                   PictureStatus::kMalformed, "frame 1"});
  cases.push_back({"image data ends before the last pixel", lzw(4, {4, 1}),
                   PictureStatus::kMalformed, "frame 1"});
  {
    std::vector<uint8_t> bytes = lzw(1, {4, 1, 5});
    bytes[bytes.size() - 6] = 9;  // the minimum code size
    cases.push_back({"minimum code size beyond 8", bytes, PictureStatus::kMalformed, "frame 1"});
  }
  {
    std::vector<uint8_t> bytes = Header(1, 1);
    Append(bytes, {0x99, 0x3B});  // neither image, extension nor trailer: passed over
    cases.push_back({"a byte that begins no block, then the trailer", bytes,
                     PictureStatus::kMalformed, "no frames"});
  }
  cases.push_back({"no frames", Header(1, 1), PictureStatus::kTruncated, "after frame 0"});
  {
    std::vector<uint8_t> bytes = Header(1, 1);
    bytes.push_back(0x3B);
    cases.push_back({"trailer only", bytes, PictureStatus::kMalformed, "no frames"});
  }
  return cases;
}

// Three frames of 3 x 2, red, green and blue, each after its own graphics
// control block (8 bytes) and image descriptor (10 bytes), cut off at places
// inside the second and the third.
TEST(DecodePicture, DataCutOffInsideAFrameKeepsTheCompleteFramesBeforeIt) {
  const auto frames = [](size_t n) {
    GifSpec gif = Screen(3, 2, {Fill(0, 0, 3, 2, 0), Fill(0, 0, 3, 2, 1), Fill(0, 0, 3, 2, 2)});
    gif.frames.resize(n);
    return MakeGif(gif);
  };
  const std::vector<uint8_t> three = frames(3);
  const size_t end1 = frames(1).size() - 1;  // where frame 2's blocks begin
  const size_t end2 = frames(2).size() - 1;
  const std::vector<std::string> red_green = {"RRR/RRR", "GGG/GGG"};
  struct Case {
    const char* name;
    size_t size;
    std::vector<std::string> kept;
    const char* where;
  } cases[] = {
      {"inside the last frame's data", three.size() - 3, red_green, "inside frame 3"},
      {"inside the last frame's control block", end2 + 4, red_green,
       "inside an extension block after frame 2"},
      {"inside the second frame's image descriptor", end1 + 8 + 5, {"RRR/RRR"}, "inside frame 2"},
      {"right after the second frame's image descriptor",
       end1 + 8 + 10,
       {"RRR/RRR"},
       "inside frame 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PictureResult result = Decode(Cut(three, c.size));
    ASSERT_EQ(result.status, PictureStatus::kOk) << result.diagnostic;
    EXPECT_EQ(RenderAll(*result.image), c.kept);
    // The kept frames are whole frames: their masks and delays are there.
    for (const Frame& f : result.image->frames()) {
      EXPECT_EQ(f.solid.width, 3);
      EXPECT_TRUE(f.solid.At(2, 1));
      EXPECT_EQ(f.display_ms, 50u);
    }
    // The diagnostic says what was cut off and what is kept.
    EXPECT_NE(result.diagnostic.find("truncated"), std::string::npos) << result.diagnostic;
    EXPECT_NE(result.diagnostic.find(c.where), std::string::npos) << result.diagnostic;
    const std::string kept = c.kept.size() == 1 ? "frame 1 is kept" : "frames 1 to 2 are kept";
    EXPECT_NE(result.diagnostic.find(kept), std::string::npos) << result.diagnostic;
  }
  // The whole file still decodes with no diagnostic at all.
  const PictureResult whole = Decode(three);
  ASSERT_EQ(whole.status, PictureStatus::kOk);
  EXPECT_EQ(whole.image->frames().size(), 3u);
  EXPECT_EQ(whole.diagnostic, "");
}

TEST(DecodePicture, BadInputGivesNoImageAndSaysWhy) {
  for (const ErrorCase& c : ErrorCases()) {
    SCOPED_TRACE(c.name);
    const PictureResult result = DecodePicture(c.bytes, {true, TransparencyRule::kNone}, c.limits);
    EXPECT_EQ(result.status, c.status) << ToString(result.status) << ": " << result.diagnostic;
    EXPECT_EQ(result.image, nullptr);
    EXPECT_NE(result.diagnostic.find(c.diagnostic_part), std::string::npos) << result.diagnostic;
  }
}

// Every frame of two images the same, field by field, asked for in order.
void ExpectSameFrames(const Image& want, const Image& got) {
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  ASSERT_EQ(got.frame_count(), want.frame_count());
  for (size_t i = 0; i < want.frame_count(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i + 1));
    const Frame& a = want.frame(i);
    const Frame& b = got.frame(i);
    EXPECT_TRUE(std::equal(a.pixels.begin(), a.pixels.end(), b.pixels.begin(), b.pixels.end()));
    EXPECT_EQ(a.transparent, b.transparent);
    EXPECT_EQ(a.display_ms, b.display_ms);
    EXPECT_EQ(a.solid.width, b.solid.width);
    EXPECT_EQ(a.solid.height, b.solid.height);
    EXPECT_EQ(a.solid.words, b.solid.words);
    EXPECT_EQ(a.solid.row_first, b.solid.row_first);
    EXPECT_EQ(a.solid.row_last, b.solid.row_last);
    EXPECT_EQ(a.solid.word_first_row, b.solid.word_first_row);
    EXPECT_EQ(a.solid.word_last_row, b.solid.word_last_row);
  }
}

std::span<const uint8_t> Bytes(std::string_view file) {
  return {reinterpret_cast<const uint8_t*>(file.data()), file.size()};
}

// Decoded lazily, every picture gives what decoding it at once gives: the
// same status and diagnostic, and frames, transparent colours, delays and
// masks the same, whatever the transparency rule. Only a picture that
// decodes whole waits: none of its frames is made before it is asked for,
// and each is made with the ones before it.
TEST(DecodePictureLazily, GivesWhatDecodingAtOnceGives) {
  struct Input {
    std::string name;
    std::vector<uint8_t> bytes;
    PictureLimits limits;
  };
  std::vector<Input> inputs;
  for (const CompositionCase& c : CompositionCases())
    inputs.push_back({c.name, MakeGif(c.gif), {}});
  for (const ErrorCase& c : ErrorCases()) inputs.push_back({c.name, c.bytes, c.limits});
  const std::vector<uint8_t> three =
      MakeGif(Screen(3, 2, {Fill(0, 0, 3, 2, 0), Fill(0, 0, 3, 2, 1), Fill(0, 0, 3, 2, 2)}));
  inputs.push_back({"three frames cut off inside the third", Cut(three, three.size() - 3), {}});
  inputs.push_back({"three frames lacking their trailer", Cut(three, three.size() - 1), {}});
  for (std::string_view asset : {assets::PictureA(), assets::PictureB()}) {
    inputs.push_back({"a picture of the program", {asset.begin(), asset.end()}, {}});
  }
  const TransparencyRule rules[] = {
      {}, {true, TransparencyRule::kNone}, {false, 0x0000FF}, {false, 0xFFFFFF}};
  for (const Input& input : inputs) {
    for (const TransparencyRule& rule : rules) {
      SCOPED_TRACE(input.name + ", rule " + std::to_string(rule.from_top_left) + "/" +
                   std::to_string(rule.colour));
      const PictureResult eager = DecodePicture(input.bytes, rule, input.limits);
      const PictureResult lazy = DecodePictureLazily(input.bytes, rule, input.limits);
      EXPECT_EQ(lazy.status, eager.status);
      EXPECT_EQ(lazy.diagnostic, eager.diagnostic);
      ASSERT_EQ(lazy.image == nullptr, eager.image == nullptr);
      if (!eager.image) continue;
      const bool whole = eager.diagnostic.empty();
      EXPECT_EQ(lazy.image->frames_made(), whole ? 0u : eager.image->frame_count());
      if (whole && eager.image->frame_count() > 1) {
        lazy.image->frame(0);
        EXPECT_EQ(lazy.image->frames_made(), 1u);
      }
      ExpectSameFrames(*eager.image, *lazy.image);
      EXPECT_EQ(lazy.image->frames_made(), eager.image->frame_count());
    }
  }
}

// A frame whose codes break the picture gives no image, however late it
// comes: the codes of every frame are checked before the image is given.
TEST(DecodePictureLazily, ABrokenLastFrameGivesNoImageAsDecodingAtOnceDoes) {
  std::vector<uint8_t> bytes = Header(1, 1);
  for (const auto& codes : {std::initializer_list<int>{4, 0, 5}, {4, 1, 5}, {4, 7, 5}}) {
    ImageDescriptor(bytes, 1, 1);
    CodeData(bytes, codes);  // 7, in the last frame, is not in the code table yet
  }
  bytes.push_back(0x3B);
  const PictureResult lazy = DecodePictureLazily(bytes, {});
  EXPECT_EQ(lazy.status, PictureStatus::kMalformed);
  EXPECT_EQ(lazy.image, nullptr);
  EXPECT_NE(lazy.diagnostic.find("frame 3"), std::string::npos) << lazy.diagnostic;
  EXPECT_EQ(lazy.diagnostic, DecodePicture(bytes, {}).diagnostic);
}

// Zoomed, a lazy picture stays lazy: each zoomed frame is made from its
// source frame when asked for, the source keeps none of its own (its frames
// at full size never all exist at once), and the frames are those of the
// picture decoded and zoomed at once. A copy holds every frame.
TEST(DecodePictureLazily, ZoomedFramesAreMadeOneAtATimeFromTheSource) {
  const TransparencyRule rule{true, TransparencyRule::kNone};
  const PictureResult eager = DecodePicture(Bytes(assets::PictureB()), rule);
  const PictureResult lazy = DecodePictureLazily(Bytes(assets::PictureB()), rule);
  ASSERT_NE(eager.image, nullptr);
  ASSERT_NE(lazy.image, nullptr);
  ASSERT_GT(eager.image->frame_count(), 2u);
  const SharedImage want = ZoomImage(eager.image, 350);
  const SharedImage got = ZoomImage(lazy.image, 350);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->frames_made(), 0u);
  got->frame(1);
  EXPECT_EQ(got->frames_made(), 2u);
  ExpectSameFrames(*want, *got);
  EXPECT_EQ(lazy.image->frames_made(), 0u);

  const SharedImage fresh =
      ZoomImage(DecodePictureLazily(Bytes(assets::PictureB()), rule).image, 350);
  const Image copy(*fresh);
  EXPECT_EQ(copy.frames_made(), copy.frame_count());
  ExpectSameFrames(*want, copy);
}

}  // namespace
}  // namespace corvelin
