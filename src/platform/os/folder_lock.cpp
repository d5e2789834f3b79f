#include "platform/os/folder_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <utility>

#include "platform/os/home_folder.h"
#include "platform/os/os_random.h"
#include "platform/os/trusted_way.h"
#include "platform/os/user_database.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/stream.h"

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

// The home of this user's account, from the user database: a start from the desktop, from cron,
// after su or with env -i finds the same one, whatever its $HOME says. The user's home
// (UserHomeFolder: $HOME) only for a user that the database does not know. Ends in "/".
std::string AccountHome() {
  std::string home = AccountHomeFolder();
  if (home.empty()) home = UserHomeFolder();
  if (home.empty() || home[0] != '/') home = "/";
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  return home == "/" ? home : home + "/";
}

// A descriptor closed with the object.
class TFd {
public:
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return fd_; }

private:
  int fd_;
};

// What is wrong with a folder of a way, for the lock's own error text.
std::string FaultText(TLockFault fault, int err) {
  switch (fault) {
    case TLockFault::Link: return "It is a link.";
    case TLockFault::Foreign: return "Another user owns it.";
    case TLockFault::Writable: return "Others may write in it.";
    case TLockFault::DefaultAcl: return "Its default ACL lets others write in what is made in it.";
    case TLockFault::NotFolder: return "It is not a folder.";
    case TLockFault::ReadOnly: return "Nothing can be written in it: " + SystemErrorText(err);
    case TLockFault::HomeMissing: return "The account's home folder is missing.";
    case TLockFault::HomeReadOnly: return "The account's home folder cannot be written: " + SystemErrorText(err);
    default: return SystemErrorText(err);
  }
}

// The list's place below the account's home: the folders above it, then the list itself.
constexpr const char* HeldListSteps[] = {".local", "state", "quarvel-held"};

// Opens this user's list of held folders, made first when missing if make: its descriptor, else
// -1 with why in fault. The list is never reached through a link, and used only when it is the
// user's own and nobody else may write in it, and when nobody else can change the way to it (see
// TTrustedWay): another user could hide a held folder there, or have the removal of leftovers
// reach files of theirs.
int OpenHeldList(bool make, TWayFault& fault) {
  TTrustedWay way(0700);
  const std::string home = AccountHome();
  bool ok = way.Start(home);
  if (!ok) {
    fault = way.Fault();
    if (fault.Fault == TLockFault::System && fault.Code == ENOENT) fault.Fault = TLockFault::HomeMissing;
    return -1;
  }
  for (const char* step : HeldListSteps)
    ok = ok &&
         way.Enter(step, make, step == HeldListSteps[std::size(HeldListSteps) - 1] ? TWayStep::List : TWayStep::Way);
  if (!ok) {
    fault = way.Fault();
    return -1;
  }
  const int list = way.Release(true);
  if (list < 0) fault = way.Fault();
  return list;
}

// The list's entries: "<random>.held", one per lock, each holding "<device> <inode>" of its lock
// file, the machine, a line break and the folder's real path. The entry is locked by its lock for
// as long as it stands, so an entry nobody locks is a leftover of a program that crashed.
constexpr const char* HeldEntrySuffix = ".held";
constexpr size_t EntryIdLength = 16;
constexpr off_t MaxEntrySize = 8192;

bool IsLowerHex(const std::string& text) {
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Whether name is one the program gives an entry.
bool IsEntryName(const std::string& name) {
  const std::string suffix = HeldEntrySuffix;
  if (name.size() != EntryIdLength + suffix.size() || name.compare(EntryIdLength, suffix.size(), suffix) != 0)
    return false;
  return IsLowerHex(name.substr(0, EntryIdLength));
}

// This machine, by its machine id ("-" without one): a home shared by several machines holds one
// list for all of them, and a folder another machine holds is not one this machine's programs use.
std::string MachineId() {
  for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    const int fd = ::open(file, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) continue;
    char buf[64];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    std::string id(buf, n > 0 ? static_cast<size_t>(n) : 0);
    id = id.substr(0, id.find('\n'));
    if (id.size() == 32 && IsLowerHex(id)) return id;
  }
  return "-";
}

struct THeldEntry {
  std::string device, inode;  // of the lock file
  std::string machine;
  std::string folder;  // real path, ending in "/"
};

