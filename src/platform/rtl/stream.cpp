#include "platform/rtl/stream.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <utility>

#include "platform/rtl/file_io.h"

namespace qv {

int64_t TStream::Size() {
  int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, int32_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int32_t count) {
  if (count == 0) return;
  errno = 0;
  if (Write(buffer, count) == count) return;
  const int err = errno;
  const std::string file = ErrorFileName();
  if (file.empty()) throw EWriteError(ProgramWords("rtl_StreamWriteError", "Stream write error"));
  const std::string reason = err == 0 ? std::string() : SystemErrorText(err);
  throw EWriteError(FileFailureText("rtl_StreamWriteErrorF", "Stream write error: \"%s\"", file, reason),
                    err == 0 ? 0 : Win32ErrorOfErrno(err, file), reason);
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  int64_t result = count;
  uint8_t buf[65536];
  while (count > 0) {
    int32_t n = static_cast<int32_t>(std::min<int64_t>(count, sizeof buf));
    source.ReadBuffer(buf, n);
    WriteBuffer(buf, n);
    count -= n;
  }
  return result;
}

// ---- memory stream ----

int32_t TMemoryStream::Read(void* buffer, int32_t count) {
  if (count <= 0 || position_ < 0 || position_ >= size_) return 0;
  int32_t n = static_cast<int32_t>(std::min<int64_t>(count, size_ - position_));
  std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
  if (count <= 0 || position_ < 0) return 0;
  std::memcpy(WriteInPlace(count), buffer, static_cast<size_t>(count));
  return count;
}

uint8_t* TMemoryStream::WriteInPlace(int32_t count) {
  if (count <= 0 || position_ < 0) return nullptr;
  // No stream grows beyond 32-bit sizes; checked first so the sum below cannot overflow.
  if (position_ > INT32_MAX) throw EStreamError("Out of memory while expanding memory stream");
  int64_t end = position_ + count;
  if (end > size_) {
    if (end > static_cast<int64_t>(data_.size())) SetCapacity(end);
    // A gap between the end and the position reads as zeros.
    if (position_ > size_) std::memset(data_.data() + size_, 0, static_cast<size_t>(position_ - size_));
    size_ = end;
  }
  uint8_t* at = data_.data() + position_;
  position_ = end;
  return at;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    case TSeekOrigin::soBeginning: position_ = offset; break;
    case TSeekOrigin::soCurrent: position_ += offset; break;
    case TSeekOrigin::soEnd: position_ = size_ + offset; break;
  }
  return position_;
}

void TMemoryStream::SetSize(int64_t size) {
  if (size < 0) size = 0;
  // A smaller size keeps the memory behind it for the bytes written next.
  if (size > static_cast<int64_t>(data_.size())) SetCapacity(size);
  if (size > size_) std::memset(data_.data() + size_, 0, static_cast<size_t>(size - size_));
  size_ = size;
  if (position_ > size) position_ = size;
}

void TMemoryStream::SetCapacity(int64_t capacity) {
  // Grow in steps, as the runtime does, so byte-wise writes stay cheap.
  // The step never pushes a size that fits the stream's 32-bit counts beyond them.
  int64_t cap =
      capacity <= static_cast<int64_t>(data_.size())
          ? capacity
          : std::max<int64_t>(capacity, std::min<int64_t>(static_cast<int64_t>(data_.size()) * 3 / 2, INT32_MAX));
  try {
    if (cap > INT32_MAX) throw std::bad_alloc();
    if (cap > static_cast<int64_t>(data_.size()) && cap <= static_cast<int64_t>(data_.capacity())) {
      // Memory kept from a larger size: no allocation, no copy, and pages already touched.
      data_.resize(static_cast<size_t>(cap));
    } else if (cap > static_cast<int64_t>(data_.size())) {
      // A new buffer takes the stream's bytes in one copy: the vector's own growth would move
      // them one by one through the allocator, and would move the unused rest as well.
      std::vector<uint8_t, NoInitAlloc> bigger;
      bigger.resize(static_cast<size_t>(cap));
      if (size_ > 0) std::memcpy(bigger.data(), data_.data(), static_cast<size_t>(size_));
      data_.swap(bigger);
    } else {
      data_.resize(static_cast<size_t>(cap));
    }
  } catch (const std::bad_alloc&) {
    throw EStreamError("Out of memory while expanding memory stream");
  }
}

void TMemoryStream::Reserve(int64_t capacity) {
  if (capacity > static_cast<int64_t>(data_.size())) SetCapacity(capacity);
}

