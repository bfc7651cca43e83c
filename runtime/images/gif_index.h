// The blocks of a GIF file, walked once: its logical screen, its colour
// tables and, for each frame, what its records say and its image data. The
// decoder works from this index alone, so that the file's structure is read
// in one place and each frame's data is decoded once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "runtime/images/picture.h"

namespace corvelin {

// Disposal methods of a graphics control block; 0, 1 and 4 to 7 all leave the
// frame as it is.
constexpr int kDisposeBackground = 2;
constexpr int kDisposePrevious = 3;

struct GifFrameIndex {
  int32_t left = 0, top = 0, width = 0, height = 0;  // on the logical screen
  bool interlaced = false;
  std::span<const uint8_t> local_table;  // 3 bytes a colour; empty when none
  // From the graphics control block before the frame, if any.
  int disposal = 0;
  int delay = 0;                          // hundredths of a second
  int transparent = -1;                   // the transparent colour index, -1 for none
  int min_code_size = 0;                  // of the LZW data
  size_t codes_begin = 0, codes_end = 0;  // the frame's image data in GifIndex::codes
};

struct GifIndex {
  int32_t width = 0, height = 0;          // the logical screen
  std::span<const uint8_t> global_table;  // 3 bytes a colour; empty when none
  std::vector<GifFrameIndex> frames;
  // Every frame's image data, its sub-blocks joined without their lengths.
  std::vector<uint8_t> codes;
  // Why the walk ended: kOk at the trailer (or where the data ends right
  // after a complete frame), else what is wrong where it stopped. The frames
  // before that point are indexed.
  PictureResult stop;
  // The data ends inside the image data of the last indexed frame, whose
  // codes are those of its complete sub-blocks: a decoder tells from them
  // whether the frame is whole all the same, cut off, or already broken
  // before the cut.
  bool last_frame_cut = false;
};

// Walks `bytes`, a file that starts with a GIF signature, up to its trailer
// or the first thing wrong with it, passing over bytes between blocks that
// begin none. Sizes beyond `limits` end the walk before any memory is taken
// for them.
GifIndex IndexGif(std::span<const uint8_t> bytes, const PictureLimits& limits);

}  // namespace corvelin
