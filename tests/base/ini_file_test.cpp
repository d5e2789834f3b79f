#include "base/ini_file2.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "base/app_globals.h"
#include "base/dt_stamp.h"
#include "platform/rtl/format_settings.h"
#include "platform/rtl/stream.h"
#include "support/english_texts.h"
#include "support/file_size_limit.h"
#include "support/folder_renames.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

// A file as people write them by hand.
const char kHandWritten[] =
    "\xEF\xBB\xBF; settings\r\n"
    "orphan=before any section\n"
    "[ Main ]\r\n"
    "  Name   =  Logger 1  \r\n"
    "Quoted=\"  padded  \"\n"
    "Single='x'\n"
    "Half=\"open\n"
    "name=second wins never\n"
    "Empty=\n"
    "no equals sign here\n"
    "Hex=$1F\n"
    "Hex2=0x1f\n"
    "Neg=-12\n"
    "Big=2147483648\n"
    "AllBits=$FFFFFFFF\n"
    "Junk=12abc\n"
    "Latin=Gr\xFC\xDF"
    "e\n"
    "\n"
    "[main]\n"
    "Other=in duplicate section\n"
    "[Second]\n"
    "Key=2\n";

TEST(IniFile, ReadsHandWrittenFiles) {
  test::TempDir dir;
  dir.Write("a.ini", kHandWritten);
  TIniFile ini(dir.File("a.ini"));
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"Main", "Name", "Logger 1"},
      {"MAIN", "NAME", "Logger 1"},
      {" main ", " name ", "Logger 1"},
      {"Main", "Quoted", "  padded  "},
      {"Main", "Single", "x"},
      {"Main", "Half", "\"open"},
      {"Main", "Empty", ""},
      {"Main", "Other", "<def>"},
      {"Main", "orphan", "<def>"},
      {"Main", "Latin",
       "Gr\u00FC\u00DF"
       "e"},
      {"Second", "Key", "2"},
      {"Missing", "Key", "<def>"},
      {"Main", "no equals sign here", "<def>"},
  };
  for (const Case& c : cases) EXPECT_EQ(ini.ReadString(c.section, c.key, "<def>"), c.value) << c.key;

  struct IntCase {
    const char* key;
    int32_t value;
  } ints[] = {{"Hex", 31},     {"Hex2", 31}, {"Neg", -12}, {"Big", 7},
              {"AllBits", -1}, {"Junk", 7},  {"Empty", 7}, {"Missing", 7}};
  for (const IntCase& c : ints) EXPECT_EQ(ini.ReadInteger("Main", c.key, 7), c.value) << c.key;
  EXPECT_TRUE(ini.ReadBool("Main", "Neg", false));
  EXPECT_TRUE(ini.ReadBool("Main", "Missing", true));
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Second", "Key", 0), 2.0);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("Main", "Name", 1.5), 1.5);

  TStringList list;
  ini.ReadSections(list);
  EXPECT_EQ(list.Strings(), (std::vector<std::string>{"Main", "Second"}));
  ini.ReadSection("main", list);
  EXPECT_EQ(list.Strings(), (std::vector<std::string>{"Name", "Quoted", "Single", "Half", "Empty", "Hex", "Hex2", "Neg",
                                                      "Big", "AllBits", "Junk", "Latin"}));
  ini.ReadSectionValues("Second", list);
  EXPECT_EQ(list.Strings(), (std::vector<std::string>{"Key=2"}));
  // The values as ReadString gives them: unquoted, the first of a name, the first section only.
  ini.ReadSectionValues(" main ", list);
  EXPECT_EQ(list.Strings(), (std::vector<std::string>{"Name=Logger 1", "Quoted=  padded  ", "Single=x", "Half=\"open",
                                                      "Empty=", "Hex=$1F", "Hex2=0x1f", "Neg=-12", "Big=2147483648",
                                                      "AllBits=$FFFFFFFF", "Junk=12abc", "Latin=Gr\u00FC\u00DFe"}));
  ini.ReadSectionValues("Missing", list);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(ini.ValueExists("MAIN", "empty"));
  EXPECT_FALSE(ini.ValueExists("Main", "Other"));
  EXPECT_TRUE(ini.SectionExists("second"));
  EXPECT_FALSE(ini.SectionExists("Missing"));
}

TEST(IniFile, WritesKeepEveryOtherLine) {
  test::TempDir dir;
  dir.Write("a.ini", "; head\n[A]\nx = 1 ; not a comment\n\n[B]\ny=2\n");
  TIniFile ini(dir.File("a.ini"));
  ini.WriteString("a", "X", "10");   // replaces in place, stored spelling kept
  ini.WriteString("A", "new", "n");  // appended after the section's last line
  ini.WriteInteger("C", "z", -3);    // new section at the end
  ini.WriteBool("B", "flag", true);
  EXPECT_EQ(dir.Read("a.ini"), "; head\r\n[A]\r\nx=10\r\nnew=n\r\n\r\n[B]\r\ny=2\r\nflag=1\r\n[C]\r\nz=-3\r\n");

  ini.DeleteKey("b", "Y");
  ini.EraseSection("A");
  EXPECT_EQ(dir.Read("a.ini"), "; head\r\n[B]\r\nflag=1\r\n[C]\r\nz=-3\r\n");
}

