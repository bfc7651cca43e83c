// The trace's file in a web page: the page itself (a <pre> and the console),
// which takes every line at once. A page has no files, so "-" is the only
// place a trace can go.
#include <climits>
#include <string>

#include "runtime/platform/trace_file.h"

// Implemented in web_library.js: shows `size` bytes of whole UTF-8 lines.
extern "C" void corvelin_web_trace_lines(const char* utf8, int size);

namespace corvelin::platform {
namespace {

class PageTraceFile final : public TraceFile {
 public:
  Status Write(std::string_view lines, size_t* written) override {
    *written = 0;
    if (closed_) return Status::kFailed;
    while (*written < lines.size()) {
      // Whole lines, in pieces the page's call takes.
      std::string_view rest = lines.substr(*written);
      if (rest.size() > INT_MAX) {
        const size_t end = rest.substr(0, INT_MAX).rfind('\n');
        rest = rest.substr(0, end != std::string_view::npos ? end + 1 : INT_MAX);
      }
      corvelin_web_trace_lines(rest.data(), static_cast<int>(rest.size()));
      *written += rest.size();
    }
    return Status::kDone;
  }
  bool WaitWritable(int) override { return !closed_; }
  bool Close() override {
    closed_ = true;
    return true;
  }
  const std::string& error() const override { return error_; }

 private:
  bool closed_ = false;
  std::string error_;
};

}  // namespace

std::unique_ptr<TraceFile> OpenTraceFile(const std::string& path, std::string* error) {
  if (path != "-") {
    *error = "a web page writes its trace only to the page (\"-\"), not to " + path;
    return nullptr;
  }
  return std::make_unique<PageTraceFile>();
}

}  // namespace corvelin::platform
