#include "platform/os/folder_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/os/os_random.h"

namespace qv {

namespace {

std::string LockFilePath(const std::string& folder, const char* file_name) {
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + file_name;
}

// flock without blocking, again when a signal came between: 0 or the system's error number.
int FlockNow(int fd, int operation) {
  while (::flock(fd, operation | LOCK_NB) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

// Whether a lock other than this descriptor's holds the file. Looked at with a shared lock, taken
// for a moment only when nobody holds it: starts that look at the same time do not see each other
// as holders, and one that is locking the file meanwhile tries again (TryLock).
bool HeldByAnother(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool held = FlockNow(fd, LOCK_SH) == EWOULDBLOCK;
  ::close(fd);
  return held;
}

// Makes folder when missing (with every missing folder above it when all_levels) and adds what it
// made to made, outermost first: 0, or the system's error number with the folder that could not
// be made in failed.
int MakeFolders(const std::string& folder, bool all_levels, std::vector<std::string>& made, std::string& failed) {
  std::string target = folder;
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  const auto make = [&](const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) {
      made.push_back(path);
      return 0;
    }
    int err = errno;
    struct stat st {};
    if (err == EEXIST) err = ::stat(path.c_str(), &st) != 0 ? errno : S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (err != 0) failed = path;
    return err;
  };
  if (!all_levels) return make(target);
  for (size_t slash = target.find('/', 1); slash != std::string::npos; slash = target.find('/', slash + 1)) {
    struct stat st {};
    const std::string path = target.substr(0, slash);
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    if (const int err = make(path)) return err;
  }
  return make(target);
}

std::string RandomHex() {
  unsigned char bytes[8];
  FillOsRandom(bytes, sizeof bytes);
  char hex[17];
  for (size_t i = 0; i < sizeof bytes; ++i) std::snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
  return hex;
}

// This user's list of held folders: a folder of entries "<random>.held", one per lock, each
// holding "<device> <inode>" of its lock file, a line break and the folder's real path. The entry
// is locked by its lock for as long as it stands, so an entry nobody locks is a leftover of a
// program that crashed. In the user's runtime folder, which is private to the user, on no disk and
// never cleared while the user is logged on; else (none, or one left from another user, as after
// su) in the common temporary folder, under the user's number.
std::string HeldListFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st {};
  if (runtime && runtime[0] == '/' && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid())
    return std::string(runtime) + "/quarvel-held/";
  return "/tmp/quarvel-held-" + std::to_string(::getuid()) + "/";
}

constexpr const char* HeldEntrySuffix = ".held";

// Makes the list's folder when missing: 0, or the system's error number. Only a folder of the
// user's own that nobody else can write is used: another user could plant or hide entries there.
int PrepareHeldList(const std::string& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return errno;
  if (!S_ISDIR(st.st_mode)) return ENOTDIR;
  if (st.st_uid != ::getuid() || (st.st_mode & 022) != 0) return EACCES;
  return 0;
}

bool WriteAll(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Enters the lock file lock (its identity) and the folder real in the list: 0, with the entry's
// name and descriptor, which holds the entry's lock; else the system's error number and the path
// that failed.
int AddHeldEntry(const struct stat& lock, const std::string& real, int& fd, std::string& entry, std::string& failed) {
  const std::string dir = HeldListFolder();
  if (const int err = PrepareHeldList(dir)) {
    failed = dir;
    return err;
  }
  const std::string id = RandomHex();
  // Written and locked under a name that no look at the list takes for an entry; it becomes one
  // whole and locked, by its rename.
  const std::string temp = dir + "." + id;
  fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  int err = fd < 0 ? errno : FlockNow(fd, LOCK_EX);
  const std::string text = std::to_string(lock.st_dev) + " " + std::to_string(lock.st_ino) + "\n" + real;
  if (err == 0 && !WriteAll(fd, text)) err = errno ? errno : EIO;
  entry = dir + id + HeldEntrySuffix;
  if (err == 0 && ::rename(temp.c_str(), entry.c_str()) != 0) err = errno;
  if (err == 0) return 0;
  failed = temp;
  if (fd >= 0) {
    ::unlink(temp.c_str());
    ::close(fd);
  }
  fd = -1;
  entry.clear();
  return err;
}

void RemoveHeldEntry(int& fd, std::string& entry) {
  if (fd < 0) return;
  // Removed while its lock is held: a look at the list meanwhile takes it for a held folder.
  ::unlink(entry.c_str());
  ::close(fd);
  fd = -1;
  entry.clear();
}

struct THeldEntry {
  std::string device, inode;  // of the lock file
  std::string folder;         // real path, ending in "/"
};

// The entries of the list that a lock holds; leftovers of programs that crashed are removed.
std::vector<THeldEntry> HeldEntries() {
  std::vector<THeldEntry> held;
  const std::string dir = HeldListFolder();
  DIR* d = ::opendir(dir.c_str());
  if (!d) return held;
  const std::string suffix = HeldEntrySuffix;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name.empty() || name[0] == '.' || name.size() <= suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string path = dir + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    // A shared lock is got only when no lock holds the entry: every lock holds its own alone from
    // before the entry has its name until after it lost it.
    const int err = FlockNow(fd, LOCK_SH);
    if (err == 0) ::unlink(path.c_str());
    std::string text;
    char buf[4096];
    ssize_t n = 0;
    while (err == EWOULDBLOCK && ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)))
      if (n > 0) text.append(buf, static_cast<size_t>(n));
    ::close(fd);
    const size_t space = text.find(' '), line = text.find('\n');
    if (err != EWOULDBLOCK || space == std::string::npos || line == std::string::npos || line < space) continue;
    held.push_back({text.substr(0, space), text.substr(space + 1, line - space - 1), text.substr(line + 1)});
  }
  ::closedir(d);
  return held;
}

}  // namespace