// A line break cannot be written as it is, and a blank in its place would change the value: every
// write that carries one is refused, naming the file and the key, and the file keeps what it held.
// So a value read from a file (a lone CR inside it included) is either written back byte for byte
// or not at all.
TEST(IniFile, LineBreaksAreRefusedAndTheFileKeepsItsBytes) {
  test::TempDir dir;
  const std::string stored = "[C]\r\nlone=a\rb\r\nk=1\r\n";
  dir.Write("a.ini", stored);
  TIniFile ini(dir.File("a.ini"));
  EXPECT_EQ(ini.ReadString("C", "lone", ""), "a\rb");
  const std::string file = dir.File("a.ini");
  struct TWrite {
    const char* what;
    std::function<void()> write;
  };
  const std::vector<TWrite> writes = {
      {"a lone CR written back", [&] { ini.WriteString("C", "lone", ini.ReadString("C", "lone", "")); }},
      {"CR LF and a key", [&] { ini.WriteString("C", "text", "one\r\nGroupID=1"); }},
      {"LF and a section",
       [&] {
         ini.WriteValues("C", {{"k", "2"}, {"text", "one\n[Evil]"}});
       }},
      {"a line break in a replaced section",
       [&] {
         ini.ReplaceSections({"C"}, {{"C", {{"k", "2"}, {"text", "x\ry"}}}});
       }},
      {"a line break in a name", [&] { ini.WriteString("C", "a\nb", "1"); }},
  };
  for (const TWrite& w : writes) {
    SCOPED_TRACE(w.what);
    try {
      w.write();
      ADD_FAILURE() << "written";
    } catch (const EIniFileException& e) {
      EXPECT_NE(e.Message().find("Unable to write to " + file + ": [C] "), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find("line break"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(dir.Read("a.ini"), stored);
  }
  // A section's name is refused as well when no key follows it.
  EXPECT_THROW(ini.ReplaceSections({}, {{"D\n[Evil]", {}}}), EIniFileException);
  EXPECT_EQ(dir.Read("a.ini"), stored);
  EXPECT_FALSE(ini.SectionExists("Evil"));
  // Other control characters end no line: they are written and read back as they are.
  ini.WriteString("C", "tab", "a\tb\x01c");
  EXPECT_EQ(TIniFile(file).ReadString("C", "tab", ""), "a\tb\x01c");
}

TEST(IniFile, EraseAndDeleteRemoveDuplicates) {
  test::TempDir dir;
  dir.Write("a.ini", "[S]\nk=1\nK=2\n[T]\nk=3\n[s]\nk=4\n");
  TIniFile ini(dir.File("a.ini"));
  ini.DeleteKey("S", "k");
  EXPECT_FALSE(ini.ValueExists("S", "k"));
  EXPECT_EQ(ini.ReadString("T", "k", ""), "3");
  ini.EraseSection("s");
  TStringList list;
  ini.ReadSections(list);
  EXPECT_EQ(list.Strings(), (std::vector<std::string>{"T"}));
}

TEST(IniFile, ObjectsOnOneFileShareWritesAcrossThreads) {
  test::TempDir dir;
  const std::string name = dir.File("shared.ini");
  TIniFile2 a(name), b(dir.Path() + "./shared.ini");
  a.WriteString("S", "k", "from a");
  EXPECT_EQ(b.ReadString("S", "k", ""), "from a");

  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&name, t] {
      TIniFile2 ini(name);
      for (int i = 0; i < 25; ++i) ini.WriteInteger("T" + std::to_string(t), "k" + std::to_string(i), i);
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t)
    for (int i = 0; i < 25; ++i) EXPECT_EQ(a.ReadInteger("T" + std::to_string(t), "k" + std::to_string(i), -1), i);

  // A change made on disk by someone else is seen too.
  dir.Write("shared.ini", "[S]\nk=edited\n");
  EXPECT_EQ(b.ReadString("S", "k", ""), "edited");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);  // no leftovers
}

// A refused write names the file and the reason in the language in use, and gives the reason
// apart; without a language file (a tool, the first moments of a start) the words are English.
TEST(IniFile, FailedWriteRaisesAndChangesNothing) {
  test::TempDir dir;
  const std::string file = dir.File("no/such/folder/a.ini");
  const struct {
    const char* language;  // "": none loaded
    std::string refused, line_break;
  } languages[] = {
      {"", "Unable to write to " + file + ": ", "Unable to write to " + file + ": [S] k holds a line break"},
      {"ENU", "Unable to write to " + file + ": ", "Unable to write to " + file + ": [S] k holds a line break"},
      {"DEU", "Die Datei " + file + " kann nicht geschrieben werden: ",
       "Die Datei " + file + " kann nicht geschrieben werden: [S] k enthält einen Zeilenumbruch"},
  };
  TIniFile ini(file);
  for (const auto& l : languages) {
    SCOPED_TRACE(l.language);
    std::optional<test::ShippedTexts> texts;
    if (*l.language) texts.emplace(l.language);
    try {
      ini.WriteString("S", "k", "v");
      ADD_FAILURE() << "write to a missing folder succeeded";
    } catch (const EIniFileException& e) {
      EXPECT_EQ(e.Message(), l.refused + SystemErrorText(ENOENT));
      EXPECT_EQ(e.Reason(), SystemErrorText(ENOENT));
    }
    try {
      ini.WriteString("S", "k", "one\ntwo");
      ADD_FAILURE() << "a line break written";
    } catch (const EIniFileException& e) {
      EXPECT_EQ(e.Message(), l.line_break);
    }
    EXPECT_EQ(ini.ReadString("S", "k", "none"), "none");
  }
}

// Several keys written together reach the disk together or not at all; the error says why.
TEST(IniFile, SeveralKeysGoInOneRewrite) {
  test::TempDir dir;
  dir.Write("a.ini", "[S]\r\nold=1\r\n");
  TIniFile ini(dir.File("a.ini"));
  const std::vector<std::pair<std::string, std::string>> keys = {
      {"first", std::string(30, 'a')}, {"second", std::string(30, 'b')}, {"third", std::string(30, 'c')}};
  try {
    test::FileSizeLimit limit(60);  // room for the first key, not for all three
    ini.WriteValues("S", keys);
    ADD_FAILURE() << "no error beyond the size limit";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Message(), "Unable to write to " + dir.File("a.ini") + ": " + SystemErrorText(EFBIG));
  }
  EXPECT_EQ(dir.Read("a.ini"), "[S]\r\nold=1\r\n");
  ini.WriteValues("S", keys);
  TStringList names;
  ini.ReadSection("S", names);
  EXPECT_EQ(names.CommaText(), "old,first,second,third");
}

