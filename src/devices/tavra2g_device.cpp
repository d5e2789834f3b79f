#include "devices/tavra2g_device.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <utility>

#include "base/app_globals.h"
#include "base/idle_task_manager.h"
#include "base/ini_file2.h"
#include "base/meas_types.h"
#include "base/msg_handler.h"
#include "base/res_string.h"
#include "datastore/dt_data.h"
#include "devices/dev_handl_service.h"
#include "devices/device_messages.h"
#include "devices/tv10_sensor_info.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/format.h"
#include "platform/rtl/store_changed.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/text_utils.h"

namespace qv {

namespace {

constexpr const char* kEEParCfg = "EEPar.cfg";
constexpr const char* kEESection = "EE-Parameter";
constexpr const char* kChannelsSection = "Channels";

// Device kind and its "TavraType" code.
struct KindCode {
  uint8_t kind;
  int32_t code;
};
constexpr KindCode kKindCodes[] = {{5, 5}, {6, 40}, {7, 50}};

int32_t KindToCode(uint8_t kind) {
  for (const auto& k : kKindCodes)
    if (k.kind == kind) return k.code;
  return -1;
}

int KindFromCode(int32_t code) {
  for (const auto& k : kKindCodes)
    if (k.code == code) return k.kind;
  return -1;
}

void ShowNotCompat(const std::string& source) {
  if (MsgHandler)
    MsgHandler->HandleMessage(LoadResString("deh_DevNotCompat"), source, TMsgDlgType::mtError, mbOK, 0, 0, true,
                              mkError);
}

// The measurement type a unit text stands for; 0 for a unit that names none.
uint8_t MeashTypeOfUnit(const std::string& unit) {
  struct UnitType {
    const char* unit;
    uint8_t type;
  };
  static constexpr UnitType kUnits[] = {{"*C", 2},   {"°C", 2},  {"*F", 3},    {"°F", 3},   {"%", 5},    {"g/m3", 18},
                                        {"mBar", 7}, {"hPa", 7}, {"W/m²", 11}, {"m/s", 12}, {"l/m²", 14}};
  for (const auto& u : kUnits)
    if (unit == u.unit) return u.type;
  return 0;
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

TDateTime DefaultLastUpdate() { return EncodeDate(2000, 1, 1); }

// A place in a channel's memory that its time alone names: the first sample of that time.
bool PlainPos(const TChanPos& pos) {
  return pos.at <= 0 || (std::abs(pos.tail - pos.at) < 0.5 / 86400 && pos.nth <= 1);
}

// The tail of a place that its time alone does not name: "<date-time>", and "#<n>" for its n-th
// sample of that time.
std::string TailText(const TChanPos& pos) {
  return DateTimeToTagStr(pos.tail) + (pos.nth > 1 ? "#" + std::to_string(pos.nth) : "");
}

// What TailText wrote: its time and which sample of that time; false for a text that cannot be
// read.
bool ReadTail(const std::string& text, TDateTime& tail, int32_t& nth) {
  const size_t hash = text.find('#');
  tail = TagStrToDateTime(text.substr(0, hash));
  nth = 1;
  if (hash != std::string::npos) {
    const std::string n = text.substr(hash + 1);
    if (n.empty() || n.size() > 9 || n.find_first_not_of("0123456789") != std::string::npos) return false;
    nth = std::stoi(n);
  }
  return tail != NoDateTime && tail > 0 && nth >= 1;
}

// The place at at with the tail text written; a text that cannot be read, or a tail after at,
// leaves the plain place.
TChanPos PosWithTail(TDateTime at, const std::string& text) {
  if (at <= 0 || text.empty()) return {at, at};
  TDateTime tail = 0;
  int32_t nth = 1;
  if (!ReadTail(text, tail, nth) || tail > at + 0.5 / 86400) return {at, at};
  return {at, tail, nth};
}

}  // namespace

// --- TTavra2GDevice ---

bool TTavra2GDevice::MarkEERead() {
  if (ee_state_ != eeDefault) return false;
  ee_state_ = eeRead;
  SaveEEState();
  return true;
}

void TTavra2GDevice::ReadEEParDone(TStream* stream, bool&, uint8_t, uint8_t) {
  if (stream && stream->Size() > 0) MarkEERead();
}

bool TTavra2GDevice::ApplyChanges() { return TDevice::ApplyChanges() && ApplyEEChanges() && TransmitEEPar(); }

void TTavra2GDevice::DropUnreadable(const std::vector<std::string>& keys, const std::string& source) {
  std::string names;
  for (const std::string& key : keys) names += (names.empty() ? "" : ", ") + key;
  std::string msg = Format(LoadResString("dev_DamagedValuesF"), GetIniName(), names);
  try {
    TIniFile2 ini(GetIniName());
    ini.Update([&] {
      for (const std::string& key : keys) ini.DeleteKey(IniSection, key);
    });
  } catch (const std::exception& e) {
    // Named again at the next start, which tries again.
    msg += "\n" + std::string(e.what());
  }
  ReportError(msg, source);
}

// --- TTavra2GModul ---

void TTavra2GModul::SetDefaults() {
  TTavra2GDevice::SetDefaults();
  SerialNo = 0;
  MonthYear = 100;
  ProjectNo = 9999;
  RecorderInt = 1;
  last_update_.fill(DefaultLastUpdate());
  last_pos_.fill({});
  reached_.fill({});
  tails_kept_ = 0x0F;
  for (auto& reads : taken_reads_) reads.clear();
}

// The image is built by the concrete class's destructor (FinishModule), while its header part
// still exists; here only the queued purge must go.
TTavra2GModul::~TTavra2GModul() {
  if (IdleTaskManager) IdleTaskManager->RemoveTask(this, nullptr);
}

void TTavra2GModul::FinishModule() {
  if (finished_) return;
  finished_ = true;
  if (IdleTaskManager) IdleTaskManager->RemoveTask(this, nullptr);
  // Nothing may leave a destructor; a failed build keeps the old image and its file. A module
  // that was never set up (or whose set-up failed) has no folder to keep anything in.
  if (IsDiscarded() || IsNew()) return;
  try {
    try {
      BuildImage(&ee_image_, false);
      SaveEEParCfg();
      WriteIni();
    } catch (const std::exception& e) {
      ReportError(e.what(), "TTavra2GModul.Destroy");
    }
  } catch (...) {
  }
  detached_.clear();
}

void TTavra2GModul::SetTavraTyp(uint8_t kind) {
  if (kind == tavra_typ_) return;
  if (EEState() != eeDefault)
    throw EDeviceError("TTavra2GModul.SetTavraTyp: Operation fails if not defaultEE in modul!");
  tavra_typ_ = kind;
}

void TTavra2GModul::SetKennung(int32_t id) {
  if (id == Kennung()) return;
  if (EEState() != eeDefault)
    throw EDeviceError("TTavra2GModul.SetKennung: Operation fails if not defaultEE in modul!");
  TDevice::SetKennung(id);
}

void TTavra2GModul::SetUpContents() {
  SetLoggerId(Kennung());
  CreateSubModuls();
}

void TTavra2GModul::CreateSubModuls() {
  for (int slot = 1; slot <= GetSlotCount(); ++slot) CreateSubModul(slot, true, nullptr);
}

std::vector<TTavra2GSubMod*> TTavra2GModul::SubModuls() const {
  std::vector<TTavra2GSubMod*> out;
  for (int i = 0; i < ChildCount(); ++i)
    if (auto* sub = dynamic_cast<TTavra2GSubMod*>(GetChild(i))) out.push_back(sub);
  return out;
}

int32_t TTavra2GModul::FindNextId(int32_t lo, int32_t hi) const {
  const int32_t id = TDevice::FindNextId(lo, hi);
  auto held = [this](int32_t v) {
    return std::any_of(detached_.begin(), detached_.end(), [v](const auto& sub) { return sub->Id() == v; });
  };
  if (detached_.empty() || !held(id)) return id;
  int32_t lowest = detached_.front()->Id(), highest = lowest;
  for (const auto& sub : detached_) {
    lowest = std::min(lowest, sub->Id());
    highest = std::max(highest, sub->Id());
  }
  if (highest >= lo - 1 && highest <= hi - 1) return TDevice::FindNextId(highest + 1, hi);
  if (lo < lowest && lowest <= hi + 1) return TDevice::FindNextId(lo, lowest - 1);
  throw EDeviceError(LoadResString("dev_NoMoreIDs"));
}

TTavra2GSubMod* TTavra2GModul::GetSubModul(int slot) const {
  if (slot < 1 || slot > GetSlotCount()) return nullptr;
  for (TTavra2GSubMod* sub : SubModuls())
    if (sub->ModChanNum == slot) return sub;
  return nullptr;
}

TTavra2GSubMod* TTavra2GModul::FindSubModul(int slot) const {
  if (slot < 1 || slot > GetSlotCount()) return nullptr;
  for (TTavra2GSubMod* sub : SubModuls())
    if (sub->NewChanNum == slot) return sub;
  for (const auto& sub : detached_)
    if (sub->NewChanNum == slot) return sub.get();
  return nullptr;
}

void TTavra2GModul::RevertChanNums() {
  for (TTavra2GSubMod* sub : SubModuls()) sub->NewChanNum = sub->ModChanNum;
}

void TTavra2GModul::ApplyChanNums() {
  // Detached sub-modules too: a new sensor's sub-module is set up once it holds its slot.
  for (TTavra2GSubMod* sub : SubModuls()) sub->MoveToSlot(sub->NewChanNum);
  for (const auto& sub : detached_) sub->MoveToSlot(sub->NewChanNum);
}

TDateTime TTavra2GModul::GetLastUpdate(int channel) const {
  if (channel < 1 || channel > 4) throw Exception("TTavra2GModul.GetLastUpdate: invalid channel");
  return last_update_[static_cast<size_t>(channel - 1)];
}

void TTavra2GModul::SetLastUpdate(int channel, TDateTime value) {
  if (channel < 1 || channel > 4) throw Exception("TTavra2GModul.SetLastUpdate: invalid channel");
  const auto c = static_cast<size_t>(channel - 1);
  const bool tail = !PlainPos(std::exchange(last_pos_[c], TChanPos{value, value}));
  const bool reads = !taken_reads_[c].empty();
  taken_reads_[c].clear();
  if (!StoreChanged(last_update_[c], value) && !tail && !reads) return;
  if (IsNew()) return;
  TIniFile2 ini(GetIniName());
  ini.Update([&] {
    ini.WriteDateTime(IniSection, "LastUpdate" + std::to_string(channel), value);
    ini.DeleteKey(IniSection, "LastTail" + std::to_string(channel));
    ini.DeleteKey(IniSection, "Reads" + std::to_string(channel));
  });
}

TChanPos TTavra2GModul::LastPos(int channel) const {
  if (channel < 1 || channel > 4) return {};
  const auto c = static_cast<size_t>(channel - 1);
  // A file that kept only the time: every sample of that time was read.
  if (!(tails_kept_ & (1u << c))) return {last_update_[c], last_update_[c], kAllOfItsTime};
  return PlainPos(last_pos_[c]) ? TChanPos{last_update_[c], last_update_[c]} : last_pos_[c];
}

std::vector<TTavra2GModul::TChanRead> TTavra2GModul::TakenReads(int channel) const {
  if (channel < 1 || channel > 4) return {};
  const auto& reads = taken_reads_[static_cast<size_t>(channel - 1)];
  if (!reads.empty()) return reads;
  return {{LastPos(channel), 0}};
}

namespace {

constexpr size_t kMaxTakenReads = 32;

// "<at>[/<tail>]@<from>;…": each read's end, with its tail where the time alone does not tell.
std::string TakenReadsText(const std::vector<TTavra2GModul::TChanRead>& reads) {
  std::string text;
  for (const auto& read : reads) {
    if (!text.empty()) text += ';';
    text += DateTimeToTagStr(read.end.at) + (PlainPos(read.end) ? "" : "/" + TailText(read.end)) + "@" +
            (read.from > 0 ? DateTimeToTagStr(read.from) : "");
  }
  return text;
}

// What TakenReadsText wrote; none when a part of it cannot be read: which of the reads were whole
// is then not known.
std::optional<std::vector<TTavra2GModul::TChanRead>> TakenReadsFromText(const std::string& text) {
  std::vector<TTavra2GModul::TChanRead> reads;
  size_t begin = 0;
  while (begin < text.size() && reads.size() < kMaxTakenReads) {
    size_t end = text.find(';', begin);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(begin, end - begin);
    begin = end + 1;
    const size_t at_sign = part.find('@'), slash = part.find('/');
    if (at_sign == std::string::npos) return std::nullopt;
    const TDateTime at = TagStrToDateTime(part.substr(0, std::min(slash, at_sign)));
    const std::string from_text = part.substr(at_sign + 1);
    const TDateTime from = from_text.empty() ? 0 : TagStrToDateTime(from_text);
    const std::string tail = slash < at_sign ? part.substr(slash + 1, at_sign - slash - 1) : "";
    TDateTime tail_at = 0;
    int32_t nth = 1;
    if (at == NoDateTime || at <= 0 || from == NoDateTime || (slash < at_sign && !ReadTail(tail, tail_at, nth)))
      return std::nullopt;
    reads.push_back({PosWithTail(at, tail), from});
  }
  return reads;
}

}  // namespace

namespace {

// "<board>.<type>" of a sensor key; -1 for one that cannot be read.
std::string SensorKeyText(int32_t sensor) { return std::to_string(sensor >> 8) + "." + std::to_string(sensor & 0xFF); }
int32_t SensorKeyFromText(const std::string& text) {
  const size_t dot = text.find('.');
  if (dot == std::string::npos || dot == 0 || dot > 3 || text.size() - dot - 1 < 1 || text.size() - dot - 1 > 3 ||
      text.find_first_not_of("0123456789.") != std::string::npos || text.find('.', dot + 1) != std::string::npos)
    return -1;
  const int board = std::stoi(text.substr(0, dot)), type = std::stoi(text.substr(dot + 1));
  return board > 255 || type > 255 ? -1 : board << 8 | type;
}

}  // namespace

void TTavra2GModul::SetTakenReads(const std::array<std::vector<TChanRead>, 4>& reads,
                                  const std::array<TChanPos, 4>& last, uint8_t mask, uint8_t passed,
                                  const std::array<int32_t, 4>& end_sensors, const std::array<TDateTime, 4>& starts) {
  std::vector<std::pair<std::string, std::string>> changed;
  std::vector<std::string> gone;
  // From a read on, the file tells where the channel's samples end.
  const bool newly_kept = (mask & ~tails_kept_ & 0x0F) != 0;
  tails_kept_ |= static_cast<uint8_t>(mask & 0x0F);
  for (size_t c = 0; c < 4; ++c) {
    if (!(mask & (1u << c))) continue;
    const std::string n = std::to_string(c + 1);
    if (StoreChanged(last_update_[c], last[c].at)) changed.emplace_back("LastUpdate" + n, DateTimeToTagStr(last[c].at));
    const std::string old_tail = PlainPos(last_pos_[c]) ? "" : TailText(last_pos_[c]);
    last_pos_[c] = last[c];
    const std::string tail = PlainPos(last[c]) ? "" : TailText(last[c]);
    if (tail != old_tail) {
      if (!tail.empty())
        changed.emplace_back("LastTail" + n, tail);
      else
        gone.push_back("LastTail" + n);
    }
    // Older reads go into the ones after them: what they took counts as taken.
    std::vector<TChanRead> kept = reads[c];
    while (kept.size() > kMaxTakenReads) {
      kept[1].from = std::min(kept[0].from, kept[1].from);
      kept.erase(kept.begin());
    }
    // One read that took all up to where the stored samples end is what a file without them knows.
    if (kept.size() == 1 && kept[0].from <= EncodeDate(2000, 1, 1) + 0.5 / 86400 &&
        TailText(kept[0].end) == TailText(LastPos(static_cast<int>(c + 1))) &&
        std::abs(kept[0].end.at - last[c].at) < 0.5 / 86400)
      kept.clear();
    const std::string old_text = TakenReadsText(taken_reads_[c]);
    taken_reads_[c] = kept;
    if (const std::string text = TakenReadsText(kept); text != old_text) {
      if (!text.empty())
        changed.emplace_back("Reads" + n, text);
      else
        gone.push_back("Reads" + n);
    }
    if ((passed & (1u << c)) && reached_[c].at > 0) {
      reached_[c] = {};
      gone.push_back("Reached" + n);
      gone.push_back("ReachedTail" + n);
    }
    if (unstored_[c] > 0 && starts[c] > 0 && starts[c] <= unstored_[c] + 0.5 / 86400) {
      unstored_[c] = 0;
      gone.push_back("Unstored" + n);
    }
    // The sensor at the end goes with where the samples went furthest.
    if (end_sensors[c] != end_sensor_[c] && reached_[c].at <= 0) {
      end_sensor_[c] = end_sensors[c];
      if (end_sensors[c] >= 0)
        changed.emplace_back("EndSensor" + n, SensorKeyText(end_sensors[c]));
      else
        gone.push_back("EndSensor" + n);
    }
  }
  if (newly_kept) changed.emplace_back("TailsKept", std::to_string(tails_kept_));
  // A read stored what a cleared channel logged since.
  if ((cleared_ & mask & 0x0F) != 0) {
    cleared_ = static_cast<uint8_t>(cleared_ & ~mask);
    if (cleared_ != 0)
      changed.emplace_back("Cleared", std::to_string(cleared_));
    else
      gone.push_back("Cleared");
  }
  if ((changed.empty() && gone.empty()) || IsNew()) return;
  TIniFile2 ini(GetIniName());
  ini.Update([&] {
    ini.WriteValues(IniSection, changed);
    for (const std::string& key : gone) ini.DeleteKey(IniSection, key);
  });
}

void TTavra2GModul::SetReached(const std::array<TChanPos, 4>& reached, uint8_t mask,
                               const std::array<int32_t, 4>& end_sensors, const std::array<TDateTime, 4>& unstored) {
  std::vector<std::pair<std::string, std::string>> changed;
  std::vector<std::string> gone;
  for (size_t c = 0; c < 4; ++c)
    if (unstored[c] > 0 && (unstored_[c] <= 0 || unstored[c] < unstored_[c] - 0.5 / 86400)) {
      unstored_[c] = unstored[c];
      changed.emplace_back("Unstored" + std::to_string(c + 1), DateTimeToTagStr(unstored[c]));
    }
  for (size_t c = 0; c < 4; ++c) {
    if (!(mask & (1u << c)) || reached[c].at <= 0) continue;
    const std::string n = std::to_string(c + 1);
    reached_[c] = reached[c];
    changed.emplace_back("Reached" + n, DateTimeToTagStr(reached[c].at));
    if (!PlainPos(reached[c]))
      changed.emplace_back("ReachedTail" + n, TailText(reached[c]));
    else
      gone.push_back("ReachedTail" + n);
    end_sensor_[c] = end_sensors[c];
    if (end_sensors[c] >= 0)
      changed.emplace_back("EndSensor" + n, SensorKeyText(end_sensors[c]));
    else
      gone.push_back("EndSensor" + n);
  }
  if (changed.empty() || IsNew()) return;
  TIniFile2 ini(GetIniName());
  ini.Update([&] {
    ini.WriteValues(IniSection, changed);
    for (const std::string& key : gone) ini.DeleteKey(IniSection, key);
  });
}

TChanPos TTavra2GModul::ReachedUpTo(int channel) const {
  if (channel < 1 || channel > 4) return {};
  const TChanPos& reached = reached_[static_cast<size_t>(channel - 1)];
  if (reached.at <= 0) return LastPos(channel);
  return PlainPos(reached) ? TChanPos{reached.at, reached.at} : reached;
}

void TTavra2GModul::MemoryCleared(int channel) {
  if (channel < 1 || channel > 4) return;
  const auto c = static_cast<size_t>(channel - 1);
  const TDateTime never = DefaultLastUpdate();
  last_update_[c] = never;
  last_pos_[c] = {never, never};
  taken_reads_[c].clear();
  reached_[c] = {};
  end_sensor_[c] = -1;
  unstored_[c] = 0;
  cleared_ |= static_cast<uint8_t>(1u << c);
  std::vector<TTavra2GSubMod*> subs = SubModuls();
  for (const auto& sub : detached_) subs.push_back(sub.get());
  std::erase_if(kept_times_, [channel](const TKeptTime& kept) { return kept.stint.chan == channel; });
  std::vector<TTavra2GSubMod*> touched;
  for (TTavra2GSubMod* sub : subs) {
    const size_t before = sub->ChanStints.size();
    std::erase_if(sub->ChanStints, [channel](const TChanStint& st) { return st.chan == channel; });
    if (sub->ChanStints.size() != before) touched.push_back(sub);
  }
  if (TTavra2GSubMod* holder = GetSubModul(channel)) {
    holder->ChanStints.push_back(TChanStint::At(channel, {never, never}, NextTake()));
    if (std::find(touched.begin(), touched.end(), holder) == touched.end()) touched.push_back(holder);
  }
  if (IsNew()) return;
  TAtomicRewriteSet files;
  files.JournalIn(Dir());
  WriteIni();
  for (TTavra2GSubMod* sub : SubModuls())
    if (std::find(touched.begin(), touched.end(), sub) != touched.end()) sub->WriteIni();
  files.Commit();
}

void TTavra2GModul::ForgetReached(int channel) {
  if (channel < 1 || channel > 4) return;
  TChanPos& reached = reached_[static_cast<size_t>(channel - 1)];
  if (reached.at <= 0) return;
  DeviceMessage(Format("%s: [%s] Reached%d=%s lies after every sample the logger holds; not followed", GetIniName(),
                       IniSection, channel, DateTimeToTagStr(reached.at)),
                "TTavra2GModul.ReadMemBlocksFin", TDevMsgKind::Diagnose);
  reached = {};
  if (IsNew() || !FileExists(GetIniName())) return;
  TIniFile2 ini(GetIniName());
  ini.Update([&] {
    ini.DeleteKey(IniSection, "Reached" + std::to_string(channel));
    ini.DeleteKey(IniSection, "ReachedTail" + std::to_string(channel));
  });
}

// "<e2 version>:<slot>=<id>,<slot>=<id>…:<block in hex>"; one that cannot be read is no block.
std::string TTavra2GModul::TakenBlockText(const TTakenBlock& block) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string text = std::to_string(block.e2_version) + ":";
  for (size_t i = 0; i < block.holders.size(); ++i)
    text += (i ? "," : "") + std::to_string(block.holders[i].first) + "=" + std::to_string(block.holders[i].second);
  text += ":";
  for (const char c : block.image) {
    const auto b = static_cast<uint8_t>(c);
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return text;
}

std::optional<TTavra2GModul::TTakenBlock> TTavra2GModul::TakenBlockFromText(const std::string& text) {
  const size_t first = text.find(':'), second = text.find(':', first + 1);
  if (first == std::string::npos || second == std::string::npos) return std::nullopt;
  TTakenBlock block;
  const auto number = [](const std::string& t, int32_t& out) {
    if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoi(t);
    return true;
  };
  int32_t e2 = 0;
  if (!number(text.substr(0, first), e2) || e2 > 255) return std::nullopt;
  block.e2_version = static_cast<uint8_t>(e2);
  const std::string holders = text.substr(first + 1, second - first - 1);
  for (size_t begin = 0; begin < holders.size();) {
    size_t end = holders.find(',', begin);
    if (end == std::string::npos) end = holders.size();
    const std::string part = holders.substr(begin, end - begin);
    const size_t eq = part.find('=');
    int32_t slot = 0, id = 0;
    if (eq == std::string::npos || !number(part.substr(0, eq), slot) || !number(part.substr(eq + 1), id) || slot < 1 ||
        slot > 4)
      return std::nullopt;
    block.holders.emplace_back(slot, id);
    begin = end + 1;
  }
  const std::string hex = text.substr(second + 1);
  if (hex.empty() || hex.size() % 2 != 0 || hex.size() > 2048) return std::nullopt;
  const auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    block.image.push_back(static_cast<char>(hi << 4 | lo));
  }
  return block;
}

void TTavra2GModul::ReadIni() {
  TTavra2GDevice::ReadIni();
  TIniFile2 ini(GetIniName());
  int32_t e2 = ReadIniInteger(ini, kEESection, "E2Version", E2Version);
  if (e2 >= 0 && e2 <= 255) E2Version = static_cast<uint8_t>(e2);
  int kind = KindFromCode(ReadIniInteger(ini, kEESection, "TavraType", 5));
  if (kind < 0)
    ShowNotCompat("TTavra2GModul.ReadIni");
  else
    tavra_typ_ = static_cast<uint8_t>(kind);
  if (tavra_typ_ == 7) {
    int index = RecIntIndex(ini.ReadString(kEESection, "RecorderInt", std::string(Tv10RecIntNames[1])));
    if (index >= 0) RecorderInt = static_cast<uint8_t>(index);
  }
  // What the module remembers of its reads and takes, each value checked as far as it can be on its
  // own. One that cannot be read is dropped: the module goes on as with a file of a version that
  // did not write it, and the file loses it at once, so that it is named only this once.
  std::vector<std::string> dropped;
  // The text of key; none when the file holds no such key.
  const auto stored = [&ini](const std::string& key) -> std::optional<std::string> {
    if (!ini.ValueExists(IniSection, key)) return std::nullopt;
    return ini.ReadString(IniSection, key, "");
  };
  const auto date_time = [&](const std::string& key, TDateTime absent) {
    const std::optional<std::string> text = stored(key);
    if (!text) return absent;
    if (const TDateTime at = TagStrToDateTime(*text); at != NoDateTime) return at;
    dropped.push_back(key);
    return absent;
  };
  const auto tail = [&](const std::string& key) {
    const std::optional<std::string> text = stored(key);
    TDateTime at = 0;
    int32_t nth = 1;
    if (!text || ReadTail(*text, at, nth)) return text.value_or("");
    dropped.push_back(key);
    return std::string();
  };
  const auto count = [&](const std::string& key, int32_t highest) {
    const std::optional<std::string> text = stored(key);
    int32_t value = 0;
    if (!text || (TIniFile::ParseInteger(*text, value) && value >= 0 && value <= highest)) return value;
    dropped.push_back(key);
    return 0;
  };
  for (int c = 1; c <= 4; ++c) {
    const auto i = static_cast<size_t>(c - 1);
    const std::string n = std::to_string(c);
    last_update_[i] = date_time("LastUpdate" + n, last_update_[i]);
    last_pos_[i] = PosWithTail(last_update_[i], tail("LastTail" + n));
    taken_reads_[i].clear();
    if (const std::optional<std::string> text = stored("Reads" + n)) {
      if (auto reads = TakenReadsFromText(*text))
        taken_reads_[i] = std::move(*reads);
      else
        dropped.push_back("Reads" + n);
    }
    // How far a read cut short took the channel counts only beyond its stored samples.
    const TDateTime reached = date_time("Reached" + n, 0);
    const TChanPos reached_pos = PosWithTail(reached, tail("ReachedTail" + n));
    reached_[i] = {};
    if (reached > last_update_[i] + 0.5 / 86400 || (reached > last_update_[i] - 0.5 / 86400 && !PlainPos(reached_pos) &&
                                                    TailText(reached_pos) != TailText(LastPos(c))))
      reached_[i] = reached_pos;
    unstored_[i] = date_time("Unstored" + n, 0);
    if (unstored_[i] < 0) unstored_[i] = 0;
    end_sensor_[i] = -1;
    if (const std::optional<std::string> text = stored("EndSensor" + n)) {
      end_sensor_[i] = SensorKeyFromText(*text);
      if (end_sensor_[i] < 0) dropped.push_back("EndSensor" + n);
    }
  }
  take_count_ = count("Takes", kMaxTake);
  tails_kept_ = static_cast<uint8_t>(count("TailsKept", 15));
  // A block the logger took is replayed before the next block read: one that the module's own
  // parse would refuse would refuse every read after it.
  taken_block_.reset();
  if (const std::optional<std::string> text = stored("TakenBlock")) {
    taken_block_ = TakenBlockFromText(*text);
    if (!taken_block_ || !CanTakeImage(taken_block_->image)) {
      taken_block_.reset();
      dropped.push_back("TakenBlock");
    }
  }
  cleared_ = static_cast<uint8_t>(std::clamp(ReadIniInteger(ini, IniSection, "Cleared", 0), 0, 15));
  kept_times_.clear();
  if (const std::optional<std::string> text = stored("KeptTimes")) {
    bool whole = false;
    kept_times_ = KeptTimesFromText(*text, &whole);
    if (!whole) {
      kept_times_.clear();
      dropped.push_back("KeptTimes");
    }
  }
  if (!dropped.empty()) DropUnreadable(dropped, "TTavra2GModul.ReadIni");
}

bool TTavra2GModul::CanTakeImage(const std::string& bytes) const {
  if (bytes.size() != ImageSize()) return false;
  try {
    CheckImage(bytes);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

void TTavra2GModul::WriteIni() {
  TTavra2GDevice::WriteIni();
  if (Dir().empty() || Dir() == InvalidDir || !FileExists(GetIniName())) return;
  TIniFile2 ini(GetIniName());
  std::vector<std::pair<std::string, std::string>> values{{"E2Version", std::to_string(E2Version)}};
  int32_t code = KindToCode(tavra_typ_);
  if (code < 0)
    ShowNotCompat("TTavra2GModul.WriteIni");
  else
    values.emplace_back("TavraType", std::to_string(code));
  if (tavra_typ_ == 7)
    values.emplace_back("RecorderInt", std::string(Tv10RecIntNames.at(RecorderInt % Tv10IntervalCount)));
  ini.Update([&] {
    ini.WriteValues(kEESection, values);
    for (int c = 1; c <= 4; ++c) {
      const auto i = static_cast<size_t>(c - 1);
      const std::string n = std::to_string(c);
      ini.WriteDateTime(IniSection, "LastUpdate" + n, last_update_[i]);
      if (const TChanPos last = LastPos(c); !PlainPos(last))
        ini.WriteString(IniSection, "LastTail" + n, TailText(last));
      else
        ini.DeleteKey(IniSection, "LastTail" + n);
      if (!taken_reads_[i].empty())
        ini.WriteString(IniSection, "Reads" + n, TakenReadsText(taken_reads_[i]));
      else
        ini.DeleteKey(IniSection, "Reads" + n);
      if (reached_[i].at > 0) {
        ini.WriteDateTime(IniSection, "Reached" + n, reached_[i].at);
        if (!PlainPos(reached_[i]))
          ini.WriteString(IniSection, "ReachedTail" + n, TailText(reached_[i]));
        else
          ini.DeleteKey(IniSection, "ReachedTail" + n);
      } else {
        ini.DeleteKey(IniSection, "Reached" + n);
        ini.DeleteKey(IniSection, "ReachedTail" + n);
      }
      if (end_sensor_[i] >= 0)
        ini.WriteString(IniSection, "EndSensor" + n, SensorKeyText(end_sensor_[i]));
      else
        ini.DeleteKey(IniSection, "EndSensor" + n);
      if (unstored_[i] > 0)
        ini.WriteDateTime(IniSection, "Unstored" + n, unstored_[i]);
      else
        ini.DeleteKey(IniSection, "Unstored" + n);
    }
    if (take_count_ > 0) ini.WriteInteger(IniSection, "Takes", take_count_);
    if (tails_kept_ != 0) ini.WriteInteger(IniSection, "TailsKept", tails_kept_);
    if (taken_block_)
      ini.WriteString(IniSection, "TakenBlock", TakenBlockText(*taken_block_));
    else
      ini.DeleteKey(IniSection, "TakenBlock");
    if (cleared_ != 0)
      ini.WriteInteger(IniSection, "Cleared", cleared_);
    else
      ini.DeleteKey(IniSection, "Cleared");
    if (!kept_times_.empty())
      ini.WriteString(IniSection, "KeptTimes", KeptTimesText(kept_times_));
    else
      ini.DeleteKey(IniSection, "KeptTimes");
  });
}

void TTavra2GModul::SaveEEParCfg() {
  if (Dir().empty() || Dir() == InvalidDir || !IsFolder(Dir())) return;
  std::string path = FindFileIgnoringCase(Dir(), kEEParCfg);
  if (path.empty()) path = Dir() + kEEParCfg;
  if (ee_image_.Size() == 0) {
    if (image_refused_) return;
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) throw EInOutError(path + ": " + SystemErrorText(errno), errno);
    return;
  }
  // A file that holds the image already is not written again: the image is saved at every
  // shutdown, also on a full disk.
  if (FileExists(path)) {
    try {
      if (ReadFileBytes(path) == ee_image_.Bytes()) return;
    } catch (const std::exception&) {
    }
  }
  WriteFileAtomic(path, ee_image_.Bytes());
}

void TTavra2GModul::LoadEEParCfg() {
  ee_image_.Clear();
  const std::string path = FindFileIgnoringCase(Dir(), kEEParCfg);
  if (path.empty()) return;
  const std::string bytes = ReadFileBytes(path);
  ee_image_.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
}

namespace {

// Runs body with the writes to each of files held back; when body has returned each file is
// rewritten once (the last one first), or, without keep, none is and what was held is dropped.
void WithWritesHeld(const std::vector<std::string>& files, size_t first, bool keep, const std::function<void()>& body) {
  if (first == files.size()) return body();
  TIniFile2 ini(files[first]);
  const auto inner = [&] { WithWritesHeld(files, first + 1, keep, body); };
  if (keep)
    ini.Update(inner);
  else
    ini.UpdateWithoutWriting(inner);
}

}  // namespace

void TTavra2GModul::WithWritesDropped(const std::function<void()>& body) {
  std::vector<std::string> files{GetIniName()};
  for (TTavra2GSubMod* sub : SubModuls()) files.push_back(sub->GetIniName());
  WithWritesHeld(files, 0, false, body);
}

void TTavra2GModul::ParseImage(const std::string& bytes, bool& changed, uint8_t e2_version, uint8_t kind, bool write,
                               bool* parsed) {
  std::vector<std::string> files{GetIniName()};
  for (TTavra2GSubMod* sub : SubModuls()) files.push_back(sub->GetIniName());
  // What the parse changes reaches memory whole; the files follow when it is done.
  WithWritesHeld(files, 0, write, [&] {
    ee_image_.Clear();
    ee_image_.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    ee_image_.SetPosition(0);
    bool differs = false;
    ReadEEPar(&ee_image_, differs, e2_version, kind);
    changed = changed || differs;
    if (parsed) *parsed = true;
    // What follows from the block (the names in the tree texts and the channel lists) is
    // stored with it.
    if (!write || !differs) return;
    WriteIni();
    for (TTavra2GSubMod* sub : SubModuls()) sub->WriteIni();
  });
}

void TTavra2GModul::TakeImage(const std::string& bytes, bool& changed, uint8_t e2_version, uint8_t kind) {
  const std::string old_image = ee_image_.Bytes();
  const uint8_t old_e2_version = E2Version;
  std::vector<std::pair<TTavra2GDevice*, uint8_t>> old_states{{this, EEState()}};
  for (TTavra2GSubMod* sub : SubModuls()) old_states.emplace_back(sub, sub->EEState());
  bool placed = false;
  const std::vector<TSlotsHeld> old_slots = SlotsHeld();
  const std::optional<TTakenBlock> taken = taken_block_;
  try {
    // Every file the block changes is written beside its old one first; only when all of them
    // are there do they take their places: a disk that fills up on the way leaves every file as
    // it was, and a stop between the renames leaves the set's journal, by which the next start
    // puts the rest in place.
    TAtomicRewriteSet files;
    files.JournalIn(Dir());
    files.OnEnd([&placed](bool committed) { placed = committed; });
    // A block the logger took before, whose store failed, is what this block follows.
    ReplayTakenBlock(bytes);
    ParseImage(bytes, changed, e2_version, kind, true);
    if (taken) {
      // Every slot the kept block gave is written with this block.
      taken_block_.reset();
      WriteIni();
      for (TTavra2GSubMod* sub : SubModuls()) sub->WriteIni();
    }
    SaveEEParCfg();
    files.Commit();
    image_refused_ = false;
  } catch (...) {
    if (!placed) taken_block_ = taken;
    // The set is decided: every file holds the new block, or those whose rename failed take it
    // at the next start, only the disk did not follow at once. The module holds the block too,
    // as a load would, and the error passes on.
    if (placed) {
      image_refused_ = false;
      DropEmptySubModuls();
      throw;
    }
    // Back to the block held before, in memory only: the files hold it still. Each slot goes
    // back to the sub-module that held it; one set up for the block holds none.
    RestoreSlots(old_slots);
    try {
      bool ignored = false;
      ParseImage(old_image, ignored, old_e2_version, kind, false);
    } catch (const std::exception&) {
    }
    ee_image_.Clear();
    ee_image_.WriteBuffer(old_image.data(), static_cast<int32_t>(old_image.size()));
    // A module that knew no block before knows none now.
    for (const auto& [node, state] : old_states) node->SetEEState(state);
    // A slot set up for the block holds no sensor now and goes with its folder: nothing of a
    // block that was not stored stays.
    std::vector<const TTavra2GSubMod*> before;
    for (const auto& old : old_states)
      if (old.first != this) before.push_back(static_cast<const TTavra2GSubMod*>(old.first));
    DropEmptySubModuls(&before, false);
    throw;
  }
  // A sub-module that the block left without a slot and that holds no data holds nothing.
  DropEmptySubModuls();
}

void TTavra2GModul::StoreAll(bool& placed) {
  placed = false;
  TAtomicRewriteSet files;
  files.JournalIn(Dir());
  files.OnEnd([&placed](bool committed) { placed = committed; });
  WriteIni();
  for (TTavra2GSubMod* sub : SubModuls()) sub->WriteIni();
  SaveEEParCfg();
  files.Commit();
}

void TTavra2GModul::KeepTakenBlock(const std::vector<const TTavra2GSubMod*>& made) {
  TTakenBlock block;
  block.image = ee_image_.Bytes();
  block.e2_version = E2Version;
  for (int slot = 1; slot <= GetSlotCount(); ++slot) {
    const TTavra2GSubMod* holder = GetSubModul(slot);
    const bool is_new = !holder || std::find(made.begin(), made.end(), holder) != made.end();
    block.holders.emplace_back(slot, is_new ? 0 : holder->Id());
  }
  if (!block.image.empty()) taken_block_ = std::move(block);
}

void TTavra2GModul::KeepBlockAhead(const std::vector<const TTavra2GSubMod*>& made) {
  KeepTakenBlock(made);
  if (!taken_block_ || IsNew() || !FileExists(GetIniName())) return;
  try {
    TIniFile2 ini(GetIniName());
    ini.Update([&] { ini.WriteString(IniSection, "TakenBlock", TakenBlockText(*taken_block_)); });
  } catch (...) {
    taken_block_.reset();
    throw;
  }
}

void TTavra2GModul::ForgetBlockAhead() {
  taken_block_.reset();
  if (IsNew() || !FileExists(GetIniName())) return;
  try {
    TIniFile2 ini(GetIniName());
    ini.Update([&] { ini.DeleteKey(IniSection, "TakenBlock"); });
  } catch (const std::exception& e) {
    // A start that finds it replays it only where the logger reports its sensors.
    DeviceMessage(e.what(), "TTavra2GModul.TransmitEEPar", TDevMsgKind::Diagnose);
  }
}

void TTavra2GModul::ReplayTakenBlock(const std::string& current) {
  if (!taken_block_) return;
  const TTakenBlock block = *taken_block_;
  TMemoryStream2 image;
  image.WriteBuffer(block.image.data(), static_cast<int32_t>(block.image.size()));
  // A block kept ahead that the logger did not take: the slots it gave new sub-modules report the
  // sensor of the block the module holds still.
  if (!current.empty() && ee_image_.Size() > 0) {
    TMemoryStream2 now;
    now.WriteBuffer(current.data(), static_cast<int32_t>(current.size()));
    bool any = false, old = true;
    for (const auto& [slot, id] : block.holders) {
      if (id != 0 || slot > GetSlotCount()) continue;
      const TSensTypeInfo kept = SlotSensTypeInfo(image, SlotPartsAt(), slot, block.e2_version);
      const TSensTypeInfo before = SlotSensTypeInfo(ee_image_, SlotPartsAt(), slot, E2Version);
      if (kept == before) continue;
      any = true;
      old = old && SlotSensTypeInfo(now, SlotPartsAt(), slot, block.e2_version) == before;
    }
    if (any && old) {
      taken_block_.reset();
      return;
    }
  }
  for (const auto& [slot, id] : block.holders) {
    if (slot > GetSlotCount()) continue;
    TTavra2GSubMod* holder = nullptr;
    for (TTavra2GSubMod* sub : SubModuls())
      if (id != 0 && sub->Id() == id) holder = sub;
    if (!holder) {
      const TSensTypeInfo info = SlotSensTypeInfo(image, SlotPartsAt(), slot, block.e2_version);
      holder = CreateSubModul(slot, true, &info);
    }
    GiveSlot(holder, slot);
  }
  // In memory only: the caller writes every file once, as the block read after it leaves them.
  bool changed = false;
  ParseImage(block.image, changed, block.e2_version, tavra_typ_, false);
}

void TTavra2GModul::StoreSlotChange(const std::function<void()>& body, const std::vector<TTavra2GSubMod*>& touched) {
  const std::vector<TSlotsHeld> old_slots = SlotsHeld();
  const std::vector<TTavra2GSubMod*> before = SubModuls();
  bool placed = false;
  try {
    TAtomicRewriteSet files;
    files.JournalIn(Dir());
    files.OnEnd([&placed](bool committed) { placed = committed; });
    body();
    WriteIni();
    for (TTavra2GSubMod* sub : SubModuls())
      if (std::find(touched.begin(), touched.end(), sub) != touched.end() ||
          std::find(before.begin(), before.end(), sub) == before.end())
        sub->WriteIni();
    files.Commit();
  } catch (...) {
    if (!placed) RestoreSlots(old_slots);
    throw;
  }
}

bool TTavra2GModul::SetUpWithoutSlot(TTavra2GSubMod* sub) {
  const int32_t slot = sub->ModChanNum;
  sub->ModChanNum = 0;
  bool set_up = false;
  try {
    set_up = sub->SetUpDevice();
  } catch (...) {
    sub->ModChanNum = slot;
    throw;
  }
  sub->ModChanNum = slot;
  return set_up;
}

namespace {

std::vector<std::pair<std::string, std::string>> ChannelNames(const TDevice* node) {
  std::vector<std::pair<std::string, std::string>> out;
  if (const TChannels* channels = node->Channels())
    for (int i = 0; i < channels->ValueCount(); ++i)
      out.emplace_back(channels->GetValueChannel(i)->Name(), channels->GetValueChannel(i)->SName());
  return out;
}

}  // namespace

std::vector<TTavra2GModul::TSlotsHeld> TTavra2GModul::SlotsHeld() const {
  std::vector<TSlotsHeld> out;
  for (TTavra2GSubMod* sub : SubModuls())
    out.push_back({sub, sub->ModChanNum, sub->NewChanNum, sub->LastChanNum, sub->ChanStints, take_count_,
                   sub->HeldSensor(), sub->Name(), sub->SName(), ChannelNames(sub), kept_times_});
  for (const auto& sub : detached_)
    out.push_back({sub.get(), sub->ModChanNum, sub->NewChanNum, sub->LastChanNum, sub->ChanStints, take_count_,
                   sub->HeldSensor(), sub->Name(), sub->SName(), ChannelNames(sub.get()), kept_times_});
  return out;
}

void TTavra2GModul::RestoreSlots(const std::vector<TSlotsHeld>& held) {
  // The takes of what is undone are forgotten with it, and so are the times it kept.
  if (!held.empty()) {
    take_count_ = held.front().take_count;
    kept_times_ = held.front().kept_times;
  }
  std::vector<TTavra2GSubMod*> subs = SubModuls();
  for (const auto& sub : detached_) subs.push_back(sub.get());
  for (TTavra2GSubMod* sub : subs) {
    const auto old = std::find_if(held.begin(), held.end(), [sub](const TSlotsHeld& h) { return h.sub == sub; });
    if (old == held.end()) {
      sub->ModChanNum = sub->NewChanNum = 0;
    } else {
      sub->ModChanNum = old->mod_chan_num;
      sub->NewChanNum = old->new_chan_num;
      sub->LastChanNum = old->last_chan_num;
      sub->ChanStints = old->chan_stints;
      // A sensor changed in place goes back with its names, in memory: the files hold them still.
      if (sub->HeldSensor() != old->sensor || sub->Name() != old->name || sub->SName() != old->sname) {
        sub->RestoreSensor(old->sensor);
        WithWritesHeld({sub->GetIniName()}, 0, false, [&] {
          sub->SetName(old->name);
          sub->TTavra2GSubMod::SetSName(old->sname);
        });
        // The names make the channels' texts in the words of the moment; the files hold those of
        // the language they were stored in, and so does the sub-module again.
        TChannels* channels = sub->Channels();
        for (int i = 0; channels && i < channels->ValueCount() && i < static_cast<int>(old->channel_names.size());
             ++i) {
          channels->GetValueChannel(i)->SetName(old->channel_names[static_cast<size_t>(i)].first);
          channels->GetValueChannel(i)->SetSName(old->channel_names[static_cast<size_t>(i)].second);
        }
      }
    }
  }
}

namespace {

// A folder that a removal file by file (RemoveSetUpInPlace) left when it was cut short after its
// Device.ini: no Device.ini, nothing below it, and no file but those a sub-module's set-up makes
// (its channel list, leftovers of their rewrites). Neither settings nor data.
bool LeftByARemoval(const TDevice* node) {
  if (node->ChildCount() > 0) return false;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(node->Dir(), ec)) {
    const std::string name = e.path().filename().string();
    const bool own = SameText(name, TDevice::ChannelsFile) || TAtomicFileStream::IsTempFileName(name);
    if (!own || !e.is_regular_file(ec)) return false;
  }
  return !ec;
}

// Finishes such a removal: what is left of the set-up first, the folder last. A removal needs no
// room, so it goes also on a full disk; one that comes back after a power cut goes at the next
// start. True when the folder is gone.
bool FinishRemoval(const std::string& folder, std::string& why) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (::unlink(e.path().c_str()) != 0) {
      why = SystemErrorText(errno);
      return false;
    }
  if (ec) {
    why = SystemErrorText(ec.value());
    return false;
  }
  if (::rmdir(folder.c_str()) != 0) {
    why = SystemErrorText(errno);
    return false;
  }
  return true;
}

}  // namespace

