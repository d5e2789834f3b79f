/*
 * Keeps the archive's users and groups with their rights, loads them from an INI file and saves
 * them back, where each entry's Params value is an enciphered block of name=value lines, and
 * drives the logon, user and group dialogs through factory hooks. Load fills the owned group and
 * user lists and remembers the file's bytes. It marks the store refused or damaged, and Save then
 * declines to overwrite it. Refresh reloads when the bytes on disk differ and finds the current
 * user again by id. Each dialog flow refreshes before showing and again before storing, merges
 * only what the user changed, and saves through RecordDeed together with an audit event, undoing
 * the change in memory if that throws. Rights are bits of a group's Rights mask, checked through
 * the current user's GroupID and mapped to the commands that ApplyRights enables.
 */
#include "archive/dy_user_manager.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <unordered_map>

#include "archive/archive_globals.h"
#include "archive/archive_start.h"
#include "archive/dy_audit_manager.h"
#include "archive/dy_crypt.h"
#include "base/archive_hooks.h"
#include "base/ini_file2.h"
#include "base/msg_handler.h"
#include "base/res_string.h"
#include "crypto/as_coding.h"
#include "crypto/prime_generator.h"
#include "crypto/rsa_cryptography.h"
#include "platform/rtl/convert_error.h"
#include "platform/rtl/msg_dlg_types.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/format.h"
#include "platform/rtl/text_encoding.h"
#include "platform/rtl/text_utils.h"

namespace qv {

// The process-wide manager that the free functions UserHasRight and DemandRight consult; the
// destructor resets it only when it points at the manager being destroyed.
TDY_UserManager* UserManager = nullptr;
// Factories and callbacks supplied from outside; each use in this file first checks that the hook
// is set, and a missing dialog factory makes the flow return without doing anything.
std::function<std::unique_ptr<TLogonDialogPort>()> CreateLogonDialog;
std::function<std::unique_ptr<TEditUserDialogPort>()> CreateEditUserDialog;
std::function<std::unique_ptr<TAdminListDialogPort>()> CreateAdminUserDialog;
std::function<std::unique_ptr<TAdminListDialogPort>()> CreateAdminGroupDialog;
std::function<std::unique_ptr<TEditGroupDialogPort>()> CreateEditGroupDialog;
std::function<void(const std::vector<TUserSheetPage>&)> PrintUserSheet;
std::function<void(const std::string&, const std::function<void()>&)> RunUnderProgress;
std::function<void(const std::string&, bool)> SetCommandEnabled;
std::function<void()> TerminateProgram;

namespace {

// Parameter keys of the rights, indexed by right number; index r is also bit r of a group's Rights
// mask, and UserAction2String prefixes the key with "ua_" to find the right's resource text.
const char* const RightKeys[UserRightCount] = {"IsAdmin",      "CreateDocument",  "CreateDocumentType", "SignDocument",
                                               "EditDocument", "SaveDocument",    "SaveDocumentAs",     "PageSetup",
                                               "EditDiagram",  "OptionsProtocol", "OptionsAutoMon",     "EditDevice",
                                               "ReadData",     "ShowAuditLog"};

// The commands each right enables; archive actions of rights 3 to 7 also need an open document.
struct TRightItems {
  // Commands of the archive window, switched by ApplyRights; the logger list is switched there too
  // and is the only one RightOfCommand searches.
  std::vector<const char*> archive;
  std::vector<const char*> logger;
};
// The right must lie in 0 to UserRightCount - 1, since it indexes the table directly.
const TRightItems& ItemsOfRight(int right) {
  static const TRightItems table[UserRightCount] = {
      {{"AdminGroupAction", "OptionsAction"}, {}},
      {{"NewDocumentAction", "DeleteDocumentAction", "NewDocOfTypeAction"}, {}},
      {{"NewDocumentTypeAction", "EditDocumentTypeAction", "EditKnownDocumentTypeAction", "DeleteDocTypeAction"}, {}},
      {{"SignDocumentAction"}, {}},
      {{"AddCommentAction"}, {}},
      {{"FileSaveAction"}, {}},
      {{"FileSaveAsAction"}, {}},
      {{"FilePageSetupAction"}, {"FMenPageSetup"}},
      {{}, {}},
      {{}, {"OMenProtocol"}},
      {{}, {"OMenAutoMon"}},
      {{}, {"IMenComm", "IMenExplorer", "IMenDelDevice", "IMenReadCfg"}},
      {{},
       {"IMenReadMem", "IMenClearMem", "IMenSyncClock", "ReadMemButton", "IMenRecorder", "RecorderBtn",
        "AutoScrollBtn"}},
      {{"ShowAuditLogAction"}, {}}};
  return table[right];
}

// Parses an optionally signed decimal with no blanks and throws on an empty text, a lone sign, any
// other character or a value outside int32_t. The loop lets the magnitude reach INT32_MAX + 1, so
// "-2147483648" gives INT32_MIN, while "2147483648" passes the loop and is refused by the final
// range check. The bound inside the loop keeps a long digit string from overflowing the 64-bit
// sum.
int32_t StrToInt32(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) throw ConvertError(TConvertKind::ckInteger, text);
  int64_t v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') throw ConvertError(TConvertKind::ckInteger, text);
    v = v * 10 + (text[i] - '0');
    if (v > static_cast<int64_t>(INT32_MAX) + 1) throw ConvertError(TConvertKind::ckInteger, text);
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) throw ConvertError(TConvertKind::ckInteger, text);
  return static_cast<int32_t>(v);
}

// name=value lines joined by CR LF; the first line of a name gives its value.
std::unordered_map<std::string, std::string> ParseLines(const std::string& text) {
  std::unordered_map<std::string, std::string> values;
  size_t pos = 0;
  while (pos < text.size()) {
    // A final line without CR LF runs to the end of the text; pos then passes the size and the
    // loop ends.
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    const size_t eq = line.find('=');
    // Lines without '=' are skipped, and the value is everything after the first '=', so it may
    // itself contain '='.
    if (eq != std::string::npos) values.emplace(line.substr(0, eq), line.substr(eq + 1));
    pos = end + 2;
  }
  return values;
}

// An absent name reads as an empty string: StrToInt32 refuses it, and the text fields take it as
// empty.
std::string ValueOf(const std::unordered_map<std::string, std::string>& values, const char* name) {
  auto it = values.find(name);
  return it == values.end() ? std::string() : it->second;
}

std::string Line(const char* name, const std::string& value) { return std::string(name) + "=" + value + "\r\n"; }

// Values are enciphered in Windows-1252, so characters outside it do not survive; Deciphered
// reverses both steps when Load reads the file.
std::string Enciphered(const std::string& text) { return ArchiveCrypt().Encrypt(Utf8ToCp1252(text)); }

std::string Deciphered(const std::string& hex) { return Cp1252ToUtf8(ArchiveCrypt().Decrypt(hex)); }

// The login name of the process's user, or empty if the lookup fails; it is cut to 128 bytes, as
// WindowsUserIndex also does with whatever a replacement hook returns.
std::string DefaultSystemUserName() {
  struct passwd pw;
  struct passwd* found = nullptr;
  std::vector<char> buf(16384);
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_name) return {};
  std::string name = found->pw_name;
  if (name.size() > 128) name.resize(128);
  return name;
}

bool FileExists(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0;
}

