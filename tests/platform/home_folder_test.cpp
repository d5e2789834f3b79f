#include "platform/os/home_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/rtl/exception.h"
#include "platform/rtl/stream.h"
#include "support/environment_variable.h"
#include "support/fake_user_database.h"
#include "support/full_disk.h"
#include "support/temp_dir.h"
#include "support/without_overrides.h"

namespace qv {
namespace {

TEST(HomeFolder, CommandLineWinsAndPathEndsWithSlash) {
  test::TempDir dir;
  EXPECT_EQ(ResolveHomeFolder({"--home", dir.Path() + "h"}), dir.Path() + "h/");
  // An empty name would be the working folder, or the root: it names no folder.
  EXPECT_THROW(ResolveHomeFolder({"--home", ""}), Exception);
}

// Without $HOME (a service's start, env -i) the home below the account's own home from the user
// database, never one in a common folder that another user could have made first; with none there
// either, no home at all. A relative $HOME would lie wherever the start's working folder is (/tmp):
// it counts as unset. A home is joined to what lies below it by one slash, also the root folder.
TEST(HomeFolder, WithoutHomeTheAccountsOwnHomeIsTaken) {
  const test::EnvironmentVariable quarvel_home("QUARVEL_HOME", nullptr);
  test::FakeUserDatabase database("/accounts/me");
  const struct {
    const char* home;     // $HOME, nullptr for unset
    const char* account;  // the home the database gives, "" for none
    const char* want;     // "" when there is none
  } cases[] = {
      {nullptr, "/accounts/me", "/accounts/me/.local/share/quarvel/"},
      {"", "/accounts/me/", "/accounts/me/.local/share/quarvel/"},
      {nullptr, "", ""},
      {"", "relative", ""},
      {"/elsewhere", "/accounts/me", "/elsewhere/.local/share/quarvel/"},
      {"/elsewhere//", "", "/elsewhere/.local/share/quarvel/"},
      {"/", "/accounts/me", "/.local/share/quarvel/"},
      {nullptr, "/", "/.local/share/quarvel/"},
      {".", "/accounts/me", "/accounts/me/.local/share/quarvel/"},
      {"h", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.home ? c.home : "(unset)") + " " + c.account);
    const test::EnvironmentVariable home("HOME", c.home);
    database.Me().Home = c.account;
    if (*c.want) {
      EXPECT_EQ(ResolveHomeFolder({}), c.want);
    } else {
      EXPECT_EQ(UserHomeFolder(), "");
      EXPECT_THROW(ResolveHomeFolder({}), Exception);
    }
  }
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

// A first start killed while it copied the shipped files leaves the temporary files of those copies
// in the home's folders; the next start, which holds the home, removes them, and nothing else.
TEST(HomeFolder, ACopyCutShortLeavesNothingBehindForTheNextStart) {
  test::TempDir res, home;
  res.Write("Images/a.bmp", "picture");
  res.Write("Support/b.bmp", "picture");
  res.Write("Support/Deeper/c.bmp", "picture");
  const char* leftovers[] = {"Images/.~qv0123456789abcdef.tmp", "Support/.~qvfedcba9876543210.tmp",
                             "Support/Deeper/.~qv00000000000000ff.tmp"};
  for (const char* leftover : leftovers) home.Write(leftover, "cut");
  home.Write("Images/mine.bmp", "the user's own");
  PrepareHomeFolder(home.Path(), res.Path());
  for (const char* leftover : leftovers) EXPECT_FALSE(std::filesystem::exists(home.File(leftover))) << leftover;
  EXPECT_EQ(home.Read("Images/mine.bmp"), "the user's own");
  EXPECT_EQ(home.Read("Support/Deeper/c.bmp"), "picture");
}

// A shipped folder that cannot be looked into, or one of its folders, ends the preparation with
// the folder's name and the system's reason, never with a file system error the program does not
// catch. The shipped folder itself is told apart: a home prepared earlier may serve without it.
TEST(HomeFolder, AShippedFolderThatCannotBeReadIsNamed) {
  const struct {
    const char* what;
    std::string closed;    // below the test's folder: the folder that loses its permissions
    bool shipped;          // the shipped folder itself cannot be looked into
    std::string named;     // below the test's folder
    std::string blocking;  // the folder that keeps the user out, when the shipped folder is named
  } cases[] = {
      {"a folder above it", "above", true, "above/res", "above"},
      {"the folder itself", "above/res", true, "above/res", "above/res"},
      {"a folder in it", "above/res/Images", false, "above/res/Images", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir, home;
    dir.Write("above/res/Images/a.bmp", "picture");
    dir.Write("above/res/Support/b.bmp", "picture");
    dir.Write("above/res/quarvel.ENU", "texts");
    ASSERT_EQ(::chmod(dir.File(c.closed).c_str(), 0), 0);
    {
      const test::WithoutOverrides as_user;
      try {
        PrepareHomeFolder(home.Path(), dir.File("above/res"));
        ADD_FAILURE() << "prepared";
      } catch (const EShippedFolderUnreadable& e) {
        EXPECT_TRUE(c.shipped);
        EXPECT_EQ(e.Folder(), dir.File("above/res"));
        EXPECT_EQ(e.Blocking(), dir.File(c.blocking));
        EXPECT_EQ(e.Code(), EACCES);
      } catch (const Exception& e) {
        EXPECT_FALSE(c.shipped);
        EXPECT_NE(e.Message().find("\"" + dir.File(c.named) + "\""), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find(SystemErrorText(EACCES)), std::string::npos) << e.Message();
      }
    }
    ::chmod(dir.File(c.closed).c_str(), 0755);
    // What was copied before the folder that could not be read goes again.
    EXPECT_TRUE(std::filesystem::is_empty(home.Path())) << c.what;
  }
}

}  // namespace
}  // namespace qv