void TTavra2GModul::LoadImage() {
  // A sub-module folder whose removal file by file was cut short after its Device.ini would show as
  // a device without a name at every start: its removal is finished.
  bool removed = false;
  for (int i = ChildCount() - 1; i >= 0; --i) {
    TDevice* child = GetChild(i);
    if (dynamic_cast<TTavra2GSubMod*>(child) || !FindFileIgnoringCase(child->Dir(), IniFile).empty() ||
        !LeftByARemoval(child))
      continue;
    std::string why;
    if (!FinishRemoval(child->Dir(), why)) {
      ReportError(child->Dir() + ": " + why, "TTavra2GModul.CreateFromDir");
      continue;
    }
    Discard(child);
    removed = true;
  }
  if (removed) DoTreeChange();
  // A file of a version that did not count the takes: the count goes on from the last take.
  for (const TTavra2GSubMod* sub : SubModuls())
    for (const TChanStint& stint : sub->ChanStints) take_count_ = std::max(take_count_, stint.take);
  bool parsed = false;
  try {
    LoadEEParCfg();
    if (ee_image_.Size() > 0) {
      bool changed = false;
      ParseImage(ee_image_.Bytes(), changed, E2Version, tavra_typ_, true, &parsed);
      // A file that follows from the block (a tree text, a channel list) may hold other names
      // than "EEPar.cfg" gives (a store cut short by an earlier version, which kept no journal;
      // a file restored by hand): each such file is brought in step too. A file in step is not
      // written.
      for (TTavra2GSubMod* sub : SubModuls()) sub->ChannelsInStep();
      WriteIni();
      for (TTavra2GSubMod* sub : SubModuls()) sub->WriteIni();
    }
  } catch (const std::exception& e) {
    if (parsed) {
      // The module holds the block; the files that follow from it are brought in step by their
      // next write.
      ReportError(e.what(), "TTavra2GModul.CreateFromDir");
    } else {
      // The module loads without its image; the file stays for the next read from the logger.
      ReportError(std::string(e.what()) + " (" + Dir() + kEEParCfg + ")", "TTavra2GModul.CreateFromDir");
      ee_image_.Clear();
      image_refused_ = true;
    }
  }
  for (TTavra2GSubMod* sub : SubModuls())
    if (SlotHeld(sub) == 0) sub->MarkEERead();
  // A store cut short can leave a sub-module set up for a block that was not kept: it holds
  // nothing and goes.
  if (parsed) DropEmptySubModuls(nullptr, false);
}

