// The browser backend (made by CreateNativeBackend, native.h) and the two
// calls that the page's program needs besides.
#pragma once

namespace corvelin::platform::web {

// Tells the page that the program ended with `code`.
void ShowEnded(int code);
// Whether the page's address asks for the trace (?trace).
bool TraceRequested();

}  // namespace corvelin::platform::web
