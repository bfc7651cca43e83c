// What the SDL backend asks of X11 beyond what SDL offers. Kept in a unit of
// its own: the X11 headers bring macros (None, Success, Bool...) that must
// not leak into other code. Every call is a no-op (false, -1) for a window of
// another video driver.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>

#include "runtime/platform/platform.h"

namespace corvelin::platform::sdl {

// --- the connection ---
// The file descriptor on which the display connection's events arrive, so
// that the message loop can sleep on it directly.
int EventFd(SDL_Window* window);
// The number that the next request on the window's display connection will
// have: it moves whenever SDL sends (or buffers) a request. 0 for a window
// of another video driver.
unsigned long NextXRequest(SDL_Window* window);
// Whether Xlib holds events, read from the connection, that SDL has not taken
// yet. Reads nothing itself.
bool XEventsHeld(SDL_Window* window);

// --- protocol errors ---
// Caught instead of Xlib's default handler (which prints the raw request and
// ends the process). A window that another client destroyed shows up as
// errors naming it; the backend then treats it as destroyed from outside.
//
// Installs the handler.
void CatchXErrors(SDL_Window* any_window);
// Waits for the answers to every request sent so far, so that their errors
// reach our handler (SDL puts Xlib's default back when it shuts down).
void SettleXErrors();
// Forgets the display before SDL closes it, so that a backend made later in
// the same process starts afresh instead of syncing a closed connection.
void ForgetXErrors();
// Whether a request on the window failed because its X window no longer
// exists.
bool XWindowGone(SDL_Window* window);

// --- the keyboard ---
// Whether Esc is down on the keyboard right now, whichever window has the
// focus. SDL learns the keyboard's state only with the focus; a window that
// the pointer is over can receive a held key's auto-repeat before that.
bool EscapeDown(SDL_Window* window);

// --- drawing ---
// Puts areas of SDL's plain window surface on the window itself, over a
// display connection of its own, without waiting for the server. SDL's own
// update waits for a reply after every frame, a round trip per tick; and the
// flush that sends a frame on SDL's connection may read events into the
// connection's queue, where a sleep on its socket would not see them. This
// connection is only written to; what comes back on it are errors, which
// TakeErrors reads: a window gone shows in XWindowGone as for SDL's.
class AreaPutter {
 public:
  // Null where the surface's pixels are not in the layout the X server takes
  // for the window (then SDL's own update is used) or not X11 at all.
  static std::unique_ptr<AreaPutter> Open(SDL_Window* window, const SDL_Surface* surface);
  ~AreaPutter();
  AreaPutter(const AreaPutter&) = delete;
  AreaPutter& operator=(const AreaPutter&) = delete;

  // Sends `rects` of `surface`, the window's surface, to the window.
  void Put(SDL_Window* window, const SDL_Surface* surface, const SDL_Rect* rects, int count);
  // Whether the window takes 0x00RRGGBB pixels as they are, the top byte
  // unused, so that PutPixels may send them without a copy.
  bool TakesXrgb() const;
  // Sends `width` x `height` pixels (rows `stride` pixels apart) to (x, y)
  // of the window straight from `pixels`: only where TakesXrgb.
  void PutPixels(SDL_Window* window, int x, int y, const uint32_t* pixels, int width, int height,
                 int stride);
  // Whether ShowLasting keeps pictures on the server: where the window takes
  // 0x00RRGGBB pixels as they are, until the server refuses one.
  bool KeepsLasting() const;
  // Shows the `from` part of `source` at (x, y) of the window. Pixels of a
  // serial first seen go to the server once, into a pixmap, and are copied
  // from there by the server every time after: a sprite's frames are shown
  // again and again, and sending a request of a few bytes instead of the
  // frame's pixels spares the copies into the socket and the server.
  void ShowLasting(SDL_Window* window, int x, int y, const LastingPixels& source, const Rect& from);
  // Sends what Put and PutPixels left in the connection's buffer.
  void Flush();
  // The connection, readable when the server sent something back.
  int fd() const;
  // Reads what the server sent back: errors to the handler. True when the
  // server refused to keep a picture: what was shown from it is wrong, and
  // keeping has stopped (KeepsLasting is false from then on).
  bool TakeErrors();

 private:
  struct State;
  explicit AreaPutter(std::unique_ptr<State> state);
  // Makes `window` the one put on; false for a window that is not X11's.
  bool Target(SDL_Window* window);
  // Sends pixels as PutPixels does, to any drawable of the window's depth.
  void SendPixels(uint32_t drawable, int x, int y, const uint32_t* pixels, int width, int height,
                  int stride);
  // Frees every kept picture.
  void ForgetKept();
  std::unique_ptr<State> state_;
};

}  // namespace corvelin::platform::sdl
