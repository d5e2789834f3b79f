#pragma once
// The archive's part of the program start: its settings and data folder below the program's home
// folder, and the audit trail, which from then on records every event of the lower layers.
#include <string>

#include "platform/os/folder_lock.h"

namespace qv {

class TDY_AlarmChannelList;
class TDY_AuditManager;
class TSendMail;

// The audit trail, null before the start and after the end.
extern TDY_AuditManager* AuditTrail;
// The alarm list and the alarm mail sender that the read-out and the recorder reach, null
// before the start and after the end.
extern TDY_AlarmChannelList* AlarmChannelList;
extern TSendMail* MailSender;

// The lock on the archive's data folder, held while this program uses the folder; the folder's
// change moves it to the new folder.
extern TFolderLock ArchiveDataLock;

// Locks the data folder that the archive's settings in home (a folder ending in "/") name, before
// anything in it or in home is written; the folder is made when missing (one level, as the start
// makes it). A folder that another program holds as its home or data folder, that lies in such a
// folder or holds one raises EFolderInUse; a lock file that cannot be used (a folder, a link, a
// file system without locks) raises EFolderLockFailed; a folder that cannot be made raises
// EFolderNotMade. A folder where no lock file can be made (read-only) is left unlocked, as no
// program can write there. A refused folder is left as it was: what was made for it is removed.
void LockArchiveDataFolder(const std::string& home);
// Lets the data folder's lock go and removes what LockArchiveDataFolder made (the lock file, the
// folder), for a start that ends before it has written anything there.
void WithdrawArchiveDataFolder();

// Sets the archive's files below ExePath, creates the data folder when missing, creates the
// audit trail and installs it, handing it the events recorded before. Raises when the folder
// cannot be created or a kept event cannot be written; the events then stay kept in memory.
// Then puts the alarm list and the mail sender, with the stored e-mail settings, in service.
void StartArchiveServices();
// Removes the alarm list, the mail sender (after its queued mails) and the audit trail from
// service and frees them.
void StopArchiveServices();

}  // namespace qv
