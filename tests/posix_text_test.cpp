// The Linux text services: iconv GBK conversion and the fontconfig/FreeType
// rasteriser, with the fonts installed on this machine.
#if !defined(_WIN32)

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

#include "runtime/platform/host_text.h"
#include "runtime/platform/platform.h"

namespace corvelin::platform {
namespace {

// The instruction line: 39 characters, 78 bytes of GBK.
constexpr std::string_view kInstructionGbk =
    "\xbe\xe0\xc0\xeb\xb5\xe7\xc4\xd4\xc6\xc1\xc4\xbb\xd2\xbb\xc3\xd7\xd7\xf3\xd3\xd2"
    "\xa3\xac\xc1\xb3\xb6\xd4\xd7\xc5\xc6\xc1\xc4\xbb\xd6\xd0\xbc\xe4\xce\xe6\xd7\xa1"
    "\xd7\xf3\xd1\xdb\xd3\xc3\xd3\xd2\xd1\xdb\xbc\xaf\xd6\xd0\xbe\xab\xc1\xa6\xb5\xc4"
    "\xbf\xb4\xc3\xc0\xc5\xae\xbb\xe1\xd3\xd0\xc6\xe6\xbc\xa3\xb7\xa2\xc9\xfa";
constexpr std::string_view kInstructionUtf8 =
    "距离电脑屏幕一米左右，脸对着屏幕中间捂住左眼用右眼集中精力的看美女会有奇迹发生";
constexpr int32_t kInstructionChars = 39;

int SetPixels(const LineBitmap& b) {
  return std::accumulate(b.bits.begin(), b.bits.end(), 0);
}

// Well-formed and monochrome: one byte per pixel, each 0 or 1.
void ExpectMonochrome(const LineBitmap& b) {
  ASSERT_EQ(b.bits.size(), static_cast<size_t>(b.width) * static_cast<size_t>(b.height));
  EXPECT_TRUE(std::all_of(b.bits.begin(), b.bits.end(), [](uint8_t v) { return v <= 1; }));
}

LineBitmap Rasterise(std::string_view gbk, const FontSpec* font) {
  std::optional<LineBitmap> b = host::RasteriseLine(gbk, font);
  EXPECT_TRUE(b.has_value());
  return b.value_or(LineBitmap{});
}

FontSpec Font(int32_t height, int32_t weight = 400, bool italic = false, std::string face = {}) {
  FontSpec f;
  f.height = height;
  f.weight = weight;
  f.italic = italic;
  f.face = std::move(face);
  return f;
}

TEST(PosixText, InstructionLineInTheDefaultFont) {
  // The default font is 12 pixels to the em: its line height is the empty
  // line's, and each CJK character advances about one em.
  const LineBitmap empty = Rasterise("", nullptr);
  EXPECT_EQ(empty.width, 0);
  EXPECT_GE(empty.height, 12);
  EXPECT_LE(empty.height, 18);

  const LineBitmap line = Rasterise(kInstructionGbk, nullptr);
  ExpectMonochrome(line);
  EXPECT_EQ(line.height, empty.height);
  EXPECT_GE(line.width, kInstructionChars * 11);
  EXPECT_LE(line.width, kInstructionChars * 13);
  EXPECT_GT(SetPixels(line), kInstructionChars * 12);

  // Laying out is just placing glyphs one after another: the first two
  // characters on their own are the left part of the whole line.
  const LineBitmap head = Rasterise(kInstructionGbk.substr(0, 4), nullptr);
  ASSERT_EQ(head.height, line.height);
  ASSERT_LT(head.width, line.width);
  ASSERT_GT(SetPixels(head), 0);
  int differing = 0;
  for (int32_t y = 0; y < head.height; ++y) {
    for (int32_t x = 0; x < head.width; ++x) {
      differing += head.bits[y * head.width + x] != line.bits[y * line.width + x];
    }
  }
  EXPECT_EQ(differing, 0);

  // Text glyphs reach the right end: the last character was drawn.
  int right_ink = 0;
  for (int32_t y = 0; y < line.height; ++y) {
    for (int32_t x = line.width - 8; x < line.width; ++x)
      right_ink += line.bits[y * line.width + x];
  }
  EXPECT_GT(right_ink, 0);
}

TEST(PosixText, HonoursTheStoredFont) {
  const std::string_view text = kInstructionGbk.substr(0, 20);  // ten characters
  const FontSpec regular = Font(-12);
  const LineBitmap base = Rasterise(text, &regular);
  ExpectMonochrome(base);
  const LineBitmap deflt = Rasterise(text, nullptr);
  EXPECT_EQ(base.bits, deflt.bits) << "a 12-pixel character height is the default size";

  // Character height -24: twice the default in both directions.
  const FontSpec big = Font(-24);
  const LineBitmap twice = Rasterise(text, &big);
  ExpectMonochrome(twice);
  EXPECT_NEAR(twice.height, 2 * base.height, 2);
  EXPECT_NEAR(twice.width, 2 * base.width, 10);

  // A positive height is the cell height: ascender minus descender.
  for (const int32_t cell : {10, 20, 32}) {
    SCOPED_TRACE(cell);
    const FontSpec f = Font(cell);
    const LineBitmap b = Rasterise(text, &f);
    ExpectMonochrome(b);
    EXPECT_NEAR(b.height, cell, 1);
  }

  const FontSpec bold = Font(-12, 700);
  const LineBitmap heavy = Rasterise(text, &bold);
  ExpectMonochrome(heavy);
  EXPECT_EQ(heavy.height, base.height);
  EXPECT_GT(SetPixels(heavy), SetPixels(base) * 11 / 10);
  const FontSpec semibold = Font(-12, 600);
  EXPECT_EQ(Rasterise(text, &semibold).bits, heavy.bits);
  const FontSpec medium = Font(-12, 500);
  EXPECT_EQ(Rasterise(text, &medium).bits, base.bits);

  const FontSpec italic = Font(-12, 400, true);
  const LineBitmap slanted = Rasterise(text, &italic);
  ExpectMonochrome(slanted);
  EXPECT_EQ(slanted.height, base.height);
  EXPECT_NE(slanted.bits, base.bits);

  // A face that is not installed falls back to the default face.
  const FontSpec missing = Font(-12, 400, false, "No Such Face \xb7\xa2");
  EXPECT_EQ(Rasterise(text, &missing).bits, base.bits);
}

// Glyphs thousands of pixels high are refused rather than copied one after
// another until the line's width limit: the line's glyph memory is bounded.
TEST(PosixText, RefusesGlyphsBeyondTheMemoryBound) {
  const FontSpec huge = Font(-4096);
  EXPECT_FALSE(host::RasteriseLine(kInstructionGbk, &huge).has_value());
  // A large but sensible size still works.
  const FontSpec large = Font(-200);
  const std::optional<LineBitmap> line = host::RasteriseLine(kInstructionGbk.substr(0, 4), &large);
  ASSERT_TRUE(line.has_value());
  EXPECT_GT(line->height, 150);
}

TEST(PosixText, FindsAnInstalledFaceByName) {
  if (!std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")) {
    GTEST_SKIP() << "DejaVu Sans is not installed";
  }
  const FontSpec dejavu = Font(-12, 400, false, "DejaVu Sans");
  const FontSpec missing = Font(-12, 400, false, "No Such Face");
  const LineBitmap a = Rasterise("Hello, World", &dejavu);
  const LineBitmap b = Rasterise("Hello, World", &missing);
  ExpectMonochrome(a);
  EXPECT_NE(a.bits, b.bits);
}

// The pixels set in a line, as sorted (x, y).
std::vector<std::pair<int32_t, int32_t>> SetPositions(const LineBitmap& b) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (int32_t y = 0; y < b.height; ++y) {
    for (int32_t x = 0; x < b.width; ++x) {
      if (b.bits[static_cast<size_t>(y) * b.width + x]) out.push_back({x, y});
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The pixels of one character drawn from a face's bitmap strike of `ppem`
// pixels, placed as a line places its first glyph: at its bearing from the
// left and its top below the strike's ascender. Empty if there is no such
// strike or the glyph is not in it.
std::vector<std::pair<int32_t, int32_t>> StrikeGlyph(FT_Face face, int ppem, char32_t c) {
  std::vector<std::pair<int32_t, int32_t>> out;
  for (int i = 0; i < face->num_fixed_sizes; ++i) {
    if ((face->available_sizes[i].y_ppem + 32) >> 6 != ppem) continue;
    if (FT_Select_Size(face, i) != 0 || FT_Load_Char(face, c, FT_LOAD_DEFAULT) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_BITMAP) {
      return out;
    }
    const FT_Bitmap& bm = face->glyph->bitmap;
    const int ascender = static_cast<int>((face->size->metrics.ascender + 32) >> 6);
    for (unsigned y = 0; y < bm.rows; ++y) {
      for (unsigned x = 0; x < bm.width; ++x) {
        const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        const bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x >> 3] >> (7 - (x & 7))) & 1
                                                            : row[x] >= 128;
        if (on) {
          out.push_back({face->glyph->bitmap_left + static_cast<int32_t>(x),
                         ascender - face->glyph->bitmap_top + static_cast<int32_t>(y)});
        }
      }
    }
    std::sort(out.begin(), out.end());
  }
  return out;
}

// Wine's Tahoma (fonts-wine) is a scalable face with bitmap strikes from 8 to
// 16 pixels; fontconfig finds it through a configuration that adds its folder
// to the system's.
TEST(PosixText, AStrikeAtTheRequestedSizeIsDrawnInsteadOfTheOutline) {
  const char* tahoma = "/usr/share/wine/fonts/tahoma.ttf";
  if (!std::filesystem::exists(tahoma)) GTEST_SKIP() << tahoma << " is not installed";
  const std::string conf =
      (std::filesystem::temp_directory_path() / "corvelin-wine-fonts.conf").string();
  std::ofstream(conf) << "<?xml version=\"1.0\"?>\n<fontconfig>\n"
                         "<include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n"
                         "<dir>/usr/share/wine/fonts</dir>\n</fontconfig>\n";
  setenv("FONTCONFIG_FILE", conf.c_str(), 1);  // read when the first line is drawn

  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(library, tahoma, 0, &face), 0);
  // The size FreeType gives a cell height of 15 pixels: a size with a strike.
  FT_Size_RequestRec cell{};
  cell.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
  cell.height = 15 * 64;
  ASSERT_EQ(FT_Request_Size(face, &cell), 0);
  const int cell_ppem = face->size->metrics.y_ppem;

