/* Counts a program's round trips to the X server: every wait for a reply goes
 * through libxcb's xcb_wait_for_reply64 (Xlib's) or xcb_wait_for_reply (SDL's
 * and other xcb users'). Preloaded (LD_PRELOAD) by tools/bench-floor.sh.
 * Counts only the waits from ROUND_TRIPS_FROM_MS to ROUND_TRIPS_TO_MS after
 * the process started, so that start-up and shut-down stay out, and writes
 * the count to the file ROUND_TRIPS_OUT at exit. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/xcb.h>

static int64_t g_start_ms, g_from_ms, g_to_ms;
static long g_count;

static int64_t NowMs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

/* The next definition of `name` after this one: libxcb's. (Through memcpy:
 * ISO C has no conversion from an object pointer to a function pointer.) */
static void Next(const char* name, void* function_pointer, size_t size) {
  void* symbol = dlsym(RTLD_NEXT, name);
  memcpy(function_pointer, &symbol, size);
}

static void Count(void) {
  const int64_t since = NowMs() - g_start_ms;
  if (since >= g_from_ms && since < g_to_ms) ++g_count;
}

__attribute__((constructor)) static void Start(void) {
  g_start_ms = NowMs();
  const char* from = getenv("ROUND_TRIPS_FROM_MS");
  const char* to = getenv("ROUND_TRIPS_TO_MS");
  g_from_ms = from ? atoll(from) : 0;
  g_to_ms = to ? atoll(to) : INT64_MAX;
}

__attribute__((destructor)) static void Report(void) {
  const char* out = getenv("ROUND_TRIPS_OUT");
  FILE* f = out ? fopen(out, "w") : NULL;
  if (f == NULL) return;
  fprintf(f, "%ld\n", g_count);
  fclose(f);
}

void* xcb_wait_for_reply(xcb_connection_t* c, unsigned int request, xcb_generic_error_t** e) {
  static void* (*real)(xcb_connection_t*, unsigned int, xcb_generic_error_t**);
  if (real == NULL) Next("xcb_wait_for_reply", &real, sizeof real);
  Count();
  return real(c, request, e);
}

void* xcb_wait_for_reply64(xcb_connection_t* c, uint64_t request, xcb_generic_error_t** e) {
  static void* (*real)(xcb_connection_t*, uint64_t, xcb_generic_error_t**);
  if (real == NULL) Next("xcb_wait_for_reply64", &real, sizeof real);
  Count();
  return real(c, request, e);
}