// An entry's text as the program writes it; anything else is not the program's.
std::optional<THeldEntry> ParseEntry(const std::string& text) {
  const size_t line = text.find('\n');
  const size_t first = text.find(' '), second = first < line ? text.find(' ', first + 1) : std::string::npos;
  if (line == std::string::npos || second >= line || text.find(' ', second + 1) < line) return std::nullopt;
  const auto digits = [&](size_t from, size_t to) {
    if (from == to) return false;
    for (size_t i = from; i < to; ++i)
      if (text[i] < '0' || text[i] > '9') return false;
    return true;
  };
  // The folder's path is the rest, whatever it holds (a line break too).
  THeldEntry entry{text.substr(0, first), text.substr(first + 1, second - first - 1),
                   text.substr(second + 1, line - second - 1), text.substr(line + 1)};
  const std::string& folder = entry.folder;
  if (!digits(0, first) || !digits(first + 1, second) || entry.machine.empty() || folder.empty() ||
      folder.front() != '/' || folder.back() != '/')
    return std::nullopt;
  return entry;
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

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Enters the lock file lock (its identity) and the folder real in the list (open as list): 0, with
// the entry's name and descriptor, which holds the entry's lock; else the system's error number,
// with why in fault.
int AddHeldEntry(int list, const struct stat& lock, const std::string& real, int& fd, std::string& entry,
                 TWayFault& fault) {
  int err = 0;
  const std::string id = RandomHex();
  // Written and locked under a name that no look at the list takes for an entry; it becomes one
  // whole and locked, by its rename.
  const std::string temp = "." + id;
  fd = ::openat(list, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  err = fd < 0 ? errno : FlockNow(fd, LOCK_EX);
  const std::string text =
      std::to_string(lock.st_dev) + " " + std::to_string(lock.st_ino) + " " + MachineId() + "\n" + real;
  if (err == 0 && !WriteAll(fd, text)) err = errno ? errno : EIO;
  entry = id + HeldEntrySuffix;
  if (err == 0 && ::renameat(list, temp.c_str(), list, entry.c_str()) != 0) err = errno;
  if (err != 0) {
    if (fd >= 0) {
      ::unlinkat(list, temp.c_str(), 0);
      ::close(fd);
    }
    fd = -1;
    entry.clear();
    fault = {HeldListFolder(), TLockFault::System, err, ""};
  }
  return err;
}

// Removes the entry fd holds from the list, when the list still has it under its name.
void RemoveHeldEntry(int& fd, std::string& entry) {
  if (fd < 0) return;
  TWayFault fault;
  // Removed while its lock is held: a look at the list meanwhile takes it for a held folder.
  if (const int list = OpenHeldList(false, fault); list >= 0) {
    struct stat mine {};
    struct stat there {};
    if (::fstat(fd, &mine) == 0 && ::fstatat(list, entry.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(mine, there))
      ::unlinkat(list, entry.c_str(), 0);
    ::close(list);
  }
  ::close(fd);
  fd = -1;
  entry.clear();
}

// The entries of the list that a lock holds; leftovers of programs that crashed are removed. Only
// what the program writes is read or removed: a plain file of the user's own, with one name, an
// entry's name and an entry's text. Nothing there is opened in a way that could block.
std::vector<THeldEntry> HeldEntries() {
  std::vector<THeldEntry> held;
  TWayFault fault;
  const int list = OpenHeldList(false, fault);
  if (list < 0) return held;
  const std::string machine = MachineId();
  const int scan = ::fcntl(list, F_DUPFD_CLOEXEC, 0);
  DIR* d = scan >= 0 ? ::fdopendir(scan) : nullptr;
  if (!d && scan >= 0) ::close(scan);
  while (const dirent* e = d ? ::readdir(d) : nullptr) {
    const std::string name = e->d_name;
    if (!IsEntryName(name)) continue;
    const int fd = ::openat(list, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1 ||
        st.st_size > MaxEntrySize) {
      ::close(fd);
      continue;
    }
    // A shared lock is got only when no lock holds the entry: every lock holds its own alone from
    // before the entry has its name until after it lost it.
    const int lock = FlockNow(fd, LOCK_SH);
    std::string text;
    char buf[4096];
    ssize_t n = 0;
    while (text.size() <= static_cast<size_t>(MaxEntrySize) &&
           ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR)))
      if (n > 0) text.append(buf, static_cast<size_t>(n));
    auto entry = ParseEntry(text);
    // Another machine's entries are that machine's to see and to remove.
    if (entry && entry->machine != machine) entry.reset();
    struct stat there {};
    if (entry && lock == EWOULDBLOCK)
      held.push_back(*entry);
    else if (entry && lock == 0 && ::fstatat(list, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
             SameFile(st, there))
      ::unlinkat(list, name.c_str(), 0);
    ::close(fd);
  }
  if (d) ::closedir(d);
  ::close(list);
  return held;
}

// What a look at a lock file of another program finds.
enum class TLook { Free, Held, Unreadable };

// Whether a lock other than this descriptor's holds the file. Looked at with a shared lock, taken
// for a moment only when nobody holds it: starts that look at the same time do not see each other
// as holders, and one that is locking the file meanwhile tries again (TryLock). A file that cannot
// be opened (another user's, readable by nobody else) may be held: code says why.
TLook LookAtLock(const std::string& path, int& code) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    code = errno;
    return code == ENOENT ? TLook::Free : TLook::Unreadable;
  }
  struct stat st {};
  const bool held = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && FlockNow(fd, LOCK_SH) == EWOULDBLOCK;
  ::close(fd);
  return held ? TLook::Held : TLook::Free;
}

}  // namespace

