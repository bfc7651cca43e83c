#include "runtime/platform/sdl/x11.h"

#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11) && defined(CORVELIN_HAVE_XLIB)
#include <X11/keysym.h>
#include <string.h>
#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#endif

#include <algorithm>
#include <cstdio>
#include <vector>

namespace corvelin::platform::sdl {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// The X11 display and window behind an SDL window; false for a window of
// another video driver.
bool X11Info(SDL_Window* window, SDL_SysWMinfo* info) {
  SDL_VERSION(&info->version);
  return window != nullptr && SDL_GetWindowWMInfo(window, info) == SDL_TRUE &&
         info->subsystem == SDL_SYSWM_X11;
}

}  // namespace

int EventFd(SDL_Window* window) {
  SDL_SysWMinfo info;
  return X11Info(window, &info) ? ConnectionNumber(info.info.x11.display) : -1;
}

unsigned long NextXRequest(SDL_Window* window) {
  SDL_SysWMinfo info;
  return X11Info(window, &info) ? NextRequest(info.info.x11.display) : 0;
}

bool XEventsHeld(SDL_Window* window) {
  SDL_SysWMinfo info;
  return X11Info(window, &info) && XEventsQueued(info.info.x11.display, QueuedAlready) > 0;
}

#else

int EventFd(SDL_Window*) {
  return -1;
}
unsigned long NextXRequest(SDL_Window*) {
  return 0;
}
bool XEventsHeld(SDL_Window*) {
  return false;
}

#endif

// The rest calls Xlib itself, which needs the library linked.
#if defined(SDL_VIDEO_DRIVER_X11) && defined(CORVELIN_HAVE_XLIB)
namespace {

std::vector<XID> g_gone;
bool g_installed = false;
Display* g_display = nullptr;

void NoteGone(XID window) {
  if (std::find(g_gone.begin(), g_gone.end(), window) == g_gone.end()) g_gone.push_back(window);
}

int OnXError(Display*, XErrorEvent* e) {
  if (e->error_code == BadWindow || e->error_code == BadDrawable) {
    NoteGone(e->resourceid);
    return 0;
  }
  // Nothing the program can act on; one line rather than a dump.
  std::fprintf(stderr, "Corvelin: the X server refused a request (error %d, request %d)\n",
               e->error_code, e->request_code);
  return 0;
}

}  // namespace

void CatchXErrors(SDL_Window* any_window) {
  SDL_SysWMinfo info;
  if (!g_installed && !X11Info(any_window, &info)) return;
  if (!g_installed) g_display = info.info.x11.display;
  // SDL sets handlers of its own around some requests; ours goes back on
  // each call.
  XSetErrorHandler(OnXError);
  g_installed = true;
}

void SettleXErrors() {
  if (!g_installed) return;
  XSetErrorHandler(OnXError);
  XSync(g_display, False);
}

void ForgetXErrors() {
  g_installed = false;
  g_display = nullptr;
  g_gone.clear();
}

bool XWindowGone(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (g_gone.empty() || !X11Info(window, &info)) return false;
  return std::find(g_gone.begin(), g_gone.end(), info.info.x11.window) != g_gone.end();
}

bool EscapeDown(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!X11Info(window, &info)) return false;
  Display* display = info.info.x11.display;
  const KeyCode code = XKeysymToKeycode(display, XK_Escape);
  if (code == 0) return false;
  char keys[32];
  XQueryKeymap(display, keys);
  return (keys[code / 8] >> (code % 8)) & 1;
}

struct AreaPutter::State {
  xcb_connection_t* connection = nullptr;
  xcb_gcontext_t gc = 0;
  uint8_t depth = 0;
  int bytes_per_pixel = 0;
  bool takes_xrgb = false;
  size_t max_request_bytes = 0;
  std::vector<iovec> parts;   // of a request of PutPixels
  std::vector<uint8_t> rows;  // an area's rows, one after another, as sent
  xcb_window_t target = 0;    // the X window being put on

