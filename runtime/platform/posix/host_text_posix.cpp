// Text services on Linux: GBK conversion with iconv, fonts found with
// fontconfig and rasterised by FreeType in monochrome, the way a GDI TextOut
// without font smoothing draws them.
#include <errno.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <iconv.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "runtime/platform/host_text.h"

namespace corvelin::platform::host {
namespace {

// The system's default UI font: 9 points at 96 dpi, in the system's sans-serif
// face for Chinese (WenQuanYi Micro Hei on the machines we test), drawn
// monochrome with hinting. Mono hinted glyphs stay legible at 12 px and look
// like the bitmap glyphs of the Windows default GUI font; drawing them
// anti-aliased and making every touched pixel solid turns dense characters
// (幕, 脑, 集) into blobs. Where a face has a bitmap strike at the size asked
// for, the strike is drawn instead (see SelectStrike); a grey glyph image
// counts half coverage or more as solid, which keeps the same crisp look.
constexpr int32_t kDefaultPixelSize = 12;
constexpr const char* kDefaultFamily = "sans-serif";
constexpr const char* kDefaultLang = "zh-cn";
// A line wider than this many pixels is refused rather than allocated.
constexpr int64_t kMaxLineWidth = 1 << 20;
// Nor may its glyphs, kept until they are placed, take more than this (a
// few glyphs of the largest size; thousands of ordinary ones).
constexpr size_t kMaxGlyphBytes = size_t{16} << 20;

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Code points of a UTF-8 string that iconv produced (hence well formed; a
// stray byte still decodes to U+FFFD rather than running past the end).
std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t c = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F;
      extra = 1;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F;
      extra = 2;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07;
      extra = 3;
    } else {
      out += U'\uFFFD';
      ++i;
      continue;
    }
    if (i + static_cast<size_t>(extra) >= s.size() && extra > 0) {
      out += U'\uFFFD';
      break;
    }
    for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += c;
    i += 1 + static_cast<size_t>(extra);
  }
  return out;
}

// fontconfig and FreeType report a failure without its cause. Where the
// system refused memory or a descriptor, errno still says so just after (it
// is cleared before each attempt), and only then is the failure the
// system's rather than a font that is not installed.
std::string SystemRefusal() {
  const int e = errno;
  return e == ENOMEM || e == EMFILE || e == ENFILE ? std::string(std::strerror(e)) : std::string();
}

// FreeType says that a face would not open, not why; and after the first
// failure it looks for the font under other file layouts, which leaves errno
// to the last of those. Whether the system refused the file's bytes (no
// descriptor, no memory to map them) is asked again, directly.
std::string FileRefusal(const std::string& path) {
  errno = 0;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SystemRefusal();
  std::string why;
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_size > 0) {
    const auto size = static_cast<size_t>(st.st_size);
    void* bytes = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (bytes == MAP_FAILED) {
      why = SystemRefusal();
    } else {
      munmap(bytes, size);
    }
  }
  close(fd);
  return why;
}

// Memory that a library could not get ran out as surely as our own: the
// program's handler of failed allocations, where it has one, deals with it
// as with any other (and does not return).
void RanOutIfMemory(const std::string& refusal) {
  if (refusal != std::strerror(ENOMEM)) return;
  if (const std::new_handler handler = std::get_new_handler()) handler();
}

int32_t RoundPixels(FT_Pos v) {
  return static_cast<int32_t>((v + 32) >> 6);
}

// What fontconfig found for a requested family and style.
struct FontFile {
  std::string path;
  int index = 0;
  friend auto operator<=>(const FontFile&, const FontFile&) = default;
};

// How a face is sized: a nominal pixel size (character height) or the height
// that ascender minus descender should take (cell height).
struct SizeRequest {
  bool cell = false;
  int32_t pixels = kDefaultPixelSize;
  friend auto operator<=>(const SizeRequest&, const SizeRequest&) = default;
};

// Owns the FreeType library, the fontconfig configuration and every face
// opened, and frees them all at exit.
class FontCache {
 public:
  ~FontCache() {
    // A read ahead that no text took is given back like the rest.
    if (reader_.joinable()) reader_.join();
    if (ahead_.config != nullptr) FcConfigDestroy(ahead_.config);
    for (auto& [key, face] : faces_) FT_Done_Face(face);
    for (auto& [key, set] : candidates_) {
      if (set != nullptr) FcFontSetDestroy(set);
    }
    if (library_ != nullptr) FT_Done_FreeType(library_);
    if (config_ != nullptr) FcConfigDestroy(config_);
  }

