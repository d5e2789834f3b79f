#pragma once
// One program per folder: a lock on a file in the folder, held for as long as the program uses
// the folder. The system drops the lock with the last descriptor of the program, so a program
// that crashed or was killed leaves nothing that blocks the next one.
//
// No two running programs may use folders that are the same or lie one inside the other. A lock
// file shows a held folder to a program that looks at that folder or one inside it; a held folder
// that lies inside the one looked at is found in this user's list of held folders instead (one
// entry per lock, see HeldListFolder), so that a start never walks a folder's tree, which may be
// a whole disk. A start takes its lock first and looks around after: of two starts at the same
// instant, at least one sees the other. A lock file that cannot be read counts as held: whether a
// program holds it cannot be told.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/user_database.h"
#include "platform/rtl/exception.h"

namespace qv {

// The lock files of the program's home and of the archive's data folder. Two names, so that a
// data folder may also be a home. Neither belongs to what the folder holds (a copy leaves them).
inline constexpr const char* HomeLockFileName = ".quarvel-home.lock";
inline constexpr const char* DataLockFileName = ".quarvel-data.lock";
bool IsFolderLockFile(const std::string& name);

// This user's list of held folders, ending in "/": ".local/state/quarvel-held/" in the home that
// the user database gives the user (else in $HOME), so that every start of one user finds the
// same list whatever its environment (a desktop's, cron's, su's, env -i). Not $XDG_STATE_HOME:
// two starts of one user may see different ones. A home shared by several machines holds one
// list; each machine reads and removes only its own entries.
//
// Nobody but the user or root may be able to change the way from that home down to the list (see
// TTrustedWay), or another user could put a list of theirs in its place between two starts, and
// the second would not see the folders the first holds; the list itself is always the user's own,
// and never a link.
std::string HeldListFolder();
// Whether path names that list (as HeldListFolder does): a lock's errors name it there.
bool IsHeldListFolder(const std::string& path);

// Whether a folder's access ACL (the bytes of its "system.posix_acl_access" attribute) lets a user
// other than user (or root) write in it: a named user, the folder's own group (group) or a named
// group that is not user's private group, as far as the ACL's mask lets them, or the others'
// entry. What cannot be read as an ACL may let anyone.
bool AclLetsOthersWrite(const std::string& acl, uid_t user, gid_t group,
                        const TUserDatabase& database = UserDatabase());

// Where a folder meets a folder that another program holds.
enum class TFolderPlace {
  Same,    // it is that folder (by its real path)
  Inside,  // it lies inside that folder
  Holds,   // that folder lies inside it
};

struct TFolderConflict;

// Raised where a folder meets one that another program holds. Folder() names it as given;
// Holder() is the held folder by its real path when it is another folder (Inside, Holds), else "".
class EFolderInUse : public Exception {
public:
  explicit EFolderInUse(const std::string& folder, const std::string& holder = "",
                        TFolderPlace place = TFolderPlace::Same)
      : Exception("The folder " + folder +
                  (place == TFolderPlace::Inside  ? " inside " + holder
                   : place == TFolderPlace::Holds ? " holding " + holder
                                                  : std::string()) +
                  " is in use by another program"),
        folder_(folder),
        holder_(holder),
        place_(place) {}
  // The conflict that Conflict found for folder.
  EFolderInUse(const std::string& folder, const TFolderConflict& conflict);
  std::string ClassName() const override { return "EFolderInUse"; }
  const std::string& Folder() const { return folder_; }
  const std::string& Holder() const { return holder_; }
  TFolderPlace Place() const { return place_; }
  // The lock file that could not be read, taken as held, and the system's error number; "" when
  // a program holds the folder.
  const std::string& LockFile() const { return lock_file_; }
  int Code() const { return code_; }

private:
  std::string folder_, holder_;
  TFolderPlace place_;
  std::string lock_file_;
  int code_ = 0;
};

// What is wrong with a lock file, or with the list of held folders, that cannot be used: it is a
// link, a folder (a lock file), neither a file nor a folder, a lock file that cannot be read; the
// list or a folder on its way belongs to another user (Foreign), others may write in it
// (Writable), it is no folder at all (NotFolder) or the next folder of the way cannot be made in
// it (ReadOnly, Code() says why), its default ACL lets others write in what is made in it
// (DefaultAcl); the account's home that should hold the list is missing
// (HomeMissing) or cannot be written (HomeReadOnly, Code() says why); or the system refuses it
// (Code() says why: a file system without locks, a full disk, a list that cannot be written).
enum class TLockFault {
  System,
  Link,
  Folder,
  Special,
  Unreadable,
  Foreign,
  Writable,
  NotFolder,
  ReadOnly,
  HomeMissing,
  HomeReadOnly,
  DefaultAcl
};

// Raised where a folder's lock file cannot be used: File() names it (or the list of held
// folders), Code() is the system's error number; Folder() is the folder that fails when the list
// cannot be used (the list, one on its way or the account's home), else "".
class EFolderLockFailed : public Exception {
public:
  EFolderLockFailed(const std::string& file, int code, const std::string& text, TLockFault fault = TLockFault::System,
                    const std::string& folder = "")
      : Exception(text), file_(file), code_(code), fault_(fault), folder_(folder) {}
  std::string ClassName() const override { return "EFolderLockFailed"; }
  const std::string& File() const { return file_; }
  int Code() const { return code_; }
  TLockFault Fault() const { return fault_; }
  const std::string& Folder() const { return folder_; }

private:
  std::string file_;
  int code_;
  TLockFault fault_;
  std::string folder_;
};

// Raised where a folder that a start must lock cannot be made: Folder() names it, Code() is the
// system's error number.
class EFolderNotMade : public Exception {
public:
  EFolderNotMade(const std::string& folder, int code, const std::string& text)
      : Exception(text), folder_(folder), code_(code) {}
  std::string ClassName() const override { return "EFolderNotMade"; }
  const std::string& Folder() const { return folder_; }
  int Code() const { return code_; }

private:
  std::string folder_;
  int code_;
};

// A held folder that a folder meets: where, and the held folder by its real path. LockFile: the
// lock file there that could not be read, taken as held, with the system's error number in Code;
// "" when a program holds the folder.
struct TFolderConflict {
  TFolderConflict(TFolderPlace place = TFolderPlace::Same, std::string held = {}, std::string lock_file = {},
                  int code = 0)
      : Place(place), Held(std::move(held)), LockFile(std::move(lock_file)), Code(code) {}
  TFolderPlace Place;
  std::string Held;
  std::string LockFile;
  int Code;
};

inline EFolderInUse::EFolderInUse(const std::string& folder, const TFolderConflict& conflict)
    : EFolderInUse(folder, conflict.Place == TFolderPlace::Same ? std::string() : conflict.Held, conflict.Place) {
  lock_file_ = conflict.LockFile;
  code_ = conflict.Code;
}

class TFolderLock {
public:
  enum class TResult { Locked, InUse, NotWritable, Failed, NotMade, Untrusted };
  // What Claim makes of a missing folder: only the folder itself, or every missing folder above
  // it too; TrustedWay: every missing folder above it too (none of them writable by others,
  // whatever the umask), where nobody but the user or root can change the way from the user's
  // home (or from the root, for a folder elsewhere) down to it (see TTrustedWay).
  enum class TMake { Folder, AllLevels, TrustedWay };

