#include "archive/archive_options.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "archive/archive_globals.h"
#include "archive/archive_start.h"
#include "archive/dy_audit_manager.h"
#include "base/app_globals.h"
#include "base/archive_hooks.h"
#include "base/folder_lock_texts.h"
#include "base/res_string.h"
#include "platform/os/folder_lock.h"
#include "platform/os/os_random.h"
#include "platform/rtl/format.h"
#include "platform/rtl/stream.h"

namespace qv {

TArchiveOptions CurrentArchiveOptions() {
  TArchiveOptions o;
  o.DataPath = ArchiveDataPath;
  o.UseWinLogon = UseWinLogon;
  o.PwdOnStartup = PwdOnStartup;
  o.PwdOnSign = PwdOnSign;
  o.SendEmailOnAlarmOffline = SendEmailOnAlarmOffline;
  o.SendEmailOnAlarmRecorder = SendEmailOnAlarmRecorder;
  o.AlwaysSendAlarmEmail = AlwaysSendAlarmEmail;
  o.SendAlarmEmailInterval = SendAlarmEmailInterval;
  o.InactInterval = InactInterval;
  o.UseInactTimer = UseInactTimer;
  return o;
}

void StoreArchiveOptions(const TArchiveOptions& o) {
  // Only the final state of a password option counts: a box ticked off and on again records
  // nothing.
  std::vector<TDY_AuditEvent> events;
  if (o.PwdOnStartup != PwdOnStartup)
    events.push_back(DeedEvent(o.PwdOnStartup ? TDY_AuditEventKind::LogonPwdOn : TDY_AuditEventKind::LogonPwdOff));
  if (o.PwdOnSign != PwdOnSign)
    events.push_back(DeedEvent(o.PwdOnSign ? TDY_AuditEventKind::SignPwdOn : TDY_AuditEventKind::SignPwdOff));
  // The options are stored with their events or not at all: every option, so that the dialog's
  // OK stores all it shows or nothing.
  RecordDeed(std::move(events), [&] {
    ArchiveDataPath = o.DataPath;
    UsersFile = o.DataPath + "Users.dat";
    UseWinLogon = o.UseWinLogon;
    PwdOnStartup = o.PwdOnStartup;
    PwdOnSign = o.PwdOnSign;
    SendEmailOnAlarmOffline = o.SendEmailOnAlarmOffline;
    SendEmailOnAlarmRecorder = o.SendEmailOnAlarmRecorder;
    AlwaysSendAlarmEmail = o.AlwaysSendAlarmEmail;
    const double interval = o.SendAlarmEmailInterval;
    SendAlarmEmailInterval = std::isfinite(interval) ? std::fabs(interval - std::trunc(interval)) : 0.0;
    InactInterval = o.InactInterval;
    UseInactTimer = o.UseInactTimer;
  });
}

std::string WithFolderSeparator(const std::string& folder) {
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + "/";
}

namespace {

// The path as written, without "." and "..", doubled and trailing separators; ending in "/".
std::string LexicalFolderPath(const std::string& folder) {
  if (folder.empty()) return folder;
  std::string path = std::filesystem::path(folder).lexically_normal().string();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return WithFolderSeparator(path.empty() ? std::string(".") : path);
}

}  // namespace

std::string CleanFolderPath(const std::string& folder) {
  return folder.empty() ? folder : RealFolderPath(LexicalFolderPath(folder));
}

namespace {

std::string Reason(int err) { return SystemErrorText(err); }

// Whether the folder path names lies inside the data folder (both in their clean forms).
bool LiesInDataFolder(const std::string& path) {
  const std::string real = CleanFolderPath(path), real_data = CleanFolderPath(ArchiveDataPath);
  return real.size() > real_data.size() && real.compare(0, real_data.size(), real_data) == 0;
}

// Why another program keeps path (ending in "/") from being the data folder: it uses that folder,
// one it lies in or one inside it; else "". new_lock: the lock file this program took there.
std::string InUseRefusal(const std::string& path, const std::string& new_lock) {
  const auto conflict = TFolderLock::Conflict(path, {ExePath + HomeLockFileName, ArchiveDataLock.LockFile(), new_lock});
  if (!conflict) return {};
  switch (conflict->Place) {
    case TFolderPlace::Same: break;
    case TFolderPlace::Inside: return Format(LoadResString("DY_FolderInsideInUse"), path, conflict->Held);
    case TFolderPlace::Holds: return Format(LoadResString("DY_FolderHoldsInUse"), path, conflict->Held);
  }
  return Format(LoadResString("DY_FolderInUse"), path);
}

// A message of the move in the program's language.
template <class... Args>
std::string Text(const char* key, const Args&... args) {
  return Format(LoadResString(key), std::string(args)...);
}

std::string Join(const std::string& dir, const std::string& name) { return dir.empty() ? name : dir + "/" + name; }

// What the move takes: every folder, file and link below the data folder, hidden ones and
// folders whose names hold a "." included. Paths are relative to the data folder.
struct TTree {
  std::vector<std::string> folders;  // parents before their children
  std::vector<std::string> files;
  std::vector<std::pair<std::string, std::string>> links;  // path, what it points to
};

bool ListTree(const std::string& root, const std::string& rel, TTree& tree, std::string& error) {
  const std::string dir = rel.empty() ? root : root + rel;
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    error = Text("D53_CannotReadFolderF", dir, Reason(errno));
    return false;
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    // The folder's lock files belong to the programs using it, not to its contents.
    if (name != "." && name != ".." && !(rel.empty() && IsFolderLockFile(name))) names.push_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string r = Join(rel, name);
    struct stat st {};
    if (::lstat((root + r).c_str(), &st) != 0) {
      error = Text("D53_CannotReadF", root + r, Reason(errno));
      return false;
    }
    if (S_ISDIR(st.st_mode)) {
      tree.folders.push_back(r);
      if (!ListTree(root, r, tree, error)) return false;
    } else if (S_ISREG(st.st_mode)) {
      tree.files.push_back(r);
    } else if (S_ISLNK(st.st_mode)) {
      std::string target(4096, '\0');
      const ssize_t n = ::readlink((root + r).c_str(), target.data(), target.size());
      if (n < 0) {
        error = Text("D53_CannotReadF", root + r, Reason(errno));
        return false;
      }
      target.resize(static_cast<size_t>(n));
      tree.links.emplace_back(r, target);
    } else {
      error = Text("D53_NoFileNorFolderF", root + r);
      return false;
    }
  }
  return true;
}

// Everything the copy made in the target, removed again when the move fails, so that no partial
// copy stays behind; what was there before is left alone.
class TCopyRecord {
public:
  ~TCopyRecord() {
    if (done_) return;
    for (auto it = made_files_.rbegin(); it != made_files_.rend(); ++it) ::unlink(it->c_str());
    for (auto it = made_folders_.rbegin(); it != made_folders_.rend(); ++it) ::rmdir(it->c_str());
  }
  void MadeFile(const std::string& path) { made_files_.push_back(path); }
  void MadeFolder(const std::string& path) { made_folders_.push_back(path); }
  void Done() { done_ = true; }

private:
  std::vector<std::string> made_files_;  // temporary copies and files new to the target
  std::vector<std::string> made_folders_;
  bool done_ = false;
};

bool MakeFolder(const std::string& path, TCopyRecord& record, std::string& error) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    error = Text("D53_CannotCreateFolderF", path, Reason(EEXIST));
    return false;
  }
  if (::mkdir(path.c_str(), 0777) != 0) {
    error = Text("D53_CannotCreateFolderF", path, Reason(errno));
    return false;
  }
  record.MadeFolder(path);
  return true;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

