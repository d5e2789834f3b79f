#include "platform/os/folder_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "support/read_only_folder.h"
#include "support/temp_dir.h"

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
  dir.Write("file", "a file");
  dir.Write("read-only-held/.quarvel-data.lock", "");
  const test::ReadOnlyFolder read_only(dir.File("read-only")), read_only_held(dir.File("read-only-held"));
  ASSERT_TRUE(read_only.Refuses());
  const struct {
    const char* folder;
    R result;
    int code;
  } cases[] = {
      {"gone", R::NotWritable, 0}, {"read-only", R::NotWritable, 0}, {"read-only-held", R::Locked, 0},
      {"dir", R::Failed, EISDIR},  {"link", R::Failed, ELOOP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    TFolderLock lock;
    EXPECT_EQ(lock.Lock(dir.File(c.folder), DataLockFileName), c.result);
    EXPECT_EQ(lock.Held(), c.result == R::Locked);
    EXPECT_EQ(lock.ErrorCode(), c.code);
    if (c.result != R::Failed) continue;
    const std::string file = dir.File(c.folder) + "/" + DataLockFileName;
    EXPECT_EQ(lock.LockFile(), file);
    EXPECT_EQ(lock.Error(), "Cannot open \"" + file + "\". " + std::strerror(c.code));
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("read-only/.quarvel-data.lock")));
}

// The folder another program uses that a folder is or lies in, found through every folder above
// it by its real path; this program's own lock files do not count.
TEST(FolderLock, TheFolderHeldAtOrAboveIsFoundByItsRealPath) {
  test::TempDir dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir.File("home/Dossaly/Reports"));
  fs::create_directories(dir.File("data/sub"));
  fs::create_directories(dir.File("free"));
  fs::create_directory_symlink(dir.File("home/Dossaly"), dir.File("link"));
  const std::string home = dir.File("home") + "/", data = dir.File("data") + "/";
  TFolderLock other_home, other_data, mine;
  ASSERT_EQ(other_home.Lock(home, HomeLockFileName), TFolderLock::TResult::Locked);
  ASSERT_EQ(other_data.Lock(data, DataLockFileName), TFolderLock::TResult::Locked);
  ASSERT_EQ(mine.Lock(dir.File("free"), DataLockFileName), TFolderLock::TResult::Locked);
  const struct {
    std::string folder, held;
  } cases[] = {
      {home, home},
      {dir.File("home/Dossaly/Reports"), home},
      {dir.File("link/Reports/new/"), home},  // not made yet, through a link
      {data, data},
      {data + "sub/../sub", data},
      {dir.File("free"), ""},  // held by this program
      {dir.Path(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(TFolderLock::HeldAtOrAbove(c.folder, {mine.LockFile()}), c.held);
  }
  EXPECT_EQ(TFolderLock::HeldAtOrAbove(data + "sub", {other_data.LockFile()}), "");
  EXPECT_EQ(RealFolderPath(dir.File("link/x/")), dir.File("home/Dossaly/x") + "/");
}

}  // namespace
}  // namespace qv
