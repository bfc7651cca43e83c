#include "runtime/trace.h"

#include <cstdio>
#include <string>
#include <utility>

#include "runtime/platform/trace_file.h"

namespace corvelin {

Trace::Trace(std::unique_ptr<platform::TraceFile> file, std::string program)
    : file_(std::move(file)), program_(std::move(program)) {}

Trace::~Trace() {
  Finish();
}

std::unique_ptr<Trace> Trace::Open(const std::string& path, const std::string& program,
                                   std::string* error) {
  std::string why;
  std::unique_ptr<platform::TraceFile> file = platform::OpenTraceFile(path, &why);
  if (!file) {
    if (error) *error = why;
    return nullptr;
  }
  return std::make_unique<Trace>(std::move(file), program);
}

void Trace::Stop(const std::string& reason) {
  if (!file_) return;
  const std::string why = reason;  // may belong to the file
  file_.reset();
  pending_.clear();
  pending_.shrink_to_fit();
  ok_ = false;
  std::fprintf(stderr, "%s: %s; the trace stops here\n", program_.c_str(), why.c_str());
  std::fflush(stderr);
}

void Trace::Flush() {
  if (!file_ || pending_.empty()) return;
  size_t written = 0;
  const platform::TraceFile::Status status = file_->Write(pending_, &written);
  pending_.erase(0, written);
  if (status == platform::TraceFile::Status::kFailed) {
    Stop(file_->error());
  } else if (pending_.size() > kMaxBacklog) {
    Stop("the trace's reader is not keeping up (" + std::to_string(pending_.size() >> 10) +
         " KiB waiting)");
  }
}

void Trace::Line(const std::string& line, uint32_t t) {
  if (!file_) return;
  pending_ += line;
  if (pending_.size() >= kFlushAtBytes || t - last_flush_ >= kFlushEveryMs) {
    last_flush_ = t;
    Flush();
  }
}

void Trace::Finish() {
  if (!file_) return;
  for (int waited = 0; file_ && !pending_.empty();) {
    Flush();
    if (!file_ || pending_.empty()) break;
    constexpr int kStep = 50;
    if (waited >= kFinalWaitMs) {
      Stop("the trace's reader did not take its last " + std::to_string(pending_.size()) +
           " bytes");
      return;
    }
    file_->WaitWritable(kStep);
    waited += kStep;
  }
  if (file_ && !file_->Close()) Stop(file_->error());
  file_.reset();
}

namespace {

template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buf[256];
  const int n = std::snprintf(buf, sizeof buf, format, args...);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, args...);
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace

std::string JsonEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

void Trace::Property(uint32_t t, const char* op, uint32_t control, int32_t prop, int32_t value) {
  if (!file_) return;
  Line(Format("{\"t\":%u,\"op\":\"%s\",\"control\":\"0x%08X\",\"prop\":%d,\"value\":%d}\n", t, op,
              control, prop, value),
       t);
}

void Trace::Write(uint32_t t, uint32_t control, int32_t prop, int32_t value) {
  Property(t, "write", control, prop, value);
}

void Trace::Read(uint32_t t, uint32_t control, int32_t prop, int32_t value) {
  Property(t, "read", control, prop, value);
}

void Trace::Create(uint32_t t, int32_t id, std::string_view name, int32_t x, int32_t y) {
  if (!file_) return;
  Line("{\"t\":" + std::to_string(t) + ",\"op\":\"create\",\"id\":" + std::to_string(id) +
           ",\"template\":\"" + JsonEscape(name) + "\",\"x\":" + std::to_string(x) +
           ",\"y\":" + std::to_string(y) + "}\n",
       t);
}

void Trace::Advance(uint32_t t, int32_t id, int32_t step, int32_t interval) {
  if (!file_) return;
  Line(Format("{\"t\":%u,\"op\":\"advance\",\"id\":%d,\"step\":%d,\"interval\":%d}\n", t, id, step,
              interval),
       t);
}

void Trace::Move(uint32_t t, int32_t id, int32_t x, int32_t y) {
  if (!file_) return;
  Line(Format("{\"t\":%u,\"op\":\"move\",\"id\":%d,\"x\":%d,\"y\":%d}\n", t, id, x, y), t);
}

void Trace::Event(uint32_t t, uint32_t source, int32_t event, std::span<const int32_t> args,
                  bool handled) {
  if (!file_) return;
  std::string line = Format(
      "{\"t\":%u,\"op\":\"event\",\"source\":\"0x%08X\",\"event\":%d,\"args\":[", t, source, event);
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) line += ',';
    line += std::to_string(args[i]);
  }
  line += handled ? "],\"handled\":true}\n" : "],\"handled\":false}\n";
  Line(line, t);
}

void Trace::Destroy(uint32_t t, int32_t id) {
  if (!file_) return;
  Line(Format("{\"t\":%u,\"op\":\"destroy\",\"id\":%d}\n", t, id), t);
}

void Trace::Show(uint32_t t) {
  if (!file_) return;
  Line(Format("{\"t\":%u,\"op\":\"show\"}\n", t), t);
}

void Trace::Exit(uint32_t t, int code) {
  if (!file_) return;
  pending_ += Format("{\"t\":%u,\"op\":\"exit\",\"code\":%d}\n", t, code);
  Finish();
}

}  // namespace corvelin
