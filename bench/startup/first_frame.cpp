// Start-up time of a windowed program under X: from just before exec to the
// first moment its top-level window is mapped and shows the expected pixels.
//
//   first_frame [--min-width N] [--timeout S] [--root] [--where]
//               [--any X,Y,W,H,RRGGBB]... [--all X,Y,W,H,RRGGBB]...
//               -- PROGRAM [ARGS...]
//
// --any: at least one pixel of the rectangle has the colour; --all: every
// pixel has it. Rectangles are in the window's coordinates (no window manager:
// the window is its client area). Without any check the first mapped window
// counts. With --root the rectangles are read from the root window instead,
// in the screen's coordinates, from the moment of the exec: what the screen
// shows, whatever window it belongs to and whether or not its map was seen
// (a plainer reading, which does not depend on how this probe follows
// windows). --where says on standard error where the window that passed
// lies on the screen. Prints the milliseconds, then asks the window to close as a window
// manager would and waits for the program to end (killing it after a while).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Check {
  bool all = false;
  int x = 0, y = 0, w = 0, h = 0;
  unsigned long rgb = 0;
};

double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

bool ParseCheck(const char* text, bool all, Check* out) {
  out->all = all;
  return std::sscanf(text, "%d,%d,%d,%d,%lx", &out->x, &out->y, &out->w, &out->h, &out->rgb) == 5 &&
         out->w > 0 && out->h > 0;
}

int ErrorHandler(Display*, XErrorEvent*) {
  return 0;  // a window that went away between two requests is not an error here
}

bool Holds(Display* display, Window window, const Check& c) {
  XImage* image = XGetImage(display, window, c.x, c.y, static_cast<unsigned>(c.w),
                            static_cast<unsigned>(c.h), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  // Read 32-bit images in place: XGetPixel per pixel would make a large
  // check slower than the frames it waits for.
  const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
  bool any = false, all = true;
  for (int y = 0; y < c.h && (c.all ? all : !any); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(image->data + y * image->bytes_per_line);
    for (int x = 0; x < c.w; ++x) {
      const unsigned long pixel = direct ? row[x] : XGetPixel(image, x, y);
      const bool match = (pixel & 0xFFFFFF) == c.rgb;
      any = any || match;
      all = all && match;
    }
  }
  XDestroyImage(image);
  return c.all ? all : any;
}

void CloseWindow(Display* display, Window window) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &e);
  XFlush(display);
}

// Waits up to `seconds` for the child; kills it (and its process group) after.
int Reap(pid_t child, double seconds) {
  int status = 0;
  const double end = NowMs() + seconds * 1e3;
  while (NowMs() < end) {
    if (waitpid(child, &status, WNOHANG) == child) return status;
    usleep(10000);
  }
  kill(-child, SIGKILL);
  waitpid(child, &status, 0);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Check> checks;
  int min_width = 100;
  bool root = false, where = false;
  double timeout = 30;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    Check c;
    if ((a == "--any" || a == "--all") && i + 1 < argc &&
        ParseCheck(argv[i + 1], a == "--all", &c)) {
      checks.push_back(c);
      ++i;
    } else if (a == "--root") {
      root = true;
    } else if (a == "--where") {
      where = true;
    } else if (a == "--min-width" && i + 1 < argc) {
      min_width = std::atoi(argv[++i]);
    } else if (a == "--timeout" && i + 1 < argc) {
      timeout = std::atof(argv[++i]);
    } else {
      std::fprintf(stderr, "first_frame: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  if (i >= argc) {
    std::fprintf(stderr, "usage: first_frame [checks] -- PROGRAM [ARGS...]\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "first_frame: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(ErrorHandler);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  XSync(display, False);

  const double start = NowMs();
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    execvp(argv[i], argv + i);
    std::perror("first_frame: exec");
    _exit(127);
  }
  if (child < 0) {
    std::perror("first_frame: fork");
    return 1;
  }

  std::vector<Window> mapped;
  Window shown = 0;
  double elapsed = -1;
  while (elapsed < 0 && NowMs() - start < timeout * 1e3) {
    while (XPending(display) > 0) {
      XEvent e;
      XNextEvent(display, &e);
      if (e.type == MapNotify && e.xmap.event == DefaultRootWindow(display)) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, e.xmap.window, &attributes) &&
            attributes.width >= min_width) {
          mapped.push_back(e.xmap.window);
        }
      }
    }
    if (root) {
      bool holds = true;
      for (const Check& c : checks) holds = holds && Holds(display, DefaultRootWindow(display), c);
      if (holds) {
        elapsed = NowMs() - start;
        // The window to close: the last one mapped (the program's).
        shown = mapped.empty() ? 0 : mapped.back();
        break;
      }
    }
    for (Window w : root ? std::vector<Window>() : mapped) {
      bool holds = true;
      for (const Check& c : checks) holds = holds && Holds(display, w, c);
      if (holds) {
        elapsed = NowMs() - start;
        shown = w;
        break;
      }
    }
    if (elapsed >= 0) break;
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      std::fprintf(stderr, "first_frame: %s ended before showing its window\n", argv[i]);
      return 1;
    }
    // Wait for the next event, or look at the pixels again in a millisecond.
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, mapped.empty() && !root ? 5 : 1);
  }
  if (elapsed < 0) {
    std::fprintf(stderr, "first_frame: no window of %s showed the expected pixels in %.0f s\n",
                 argv[i], timeout);
    kill(-child, SIGKILL);
    waitpid(child, nullptr, 0);
    return 1;
  }
  std::printf("%.1f\n", elapsed);
  std::fflush(stdout);
  if (where && shown != 0) {
    int x = 0, y = 0;
    Window inner = 0;
    XTranslateCoordinates(display, shown, DefaultRootWindow(display), 0, 0, &x, &y, &inner);
    std::fprintf(stderr, "first_frame: the window lies at %d,%d\n", x, y);
  }
  // A window seen on the root before its map was read is found now.
  while (shown == 0 && XPending(display) > 0) {
    XEvent e;
    XNextEvent(display, &e);
    if (e.type == MapNotify && e.xmap.event == DefaultRootWindow(display)) shown = e.xmap.window;
  }
  if (shown != 0) CloseWindow(display, shown);
  Reap(child, 20);
  XCloseDisplay(display);
  return 0;
}
