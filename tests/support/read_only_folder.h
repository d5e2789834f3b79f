#pragma once
// A folder that refuses to be written to, also for root: the folder loses its write bits and,
// for the helper's lifetime, the calling thread gives up the capabilities that let root pass
// over file permissions (other threads keep theirs). Everything is put back at the end.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>

#include "support/without_overrides.h"

namespace qv::test {

class ReadOnlyFolder {
public:
  explicit ReadOnlyFolder(std::string path) : path_(std::move(path)) {
    struct stat st;
    if (::stat(path_.c_str(), &st) != 0) return;
    mode_ = st.st_mode & 07777;
    ::chmod(path_.c_str(), mode_ & ~0222u);
    overrides_.emplace();
  }
  ~ReadOnlyFolder() {
    if (!overrides_) return;
    overrides_.reset();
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
  std::optional<WithoutOverrides> overrides_;
};

}  // namespace qv::test
