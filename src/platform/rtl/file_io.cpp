#include "platform/rtl/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/rtl/exception.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/text_utils.h"

namespace qv {

namespace {
[[noreturn]] void Fail(const char* key, const char* english, const std::string& file_name, int err) {
  throw Exception(FileFailureText(key, english, file_name, SystemErrorText(err)));
}
}  // namespace

std::string ReadFileBytes(const std::string& file_name) {
  int fd = ::open(file_name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("rtl_CannotOpenFileF", "Cannot open file \"%s\"", file_name, errno);
  std::string out;
  // One allocation for the whole file: large files are read without regrowing the text.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      Fail("rtl_CannotReadFileF", "Cannot read file \"%s\"", file_name, err);
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

void WriteFileAtomic(const std::string& file_name, const std::string& bytes) {
  TAtomicFileStream out(file_name);
  constexpr size_t kChunk = 1 << 30;  // stream counts are 32-bit
  for (size_t done = 0; done < bytes.size(); done += kChunk)
    out.WriteBuffer(bytes.data() + done, static_cast<int32_t>(std::min(kChunk, bytes.size() - done)));
  out.Commit();
}

void AppendFileWhole(const std::string& file_name, const std::string& bytes) {
  bool created = false;
  // Read access too, to see whether the file's last line is whole.
  int fd = ::open(file_name.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) fd = ::open(file_name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(file_name.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    created = fd >= 0;
    // Created by someone else meanwhile: append to theirs.
    if (fd < 0 && errno == EEXIST) fd = ::open(file_name.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
  }
  if (fd < 0) {
    const int err = errno;
    throw EInOutError(
        FileFailureText("rtl_CannotOpenFileF", "Cannot open file \"%s\"", file_name, SystemErrorText(err)), err);
  }
  struct stat st {};
  int error = ::fstat(fd, &st) == 0 ? 0 : errno;  // nothing written yet, nothing to cut
  const off_t before = st.st_size;
  // A file whose last line was cut short (a power cut during an append, a copy cut short) would
  // glue the new text to that line: the new text starts a line of its own, the cut line stays as
  // it is. A CR without its LF only lacks the LF. Text that begins with a line end needs none.
  std::string with_break;
  char last = '\n';
  const bool opens_line = !bytes.empty() && bytes.front() != '\r' && bytes.front() != '\n';
  if (error == 0 && before > 0 && opens_line && ::pread(fd, &last, 1, before - 1) == 1 && last != '\n') {
    // The line end the new lines use.
    const bool crlf = bytes.find("\r\n") != std::string::npos;
    with_break = (last == '\r' || !crlf ? "\n" : "\r\n") + bytes;
  }
  const std::string& text = with_break.empty() ? bytes : with_break;
  // O_APPEND places each piece at the end; only a failure part-way leaves a part behind.
  bool wrote = false;
  for (size_t done = 0; error == 0 && done < text.size();) {
    wrote = true;
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno != EINTR) error = errno;
      continue;
    }
    done += static_cast<size_t>(n);
  }
  if (error != 0) {
    if (created) {
      ::unlink(file_name.c_str());
    } else if (wrote && ::ftruncate(fd, before) != 0) {
      // The cut failed as well; the write's reason is the one to report.
    }
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0)
    throw EAppendWriteError(
        FileFailureText("rtl_CannotWriteFileF", "Cannot write file \"%s\"", file_name, SystemErrorText(error)), error);
}

namespace {
// Moves from to to unless to exists; answers false with errno set when nothing was moved.
bool MoveNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  struct stat st;
  if (::lstat(from.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    // Folders have no hard links; a rename without the flag still never replaces an existing
    // non-empty folder or a file, and an empty folder of that name is refused here.
    if (::lstat(to.c_str(), &st) != 0) return ::rename(from.c_str(), to.c_str()) == 0;
    errno = EEXIST;
    return false;
  }
  // A file system without the no-replace flag: a hard link fails on an existing name too.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  if (::unlink(from.c_str()) == 0) return true;
  const int err = errno;
  ::unlink(to.c_str());
  errno = err;
  return false;
}
}  // namespace

bool RenameNoReplace(const std::string& from, const std::string& to, std::string& why) {
  if (!MoveNoReplace(from, to)) {
    const int err = errno;
    why = SystemErrorText(err);
    errno = err;
    return false;
  }
  TAtomicWriteBatch::SyncRename(from, to);
  return true;
}

namespace {
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

std::string FindFileIgnoringCase(const std::string& dir, const std::string& name) {
  if (IsRegularFile(dir + name)) return dir + name;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = ::readdir(d)) {
    if (SameText(e->d_name, name) && IsRegularFile(dir + e->d_name)) {
      found = dir + e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

std::string FindPathIgnoringCase(const std::string& dir, const std::string& relative) {
  std::string path = relative;
  std::replace(path.begin(), path.end(), '\\', '/');
  std::string folder = dir;
  size_t start = 0;
  for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', start)) {
    const std::string part = path.substr(start, slash - start);
    start = slash + 1;
    if (part.empty()) continue;
    struct stat st {};
    if (::stat((folder + part).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      folder += part + "/";
      continue;
    }
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return {};
    std::string match;
    while (dirent* e = ::readdir(d)) {
      if (SameText(e->d_name, part) && ::stat((folder + e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        match = e->d_name;
        break;
      }
    }
    ::closedir(d);
    if (match.empty()) return {};
    folder += match + "/";
  }
  return FindFileIgnoringCase(folder, path.substr(start));
}

}  // namespace qv