  // Pictures kept on the server for ShowLasting, the least recently shown
  // freed first once they would hold more than kMaxKeptBytes.
  struct Kept {
    uint64_t serial = 0;
    xcb_pixmap_t pixmap = 0;
    size_t bytes = 0;
    uint64_t shown = 0;  // when last shown, in ShowLasting's calls
  };
  static constexpr size_t kMaxKeptBytes = size_t{16} << 20;
  std::vector<Kept> kept;
  size_t kept_bytes = 0;
  uint64_t shows = 0;
  bool keeping = false;
};

std::unique_ptr<AreaPutter> AreaPutter::Open(SDL_Window* window, const SDL_Surface* surface) {
  SDL_SysWMinfo info;
  if (!X11Info(window, &info) || surface == nullptr) return nullptr;
  auto state = std::make_unique<State>();
  // The same server as SDL's connection, by the name that it was opened with.
  xcb_connection_t* c = xcb_connect(DisplayString(info.info.x11.display), nullptr);
  state->connection = c;
  const auto close = [&] {
    xcb_disconnect(c);
    return nullptr;
  };
  if (xcb_connection_has_error(c) != 0) return close();
  const xcb_setup_t* setup = xcb_get_setup(c);
  const xcb_window_t xid = static_cast<xcb_window_t>(info.info.x11.window);
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, xid), nullptr);
  if (geometry == nullptr) return close();
  state->depth = geometry->depth;
  free(geometry);
  int bits_per_pixel = 0;
  for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f)) {
    if (f.data->depth == state->depth) {
      bits_per_pixel = f.data->bits_per_pixel;
      if (f.data->scanline_pad != 32) bits_per_pixel = 0;  // rows are sent padded to 4 bytes
    }
  }
  // SDL's surface took the window's own layout, in the server's byte order;
  // anything else stays SDL's to convert.
  const int host_order =
      SDL_BYTEORDER == SDL_LIL_ENDIAN ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
  if (bits_per_pixel == 0 || bits_per_pixel != surface->format->BytesPerPixel * 8 ||
      setup->image_byte_order != host_order) {
    return close();
  }
  state->bytes_per_pixel = bits_per_pixel / 8;
  // SDL's layout for a 24-bit window with 32 bits a pixel: red, green and
  // blue in the low three bytes, as the canvas has them.
  state->takes_xrgb = state->depth == 24 && bits_per_pixel == 32 &&
                      surface->format->Rmask == 0xFF0000 && surface->format->Gmask == 0xFF00 &&
                      surface->format->Bmask == 0xFF;
  state->max_request_bytes = static_cast<size_t>(xcb_get_maximum_request_length(c)) * 4;
  state->keeping = state->takes_xrgb;
  state->gc = xcb_generate_id(c);
  // No GraphicsExpose or NoExpose event for each copy from a kept picture:
  // nothing is to come back on this connection but errors.
  const uint32_t no_exposures = 0;
  xcb_create_gc(c, state->gc, xid, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures);
  return std::unique_ptr<AreaPutter>(new AreaPutter(std::move(state)));
}

AreaPutter::AreaPutter(std::unique_ptr<State> state) : state_(std::move(state)) {}

bool AreaPutter::Target(SDL_Window* window) {
  // Asked each time (SDL answers from its own records): a window made later
  // may have the address of one destroyed.
  SDL_SysWMinfo info;
  if (!X11Info(window, &info)) return false;
  state_->target = static_cast<xcb_window_t>(info.info.x11.window);
  return true;
}

AreaPutter::~AreaPutter() {
  xcb_disconnect(state_->connection);  // the server frees the GC and pixmaps with it
}

int AreaPutter::fd() const {
  return xcb_get_file_descriptor(state_->connection);
}

