/*
 * Keeps document types: each type is written as its own line file in the archive data folder, and
 * the catalogue of types (id, name, file name) is kept in numbered sections of the archive ini
 * file. Save first checks every value the line format cannot carry and the type's name, then
 * stamps the creation and version fields and writes the file together with its audit events
 * through RecordDeed. Load accepts a file only when the declaration, the element's closing line
 * and the root's closing line surround what was read. LoadFromIni rebuilds the list from the
 * numbered sections and keeps entries that do not load in Skipped, so that SaveToIni writes them
 * back after the loaded ones.
 */
#include "archive/dy_doc_type_info.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include "archive/archive_globals.h"
#include "archive/dy_audit_manager.h"
#include "archive/dy_document_file.h"
#include "archive/dy_user_manager.h"
#include "base/ini_file2.h"
#include "base/res_string.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/text_utils.h"
#include "platform/rtl/stream.h"

namespace qv {

namespace {

// Holds NumDocTypes and MaxDocTypeID; the types themselves are in sections "DocType0", "DocType1"
// and so on.
constexpr const char* CatalogueSection = "Dossaly";
const std::string TypeSectionPrefix = "DocType";

std::string Int(int32_t v) { return std::to_string(v); }

// A name that stays inside the folder meant for it.
bool IsPlainFileName(const std::string& name) {
  // Empty, ".", ".." and any name with a slash or backslash are refused, so ArchiveDataPath + name
  // stays in that folder; "sub/T" is refused, "T" passes.
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

// A value the line format cannot carry would read back cut or shifted: refused before anything
// is written.
void CheckValue(const char* tag, const std::string& value, const char* element) {
  // A value holding its own closing tag, such as Name "a</Name>b", would end the element early on
  // reading; a control character such as a line break would split the line.
  if (value.find(std::string("</") + tag + ">") != std::string::npos || HasControlCharacter(value))
    throw Exception(LoadResString("DY_XMLValueError") + " [" + element + "] " + tag);
}

// Only the five text fields of each channel and its device are checked.
void CheckChannels(const TDY_ChannelList& channels, const char* element) {
  for (int i = 0; i < channels.Count(); ++i) {
    const TDY_Channel& c = *channels.Get(i);
    CheckValue("DeviceName", c.Device->DeviceName, element);
    CheckValue("DeviceSName", c.Device->DeviceSName, element);
    CheckValue("ChannelName", c.ChannelName, element);
    CheckValue("ChannelSName", c.ChannelSName, element);
    CheckValue("Unit", c.Unit, element);
  }
}

// Covers the type's own text fields, its channels, and the names of its tables and diagrams.
void CheckTypeValues(const TDY_DocTypeInfo& type) {
  for (const auto& [tag, value] : {std::pair<const char*, const std::string*>{"Name", &type.Name},
                                   {"FileName", &type.FileName},
                                   {"Title", &type.Title},
                                   {"CreateUser", &type.CreateUser},
                                   {"User", &type.User}})
    CheckValue(tag, *value, "DocTypeInfo");
  CheckChannels(type.Channels, "Channel");
  for (int i = 0; i < type.Tables.Count(); ++i) CheckValue("Name", type.Tables.Get(i)->Name, "Tables");
  for (int i = 0; i < type.Diagrams.Count(); ++i) CheckValue("Name", type.Diagrams.Get(i)->Name, "Diagrams");
}

// "dir\\T.dtp" gives "T.dtp"; a path without a separator is returned whole.
std::string FileNameOfPath(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Table and diagram entries carry only the identity of their channel: the names come from the
// type's own entry of the same logger and channel id.
void TakeNamesFrom(const TDY_ChannelList& channels, TDY_ChannelList& list) {
  // An entry without a matching type channel keeps the names it was read with; Find takes the
  // first match.
  for (int i = 0; i < list.Count(); ++i) {
    TDY_Channel& c = *list.Get(i);
    const TDY_Channel* full = channels.Find(c.Device->LoggerID, c.ChannelID);
    if (!full) continue;
    c.Device->DeviceName = full->Device->DeviceName;
    c.Device->DeviceSName = full->Device->DeviceSName;
    c.ChannelName = full->ChannelName;
    c.ChannelSName = full->ChannelSName;
  }
}

// Every line, the last included, ends with CR LF: the file text that Save and SaveLastData write.
std::string FileText(const TXmlLines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace

// Empty when the name is usable, otherwise the message to show. The checks run in this order:
// empty, not a plain file name, blanks at either end, and a creation test in the data folder.
// folder_fault is set true only when the folder, not the name, is to blame.
std::string DocTypeNameError(const std::string& name, bool* folder_fault) {
  if (folder_fault) *folder_fault = false;
  if (name.empty()) return LoadResString("DY_TypeNameEmpty");
  if (!IsPlainFileName(name)) return LoadResString("DY_TypeNameInvalid") + " [" + name + "]";
  // The catalogue would read the name back without them, naming a file and a folder that do not
  // exist.
  if (Trim(name, " \t") != name) return LoadResString("DY_TypeNameBlanks") + " [" + name + "]";
  // EINVAL, ENAMETOOLONG and EILSEQ put the fault on the name; any other nonzero error puts it on
  // the folder.
  const int err = FileCreationError(ArchiveDataPath, name + DocTypeFileExt);
  if (err == EINVAL || err == ENAMETOOLONG || err == EILSEQ)
    return LoadResString("DY_TypeNameNoFile") + " [" + name + "]";
  // Not the name's fault: the folder says why.
  if (err != 0 && folder_fault) *folder_fault = true;
  if (err != 0)
    return LoadResString("DY_TypeFolderNoFile") + " [" + ArchiveDataPath + ": " + SystemErrorText(err) + "]";
  return std::string();
}

TDY_DocTypeInfo::TDY_DocTypeInfo() = default;

TDY_DocTypeInfo::~TDY_DocTypeInfo() {
  try {
    NoteUserActivity();
  } catch (...) {
    // Nothing leaves a destructor; the activity hook only restarts a timer.
  }
}

void TDY_DocTypeInfo::Save(const std::string& file_name) {
  NoteUserActivity();
  // Checked first: a refused save records nothing and writes nothing. A control character is
  // named as such before the name's other rules, whose messages would show the text itself.
  CheckTypeValues(*this);
  const std::string name_error = DocTypeNameError(Name);
  if (!name_error.empty()) throw Exception(name_error);
  // Only the last part of file_name is stored as FileName. The current user's name goes into the
  // User tag, so it is checked as well.
  const std::string file = FileNameOfPath(file_name);
  CheckValue("FileName", file, "DocTypeInfo");
  const std::string user = UserManager ? UserManager->CurrentUserName() : std::string();
  CheckValue("User", user, "DocTypeInfo");

  NoteUserActivity();
  // Chosen before the block below runs, because that block fills CreateUser and every save would
  // otherwise count as a change.
  const TDY_AuditEventKind kind =
      CreateUser.empty() ? TDY_AuditEventKind::DocTypeCreated : TDY_AuditEventKind::DocTypeChanged;
  // First save: creation user and time, the default page size and margins, and Version 0, which
  // the increment below turns into 1.
  if (CreateUser.empty()) {
    CreateUser = user;
    CreationDate = Now();
    Version = 0;
    Width = 21000;
    Height = 29700;
    TopMargin = BottomMargin = RightMargin = LeftMargin = 2500;
    LastData = 0;
  }
  NoteUserActivity();
  LastModified = Now();
  User = user;
  // Each save counts up: the first gives 1, the next 2.
  ++Version;
  NoteUserActivity();
  FileName = file;
  NoteUserActivity();
  // Written together with its events, or neither.
  const std::string text = FileText(FileLines());
  // Both events name the file. The text is built before the deed, so an error while building it
  // records nothing; when WriteFileAtomic raises, RecordDeed cuts the events again and the error
  // passes on.
  RecordDeed({DeedEvent(kind, file), DeedEvent(TDY_AuditEventKind::DocTypeSaved, FileName)},
             [&] { WriteFileAtomic(file_name, text); });
  NoteUserActivity();
}

// Rewrites the stored file with only LastData changed: no audit events, no version count and no
// user stamp. Failures are shown in a box and answered with false; Load shows its own box.
bool TDY_DocTypeInfo::SaveLastData(TDateTime last_data) {
  LastData = last_data;
  // The type as stored, not as this object holds it: the channels brought in line with the
  // device tree here are kept only when the user chose to save them.
  if (!IsPlainFileName(FileName)) {
    ArchiveErrorBox(LoadResString("KD_DocTypeNotValid") + " [" + FileName + "]");
    return false;
  }
  const std::string path = ArchiveDataPath + FileName;
  TDY_DocTypeInfo stored;
  if (!stored.Load(path)) return false;
  stored.LastData = last_data;
  try {
    CheckTypeValues(stored);
    WriteFileAtomic(path, FileText(stored.FileLines()));
  } catch (const Exception& e) {
    ArchiveErrorBox(e.Message());
    return false;
  }
  return true;
}

bool TDY_DocTypeInfo::Load(const std::string& file_name) {
  NoteUserActivity();
  bool ok = false;
  try {
    const std::string bytes = ReadFileBytes(file_name);
    const TXmlLineViews lines = SplitDocumentLineViews(bytes);
    if (lines.size() > 2 && lines[0] == XmlDeclarationLine) {
      int index = 2;
      // The element's and the file's closing lines must follow what was read: a file cut off
      // after a complete entry would otherwise load as a smaller type.
      ok = ReadXml(lines, index) && Trim(XmlLineAt(lines, index)) == "</DocTypeInfo>";
      // Blank lines after the root's closing line are allowed. Example: with 30 lines and
      // "</DocTypeInfo>" at index 28, the root's close at 29 gives last 29 > 28, and the file is
      // accepted.
      int last = static_cast<int>(lines.size()) - 1;
      while (last > index && Trim(lines[static_cast<size_t>(last)]).empty()) --last;
      ok = ok && last > index && Trim(lines[static_cast<size_t>(last)]) == DocTypeRootCloseLine;
    }
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) ArchiveErrorBox(LoadResString("KD_DocTypeNotValid"));
  return ok;
}

// The tag order must match ReadXml's exactly, because ReadXml reads tag by tag in sequence and
// stops at the first mismatch. The two per-device switches come last, as ReadXml treats them as
// optional.
void TDY_DocTypeInfo::WriteXml(TXmlLines& lines, int level) const {
  const int v = level + 1;
  lines.push_back(XmlTagOpenClose("DocTypeInfo", true, level));
  lines.push_back(XmlTagLine("ID", Int(ID), v));
  lines.push_back(XmlTagLine("Name", Name, v));
  lines.push_back(XmlTagLine("FileName", FileName, v));
  lines.push_back(XmlTagLine("Title", Title, v));
  lines.push_back(XmlTagLine("CreationDate", DateTimeToXmlText(CreationDate), v));
  lines.push_back(XmlTagLine("CreateUser", CreateUser, v));
  lines.push_back(XmlTagLine("LastModified", DateTimeToXmlText(LastModified), v));
  lines.push_back(XmlTagLine("User", User, v));
  lines.push_back(XmlTagLine("Version", Int(Version), v));
  lines.push_back(XmlTagLine("Width", Int(Width), v));
  lines.push_back(XmlTagLine("Height", Int(Height), v));
  lines.push_back(XmlTagLine("TopMargin", Int(TopMargin), v));
  lines.push_back(XmlTagLine("BottomMargin", Int(BottomMargin), v));
  lines.push_back(XmlTagLine("RightMargin", Int(RightMargin), v));
  lines.push_back(XmlTagLine("LeftMargin", Int(LeftMargin), v));
  lines.push_back(XmlTagLine("LastData", DateTimeToXmlText(LastData), v));
  for (const auto& [tag, value] : {std::pair<const char*, bool>{"ShowDocInfo", ShowDocInfo},
                                   {"ShowSigInfo", ShowSigInfo},
                                   {"ShowDeviceInfo", ShowDeviceInfo},
                                   {"ShowAuditLog", ShowAuditLog},
                                   {"ShowDiagrams", ShowDiagrams},
                                   {"ShowTables", ShowTables},
                                   {"TablesLandScape", TablesLandScape},
                                   {"DiagsLandScape", DiagsLandScape},
                                   {"OneTabPerDevice", OneTabPerDevice},
                                   {"OneDiaPerDevice", OneDiaPerDevice}})
    lines.push_back(XmlTagLine(tag, BoolToXmlText(value), v));
  WriteChannelsXml(Channels, lines, v, false, false);
  WriteTablesXml(Tables, lines, v);
  WriteDiagramsXml(Diagrams, lines, v);
  lines.push_back(XmlTagOpenClose("DocTypeInfo", false, level));
}

// Each helper reads its tag from the current line and advances index. The && chain stops at the
// first tag that is missing, and fields read before that keep their new values.
bool TDY_DocTypeInfo::ReadXml(const TXmlLineViews& lines, int& index) {
  auto line = [&] { return XmlLineAt(lines, index); };
  auto str = [&](const char* tag, std::string& v) { return XmlReadString(line(), tag, index, v); };
  auto num = [&](const char* tag, int32_t& v) { return XmlReadInteger(line(), tag, index, v); };
  auto date = [&](const char* tag, TDateTime& v) { return XmlReadDateTime(line(), tag, index, v); };
  auto flag = [&](const char* tag, bool& v) { return XmlReadBoolean(line(), tag, index, v); };
  bool ok = XmlHasTag(line(), "DocTypeInfo", true, index) && num("ID", ID) && str("Name", Name) &&
            str("FileName", FileName) && str("Title", Title) && date("CreationDate", CreationDate) &&
            str("CreateUser", CreateUser) && date("LastModified", LastModified) && str("User", User) &&
            num("Version", Version) && num("Width", Width) && num("Height", Height) && num("TopMargin", TopMargin) &&
            num("BottomMargin", BottomMargin) && num("RightMargin", RightMargin) && num("LeftMargin", LeftMargin) &&
            date("LastData", LastData) && flag("ShowDocInfo", ShowDocInfo) && flag("ShowSigInfo", ShowSigInfo) &&
            flag("ShowDeviceInfo", ShowDeviceInfo) && flag("ShowAuditLog", ShowAuditLog) &&
            flag("ShowDiagrams", ShowDiagrams) && flag("ShowTables", ShowTables) &&
            flag("TablesLandScape", TablesLandScape) && flag("DiagsLandScape", DiagsLandScape);
  if (!ok) return false;
  // Files of older types end their switches here.
  OneTabPerDevice = false;
  OneDiaPerDevice = false;
  flag("OneTabPerDevice", OneTabPerDevice);
  flag("OneDiaPerDevice", OneDiaPerDevice);
  // The list readers append, so old entries are dropped first.
  Channels.Clear();
  Tables.Clear();
  Diagrams.Clear();
  if (!ReadChannelsXml(Channels, lines, index, false, false) || !ReadTablesXml(Tables, lines, index) ||
      !ReadDiagramsXml(Diagrams, lines, index))
    return false;
  // Table and diagram channels get their names only once every channel has been read.
  for (int i = 0; i < Tables.Count(); ++i) TakeNamesFrom(Channels, Tables.Get(i)->Channels);
  for (int i = 0; i < Diagrams.Count(); ++i) TakeNamesFrom(Channels, Diagrams.Get(i)->Channels);
  return true;
}

// The frame that Load checks: declaration, root open, the element at level 1, root close.
TXmlLines TDY_DocTypeInfo::FileLines() const {
  TXmlLines lines{XmlDeclarationLine, DocTypeRootOpenLine};
  WriteXml(lines, 1);
  lines.push_back(DocTypeRootCloseLine);
  return lines;
}

// ---- catalogue ----

namespace {

// Lowercases ASCII letters only, so "docType3" and "DOCTYPE3" fold alike in every locale.
std::string FoldedName(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The first key of that name, compared case-insensitively; null when there is none.
const std::string* KeyValue(const TIniFile::TKeyValues& keys, const char* ident) {
  for (const auto& [name, value] : keys)
    if (SameText(name, ident)) return &value;
  return nullptr;
}

}  // namespace

// Builds the catalogue's replacement without writing it: the old numbered sections to erase, the
// main keys, and new sections numbered from 0. With 3 loaded types and 1 skipped entry, DocType0
// to DocType2 come from the list, DocType3 from Skipped, and NumDocTypes is 4.
void TDY_DocTypeList::IniContent(const TIniFile& ini, std::vector<std::string>& erase, TIniFile::TKeyValues& main_keys,
                                 std::vector<std::pair<std::string, TIniFile::TKeyValues>>& sections) const {
  // A damaged count erases no more sections than the file holds.
  const int64_t old_count =
      std::min<int64_t>(ini.ReadInteger(CatalogueSection, "NumDocTypes", 0), static_cast<int64_t>(ini.SectionCount()));
  for (int64_t i = 0; i < old_count; ++i) erase.push_back(TypeSectionPrefix + std::to_string(i));
  main_keys.push_back({"NumDocTypes", Int(Count() + static_cast<int32_t>(Skipped.size()))});
  main_keys.push_back({"MaxDocTypeID", Int(MaxDocTypeID)});
  for (int i = 0; i < Count(); ++i) {
    const TDY_DocTypeInfo& t = *Get(i);
    // A line break would add keys of its own to the catalogue.
    CheckStoredField(ini.FileName(), TypeSectionPrefix + Int(i) + " Name", t.Name);
    CheckStoredField(ini.FileName(), TypeSectionPrefix + Int(i) + " FileName", t.FileName);
    sections.push_back(
        {TypeSectionPrefix + Int(i), {{"DocTypeID", Int(t.ID)}, {"Name", t.Name}, {"FileName", t.FileName}}});
  }
  // Entries that did not load keep what they held, after the others.
  for (size_t k = 0; k < Skipped.size(); ++k)
    sections.push_back({TypeSectionPrefix + Int(Count() + static_cast<int32_t>(k)), Skipped[k]});
}

// The catalogue section comes first, then the types; erasing and writing go through one
// ReplaceSections call.
void TDY_DocTypeList::SaveToIni() {
  TIniFile2 ini(ArchiveIniFile);
  std::vector<std::string> erase;
  TIniFile::TKeyValues main_keys;
  std::vector<std::pair<std::string, TIniFile::TKeyValues>> sections;
  IniContent(ini, erase, main_keys, sections);
  std::vector<std::pair<std::string, TIniFile::TKeyValues>> write;
  write.push_back({CatalogueSection, main_keys});
  for (auto& s : sections) write.push_back(std::move(s));
  ini.ReplaceSections(erase, write);
}

// Rebuilds the list and Skipped from nothing; MaxDocTypeID is taken as stored.
void TDY_DocTypeList::LoadFromIni() {
  Clear();
  Skipped.clear();
  TIniFile2 ini(ArchiveIniFile);
  MaxDocTypeID = ini.ReadInteger(CatalogueSection, "MaxDocTypeID", 0);
  const int32_t stored = ini.ReadInteger(CatalogueSection, "NumDocTypes", 0);
  // The entries' sections there are, by number, in one pass over the file; the first section of
  // a name counts, as for every read.
  const auto all = ini.ReadAllSections();
  const std::string prefix = FoldedName(TypeSectionPrefix);
  std::map<int32_t, const TIniFile::TKeyValues*> present;
  for (const auto& [name, keys] : all) {
    const std::string folded = FoldedName(name);
    if (folded.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string digits = folded.substr(prefix.size());
    int32_t i = 0;
    // Only a plain decimal number below NumDocTypes counts: "DocType07" is refused because "7"
    // differs from "07", and "DocType5" is ignored when NumDocTypes is 5. emplace keeps the first
    // section of a number.
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos &&
        TIniFile::ParseInteger(digits, i) && Int(i) == digits && i < stored)
      present.emplace(i, &keys);
  }
  std::vector<std::string> bad;
  // Reports a gap in one line: from 2 to 5 gives "[DocType2] - [DocType4]".
  auto missing = [&](int32_t from, int32_t to) {  // [from, to)
    if (from >= to) return;
    std::string names = "[" + TypeSectionPrefix + Int(from) + "]";
    if (to - from > 1) names += " - [" + TypeSectionPrefix + Int(to - 1) + "]";
    bad.push_back(names + " " + LoadResString("DY_DocTypeNoSection"));
  };
  int32_t expected = 0;
  // The map runs in ascending number order, so the list keeps the catalogue's order and gaps show
  // between neighbouring numbers.
  for (const auto& [i, keys] : present) {
    missing(expected, i);
    expected = i + 1;
    const std::string section = "[" + TypeSectionPrefix + Int(i) + "]";
    const std::string* id = KeyValue(*keys, "DocTypeID");
    const std::string* name = KeyValue(*keys, "Name");
    const std::string* file = KeyValue(*keys, "FileName");
    int32_t number = 0;
    // A section with an unreadable id, or an unusable name or file, is reported and its keys are
    // kept in Skipped; a number without any section is reported only.
    if (!id || !TIniFile::ParseInteger(*id, number)) {
      bad.push_back(section + " DocTypeID=" + (id ? *id : std::string()));
    } else if (!name || name->empty() || !file || !IsPlainFileName(*file)) {
      bad.push_back(section + " Name=" + (name ? *name : std::string()) +
                    " FileName=" + (file ? *file : std::string()));
    } else {
      auto entry = std::make_unique<TDY_DocTypeInfo>();
      entry->ID = number;
      entry->Name = *name;
      entry->FileName = *file;
      Add(std::move(entry));
      continue;
    }
    Skipped.push_back(*keys);
  }
  // The gap after the last section present: with NumDocTypes 4 and sections 0 and 1, sections 2 to
  // 3 are reported.
  missing(expected, stored);
  if (bad.empty()) return;
  std::string text = LoadResString("DY_DocTypeEntrySkipped") + " " + ini.FileName() + ":";
  for (const std::string& b : bad) text += "\r\n" + b;
  ArchiveErrorBox(text);
}

// While MaxDocTypeID is 0, ids continue after the largest in the list; after that they only count
// up, so a deleted type's id comes back only if MaxDocTypeID is reset. Example: ids 3 and 7 with
// MaxDocTypeID 0 give 8, then 9.
int32_t TDY_DocTypeList::NextId() {
  MaxDocTypeID = MaxDocTypeID == 0 ? MaxId() + 1 : MaxDocTypeID + 1;
  return MaxDocTypeID;
}

int32_t TDY_DocTypeList::MaxId() const {
  int32_t max = 0;
  for (const auto& t : items_) max = std::max(max, t->ID);
  return max;
}

// The check comes before the erase; the removed entry is freed with its unique_ptr.
void TDY_DocTypeList::Delete(int index) {
  items_.at(static_cast<size_t>(index));  // raises outside the list
  items_.erase(items_.begin() + index);
}

// The first type with that id, or null.
TDY_DocTypeInfo* TDY_DocTypeList::FindId(int32_t id) const {
  for (const auto& t : items_)
    if (t->ID == id) return t.get();
  return nullptr;
}

}  // namespace qv
