#include "archive/archive_start.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "archive/archive_globals.h"
#include "archive/dy_alarm_channel_list.h"
#include "archive/dy_audit_manager.h"
#include "archive/dy_signature.h"
#include "archive/dossaly_settings.h"
#include "archive/dy_user_manager.h"
#include "archive/send_mail.h"
#include "base/app_globals.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/stream.h"

namespace qv {

TDY_AuditManager* AuditTrail = nullptr;
TDY_AlarmChannelList* AlarmChannelList = nullptr;
TSendMail* MailSender = nullptr;
TFolderLock ArchiveDataLock;

namespace {

void StartAlarmServices() {
  if (!MailSender) {
    MailSender = new TSendMail();
    MailSender->LoadSettings();
    SendMail = MailSender;
  }
  if (!AlarmChannelList) {
    AlarmChannelList = new TDY_AlarmChannelList();
    AlarmChannels = AlarmChannelList;
  }
}

void StopAlarmServices() {
  if (AlarmChannels == AlarmChannelList) AlarmChannels = nullptr;
  delete AlarmChannelList;
  AlarmChannelList = nullptr;
  if (SendMail == MailSender) SendMail = nullptr;
  delete MailSender;
  MailSender = nullptr;
}

}  // namespace

void LockArchiveDataFolder(const std::string& home) {
  const std::string folder = StoredArchiveDataPath(home + "Dossaly.ini", home);
  if (ArchiveDataLock.Held() && ArchiveDataLock.Folder() == folder) return;
  // The folder is made and locked before anything is written there, and only then looked at
  // around: of two starts at the same instant, at least one sees the other's lock.
  TFolderLock lock;
  switch (lock.Claim(folder, DataLockFileName, TFolderLock::TMake::Folder)) {
    case TFolderLock::TResult::InUse: throw EFolderInUse(folder);
    // A data folder's way is not checked: a claim of TMake::Folder is never Untrusted.
    case TFolderLock::TResult::Untrusted:
    case TFolderLock::TResult::Failed:
      throw EFolderLockFailed(lock.LockFile(), lock.ErrorCode(), lock.Error(), lock.Fault(),
                              IsHeldListFolder(lock.LockFile()) ? lock.ErrorPath() : "");
    case TFolderLock::TResult::NotMade: throw EFolderNotMade(lock.ErrorPath(), lock.ErrorCode(), lock.Error());
    case TFolderLock::TResult::Locked:
    case TFolderLock::TResult::NotWritable: break;
  }
  // Another program's home or data folder, one it lies in or one inside it would have two
  // programs writing the same files.
  if (const auto conflict = TFolderLock::Conflict(folder, {home + HomeLockFileName, lock.LockFile()})) {
    lock.Withdraw();
    throw EFolderInUse(folder, *conflict);
  }
  ArchiveDataLock = std::move(lock);
}

void WithdrawArchiveDataFolder() { ArchiveDataLock.Withdraw(); }

void StartArchiveServices() {
  ArchiveIniFile = ExePath + "Dossaly.ini";
  ArchiveDataPath = ExePath + "Dossaly/";
  UsersFile = ArchiveDataPath + "Users.dat";
  if (::mkdir(ArchiveDataPath.Get().c_str(), 0755) != 0 && errno != EEXIST)
    throw EInOutError("Cannot create " + ArchiveDataPath + ": " + SystemErrorText(errno), errno);
  // A signature is checked against the key its signer has in the users file.
  SignerStoredPublicKey = [](const std::string& user_name) {
    std::string key;
    if (UserManager && UserManager->FindUserPublicKey(user_name, key)) return key;
    return std::string();
  };
  StartAlarmServices();
  if (AuditTrail) return;
  auto* trail = new TDY_AuditManager();
  try {
    InstallAuditService(trail);
  } catch (...) {
    delete trail;
    throw;
  }
  AuditTrail = trail;
}

void StopArchiveServices() {
  SignerStoredPublicKey = nullptr;
  StopAlarmServices();
  if (AuditTrail) {
    InstallAuditService(nullptr);
    delete AuditTrail;
    AuditTrail = nullptr;
  }
  // Nothing of the archive writes into its data folder any more.
  ArchiveDataLock.Unlock();
}

}  // namespace qv
