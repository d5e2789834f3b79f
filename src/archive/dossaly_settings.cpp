#include "archive/dossaly_settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "archive/archive_globals.h"
#include "archive/dy_doc_type_info.h"
#include "base/app_globals.h"
#include "base/dt_stamp.h"
#include "base/ini_file2.h"
#include "base/res_string.h"
#include "platform/rtl/text_utils.h"

namespace qv {

namespace {

constexpr const char* MainSection = "Dossaly";
constexpr const char* DocSectionPrefix = "Document";

std::string Int(int64_t v) { return std::to_string(v); }

// The decimal text of v, in digits, for the long lists that take no memory of their own per item.
std::string_view Digits(int64_t v, char (&digits)[24]) {
  return std::string_view(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, v).ptr - digits));
}
std::string Bool(bool v) { return v ? "1" : "0"; }

std::string Folded(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

const std::string* Value(const TIniFile::TKeyValues& keys, const char* ident) {
  for (const auto& [name, value] : keys)
    if (SameText(name, ident)) return &value;
  return nullptr;
}

// The file's values are read without the blanks around them: a list entry's name or file with
// such blanks would read back as another one, so nothing is written then.
void CheckBlankEnds(const std::string& file, std::string_view section, const char* key, const std::string& value) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  if (!value.empty() && (blank(value.front()) || blank(value.back())))
    throw EStoredFieldError(LoadResString("DY_DocNameBlanks") + " " + file + " [" + std::string(section) + " " + key +
                            "]");
}

// The stored folder with "/" between its folders and at its end, a relative one relative; "" when
// none is stored.
std::string StoredDataPath(const TIniFile2& ini) {
  std::string path = ini.ReadString(MainSection, "DataPath", "");
  if (path.empty()) return path;
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.back() != '/') path += '/';
  return path;
}

// A relative folder lies in the home, wherever the program was started from.
std::string DataPathOf(const TIniFile2& ini, const std::string& home) {
  const std::string path = StoredDataPath(ini);
  if (path.empty()) return home + "Dossaly/";
  return path.front() == '/' ? path : home + path;
}

}  // namespace

std::string StoredArchiveDataPath(const std::string& ini_file, const std::string& home) {
  struct stat st {};
  if (::stat(ini_file.c_str(), &st) != 0) return home + "Dossaly/";
  return DataPathOf(TIniFile2(ini_file), home);
}

bool LoadDossalySettings(TDY_OwnedList<TDY_DocInfo>& docs, TDY_DocTypeList& types) {
  struct stat st {};
  const bool there = ::stat(ArchiveIniFile.c_str(), &st) == 0;
  if (there) {
    TIniFile2 ini(ArchiveIniFile);
    ArchiveDataPath = DataPathOf(ini, ExePath);
    UseWinLogon = ini.ReadBool(MainSection, "UseWinLogon", false);
    PwdOnStartup = ini.ReadBool(MainSection, "PwdOnStartup", true);
    PwdOnSign = ini.ReadBool(MainSection, "PwdOnSign", true);
    SendEmailOnAlarmOffline = ini.ReadBool(MainSection, "SendEmailOnAlarmOffline", false);
    SendEmailOnAlarmRecorder = ini.ReadBool(MainSection, "SendEmailOnAlarmRecorder", false);
    AlwaysSendAlarmEmail = ini.ReadBool(MainSection, "AlwaysSendAlarmEmail", false);
    SendAlarmEmailInterval = ini.ReadTime(MainSection, "SendAlarmEmailInterval", EncodeTime(0, 15, 0, 0));
    InactInterval = ini.ReadInteger(MainSection, "InactInterval", 5);
    UseInactTimer = ini.ReadBool(MainSection, "UseInactTimer", false);
    // The document sections in one pass over the file (the first section of a name counts, as
    // for every read), so that a long list loads in time linear in its length.
    const auto all = ini.ReadAllSections();
    std::unordered_map<std::string, const TIniFile::TKeyValues*> sections;
    int64_t last_present = -1;
    const std::string prefix = Folded(DocSectionPrefix);
    for (const auto& [name, keys] : all) {
      const std::string folded = Folded(name);
      if (!sections.emplace(folded, &keys).second) continue;
      int32_t i = 0;
      if (folded.compare(0, prefix.size(), prefix) == 0 && folded.size() > prefix.size() &&
          std::all_of(folded.begin() + static_cast<std::ptrdiff_t>(prefix.size()), folded.end(),
                      [](char c) { return c >= '0' && c <= '9'; }) &&
          TIniFile::ParseInteger(folded.substr(prefix.size()), i))
        last_present = std::max<int64_t>(last_present, i);
    }
    // A missing section in the list still gives an entry with the defaults; a count beyond the
    // last section is damage and gives none.
    const int64_t count = std::min<int64_t>(ini.ReadInteger(MainSection, "NumDocs", 0), last_present + 1);
    docs.Clear();
    for (int64_t i = 0; i < count; ++i) {
      auto entry = std::make_unique<TDY_DocInfo>();
      entry->TypeID = -1;
      const auto it = sections.find(prefix + Int(i));
      if (it != sections.end()) {
        const TIniFile::TKeyValues& keys = *it->second;
        if (const std::string* v = Value(keys, "Name")) entry->Name = *v;
        if (const std::string* v = Value(keys, "FileName")) entry->FileName = *v;
        int32_t n = 0;
        if (const std::string* v = Value(keys, "DocTypeID"); v && TIniFile::ParseInteger(*v, n)) entry->TypeID = n;
        if (const std::string* v = Value(keys, "DocOpen"); v && TIniFile::ParseInteger(*v, n)) entry->DocOpen = n != 0;
      }
      docs.Add(std::move(entry));
    }
  }
  types.LoadFromIni();
  return there;
}