void AreaPutter::Put(SDL_Window* window, const SDL_Surface* surface, const SDL_Rect* rects,
                     int count) {
  State& s = *state_;
  if (!Target(window)) return;
  const auto* pixels = static_cast<const uint8_t*>(surface->pixels);
  constexpr size_t kRequestHeader = 24;
  for (int i = 0; i < count; ++i) {
    const SDL_Rect& r = rects[i];
    if (r.w <= 0 || r.h <= 0) continue;
    const size_t used = static_cast<size_t>(r.w) * s.bytes_per_pixel;
    const size_t stride = (used + 3) / 4 * 4;
    // As many rows to a request as the server takes.
    const int band = std::max(
        1, static_cast<int>(std::min<size_t>(static_cast<size_t>(r.h),
                                             (s.max_request_bytes - kRequestHeader) / stride)));
    for (int y = r.y; y < r.y + r.h; y += band) {
      const int rows = std::min(band, r.y + r.h - y);
      s.rows.resize(stride * static_cast<size_t>(rows));
      for (int k = 0; k < rows; ++k) {
        memcpy(s.rows.data() + stride * static_cast<size_t>(k),
               pixels + static_cast<size_t>(y + k) * static_cast<size_t>(surface->pitch) +
                   static_cast<size_t>(r.x) * s.bytes_per_pixel,
               used);
      }
      xcb_put_image(s.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, s.target, s.gc,
                    static_cast<uint16_t>(r.w), static_cast<uint16_t>(rows),
                    static_cast<int16_t>(r.x), static_cast<int16_t>(y), 0, s.depth,
                    static_cast<uint32_t>(s.rows.size()), s.rows.data());
    }
  }
}

bool AreaPutter::TakesXrgb() const {
  return state_->takes_xrgb;
}

void AreaPutter::PutPixels(SDL_Window* window, int x, int y, const uint32_t* pixels, int width,
                           int height, int stride) {
  if (!state_->takes_xrgb || !Target(window)) return;
  SendPixels(state_->target, x, y, pixels, width, height, stride);
}

bool AreaPutter::KeepsLasting() const {
  return state_->keeping;
}

void AreaPutter::ShowLasting(SDL_Window* window, int x, int y, const LastingPixels& source,
                             const Rect& from) {
  State& s = *state_;
  const PixelView& p = source.pixels;
  if (from.width <= 0 || from.height <= 0 || !Target(window)) return;
  const size_t bytes = static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4;
  if (!s.keeping || bytes > State::kMaxKeptBytes) {
    PutPixels(window, x, y, p.data + static_cast<ptrdiff_t>(from.y) * p.stride + from.x, from.width,
              from.height, p.stride);
    return;
  }
  auto it = std::find_if(s.kept.begin(), s.kept.end(),
                         [&](const State::Kept& k) { return k.serial == source.serial; });
  if (it == s.kept.end()) {
    while (s.kept_bytes + bytes > State::kMaxKeptBytes) {
      const auto oldest = std::min_element(
          s.kept.begin(), s.kept.end(),
          [](const State::Kept& a, const State::Kept& b) { return a.shown < b.shown; });
      xcb_free_pixmap(s.connection, oldest->pixmap);
      s.kept_bytes -= oldest->bytes;
      s.kept.erase(oldest);
    }
    const xcb_pixmap_t pixmap = xcb_generate_id(s.connection);
    xcb_create_pixmap(s.connection, s.depth, pixmap, s.target, static_cast<uint16_t>(p.width),
                      static_cast<uint16_t>(p.height));
    SendPixels(pixmap, 0, 0, p.data, p.width, p.height, p.stride);
    s.kept.push_back({source.serial, pixmap, bytes, 0});
    s.kept_bytes += bytes;
    it = s.kept.end() - 1;
  }
  it->shown = ++s.shows;
  xcb_copy_area(s.connection, it->pixmap, s.target, s.gc, static_cast<int16_t>(from.x),
                static_cast<int16_t>(from.y), static_cast<int16_t>(x), static_cast<int16_t>(y),
                static_cast<uint16_t>(from.width), static_cast<uint16_t>(from.height));
}

void AreaPutter::ForgetKept() {
  State& s = *state_;
  for (const State::Kept& k : s.kept) xcb_free_pixmap(s.connection, k.pixmap);
  s.kept.clear();
  s.kept_bytes = 0;
}