bool IsFolderLockFile(const std::string& name) { return name == HomeLockFileName || name == DataLockFileName; }

TFolderLock::TFolderLock(TFolderLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      created_(std::exchange(other.created_, false)),
      made_(std::move(other.made_)),
      entry_fd_(std::exchange(other.entry_fd_, -1)),
      entry_(std::move(other.entry_)),
      folder_(std::move(other.folder_)),
      lock_file_(std::move(other.lock_file_)),
      error_path_(std::move(other.error_path_)),
      error_code_(other.error_code_),
      fault_(other.fault_),
      error_(std::move(other.error_)) {
  other.made_.clear();
}

TFolderLock& TFolderLock::operator=(TFolderLock&& other) noexcept {
  if (this != &other) {
    Unlock();
    fd_ = std::exchange(other.fd_, -1);
    created_ = std::exchange(other.created_, false);
    made_ = std::move(other.made_);
    other.made_.clear();
    entry_fd_ = std::exchange(other.entry_fd_, -1);
    entry_ = std::move(other.entry_);
    folder_ = std::move(other.folder_);
    lock_file_ = std::move(other.lock_file_);
    error_path_ = std::move(other.error_path_);
    error_code_ = other.error_code_;
    fault_ = other.fault_;
    error_ = std::move(other.error_);
  }
  return *this;
}

TFolderLock::TResult TFolderLock::Lock(const std::string& folder, const char* file_name) {
  return Take(folder, file_name, nullptr);
}

TFolderLock::TResult TFolderLock::Claim(const std::string& folder, const char* file_name, TMake make) {
  return Take(folder, file_name, &make);
}

TFolderLock::TTry TFolderLock::TryLock(const std::string& path, bool making) {
  created_ = false;
  const auto failed = [&](const char* what, int err, TLockFault fault) {
    error_code_ = err;
    error_path_ = path;
    fault_ = fault;
    error_ = std::string(what) + " \"" + path + "\". " + std::strerror(err);
    return TTry::Failed;
  };
  // Not handed to programs started from here (the desktop's mail or help viewer may outlive
  // this program), and never written: the lock, not the content, is what counts. A link is not
  // followed: two programs could reach different files through it.
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  int err = errno;
  if (fd < 0 && err == ENOENT) {
    // Made here, or found made by another program meanwhile; only a file made here is removed
    // by Withdraw.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    err = errno;
    if (fd >= 0) {
      created_ = true;
    } else if (err == EEXIST) {
      return TTry::Again;
    } else if (err == ENOENT || err == ENOTDIR) {
      // The folder is missing: one made here was removed by another start that made it as well.
      return making ? TTry::Again : TTry::NotWritable;
    } else if (err == EACCES || err == EROFS) {
      // Neither there nor to be made: nothing can be written in that folder by any program.
      return TTry::NotWritable;
    }
  }
  // A folder this program may only read: a lock file left there still takes a lock.
  if (fd < 0 && (err == EACCES || err == EROFS)) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    err = errno;
    if (fd < 0 && err == ENOENT) return TTry::Again;
  }
  if (fd < 0) {
    // A file where the folder should be: whoever uses the folder says so.
    if (err == ENOTDIR) return TTry::NotWritable;
    struct stat st {};
    if (err == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return failed("Cannot open", err, TLockFault::Link);
    return failed("Cannot open", err, err == EISDIR ? TLockFault::Folder : TLockFault::System);
  }
  struct stat by_fd {};
  if (::fstat(fd, &by_fd) == 0 && S_ISDIR(by_fd.st_mode)) {
    ::close(fd);
    return failed("Cannot open", EISDIR, TLockFault::Folder);
  }
  // flock, not fcntl: its lock belongs to this descriptor alone, so reading the same file
  // elsewhere in the program (a copy of the folder) cannot drop it.
  for (int tries = 0;; ++tries) {
    err = FlockNow(fd, LOCK_EX);
    if (err == 0) break;
    if (err != EWOULDBLOCK) {
      if (created_) ::unlink(path.c_str());
      ::close(fd);
      created_ = false;
      return failed("Cannot lock", err, TLockFault::System);
    }
    // A program that holds the file holds it alone; another start looking whether it is held
    // holds it shared, for a moment.
    if (tries >= 1000 || FlockNow(fd, LOCK_SH) != 0) {
      ::close(fd);
      created_ = false;
      return TTry::InUse;
    }
    ::flock(fd, LOCK_UN);
    ::usleep(1000);
  }
  // A start that made the file and ended without running removes it while still holding it: a
  // lock got on it afterwards holds a file that is no longer there.
  struct stat by_path {};
  if (::fstat(fd, &by_fd) != 0 || ::lstat(path.c_str(), &by_path) != 0 || by_fd.st_dev != by_path.st_dev ||
      by_fd.st_ino != by_path.st_ino) {
    ::close(fd);
    created_ = false;
    return TTry::Again;
  }
  fd_ = fd;
  return TTry::Locked;
}

TFolderLock::TResult TFolderLock::Take(const std::string& folder, const char* file_name, const TMake* make) {
  Unlock();
  error_.clear();
  error_path_.clear();
  error_code_ = 0;
  fault_ = TLockFault::System;
  lock_file_ = LockFilePath(folder, file_name);
  // Another start may remove a folder or a lock file it made, between this one's steps: the steps
  // are taken again.
  for (int attempt = 0; attempt < 64; ++attempt) {
    if (make) {
      if (const int err = MakeFolders(folder, *make == TMake::AllLevels, made_, error_path_)) {
        error_code_ = err;
        error_ = "Cannot create folder \"" + error_path_ + "\". " + std::strerror(err);
        RemoveMadeFolders();
        return TResult::NotMade;
      }
    }
    switch (TryLock(lock_file_, make != nullptr)) {
      case TTry::Again: continue;
      case TTry::NotWritable: return TResult::NotWritable;
      case TTry::InUse: RemoveMadeFolders(); return TResult::InUse;
      case TTry::Failed: RemoveMadeFolders(); return TResult::Failed;
      case TTry::Locked: break;
    }
    struct stat st {};
    int err = ::fstat(fd_, &st) != 0 ? errno : 0;
    if (err == 0) err = AddHeldEntry(st, RealFolderPath(folder), entry_fd_, entry_, error_path_);
    if (err != 0) {
      if (created_) ::unlink(lock_file_.c_str());
      ::close(fd_);
      fd_ = -1;
      created_ = false;
      RemoveMadeFolders();
      error_code_ = err;
      error_ = "Cannot write \"" + error_path_ + "\". " + std::strerror(err);
      lock_file_ = error_path_;
      return TResult::Failed;
    }
    folder_ = folder;
    return TResult::Locked;
  }
  RemoveMadeFolders();
  error_code_ = EAGAIN;
  error_path_ = lock_file_;
  error_ = "Cannot lock \"" + lock_file_ + "\". " + std::strerror(EAGAIN);
  return TResult::Failed;
}

void TFolderLock::RemoveMadeFolders() {
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) ::rmdir(it->c_str());
  made_.clear();
}