// The writes of an update, through any object on the file, reach it in one rewrite when the
// update ends, as the same writes one by one would leave it; reads meanwhile see them.
TEST(IniFile, AnUpdateWritesItsKeysInOneRewrite) {
  test::TempDir dir;
  const std::string before = "; kept\r\n[Head]\r\nN=0\r\n[Old]\r\nX=1\r\n";
  dir.Write("a.ini", before);
  dir.Write("b.ini", before);
  auto store = [](TIniFile& ini) {
    ini.EraseSection("Old");
    for (int i = 0; i < 20; ++i) {
      ini.WriteString("Page" + std::to_string(i), "Title", "page " + std::to_string(i));
      ini.WriteInteger("Page" + std::to_string(i), "Count", i);
    }
    ini.DeleteKey("Head", "N");
    ini.WriteInteger("Head", "Count", 20);
  };
  TIniFile2 one_by_one(dir.File("b.ini"));
  store(one_by_one);

  TIniFile2 ini(dir.File("a.ini")), other(dir.File("a.ini"));
  test::FolderRenames renames(dir.Path());
  ini.Update([&] {
    store(ini);
    other.Update([&] { other.WriteString("Head", "By", "other"); });  // joins
    EXPECT_EQ(other.ReadInteger("Page19", "Count", -1), 19);
    EXPECT_EQ(ini.ReadString("Head", "By", ""), "other");
    EXPECT_EQ(dir.Read("a.ini"), before);
  });
  EXPECT_EQ(renames.Take(), std::vector<std::string>{"a.ini"});
  one_by_one.WriteString("Head", "By", "other");
  EXPECT_EQ(dir.Read("a.ini"), dir.Read("b.ini"));
  EXPECT_EQ(TIniFile(dir.File("a.ini")).ReadInteger("Page7", "Count", -1), 7);
}

// An update that ends with the text it began with (sections erased and written again as they
// were) leaves the file alone, and so does one whose writes are dropped. In a rewrite set, an
// update's text waits beside the file and is read meanwhile; it is the file's with the set's
// commit, and gone with a set that ends without it.
TEST(IniFile, UpdatesWriteOnlyWhatChangesAndWaitForTheirSet) {
  test::TempDir dir;
  const std::string before = "[Head]\r\nN=0\r\n[Pages]\r\nCount=2\r\n";
  dir.Write("a.ini", before);
  TIniFile ini(dir.File("a.ini"));
  test::FolderRenames renames(dir.Path());
  ini.Update([&] {
    ini.EraseSection("Pages");
    ini.WriteInteger("Pages", "Count", 2);
  });
  ini.UpdateWithoutWriting([&] { ini.WriteInteger("Head", "N", 1); });
  EXPECT_EQ(ini.ReadInteger("Head", "N", -1), 0);
  EXPECT_EQ(renames.Take(), std::vector<std::string>{});
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "abandoned");
    {
      TAtomicRewriteSet set;
      ini.Update([&] { ini.WriteInteger("Head", "N", 5); });
      EXPECT_EQ(ini.ReadInteger("Head", "N", -1), 5);
      EXPECT_EQ(dir.Read("a.ini"), before);
      if (commit) set.Commit();
    }
    EXPECT_EQ(ini.ReadInteger("Head", "N", -1), commit ? 5 : 0);
    EXPECT_EQ(TIniFile(dir.File("a.ini")).ReadInteger("Head", "N", -1), commit ? 5 : 0);
  }
}

