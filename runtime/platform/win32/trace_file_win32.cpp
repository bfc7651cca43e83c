// The trace's file on Windows: an ordinary file (or standard output) written
// through the C library; opening never waits for anyone there.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/platform/trace_file.h"

namespace corvelin::platform {
namespace {

// Writes the trace through a C stream; `owned_` decides whether closing ends with fclose or only a
// flush, so standard output stays open for the rest of the program.
class StdioTraceFile final : public TraceFile {
 public:
  StdioTraceFile(std::FILE* file, bool owned, std::string name)
      : file_(file), owned_(owned), name_(std::move(name)) {}
  ~StdioTraceFile() override { Close(); }

  Status Write(std::string_view lines, size_t* written) override {
    *written = 0;
    if (file_ == nullptr) return Status::kFailed;
    // Each call writes everything and flushes, so this file never answers kBusy; on failure
    // `*written` stays 0.
    if (std::fwrite(lines.data(), 1, lines.size(), file_) != lines.size() ||
        std::fflush(file_) != 0) {
      return Fail();
    }
    *written = lines.size();
    return Status::kDone;
  }
  // Never waits; true until a close or a failure.
  bool WaitWritable(int) override { return file_ != nullptr; }
  bool Close() override {
    std::FILE* f = file_;
    file_ = nullptr;
    // A second Close, or one after Fail, reports only the error already kept.
    if (f == nullptr) return error_.empty();
    const bool ok = owned_ ? std::fclose(f) == 0 : std::fflush(f) == 0;
    if (!ok && error_.empty()) {
      error_ = "cannot write the trace to " + name_ + ": " + std::strerror(errno);
    }
    return error_.empty();
  }
  const std::string& error() const override { return error_; }

 private:
  Status Fail() {
    // An owned file is closed here, while standard output is left open and only this object stops
    // using it.
    error_ = "cannot write the trace to " + name_ + ": " + std::strerror(errno);
    if (owned_) std::fclose(file_);
    file_ = nullptr;
    return Status::kFailed;
  }
  std::FILE* file_;
  bool owned_;
  std::string name_;
  std::string error_;
};

}  // namespace

std::unique_ptr<TraceFile> OpenTraceFile(const std::string& path, std::string* error) {
  if (path == "-") return std::make_unique<StdioTraceFile>(stdout, false, "standard output");
  // "wb" empties an existing file and keeps line feeds untranslated.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    *error = "cannot write the trace to '" + path + "': " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<StdioTraceFile>(f, true, "'" + path + "'");
}

}  // namespace corvelin::platform