void TMemoryStream::WriteFrom(TStream& source, int32_t count) {
  if (count <= 0 || position_ < 0) return;
  if (position_ > INT32_MAX) throw EStreamError("Out of memory while expanding memory stream");
  const int64_t end = position_ + count;
  if (end > static_cast<int64_t>(data_.size())) SetCapacity(end);
  // A gap between the end and the position reads as zeros, as with Write.
  if (position_ > size_) std::memset(data_.data() + size_, 0, static_cast<size_t>(position_ - size_));
  source.ReadBuffer(data_.data() + position_, count);
  if (end > size_) size_ = end;
  position_ = end;
}

void TMemoryStream::Swap(TMemoryStream& other) noexcept {
  data_.swap(other.data_);
  std::swap(size_, other.size_);
  std::swap(position_, other.position_);
}

void TMemoryStream::Clear() {
  data_.clear();
  size_ = position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
  stream.SetPosition(0);
  int64_t n = stream.Size();
  SetSize(n);
  if (n > 0) stream.ReadBuffer(data_.data(), static_cast<int32_t>(n));
  position_ = 0;
}

void TMemoryStream::SaveToStream(TStream& stream) {
  if (size_ > 0) stream.WriteBuffer(data_.data(), static_cast<int32_t>(size_));
}

// ---- errors ----

uint32_t Win32ErrorOfErrno(int err, const std::string& path) {
  switch (err) {
    case ENOENT: {
      if (path.empty()) return ERROR_FILE_NOT_FOUND;
      std::filesystem::path parent = std::filesystem::path(path).parent_path();
      std::error_code ec;
      if (!parent.empty() && !std::filesystem::is_directory(parent, ec)) return ERROR_PATH_NOT_FOUND;
      return ERROR_FILE_NOT_FOUND;
    }
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOSPC: return ERROR_DISK_FULL;
    default: return ERROR_GEN_FAILURE;
  }
}

namespace {
struct TSystemErrorEntry {
  int err;
  const char* key;
  const char* english;
};
constexpr TSystemErrorEntry kSystemErrors[] = {
    {ENOENT, "sys_ENOENT", "The file or folder does not exist"},
    {ENOTDIR, "sys_ENOTDIR", "A part of the path is not a folder"},
    {EROFS, "sys_EROFS", "The drive is read-only"},
    {EACCES, "sys_EACCES", "No access permission"},
    {EPERM, "sys_EPERM", "The operation is not permitted"},
    // In the words the data store gives a disk without room, so that one full disk reads alike.
    {ENOSPC, "dat_OutOfDisc", "Not enough space on the disk"},
    {EDQUOT, "sys_EDQUOT", "The disk quota is used up"},
    {EFBIG, "sys_EFBIG", "The file is too large"},
    {EEXIST, "sys_EEXIST", "The file or folder exists already"},
    {EISDIR, "sys_EISDIR", "It is a folder, not a file"},
    {ENOTEMPTY, "sys_ENOTEMPTY", "The folder is not empty"},
    {EIO, "sys_EIO", "The device reported a read or write error"},
    {EBUSY, "sys_EBUSY", "The file or device is in use"},
    {ENAMETOOLONG, "sys_ENAMETOOLONG", "The name is too long"},
    {ELOOP, "sys_ELOOP", "The path runs through too many links"},
    {EMFILE, "sys_EMFILE", "Too many files are open"},
    {EXDEV, "sys_EXDEV", "The target lies on another drive"},
    {ENODEV, "sys_ENODEV", "The device does not exist"},
    {ENOMEM, "sys_ENOMEM", "Not enough memory"},
};

const TSystemErrorEntry* FindSystemError(int err) {
  for (const TSystemErrorEntry& e : kSystemErrors)
    if (e.err == err) return &e;
  return nullptr;
}

// Set once the language's texts are there, read from any thread.
std::atomic<TSystemErrorWords> g_system_error_words{nullptr};
}  // namespace

const char* SystemErrorKey(int err) {
  const TSystemErrorEntry* e = FindSystemError(err);
  return e ? e->key : nullptr;
}

std::string SystemErrorText(int err) {
  if (const TSystemErrorEntry* e = FindSystemError(err)) {
    if (TSystemErrorWords words = g_system_error_words.load()) {
      std::string text = words(e->key);
      if (!text.empty()) return text;
    }
    return e->english;
  }
  // strerror's buffer is shared between threads; this one is not.
  char buffer[256];
  return strerror_r(err, buffer, sizeof buffer);
}

