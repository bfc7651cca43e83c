#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/platform/standard_streams.h"

namespace corvelin::platform {

int KeepStandardStreamsOpen() {
  int closed = 0;
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed |= 1 << fd;
    // The lowest free number is this one: 0..fd-1 are open by now.
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) close(opened);
  }
  return closed;
}

}  // namespace corvelin::platform