  TFolderLock() = default;
  ~TFolderLock() { Unlock(); }
  TFolderLock(TFolderLock&& other) noexcept;
  TFolderLock& operator=(TFolderLock&& other) noexcept;
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

  // Locks file_name in folder (an existing folder), creating the file when missing, and enters the
  // folder in this user's list of held folders; a lock held before is let go first. InUse: another
  // program (or another lock of this one) holds it. NotWritable: the folder is missing (or a
  // file), or holds no lock file and none can be made (it is read-only), so no program can write
  // there either. Failed: the lock file cannot be used (a folder, a link, a file that cannot be
  // read, a file system without locks) or the list of held folders cannot be used; LockFile()
  // (the list's folder for the latter), ErrorCode(), Fault() and Error() say why. The way to the
  // list is checked first: when it fails, nothing has been made, opened or read in folder. Nothing
  // is held but after Locked. A lock file made here is readable by everyone, whatever the umask:
  // other users' starts look at it.
  TResult Lock(const std::string& folder, const char* file_name);
  // Lock, after making folder when missing. NotMade: it cannot be made; ErrorPath() and
  // ErrorCode() say which and why, and nothing made stays. Untrusted (TMake::TrustedWay): a
  // folder on the way to it, or folder itself, fails; ErrorPath(), Fault(), ErrorCode() and
  // Error() say which and why, and nothing made stays. Whatever else it made (folders, the lock
  // file) is kept for Withdraw, also after NotWritable, when the folder is used unlocked.
  TResult Claim(const std::string& folder, const char* file_name, TMake make);
  // Lets go; the lock file stays for the next program.
  void Unlock();
  // Lets go and removes what Lock or Claim made, as a start that does not happen leaves nothing:
  // the lock file it created, then the folders it made (those still empty), never anything that
  // was there before.
  void Withdraw();

  // The held folder of another lock (another program's, or one of this program's not named in
  // own, the lock files this program holds) that folder meets: folder itself, the nearest folder
  // above it, or the outermost one inside it, in that order. Folders are compared by their real
  // paths (a part of folder not made yet taken as written). Folders at or above are found through
  // their lock files (programs of every user; one that cannot be read counts as held), those
  // inside through this user's list of held folders.
  static std::optional<TFolderConflict> Conflict(const std::string& folder, const std::vector<std::string>& own);

  bool Held() const { return fd_ >= 0; }
  // The folder held, as given to Lock.
  const std::string& Folder() const { return folder_; }
  // The lock file while held; after Failed the lock file (or the list of held folders, with the
  // folder that fails in ErrorPath: the list, one on its way or the account's home), the system's
  // error number, the fault and a text naming both; after NotMade the folder that could not be
  // made and the system's error number.
  const std::string& LockFile() const { return lock_file_; }
  const std::string& ErrorPath() const { return error_path_; }
  int ErrorCode() const { return error_code_; }
  TLockFault Fault() const { return fault_; }
  const std::string& Error() const { return error_; }

private:
  enum class TTry { Locked, InUse, NotWritable, Failed, Again };
  TTry TryLock(const std::string& path, bool made);
  TResult Take(const std::string& folder, const char* file_name, const TMake* make);
  void RemoveMadeFolders();

  int fd_ = -1;
  bool created_ = false;           // the lock file was made by this lock
  std::vector<std::string> made_;  // the folders Claim made, outermost first
  int entry_fd_ = -1;              // this lock's entry in the list of held folders
  std::string entry_;              // its name there
  std::string folder_;
  std::string lock_file_;
  std::string error_path_;
  int error_code_ = 0;
  TLockFault fault_ = TLockFault::System;
  std::string error_;
};

// The real path of folder, ending in "/": its folders that exist resolved (links, "." and ".."),
// the rest as written; folder itself when even that fails.
std::string RealFolderPath(const std::string& folder);

}  // namespace qv