void TTavra2GModul::BuildImage(TStream* target, bool buffered) {
  if (!target) return;
  TMemoryStream2 scratch;
  if (EEState() != eeDefault) {
    WriteHeader(scratch, buffered);
    if (buffered)
      TTavra2GModul::WriteEEBufPar(&scratch);
    else
      TTavra2GModul::WriteEEPar(&scratch);
  }
  // A refused file on disk is kept until a read from the logger replaces it.
  if (scratch.Size() == 0 && image_refused_) return;
  target->SetSize(0);
  target->SetPosition(0);
  if (scratch.Size() > 0) target->WriteBuffer(scratch.Memory(), static_cast<int32_t>(scratch.Size()));
}

void TTavra2GModul::WriteEEPar(TStream* stream) {
  if (EEState() == eeDefault || !stream) return;
  for (int slot = 1; slot <= GetSlotCount(); ++slot) {
    TTavra2GSubMod* sub = GetSubModul(slot);
    if (!sub) throw EDeviceError("TTavra2GModul.WriteEEPar: no submodul for device channel!");
    if (sub->EEState() == eeDefault) {
      stream->SetSize(0);
      throw EDeviceError("TTavra2GModul.WriteEEPar: Operation fails with defaultEE in submodul!");
    }
    sub->WriteEEPar(stream);
  }
  WriteEEParPost(stream);
  for (int slot = 1; slot <= GetSlotCount(); ++slot) GetSubModul(slot)->WriteEEParPost(stream);
}