ssize_t ReadSome(int fd, char* data, size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, data, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Copies source into a new file beside target (its date and mode kept, flushed to the disk)
// and gives that file's name in temp.
bool CopyToTemp(const std::string& source, const std::string& target, std::string& temp, TCopyRecord& record,
                std::string& error) {
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    error = Text("D53_CannotOpenFileF", source, Reason(errno));
    return false;
  }
  struct stat st {};
  ::fstat(in, &st);
  // Named as the atomic writer names its temporary files, so that one left by a crash is cleared
  // as theirs are.
  const size_t slash = target.rfind('/');
  std::string pattern;
  int out = -1;
  for (int attempt = 0; attempt < 16 && out < 0; ++attempt) {
    unsigned char bytes[8];
    FillOsRandom(bytes, sizeof bytes);
    char hex[17];
    for (size_t i = 0; i < sizeof bytes; ++i) std::snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
    pattern = target.substr(0, slash + 1) + TAtomicFileStream::TempFilePrefix + hex + TAtomicFileStream::TempFileSuffix;
    out = ::open(pattern.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0 && errno != EEXIST) break;
  }
  if (out < 0) {
    error = Text("D53_CannotCreateFileF", target, Reason(errno));
    ::close(in);
    return false;
  }
  temp = pattern;
  record.MadeFile(temp);
  std::vector<char> buf(1 << 16);
  int err = 0;
  for (;;) {
    const ssize_t n = ReadSome(in, buf.data(), buf.size());
    if (n < 0) {
      error = Text("D53_CannotReadFileF", source, Reason(errno));
      break;
    }
    if (n == 0) break;
    if (!WriteAll(out, buf.data(), static_cast<size_t>(n))) {
      err = errno;
      break;
    }
  }
  if (error.empty() && err == 0) {
    struct timespec times[2] = {st.st_mtim, st.st_mtim};
    if (::fchmod(out, st.st_mode & 07777) != 0 || ::futimens(out, times) != 0 || ::fsync(out) != 0) err = errno;
  }
  ::close(in);
  if (::close(out) != 0 && err == 0 && error.empty()) err = errno;
  if (error.empty() && err != 0) error = Text("D53_CannotWriteFileF", target, Reason(err));
  return error.empty();
}