void TFolderLock::Unlock() {
  RemoveHeldEntry(entry_fd_, entry_);
  // Closing lets the lock go; the file stays, so that a program that opened it meanwhile and
  // one that comes later lock the same file.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  created_ = false;
  made_.clear();
  folder_.clear();
  lock_file_.clear();
}

void TFolderLock::Withdraw() {
  RemoveHeldEntry(entry_fd_, entry_);
  // Removed while still held: a start that opened it meanwhile finds, once it has the lock, that
  // the file is gone, and takes another.
  if (fd_ >= 0 && created_) ::unlink(lock_file_.c_str());
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  RemoveMadeFolders();
  Unlock();
}

std::optional<TFolderConflict> TFolderLock::Conflict(const std::string& folder, const std::vector<std::string>& own) {
  // This program's own lock files, known by the file, whatever path leads there.
  std::vector<std::pair<std::string, std::string>> own_files;
  for (const std::string& file : own) {
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) own_files.emplace_back(std::to_string(st.st_dev), std::to_string(st.st_ino));
  }
  const auto mine = [&](const std::string& device, const std::string& inode) {
    for (const auto& [d, i] : own_files)
      if (d == device && i == inode) return true;
    return false;
  };
  const std::string real = RealFolderPath(folder);
  for (std::string at = real; !at.empty();) {
    for (const char* name : {HomeLockFileName, DataLockFileName}) {
      struct stat st {};
      if (::lstat((at + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      if (!mine(std::to_string(st.st_dev), std::to_string(st.st_ino)) && HeldByAnother(at + name))
        return TFolderConflict{at == real ? TFolderPlace::Same : TFolderPlace::Inside, at};
    }
    if (at == "/") break;
    const size_t up = at.rfind('/', at.size() - 2);
    at = up == std::string::npos ? std::string() : at.substr(0, up + 1);
  }
  std::optional<TFolderConflict> found;
  for (const THeldEntry& held : HeldEntries()) {
    if (mine(held.device, held.inode)) continue;
    const std::string& other = held.folder;
    if (other == real) return TFolderConflict{TFolderPlace::Same, other};
    if (real.size() > other.size() && real.compare(0, other.size(), other) == 0) {
      if (!found || found->Place != TFolderPlace::Inside || other.size() > found->Held.size())
        found = TFolderConflict{TFolderPlace::Inside, other};
    } else if (other.size() > real.size() && other.compare(0, real.size(), real) == 0 &&
               (!found || (found->Place == TFolderPlace::Holds && other.size() < found->Held.size()))) {
      found = TFolderConflict{TFolderPlace::Holds, other};
    }
  }
  return found;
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