void TTavra2GModul::WriteEEBufPar(TStream* stream) {
  if (EEState() == eeDefault || !stream) return;
  for (int slot = 1; slot <= GetSlotCount(); ++slot) {
    TTavra2GSubMod* sub = FindSubModul(slot);
    if (!sub) throw EDeviceError("TTavra2GModul.WriteEEBufPar: no submodul for device channel!");
    if (sub->EEState() == eeDefault) {
      stream->SetSize(0);
      throw EDeviceError("TTavra2GModul.WriteEEBufPar: Operation fails with defaultEE in submodul!");
    }
    sub->WriteEEBufPar(stream);
  }
  WriteEEBufParPost(stream);
  for (int slot = 1; slot <= GetSlotCount(); ++slot) FindSubModul(slot)->WriteEEBufParPost(stream);
}

int32_t TTavra2GModul::NextTake() {
  std::vector<TTavra2GSubMod*> subs = SubModuls();
  for (const auto& sub : detached_) subs.push_back(sub.get());
  int32_t last = take_count_;
  for (const TTavra2GSubMod* sub : subs)
    for (const TChanStint& stint : sub->ChanStints) last = std::max(last, stint.take);
  if (last >= kMaxTake) {
    // Only the order of the takes counts: they are numbered anew from 1 before a number grows
    // longer than their files hold.
    std::vector<int32_t> takes;
    for (const TTavra2GSubMod* sub : subs)
      for (const TChanStint& stint : sub->ChanStints)
        if (stint.take > 0) takes.push_back(stint.take);
    std::sort(takes.begin(), takes.end());
    takes.erase(std::unique(takes.begin(), takes.end()), takes.end());
    for (TTavra2GSubMod* sub : subs)
      for (TChanStint& stint : sub->ChanStints)
        if (stint.take > 0)
          stint.take =
              static_cast<int32_t>(std::lower_bound(takes.begin(), takes.end(), stint.take) - takes.begin()) + 1;
    last = static_cast<int32_t>(takes.size());
  }
  take_count_ = last + 1;
  return take_count_;
}

