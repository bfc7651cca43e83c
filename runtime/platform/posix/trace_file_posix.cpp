// The trace's file on POSIX systems. Regular files are written at once (a
// disk does not keep a program waiting the way a reader can). Everything else
// (FIFOs, pipes, terminals) is only written when poll() says it takes data,
// in pieces of whole lines no larger than PIPE_BUF, which a pipe takes whole
// or not at all. SIGPIPE is ignored: a reader that leaves is a write error.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "runtime/platform/trace_file.h"

namespace corvelin::platform {
namespace {

class PosixTraceFile final : public TraceFile {
 public:
  PosixTraceFile(int fd, bool owned, bool regular, std::string name)
      : fd_(fd), owned_(owned), regular_(regular), name_(std::move(name)) {}
  ~PosixTraceFile() override { Close(); }

  Status Write(std::string_view lines, size_t* written) override {
    *written = 0;
    if (fd_ < 0) return Status::kFailed;
    while (*written < lines.size()) {
      std::string_view rest = lines.substr(*written);
      if (!regular_) {
        // The largest run of whole lines up to PIPE_BUF bytes (a longer
        // line goes alone).
        size_t take = rest.size();
        if (take > PIPE_BUF) {
          const size_t end = rest.substr(0, PIPE_BUF).rfind('\n');
          take = end != std::string_view::npos ? end + 1 : rest.find('\n') + 1;
        }
        rest = rest.substr(0, take);
        pollfd p{fd_, POLLOUT, 0};
        const int ready = poll(&p, 1, 0);
        if (ready == 0) return Status::kBusy;
        if (ready < 0 && errno != EINTR) return Fail(errno);
        if (ready < 0) continue;
        if ((p.revents & (POLLERR | POLLNVAL)) != 0) return Fail(EPIPE);
      }
      const ssize_t n = ::write(fd_, rest.data(), rest.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return Status::kBusy;
        return Fail(errno);
      }
      if (static_cast<size_t>(n) < rest.size()) {
        // Only a file that is out of room stops short; what was written of
        // the last line comes off again.
        if (regular_) {
          if (ftruncate(fd_, committed_) != 0) {
            // Nothing more can be done about it: the file keeps a cut line.
          }
          return Fail(ENOSPC);
        }
        // A terminal or pipe that took part of a line: wait for the rest.
        *written += static_cast<size_t>(n);
        committed_ += n;
        return Status::kBusy;
      }
      *written += rest.size();
      committed_ += n;
    }
    return Status::kDone;
  }

  bool WaitWritable(int timeout_ms) override {
    if (fd_ < 0) return false;
    if (regular_) return true;
    pollfd p{fd_, POLLOUT, 0};
    return poll(&p, 1, timeout_ms) > 0;
  }

  bool Close() override {
    if (fd_ < 0) return error_.empty();
    const int fd = fd_;
    fd_ = -1;
    if (owned_ && ::close(fd) != 0 && errno != EINTR) {
      error_ = "cannot write the trace to " + name_ + ": " + std::strerror(errno);
      return false;
    }
    return error_.empty();
  }

  const std::string& error() const override { return error_; }

 private:
  Status Fail(int err) {
    error_ = "cannot write the trace to " + name_ + ": " + std::strerror(err);
    if (owned_) ::close(fd_);
    fd_ = -1;
    return Status::kFailed;
  }

  int fd_;
  bool owned_;
  bool regular_;
  std::string name_;
  off_t committed_ = 0;  // bytes written, all of them whole lines
  std::string error_;
};

bool IsRegular(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::unique_ptr<TraceFile> OpenTraceFile(const std::string& path, std::string* error) {
  std::signal(SIGPIPE, SIG_IGN);
  if (path == "-") {
    if (fcntl(STDOUT_FILENO, F_GETFL) < 0) {
      *error = std::string("cannot write the trace to standard output: ") + std::strerror(errno);
      return nullptr;
    }
    return std::make_unique<PosixTraceFile>(STDOUT_FILENO, false, IsRegular(STDOUT_FILENO),
                                            "standard output");
  }
  const std::string name = "'" + path + "'";
  // O_NONBLOCK: opening a FIFO for writing waits for a reader otherwise.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0 && errno == ENXIO) {
    // A FIFO that nobody reads yet: hold it open for reading as well, so a
    // reader that comes later gets the trace from its start.
    fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  }
  if (fd < 0) {
    *error = "cannot write the trace to " + name + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<PosixTraceFile>(fd, true, IsRegular(fd), name);
}

}  // namespace corvelin::platform
