#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>

#include "archive/archive_options.h"
#include "archive/archive_start.h"
#include "archive/dy_audit_manager.h"
#include "archive/dy_crypt.h"
#include "archive/dy_user_manager.h"
#include "archive_test_support.h"
#include "base/app_globals.h"
#include "base/archive_hooks.h"
#include "base/language_file.h"
#include "base/res_string.h"
#include "platform/os/folder_lock.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/format.h"
#include "platform/rtl/msg_dlg_types.h"
#include "platform/rtl/stream.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"
#include "support/english_texts.h"

namespace qv {
namespace {

std::vector<TDY_AuditEvent> TrailEvents(const std::string& file_name) {
  std::vector<TDY_AuditEvent> events;
  for (const std::string& line : ReadAuditFileLines(file_name)) {
    TDY_AuditEvent event;
    EXPECT_TRUE(ParseAuditLine(ArchiveCrypt().Decrypt(line), event)) << line;
    events.push_back(event);
  }
  return events;
}

// The group dialog as a script: each show takes the next rights and answers OK; then Cancel.
class TScriptedGroup : public TEditGroupDialogPort {
public:
  TScriptedGroup(std::deque<uint16_t>& steps, std::vector<std::string>& captions)
      : steps_(steps), captions_(captions) {}
  void SetGroup(int32_t, const std::string& name, uint16_t rights, bool) override {
    name_ = name;
    rights_ = rights;
  }
  std::string GroupName() const override { return name_; }
  uint16_t Rights() const override { return rights_; }
  bool Modified() const override { return true; }
  void SetCaption(const std::string& caption) override {
    if (!caption.empty()) captions_.push_back(caption);
  }
  void Beep() override {}
  int ShowModal() override {
    if (steps_.empty()) return mrCancel;
    rights_ = steps_.front();
    steps_.pop_front();
    return mrOk;
  }

private:
  std::deque<uint16_t>& steps_;
  std::vector<std::string>& captions_;
  std::string name_;
  uint16_t rights_ = 0;
};

class UserAdmin : public ::testing::Test {
protected:
  UserAdmin() {
    UsersFile = folder.File("Users.dat");
    AuditTrail = &trail;
    InstallAuditService(&trail);
    CreateEditGroupDialog = [this] { return std::make_unique<TScriptedGroup>(group_steps, captions); };
    MsgDialogProc = [this](const std::string& msg, TMsgDlgType, TMsgDlgButtons, int32_t, TMsgDlgBtn) {
      boxes.push_back(msg);
      return answer;
    };
  }
  ~UserAdmin() override {
    MsgDialogProc = nullptr;
    CreateEditGroupDialog = nullptr;
    InstallAuditService(nullptr);
    AuditTrail = nullptr;
  }
  // Groups 1 to 3; users in the groups given, named u0, u1 ...
  void MakeUsers(std::initializer_list<int32_t> groups) {
    manager.AddDefaultGroups();
    int32_t id = 1;
    for (int32_t g : groups) {
      TDY_User u;
      u.UserID = id;
      u.UserName = "u" + std::to_string(id - 1);
      u.FirstName = "F";
      u.SurName = "S";
      u.GroupID = g;
      manager.AddUser(u);
      ++id;
    }
    manager.SaveGroups();
    manager.SaveUsers();
  }
  std::vector<TDY_AuditEvent> Events() { return TrailEvents(trail.FileName()); }