// A file rewritten twice in one set, with no object on it between and other files used meanwhile,
// ends with its last text, also where that is the text on disk: the set's commit does not put the
// first one in place.
TEST(IniFile, AFileWrittenBackInASetEndsWithItsLastText) {
  test::TempDir dir;
  dir.Write("a.ini", "[S]\r\nN=0\r\n");
  {
    TAtomicRewriteSet set;
    TIniFile(dir.File("a.ini")).WriteInteger("S", "N", 1);
    for (int i = 0; i < 5; ++i) TIniFile(dir.File("other" + std::to_string(i) + ".ini")).WriteInteger("S", "N", i);
    EXPECT_EQ(TIniFile(dir.File("a.ini")).ReadInteger("S", "N", -1), 1);
    TIniFile(dir.File("a.ini")).WriteInteger("S", "N", 0);
    set.Commit();
  }
  EXPECT_EQ(dir.Read("a.ini"), "[S]\r\nN=0\r\n");
}

// An update whose store raises, or whose rewrite fails, leaves the file and what its objects read
// as they were; the failed rewrite names the file and the reason. The file takes writes again.
TEST(IniFile, AFailedUpdateWritesNothing) {
  test::TempDir dir;
  const std::string before = "[S]\r\nold=1\r\n";
  const std::string file = dir.File("a.ini");
  struct Case {
    const char* what;
    std::string error;  // after the file's name
    std::function<void(TIniFile&)> run;
  };
  const std::vector<Case> cases = {{"store raises", "[S] bad holds a line break",
                                    [](TIniFile& ini) {
                                      ini.Update([&] {
                                        ini.WriteString("S", "new0", "1");
                                        ini.WriteString("S", "bad", "two\nlines");
                                      });
                                    }},
                                   {"rewrite fails", SystemErrorText(EFBIG), [](TIniFile& ini) {
                                      test::FileSizeLimit limit(40);
                                      ini.Update([&] {
                                        for (int i = 0; i < 10; ++i)
                                          ini.WriteString("S", "new" + std::to_string(i), "1");
                                      });
                                    }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("a.ini", before);
    TIniFile ini(file);
    try {
      c.run(ini);
      ADD_FAILURE() << "no error";
    } catch (const EIniFileException& e) {
      EXPECT_EQ(e.Message(), "Unable to write to " + file + ": " + c.error);
    }
    EXPECT_EQ(dir.Read("a.ini"), before);
    EXPECT_EQ(ini.ReadString("S", "new0", "none"), "none");
    EXPECT_EQ(TIniFile(file).ReadString("S", "new0", "none"), "none");
    ini.WriteString("S", "later", "2");
    EXPECT_EQ(dir.Read("a.ini"), before + "later=2\r\n");
  }
}

// Another thread's writes are not held back by an update: they reach the disk at once, and take
// the update's writes so far along; an update that thread opens meanwhile writes at once too.
TEST(IniFile, AnUpdateHoldsBackOnlyItsOwnThreadsWrites) {
  test::TempDir dir;
  const std::string file = dir.File("a.ini");
  TIniFile ini(file);
  ini.Update([&] {
    ini.WriteString("S", "mine", "1");
    std::thread([&file] {
      TIniFile theirs(file);
      theirs.WriteString("S", "theirs", "1");
      theirs.Update([&] { theirs.WriteString("S", "also", "1"); });
    }).join();
    EXPECT_EQ(dir.Read("a.ini"), "[S]\r\nmine=1\r\ntheirs=1\r\nalso=1\r\n");
    ini.WriteString("S", "last", "1");
  });
  EXPECT_EQ(dir.Read("a.ini"), "[S]\r\nmine=1\r\ntheirs=1\r\nalso=1\r\nlast=1\r\n");
}

// Several sections replaced in one rewrite: the new ones where the first erased one stood, the
// others untouched, keys of a kept section set in place.
TEST(IniFile, SectionsAreReplacedInOneRewrite) {
  test::TempDir dir;
  dir.Write("a.ini", "[Head]\r\nN=2\r\n[S0]\r\nP=a\r\n[s1]\r\nP=b\r\n[Other]\r\nk=1\r\n");
  TIniFile ini(dir.File("a.ini"));
  ini.ReplaceSections({"S0", "S1"}, {{"Head", {{"N", "1"}}}, {"S0", {{"P", "c d"}}}});
  EXPECT_EQ(dir.Read("a.ini"), "[Head]\r\nN=1\r\n[S0]\r\nP=c d\r\n[Other]\r\nk=1\r\n");
  const auto all = ini.ReadAllSections();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[1].first, "S0");
  EXPECT_EQ(all[1].second, (TIniFile::TKeyValues{{"P", "c d"}}));
  try {
    test::FileSizeLimit limit(20);
    ini.ReplaceSections({"S0"}, {{"S0", {{"P", std::string(40, 'x')}}}});
    ADD_FAILURE() << "no error beyond the size limit";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Message(), "Unable to write to " + dir.File("a.ini") + ": " + SystemErrorText(EFBIG));
  }
  EXPECT_EQ(dir.Read("a.ini"), "[Head]\r\nN=1\r\n[S0]\r\nP=c d\r\n[Other]\r\nk=1\r\n");
}