// Commands are switched only when the host has installed SetCommandEnabled.
void SetItem(const std::string& name, bool enabled) {
  if (SetCommandEnabled) SetCommandEnabled(name, enabled);
}

}  // namespace

// Replaceable hook that WindowsUserIndex calls to learn the system user's name.
std::function<std::string()> SystemUserName = DefaultSystemUserName;

// An out-of-range right shows an error box and returns a placeholder instead of throwing.
std::string UserAction2Param(int right) {
  if (right >= 0 && right < UserRightCount) return RightKeys[right];
  ArchiveErrorBox("UserAction2Param: Unknown Action !!");
  return "*** UNKNOWN ACTION ***";
}

std::string UserAction2String(int right) {
  if (right >= 0 && right < UserRightCount) return std::string("ua_") + RightKeys[right];
  ArchiveErrorBox("UserAction2String: Unknown Action !!");
  return "ua_UnKnown";
}

// Composes combining accents into single letters before the round trip through Windows-1252, so a
// letter typed with a combining accent is stored as that one letter when Windows-1252 has it.
// Names and passwords are compared in this form.
std::string UserStoredForm(const std::string& text) { return Cp1252ToUtf8(Utf8ToCp1252(ComposeText(text))); }

namespace {
// The form an older version stored a typed text in, with "?" for the accent of a letter typed
// with a combining accent: its names and passwords still open their accounts.
std::string OlderStoredForm(const std::string& text) { return Cp1252ToUtf8(Utf8ToCp1252(text)); }
}  // namespace

// Writes every right as True or False; ParseGroupParams grants nothing for any other value, a
// missing key included.
std::string GroupParamsText(const TDY_Group& group) {
  std::string text = Line("GroupID", std::to_string(group.GroupID)) + Line("GroupName", group.GroupName);
  for (int r = 0; r < UserRightCount; ++r) text += Line(RightKeys[r], group.Has(r) ? "True" : "False");
  return text;
}

std::string UserParamsText(const TDY_User& user) {
  std::string text = Line("UserID", std::to_string(user.UserID)) + Line("UserName", user.UserName) +
                     Line("Password", user.Password) + Line("FirstName", user.FirstName) +
                     Line("SurName", user.SurName) + Line("Company", user.Company) + Line("Email", user.Email) +
                     Line("UserInfo", user.UserInfo) + Line("GroupID", std::to_string(user.GroupID)) +
                     Line("RSAPrivateKey", user.RSAPrivateKey) + Line("RSAPublicKey", user.RSAPublicKey);
  // The certificate is Base64 encoded so that its bytes cannot break the line format; a user
  // without a certificate gets no such line.
  if (user.HasCertificate) text += Line("Certificate", Base64Coder().EncodeString(user.Certificate));
  return text;
}

TDY_Group ParseGroupParams(const std::string& text) {
  const auto values = ParseLines(text);
  TDY_Group group;
  // A missing or non-numeric GroupID makes the parse throw instead of yielding a group with id 0.
  group.GroupID = StrToInt32(ValueOf(values, "GroupID"));
  group.GroupName = ValueOf(values, "GroupName");
  for (int r = 0; r < UserRightCount; ++r)
    if (ValueOf(values, RightKeys[r]) == "True") group.Rights |= static_cast<uint16_t>(1u << r);
  return group;
}

// Only UserID and GroupID must be numbers; the other fields default to empty, and HasCertificate
// depends only on whether a non-empty Certificate value is present.
TDY_User ParseUserParams(const std::string& text) {
  const auto values = ParseLines(text);
  TDY_User user;
  user.UserID = StrToInt32(ValueOf(values, "UserID"));
  user.UserName = ValueOf(values, "UserName");
  user.Password = ValueOf(values, "Password");
  user.FirstName = ValueOf(values, "FirstName");
  user.SurName = ValueOf(values, "SurName");
  user.Company = ValueOf(values, "Company");
  user.Email = ValueOf(values, "Email");
  user.UserInfo = ValueOf(values, "UserInfo");
  user.GroupID = StrToInt32(ValueOf(values, "GroupID"));
  user.RSAPrivateKey = ValueOf(values, "RSAPrivateKey");
  user.RSAPublicKey = ValueOf(values, "RSAPublicKey");
  const std::string certificate = ValueOf(values, "Certificate");
  user.HasCertificate = !certificate.empty();
  if (user.HasCertificate) user.Certificate = Base64Coder().DecodeString(certificate);
  return user;
}

// An empty file name makes the manager follow the global UsersFile, read again on each FileName
// call; a given name stays fixed. The file is loaded only if it exists, so a fresh installation
// starts unloaded and EnsureAdministrator can create the first account.
TDY_UserManager::TDY_UserManager(const std::string& file_name)
    : file_name_(file_name),
      follows_users_file_(file_name.empty()),
      prime_generator_(std::make_unique<TAS_PrimeGenerator>()),
      rsa_(std::make_unique<TAS_RSACryptography>()) {
  // The RSA object takes its primes from the owned generator; the destructor detaches it again.
  rsa_->SetPrimeGenerator(prime_generator_.get());
  rsa_->SetSmallPublicExp(0);
  if (FileExists(FileName())) Load();
}

std::string TDY_UserManager::FileName() const { return follows_users_file_ ? UsersFile : file_name_; }

// Runs before the owned members are destroyed, so the RSA object stops pointing at the generator
// first.
TDY_UserManager::~TDY_UserManager() {
  rsa_->SetPrimeGenerator(nullptr);
  if (UserManager == this) UserManager = nullptr;
}

