// The calls of FullDisk, defined here so that every caller in the binary reaches them first. Each
// passes to the system call itself, so nothing depends on finding the C library's own symbol.
#include "support/full_disk.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace qv::test {
namespace {

struct DiskState {
  std::mutex mutex;  // guards folder; a leaf lock, taken only for a copy of it
  std::string folder;
  std::atomic<bool> armed{false};
  std::atomic<bool> stop{false};  // a StoppedDisk, not a FullDisk
  std::atomic<bool> full{false};  // a StoppedDisk that is full as well
  std::atomic<int> from{0};
  std::atomic<int> calls{0};
  std::atomic<int> refused{0};
  // A FailingFlush: below flush_folder (guarded by mutex), the flushes of folders or files fail.
  std::string flush_folder;
  std::atomic<int> flush_error{0};
  std::atomic<int> flush_of{0};  // a FailingFlush::Of
  std::atomic<int> flushes_refused{0};
  // An UnwaitedFlush: below unwaited_folder (guarded by mutex), flushes return at once.
  std::string unwaited_folder;
  std::atomic<bool> unwaited{false};
};

DiskState& State() {
  static DiskState* state = new DiskState;  // never freed: calls may come during the exit
  return *state;
}

// The absolute path of path as seen from dir_fd.
std::string Absolute(int dir_fd, const char* path) {
  if (!path) return {};
  if (path[0] == '/') return path;
  char base[PATH_MAX];
  ssize_t n = -1;
  if (dir_fd == AT_FDCWD) {
    if (::getcwd(base, sizeof base)) n = static_cast<ssize_t>(std::strlen(base));
  } else {
    const std::string link = "/proc/self/fd/" + std::to_string(dir_fd);
    n = ::readlink(link.c_str(), base, sizeof base - 1);
  }
  if (n < 0) return path;
  return std::string(base, static_cast<size_t>(n)) + "/" + path;
}

std::string PathOfFd(int fd) {
  char buf[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  return n < 0 ? std::string() : std::string(buf, static_cast<size_t>(n));
}

bool OnDisk(const std::string& path) {
  DiskState& s = State();
  std::string folder;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    folder = s.folder;
  }
  return !folder.empty() && path.compare(0, folder.size(), folder) == 0;
}

// Counts a call that changes the folder of a StoppedDisk; true when it is to fail.
bool Stop(const std::string& path) {
  DiskState& s = State();
  if (!s.armed.load() || !s.stop.load() || !OnDisk(path)) return false;
  const int call = s.calls.fetch_add(1) + 1;
  const int from = s.from.load();
  if (from <= 0 || call < from) return false;
  s.refused.fetch_add(1);
  errno = EIO;
  return true;
}

// A call that needs room below a stopped disk that is full: refused, uncounted; true then.
bool NoRoom(const std::string& path) {
  DiskState& s = State();
  if (!s.armed.load() || !s.full.load() || !OnDisk(path)) return false;
  errno = ENOSPC;
  return true;
}

// Counts a call that needs room on the disk; true when it is to fail.
bool Refuse(const std::string& path) {
  DiskState& s = State();
  if (s.stop.load()) return NoRoom(path) || Stop(path);
  if (!s.armed.load() || !OnDisk(path)) return false;
  const int call = s.calls.fetch_add(1) + 1;
  const int from = s.from.load();
  if (from <= 0 || call < from) return false;
  s.refused.fetch_add(1);
  errno = ENOSPC;
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsRegularFd(int fd) {
  struct stat st;
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool NeedsRoom(int dir_fd, const char* path, int flags) {
  if (!State().armed.load()) return false;
  const std::string abs = Absolute(dir_fd, path);
  if ((flags & O_TMPFILE) == O_TMPFILE) return Refuse(abs);
  if (State().stop.load()) {
    // Only a new file or a cut changes anything; an open for writing alone does not.
    struct stat st;
    const bool exists = ::stat(abs.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) return false;
    if (!exists && (flags & O_CREAT) && NoRoom(abs)) return true;
    const bool changes = exists ? (flags & O_TRUNC) != 0 : (flags & O_CREAT) != 0;
    return changes && Stop(abs);
  }
  if (!(flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) || (flags & O_DIRECTORY)) return false;
  struct stat st;
  const bool exists = ::stat(abs.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return false;  // devices, terminals
  if (!exists && !(flags & O_CREAT)) return false;   // fails on its own
  return Refuse(abs);
}

int OpenAt(int dir_fd, const char* path, int flags, mode_t mode) {
  if (NeedsRoom(dir_fd, path, flags)) return -1;
  return static_cast<int>(::syscall(SYS_openat, dir_fd, path, flags, mode));
}

mode_t ModeArg(int flags, va_list args) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

bool RefusedAt(int dir_fd, const char* path) { return State().armed.load() && Refuse(Absolute(dir_fd, path)); }

bool WriteRefused(int fd) { return State().armed.load() && IsRegularFd(fd) && Refuse(PathOfFd(fd)); }

int RenameAt(int old_dir, const char* from, int new_dir, const char* to, unsigned flags) {
  DiskState& s = State();
  if (s.armed.load() && s.stop.load()) {
    const std::string source = Absolute(old_dir, from), target = Absolute(new_dir, to);
    if (!Exists(target) && NoRoom(target)) return -1;
    if (Stop(OnDisk(source) ? source : target)) return -1;
  } else if (s.armed.load()) {
    const std::string target = Absolute(new_dir, to);
    if (!Exists(target) && Refuse(target)) return -1;
  }
  return static_cast<int>(::syscall(SYS_renameat2, old_dir, from, new_dir, to, flags));
}

// Whether path is folder (a real path, without a trailing slash) or, with below, anything below it.
bool InFolder(const std::string& path, const std::string& folder, bool below) {
  return !folder.empty() && path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || (below && path[folder.size()] == '/'));
}

// The real path of folder, as the path of a descriptor in it shows it: a folder reached through a
// link is seen there.
std::string RealFolder(const std::string& folder) {
  char real[PATH_MAX];
  return ::realpath(folder.c_str(), real) ? real : folder;
}

// True when a flush of fd is to fail, with errno set.
bool FlushRefused(int fd) {
  DiskState& s = State();
  const int error = s.flush_error.load();
  if (error == 0) return false;
  const int of = s.flush_of.load();
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) != (of != FailingFlush::Files)) return false;
  std::string folder;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    folder = s.flush_folder;
  }
  if (!InFolder(PathOfFd(fd), folder, of != FailingFlush::ThisFolder)) return false;
  s.flushes_refused.fetch_add(1);
  errno = error;
  return true;
}

