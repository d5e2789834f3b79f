#include "platform/os/trusted_way.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/os/home_folder.h"
#include "platform/os/user_database.h"

namespace qv {

namespace {

// A folder of the way (name in the folder at), opened for reading, or for *at calls only where the
// user may not read it: a folder that the user may enter but not read (mode 0711) lies on many
// ways. flags: O_NOFOLLOW, so that a link is never opened through, or 0.
int OpenFolder(int at, const char* name, int flags) {
  int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
  if (fd < 0 && errno == EACCES) fd = ::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC | flags);
  return fd;
}
// Against a loop of links, as the system counts them.
constexpr int MaxLinks = 40;

std::string EndingInSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::string WithoutEndSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The ACL that the attribute name holds on the open file fd, as the system stores it: 0 with its
// bytes in acl ("" for none, also on a file system without ACLs), else the system's error number.
// A descriptor for *at calls only is read through its name in /proc.
int ReadAcl(int fd, const char* name, std::string& acl) {
  const std::string by_name = "/proc/self/fd/" + std::to_string(fd);
  for (size_t size = 256;; size *= 2) {
    acl.resize(size);
    ssize_t n = ::fgetxattr(fd, name, acl.data(), acl.size());
    if (n < 0 && errno == EBADF) n = ::getxattr(by_name.c_str(), name, acl.data(), acl.size());
    if (n >= 0) {
      acl.resize(static_cast<size_t>(n));
      return 0;
    }
    const int err = errno;
    if (err == ERANGE && size < 65536) continue;
    acl.clear();
    return err == ENODATA || err == ENOTSUP || err == ENOSYS ? 0 : err;
  }
}

// Whether a folder of this owner is another user's to a start of this user. The list itself must
// be the user's own; a folder on its way may be root's too.
bool ForeignOwner(uid_t owner, bool list) { return owner != ::geteuid() && (list || owner != 0); }

// What a folder is to a start of this user: Sound (the user's or root's, and writable by nobody
// else), Sticky (as sound but others may write in it, while its sticky bit keeps them from
// renaming or removing what they do not own), Foreign (another user's), Open (others may write in
// it, and move what is in it) or Inherits (as sound or sticky, but what is made in it lets others
// write there). The list itself is sound only as the user's own.
enum class TTrust { Sound, Sticky, Foreign, Open, Inherits };

// st: the folder's status; acl and default_acl: its access and default ACL ("" for none). With an
// access ACL, the mode's group bits are the ACL's mask: its entries say which users and groups may
// write.
TTrust Trust(const struct stat& st, const std::string& acl, const std::string& default_acl, bool list) {
  if (ForeignOwner(st.st_uid, list)) return TTrust::Foreign;
  const uid_t user = ::geteuid();
  const bool others = (st.st_mode & S_IWOTH) != 0,
             group = acl.empty() ? (st.st_mode & S_IWGRP) != 0 && !IsPrivateGroup(st.st_gid, user)
                                 : AclLetsOthersWrite(acl, user, st.st_gid);
  const bool sticky = !list && (st.st_mode & S_ISVTX) != 0;
  if ((others || group) && !sticky) return TTrust::Open;
  // A folder made in it takes this ACL as its own, and a file made there its rights from it,
  // whatever mode and umask they are made with.
  if (!default_acl.empty() && AclLetsOthersWrite(default_acl, user, st.st_gid)) return TTrust::Inherits;
  return others || group ? TTrust::Sticky : TTrust::Sound;
}

}  // namespace

TTrustedWay::~TTrustedWay() { Close(); }

void TTrustedWay::Close() {
  for (const TStep& step : steps_) ::close(step.fd);
  steps_.clear();
}

bool TTrustedWay::Fail(const std::string& folder, TLockFault fault, int code, const std::string& unmade) {
  fault_ = {folder, fault, code, unmade};
  Close();
  return false;
}

bool TTrustedWay::Start(const std::string& folder) {
  Close();
  fault_ = {};
  moved_ = false;
  links_ = 0;
  following_ = 0;
  const std::string path = EndingInSlash(folder);
  // The folders above it are the system's: a link among them is followed.
  const int fd = OpenFolder(AT_FDCWD, path.c_str(), 0);
  if (fd < 0) return Fail(path, TLockFault::System, errno);
  return Take(fd, path, TWayStep::Way);
}