// The copy holds the source's bytes: read back from the disk and compared.
bool SameBytes(const std::string& source, const std::string& copy, const std::string& target, std::string& error) {
  const int a = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  const int b = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
  bool same = a >= 0 && b >= 0;
  if (!same) error = Text("D53_CannotReadFileF", a < 0 ? source : target, Reason(errno));
  std::vector<char> x(1 << 16), y(1 << 16);
  while (same) {
    const ssize_t n = ReadSome(a, x.data(), x.size());
    ssize_t m = 0;
    while (n > 0 && m < n) {
      const ssize_t k = ReadSome(b, y.data() + m, static_cast<size_t>(n - m));
      if (k <= 0) break;
      m += k;
    }
    if (n < 0 || (n > 0 && m != n) ||
        std::memcmp(x.data(), y.data(), static_cast<size_t>(std::max<ssize_t>(n, 0))) != 0) {
      same = false;
      error = Text("D53_CopyDiffersF", target, source);
    } else if (n == 0) {
      if (ReadSome(b, y.data(), 1) != 0) {
        same = false;
        error = Text("D53_CopyDiffersF", target, source);
      }
      break;
    }
  }
  if (a >= 0) ::close(a);
  if (b >= 0) ::close(b);
  return same;
}

// Copies the whole tree of source (ending in "/") into target (ending in "/"): every copy is
// written beside its place, compared with its source and only then renamed into place. On any
// failure everything the copy made is removed again and error names the file and the reason.
bool CopyTreeWhole(const std::string& source, const std::string& target, std::string& error) {
  TTree tree;
  if (!ListTree(source, "", tree, error)) return false;
  TCopyRecord record;
  const std::string root = target.substr(0, target.size() - 1);
  if (!MakeFolder(root, record, error)) return false;
  for (const std::string& f : tree.folders)
    if (!MakeFolder(target + f, record, error)) return false;
  std::vector<std::string> temps(tree.files.size());
  for (size_t i = 0; i < tree.files.size(); ++i)
    if (!CopyToTemp(source + tree.files[i], target + tree.files[i], temps[i], record, error)) return false;
  for (size_t i = 0; i < tree.files.size(); ++i)
    if (!SameBytes(source + tree.files[i], temps[i], target + tree.files[i], error)) return false;
  // Each folder of the renames is flushed once, when the batch ends.
  TAtomicWriteBatch renames;
  for (size_t i = 0; i < tree.files.size(); ++i) {
    const std::string path = target + tree.files[i];
    struct stat st {};
    const bool new_file = ::lstat(path.c_str(), &st) != 0;
    if (!RenameSynced(temps[i], path)) {
      error = Text("D53_CannotWriteFileF", path, Reason(errno));
      return false;
    }
    if (new_file) record.MadeFile(path);
  }
  for (const auto& [rel, points_to] : tree.links) {
    const std::string path = target + rel;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) continue;  // what is there stays
    if (::symlink(points_to.c_str(), path.c_str()) != 0) {
      error = Text("D53_CannotCreateF", path, Reason(errno));
      return false;
    }
    record.MadeFile(path);
  }
  // The copy is whole only once every folder of it holds its entries on the disk.
  std::vector<std::string> folders{root};
  for (const std::string& f : tree.folders) folders.push_back(target + f);
  for (const std::string& folder : folders) {
    if (const int err = SyncFolder(folder)) {
      error = Text("D53_CannotWriteFolderF", folder, Reason(err));
      return false;
    }
  }
  record.Done();
  return true;
}

}  // namespace

