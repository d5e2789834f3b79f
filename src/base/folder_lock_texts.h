#pragma once
// What the program says about a folder's lock file, in its language.
#include <string>

#include "platform/os/folder_lock.h"

namespace qv {

// Why a lock file or the list of held folders cannot be used: that it is a link, a folder, no
// plain file, or another user's list, else the system's reason for code.
std::string LockFaultText(TLockFault fault, int code);

}  // namespace qv