bool TTrustedWay::Take(int fd, const std::string& path, TWayStep step) {
  struct stat st {};
  std::string acl, default_acl;
  int err = ::fstat(fd, &st) == 0 ? 0 : errno;
  if (err == 0) err = ReadAcl(fd, "system.posix_acl_access", acl);
  if (err == 0) err = ReadAcl(fd, "system.posix_acl_default", default_acl);
  const TTrust trust = err != 0 ? TTrust::Open : Trust(st, acl, default_acl, step == TWayStep::List);
  // Nobody else can move a folder out of a sticky one, nor put another in its place, only while
  // it is sound itself.
  const bool after_sticky = !steps_.empty() && steps_.back().sticky;
  if (err != 0 || trust == TTrust::Foreign || trust == TTrust::Open || trust == TTrust::Inherits ||
      (trust == TTrust::Sticky && after_sticky)) {
    ::close(fd);
    return Fail(path,
                err != 0                    ? TLockFault::System
                : trust == TTrust::Foreign  ? TLockFault::Foreign
                : trust == TTrust::Inherits ? TLockFault::DefaultAcl
                                            : TLockFault::Writable,
                err != 0 ? err : EACCES);
  }
  steps_.push_back({fd, path, trust == TTrust::Sticky});
  return true;
}

bool TTrustedWay::End() {
  if (steps_.empty()) return false;
  // Others could make names of their own in a sticky folder before this program does.
  if (steps_.back().sticky) return Fail(steps_.back().path, TLockFault::Writable, EACCES);
  return true;
}

bool TTrustedWay::Enter(const std::string& name, bool make, TWayStep step) {
  if (steps_.empty()) return false;
  const auto ended = [&](bool ok) { return ok && (step != TWayStep::End || End()); };
  if (name.empty() || name == ".") return ended(true);
  if (name == "..") return ended(Up());
  const int at = steps_.back().fd;
  const std::string at_path = steps_.back().path, path = at_path + name + "/", as_made = at_path + name;
  int fd = OpenFolder(at, name.c_str(), O_NOFOLLOW);
  // A link's target is never made: the system does not make a folder through a link either.
  if (fd < 0 && errno == ENOENT && make && following_ == 0) {
    if (::mkdirat(at, name.c_str(), make_mode_) == 0) {
      made_.push_back(as_made);
    } else if (errno != EEXIST) {
      const int err = errno;
      const bool read_only = err == EACCES || err == EPERM || err == EROFS;
      return Fail(at_path,
                  !read_only                      ? TLockFault::System
                  : steps_.size() == 1 && !moved_ ? TLockFault::HomeReadOnly
                                                  : TLockFault::ReadOnly,
                  err, as_made);
    }
    fd = OpenFolder(at, name.c_str(), O_NOFOLLOW);
  }
  if (fd >= 0) return ended(Take(fd, path, step));
  const int err = errno;
  struct stat st {};
  const bool found = ::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (found && S_ISLNK(st.st_mode)) {
    if (step == TWayStep::List) return Fail(path, TLockFault::Link, ELOOP);
    // A link counts only while nobody else can put another in its place: it must be the user's
    // or root's, in a folder that nobody else may write in or whose sticky bit keeps others from
    // replacing what they do not own (as the folder reached is, see Take).
    if (ForeignOwner(st.st_uid, false)) return Fail(path, TLockFault::Foreign, EACCES);
    return ended(Follow(name, path, make));
  }
  if (found && !S_ISDIR(st.st_mode)) return Fail(path, TLockFault::NotFolder, ENOTDIR, make ? as_made : "");
  // Another user's folder that this user may not enter says whose it is.
  if (found && ForeignOwner(st.st_uid, step == TWayStep::List)) return Fail(path, TLockFault::Foreign, err);
  return Fail(path, TLockFault::System, err, make && err == ENOENT ? as_made : "");
}

bool TTrustedWay::Follow(const std::string& name, const std::string& link_path, bool make) {
  if (++links_ > MaxLinks) return Fail(link_path, TLockFault::System, ELOOP);
  char target[PATH_MAX];
  const ssize_t n = ::readlinkat(steps_.back().fd, name.c_str(), target, sizeof target);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof target)
    return Fail(link_path, TLockFault::System, n < 0 ? errno : n == 0 ? ENOENT : ENAMETOOLONG);
  const std::string to(target, static_cast<size_t>(n));
  // Each folder the target names is entered as one on the way, from the root or from the folder
  // that holds the link; a link met there is followed in turn.
  if (to[0] == '/' && !Restart("/")) return false;
  ++following_;
  bool ok = true;
  for (size_t at = 0; ok && at <= to.size();) {
    const size_t end = std::min(to.find('/', at), to.size());
    ok = Enter(to.substr(at, end - at), make, TWayStep::Way);
    at = end + 1;
  }
  --following_;
  if (!ok) return false;
  // Named from here on as the way names it.
  steps_.back().path = link_path;
  return true;
}

