#include "platform/os/folder_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <iostream>
#include <map>
#include <cstdio>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "support/environment_variable.h"
#include "support/fake_user_database.h"
#include "support/full_disk.h"
#include "support/posix_acl.h"
#include "support/read_only_folder.h"
#include "support/temp_dir.h"
#include "support/without_overrides.h"
#include "platform/rtl/stream.h"

namespace qv {
namespace {

TEST(FolderLock, OneHolderUntilItLetsGo) {
  test::TempDir dir;
  using R = TFolderLock::TResult;
  TFolderLock first, second;
  ASSERT_EQ(first.Lock(dir.Path(), HomeLockFileName), R::Locked);
  EXPECT_EQ(first.Folder(), dir.Path());
  // The other lock file of the same folder is another lock.
  TFolderLock data;
  EXPECT_EQ(data.Lock(dir.Path(), DataLockFileName), R::Locked);
  EXPECT_EQ(second.Lock(dir.Path(), HomeLockFileName), R::InUse);
  EXPECT_FALSE(second.Held());
  // Reading the lock file elsewhere in the program (a copy of the folder) keeps the lock.
  const int reader = ::open(dir.File(HomeLockFileName).c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  ::close(reader);
  EXPECT_EQ(second.Lock(dir.Path(), HomeLockFileName), R::InUse);
  // A lock handed on stays held.
  TFolderLock kept = std::move(first);
  EXPECT_FALSE(first.Held());
  EXPECT_EQ(second.Lock(dir.Path(), HomeLockFileName), R::InUse);
  kept.Unlock();
  EXPECT_EQ(second.Lock(dir.Path(), HomeLockFileName), R::Locked);
  EXPECT_EQ(dir.Read(HomeLockFileName), "");
}

// What a lock that cannot be taken says: a folder nobody can write in (missing, a file, or
// read-only without a lock file) is told apart from a lock file that cannot be used.
TEST(FolderLock, ALockNotTakenSaysWhy) {
  test::TempDir dir;
  using R = TFolderLock::TResult;
  std::filesystem::create_directories(dir.File("dir/.quarvel-data.lock"));
  std::filesystem::create_directory(dir.File("link"));
  std::filesystem::create_symlink(dir.File("nowhere"), dir.File("link/.quarvel-data.lock"));
  std::filesystem::create_directory(dir.File("read-only"));
  std::filesystem::create_directory(dir.File("read-only-held"));
  std::filesystem::create_directory(dir.File("fifo"));
  ASSERT_EQ(::mkfifo(dir.File("fifo/.quarvel-data.lock").c_str(), 0644), 0);
  dir.Write("file", "a file");
  dir.Write("read-only-held/.quarvel-data.lock", "");
  const test::ReadOnlyFolder read_only(dir.File("read-only")), read_only_held(dir.File("read-only-held"));
  ASSERT_TRUE(read_only.Refuses());
  const struct {
    const char* folder;
    R result;
    int code;
    TLockFault fault;
  } cases[] = {
      {"gone", R::NotWritable, 0, TLockFault::System},      {"read-only", R::NotWritable, 0, TLockFault::System},
      {"read-only-held", R::Locked, 0, TLockFault::System}, {"dir", R::Failed, EISDIR, TLockFault::Folder},
      {"link", R::Failed, ELOOP, TLockFault::Link},         {"fifo", R::Failed, EINVAL, TLockFault::Special},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    TFolderLock lock;
    EXPECT_EQ(lock.Lock(dir.File(c.folder), DataLockFileName), c.result);
    EXPECT_EQ(lock.Held(), c.result == R::Locked);
    EXPECT_EQ(lock.ErrorCode(), c.code);
    EXPECT_EQ(lock.Fault(), c.fault);
    if (c.result != R::Failed) continue;
    const std::string file = dir.File(c.folder) + "/" + DataLockFileName;
    EXPECT_EQ(lock.LockFile(), file);
    EXPECT_EQ(lock.Error(), "Cannot open \"" + file + "\". " + SystemErrorText(c.code));
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("read-only/.quarvel-data.lock")));
}

// A lock file made here can be read by every user's start, whatever the umask; so can one that
// this user's earlier start left readable by its owner alone.
TEST(FolderLock, ALockFileIsReadableByEveryoneWhateverTheUmask) {
  test::TempDir dir;
  dir.Write(std::string("old/") + HomeLockFileName, "");
  ASSERT_EQ(::chmod(dir.File(std::string("old/") + HomeLockFileName).c_str(), 0600), 0);
  const mode_t umask = ::umask(077);
  for (const char* folder : {"new", "old"}) {
    SCOPED_TRACE(folder);
    TFolderLock lock;
    ASSERT_EQ(lock.Claim(dir.File(folder), HomeLockFileName, TFolderLock::TMake::Folder), TFolderLock::TResult::Locked);
    struct stat st {};
    ASSERT_EQ(::stat(lock.LockFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
  }
  ::umask(umask);
}

// Another user's lock file that this user may not read may be held: a folder at it or inside it
// meets a held folder, naming the file and the reason, and no lock is taken there. One that can be
// read and is not held is no obstacle, and takes a lock.
TEST(FolderLock, AnotherUsersLockFileThatCannotBeReadCountsAsHeld) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
  test::TempDir dir;
  constexpr uid_t Other = 4242;
  const std::string closed = dir.File("closed") + "/", open = dir.File("open") + "/";
  for (const std::string& folder : {closed, open}) {
    std::filesystem::create_directories(folder + "in");
    dir.Write(folder.substr(dir.Path().size()) + DataLockFileName, "");
    ASSERT_EQ(::chown((folder + DataLockFileName).c_str(), Other, Other), 0);
  }
  ASSERT_EQ(::chmod((closed + DataLockFileName).c_str(), 0600), 0);
  const test::WithoutOverrides as_user;
  using P = TFolderPlace;
  for (const auto& [folder, place] : {std::pair{closed, P::Same}, std::pair{closed + "in/", P::Inside}}) {
    SCOPED_TRACE(folder);
    const auto found = TFolderLock::Conflict(folder, {});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Place, place);
    EXPECT_EQ(found->Held, closed);
    EXPECT_EQ(found->LockFile, closed + DataLockFileName);
    EXPECT_EQ(found->Code, EACCES);
  }
  TFolderLock lock;
  EXPECT_EQ(lock.Lock(closed, DataLockFileName), TFolderLock::TResult::Failed);
  EXPECT_EQ(lock.Fault(), TLockFault::Unreadable);
  EXPECT_EQ(lock.ErrorCode(), EACCES);
  EXPECT_EQ(lock.LockFile(), closed + DataLockFileName);
  EXPECT_FALSE(TFolderLock::Conflict(open + "in/", {}));
  EXPECT_EQ(lock.Lock(open, DataLockFileName), TFolderLock::TResult::Locked);
}

// The held folder that a folder meets, found by real paths: the folder itself, the nearest one
// above it (through every folder above), or one inside it; this program's own lock files do not
// count, nor does a lock let go.
TEST(FolderLock, TheHeldFolderAFolderMeetsIsFoundByItsRealPath) {
  test::TempDir dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir.File("home/Dossaly/Reports"));
  fs::create_directories(dir.File("outer/data/sub"));
  fs::create_directories(dir.File("free"));
  fs::create_directory_symlink(dir.File("home/Dossaly"), dir.File("link"));
  const std::string home = dir.File("home") + "/", outer = dir.File("outer") + "/", data = outer + "data/";
  TFolderLock other_home, other_data, mine, gone;
  ASSERT_EQ(other_home.Lock(home, HomeLockFileName), TFolderLock::TResult::Locked);
  ASSERT_EQ(other_data.Lock(data, DataLockFileName), TFolderLock::TResult::Locked);
  ASSERT_EQ(mine.Lock(dir.File("free"), DataLockFileName), TFolderLock::TResult::Locked);
  ASSERT_EQ(gone.Lock(dir.File("free"), HomeLockFileName), TFolderLock::TResult::Locked);
  gone.Unlock();
  using P = TFolderPlace;
  const struct {
    std::string folder;
    std::optional<TFolderConflict> found;
  } cases[] = {
      {home, TFolderConflict{P::Same, home}},
      {dir.File("home/Dossaly/Reports"), TFolderConflict{P::Inside, home}},
      {dir.File("link/Reports/new/"), TFolderConflict{P::Inside, home}},  // not made yet, through a link
      {data, TFolderConflict{P::Same, data}},
      {data + "sub/../sub", TFolderConflict{P::Inside, data}},
      {outer, TFolderConflict{P::Holds, data}},
      {dir.File("link/.."), TFolderConflict{P::Same, home}},
      {dir.File("free"), std::nullopt},  // held by this program, or no more
      {dir.File("elsewhere/new"), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const auto found = TFolderLock::Conflict(c.folder, {mine.LockFile()});
    ASSERT_EQ(found.has_value(), c.found.has_value());
    if (!found) continue;
    EXPECT_EQ(found->Place, c.found->Place);
    EXPECT_EQ(found->Held, c.found->Held);
  }
  EXPECT_FALSE(TFolderLock::Conflict(outer, {other_data.LockFile()}));
  EXPECT_FALSE(TFolderLock::Conflict(data + "sub", {other_data.LockFile()}));
  other_data.Unlock();
  EXPECT_FALSE(TFolderLock::Conflict(outer, {}));
  EXPECT_EQ(RealFolderPath(dir.File("link/x/")), dir.File("home/Dossaly/x") + "/");
}

// A claim makes what is missing of its folder before it locks; taken back, it removes what it
// made (the lock file, the folders) and nothing that was there before. Let go instead, it stays.
TEST(FolderLock, AClaimTakenBackLeavesNothingItMade) {
  namespace fs = std::filesystem;
  using R = TFolderLock::TResult;
  using M = TFolderLock::TMake;
  const struct {
    const char* what;
    std::string folder;  // below the test's folder
    M make;
    R result;
    int code;                        // after NotMade
    std::string not_made;            // after NotMade, below the test's folder
    bool withdraw;                   // else let go
    std::vector<std::string> after;  // below the test's folder, "" for none
  } cases[] = {
      {"two levels made", "a/b", M::AllLevels, R::Locked, 0, "", true, {"kept"}},
      {"two levels made, let go",
       "a/b",
       M::AllLevels,
       R::Locked,
       0,
       "",
       false,
       {"a", "a/b", std::string("a/b/") + DataLockFileName, "kept"}},
      {"one level made", "kept/new", M::Folder, R::Locked, 0, "", true, {"kept"}},
      {"one level of two", "a/b", M::Folder, R::NotMade, ENOENT, "a/b", true, {"kept"}},
      {"below a file", "kept/file/x", M::AllLevels, R::NotMade, ENOTDIR, "kept/file", true, {"kept"}},
      {"a folder without a lock file", "kept", M::Folder, R::Locked, 0, "", true, {"kept"}},
      {"a folder with its lock file",
       "held",
       M::Folder,
       R::Locked,
       0,
       "",
       true,
       {"held", std::string("held/") + DataLockFileName, "kept"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    fs::create_directories(dir.File("kept"));
    dir.Write("kept/file", "");
    if (c.folder == "held") dir.Write(std::string("held/") + DataLockFileName, "");
    TFolderLock lock;
    ASSERT_EQ(lock.Claim(dir.File(c.folder), DataLockFileName, c.make), c.result);
    EXPECT_EQ(lock.ErrorCode(), c.code);
    if (c.result == R::NotMade) {
      EXPECT_EQ(lock.ErrorPath(), dir.File(c.not_made));
    }
    if (c.result == R::Locked) {
      EXPECT_TRUE(TFolderLock::Conflict(dir.File(c.folder), {}));
    }
    if (c.withdraw)
      lock.Withdraw();
    else
      lock.Unlock();
    EXPECT_FALSE(TFolderLock::Conflict(dir.Path(), {}));
    std::vector<std::string> after;
    for (const auto& e : fs::recursive_directory_iterator(dir.Path()))
      if (e.path().filename() != "file") after.push_back(fs::relative(e.path(), dir.Path()).string());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, c.after);
  }
}

// Another start looking whether a folder is held never keeps this program from locking it.
TEST(FolderLock, LooksOfOtherStartsDoNotKeepALockFromBeingTaken) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.File("home/inner"));
  const std::string home = dir.File("home") + "/";
  std::atomic<bool> done = false;
  std::thread looks([&] {
    while (!done) TFolderLock::Conflict(home + "inner/", {});
  });
  int refused = 0;
  for (int i = 0; i < 300; ++i) {
    TFolderLock lock;
    refused += lock.Lock(home, HomeLockFileName) != TFolderLock::TResult::Locked;
  }
  done = true;
  looks.join();
  EXPECT_EQ(refused, 0);
}

// A group is this user's private one only while no other account has it: neither as a member nor
// as its primary group, which the group's member list leaves out.
TEST(FolderLock, AGroupIsPrivateOnlyWhileNoOtherAccountHasIt) {
  constexpr gid_t Mine = 5000, Theirs = 5001;
  const struct {
    const char* what;
    std::function<void(test::FakeUserDatabase&)> change;
    gid_t group;
    bool is_private;
  } cases[] = {
      {"the user's own", [](test::FakeUserDatabase&) {}, Mine, true},
      {"the user its member too", [](test::FakeUserDatabase& db) { db.MyGroup().Members = {"me"}; }, Mine, true},
      {"another member",
       [](test::FakeUserDatabase& db) {
         db.MyGroup().Members = {"me", "other"};
       },
       Mine, false},
      {"another account's primary group too",
       [](test::FakeUserDatabase& db) {
         db.accounts.push_back({"other", ::geteuid() + 1, Mine, "/other"});
       },
       Mine, false},
      {"named otherwise", [](test::FakeUserDatabase& db) { db.MyGroup().Name = "staff"; }, Mine, false},
      {"not the user's primary group",
       [](test::FakeUserDatabase& db) {
         db.groups.push_back({"me", Theirs, {}});
       },
       Theirs, false},
      {"unknown to the database", [](test::FakeUserDatabase& db) { db.groups.clear(); }, Mine, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::FakeUserDatabase db("/accounts/me", Mine);
    c.change(db);
    EXPECT_EQ(IsPrivateGroup(c.group, ::geteuid()), c.is_private);
  }
}

using test::Acl;
using test::GroupObj;
using test::Mask;
using test::NamedGroup;
using test::NamedUser;
using test::Other;
using test::TAclEntry;
using test::UserObj;

// Who may write in a folder with an ACL is read from its entries, as far as its mask lets them: a
// named user other than this one or root, a group that is not this user's private one, or the
// others. What cannot be read as an ACL (cut short inside its header or an entry, of another
// version) is taken as letting anyone write.
TEST(FolderLock, AnAclThatLetsAnotherUserWriteIsSeen) {
  constexpr gid_t Mine = 5000, Theirs = 5001;
  const test::FakeUserDatabase db("/accounts/me", Mine);
  const uint32_t me = ::geteuid(), other = me + 1;
  const std::vector<TAclEntry> base = {{UserObj, 7, 0}, {GroupObj, 5, 0}, {Other, 5, 0}};
  const auto with = [&](std::vector<TAclEntry> more) {
    more.insert(more.begin(), base.begin(), base.end());
    return more;
  };
  const struct {
    const char* what;
    std::vector<TAclEntry> entries;
    gid_t group;  // the folder's own
    bool writes;
  } cases[] = {
      {"owner, group and others alone", base, Theirs, false},
      {"another user", with({{NamedUser, 7, other}, {Mask, 7, 0}}), Mine, true},
      {"another user, masked", with({{NamedUser, 7, other}, {Mask, 5, 0}}), Mine, false},
      {"another user who may only read", with({{NamedUser, 5, other}, {Mask, 7, 0}}), Mine, false},
      {"this user", with({{NamedUser, 7, me}, {Mask, 7, 0}}), Mine, false},
      {"root", with({{NamedUser, 7, 0}, {Mask, 7, 0}}), Mine, false},
      {"the private group", with({{NamedGroup, 7, Mine}, {Mask, 7, 0}}), Theirs, false},
      {"another group", with({{NamedGroup, 7, Theirs}, {Mask, 7, 0}}), Mine, true},
      {"another group, masked", with({{NamedGroup, 7, Theirs}, {Mask, 5, 0}}), Mine, false},
      {"the folder's group, another", {{UserObj, 7, 0}, {GroupObj, 7, 0}, {Mask, 7, 0}, {Other, 5, 0}}, Theirs, true},
      {"the folder's group, private", {{UserObj, 7, 0}, {GroupObj, 7, 0}, {Mask, 7, 0}, {Other, 5, 0}}, Mine, false},
      {"the folder's group, masked", {{UserObj, 7, 0}, {GroupObj, 7, 0}, {Mask, 5, 0}, {Other, 5, 0}}, Theirs, false},
      {"others, whatever the mask", {{UserObj, 7, 0}, {GroupObj, 5, 0}, {Mask, 0, 0}, {Other, 7, 0}}, Mine, true},
      {"an unknown entry", with({{0x40, 0, 0}}), Mine, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AclLetsOthersWrite(Acl(c.entries), me, c.group), c.writes);
  }
  const std::string sound = Acl(with({{NamedUser, 7, me}, {NamedGroup, 7, Mine}, {Mask, 7, 0}}));
  ASSERT_FALSE(AclLetsOthersWrite(sound, me, Mine));
  for (size_t size = 0; size < sound.size(); ++size) {
    if (size >= 4 && (size - 4) % 8 == 0) continue;  // a shorter ACL
    EXPECT_TRUE(AclLetsOthersWrite(sound.substr(0, size), me, Mine)) << size;
  }
  EXPECT_TRUE(AclLetsOthersWrite(Acl(base, 1), me, Mine));
}

using test::GiveAcl;

// What a test plants in the account's home (a folder of its own, which the user database gives
// this user) on the way to the list of held folders.
struct TListWayCase {
  const char* what;
  // "", else why it cannot be planted where the test runs.
  std::function<std::string(const test::TempDir& dir, const std::string& account, test::FakeUserDatabase& db)> plant;
  TLockFault fault;     // when refused
  const char* refused;  // the folder that fails, below the account's home ("" for the home itself;
                        // "=" before one below the test's folder); nullptr: the lock is taken
  int code = EACCES;
};

// Every folder from the account's home down to the list of held folders is checked before anything
// is made or opened in the folder a lock is taken on (here the home below ~/.local/share, as a
// start without --home takes it): a folder that another account may write in through its group or
// an ACL, another user's link, one that nothing can be written in, or a file in a folder's place
// ends the lock there, naming it and why, and nothing of the folder is made.
TEST(FolderLock, TheListsWayIsCheckedBeforeTheFolderItLocks) {
  namespace fs = std::filesystem;
  const uid_t other = ::geteuid() == 4242 ? 4243 : 4242;
  const auto mode = [](const std::string& path, mode_t m) {
    return ::chmod(path.c_str(), m) == 0 ? std::string() : path + ": " + std::strerror(errno);
  };
  using F = TLockFault;
  const TListWayCase cases[] = {
      {"a sound way", [](auto&, auto&, auto&) { return std::string(); }, F::System, nullptr},
      {"~/.local writable by the user's private group",
       [&](auto&, const std::string& a, auto&) { return mode(a + "/.local", 0775); }, F::System, nullptr},
      {"~/.local writable by a group that is another account's primary group",
       [&](auto&, const std::string& a, test::FakeUserDatabase& db) {
         db.accounts.push_back({"other", other, db.Me().Gid, "/other"});
         return mode(a + "/.local", 0775);
       },
       F::Writable, ".local"},
      {"~/.local writable by a group with another member",
       [&](auto&, const std::string& a, test::FakeUserDatabase& db) {
         db.MyGroup().Members = {"other"};
         return mode(a + "/.local", 0775);
       },
       F::Writable, ".local"},
      {"~/.local writable by another user through its ACL",
       [&](auto&, const std::string& a, auto&) { return GiveAcl(a + "/.local", other, 7); }, F::Writable, ".local"},
      {"~/.local with an ACL whose mask keeps another user from writing",
       [&](auto&, const std::string& a, auto&) { return GiveAcl(a + "/.local", other, 5); }, F::System, nullptr},
      // What the start makes below ~/.local would take that ACL, whatever mode it is made with.
      {"~/.local with a default ACL that lets another user write",
       [&](auto&, const std::string& a, auto&) { return GiveAcl(a + "/.local", other, 7, "system.posix_acl_default"); },
       F::DefaultAcl, ".local"},
      {"~/.local with a default ACL that lets another user read",
       [&](auto&, const std::string& a, auto&) { return GiveAcl(a + "/.local", other, 5, "system.posix_acl_default"); },
       F::System, nullptr},
      {"~/.local a link of the user's own",
       [](const test::TempDir& dir, const std::string& a, auto&) {
         fs::create_directory(dir.File("elsewhere"));
         fs::remove(a + "/.local");
         fs::create_directory_symlink(dir.File("elsewhere"), a + "/.local");
         return std::string();
       },
       F::System, nullptr},
      {"~/.local another user's link in a sticky home",
       [&](const test::TempDir& dir, const std::string& a, auto&) {
         if (::geteuid() != 0) return std::string("needs root to make a link of another user");
         fs::create_directory(dir.File("elsewhere"));
         fs::remove(a + "/.local");
         fs::create_directory_symlink(dir.File("elsewhere"), a + "/.local");
         if (::lchown((a + "/.local").c_str(), other, other) != 0) return std::string(std::strerror(errno));
         return mode(a, 01777);
       },
       F::Foreign, ".local"},
      // Every link met on the way counts, not only where the way ends: the user's own link may lead
      // to a name in a folder that others may write in, where another user could put a link of
      // theirs, or replace the user's.
      {"~/.local a link of the user's own to another of the user's own in a sticky folder",
       [&](const test::TempDir& dir, const std::string& a, auto&) {
         fs::create_directories(dir.File("elsewhere"));
         fs::create_directories(dir.File("sticky"));
         fs::create_directory_symlink(dir.File("elsewhere"), dir.File("sticky/local"));
         fs::remove(a + "/.local");
         fs::create_directory_symlink(dir.File("sticky/local"), a + "/.local");
         return mode(dir.File("sticky"), 01777);
       },
       F::System, nullptr},
      {"~/.local a link of the user's own to another user's link in a sticky folder",
       [&](const test::TempDir& dir, const std::string& a, auto&) {
         if (::geteuid() != 0) return std::string("needs root to make a link of another user");
         fs::create_directories(dir.File("elsewhere"));
         fs::create_directories(dir.File("sticky"));
         fs::create_directory_symlink(dir.File("elsewhere"), dir.File("sticky/local"));
         if (::lchown(dir.File("sticky/local").c_str(), other, other) != 0) return std::string(std::strerror(errno));
         fs::remove(a + "/.local");
         fs::create_directory_symlink(dir.File("sticky/local"), a + "/.local");
         return mode(dir.File("sticky"), 01777);
       },
       F::Foreign, "=sticky/local"},
      {"~/.local a link of the user's own to another in a folder that another group may write in",
       [&](const test::TempDir& dir, const std::string& a, auto&) {
         if (::geteuid() != 0) return std::string("needs root to give a folder another group");
         fs::create_directories(dir.File("elsewhere"));
         fs::create_directories(dir.File("shared"));
         fs::create_directory_symlink(dir.File("elsewhere"), dir.File("shared/local"));
         if (::chown(dir.File("shared").c_str(), 0, other) != 0) return std::string(std::strerror(errno));
         fs::remove(a + "/.local");
         fs::create_directory_symlink(dir.File("shared/local"), a + "/.local");
         return mode(dir.File("shared"), 0775);
       },
       F::Writable, "=shared"},
      {"~/.local a relative link out of the home",
       [](const test::TempDir& dir, const std::string& a, auto&) {
         fs::create_directories(dir.File("elsewhere"));
         fs::remove(a + "/.local");
         fs::create_directory_symlink("../elsewhere", a + "/.local");
         return std::string();
       },
       F::System, nullptr},
      {"~/.local/state that nothing can be written in",
       [&](auto&, const std::string& a, auto&) {
         fs::create_directory(a + "/.local/state");
         return mode(a + "/.local/state", 0555);
       },
       F::ReadOnly, ".local/state"},
      {"a home that nothing can be written in",
       [&](auto&, const std::string& a, auto&) {
         fs::remove(a + "/.local");
         return mode(a, 0555);
       },
       F::HomeReadOnly, ""},
      {"a file in the place of ~/.local",
       [](const test::TempDir& dir, const std::string& a, auto&) {
         fs::remove(a + "/.local");
         dir.Write("account/.local", "a file");
         return std::string();
       },
       F::NotFolder, ".local", ENOTDIR},
      {"a file in the place of the list",
       [](const test::TempDir& dir, auto&, auto&) {
         dir.Write("account/.local/state/quarvel-held", "a file");
         return std::string();
       },
       F::NotFolder, ".local/state/quarvel-held", ENOTDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string account = dir.File("account");
    fs::create_directories(account + "/.local");
    ASSERT_EQ(mode(account, 0755) + mode(account + "/.local", 0755), "");
    struct stat st {};
    ASSERT_EQ(::stat(account.c_str(), &st), 0);
    test::FakeUserDatabase db(account, st.st_gid);
    if (const std::string refused = c.plant(dir, account, db); !refused.empty()) {
      std::cout << "[  SKIPPED ] " << c.what << ": " << refused << "\n";
      continue;
    }
    const std::string home = account + "/.local/share/quarvel";
    TFolderLock lock;
    TFolderLock::TResult result;
    {
      const test::WithoutOverrides as_user;
      result = lock.Claim(home, HomeLockFileName, TFolderLock::TMake::TrustedWay);
    }
    if (!c.refused) {
      EXPECT_EQ(result, TFolderLock::TResult::Locked) << lock.Error();
      EXPECT_EQ(HeldListFolder(), account + "/.local/state/quarvel-held/");
      EXPECT_TRUE(TFolderLock::Conflict(home, {}));
      lock.Withdraw();
    } else {
      EXPECT_EQ(result, TFolderLock::TResult::Failed);
      EXPECT_EQ(lock.LockFile(), HeldListFolder());
      EXPECT_EQ(lock.Fault(), c.fault);
      EXPECT_EQ(lock.ErrorPath(), *c.refused == '=' ? dir.File(c.refused + 1) + "/"
                                  : *c.refused      ? account + "/" + c.refused + "/"
                                                    : account + "/");
      EXPECT_EQ(lock.ErrorCode(), c.code);
      EXPECT_FALSE(fs::exists(account + "/.local/share")) << "made below a way that failed";
    }
    ::chmod(account.c_str(), 0755);
    ::chmod((account + "/.local/state").c_str(), 0755);
  }
}

// Every path below root with its kind: a folder by its mode ("0755"), anything else as "".
std::map<std::string, std::string> Entries(const std::string& root) {
  std::map<std::string, std::string> all;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    struct stat st {};
    if (::lstat(e.path().c_str(), &st) != 0) continue;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    all[e.path().string()] = S_ISDIR(st.st_mode) ? mode : "";
  }
  return all;
}

// What a test plants on the way to a home that a start claims, below the test's folder.
struct THomeWayCase {
  const char* what;
  // "", else why it cannot be planted where the test runs.
  std::function<std::string(const test::TempDir& dir)> plant;
  const char* home;  // below the test's folder
  TFolderLock::TResult result;
  TLockFault fault;     // when untrusted
  const char* refused;  // below the test's folder: the folder that fails (untrusted) or that cannot
                        // be made (not made)
  int code = EACCES;
};

// The home a start claims is reached by the same way as the list: every folder from the user's
// home (here "account"; or from the root, for a home elsewhere) down to it is the user's or root's
// and nobody else may write in it or in what is made there; a sticky folder on the way only before
// a folder that is. A home that fails is not locked, nothing is made or left in it, and the folder
// that fails is named. The folders that the claim makes are the user's alone, whatever the umask.
TEST(FolderLock, TheWayToAHomeIsCheckedAsTheListsWayIs) {
  namespace fs = std::filesystem;
  using R = TFolderLock::TResult;
  using F = TLockFault;
  const uid_t other = ::geteuid() == 4242 ? 4243 : 4242;
  // Gives path its mode, and another owner or group where one is given: "", else why it cannot. The
  // first reason of several is the one told.
  std::string refused;
  const auto set = [&](const std::string& path, mode_t m, uid_t uid = ::geteuid(), gid_t gid = ::getegid()) {
    if (!refused.empty()) return refused;
    if ((uid != ::geteuid() || gid != ::getegid()) && ::geteuid() != 0)
      refused = "needs root to make a folder of another user or group";
    else if (::chmod(path.c_str(), m) != 0 || ::lchown(path.c_str(), uid, gid) != 0)
      refused = path + ": " + std::strerror(errno);
    return refused;
  };
  const THomeWayCase cases[] = {
      {"a sound way", [](auto&) { return std::string(); }, "account/.local/share/quarvel", R::Locked, F::System, ""},
      {"another user's share below a sticky ~/.local of the user's own",
       [&](const test::TempDir& dir) {
         fs::create_directories(dir.File("account/.local/share/quarvel"));
         return set(dir.File("account/.local"), 01777) + set(dir.File("account/.local/share"), 0755, other, other) +
                set(dir.File("account/.local/share/quarvel"), 0777, other, other);
       },
       "account/.local/share/quarvel", R::Untrusted, F::Foreign, "account/.local/share"},
      {"another user's link as the home",
       [&](const test::TempDir& dir) {
         fs::create_directories(dir.File("account/.local/share"));
         fs::create_directories(dir.File("theirs"));
         fs::create_directory_symlink(dir.File("theirs"), dir.File("account/.local/share/quarvel"));
         return set(dir.File("account/.local/share"), 01777) +
                set(dir.File("account/.local/share/quarvel"), 0777, other, other);
       },
       "account/.local/share/quarvel", R::Untrusted, F::Foreign, "account/.local/share/quarvel"},
      {"share writable by another group",
       [&](const test::TempDir& dir) {
         fs::create_directories(dir.File("account/.local/share"));
         return set(dir.File("account/.local/share"), 0775, ::geteuid(), other);
       },
       "account/.local/share/quarvel", R::Untrusted, F::Writable, "account/.local/share"},
      {"share with a default ACL that lets another user write",
       [&](const test::TempDir& dir) {
         fs::create_directories(dir.File("account/.local/share"));
         return test::GiveAcl(dir.File("account/.local/share"), other, 7, "system.posix_acl_default");
       },
       "account/.local/share/quarvel", R::Untrusted, F::DefaultAcl, "account/.local/share"},
      {"a home that is a sticky folder", [&](const test::TempDir& dir) { return set(dir.File("account"), 01777); },
       "account", R::Untrusted, F::Writable, "account"},
      {"a home made in a sticky folder outside the user's home",
       [&](const test::TempDir& dir) {
         fs::create_directories(dir.File("open"));
         return set(dir.File("open"), 01777);
       },
       "open/home", R::Locked, F::System, ""},
      {"a home below a file",
       [](const test::TempDir& dir) {
         dir.Write("account/file", "a file");
         return std::string();
       },
       "account/file/quarvel", R::NotMade, F::System, "account/file", ENOTDIR},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string account = dir.File("account");
    fs::create_directories(account + "/.local");
    ASSERT_EQ(::chmod(account.c_str(), 0755), 0);
    test::FakeUserDatabase db(account);
    const test::EnvironmentVariable home_variable("HOME", account.c_str());
    refused.clear();
    if (const std::string why = c.plant(dir); !why.empty()) {
      std::cout << "[  SKIPPED ] " << c.what << ": " << (refused.empty() ? why : refused) << "\n";
      continue;
    }
    const auto before = Entries(dir.Path());
    const std::string home = dir.File(c.home);
    TFolderLock lock;
    TFolderLock::TResult result;
    {
      const test::WithoutOverrides as_user;
      const mode_t umask = ::umask(0);
      result = lock.Claim(home, HomeLockFileName, TFolderLock::TMake::TrustedWay);
      ::umask(umask);
    }
    ASSERT_EQ(result, c.result) << lock.Error();
    const auto of_the_list = [&](const std::string& path) { return path.rfind(account + "/.local/state", 0) == 0; };
    if (result == R::Locked) {
      for (const auto& [path, mode] : Entries(dir.Path()))
        if (!before.count(path) && !of_the_list(path) && path != lock.LockFile()) {
          EXPECT_EQ(mode, "0755") << path;
        }
      lock.Withdraw();
    } else {
      EXPECT_EQ(lock.ErrorPath(), dir.File(c.refused) + (result == R::Untrusted ? "/" : ""));
      EXPECT_EQ(lock.Fault(), c.fault);
      EXPECT_EQ(lock.ErrorCode(), c.code);
      EXPECT_FALSE(lock.Held());
    }
    // Only the list of held folders stays of what the claim made.
    std::map<std::string, std::string> after = Entries(dir.Path());
    std::erase_if(after, [&](const auto& e) { return of_the_list(e.first); });
    EXPECT_EQ(after, before);
    ::chmod(account.c_str(), 0755);
  }
}

// A lock file that cannot be made on a full disk says so by the system's reason.
TEST(FolderLock, ALockFileOnAFullDiskGivesTheSystemsReason) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.File("full"));
  const test::FullDisk full(dir.File("full"), 1);
  TFolderLock lock;
  EXPECT_EQ(lock.Lock(dir.File("full"), DataLockFileName), TFolderLock::TResult::Failed);
  EXPECT_EQ(lock.Fault(), TLockFault::System);
  EXPECT_EQ(lock.ErrorCode(), ENOSPC);
  EXPECT_EQ(lock.LockFile(), dir.File("full/") + DataLockFileName);
}

}  // namespace
}  // namespace qv