  std::mutex& Mutex() { return mutex_; }

  // Begins reading fontconfig's configuration on a thread of its own, to be
  // taken when text is first needed, where the process has descriptors and
  // memory to spare far beyond what the read takes: it then overlaps the
  // display's opening. Where it has not, the read waits for its first use,
  // when nothing else takes descriptors or memory while it goes on (see
  // Read).
  void ReadAhead() {
    if (config_read_ || reader_.joinable() || !PlentyToSpare()) return;
    reader_ = std::thread([this] { ahead_ = Read(); });
  }

  // Why the last lookup failed when the system refused it something; empty
  // when the fonts were read and simply lack what was asked for.
  const std::string& refusal() const { return refusal_; }
  void ClearRefusal() {
    refusal_ = config_refusal_;
    errno = 0;
  }
  // A failure's cause, when it was the system's (see SystemRefusal).
  void Failed() {
    if (refusal_.empty()) refusal_ = SystemRefusal();
  }

  // The font file for a family (UTF-8; empty for the default) and style,
  // falling back to the default family when the requested one is not
  // installed.
  std::optional<FontFile> Match(const std::string& family, bool bold, bool italic) {
    const auto key = std::make_tuple(family, bold, italic);
    if (auto it = matches_.find(key); it != matches_.end()) return it->second;
    std::optional<FontFile> found;
    if (!family.empty()) found = Query(family, bold, italic, true);
    if (!found) found = Query(kDefaultFamily, bold, italic, false);
    if (found || refusal_.empty()) matches_.emplace(key, found);
    return found;
  }

  // A font whose own character map has `c`, for characters the chosen face
  // lacks: fontconfig proposes candidates by their coverage, FreeType's
  // character map of each decides. Null when no installed font has it.
  FT_Face Fallback(char32_t c, bool bold, bool italic, const SizeRequest& size) {
    const auto key = std::make_tuple(c, bold, italic);
    auto it = fallbacks_.find(key);
    if (it == fallbacks_.end()) {
      std::optional<FontFile> found = FindCovering(c, bold, italic, size);
      // A search the system cut short is tried again next time.
      if (!found && !refusal_.empty()) return nullptr;
      it = fallbacks_.emplace(key, std::move(found)).first;
    }
    return it->second ? Face(*it->second, size) : nullptr;
  }

  // An open face for a file at a size, or null.
  FT_Face Face(const FontFile& file, const SizeRequest& size) {
    const auto key = std::make_pair(file, size);
    if (auto it = faces_.find(key); it != faces_.end()) return it->second;
    if (library_ == nullptr && FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      return nullptr;
    }
    FT_Face face = nullptr;
    errno = 0;
    if (const FT_Error error = FT_New_Face(library_, file.path.c_str(), file.index, &face)) {
      if (refusal_.empty()) {
        refusal_ = error == FT_Err_Out_Of_Memory ? std::strerror(ENOMEM) : FileRefusal(file.path);
      }
      return nullptr;
    }
    if (!SetSize(face, size)) {
      FT_Done_Face(face);
      return nullptr;
    }
    faces_.emplace(key, face);
    return face;
  }

