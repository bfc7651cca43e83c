// A JSON Lines record of what the program does: property reads and writes,
// sprites created, moved and destroyed, events raised, the window shown and
// the exit code. One object per line, keys in a fixed order, `t` in
// milliseconds since the environment started. Costs nothing when off: the
// environment holds a null pointer.
//
// Writing never holds the program up: records collect in memory and go to the
// file when it takes them without waiting. A reader that falls too far
// behind, or a write that fails, ends the trace with one line on stderr; the
// program goes on. The file only ever holds whole lines.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace corvelin {

namespace platform {
class TraceFile;
}

class Trace {
 public:
  // Records are held in memory at most this long (in their own time) or this
  // large before they are handed to the file.
  static constexpr uint32_t kFlushEveryMs = 50;
  static constexpr size_t kFlushAtBytes = 4096;
  // A reader that leaves more than this waiting ends the trace.
  static constexpr size_t kMaxBacklog = size_t{1} << 20;
  // How long the last records may wait for a slow reader at the end.
  static constexpr int kFinalWaitMs = 1000;

  // Writes to `file`; `program` starts the one line on stderr that tells why
  // the trace stopped early ("Corvelin", "corvelin-sim").
  Trace(std::unique_ptr<platform::TraceFile> file, std::string program);
  ~Trace();
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  // Opens `path` ("-" is standard output) without blocking; null with a
  // message on failure.
  static std::unique_ptr<Trace> Open(const std::string& path, const std::string& program,
                                     std::string* error);

  void Write(uint32_t t, uint32_t control, int32_t prop, int32_t value);
  void Read(uint32_t t, uint32_t control, int32_t prop, int32_t value);
  void Create(uint32_t t, int32_t id, std::string_view template_utf8, int32_t x, int32_t y);
  void Advance(uint32_t t, int32_t id, int32_t step, int32_t interval);
  void Move(uint32_t t, int32_t id, int32_t x, int32_t y);
  void Event(uint32_t t, uint32_t source, int32_t event, std::span<const int32_t> args,
             bool handled);
  void Destroy(uint32_t t, int32_t id);
  void Show(uint32_t t);
  // The last record: everything is written out (waiting at most
  // kFinalWaitMs for a slow reader) and the file closed.
  void Exit(uint32_t t, int code);
  // Hands what is held to the file, as far as it takes it without waiting.
  void Flush();

  // False once the trace stopped early (write error, reader gone or too slow).
  bool ok() const { return ok_; }
  // True while records are still taken.
  bool active() const { return file_ != nullptr; }

 private:
  void Property(uint32_t t, const char* op, uint32_t control, int32_t prop, int32_t value);
  void Line(const std::string& line, uint32_t t);
  void Stop(const std::string& why);
  void Finish();
  std::unique_ptr<platform::TraceFile> file_;
  std::string program_;
  std::string pending_;  // whole lines not yet written
  uint32_t last_flush_ = 0;
  bool ok_ = true;
};

// JSON string escaping for UTF-8 text.
std::string JsonEscape(std::string_view utf8);

}  // namespace corvelin