void SetSystemErrorWords(TSystemErrorWords words) { g_system_error_words.store(words); }

std::string ProgramWords(const char* key, const char* english) {
  if (TSystemErrorWords words = g_system_error_words.load()) {
    std::string text = words(key);
    if (!text.empty()) return text;
  }
  return english;
}

std::string FileFailureText(const char* key, const char* english, const std::string& file, const std::string& reason,
                            const char* sep) {
  std::string text = ProgramWords(key, english);
  size_t at = text.find("%s");
  // A translation that lost its place for the file would hide which file it was.
  if (at == std::string::npos) {
    text = english;
    at = text.find("%s");
  }
  text.replace(at, 2, file);
  if (!reason.empty()) text += sep + reason;
  return text;
}

// ---- file stream ----

namespace {

constexpr uint16_t kAccessRead = 1;
constexpr uint16_t kAccessWrite = 2;

// The program's open files by device and inode, with their access and share flags, so that
// opens within the program follow the platform's sharing rules.
struct ShareEntry {
  uint16_t access;
  uint16_t share;
};
struct ShareTable {
  std::mutex mutex;  // protects `open`; a leaf lock, nothing is called while it is held
  std::map<std::pair<uint64_t, uint64_t>, std::vector<ShareEntry>> open;
};
ShareTable& Shares() {
  static ShareTable table;
  return table;
}

uint16_t ShareFlags(uint16_t mode) {
  switch (mode & 0x70) {
    case fmShareDenyWrite: return kAccessRead;
    case fmShareDenyRead: return kAccessWrite;
    case fmShareDenyNone: return kAccessRead | kAccessWrite;
    default: return 0;  // compatible and exclusive both lock others out
  }
}

bool Conflicts(const ShareEntry& a, const ShareEntry& b) {
  return ((a.access & ~b.share) != 0) || ((b.access & ~a.share) != 0);
}

}  // namespace

TFileStream::TFileStream(const std::string& file_name, uint16_t mode) : file_name_(file_name) {
  bool create = mode == fmCreate;
  int flags = O_CLOEXEC;
  if (create) {
    flags |= O_RDWR | O_CREAT;
    access_ = kAccessRead | kAccessWrite;
    share_ = 0;
  } else {
    switch (mode & 3) {
      case fmOpenWrite:
        flags |= O_WRONLY;
        access_ = kAccessWrite;
        break;
      case fmOpenReadWrite:
        flags |= O_RDWR;
        access_ = kAccessRead | kAccessWrite;
        break;
      default:
        flags |= O_RDONLY;
        access_ = kAccessRead;
        break;
    }
    share_ = ShareFlags(mode);
  }
  auto fail = [&](uint32_t code, std::string why) {
    if (create)
      throw EFCreateError(FileFailureText("rtl_CannotCreateFileF", "Cannot create file \"%s\"", file_name, why, ". "),
                          code, why);
    throw EFOpenError(FileFailureText("rtl_CannotOpenFileF", "Cannot open file \"%s\"", file_name, why, ". "), code,
                      why);
  };
  fd_ = ::open(file_name.c_str(), flags, 0666);
  if (fd_ < 0) {
    const int err = errno;
    fail(Win32ErrorOfErrno(err, file_name), SystemErrorText(err));
  }
  struct stat st {};
  if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd_);
    fd_ = -1;
    fail(Win32ErrorOfErrno(err, file_name), SystemErrorText(err));
  }
  share_key_dev_ = st.st_dev;
  share_key_ino_ = st.st_ino;
  {
    ShareTable& t = Shares();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto& list = t.open[{share_key_dev_, share_key_ino_}];
    ShareEntry me{access_, share_};
    for (const ShareEntry& e : list) {
      if (Conflicts(me, e)) {
        ::close(fd_);
        fd_ = -1;
        if (list.empty()) t.open.erase({share_key_dev_, share_key_ino_});
        fail(ERROR_SHARING_VIOLATION, SharingViolationText);
      }
    }
    list.push_back(me);
  }
  // Truncate only once the sharing check has let us in, so a refused create loses nothing.
  if (create && ::ftruncate(fd_, 0) != 0) {
    const int err = errno;
    Close();
    fail(Win32ErrorOfErrno(err, file_name), SystemErrorText(err));
  }
}

TFileStream::~TFileStream() { Close(); }