// True when a flush of fd is to come back at once.
bool FlushUnwaited(int fd) {
  DiskState& s = State();
  if (!s.unwaited.load()) return false;
  std::string folder;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    folder = s.unwaited_folder;
  }
  return InFolder(PathOfFd(fd), folder, true);
}

// Removals and cuts change a stopped folder (by path or by descriptor); on a full disk they need
// no room.
bool PathStopped(int dir_fd, const char* path) { return State().armed.load() && Stop(Absolute(dir_fd, path)); }
bool CutStopped(int fd) { return State().armed.load() && State().stop.load() && IsRegularFd(fd) && Stop(PathOfFd(fd)); }

}  // namespace

namespace {
// Refuses (stop: stops) the file-changing calls below folder from the from-th on; a stopped disk
// that is full refuses those that need room as well.
void Arm(const std::string& folder, int from, bool stop, bool full = false) {
  DiskState& s = State();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.folder = folder;
  }
  s.stop = stop;
  s.full = full;
  s.from = from;
  s.calls = 0;
  s.refused = 0;
  s.armed = true;
}

void Disarm() {
  DiskState& s = State();
  s.armed = false;
  s.stop = false;
  s.full = false;
  std::lock_guard<std::mutex> lock(s.mutex);
  s.folder.clear();
}
}  // namespace

FullDisk::FullDisk(const std::string& folder, int from_call) { Arm(folder, from_call, false); }

FullDisk::~FullDisk() { Disarm(); }

int FullDisk::Calls() const { return State().calls.load(); }
int FullDisk::Refused() const { return State().refused.load(); }

StoppedDisk::StoppedDisk(const std::string& folder, int at_call, Room room) {
  Arm(folder, at_call, true, room == Full);
}

StoppedDisk::~StoppedDisk() { Disarm(); }

int StoppedDisk::Calls() const { return State().calls.load(); }
bool StoppedDisk::Stopped() const { return State().refused.load() > 0; }

FailingFlush::FailingFlush(const std::string& folder, Of of, int error) {
  DiskState& s = State();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.flush_folder = RealFolder(folder);
  }
  s.flush_of = of;
  s.flushes_refused = 0;
  s.flush_error = error;
}

FailingFlush::~FailingFlush() {
  DiskState& s = State();
  s.flush_error = 0;
  std::lock_guard<std::mutex> lock(s.mutex);
  s.flush_folder.clear();
}

int FailingFlush::Refused() const { return State().flushes_refused.load(); }

UnwaitedFlush::UnwaitedFlush(const std::string& folder) {
  DiskState& s = State();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.unwaited_folder = RealFolder(folder);
  }
  s.unwaited = true;
}