 private:
  static bool SetSize(FT_Face face, const SizeRequest& size) {
    const int32_t pixels = std::clamp(size.pixels, 1, 4096);
    if (!FT_IS_SCALABLE(face)) {
      // A bitmap-only face: take the strike closest to the request.
      if (face->num_fixed_sizes <= 0) return false;
      int best = 0;
      for (int i = 1; i < face->num_fixed_sizes; ++i) {
        if (std::abs(face->available_sizes[i].height - pixels) <
            std::abs(face->available_sizes[best].height - pixels)) {
          best = i;
        }
      }
      return FT_Select_Size(face, best) == 0;
    }
    if (!size.cell) {
      if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels)) != 0) return false;
    } else {
      // Ascender minus descender should come to `pixels`.
      FT_Size_RequestRec request{};
      request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
      request.height = static_cast<FT_Long>(pixels) * 64;
      if (FT_Request_Size(face, &request) != 0) return false;
    }
    SelectStrike(face);
    return true;
  }

  // A scalable face that also carries a bitmap strike drawn for the size just
  // set (its pixels per em) is drawn from that strike: those glyphs are what
  // the font's makers drew for the size. Glyphs the strike lacks still come
  // from the outlines, at the same size.
  static void SelectStrike(FT_Face face) {
    if (!FT_HAS_FIXED_SIZES(face) || face->size == nullptr) return;
    const FT_Pos ppem = face->size->metrics.y_ppem;
    for (int i = 0; i < face->num_fixed_sizes; ++i) {
      if (RoundPixels(face->available_sizes[i].y_ppem) == ppem) {
        FT_Select_Size(face, i);
        return;
      }
    }
  }

  // Every installed font in fontconfig's order of preference for Chinese
  // text of this style, sorted once.
  FcFontSet* Candidates(bool bold, bool italic) {
    const auto key = std::make_pair(bold, italic);
    if (auto it = candidates_.find(key); it != candidates_.end()) return it->second;
    FcFontSet* sorted = nullptr;
    if (FcPattern* pattern = Config() != nullptr ? FcPatternCreate() : nullptr) {
      FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(kDefaultLang));
      FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
      FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
      FcConfigSubstitute(config_, pattern, FcMatchPattern);
      FcDefaultSubstitute(pattern);
      FcResult result = FcResultNoMatch;
      sorted = FcFontSort(config_, pattern, FcFalse, nullptr, &result);
      FcPatternDestroy(pattern);
    }
    if (sorted == nullptr) {
      Failed();
      // A sort the system cut short is tried again next time.
      if (!refusal_.empty()) return nullptr;
    }
    candidates_.emplace(key, sorted);
    return sorted;
  }

  std::optional<FontFile> FindCovering(char32_t c, bool bold, bool italic,
                                       const SizeRequest& size) {
    FcFontSet* sorted = Candidates(bold, italic);
    if (sorted == nullptr) return std::nullopt;
    for (int i = 0; i < sorted->nfont; ++i) {
      FcCharSet* has = nullptr;
      FcChar8* path = nullptr;
      int index = 0;
      if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch ||
          !FcCharSetHasChar(has, static_cast<FcChar32>(c)) ||
          FcPatternGetString(sorted->fonts[i], FC_FILE, 0, &path) != FcResultMatch) {
        continue;
      }
      if (FcPatternGetInteger(sorted->fonts[i], FC_INDEX, 0, &index) != FcResultMatch) index = 0;
      const FontFile file{reinterpret_cast<const char*>(path), index};
      // fontconfig's coverage is a hint; the face's own character map decides.
      FT_Face face = Face(file, size);
      if (face != nullptr && FT_Get_Char_Index(face, c) != 0) return file;
    }
    return std::nullopt;
  }

  // fontconfig's configuration with the installed fonts, read once. A read
  // that the system cut short (no memory, no descriptors left) finds no
  // fonts, and every later lookup fails for the same reason.
  FcConfig* Config() {
    if (config_read_) return config_;
    config_read_ = true;
    Reading reading;
    if (reader_.joinable()) {
      reader_.join();
      reading = std::exchange(ahead_, Reading{});
    } else {
      reading = Read();
    }
    config_ = reading.config;
    if (reading.failed) config_refusal_ = refusal_ = reading.refusal;
    return config_;
  }

  struct Reading {
    FcConfig* config = nullptr;
    bool failed = false;  // no fonts: `refusal` says whether the system's doing
    std::string refusal;
  };

  // Reads the configuration, if the process can spare what the read takes;
  // the reasons come from errno on the thread that reads.
  static Reading Read() {
    Reading reading;
    // fontconfig holds several files open at once as it reads (a
    // configuration file, the folder it includes, the file included; a font
    // folder and its cache). Refused a descriptor on the way, it takes a
    // font folder for empty and records it so in the system's font cache,
    // and every program then misses those fonts. So it is not asked at all
    // without that many to spare.
    int spare[kDescriptorsNeeded];
    int opened = 0;
    errno = 0;
    while (opened < kDescriptorsNeeded) {
      spare[opened] = open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (spare[opened] < 0) break;
      ++opened;
    }
    for (int i = 0; i < opened; ++i) close(spare[i]);
    if (opened < kDescriptorsNeeded) {
      reading.failed = true;
      reading.refusal = SystemRefusal();
      if (reading.refusal.empty()) reading.refusal = std::strerror(EMFILE);
      return reading;
    }
    // Likewise memory: refused the room to map a folder's cache, it scans
    // the folder instead, cannot load its fonts either, and records the
    // folder as empty. So it is not asked without that room to spare (an
    // address-space limit is what refuses it: the room is only reserved).
    void* room =
        mmap(nullptr, kRoomNeeded, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED) {
      reading.failed = true;
      reading.refusal = std::strerror(ENOMEM);
      return reading;
    }
    munmap(room, kRoomNeeded);
    errno = 0;
    reading.config = FcInitLoadConfigAndFonts();
    const FcFontSet* fonts =
        reading.config != nullptr ? FcConfigGetFonts(reading.config, FcSetSystem) : nullptr;
    if (fonts == nullptr || fonts->nfont == 0) {
      reading.failed = true;
      reading.refusal = SystemRefusal();
    }
    return reading;
  }

  // Whether a read may go on beside the rest of the start (the display's
  // connection, its shared memory, the libraries it loads), which takes
  // descriptors and address space of its own at the same time: only with no
  // address-space limit and descriptors to spare many times over what the
  // read and the start take together. Anything tighter is left to the read
  // at first use, whose checks then see what is really left.
  static bool PlentyToSpare() {
    rlimit space{};
    if (getrlimit(RLIMIT_AS, &space) != 0 || space.rlim_cur != RLIM_INFINITY) return false;
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0) return false;
    const int lowest_free = fcntl(0, F_DUPFD_CLOEXEC, 0);
    if (lowest_free < 0) return false;
    close(lowest_free);
    constexpr rlim_t kDescriptorsBeside = 64;
    return files.rlim_cur == RLIM_INFINITY || files.rlim_cur >= static_cast<rlim_t>(lowest_free) +
                                                                    kDescriptorsNeeded +
                                                                    kDescriptorsBeside;
  }

  static constexpr int kDescriptorsNeeded = 8;
  static constexpr size_t kRoomNeeded = size_t{16} << 20;

  std::optional<FontFile> Query(const std::string& family, bool bold, bool italic,
                                bool must_match_family) {
    if (Config() == nullptr) return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) {
      Failed();
      return std::nullopt;
    }
    const auto* fc_family = reinterpret_cast<const FcChar8*>(family.c_str());
    FcPatternAddString(pattern, FC_FAMILY, fc_family);
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(kDefaultLang));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(config_, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config_, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) {
      Failed();
      return std::nullopt;
    }

    std::optional<FontFile> found;
    bool family_ok = !must_match_family;
    FcChar8* name = nullptr;
    for (int i = 0; !family_ok && FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch;
         ++i) {
      family_ok = FcStrCmpIgnoreCase(name, fc_family) == 0;
    }
    FcChar8* path = nullptr;
    int index = 0;
    if (family_ok && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
      if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
      found = FontFile{reinterpret_cast<const char*>(path), index};
    }
    FcPatternDestroy(match);
    return found;
  }

  std::mutex mutex_;
  std::thread reader_;  // reading ahead, until the configuration is first needed
  Reading ahead_;       // what it read
  FcConfig* config_ = nullptr;
  bool config_read_ = false;
  std::string config_refusal_;  // why reading the configuration found no fonts
  std::string refusal_;
  FT_Library library_ = nullptr;
  std::map<std::tuple<std::string, bool, bool>, std::optional<FontFile>> matches_;
  std::map<std::pair<FontFile, SizeRequest>, FT_Face> faces_;
  std::map<std::tuple<char32_t, bool, bool>, std::optional<FontFile>> fallbacks_;
  std::map<std::pair<bool, bool>, FcFontSet*> candidates_;
};