// Kept sections take their keys in place (the first key of a name, new keys after the last line
// that is not blank), a section named twice takes the keys of both, a key named twice in a new
// section is written once with its last value.
TEST(IniFile, ReplacedSectionsSetKeysAsSingleWritesWould) {
  test::TempDir dir;
  dir.Write("a.ini", "[Keep]\r\nA=1\r\n; note\r\n\r\n[Old]\r\nX=1\r\n[Tail]\r\nT=1\r\n");
  TIniFile ini(dir.File("a.ini"));
  ini.ReplaceSections({"old"}, {{"keep", {{"a", "2"}, {"B", "3"}}},
                                {"New", {{"K", "1"}, {"k", "2"}}},
                                {"Keep", {{"C", "4"}, {"B", "5"}}},
                                {"new", {{"L", "x y"}}}});
  EXPECT_EQ(dir.Read("a.ini"),
            "[Keep]\r\nA=2\r\n; note\r\nB=5\r\nC=4\r\n\r\n[New]\r\nK=2\r\nL=x y\r\n[Tail]\r\nT=1\r\n");
}

// The same replacement listed in one TIniSections, in the memory of the file's last rewrite. It
// answers for each value whether it holds a control character.
TEST(IniFile, SectionListsReplaceAsPairsDo) {
  test::TempDir dir;
  const std::string before = "[Keep]\r\nA=1\r\n; note\r\n\r\n[Old]\r\nX=1\r\n[Tail]\r\nT=1\r\n";
  dir.Write("a.ini", before);
  dir.Write("b.ini", before);
  TIniFile a(dir.File("a.ini")), b(dir.File("b.ini"));
  const std::vector<std::pair<std::string, TIniFile::TKeyValues>> write = {{"keep", {{"a", "2"}}},
                                                                           {" New ", {{"K", "1"}, {"k", "2"}}},
                                                                           {"Plain", {{"P", "1"}, {" Q ", "2"}}},
                                                                           {"new", {{"L", "x y"}}}};
  a.ReplaceSections({" old "}, write);
  for (int round = 0; round < 2; ++round) {
    TIniSections list(b);
    list.Erase(" old ");
    for (const auto& [section, keys] : write) {
      list.AddSection(section);
      for (const auto& [ident, value] : keys) list.AddKey(ident, value);
    }
    b.ReplaceSections(std::move(list));
    EXPECT_EQ(dir.Read("b.ini"), dir.Read("a.ini"));
  }
  EXPECT_EQ(dir.Read("a.ini"),
            "[Keep]\r\nA=2\r\n; note\r\n\r\n[New]\r\nK=2\r\nL=x y\r\n[Plain]\r\nP=1\r\nQ=2\r\n"
            "[Tail]\r\nT=1\r\n");

  TIniSections list;
  list.AddSection("S");
  const struct {
    const char* value;
    bool control;
  } cases[] = {{"", false},
               {"plain text of some length", false},
               {"Gr\u00FC\u00DFe aus \u00C4gypten", false},
               {"a\tb", true},
               {"\x7F", true},
               {"a long text that ends in one\x01", true},
               {"a long text, then a break\n", true}};
  for (const auto& c : cases) EXPECT_EQ(list.AddKey("k", c.value), c.control) << c.value;
}