bool IsFolderLockFile(const std::string& name) { return name == HomeLockFileName || name == DataLockFileName; }

std::string HeldListFolder() {
  std::string path = AccountHome();
  for (const char* step : HeldListSteps) path += std::string(step) + "/";
  return path;
}

bool IsHeldListFolder(const std::string& path) { return path == HeldListFolder(); }

bool AclLetsOthersWrite(const std::string& acl, uid_t user, gid_t group, const TUserDatabase& database) {
  // A header (version 2), then entries of 8 bytes: tag and permissions (16 bits each) and the
  // user's or group's id (32 bits), all little-endian.
  constexpr uint32_t Version = 2;
  constexpr uint16_t UserObj = 0x01, NamedUser = 0x02, GroupObj = 0x04, NamedGroup = 0x08, Mask = 0x10, Other = 0x20,
                     Write = 0x02;
  const auto* bytes = reinterpret_cast<const uint8_t*>(acl.data());
  const auto u16 = [&](size_t at) { return GetLE16(bytes + at); };
  const auto u32 = [&](size_t at) { return GetLE32(bytes + at); };
  // What cannot be read as an ACL may let anyone write.
  if (acl.size() < 4 || (acl.size() - 4) % 8 != 0 || u32(0) != Version) return true;
  uint16_t mask = 0x7;
  for (size_t at = 4; at < acl.size(); at += 8)
    if (u16(at) == Mask) mask = u16(at + 2);
  for (size_t at = 4; at < acl.size(); at += 8) {
    const uint16_t tag = u16(at);
    // The mask limits what the named entries and the owning group get; the others' entry is not
    // limited by it.
    const bool writes = (u16(at + 2) & Write) != 0 && (tag == Other || (mask & Write) != 0);
    const uint32_t id = u32(at + 4);
    switch (tag) {
      case UserObj:
      case Mask: break;
      case NamedUser:
        // root may write anywhere anyway.
        if (writes && id != user && id != 0) return true;
        break;
      case GroupObj:
        if (writes && !IsPrivateGroup(group, user, database)) return true;
        break;
      case NamedGroup:
        if (writes && !IsPrivateGroup(static_cast<gid_t>(id), user, database)) return true;
        break;
      case Other:
        if (writes) return true;
        break;
      default: return true;
    }
  }
  return false;
}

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
    error_ = std::string(what) + " \"" + path + "\". " + SystemErrorText(err);
    return TTry::Failed;
  };
  // Not handed to programs started from here (the desktop's mail or help viewer may outlive
  // this program), and never written: the lock, not the content, is what counts. A link is not
  // followed: two programs could reach different files through it. Nothing opened here may
  // block (a FIFO in its place).
  constexpr int Flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  int fd = ::open(path.c_str(), O_RDWR | Flags);
  int err = errno;
  if (fd < 0 && err == ENOENT) {
    // Made here, or found made by another program meanwhile; only a file made here is removed
    // by Withdraw. Readable by everyone whatever the umask: other users' starts look at it.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | Flags, 0644);
    err = errno;
    if (fd >= 0) {
      created_ = true;
      ::fchmod(fd, 0644);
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
  bool read_only = false;
  if (fd < 0 && (err == EACCES || err == EROFS)) {
    fd = ::open(path.c_str(), O_RDONLY | Flags);
    err = errno;
    if (fd < 0 && err == ENOENT) return TTry::Again;
    read_only = true;
  }
  if (fd < 0) {
    // A file where the folder should be: whoever uses the folder says so.
    if (err == ENOTDIR) return TTry::NotWritable;
    struct stat st {};
    if (err == ELOOP && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return failed("Cannot open", err, TLockFault::Link);
    // Another user's lock file that only its owner may read: whether it is held cannot be told.
    if (read_only && err == EACCES) return failed("Cannot read", err, TLockFault::Unreadable);
    return failed("Cannot open", err, err == EISDIR ? TLockFault::Folder : TLockFault::System);
  }
  struct stat by_fd {};
  if (::fstat(fd, &by_fd) == 0 && !S_ISREG(by_fd.st_mode)) {
    ::close(fd);
    if (created_) ::unlink(path.c_str());
    created_ = false;
    return S_ISDIR(by_fd.st_mode) ? failed("Cannot open", EISDIR, TLockFault::Folder)
                                  : failed("Cannot open", EINVAL, TLockFault::Special);
  }
  // One left by an earlier version under a strict umask is opened to other users' starts too.
  if (by_fd.st_uid == ::geteuid() && (by_fd.st_mode & 044) != 044) ::fchmod(fd, (by_fd.st_mode & 07777) | 044);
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
  const auto list_failed = [&](int err, const TWayFault& list_fault) {
    RemoveMadeFolders();
    // The list's own error names the list, and the folder that fails.
    error_code_ = err;
    lock_file_ = HeldListFolder();
    error_path_ = list_fault.Folder.empty() ? lock_file_ : list_fault.Folder;
    fault_ = list_fault.Fault;
    const std::string why = FaultText(fault_, err);
    error_ = "Cannot use the list of held folders \"" + lock_file_ + "\". " +
             (error_path_ == lock_file_ ? why : "The folder \"" + error_path_ + "\" on its way: " + why);
    return TResult::Failed;
  };
  // The way to the list is checked, and the list made, before anything is made or opened in
  // folder: a folder on that way that another user may change fails the lock before a lock file is
  // made in it or below it (the home lies below ~/.local too).
  TWayFault list_fault;
  const TFd list(OpenHeldList(true, list_fault));
  if (list.Get() < 0) return list_failed(list_fault.Code ? list_fault.Code : EIO, list_fault);
  // Another start may remove a folder or a lock file it made, between this one's steps: the steps
  // are taken again.
  for (int attempt = 0; attempt < 64; ++attempt) {
    if (make && *make == TMake::TrustedWay) {
      TWayFault way;
      const int reached = OpenTrustedFolder(folder, true, made_, way);
      if (reached >= 0) {
        ::close(reached);
      } else if (!way.Unmade.empty()) {
        error_path_ = way.Unmade;
        error_code_ = way.Code;
        error_ = "Cannot create folder \"" + error_path_ + "\". " + SystemErrorText(error_code_);
        RemoveMadeFolders();
        return TResult::NotMade;
      } else {
        error_path_ = way.Folder;
        error_code_ = way.Code;
        fault_ = way.Fault;
        error_ = "Cannot use folder \"" + folder + "\". " +
                 (way.Folder == LockFilePath(folder, "") ? "" : "The folder \"" + way.Folder + "\" on its way: ") +
                 FaultText(fault_, error_code_);
        RemoveMadeFolders();
        return TResult::Untrusted;
      }
    } else if (make) {
      if (const int err = MakeFolders(folder, *make == TMake::AllLevels, made_, error_path_)) {
        error_code_ = err;
        error_ = "Cannot create folder \"" + error_path_ + "\". " + SystemErrorText(err);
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
    if (err == 0) err = AddHeldEntry(list.Get(), st, RealFolderPath(folder), entry_fd_, entry_, list_fault);
    if (err != 0) {
      if (created_) ::unlink(lock_file_.c_str());
      ::close(fd_);
      fd_ = -1;
      created_ = false;
      if (list_fault.Folder.empty()) list_fault = {HeldListFolder(), TLockFault::System, err, ""};
      return list_failed(err, list_fault);
    }
    folder_ = folder;
    return TResult::Locked;
  }
  RemoveMadeFolders();
  error_code_ = EAGAIN;
  error_path_ = lock_file_;
  error_ = "Cannot lock \"" + lock_file_ + "\". " + SystemErrorText(EAGAIN);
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
      if (mine(std::to_string(st.st_dev), std::to_string(st.st_ino))) continue;
      const TFolderPlace place = at == real ? TFolderPlace::Same : TFolderPlace::Inside;
      int code = 0;
      switch (LookAtLock(at + name, code)) {
        case TLook::Free: break;
        case TLook::Held: return TFolderConflict{place, at};
        case TLook::Unreadable: return TFolderConflict{place, at, at + name, code};
      }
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
