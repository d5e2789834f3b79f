/*
 * Tests how the program picks, loads, lists and writes its language files and how it remembers the
 * chosen language. The fixture builds a temporary tree with a program file in prog/, an empty
 * documents folder and a folder of shipped files, and installs it as the resource language setup.
 * It also counts each call of the forms retranslation hook. TearDown unloads the languages,
 * returns to the built-in texts, removes the hook and setup, and restores the format settings and
 * thread locale, so every test starts from keys that stand for their own text. Each test then
 * writes language files by name and checks which file's text a locale brings.
 */
#include "base/resource_locale.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <iostream>
#include <filesystem>
#include <thread>

#include "base/app_globals.h"
#include "base/ini_file2.h"
#include "base/locale_helpers.h"
#include "base/res_string.h"
#include "support/environment_variable.h"
#include "support/fake_user_database.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

// A program "Q.EXE" in prog/, the user's documents in docs/, shipped files in res/.
class ResourceLocaleTest : public ::testing::Test {
protected:
  // The format settings and thread locale are saved before anything changes them, because a
  // SetResourceLocale call with true as its second argument rewrites both.
  void SetUp() override {
    saved_formats_ = FormatSettings;
    saved_thread_locale_ = GetThreadLocale();
    dir_.Write("prog/Q.EXE", "program");
    std::filesystem::create_directories(dir_.File("docs"));
    std::filesystem::create_directories(dir_.File("res"));
    TResourceLanguageSetup setup;
    setup.ModuleFile = dir_.File("prog/Q.EXE");
    setup.ProgramFile = setup.ModuleFile;
    setup.DocumentsFolder = dir_.File("docs");
    setup.EmbeddedFolder = dir_.File("res");
    // Only shipped files whose stem is this name are copied out; ShippedFilesAreWrittenByTheRules
    // shows that res/other.FRA is ignored.
    setup.EmbeddedName = "quarvel";
    SetResourceLanguageSetup(setup);
    // The hook captures this, so TearDown must clear it before the fixture is destroyed.
    SetFormsRetranslation([this] { ++retranslations_; });
  }
  void TearDown() override {
    // Languages are released while this test's setup is still installed, so files extracted with
    // flag 2 are deleted from this test's folders.
    ReleaseResourceLanguages();
    SetResourceLocale(0, false);
    SetFormsRetranslation(nullptr);
    ResetResourceLanguageSetup();
    ReplaceFormatSettings(saved_formats_);
    SetThreadLocale(saved_thread_locale_);
  }
  // Sets the access and modification times to t seconds since the epoch; a failed ASSERT here
  // leaves only this helper, not the test.
  void SetDate(const std::string& name, time_t t) {
    struct timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir_.File(name).c_str(), times, 0), 0);
  }

  test::TempDir dir_;
  int retranslations_ = 0;
  TFormatSettings saved_formats_;
  uint32_t saved_thread_locale_ = 0;
};

// After the setup is reset, the default ModuleFile joins ExePath with the running binary's file
// name, while ProgramFile stays the binary's real path as read from /proc/self/exe.
TEST_F(ResourceLocaleTest, DefaultSetupFollowsTheHomeFolder) {
  const std::string saved = ExePath;
  ResetResourceLanguageSetup();
  ExePath = dir_.Path();
  const std::string exe_name = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  EXPECT_EQ(ResourceLanguageSetup().ModuleFile, dir_.Path() + exe_name);
  EXPECT_EQ(ResourceLanguageSetup().ProgramFile, std::filesystem::read_symlink("/proc/self/exe").string());
  // ExePath is restored even if an EXPECT above failed, since EXPECT does not leave the test.
  ExePath = saved;
}

