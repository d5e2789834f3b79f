#include "base/folder_lock_texts.h"

#include <cstring>

#include "base/res_string.h"
#include "platform/rtl/format.h"
#include "platform/rtl/stream.h"

namespace qv {

std::string LockFaultText(TLockFault fault, int code) {
  switch (fault) {
    case TLockFault::Link: return LoadResString("app_LockFileIsLink");
    case TLockFault::Folder: return LoadResString("app_LockFileIsFolder");
    case TLockFault::Special: return LoadResString("app_LockFileIsSpecial");
    case TLockFault::Foreign: return LoadResString("app_HeldListIsForeign");
    case TLockFault::Writable: return LoadResString("app_FolderIsOpen");
    case TLockFault::Unreadable:
    case TLockFault::System:
    case TLockFault::HomeMissing:
    case TLockFault::HomeReadOnly: break;
  }
  return SystemErrorText(code);
}

std::string HeldListFaultText(const std::string& list, const std::string& folder, TLockFault fault, int code) {
  switch (fault) {
    case TLockFault::HomeMissing: return Format(LoadResString("app_AccountHomeMissing"), folder);
    case TLockFault::HomeReadOnly:
      return Format(LoadResString("app_AccountHomeReadOnly"), folder, SystemErrorText(code));
    default: break;
  }
  if (folder.empty() || folder == list) return LockFaultText(fault, code);
  return Format(LoadResString("app_HeldListWayFault"), folder, LockFaultText(fault, code));
}

std::string HeldListRefusal(const std::string& list, const std::string& folder, TLockFault fault, int code) {
  // What helps: the account's home made usable, a folder on the way made the user's own, or the
  // list itself removed or repaired.
  const char* key = fault == TLockFault::HomeMissing || fault == TLockFault::HomeReadOnly ? "app_HeldListNoHome"
                    : !folder.empty() && folder != list                                   ? "app_HeldListWayFailed"
                                                                                          : "app_HeldListFailed";
  return Format(LoadResString(key), list, HeldListFaultText(list, folder, fault, code));
}

}  // namespace qv