void TTavra2GModul::KeepTakeCount() {
  if (!IsNew() && take_count_ > 0 && FileExists(GetIniName()))
    TIniFile2(GetIniName()).WriteInteger(IniSection, "Takes", take_count_);
}

int32_t TTavra2GModul::SlotHeld(const TTavra2GSubMod* sub) const {
  return sub->ModChanNum >= 1 && sub->ModChanNum <= GetSlotCount() ? sub->ModChanNum : 0;
}

int32_t TTavra2GModul::TSlotScene::HeldBefore(const TTavra2GSubMod* sub) const {
  for (const auto& [held, slot] : before)
    if (held == sub) return slot;
  return 0;
}

bool TTavra2GModul::TSlotScene::Settled(const TTavra2GSubMod* sub) const {
  return std::find(settled.begin(), settled.end(), sub) != settled.end();
}

TTavra2GModul::TSlotScene TTavra2GModul::SlotScene(std::vector<TSensTypeInfo> reported) const {
  TSlotScene scene;
  scene.reported = std::move(reported);
  for (TTavra2GSubMod* sub : SubModuls()) scene.before.emplace_back(sub, SlotHeld(sub));
  return scene;
}

// A slot goes on with the sub-module whose data are its probe's. The slot may take its holder, a
// sub-module without a slot, or one whose own slot no longer reports the sensor of its data (its
// probe left); none that another slot took before it, and none with a pending slot elsewhere.
// Three passes over these, each taking the one of its best rank:
//  1. Of exactly the sensor reported: the holder (nothing changed in the slot); else one whose data
//     were logged with that sensor, first one whose probe left its slot in this very block (data
//     of no probe, an empty slot's, do not move so), then the one that held this slot last.
//  2. Else the holder, when it takes the sensor (it holds no data): the sensor changes in place.
//  3. Else one without a slot and without data: of that very sensor first, then the one that held
//     this slot last, then any other.
// None: a new one takes the slot. Of equal rank, the one with the newest data held its slot last.
// So a probe that comes back, or that moved to another slot, goes on in its own history, and a
// sub-module whose slot still reports the sensor of its data stays there: a probe taken out of
// another slot does not push it out.
TTavra2GSubMod* TTavra2GModul::ChooseSubModul(int slot, const TSensTypeInfo& info, const TSlotScene& scene) const {
  const auto probe_left = [&](const TTavra2GSubMod* sub, int32_t held) {
    return held > 0 && held != slot && held < static_cast<int32_t>(scene.reported.size()) && sub->HasDataFiles() &&
           !sub->HasSensTypeInfo(&scene.reported[static_cast<size_t>(held)]);
  };
  const auto may_take = [&](const TTavra2GSubMod* sub) {
    if (scene.Settled(sub)) return false;
    if (sub->ModChanNum == slot) return true;
    if (sub->NewChanNum != sub->ModChanNum && sub->NewChanNum != slot && sub->NewChanNum != 0) return false;
    const int32_t held = SlotHeld(sub);
    return held == 0 || probe_left(sub, held);
  };
  // Of equal rank, the one with the newest data held its slot last.
  const auto later = [](const TTavra2GSubMod* a, const TTavra2GSubMod* b) {
    const std::optional<TDtStamp> newest = a->NewestRecord(), other = b->NewestRecord();
    return newest && (!other || DtStampLater(*newest, *other));
  };
  const auto best = [&](const std::vector<TTavra2GSubMod*>& subs, const auto& rank) {
    TTavra2GSubMod* chosen = nullptr;
    int chosen_rank = 0;
    for (TTavra2GSubMod* sub : subs)
      if (const int r = rank(sub); r > chosen_rank || (r > 0 && r == chosen_rank && later(sub, chosen)))
        chosen = sub, chosen_rank = r;
    return chosen;
  };
  std::vector<TTavra2GSubMod*> candidates;
  for (TTavra2GSubMod* sub : SubModuls())
    if (may_take(sub)) candidates.push_back(sub);

  if (auto* sub = best(candidates, [&](const TTavra2GSubMod* s) {
        if (!s->HasSensTypeInfo(&info)) return 0;
        if (s->ModChanNum == slot) return 3;
        if (!s->HasDataFiles()) return 0;
        if (s->HoldsAProbe() && probe_left(s, scene.HeldBefore(s))) return 2;
        return s->LastChanNum == slot ? 1 : 0;
      }))
    return sub;
  // A holder of exactly that sensor was taken in pass 1.
  if (auto* sub = best(candidates, [&](const TTavra2GSubMod* s) {
        return s->ModChanNum == slot && s->AcceptSensTypeInfo(&info) ? 1 : 0;
      }))
    return sub;
  return best(candidates, [&](const TTavra2GSubMod* s) {
    if (s->ModChanNum == slot || s->HasDataFiles() || !s->AcceptSensTypeInfo(&info)) return 0;
    return s->HasSensTypeInfo(&info) ? 3 : s->LastChanNum == slot ? 2 : 1;
  });
}

bool TTavra2GModul::GiveSlot(TTavra2GSubMod* sub, int slot) {
  const auto move = [](TTavra2GSubMod* s, int32_t number) {
    if (s->NewChanNum == s->ModChanNum) s->NewChanNum = number;
    s->MoveToSlot(number);
  };
  bool moved = false;
  for (TTavra2GSubMod* other : SubModuls())
    if (other != sub && other->ModChanNum == slot) {
      move(other, 0);
      moved = true;
    }
  if (sub->ModChanNum != slot) {
    move(sub, slot);
    moved = true;
  }
  return moved;
}

void TTavra2GModul::ReadEEPar(TStream* stream, bool& changed, uint8_t e2_version, uint8_t kind) {
  const int slots = GetSlotCount();
  // Every slot's sensor is read ahead: whether a sub-module's probe left its slot depends on what
  // that slot reports now, also for a slot matched later.
  std::vector<TSensTypeInfo> reported(static_cast<size_t>(slots) + 1, NewSensTypeInfo());
  const int64_t first_part = stream->Position();
  for (int slot = 1; slot <= slots; ++slot)
    reported[static_cast<size_t>(slot)] = SlotSensTypeInfo(*stream, first_part, slot, e2_version);
  TSlotScene scene = SlotScene(std::move(reported));
  for (int slot = 1; slot <= slots; ++slot) {
    const TSensTypeInfo& info = scene.reported[static_cast<size_t>(slot)];
    TTavra2GSubMod* chosen = ChooseSubModul(slot, info, scene);
    // A time the module keeps of the slot with that sensor is a probe that comes back to its slot:
    // a sub-module made for it goes on with it, before one that holds nothing of the sensor; the
    // slot's holder without data (one that takes the sensor in place, or one the change of sensors
    // made for it) and one of that sensor without data go on with it themselves.
    const auto kept = std::find_if(kept_times_.rbegin(), kept_times_.rend(),
                                   [&](const TKeptTime& k) { return k.stint.chan == slot && k.sensor == info; });
    // So is a sub-module made for such a time that holds no data yet (the read that made it could
    // not store them): it holds the time still.
    TTavra2GSubMod* keeper = nullptr;
    if (kept == kept_times_.rend())
      for (TTavra2GSubMod* sub : SubModuls())
        if (sub != chosen && SlotHeld(sub) == 0 && sub->NewChanNum == sub->ModChanNum && !sub->HasDataFiles() &&
            sub->HasSensTypeInfo(&info) && !scene.Settled(sub) && !sub->ChanStints.empty() &&
            sub->ChanStints.back().chan == slot && sub->ChanStints.back().end == TChanStintEnd::Open &&
            sub->ChanStints.back().from > 0)
          keeper = sub;
    std::optional<TChanStint> time;
    if ((kept != kept_times_.rend() || keeper) && (!chosen || !chosen->HasDataFiles())) {
      if (keeper) {
        time = keeper->ChanStints.back();
        keeper->ChanStints.clear();
        if (!chosen) chosen = keeper;
      } else {
        time = kept->stint;
        kept_times_.erase(std::next(kept).base());
      }
      if (!chosen || (chosen != keeper && chosen->ModChanNum != slot && !chosen->HasSensTypeInfo(&info))) {
        chosen = CreateSubModul(slot, true, &info);
        changed = true;
      }
    } else if (!chosen) {
      chosen = CreateSubModul(slot, true, &info);
      changed = true;
    }
    const bool came = chosen->ModChanNum != slot;
    if (GiveSlot(chosen, slot)) changed = true;
    scene.settled.push_back(chosen);
    const size_t kept_before = kept_times_.size();
    chosen->ReadEEPar(stream, changed, e2_version, kind);
    // A sub-module that came to the slot with this block and takes its sensor in place never stood
    // for its old sensor there: what the slot logged of that sensor was the probe's before it.
    if (came && kept_times_.size() > kept_before)
      kept_times_.erase(std::remove_if(kept_times_.begin() + static_cast<ptrdiff_t>(kept_before), kept_times_.end(),
                                       [slot](const TKeptTime& k) { return k.stint.chan == slot; }),
                        kept_times_.end());
    // Its time goes on (once its sensor is taken from the block).
    if (time && time->end == TChanStintEnd::Open)
      chosen->ChanStints = {*time};
    else if (time)
      chosen->ChanStints.insert(chosen->ChanStints.begin(), *time);
  }
  ReadEEParDone(stream, changed, e2_version, kind);
  for (int slot = 1; slot <= slots; ++slot) {
    TTavra2GSubMod* sub = GetSubModul(slot);
    if (!sub) throw Exception("TTavra2GModul.ReadEEPar: Error submodul not found");
    sub->ReadEEParDone(stream, changed, e2_version, kind);
  }
}