// Sections whose keys share their names are written as key by key would write them: the same
// bytes, the same answer for each value with a control character, the same refusal of a line
// break, for values of every length the copy takes in words, blanks around names, names that do
// not read back as themselves, a name given twice, long sections, and keys added afterwards.
TEST(IniFile, SectionsOfSharedKeyNamesWriteAsKeyByKey) {
  struct Case {
    std::string what;
    std::string section;
    std::vector<std::string> idents, values;
    std::string added;  // a key added to the section afterwards
  };
  std::vector<Case> cases;
  for (size_t length : {0, 1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 24, 63, 64, 65, 100}) {
    std::string plain, control_last, control_first;
    for (size_t i = 0; i < length; ++i) plain += static_cast<char>('a' + i % 26);
    if (length > 0) {
      control_last = plain;
      control_last.back() = '\x01';
      control_first = plain;
      control_first.front() = '\x7F';
    }
    cases.push_back({"length " + std::to_string(length),
                     "S",
                     {"Plain", "Last", "First"},
                     {plain, control_last, control_first},
                     ""});
  }
  const std::vector<Case> odd = {
      {"tab, high bytes, blanks around the names",
       "  Padded  ",
       {" Name ", "\tTab", "Hi"},
       {"a\tb", "Gr\u00FC\u00DFe aus \u00C4gypten", "\xFF"},
       ""},
      {"a line break in a value", "S", {"a", "b"}, {"one", std::string(20, 'x') + "\r\n[Evil]"}, ""},
      {"a lone LF in a short value", " Blank ", {"a"}, {"x\ny"}, ""},
      {"a line break in the section's name", "S\n[Evil]", {"a"}, {"1"}, ""},
      {"a name given twice", "S", {"k", "K"}, {"1", "2"}, ""},
      {"names that read back otherwise", "S", {"a=b", ";c", "[d"}, {"1", "2", "3"}, ""},
      {"eight keys",
       "S",
       {"k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8"},
       {"1", "2", "3", "4", "5", "6", "7", "8"},
       ""},
      {"a key named again afterwards", "S", {"Name", "Other"}, {"1", "2"}, "NAME"},
      {"a new key afterwards", "S", {"Name", "Other"}, {"1", "2"}, "Third"},
      {"no keys", "Empty", {}, {}, ""},
  };
  cases.insert(cases.end(), odd.begin(), odd.end());

  test::TempDir dir;
  const std::string before = "[Keep]\r\nA=1\r\n[S]\r\nold=1\r\n[Tail]\r\nT=1\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct Result {
      std::string error;
      uint32_t controls = 0;
    };
    // The same list twice around the case's section, so that the section before and after it
    // are alike or not.
    auto write = [&](const std::string& file, bool shared) {
      dir.Write(file, before);
      TIniFile ini(dir.File(file));
      Result r;
      try {
        TIniSections list(ini);
        list.Erase("S");
        for (int round = 0; round < 2; ++round) {
          // The section before holds the key added afterwards at the same place.
          list.AddSection("Other" + std::to_string(round));
          list.AddKey("Plain", "x");
          if (!c.added.empty()) {
            list.AddKey("Second", "y");
            list.AddKey(c.added, "z");
          }
          uint32_t controls = 0;
          if (shared) {
            std::vector<std::string_view> idents(c.idents.begin(), c.idents.end());
            std::vector<std::string_view> values(c.values.begin(), c.values.end());
            const TIniKeyNames keys(idents);
            controls = list.AddSection(c.section + std::to_string(round), keys, values);
          } else {
            list.AddSection(c.section + std::to_string(round));
            for (size_t i = 0; i < c.idents.size(); ++i)
              if (list.AddKey(c.idents[i], c.values[i])) controls |= uint32_t{1} << i;
          }
          if (!c.added.empty()) list.AddKey(c.added, "added");
          r.controls |= controls;
        }
        ini.ReplaceSections(std::move(list));
      } catch (const EIniFileException& e) {
        r.error = e.Message();
        EXPECT_EQ(dir.Read(file), before);
      }
      return r;
    };
    Result by_key = write("key.ini", false);
    const Result shared = write("shared.ini", true);
    EXPECT_EQ(shared.controls, by_key.controls);
    if (const size_t at = by_key.error.find("key.ini"); at != std::string::npos)
      by_key.error.replace(at, 7, "shared.ini");
    EXPECT_EQ(shared.error, by_key.error);
    EXPECT_EQ(dir.Read("shared.ini"), dir.Read("key.ini"));
  }
}

// A numbered list's sections are erased by prefix and count: each name of the prefix (case
// ignored) and a number below the count as a counter writes it, and nothing else.
TEST(IniFile, NumberedSectionsAreErasedUpToTheirCount) {
  test::TempDir dir;
  const char* kept[] = {"Doc",
                        "Doc01",
                        "Doc-1",
                        "Doc+1",
                        "Doc 1",
                        "Doc3",
                        "DocX1",
                        "Do1",
                        "Doc2x",
                        "Doc9223372036854775806",
                        "Doc9223372036854775807",
                        "Doc18446744073709551617"};
  std::string text;
  for (const char* name : {"Doc0", "doc1", "DOC2", "Doc0"}) text += "[" + std::string(name) + "]\r\nk=erased\r\n";
  for (const char* name : kept) text += "[" + std::string(name) + "]\r\nk=kept\r\n";
  dir.Write("a.ini", text);
  TIniFile ini(dir.File("a.ini"));
  TIniSections list(ini);
  list.EraseNumbered("  Doc", 3);
  list.EraseNumbered("Doc", 0);
  list.AddSection("New");
  list.AddKey("k", "1");
  ini.ReplaceSections(std::move(list));
  std::string expected = "[New]\r\nk=1\r\n";
  for (const char* name : kept) expected += "[" + std::string(name) + "]\r\nk=kept\r\n";
  EXPECT_EQ(dir.Read("a.ini"), expected);

  // The largest count erases every number below it.
  TIniSections all(ini);
  all.EraseNumbered("doc", std::numeric_limits<int64_t>::max());
  ini.ReplaceSections(std::move(all));
  TStringList names;
  ini.ReadSections(names);
  EXPECT_EQ(names.CommaText(),
            "New,Doc,Doc01,Doc-1,Doc+1,\"Doc 1\",DocX1,Do1,Doc2x,Doc9223372036854775807,Doc18446744073709551617");
}

// The text of a file read again goes into the memory of the last read, whatever its length now.
TEST(IniFile, AFileReadAgainMayShrinkOrGrow) {
  test::TempDir dir;
  for (const std::string& value : {std::string(5000, 'x'), std::string("1"), std::string(70000, 'y')}) {
    dir.Write("a.ini", "[S]\nk=" + value + "\n");
    TIniFile2 ini(dir.File("a.ini"));
    EXPECT_EQ(ini.ReadString("S", "k", "").size(), std::min<size_t>(value.size(), 40960));
    EXPECT_EQ(ini.ReadString("S", "k", "").substr(0, 1), value.substr(0, 1));
  }
}