void TFileStream::Close() {
  if (fd_ < 0) return;
  {
    ShareTable& t = Shares();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.open.find({share_key_dev_, share_key_ino_});
    if (it != t.open.end()) {
      auto& list = it->second;
      for (auto e = list.begin(); e != list.end(); ++e) {
        if (e->access == access_ && e->share == share_) {
          list.erase(e);
          break;
        }
      }
      if (list.empty()) t.open.erase(it);
    }
  }
  ::close(fd_);
  fd_ = -1;
}

int32_t TFileStream::Read(void* buffer, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : -1;
    }
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : -1;
    }
    done += static_cast<int32_t>(n);
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
  return ::lseek(fd_, offset, whence);
}

void TFileStream::SetSize(int64_t size) {
  if (::ftruncate(fd_, size) != 0) {
    const int err = errno;
    throw EStreamError(
        FileFailureText("rtl_StreamWriteErrorF", "Stream write error: \"%s\"", file_name_, SystemErrorText(err)),
        Win32ErrorOfErrno(err, file_name_), SystemErrorText(err));
  }
  if (Position() > size) Seek(size, TSeekOrigin::soBeginning);
}

// ---- atomic rewrite ----

namespace {

// The temporary files of this process's rewrites in progress, which a cleanup must spare.
struct LiveTemps {
  std::mutex mutex;  // protects `names`; a leaf lock, nothing is called while it is held
  std::set<std::string> names;
};
LiveTemps& Live() {
  static LiveTemps live;
  return live;
}

void SetLive(const std::string& path, bool live) {
  LiveTemps& l = Live();
  std::lock_guard<std::mutex> lock(l.mutex);
  if (live)
    l.names.insert(path);
  else
    l.names.erase(path);
}

bool IsLive(const std::string& path) {
  LiveTemps& l = Live();
  std::lock_guard<std::mutex> lock(l.mutex);
  return l.names.count(path) != 0;
}

std::string RandomHex() {
  uint8_t bytes[8];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // Without the system's generator any spread-out value does: a taken name is drawn again.
    static std::atomic<uint64_t> counter{0};
    uint64_t x = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                 (counter++ * 0x9E3779B97F4A7C15ull) ^ (static_cast<uint64_t>(::getpid()) << 32);
    std::memcpy(bytes, &x, sizeof bytes);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

bool AllOf(const std::string& s, size_t from, size_t to, const char* chars) {
  if (from >= to) return false;
  for (size_t i = from; i < to; ++i)
    if (std::strchr(chars, s[i]) == nullptr) return false;
  return true;
}

EWriteError FolderError(const std::string& folder, int err) {
  return EWriteError(
      FileFailureText("rtl_CannotWriteFolderF", "Cannot write folder \"%s\"", folder, SystemErrorText(err), ". "),
      Win32ErrorOfErrno(err, folder), SystemErrorText(err));
}

}  // namespace

int SyncFolder(const std::string& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return errno == ENOENT ? 0 : errno;
  int err = 0;
  // A file system that cannot flush a folder at all keeps its renames as durable as it can.
  if (::fsync(dir) != 0 && errno != EINVAL && errno != ENOTSUP) err = errno;
  ::close(dir);
  return err;
}

bool TAtomicFileStream::IsTempFileName(const std::string& name) {
  const std::string prefix = TempFilePrefix, suffix = TempFileSuffix;
  if (name.size() == prefix.size() + 16 + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
    return AllOf(name, prefix.size(), prefix.size() + 16, "0123456789abcdef");
  // The older form: the target's name, ".", the process id, "-", a counter, ".tmp~".
  const std::string old_suffix = ".tmp~";
  if (name.size() <= old_suffix.size() ||
      name.compare(name.size() - old_suffix.size(), old_suffix.size(), old_suffix) != 0)
    return false;
  const size_t end = name.size() - old_suffix.size();
  const size_t dash = name.rfind('-', end - 1);
  if (dash == std::string::npos || dash == 0) return false;
  const size_t dot = name.rfind('.', dash - 1);
  if (dot == std::string::npos || dot == 0) return false;
  return AllOf(name, dash + 1, end, "0123456789") && AllOf(name, dot + 1, dash, "0123456789");
}

TAtomicFileStream::TAtomicFileStream(const std::string& target) : target_(target) {
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  // Another program may be writing in this folder (one outside its home): only what has not
  // changed for a while is a leftover.
  TAtomicWriteBatch* batch = TAtomicWriteBatch::Current();
  if (!batch) {
    RemoveRewriteLeftovers(folder, NoSubfolders, StaleTempSeconds);
  } else if (std::find(batch->cleaned_.begin(), batch->cleaned_.end(), folder) == batch->cleaned_.end()) {
    RemoveRewriteLeftovers(folder, NoSubfolders, StaleTempSeconds);
    batch->cleaned_.push_back(folder);
  }
  try {
    // The temporary file is made exclusively, so a leftover file or a planted link of that
    // name is never written through; a taken name is simply drawn again. The name counts as
    // being written before it is taken, so that no clean-up on another thread takes it meanwhile.
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
      temp_ = folder + TempFilePrefix + RandomHex() + TempFileSuffix;
      SetLive(temp_, true);
      fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd >= 0) break;
      const int err = errno;
      SetLive(temp_, false);
      errno = err;
      if (err != EEXIST) break;
    }
    if (fd < 0) {
      int err = errno;
      throw EFCreateError(
          FileFailureText("rtl_CannotCreateFileF", "Cannot create file \"%s\"", target, SystemErrorText(err), ". "),
          Win32ErrorOfErrno(err, temp_), SystemErrorText(err));
    }
    ::close(fd);
    file_ = std::make_unique<TFileStream>(temp_, fmCreate);
  } catch (const EStreamError& e) {
    if (!file_ && IsLive(temp_)) Discard();
    errno = 0;
    std::string message = e.Message();
    if (message.find(target) == std::string::npos)
      message = FileFailureText("rtl_CannotCreateFileF", "Cannot create file \"%s\"", target, e.Reason(), ". ");
    throw EFCreateError(message, e.OsError(), e.Reason());
  }
  // A rewritten file keeps its mode, so a private file does not become readable by others.
  struct stat old_stat;
  if (::stat(target.c_str(), &old_stat) == 0) ::fchmod(file_->Handle(), old_stat.st_mode & 07777);
}