// The documents folder whose "Language" holds language files lies in the user's home: without
// $HOME the one the user database gives, never a common folder where another user could plant
// files (a "Documents" or a ".config/user-dirs.dirs" in /tmp); without any home there is none.
TEST_F(ResourceLocaleTest, TheDocumentsFolderLiesInTheUsersHome) {
  const std::string account = dir_.File("account"), own = dir_.File("home");
  dir_.Write("account/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
  dir_.Write("home/.config/user-dirs.dirs", "# none\n");
  // The XDG variables are cleared so that only HOME, the user database and user-dirs.dirs decide.
  const test::EnvironmentVariable documents("XDG_DOCUMENTS_DIR", nullptr), config("XDG_CONFIG_HOME", nullptr);
  test::FakeUserDatabase database(account);
  const struct {
    const char* home;  // $HOME, nullptr for unset
    std::string account, documents;
  } cases[] = {
      {nullptr, account, account + "/Papers"},
      {"", account + "/", account + "/Papers"},
      {nullptr, "", ""},
      {own.c_str(), account, own + "/Documents"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.home ? c.home : "(unset)") + " " + c.account);
    const test::EnvironmentVariable home("HOME", c.home);
    // In the first two cases the database home decides: an unset or empty HOME gives
    // account/Papers, and the trailing slash of "account/" does not double. With no home anywhere,
    // the result is "". A set HOME overrides the database, and own's user-dirs.dirs holds only a
    // comment, so own/Documents is used.
    database.Me().Home = c.account;
    EXPECT_EQ(DefaultResourceLanguageSetup().DocumentsFolder, c.documents);
  }
}