  const FontSpec upright = Font(-12, 400, false, "Tahoma");
  const FontSpec by_cell = Font(15, 400, false, "Tahoma");
  const FontSpec italic = Font(-12, 400, true, "Tahoma");
  const LineBitmap at_12 = Rasterise("C", &upright);
  if (SetPositions(at_12) == SetPositions(Rasterise("C", nullptr))) {
    GTEST_SKIP() << "fontconfig was set up before this test: run it on its own";
  }
  ExpectMonochrome(at_12);
  const auto strike_12 = StrikeGlyph(face, 12, U'C');
  ASSERT_FALSE(strike_12.empty());
  EXPECT_EQ(SetPositions(at_12), strike_12);

  const auto strike_cell = StrikeGlyph(face, cell_ppem, U'C');
  ASSERT_FALSE(strike_cell.empty()) << "no strike of " << cell_ppem << " pixels";
  EXPECT_EQ(SetPositions(Rasterise("C", &by_cell)), strike_cell);

  // A slanted glyph cannot come from the strike: the outline is slanted.
  const LineBitmap slanted = Rasterise("C", &italic);
  EXPECT_GT(SetPixels(slanted), 0);
  EXPECT_NE(SetPositions(slanted), strike_12);

  FT_Done_Face(face);
  FT_Done_FreeType(library);
  unsetenv("FONTCONFIG_FILE");
}

// The file of the default face: the system's sans-serif for Chinese, as
// fontconfig resolves it. A configuration of its own, given back at the end:
// fontconfig's default one would stay for the rest of the process and count
// as a leak.
std::string DefaultFaceFile() {
  std::string path;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return path;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=zh-cn"));
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      path = reinterpret_cast<const char*>(file);
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return path;
}

// A line in the default font is its glyphs as FreeType draws them on their
// own, each at the pen position rounded to a pixel plus its left bearing, its
// top as far above the baseline as FreeType says, the baseline an ascender
// below the line's top; the pen moves on by each glyph's advance. Latin
// letters and punctuation of differing bearings and heights (a descender, a
// full stop on the baseline, a bar) and Chinese characters.
TEST(PosixText, GlyphsOfTheDefaultFontSitWhereFreeTypePlacesThem) {
  const std::string file = DefaultFaceFile();
  ASSERT_FALSE(file.empty()) << "fontconfig has no sans-serif face";
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(library, file.c_str(), 0, &face), 0) << file;
  ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 12), 0);
  // A strike drawn for 12 pixels to the em stands in for the outlines.
  for (int i = 0; i < face->num_fixed_sizes; ++i) {
    if ((face->available_sizes[i].y_ppem + 32) >> 6 == 12) FT_Select_Size(face, i);
  }
  const int ascender = static_cast<int>((face->size->metrics.ascender + 32) >> 6);

  // "Ajg.|距一，" in GBK and as code points.
  const std::string_view gbk = "Ajg.|\xbe\xe0\xd2\xbb\xa3\xac";
  const std::u32string text = U"Ajg.|\u8DDD\u4E00\uFF0C";
  struct Placed {
    char32_t c;
    int32_t pen;                                   // the pen position, in pixels
    std::vector<std::pair<int32_t, int32_t>> ink;  // (x, y) in the line
  };
  std::vector<Placed> glyphs;
  FT_Pos pen = 0;
  std::vector<int> lefts, tops;
  for (char32_t c : text) {
    ASSERT_NE(FT_Get_Char_Index(face, c), 0u)
        << "the default face lacks U+" << std::hex << static_cast<uint32_t>(c);
    ASSERT_EQ(FT_Load_Char(face, c, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO), 0);
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP) {
      ASSERT_EQ(FT_Render_Glyph(slot, FT_RENDER_MODE_MONO), 0);
    }
    Placed p{c, static_cast<int32_t>((pen + 32) >> 6), {}};
    const FT_Bitmap& bm = slot->bitmap;
    for (unsigned y = 0; y < bm.rows; ++y) {
      const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
      for (unsigned x = 0; x < bm.width; ++x) {
        const bool on = bm.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x >> 3] >> (7 - (x & 7))) & 1
                                                            : row[x] >= 128;
        if (on) {
          p.ink.push_back({p.pen + slot->bitmap_left + static_cast<int32_t>(x),
                           ascender - slot->bitmap_top + static_cast<int32_t>(y)});
        }
      }
    }
    lefts.push_back(slot->bitmap_left);
    tops.push_back(slot->bitmap_top);
    pen += slot->advance.x;
    glyphs.push_back(std::move(p));
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  // The string is chosen so that a bearing or a baseline dropped shows.
  ASSERT_TRUE(std::any_of(lefts.begin(), lefts.end(), [](int l) { return l > 0; }));
  ASSERT_GT(*std::max_element(tops.begin(), tops.end()),
            *std::min_element(tops.begin(), tops.end()) + 4);

  const LineBitmap line = Rasterise(gbk, nullptr);
  ExpectMonochrome(line);
  ASSERT_GE(line.width, static_cast<int32_t>((pen + 32) >> 6)) << "the line ends before the pen";
  const auto set = [&](int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && x < line.width && y < line.height &&
           line.bits[static_cast<size_t>(y) * line.width + x] != 0;
  };
  std::vector<std::pair<int32_t, int32_t>> expected;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const Placed& g = glyphs[i];
    SCOPED_TRACE(testing::Message()
                 << "glyph " << i << " (U+" << std::hex << static_cast<uint32_t>(g.c) << std::dec
                 << ") at pen x " << g.pen);
    ASSERT_FALSE(g.ink.empty());
    int32_t missing = 0;
    for (const auto& [x, y] : g.ink) missing += !set(x, y);
    EXPECT_EQ(missing, 0) << "of " << g.ink.size() << " pixels of the glyph";
    expected.insert(expected.end(), g.ink.begin(), g.ink.end());
  }
  std::sort(expected.begin(), expected.end());
  expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
  // And nothing else is drawn.
  EXPECT_EQ(SetPositions(line), expected);
}

