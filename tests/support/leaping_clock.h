#pragma once
// A clock for the recorder that leaps ahead instead of waiting: whenever the recorder's worker
// would wait for its next timer, the clock moves on by that wait at once. Otherwise it runs with
// the system's clocks. A recording of many samples then takes only as long as its exchanges with
// the logger. While it lives it is also the default wall clock, so that the samples' stamps, the
// start record and the alarm mail interval follow the same time.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "comm/recorder.h"
#include "platform/os/tick_count.h"
#include "platform/rtl/date_time.h"

namespace qv::test {

class LeapingClock : public TRecorderClock {
public:
  LeapingClock() { SetDefaultWallClock(this); }
  ~LeapingClock() override { SetDefaultWallClock(nullptr); }
  LeapingClock(const LeapingClock&) = delete;
  LeapingClock& operator=(const LeapingClock&) = delete;

  uint32_t GetTickCount() const override { return ticks_.GetTickCount() + static_cast<uint32_t>(leaped_ms_.load()); }
  TDateTime Now() const override {
    return system_.Now() + static_cast<double>(leaped_ms_.load()) / static_cast<double>(MSecsPerDay);
  }
  void WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int64_t ms,
               const std::function<bool()>& ready) const override {
    if (ready()) return;
    // A real wait ends a little after its time, never before it.
    leaped_ms_ += ms + 1;
    // A moment of real time all the same, so that a worker whose every try fails at once (a line
    // that is gone) does not spin.
    cv.wait_for(lock, std::chrono::milliseconds(1), ready);
  }

private:
  TSystemTicks ticks_;
  TSystemClock system_;
  mutable std::atomic<int64_t> leaped_ms_{0};
};

}  // namespace qv::test
