#pragma once
// A way to a folder that nobody but the user (and root) can change: what a start finds there
// between two looks is what the user or root put there. Every folder on it is the user's or
// root's, nobody else may write in it (a group counts as nobody else only when it is the user's
// private one, see IsPrivateGroup; an access ACL counts, see AclLetsOthersWrite), and its default
// ACL gives nobody else write in what is made there. One exception: a folder that others may write
// in but whose sticky bit keeps them from renaming or removing what they do not own (a home of
// mode 1777, /tmp), when the next folder on the way is sound in the strict sense; the folder at
// the way's end is always. A link met on the way counts only as the user's or root's
// (in a folder others may write in, another user could put another link in its place), and is
// followed by the same rule, link by link: the folders its target names are checked from the
// root down, or from the folder that holds it.
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/os/folder_lock.h"

namespace qv {

// Why a way fails: the folder that fails (ending in "/"), the fault and the system's error
// number; Unmade names the folder that a walk that makes folders could not make (without the
// final "/"), else it is "".
struct TWayFault {
  std::string Folder;
  TLockFault Fault = TLockFault::System;
  int Code = 0;
  std::string Unmade;
};

// What a folder entered must be: one on the way (Sound, or Sticky before a Sound one), the end of
// the way (Sound), or the list of held folders (Sound, the user's own and never a link).
enum class TWayStep { Way, End, List };

// A walk from a folder down, one folder after the other by descriptor, so that what is checked is
// what is used.
class TTrustedWay {
public:
  // make_mode: the mode of the folders the walk makes (less the umask).
  explicit TTrustedWay(mode_t make_mode) : make_mode_(make_mode) {}
  ~TTrustedWay();
  TTrustedWay(const TTrustedWay&) = delete;
  TTrustedWay& operator=(const TTrustedWay&) = delete;

  // Starts at folder (absolute), which is checked as a folder on the way; the folders above it
  // are taken as the system's. False with why in Fault() (a missing folder: ENOENT).
  bool Start(const std::string& folder);
  // Goes on to the folder name in the one reached, made first when it is missing if make (never
  // in the target of a link), as step says. A link there is followed unless step is List.
  bool Enter(const std::string& name, bool make, TWayStep step);
  // Checks the folder reached as the end of the way.
  bool End();
  // The descriptor of the folder reached, handed over: opened for reading its entries if
  // readable, else for *at calls only. -1 after a failure.
  int Release(bool readable);

  const TWayFault& Fault() const { return fault_; }
  // The folders the walk made, outermost first, as the way names them.
  const std::vector<std::string>& Made() const { return made_; }

private:
  struct TStep {
    int fd;
    std::string path;  // as the way names it, ending in "/"
    bool sticky;       // Sticky: the next folder must be Sound
  };
  bool Fail(const std::string& folder, TLockFault fault, int code, const std::string& unmade = "");
  bool Take(int fd, const std::string& path, TWayStep step);
  bool Follow(const std::string& name, const std::string& link_path, bool make);
  bool Up();
  bool Restart(const std::string& folder);
  void Close();

  mode_t make_mode_;
  std::vector<TStep> steps_;  // from where the walk starts (or the root, after a link) down
  bool moved_ = false;        // the walk left the folder it started at by a link or ".."
  int links_ = 0;             // links followed, against a loop
  int following_ = 0;         // depth of links being followed
  TWayFault fault_;
  std::vector<std::string> made_;
};

// Opens folder (an absolute path) by a way that nobody but the user or root can change: from the
// user's home (UserHomeFolder) when folder lies in it, else from the root. When make, missing
// folders are made (mode 0755 less the umask: nobody else may write in them) and added to made,
// outermost first, also when the walk fails further on. The descriptor of folder (for *at calls),
// else -1 with why in fault.
int OpenTrustedFolder(const std::string& folder, bool make, std::vector<std::string>& made, TWayFault& fault);

// Whether folder exists and the way to it is one that nobody but the user or root can change.
bool IsTrustedFolder(const std::string& folder);

// Opens the file path for reading when the way to its folder is one that nobody but the user or
// root can change, and the file (its target, for a link) is a plain file of the user's or root's
// that nobody else may write: its descriptor, else -1.
int OpenTrustedFile(const std::string& path);

}  // namespace qv
