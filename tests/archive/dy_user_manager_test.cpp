/*
 * Checks the user manager against a golden users file, scripted dialogs and the decrypted audit
 * trail. The fixture points UsersFile into a temporary folder and sends audit events to a fresh
 * trail. It also replaces the log-on, edit-user, command-enabling and termination hooks with
 * lambdas that write into shared members. Each scripted dialog takes one queued step per ShowModal
 * and adds what the manager asked of it to the shared log, which the tests compare with expected
 * sequences. The damaged-file cases are built by editing the golden bytes, and the destructor
 * clears the hooks the constructor set and restores SystemUserName.
 */
#include "archive/dy_user_manager.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>

#include "archive/archive_start.h"
#include "archive/dy_audit_manager.h"
#include "archive/dy_crypt.h"
#include "archive_test_support.h"
#include "base/res_string.h"
#include "crypto/rsa_cryptography.h"
#include "platform/rtl/convert_error.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/msg_dlg_types.h"
#include "support/english_texts.h"
#include "support/file_size_limit.h"

namespace qv {
namespace {

// Written by hand from the file's layout: the Params plain texts were enciphered with the openssl
// tool (des-ede3, ECB, no padding, the short tail left as it is), so it checks the cipher as well.
// Group 2 and user 0 hold Windows-1252 letters; user 1 a certificate.
const std::string GoldenFile = std::string(QV_TEST_DATA_DIR) + "/users_golden.dat";

// One scripted answer of the log-on dialog: the modal result to return, the password to leave in
// its edit and a user name that replaces the edit's text only when it is not empty.
struct TLogonStep {
  int result;
  std::string user, password;
};

// Holds references to the fixture's step queue and log, so it must not outlive the fixture. Each
// call the manager makes is either remembered (name, caption) or written to the log, so a test can
// compare the whole exchange.
class TScriptedLogon : public TLogonDialogPort {
public:
  explicit TScriptedLogon(std::deque<TLogonStep>& steps, std::vector<std::string>& log) : steps_(steps), log_(log) {}
  void SetUserName(const std::string& name) override { user_ = name; }
  std::string UserText() const override { return user_; }
  std::string PasswordText() const override { return password_; }
  void SetCaption(const std::string& caption) override { caption_ = caption; }
  std::string Caption() const override { return caption_; }
  void SetUserEditEnabled(bool enabled) override { log_.push_back(enabled ? "user edit on" : "user edit off"); }
  void SelectUserEdit() override { log_.push_back("select user"); }
  void SelectPasswordEdit() override { log_.push_back("select password"); }
  void Beep() override { log_.push_back("beep"); }
  // The "show" line is logged before the step is applied, so it shows what the manager put in the
  // user edit and caption, not the scripted answer.
  int ShowModal() override {
    log_.push_back("show [" + user_ + "] " + caption_);
    // Running out of steps answers mrCancel, so a manager that keeps asking ends its retry loop
    // instead of looping forever.
    if (steps_.empty()) return mrCancel;
    TLogonStep step = steps_.front();
    steps_.pop_front();
    // An empty step user keeps the name the manager set, which is how the re-authentication steps
    // leave "bob" in place.
    if (!step.user.empty()) user_ = step.user;
    password_ = step.password;
    return step.result;
  }

private:
  std::deque<TLogonStep>& steps_;
  std::vector<std::string>& log_;
  std::string user_, password_, caption_;
};

// One scripted answer of the edit-user dialog; the result defaults to mrOk, so a step only needs
// the texts.
struct TUserInput {
  int result = mrOk;
  std::string user, password1, password2, first, sur;
};

// SelectedGroup returns whatever SetGroups selected, Modified is always true and Company is fixed.
// Empty captions are not logged, so an expected log holds only the messages the manager actually
// showed.
class TScriptedEditUser : public TEditUserDialogPort {
public:
  TScriptedEditUser(std::deque<TUserInput>& steps, std::vector<std::string>& log) : steps_(steps), log_(log) {}
  void SetGroups(const std::vector<std::string>& names, int selected) override {
    log_.push_back("groups " + std::to_string(names.size()) + " selected " + std::to_string(selected));
    selected_ = selected;
  }
  int SelectedGroup() const override { return selected_; }
  void SetGroupEnabled(bool enabled) override { log_.push_back(enabled ? "group on" : "group off"); }
  void SetCaption(const std::string& caption) override {
    if (!caption.empty()) log_.push_back("caption " + caption);
  }
  std::string UserText() const override { return in_.user; }
  std::string Password1() const override { return in_.password1; }
  std::string Password2() const override { return in_.password2; }
  std::string FirstName() const override { return in_.first; }
  std::string SurName() const override { return in_.sur; }
  std::string Company() const override { return "Acme"; }
  std::string Email() const override { return ""; }
  bool Modified() const override { return true; }
  void Beep() override { log_.push_back("beep"); }
  // The whole input is replaced by the next step before its result is returned; the getters then
  // read that step until the next show.
  int ShowModal() override {
    if (steps_.empty()) return mrCancel;
    in_ = steps_.front();
    steps_.pop_front();
    return in_.result;
  }

private:
  std::deque<TUserInput>& steps_;
  std::vector<std::string>& log_;
  TUserInput in_;
  int selected_ = -1;
};

// Reads each stored line of the trail, deciphers it with ArchiveCrypt and parses it. A line that
// fails to parse is a non-fatal failure naming the raw line, but its event is still pushed, so
// counts include it.
std::vector<TDY_AuditEvent> TrailEvents(const std::string& file_name) {
  std::vector<TDY_AuditEvent> events;
  for (const std::string& line : ReadAuditFileLines(file_name)) {
    TDY_AuditEvent event;
    EXPECT_TRUE(ParseAuditLine(ArchiveCrypt().Decrypt(line), event)) << line;
    events.push_back(event);
  }
  return events;
}

class UserManagerTest : public ::testing::Test {
protected:
  UserManagerTest() {
    // UsersFile is a global the manager reads, so every manager built in a test uses this folder's
    // file.
    UsersFile = folder.File("Users.dat");
    AuditTrail = &trail;
    // From here on, events added through the audit service go into this trail's file, which
    // TrailEvents reads back.
    InstallAuditService(&trail);
    // The lambdas capture this, so each dialog created shares the fixture's step queues and log.
    CreateLogonDialog = [this] { return std::make_unique<TScriptedLogon>(logon_steps, log); };
    CreateEditUserDialog = [this] { return std::make_unique<TScriptedEditUser>(user_steps, log); };
    SetCommandEnabled = [this](const std::string& item, bool enabled) { items[item] = enabled; };
    TerminateProgram = [this] { terminated = true; };
  }
  // Clears the hooks in the order they were set and restores SystemUserName from the copy taken at
  // construction, so an override made inside a test does not reach the next one.
  ~UserManagerTest() override {
    InstallAuditService(nullptr);
    AuditTrail = nullptr;
    CreateLogonDialog = nullptr;
    CreateEditUserDialog = nullptr;
    SetCommandEnabled = nullptr;
    TerminateProgram = nullptr;
    SystemUserName = saved_system_user;
  }
  // std::filesystem::copy_file fails when the target exists, so this is called at most once per
  // test, on a fresh folder.
  void UseGolden() { std::filesystem::copy_file(GoldenFile, UsersFile); }