  TArchiveTestFolder folder;
  TDY_AuditManager trail;
  TDY_UserManager manager;
  std::deque<uint16_t> group_steps;
  std::vector<std::string> captions, boxes;
  int answer = mrOk;
};

TEST_F(UserAdmin, DeletingRefusesTheCurrentUserAndTheLastAdministrator) {
  struct TCase {
    const char* name;
    std::vector<int32_t> groups;  // of u0, u1, u2
    int current, deleted, answer;
    const char* box;
    bool removed;
  } cases[] = {
      {"the current user", {1, 1, 2}, 1, 1, mrOk, "umg_ActionNotAllowed", false},
      {"the last administrator", {1, 2, 2}, 1, 0, mrOk, "umg_AdminNeeded", false},
      {"one of two administrators", {1, 1, 2}, 1, 0, mrOk, "umg_ConfirmDelUser", true},
      {"by a user who may not administer", {1, 2, 2}, 2, 1, mrOk, "umg_ActionNotAllowed", false},
      {"not confirmed", {1, 2, 2}, 0, 2, mrCancel, "umg_ConfirmDelUser", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(UsersFile);
    std::filesystem::remove(trail.FileName());
    TDY_UserManager m;
    m.AddDefaultGroups();
    for (size_t i = 0; i < c.groups.size(); ++i) {
      TDY_User u;
      u.UserID = static_cast<int32_t>(i + 1);
      u.UserName = "u" + std::to_string(i);
      u.GroupID = c.groups[i];
      m.AddUser(u);
    }
    m.SaveGroups();
    m.SaveUsers();
    m.SetCurrentUser("u" + std::to_string(c.current));
    boxes.clear();
    answer = c.answer;
    EXPECT_EQ(m.DeleteUser(c.deleted), c.removed);
    // The refusal for want of the right names it.
    const bool by_right = std::string(c.box) == "umg_ActionNotAllowed" && c.groups[static_cast<size_t>(c.current)] != 1;
    EXPECT_EQ(boxes, std::vector<std::string>{LoadResString(c.box) +
                                              (by_right ? " [" + LoadResString("ua_IsAdmin") + "]" : "")});
    EXPECT_EQ(TDY_UserManager().UserCount(), c.removed ? 2 : 3);
    EXPECT_EQ(m.CurrentUserName(), "u" + std::to_string(c.current));
    const auto events = Events();
    ASSERT_EQ(events.size(), c.removed ? 1u : 0u);
    if (c.removed) {
      EXPECT_EQ(events[0].Kind, TAuditKind::UserDeleted);
      EXPECT_EQ(events[0].Subject, "u" + std::to_string(c.deleted));
    }
  }
}

TEST_F(UserAdmin, AGroupKeepsTheAdministrationRightWhileOnlyItsUsersAdminister) {
  MakeUsers({2, 3});
  manager.Group(1).Rights = 0x3FFF;  // u0 administers through the second group
  manager.SaveGroups();
  manager.SetCurrentUser("u0");
  group_steps = {0x3FFE, 0x3FFF & ~(1u << urShowAuditLog)};
  manager.EditGroup(2);
  EXPECT_EQ(captions, std::vector<std::string>{LoadResString("umg_AdminNeeded")});
  EXPECT_EQ(manager.Group(1).Rights, 0x3FFF & ~(1u << urShowAuditLog));
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Events()[0].Kind, TAuditKind::GroupChanged);

  // The first group always keeps it, whatever the dialog answers.
  group_steps = {0};
  manager.EditGroup(1);
  EXPECT_EQ(manager.Group(0).Rights, 1u << urIsAdmin);
}

// On a users file with an entry that could not be read, a group change and a removal are refused
// in a box that names the file and the entry, before anything is asked or written: the group
// dialog stays open (here the user then cancels it), nobody is removed, the file stays as it was.
TEST_F(UserAdmin, OnAUsersFileWithAnUnreadableEntryAGroupChangeAndARemovalAreRefused) {
  const test::EnglishTexts english;
  MakeUsers({1, 2, 2});
  std::string damaged = ReadFileBytes(UsersFile);
  const size_t params = damaged.find("[User2]\r\nParams=") + 16;
  damaged.replace(params, damaged.find("\r\n", params) - params, "XYZ");
  WriteFileAtomic(UsersFile, damaged);
  TDY_UserManager m;
  ASSERT_TRUE(m.Damaged());
  m.SetCurrentUser("u0");
  boxes.clear();
  group_steps = {0x3FFE & ~(1u << urShowAuditLog)};
  m.EditGroup(2);
  EXPECT_TRUE(group_steps.empty());  // shown again after the box, then cancelled
  EXPECT_FALSE(m.DeleteUser(1));
  ASSERT_EQ(boxes.size(), 2u);
  for (const std::string& box : boxes) {
    EXPECT_NE(box.find(UsersFile), std::string::npos) << box;
    EXPECT_NE(box.find("[User2]"), std::string::npos) << box;
  }
  EXPECT_EQ(m.UserCount(), 2);
  EXPECT_EQ(ReadFileBytes(UsersFile), damaged);
  EXPECT_TRUE(Events().empty());
}

TEST_F(UserAdmin, TheUserSheetPutsTwelveUsersOnAPage) {
  MakeUsers({1, 2, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 7});
  manager.User(0).Company = "Acme";
  manager.User(0).Email = "u0@acme.org";
  const std::vector<TUserSheetPage> pages = manager.UserSheetPages();
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_EQ(pages[0].size(), 3u + 12 * 7);
  const TUserSheetPage first(pages[0].begin(), pages[0].begin() + 10);
  EXPECT_EQ(first, (TUserSheetPage{"", "", "", "\tD68_UserID: u0", "\tD68_Name: F S", "\tD68_Company: Acme",
                                   "\tD68_Email: u0@acme.org", "\tD68_UserGroup: ug_Admin", "", ""}));
  EXPECT_EQ(pages[1], (TUserSheetPage{"", "", "", "\tD68_UserID: u12", "\tD68_Name: F S", "\tD68_Company: ",
                                      "\tD68_Email: ", "\tD68_UserGroup: ", "", ""}));  // group 7 is missing
}

TEST_F(UserAdmin, OnlyANetChangeOfThePasswordOptionsIsRecorded) {
  struct TCase {
    bool startup, sign;
    std::vector<TAuditKind> events;
  } cases[] = {{true, true, {}},
               {false, true, {TAuditKind::LogonPwdOff}},
               {true, false, {TAuditKind::SignPwdOff}},
               {false, false, {TAuditKind::LogonPwdOff, TAuditKind::SignPwdOff}}};
  for (const TCase& c : cases) {
    std::filesystem::remove(trail.FileName());
    PwdOnStartup = PwdOnSign = true;
    TArchiveOptions o = CurrentArchiveOptions();
    o.PwdOnStartup = c.startup;
    o.PwdOnSign = c.sign;
    StoreArchiveOptions(o);
    std::vector<TAuditKind> kinds;
    for (const auto& e : Events()) kinds.push_back(e.Kind);
    EXPECT_EQ(kinds, c.events);
    EXPECT_EQ(PwdOnStartup, c.startup);
    EXPECT_EQ(PwdOnSign, c.sign);
    // Back on again.
    std::filesystem::remove(trail.FileName());
    StoreArchiveOptions(CurrentArchiveOptions());
    EXPECT_TRUE(Events().empty());
  }
  PwdOnStartup = false;
  TArchiveOptions o = CurrentArchiveOptions();
  o.PwdOnStartup = true;
  StoreArchiveOptions(o);
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Events()[0].Kind, TAuditKind::LogonPwdOn);
}

// The refusal is said in the program's language, the folders named in it.
TEST_F(UserAdmin, TheDataFolderNeverMovesIntoItself) {
  const std::string old_path = ArchiveDataPath;
  WriteFileAtomic(old_path + "Users.dat", "x");
  std::string error;
  const struct {
    const char* file;
    const char* words;
  } languages[] = {{"quarvel.ENU", "\" lies inside the data folder \""}, {"quarvel.DEU", "“ liegt im Datenordner „"}};
  for (const auto& language : languages) {
    auto texts = TLanguageTexts::Load(std::string(QV_SOURCE_DIR) + "/res/" + language.file);
    ASSERT_TRUE(texts);
    SetLanguageTexts(std::make_shared<const TLanguageTexts>(std::move(*texts)));
    bool refused = false;
    EXPECT_FALSE(MoveArchiveDataPath(old_path + "inner", error, &refused));
    EXPECT_TRUE(refused);
    EXPECT_EQ(error, Format(LoadResString("D53_FolderInsideF"), old_path + "inner/", old_path));
    SetLanguageTexts(nullptr);
    EXPECT_NE(error.find(old_path + "inner/" + language.words + old_path), std::string::npos) << error;
  }
  EXPECT_FALSE(std::filesystem::exists(old_path + "inner"));
  EXPECT_TRUE(MoveArchiveDataPath(old_path.substr(0, old_path.size() - 1), error));  // the same folder
  EXPECT_EQ(ArchiveDataPath, old_path);
}

// Every path below root, sorted.
std::vector<std::string> Tree(const std::string& root) {
  std::vector<std::string> all;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    all.push_back(std::filesystem::relative(e.path(), root).string());
  std::sort(all.begin(), all.end());
  return all;
}

// The data folder with what an archive holds: a type folder whose name holds dots, a folder
// below it, a hidden file, a link and a large document.
void FillArchive(const std::string& path) {
  namespace fs = std::filesystem;
  WriteFileAtomic(path + "Users.dat", "users");
  fs::create_directories(path + "Type.v2/old.d");
  WriteFileAtomic(path + "Type.v2/Type.v2-20260504.xml", "<doc/>");
  WriteFileAtomic(path + "Type.v2/old.d/x.xml", "x");
  WriteFileAtomic(path + "Type.v2.dyt", "type");
  WriteFileAtomic(path + ".hidden", "h");
  fs::create_directory(path + "Cold");
  WriteFileAtomic(path + "Cold/big.xml", std::string(256 * 1024, 'd'));
  fs::create_symlink("Cold/big.xml", path + "latest.xml");
}

// Every file and folder moves, dates kept; only then does the data path name the new folder.
TEST_F(UserAdmin, TheDataFolderMovesWithEveryFileAndFolder) {
  namespace fs = std::filesystem;
  const std::string old_path = ArchiveDataPath;
  FillArchive(old_path);
  test::TempDir elsewhere;
  const std::string target = elsewhere.File("moved");
  std::string error;
  ASSERT_TRUE(MoveArchiveDataPath(target, error)) << error;
  EXPECT_EQ(ArchiveDataPath, target + "/");
  EXPECT_EQ(UsersFile, target + "/Users.dat");
  for (const char* f : {"Users.dat", "Type.v2/Type.v2-20260504.xml", "Type.v2/old.d/x.xml", "Type.v2.dyt", ".hidden",
                        "Cold/big.xml", "AuditLog.dat"}) {
    SCOPED_TRACE(f);
    if (!fs::exists(old_path + f)) continue;
    EXPECT_EQ(ReadFileBytes(target + "/" + f), ReadFileBytes(old_path + f));
    EXPECT_EQ(fs::last_write_time(target + "/" + f), fs::last_write_time(old_path + f));
  }
  EXPECT_EQ(fs::read_symlink(target + "/latest.xml"), "Cold/big.xml");
  EXPECT_TRUE(fs::exists(old_path + "Type.v2/old.d/x.xml"));      // the old folder stays as it was
  for (const auto& e : fs::recursive_directory_iterator(target))  // no temporary file stays
    EXPECT_FALSE(TAtomicFileStream::IsTempFileName(e.path().filename().string())) << e.path();
}

// A move that cannot be made keeps the old folder in use, names the file and the system's
// reason, and leaves nothing of the copy behind; what the target held before stays.
TEST_F(UserAdmin, AFailedMoveNamesTheFileAndLeavesNoPartialCopy) {
  const test::EnglishTexts english;  // the message is checked as the user reads it
  namespace fs = std::filesystem;
  const std::string old_path = ArchiveDataPath;
  FillArchive(old_path);
  test::TempDir elsewhere;
  elsewhere.Write("plain", "p");
  fs::create_directory(elsewhere.File("used"));
  elsewhere.Write("used/Users.dat", "theirs");
  struct TCase {
    const char* what;
    std::string target;
    rlim_t limit;  // 0: none
    std::string named, reason;
    bool refused;                   // nothing was copied
    std::vector<std::string> left;  // in the target afterwards
  } cases[] = {
      {"below a regular file",
       elsewhere.File("plain") + "/moved",
       0,
       elsewhere.File("plain") + "/moved",
       SystemErrorText(ENOTDIR),
       true,
       {}},
      {"a full disk",
       elsewhere.File("full"),
       64 * 1024,
       elsewhere.File("full") + "/Cold/big.xml",
       SystemErrorText(EFBIG),
       false,
       {}},
      // The lock file taken before writing into another folder goes with the copy.
      {"a full disk in a folder in use",
       elsewhere.File("used"),
       64 * 1024,
       elsewhere.File("used") + "/Cold/big.xml",
       SystemErrorText(EFBIG),
       false,
       {"Users.dat"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    bool moved = true, refused = !c.refused;
    {
      std::optional<test::FileSizeLimit> full;
      if (c.limit) full.emplace(c.limit);
      moved = MoveArchiveDataPath(c.target, error, &refused);
    }
    EXPECT_FALSE(moved);
    EXPECT_EQ(refused, c.refused);
    EXPECT_NE(error.find("\"" + c.named + "\""), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(ArchiveDataPath, old_path);
    EXPECT_EQ(UsersFile, folder.File("Users.dat"));
    std::vector<std::string> left;
    if (fs::is_directory(c.target))
      for (const auto& e : fs::recursive_directory_iterator(c.target)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.left);
  }
  EXPECT_EQ(ReadFileBytes(elsewhere.File("used/Users.dat")), "theirs");
  EXPECT_EQ(ReadFileBytes(old_path + "Cold/big.xml"), std::string(256 * 1024, 'd'));
}

// The data folder moves only into a folder that no other program uses, and its lock goes with
// it: the new folder is held from then on, the old one is free.
TEST_F(UserAdmin, TheDataFolderMovesOnlyIntoAFolderNoOtherProgramUses) {
  namespace fs = std::filesystem;
  using R = TFolderLock::TResult;
  const std::string old_path = ArchiveDataPath;
  FillArchive(old_path);
  ASSERT_EQ(ArchiveDataLock.Lock(old_path, DataLockFileName), R::Locked);
  test::TempDir elsewhere;
  fs::create_directory(elsewhere.File("busy"));
  const std::string target = elsewhere.File("busy") + "/";
  TFolderLock other;
  ASSERT_EQ(other.Lock(target, DataLockFileName), R::Locked);
  std::string error;
  EXPECT_FALSE(MoveArchiveDataPath(target, error));
  EXPECT_EQ(error, Format(LoadResString("DY_FolderInUse"), target));
  EXPECT_EQ(ArchiveDataPath, old_path);
  EXPECT_FALSE(fs::exists(target + "Users.dat"));
  other.Unlock();
  ASSERT_TRUE(MoveArchiveDataPath(target, error)) << error;
  EXPECT_EQ(ArchiveDataPath, target);
  EXPECT_EQ(ReadFileBytes(target + "Users.dat"), "users");
  TFolderLock probe;
  EXPECT_EQ(probe.Lock(target, DataLockFileName), R::InUse);
  EXPECT_EQ(probe.Lock(old_path, DataLockFileName), R::Locked);
  ArchiveDataLock.Unlock();
}

// Nor into another program's home, nor into a folder inside what another program uses, even
// one not made yet, nor into one that holds such a folder; a folder inside this program's own
// home is free. Another name of the data folder (a link) is the data folder already, and a folder
// inside it by a link is inside it. A lock file there that cannot be used refuses the move too.
// Each refusal leaves everything as it was.
TEST_F(UserAdmin, TheDataFolderMovesNeitherIntoNorBelowNorAboveWhatAnotherProgramUses) {
  namespace fs = std::filesystem;
  using R = TFolderLock::TResult;
  const test::EnglishTexts english;
  const std::string old_path = ArchiveDataPath;
  FillArchive(old_path);
  ASSERT_EQ(ArchiveDataLock.Lock(old_path, DataLockFileName), R::Locked);
  test::TempDir elsewhere;
  const std::string their_home = elsewhere.File("home") + "/", their_data = elsewhere.File("data") + "/";
  const std::string above = elsewhere.File("above") + "/", theirs_below = above + "theirs/";
  const std::string my_home = elsewhere.File("mine") + "/", odd_lock = elsewhere.File("odd") + "/";
  for (const std::string& f :
       {their_home + "Reports", their_data + "Reports", theirs_below, my_home, odd_lock + DataLockFileName})
    fs::create_directories(f);
  fs::create_directory_symlink(old_path, elsewhere.File("link"));
  TFolderLock home_lock, data_lock, below_lock, mine;
  ASSERT_EQ(home_lock.Lock(their_home, HomeLockFileName), R::Locked);
  ASSERT_EQ(data_lock.Lock(their_data, DataLockFileName), R::Locked);
  ASSERT_EQ(below_lock.Lock(theirs_below, HomeLockFileName), R::Locked);
  ASSERT_EQ(mine.Lock(my_home, HomeLockFileName), R::Locked);
  struct TKeptHome {
    std::string kept = ExePath;
    ~TKeptHome() { ExePath = kept; }
  } kept_home;
  ExePath = my_home;
  const struct {
    std::string target, error;
    bool said_first;  // by DataFolderRefusal, before any question
  } cases[] = {
      {their_home, Format(LoadResString("DY_FolderInUse"), their_home), true},
      {their_home + "Reports/", Format(LoadResString("DY_FolderInsideInUse"), their_home + "Reports/", their_home),
       true},
      {their_data + "new/", Format(LoadResString("DY_FolderInsideInUse"), their_data + "new/", their_data), true},
      {above, Format(LoadResString("DY_FolderHoldsInUse"), above, theirs_below), true},
      {elsewhere.File("link") + "/", Format(LoadResString("D53_AlreadyDataFolderF"), elsewhere.File("link") + "/"),
       true},
      {elsewhere.File("link") + "/inner/", Format(LoadResString("D53_FolderInsideF"), old_path + "inner/", old_path),
       false},
      {odd_lock,
       Format(LoadResString("DY_LockFileUnusable"), odd_lock + DataLockFileName, LoadResString("app_LockFileIsFolder")),
       false},
  };
  std::map<std::string, std::vector<std::string>> before;
  for (const std::string& f : {their_home, their_data, above, odd_lock}) before[f] = Tree(f);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    std::string error;
    EXPECT_EQ(DataFolderRefusal(c.target), c.said_first ? c.error : "");
    bool refused = false;
    EXPECT_FALSE(MoveArchiveDataPath(c.target, error, &refused));
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(refused);
    EXPECT_EQ(ArchiveDataPath, old_path);
  }
  // Nothing was made or copied anywhere.
  for (const auto& [f, tree] : before) EXPECT_EQ(Tree(f), tree) << f;
  EXPECT_FALSE(fs::exists(old_path + "inner"));
  std::string error;
  EXPECT_TRUE(MoveArchiveDataPath(my_home + "Archive/", error)) << error;
  EXPECT_EQ(ReadFileBytes(my_home + "Archive/Users.dat"), "users");
  ArchiveDataLock.Unlock();
}

// A seeded walk of moves, each to a folder written in one of the ways a path can name it: with
// "." and detours through ".." (also through folders that do not exist and through a link),
// doubled and trailing separators, through a link, as the data folder itself or a folder inside
// it. After every step the data folder in use, its lock and the files on disk are those of the
// folder the path names: the archive moved there and nowhere else, or stayed. The seed is printed;
// QV_WALK_SEED walks another.
TEST_F(UserAdmin, AMoveGoesWhereTheTypedPathLeads) {
  namespace fs = std::filesystem;
  using R = TFolderLock::TResult;
  std::vector<uint32_t> seeds = {1, 2, 3, 4};
  if (const char* text = std::getenv("QV_WALK_SEED")) seeds = {static_cast<uint32_t>(std::strtoul(text, nullptr, 10))};
  for (const uint32_t seed : seeds) {
    std::printf("walk seed %u (QV_WALK_SEED=%u repeats it)\n", seed, seed);
    SCOPED_TRACE("QV_WALK_SEED=" + std::to_string(seed));
    std::mt19937 rng(seed);
    const auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    test::TempDir dir;
    const std::string home = dir.File("home");
    for (const char* f : {"A", "B", "C"}) fs::create_directories(home + "/" + f);
    fs::create_directory_symlink(home + "/B", home + "/L");
    std::string current = "A";
    std::set<std::string> used{"A"};  // every folder the archive was in
    ArchiveDataPath = home + "/A/";
    UsersFile = ArchiveDataPath + "Users.dat";
    WriteFileAtomic(ArchiveDataPath + "Users.dat", "0");
    ASSERT_EQ(ArchiveDataLock.Lock(ArchiveDataPath, DataLockFileName), R::Locked);
    int made = 0;
    for (int step = 1; step <= 30; ++step) {
      // Where to: the data folder, another folder, a new one, the link, or a folder inside it.
      std::vector<std::string> names;
      const size_t way = pick(6);
      if (way == 0) names = {current};
      if (way == 1) names = {"A"};
      if (way == 2) names = {"C"};
      if (way == 3) names = {"N" + std::to_string(++made)};
      if (way == 4) names = {"L"};
      if (way == 5) names = {current, "sub"};
      std::string typed = home;
      for (const std::string& name : names) {
        if (pick(4) == 0) typed += "/";
        if (pick(3) == 0) typed += std::vector<std::string>{"/.", "/A/..", "/L/..", "/nowhere/..", "/C/./.."}[pick(5)];
        typed += "/" + name;
      }
      typed += std::vector<std::string>{"", "/", "//", "/.", "/./"}[pick(5)];
      SCOPED_TRACE("step " + std::to_string(step) + ": " + typed + " from " + current);
      const std::string target = names.back() == "L" ? "B" : names.back();
      std::string error;
      const bool ok = MoveArchiveDataPath(typed, error);
      const std::string data = home + "/" + current + "/";
      if (names.size() == 2) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, Format(LoadResString("D53_FolderInsideF"), data + "sub/", data));
      } else if (target == current && names[0] == "L") {
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, Format(LoadResString("D53_AlreadyDataFolderF"), home + "/L/"));
      } else {
        EXPECT_TRUE(ok) << error;
        EXPECT_EQ(error, "");
        if (target != current) {
          current = target;
          used.insert(target);
          // What the archive holds now, so that the next move shows it carried the latest.
          WriteFileAtomic(home + "/" + current + "/Users.dat", std::to_string(step));
        }
      }
      const std::string in_use = home + "/" + current + "/";
      ASSERT_EQ(ArchiveDataPath, in_use);
      EXPECT_EQ(UsersFile, in_use + "Users.dat");
      EXPECT_EQ(ArchiveDataLock.Folder(), in_use);
      // The archive is where it went and where it was, and nowhere else.
      std::set<std::string> holding;
      for (const auto& e : fs::recursive_directory_iterator(home))
        if (e.path().filename() == "Users.dat") holding.insert(fs::relative(e.path().parent_path(), home).string());
      EXPECT_EQ(holding, used);
      for (const auto& e : fs::directory_iterator(home))
        EXPECT_TRUE(e.path().filename() == "L" || fs::exists(e.path() / "Users.dat") || e.path().filename() == "B" ||
                    e.path().filename() == "C")
            << e.path();  // nothing made that the archive did not move into
      EXPECT_FALSE(fs::exists(home + "/" + DataLockFileName));
      TFolderLock probe;
      EXPECT_EQ(probe.Lock(in_use, DataLockFileName), R::InUse);
    }
    ArchiveDataLock.Unlock();
  }
}

}  // namespace
}  // namespace qv
