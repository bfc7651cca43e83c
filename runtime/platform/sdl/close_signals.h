// SIGTERM, SIGINT and SIGHUP as a request to close, like the window's close
// button: the handler only writes a byte to a pipe that the message loop
// watches. A second signal while the program is closing ends it at once (the
// handler puts the default actions back after the first).
#pragma once

namespace corvelin::platform::sdl {

class CloseSignals {
 public:
  // Installs the handlers; the previous ones come back on destruction.
  CloseSignals();
  ~CloseSignals();
  CloseSignals(const CloseSignals&) = delete;
  CloseSignals& operator=(const CloseSignals&) = delete;

  // Readable once a signal came; -1 when the handlers could not be set.
  int fd() const;
  // True when a signal came since the last call (without blocking).
  bool Take();
};

}  // namespace corvelin::platform::sdl
