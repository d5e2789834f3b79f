// Two programs on one data folder share "Users.dat": a change one of them makes is kept by the
// other's next change and seen at its next log-on, never silently overwritten with what it read
// at its start.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "archive/dy_user_manager.h"
#include "archive_test_support.h"
#include "base/archive_hooks.h"
#include "base/res_string.h"
#include "platform/rtl/msg_dlg_types.h"

namespace qv {
namespace {

struct TUserTexts {
  std::string name, password1, password2, first, sur, company, email;
  int group = 0;
};
using TUserStep = std::function<void(TUserTexts&)>;

// The user dialog as a user fills it: it shows the user it is given; each show runs the next
// step on the texts and answers OK, and Cancel once the steps are used up.
class TUserDialog : public TEditUserDialogPort {
public:
  TUserDialog(std::deque<TUserStep>& steps, std::vector<std::string>& captions) : steps_(steps), captions_(captions) {}
  void SetGroups(const std::vector<std::string>&, int selected) override { t_.group = selected; }
  int SelectedGroup() const override { return t_.group; }
  void SetGroupEnabled(bool) override {}
  void SetCaption(const std::string& caption) override {
    if (!caption.empty()) captions_.push_back(caption);
  }
  std::string UserText() const override { return t_.name; }
  std::string Password1() const override { return t_.password1; }
  std::string Password2() const override { return t_.password2; }
  std::string FirstName() const override { return t_.first; }
  std::string SurName() const override { return t_.sur; }
  std::string Company() const override { return t_.company; }
  std::string Email() const override { return t_.email; }
  bool Modified() const override { return true; }
  void Beep() override {}
  void SetUser(const TDY_User& u) override {
    const int group = t_.group;
    t_ = {u.UserName, u.Password, u.Password, u.FirstName, u.SurName, u.Company, u.Email, group};
  }
  int ShowModal() override {
    if (steps_.empty()) return mrCancel;
    TUserStep step = std::move(steps_.front());
    steps_.pop_front();
    step(t_);
    return mrOk;
  }

private:
  std::deque<TUserStep>& steps_;
  std::vector<std::string>& captions_;
  TUserTexts t_;
};

struct TGroupTexts {
  std::string name;
  uint16_t rights = 0;
};
using TGroupStep = std::function<void(TGroupTexts&)>;

class TGroupDialog : public TEditGroupDialogPort {
public:
  explicit TGroupDialog(std::deque<TGroupStep>& steps) : steps_(steps) {}
  void SetGroup(int32_t, const std::string& name, uint16_t rights, bool) override { t_ = {name, rights}; }
  std::string GroupName() const override { return t_.name; }
  uint16_t Rights() const override { return t_.rights; }
  bool Modified() const override { return true; }
  void SetCaption(const std::string&) override {}
  void Beep() override {}
  int ShowModal() override {
    if (steps_.empty()) return mrCancel;
    TGroupStep step = std::move(steps_.front());
    steps_.pop_front();
    step(t_);
    return mrOk;
  }

private:
  std::deque<TGroupStep>& steps_;
  TGroupTexts t_;
};

class TLogonDialog : public TLogonDialogPort {
public:
  TLogonDialog(std::string name, std::string password) : name_(std::move(name)), password_(std::move(password)) {}
  void SetUserName(const std::string&) override {}
  std::string UserText() const override { return name_; }
  std::string PasswordText() const override { return password_; }
  void SetCaption(const std::string& caption) override { caption_ = caption; }
  std::string Caption() const override { return caption_; }
  void SetUserEditEnabled(bool) override {}
  void SelectUserEdit() override {}
  void SelectPasswordEdit() override {}
  void Beep() override {}
  int ShowModal() override { return shown_++ == 0 ? mrOk : mrCancel; }

private:
  std::string name_, password_, caption_;
  int shown_ = 0;
};

class UsersSharedFile : public ::testing::Test {
protected:
  UsersSharedFile() {
    UsersFile = folder.File("Users.dat");
    CreateEditUserDialog = [this] { return std::make_unique<TUserDialog>(user_steps, captions); };
    CreateEditGroupDialog = [this] { return std::make_unique<TGroupDialog>(group_steps); };
    TDY_UserManager users;
    users.AddDefaultGroups();
    for (const TDY_User& u : {TDY_User{1, "admin", "Secret12", "Ada", "Ames", "", "", "", 1, "", "k", "k", false},
                              TDY_User{2, "ann", "Ann-pw12", "Ann", "Lee", "", "", "", 2, "", "k", "k", false},
                              TDY_User{3, "bob", "Bob-pw12", "Bob", "Ray", "", "", "", 3, "", "k", "k", false}})
      users.AddUser(u);
    users.SaveGroups();
    users.SaveUsers();
  }
  ~UsersSharedFile() override {
    CreateEditUserDialog = nullptr;
    CreateEditGroupDialog = nullptr;
    CreateLogonDialog = nullptr;
  }
  // The file as a third program reads it now.
  static TDY_User Stored(const std::string& name) {
    TDY_UserManager m;
    const int i = m.IndexOfUserName(name);
    if (i >= 0) return m.User(i);
    TDY_User none;
    none.UserID = -1;
    return none;
  }