namespace {

// A full disk has no room for the other name of a folder that leaves the tree whole. A folder that
// holds nothing but a sub-module's set-up then goes file by file, its Device.ini last, so that it
// is loaded as that sub-module (and dropped again) until the folder itself goes. True when it
// went.
bool RemoveSetUpInPlace(const std::string& folder, int rename_error) {
  if (rename_error != ENOSPC && rename_error != EDQUOT) return false;
  std::error_code ec;
  std::string ini;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string path = e.path().string();
    if (SameText(e.path().filename().string(), TDevice::IniFile))
      ini = path;
    else if (::unlink(path.c_str()) != 0)
      return false;
  }
  if (ec || (!ini.empty() && ::unlink(ini.c_str()) != 0)) return false;
  return ::rmdir(folder.c_str()) == 0;
}

}  // namespace

namespace {
constexpr size_t kMaxKeptTimes = 64;
}  // namespace

void TTavra2GModul::KeepTimes(const TTavra2GSubMod* sub, const TSensTypeInfo& sensor) {
  for (const TChanStint& stint : sub->ChanStints) {
    if (stint.end == TChanStintEnd::At || stint.chan < 1 || stint.chan > GetSlotCount() || stint.from <= 0) continue;
    // One time of a sensor that began at one place in a channel is kept once, with its later take.
    const auto same = std::find_if(kept_times_.begin(), kept_times_.end(), [&](const TKeptTime& k) {
      return k.sensor == sensor && k.stint.chan == stint.chan && k.stint.from == stint.from &&
             k.stint.From().tail == stint.From().tail && k.stint.From().nth == stint.From().nth;
    });
    if (same == kept_times_.end())
      kept_times_.push_back({sensor, stint});
    else if (stint.take > same->stint.take)
      *same = {sensor, stint};
  }
  // The oldest go first: a time kept that long found no samples in the reads since.
  if (kept_times_.size() > kMaxKeptTimes)
    kept_times_.erase(kept_times_.begin(), kept_times_.end() - static_cast<ptrdiff_t>(kMaxKeptTimes));
}

void TTavra2GModul::DropEmptySubModuls(const std::vector<const TTavra2GSubMod*>* keep, bool keep_times) {
  std::vector<TTavra2GSubMod*> empty;
  for (TTavra2GSubMod* sub : SubModuls())
    if (SlotHeld(sub) == 0 && sub->NewChanNum == sub->ModChanNum && !sub->HasDataFiles() && sub->HoldsOnlyItsSetUp() &&
        !(keep && std::find(keep->begin(), keep->end(), sub) != keep->end()))
      empty.push_back(sub);
  bool dropped = false;
  for (TTavra2GSubMod* sub : empty) {
    // The folder leaves the tree in one step, so that no part of it is ever loaded as a node of
    // its own; a removal cut short is finished by the next start.
    const std::string folder = sub->Dir();
    std::string why;
    try {
      if (!RemoveFolderWhole(folder, why) && !RemoveSetUpInPlace(folder, errno)) {
        // It stays whole: without a slot and without data it is dropped again at the next load.
        ReportError(folder + ": " + why, "TTavra2GModul.DropEmptySubModuls");
        continue;
      }
    } catch (const std::exception& e) {
      ReportError(e.what(), "TTavra2GModul.DropEmptySubModuls");
    }
    if (keep_times) KeepTimes(sub, sub->HeldSensor());
    Discard(sub);
    dropped = true;
  }
  if (dropped) DoTreeChange();
}

namespace {
// Passes nodes on to the outline and remembers the first one added (the module's own).
class FirstNodeOutline : public TExplOutline {
public:
  explicit FirstNodeOutline(TExplOutline& outline) : outline_(outline) {}
  int AddChildObject(int parent_index, const std::string& text, void* object) override {
    const int index = outline_.AddChildObject(parent_index, text, object);
    if (first < 0) first = index;
    return index;
  }
  int first = -1;

private:
  TExplOutline& outline_;
};
}  // namespace

void TTavra2GModul::FillOutline(TExplOutline* outline, int parent_index, TExplSelectEvent on_select) {
  if (!outline) throw EDeviceError("Error in TDevice.FillOutline: Outline is nil");
  FirstNodeOutline watch(*outline);
  TTavra2GDevice::FillOutline(&watch, parent_index, on_select);
  const int index = watch.first >= 0 ? watch.first : parent_index;
  for (const auto& sub : detached_) sub->FillOutline(outline, index, on_select);
}

bool TTavra2GModul::AskRetry(const std::string& message, const std::string& title) {
  if (!MsgHandler) return false;
  uint16_t answer = MsgHandler->HandleMessage(message, title, TMsgDlgType::mtCustom, mbYes | mbCancel | mbRetry, 0,
                                              mrCancel, true, mkError);
  if (answer == mrYes) {
    if (DevHandlService) DevHandlService->EditConnection();
    return true;
  }
  return answer == mrRetry;
}

void TTavra2GModul::QueuePurge() {
  if (!IdleTaskManager) return;
  IdleTaskManager->RemoveTask(this, nullptr);
  IdleTaskManager->AddTask(this, nullptr, [this](TIdleTaskManager*, TTimer2*, bool& done) {
    done = true;
    PurgeUnusedSubModuls();
  });
}

void TTavra2GModul::PurgeUnusedSubModuls() {
  DropEmptySubModuls();
  detached_.clear();
}

void TTavra2GModul::CancelChanges() {
  TTavra2GDevice::CancelChanges();
  SensorsChanged = false;
  QueuePurge();
}

bool TTavra2GModul::TransmitEEPar() {
  bool any_sub = false;
  for (TTavra2GSubMod* sub : SubModuls())
    if (sub->EEState() >= eeChanged) {
      sub->SetEEState(eeTransmitting);
      any_sub = true;
    }
  if (EEState() < eeChanged && !any_sub && !SensorsChanged) return true;
  SetEEState(eeTransmitting);
  SensorsChanged = false;
  const std::string title = LoadResString("dev_EEParTransm");
  std::string message = Format(LoadResString("dev_MsgNoConn"), Name());
  if (!MsgHandler || !(MsgHandler->Modes() & AutoModeEnabled))
    message += Format(LoadResString("dev_MsgNoConn2"), std::string("\n")) + "\n" +
               Format(LoadResString("dev_MsgNoConn3"), std::string("\n"));
  const bool kind7 = tavra_typ_ == 7;
  auto close = [&] {
    if (!kind7 && DevHandlService) DevHandlService->CloseConnection();
  };

  // However the send ends, also by an error on the way (a read before it whose block cannot be
  // stored), what it was to carry ends with it: no slot stays pending for a later send that the
  // user did not choose again, and the tree shows what the logger holds.
  const auto finish = [&] {
    QueuePurge();
    close();
    CancelChanges();
    SaveEEState();
    SetEEState(eeRead);
    for (TTavra2GSubMod* sub : SubModuls()) {
      sub->CancelChanges();
      sub->SaveEEState();
      sub->SetEEState(eeRead);
    }
    for (const auto& sub : detached_) sub->NewChanNum = sub->ModChanNum;
  };
  bool result = false;
  try {
    bool changed = false;
    bool read = false;
    for (int asked = 0;;) {
      changed = false;
      read = DevHandlService && DevHandlService->ReadCfgDevice(this, true, changed, false);
      if (read) break;
      if (DevHandlService) DevHandlService->CloseConnection();
      if (asked++ >= kMaxRetries || !AskRetry(message, title)) break;
    }
    if (read && changed) {
      close();
      if (MsgHandler)
        MsgHandler->HandleMessage(Format(LoadResString("dev_MsgConfigModif"), Name(), std::string("\n")), title,
                                  TMsgDlgType::mtCustom, mbOK, 0, 0, true, mkError);
    } else if (read) {
      // The slot assignment before the transmission, restored when it fails, so that the tree
      // keeps matching what the logger holds.
      const std::vector<TSlotsHeld> old_slots = SlotsHeld();
      const std::string old_image = ee_image_.Bytes();
      ApplyChanNums();
      bool written = false;
      try {
        BuildImage(&ee_image_, true);
        written = kind7;
        if (!kind7) {
          // Known before the logger takes it: a store that fails after that, and a stop, cannot
          // leave the program taking its own change of a sensor for a probe that moved.
          std::vector<const TTavra2GSubMod*> ahead;
          for (const auto& sub : detached_) ahead.push_back(sub.get());
          KeepBlockAhead(ahead);
        }
        for (int asked = 0; !written;) {
          written = DevHandlService && DevHandlService->WriteConfig(this, true);
          if (written) break;
          if (DevHandlService) DevHandlService->CloseConnection();
          if (asked++ >= kMaxRetries || !AskRetry(message, title)) break;
        }
      } catch (const std::exception& e) {
        ReportError(e.what(), "TTavra2GModul.TransmitEEPar");
      }
      if (!written && !kind7) ForgetBlockAhead();
      // The slots as before the transmission, and the block the files hold: after a write that
      // failed, and after one whose result could not be stored, which the next read of the
      // configuration brings in step with the logger.
      const auto back = [&] {
        RestoreSlots(old_slots);
        for (const TSlotsHeld& held : old_slots) held.sub->NewChanNum = held.sub->ModChanNum;
        try {
          bool ignored = false;
          if (!old_image.empty()) ParseImage(old_image, ignored, E2Version, tavra_typ_, false);
        } catch (const std::exception&) {
        }
        ee_image_.Clear();
        ee_image_.WriteBuffer(old_image.data(), static_cast<int32_t>(old_image.size()));
      };
      if (written) {
        bool placed = false;
        std::vector<const TTavra2GSubMod*> made;
        try {
          // The folders of new sensors and every file that changes are one set: a new folder holds
          // its slot only once the set is decided.
          TAtomicRewriteSet files;
          files.JournalIn(Dir());
          for (const auto& sub : detached_) made.push_back(sub.get());
          for (auto it = detached_.begin(); it != detached_.end();) {
            TTavra2GSubMod* sub = it->get();
            if (SlotHeld(sub) == 0) {
              ++it;
              continue;
            }
            if (!SetUpWithoutSlot(sub))
              throw EDeviceError("TTavra2GModul.TransmitEEPar: no folder for the sensor " + sub->Name());
            it->release();
            it = detached_.erase(it);
          }
          bool dummy = false;
          ParseImage(ee_image_.Bytes(), dummy, E2Version, tavra_typ_, false);
          // The files take the block: it is no longer kept apart.
          ForgetTakenBlock();
          StoreAll(placed);
          files.Commit();
          image_refused_ = false;
          result = true;
        } catch (const std::exception& e) {
          ReportError(e.what(), "TTavra2GModul.TransmitEEPar");
          if (placed) {
            image_refused_ = false;
            result = true;
          } else {
            // The logger holds the block all the same.
            KeepTakenBlock(made);
            back();
          }
        }
      } else {
        back();
      }
    }
  } catch (...) {
    try {
      finish();
    } catch (...) {
    }
    throw;
  }
  finish();
  return result;
}

// --- TTavra2GSubMod ---

void TTavra2GSubMod::SetDefaults() {
  TTavra2GDevice::SetDefaults();
  SetHiddenField(true);
  SetDeletable(false);
}

std::string TTavra2GSubMod::GetChanName(int) const { return Name(); }
std::string TTavra2GSubMod::GetChanSName(int) const { return SName(); }
std::string TTavra2GSubMod::GetChanUnit(int) const { return unit_; }

std::unique_ptr<TChannels> TTavra2GSubMod::CreateChannels() const {
  auto channels = TChannels::CreateDefault();
  for (int i = 0; i < GetChanCount(); ++i) {
    auto channel = std::make_unique<TChannel>(channels->NewKey());
    channel->SetFlags(0x8088);
    channel->SetDecimals(1);
    channel->SetFactor(1.0);
    channel->SetMin(0);
    channel->SetMax(100);
    channel->SetAlarmMin(0);
    channel->SetAlarmMax(100);
    channel->SetName(GetChanName(i).substr(0, 79));
    channel->SetSName(GetChanSName(i).substr(0, 20));
    channel->SetUnit(GetChanUnit(i).substr(0, 20));
    channels->Add(std::move(channel));
  }
  return channels;
}

