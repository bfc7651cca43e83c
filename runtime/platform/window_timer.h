// Window timers of the backends that keep their own deadlines (the shared
// layer of SDL and the browser, and the headless backend): their floor, and
// what becomes of a late tick, written once so that the backends cannot
// drift apart.
#pragma once

#include <cstdint>

namespace corvelin::platform::window_timer {

// Window timers never fire more often than this, as on Windows.
constexpr uint32_t kFloorMs = 10;

// The next deadline of a timer of `period` that was due at `due` and ticks
// at `now` (due <= now): one tick however late the loop is, the next a
// period after the last deadline, or a period from now once the loop fell a
// whole period behind.
template <class Ms>
constexpr Ms NextDeadline(Ms due, Ms period, Ms now) {
  due += period;
  return due <= now ? now + period : due;
}

}  // namespace corvelin::platform::window_timer
