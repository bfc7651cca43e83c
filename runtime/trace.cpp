/*
 * Writes runtime activity as one JSON object per line to a platform trace file. Each record method
 * formats its line and hands it to Line, which appends it to the pending buffer and flushes once
 * the buffer reaches kFlushAtBytes or kFlushEveryMs has passed. Flush keeps whatever the file did
 * not take. A failed write, or a backlog beyond kMaxBacklog, stops the trace by nulling file_,
 * after which every method returns at once. Finish, reached from Exit or the destructor, drains
 * the backlog for a bounded wait and then closes the file.
 */
#include "runtime/trace.h"

#include <cstdio>
#include <initializer_list>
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
  // Releases the backlog's memory as well as its contents, since nothing more will be written.
  pending_.shrink_to_fit();
  ok_ = false;
  std::fprintf(stderr, "%s: %s; the trace stops here\n", program_.c_str(), why.c_str());
  std::fflush(stderr);
}

void Trace::Flush() {
  if (!file_ || pending_.empty()) return;
  size_t written = 0;
  const platform::TraceFile::Status status = file_->Write(pending_, &written);
  // Only the accepted bytes are removed, so after a partial write the rest stays at the front and
  // goes out first next time, keeping lines in order.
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
  // last_flush_ moves on whichever condition triggered, so a flush forced by size also restarts
  // the time window.
  if (pending_.size() >= kFlushAtBytes || t - last_flush_ >= kFlushEveryMs) {
    last_flush_ = t;
    Flush();
  }
}

void Trace::Finish() {
  if (!file_) return;
  // Ends when the buffer is empty or a Stop has cleared file_; waited counts the 50 ms waits asked
  // for, not the time that actually passed.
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
  // A failed close is reported through Stop, which already resets file_, so the reset that follows
  // is harmless.
  if (file_ && !file_->Close()) Stop(file_->error());
  file_.reset();
}

namespace {

// Appends `pattern` to `out` with each '%' replaced by the next of `values`
// in decimal and each '^' by the next as "0x" and eight upper-case hexadecimal
// digits: what printf's %d (or %u) and 0x%08X give. printf itself, with a
// format that is not a literal, would link its floating-point formatting into
// the web build.
void Append(std::string& out, std::string_view pattern, std::initializer_list<int64_t> values) {
  // Each '%' or '^' consumes one value, so values must hold exactly as many entries as the pattern
  // has markers.
  const int64_t* value = values.begin();
  for (const char c : pattern) {
    if (c == '^') {
      const auto v = static_cast<uint32_t>(*value++);
      out += "0x";
      // Emits eight nibbles from the top, so 0x1F gives 0x0000001F, and -1, cast to 32 bits, gives
      // 0xFFFFFFFF.
      for (int shift = 28; shift >= 0; shift -= 4) out += "0123456789ABCDEF"[(v >> shift) & 0xF];
    } else if (c == '%') {
      const int64_t v = *value++;
      // The negation is done unsigned, so the most negative int64 still gets its correct
      // magnitude.
      uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
      char digits[20];
      int n = 0;
      // The do-while writes "0" for zero; digits are stored lowest first and emitted in reverse,
      // so 305 is stored as 5, 0, 3 and printed as "305".
      do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
      } while (magnitude != 0);
      if (v < 0) out += '-';
      while (n > 0) out += digits[--n];
    } else {
      out += c;
    }
  }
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
          out += "\\u00";
          out += "0123456789ABCDEF"[c >> 4];
          out += "0123456789ABCDEF"[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

void Trace::Property(uint32_t t, const char* op, uint32_t control, int32_t prop, int32_t value) {
  if (!file_) return;
  std::string line;
  // op is inserted without escaping; its only callers pass the literals "write" and "read".
  Append(line, "{\"t\":%,\"op\":\"", {t});
  line += op;
  Append(line, "\",\"control\":\"^\",\"prop\":%,\"value\":%}\n", {control, prop, value});
  Line(line, t);
}

void Trace::Write(uint32_t t, uint32_t control, int32_t prop, int32_t value) {
  Property(t, "write", control, prop, value);
}

void Trace::Read(uint32_t t, uint32_t control, int32_t prop, int32_t value) {
  Property(t, "read", control, prop, value);
}

void Trace::Create(uint32_t t, int32_t id, std::string_view name, int32_t x, int32_t y) {
  if (!file_) return;
  // The template name is arbitrary text, so it is escaped; the numbers need no escaping.
  Line("{\"t\":" + std::to_string(t) + ",\"op\":\"create\",\"id\":" + std::to_string(id) +
           ",\"template\":\"" + JsonEscape(name) + "\",\"x\":" + std::to_string(x) +
           ",\"y\":" + std::to_string(y) + "}\n",
       t);
}

void Trace::Advance(uint32_t t, int32_t id, int32_t step, int32_t interval) {
  if (!file_) return;
  std::string line;
  Append(line, "{\"t\":%,\"op\":\"advance\",\"id\":%,\"step\":%,\"interval\":%}\n",
         {t, id, step, interval});
  Line(line, t);
}

void Trace::Move(uint32_t t, int32_t id, int32_t x, int32_t y) {
  if (!file_) return;
  std::string line;
  Append(line, "{\"t\":%,\"op\":\"move\",\"id\":%,\"x\":%,\"y\":%}\n", {t, id, x, y});
  Line(line, t);
}

void Trace::Event(uint32_t t, uint32_t source, int32_t event, std::span<const int32_t> args,
                  bool handled) {
  if (!file_) return;
  std::string line;
  Append(line, "{\"t\":%,\"op\":\"event\",\"source\":\"^\",\"event\":%,\"args\":[",
         {t, source, event});
  // Only the first argument goes in without a leading comma: {3, 4} gives [3,4], and no arguments
  // give [].
  for (size_t i = 0; i < args.size(); ++i) Append(line, i ? ",%" : "%", {args[i]});
  line += handled ? "],\"handled\":true}\n" : "],\"handled\":false}\n";
  Line(line, t);
}

void Trace::Destroy(uint32_t t, int32_t id) {
  if (!file_) return;
  std::string line;
  Append(line, "{\"t\":%,\"op\":\"destroy\",\"id\":%}\n", {t, id});
  Line(line, t);
}

void Trace::Show(uint32_t t) {
  if (!file_) return;
  std::string line;
  Append(line, "{\"t\":%,\"op\":\"show\"}\n", {t});
  Line(line, t);
}

void Trace::Exit(uint32_t t, int code) {
  if (!file_) return;
  // Appends straight to the buffer instead of going through Line, so no intermediate flush
  // happens; Finish then drains and closes, and any later record is dropped.
  Append(pending_, "{\"t\":%,\"op\":\"exit\",\"code\":%}\n", {t, code});
  Finish();
}

}  // namespace corvelin
