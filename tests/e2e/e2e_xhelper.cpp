// Small X11 chores for the end-to-end test:
//
//   e2e_xhelper close WINDOW       asks the window to close as a window manager
//                                  does (WM_PROTOCOLS / WM_DELETE_WINDOW)
//   e2e_xhelper destroy WINDOW     destroys the window from this client
//   e2e_xhelper count FILE.ppm X Y W H RRGGBB [TOLERANCE]
//                                  prints how many pixels of the rectangle have
//                                  the colour (each channel within TOLERANCE)
//   e2e_xhelper box X Y W H        reads the rectangle of the screen in one
//                                  request and prints the box "LEFT TOP RIGHT
//                                  BOTTOM" (inclusive, screen coordinates) of
//                                  its pixels that are not white, or "none"
//   e2e_xhelper red X Y W H        reads the rectangle of the screen in one
//                                  request and prints how many of its pixels
//                                  are pure enough red to be the text's, at
//                                  the screen's own depth (16, 24 or 30 bits)
//   e2e_xhelper pipe FIFO          prints how many bytes the FIFO holds and how
//                                  many it can hold, without reading any
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int Close(const char* id_text) {
  const Window window = std::strtoul(id_text, nullptr, 0);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "e2e_xhelper: cannot open the display\n");
    return 1;
  }
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(display, window, False, NoEventMask, &e);
  XSync(display, False);
  XCloseDisplay(display);
  if (sent == 0) {
    std::fprintf(stderr, "e2e_xhelper: the close message could not be sent\n");
    return 1;
  }
  return 0;
}

int Destroy(const char* id_text) {
  const Window window = std::strtoul(id_text, nullptr, 0);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "e2e_xhelper: cannot open the display\n");
    return 1;
  }
  XDestroyWindow(display, window);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}

// Reads the next header number of a binary PPM, skipping blanks and comments.
bool Number(const std::string& s, size_t& at, long& out) {
  while (at < s.size()) {
    if (s[at] == '#') {
      while (at < s.size() && s[at] != '\n') ++at;
    } else if (s[at] == ' ' || s[at] == '\t' || s[at] == '\n' || s[at] == '\r') {
      ++at;
    } else {
      break;
    }
  }
  const size_t start = at;
  out = 0;
  while (at < s.size() && s[at] >= '0' && s[at] <= '9') out = out * 10 + (s[at++] - '0');
  return at > start;
}

int Count(int argc, char** argv) {
  if (argc < 8) {
    std::fprintf(stderr, "usage: e2e_xhelper count FILE.ppm X Y W H RRGGBB [TOLERANCE]\n");
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t at = 2;
  long width = 0, height = 0, max = 0;
  if (data.compare(0, 2, "P6") != 0 || !Number(data, at, width) || !Number(data, at, height) ||
      !Number(data, at, max) || max != 255 || width <= 0 || height <= 0) {
    std::fprintf(stderr, "e2e_xhelper: %s is not an 8-bit binary PPM\n", argv[2]);
    return 1;
  }
  ++at;  // the one blank after the header
  if (data.size() < at + static_cast<size_t>(width * height * 3)) {
    std::fprintf(stderr, "e2e_xhelper: %s is cut short\n", argv[2]);
    return 1;
  }
  const long x0 = std::atol(argv[3]), y0 = std::atol(argv[4]);
  const long w = std::atol(argv[5]), h = std::atol(argv[6]);
  const unsigned long rgb = std::strtoul(argv[7], nullptr, 16);
  const long tolerance = argc > 8 ? std::atol(argv[8]) : 0;
  const long want[3] = {static_cast<long>((rgb >> 16) & 0xFF), static_cast<long>((rgb >> 8) & 0xFF),
                        static_cast<long>(rgb & 0xFF)};
  long count = 0;
  for (long y = std::max(0L, y0); y < std::min(height, y0 + h); ++y) {
    for (long x = std::max(0L, x0); x < std::min(width, x0 + w); ++x) {
      const size_t p = at + static_cast<size_t>((y * width + x) * 3);
      bool match = true;
      for (int ch = 0; ch < 3; ++ch) {
        if (std::labs(static_cast<unsigned char>(data[p + static_cast<size_t>(ch)]) - want[ch]) >
            tolerance) {
          match = false;
        }
      }
      if (match) ++count;
    }
  }
  std::printf("%ld\n", count);
  return 0;
}

// Counts the bits of a visual's colour mask.
int MaskBits(unsigned long mask) {
  int bits = 0;
  for (; mask != 0; mask >>= 1) bits += static_cast<int>(mask & 1);
  return bits;
}

// A channel of a pixel as a fraction of its full value.
double Channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  unsigned long shifted = mask;
  while ((shifted & 1) == 0) shifted >>= 1;
  unsigned long value = pixel & mask;
  while ((mask & 1) == 0) {
    mask >>= 1;
    value >>= 1;
  }
  return static_cast<double>(value) / static_cast<double>(shifted);
}

