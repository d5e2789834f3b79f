// The reasons of system errors in the program's words, in the language in use.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include "platform/rtl/stream.h"
#include "support/english_texts.h"

namespace qv {
namespace {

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
  SetSystemErrorWords(nullptr);
  std::set<std::string> keys;
  for (const TReason& r : kReasons) {
    SCOPED_TRACE(r.english);
    EXPECT_EQ(SystemErrorText(r.err), r.english);
    ASSERT_NE(SystemErrorKey(r.err), nullptr);
    EXPECT_TRUE(keys.insert(SystemErrorKey(r.err)).second);
  }
  for (const char* language : {"ENU", "DEU"}) {
    SCOPED_TRACE(language);
    const test::ShippedTexts texts(language);
    for (const TReason& r : kReasons)
      EXPECT_EQ(SystemErrorText(r.err), std::string(language) == "ENU" ? r.english : r.german);
    EXPECT_EQ(SystemErrorKey(EPROTO), nullptr);
    EXPECT_EQ(SystemErrorText(EPROTO), std::strerror(EPROTO));
    EXPECT_EQ(SystemErrorText(-1), std::strerror(-1));
  }
  // Without a language file the keys have no text: the English words stand.
  EXPECT_EQ(SystemErrorText(ENOSPC), "Not enough space on the disk");
}

}  // namespace
}  // namespace qv
