#pragma once
// For its lifetime, the calling thread gives up the capabilities that let root pass over file
// permissions (other threads keep theirs), so that a test run as root meets files as a user does.
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace qv::test {

class WithoutOverrides {
public:
  WithoutOverrides() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    constexpr uint32_t kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
    lowered[0].effective &= ~kOverrides;
    lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~WithoutOverrides() {
    if (lowered_) ::syscall(SYS_capset, &header_, saved_);
  }
  WithoutOverrides(const WithoutOverrides&) = delete;
  WithoutOverrides& operator=(const WithoutOverrides&) = delete;

private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool lowered_ = false;
};

}  // namespace qv::test