TAtomicFileStream::~TAtomicFileStream() {
  if (file_) Discard();
}

void TAtomicFileStream::Discard() {
  file_.reset();
  ::unlink(temp_.c_str());
  SetLive(temp_, false);
}

namespace {
// The folders being built on this thread, each with a trailing slash.
thread_local std::vector<std::string> new_folders;

bool Below(const std::string& target, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders)
    if (target.compare(0, folder.size(), folder) == 0) return true;
  return false;
}

// The folder whose entry a rename of target changes.
std::string FolderOf(const std::string& target) {
  std::string folder = std::filesystem::path(target).parent_path().string();
  return folder.empty() ? "." : folder;
}

EWriteError RenameError(const std::string& target, int err) {
  return EWriteError(
      FileFailureText("rtl_CannotWriteFileF", "Cannot write file \"%s\"", target, SystemErrorText(err), ". "),
      Win32ErrorOfErrno(err, target), SystemErrorText(err));
}
}  // namespace

void TAtomicFileStream::Commit() {
  if (!file_) return;
  int err = 0;
  if (::fsync(file_->Handle()) != 0) err = errno;
  file_.reset();
  // In a set, the rewrite of an existing file waits beside it for the set's commit.
  TAtomicRewriteSet* set = TAtomicRewriteSet::Current();
  struct stat target_stat;
  const bool staged = err == 0 && set && !Below(target_, new_folders) && ::stat(target_.c_str(), &target_stat) == 0 &&
                      S_ISREG(target_stat.st_mode);
  if (err == 0 && !staged && ::rename(temp_.c_str(), target_.c_str()) != 0) err = errno;
  if (err != 0) {
    Discard();
    throw RenameError(target_, err);
  }
  if (staged) {
    set->Stage(target_, temp_);
    return;
  }
  SetLive(temp_, false);
  TAtomicWriteBatch::SyncRenamesIn(FolderOf(target_));
}

namespace {
thread_local TAtomicWriteBatch* current_batch = nullptr;
thread_local TAtomicRewriteSet* current_set = nullptr;
}  // namespace

TAtomicRewriteSet::NewFolder::NewFolder(const std::string& folder)
    : folder_(!folder.empty() && folder.back() != '/' ? folder + "/" : folder) {
  new_folders.push_back(folder_);
  SetLive(folder_, true);
}

TAtomicRewriteSet::NewFolder::~NewFolder() {
  // Its entries are durable before the folder takes its final name. The renames into it were
  // flushed, and a failure reported, as they came; a destructor can report nothing.
  SyncFolder(folder_);
  SetLive(folder_, false);
  const auto it = std::find(new_folders.rbegin(), new_folders.rend(), folder_);
  if (it != new_folders.rend()) new_folders.erase(std::next(it).base());
}