TEST(PosixText, GbkToUtf8) {
  EXPECT_EQ(host::GbkToUtf8(kInstructionGbk), kInstructionUtf8);
  struct Case {
    std::string_view gbk;
    std::string_view utf8;
  };
  const Case cases[] = {
      {"", ""},
      {"plain ASCII\r\n", "plain ASCII\r\n"},
      {"\x80", "€"},             // the code page's euro sign
      {"\x81", "\xEF\xBF\xBD"},  // lead byte cut off at the end
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},  // never a valid byte
      {"\xc4\xe3\x81", "你\xEF\xBF\xBD"},
      {"\x81\x20z", "\xEF\xBF\xBD z"},  // bad trail byte: the space survives
      {"\xFF\xFF\xFF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.gbk)));
    EXPECT_EQ(host::GbkToUtf8(c.gbk), c.utf8);
  }
  // Long input with bad bytes scattered through it.
  std::string long_gbk;
  std::string long_utf8;
  for (int i = 0; i < 2000; ++i) {
    long_gbk += std::string(kInstructionGbk) + "\xFF";
    long_utf8 += std::string(kInstructionUtf8) + "\xEF\xBF\xBD";
  }
  EXPECT_EQ(host::GbkToUtf8(long_gbk), long_utf8);
}

TEST(PosixText, InvalidBytesStillRasterise) {
  const LineBitmap b = Rasterise("\xFF\x81", nullptr);
  ExpectMonochrome(b);
  EXPECT_GT(b.width, 0);
}

}  // namespace
namespace {

// Limits this process to `spare` descriptors above the lowest free one.
void LeaveDescriptors(int spare) {
  const int lowest_free = fcntl(0, F_DUPFD, 0);
  close(lowest_free);
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(lowest_free + spare);
  setrlimit(RLIMIT_NOFILE, &limit);
}

// Limits this process's address space to what it has mapped and `spare`
// bytes more.
void LeaveAddressSpace(size_t spare) {
  size_t pages = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%zu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max =
      static_cast<rlim_t>(pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) + spare);
  setrlimit(RLIMIT_AS, &limit);
}

}  // namespace