// The memory of a file outlives its objects; a new object still sees the file as a read gives
// it: a line it was given that is not UTF-8 is read as Windows-1252, a change made meanwhile is
// seen.
TEST(IniFile, ANewObjectSeesTheFileAsItIs) {
  test::TempDir dir;
  {
    TIniFile ini(dir.File("a.ini"));
    ini.ReplaceSections({}, {{"S", {{"k", "Gr\xFC\xDF"}}}});
    EXPECT_EQ(ini.ReadString("S", "k", ""), "Gr\xFC\xDF");
  }
  EXPECT_EQ(TIniFile(dir.File("a.ini")).ReadString("S", "k", ""), "Gr\u00FC\u00DF");
  dir.Write("a.ini", "[S]\nk=other\n");
  EXPECT_EQ(TIniFile(dir.File("a.ini")).ReadString("S", "k", ""), "other");
}

// A file that exists but cannot be read is never replaced by one that holds only the new key.
// Runs in a child process without root's rights, which read every file.
TEST(IniFile, UnreadableFileIsNotOverwritten) {
  test::TempDir dir;
  dir.Write("a.ini", "[S]\nkept=1\n");
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
  ASSERT_EQ(::chmod(dir.File("a.ini").c_str(), 0200), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    int code = 2;
    try {
      TIniFile ini(dir.File("a.ini"));
      if (ini.ReadString("S", "kept", "none") != "none") ::_exit(4);
      ini.WriteString("S", "new", "v");
      code = 1;
    } catch (const EIniFileException& e) {
      code = e.Message() == "Unable to write to " + dir.File("a.ini") + ": " + SystemErrorText(EACCES) ? 0 : 5;
    } catch (...) {
    }
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ::chmod(dir.File("a.ini").c_str(), 0600);
  EXPECT_EQ(dir.Read("a.ini"), "[S]\nkept=1\n");
}

TEST(IniFile, BareNamesAndCase) {
  test::TempDir dir;
  const std::string saved = ExePath;
  ExePath = dir.Path();
  dir.Write("DEVICE.INI", "[D]\nk=1\n");
  TIniFile bare("Device.ini");
  EXPECT_EQ(bare.FileName(), dir.File("DEVICE.INI"));
  EXPECT_EQ(bare.ReadString("D", "k", ""), "1");
  TIniFile created("new.ini");
  created.WriteString("N", "k", "v");
  EXPECT_EQ(dir.Read("new.ini"), "[N]\r\nk=v\r\n");
  ExePath = saved;
}

TEST(IniFile2, LongValuesAreReadWhole) {
  test::TempDir dir;
  const std::string v5000(5000, 'x'), v50000(50000, 'y');
  {
    TIniFile2 ini(dir.File("a.ini"));
    ini.WriteString("L", "a", v5000);
    ini.WriteString("L", "b", v50000);
    ini.WriteString("L", "u", std::string(3000, 'a') + "\u00E4\u00E4");
    EXPECT_EQ(ini.ReadString("L", "a", ""), v5000);
    EXPECT_EQ(ini.ReadString("L", "b", ""), std::string(40960, 'y'));
  }
  TIniFile plain(dir.File("a.ini"));
  EXPECT_EQ(plain.ReadString("L", "a", ""), std::string(2047, 'x'));
  EXPECT_EQ(plain.ReadInteger("L", "a", 3), 3);
  TIniFile2 ini(dir.File("a.ini"));
  EXPECT_EQ(ini.ReadString("L", "u", "").size(), 3004u);
  // The listing of values cuts them as each class's ReadString does.
  TStringList list;
  ini.ReadSectionValues("L", list);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0], "a=" + v5000);
  EXPECT_EQ(list[1], "b=" + std::string(40960, 'y'));
  plain.ReadSectionValues("L", list);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0], "a=" + std::string(2047, 'x'));
  EXPECT_EQ(list[2], "u=" + std::string(2047, 'a'));
}

TEST(IniFile2, FloatsAlwaysWithPoint) {
  struct CommaLocale {
    char saved = FormatSettings.DecimalSeparator;
    CommaLocale() { FormatSettings.DecimalSeparator = ','; }
    ~CommaLocale() { FormatSettings.DecimalSeparator = saved; }
  } comma;
  test::TempDir dir;
  dir.Write("a.ini", "[F]\ncomma=1,5\npoint=1.5\nmixed=1.000,5\nword=abc\n");
  TIniFile2 ini(dir.File("a.ini"));
  ini.WriteFloat2("F", "out", 1.5, 15, 0);
  ini.WriteFloat2("F", "third", 1.0 / 3.0, 4, 0);
  EXPECT_EQ(ini.ReadString("F", "out", ""), "1.5");
  EXPECT_EQ(ini.ReadString("F", "third", ""), "0.3333");
  EXPECT_DOUBLE_EQ(ini.ReadFloat2("F", "comma", 0), 1.5);
  EXPECT_DOUBLE_EQ(ini.ReadFloat2("F", "point", 0), 1.5);
  EXPECT_DOUBLE_EQ(ini.ReadFloat2("F", "missing", 0.1 + 0.2), 0.1 + 0.2);
  EXPECT_THROW(ini.ReadFloat2("F", "mixed", 0), EConvertError);
  EXPECT_THROW(ini.ReadFloat2("F", "word", 0), EConvertError);
  // The plain class's floats follow the locale.
  ini.WriteFloat("F", "plain", 2.5);
  EXPECT_EQ(ini.ReadString("F", "plain", ""), "2,5");
  EXPECT_DOUBLE_EQ(ini.ReadFloat("F", "plain", 0), 2.5);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("F", "point", 7), 7);
}