TAtomicRewriteSet::TAtomicRewriteSet() {
  if (current_set) return;
  current_set = this;
  outermost_ = true;
}

TAtomicRewriteSet::~TAtomicRewriteSet() {
  if (!outermost_) return;
  DiscardStaged();
  current_set = nullptr;
  End(false);
}

TAtomicRewriteSet* TAtomicRewriteSet::Current() { return current_set; }

bool TAtomicRewriteSet::IsJournalName(const std::string& name) {
  const std::string prefix = JournalPrefix;
  return name.size() == prefix.size() + 16 && name.compare(0, prefix.size(), prefix) == 0 &&
         AllOf(name, prefix.size(), name.size(), "0123456789abcdef");
}

void TAtomicRewriteSet::JournalIn(const std::string& folder) {
  TAtomicRewriteSet* set = outermost_ ? this : current_set;
  if (set && set->journal_folder_.empty() && !folder.empty())
    set->journal_folder_ = folder.back() == '/' ? folder : folder + "/";
}

void TAtomicRewriteSet::Stage(const std::string& target, const std::string& temp) {
  for (auto it = staged_.begin(); it != staged_.end(); ++it) {
    if (it->target != target) continue;
    ::unlink(it->temp.c_str());
    SetLive(it->temp, false);
    staged_.erase(it);
    break;
  }
  staged_.push_back({target, temp});
}

bool TAtomicRewriteSet::Staged(const std::string& target) const {
  const TAtomicRewriteSet* set = outermost_ ? this : current_set;
  if (!set) return false;
  for (const Entry& e : set->staged_)
    if (e.target == target) return true;
  return false;
}

void TAtomicRewriteSet::OnEnd(std::function<void(bool committed)> watcher) {
  TAtomicRewriteSet* set = outermost_ ? this : current_set;
  if (set) set->watchers_.push_back(std::move(watcher));
}

void TAtomicRewriteSet::DiscardStaged() {
  for (const Entry& e : staged_) {
    ::unlink(e.temp.c_str());
    SetLive(e.temp, false);
  }
  staged_.clear();
}

void TAtomicRewriteSet::End(bool committed) {
  std::vector<std::function<void(bool)>> watchers;
  watchers.swap(watchers_);
  for (auto& watcher : watchers) watcher(committed);
}

namespace {
constexpr const char* kJournalHead = "QVSET 1\n";
constexpr const char* kJournalEnd = "END\n";
}  // namespace

std::string TAtomicRewriteSet::WriteJournal(std::exception_ptr& folder_error) {
  // Paths below the journal's folder are kept relative to it, so that the journal still holds
  // when the folder is reached by another path.
  const auto relative = [this](const std::string& path) {
    return path.compare(0, journal_folder_.size(), journal_folder_) == 0 ? path.substr(journal_folder_.size()) : path;
  };
  std::string text = kJournalHead;
  for (const Entry& e : staged_) {
    text += relative(e.temp);
    text += '\0';
    text += relative(e.target);
    text += '\0';
  }
  text += kJournalEnd;
  const std::string journal = journal_folder_ + JournalPrefix + RandomHex();
  SetLive(journal, true);
  try {
    // A journal is new to its folder: it is written at once, not staged.
    TAtomicFileStream out(journal);
    out.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
    try {
      out.Commit();
    } catch (const EWriteError&) {
      struct stat st;
      if (::lstat(journal.c_str(), &st) != 0) throw;
      folder_error = std::current_exception();  // in place, its folder not flushed
    }
  } catch (Exception& e) {
    SetLive(journal, false);
    // The journal is the store's own: its error names the first file of the set, which the user
    // knows and which keeps what it held.
    std::string message = e.Message();
    for (size_t at = message.find(journal); at != std::string::npos; at = message.find(journal, at))
      message.replace(at, journal.size(), staged_.front().target);
    e.SetMessage(message);
    throw;
  } catch (...) {
    SetLive(journal, false);
    throw;
  }
  // It must be on the disk before any rename it records, also in a batch that flushes later.
  const std::string folder = FolderOf(journal);
  if (!folder_error && TAtomicWriteBatch::Current())
    if (const int err = SyncFolder(folder)) folder_error = std::make_exception_ptr(FolderError(folder, err));
  return journal;
}