// The root window's pixels of a rectangle (argv[2..5]), in one request.
XImage* ReadScreen(Display* display, char** argv) {
  const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
  const auto w = static_cast<unsigned>(std::atoi(argv[4]));
  const auto h = static_cast<unsigned>(std::atoi(argv[5]));
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, w, h, AllPlanes, ZPixmap);
  if (image == nullptr) {
    std::fprintf(stderr, "e2e_xhelper: the screen area %s,%s %sx%s cannot be read\n", argv[2],
                 argv[3], argv[4], argv[5]);
  }
  return image;
}

int Red(char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "e2e_xhelper: cannot open the display\n");
    return 1;
  }
  XImage* image = ReadScreen(display, argv);
  if (image == nullptr) {
    XCloseDisplay(display);
    return 1;
  }
  const Visual* visual = DefaultVisual(display, DefaultScreen(display));
  long count = 0;
  for (int row = 0; row < image->height; ++row) {
    for (int col = 0; col < image->width; ++col) {
      const unsigned long pixel = XGetPixel(image, col, row);
      if (Channel(pixel, visual->red_mask) >= 0.75 && Channel(pixel, visual->green_mask) <= 0.25 &&
          Channel(pixel, visual->blue_mask) <= 0.25) {
        ++count;
      }
    }
  }
  XDestroyImage(image);
  XCloseDisplay(display);
  std::printf("%ld\n", count);
  return 0;
}

int Box(char** argv) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "e2e_xhelper: cannot open the display\n");
    return 1;
  }
  const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
  const auto w = static_cast<unsigned>(std::atoi(argv[4]));
  const auto h = static_cast<unsigned>(std::atoi(argv[5]));
  XImage* image = ReadScreen(display, argv);
  if (image == nullptr) {
    XCloseDisplay(display);
    return 1;
  }
  // White is every bit of the three colour masks set.
  const Visual* visual = DefaultVisual(display, DefaultScreen(display));
  const unsigned long white = visual->red_mask | visual->green_mask | visual->blue_mask;
  const bool true_colour = MaskBits(white) >= 15;
  long left = -1, top = -1, right = -1, bottom = -1;
  for (unsigned row = 0; row < h; ++row) {
    for (unsigned col = 0; col < w; ++col) {
      const unsigned long pixel = XGetPixel(image, static_cast<int>(col), static_cast<int>(row));
      const bool is_white = true_colour ? (pixel & white) == white
                                        : pixel == WhitePixel(display, DefaultScreen(display));
      if (is_white) continue;
      const long px = x + static_cast<long>(col), py = y + static_cast<long>(row);
      if (left < 0) {
        left = right = px;
        top = bottom = py;
      }
      left = std::min(left, px);
      right = std::max(right, px);
      top = std::min(top, py);
      bottom = std::max(bottom, py);
    }
  }
  XDestroyImage(image);
  XCloseDisplay(display);
  if (left < 0) {
    std::printf("none\n");
  } else {
    std::printf("%ld %ld %ld %ld\n", left, top, right, bottom);
  }
  return 0;
}

int Pipe(const char* path) {
  // Opened for reading without waiting for a writer; nothing is read.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "e2e_xhelper: cannot open %s: %s\n", path, std::strerror(errno));
    return 1;
  }
  int held = 0;
  const int capacity = fcntl(fd, F_GETPIPE_SZ);
  const bool ok = ioctl(fd, FIONREAD, &held) == 0 && capacity > 0;
  close(fd);
  if (!ok) {
    std::fprintf(stderr, "e2e_xhelper: %s is not a FIFO\n", path);
    return 1;
  }
  std::printf("%d %d\n", held, capacity);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "close") == 0) return Close(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "destroy") == 0) return Destroy(argv[2]);
  if (argc >= 2 && std::strcmp(argv[1], "count") == 0) return Count(argc, argv);
  if (argc >= 6 && std::strcmp(argv[1], "box") == 0) return Box(argv);
  if (argc >= 6 && std::strcmp(argv[1], "red") == 0) return Red(argv);
  if (argc >= 3 && std::strcmp(argv[1], "pipe") == 0) return Pipe(argv[2]);
  std::fprintf(stderr,
               "usage: e2e_xhelper close|destroy WINDOW | count FILE.ppm X Y W H RRGGBB "
               "[TOLERANCE] | box X Y W H | pipe FIFO\n");
  return 2;
}
