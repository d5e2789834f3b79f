#pragma once
// The program's home folder: what the program treats as its own folder (settings, device tree,
// monitors, logs and the archive's data live below it).
#include <string>
#include <vector>

#include "platform/rtl/exception.h"

namespace qv {

// Raised where the user has no home at all: no $HOME, and none from the user database.
class ENoHomeFolder : public Exception {
public:
  using Exception::Exception;
  std::string ClassName() const override { return "ENoHomeFolder"; }
};

// The folder named by "--home DIR" in args, else $QUARVEL_HOME, else ~/.local/share/quarvel/ in
// the user's home (UserHomeFolder); a relative one is taken in the working folder. Always ends
// with "/". Throws ENoHomeFolder when there is none of them, qv::Exception when --home names an
// empty one.
std::string ResolveHomeFolder(const std::vector<std::string>& args);

// The home folder that the user database gives this user (by its effective user id), "" when it
// gives none.
std::string AccountHomeFolder();

// The user's home: $HOME, or without $HOME (unset, empty or relative: a service's start, env -i)
// the home that the user database gives this user; never a common folder such as /tmp, where another user
// could have made what the program looks for first. "" when neither names one. Every place the
// program keeps or looks for the user's files below the home takes it from here.
std::string UserHomeFolder();

// folder and name joined by one "/" ("/" and ".local" give "/.local").
std::string JoinPath(const std::string& folder, const std::string& name);

// Raised where the shipped resource folder cannot be looked into: Folder() names it, Blocking()
// the folder that keeps this user out (one above it that may not be entered, or Folder() itself),
// Code() is the system's error number.
class EShippedFolderUnreadable : public Exception {
public:
  EShippedFolderUnreadable(const std::string& folder, const std::string& blocking, int code, const std::string& text)
      : Exception(text), folder_(folder), blocking_(blocking), code_(code) {}
  std::string ClassName() const override { return "EShippedFolderUnreadable"; }
  const std::string& Folder() const { return folder_; }
  const std::string& Blocking() const { return blocking_; }
  int Code() const { return code_; }

private:
  std::string folder_, blocking_;
  int code_;
};

// Creates the home folder when missing and copies every file of the shipped resource folder
// that is missing there (existing files are never replaced); a resource folder that is not there
// gives nothing. In the home's folders that the resource folder has (Images, Support), what an
// earlier copy cut short left is removed: the home must be this program's (locked). Throws EShippedFolderUnreadable where the resource folder cannot be looked into
// (before anything is copied), qv::Exception on any other failure, having removed what it made.
void PrepareHomeFolder(const std::string& home, const std::string& resource_dir);

// The shipped resource folder: "res" beside the program's build tree or installed beside it. When
// none is found and the place where the program's layout puts it cannot be looked into (a folder
// above it that this user may not enter), that place is named: PrepareHomeFolder says so.
std::string ShippedResourceFolder();

}  // namespace qv