// Said once per process: the instruction text is Chinese, and a system
// without a font for it draws gaps (or nothing at all). Only when the fonts
// were read: a font that could not be opened for want of memory or
// descriptors is the system's refusal, which the caller hears of instead.
void ReportMissingFont() {
  static bool reported = false;
  if (std::exchange(reported, true)) return;
  std::fprintf(stderr,
               "Corvelin: no font with Chinese characters was found; install fonts-wqy-microhei "
               "or another CJK font\n");
}

FontCache& Cache() {
  static FontCache cache;
  return cache;
}

// One rendered glyph, copied out of the glyph slot.
struct Glyph {
  int32_t left = 0;  // from the pen position
  int32_t top = 0;   // from the baseline, upwards
  int32_t width = 0;
  int32_t rows = 0;
  std::vector<uint8_t> bits;  // width * rows, 0 or 1
};

std::optional<Glyph> RenderGlyph(FT_Face face, char32_t c, bool embolden, bool oblique) {
  const FT_UInt index = FT_Get_Char_Index(face, c);
  // A slanted glyph comes from the outline: a strike's bitmap cannot slant.
  const FT_Int32 flags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO | (oblique ? FT_LOAD_NO_BITMAP : 0);
  if (FT_Load_Glyph(face, index, flags) != 0) return std::nullopt;
  FT_GlyphSlot slot = face->glyph;
  if (oblique && slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_GlyphSlot_Oblique(slot);
  if (embolden) FT_GlyphSlot_Embolden(slot);
  if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0) {
    return std::nullopt;
  }
  const FT_Bitmap& bm = slot->bitmap;
  if (size_t{bm.width} * size_t{bm.rows} > kMaxGlyphBytes) return std::nullopt;
  Glyph g;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = static_cast<int32_t>(bm.width);
  g.rows = static_cast<int32_t>(bm.rows);
  g.bits.assign(static_cast<size_t>(g.width) * static_cast<size_t>(g.rows), 0);
  for (int32_t y = 0; y < g.rows; ++y) {
    const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
    for (int32_t x = 0; x < g.width; ++x) {
      bool on = false;
      switch (bm.pixel_mode) {
        case FT_PIXEL_MODE_MONO:
          on = (row[x >> 3] >> (7 - (x & 7))) & 1;
          break;
        case FT_PIXEL_MODE_GRAY:
          on = row[x] >= 128;
          break;
        case FT_PIXEL_MODE_BGRA:
          on = row[4 * x + 3] >= 128;
          break;
        default:
          break;
      }
      g.bits[static_cast<size_t>(y) * g.width + x] = on ? 1 : 0;
    }
  }
  return g;
}

}  // namespace

