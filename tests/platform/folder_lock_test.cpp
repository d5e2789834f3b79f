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
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "support/fake_user_database.h"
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

}  // namespace
}  // namespace qv