bool TTrustedWay::Up() {
  if (steps_.size() > 1) {
    ::close(steps_.back().fd);
    steps_.pop_back();
    return true;
  }
  // Above the folder the walk started at: the way from the root down to its parent, checked.
  char real[PATH_MAX];
  const std::string by_name = "/proc/self/fd/" + std::to_string(steps_.back().fd);
  if (!::realpath(by_name.c_str(), real)) return Fail(steps_.back().path, TLockFault::System, errno);
  const std::string folder = real;
  if (folder == "/") return true;
  return Restart(folder.substr(0, folder.rfind('/') + 1));
}

bool TTrustedWay::Restart(const std::string& folder) {
  Close();
  moved_ = true;
  const int root = OpenFolder(AT_FDCWD, "/", 0);
  if (root < 0) return Fail("/", TLockFault::System, errno);
  if (!Take(root, "/", TWayStep::Way)) return false;
  ++following_;
  bool ok = true;
  for (size_t at = 1; ok && at < folder.size();) {
    const size_t end = std::min(folder.find('/', at), folder.size());
    ok = Enter(folder.substr(at, end - at), false, TWayStep::Way);
    at = end + 1;
  }
  --following_;
  return ok;
}

int TTrustedWay::Release(bool readable) {
  if (steps_.empty()) return -1;
  const TStep reached = steps_.back();
  steps_.pop_back();
  if (!readable) return reached.fd;
  const int fd = ::openat(reached.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int err = errno;
  ::close(reached.fd);
  if (fd < 0) Fail(reached.path, TLockFault::System, err);
  return fd;
}

int OpenTrustedFolder(const std::string& folder, bool make, std::vector<std::string>& made, TWayFault& fault) {
  const std::string target = WithoutEndSlash(folder);
  if (target.empty() || target[0] != '/') {
    fault = {folder, TLockFault::System, EINVAL, ""};
    return -1;
  }
  // The user's home is where the way starts, as the list's does from the account's home; the
  // folders above it are the system's. A folder elsewhere is reached from the root.
  const std::string home = WithoutEndSlash(UserHomeFolder());
  TTrustedWay way(0755);
  std::string rest = target;
  bool started = false;
  if (home.size() > 1 && home[0] == '/' && (target == home || target.compare(0, home.size() + 1, home + "/") == 0)) {
    started = way.Start(home);
    // A home that is not there yet is made as any folder below the root.
    if (!started && (way.Fault().Fault != TLockFault::System || way.Fault().Code != ENOENT)) {
      fault = way.Fault();
      return -1;
    }
    if (started) rest = target.substr(home.size());
  }
  if (!started && !way.Start("/")) {
    fault = way.Fault();
    return -1;
  }
  std::vector<std::string> names;
  for (size_t at = 0; at <= rest.size();) {
    const size_t end = std::min(rest.find('/', at), rest.size());
    if (end > at) names.push_back(rest.substr(at, end - at));
    at = end + 1;
  }
  bool ok = names.empty() ? way.End() : true;
  for (size_t i = 0; ok && i < names.size(); ++i)
    ok = way.Enter(names[i], make, i + 1 == names.size() ? TWayStep::End : TWayStep::Way);
  made.insert(made.end(), way.Made().begin(), way.Made().end());
  if (!ok) {
    fault = way.Fault();
    return -1;
  }
  return way.Release(false);
}

bool IsTrustedFolder(const std::string& folder) {
  std::vector<std::string> made;
  TWayFault fault;
  const int fd = OpenTrustedFolder(folder, false, made, fault);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

int OpenTrustedFile(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 == path.size()) return -1;
  std::vector<std::string> made;
  TWayFault fault;
  const int folder = OpenTrustedFolder(path.substr(0, slash + 1), false, made, fault);
  if (folder < 0) return -1;
  const int fd = ::openat(folder, path.c_str() + slash + 1, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  ::close(folder);
  if (fd < 0) return -1;
  struct stat st {};
  std::string acl;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ReadAcl(fd, "system.posix_acl_access", acl) != 0 ||
      Trust(st, acl, "", false) != TTrust::Sound) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace qv