// Resets the refusal and damage state, then reads the file twice: its raw bytes, which Refresh
// compares, and its sections for parsing. A read failure marks the store refused and keeps the
// lists as they were. A group or user section whose Params is empty, or fails to decipher or
// parse, is skipped, marked damaged and named, so that Save will not write a file that would lose
// it. loaded_ is set once the counts were readable, even if some sections were damaged.
void TDY_UserManager::Load() {
  refused_ = false;
  damaged_ = false;
  unread_sections_.clear();
  std::vector<std::pair<std::string, TIniFile::TKeyValues>> sections;
  try {
    file_bytes_ = ReadFileBytes(FileName());  // an unreadable file is refused, not taken as empty
    sections = TIniFile2(FileName()).ReadAllSections();
  } catch (const Exception& e) {
    refused_ = true;
    refuse_reason_ = e.Message();
    ArchiveErrorBox(FileName() + ": " + e.Message());
    return;
  }
  std::unordered_map<std::string, const TIniFile::TKeyValues*> by_name;
  // Section names are matched without regard to case; if two names differ only in case, the first
  // one read is used.
  for (const auto& [name, values] : sections) by_name.emplace(UpperCase(name), &values);
  // Looks a key up in a section without regard to case, returns the first match and reports
  // through found whether there was one.
  auto value = [&](const std::string& section, const std::string& key, bool& found) {
    found = false;
    auto s = by_name.find(UpperCase(section));
    if (s == by_name.end()) return std::string();
    for (const auto& [k, v] : *s->second)
      if (UpperCase(k) == UpperCase(key)) {
        found = true;
        return v;
      }
    return std::string();
  };
  // A count must be a whole number no larger than the file's sections: anything else is no
  // user list of ours, and iterating it could run for ever.
  auto count = [&](const std::string& section, const std::string& key, int32_t& n) {
    bool found;
    const std::string text = value(section, key, found);
    try {
      n = StrToInt32(text);
    } catch (const EConvertError&) {
      return false;
    }
    // Example: a file with 5 sections and NumUsers=9 is refused, as is a negative count or a
    // missing one, because an empty text does not convert.
    return found && n >= 0 && static_cast<size_t>(n) <= sections.size();
  };
  int32_t num_groups = 0, num_users = 0;
  if (!count("Groups", "NumGroups", num_groups) || !count("Users", "NumUsers", num_users)) {
    refused_ = true;
    refuse_reason_ = LoadResString("umg_NoUserList");
    ArchiveErrorBox(FileName() + ": " + refuse_reason_);
    return;
  }
  // The lists are cleared only here, so a refused file leaves the previous lists in place.
  groups_.clear();
  users_.clear();
  for (int32_t i = 0; i < num_groups; ++i) {
    const std::string section = "Group" + std::to_string(i);
    bool found;
    const std::string params = value(section, "Params", found);
    std::string reason = LoadResString("umg_NoParams");
    if (!params.empty()) {
      try {
        groups_.push_back(std::make_unique<TDY_Group>(ParseGroupParams(Deciphered(params))));
        continue;
      } catch (const Exception& e) {
        reason = Format(LoadResString("umg_DamagedParamsF"), e.Message());
      }
    }
    damaged_ = true;
    unread_sections_.push_back("[" + section + "]");
    ArchiveErrorBox(LoadResString("DY_ErrorReadGroup") + " " + FileName() + " [" + section + "]: " + reason);
  }
  for (int32_t i = 0; i < num_users; ++i) {
    const std::string section = "User" + std::to_string(i);
    bool found;
    const std::string params = value(section, "Params", found);
    std::string reason = LoadResString("umg_NoParams");
    if (!params.empty()) {
      try {
        users_.push_back(std::make_unique<TDY_User>(ParseUserParams(Deciphered(params))));
        continue;
      } catch (const Exception& e) {
        reason = Format(LoadResString("umg_DamagedParamsF"), e.Message());
      }
    }
    damaged_ = true;
    unread_sections_.push_back("[" + section + "]");
    ArchiveErrorBox(LoadResString("DY_ErrorReadUser") + " " + FileName() + " [" + section + "]: " + reason);
  }
  // A missing or unreadable MaxUserID becomes 0, and NextUserId then derives the next id from the
  // users' own ids.
  bool found;
  try {
    max_user_id_ = StrToInt32(value("Users", "MaxUserID", found));
  } catch (const EConvertError&) {
    max_user_id_ = 0;
  }
  loaded_ = true;
}

// Returns true only when the file's bytes differ from those last read or written and the file was
// loaded again; a manager that never loaded does nothing.
bool TDY_UserManager::Refresh() {
  if (!loaded_) return false;
  std::string bytes;
  try {
    bytes = ReadFileBytes(FileName());
  } catch (const Exception&) {
    return false;  // gone or unreadable: what is known stays, and a save says why it fails
  }
  if (bytes == file_bytes_) return false;
  // The lists are made anew (and an error box may run the event loop meanwhile): the current user
  // is then the entry of the same id, if it is still there.
  const int32_t current_id = CurrentUserId();
  // The pointers are cleared first because Load destroys the entries they point at.
  current_user_ = nullptr;
  current_group_ = nullptr;
  Load();
  // If the user's id is gone, nobody is current afterwards; the audit trail is told the result
  // either way.
  const int u = current_id < 0 ? -1 : IndexOfUserId(current_id);
  if (u >= 0) {
    current_user_ = users_[static_cast<size_t>(u)].get();
    const int g = IndexOfGroupId(current_user_->GroupID);
    if (g >= 0) current_group_ = groups_[static_cast<size_t>(g)].get();
  }
  SetAuditUser();
  return true;
}

// Records the bytes just written, so that the next Refresh does not take this program's own save
// for a change made by another program.
void TDY_UserManager::NoteWritten() {
  try {
    file_bytes_ = ReadFileBytes(FileName());
  } catch (const Exception&) {
    file_bytes_.clear();  // read again at the next look
  }
}

// Empty when saving is allowed. A refused file reports its read error; a damaged one lists the
// unread sections, for example "[User2], [User5]".
std::string TDY_UserManager::SaveRefusal() const {
  if (refused_) return Format(LoadResString("umg_UsersFileUnreadableF"), FileName(), refuse_reason_);
  if (!damaged_) return std::string();
  std::string sections;
  for (const std::string& section : unread_sections_) sections += (sections.empty() ? "" : ", ") + section;
  return Format(LoadResString("umg_UsersFileDamagedF"), FileName(), sections);
}

void TDY_UserManager::CheckWritable() const {
  if (const std::string refusal = SaveRefusal(); !refusal.empty()) throw EUsersFileError(refusal);
}

// Shows the refusal, with the text of kept_key appended when one is given, and returns true so
// that the caller stops before writing.
bool TDY_UserManager::RefusedInBox(const char* kept_key) const {
  std::string refusal = SaveRefusal();
  if (refusal.empty()) return false;
  if (kept_key) refusal += " " + LoadResString(kept_key);
  ArchiveErrorBox(refusal);
  return true;
}

namespace {

// A stored text with a control character refused by the file's writer, named as the user knows
// it: the field's word in the dialogs and the user or group it belongs to, not the file's section.
void CheckNamedField(const std::string& file, const char* owner_key, const std::string& owner, const char* word_key,
                     const std::string& value) {
  // Throws EStoredFieldError naming the field and its owner; control characters in the owner's own
  // name are shown as blanks in that message.
  if (!HasControlCharacter(value)) return;
  throw EStoredFieldError(FieldControlCharText(
      Format(LoadResString(owner_key), LoadResString(word_key), ControlCharactersToBlanks(owner)) + " [" + file + "]"));
}

}  // namespace

// Both entry points save the whole file, because Save writes the groups and the users together.
void TDY_UserManager::SaveGroups() { Save(); }

void TDY_UserManager::SaveUsers() { Save(); }

