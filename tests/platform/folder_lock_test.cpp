#include "platform/os/folder_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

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

TEST(FolderLock, AMissingFolderIsNotLocked) {
  test::TempDir dir;
  TFolderLock lock;
  EXPECT_EQ(lock.Lock(dir.File("gone"), DataLockFileName), TFolderLock::TResult::Failed);
  EXPECT_FALSE(lock.Held());
  EXPECT_NE(lock.Error().find(dir.File("gone/") + DataLockFileName), std::string::npos) << lock.Error();
}

}  // namespace
}  // namespace qv
