// What a start says where a lock file or the list of held folders cannot be used: what is wrong,
// and a remedy that fits it.
#include "base/folder_lock_texts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/rtl/stream.h"
#include "support/english_texts.h"

namespace qv {
namespace {

// Account is the assumed home folder and List the held-folders list inside it; every list case
// hands List to HeldListRefusal.
const std::string Account = "/home/me/", List = "/home/me/.local/state/quarvel-held/";

// Each says what is wrong as it is, with what helps there and without advice that does not fit
// (a folder "repaired" that is the user's and closed already, "/" made writable, a file called a
// folder, a damaged file where the disk is full).
TEST(FolderLockTexts, ARefusalSaysWhatIsWrongAndWhatHelps) {
  // Each case names the situation, the language of the shipped texts, the failing folder, the
  // fault kind and errno value, and the texts the message must and must not contain. The account's
  // own home faults go through HeldListRefusal with the home as the folder.
  const struct {
    const char* what;
    std::string language;
    std::string folder;  // that fails, in the list's refusal
    TLockFault fault;
    // The errno shown with the fault: the System and ReadOnly cases expect its system text quoted
    // in the message.
    int code;
    std::string lock_file;  // the lock file's refusal; "" for the list's
    // says lists phrases that must appear and never lists phrases that must not, such as advice
    // that fits a different fault.
    std::vector<std::string> says, never;
    // Defaulting to empty lets every case outside the home's way leave this field out.
    std::string home = "";  // the refusal of a home whose way fails at folder; "" for the list's
  } cases[] = {
      {"a file in the list's place",
       "ENU",
       List,
       TLockFault::NotFolder,
       ENOTDIR,
       "",
       {"\"" + List + "\" cannot be used: it is not a folder.", "remove or rename that file"},
       {"that folder"}},
      {"a file in the list's place, German",
       "DEU",
       List,
       TLockFault::NotFolder,
       ENOTDIR,
       "",
       {"dort liegt kein Ordner", "entfernen Sie diese Datei"},
       {"diesen Ordner"}},
      {"a file in the place of a folder on the way",
       "ENU",
       Account + ".local/",
       TLockFault::NotFolder,
       ENOTDIR,
       "",
       {"\"/home/me/.local\" on its way is not a folder", "remove or rename that file"},
       {"must belong to you", "/home/me/.local/\""}},
      {"a folder on the way that nothing can be written in",
       "ENU",
       Account + ".local/state/",
       TLockFault::ReadOnly,
       EACCES,
       "",
       {"the folder \"/home/me/.local/state/\" on its way: nothing can be written in it (" + SystemErrorText(EACCES) +
            ")",
        "made writable for you"},
       {"must belong to you"}},
      {"another user's folder on the way",
       "ENU",
       Account + ".local/",
       TLockFault::Foreign,
       EACCES,
       "",
       {"another user owns it", "must belong to you"},
       {}},
      {"a folder on the way whose default ACL lets others write, German",
       "DEU",
       Account + ".local/",
       TLockFault::DefaultAcl,
       EACCES,
       "",
       {"„/home/me/.local/“ auf dem Weg dorthin: seine Standard-ACL lässt andere", "muss Ihnen (oder dem System)"},
       {}},
      {"the list on a full disk",
       "ENU",
       List,
       TLockFault::System,
       ENOSPC,
       "",
       {SystemErrorText(ENOSPC), "free space"},
       {"remove or repair"}},
      {"a folder on the way beyond the disk quota",
       "DEU",
       Account + ".local/",
       TLockFault::System,
       EDQUOT,
       "",
       {"Speicherkontingent ist aufgebraucht", "schaffen Sie Platz"},
       {"reparieren"}},
      {"an account's home that is missing",
       "ENU",
       "/nowhere/",
       TLockFault::HomeMissing,
       ENOENT,
       "",
       {"your account's home folder \"/nowhere/\" does not exist", "created"},
       {}},
      {"the root folder as the account's home",
       "ENU",
       "/",
       TLockFault::HomeReadOnly,
       EACCES,
       "",
       {"your account's home folder \"/\" cannot be written", "a home folder of its own"},
       {"made writable", "//"}},
      {"the root folder as the account's home, German",
       "DEU",
       "/",
       TLockFault::HomeReadOnly,
       EACCES,
       "",
       {"„/“ kann nicht beschrieben werden", "einen eigenen persönlichen Ordner"},
       {"beschreibbar machen", "//"}},
      {"a lock file on a full disk",
       "ENU",
       "",
       TLockFault::System,
       ENOSPC,
       "/data/.quarvel-data.lock",
       {"\"/data/.quarvel-data.lock\" cannot be made: " + SystemErrorText(ENOSPC), "free space"},
       {"remove or repair"}},
      {"a lock file on a full disk, German",
       "DEU",
       "",
       TLockFault::System,
       EDQUOT,
       "/data/.quarvel-data.lock",
       {"schaffen Sie Platz"},
       {"reparieren"}},
      {"another user's folder on a home's way",
       "ENU",
       Account + ".local/share/",
       TLockFault::Foreign,
       EACCES,
       "",
       {"home folder \"/home/me/.local/share/quarvel/\": the folder \"/home/me/.local/share/\" on its way: another "
        "user owns it",
        "must belong to you", "--home"},
       {"list"},
       Account + ".local/share/quarvel/"},
      {"a home that others may write in, German",
       "DEU",
       "/tmp/",
       TLockFault::Writable,
       EACCES,
       "",
       {"Programmordner „/tmp/“ nicht verwenden: andere dürfen darin schreiben", "muss Ihnen (oder dem System)"},
       {"auf dem Weg"},
       "/tmp/"},
      {"a folder on a home's way that cannot be looked into",
       "ENU",
       "/srv/closed/",
       TLockFault::System,
       EACCES,
       "",
       {"the folder \"/srv/closed/\" on its way: " + SystemErrorText(EACCES), "repaired", "--home"},
       {"must belong to you"},
       "/srv/closed/home/"},
      {"a lock file that is a folder",
       "ENU",
       "",
       TLockFault::Folder,
       EISDIR,
       "/data/.quarvel-data.lock",
       {"it is a folder", "remove or repair that file"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Loads the case's language texts for the length of this one iteration.
    const test::ShippedTexts texts(c.language);
    // A non-empty home selects HomeWayRefusal, so it takes precedence over lock_file. Otherwise an
    // empty lock file selects HeldListRefusal with the fixed List, and a set one selects
    // LockFileRefusal.
    const std::string said = !c.home.empty()       ? HomeWayRefusal(c.home, c.folder, c.fault, c.code)
                             : c.lock_file.empty() ? HeldListRefusal(List, c.folder, c.fault, c.code)
                                                   : LockFileRefusal(c.lock_file, c.fault, c.code);
    // Phrases are matched as substrings, so each case pins key wording rather than the whole
    // sentence; the full message is printed on failure.
    for (const std::string& part : c.says) EXPECT_NE(said.find(part), std::string::npos) << said;
    // The never parts reject unfitting advice and wrong quoting, as "//" rejects a doubled slash
    // in the quoted root folder.
    for (const std::string& part : c.never) EXPECT_EQ(said.find(part), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace qv