void TDY_UserManager::Save() {
  // A refused or damaged load throws EUsersFileError here, before any field is checked or anything
  // is written.
  CheckWritable();
  // Every field is checked before anything is written. The parameters are lines of their own
  // inside the enciphered value: a line break in a field would add a line, such as another
  // GroupID, that the next load takes.
  for (const auto& g : groups_)
    CheckNamedField(FileName(), "umg_FieldOfGroupF", g->GroupName, "D56_GroupName", g->GroupName);
  for (const auto& user : users_) {
    const TDY_User& u = *user;
    for (const auto& [word, value] : {std::pair<const char*, const std::string*>{"D55_UserID", &u.UserName},
                                      {"D55_Password1", &u.Password},
                                      {"D55_FirstName", &u.FirstName},
                                      {"D55_SurName", &u.SurName},
                                      {"D55_Company", &u.Company},
                                      {"D55_Email", &u.Email},
                                      {"umg_UserInfo", &u.UserInfo},
                                      {"umg_SignatureKeys", &u.RSAPrivateKey},
                                      {"umg_SignatureKeys", &u.RSAPublicKey}})
      CheckNamedField(FileName(), "umg_FieldOfUserF", u.UserName, word, *value);
  }
  // The groups and the users in one rewrite of the file: a save lands whole or leaves the file as
  // it was, so that no start finds users without their groups. "Users" is written anew after the
  // groups, where the file has it.
  TIniFile2 ini(FileName());
  // The old counts come from the file as it is now, not from the lists, so every old Group and
  // User section is erased even when the lists have shrunk; a negative count erases none.
  const int32_t old_groups = std::max(0, ini.ReadInteger("Groups", "NumGroups", 0));
  const int32_t old_users = std::max(0, ini.ReadInteger("Users", "NumUsers", 0));
  std::vector<std::string> erase;
  for (int32_t i = 0; i < old_groups; ++i) erase.push_back("Group" + std::to_string(i));
  erase.push_back("Users");
  for (int32_t i = 0; i < old_users; ++i) erase.push_back("User" + std::to_string(i));
  std::vector<std::pair<std::string, TIniFile::TKeyValues>> write;
  // Sections are numbered from 0 in list order, so after a deletion the later entries move down
  // one number.
  write.push_back({"Groups", {{"NumGroups", std::to_string(groups_.size())}}});
  for (size_t i = 0; i < groups_.size(); ++i)
    write.push_back({"Group" + std::to_string(i), {{"Params", Enciphered(GroupParamsText(*groups_[i]))}}});
  write.push_back(
      {"Users", {{"NumUsers", std::to_string(users_.size())}, {"MaxUserID", std::to_string(max_user_id_)}}});
  for (size_t i = 0; i < users_.size(); ++i)
    write.push_back({"User" + std::to_string(i), {{"Params", Enciphered(UserParamsText(*users_[i]))}}});
  ini.ReplaceSections(erase, write);
  NoteWritten();
}

// Adds the three starting groups with ids 1 to 3. 0x3FFF sets bits 0 to 13, and 0x3FFE sets the
// same bits without bit 0, the right stored under "IsAdmin"; the third group has no rights. Names
// are kept in stored form so that they compare with what is typed later.
void TDY_UserManager::AddDefaultGroups() {
  AddGroup({1, UserStoredForm(LoadResString("ug_Admin")), 0x3FFF});
  AddGroup({2, UserStoredForm(LoadResString("ug_User")), 0x3FFE});
  AddGroup({3, UserStoredForm(LoadResString("ug_Reader")), 0});
}

// Runs only when no file was loaded or refused. It creates the data folder without checking the
// result, adds the default groups and asks for the first administrator. If that dialog ends
// without storing, the end is audited and the program ends through the hook.
void TDY_UserManager::EnsureAdministrator() {
  if (loaded_ || refused_) return;
  ::mkdir(ArchiveDataPath.Get().c_str(), 0777);
  groups_.clear();
  AddDefaultGroups();
  // The administrator's store holds the groups too.
  if (EditUser(-2)) {
    // users_ was empty before the dialog, so the account it added is the only user.
    current_user_ = users_.front().get();
    current_group_ = groups_.front().get();
    SetAuditUser();
    loaded_ = true;
    return;
  }
  ArchiveErrorBox(LoadResString("umg_AdminNeeded"));
  AddAuditEvent(TDY_AuditEventKind::DossalyEnd);
  if (TerminateProgram) TerminateProgram();
}

// Returns true when a user is logged on at the end. With a current user the dialog asks only for
// the password, and on re-authentication the name cannot be edited. Without one, UseWinLogon
// preselects the system user's account and, unless PwdOnStartup is set, logs him on without
// showing the dialog.
bool TDY_UserManager::Logon(bool reauthenticate) {
  if (!loaded_ || !CreateLogonDialog) return false;
  Refresh();  // users and passwords changed by another program count
  std::unique_ptr<TLogonDialogPort> dialog = CreateLogonDialog();
  bool ok = false;
  if (current_user_) {
    dialog->SetUserName(current_user_->UserName);
    dialog->SetCaption(LoadResString("umg_EnterPassword"));
    if (reauthenticate) dialog->SetUserEditEnabled(false);
  } else if (UseWinLogon) {
    std::string name;
    const int index = WindowsUserIndex(name);
    if (index >= 0) {
      dialog->SetUserName(users_[static_cast<size_t>(index)]->UserName);
      if (!PwdOnStartup) {
        // Only the user: HasRight looks the group up by the user's GroupID.
        current_user_ = users_[static_cast<size_t>(index)].get();
        SetAuditUser();
        ok = true;
      }
    }
  }
  while (!ok) {
    const int result = dialog->ShowModal();
    if (result == mrCancel) break;
    // Any other modal result shows the dialog again.
    if (result != mrOk) continue;
    // A re-authentication is the current user's own: his name, whatever the edit holds.
    const std::string name = reauthenticate && current_user_ ? current_user_->UserName : dialog->UserText();
    if (CheckPassword(name, dialog->PasswordText())) {
      // CheckPassword succeeded, so IndexOfUserName is sure to find the name here.
      const TDY_User* user = users_[static_cast<size_t>(IndexOfUserName(name))].get();
      // Another user taking over at the re-log-on ends the session of the one before, in his name.
      if (current_user_ && current_user_ != user) AddAuditEvent(TDY_AuditEventKind::UserLogoff);
      SetCurrentUser(user->UserName);
      ok = true;
      break;
    }
    dialog->Beep();
    // An unknown name puts the focus on the name edit, and a known name with a wrong password on
    // the password edit, each with a caption saying which.
    if (IndexOfUserName(name) < 0) {
      dialog->SetCaption(LoadResString("umg_LogonFailureName"));
      dialog->SelectUserEdit();
    } else {
      dialog->SetCaption(LoadResString("umg_LogonFailurePasswd"));
      dialog->SelectPasswordEdit();
    }
    // Failed attempts, and the final logon or cancel, are audited only for a first logon, not for
    // a re-authentication.
    if (!reauthenticate) AddAuditEvent(TDY_AuditEventKind::UserLogonFailure, ComposeText(name), dialog->Caption());
  }
  if (!reauthenticate) AddAuditEvent(ok ? TDY_AuditEventKind::UserLogon : TDY_AuditEventKind::UserLogonCancel);
  return ok;
}

void TDY_UserManager::Logoff() {
  // The log-off is the leaving user's own event.
  if (current_user_) AddAuditEvent(TDY_AuditEventKind::UserLogoff);
  current_user_ = nullptr;
  current_group_ = nullptr;
  SetAuditUser();
  ApplyRights(false);
}

// Looks the group up by the current user's GroupID on each call instead of using current_group_,
// so a user logged on through the system name, with only the user set, still gets his rights. An
// unknown group grants nothing.
bool TDY_UserManager::HasRight(int right) const {
  if (!current_user_) return false;
  const int g = IndexOfGroupId(current_user_->GroupID);
  return g >= 0 && groups_[static_cast<size_t>(g)]->Has(right);
}

// Only logger commands are mapped; any other command yields -1.
int RightOfCommand(const std::string& item) {
  for (int r = 0; r < UserRightCount; ++r)
    for (const char* name : ItemsOfRight(r).logger)
      if (item == name) return r;
  return -1;
}

bool UserMayUseCommand(const std::string& item, bool tell) {
  const int right = RightOfCommand(item);
  // A command tied to no right is allowed; tell chooses between a demand that warns on refusal and
  // a silent check.
  return right < 0 || (tell ? DemandRight(right) : UserHasRight(right));
}

