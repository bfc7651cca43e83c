// What the SDL backend asks of X11 beyond what SDL offers. Kept in a unit of
// its own: the X11 headers bring macros (None, Success, Bool...) that must
// not leak into other code. Every call is a no-op (false, -1) for a window of
// another video driver.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace corvelin::platform::sdl {

// --- the connection ---
// The file descriptor on which the display connection's events arrive, so
// that the message loop can sleep on it directly.
int EventFd(SDL_Window* window);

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

}  // namespace corvelin::platform::sdl