std::vector<std::string> FilesReplacedByMove(const std::string& folder) {
  const std::string old_path = CleanFolderPath(ArchiveDataPath);
  const std::string new_path = CleanFolderPath(folder);
  TTree tree;
  std::string error;
  // The data folder itself moves nowhere, and one inside it is refused by the move itself.
  if (new_path.empty() || new_path == old_path || LiesInDataFolder(new_path) || !ListTree(old_path, "", tree, error))
    return {};
  std::vector<std::string> replaced;
  for (const std::string& f : tree.files) {
    struct stat st {};
    if (::lstat((new_path + f).c_str(), &st) == 0) replaced.push_back(f);
  }
  return replaced;
}

bool MoveArchiveDataPath(const std::string& folder, std::string& error, bool* refused) {
  // Compared, locked, copied into and kept in one form: a path through ".." names the folder it
  // leads to, never the one its text begins with.
  const std::string old_path = CleanFolderPath(ArchiveDataPath);
  const std::string new_path = CleanFolderPath(folder);
  // The copy goes by an empty error text: one the caller used before is not taken for a failure.
  error.clear();
  if (refused) *refused = true;
  if (new_path.empty()) {
    error = LoadResString("D53_NoFolder");
    return false;
  }
  if (new_path == old_path) {
    // Its own path, however written, moves nothing; another name of it (a link) is refused as
    // what it is.
    error = DataFolderRefusal(folder);
    return error.empty();
  }
  if (LiesInDataFolder(new_path)) {
    error = Text("D53_FolderInsideF", new_path, old_path);
    return false;
  }
  error = DataFolderRefusal(new_path);
  if (!error.empty()) return false;
  // Made and locked before anything is copied there, and only then looked at around, as a start
  // does: of a move and a start at the same instant on folders that meet, one sees the other.
  TFolderLock lock;
  switch (lock.Claim(new_path, DataLockFileName, TFolderLock::TMake::Folder)) {
    case TFolderLock::TResult::InUse: error = Format(LoadResString("DY_FolderInUse"), new_path); return false;
    // A data folder's way is not checked: a claim of TMake::Folder is never Untrusted.
    case TFolderLock::TResult::Untrusted:
    case TFolderLock::TResult::Failed:
      // A lock file that is a folder or a link, or a file system without locks: no other program
      // could be kept out of the new folder.
      error = IsHeldListFolder(lock.LockFile())
                  ? Format(LoadResString("DY_HeldListUnusable"), lock.LockFile(),
                           HeldListFaultText(lock.LockFile(), lock.ErrorPath(), lock.Fault(), lock.ErrorCode()))
                  : Format(LoadResString("DY_LockFileUnusable"), lock.LockFile(),
                           LockFaultText(lock.Fault(), lock.ErrorCode()));
      return false;
    case TFolderLock::TResult::NotMade:
      error = Text("D53_CannotCreateFolderF", lock.ErrorPath(), Reason(lock.ErrorCode()));
      return false;
    case TFolderLock::TResult::Locked:
    case TFolderLock::TResult::NotWritable: break;
  }
  error = InUseRefusal(new_path, lock.LockFile());
  if (!error.empty()) {
    lock.Withdraw();
    return false;
  }
  if (refused) *refused = false;
  if (!CopyTreeWhole(old_path, new_path, error)) {
    lock.Withdraw();
    return false;
  }
  ArchiveDataPath = new_path;
  UsersFile = new_path + "Users.dat";
  // The old folder is free for others from now on.
  ArchiveDataLock = std::move(lock);
  return true;
}

std::string DataFolderRefusal(const std::string& folder) {
  const std::string path = LexicalFolderPath(folder);
  const std::string data_path = LexicalFolderPath(ArchiveDataPath);
  // The data folder's own path, only written another way, moves nothing and needs no word.
  if (path.empty() || path == data_path) return {};
  const std::string clean = CleanFolderPath(path);
  // Another name of the same folder (through a link) is no other folder: named as the user
  // wrote it, since its clean form is the data folder's.
  if (clean == CleanFolderPath(data_path)) return Format(LoadResString("D53_AlreadyDataFolderF"), path);
  return InUseRefusal(clean, "");
}

}  // namespace qv
