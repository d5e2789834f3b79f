#include "platform/os/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace qv {

namespace {

std::string LockFilePath(const std::string& folder, const char* file_name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + file_name;
}

}  // namespace

bool IsFolderLockFile(const std::string& name) { return name == HomeLockFileName || name == DataLockFileName; }

TFolderLock::TFolderLock(TFolderLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      folder_(std::move(other.folder_)),
      lock_file_(std::move(other.lock_file_)),
      error_code_(other.error_code_),
      error_(std::move(other.error_)) {}

TFolderLock& TFolderLock::operator=(TFolderLock&& other) noexcept {
  if (this != &other) {
    Unlock();
    fd_ = std::exchange(other.fd_, -1);
    folder_ = std::move(other.folder_);
    lock_file_ = std::move(other.lock_file_);
    error_code_ = other.error_code_;
    error_ = std::move(other.error_);
  }
  return *this;
}

TFolderLock::TResult TFolderLock::Lock(const std::string& folder, const char* file_name) {
  Unlock();
  error_.clear();
  error_code_ = 0;
  lock_file_ = LockFilePath(folder, file_name);
  const std::string& path = lock_file_;
  const auto failed = [&](const char* what, int err) {
    error_code_ = err;
    error_ = std::string(what) + " \"" + path + "\". " + std::strerror(err);
    return TResult::Failed;
  };
  // Not handed to programs started from here (the desktop's mail or help viewer may outlive
  // this program), and never written: the lock, not the content, is what counts. A link is not
  // followed: two programs could reach different files through it.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  int err = errno;
  // A folder this program may only read: a lock file left there still takes a lock.
  if (fd < 0 && (err == EACCES || err == EROFS)) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
      struct stat st {};
      // Neither there nor to be made: nothing can be written in that folder by any program.
      if (errno == ENOENT && ::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return TResult::NotWritable;
      err = errno;
    }
  }
  if (fd < 0) {
    // Only a missing folder (or a file where a folder should be) makes a create fail so; whoever
    // uses the folder says so.
    if (err == ENOENT || err == ENOTDIR) return TResult::NotWritable;
    return failed("Cannot open", err);
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return failed("Cannot open", EISDIR);
  }
  // flock, not fcntl: its lock belongs to this descriptor alone, so reading the same file
  // elsewhere in the program (a copy of the folder) cannot drop it.
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return TResult::InUse;
    return failed("Cannot lock", err);
  }
  fd_ = fd;
  folder_ = folder;
  return TResult::Locked;
}

bool TFolderLock::HeldElsewhere(const std::string& folder, const char* file_name) {
  const std::string path = LockFilePath(folder, file_name);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  int result;
  while ((result = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  const bool held = result != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

std::string TFolderLock::HeldAtOrAbove(const std::string& folder, const std::vector<std::string>& own) {
  // This program's own lock files, known by the file, whatever path leads there.
  std::vector<std::pair<dev_t, ino_t>> own_files;
  for (const std::string& file : own) {
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) own_files.emplace_back(st.st_dev, st.st_ino);
  }
  std::string at = RealFolderPath(folder);
  while (!at.empty()) {
    for (const char* name : {HomeLockFileName, DataLockFileName}) {
      struct stat st {};
      if (::lstat((at + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      bool mine = false;
      for (const auto& [dev, ino] : own_files) mine = mine || (dev == st.st_dev && ino == st.st_ino);
      if (!mine && HeldElsewhere(at, name)) return at;
    }
    if (at == "/") break;
    const size_t up = at.rfind('/', at.size() - 2);
    at = up == std::string::npos ? std::string() : at.substr(0, up + 1);
  }
  return {};
}

void TFolderLock::Unlock() {
  if (fd_ < 0) return;
  // Closing lets the lock go; the file stays, so that a program that opened it meanwhile and
  // one that comes later lock the same file.
  ::close(fd_);
  fd_ = -1;
  folder_.clear();
  lock_file_.clear();
}

std::string RealFolderPath(const std::string& folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::error_code ec;
  std::string real = std::filesystem::weakly_canonical(path, ec).string();
  if (ec || real.empty()) real = path;
  if (real.back() != '/') real += '/';
  return real;
}

}  // namespace qv
