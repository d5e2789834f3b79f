#pragma once
// One program per folder: a lock on a file in the folder, held for as long as the program uses
// the folder. The system drops the lock with the last descriptor of the program, so a program
// that crashed or was killed leaves nothing that blocks the next one.
#include <string>
#include <vector>

#include "platform/rtl/exception.h"

namespace qv {

// The lock files of the program's home and of the archive's data folder. Two names, so that a
// data folder may also be a home. Neither belongs to what the folder holds (a copy leaves them).
inline constexpr const char* HomeLockFileName = ".quarvel-home.lock";
inline constexpr const char* DataLockFileName = ".quarvel-data.lock";
bool IsFolderLockFile(const std::string& name);

// Raised where a folder is found held by another program. Folder() names it as given; Holder()
// is the folder the other program uses, by its real path, when that is a folder above it (the
// folder lies inside it), else "".
class EFolderInUse : public Exception {
public:
  explicit EFolderInUse(const std::string& folder, const std::string& holder = "")
      : Exception("The folder " + (holder.empty() ? folder : folder + " inside " + holder) +
                  " is in use by another program"),
        folder_(folder),
        holder_(holder) {}
  std::string ClassName() const override { return "EFolderInUse"; }
  const std::string& Folder() const { return folder_; }
  const std::string& Holder() const { return holder_; }

private:
  std::string folder_, holder_;
};

// Raised where a folder's lock file cannot be used (it is a folder or a link, or the file system
// refuses locks): File() names it, Code() is the system's error number.
class EFolderLockFailed : public Exception {
public:
  EFolderLockFailed(const std::string& file, int code, const std::string& text)
      : Exception(text), file_(file), code_(code) {}
  std::string ClassName() const override { return "EFolderLockFailed"; }
  const std::string& File() const { return file_; }
  int Code() const { return code_; }

private:
  std::string file_;
  int code_;
};

class TFolderLock {
public:
  enum class TResult { Locked, InUse, NotWritable, Failed };

  TFolderLock() = default;
  ~TFolderLock() { Unlock(); }
  TFolderLock(TFolderLock&& other) noexcept;
  TFolderLock& operator=(TFolderLock&& other) noexcept;
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

  // Locks file_name in folder (an existing folder), creating the file when missing; a lock held
  // before is let go first. InUse: another program (or another lock of this one) holds it.
  // NotWritable: the folder is missing (or a file), or holds no lock file and none can be made
  // (it is read-only), so no program can write there either. Failed: the lock file cannot be used
  // (a folder, a link, a file system without locks); LockFile(), ErrorCode() and Error() say why.
  // Nothing is held but after Locked.
  TResult Lock(const std::string& folder, const char* file_name);
  void Unlock();
  // Whether another lock holds file_name in folder, found without making or keeping anything.
  static bool HeldElsewhere(const std::string& folder, const char* file_name);
  // The nearest of folder and the folders above it, by folder's real path (a part not made yet
  // taken as written), where another lock holds a home or a data folder lock file; "" when none.
  // The lock files named in own (this program's) do not count.
  static std::string HeldAtOrAbove(const std::string& folder, const std::vector<std::string>& own);
  bool Held() const { return fd_ >= 0; }
  // The folder held, as given to Lock.
  const std::string& Folder() const { return folder_; }
  // The lock file while held; after Failed the lock file, the system's error number and a text
  // naming both.
  const std::string& LockFile() const { return lock_file_; }
  int ErrorCode() const { return error_code_; }
  const std::string& Error() const { return error_; }

private:
  int fd_ = -1;
  std::string folder_;
  std::string lock_file_;
  int error_code_ = 0;
  std::string error_;
};

// The real path of folder, ending in "/": its folders that exist resolved (links, "." and ".."),
// the rest as written; folder itself when even that fails.
std::string RealFolderPath(const std::string& folder);

}  // namespace qv