  TArchiveTestFolder folder;
  TCapturedBoxes boxes;
  TDY_AuditManager trail;
  std::deque<TLogonStep> logon_steps;
  std::deque<TUserInput> user_steps;
  std::vector<std::string> log;
  std::map<std::string, bool> items;
  bool terminated = false;
  // Initialized before the constructor body runs, so it holds the hook as it was before any test
  // replaced it.
  std::function<std::string()> saved_system_user = SystemUserName;
};

// Loads the golden file, checks the decoded fields and then saves both in place and into a new
// file, expecting the golden bytes both times.
TEST_F(UserManagerTest, TheGoldenFileLoadsAndIsWrittenBackByteForByte) {
  UseGolden();
  {
    TDY_UserManager manager;
    ASSERT_TRUE(manager.Loaded());
    ASSERT_EQ(manager.GroupCount(), 3);
    EXPECT_EQ(manager.Group(1).GroupID, 2);
    // Group 2's name is stored in Windows-1252 and must come back equal to this literal.
    EXPECT_EQ(manager.Group(1).GroupName, "Prüfer");
    // 0x3FFF sets bits 0 to 13, all 14 rights; 0x3FFE is the same without bit 0, IsAdmin by the
    // key order checked below; group 2 has none.
    EXPECT_EQ(manager.Group(0).Rights, 0x3FFF);
    EXPECT_EQ(manager.Group(1).Rights, 0x3FFE);
    EXPECT_EQ(manager.Group(2).Rights, 0);
    ASSERT_EQ(manager.UserCount(), 2);
    const TDY_User& ann = manager.User(0);
    EXPECT_EQ(ann.UserID, 1);
    EXPECT_EQ(ann.UserName, "admin");
    EXPECT_EQ(ann.Password, "Secret12");
    EXPECT_EQ(ann.SurName, "Müller");
    EXPECT_EQ(ann.Email, "ann@example.com");
    EXPECT_EQ(ann.RSAPrivateKey, "30060201070201AB");
    EXPECT_FALSE(ann.HasCertificate);
    const TDY_User& bob = manager.User(1);
    EXPECT_EQ(bob.UserInfo, "note");
    EXPECT_EQ(bob.GroupID, 3);
    EXPECT_TRUE(bob.HasCertificate);
    EXPECT_EQ(bob.Certificate, "3003020101");
    // MaxUserID is read from the file and is higher than any listed ID shown here; NextUserId is
    // one more, 7 + 1 = 8.
    EXPECT_EQ(manager.MaxUserID(), 7);
    EXPECT_EQ(manager.NextUserId(), 8);
    // Sets back the value just read, so the saved MaxUserID is unchanged and the bytes can still
    // match.
    manager.SetMaxUserID(7);
    std::string key;
    // The lookup is by user name and is case-sensitive: "bob" is found, "Bob" is not.
    ASSERT_TRUE(manager.FindUserPublicKey("bob", key));
    EXPECT_EQ(key, "3006020107020105");
    EXPECT_FALSE(manager.FindUserPublicKey("Bob", key));

    // Saving what was read gives the same bytes, in place and into a new file.
    manager.SaveGroups();
    manager.SaveUsers();
    EXPECT_EQ(ReadFileBytes(UsersFile), ReadFileBytes(GoldenFile));
    // Saving after removing the file checks that a fresh write also reproduces the layout, not
    // only an update of existing sections.
    std::filesystem::remove(UsersFile);
    manager.SaveGroups();
    manager.SaveUsers();
    EXPECT_EQ(ReadFileBytes(UsersFile), ReadFileBytes(GoldenFile));
  }
  // Neither loading nor saving may show any message box.
  EXPECT_TRUE(boxes.Texts.empty());
}

// The index r is the bit number of a right, so keys must stay in bit order: IsAdmin is bit 0,
// ShowAuditLog bit 13.
TEST(UserRights, KeysAndDisplayKeysInBitOrder) {
  TCapturedBoxes boxes;
  const char* keys[] = {"IsAdmin",        "CreateDocument", "CreateDocumentType", "SignDocument", "EditDocument",
                        "SaveDocument",   "SaveDocumentAs", "PageSetup",          "EditDiagram",  "OptionsProtocol",
                        "OptionsAutoMon", "EditDevice",     "ReadData",           "ShowAuditLog"};
  for (int r = 0; r < UserRightCount; ++r) {
    EXPECT_EQ(UserAction2Param(r), keys[r]);
    EXPECT_EQ(UserAction2String(r), std::string("ua_") + keys[r]);
  }
  EXPECT_TRUE(boxes.Texts.empty());
  // -1, 14 and 15 lie outside 0..UserRightCount-1. Each call shows one box, so 3 values times 2
  // functions give 6, the first two from -1.
  for (int r : {-1, 14, 15}) {
    EXPECT_EQ(UserAction2Param(r), "*** UNKNOWN ACTION ***");
    EXPECT_EQ(UserAction2String(r), "ua_UnKnown");
  }
  ASSERT_EQ(boxes.Texts.size(), 6u);
  EXPECT_EQ(boxes.Texts[0], "UserAction2Param: Unknown Action !!");
  EXPECT_EQ(boxes.Texts[1], "UserAction2String: Unknown Action !!");
}

// A damaged file never stops the start and is never written over.
TEST_F(UserManagerTest, DamagedFilesAreReportedAndNeverOverwritten) {
  // English texts make the box contents ("no valid list", "holds no parameters") comparable as
  // plain words.
  const test::EnglishTexts english;  // the boxes as the user reads them
  const std::string golden = ReadFileBytes(GoldenFile);
  // Returns the line after a section header, its "Params=..." line: it finds the header plus CRLF,
  // skips those bytes and stops at the next CRLF.
  auto params_of = [&](const std::string& section) {
    const size_t begin = golden.find(section + "\r\n") + section.size() + 2;
    return golden.substr(begin, golden.find("\r\n", begin) - begin);
  };
  const std::string user1_params = params_of("[User1]");
  // Changes only the first occurrence of from, in a copy of the golden bytes.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = golden;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // Swaps User1's Params line for one enciphered from the given plain text, giving an entry whose
  // cipher is valid but whose content is wrong.
  auto with_user1 = [&](const std::string& plain) {
    return replaced(user1_params, "Params=" + ArchiveCrypt().Encrypt(plain));
  };
  // refused means the whole file is rejected and no user is kept. Otherwise only the bad entry is
  // dropped: a bad User1 leaves 1 user, a bad Group0 keeps both, and NumUsers=3 keeps the two
  // present users and names the missing [User2].
  struct TCase {
    const char* name;
    std::string bytes;  // empty: Users.dat is a folder, which cannot be read
    bool refused;
    int users;
    const char* box;  // what the first box holds
  } cases[] = {
      {"params not hex", replaced(user1_params, "Params=XYZ"), false, 1, "[User1]"},
      {"user id not a number", with_user1("UserID=seven\r\nUserName=bob\r\nGroupID=3\r\n"), false, 1, "[User1]"},
      {"group id not a number", replaced(params_of("[Group0]"), "Params=" + ArchiveCrypt().Encrypt("GroupID=x\r\n")),
       false, 2, "[Group0]"},
      {"count beyond the sections", replaced("NumUsers=2", "NumUsers=3"), false, 2,
       "[User2]: the entry holds no parameters"},
      {"huge count", replaced("NumUsers=2", "NumUsers=2000000000"), true, 0, "no valid list"},
      {"truncated", golden.substr(0, golden.find("[Users]") + 12), true, 0, "no valid list"},
      {"not a users file", "hello\r\n", true, 0, "no valid list"},
      {"unreadable", "", true, 0, "Users.dat"},
  };
  // The "truncated" case keeps "[Users]" (7 bytes) plus 12 more: its CRLF and three bytes of the
  // next line.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // remove_all, because the previous case may have left a folder at this path.
    std::filesystem::remove_all(UsersFile);
    if (c.bytes.empty())
      std::filesystem::create_directory(UsersFile);
    else
      WriteFileAtomic(UsersFile, c.bytes);
    boxes.Texts.clear();
    TDY_UserManager manager;
    EXPECT_EQ(manager.Refused(), c.refused);
    EXPECT_EQ(manager.Loaded(), !c.refused);
    EXPECT_EQ(manager.UserCount(), c.users);
    ASSERT_FALSE(boxes.Texts.empty());
    // The first box must name the file and either the entry or the reason.
    EXPECT_NE(boxes.Texts[0].find(UsersFile), std::string::npos) << boxes.Texts[0];
    EXPECT_NE(boxes.Texts[0].find(c.box), std::string::npos) << boxes.Texts[0];
    // No first start over it, no log-on, no save.
    manager.EnsureAdministrator();
    EXPECT_TRUE(log.empty());
    if (c.refused) {
      EXPECT_FALSE(manager.Logon(false));
    }
    // Saving is refused with EUsersFileError in every case, and the damaged bytes stay on disk;
    // the folder case has no bytes to compare.
    EXPECT_THROW(manager.SaveUsers(), EUsersFileError);
    EXPECT_THROW(manager.SaveGroups(), EUsersFileError);
    if (!c.bytes.empty()) {
      EXPECT_EQ(ReadFileBytes(UsersFile), c.bytes);
    }
  }
}

// What the start says of a damaged users file, and the refusal of a save over it, come in the
// language in use, with the file, the entry and the reason.
TEST_F(UserManagerTest, ADamagedFileIsToldInTheLanguageInUse) {
  // The German texts are loaded and the conversion texts installed, so the number error inside the
  // reason also comes in German; the conversion hook is removed again at the end.
  const test::ShippedTexts german("DEU");
  InstallConvertTexts();
  const std::string golden = ReadFileBytes(GoldenFile);
  const auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = golden;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // 9 is the length of "[User1]\r\n": 7 bytes of header and 2 of line end.
  const size_t user1 = golden.find("[User1]\r\n") + 9;
  const std::string user1_params = golden.substr(user1, golden.find("\r\n", user1) - user1);
  // Each case gives the exact single box the start shows and the text the refusal of a save must
  // begin with. The hex case's reason quotes the failing pair with a '$' before it.
  const struct {
    const char* name;
    std::string bytes;
    std::string box, refusal;
  } cases[] = {
      {"parameters that are not hexadecimal", replaced(user1_params, "Params=12ZZ"),
       "Ein Benutzer konnte nicht gelesen werden. " + UsersFile +
           " [User1]: die gespeicherten Angaben sind beschädigt ('$ZZ' ist keine gültige ganze Zahl)",
       "Die Benutzerdatei „" + UsersFile + "“ enthält Einträge, die nicht gelesen werden konnten ([User1])"},
      {"a user id that is no number",
       replaced(user1_params, "Params=" + ArchiveCrypt().Encrypt("UserID=seven\r\nUserName=bob\r\nGroupID=3\r\n")),
       "Ein Benutzer konnte nicht gelesen werden. " + UsersFile +
           " [User1]: die gespeicherten Angaben sind beschädigt ('seven' ist keine gültige ganze Zahl)",
       "Die Benutzerdatei „" + UsersFile + "“ enthält Einträge, die nicht gelesen werden konnten ([User1])"},
      {"a count beyond the sections", replaced("NumUsers=2", "NumUsers=3"),
       "Ein Benutzer konnte nicht gelesen werden. " + UsersFile + " [User2]: der Eintrag enthält keine Angaben",
       "Die Benutzerdatei „" + UsersFile + "“ enthält Einträge, die nicht gelesen werden konnten ([User2])"},
      {"no list of users", "hello\r\n", UsersFile + ": die Datei enthält keine gültige Liste von Gruppen und Benutzern",
       "Die Benutzerdatei „" + UsersFile +
           "“ konnte nicht gelesen werden (die Datei enthält keine gültige Liste von Gruppen und Benutzern)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileAtomic(UsersFile, c.bytes);
    boxes.Texts.clear();
    TDY_UserManager manager;
    // Exactly one box, compared as a whole.
    EXPECT_EQ(boxes.Texts, std::vector<std::string>{c.box});
    try {
      manager.SaveUsers();
      ADD_FAILURE() << "saved";
    } catch (const EUsersFileError& e) {
      // rfind(x, 0) == 0 means the message starts with the expected refusal; it must also mention
      // "Sicherung" somewhere after it.
      EXPECT_EQ(e.Message().rfind(c.refusal, 0), 0u) << e.Message();
      EXPECT_NE(e.Message().find("Sicherung"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(ReadFileBytes(UsersFile), c.bytes);
  }
  SetConvertTextProc(nullptr);
}

// A group dialog that renames the group once.
class TRenamingGroup : public TEditGroupDialogPort {
public:
  // Keeps the rights it is given, so only the name changes when the manager reads the dialog back.
  void SetGroup(int32_t, const std::string&, uint16_t rights, bool) override { rights_ = rights; }
  std::string GroupName() const override { return "Renamed"; }
  uint16_t Rights() const override { return rights_; }
  bool Modified() const override { return true; }
  void SetCaption(const std::string&) override {}
  void Beep() override {}
  // Answers mrOk on the first show of each instance and mrCancel after that.
  int ShowModal() override { return shown_++ == 0 ? mrOk : mrCancel; }

private:
  uint16_t rights_ = 0;
  int shown_ = 0;
};

// On a full disk a user change whose audit event cannot be written is not made: the error names
// the trail's file and the reason, the users file and the users in memory stay as they were.
TEST_F(UserManagerTest, AUserChangeWhoseEventCannotBeWrittenIsNotMade) {
  {
    // Builds a users file with the default groups and two users with IDs 1 and 2, each in the
    // group with its own ID.
    TDY_UserManager setup;
    setup.AddDefaultGroups();
    for (int32_t id : {1, 2}) {
      TDY_User u;
      u.UserID = id;
      u.UserName = "user" + std::to_string(id);
      u.Password = "Secret12";
      u.FirstName = "Ann";
      u.SurName = "Lee";
      u.GroupID = id;
      u.RSAPrivateKey = u.RSAPublicKey = "00";
      setup.AddUser(u);
    }
    setup.SaveGroups();
    setup.SaveUsers();
  }
  // Set here rather than in the fixture, and cleared at the end of this test.
  CreateEditGroupDialog = [] { return std::make_unique<TRenamingGroup>(); };
  // The trail fills what the disk has left.
  trail.AddEvent(TAuditKind::DeviceData, "1", std::string(20000, 'x'));
  const std::string users_before = ReadFileBytes(UsersFile);
  const std::string trail_before = ReadFileBytes(trail.FileName());
  struct Case {
    const char* name;
    std::function<void(TDY_UserManager&)> change;
  };
  const std::vector<Case> cases = {
      {"add",
       [this](TDY_UserManager& m) {
         user_steps = {{mrOk, "user3", "Geheim12", "Geheim12", "Bo", "Berg"}};
         m.EditUser(-1);
       }},
      {"change",
       [this](TDY_UserManager& m) {
         user_steps = {{mrOk, "user2", "Geheim34", "Geheim34", "Bo", "Berg"}};
         m.EditUser(2);
       }},
      {"delete", [](TDY_UserManager& m) { m.DeleteUser(1); }},
      {"group", [](TDY_UserManager& m) { m.EditGroup(2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDY_UserManager m;
    m.SetCurrentUser("user1");
    // A copy of the second user taken before the change, to compare with afterwards.
    const TDY_User user2 = m.User(1);
    {
      // Scoped to this block; the failure must name the trail's file and say "too large".
      test::FileSizeLimit full(trail_before.size());
      try {
        c.change(m);
        ADD_FAILURE() << "made without its audit event";
      } catch (const Exception& e) {
        EXPECT_NE(e.Message().find(trail.FileName()), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find("too large"), std::string::npos) << e.Message();
      }
    }
    // Neither file changes, the manager still holds two users with the old password and surname,
    // and the group at index 1 keeps its default name.
    EXPECT_EQ(ReadFileBytes(UsersFile), users_before);
    EXPECT_EQ(ReadFileBytes(trail.FileName()), trail_before);
    ASSERT_EQ(m.UserCount(), 2);
    EXPECT_EQ(m.User(1).Password, user2.Password);
    EXPECT_EQ(m.User(1).SurName, user2.SurName);
    EXPECT_EQ(m.Group(1).GroupName, LoadResString("ug_User"));
  }
  CreateEditGroupDialog = nullptr;
}

TEST_F(UserManagerTest, TheFirstStartCreatesTheGroupsAndTheAdministratorWithKeys) {
  TDY_UserManager manager;
  EXPECT_FALSE(manager.Loaded());
  // Four attempts: mismatched passwords, "aaaa" (rejected as invalid), one with Ω (outside
  // Windows-1252, refused and named in the caption), then a valid one.
  user_steps = {{mrOk, "chef", "Geheim1", "Geheim2", "Ann", "Lee"},
                {mrOk, "chef", "aaaa", "aaaa", "Ann", ""},
                {mrOk, "chef", "Geheim€Ω1", "Geheim€Ω1", "Ann", "Lee"},
                {mrOk, "chef", "Geheim€1", "Geheim€1", "Ann", "Lee"}};
  manager.EnsureAdministrator();
  ASSERT_TRUE(manager.Loaded());
  // The group list holds the 3 default groups with 0 selected and its choice disabled, so the
  // first user goes into group 0; each refused attempt beeps and then shows its reason as the
  // caption.
  const std::vector<std::string> expected_log = {"groups 3 selected 0",
                                                 "group off",
                                                 "caption " + LoadResString("umg_AddAdmin"),
                                                 "beep",
                                                 "caption " + LoadResString("umg_PasswdMismatch"),
                                                 "beep",
                                                 "caption " + LoadResString("umg_PasswdInvalid"),
                                                 "beep",
                                                 "caption " + LoadResString("umg_PasswdLetters") + " Ω"};
  EXPECT_EQ(log, expected_log);
  ASSERT_EQ(manager.UserCount(), 1);
  EXPECT_EQ(manager.CurrentUserName(), "chef");
  EXPECT_EQ(manager.CurrentGroup(), &manager.Group(0));
  // A letter outside Windows-1252 would have been stored as "?": such a password is refused.
  EXPECT_EQ(manager.User(0).Password, "Geheim€1");
  EXPECT_EQ(manager.Group(0).GroupName, LoadResString("ug_Admin"));

  // A 512-bit modulus with a leading zero byte and a random exponent.
  std::string n_hex, e_hex;
  // 130 hex digits are 65 bytes: a 64-byte (512-bit) modulus with a leading 00 byte. The private
  // key must carry the same modulus.
  TAS_RSACryptography::ParseKeyDER(manager.User(0).RSAPublicKey, n_hex, e_hex);
  EXPECT_EQ(n_hex.size(), 130u);
  EXPECT_EQ(n_hex.substr(0, 2), "00");
  std::string n2_hex, d_hex;
  TAS_RSACryptography::ParseKeyDER(manager.User(0).RSAPrivateKey, n2_hex, d_hex);
  EXPECT_EQ(n2_hex, n_hex);

  const std::string text = ReadFileBytes(UsersFile);
  // The admin gets ID 1, so MaxUserID is 1.
  for (const char* line : {"NumGroups=3\r\n", "[Group0]", "[Group1]", "[Group2]", "NumUsers=1\r\n", "MaxUserID=1\r\n",
                           "[User0]\r\nParams="})
    EXPECT_NE(text.find(line), std::string::npos) << line;

  // Exactly one event: the admin added, with the group named in the comment.
  const std::vector<TDY_AuditEvent> events = TrailEvents(trail.FileName());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Kind, TAuditKind::UserAdded);
  EXPECT_EQ(events[0].Subject, "chef");
  EXPECT_EQ(events[0].Comment, LoadResString("umg_Group") + ": " + LoadResString("ug_Admin"));

  // After a restart the same typed password logs on: it is compared in its stored form.
  TDY_UserManager again;
  ASSERT_EQ(again.UserCount(), 1);
  // A new manager reads the saved file and accepts the same typed password.
  EXPECT_TRUE(again.CheckPassword("chef", "Geheim€1"));
  EXPECT_EQ(again.User(0).RSAPublicKey, manager.User(0).RSAPublicKey);
}

// No steps, so the edit-user dialog cancels. The program is then ended with one box, no file is
// written and the trail holds only the end event.
TEST_F(UserManagerTest, NoFirstAdministratorEndsTheProgram) {
  TDY_UserManager manager;
  manager.EnsureAdministrator();
  EXPECT_FALSE(manager.Loaded());
  EXPECT_TRUE(terminated);
  EXPECT_EQ(boxes.Texts, std::vector<std::string>{LoadResString("umg_AdminNeeded")});
  EXPECT_FALSE(std::filesystem::exists(UsersFile));
  const std::vector<TDY_AuditEvent> events = TrailEvents(trail.FileName());
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Kind, TAuditKind::DossalyEnd);
}

// Names and passwords are compared by case: "Admin" fails on the name, "secret12" on the password,
// and the third attempt succeeds.
TEST_F(UserManagerTest, LogonRetriesUntilNameAndPasswordMatchAndRecordsEachAttempt) {
  UseGolden();
  TDY_UserManager manager;
  logon_steps = {{mrOk, "Admin", "Secret12"}, {mrOk, "admin", "secret12"}, {mrOk, "admin", "Secret12"}};
  ASSERT_TRUE(manager.Logon(false));
  EXPECT_EQ(manager.CurrentUserId(), 1);
  EXPECT_EQ(manager.CurrentGroup(), &manager.Group(0));
  const std::string name_failure = LoadResString("umg_LogonFailureName");
  const std::string password_failure = LoadResString("umg_LogonFailurePasswd");
  // The first show has an empty user and caption. After a name failure the user edit is selected,
  // after a password failure the password edit, and the next show carries the failure text.
  const std::vector<std::string> expected_log = {"show [] ",
                                                 "beep",
                                                 "select user",
                                                 "show [Admin] " + name_failure,
                                                 "beep",
                                                 "select password",
                                                 "show [admin] " + password_failure};
  EXPECT_EQ(log, expected_log);
  manager.Logoff();

  // Two failures with no user (ID -1), then the log-on and log-off, both under user 1.
  const std::vector<TDY_AuditEvent> events = TrailEvents(trail.FileName());
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].Kind, TAuditKind::UserLogonFailure);
  EXPECT_EQ(events[0].Subject, "Admin");
  EXPECT_EQ(events[0].Comment, name_failure);
  EXPECT_EQ(events[0].UserID, -1);
  EXPECT_EQ(events[1].Comment, password_failure);
  // From the log-on on, events carry the user.
  EXPECT_EQ(events[2].Kind, TAuditKind::UserLogon);
  EXPECT_EQ(events[2].UserID, 1);
  EXPECT_EQ(events[3].Kind, TAuditKind::UserLogoff);
  EXPECT_EQ(events[3].UserID, 1);  // the user who left
  EXPECT_EQ(manager.CurrentUserName(), "");
}

// Another user who logs on at the re-log-on ends the session of the one before: each event names
// the user whose deed it is. The same user again only logs on.
TEST_F(UserManagerTest, AnotherUserAtTheReLogonLogsTheFormerOneOff) {
  UseGolden();
  TDY_UserManager manager;
  // Admin logs on, logs on again (only a log-on event), then bob logs on. That logs admin off
  // first, and later events carry bob's ID.
  logon_steps = {{mrOk, "admin", "Secret12"}, {mrOk, "admin", "Secret12"}, {mrOk, "bob", "Pass9word"}};
  ASSERT_TRUE(manager.Logon(false));
  const size_t first = TrailEvents(trail.FileName()).size();
  ASSERT_TRUE(manager.Logon(false));
  ASSERT_TRUE(manager.Logon(false));
  EXPECT_EQ(manager.CurrentUserName(), "bob");
  AddAuditEvent(TAuditKind::DocumentSaved, "report.xml");
  const int32_t bob = manager.User(1).UserID;
  const std::vector<TDY_AuditEvent> events = TrailEvents(trail.FileName());
  std::vector<std::pair<TAuditKind, int32_t>> seen;
  for (size_t i = first; i < events.size(); ++i) seen.emplace_back(events[i].Kind, events[i].UserID);
  EXPECT_EQ(seen, (std::vector<std::pair<TAuditKind, int32_t>>{{TAuditKind::UserLogon, 1},
                                                               {TAuditKind::UserLogoff, 1},
                                                               {TAuditKind::UserLogon, bob},
                                                               {TAuditKind::DocumentSaved, bob}}));
}

// A cancelled log-on records UserLogonCancel; the re-authentication after it records nothing, not
// even its wrong password.
TEST_F(UserManagerTest, CancelEndsTheLogonAndReauthenticationRecordsNothing) {
  UseGolden();
  TDY_UserManager manager;
  logon_steps = {{mrCancel, "", ""}};
  EXPECT_FALSE(manager.Logon(false));
  ASSERT_EQ(TrailEvents(trail.FileName()).back().Kind, TAuditKind::UserLogonCancel);

  manager.SetCurrentUser("bob");
  log.clear();
  logon_steps = {{mrOk, "", "wrong"}, {mrOk, "", "Pass9word"}};
  // Re-authentication disables the user edit and asks only for the current user's password.
  EXPECT_TRUE(manager.Logon(true));
  EXPECT_EQ(log.front(), "user edit off");
  EXPECT_EQ(log[1], "show [bob] " + LoadResString("umg_EnterPassword"));
  EXPECT_EQ(TrailEvents(trail.FileName()).size(), 1u);
}

// With UseWinLogon on, PwdOnStartup off and a system name that matches a user, that user is logged
// on without any dialog.
TEST_F(UserManagerTest, TheSystemUserNameLogsOnWithoutPasswordWhenAllowed) {
  UseGolden();
  UseWinLogon = true;
  PwdOnStartup = false;
  SystemUserName = [] { return std::string("bob"); };
  TDY_UserManager manager;
  EXPECT_TRUE(manager.Logon(false));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(manager.CurrentUserName(), "bob");
  EXPECT_EQ(manager.CurrentGroup(), nullptr);
  EXPECT_FALSE(manager.HasRight(urReadData));

  // Another system name: the dialog with an empty user edit.
  TDY_UserManager second;
  SystemUserName = [] { return std::string("carol"); };
  logon_steps = {{mrCancel, "", ""}};
  EXPECT_FALSE(second.Logon(false));
  EXPECT_EQ(log, std::vector<std::string>{"show [] "});
}

// items.at throws for a command never set, so these checks also require ApplyRights to set each
// named command.
TEST_F(UserManagerTest, RightsEnableTheCommandsOfBothWindows) {
  UseGolden();
  TDY_UserManager manager;
  manager.SetCurrentUser("bob");  // group 3: no rights
  manager.ApplyRights(true);
  EXPECT_TRUE(items.at("FilePrintAction"));
  for (const char* item : {"AdminGroupAction", "SignDocumentAction", "FMenPageSetup", "ReadMemButton", "RecorderBtn",
                           "AutoScrollBtn", "IMenComm", "OMenProtocol", "OMenAutoMon", "ShowAuditLogAction"})
    EXPECT_FALSE(items.at(item)) << item;

  manager.SetCurrentUser("admin");
  // With false, even the admin gets FilePrintAction, SignDocumentAction and FilePageSetupAction
  // switched off; with true, SignDocumentAction comes on. These depend on the flag as well as on
  // the rights.
  manager.ApplyRights(false);
  EXPECT_FALSE(items.at("FilePrintAction"));
  EXPECT_FALSE(items.at("SignDocumentAction"));
  EXPECT_FALSE(items.at("FilePageSetupAction"));
  for (const char* item : {"AdminGroupAction", "NewDocumentAction", "FMenPageSetup", "ReadMemButton", "IMenExplorer"})
    EXPECT_TRUE(items.at(item)) << item;
  manager.ApplyRights(true);
  EXPECT_TRUE(items.at("SignDocumentAction"));
  EXPECT_TRUE(manager.HasRight(urIsAdmin));
  // Bit 14 lies beyond the 14 rights, so even the admin lacks it.
  EXPECT_FALSE(manager.HasRight(14));
}

}  // namespace
}  // namespace qv
