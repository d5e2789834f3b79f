#include "platform/os/home_folder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/rtl/exception.h"
#include "platform/rtl/stream.h"
#include "support/full_disk.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

TEST(HomeFolder, CommandLineWinsAndPathEndsWithSlash) {
  test::TempDir dir;
  EXPECT_EQ(ResolveHomeFolder({"--home", dir.Path() + "h"}), dir.Path() + "h/");
}

TEST(HomeFolder, PrepareCopiesOnlyMissingResources) {
  test::TempDir res, home;
  res.Write("Images/a.bmp", "new");
  res.Write("Quarvel2.ENU", "texts");
  home.Write("Images/a.bmp", "user's own");
  PrepareHomeFolder(home.Path(), res.Path());
  EXPECT_EQ(home.Read("Images/a.bmp"), "user's own");
  EXPECT_EQ(home.Read("Quarvel2.ENU"), "texts");
}

// A shipped file takes its name in the home only once its contents are on the disk: a power cut
// must not leave an empty language file that every later start takes for the shipped one.
TEST(HomeFolder, AShippedFileTakesItsNameOnlyOnceItIsOnTheDisk) {
  test::TempDir res, home;
  res.Write("Quarvel2.ENU", "texts");
  {
    test::FailingFlush flush(home.Path(), test::FailingFlush::Files, EIO);
    try {
      PrepareHomeFolder(home.Path(), res.Path());
      ADD_FAILURE() << "a copy that is not on the disk taken as prepared";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find(home.File("Quarvel2.ENU")), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find(SystemErrorText(EIO)), std::string::npos) << e.Message();
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.Path()), {}), 0);
  }
  PrepareHomeFolder(home.Path(), res.Path());
  EXPECT_EQ(home.Read("Quarvel2.ENU"), "texts");
}

}  // namespace
}  // namespace qv