void AreaPutter::SendPixels(uint32_t drawable, int x, int y, const uint32_t* pixels, int width,
                            int height, int stride) {
  State& s = *state_;
  if (width <= 0 || height <= 0) return;
  // One part a row, straight from the caller's pixels: the kernel copies
  // them once, into the socket. xcb wants two free parts before the
  // request's own, and the rows of a request few enough for one writev.
  constexpr size_t kMaxRowsPerRequest = 512;
  const size_t row_bytes = static_cast<size_t>(width) * 4;
  const size_t band = std::max<size_t>(
      1, std::min(kMaxRowsPerRequest,
                  (s.max_request_bytes - sizeof(xcb_put_image_request_t)) / row_bytes));
  for (int top = 0; top < height; top += static_cast<int>(band)) {
    const int rows = std::min(static_cast<int>(band), height - top);
    xcb_put_image_request_t request{};
    request.major_opcode = XCB_PUT_IMAGE;
    request.format = XCB_IMAGE_FORMAT_Z_PIXMAP;
    request.drawable = drawable;
    request.gc = s.gc;
    request.width = static_cast<uint16_t>(width);
    request.height = static_cast<uint16_t>(rows);
    request.dst_x = static_cast<int16_t>(x);
    request.dst_y = static_cast<int16_t>(y + top);
    request.depth = s.depth;
    s.parts.resize(3 + static_cast<size_t>(rows));
    s.parts[2] = {&request, sizeof request};
    for (int k = 0; k < rows; ++k) {
      const uint32_t* row = pixels + static_cast<ptrdiff_t>(top + k) * stride;
      s.parts[3 + static_cast<size_t>(k)] = {const_cast<uint32_t*>(row), row_bytes};
    }
    const xcb_protocol_request_t info{static_cast<size_t>(1 + rows), nullptr, XCB_PUT_IMAGE, 1};
    xcb_send_request(s.connection, 0, s.parts.data() + 2, &info);
  }
}

void AreaPutter::Flush() {
  xcb_flush(state_->connection);
}

bool AreaPutter::TakeErrors() {
  State& s = *state_;
  bool lost = false;
  // Only errors come back: a window destroyed from outside among them.
  while (xcb_generic_event_t* e = xcb_poll_for_event(s.connection)) {
    if (e->response_type == 0) {
      const auto* error = reinterpret_cast<const xcb_generic_error_t*>(e);
      const bool gone = error->error_code == BadWindow || error->error_code == BadDrawable;
      if (gone) NoteGone(error->resource_id);
      // A picture the server would not keep (out of memory, say), or one
      // that the window cannot take from: the areas go as pixels from now on.
      const bool kept = std::any_of(s.kept.begin(), s.kept.end(), [&](const State::Kept& k) {
        return k.pixmap == error->resource_id;
      });
      if (s.keeping &&
          (kept || error->major_code == XCB_CREATE_PIXMAP || error->major_code == XCB_COPY_AREA)) {
        s.keeping = false;
        ForgetKept();
        lost = true;
      }
    }
    free(e);
  }
  return lost;
}

#else

struct AreaPutter::State {};
std::unique_ptr<AreaPutter> AreaPutter::Open(SDL_Window*, const SDL_Surface*) {
  return nullptr;
}
AreaPutter::~AreaPutter() = default;
void AreaPutter::Put(SDL_Window*, const SDL_Surface*, const SDL_Rect*, int) {}
bool AreaPutter::TakesXrgb() const {
  return false;
}
void AreaPutter::PutPixels(SDL_Window*, int, int, const uint32_t*, int, int, int) {}
void AreaPutter::Flush() {}
bool AreaPutter::KeepsLasting() const {
  return false;
}
void AreaPutter::ShowLasting(SDL_Window*, int, int, const LastingPixels&, const Rect&) {}
void AreaPutter::SendPixels(uint32_t, int, int, const uint32_t*, int, int, int) {}
void AreaPutter::ForgetKept() {}
bool AreaPutter::Target(SDL_Window*) {
  return false;
}
int AreaPutter::fd() const {
  return -1;
}
bool AreaPutter::TakeErrors() {
  return false;
}

bool EscapeDown(SDL_Window*) {
  return false;
}
void CatchXErrors(SDL_Window*) {}
void SettleXErrors() {}
void ForgetXErrors() {}
bool XWindowGone(SDL_Window*) {
  return false;
}

#endif

}  // namespace corvelin::platform::sdl
