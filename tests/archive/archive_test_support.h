#pragma once
// Small helpers of the archive tests: a temporary folder as the archive data folder, and the
// message boxes the archive shows, captured instead of shown.
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_globals.h"
#include "archive/archive_start.h"
#include "archive/dy_user_manager.h"
#include "base/msg_handler.h"

namespace qv {

class TArchiveTestFolder {
public:
  TArchiveTestFolder() {
    char pattern[] = "/tmp/qv_archive_XXXXXX";
    path_ = ::mkdtemp(pattern);
    ResetArchiveGlobals();
    // Events an earlier test recorded before any trail was installed would reach this test's.
    TakePendingAuditEvents();
    ArchiveDataPath = path_ + "/";
  }
  ~TArchiveTestFolder() {
    TakePendingAuditEvents();
    ResetArchiveGlobals();
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

class TCapturedBoxes {
public:
  TCapturedBoxes() : old_(MsgDialogProc) {
    MsgDialogProc = [this](const std::string& msg, TMsgDlgType, TMsgDlgButtons, int32_t, TMsgDlgBtn) {
      Texts.push_back(msg);
      return 1;
    };
  }
  ~TCapturedBoxes() { MsgDialogProc = old_; }
  std::vector<std::string> Texts;

private:
  TMsgDialogProc old_;
};

// An administrator logged on, for tests of deeds that the program does only for a user with the
// right; the users live in memory only.
class TAdminLoggedOn {
public:
  TAdminLoggedOn() : old_(UserManager), users_("/nonexistent/Users.dat") {
    users_.AddGroup({1, "Admins", static_cast<uint16_t>((1u << UserRightCount) - 1)});
    TDY_User admin;
    admin.UserID = 1, admin.UserName = "admin", admin.Password = "Secret12", admin.GroupID = 1;
    users_.AddUser(admin);
    // The trail keeps naming the user a test logged on.
    TDY_AuditManager* trail = AuditTrail;
    AuditTrail = nullptr;
    users_.SetCurrentUser("admin");
    AuditTrail = trail;
    UserManager = &users_;
  }
  ~TAdminLoggedOn() { UserManager = old_; }
  TAdminLoggedOn(const TAdminLoggedOn&) = delete;
  TAdminLoggedOn& operator=(const TAdminLoggedOn&) = delete;

private:
  TDY_UserManager* old_;
  TDY_UserManager users_;
};

}  // namespace qv
