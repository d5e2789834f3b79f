#pragma once
// What the program says about a folder's lock file, in its language.
#include <string>

#include "platform/os/folder_lock.h"

namespace qv {

// Why a lock file or the list of held folders cannot be used: that it is a link, a folder, no
// plain file, another user's, one that others may write in, no folder, one that nothing can be
// written in, one whose default ACL lets others write in what is made there, else the system's
// reason for code.
std::string LockFaultText(TLockFault fault, int code);

// Why the list of held folders (list) cannot be used, where folder fails: the list itself, a
// folder on its way, or the account's home that is missing or cannot be written.
std::string HeldListFaultText(const std::string& list, const std::string& folder, TLockFault fault, int code);

// What a start says when the list of held folders cannot be used: what is wrong, and what helps
// with that (a folder made the user's own, made writable, a file in its place removed, space
// freed on a full disk, the account given a home of its own).
std::string HeldListRefusal(const std::string& list, const std::string& folder, TLockFault fault, int code);

// What a start says when the way to its home (home) fails at folder (the home itself, or a folder
// on its way), with what helps: the folder repaired, or another home of the user's own.
std::string HomeWayRefusal(const std::string& home, const std::string& folder, TLockFault fault, int code);

// What a start says when the lock file (file) cannot be used, with what helps: space freed on a
// full disk, the file repaired, or its owner asked, for one that cannot be read.
std::string LockFileRefusal(const std::string& file, TLockFault fault, int code);

}  // namespace qv
