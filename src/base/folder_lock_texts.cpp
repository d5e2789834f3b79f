/*
 * Builds the user's messages for lock-file and held-list failures from a TLockFault and an
 * errno-style code. LockFaultText gives the bare reason. HeldListFaultText and HomeWayRefusal wrap
 * that reason with the folder on the way when it differs from the list or home. The refusal
 * functions each pick an outer key and Format the target and the reason into it.
 */
#include "base/folder_lock_texts.h"

#include <cerrno>
#include <cstring>

#include "base/res_string.h"
#include "platform/rtl/format.h"
#include "platform/rtl/stream.h"

namespace qv {

namespace {
// A disk without room for what the start must write: freeing space helps, nothing else.
bool DiskFull(TLockFault fault, int code) { return fault == TLockFault::System && (code == ENOSPC || code == EDQUOT); }
}  // namespace

// Faults without a text of their own, and any unnamed value, fall back to the system's text for
// code.
std::string LockFaultText(TLockFault fault, int code) {
  switch (fault) {
    case TLockFault::Link: return LoadResString("app_LockFileIsLink");
    case TLockFault::Folder: return LoadResString("app_LockFileIsFolder");
    case TLockFault::Special: return LoadResString("app_LockFileIsSpecial");
    case TLockFault::Foreign: return LoadResString("app_HeldListIsForeign");
    case TLockFault::Writable: return LoadResString("app_FolderIsOpen");
    case TLockFault::NotFolder: return LoadResString("app_FolderIsNoFolder");
    case TLockFault::ReadOnly: return Format(LoadResString("app_FolderIsReadOnly"), SystemErrorText(code));
    case TLockFault::DefaultAcl: return LoadResString("app_FolderDefaultAclOpen");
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
  // An empty folder, or one equal to the list, means the fault lies on the list itself, so the
  // bare reason is given.
  if (folder.empty() || folder == list) return LockFaultText(fault, code);
  if (fault == TLockFault::NotFolder) {
    // Named as the file it is, without the slash of a folder.
    std::string file = folder;
    while (file.size() > 1 && file.back() == '/') file.pop_back();
    return Format(LoadResString("app_HeldListWayIsNoFolder"), file);
  }
  return Format(LoadResString("app_HeldListWayFault"), folder, LockFaultText(fault, code));
}

std::string HeldListRefusal(const std::string& list, const std::string& folder, TLockFault fault, int code) {
  // way is true when the fault lies on a folder along the path to the list rather than on the
  // list.
  const bool way = !folder.empty() && folder != list;
  const char* key = nullptr;
  // Checked in this order, so home faults and a full disk take their keys before the way test.
  // Example: ReadOnly with folder "/a" and list "/a/b" gives app_HeldListWayReadOnly, while the
  // same fault with folder equal to list gives app_HeldListFailed.
  if (fault == TLockFault::HomeMissing || fault == TLockFault::HomeReadOnly)
    // The root folder as the account's home must never be made writable for a user.
    key = folder == "/" ? "app_HeldListRootHome" : "app_HeldListNoHome";
  else if (DiskFull(fault, code))
    key = "app_HeldListNoSpace";
  else if (fault == TLockFault::NotFolder)
    key = way ? "app_HeldListWayIsFile" : "app_HeldListIsFile";
  else if (!way)
    key = "app_HeldListFailed";
  else if (fault == TLockFault::ReadOnly)
    key = "app_HeldListWayReadOnly";
  else if (fault == TLockFault::Foreign || fault == TLockFault::Writable || fault == TLockFault::Link ||
           fault == TLockFault::DefaultAcl)
    key = "app_HeldListWayFailed";
  else
    key = "app_HeldListWayUnusable";
  return Format(LoadResString(key), list, HeldListFaultText(list, folder, fault, code));
}

std::string HomeWayRefusal(const std::string& home, const std::string& folder, TLockFault fault, int code) {
  const std::string why = folder == home
                              ? LockFaultText(fault, code)
                              : Format(LoadResString("app_HeldListWayFault"), folder, LockFaultText(fault, code));
  // The same fault group that HeldListRefusal sends to app_HeldListWayFailed.
  const bool others = fault == TLockFault::Foreign || fault == TLockFault::Writable || fault == TLockFault::Link ||
                      fault == TLockFault::DefaultAcl;
  return Format(LoadResString(others ? "app_HomeWayFailed" : "app_HomeWayUnusable"), home, why);
}

// Unreadable picks its own key and a full disk app_LockNoSpace; every other fault shares
// app_LockFailed, told apart only by the reason text.
std::string LockFileRefusal(const std::string& file, TLockFault fault, int code) {
  const char* key = fault == TLockFault::Unreadable ? "app_LockUnreadable"
                    : DiskFull(fault, code)         ? "app_LockNoSpace"
                                                    : "app_LockFailed";
  return Format(LoadResString(key), file, LockFaultText(fault, code));
}

}  // namespace qv