void SaveDossalySettings(const TDY_OwnedList<TDY_DocInfo>& docs, const TDY_DocTypeList& types) {
  if (ArchiveIniFile.empty()) return;
  TIniFile2 ini(ArchiveIniFile);
  // A relative data folder stays relative while it names the data folder: the home can be moved
  // with the folders inside it.
  std::string data_path = StoredDataPath(ini);
  if (data_path.empty() || data_path.front() == '/' || ExePath + data_path != ArchiveDataPath.Get())
    data_path = ArchiveDataPath;
  // Everything in one rewrite of the file, so a crash leaves the old settings or the new ones.
  TIniFile::TKeyValues keys = {{"DataPath", data_path},
                               {"UseWinLogon", Bool(UseWinLogon)},
                               {"PwdOnStartup", Bool(PwdOnStartup)},
                               {"PwdOnSign", Bool(PwdOnSign)},
                               {"SendEmailOnAlarmOffline", Bool(SendEmailOnAlarmOffline)},
                               {"SendEmailOnAlarmRecorder", Bool(SendEmailOnAlarmRecorder)},
                               {"AlwaysSendAlarmEmail", Bool(AlwaysSendAlarmEmail)},
                               {"SendAlarmEmailInterval", TimeToTagStr(SendAlarmEmailInterval)},
                               {"InactInterval", Int(InactInterval)},
                               {"UseInactTimer", Bool(UseInactTimer)},
                               {"NumDocs", Int(docs.Count())}};
  // The sections go straight into the lines they become, in the memory of the file's last
  // rewrite: a long list costs no memory of its own per document.
  TIniSections write(ini);
  write.Erase(MainSection);
  // A damaged count erases no more sections than the file holds.
  const int64_t old_count =
      std::min<int64_t>(ini.ReadInteger(MainSection, "NumDocs", 0), static_cast<int64_t>(ini.SectionCount()));
  write.EraseNumbered(DocSectionPrefix, old_count);
  std::vector<std::string> erase;
  std::vector<std::pair<std::string, TIniFile::TKeyValues>> sections;
  types.IniContent(ini, erase, keys, sections);
  for (const std::string& e : erase) write.Erase(e);
  write.Reserve(static_cast<size_t>(docs.Count()) + sections.size() + 1, 512 + 112 * static_cast<size_t>(docs.Count()));
  write.AddSection(MainSection);
  for (const auto& [ident, value] : keys) write.AddKey(ident, value);
  // A line break in a stored text would add keys of its own: nothing is written then.
  CheckStoredField(ini.FileName(), std::string(MainSection) + " DataPath", data_path);
  const TIniKeyNames doc_keys{"Name", "FileName", "DocTypeID", "DocOpen"};
  // Each section's name is the prefix with the number written after it in place.
  char name[40];
  const size_t prefix_length = std::char_traits<char>::length(DocSectionPrefix);
  std::memcpy(name, DocSectionPrefix, prefix_length);
  char type_id[24];
  for (int i = 0; i < docs.Count(); ++i) {
    const TDY_DocInfo& e = *docs.Get(i);
    const std::string_view section(
        name, static_cast<size_t>(std::to_chars(name + prefix_length, name + sizeof name, i).ptr - name));
    const uint32_t controls =
        write.AddSection(section, doc_keys, {e.Name, e.FileName, Digits(e.TypeID, type_id), e.DocOpen ? "1" : "0"});
    // A control character is refused with the field's name before anything is written.
    if ((controls & 1) != 0) CheckStoredField(ini.FileName(), std::string(section) + " Name", e.Name);
    if ((controls & 2) != 0) CheckStoredField(ini.FileName(), std::string(section) + " FileName", e.FileName);
    CheckBlankEnds(ini.FileName(), section, "Name", e.Name);
    CheckBlankEnds(ini.FileName(), section, "FileName", e.FileName);
  }
  for (const auto& [section, values] : sections) {
    write.AddSection(section);
    for (const auto& [ident, value] : values) write.AddKey(ident, value);
  }
  ini.ReplaceSections(std::move(write));
}

}  // namespace qv
