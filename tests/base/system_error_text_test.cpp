// The reasons of system errors in the program's words, in the language in use.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "platform/rtl/file_io.h"
#include "platform/rtl/stream.h"
#include "support/english_texts.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

// An errno together with the reason text expected for it in English and in German.
struct TReason {
  int err;
  const char* english;
  const char* german;
};
constexpr TReason kReasons[] = {
    {ENOENT, "The file or folder does not exist", "Die Datei oder der Ordner existiert nicht"},
    {ENOTDIR, "A part of the path is not a folder", "Ein Teil des Pfades ist kein Ordner"},
    {EROFS, "The drive is read-only", "Das Laufwerk ist schreibgeschützt"},
    {EACCES, "No access permission", "Keine Zugriffsberechtigung"},
    {EPERM, "The operation is not permitted", "Der Vorgang ist nicht erlaubt"},
    {ENOSPC, "Not enough space on the disk", "Nicht genügend Platz auf dem Datenträger"},
    {EDQUOT, "The disk quota is used up", "Das Speicherkontingent ist aufgebraucht"},
    {EFBIG, "The file is too large", "Die Datei ist zu groß"},
    {EEXIST, "The file or folder exists already", "Die Datei oder der Ordner existiert bereits"},
    {EISDIR, "It is a folder, not a file", "Es ist ein Ordner, keine Datei"},
    {ENOTEMPTY, "The folder is not empty", "Der Ordner ist nicht leer"},
    {EIO, "The device reported a read or write error", "Das Gerät meldet einen Lese- oder Schreibfehler"},
    {EBUSY, "The file or device is in use", "Die Datei oder das Gerät ist belegt"},
    {ENAMETOOLONG, "The name is too long", "Der Name ist zu lang"},
    {ELOOP, "The path runs through too many links", "Der Pfad führt über zu viele Verknüpfungen"},
    {EMFILE, "Too many files are open", "Zu viele Dateien sind geöffnet"},
    {EXDEV, "The target lies on another drive", "Das Ziel liegt auf einem anderen Laufwerk"},
    {ENODEV, "The device does not exist", "Das Gerät ist nicht vorhanden"},
    {ENOMEM, "Not enough memory", "Nicht genug Arbeitsspeicher"},
};

// The runtime alone has its English words; each shipped language gives its own, and an errno
// without words of its own keeps the system's text in every language.
TEST(SystemErrorText, CommonReasonsInTheProgramsWordsOfEachLanguage) {
  // With no words installed, SystemErrorText gives the runtime's own English texts.
  SetSystemErrorWords(nullptr);
  std::set<std::string> keys;
  for (const TReason& r : kReasons) {
    SCOPED_TRACE(r.english);
    EXPECT_EQ(SystemErrorText(r.err), r.english);
    ASSERT_NE(SystemErrorKey(r.err), nullptr);
    // insert().second is false for a key seen before, so every errno in the table must have a key
    // of its own.
    EXPECT_TRUE(keys.insert(SystemErrorKey(r.err)).second);
  }
  for (const char* language : {"ENU", "DEU"}) {
    SCOPED_TRACE(language);
    // ShippedTexts loads the shipped language file only for the life of this scope.
    const test::ShippedTexts texts(language);
    for (const TReason& r : kReasons)
      EXPECT_EQ(SystemErrorText(r.err), std::string(language) == "ENU" ? r.english : r.german);
    // EPROTO has no key, and -1 has none either, so both give the system's strerror text.
    EXPECT_EQ(SystemErrorKey(EPROTO), nullptr);
    EXPECT_EQ(SystemErrorText(EPROTO), std::strerror(EPROTO));
    EXPECT_EQ(SystemErrorText(-1), std::strerror(-1));
  }
  // Without a language file the keys have no text: the English words stand.
  EXPECT_EQ(SystemErrorText(ENOSPC), "Not enough space on the disk");
}

// A file that cannot be written, created, opened or read is named with the system's reason in the
// language in use, as a box shows it; without a language file the runtime's English words stand.
TEST(SystemErrorText, TheRuntimesFailuresOnAFileNameItAndTheReasonInEachLanguage) {
  test::TempDir dir;
  const std::string missing = dir.File("no/such/folder/a.cfg");
  const std::string full = dir.File("full.cfg");
  std::filesystem::create_directories(dir.File("folder.cfg/inside"));
  const struct {
    const char* name;
    std::function<void()> fail;
    std::string file;
    const char* english;  // before the reason
    const char* german;
    const char* sep;
    int err;
  } cases[] = {
      {"a write beyond the room there is",
       [&] {
         TFileStream out(full, fmCreate);
         // The limit is set after the file is opened, so the 8-byte write exceeds it and fails
         // with EFBIG.
         const test::FileSizeLimit limit(4);
         out.WriteBuffer("12345678", 8);
       },
       full, "Stream write error: \"%s\"", "Fehler beim Schreiben der Datei „%s“", ": ", EFBIG},
      {"an append beyond it",
       [&] {
         const test::FileSizeLimit limit(4);
         AppendFileWhole(full, "12345678\r\n");
       },
       full, "Cannot write file \"%s\"", "Die Datei „%s“ kann nicht geschrieben werden", ": ", EFBIG},
      {"a new file in a missing folder", [&] { TFileStream(missing, fmCreate); }, missing, "Cannot create file \"%s\"",
       "Die Datei „%s“ kann nicht angelegt werden", ". ", ENOENT},
      {"a rewrite in a missing folder", [&] { WriteFileAtomic(missing, "x"); }, missing, "Cannot create file \"%s\"",
       "Die Datei „%s“ kann nicht angelegt werden", ". ", ENOENT},
      {"a rewrite over a folder", [&] { WriteFileAtomic(dir.File("folder.cfg"), "x"); }, dir.File("folder.cfg"),
       "Cannot write file \"%s\"", "Die Datei „%s“ kann nicht geschrieben werden", ". ", EISDIR},
      {"an open of a missing file", [&] { TFileStream(missing, fmOpenRead); }, missing, "Cannot open file \"%s\"",
       "Die Datei „%s“ kann nicht geöffnet werden", ". ", ENOENT},
      {"a read of a missing file", [&] { ReadFileBytes(missing); }, missing, "Cannot open file \"%s\"",
       "Die Datei „%s“ kann nicht geöffnet werden", ": ", ENOENT},
  };
  // An empty name means no language file, so the runtime's English words apply.
  for (const char* language : {"", "ENU", "DEU"}) {
    SCOPED_TRACE(*language ? language : "no language file");
    std::optional<test::ShippedTexts> texts;
    if (*language) texts.emplace(language);
    const bool german = std::string(language) == "DEU";
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      std::string expected = german ? c.german : c.english;
      // The file path replaces %s; then come the case's separator and the errno's reason, both in
      // the same language.
      expected.replace(expected.find("%s"), 2, c.file);
      expected += c.sep + SystemErrorText(c.err);
      try {
        c.fail();
        // This line is reached only when fail() does not throw, and that counts as a failure.
        ADD_FAILURE() << "no failure";
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), expected);
      }
    }
  }
}

}  // namespace
}  // namespace qv
