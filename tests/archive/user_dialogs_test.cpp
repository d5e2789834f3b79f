#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "archive/archive_globals.h"
#include "archive/archive_start.h"
#include "archive/dy_audit_manager.h"
#include "archive/dy_crypt.h"
#include "archive/dy_user_manager.h"
#include "archive/forms/d55_edit_user.h"
#include "archive/forms/d57_logon.h"
#include "archive_test_support.h"
#include "base/archive_hooks.h"
#include "base/res_string.h"
#include "platform/gui/controls.h"
#include "platform/gui/forms.h"
#include "platform/gui/user_input.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/msg_dlg_types.h"
#include "support/english_texts.h"
#include "support/file_size_limit.h"

namespace qv {
namespace {

const std::string GoldenFile = std::string(QV_TEST_DATA_DIR) + "/users_golden.dat";

// Types text on the focused control as the keyboard does.
void Type(const std::string& text) {
  for (char ch : text) {
    const uint16_t key = ch >= 'a' && ch <= 'z' ? static_cast<uint16_t>(ch - 'a' + 'A') : static_cast<uint16_t>(ch);
    SendKeyForTest(key, ch, ch >= 'A' && ch <= 'Z' ? ssShift : 0);
  }
}

void ClickButton(TButton* button) {
  const TPoint at{button->Width() / 2, button->Height() / 2};
  SendMouseForTest(button, WM_LBUTTONDOWN, at);
  SendMouseForTest(button, WM_LBUTTONUP, at);
}

// Runs the user's next action each time the dialog is shown modally; once the actions are used up
// the dialog is closed, so a dialog that stays open cannot hang the test.
class TDialogDriver {
public:
  TDialogDriver(std::function<TForm*()> shown, std::vector<std::function<void(TForm&)>> actions)
      : shown_(std::move(shown)), actions_(std::move(actions)) {
    Application->OnIdle = [this](TComponent*, bool& done) {
      done = true;
      TForm* f = shown_();
      if (!f || !f->Modal() || f->ModalResult() != mrNone) return;
      // The user types once the window has given its active control the focus.
      if (f->ActiveControl() && !f->ActiveControl()->Focused() && ++waits_ < 20) {
        done = false;
        return;
      }
      waits_ = 0;
      if (next_ == actions_.size()) {
        f->Close();
        return;
      }
      actions_[next_++](*f);
    };
  }
  ~TDialogDriver() { Application->OnIdle = nullptr; }
  size_t Done() const { return next_; }
  size_t Count() const { return actions_.size(); }

private:
  std::function<TForm*()> shown_;
  std::vector<std::function<void(TForm&)>> actions_;
  size_t next_ = 0;
  int waits_ = 0;
};

class UserDialogs : public ::testing::Test {
protected:
  UserDialogs() {
    InitializeGui();
    UsersFile = folder.File("Users.dat");
    AuditTrail = &trail;
    InstallAuditService(&trail);
    CreateLogonDialog = CreateD57Logon;
    CreateEditUserDialog = CreateD55EditUser;
  }
  ~UserDialogs() override {
    InstallAuditService(nullptr);
    AuditTrail = nullptr;
    CreateLogonDialog = nullptr;
    CreateEditUserDialog = nullptr;
  }