bool TDY_UserManager::DemandRight(int right) const {
  if (HasRight(right)) return true;
  RefuseRight(right);
  return false;
}

// Warns that the action is not allowed, naming the right through its "ua_" resource text; nothing
// is shown without MsgDialogProc.
void RefuseRight(int right) {
  const std::string text = LoadResString("umg_ActionNotAllowed") + " [" + LoadResString(UserAction2String(right)) + "]";
  if (MsgDialogProc) MsgDialogProc(text, TMsgDlgType::mtWarning, mbOK, 0, mbDialogDefault);
}

// Without a manager no right is held, and DemandRight below refuses every demand with the warning.
bool UserHasRight(int right) { return UserManager && UserManager->HasRight(right); }

bool DemandRight(int right) {
  if (UserManager) return UserManager->DemandRight(right);
  RefuseRight(right);
  return false;
}

// Enables each right's commands according to the current user's rights. The print actions depend
// only on whether a document is open, and the archive commands of the document rights need both.
// With nobody logged on, every command tied to a right is disabled.
void TDY_UserManager::ApplyRights(bool document_open) {
  SetItem("FilePrintAction", document_open);
  SetItem("FilePrintSetupAction", document_open);
  for (int r = 0; r < UserRightCount; ++r) {
    const bool has = HasRight(r);
    const bool needs_document = r >= urSignDocument && r <= urPageSetup;
    for (const char* item : ItemsOfRight(r).archive) SetItem(item, needs_document ? document_open && has : has);
    for (const char* item : ItemsOfRight(r).logger) SetItem(item, has);
  }
}

// Empty texts and id -1 stand for no logged-on user; Refresh relies on -1 to skip the search.
std::string TDY_UserManager::CurrentUserName() const { return current_user_ ? current_user_->UserName : ""; }
std::string TDY_UserManager::CurrentUserCertificate() const { return current_user_ ? current_user_->Certificate : ""; }
std::string TDY_UserManager::CurrentUserPrivateKey() const { return current_user_ ? current_user_->RSAPrivateKey : ""; }
std::string TDY_UserManager::CurrentUserPublicKey() const { return current_user_ ? current_user_->RSAPublicKey : ""; }
int32_t TDY_UserManager::CurrentUserId() const { return current_user_ ? current_user_->UserID : -1; }

std::string TDY_UserManager::UserNameOfId(int32_t id) const {
  const int i = IndexOfUserId(id);
  return i < 0 ? std::string() : users_[static_cast<size_t>(i)]->UserName;
}

// Tries the current stored form against all users first, then the older form, so an exact match
// wins over a match in the older form. A name with a letter typed with a combining accent thus
// finds a user stored with the composed letter, or else one stored by the older version with "?"
// in its place.
int TDY_UserManager::IndexOfUserName(const std::string& name) const {
  for (const std::string& stored : {UserStoredForm(name), OlderStoredForm(name)})
    for (size_t i = 0; i < users_.size(); ++i)
      if (users_[i]->UserName == stored) return static_cast<int>(i);
  return -1;
}

int TDY_UserManager::IndexOfUserId(int32_t id) const {
  for (size_t i = 0; i < users_.size(); ++i)
    if (users_[i]->UserID == id) return static_cast<int>(i);
  return -1;
}

int TDY_UserManager::IndexOfGroupId(int32_t id) const {
  for (size_t i = 0; i < groups_.size(); ++i)
    if (groups_[i]->GroupID == id) return static_cast<int>(i);
  return -1;
}

// Accepts the password in either stored form, so accounts saved by the older version still open.
bool TDY_UserManager::CheckPassword(const std::string& name, const std::string& password) const {
  const int i = IndexOfUserName(name);
  if (i < 0) return false;
  const std::string& stored = users_[static_cast<size_t>(i)]->Password;
  return stored == UserStoredForm(password) || stored == OlderStoredForm(password);
}

// An unknown name leaves the current user unchanged. An unknown group leaves current_group_ as it
// was, after the user has already been set.
void TDY_UserManager::SetCurrentUser(const std::string& name) {
  const int i = IndexOfUserName(name);
  if (i < 0) {
    ArchiveInfoBox("User not Found !");
    return;
  }
  current_user_ = users_[static_cast<size_t>(i)].get();
  SetAuditUser();
  const int g = IndexOfGroupId(current_user_->GroupID);
  if (g < 0) {
    ArchiveInfoBox("Group not Found !");
    return;
  }
  current_group_ = groups_[static_cast<size_t>(g)].get();
}

void TDY_UserManager::SetAuditUser() {
  if (AuditTrail) AuditTrail->SetCurrentUser(CurrentUserId(), CurrentUserName());
}

// Ids grow from the largest known one and are not given again after a deletion. Example: with
// MaxUserID missing and users of ids 3 and 7 the next ids are 8, then 9; an empty list gives 1.
int32_t TDY_UserManager::NextUserId() {
  if (max_user_id_ == 0)
    for (const auto& u : users_) max_user_id_ = std::max(max_user_id_, u->UserID);
  return ++max_user_id_;
}

// Returns -1 when there is no hook, no name or no user of that name; the name is handed back
// through the parameter in every case.
int TDY_UserManager::WindowsUserIndex(std::string& name) const {
  name = SystemUserName ? SystemUserName() : std::string();
  if (name.size() > 128) name.resize(128);
  return name.empty() ? -1 : IndexOfUserName(name);
}

bool TDY_UserManager::FindUserPublicKey(const std::string& name, std::string& public_key) const {
  const int i = IndexOfUserName(name);
  if (i < 0) return false;
  public_key = users_[static_cast<size_t>(i)]->RSAPublicKey;
  return true;
}

// Generates a key pair into the user's RSA fields, under the progress hook when one is set;
// key_user_ points at the user only while this call runs.
void TDY_UserManager::GenerateKeysFor(TDY_User& user) {
  key_user_ = &user;
  // Cleared on every way out: a failed or abandoned generation leaves no user behind.
  struct TForget {
    TDY_User*& user;
    ~TForget() { user = nullptr; }
  } forget{key_user_};
  auto work = [this] {
    // The work does nothing once key_user_ has been cleared.
    if (!key_user_) return;
    rsa_->GenerateKeys(64);
    key_user_->RSAPrivateKey = rsa_->PrivateKeyBitValue();
    key_user_->RSAPublicKey = rsa_->PublicKeyBitValue();
  };
  if (RunUnderProgress)
    RunUnderProgress(LoadResString("umg_GenKeys"), work);
  else
    work();
}

// Tells whether some user would still hold the administration right after a planned change. The
// user at user_index is either dropped (remove_user) or moved to new_group_id, and the group at
// group_index gets new_rights; an index of -1 plans no such change. Users of an unknown group
// count as no administrator. Callers first ask with no change, so an edit is blocked only when an
// administrator exists now.
bool TDY_UserManager::AdminRemains(int user_index, int32_t new_group_id, bool remove_user, int group_index,
                                   uint16_t new_rights) const {
  for (size_t i = 0; i < users_.size(); ++i) {
    int32_t group_id = users_[i]->GroupID;
    if (static_cast<int>(i) == user_index) {
      if (remove_user) continue;
      group_id = new_group_id;
    }
    const int g = IndexOfGroupId(group_id);
    if (g < 0) continue;
    const uint16_t rights = g == group_index ? new_rights : groups_[static_cast<size_t>(g)]->Rights;
    if (rights & (1u << urIsAdmin)) return true;
  }
  return false;
}

