#pragma once
// A folder that refuses to be written to, also for root: the folder loses its write bits and,
// for the helper's lifetime, the calling thread gives up the capabilities that let root pass
// over file permissions (other threads keep theirs). Everything is put back at the end.
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>

namespace qv::test {

class ReadOnlyFolder {
public:
  explicit ReadOnlyFolder(std::string path) : path_(std::move(path)) {
    struct stat st;
    if (::stat(path_.c_str(), &st) != 0) return;
    mode_ = st.st_mode & 07777;
    ::chmod(path_.c_str(), mode_ & ~0222u);
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    constexpr uint32_t kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
    lowered[0].effective &= ~kOverrides;
    lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
  }
  ~ReadOnlyFolder() {
    if (lowered_) ::syscall(SYS_capset, &header_, saved_);
    ::chmod(path_.c_str(), mode_);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

  // Whether making a file in the folder really fails now.
  bool Refuses() const {
    const std::string probe = path_ + "/.qv-write-probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return true;
    ::close(fd);
    ::unlink(probe.c_str());
    return false;
  }

private:
  std::string path_;
  mode_t mode_ = 0755;
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool lowered_ = false;
};

}  // namespace qv::test