bool TTavra2GSubMod::ChanTextInStep(int, const std::string& stored, const std::string& wanted,
                                    const std::string&) const {
  return stored == wanted;
}

void TTavra2GSubMod::ChannelsInStep() {
  ForValueChannels([this](TChannel& c, int i) {
    // A name in step is kept as stored: its words may be those of another language.
    if (const std::string name = GetChanName(i).substr(0, 79); !ChanTextInStep(i, c.Name(), name, Name()))
      c.SetName(name);
    if (const std::string sname = GetChanSName(i).substr(0, 20); !ChanTextInStep(i, c.SName(), sname, SName()))
      c.SetSName(sname);
    c.SetUnit(GetChanUnit(i).substr(0, 20));
    c.SetDecimals(decimals_);
    c.SetMin(val_min_);
    c.SetMax(val_max_);
    c.SetViewMin(view_min_);
    c.SetViewMax(view_max_);
    c.SetAlarmMin(alarm_min_);
    c.SetAlarmMax(alarm_max_);
    // A channel has a measurement kind or a calculation kind, not both.
    if (meash_type_ != 0)
      c.SetMeasType(meash_type_);
    else
      c.SetCalcType(calc_type_);
  });
}

void TTavra2GSubMod::SetName(const std::string& name) {
  const bool differs = name != Name();
  TTavra2GDevice::SetName(name);
  if (differs) ForValueChannels([this](TChannel& c, int i) { c.SetName(GetChanName(i).substr(0, 79)); });
}

void TTavra2GSubMod::SetSName(const std::string& sname) {
  const bool differs = sname != SName();
  TTavra2GDevice::SetSName(sname);
  if (differs) ForValueChannels([this](TChannel& c, int i) { c.SetSName(GetChanSName(i).substr(0, 20)); });
}

void TTavra2GSubMod::WriteKey(const std::string& section, const std::string& key, const std::string& value) {
  if (!IsNew() && FileExists(GetIniName())) TIniFile2(GetIniName()).WriteString(section, key, value);
}

void TTavra2GSubMod::WriteFloatKey(const std::string& key, double value) {
  if (!IsNew() && FileExists(GetIniName())) TIniFile2(GetIniName()).WriteFloat2(kChannelsSection, key, value, 5, 2);
}

void TTavra2GSubMod::SetUnit(const std::string& unit) {
  if (unit == unit_) return;
  unit_ = unit;
  WriteKey(kChannelsSection, "Unit", unit);
  ForValueChannels([this](TChannel& c, int i) { c.SetUnit(GetChanUnit(i).substr(0, 20)); });
  if (uint8_t type = MeashTypeOfUnit(unit)) SetMeashType(type);
}

void TTavra2GSubMod::SetDecimals(uint8_t n) {
  if (!StoreChanged(decimals_, n)) return;
  DecimalsEdit = n;
  WriteKey(kChannelsSection, "Decimals", std::to_string(n));
  ForValueChannels([n](TChannel& c, int) { c.SetDecimals(n); });
}

void TTavra2GSubMod::SetValMin(float x) {
  const float old = val_min_;
  if (!StoreChanged(val_min_, x)) return;
  ValMinEdit = x;
  WriteFloatKey("ValMin", x);
  ForValueChannels([x](TChannel& c, int) { c.SetMin(x); });
  if (view_min_ == old) SetViewMin(x);
  if (alarm_min_ == old) SetAlarmMin(x);
}

void TTavra2GSubMod::SetValMax(float x) {
  const float old = val_max_;
  if (!StoreChanged(val_max_, x)) return;
  ValMaxEdit = x;
  WriteFloatKey("ValMax", x);
  ForValueChannels([x](TChannel& c, int) { c.SetMax(x); });
  if (view_max_ == old) SetViewMax(x);
  if (alarm_max_ == old) SetAlarmMax(x);
}

void TTavra2GSubMod::SetViewMin(double x) {
  if (!StoreChanged(view_min_, x)) return;
  ViewMinEdit = x;
  WriteFloatKey("ViewMin", x);
  ForValueChannels([x](TChannel& c, int) { c.SetViewMin(x); });
}

void TTavra2GSubMod::SetViewMax(double x) {
  if (!StoreChanged(view_max_, x)) return;
  ViewMaxEdit = x;
  WriteFloatKey("ViewMax", x);
  ForValueChannels([x](TChannel& c, int) { c.SetViewMax(x); });
}

void TTavra2GSubMod::SetAlarmMin(double x) { SetAlarmMinDirect(x); }
void TTavra2GSubMod::SetAlarmMax(double x) { SetAlarmMaxDirect(x); }

void TTavra2GSubMod::SetAlarmMinDirect(double x) {
  AlarmMinEdit = x;
  if (!StoreChanged(alarm_min_, x)) return;
  WriteFloatKey("AlarmMin", x);
  ForValueChannels([x](TChannel& c, int) { c.SetAlarmMin(x); });
}

void TTavra2GSubMod::SetAlarmMaxDirect(double x) {
  AlarmMaxEdit = x;
  if (!StoreChanged(alarm_max_, x)) return;
  WriteFloatKey("AlarmMax", x);
  ForValueChannels([x](TChannel& c, int) { c.SetAlarmMax(x); });
}

void TTavra2GSubMod::SetMeashType(uint8_t type) {
  if (!StoreChanged(meash_type_, type)) return;
  WriteKey(kChannelsSection, "MeashType", MeasTypeName(type));
  ForValueChannels([type](TChannel& c, int) { c.SetMeasType(type); });
}

void TTavra2GSubMod::SetCalcType(uint8_t type) {
  if (!StoreChanged(calc_type_, type)) return;
  WriteKey(kChannelsSection, "CalcType", CalcTypeName(type));
  ForValueChannels([type](TChannel& c, int) { c.SetCalcType(type); });
}

double TTavra2GSubMod::RawToValue(uint16_t raw) const {
  if (raw >= kRawInvalid) return kNoValue;
  return val_min_ + (static_cast<double>(val_max_) - val_min_) * raw / kRawFullScale;
}

uint16_t TTavra2GSubMod::ValueToRaw(double value) const {
  if (!(value > kNoValue && value <= -kNoValue) || val_max_ == val_min_) return kRawInvalid;
  const double r = (value - val_min_) * kRawFullScale / (static_cast<double>(val_max_) - val_min_);
  if (!(r >= 0 && r <= kRawFullScale)) return kRawInvalid;
  return static_cast<uint16_t>(std::nearbyint(r));
}

void TTavra2GSubMod::FillOutline(TExplOutline* outline, int parent_index, TExplSelectEvent on_select) {
  if (!outline) throw EDeviceError("Error in TTavra2GSubMod.FillOutline: Outline is nil");
  const int index = outline->AddChildObject(parent_index, GetOutlineText(Name()), static_cast<TExplElement*>(this));
  SetOnSelect(on_select);
  for (int i = 0; i < ChildCount(); ++i) GetChild(i)->FillOutline(outline, index, on_select);
  if (TChannels* channels = Channels())
    for (int i = GetChanCount(); i < channels->ValueCount(); ++i)
      channels->GetValueChannel(i)->FillOutline(outline, index, on_select);
}

bool TTavra2GSubMod::HasDataFiles() const { return Data() && !Data()->NoData(); }

std::optional<TDtStamp> TTavra2GSubMod::NewestRecord() const {
  const auto* set = dynamic_cast<const TDtData*>(Data());
  if (!set) return std::nullopt;
  const TDtStamp newest = set->GetNewestDt();
  if (newest.Date == NoDayNo || newest.Time < 0) return std::nullopt;
  return newest;
}

bool TTavra2GSubMod::HoldsOnlyItsSetUp() const {
  if (ChildCount() > 0) return false;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(Dir(), ec)) {
    const std::string name = e.path().filename().string();
    const bool own = SameText(name, IniFile) || SameText(name, ChannelsFile) || TAtomicFileStream::IsTempFileName(name);
    if (!own || !e.is_regular_file(ec)) return false;
  }
  return !ec;
}

namespace {

constexpr size_t kMaxChanStints = 32;

// "1:<date-time>:<take>;3:<date-time>:<take>", oldest first; a time not known is left empty. A
// tail earlier than its time follows as a fourth part. A time that ended follows with "|A" and the
// place of its last sample, one whose probe left the slot with "|R" and the place up to which the
// channel is known to have logged its sensor since: "|A<date-time>[/<tail>]".
std::string ChanStintsText(const std::vector<TChanStint>& stints, int32_t last_chan) {
  if (stints.empty() || (stints.size() == 1 && stints[0].chan == last_chan && stints[0].from <= 0 &&
                         stints[0].take == 0 && stints[0].end == TChanStintEnd::Open))
    return "";
  std::string text;
  for (const auto& stint : stints) {
    if (!text.empty()) text += ';';
    text += std::to_string(stint.chan) + ':' + (stint.from > 0 ? DateTimeToTagStr(stint.from) : "") + ':' +
            std::to_string(stint.take);
    if (stint.from > 0 && !PlainPos(stint.From())) text += ':' + TailText(stint.From());
    if (stint.end != TChanStintEnd::Open && stint.until.at > 0)
      text += std::string(stint.end == TChanStintEnd::At ? "|A" : "|R") + DateTimeToTagStr(stint.until.at) +
              (PlainPos(stint.until) ? "" : "/" + TailText(stint.until));
  }
  return text;
}

// What ChanStintsText wrote; parts that cannot be read are left out. Without any, the slot it holds
// or held last, since a time not known. whole, when given, tells whether all of it could be read.
std::vector<TChanStint> ChanStintsFromText(const std::string& text, int32_t last_chan, bool* whole = nullptr) {
  std::vector<TChanStint> stints;
  bool read_all = true;
  // A tail that is written, as TailText writes it.
  const auto readable = [](size_t sep, const std::string& from) {
    TDateTime tail = 0;
    int32_t nth = 1;
    return sep == std::string::npos || ReadTail(from.substr(sep + 1), tail, nth);
  };
  size_t begin = 0;
  while (begin < text.size() && stints.size() < kMaxChanStints) {
    size_t end = text.find(';', begin);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(begin, end - begin);
    begin = end + 1;
    // The end, where one is told; an end that cannot be read leaves the time going on.
    TChanStintEnd end_kind = TChanStintEnd::Open;
    TChanPos until;
    if (const size_t bar = part.find('|'); bar != std::string::npos) {
      const std::string end_text = part.substr(bar + 1);
      part.erase(bar);
      const size_t slash = end_text.find('/');
      const TDateTime at = end_text.size() > 1 ? TagStrToDateTime(end_text.substr(1, slash - 1)) : NoDateTime;
      if ((end_text[0] == 'A' || end_text[0] == 'R') && at != NoDateTime && at > 0 && readable(slash, end_text)) {
        end_kind = end_text[0] == 'A' ? TChanStintEnd::At : TChanStintEnd::Run;
        until = PosWithTail(at, slash == std::string::npos ? "" : end_text.substr(slash + 1));
      } else {
        read_all = false;
      }
    }
    const size_t colon = part.find(':'), second = part.find(':', colon + 1);
    if (colon != 1 || part[0] < '1' || part[0] > '4' || second == std::string::npos) {
      read_all = false;
      continue;
    }
    const std::string from_text = part.substr(colon + 1, second - colon - 1);
    const TDateTime from = from_text.empty() ? 0 : TagStrToDateTime(from_text);
    const size_t third = part.find(':', second + 1);
    const std::string take_text =
        part.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
    const TChanPos pos = PosWithTail(from, third == std::string::npos ? "" : part.substr(third + 1));
    if (from == NoDateTime || take_text.empty() || take_text.size() > 9 ||
        take_text.find_first_not_of("0123456789") != std::string::npos || !readable(third, part)) {
      read_all = false;
      continue;
    }
    TChanStint stint{part[0] - '0', from, std::stoi(take_text)};
    if (!PlainPos(pos)) stint.from_tail = pos.tail, stint.from_nth = pos.nth;
    stint.end = end_kind;
    stint.until = until;
    stints.push_back(stint);
  }
  if (whole) *whole = read_all;
  if (stints.empty() && last_chan > 0) stints.push_back({last_chan, 0});
  return stints;
}

}  // namespace

