// Where the trace goes: a file, a FIFO, a terminal or standard output, opened
// and written without ever holding up the user-interface thread. Each system
// has its own implementation (posix/, win32/); the trace itself only sees this
// interface.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace corvelin::platform {

class TraceFile {
 public:
  enum class Status {
    kDone,    // everything given was written
    kBusy,    // the reader takes no more just now; `*written` bytes went out
    kFailed,  // error() says why; nothing more will be written
  };
  virtual ~TraceFile() = default;
  // Writes whole lines from the front of `lines` (which ends with a line
  // feed) without blocking. What was written always ends at a line end, and
  // after a failure the file holds only whole lines.
  virtual Status Write(std::string_view lines, size_t* written) = 0;
  // Waits at most `timeout_ms` for the reader to take more; false when it
  // did not. Only for the end of the program.
  virtual bool WaitWritable(int timeout_ms) = 0;
  // Closes the file; false with error() set when that failed.
  virtual bool Close() = 0;
  virtual const std::string& error() const = 0;
};

// Opens `path` for the trace ("-" is standard output) without blocking: a FIFO
// nobody reads yet does not hold up the start. Null with `error` set.
std::unique_ptr<TraceFile> OpenTraceFile(const std::string& path, std::string* error);

}  // namespace corvelin::platform