// With fewer descriptors to spare than fontconfig holds at once, the fonts
// are not read at all: read so, their folders would be recorded as empty in
// the system's font cache. The text services give the system's reason, and
// claim no missing font. In a process of its own, whose fonts are not read
// yet.
TEST(PosixTextDeathTest, TooFewDescriptorsIsTheSystemsRefusalAndLeavesTheFontsUnread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        LeaveDescriptors(3);
        const std::optional<LineBitmap> line = host::RasteriseLine("A", nullptr);
        std::fprintf(stderr, "[%s|%s]\n", line ? "a line" : "no line",
                     host::TextFailureReason().c_str());
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "^\\[no line\\|Too many open files\\]\n$");
}

// The GBK converter is loaded from a file once, where the backend prepares
// it: later conversions need no descriptor, however few are left.
TEST(PosixTextDeathTest, PreparedConversionNeedsNoDescriptorLater) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        host::PrepareText();
        LeaveDescriptors(0);
        std::_Exit(host::GbkToUtf8(kInstructionGbk) == kInstructionUtf8 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// With too little memory to spare (an address-space limit a few megabytes
// above what the process has mapped), the system's reason too. Not under a
// sanitizer, whose shadow memory is mapped already and whose allocator maps
// more.
#if !defined(__SANITIZE_ADDRESS__)
TEST(PosixTextDeathTest, TooLittleMemoryIsTheSystemsRefusal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        LeaveAddressSpace(size_t{4} << 20);
        const std::optional<LineBitmap> line = host::RasteriseLine("A", nullptr);
        std::fprintf(stderr, "[%s|%s]\n", line ? "a line" : "no line",
                     host::TextFailureReason().c_str());
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "^\\[no line\\|Cannot allocate memory\\]\n$");
}
#endif

