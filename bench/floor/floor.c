/* The floor of CPU while animating on X11: the least program that animates
 * what Corvelin's window animates. A 1920 x 400 window, white; every 10 ms,
 * on absolute deadlines, one 144 x 140 area (a figure moving right with the
 * white it leaves behind) is sent with one XPutImage, and no reply is ever
 * waited for. It reads no events: the few the server sends stay in the
 * socket. Ends on SIGTERM or SIGINT. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { kWidth = 1920, kHeight = 400, kAreaW = 144, kAreaH = 140, kStep = 2, kTickNs = 10000000 };

static volatile sig_atomic_t g_stop = 0;

static void OnSignal(int s) {
  (void)s;
  g_stop = 1;
}

int main(void) {
  Display* d = XOpenDisplay(NULL);
  if (d == NULL) return 1;
  const int screen = DefaultScreen(d);
  if (DefaultDepth(d, screen) != 24) return 1; /* the pixels below are 32-bit xRGB */
  Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, kWidth, kHeight, 0, 0,
                                 WhitePixel(d, screen));
  XStoreName(d, w, "Corvelin floor");
  XMapWindow(d, w);
  GC gc = XCreateGC(d, w, 0, NULL);
  uint32_t* pixels = malloc(sizeof(uint32_t) * kAreaW * kAreaH);
  if (pixels == NULL) return 1;
  XImage* image = XCreateImage(d, DefaultVisual(d, screen), 24, ZPixmap, 0, (char*)pixels, kAreaW,
                               kAreaH, 32, kAreaW * 4);
  if (image == NULL) return 1;
  /* The figure: a red block with white columns on its left, which wipe the
   * place it moved from. */
  for (int y = 0; y < kAreaH; ++y) {
    for (int x = 0; x < kAreaW; ++x) pixels[y * kAreaW + x] = x < kStep * 2 ? 0xFFFFFF : 0xD02020;
  }
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;
  sigaction(SIGTERM, &action, NULL);
  sigaction(SIGINT, &action, NULL);

  struct timespec due;
  clock_gettime(CLOCK_MONOTONIC, &due);
  int x = 0;
  while (!g_stop) {
    due.tv_nsec += kTickNs;
    if (due.tv_nsec >= 1000000000L) {
      due.tv_nsec -= 1000000000L;
      due.tv_sec += 1;
    }
    if (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, NULL) == EINTR) continue;
    x += kStep;
    if (x + kAreaW > kWidth) x = 0;
    XPutImage(d, w, gc, image, 0, 0, x, 130, kAreaW, kAreaH);
    XFlush(d);
  }
  image->data = NULL;
  XDestroyImage(image);
  free(pixels);
  XCloseDisplay(d);
  return 0;
}
