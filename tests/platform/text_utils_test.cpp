
/*
 * Checks the text and file-name helpers against fixed inputs and exact expected results:
 * case-insensitive comparison and case change that touch only ASCII letters, trimming, finding and
 * blanking control characters, cutting UTF-8 text by characters, turning menu command texts into
 * titles, and finding a file by name regardless of case. Only the file lookup needs setup, in a
 * temporary folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>

#include "platform/rtl/file_io.h"
#include "platform/rtl/text_utils.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

TEST(TextUtils, CompareIgnoringAsciiCase) {
  struct Case {
    std::string a, b;
    int order;
  };
  // Orders are signs only. A shorter text that is a prefix comes first, "[" and "{" compare by
  // byte value, and bytes above ASCII are not folded, so 0xE4 sorts above 0xC4.
  const Case cases[] = {
      {"", "", 0},        {"Device.INI", "device.ini", 0},
      {"abc", "ABD", -1}, {"ab", std::string("AB\0", 3), -1},
      {"b", "A", 1},      {"Zz", "zZ", 0},
      {"a[", "A{", -1},   {"\xE4", "\xC4", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareText(c.a, c.b), c.order) << c.a << " / " << c.b;
    // Swapping the arguments must flip the sign, so each case is checked both ways.
    EXPECT_EQ(CompareText(c.b, c.a), -c.order) << c.a << " / " << c.b;
    EXPECT_EQ(SameText(c.a, c.b), c.order == 0) << c.a << " / " << c.b;
  }
  // The byte 0xE4 keeps its value, while the ASCII letters around it change.
  EXPECT_EQ(UpperCase("Mix-3\xE4z"), "MIX-3\xE4Z") << "only ASCII letters change";
  EXPECT_EQ(LowerCase("Mix-3\xC4Z"), "mix-3\xC4z");
}

TEST(TextUtils, TrimControlCharactersOrAGivenSet) {
  EXPECT_EQ(Trim(" \t\r\n a b \x01"), "a b");
  EXPECT_EQ(Trim(" \t "), "");
  EXPECT_EQ(Trim(""), "");
  EXPECT_EQ(Trim("\t a \r", " \t"), "a \r");
  EXPECT_EQ(Trim("   ", " "), "");
  EXPECT_EQ(TrimLeft("  a b  ", " "), "a b  ");
  EXPECT_EQ(TrimRight("  a b  ", " "), "  a b");
  EXPECT_EQ(TrimRight("xx", "x"), "");
}

// DEL (0x7F) and NUL count as control characters alongside the codes below 0x20.
TEST(TextUtils, FindsControlCharacters) {
  for (const std::string& text :
       std::initializer_list<std::string>{"a\rb", "a\nb", "\t", std::string("a\0b", 3), "\x1f", "a\x7f"})
    EXPECT_TRUE(HasControlCharacter(text)) << text;
  // U+0085, a C1 code, ends no line of the files these texts go to.
  for (const std::string text : {"", "Grüße € 1", "~ !", "\xC2\x85"}) EXPECT_FALSE(HasControlCharacter(text)) << text;
  // Each one becomes a blank where a line must hold the text, and so does each C1 code, which
  // would be drawn as a box; the rest stays.
  EXPECT_EQ(ControlCharactersToBlanks(std::string("Hu\rmid\n\t\x01\x1f\x7f\0Grüße \xC2\x85", 22)),
            "Hu mid" + std::string(6, ' ') + "Grüße  ");
  // U+0080 and U+009F, the ends of the C1 range, each become one blank; U+00A0 just past it stays.
  EXPECT_EQ(ControlCharactersToBlanks("\xC2\x80\xC2\x9F\xC2\xA0€\xC3\x81"), "  \xC2\xA0€\xC3\x81");
}

// Characters, not bytes: a letter of two or three bytes is kept whole or left out whole.
TEST(TextUtils, FirstCharactersOfUtf8Text) {
  const struct {
    const char* text;
    size_t n;
    const char* head;
  } cases[] = {{"Grüße", 3, "Grü"}, {"Grüße", 9, "Grüße"}, {"€uro", 1, "€"}, {"ab", 0, ""}, {"", 4, ""}};
  // Here n counts characters: "Grüße" with 3 gives "Grü", four bytes. An n beyond the length
  // returns the whole text.
  for (const auto& c : cases) EXPECT_EQ(FirstChars(c.text, c.n), c.head) << c.text << " " << c.n;
}

TEST(TextUtils, CommandTextsAsTitles) {
  const std::pair<const char*, const char*> cases[] = {{"&Columns...", "Columns"},
                                                       {"Save &as...", "Save as"},
                                                       {"Cellar && Co", "Cellar & Co"},
                                                       {"Ü&bernehmen", "Übernehmen"},
                                                       {"Wait ...", "Wait"},
                                                       {"Options", "Options"},
                                                       {"A&", "A&"},
                                                       {"...", ""},
                                                       {"Next...more", "Next...more"}};
  // "&&" stands for one "&", a trailing lone "&" stays, and "..." is dropped only at the end, with
  // the blank before it.
  for (const auto& [text, title] : cases) EXPECT_EQ(CaptionOfCommand(text), title) << text;
  // StripHotkey removes only the marker and keeps the dots.
  EXPECT_EQ(StripHotkey("Zoom &in..."), "Zoom in...");
}

TEST(FileIo, FindsAFileIgnoringCase) {
  test::TempDir dir;
  dir.Write("kw9952.qvr", "x");
  dir.Write("KW0712.QVR", "x");
  std::filesystem::create_directory(dir.File("KW0801.QVR"));
  // The result joins the folder path, which ends in a separator, with the name as spelled on disk.
  EXPECT_EQ(FindFileIgnoringCase(dir.Path(), "KW9952.QVR"), dir.Path() + "kw9952.qvr");
  EXPECT_EQ(FindFileIgnoringCase(dir.Path(), "KW0712.QVR"), dir.Path() + "KW0712.QVR");
  EXPECT_EQ(FindFileIgnoringCase(dir.Path(), "kw0801.qvr"), "") << "a folder is no file";
  EXPECT_EQ(FindFileIgnoringCase(dir.Path(), "KW0000.QVR"), "");
  // A folder that does not exist gives the empty string, the same as a name that is not found.
  EXPECT_EQ(FindFileIgnoringCase(dir.Path() + "missing/", "KW0712.QVR"), "");
}

}  // namespace
}  // namespace qv
