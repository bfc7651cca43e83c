// Writing the simulator's pictures: a PNG of one frame and an animated GIF
// recording, each to a file opened before the run. Pixels are 0xAARRGGBB;
// alpha is ignored.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/gif_writer/gif_writer.h"

namespace corvelin::sim {

// A file written from start to end ('-' is standard output). Every failure,
// including the final flush and close, is kept: ok() turns false and error()
// says what happened, naming the file.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // False with error() set when the file cannot be created.
  bool Open(const std::string& path);
  bool Write(const void* data, size_t size);
  // Flushes and closes; false when anything written was lost.
  bool Close();
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }
  // Set the error (the first one stays) and return false: "cannot write
  // '<path>': <why>", or "'<path>': <what>" for a picture that cannot be made.
  bool Fail(const std::string& why);
  bool Refuse(const std::string& what);

 private:
  std::FILE* file_ = nullptr;
  bool is_stdout_ = false;
  std::string path_;
  std::string error_;
};

// The RGB PNG (uncompressed deflate blocks) of a frame that is not empty.
std::vector<uint8_t> EncodePng(const std::vector<uint32_t>& pixels, int32_t width, int32_t height);

// Writes the PNG to `out` and closes it; a 0-pixel-wide or -high frame is an
// error rather than a file no viewer can open.
bool WritePng(OutputFile& out, const std::vector<uint32_t>& pixels, int32_t width, int32_t height);

// Records frames into an animated GIF at half size on a fixed palette, as they
// come: each frame stores only the rectangle that changed since the previous
// one, and is written once the next one shows how long it stays. Memory does
// not grow with the length of the recording.
class GifRecorder {
 public:
  explicit GifRecorder(OutputFile& out);
  ~GifRecorder();
  // Adds a frame shown for `delay_ms` (rounded to hundredths). The recording
  // keeps the size of its first frame; frames of another size are left out.
  // False once the recording failed (see the file's error()).
  bool Add(const std::vector<uint32_t>& pixels, int32_t width, int32_t height, uint32_t delay_ms);
  // Writes the last frame and the trailer and closes the file.
  bool Finish();
  size_t frames() const { return frames_; }

 private:
  struct Pending {
    int32_t x = 0, y = 0, w = 0, h = 0;
    uint32_t delay = 0;  // hundredths
    std::vector<uint8_t> indices;
  };
  bool Flush();  // writes `pending_`
  OutputFile& out_;
  gif::Writer writer_;
  int32_t width_ = 0, height_ = 0;
  std::vector<uint8_t> last_;  // the whole previous frame, as palette indices
  std::unique_ptr<Pending> pending_;
  size_t frames_ = 0;
};

}  // namespace corvelin::sim
