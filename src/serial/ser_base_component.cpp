/*
 * Supplies the library's monotonic millisecond clock, the conversion of seconds and milliseconds
 * to 55 ms ticks, the tick timers built on them, a process-wide timer scale factor, and the
 * exception display hook. Timers record their start and expiry as whole tick counts of the 64-bit
 * clock.
 */
#include "serial/ser_base_component.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

namespace qv {

uint64_t MonotonicMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

uint32_t MsClock() { return static_cast<uint32_t>(MonotonicMs()); }

// Truncates toward zero: 1 s gives 1675 / 92 = 18 ticks.
int32_t SecondsToTicks(int32_t seconds) { return static_cast<int32_t>(int64_t{seconds} * 1675 / 92); }

int32_t MillisecondsToTicks(int32_t ms) { return static_cast<int32_t>(int64_t{ms} * 1675 / 92000); }

void StartTickTimer(TTickTimer& timer, int32_t ticks, uint64_t now_ms) {
  timer.StartTicks = static_cast<int64_t>(now_ms / kTickMs);
  // Longer requests are clamped to kMaxTimerTicks; a timer started for 0 ticks at 110 ms (tick 2)
  // has expiry tick 2.
  timer.ExpiryTicks = timer.StartTicks + std::min(ticks, kMaxTimerTicks);
}

namespace {
std::atomic<double> timer_scale{1.0};
}

void SetTimerScale(double scale) { timer_scale = scale; }

int32_t ScaledTimerTicks(int32_t ticks) {
  const double scale = timer_scale;
  if (scale == 1.0 || ticks <= 0) return ticks;
  // Scaled results below one tick become one: 2 ticks at scale 0.1 round to 0, so 1 is returned.
  return std::max<int32_t>(1, static_cast<int32_t>(std::lround(ticks * scale)));
}

bool TickTimerExpired(const TTickTimer& timer, uint64_t now_ms) {
  // Strictly greater, so the 0-tick timer above expires at 165 ms (tick 3), not at once.
  return static_cast<int64_t>(now_ms / kTickMs) > timer.ExpiryTicks;
}

}  // namespace qv

#include <cstdio>
#include <mutex>

namespace qv {

namespace {
// Guards the exception display hook (a leaf lock; the hook runs outside it).
std::mutex& ShowMutex() {
  static std::mutex m;
  return m;
}
TShowExceptionHook& ShowHook() {
  static TShowExceptionHook hook;
  return hook;
}
}  // namespace

void SetSerialShowException(TShowExceptionHook hook) {
  std::lock_guard<std::mutex> lock(ShowMutex());
  ShowHook() = std::move(hook);
}

void SerialShowException(const std::exception& e) {
  TShowExceptionHook hook;
  {
    std::lock_guard<std::mutex> lock(ShowMutex());
    // Copied out so the hook runs without the lock and may itself call SetSerialShowException.
    hook = ShowHook();
  }
  if (hook)
    hook(e);
  else
    std::fprintf(stderr, "%s\n", e.what());
}

}  // namespace qv
