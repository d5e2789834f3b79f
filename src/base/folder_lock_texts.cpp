#include "base/folder_lock_texts.h"

#include <cstring>

#include "base/res_string.h"
#include "platform/rtl/stream.h"

namespace qv {

std::string LockFaultText(TLockFault fault, int code) {
  switch (fault) {
    case TLockFault::Link: return LoadResString("app_LockFileIsLink");
    case TLockFault::Folder: return LoadResString("app_LockFileIsFolder");
    case TLockFault::Special: return LoadResString("app_LockFileIsSpecial");
    case TLockFault::Foreign: return LoadResString("app_HeldListIsForeign");
    case TLockFault::Unreadable:
    case TLockFault::System: break;
  }
  return SystemErrorText(code);
}

}  // namespace qv
