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
  // Another program's home, or a folder inside one that another program uses, would have two
  // programs writing the same files: found before anything is made there.
  const std::string holder = TFolderLock::HeldAtOrAbove(folder, {home + HomeLockFileName, ArchiveDataLock.LockFile()});
  if (!holder.empty()) throw EFolderInUse(folder, holder == RealFolderPath(folder) ? "" : holder);
  ::mkdir(folder.c_str(), 0755);
  TFolderLock lock;
  switch (lock.Lock(folder, DataLockFileName)) {
    case TFolderLock::TResult::InUse: throw EFolderInUse(folder);
    case TFolderLock::TResult::Failed: throw EFolderLockFailed(lock.LockFile(), lock.ErrorCode(), lock.Error());
    case TFolderLock::TResult::Locked: ArchiveDataLock = std::move(lock); break;
    case TFolderLock::TResult::NotWritable: break;
  }
}

void StartArchiveServices() {
  ArchiveIniFile = ExePath + "Dossaly.ini";
  ArchiveDataPath = ExePath + "Dossaly/";
  UsersFile = ArchiveDataPath + "Users.dat";
  if (::mkdir(ArchiveDataPath.Get().c_str(), 0755) != 0 && errno != EEXIST)
    throw EInOutError("Cannot create " + ArchiveDataPath + ": " + std::strerror(errno), errno);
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