TEST(IniFile2, EraseSectionsByCaseSensitivePrefix) {
  test::TempDir dir;
  dir.Write("a.ini", "[DL001]\na=1\n[dl002]\nb=2\n[DLX]\nc=3\n[D]\nd=4\n");
  TIniFile2 ini(dir.File("a.ini"));
  ini.EraseSections("DL");
  TStringList list;
  ini.ReadSections(list);
  EXPECT_EQ(list.Strings(), (std::vector<std::string>{"dl002", "D"}));
  ini.EraseSections("");
  ini.ReadSections(list);
  EXPECT_EQ(list.Count(), 0);
}

TEST(TagText, WritesAndParses) {
  const TDateTime dt = EncodeDate(2004, 2, 29) + EncodeTime(7, 5, 9, 0);
  EXPECT_EQ(DateToTagStr(dt), "y2004m02d29e");
  EXPECT_EQ(TimeToTagStr(dt), "h07n05s09e");
  EXPECT_EQ(DateTimeToTagStr(dt), "y2004m02d29e-h07n05s09e");
  EXPECT_EQ(DateTimeToTagStr(NoDateTime), "");
  EXPECT_EQ(DateToTagStr(NoDateTime - 5), "");

  const TDateTime date = EncodeDate(2004, 2, 29), time = EncodeTime(7, 5, 9, 0);
  struct Case {
    const char* text;
    TDateTime date, time;
  } cases[] = {
      {"y2004m02d29e-h07n05s09e", date, time},
      {"y2004m2d29e", date, NoDateTime},
      {"xx y0002004m02d29e trailing", date, NoDateTime},
      {"h07n05s09e", NoDateTime, time},
      {"y2004m02d30e", NoDateTime, NoDateTime},  // 30 February
      {"h24n00s00e", NoDateTime, NoDateTime},    // no such hour
      {"y2004m02d29", NoDateTime, NoDateTime},   // day not ended
      {"y-2004m02d29e", NoDateTime, NoDateTime},
      {"y20040m02d29e", NoDateTime, NoDateTime},  // above 9999
      {"y2004m0x2d29e", NoDateTime, NoDateTime},
      {"ym02d29e", NoDateTime, NoDateTime},
      {"20040229", NoDateTime, NoDateTime},
      {"", NoDateTime, NoDateTime},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TagStrToDate(c.text), c.date) << c.text;
    EXPECT_EQ(TagStrToTime(c.text), c.time) << c.text;
    const TDateTime both = c.date > NoDateTime && c.time > NoDateTime ? c.date + c.time : NoDateTime;
    EXPECT_EQ(TagStrToDateTime(c.text), both) << c.text;
  }
}

TEST(IniFile2, DatesAndTimesInTagText) {
  test::TempDir dir;
  dir.Write("a.ini", "[D]\nbad=y2004m02d30e\nnumber=38000\nempty=\n");
  TIniFile2 ini(dir.File("a.ini"));
  const TDateTime dt = EncodeDate(2004, 2, 29) + EncodeTime(7, 5, 9, 0);
  ini.WriteDateTime("D", "stamp", dt);
  ini.WriteDate("D", "day", dt);
  ini.WriteTime("D", "clock", dt);
  ini.WriteDateTime("D", "none", NoDateTime);
  EXPECT_EQ(ini.ReadString("D", "stamp", ""), "y2004m02d29e-h07n05s09e");
  EXPECT_EQ(ini.ReadString("D", "none", "?"), "");
  EXPECT_EQ(ini.ReadDate("D", "stamp", 1), EncodeDate(2004, 2, 29));
  EXPECT_EQ(ini.ReadTime("D", "stamp", 1), EncodeTime(7, 5, 9, 0));
  EXPECT_EQ(ini.ReadDateTime("D", "stamp", 1), dt);
  EXPECT_EQ(ini.ReadDate("D", "day", 1), EncodeDate(2004, 2, 29));
  EXPECT_EQ(ini.ReadTime("D", "clock", 1), EncodeTime(7, 5, 9, 0));
  for (const char* key : {"bad", "number", "empty", "none", "missing"}) {
    EXPECT_EQ(ini.ReadDate("D", key, 42.5), 42.5) << key;
    EXPECT_EQ(ini.ReadDateTime("D", key, 42.5), 42.5) << key;
  }
}

}  // namespace
}  // namespace qv
