#include "platform/os/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace qv {

bool IsFolderLockFile(const std::string& name) { return name == HomeLockFileName || name == DataLockFileName; }

TFolderLock::TFolderLock(TFolderLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), folder_(std::move(other.folder_)), error_(std::move(other.error_)) {}

TFolderLock& TFolderLock::operator=(TFolderLock&& other) noexcept {
  if (this != &other) {
    Unlock();
    fd_ = std::exchange(other.fd_, -1);
    folder_ = std::move(other.folder_);
    error_ = std::move(other.error_);
  }
  return *this;
}

TFolderLock::TResult TFolderLock::Lock(const std::string& folder, const char* file_name) {
  Unlock();
  error_.clear();
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += file_name;
  // Not handed to programs started from here (the desktop's mail or help viewer may outlive
  // this program), and never written: the lock, not the content, is what counts.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  // A folder this program may only read: a lock file left there still takes a lock.
  if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    error_ = "Cannot open \"" + path + "\". " + std::strerror(errno);
    return TResult::Failed;
  }
  // flock, not fcntl: its lock belongs to this descriptor alone, so reading the same file
  // elsewhere in the program (a copy of the folder) cannot drop it.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return TResult::InUse;
    error_ = "Cannot lock \"" + path + "\". " + std::strerror(err);
    return TResult::Failed;
  }
  fd_ = fd;
  folder_ = folder;
  return TResult::Locked;
}

bool TFolderLock::HeldElsewhere(const std::string& folder, const char* file_name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += file_name;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  int result;
  while ((result = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  const bool held = result != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

void TFolderLock::Unlock() {
  if (fd_ < 0) return;
  // Closing lets the lock go; the file stays, so that a program that opened it meanwhile and
  // one that comes later lock the same file.
  ::close(fd_);
  fd_ = -1;
  folder_.clear();
}

}  // namespace qv