namespace {

// One converter for the process: iconv loads the conversion from a file,
// which later, with every descriptor taken, it might not be able to.
std::mutex g_converter_mutex;
iconv_t g_converter = reinterpret_cast<iconv_t>(-1);

iconv_t Converter() {
  if (g_converter == reinterpret_cast<iconv_t>(-1)) g_converter = iconv_open("UTF-8", "CP936");
  if (g_converter == reinterpret_cast<iconv_t>(-1)) g_converter = iconv_open("UTF-8", "GBK");
  return g_converter;
}

}  // namespace

void PrepareText() {
  std::lock_guard lock(g_converter_mutex);
  Converter();
}

void ReadFontsAhead() {
  FontCache& cache = Cache();
  std::lock_guard lock(cache.Mutex());
  cache.ReadAhead();
}

std::string GbkToUtf8(std::string_view gbk) {
  std::string out;
  if (gbk.empty()) return out;
  std::lock_guard lock(g_converter_mutex);
  iconv_t cd = Converter();
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    // No converter at all: keep ASCII, mark everything else.
    for (char ch : gbk) {
      const auto b = static_cast<unsigned char>(ch);
      AppendUtf8(out, b < 0x80 ? char32_t{b} : U'\uFFFD');
    }
    return out;
  }
  char* in = const_cast<char*>(gbk.data());
  size_t in_left = gbk.size();
  std::vector<char> buf(gbk.size() * 2 + 16);
  while (in_left > 0) {
    char* dst = buf.data();
    size_t dst_left = buf.size();
    const size_t r = iconv(cd, &in, &in_left, &dst, &dst_left);
    out.append(buf.data(), static_cast<size_t>(dst - buf.data()));
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // An invalid sequence (EILSEQ) or one cut off at the end (EINVAL): one
    // replacement character per bad byte, then carry on after it.
    AppendUtf8(out, U'\uFFFD');
    ++in;
    --in_left;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // the initial state for the next text
  return out;
}