// "<board>.<type>@<time in a slot, as ChanStints writes it>,…"; a part that cannot be read is left
// out.
std::string TTavra2GModul::KeptTimesText(const std::vector<TKeptTime>& times) {
  std::string text;
  for (const TKeptTime& kept : times) {
    const std::string stint = ChanStintsText({kept.stint}, 0);
    if (stint.empty()) continue;
    text +=
        (text.empty() ? "" : ",") + std::to_string(kept.sensor[0]) + "." + std::to_string(kept.sensor[1]) + "@" + stint;
  }
  return text;
}

std::vector<TTavra2GModul::TKeptTime> TTavra2GModul::KeptTimesFromText(const std::string& text, bool* whole) {
  // One time as KeptTimesText writes it; none for a part that cannot be read.
  const auto kept_time = [](const std::string& part) -> std::optional<TKeptTime> {
    const size_t dot = part.find('.'), at = part.find('@');
    if (dot == std::string::npos || at == std::string::npos || dot > at) return std::nullopt;
    const std::string pcb = part.substr(0, dot), type = part.substr(dot + 1, at - dot - 1);
    if (pcb.empty() || type.empty() || pcb.size() > 3 || type.size() > 3 ||
        (pcb + type).find_first_not_of("0123456789") != std::string::npos || std::stoi(pcb) > 255 ||
        std::stoi(type) > 255)
      return std::nullopt;
    bool stint_whole = false;
    const std::vector<TChanStint> stints = ChanStintsFromText(part.substr(at + 1), 0, &stint_whole);
    if (!stint_whole || stints.size() != 1 || stints[0].from <= 0) return std::nullopt;
    return TKeptTime{{static_cast<uint8_t>(std::stoi(pcb)), static_cast<uint8_t>(std::stoi(type))}, stints[0]};
  };
  std::vector<TKeptTime> times;
  bool read_all = true;
  for (size_t begin = 0; begin < text.size() && times.size() < kMaxKeptTimes;) {
    size_t end = text.find(',', begin);
    if (end == std::string::npos) end = text.size();
    const std::optional<TKeptTime> time = kept_time(text.substr(begin, end - begin));
    begin = end + 1;
    if (time)
      times.push_back(*time);
    else
      read_all = false;
  }
  if (whole) *whole = read_all;
  return times;
}

TChanPos TTavra2GSubMod::TakenAt() const {
  for (auto stint = ChanStints.rbegin(); stint != ChanStints.rend(); ++stint)
    if (stint->chan == ModChanNum) return stint->From();
  return {};
}

void TTavra2GSubMod::RestartChanStints() {
  // One with data keeps what it stood for; one whose time in its slot began where nothing was
  // read since has nothing to begin anew.
  if (HasDataFiles()) return;
  auto* module = dynamic_cast<TTavra2GModul*>(Parent());
  const TChanPos from = module ? module->ReachedUpTo(ModChanNum) : TChanPos{};
  if (ChanStints.size() == 1 && ChanStints[0].chan == ModChanNum && ChanStints[0].from == from.at &&
      ChanStints[0].From().tail == from.tail && ChanStints[0].From().nth == from.nth)
    return;
  ChanStints.clear();
  if (ModChanNum > 0) ChanStints.push_back(TChanStint::At(ModChanNum, from, module ? module->NextTake() : 0));
}

void TTavra2GSubMod::FollowOnlyStintsThatCanBe() {
  const auto* module = dynamic_cast<const TTavra2GModul*>(Parent());
  if (!module) return;
  const auto damaged = [&](const TChanStint& stint, const char* what) {
    DeviceMessage(Format("%s: [%s] ChanStints: %s of slot %d cannot be; not followed", GetIniName(), IniSection, what,
                         stint.chan),
                  "TTavra2GSubMod.ReadIni", TDevMsgKind::Diagnose);
  };
  for (TChanStint& stint : ChanStints) {
    // A slot is taken when its channel's samples have come so far: a time beyond that, or a take
    // beyond the module's count of takes, was not written by a take.
    if (stint.chan > module->GetSlotCount() || stint.from > module->ReachedUpTo(stint.chan).at + 0.5 / 86400) {
      damaged(stint, "the time");
      stint.from = stint.from_tail = 0;
      stint.from_nth = 0;
    }
    // An end is written where the channel's samples had come: one beyond that is not followed.
    if (stint.end != TChanStintEnd::Open && stint.until.at > module->ReachedUpTo(stint.chan).at + 0.5 / 86400) {
      damaged(stint, "the end");
      stint.end = TChanStintEnd::Open;
      stint.until = {};
    }
    if (module->TakeCount() > 0 && stint.take > module->TakeCount()) {
      damaged(stint, "the take");
      stint.take = 0;
    }
  }
}

int32_t TTavra2GSubMod::SlotHeld() const {
  if (const auto* module = dynamic_cast<const TTavra2GModul*>(Parent())) return module->SlotHeld(this);
  return ModChanNum > 0 ? ModChanNum : 0;
}

void TTavra2GSubMod::MoveToSlot(int32_t number) {
  if (number > 0 && number != ModChanNum) {
    // What its new slot's channel logged up to its last update was read before the slot was its.
    // Back in the slot it held last, its time there goes on, unless another folder stood for the
    // channel meanwhile.
    auto* module = dynamic_cast<TTavra2GModul*>(Parent());
    // Without data it stood for nothing yet.
    if (!HasDataFiles()) ChanStints.clear();
    // A time that ended does not go on: what the channel logged since was another folder's.
    bool goes_on =
        !ChanStints.empty() && ChanStints.back().chan == number && ChanStints.back().end == TChanStintEnd::Open;
    if (goes_on && module) {
      const TChanStint& mine = ChanStints.back();
      for (const TTavra2GSubMod* other : module->SubModuls())
        if (other != this && other->HasDataFiles())
          for (const TChanStint& s : other->ChanStints)
            if (s.chan == number && (s.take > mine.take || (s.take == mine.take && s.from >= mine.from)))
              goes_on = false;
    }
    if (!goes_on) {
      const TChanPos from = module ? module->ReachedUpTo(number) : TChanPos{};
      // Its probe left the slots it stood for: what each of them logged of its sensor after what was
      // read there, until another sensor came, was its probe's last.
      for (TChanStint& other : ChanStints)
        if (other.end == TChanStintEnd::Open && other.chan != number) {
          other.end = TChanStintEnd::Run;
          other.until = module ? module->ReachedUpTo(other.chan) : TChanPos{};
          if (other.until.at <= 0) other.end = TChanStintEnd::Open;
        }
      ChanStints.push_back(TChanStint::At(number, from, module ? module->NextTake() : 0));
    }
    if (ChanStints.size() > kMaxChanStints) ChanStints.erase(ChanStints.begin());
  }
  if (number > 0)
    LastChanNum = number;
  else if (SlotHeld() > 0)
    LastChanNum = ModChanNum;
  ModChanNum = number;
}

void TTavra2GSubMod::ReadIni() {
  SetHiddenField(false);
  TTavra2GDevice::ReadIni();
  TIniFile2 ini(GetIniName());
  ModChanNum = NewChanNum = ReadIniInteger(ini, IniSection, "ModChanNum", ModChanNum);
  LastChanNum = SlotHeld() > 0 ? ModChanNum : ReadIniInteger(ini, IniSection, "LastChanNum", LastChanNum);
  // Times in slots whose text cannot be read are dropped whole, as if the file had never held them,
  // and named once: the file loses them at once. A time that can be read but cannot be, as its
  // module's file tells, is only not followed: a start after a store cut short meets it in a folder
  // made for that store, which the same start removes.
  bool whole = true;
  ChanStints = ChanStintsFromText(ini.ReadString(IniSection, "ChanStints", ""), LastChanNum, &whole);
  if (!whole) {
    ChanStints = ChanStintsFromText("", LastChanNum);
    DropUnreadable({"ChanStints"}, "TTavra2GSubMod.ReadIni");
  }
  FollowOnlyStintsThatCanBe();
  std::string unit = ini.ReadString(kChannelsSection, "Unit", "");
  if (!unit.empty()) {
    unit_ = unit;
    if (TChannels* channels = Channels())
      for (int i = 0; i < channels->ValueCount(); ++i) {
        TChannel* c = channels->GetValueChannel(i);
        if ((!c->Name().empty() || !c->SName().empty()) && c->Unit().empty()) c->SetUnit(unit.substr(0, 20));
      }
  }
  int32_t decimals = ReadIniInteger(ini, kChannelsSection, "Decimals", decimals_);
  decimals_ = DecimalsEdit = static_cast<uint8_t>(std::clamp(decimals, 0, 255));
  auto read = [&](const char* key, double current) {
    try {
      return ini.ReadFloat2(kChannelsSection, key, current);
    } catch (const std::exception& e) {
      ReportError(e.what(), "TTavra2GSubMod.ReadIni");
      return current;
    }
  };
  val_min_ = ValMinEdit = static_cast<float>(read("ValMin", val_min_));
  val_max_ = ValMaxEdit = static_cast<float>(read("ValMax", val_max_));
  view_min_ = ViewMinEdit = read("ViewMin", view_min_);
  view_max_ = ViewMaxEdit = read("ViewMax", view_max_);
  alarm_min_ = AlarmMinEdit = read("AlarmMin", alarm_min_);
  alarm_max_ = AlarmMaxEdit = read("AlarmMax", alarm_max_);
  // The neutral type is offered as "none" so that a stored type always wins.
  const std::string offered = MeasTypeName(meash_type_ == 1 ? 0 : meash_type_);
  meash_type_ = MeasTypeFromName(ini.ReadString(kChannelsSection, "MeashType", offered));
  if (ini.ReadString(kChannelsSection, "MeashType", offered) == "mtNone") meash_type_ = 0;
  if (meash_type_ != 0)
    calc_type_ = 0;
  else
    calc_type_ = CalcTypeFromName(ini.ReadString(kChannelsSection, "CalcType", CalcTypeName(calc_type_)));
  if (meash_type_ == 0 && calc_type_ == 0) meash_type_ = 1;
}

void TTavra2GSubMod::WriteIni() {
  TTavra2GDevice::WriteIni();
  if (Dir().empty() || Dir() == InvalidDir || !FileExists(GetIniName())) return;
  TIniFile2 ini(GetIniName());
  ini.Update([&] {
    ini.WriteInteger(IniSection, "ModChanNum", ModChanNum);
    // A slot's holder is its own last holder: the key is kept only while it holds none.
    if (SlotHeld() == 0 && LastChanNum > 0)
      ini.WriteInteger(IniSection, "LastChanNum", LastChanNum);
    else
      ini.DeleteKey(IniSection, "LastChanNum");
    // A sub-module that knows no more than the slot it holds or held last keeps its file as it was.
    if (const std::string stints = ChanStintsText(ChanStints, LastChanNum); !stints.empty())
      ini.WriteString(IniSection, "ChanStints", stints);
    else
      ini.DeleteKey(IniSection, "ChanStints");
    ini.WriteString(kChannelsSection, "Unit", unit_);
    ini.WriteInteger(kChannelsSection, "Decimals", decimals_);
    ini.WriteFloat2(kChannelsSection, "ValMin", val_min_, 5, 2);
    ini.WriteFloat2(kChannelsSection, "ValMax", val_max_, 5, 2);
    ini.WriteFloat2(kChannelsSection, "ViewMin", view_min_, 5, 2);
    ini.WriteFloat2(kChannelsSection, "ViewMax", view_max_, 5, 2);
    ini.WriteFloat2(kChannelsSection, "AlarmMin", alarm_min_, 5, 2);
    ini.WriteFloat2(kChannelsSection, "AlarmMax", alarm_max_, 5, 2);
    ini.WriteString(kChannelsSection, "MeashType", MeasTypeName(meash_type_));
    ini.WriteString(kChannelsSection, "CalcType", CalcTypeName(calc_type_));
  });
}

void TTavra2GSubMod::CancelChanges() {
  TTavra2GDevice::CancelChanges();
  ValMinEdit = val_min_;
  ValMaxEdit = val_max_;
  DecimalsEdit = decimals_;
  ViewMinEdit = view_min_;
  ViewMaxEdit = view_max_;
  AlarmMinEdit = alarm_min_;
  AlarmMaxEdit = alarm_max_;
  NewChanNum = ModChanNum;
}

bool TTavra2GSubMod::TransmitEEPar() {
  if (EEState() >= eeChanged) SetEEState(eeTransmitting);
  return true;
}

}  // namespace qv