namespace {

// Audit text of one changed field: the key's resource text, then the old and new values after the
// From and To texts.
std::string ChangeItem(const char* key, const std::string& old_value, const std::string& new_value) {
  return LoadResString(key) + " " + LoadResString("umg_From") + ": " + old_value + " " + LoadResString("umg_To") +
         ": " + new_value;
}

void AppendItem(std::string& comment, const std::string& item) {
  if (!comment.empty()) comment += " ";
  comment += item;
}

void WarningBox(const std::string& text) {
  if (MsgDialogProc) MsgDialogProc(text, TMsgDlgType::mtWarning, mbOK, 0, mbDialogDefault);
}

// Why the dialog's texts cannot be stored as typed; empty when they can. A line break (a paste
// can carry one) would add lines to the user's parameters. A password letter outside
// Windows-1252 would be stored as "?", and then any other such letter would open the account.
std::string EntryRefusal(const TEditUserDialogPort& dialog) {
  // Texts are checked in dialog order, and the first field with a control character is the one
  // named.
  const std::pair<const char*, std::string> fields[] = {
      {"D55_UserID", dialog.UserText()},     {"D55_Password1", dialog.Password1()},
      {"D55_Password2", dialog.Password2()}, {"D55_FirstName", dialog.FirstName()},
      {"D55_SurName", dialog.SurName()},     {"D55_Company", dialog.Company()},
      {"D55_Email", dialog.Email()}};
  for (const auto& [label, text] : fields)
    if (HasControlCharacter(text)) return FieldControlCharText(LoadResString(label));
  // Checked as stored: a letter typed with a combining accent is the one letter.
  std::string lost;
  // Each character that CharsOutsideCp1252 returns is added once, stepping by CharacterLength so
  // that multi-byte characters stay whole; a letter found in both passwords is listed once.
  for (const std::string& password : {dialog.Password1(), dialog.Password2()}) {
    const std::string chars = CharsOutsideCp1252(ComposeText(password));
    for (size_t i = 0, len = 0; i < chars.size(); i += len) {
      len = CharacterLength(chars, i);
      if (lost.find(chars.substr(i, len)) == std::string::npos) lost += chars.substr(i, len);
    }
  }
  if (!lost.empty()) return LoadResString("umg_PasswdLetters") + " " + lost;
  return std::string();
}

}  // namespace

// -2 adds the first administrator, -1 adds a new user, and any other id edits that user.
bool TDY_UserManager::EditUser(int32_t id) { return AddOrEditUser(id); }

