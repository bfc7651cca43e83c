// X protocol errors, caught instead of Xlib's default handler (which prints
// the raw request and ends the process). A window that another client
// destroyed shows up as errors naming it; the backend then treats it as
// destroyed from outside.
#pragma once

#include <SDL.h>

namespace corvelin::platform::sdl {

// Installs the handler (X11 video driver only; a no-op otherwise).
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

}  // namespace corvelin::platform::sdl
