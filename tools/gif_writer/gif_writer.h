// Writing GIF files as a stream: the header and the screen go out first, then
// each frame as it is given, then the trailer. Nothing but the frame being
// written is held in memory. Every file says "GIF89a". Used by the asset
// generator, the simulator's recorder and the tests' fixtures; the program
// itself only reads pictures.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvelin::gif {

struct Colour {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  friend bool operator==(const Colour&, const Colour&) = default;
};

// Colour tables have 2, 4, 8, ... or 256 entries.
using ColourTable = std::vector<Colour>;

struct Screen {
  int width = 0;
  int height = 0;
  int background = 0;
  ColourTable global;  // empty: no global table
};

// Disposal methods of a graphics control block.
enum Disposal : int { kUnspecified = 0, kKeep = 1, kToBackground = 2, kToPrevious = 3 };

struct Frame {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool control = true;  // write a graphics control block before the frame
  int disposal = kUnspecified;
  int delay = 0;         // hundredths of a second
  int transparent = -1;  // transparent index, or -1 for none
  bool interlaced = false;
  ColourTable local;  // empty: the frame uses the global table
};

// Receives the bytes; false when they could not be written (the sink keeps
// the reason for its own message).
using Sink = std::function<bool(const uint8_t* data, size_t size)>;

class Writer {
 public:
  explicit Writer(Sink sink);
  ~Writer();
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  // Each call returns false once anything failed; error() says what. Begin
  // comes first and once, then any extensions and frames, then Finish.
  bool Begin(const Screen& screen);
  // An application extension: the identifier (usually 11 bytes), then data
  // sub-blocks of at most 255 bytes each.
  bool Application(std::string_view identifier, const std::vector<std::vector<uint8_t>>& blocks);
  // The loop extension; 0 repeats for ever.
  bool Loop(uint16_t repeats = 0);
  // `indices` holds width * height palette indices, top row first; an
  // interlaced frame is stored in the format's pass order.
  bool Put(const Frame& frame, std::span<const uint8_t> indices);
  // A frame whose image data is coded already: `min_code_size` and the LZW
  // code stream (without the sub-block lengths, which are added here). The
  // colour table in use must have 2^min_code_size entries, as giflib would
  // code it.
  bool PutCoded(const Frame& frame, int min_code_size, std::span<const uint8_t> codes);
  // Writes the trailer.
  bool Finish();

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  bool Usable();
  bool Fail(const char* what);
  bool PutHeader(const Frame& frame);
  struct State;
  std::unique_ptr<State> state_;
  Sink sink_;
  std::string error_;
  bool finished_ = false;
};

// A sink that appends to `out`.
Sink ToVector(std::vector<uint8_t>* out);

}  // namespace corvelin::gif