// The threads of this process.
size_t Threads() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    ++n;
  }
  return n;
}

// With descriptors or address space to spare for the read but not far
// beyond it, the fonts are not read ahead, beside the rest of a start that
// takes its own share at the same time: the read waits for the first text,
// whose checks see what is left by then. No thread is started. (The limits
// leave room enough for a read that went ahead all the same, so that it
// could not be cut short.) In a process of its own, whose fonts are not
// read yet.
TEST(PosixTextDeathTest, FontsAreNotReadAheadWithoutPlentyToSpare) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const int resources[] = {
    RLIMIT_NOFILE,
#if !defined(__SANITIZE_ADDRESS__)  // its shadow memory leaves no address-space limit to set
    RLIMIT_AS,
#endif
  };
  for (const int resource : resources) {
    SCOPED_TRACE(resource == RLIMIT_NOFILE ? "descriptors" : "address space");
    EXPECT_EXIT(
        {
          if (resource == RLIMIT_NOFILE) {
            LeaveDescriptors(8 + 24);
          } else {
            LeaveAddressSpace(size_t{512} << 20);
          }
          const size_t before = Threads();
          host::ReadFontsAhead();
          std::fprintf(stderr, "[%zu more]\n", Threads() - before);
          std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "^\\[0 more\\]\n$");
  }
}

// Read ahead, the fonts draw the same line as read at the first text.
TEST(PosixTextDeathTest, FontsReadAheadDrawTheSameLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto summary = [](const std::optional<LineBitmap>& line) {
    if (!line) return std::string("no line");
    size_t hash = 0;
    for (size_t i = 0; i < line->bits.size(); ++i) {
      if (line->bits[i] != 0) hash = hash * 31 + i;
    }
    return std::to_string(line->width) + "x" + std::to_string(line->height) + " " +
           std::to_string(SetPixels(*line)) + " " + std::to_string(hash);
  };
  const std::string want = summary(host::RasteriseLine(kInstructionGbk, nullptr));
  ASSERT_NE(want, "no line");
  EXPECT_EXIT(
      {
        host::ReadFontsAhead();
        std::fprintf(stderr, "[%s]\n",
                     summary(host::RasteriseLine(kInstructionGbk, nullptr)).c_str());
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "^\\[" + want + "\\]\n$");
}

}  // namespace corvelin::platform

#endif  // !_WIN32
