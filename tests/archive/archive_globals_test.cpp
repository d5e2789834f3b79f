/*
 * Tests the archive's global settings and helpers: the defaults ResetArchiveGlobals restores, the
 * password rule, round trips between pen or pointer style numbers and names, file-name and
 * date-stamp helpers, and the cipher behind ArchiveCrypt. FileNamesAndStamps uses
 * TArchiveTestFolder, which points ArchiveDataPath at a temporary folder until it is destroyed, so
 * the creatability checks run against a real, empty folder.
 */
#include "archive/archive_globals.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <fstream>

#include "archive/dy_crypt.h"
#include "archive_test_support.h"
#include "platform/rtl/exception.h"

namespace qv {
namespace {

TEST(ArchiveGlobals, SettingsStartWithTheirDefaults) {
  // Reset first, so values a test run earlier left in these globals cannot hide a wrong default.
  ResetArchiveGlobals();
  EXPECT_TRUE(PwdOnStartup);
  EXPECT_TRUE(PwdOnSign);
  EXPECT_TRUE(DisconnectOnDevChange);
  EXPECT_FALSE(UseWinLogon || SendEmailOnAlarmOffline || SendEmailOnAlarmRecorder || AlwaysSendAlarmEmail ||
               UseInactTimer || RelogonPending || RelogonActive);
  // The interval is a fraction of a day: 15 / 1440 is fifteen minutes.
  EXPECT_DOUBLE_EQ(SendAlarmEmailInterval.load(), 15.0 / 1440.0);
  EXPECT_EQ(InactInterval, 5);
  EXPECT_EQ(LastAlarmMailTime.load(), 0);
  EXPECT_TRUE(ArchiveDataPath.empty() && ArchiveIniFile.empty() && UsersFile.empty());
}

TEST(ArchiveGlobals, PasswordRule) {
  struct Case {
    const char* user;
    const char* password;
    bool valid;
  } cases[] = {
      {"anna", "abcde", false},
      {"anna1x", "anna1x", false},
      {"anna", "abc def", false},
      {"anna", "abbbbc", false},
      {"anna", "xaaaa", false},
      {"anna", "abbbcd", true},
      {"anna", "Anna12", true},
      {"Anna12", "anna12", true},
      {"anna",
       "\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F"
       "12",
       true},
      {"anna",
       "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4"
       "12",
       false},  // counted in characters, not bytes
  };
  // Streaming the password names the failing case in the report.
  for (const Case& c : cases) EXPECT_EQ(IsValidPassword(c.user, c.password), c.valid) << c.password;
}

TEST(ArchiveGlobals, StyleNamesMatchExactly) {
  EXPECT_EQ(PenStyleToName(3), "dashdot");
  EXPECT_EQ(PenStyleToName(7), "unknown");
  EXPECT_EQ(PenStyleToName(-1), "unknown");
  EXPECT_EQ(NameToPenStyle("insideframe"), 6);
  // Names match case-sensitively: "Dash" is no pen name and falls back to 0.
  EXPECT_EQ(NameToPenStyle("Dash"), 0);
  EXPECT_EQ(PointerStyleToName(7), "Diamond");
  // An out-of-range pointer style still gets a name, unlike a pen style, which becomes "unknown".
  EXPECT_EQ(PointerStyleToName(42), "SmallDot");
  EXPECT_EQ(NameToPointerStyle("Circle"), 1);
  EXPECT_EQ(NameToPointerStyle("circle"), 8);
  for (int style = 0; style <= 6; ++style) EXPECT_EQ(NameToPenStyle(PenStyleToName(style)), style);
  for (int style = 0; style <= 8; ++style) EXPECT_EQ(NameToPointerStyle(PointerStyleToName(style)), style);
  EXPECT_EQ(PenStyleCaption(1), "ps_Dash");  // no language loaded: the key itself
}

TEST(ArchiveGlobals, FileNamesAndStamps) {
  // The cut is made at the last dot in the whole path, even when that dot is in a folder part.
  EXPECT_EQ(StripFileExt("C:\\data.old\\report"), "C:\\data");
  EXPECT_EQ(StripFileExt("Cold/report.xml"), "Cold/report");
  EXPECT_EQ(StripFileExt("report"), "report");
  // Only the date part counts: the 0.75 (18:00) fraction leaves the stamp unchanged.
  EXPECT_EQ(DateStamp(EncodeDate(2004, 3, 7) + 0.75), "20040307");

  TArchiveTestFolder folder;
  EXPECT_TRUE(IsCreatableFileName(ArchiveDataPath, "report"));
  // The check tries a "<name>.tmp" file and leaves none behind.
  EXPECT_FALSE(std::filesystem::exists(folder.File("report.tmp")));
  for (const char* bad : {"", ".", "..", "../report", "a/b", "a\\b"})
    EXPECT_FALSE(IsCreatableFileName(ArchiveDataPath, bad)) << bad;
  EXPECT_FALSE(IsCreatableFileName(folder.File("missing"), "report"));
  // A file that happens to carry the trial's name (a trial killed halfway) neither stops the
  // name nor is deleted: it is not ours.
  std::ofstream(folder.File("kept.tmp")) << "x";
  EXPECT_TRUE(IsCreatableFileName(ArchiveDataPath, "kept"));
  EXPECT_TRUE(std::filesystem::exists(folder.File("kept.tmp")));
  EXPECT_EQ(FileCreationError(folder.File("missing"), "report"), ENOENT);
  // A 300-character name exceeds the file system's limit for one name.
  EXPECT_EQ(FileCreationError(ArchiveDataPath, std::string(300, 'x')), ENAMETOOLONG);
}

TEST(DYCrypt, WholeBlocksAreEncipheredAndTheTailPassesThrough) {
  TDY_Crypt& crypt = ArchiveCrypt();
  EXPECT_EQ(crypt.Encrypt("password12"), "9C0705F02C2610436941");
  EXPECT_EQ(crypt.Encrypt(""), "");
  EXPECT_EQ(crypt.Decrypt(""), "");
  EXPECT_EQ(crypt.Encrypt("abcde"), "6162636465");  // no whole block
  const std::string eight = crypt.Encrypt("password");
  EXPECT_EQ(eight, "9C83ADBAE1833E87");
  EXPECT_EQ(crypt.Encrypt("passwordpassword"), eight + eight);  // ECB: equal blocks, equal cipher
  for (const std::string& text : {std::string("a"), std::string("password12"), std::string(17, 'x'),
                                  std::string("1|2|\xE4\xF6\xFC|\r\n"), std::string(300, '\0')}) {
    const std::string hex = crypt.Encrypt(text);
    // Hex output always doubles the length, whole blocks and tail alike, so 17 bytes become 34
    // characters.
    EXPECT_EQ(hex.size(), text.size() * 2);
    EXPECT_EQ(crypt.Decrypt(hex), text);
  }
  // Decrypt accepts lower-case hex.
  EXPECT_EQ(crypt.Decrypt("9c3d8ddf8cdd4d4a6912"), "password12");
  // A non-hex digit ('G') throws instead of producing bytes.
  EXPECT_THROW(crypt.Decrypt("9C83ADBAE1833E8G3132"), EConvertError);
}

}  // namespace
}  // namespace qv