// Returns true only when something was stored. Nothing happens without the dialog factory, with no
// groups, or with an id that names no user.
bool TDY_UserManager::AddOrEditUser(int32_t id) {
  if (!CreateEditUserDialog) return false;
  Refresh();
  if (groups_.empty()) return false;
  int edited = id >= 0 ? IndexOfUserId(id) : -1;
  if (id >= 0 && edited < 0) return false;
  std::unique_ptr<TEditUserDialogPort> dialog = CreateEditUserDialog();
  std::vector<std::string> names;
  // The dialog's texts and group as shown: only what the user changes there is stored, so that
  // a change another program made meanwhile is kept.
  std::vector<int32_t> shown_group_ids;
  for (const auto& g : groups_) {
    names.push_back(g->GroupName);
    shown_group_ids.push_back(g->GroupID);
  }
  const TDY_User shown = edited >= 0 ? *users_[static_cast<size_t>(edited)] : TDY_User();
  const bool first_admin = id == -2;
  // A new user starts in the second group, or in the only one if there is just one; the first
  // administrator starts in the first.
  int selected = first_admin ? 0 : std::min<int>(1, static_cast<int>(names.size()) - 1);
  if (edited >= 0) {
    const int g = IndexOfGroupId(users_[static_cast<size_t>(edited)]->GroupID);
    if (g >= 0) selected = g;
  }
  dialog->SetGroups(names, selected);
  if (edited >= 0) dialog->SetUser(*users_[static_cast<size_t>(edited)]);
  if (first_admin) {
    dialog->SetGroupEnabled(false);
    dialog->SetCaption(LoadResString("umg_AddAdmin"));
  } else if (!HasRight(urIsAdmin)) {
    dialog->SetGroupEnabled(false);
    dialog->SetPersonalEnabled(false);
  }
  // Clears the modified flag after filling the dialog, so an OK without edits returns false and
  // stores nothing.
  dialog->ClearModified();
  for (;;) {
    const int result = dialog->ShowModal();
    if (result == mrCancel) return false;
    if (result != mrOk) continue;
    if (!dialog->Modified()) return false;
    // Checked on the typed texts, before their stored form has lost what cannot be stored.
    const std::string refusal = EntryRefusal(*dialog);
    if (!refusal.empty()) {
      dialog->SetCaption("");
      dialog->Beep();
      dialog->SetCaption(refusal);
      WarningBox(refusal);  // whole, where a narrow title bar would cut the letters off
      continue;
    }
    // After a reload the edited user is found again by id, because Refresh replaces the entries.
    if (Refresh() && id >= 0 && (edited = IndexOfUserId(id)) < 0) {
      WarningBox(LoadResString("umg_UserGone"));  // removed by another program meanwhile
      return false;
    }
    // MayStoreUser may warn when the user lacks the administration right; a refusal ends the edit.
    if (!first_admin && !MayStoreUser(edited, *dialog)) return false;
    const std::string name = UserStoredForm(dialog->UserText());
    const std::string password = UserStoredForm(dialog->Password1());
    const std::string first = UserStoredForm(dialog->FirstName());
    const std::string sur = UserStoredForm(dialog->SurName());
    const bool same = password == UserStoredForm(dialog->Password2());
    const bool valid = IsValidPassword(name, password);
    const int holder = IndexOfUserName(name);
    const bool used = holder >= 0 && holder != edited;
    // The selection is clamped into the list as shown and mapped back by group id, so a reload
    // that reordered the groups still stores the group chosen; if that group is gone, the same
    // position in the current list is used.
    const int selected_group =
        std::min<int>(std::max(0, dialog->SelectedGroup()), static_cast<int>(shown_group_ids.size()) - 1);
    int g = IndexOfGroupId(shown_group_ids[static_cast<size_t>(selected_group)]);
    if (g < 0) g = std::min(selected_group, GroupCount() - 1);
    const int32_t group_id = groups_[static_cast<size_t>(g)]->GroupID;
    std::string caption;
    // Later checks override earlier captions, so an invalid password is reported first, then a
    // mismatch, then an empty password, then the name fields.
    if (!same || !valid || name.empty() || sur.empty() || first.empty() || used) {
      if (name.empty()) caption = "umg_NoUser";
      if (used) caption = "umg_UserExists";
      if (sur.empty()) caption = "umg_NoSurName";
      if (first.empty()) caption = "umg_NoFirstName";
      if (password.empty()) caption = "umg_NoPassword";
      if (!same) caption = "umg_PasswdMismatch";
      if (!valid) caption = "umg_PasswdInvalid";
    } else if (edited >= 0 && AdminRemains(-1, 0, false, -1, 0) && !AdminRemains(edited, group_id, false, -1, 0)) {
      caption = "umg_AdminNeeded";  // nobody would be left to administer
    }
    if (!caption.empty()) {
      dialog->SetCaption("");
      dialog->Beep();
      dialog->SetCaption(LoadResString(caption));
      continue;
    }
    // A file that would lose what it holds is not written; the dialog keeps what was typed for an
    // OK once the file is restored (read again above).
    if (RefusedInBox("umg_EntriesKept")) continue;
    const std::string company = UserStoredForm(dialog->Company());
    const std::string email = UserStoredForm(dialog->Email());
    const bool has_certificate = dialog->HasCertificate();
    const std::string certificate = has_certificate ? dialog->CertificateText() : std::string();
    if (edited < 0) {
      TDY_User user;
      user.UserName = name;
      user.Password = password;
      user.FirstName = first;
      user.SurName = sur;
      user.Company = company;
      user.Email = email;
      user.GroupID = group_id;
      user.HasCertificate = has_certificate;
      user.Certificate = certificate;
      const std::string comment = LoadResString("umg_Group") + ": " + groups_[static_cast<size_t>(g)]->GroupName;
      GenerateKeysFor(user);
      // The keys took a while: a user of that name may have been added elsewhere, and the next
      // id is that of the file as it is now.
      if (Refresh() && IndexOfUserName(name) >= 0) {
        dialog->SetCaption("");
        dialog->Beep();
        dialog->SetCaption(LoadResString("umg_UserExists"));
        continue;
      }
      user.UserID = NextUserId();
      AddUser(user);
      try {
        // Stored together with its audit event, or neither.
        RecordDeed({DeedEvent(TDY_AuditEventKind::UserAdded, name, comment)}, [this] { SaveUsers(); });
      } catch (...) {
        users_.pop_back();  // not stored: the list stays as the file has it
        throw;
      }
      return true;
    }
    // The entry is edited in place, and before restores it if saving throws.
    TDY_User& user = *users_[static_cast<size_t>(edited)];
    const TDY_User before = user;
    std::string comment;
    // Takes a dialog value only when the user changed it from what was shown and the file does not
    // hold it already, and adds an audit line; a password change is noted without its values.
    // Example: another program changed the email from a to b while the dialog still shows a, so
    // the unchanged a is not taken and b stays.
    auto take = [&](std::string& field, const std::string& shown_value, const std::string& value, const char* key) {
      if (value == shown_value || field == value) return;
      if (key)
        AppendItem(comment, ChangeItem(key, field, value));
      else
        AppendItem(comment, LoadResString("umg_PasswdChanged"));
      field = value;
    };
    take(user.UserName, shown.UserName, name, "umg_UserChanged");
    take(user.Password, shown.Password, password, nullptr);
    take(user.FirstName, shown.FirstName, first, "umg_FirstNameChanged");
    take(user.SurName, shown.SurName, sur, "umg_SurNameChanged");
    take(user.Company, shown.Company, company, "umg_CompanyChanged");
    take(user.Email, shown.Email, email, "umg_EmailChanged");
    // The group follows the same rule; an old group that no longer exists shows as an empty name
    // in the audit text.
    if (group_id != shown.GroupID && user.GroupID != group_id) {
      const int old_g = IndexOfGroupId(user.GroupID);
      AppendItem(comment, ChangeItem("umg_GroupChanged",
                                     old_g < 0 ? std::string() : groups_[static_cast<size_t>(old_g)]->GroupName,
                                     groups_[static_cast<size_t>(g)]->GroupName));
      user.GroupID = group_id;
    }
    // A certificate imported in the dialog is kept: dropping it would lose what the user chose.
    auto hex_only = [](const std::string& text) {
      std::string hex;
      for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c)))
          hex += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return hex;
    };
    if (dialog->CertificateImported() &&
        (user.HasCertificate != has_certificate || hex_only(user.Certificate) != hex_only(certificate))) {
      AppendItem(comment, LoadResString("umg_CertChanged"));
      user.HasCertificate = has_certificate;
      user.Certificate = certificate;
    }
    bool stored = !comment.empty();
    // A user without a private key gets a key pair on any OK, and that alone makes the edit
    // stored.
    if (user.RSAPrivateKey.empty()) {
      GenerateKeysFor(user);
      stored = true;
    }
    if (!stored) return false;
    try {
      RecordDeed({DeedEvent(TDY_AuditEventKind::UserChanged, name, comment)}, [this] { SaveUsers(); });
    } catch (...) {
      user = before;  // not stored: the user stays as the file has it
      throw;
    }
    // Selects the current user again, so that his group and audit name follow a changed name or
    // group.
    if (current_user_ == &user) SetCurrentUser(user.UserName);
    return true;
  }
}

// True for an administrator. Otherwise the user may store only his own entry with nothing but the
// password changed, compared field by field in stored form; anything else asks for the
// administration right, and DemandRight refuses that with a warning.
bool TDY_UserManager::MayStoreUser(int edited, const TEditUserDialogPort& dialog) const {
  if (HasRight(urIsAdmin)) return true;
  // Without the administration right a user changes only his own password; the dialog may have
  // been opened by an administrator before the re-log-on, so what it holds is compared.
  const TDY_User* user = edited >= 0 ? users_[static_cast<size_t>(edited)].get() : nullptr;
  const int group = user ? IndexOfGroupId(user->GroupID) : -1;
  const bool own_password_only =
      user && user == current_user_ && UserStoredForm(dialog.UserText()) == user->UserName &&
      UserStoredForm(dialog.FirstName()) == user->FirstName && UserStoredForm(dialog.SurName()) == user->SurName &&
      UserStoredForm(dialog.Company()) == user->Company && UserStoredForm(dialog.Email()) == user->Email &&
      (group < 0 || dialog.SelectedGroup() == group) && !dialog.CertificateImported();
  return own_password_only || DemandRight(urIsAdmin);
}

// A user without the administration right gets his own entry instead of the list.
void TDY_UserManager::AdminUsers() {
  Refresh();
  if (!HasRight(urIsAdmin)) {
    if (current_user_) EditUser(current_user_->UserID);
    return;
  }
  if (!CreateAdminUserDialog) return;
  std::unique_ptr<TAdminListDialogPort> dialog = CreateAdminUserDialog();
  std::vector<std::string> names;
  for (const auto& u : users_) names.push_back(u->UserName);
  dialog->SetItems(names);
  for (;;) {
    const int result = dialog->ShowModal();
    const int selected = dialog->SelectedIndex();
    const bool has_selection = selected >= 0 && selected < UserCount();
    // Edit and delete need a selected entry; without one the list stays open.
    if ((result == mrOk || result == mrDeleteUser) && !has_selection) {
      dialog->Beep();
      dialog->SetCaption(LoadResString("umg_PlsSelectUser"));
      continue;
    }
    dialog.reset();  // the list closes before the next dialog opens
    // For every choice but cancel the right is checked again after the list closes.
    if (result != mrCancel && !DemandRight(urIsAdmin)) return;
    if (result == mrOk)
      EditUser(users_[static_cast<size_t>(selected)]->UserID);
    else if (result == mrNewUser)
      EditUser(-1);
    else if (result == mrDeleteUser)
      DeleteUser(selected);
    else if (result == mrPrintUsers)
      PrintUsers();
    return;
  }
}

