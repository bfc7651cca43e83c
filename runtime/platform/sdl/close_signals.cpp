/*
 * Turns SIGTERM, SIGINT and SIGHUP into bytes on a non-blocking pipe: the constructor saves the
 * previous actions and installs OnSignal for all three, fd() gives the read end for polling,
 * Take() drains it, and the destructor restores the saved actions and closes both ends. The state
 * is global, so a construction while the handlers are installed returns at once.
 */
#include "runtime/platform/sdl/close_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace corvelin::platform::sdl {
namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};
int g_pipe[2] = {-1, -1};
struct sigaction g_previous[kSignals.size()];
bool g_installed = false;

void OnSignal(int) {
  // errno is saved and put back so the interrupted code never sees the write's failure in place of
  // its own.
  const int saved = errno;
  // The next one takes its default action: ends the program at once.
  for (int s : kSignals) std::signal(s, SIG_DFL);
  const char byte = 1;
  if (::write(g_pipe[1], &byte, 1) < 0) {
    // The pipe is full: a request is already waiting.
  }
  errno = saved;
}

}  // namespace

CloseSignals::CloseSignals() {
  if (g_installed || ::pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &g_previous[i]);
  g_installed = true;
}

CloseSignals::~CloseSignals() {
  if (!g_installed) return;
  for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
  g_installed = false;
}

int CloseSignals::fd() const {
  return g_installed ? g_pipe[0] : -1;
}

bool CloseSignals::Take() {
  if (!g_installed) return false;
  bool any = false;
  char buf[16];
  while (::read(g_pipe[0], buf, sizeof buf) > 0) any = true;
  return any;
}

}  // namespace corvelin::platform::sdl