UnwaitedFlush::~UnwaitedFlush() {
  DiskState& s = State();
  s.unwaited = false;
  std::lock_guard<std::mutex> lock(s.mutex);
  s.unwaited_folder.clear();
}

}  // namespace qv::test

using qv::test::OpenAt;

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = qv::test::ModeArg(flags, args);
  va_end(args);
  return OpenAt(AT_FDCWD, path, flags, mode);
}

int openat(int dir_fd, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = qv::test::ModeArg(flags, args);
  va_end(args);
  return OpenAt(dir_fd, path, flags, mode);
}

int creat(const char* path, mode_t mode) { return OpenAt(AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode); }

// The same calls under the names for large files, which are the same on this platform.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));
int openat64(int dir_fd, const char* path, int flags, ...) __attribute__((alias("openat")));
int creat64(const char* path, mode_t mode) __attribute__((alias("creat")));

ssize_t write(int fd, const void* buf, size_t count) {
  if (qv::test::WriteRefused(fd)) return -1;
  return ::syscall(SYS_write, fd, buf, count);
}

ssize_t pwrite(int fd, const void* buf, size_t count, off_t offset) {
  if (qv::test::WriteRefused(fd)) return -1;
  return ::syscall(SYS_pwrite64, fd, buf, count, offset);
}

ssize_t pwrite64(int fd, const void* buf, size_t count, off_t offset) __attribute__((alias("pwrite")));

ssize_t writev(int fd, const struct iovec* iov, int count) {
  if (qv::test::WriteRefused(fd)) return -1;
  return ::syscall(SYS_writev, fd, iov, count);
}

int renameat2(int old_dir, const char* from, int new_dir, const char* to, unsigned int flags) {
  return qv::test::RenameAt(old_dir, from, new_dir, to, flags);
}
int renameat(int old_dir, const char* from, int new_dir, const char* to) {
  return renameat2(old_dir, from, new_dir, to, 0);
}
int rename(const char* from, const char* to) { return renameat2(AT_FDCWD, from, AT_FDCWD, to, 0); }

int mkdirat(int dir_fd, const char* path, mode_t mode) {
  if (qv::test::RefusedAt(dir_fd, path)) return -1;
  return static_cast<int>(::syscall(SYS_mkdirat, dir_fd, path, mode));
}
int mkdir(const char* path, mode_t mode) { return mkdirat(AT_FDCWD, path, mode); }

int unlinkat(int dir_fd, const char* path, int flags) {
  if (qv::test::PathStopped(dir_fd, path)) return -1;
  return static_cast<int>(::syscall(SYS_unlinkat, dir_fd, path, flags));
}
int unlink(const char* path) { return unlinkat(AT_FDCWD, path, 0); }
int rmdir(const char* path) { return unlinkat(AT_FDCWD, path, AT_REMOVEDIR); }
// The C library's own remove reaches the system directly, past the two above.
int remove(const char* path) {
  if (qv::test::PathStopped(AT_FDCWD, path)) return -1;
  if (::syscall(SYS_unlinkat, AT_FDCWD, path, 0) == 0) return 0;
  if (errno != EISDIR && errno != EPERM) return -1;
  return static_cast<int>(::syscall(SYS_unlinkat, AT_FDCWD, path, AT_REMOVEDIR));
}

int ftruncate(int fd, off_t length) {
  if (qv::test::CutStopped(fd)) return -1;
  return static_cast<int>(::syscall(SYS_ftruncate, fd, length));
}
int ftruncate64(int fd, off_t length) __attribute__((alias("ftruncate")));
int truncate(const char* path, off_t length) {
  if (qv::test::PathStopped(AT_FDCWD, path)) return -1;
  return static_cast<int>(::syscall(SYS_truncate, path, length));
}
int truncate64(const char* path, off_t length) __attribute__((alias("truncate")));

int fsync(int fd) {
  if (qv::test::FlushRefused(fd)) return -1;
  if (qv::test::FlushUnwaited(fd)) return 0;
  return static_cast<int>(::syscall(SYS_fsync, fd));
}
int fdatasync(int fd) {
  if (qv::test::FlushRefused(fd)) return -1;
  if (qv::test::FlushUnwaited(fd)) return 0;
  return static_cast<int>(::syscall(SYS_fdatasync, fd));
}

int linkat(int old_dir, const char* from, int new_dir, const char* to, int flags) {
  if (qv::test::RefusedAt(new_dir, to)) return -1;
  return static_cast<int>(::syscall(SYS_linkat, old_dir, from, new_dir, to, flags));
}
int link(const char* from, const char* to) { return linkat(AT_FDCWD, from, AT_FDCWD, to, 0); }

}  // extern "C"