// Refuses an out-of-range index, the current user, and a deletion that would leave no
// administrator, then asks for confirmation. The entry leaves the list before saving and goes back
// to its place if the save throws.
bool TDY_UserManager::DeleteUser(int index) {
  if (index < 0 || index >= UserCount()) return false;
  const int32_t id = users_[static_cast<size_t>(index)]->UserID;
  auto refused = [&] {
    if (users_[static_cast<size_t>(index)].get() == current_user_) {
      WarningBox(LoadResString("umg_ActionNotAllowed"));
      return true;
    }
    if (AdminRemains(-1, 0, false, -1, 0) && !AdminRemains(index, 0, true, -1, 0)) {
      WarningBox(LoadResString("umg_AdminNeeded"));
      return true;
    }
    return false;
  };
  if (refused()) return false;
  if (!DemandRight(urIsAdmin)) return false;
  if (RefusedInBox(nullptr)) return false;
  if (!MsgDialogProc ||
      MsgDialogProc(LoadResString("umg_ConfirmDelUser"), TMsgDlgType::mtConfirmation, mbOKCancel, 0, mbCancel) !=
          mrOk ||
      !DemandRight(urIsAdmin))
    return false;
  // Another program may have changed the users while the question was open: its changes stay.
  if (Refresh()) {
    index = IndexOfUserId(id);
    // The index is found again by id because the reload rebuilt the list, and the refusal checks
    // run again on the new data.
    if (index < 0 || refused()) return false;
  }
  std::unique_ptr<TDY_User> removed = std::move(users_[static_cast<size_t>(index)]);
  users_.erase(users_.begin() + index);
  try {
    RecordDeed({DeedEvent(TDY_AuditEventKind::UserDeleted, removed->UserName)}, [this] { SaveUsers(); });
  } catch (...) {
    users_.insert(users_.begin() + index, std::move(removed));
    throw;
  }
  return true;
}

// Only an OK with a selected group goes on to edit it; any other result closes the list.
void TDY_UserManager::AdminGroups() {
  Refresh();
  if (!DemandRight(urIsAdmin)) return;
  if (!CreateAdminGroupDialog) return;
  std::unique_ptr<TAdminListDialogPort> dialog = CreateAdminGroupDialog();
  std::vector<std::string> names;
  for (const auto& g : groups_) names.push_back(g->GroupName);
  dialog->SetItems(names);
  for (;;) {
    const int result = dialog->ShowModal();
    if (result != mrOk) return;
    const int selected = dialog->SelectedIndex();
    if (selected < 0 || selected >= GroupCount()) {
      dialog->Beep();
      dialog->SetCaption(LoadResString("umg_PlsSelectGroup"));
      continue;
    }
    dialog.reset();
    if (!DemandRight(urIsAdmin)) return;
    EditGroup(groups_[static_cast<size_t>(selected)]->GroupID);
    return;
  }
}

// Edits the group by id after a refresh. Only an administrator gets the dialog, and the group with
// id 1 always keeps the administration right.
void TDY_UserManager::EditGroup(int32_t group_id) {
  if (!CreateEditGroupDialog) return;
  Refresh();
  int index = IndexOfGroupId(group_id);
  if (index < 0 || !DemandRight(urIsAdmin)) return;
  // As shown: only what the user changes in the dialog is stored over the file as it is then.
  const TDY_Group shown = *groups_[static_cast<size_t>(index)];
  std::unique_ptr<TEditGroupDialogPort> dialog = CreateEditGroupDialog();
  const bool admin_fixed = shown.GroupID == 1;
  dialog->SetGroup(shown.GroupID, shown.GroupName, shown.Rights, admin_fixed);
  for (;;) {
    const int result = dialog->ShowModal();
    if (result == mrCancel) return;
    if (result != mrOk) continue;
    if (!dialog->Modified()) return;
    if (HasControlCharacter(dialog->GroupName())) {
      dialog->SetCaption("");
      dialog->Beep();
      dialog->SetCaption(FieldControlCharText(LoadResString("D56_GroupName")));
      WarningBox(FieldControlCharText(LoadResString("D56_GroupName")));
      continue;
    }
    if (!DemandRight(urIsAdmin)) return;
    if (Refresh() && (index = IndexOfGroupId(group_id)) < 0) return;
    if (RefusedInBox("umg_EntriesKept")) continue;
    TDY_Group& group = *groups_[static_cast<size_t>(index)];
    // Only the rights the user toggled in the dialog overwrite the file's current mask, and bits
    // beyond the rights are dropped. Example: shown is 0110 and ticked is 0011, so changed is
    // 0101; with the file now at 1110 the result is 1010 | 0001 = 1011, keeping bit 3 as set
    // elsewhere.
    const uint16_t ticked = static_cast<uint16_t>(dialog->Rights() & ((1u << UserRightCount) - 1));
    const uint16_t changed = ticked ^ shown.Rights;
    uint16_t rights = static_cast<uint16_t>((group.Rights & ~changed) | (ticked & changed));
    if (admin_fixed) rights |= 1u << urIsAdmin;
    // Refused if the new rights would leave no administrator while one exists now.
    if (AdminRemains(-1, 0, false, -1, 0) && !AdminRemains(-1, 0, false, index, rights)) {
      dialog->SetCaption("");
      dialog->Beep();
      dialog->SetCaption(LoadResString("umg_AdminNeeded"));
      continue;
    }
    const TDY_Group before = group;
    group.Rights = rights;
    const std::string name = UserStoredForm(dialog->GroupName());
    // The name is replaced only if the dialog's text differs from the one shown.
    if (name != shown.GroupName) group.GroupName = name;
    try {
      RecordDeed({DeedEvent(TDY_AuditEventKind::GroupChanged, group.GroupName)}, [this] { SaveGroups(); });
    } catch (...) {
      group = before;
      throw;
    }
    return;
  }
}

// Lays out twelve users to a page: each page starts with three empty lines, and each user takes
// five labelled lines and two empty ones. There is always at least one page, empty when there are
// no users; 13 users give two pages, the second holding one user.
std::vector<TUserSheetPage> TDY_UserManager::UserSheetPages() const {
  constexpr size_t UsersPerPage = 12;
  std::vector<TUserSheetPage> pages;
  auto line = [](const char* key, const std::string& value) { return "\t" + LoadResString(key) + ": " + value; };
  for (size_t i = 0; i < users_.size() || pages.empty(); ++i) {
    if (i % UsersPerPage == 0) pages.push_back({"", "", ""});
    if (i >= users_.size()) break;
    const TDY_User& u = *users_[i];
    TUserSheetPage& page = pages.back();
    const int g = IndexOfGroupId(u.GroupID);
    page.push_back(line("D68_UserID", u.UserName));
    page.push_back(line("D68_Name", u.FirstName + " " + u.SurName));
    page.push_back(line("D68_Company", u.Company));
    page.push_back(line("D68_Email", u.Email));
    page.push_back(line("D68_UserGroup", g < 0 ? std::string() : groups_[static_cast<size_t>(g)]->GroupName));
    page.push_back("");
    page.push_back("");
  }
  return pages;
}

void TDY_UserManager::PrintUsers() {
  // Printing needs the hook and the administration right.
  if (PrintUserSheet && DemandRight(urIsAdmin)) PrintUserSheet(UserSheetPages());
}

}  // namespace qv