std::string TextFailureReason() {
  FontCache& cache = Cache();
  std::lock_guard lock(cache.Mutex());
  return cache.refusal();
}

std::optional<LineBitmap> RasteriseLine(std::string_view gbk, const FontSpec* font) {
  SizeRequest size;
  bool bold = false;
  bool italic = false;
  std::string family;
  if (font != nullptr) {
    if (font->height < 0) {
      size.pixels = font->height == INT32_MIN ? INT32_MAX : -font->height;
    } else if (font->height > 0) {
      size.cell = true;
      size.pixels = font->height;
    }
    size.pixels = std::min(size.pixels, 4096);
    bold = font->weight >= 600;
    italic = font->italic;
    family = GbkToUtf8(font->face);
  }
  const std::u32string text = DecodeUtf8(GbkToUtf8(gbk));

  FontCache& cache = Cache();
  std::lock_guard lock(cache.Mutex());
  cache.ClearRefusal();
  // A line with a character left out for the system's refusal is no line.
  const auto missing = [&cache] {
    if (cache.refusal().empty()) ReportMissingFont();
    RanOutIfMemory(cache.refusal());
    return cache.refusal().empty();
  };
  std::optional<FontFile> file = cache.Match(family, bold, italic);
  if (!file) {
    missing();
    return std::nullopt;
  }
  FT_Face face = cache.Face(*file, size);
  if (face == nullptr && !family.empty()) {
    // The requested face would not open: the default one still might.
    file = cache.Match({}, bold, italic);
    if (file) face = cache.Face(*file, size);
  }
  if (face == nullptr) {
    missing();
    return std::nullopt;
  }

  const FT_Size_Metrics& metrics = face->size->metrics;
  const int32_t ascender = RoundPixels(metrics.ascender);
  LineBitmap line;
  line.height = std::max(1, RoundPixels(metrics.ascender - metrics.descender));

  struct Placed {
    int32_t x;
    Glyph glyph;
  };
  std::vector<Placed> placed;
  FT_Pos pen = 0;  // 26.6
  int64_t right = 0;
  size_t glyph_bytes = 0;
  for (char32_t c : text) {
    // The face's own character map says whether it can draw the character;
    // another font's glyph stands in where it cannot, and a character no
    // font has is left out rather than drawn as a box.
    FT_Face with = face;
    if (c >= 0x20 && FT_Get_Char_Index(face, c) == 0) {
      with = cache.Fallback(c, bold, italic, size);
      if (with == nullptr) {
        if (!missing()) return std::nullopt;
        continue;
      }
    }
    const bool embolden = bold && (with->style_flags & FT_STYLE_FLAG_BOLD) == 0;
    const bool oblique = italic && (with->style_flags & FT_STYLE_FLAG_ITALIC) == 0;
    std::optional<Glyph> g = RenderGlyph(with, c, embolden, oblique);
    if (!g) {
      cache.Failed();
      if (!cache.refusal().empty()) {
        RanOutIfMemory(cache.refusal());
        return std::nullopt;
      }
      continue;
    }
    const int32_t x = RoundPixels(pen) + g->left;
    pen += with->glyph->advance.x;
    right = std::max<int64_t>({right, RoundPixels(pen), int64_t{x} + g->width});
    glyph_bytes += g->bits.size();
    if (right > kMaxLineWidth || glyph_bytes > kMaxGlyphBytes) return std::nullopt;
    placed.push_back({x, std::move(*g)});
  }
  line.width = static_cast<int32_t>(right);
  line.bits.assign(static_cast<size_t>(line.width) * static_cast<size_t>(line.height), 0);
  for (const Placed& p : placed) {
    const Glyph& g = p.glyph;
    const int32_t top = ascender - g.top;
    for (int32_t y = 0; y < g.rows; ++y) {
      const int32_t ly = top + y;
      if (ly < 0 || ly >= line.height) continue;
      for (int32_t x = 0; x < g.width; ++x) {
        const int32_t lx = p.x + x;
        if (lx < 0 || lx >= line.width || !g.bits[static_cast<size_t>(y) * g.width + x]) continue;
        line.bits[static_cast<size_t>(ly) * line.width + lx] = 1;
      }
    }
  }
  return line;
}

}  // namespace corvelin::platform::host