  TArchiveTestFolder folder;
  TCapturedBoxes boxes;
  TArchiveStandIns archive;
  std::deque<TUserStep> user_steps;
  std::deque<TGroupStep> group_steps;
  std::vector<std::string> captions;
};

TEST_F(UsersSharedFile, UserChangesMadeByTheOtherProgramAreKept) {
  TDY_UserManager here;   // this program
  TDY_UserManager there;  // another program on the same folder, started at the same time
  here.SetCurrentUser("admin");
  there.SetCurrentUser("admin");

  // There, ann's first name changes; here, bob's company is changed afterwards.
  there.User(there.IndexOfUserName("ann")).FirstName = "Anna";
  there.SaveUsers();
  user_steps = {[](TUserTexts& t) { t.company = "Acme"; }};
  EXPECT_TRUE(here.EditUser(3));
  EXPECT_EQ(Stored("ann").FirstName, "Anna");
  EXPECT_EQ(Stored("bob").Company, "Acme");

  // While ann's dialog is open here, her surname changes there: each program's field is kept.
  user_steps = {[&](TUserTexts& t) {
    there.Refresh();
    there.User(there.IndexOfUserName("ann")).SurName = "Berg";
    there.SaveUsers();
    t.email = "ann@example.com";
  }};
  EXPECT_TRUE(here.EditUser(2));
  EXPECT_EQ(Stored("ann").SurName, "Berg");
  EXPECT_EQ(Stored("ann").Email, "ann@example.com");
  EXPECT_EQ(Stored("ann").FirstName, "Anna");

  // Two users added at the same time, one in each program: both stay, with their own ids.
  user_steps = {[&](TUserTexts& t) {
    there.Refresh();
    TDY_User dora{there.NextUserId(), "dora", "Dora-pw12", "Dora", "Fox", "", "", "", 2, "", "k", "k", false};
    there.AddUser(dora);
    there.SaveUsers();
    t = {"erik", "Erik-pw12", "Erik-pw12", "Erik", "Ek", "", "", 1};
  }};
  EXPECT_TRUE(here.EditUser(-1));
  EXPECT_EQ(Stored("dora").GroupID, 2);
  EXPECT_EQ(Stored("erik").SurName, "Ek");
  EXPECT_NE(Stored("dora").UserID, Stored("erik").UserID);

  // A user removed there while his dialog is open here is not brought back.
  user_steps = {[&](TUserTexts& t) {
    there.Refresh();
    ASSERT_TRUE(there.DeleteUser(there.IndexOfUserName("bob")));
    t.company = "Other";
  }};
  EXPECT_FALSE(here.EditUser(3));
  EXPECT_EQ(boxes.Texts.back(), LoadResString("umg_UserGone"));
  EXPECT_EQ(Stored("bob").UserID, -1);
  EXPECT_EQ(TDY_UserManager().UserCount(), 4);

  // The log-on knows a user added there, with his password.
  here.Logoff();
  CreateLogonDialog = [] { return std::make_unique<TLogonDialog>("dora", "Dora-pw12"); };
  EXPECT_TRUE(here.Logon(false));
  EXPECT_EQ(here.CurrentUserName(), "dora");
}

TEST_F(UsersSharedFile, GroupChangesMadeByTheOtherProgramAreKept) {
  TDY_UserManager here;
  TDY_UserManager there;
  here.SetCurrentUser("admin");
  // Here the readers are renamed and may see the trail; meanwhile there they may read data.
  group_steps = {[&](TGroupTexts& t) {
    there.Group(2).Rights |= 1u << urReadData;
    there.SaveGroups();
    t.name = "Viewers";
    t.rights |= 1u << urShowAuditLog;
  }};
  here.EditGroup(3);
  TDY_UserManager stored;
  EXPECT_EQ(stored.Group(2).GroupName, "Viewers");
  EXPECT_EQ(stored.Group(2).Rights, (1u << urReadData) | (1u << urShowAuditLog));
  // A user moved into a group there is seen here at once.
  there.Refresh();
  there.User(there.IndexOfUserName("bob")).GroupID = 1;
  there.SaveUsers();
  CreateLogonDialog = [] { return std::make_unique<TLogonDialog>("bob", "Bob-pw12"); };
  here.Logoff();
  ASSERT_TRUE(here.Logon(false));
  EXPECT_TRUE(here.HasRight(urIsAdmin));
}

}  // namespace
}  // namespace qv