// The documents folder's "Language" is searched only where nobody but the user or root can change
// the way to it, as the program's home is reached: else another user gives the program its texts.
// The same holds for the user-dirs.dirs that names the documents folder.
TEST_F(ResourceLocaleTest, LanguageFilesOthersMayChangeAreNotSearched) {
  // Any uid other than the effective one stands for another user.
  const uid_t other = ::geteuid() == 4242 ? 4243 : 4242;
  const std::string account = dir_.File("account");
  dir_.Write("account/Documents/Language/Q.EN", "x_Key=planted\n");
  dir_.Write("account/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + dir_.File("theirs") + "\"\n");
  // Returns "" on success or a reason; only root may hand a file to another owner.
  const auto give = [&](const std::string& path, mode_t mode, uid_t owner) {
    if (owner != ::geteuid() && ::geteuid() != 0) return std::string("needs root to make files of another user");
    if (::chown(path.c_str(), owner, owner) != 0 || ::chmod(path.c_str(), mode) != 0) return path + " cannot be given";
    return std::string();
  };
  const test::EnvironmentVariable documents("XDG_DOCUMENTS_DIR", nullptr), config("XDG_CONFIG_HOME", nullptr),
      home("HOME", account.c_str());
  test::FakeUserDatabase database(account);
  const struct {
    const char* what;
    std::function<std::string()> plant;
    bool language_file;  // the language file in the documents folder's "Language" is taken
    bool dirs_file;      // the documents folder is the one user-dirs.dirs names
  } cases[] = {
      {"the user's own", [&] { return std::string(); }, true, true},
      {"a Documents others may write in", [&] { return give(account + "/Documents", 0777, ::geteuid()); }, false, true},
      {"another user's Documents and .config in a sticky home",
       [&] {
         if (::geteuid() != 0) return std::string("needs root to make files of another user");
         // The reasons are concatenated, so the plant counts as done only when all three calls
         // return "".
         return give(account, 01777, ::geteuid()) + give(account + "/Documents", 0755, other) +
                give(account + "/.config", 0755, other);
       },
       false, false},
      {"another user's Language", [&] { return give(account + "/Documents/Language", 0755, other); }, false, true},
      {"a user-dirs.dirs others may write",
       [&] { return give(account + "/.config/user-dirs.dirs", 0666, ::geteuid()); }, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case first gives every folder back to the test user with mode 0755 and the dirs file
    // mode 0644, which undoes the previous case's plant.
    for (const char* path : {"account", "account/Documents", "account/Documents/Language", "account/.config"})
      ASSERT_EQ(give(dir_.File(path), 0755, ::geteuid()), "");
    ASSERT_EQ(give(account + "/.config/user-dirs.dirs", 0644, ::geteuid()), "");
    // A plant that cannot be made without root is reported as skipped rather than failed.
    if (const std::string refused = c.plant(); !refused.empty()) {
      std::cout << "[  SKIPPED ] " << c.what << ": " << refused << "\n";
      continue;
    }
    TResourceLanguageSetup setup = ResourceLanguageSetup();
    // No Q.ENU exists in prog/, so for 0x0409 the only candidate is the neutral Q.EN in this
    // folder's Language.
    setup.DocumentsFolder = account + "/Documents";
    SetResourceLanguageSetup(setup);
    // The return value tells whether a language file was loaded; when none is, the key comes back
    // as its own text.
    EXPECT_EQ(SetResourceLocale(0x0409, false), c.language_file);
    EXPECT_EQ(LoadResString("x_Key"), c.language_file ? "planted" : "x_Key");
    // The locale is reset before the default setup is queried, so the next case starts from
    // built-in texts.
    SetResourceLocale(0, false);
    EXPECT_EQ(DefaultResourceLanguageSetup().DocumentsFolder,
              c.dirs_file ? dir_.File("theirs") : account + "/Documents");
  }
}

// The module's extension is replaced by a language code: 0x0C07 gives DEA for its specific file
// and DE for its neutral file. The specific file of the neutral 0x07 is DEU. A name without an
// extension gets the code appended, even when a folder name holds a dot, and 0x7777 has no code,
// so the result is "".
TEST_F(ResourceLocaleTest, FileNamesFollowTheLocale) {
  const std::string m = dir_.File("prog/Q.EXE");
  EXPECT_EQ(SpecificLanguageFile(m, 0x0C07), dir_.File("prog/Q.DEA"));
  EXPECT_EQ(NeutralLanguageFile(m, 0x0C07), dir_.File("prog/Q.DE"));
  EXPECT_EQ(SpecificLanguageFile(m, 0x07), dir_.File("prog/Q.DEU"));
  EXPECT_EQ(SpecificLanguageFile("/a.b/quarvel", 0x0409), "/a.b/quarvel.ENU");
  EXPECT_EQ(SpecificLanguageFile(m, 0x7777), "");
}

TEST_F(ResourceLocaleTest, EnumeratesAndLoadsWithFallbacks) {
  dir_.Write("prog/Q.DEU", "x_Key=Deutsch\n");
  dir_.Write("prog/Q.FR", "x_Key=Français\n");
  std::vector<uint32_t> list;
  // Q.DEU is listed as the specific 0x0407 and Q.FR as the neutral 0x0C; the count is also the
  // return value.
  EXPECT_EQ(EnumLanguageFiles(list), 2);
  EXPECT_EQ(list, (std::vector<uint32_t>{0x0407, 0x0C}));

  // German (Austria): neither Q.DEA nor Q.DE exists.
  EXPECT_FALSE(SetResourceLocale(0x0C07, false));
  // A failed change keeps the previous locale, here 0, and does not call the retranslation hook.
  EXPECT_EQ(CurrentResourceLocale(), 0u);
  EXPECT_EQ(LoadResString("x_Key"), "x_Key");
  EXPECT_EQ(retranslations_, 0);

  struct Case {
    uint32_t asked, current;
    std::string text;
  } cases[] = {
      {0x0407, 0x0407, "Deutsch"},  // specific file
      {0x07, 0x07, "Deutsch"},      // a neutral locale takes the specific file when no neutral one exists
      {0x040C, 0x0C, "Français"},   // the neutral file of a specific locale gives the primary language
      {0x100C, 0x0C, "Français"},  {0x0C, 0x0C, "Français"},
  };
  // Each successful change calls the hook once, so five cases give 5. 0x100C and 0x040C share the
  // primary language 0x0C and so find Q.FR.
  for (const Case& c : cases) {
    EXPECT_TRUE(SetResourceLocale(c.asked, false)) << c.asked;
    EXPECT_EQ(CurrentResourceLocale(), c.current) << c.asked;
    EXPECT_EQ(LoadResString("x_Key"), c.text) << c.asked;
    // A key that the loaded file lacks is returned as itself.
    EXPECT_EQ(LoadResString("x_Missing"), "x_Missing");
  }
  EXPECT_EQ(retranslations_, 5);
  EXPECT_TRUE(ResourceModuleActive());

  // Back to the built-in texts: the keys themselves.
  EXPECT_TRUE(SetResourceLocale(0, false));
  EXPECT_EQ(CurrentResourceLocale(), 0u);
  EXPECT_FALSE(ResourceModuleActive());
  EXPECT_EQ(LoadResString("x_Key"), "x_Key");
  // Returning to 0 counts as a change and calls the hook a sixth time.
  EXPECT_EQ(retranslations_, 6);
}

// A worker reads continuously while the main thread cycles through 0, 0x0407 and 0x040C, with the
// thread locale and formats following each change. Every read must be one whole text of one state,
// never a mix or garbage.
TEST_F(ResourceLocaleTest, OtherThreadsLookUpWhileTheLanguageChanges) {
  dir_.Write("prog/Q.DEU", "x_Key=Deutsch\n");
  dir_.Write("prog/Q.FRA", "x_Key=Français\n");
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::thread worker([&] {
    while (!stop) {
      const std::string text = LoadResString("x_Key");
      if (text != "Deutsch" && text != "Français" && text != "x_Key") ++bad;
    }
  });
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(SetResourceLocale(i % 3 == 0 ? 0 : (i % 3 == 1 ? 0x0407 : 0x040C), true));
  stop = true;
  worker.join();
  EXPECT_EQ(bad, 0);
}

TEST_F(ResourceLocaleTest, NeutralFilePreferredForNeutralLocale) {
  dir_.Write("prog/Q.DEU", "x_Key=specific\n");
  dir_.Write("prog/Q.DE", "x_Key=neutral\n");
  // For the neutral 0x07 the neutral Q.DE wins over Q.DEU; the specific 0x0407 takes Q.DEU.
  ASSERT_TRUE(SetResourceLocale(0x07, false));
  EXPECT_EQ(LoadResString("x_Key"), "neutral");
  ASSERT_TRUE(SetResourceLocale(0x0407, false));
  EXPECT_EQ(LoadResString("x_Key"), "specific");
}

TEST_F(ResourceLocaleTest, DocumentsFolderCaseAndMalformedFiles) {
  dir_.Write("docs/Language/Q.FRA", "x_Key=from documents\n");
  dir_.Write("prog/q.deu", "x_Key=lower case name\n");
  dir_.Write("prog/Q.ENU", "x_Key\n");  // malformed: counts as missing
  dir_.Write("docs/Language/Q.ENU", "x_Key=English\n");
  dir_.Write("prog/Q.NLD", "x_Key\n");

  // 0x040C finds no Q.FRA in prog/ and falls back to the documents folder's Language. 0x0407 finds
  // q.deu despite the lower-case name. The line without "=" makes prog/Q.ENU count as missing, so
  // the documents folder's Q.ENU is used.
  ASSERT_TRUE(SetResourceLocale(0x040C, false));
  EXPECT_EQ(LoadResString("x_Key"), "from documents");
  ASSERT_TRUE(SetResourceLocale(0x0407, false));
  EXPECT_EQ(LoadResString("x_Key"), "lower case name");
  ASSERT_TRUE(SetResourceLocale(0x0409, false));
  EXPECT_EQ(LoadResString("x_Key"), "English");
  // Q.NLD exists only in its malformed form, so 0x0413 fails and 0x0409 stays loaded.
  EXPECT_FALSE(SetResourceLocale(0x0413, false));  // nothing changes
  EXPECT_EQ(CurrentResourceLocale(), 0x0409u);
  EXPECT_EQ(LoadResString("x_Key"), "English");

  // Only when the program folder has none, the documents folder's list is taken.
  std::vector<uint32_t> list;
  EnumLanguageFiles(list);
  // Enumeration goes by file names alone: the malformed Q.NLD and the lower-case q.deu are listed,
  // while docs/Language is not consulted.
  EXPECT_EQ(list, (std::vector<uint32_t>{0x0407, 0x0409, 0x0413}));
  std::filesystem::remove_all(dir_.File("prog"));
  // With prog/ holding only the program, the list comes from docs/Language, which has Q.ENU and
  // Q.FRA.
  dir_.Write("prog/Q.EXE", "");
  EnumLanguageFiles(list);
  EXPECT_EQ(list, (std::vector<uint32_t>{0x0409, 0x040C}));
}

TEST_F(ResourceLocaleTest, SameCodePageFilter) {
  dir_.Write("prog/Q.JPN", "x_Key=a\n");
  dir_.Write("prog/Q.ENU", "x_Key=b\n");
  std::vector<uint32_t> list;
  // With the same-code-page flag set, only Q.ENU remains; given an explicit stem and the flag
  // unset, both files count.
  EXPECT_EQ(EnumLanguageFiles(list, "", true), 1);
  EXPECT_EQ(list, (std::vector<uint32_t>{0x0409}));
  EXPECT_EQ(EnumLanguageFiles(list, dir_.File("prog/Q"), false), 2);
}

TEST_F(ResourceLocaleTest, ThreadLocaleAndFormatsFollowOnRequest) {
  dir_.Write("prog/Q.DEU", "x_Key=Deutsch\n");
  SetThreadLocale(0x0409);
  // With false the thread locale stays 0x0409; with true the thread locale and FormatSettings
  // become German, which gives a comma separator and the dd.mm.yyyy date format.
  ASSERT_TRUE(SetResourceLocale(0x0407, false));
  EXPECT_EQ(GetThreadLocale(), 0x0409u);
  ASSERT_TRUE(SetResourceLocale(0x0407, true));
  EXPECT_EQ(GetThreadLocale(), 0x0407u);
  EXPECT_EQ(FormatSettings.DecimalSeparator, ',');
  EXPECT_EQ(CurrentFormatSettings().ShortDateFormat, "dd.mm.yyyy");
}

TEST_F(ResourceLocaleTest, ShippedFilesAreWrittenByTheRules) {
  dir_.Write("res/quarvel.ENU", "x_Key=English\n");
  dir_.Write("res/quarvel.DEU", "x_Key=Deutsch\n");
  dir_.Write("res/quarvel.NLD", "x_Key=Nederlands\n");
  dir_.Write("res/other.FRA", "x_Key=ignored\n");
  dir_.Write("res/quarvel.ENU.orig", "x_Key=ignored\n");
  // The program's date is fixed so that the dates given to the files later are older than it.
  SetDate("prog/Q.EXE", 1'700'000'000);

  // Three files are written: the quarvel files with a language extension, renamed to the module's
  // stem Q. The file with another stem and the one ending in .orig are skipped.
  EXPECT_EQ(InitResourceLanguages(1), 3);
  EXPECT_EQ(dir_.Read("prog/Q.DEU"), "x_Key=Deutsch\n");
  EXPECT_EQ(dir_.Read("prog/Q.ENU"), "x_Key=English\n");
  EXPECT_FALSE(std::filesystem::exists(dir_.File("prog/Q.FRA")));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("prog/Q.ENU.orig")));

  // With flag 1 a file not older than the program is kept, an outdated one rewritten; the file
  // of the language in use is never written.
  ASSERT_TRUE(SetResourceLocale(0x0407, false));
  dir_.Write("prog/Q.NLD", "x_Key=changed\n");
  dir_.Write("prog/Q.DEU", "x_Key=in use\n");
  SetDate("prog/Q.DEU", 1'600'000'000);
  SetDate("prog/Q.ENU", 1'600'000'000);
  // Q.NLD was just written and is not older than the program, so it is kept. Q.DEU is in use and
  // is never touched. Q.ENU is older, so only it is rewritten, which gives 1.
  EXPECT_EQ(InitResourceLanguages(1), 1);
  EXPECT_EQ(dir_.Read("prog/Q.NLD"), "x_Key=changed\n");
  EXPECT_EQ(dir_.Read("prog/Q.DEU"), "x_Key=in use\n");
  EXPECT_EQ(dir_.Read("prog/Q.ENU"), "x_Key=English\n");

  // Flag 0 ignores dates and rewrites Q.NLD and Q.ENU, but still not the Q.DEU in use.
  EXPECT_EQ(InitResourceLanguages(0), 2);
  EXPECT_EQ(dir_.Read("prog/Q.NLD"), "x_Key=Nederlands\n");
  EXPECT_EQ(dir_.Read("prog/Q.DEU"), "x_Key=in use\n");
  // No shipped files are found under the RCDATA type, so nothing is written.
  EXPECT_EQ(InitResourceLanguages(0, "RCDATA"), 0);

  // After all the writes, no file whose name starts with "mlc" may remain in prog/.
  std::vector<std::string> leftovers;
  for (const auto& e : std::filesystem::directory_iterator(dir_.File("prog")))
    if (e.path().filename().string().rfind("mlc", 0) == 0) leftovers.push_back(e.path().string());
  EXPECT_TRUE(leftovers.empty());
}

TEST_F(ResourceLocaleTest, ExtractedFilesAreDeletedAtTheEnd) {
  dir_.Write("res/quarvel.ENU", "x_Key=English\n");
  // Files extracted with flag 2 live only until ReleaseResourceLanguages deletes them.
  EXPECT_EQ(InitResourceLanguages(2), 1);
  EXPECT_TRUE(std::filesystem::exists(dir_.File("prog/Q.ENU")));
  ReleaseResourceLanguages();
  EXPECT_FALSE(std::filesystem::exists(dir_.File("prog/Q.ENU")));
  EXPECT_FALSE(ResourceModuleActive());
}

TEST_F(ResourceLocaleTest, UnwritableProgramFolderUsesTheDocumentsFolder) {
  // The test is skipped under root because root can write into a 0555 folder.
  if (geteuid() == 0) GTEST_SKIP() << "root writes everywhere";
  dir_.Write("res/quarvel.ENU", "x_Key=English\n");
  chmod(dir_.File("prog").c_str(), 0555);
  const int written = InitResourceLanguages(0);
  // Permissions are restored before the checks, so the temporary tree can be removed even if one
  // fails.
  chmod(dir_.File("prog").c_str(), 0755);
  EXPECT_EQ(written, 1);
  // The file that prog/ refused is written to the documents folder's Language instead.
  EXPECT_EQ(dir_.Read("docs/Language/Q.ENU"), "x_Key=English\n");
}

TEST_F(ResourceLocaleTest, StartupTakesTheProgramLocale) {
  dir_.Write("prog/Q.DE", "x_Key=Deutsch\n");
  SetThreadLocale(0x0C07);
  // The thread locale 0x0C07 has no Q.DEA, so the neutral Q.DE is loaded and 0x07 is returned.
  // 0x0413 has no file, which gives 0.
  EXPECT_EQ(LoadStartupResourceLocale(), 0x07u);
  SetThreadLocale(0x0413);
  EXPECT_EQ(LoadStartupResourceLocale(), 0u);
}

TEST_F(ResourceLocaleTest, ChoiceIsSavedToAndReadFromTheProgramIni) {
  const std::string saved_ini = IniFileName;
  IniFileName = dir_.File("prog/Q.INI");
  dir_.Write("prog/Q.DEU", "x_Key=Deutsch\n");

  // With no saved choice, the neutral English 9 is returned.
  EXPECT_EQ(ChosenLanguageLocale(), 9u);  // nothing chosen yet: English
  ASSERT_TRUE(SetResourceLocale(0x0407, false));
  SaveResourceLocale();
  // The locale is saved in decimal: 0x0407 = 4·256 + 7 = 1031.
  EXPECT_NE(dir_.Read("prog/Q.INI").find("Locale=1031"), std::string::npos);
  EXPECT_EQ(ChosenLanguageLocale(), 0x0407u);
  SetCmdLineParams({"--home", "de", "-x", "fr_CA"});
  // A locale named on the command line overrides the one saved in the ini file.
  EXPECT_EQ(ChosenLanguageLocale(), 0x0C0Cu);  // the command line comes first
  SetCmdLineParams({});

  ASSERT_TRUE(SetResourceLocale(0, false));
  SaveResourceLocale(dir_.File("other.ini"), "Lang", "Id");
  // Saving while the built-in texts are active writes 0 to the given section and key.
  EXPECT_EQ(TIniFile2(dir_.File("other.ini")).ReadInteger("Lang", "Id", -1), 0);
  IniFileName = saved_ini;
}

}  // namespace
}  // namespace qv
