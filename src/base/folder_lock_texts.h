#pragma once
// What the program says about a folder's lock file, in its language.
#include <string>

#include "platform/os/folder_lock.h"

namespace qv {

// Why a lock file cannot be used: that it is a link or a folder, else the system's reason for
// code.
std::string LockFaultText(TLockFault fault, int code);

}  // namespace qv