void TAtomicRewriteSet::Commit() {
  if (!outermost_) return;
  std::exception_ptr failed;
  std::string journal;
  if (!journal_folder_.empty() && !staged_.empty()) {
    try {
      journal = WriteJournal(failed);
    } catch (...) {
      DiscardStaged();
      throw;
    }
  }
  std::vector<std::string> folders;
  std::exception_ptr rename_failed;
  while (!staged_.empty()) {
    const Entry e = staged_.front();
    if (::rename(e.temp.c_str(), e.target.c_str()) != 0) {
      const int err = errno;
      if (journal.empty()) {
        DiscardStaged();
        throw RenameError(e.target, err);
      }
      // Decided: the file waits beside its target for the journal's completion.
      if (!rename_failed) rename_failed = std::make_exception_ptr(RenameError(e.target, err));
    }
    SetLive(e.temp, false);
    staged_.erase(staged_.begin());
    const std::string folder = FolderOf(e.target);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  current_set = nullptr;
  outermost_ = false;
  // Every file holds its new contents now, durable or not.
  for (const std::string& folder : folders) {
    try {
      TAtomicWriteBatch::SyncRenamesIn(folder);
    } catch (const EWriteError&) {
      if (!failed) failed = std::current_exception();
    }
  }
  if (!journal.empty()) {
    if (!rename_failed) ::unlink(journal.c_str());
    SetLive(journal, false);
  }
  End(true);
  if (rename_failed) std::rethrow_exception(rename_failed);
  if (failed) std::rethrow_exception(failed);
}

TAtomicWriteBatch::TAtomicWriteBatch() {
  if (current_batch) return;
  current_batch = this;
  outermost_ = true;
}

TAtomicWriteBatch::~TAtomicWriteBatch() {
  if (!outermost_) return;
  try {
    SyncFolders();
  } catch (const EWriteError&) {
    // An owner that must know calls SyncFolders before; here a failure can only be dropped.
  }
  current_batch = nullptr;
}

TAtomicWriteBatch* TAtomicWriteBatch::Current() { return current_batch; }

void TAtomicWriteBatch::SyncRenamesIn(const std::string& folder) {
  TAtomicWriteBatch* batch = Current();
  // A folder being built is flushed before it takes its name, when a flush waiting for the end
  // of the batch would no longer find it: its renames are flushed, and reported, at once.
  if (!batch || Below(folder + "/", new_folders)) {
    if (const int err = SyncFolder(folder)) throw FolderError(folder, err);
  } else if (std::find(batch->synced_.begin(), batch->synced_.end(), folder) == batch->synced_.end()) {
    batch->synced_.push_back(folder);
  }
}

void TAtomicWriteBatch::SyncRename(const std::string& from, const std::string& to) {
  const std::string to_folder = FolderOf(to), from_folder = FolderOf(from);
  SyncRenamesIn(to_folder);
  if (from_folder != to_folder) SyncRenamesIn(from_folder);
}

void TAtomicWriteBatch::SyncFolders() {
  std::vector<std::string> folders;
  folders.swap(synced_);
  std::string failed;
  int failed_err = 0;
  for (const std::string& folder : folders) {
    if (const int err = SyncFolder(folder); err != 0 && failed_err == 0) {
      failed = folder;
      failed_err = err;
    }
  }
  if (failed_err != 0) throw FolderError(failed, failed_err);
}

bool RenameSynced(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return false;
  TAtomicWriteBatch::SyncRename(from, to);
  return true;
}

namespace {

std::string WithSlashAtEnd(const std::string& folder) {
  return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

// The renames journal records that a stop left undone; true when none is left (the journal may
// go then). A journal that is not whole records none.
bool CompleteJournal(const std::string& dir, const std::string& journal) {
  std::string text;
  try {
    text = ReadFileBytes(journal);
  } catch (const std::exception&) {
    return false;
  }
  const std::string head = kJournalHead, end = kJournalEnd;
  if (text.size() < head.size() + end.size() || text.compare(0, head.size(), head) != 0 ||
      text.compare(text.size() - end.size(), end.size(), end) != 0)
    return true;
  std::vector<std::string> paths;
  for (size_t at = head.size(), stop = text.size() - end.size(); at < stop;) {
    const size_t zero = text.find('\0', at);
    if (zero == std::string::npos || zero >= stop) return true;
    const std::string path = text.substr(at, zero - at);
    paths.push_back(!path.empty() && path[0] == '/' ? path : dir + path);
    at = zero + 1;
  }
  if (paths.size() % 2 != 0) return true;
  bool done = true;
  std::vector<std::string> folders;
  for (size_t i = 0; i < paths.size(); i += 2) {
    const std::string &temp = paths[i], &target = paths[i + 1];
    struct stat st;
    // A file no longer beside its target was renamed before the stop.
    if (::lstat(temp.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::rename(temp.c_str(), target.c_str()) != 0) {
      done = false;
      continue;
    }
    const std::string folder = FolderOf(target);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  // The journal goes only once its renames are on the disk.
  for (const std::string& folder : folders)
    if (SyncFolder(folder) != 0) done = false;
  return done;
}

}  // namespace

void CompleteRewriteSets(const std::string& folder, int64_t min_age_seconds) {
  const std::string dir = WithSlashAtEnd(folder);
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return;
  std::vector<std::string> journals;
  const time_t now = ::time(nullptr);
  while (dirent* e = ::readdir(d)) {
    if (!TAtomicRewriteSet::IsJournalName(e->d_name)) continue;
    const std::string path = dir + e->d_name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if ((min_age_seconds <= 0 || now - st.st_mtime >= min_age_seconds) && !IsLive(path)) journals.push_back(path);
  }
  ::closedir(d);
  for (const std::string& journal : journals)
    if (CompleteJournal(dir, journal)) ::unlink(journal.c_str());
}

bool RemoveFolderWhole(const std::string& folder, std::string& why) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::string parent = WithSlashAtEnd(FolderOf(path));
  const std::string name = std::filesystem::path(path).filename().string();
  std::string gone;
  for (int n = 0; gone.empty(); ++n) {
    const std::string candidate = parent + GoneFolderPrefix + name + "-" + std::to_string(n);
    // Counts as being removed before it is taken, so that no clean-up on another thread takes it.
    SetLive(candidate + "/", true);
    try {
      if (RenameNoReplace(path, candidate, why)) {
        gone = candidate;
        break;
      }
    } catch (const EWriteError&) {
      // Out of its place, perhaps not on the disk: it stays whole for the next clean-up.
      SetLive(candidate + "/", false);
      throw;
    }
    const int err = errno;
    SetLive(candidate + "/", false);
    if (err != EEXIST && err != ENOTEMPTY) {
      errno = err;
      return false;
    }
    if (n >= 99) return false;
  }
  std::error_code ec;
  std::filesystem::remove_all(gone, ec);
  SetLive(gone + "/", false);
  return true;
}

void RemoveRewriteLeftovers(const std::string& folder, const std::function<bool(const std::string& name)>& descend,
                            int64_t min_age_seconds) {
  const std::string dir = WithSlashAtEnd(folder);
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return;
  const std::string prefix = TAtomicRewriteSet::NewFolder::Prefix, gone_prefix = GoneFolderPrefix;
  const time_t now = ::time(nullptr);
  std::vector<std::string> temps, built, below;
  bool journal = false;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // Only the names that may be a leftover or a folder to go into are looked at: a rewrite
    // looks through its whole folder.
    const bool temp = TAtomicFileStream::IsTempFileName(name);
    const bool built_name = name.compare(0, prefix.size(), prefix) == 0;
    const bool gone_name = name.compare(0, gone_prefix.size(), gone_prefix) == 0;
    const bool journal_name = TAtomicRewriteSet::IsJournalName(name);
    if (!temp && !built_name && !gone_name && !journal_name && descend && !descend(name)) continue;
    const std::string path = dir + name;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    // At any age the clock is not read: time() lags the finer clock that stamps files, so a file
    // written a moment ago may seem to come from the next second, and a clock set back makes every
    // earlier file seem to come from the future.
    const bool old_enough = min_age_seconds <= 0 || now - st.st_mtime >= min_age_seconds;
    if (S_ISREG(st.st_mode)) {
      if (temp && old_enough && !IsLive(path)) temps.push_back(path);
      journal = journal || journal_name;
    } else if (S_ISDIR(st.st_mode)) {
      if (built_name || gone_name) {
        if (old_enough && !IsLive(path + "/")) built.push_back(path);
      } else if (!descend || descend(name)) {
        below.push_back(path);
      }
    }
  }
  ::closedir(d);
  // A set cut short while its files were renamed is completed before anything is taken for a
  // leftover: the files it records wait here and below.
  if (journal) CompleteRewriteSets(dir, min_age_seconds);
  for (const std::string& path : temps) ::unlink(path.c_str());
  for (const std::string& path : built) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  for (const std::string& path : below) RemoveRewriteLeftovers(path, descend, min_age_seconds);
}

}  // namespace qv
