#pragma once
// One program per folder: a lock on a file in the folder, held for as long as the program uses
// the folder. The system drops the lock with the last descriptor of the program, so a program
// that crashed or was killed leaves nothing that blocks the next one.
#include <string>

#include "platform/rtl/exception.h"

namespace qv {

// The lock files of the program's home and of the archive's data folder. Two names, so that a
// data folder may also be a home. Neither belongs to what the folder holds (a copy leaves them).
inline constexpr const char* HomeLockFileName = ".quarvel-home.lock";
inline constexpr const char* DataLockFileName = ".quarvel-data.lock";
bool IsFolderLockFile(const std::string& name);

// Raised where a folder is found held by another program; Folder() names it.
class EFolderInUse : public Exception {
public:
  explicit EFolderInUse(const std::string& folder)
      : Exception("The folder " + folder + " is in use by another program"), folder_(folder) {}
  std::string ClassName() const override { return "EFolderInUse"; }
  const std::string& Folder() const { return folder_; }

private:
  std::string folder_;
};

class TFolderLock {
public:
  enum class TResult { Locked, InUse, Failed };

  TFolderLock() = default;
  ~TFolderLock() { Unlock(); }
  TFolderLock(TFolderLock&& other) noexcept;
  TFolderLock& operator=(TFolderLock&& other) noexcept;
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

  // Locks file_name in folder (an existing folder), creating the file when missing; a lock held
  // before is let go first. InUse: another program (or another lock of this one) holds it.
  // Failed: the file could not be opened or locked (Error() says why); nothing is held then.
  TResult Lock(const std::string& folder, const char* file_name);
  void Unlock();
  // Whether another lock holds file_name in folder, found without making or keeping anything.
  static bool HeldElsewhere(const std::string& folder, const char* file_name);
  bool Held() const { return fd_ >= 0; }
  // The folder held, as given to Lock.
  const std::string& Folder() const { return folder_; }
  const std::string& Error() const { return error_; }

private:
  int fd_ = -1;
  std::string folder_;
  std::string error_;
};

}  // namespace qv