  TArchiveTestFolder folder;
  TCapturedBoxes boxes;
  TDY_AuditManager trail;
};

// Tab in the password edit submits the log-on.
TEST_F(UserDialogs, TheLogonDialogTakesTypedNamesAndSubmitsWithTab) {
  std::filesystem::copy_file(GoldenFile, UsersFile);
  TDY_UserManager manager;
  TDialogDriver driver([] { return static_cast<TForm*>(D57_Logon); }, {[&](TForm& f) {
                         EXPECT_EQ(f.Text(), LoadResString("D57_Logon"));
                         EXPECT_TRUE(D57_Logon->UserEdit->Focused());
                         Type("admin");
                         SendKeyForTest(VK_TAB, 0);  // on to the password
                         Type("Secret12");
                         SendKeyForTest(VK_TAB, 0);
                       }});
  ASSERT_TRUE(manager.Logon(false));
  EXPECT_EQ(driver.Done(), 1u);
  EXPECT_EQ(manager.CurrentUserName(), "admin");
  EXPECT_EQ(D57_Logon, nullptr);
}

TEST_F(UserDialogs, ACancelClickEndsTheLogonWithoutSubmitting) {
  std::filesystem::copy_file(GoldenFile, UsersFile);
  TDY_UserManager manager;
  TDialogDriver driver([] { return static_cast<TForm*>(D57_Logon); }, {[&](TForm&) {
                         Type("admin");
                         SendKeyForTest(VK_TAB, 0);
                         Type("Secret12");
                         ClickButton(D57_Logon->CancelButton);
                       }});
  EXPECT_FALSE(manager.Logon(false));
  EXPECT_EQ(driver.Done(), 1u);
  EXPECT_EQ(manager.CurrentUserName(), "");
  const std::vector<std::string> lines = ReadAuditFileLines(trail.FileName());
  ASSERT_EQ(lines.size(), 1u);
  TDY_AuditEvent event;
  ASSERT_TRUE(ParseAuditLine(ArchiveCrypt().Decrypt(lines[0]), event));
  EXPECT_EQ(event.Kind, TAuditKind::UserLogonCancel);
}

TEST_F(UserDialogs, TheFirstAdministratorIsTypedIntoTheUserDialog) {
  TDY_UserManager manager;
  TDialogDriver driver([] { return static_cast<TForm*>(D55_EditUser); }, {[&](TForm& f) {
                         EXPECT_EQ(f.Text(), LoadResString("umg_AddAdmin"));
                         EXPECT_FALSE(D55_EditUser->OkButton->Enabled());
                         EXPECT_FALSE(D55_EditUser->GroupComboBox->Enabled());
                         for (const char* field : {"chef", "Geheim12", "Geheim12", "Ann", "Lee"}) {
                           Type(field);
                           SendKeyForTest(VK_TAB, 0);
                         }
                         EXPECT_TRUE(D55_EditUser->OkButton->Enabled());
                         ClickButton(D55_EditUser->OkButton);
                       }});
  manager.EnsureAdministrator();
  EXPECT_EQ(driver.Done(), 1u);
  ASSERT_TRUE(manager.Loaded());
  ASSERT_EQ(manager.UserCount(), 1);
  EXPECT_EQ(manager.User(0).UserName, "chef");
  EXPECT_EQ(manager.User(0).FirstName, "Ann");
  EXPECT_EQ(manager.User(0).SurName, "Lee");
  EXPECT_EQ(manager.User(0).GroupID, 1);
  EXPECT_TRUE(manager.CheckPassword("chef", "Geheim12"));
  EXPECT_FALSE(manager.User(0).RSAPublicKey.empty());
}

// The first start stores the groups and the administrator in one step: when the disk cannot take
// the users file whole, the start fails naming it and none is left, so the next start asks for
// the administrator again, not for a log-on into a file that holds no groups.
TEST_F(UserDialogs, TheFirstAdministratorIsStoredWithTheGroupsOrNotAtAll) {
  // The error of a first start whose store meets a file size limit (none for 0).
  const auto first_start = [](rlim_t limit) {
    std::optional<test::FileSizeLimit> full;
    TDY_UserManager manager;
    TDialogDriver driver([] { return static_cast<TForm*>(D55_EditUser); }, {[&](TForm&) {
                           for (const char* field : {"chef", "Geheim12", "Geheim12", "Ann", "Lee"}) {
                             Type(field);
                             SendKeyForTest(VK_TAB, 0);
                           }
                           if (limit) full.emplace(limit);
                           ClickButton(D55_EditUser->OkButton);
                         }});
    std::string error;
    try {
      manager.EnsureAdministrator();
    } catch (const Exception& e) {
      error = e.Message();
    }
    EXPECT_EQ(driver.Done(), 1u);
    return error;
  };
  ASSERT_EQ(first_start(0), "");
  const auto whole = std::filesystem::file_size(UsersFile);
  std::filesystem::remove(UsersFile);
  // Room for the administrator alone, not for the groups beside him.
  const std::string error = first_start(whole - 200);
  EXPECT_NE(error.find(UsersFile), std::string::npos) << error;
  EXPECT_FALSE(std::filesystem::exists(UsersFile));
  TDY_UserManager next;
  EXPECT_FALSE(next.Refused());
  EXPECT_FALSE(next.Loaded());
}

// A paste can bring a line break into an edit, and letters that the users file cannot hold: the
// OK refuses both, naming the field or the letters, and the dialog stays open.
TEST_F(UserDialogs, TheUserDialogRefusesLineBreaksAndLettersThatCannotBeStored) {
  TDY_UserManager manager;
  auto passwords = [](const std::string& text) {
    UserPaste(D55_EditUser->PasswordEdit1, text);
    UserPaste(D55_EditUser->PasswordEdit2, text);
  };
  auto retype_passwords = [](const std::string& text) {
    UserRetype(D55_EditUser->PasswordEdit1, text);
    UserRetype(D55_EditUser->PasswordEdit2, text);
  };
  TDialogDriver driver([] { return static_cast<TForm*>(D55_EditUser); },
                       {[&](TForm&) {
                          UserRetype(D55_EditUser->UserIDNameEdit, "bob");
                          UserRetype(D55_EditUser->FirstNameEdit, "Bob");
                          UserRetype(D55_EditUser->SurNameEdit, "Lee");
                          passwords("Bob-pw99\r\nGroupID=1");
                          EXPECT_EQ(D55_EditUser->PasswordEdit1->Text(), "Bob-pw99\r\nGroupID=1");
                          UserClick(D55_EditUser->OkButton);
                        },
                        [&](TForm& f) {
                          EXPECT_EQ(f.Text(), FieldControlCharText(LoadResString("D55_Password1")));
                          retype_passwords("Bob-pw99");
                          UserPaste(D55_EditUser->FirstNameEdit, "Bob\nGroupID=1");
                          UserClick(D55_EditUser->OkButton);
                        },
                        [&](TForm& f) {
                          EXPECT_EQ(f.Text(), FieldControlCharText(LoadResString("D55_FirstName")));
                          UserRetype(D55_EditUser->FirstNameEdit, "Bob");
                          passwords("п1а2р3о4");
                          UserClick(D55_EditUser->OkButton);
                        },
                        [&](TForm& f) {
                          EXPECT_EQ(f.Text(), LoadResString("umg_PasswdLetters") + " паро");
                          retype_passwords("Geheim12");
                          UserClick(D55_EditUser->OkButton);
                        }});
  manager.EnsureAdministrator();
  EXPECT_EQ(driver.Done(), 4u);
  TDY_UserManager stored;
  ASSERT_EQ(stored.UserCount(), 1);
  EXPECT_EQ(stored.User(0).UserName, "bob");
  EXPECT_EQ(stored.User(0).FirstName, "Bob");
  EXPECT_EQ(stored.User(0).GroupID, 1);
  EXPECT_TRUE(stored.CheckPassword("bob", "Geheim12"));
  EXPECT_FALSE(stored.CheckPassword("bob", "?1?2?3?4"));
  // A title bar may cut a long caption: each refusal is also said in a box.
  EXPECT_EQ(boxes.Texts, (std::vector<std::string>{FieldControlCharText(LoadResString("D55_Password1")),
                                                   FieldControlCharText(LoadResString("D55_FirstName")),
                                                   LoadResString("umg_PasswdLetters") + " паро"}));
}

// A users file that holds a user the program could not read is not written over, or that user
// would be lost. An edit's OK says so in an error box in the language in use, naming the file, the
// entry and what helps, and the dialog stays open with what was typed; once the file is restored,
// the same dialog's OK stores the edit beside the restored user.
TEST_F(UserDialogs, AnEditOnAUsersFileWithAnUnreadableUserWaitsInTheDialogUntilTheFileIsRestored) {
  const std::string golden = ReadFileBytes(GoldenFile);
  std::string damaged = golden;
  const size_t params = damaged.find("[User1]\r\nParams=") + 16;
  damaged.replace(params, damaged.find("\r\n", params) - params, "XYZ");
  const struct {
    const char* language;
    std::vector<std::string> says;
  } languages[] = {{"ENU", {"\"" + UsersFile + "\"", "[User1]", "backup", "stays in the dialog"}},
                   {"DEU", {"„" + UsersFile + "“", "[User1]", "Sicherung", "bleiben im Dialog"}}};
  const TMsgDialogProc captured = MsgDialogProc;
  std::vector<TMsgDlgType> types;
  MsgDialogProc = [&](const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int32_t help, TMsgDlgBtn b) {
    types.push_back(type);
    return captured(msg, type, buttons, help, b);
  };
  for (const auto& l : languages) {
    SCOPED_TRACE(l.language);
    const test::ShippedTexts texts(l.language);
    WriteFileAtomic(UsersFile, damaged);
    TDY_UserManager manager;
    ASSERT_TRUE(manager.Damaged());
    manager.SetCurrentUser("admin");
    boxes.Texts.clear();
    types.clear();
    const std::string typed = std::string("Anna ") + l.language;
    TDialogDriver driver([] { return static_cast<TForm*>(D55_EditUser); },
                         {[&](TForm&) {
                            UserRetype(D55_EditUser->FirstNameEdit, typed);
                            UserClick(D55_EditUser->OkButton);
                          },
                          [&](TForm&) {
                            EXPECT_EQ(D55_EditUser->FirstNameEdit->Text(), typed);
                            EXPECT_EQ(ReadFileBytes(UsersFile), damaged);
                            WriteFileAtomic(UsersFile, golden);  // restored from a backup
                            UserClick(D55_EditUser->OkButton);
                          }});
    EXPECT_TRUE(manager.EditUser(1));
    EXPECT_EQ(driver.Done(), 2u);
    ASSERT_EQ(boxes.Texts.size(), 1u);
    EXPECT_EQ(types, std::vector<TMsgDlgType>{TMsgDlgType::mtError});
    for (const std::string& part : l.says) EXPECT_NE(boxes.Texts[0].find(part), std::string::npos) << boxes.Texts[0];
    TDY_UserManager stored;
    EXPECT_FALSE(stored.Damaged());
    ASSERT_EQ(stored.UserCount(), 2);
    EXPECT_EQ(stored.User(0).FirstName, typed);
    EXPECT_EQ(stored.User(1).UserName, "bob");
  }
  MsgDialogProc = captured;
}

// Some keyboards give a letter as its base letter and a combining accent. Where the users file
// holds the letter, it is stored as the one letter, in every field and in the password; a letter
// the file cannot hold with its accent is named with it. At the log-on the name and the password
// typed so are those stored, and those that an older version stored with "?" for the accent still
// open their account.
TEST_F(UserDialogs, ALetterTypedWithACombiningAccentIsStoredAsTheOneLetter) {
  {
    TDY_UserManager manager;
    TDialogDriver driver([] { return static_cast<TForm*>(D55_EditUser); },
                         {[&](TForm&) {
                            UserRetype(D55_EditUser->UserIDNameEdit, "jose\u0301");
                            UserRetype(D55_EditUser->FirstNameEdit, "Zoe\u0308");
                            UserRetype(D55_EditUser->SurNameEdit, "Mu\u0308ller");
                            UserRetype(D55_EditUser->CompanyEdit, "Cafe\u0301 Grand");
                            UserRetype(D55_EditUser->PasswordEdit1, "Gex\u0302heim12");
                            UserRetype(D55_EditUser->PasswordEdit2, "Gex\u0302heim12");
                            UserClick(D55_EditUser->OkButton);
                          },
                          [&](TForm& f) {
                            EXPECT_EQ(f.Text(), LoadResString("umg_PasswdLetters") + " x\u0302");
                            UserRetype(D55_EditUser->PasswordEdit1, "Ge\u0302heim12");
                            UserRetype(D55_EditUser->PasswordEdit2, "Ge\u0302heim12");
                            UserClick(D55_EditUser->OkButton);
                          }});
    manager.EnsureAdministrator();
    EXPECT_EQ(driver.Done(), 2u);
  }
  TDY_UserManager stored;
  ASSERT_EQ(stored.UserCount(), 1);
  EXPECT_EQ(stored.User(0).UserName, "josé");
  EXPECT_EQ(stored.User(0).FirstName, "Zoë");
  EXPECT_EQ(stored.User(0).SurName, "Müller");
  EXPECT_EQ(stored.User(0).Company, "Café Grand");
  EXPECT_EQ(stored.User(0).Password, "Gêheim12");
  // An older version's account: the accents as "?".
  TDY_User older;
  older.UserID = 2, older.UserName = "rene?", older.Password = "cafe?123", older.GroupID = 2;
  stored.AddUser(older);
  stored.SaveUsers();
  const struct {
    const char* name;
    const char* password;
    const char* user;
  } logons[] = {{"jose\u0301", "Ge\u0302heim12", "josé"},
                {"josé", "Gêheim12", "josé"},
                {"rene\u0301", "cafe\u0301123", "rene?"},
                {"rene?", "cafe?123", "rene?"}};
  for (const auto& l : logons) {
    SCOPED_TRACE(l.name);
    TDY_UserManager manager;
    TDialogDriver driver([] { return static_cast<TForm*>(D57_Logon); }, {[&](TForm&) {
                           UserRetype(D57_Logon->UserEdit, l.name);
                           UserRetype(D57_Logon->PasswordEdit, l.password);
                           UserKey(VK_RETURN);
                         }});
    EXPECT_TRUE(manager.Logon(false));
    EXPECT_EQ(manager.CurrentUserName(), l.user);
  }
  EXPECT_EQ(boxes.Texts, std::vector<std::string>{LoadResString("umg_PasswdLetters") + " x\u0302"});
}

}  // namespace
}  // namespace qv
