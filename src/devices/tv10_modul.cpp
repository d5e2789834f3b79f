/*
 * Converts a logger's configuration block to and from the fields of a module and its per-slot
 * sub-modules. The header holds identity bytes, the module's name and one name per slot (12 bytes
 * each), the logger id, the intervals, the height, a preselected start and the board; one
 * fixed-size part per slot follows it. TTv10Modul checks and decodes the header, then hands the
 * stream, positioned at the first slot part, to the base class, which reads the slot parts into
 * the sub-modules. Most settings are kept three times: the editor writes Edit, ApplyEEChanges
 * moves Edit into Value through the setters, and SaveEEState copies Value into Pending, which the
 * buffered writes use. ApplyDefTempUnit and ChangeSensors move slots between sub-modules when a
 * slot's sensor type changes.
 */
#include "devices/tv10_modul.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "base/archive_hooks.h"
#include "base/ini_file2.h"
#include "base/utils.h"
#include "base/res_string.h"
#include "devices/dev_handl_service.h"
#include "devices/tv10_sub_mod_ed0.h"
#include "platform/rtl/format.h"
#include "platform/rtl/stream.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/text_encoding.h"
#include "platform/rtl/text_utils.h"

namespace qv {

namespace {

// Ini section in which a sub-module stores its board, sensor type, alarm timing, hysteresis and
// offset.
constexpr const char* kEESection = "EE-Parameter";
// Each name field is 12 bytes wide. A name that fills all 12 bytes has no terminator.
constexpr int kNameSize = 12;
// The module's name begins at byte 11, right after the E2Version byte at 10. Slot s's name begins
// at 11 + 12 * s.
constexpr int kNameOffset = 11;

// Offsets of the header fields behind the names, from the logger id on.
struct HeaderTail {
  // Byte offsets of the fields after the last slot name. They shift with the slot count because
  // each slot adds one name field.
  int id, id_byte, sample, save, height, presel, presel_dt, pcb;
};
// Example with 2 slots: base = 11 + 12 * 3 = 47, so the id is at 47..48, the id byte at 49, the
// sample interval at 50..53, the save interval at 54..55, the height at 56..57, the preselection
// flag at 58, its six date bytes at 59..64 and the board at 65.
HeaderTail TailOffsets(int slots) {
  const int base = kNameOffset + kNameSize * (1 + slots);
  return {base, base + 2, base + 3, base + 7, base + 9, base + 11, base + 12, base + 18};
}

// Little-endian accessors that index without bounds checks. WriteHeader sizes its buffer with
// Tv10HeaderSize, and ReadEEPar runs CheckImage before it reads any field.
void PutU8(std::string& b, int offset, uint8_t v) { b[static_cast<size_t>(offset)] = static_cast<char>(v); }
void PutU16(std::string& b, int offset, uint16_t v) {
  PutLE16(reinterpret_cast<uint8_t*>(&b[static_cast<size_t>(offset)]), v);
}
void PutU32(std::string& b, int offset, uint32_t v) {
  PutLE32(reinterpret_cast<uint8_t*>(&b[static_cast<size_t>(offset)]), v);
}
uint8_t U8(const std::string& b, int offset) { return static_cast<uint8_t>(b[static_cast<size_t>(offset)]); }
uint16_t U16(const std::string& b, int offset) { return GetLE16(reinterpret_cast<const uint8_t*>(b.data() + offset)); }
// Reads the same two bytes as two's complement, so 0xFFFF gives -1.
int16_t S16(const std::string& b, int offset) { return static_cast<int16_t>(U16(b, offset)); }

// A name field: Windows-1252, cut to 12 bytes, zero-filled (no terminator when full).
void PutName(std::string& b, int offset, const std::string& name) {
  // The buffer must already be zero-filled: a name shorter than 12 bytes only overwrites its own
  // bytes.
  const std::string bytes = Utf8ToCp1252(name).substr(0, kNameSize);
  std::copy(bytes.begin(), bytes.end(), b.begin() + offset);
}
// A control character that a logger holds in a name is taken as a blank: the name goes into
// lines of the module's files, and the logger stays readable.
std::string GetName(const std::string& b, int offset) {
  // Takes all 12 bytes, then cuts them at the first zero. If there is no zero, find returns npos
  // and substr keeps the whole field.
  std::string bytes = b.substr(static_cast<size_t>(offset), kNameSize);
  bytes = bytes.substr(0, bytes.find('\0'));
  return ControlCharactersToBlanks(Cp1252ToUtf8(bytes));
}

// Rounded to the nearest integer and limited to lo..hi.
int32_t RoundLimited(double v, int32_t lo, int32_t hi) {
  // The negated comparisons also send NaN to lo. Example: RoundLimited(-5000, -1000, 20000) gives
  // -1000, and RoundLimited(2500, ...) gives 2500.
  if (!(v > lo)) return lo;
  if (!(v < hi)) return hi;
  return static_cast<int32_t>(std::nearbyint(v));
}

// The raw maximum of a slot's range (minimum at +8, maximum at +10); ranges above the signed
// field are stored as their unsigned bits. False for a range that is empty or upside down.
bool SlotRange(const std::string& slot, int at, int32_t& raw_max) {
  // Example: a maximum of 3308.0 in tenths is 33080, which S16 reads as -32456. That is below the
  // minimum, so the unsigned 33080 is used instead. A result of false means the maximum is at or
  // below the minimum.
  const int32_t raw_min = S16(slot, at + 8);
  raw_max = S16(slot, at + 10);
  if (raw_max < raw_min) raw_max = U16(slot, at + 10);
  return raw_max > raw_min;
}

// Sensor types whose range is stored in whole units rather than tenths.
bool WholeUnits(uint8_t type) { return type == 9 || type == 12 || type == 13 || type == 14; }

// Everything from the stream's position to its end.
std::string RestOf(TStream& stream) {
  // Clamped at zero, so a stream whose position is at or past its end yields an empty string and
  // is not read.
  std::string bytes(static_cast<size_t>(std::max<int64_t>(stream.Size() - stream.Position(), 0)), '\0');
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  return bytes;
}

// Serves as the "no preselected start" value and as the lower bound of what a TDTRec can hold.
TDateTime Jan2000() { return EncodeDate(2000, 1, 1); }

}  // namespace

// The six bytes are year minus 2000, month, day, hour, minute and second. Any invalid part gives
// -1000.0, which lies before any Now(), so ReadEEPar treats that start as past and switches
// preselection off.
TDateTime DTRecToDateTime(const TDTRec& rec) {
  TDateTime date = 0, time = 0;
  if (!TryEncodeDate(2000 + rec[0], rec[1], rec[2], date) || !TryEncodeTime(rec[3], rec[4], rec[5], 0, time))
    return -1000.0;
  return date + time;
}

// Only dates strictly after 2000-01-01 and before year 2256 fit, because the year byte holds
// 0..255. Anything else becomes {0,1,1,0,0,0}, which decodes back to Jan2000. Milliseconds are
// dropped.
TDTRec DateTimeToDTRec(TDateTime dt) {
  if (!(dt > Jan2000() && dt < EncodeDate(2256, 1, 1))) return {0, 1, 1, 0, 0, 0};
  uint16_t y, mo, d, h, mi, s, ms;
  DecodeDate(dt, y, mo, d);
  DecodeTime(dt, h, mi, s, ms);
  return {static_cast<uint8_t>(y - 2000), static_cast<uint8_t>(mo), static_cast<uint8_t>(d),
          static_cast<uint8_t>(h),        static_cast<uint8_t>(mi), static_cast<uint8_t>(s)};
}

// --- TTv10Modul ---

void TTv10Modul::SetDefaults() {
  // With tavra_typ_ at 0, GetSlotCount returns 0 until a type is set. CheckImage then rejects any
  // block.
  TTavra2GModul::SetDefaults();
  ProjectNo = 3;
  tavra_typ_ = 0;
  SlotNames = {};
  IdByte = 1;
  SampleIntIdx.SetAll(0);
  // The save interval starts at Tv10FirstSaveIndex, while the sample interval starts at index 0.
  SaveIntIdx.SetAll(Tv10FirstSaveIndex);
  LocalHeight.SetAll(0);
  PreSelEnabled.SetAll(false);
  PreSelDateTime.SetAll(Jan2000());
  SensorPcb.SetAll(0);
  StoringMode.SetAll(1);
  StorCircular.SetAll(true);
  NewSName.clear();
}

// The destructor runs FinishModule on every path, so the module is finished even when it was never
// set up.
TTv10Modul::~TTv10Modul() { FinishModule(); }

// Does nothing before a block has been read. The new name goes only into NewSName, which buffered
// header writes use. The state moves to eeChanged only from eeRead.
void TTv10Modul::SetSName(const std::string& sname) {
  if (EEState() == eeDefault) return;
  NewSName = sname;
  if (sname != SName() && EEState() == eeRead) SetEEState(eeChanged);
}

// Without a known type there are no slots, and CheckImage refuses every block.
int TTv10Modul::GetSlotCount() const { return tavra_typ_ == 0 ? 0 : GetSubModSlotCount(tavra_typ_); }

// Returns the new sub-module in both cases. It is owned either by the module once set up, or by
// Detached() when set_up is false or the set-up fails. ChangeSensors passes false and later
// searches Detached() for candidates.
TTavra2GSubMod* TTv10Modul::CreateSubModul(int slot, bool set_up, const TSensTypeInfo* info) {
  auto sub = TTavra2GSubMod::CreateSub<TTv10SubModul>(this);
  // Takes the next free id in 1..MaxId.
  sub->SetId(FindNextId(1, MaxId));
  TTv10SensorInfo entry;
  // Uses the catalogue name when info names a known board and type; otherwise it is "Channel" plus
  // the slot number.
  if (info && FindSensorInfo((*info)[0], (*info)[1], E2Version, entry))
    sub->SetName(entry.Name);
  else
    sub->SetName(LoadResString("chn_Channel") + std::to_string(slot));
  sub->MoveToSlot(slot);
  sub->NewChanNum = slot;
  TTv10SubModul* result = sub.get();
  // Made inside a store's set of rewrites (a block read), its folder holds the slot only with the
  // set.
  if (set_up && (TAtomicRewriteSet::Current() ? SetUpWithoutSlot(result) : sub->SetUpDevice())) {
    sub.release();  // the module owns it now
  } else {
    Detached().push_back(std::move(sub));
  }
  return result;
}

// Makes a sub-module that holds no slot (ModChanNum and NewChanNum 0). Its short name numbers it
// after the TTv10SubModul instances that already exist: with two of them, it gets "Channel" + "3".
TTv10SubModul* TTv10Modul::CreateSensorSubModul(uint8_t pcb, uint8_t type, uint8_t e2_version,
                                                const TChanStint* stint) {
  int count = 0;
  for (TTavra2GSubMod* sub : SubModuls()) count += dynamic_cast<TTv10SubModul*>(sub) ? 1 : 0;
  auto sub = TTavra2GSubMod::CreateSub<TTv10SubModul>(this);
  sub->SetId(FindNextId(1, MaxId));
  sub->ModChanNum = sub->NewChanNum = 0;
  sub->LastChanNum = stint ? stint->chan : 0;
  if (stint) {
    sub->ChanStints = {*stint};
    // A stint without a take gets the next one, and KeepTakeCount runs whenever a stint is given.
    if (stint->take == 0) sub->ChanStints.front().take = NextTake();
    KeepTakeCount();
  }
  sub->SetEEState(eeRead);
  sub->SetSNameDirect(LoadResString("chn_Channel") + std::to_string(count + 1));
  TTv10SensorInfo entry;
  sub->SetName(FindSensorInfo(pcb, type, e2_version, entry) ? entry.Name : sub->SName());
  sub->SetSensorInfo(pcb, type, e2_version);
  // When set-up fails, the unique_ptr destroys the sub-module and the caller gets nullptr.
  if (!sub->SetUpDevice()) return nullptr;
  return sub.release();  // the module owns it now
}

// Moves temperature slots to the other unit. The switch is made in memory, written to the logger
// with retries, and then stored; if the logger refuses it or the store fails, every slot and file
// is rolled back. Whatever the outcome, the module and each sub-module end in eeRead with their
// edits dropped and Pending reset from Value.
void TTv10Modul::ApplyDefTempUnit(bool to_fahrenheit) {
  if (EEState() == eeDefault) return;
  TTv10SensorInfo entry;
  // Shares entry across calls, and falls back to the given name when the board and type are not in
  // the catalogue.
  auto catalogue_name = [&](const TTv10SubModul* sub, const std::string& fallback) {
    return FindSensorInfo(sub->SensorPcb, sub->SensorType, E2Version, entry) ? entry.Name : fallback;
  };
  // Type 7 switches no unit. Its two slots only take their catalogue names, and nothing is written
  // to the logger.
  if (tavra_typ_ == 7) {
    for (int slot = 1; slot <= 2; ++slot)
      if (auto* sub = dynamic_cast<TTv10SubModul*>(GetSubModul(slot))) sub->SetName(catalogue_name(sub, sub->Name()));
    return;
  }
  const int slots = GetSlotCount();
  // The slots as the logger holds them, for a write it refuses.
  const std::vector<TSlotsHeld> old_slots = SlotsHeld();
  bool any = false;
  std::vector<const TTavra2GSubMod*> made;
  // Each slot of a temperature in the other unit is switched, in memory: the files keep what they
  // hold until the switch is stored as one set, once the logger took it. A switch that the logger
  // refuses, or whose store is cut short, leaves every file as it was, and a new sub-module's
  // folder holds no slot before that set.
  const auto switch_slots = [&] {
    // Indexed by slot number 1..slots; index 0 is unused.
    std::vector<TSensTypeInfo> types(static_cast<size_t>(slots) + 1, NewSensTypeInfo());
    std::vector<bool> switched(static_cast<size_t>(slots) + 1, false);
    for (int slot = 1; slot <= slots; ++slot) {
      auto* holder = dynamic_cast<TTv10SubModul*>(GetSubModul(slot));
      // A holder of sensor type 9 gets zero decimals whether or not its slot switches.
      if (holder && holder->SensorType == 9) holder->SetDecimals(0);
      const uint8_t type = holder ? holder->SensorType : 0;
      uint8_t new_type = type;
      // The types pair up as 1/2 and 129/130. Switching to Fahrenheit adds 1 and switching back
      // subtracts 1. Example: type 129 becomes 130, and type 5 stays 5 and is not switched.
      if (to_fahrenheit && (type == 1 || type == 129)) new_type = static_cast<uint8_t>(type + 1);
      if (!to_fahrenheit && (type == 2 || type == 130)) new_type = static_cast<uint8_t>(type - 1);
      types[static_cast<size_t>(slot)][1] = new_type;
      switched[static_cast<size_t>(slot)] = new_type != type;
    }
    TSlotScene scene = SlotScene(types);
    const std::string channel_word = LoadResString("chn_Channel");
    for (int slot = 1; slot <= slots; ++slot) {
      // An unswitched slot keeps its holder. A holder still named with the "Channel" word takes
      // its catalogue name, and the holder is added to scene.settled before any switched slot is
      // placed.
      if (!switched[static_cast<size_t>(slot)]) {
        auto* holder = dynamic_cast<TTv10SubModul*>(GetSubModul(slot));
        if (holder && holder->Name().find(channel_word) != std::string::npos)
          holder->SetName(catalogue_name(holder, holder->Name()));
        if (holder) scene.settled.push_back(holder);
        continue;
      }
      any = true;
      const TSensTypeInfo& info = types[static_cast<size_t>(slot)];
      const std::string untitled = LoadResString("dev_Untitled") + std::to_string(slot);
      // The slot goes on as any block would have it: with the data of its new sensor, in place
      // when its holder has none, else in a sub-module of its own.
      TTavra2GSubMod* chosen = ChooseSubModul(slot, info, scene);
      // When no existing sub-module fits, a new one is built for the slot. If its set-up fails,
      // the slot stays with its former holder, but any is already true, so the write below still
      // runs.
      if (!chosen) {
        auto sub = TTavra2GSubMod::CreateSub<TTv10SubModul>(this);
        sub->SetId(FindNextId(1, MaxId));
        sub->MoveToSlot(slot);
        sub->NewChanNum = slot;
        sub->SetEEState(eeRead);
        sub->SetSensorInfo(SensorPcb.Value, info[1], E2Version);
        sub->SetSNameDirect(untitled);
        sub->SetName(catalogue_name(sub.get(), untitled));
        if (!SetUpWithoutSlot(sub.get())) continue;
        chosen = sub.release();  // the module owns it now
        made.push_back(chosen);
      } else if (auto* sub = dynamic_cast<TTv10SubModul*>(chosen); sub && !sub->HasSensTypeInfo(&info)) {
        sub->SetSensorInfo(SensorPcb.Value, info[1], E2Version);
        sub->SetSNameDirect(untitled);
        sub->SetName(catalogue_name(sub, untitled));
      }
      GiveSlot(chosen, slot);
      scene.settled.push_back(chosen);
    }
  };
  // The files keep the block before, and so does the module: every slot goes back to the
  // sub-module that held it, and the block stored is parsed again, which takes back a sensor
  // switched in place.
  const auto back = [&] {
    // Errors are reported, not thrown, so that a failing rollback cannot hide the exception that
    // caused it.
    try {
      RestoreSlots(old_slots);
      LoadEEParCfg();
      bool changed = false;
      // Parsing the stored block again takes back a sensor that was switched in place inside an
      // existing sub-module.
      if (EEImage().Size() > 0) ParseImage(EEImage().Bytes(), changed, E2Version, tavra_typ_, true);
    } catch (const std::exception& e) {
      ReportError(e.what(), "TTv10Modul.ApplyDefTempUnit");
    }
  };
  try {
    // If the switch itself throws, the slots are rolled back and sub-modules left empty are
    // dropped before the exception goes on.
    WithWritesDropped(switch_slots);
  } catch (...) {
    back();
    DropEmptySubModuls(nullptr, false);
    throw;
  }
  bool written = false;
  if (any) {
    try {
      // Built from the values in memory (not the Pending copies) into the module's own image.
      BuildImage(&EEImage(), false);
      KeepBlockAhead(made);
      // At most kMaxRetries + 1 attempts and kMaxRetries questions. Example with kMaxRetries 2:
      // attempt 1 fails and the user is asked (asked becomes 1), attempt 2 fails and the user is
      // asked again, attempt 3 fails and 2 >= 2 ends the loop. Without DevHandlService every
      // attempt fails but the user is still asked.
      for (int asked = 0; !written;) {
        written = DevHandlService && DevHandlService->WriteConfig(this, true);
        if (written) break;
        if (DevHandlService) DevHandlService->CloseConnection();
        if (asked++ >= kMaxRetries ||
            !AskRetry(Format(LoadResString("dev_MsgNoConn"), Name()), LoadResString("dev_EEParTransm")))
          break;
      }
    } catch (const std::exception& e) {
      ReportError(e.what(), "TTv10Modul.ApplyDefTempUnit");
    }
  }
  // The block kept ahead is released whenever the logger did not take the switch.
  if (any && !written) ForgetBlockAhead();
  // What changed is stored: the switch the logger took, or names that follow the catalogue.
  if (written || !any) {
    bool placed = false;
    try {
      // Also runs when nothing switched, so renames from the catalogue are stored too.
      ForgetTakenBlock();
      StoreAll(placed);
    } catch (const std::exception& e) {
      ReportError(e.what(), "TTv10Modul.ApplyDefTempUnit");
      // The logger holds the switch all the same.
      if (written && any && !placed) KeepTakenBlock(made);
      // A failed store counts as not written, so the rollback below runs even though the logger
      // holds the switch.
      written = placed;
    }
  }
  if (any) {
    if (!written) back();
    // A slot's former holder without data, or a sub-module set up for a write the logger
    // refused, holds nothing now.
    DropEmptySubModuls(nullptr, written);
    if (DevHandlService) DevHandlService->CloseConnection();
  }
  SetEEState(eeRead);
  for (TTavra2GSubMod* sub : SubModuls()) {
    sub->CancelChanges();
    sub->SaveEEState();
    sub->SetEEState(eeRead);
  }
}

// Validates a whole block before ReadEEPar takes any field from it. It throws if the block is
// shorter than the slot count requires, if any slot's first byte is a sensor type the catalogue
// lacks for the header's board and E2Version, or if any slot's range is empty or reversed.
void TTv10Modul::CheckImage(const std::string& bytes) const {
  const int slots = GetSlotCount();
  if (slots == 0 || static_cast<int>(bytes.size()) < Tv10ImageSize(slots))
    throw EDeviceError("TTv10Modul.ReadEEPar: configuration block too short");
  const uint8_t e2 = U8(bytes, 10);
  const uint8_t pcb = U8(bytes, TailOffsets(slots).pcb);
  TTv10SensorInfo entry;
  for (int s = 0; s < slots; ++s) {
    // Slot parts follow the header back to back; the first byte of each is its sensor type.
    const int at = Tv10HeaderSize(slots) + kTv10SlotPartSize * s;
    if (!FindSensorInfo(pcb, U8(bytes, at), e2, entry))
      throw Exception("TTv10SubModul.SetSensorInfo: invalid SensorType/Pcb/E²Version");
    // An empty or upside-down range scales no value: its alarm limits would change at every
    // write and read-back.
    int32_t raw_max = 0;
    if (!SlotRange(bytes, at, raw_max))
      throw EDeviceError(Format("TTv10Modul.ReadEEPar: the measuring range of slot %d is empty or reversed", s + 1));
  }
}

// Builds the header into a zero-filled buffer so unused name bytes stay zero. When buffered is
// true it takes NewSName, the Pending values and the slots' buffered names; otherwise it takes the
// current values.
void TTv10Modul::WriteHeader(TStream& stream, bool buffered) {
  const int slots = GetSlotCount();
  const HeaderTail t = TailOffsets(slots);
  std::string b(static_cast<size_t>(Tv10HeaderSize(slots)), '\0');
  PutU16(b, 0, SerialNo);
  PutU16(b, 2, MonthYear);
  PutU16(b, 4, ProjectNo);
  PutU8(b, 6, PartList);
  PutU8(b, 7, CircuitDiagram);
  PutU8(b, 8, HwVersion);
  PutU8(b, 9, SwVersion);
  PutU8(b, 10, E2Version);
  PutName(b, kNameOffset, buffered ? NewSName : SName());
  for (int s = 1; s <= slots; ++s) {
    // The buffered write looks the slot up with FindSubModul, the other with GetSubModul. A slot
    // without a TTv10SubModul keeps a zeroed name.
    auto* sub = dynamic_cast<TTv10SubModul*>(buffered ? FindSubModul(s) : GetSubModul(s));
    if (sub) PutName(b, kNameOffset + kNameSize * s, buffered ? sub->NewSName : sub->SName());
  }
  // An id outside 0..65535 is written as 0, which ReadEEPar ignores when reading.
  PutU16(b, t.id, Kennung() >= 0 && Kennung() <= 65535 ? static_cast<uint16_t>(Kennung()) : 0);
  PutU8(b, t.id_byte, IdByte);
  auto pick = [buffered](const auto& v) { return buffered ? v.Pending : v.Value; };
  // Indexes past the end of the tables are limited to the last entry, so at() does not throw for
  // them.
  PutU32(b, t.sample, Tv10SampleIntervals.at(std::min<size_t>(pick(SampleIntIdx), Tv10IntervalCount - 1)));
  PutU16(b, t.save, Tv10SaveIntervals.at(std::min<size_t>(pick(SaveIntIdx), Tv10IntervalCount - 1)));
  // Height is stored in tenths and limited to -1000..20000. Example: 350.0 is stored as 3500, and
  // -150.0 is limited to -1000.
  PutU16(b, t.height, static_cast<uint16_t>(RoundLimited(static_cast<double>(pick(LocalHeight)) * 10, -1000, 20000)));
  PutU8(b, t.presel, pick(PreSelEnabled) ? 1 : 0);
  const TDTRec rec = DateTimeToDTRec(pick(PreSelDateTime));
  std::copy(rec.begin(), rec.end(), b.begin() + t.presel_dt);
  PutU8(b, t.pcb, pick(SensorPcb));
  stream.WriteBuffer(b.data(), static_cast<int32_t>(b.size()));
}

void TTv10Modul::WriteEEPar(TStream* stream) {
  if (!stream) throw EDeviceError("TTv10Modul.WriteEEPar: Stream must not be NIL!");
  BuildImage(stream, false);
}

void TTv10Modul::WriteEEBufPar(TStream* stream) {
  if (!stream) throw EDeviceError("TTv10Modul.WriteEEBufPar: Stream must not be NIL!");
  BuildImage(stream, true);
}

// An empty stream leaves everything as it is. Otherwise the header is read from position 0, and
// each field that differs sets changed.
void TTv10Modul::ReadEEPar(TStream* stream, bool& changed, uint8_t e2_version, uint8_t kind) {
  if (!stream) throw EDeviceError("TTv10Modul.ReadEEPar: Stream must not be NIL!");
  if (stream->Size() == 0) return;
  stream->SetPosition(0);
  const std::string b = RestOf(*stream);
  // The whole block is checked before anything of it is taken.
  CheckImage(b);
  const int slots = GetSlotCount();
  const HeaderTail t = TailOffsets(slots);
  // Assigns the value and sets changed only when it differs, so fields that already match leave
  // changed as it was.
  auto take = [&changed](auto& field, auto value) {
    if (field != value) changed = true;
    field = value;
  };
  take(SerialNo, U16(b, 0));
  take(MonthYear, U16(b, 2));
  take(ProjectNo, U16(b, 4));
  take(PartList, U8(b, 6));
  take(CircuitDiagram, U8(b, 7));
  take(HwVersion, U8(b, 8));
  take(SwVersion, U8(b, 9));
  take(E2Version, U8(b, 10));
  const std::string name = GetName(b, kNameOffset);
  if (name != SName()) changed = true;
  SetSNameDirect(name);
  SlotNames = {};
  // Slot names are kept on the module; each sub-module's ReadEEPar picks its own by its
  // ModChanNum.
  for (int s = 0; s < slots; ++s) SlotNames[static_cast<size_t>(s)] = GetName(b, kNameOffset + kNameSize * (s + 1));
  // An id of 0 in the block is ignored and keeps the current id.
  if (const uint16_t id = U16(b, t.id); id != 0 && id != Kennung()) {
    changed = true;
    TDevice::SetKennung(id);
  }
  take(IdByte, U8(b, t.id_byte));
  const auto sample =
      static_cast<uint8_t>(SampleIntIndex(GetLE32(reinterpret_cast<const uint8_t*>(b.data() + t.sample))));
  auto save = static_cast<uint8_t>(SaveIntIndex(U16(b, t.save)));
  // The save interval index is never below the sample interval index. Example: sample index 5 with
  // save index 3 reads as 5 for both.
  if (save < sample) save = sample;
  changed |= SampleIntIdx.Take(sample);
  changed |= SaveIntIdx.Take(save);
  const int16_t raw_height = S16(b, t.height);
  // Tenths to units, with a raw value below -1000 read as -100.0 and one above 20000 as 2000.0.
  // Example: 3500 reads as 350.0.
  const float height = raw_height < -1000 ? -100.0f : raw_height <= 20000 ? raw_height / 10.0f : 2000.0f;
  changed |= LocalHeight.Take(height);
  TDTRec rec;
  std::copy_n(b.begin() + t.presel_dt, 6, rec.begin());
  const TDateTime start = DTRecToDateTime(rec);
  // An unset flag, or a start that has already passed (including an invalid date, which reads as
  // -1000.0), turns preselection off without marking the block as changed.
  if (U8(b, t.presel) == 0 || start < Now()) {
    PreSelEnabled.Take(false);
    PreSelDateTime.Take(Jan2000());
  } else {
    changed |= PreSelEnabled.Take(true);
    changed |= PreSelDateTime.Take(start);
  }
  changed |= SensorPcb.Take(U8(b, t.pcb));
  // Positions the stream at the first slot part for the base class, which reads the slot parts.
  stream->SetPosition(Tv10HeaderSize(slots));
  TTavra2GModul::ReadEEPar(stream, changed, e2_version, kind);
}

// Returns the sensor-type info stored in one slot part of a block whose slot parts start at
// first_part. The stream's position is restored whether the read succeeds or throws.
TSensTypeInfo TTv10Modul::SlotSensTypeInfo(TStream& stream, int64_t first_part, int slot, uint8_t e2_version) const {
  if (slot < 1 || slot > GetSlotCount()) throw Exception("TTv10Modul.SlotSensTypeInfo: no such slot in the block");
  // A sub-module reads its slot's sensor: the slot's holder, else any; a module without one (its
  // folders could not be loaded) asks one made in memory for it, which writes nothing.
  const TTavra2GSubMod* reader = GetSubModul(slot);
  std::unique_ptr<TTv10SubModul> made;
  // When no sub-module holds the slot, the first sub-module reads it. If there are none, a
  // temporary one is made for the read and destroyed on return.
  if (!reader) {
    const std::vector<TTavra2GSubMod*> subs = SubModuls();
    if (!subs.empty()) {
      reader = subs.front();
    } else {
      made = TTavra2GSubMod::CreateSub<TTv10SubModul>(const_cast<TTv10Modul*>(this));
      reader = made.get();
    }
  }
  TSensTypeInfo info = NewSensTypeInfo();
  const int64_t pos = stream.Position();
  // Example: the third slot's part starts at first_part + 2 * kTv10SlotPartSize.
  stream.SetPosition(first_part + int64_t{kTv10SlotPartSize} * (slot - 1));
  try {
    reader->ExtractSensTypeInfo(&stream, &info, e2_version);
  } catch (...) {
    stream.SetPosition(pos);
    throw;
  }
  stream.SetPosition(pos);
  return info;
}

// After this call, a buffered write produces the same header as an unbuffered one.
void TTv10Modul::SaveEEState() {
  NewSName = SName();
  for (auto* v : {&SampleIntIdx, &SaveIntIdx, &SensorPcb, &StoringMode}) v->Pending = v->Value;
  LocalHeight.Pending = LocalHeight.Value;
  PreSelEnabled.Pending = PreSelEnabled.Value;
  StorCircular.Pending = StorCircular.Value;
  PreSelDateTime.Pending = PreSelDateTime.Value;
}

void TTv10Modul::CancelChanges() {
  TTavra2GModul::CancelChanges();
  for (auto* v : {&SampleIntIdx, &SaveIntIdx, &SensorPcb, &StoringMode}) v->Edit = v->Value;
  LocalHeight.Edit = LocalHeight.Value;
  PreSelEnabled.Edit = PreSelEnabled.Value;
  StorCircular.Edit = StorCircular.Value;
  PreSelDateTime.Edit = PreSelDateTime.Value;
}

// Returns false when no block has been read. Otherwise the edited values go through the setters,
// with the preselection as an exception.
bool TTv10Modul::ApplyEEChanges() {
  if (EEState() == eeDefault) return false;
  SetStorCircular(StorCircular.Edit);
  SetStoringMode(StoringMode.Edit);
  SetSampleIntIdx(SampleIntIdx.Edit);
  SetSaveIntIdx(SaveIntIdx.Edit);
  const TDateTime now = Now();
  const bool current_off = !PreSelEnabled.Value || PreSelDateTime.Value < now;
  const bool edited_off = !PreSelEnabled.Edit || PreSelDateTime.Edit < now;
  // When preselection is off or past both now and in the edit, the fields are reset directly to
  // off and Jan2000 without the setters.
  if (current_off && edited_off) {
    PreSelEnabled.Value = PreSelEnabled.Edit = false;
    PreSelDateTime.Value = PreSelDateTime.Edit = Jan2000();
  } else {
    SetPreSelEnabled(PreSelEnabled.Edit);
    SetPreSelDateTime(PreSelDateTime.Edit);
  }
  SetLocalHeight(LocalHeight.Edit);
  return true;
}

// --- TTv10SubModul ---

void TTv10SubModul::SetDefaults() {
  TTavra2GSubMod::SetDefaults();
  SensorPcb = SensorType = 0;
  AlarmAtSample.SetAll(true);
  // Pending alarm limits start at 0 and 100 until SaveEEState or ReadIni sets them from the
  // current limits.
  AlarmMinPending = 0;
  AlarmMaxPending = 100;
  AlarmHyst.SetAll(0);
  Offset.SetAll(0);
  NewSName.clear();
}

TTv10SubModul::~TTv10SubModul() {
  // Discarded and new sub-modules write no ini. The nested handlers keep any exception from
  // leaving the destructor: std::exception is reported, and anything else is swallowed.
  if (IsDiscarded() || IsNew()) return;
  try {
    try {
      WriteIni();
    } catch (const std::exception& e) {
      ReportError(e.what(), "TTv10SubModul.Destroy");
    }
  } catch (...) {
  }
}

namespace {
// Abbreviation keys for channel indexes 0, 1 and 2, in that order.
const char* const kAbrKeys[] = {"chn_AbrMin", "chn_AbrMax", "chn_AbrAve"};
}

std::string TTv10SubModul::GetChanName(int index) const {
  // Example: index 1 gives the name followed by a blank and the bracketed "chn_AbrMax" text. Any
  // index outside 0..2 gives the plain name.
  return index >= 0 && index < 3 ? Name() + " [" + LoadResString(kAbrKeys[index]) + "]" : Name();
}

std::string TTv10SubModul::GetChanSName(int index) const {
  return index >= 0 && index < 3 ? SName() + " [" + LoadResString(kAbrKeys[index]) + "]" : SName();
}

// Accepts a stored channel text that equals wanted, or one that wanted cut short. Example with
// base "T1": "T1 [Mi" and "T1 [Min]" pass, while "T1 [a]b" fails because its bracket is not last.
bool TTv10SubModul::ChanTextInStep(int index, const std::string& stored, const std::string& wanted,
                                   const std::string& base) const {
  if (stored == wanted) return true;
  if (index < 0 || index >= 3) return false;
  // The text is cut to the channel's length: the word, or part of it, follows "<base> [".
  const std::string prefix = base + " [";
  // Fails when "<base> [" is as long as wanted or longer, when nothing follows it in stored, or
  // when stored does not begin with it.
  if (prefix.size() >= wanted.size() || stored.size() <= prefix.size() || stored.compare(0, prefix.size(), prefix) != 0)
    return false;
  const std::string word = stored.substr(prefix.size());
  const size_t close = word.find_first_of("[]");
  return close == std::string::npos || (close == word.size() - 1 && word[close] == ']');
}

// Indexes outside 0..2 have no unit.
std::string TTv10SubModul::GetChanUnit(int index) const { return index >= 0 && index < 3 ? Unit() : ""; }

// Same rules as the module's SetSName: ignored before a block is read, and the state moves to
// eeChanged only from eeRead.
void TTv10SubModul::SetSName(const std::string& sname) {
  if (EEState() == eeDefault) return;
  NewSName = sname;
  if (sname != SName() && EEState() == eeRead) SetEEState(eeChanged);
}

// Throws, naming the operation, when the parent is missing or is not a TTv10Modul.
TTv10Modul* TTv10SubModul::Module(const char* operation) const {
  auto* module = dynamic_cast<TTv10Modul*>(Parent());
  if (!module) throw Exception(std::string("TTv10SubModul.") + operation + ": Parent nil or invalid!");
  return module;
}

// Without a TTv10Modul parent only the field changes. With one, the catalogue data for the
// module's current board apply, and SetSensorInfo throws for an unknown type.
void TTv10SubModul::SetSensorType(uint8_t type) {
  SensorType = type;
  if (auto* module = dynamic_cast<TTv10Modul*>(Parent()))
    SetSensorInfo(module->SensorPcb.Value, type, module->E2Version);
}

// Throws before changing anything when the combination is not in the catalogue. Alarm limits
// sitting at the old range's edges are checked before the range changes, so they follow the new
// range, while limits inside the range are kept. Example: a range of -40..85 with the alarm
// maximum at 85, changed to a range up to 185, moves the alarm maximum to 185.
void TTv10SubModul::SetSensorInfo(uint8_t pcb, uint8_t type, uint8_t e2_version) {
  TTv10SensorInfo entry;
  if (!FindSensorInfo(pcb, type, e2_version, entry))
    throw Exception("TTv10SubModul.SetSensorInfo: invalid SensorType/Pcb/E²Version");
  SensorPcb = pcb;
  SensorType = type;
  SetUnit(entry.Unit);
  if (AlarmMin() == ValMin()) SetAlarmMinDirect(entry.ValMin);
  if (AlarmMax() == ValMax()) SetAlarmMaxDirect(entry.ValMax);
  SetValMin(entry.ValMin);
  SetValMax(entry.ValMax);
  SetMeashType(entry.MeashType);
  SetCalcType(0);
  // The ini file is updated only for a sub-module that is not new and whose ini file already
  // exists.
  if (!IsNew() && std::filesystem::exists(GetIniName()))
    TIniFile2(GetIniName())
        .WriteValues(kEESection, {{"SensorPcb", std::to_string(pcb)}, {"SensorType", std::to_string(type)}});
}

// Writes one slot part: type at byte 0, flags at 1, alarm minimum at 2, alarm maximum at 4,
// hysteresis at 6, range minimum at 8, range maximum at 10 and offset at 12. When buffered is true
// it takes the Pending values and the module's Pending storing mode.
void TTv10SubModul::WriteSlot(TStream* stream, bool buffered, const char* operation) {
  if (!stream) throw EDeviceError(std::string("TTv10SubModul.") + operation + ": Stream must not be NIL!");
  TTv10Modul* module = Module(operation);
  std::string b(kTv10SlotPartSize, '\0');
  const double val_min = ValMin(), val_max = ValMax();
  const double alarm_min = buffered ? AlarmMinPending : AlarmMin();
  const double alarm_max = buffered ? AlarmMaxPending : AlarmMax();
  const double hyst = buffered ? AlarmHyst.Pending : AlarmHyst.Value;
  const double offset = buffered ? Offset.Pending : Offset.Value;
  const bool at_sample = buffered ? AlarmAtSample.Pending : AlarmAtSample.Value;
  const uint8_t mode = buffered ? module->StoringMode.Pending : module->StoringMode.Value;
  const bool circular = buffered ? module->StorCircular.Pending : module->StorCircular.Value;
  auto alarm_raw = [&](double v) -> uint16_t {
    // An alarm above the range is stored at full scale and one below it as 0.
    if (v > val_max) return kRawFullScale;
    if (v >= val_min) return ValueToRaw(v);
    return 0;
  };
  PutU8(b, 0, SensorType);
  // Bit 4 is alarm at sample, bit 3 circular storing, and bits 0..2 the storing mode. Every slot
  // writes the module's mode, but ReadEEPar takes it back only from slot 1.
  PutU8(b, 1, static_cast<uint8_t>((at_sample ? 0x10 : 0) | (mode & 0x07) | (circular ? 0x08 : 0)));
  PutU16(b, 2, alarm_raw(alarm_min));
  PutU16(b, 4, alarm_raw(alarm_max));
  // The hysteresis is stored as the raw value of the range minimum plus the hysteresis; a result
  // above full scale is stored as 0.
  const uint16_t hyst_raw = ValueToRaw(val_min + hyst);
  PutU16(b, 6, hyst_raw > kRawFullScale ? 0 : hyst_raw);
  // Ranges above the signed field (°F sensors up to 3308.0) are kept as their unsigned bits.
  const double scale = WholeUnits(SensorType) ? 1 : 10;
  PutU16(b, 8, static_cast<uint16_t>(RoundLimited(val_min * scale, -32768, 65535)));
  PutU16(b, 10, static_cast<uint16_t>(RoundLimited(val_max * scale, -32768, 65535)));
  // Type 9 keeps the offset in whole units within ±2000. Other types store tenths within ±200, and
  // an offset beyond ±20 goes straight to ±200. Example: an offset of 1.5 is stored as 15.
  // Negative results are stored as their 16-bit two's-complement bits.
  const int32_t off = SensorType == 9 ? RoundLimited(offset, -2000, 2000)
                      : offset > 20   ? 200
                      : offset < -20  ? -200
                                      : RoundLimited(offset * 10, -200, 200);
  PutU16(b, 12, static_cast<uint16_t>(off));
  stream->WriteBuffer(b.data(), kTv10SlotPartSize);
}

void TTv10SubModul::WriteEEPar(TStream* stream) { WriteSlot(stream, false, "WriteEEPar"); }
void TTv10SubModul::WriteEEBufPar(TStream* stream) { WriteSlot(stream, true, "WriteEEBufPar"); }

// Reads this sub-module's slot part at the stream's position and marks changed for every
// difference. Kind 7 reads the sensor and range, but then keeps the short name, does not mark
// name, alarm, hysteresis or offset changes, and restores the prior edits.
void TTv10SubModul::ReadEEPar(TStream* stream, bool& changed, uint8_t, uint8_t kind) {
  if (!stream) throw EDeviceError("TTv10SubModul.ReadEEPar: Stream must not be NIL!");
  TTv10Modul* module = Module("ReadEEPar");
  const bool kind7 = kind == 7;
  // A name set by SetSName but not yet stored counts as the previous name.
  const std::string previous_sname = EEState() == eeDefault || NewSName.empty() ? SName() : NewSName;
  const double prev_alarm_min = AlarmMinEdit, prev_alarm_max = AlarmMaxEdit;
  const double prev_hyst = AlarmHyst.Edit;
  const float prev_offset = Offset.Edit;
  // What the slot held before: the sensor type resets range and alarms to the catalogue's.
  const float old_min = ValMin(), old_max = ValMax();
  const double old_alarm_min = AlarmMin(), old_alarm_max = AlarmMax();

  // A ModChanNum of 0 is limited to 1, so a sub-module that holds no slot takes slot 1's name.
  const std::string& slot_name = module->SlotNames.at(static_cast<size_t>(std::clamp(ModChanNum, 1, 4) - 1));
  if (!kind7 && slot_name != SName()) changed = true;
  SetSNameDirect(slot_name);

  std::string b(kTv10SlotPartSize, '\0');
  // When no slot part is left, only the name is taken.
  if (stream->Position() < stream->Size()) {
    stream->ReadBuffer(b.data(), kTv10SlotPartSize);
    const uint8_t type = U8(b, 0);
    if (type != SensorType) changed = true;
    const uint8_t old_pcb = SensorPcb, old_type = SensorType;
    SetSensorType(type);
    // When the board or type changes, the sensor's earlier time is kept for a sub-module without
    // data files (outside eeDefault), and the stints start again.
    if (SensorPcb != old_pcb || SensorType != old_type) {
      // What the slot logged of its sensor before is another sensor's time now: it is kept, should
      // the logger still hold samples of it.
      if (!HasDataFiles() && EEState() != eeDefault) module->KeepTimes(this, {old_pcb, old_type});
      RestartChanStints();
    }
    FollowSensorName(old_pcb, old_type);
    const uint8_t flags = U8(b, 1);
    changed |= AlarmAtSample.Take((flags & 0x10) != 0);
    // Storing mode and circular flag are taken from slot 1's part only.
    if (ModChanNum == 1) {
      changed |= module->StorCircular.Take((flags & 0x08) != 0);
      changed |= module->StoringMode.Take(static_cast<uint8_t>(flags & 0x07));
    }
    // The range first: the raw alarm values are scaled over the range the logger uses.
    const double scale = WholeUnits(type) ? 1 : 10;
    const int32_t raw_min = S16(b, 8);
    int32_t raw_max = 0;
    // The result is not checked here: TTv10Modul::ReadEEPar runs CheckImage over every slot before
    // the parts are read.
    SlotRange(b, 0, raw_max);
    const auto val_min = static_cast<float>(raw_min / scale), val_max = static_cast<float>(raw_max / scale);
    if (val_min != old_min || val_max != old_max) changed = true;
    SetValMin(val_min);
    SetValMax(val_max);
    const double alarm_min = RawToValue(U16(b, 2)), alarm_max = RawToValue(U16(b, 4));
    if (!kind7 && (alarm_min != old_alarm_min || alarm_max != old_alarm_max)) changed = true;
    SetAlarmMinDirect(alarm_min);
    SetAlarmMaxDirect(alarm_max);
    // An erased or invalid hysteresis reads as none.
    const uint16_t hyst_raw = U16(b, 6);
    // Example: with a range minimum of -40 and a raw value that converts to -38.5, the hysteresis
    // is 1.5. Raw values at or above kRawInvalid read as 0.
    const double hyst = hyst_raw >= kRawInvalid ? 0.0 : RawToValue(hyst_raw) - ValMin();
    if (AlarmHyst.Take(hyst) && !kind7) changed = true;
    const int16_t raw_off = S16(b, 12);
    // The inverse of WriteSlot's offset encoding. Example: raw 15 reads as 1.5, and raw -300 reads
    // as -20.0.
    const float offset = type == 9        ? static_cast<float>(std::clamp<int16_t>(raw_off, -2000, 2000))
                         : raw_off < -200 ? -20.0f
                         : raw_off > 200  ? 20.0f
                                          : raw_off / 10.0f;
    if (Offset.Take(offset) && !kind7) changed = true;
  }
  if (kind7) {
    SetSNameDirect(previous_sname);
    // Prior edited alarm limits are restored only when they differ. Two equal limits, such as both
    // 0, reset the alarms to the full range.
    if (prev_alarm_min != prev_alarm_max) {
      SetAlarmMinDirect(prev_alarm_min);
      SetAlarmMaxDirect(prev_alarm_max);
      AlarmHyst.Value = AlarmHyst.Edit = prev_hyst;
      Offset.Value = Offset.Edit = prev_offset;
    } else {
      SetAlarmMinDirect(ValMin());
      SetAlarmMaxDirect(ValMax());
    }
  }
}

namespace {
// Whether name is the text of key followed by a number only ("Channel 2", "Sensor 1").
bool NumberedName(const std::string& name, const char* key) {
  const std::string word = LoadResString(key);
  if (name.size() <= word.size() || name.compare(0, word.size(), word) != 0) return false;
  return std::all_of(name.begin() + static_cast<long>(word.size()), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}
}  // namespace

// Renames the sub-module to its new sensor's catalogue name only when its current name looks like
// one the program gave: empty, a numbered "Channel" or "Untitled" name, or the old sensor's
// catalogue name. Any other name is kept.
void TTv10SubModul::FollowSensorName(uint8_t old_pcb, uint8_t old_type) {
  const TTv10Modul* module = dynamic_cast<const TTv10Modul*>(Parent());
  const uint8_t e2 = module ? module->E2Version : 0;
  TTv10SensorInfo before, now;
  const bool given = Name().empty() || NumberedName(Name(), "chn_Channel") || NumberedName(Name(), "dev_Untitled") ||
                     (FindSensorInfo(old_pcb, old_type, e2, before) && Name() == before.Name);
  if (given && FindSensorInfo(SensorPcb, SensorType, e2, now)) SetName(now.Name);
}

void TTv10SubModul::SaveEEState() {
  NewSName = SName();
  AlarmAtSample.Pending = AlarmAtSample.Value;
  AlarmMinPending = AlarmMin();
  AlarmMaxPending = AlarmMax();
  AlarmHyst.Pending = AlarmHyst.Value;
  Offset.Pending = Offset.Value;
}

bool TTv10SubModul::ApplyEEChanges() {
  // Returns true even when it applies nothing, which happens when no block has been read or no
  // slot is held.
  if (EEState() == eeDefault || SlotHeld() == 0) return true;
  SetOffset(Offset.Edit);
  SetAlarmAtSample(AlarmAtSample.Edit);
  SetAlarmMin(AlarmMinEdit);
  SetAlarmMax(AlarmMaxEdit);
  SetAlarmHyst(AlarmHyst.Edit);
  return true;
}

// Applies the display settings before the base class's changes, whether or not a block has been
// read.
bool TTv10SubModul::ApplyChanges() {
  SetDecimals(DecimalsEdit);
  SetViewMin(ViewMinEdit);
  SetViewMax(ViewMaxEdit);
  return TTavra2GSubMod::ApplyChanges();
}

void TTv10SubModul::CancelChanges() {
  TTavra2GSubMod::CancelChanges();
  Offset.Edit = Offset.Value;
  AlarmAtSample.Edit = AlarmAtSample.Value;
  AlarmHyst.Edit = AlarmHyst.Value;
}

// Fills only info[1], the sensor type, from the first byte of the slot part; info[0] is left as it
// was. Throws at or past the end of the stream, and restores the position after reading.
void TTv10SubModul::ExtractSensTypeInfo(TStream* stream, TSensTypeInfo* info, uint8_t) const {
  if (!stream || !info || stream->Position() < 0 || stream->Position() >= stream->Size())
    throw Exception("TTv10SubModul.ExtractSensTypeInfo: Invalid Stream or Info");
  const int64_t pos = stream->Position();
  stream->ReadBuffer(&(*info)[1], 1);
  stream->SetPosition(pos);
}

// A sub-module without data files accepts any sensor. One with data files accepts only its own
// board and type.
bool TTv10SubModul::AcceptSensTypeInfo(const TSensTypeInfo* info) const {
  if (!info) throw Exception("TTv10SubModul.AcceptSensTypeInfo: PInfo must not be nil!");
  if (!HasDataFiles()) return true;
  return HasSensTypeInfo(info);
}

bool TTv10SubModul::HasSensTypeInfo(const TSensTypeInfo* info) const {
  return info && SensorPcb == (*info)[0] && SensorType == (*info)[1];
}

// Values outside their ranges are ignored: a board outside 0..14 or a type outside 0..255 keeps
// the current value. Read errors for the floating-point keys are reported, and the current value
// is kept.
void TTv10SubModul::ReadIni() {
  TTavra2GSubMod::ReadIni();
  TIniFile2 ini(GetIniName());
  const int32_t pcb = ReadIniInteger(ini, kEESection, "SensorPcb", SensorPcb);
  if (pcb >= 0 && pcb <= 14) SensorPcb = static_cast<uint8_t>(pcb);
  const int32_t type = ReadIniInteger(ini, kEESection, "SensorType", SensorType);
  if (type >= 0 && type <= 255) SensorType = static_cast<uint8_t>(type);
  AlarmAtSample.SetAll(ReadIniBool(ini, kEESection, "AlarmAtSample", AlarmAtSample.Value));
  auto read = [&](const char* key, double current) {
    try {
      return ini.ReadFloat2(kEESection, key, current);
    } catch (const std::exception& e) {
      ReportError(e.what(), "TTv10SubModul.ReadIni");
      return current;
    }
  };
  // The offset is limited to lie between kNoValue and its negation.
  Offset.SetAll(static_cast<float>(std::clamp(read("Offset", Offset.Value), kNoValue, -kNoValue)));
  double hyst = read("AlarmHyst", AlarmHyst.Value);
  // The hysteresis is limited to the range maximum. A negative or NaN value becomes 0.
  if (hyst > ValMax()) hyst = ValMax();
  if (!(hyst >= 0)) hyst = 0;
  AlarmHyst.SetAll(hyst);
  // Pending alarm limits follow the limits already loaded.
  AlarmMinPending = AlarmMin();
  AlarmMaxPending = AlarmMax();
}

void TTv10SubModul::WriteIni() {
  TTavra2GSubMod::WriteIni();
  // Writes only when the sub-module has a valid folder whose ini file already exists; a missing
  // file is not created.
  if (Dir().empty() || Dir() == InvalidDir || !std::filesystem::exists(GetIniName())) return;
  TIniFile2 ini(GetIniName());
  ini.Update([&] {
    ini.WriteValues(kEESection, {{"SensorPcb", std::to_string(SensorPcb)},
                                 {"SensorType", std::to_string(SensorType)},
                                 {"AlarmAtSample", AlarmAtSample.Value ? "1" : "0"}});
    ini.WriteFloat2(kEESection, "AlarmHyst", AlarmHyst.Value, 5, 2);
    ini.WriteFloat2(kEESection, "Offset", Offset.Value, 5, 3);
  });
}

// --- registry ---

void TTv10DevClassReg::RegisterDefaults() {
  TDevClassRegistry::RegisterDefaults();
  RegisterClass({"TTv10Modul", [](TDevice* parent, const std::string& dir) -> TDevice* {
                   TTv10Modul* module = TDevice::CreateFromDir<TTv10Modul>(parent, dir);
                   // A module made from a folder loads its stored block as soon as it exists; a
                   // sub-module loads nothing more.
                   module->LoadImage();
                   return module;
                 }});
  RegisterClass({"TTv10SubModul", [](TDevice* parent, const std::string& dir) -> TDevice* {
                   return TDevice::CreateFromDir<TTv10SubModul>(parent, dir);
                 }});
}

// --- editor of a slot ---

TDevEditorCreator TTv10SubModul::GetEditorClass() const { return FindDevEditorClass("TTv10SubModEd"); }

// When no block has been read, the editor only marks the sensor parameters invalid. The display
// fields are filled in every case.
void TTv10SubModul::CreateEditor(TWinControl* parent, TNotifyEditorEvent on_modified, TNameChangeEvent on_name_change) {
  TTavra2GSubMod::CreateEditor(parent, std::move(on_modified), std::move(on_name_change));
  auto* editor = dynamic_cast<TTv10SubModEd0*>(Editor());
  if (!editor) return;
  editor->SetUpdating(true);
  editor->SetIdReadOnly(true);
  if (EEState() != eeDefault) {
    const auto* module = dynamic_cast<TTv10Modul*>(Parent());
    editor->SetParamsInvalid(false);
    editor->SetBoard(SensorPcb);
    editor->SetSensorType(SensorType);
    editor->SetE2Version(module ? module->E2Version : 0);
    editor->SetModChanNum(NewChanNum);
    editor->SetOffset(Offset.Edit);
    editor->SetAlarmAt(AlarmAtSample.Edit ? 1 : 0);
    editor->SetAlarmMin(AlarmMinEdit);
    editor->SetAlarmMax(AlarmMaxEdit);
    editor->SetAlarmHyst(AlarmHyst.Edit);
    editor->SetUnit(Unit());
  } else {
    editor->SetParamsInvalid(true);
  }
  editor->SetDecimals(DecimalsEdit);
  editor->SetViewMin(ViewMinEdit);
  editor->SetViewMax(ViewMaxEdit);
  editor->SetUpdating(false);
}

namespace {

// Fixed-point text with two decimals for the change details.
std::string Fixed2(double v) { return FloatToStrF2(TFloatFormat::ffFixed, 15, 2, v); }

}  // namespace

// Copies each editor value that differs into its Edit field and logs the old and new text as a
// change detail. Nothing reaches Value until ApplyEEChanges. Sensor parameters are taken only
// after a block has been read.
bool TTv10SubModul::AcceptEditor() {
  if (!TTavra2GSubMod::AcceptEditor()) return false;
  auto* editor = dynamic_cast<TTv10SubModEd0*>(Editor());
  if (!editor) return true;
  // The word "Channel" of the language files ends in its own blank.
  const std::string item = TrimRight(LoadResString("chn_Channel"), " ") + " " + std::to_string(ModChanNum) + " ";
  const auto detail = [&item](const char* key, const std::string& old_text, const std::string& new_text) {
    AddChangeDetail(item + LoadResString(key), old_text, new_text);
  };
  if (EEState() != eeDefault) {
    if (editor->GetOffset() != Offset.Edit) {
      detail("audit_OffsetChange", Fixed2(Offset.Edit), Fixed2(editor->GetOffset()));
      Offset.Edit = editor->GetOffset();
    }
    const bool at_sample = editor->GetAlarmAt() == 1;
    if (at_sample != AlarmAtSample.Edit) {
      const auto text = [](bool b) { return LoadResString(b ? "audit_AlarmAtSample" : "audit_AlarmAtStoring"); };
      detail("audit_AlarmAtSampleChange", text(AlarmAtSample.Edit), text(at_sample));
      AlarmAtSample.Edit = at_sample;
    }
    if (editor->GetAlarmMin() != AlarmMinEdit) {
      detail("audit_AlarmMinChange", Fixed2(AlarmMinEdit), Fixed2(editor->GetAlarmMin()));
      AlarmMinEdit = editor->GetAlarmMin();
    }
    if (editor->GetAlarmMax() != AlarmMaxEdit) {
      detail("audit_AlarmMaxChange", Fixed2(AlarmMaxEdit), Fixed2(editor->GetAlarmMax()));
      AlarmMaxEdit = editor->GetAlarmMax();
    }
    if (editor->GetAlarmHyst() != AlarmHyst.Edit) {
      detail("audit_AlarmHystChange", Fixed2(AlarmHyst.Edit), Fixed2(editor->GetAlarmHyst()));
      AlarmHyst.Edit = editor->GetAlarmHyst();
    }
  }
  // The decimals are taken only when the editor reports that they were edited.
  if (editor->DecimalsEdited() && editor->GetDecimals() != DecimalsEdit) {
    detail("audit_DecChange", std::to_string(DecimalsEdit), std::to_string(editor->GetDecimals()));
    DecimalsEdit = static_cast<uint8_t>(editor->GetDecimals());
  }
  if (editor->GetViewMin() != ViewMinEdit) {
    detail("audit_ViewMinChange", Fixed2(ViewMinEdit), Fixed2(editor->GetViewMin()));
    ViewMinEdit = editor->GetViewMin();
  }
  if (editor->GetViewMax() != ViewMaxEdit) {
    detail("audit_ViewMaxChange", Fixed2(ViewMaxEdit), Fixed2(editor->GetViewMax()));
    ViewMaxEdit = editor->GetViewMax();
  }
  return true;
}

// --- editor of the logger ---

TDevEditorCreator TTv10Modul::GetEditorClass() const { return FindDevEditorClass("TTv10ModEditor"); }

void TTv10Modul::CreateEditor(TWinControl* parent, TNotifyEditorEvent on_modified, TNameChangeEvent on_name_change) {
  TTavra2GModul::CreateEditor(parent, std::move(on_modified), std::move(on_name_change));
  auto* editor = dynamic_cast<TTv10ModEditor0*>(Editor());
  if (!editor) return;
  editor->SetUpdating(true);
  if (EEState() == eeDefault) {
    editor->SetParamsInvalid(true);
  } else {
    editor->SetParamsInvalid(false);
    editor->SetLoggerId(Kennung());
    editor->SetKind(TavraTyp());
    editor->SetSerialNo(SerialNo);
    editor->SetMonthYear(MonthYear);
    editor->SetProjectNo(ProjectNo);
    editor->SetPartList(PartList);
    editor->SetCircuitDiagram(CircuitDiagram);
    editor->SetHwVersion(HwVersion);
    editor->SetSwVersion(SwVersion);
    editor->SetE2Version(E2Version);
    editor->SetStorCircular(StorCircular.Edit);
    editor->SetStoringMode(StoringMode.Edit);
    editor->SetSampleIntIdx(SampleIntIdx.Edit);
    editor->SetSaveIntIdx(SaveIntIdx.Edit);
    // A start that is off or already past is shown as none.
    if (!PreSelEnabled.Edit || PreSelDateTime.Edit < Now()) {
      editor->SetPreSelEnabled(false);
      editor->SetPreSelDateTime(EncodeDate(2000, 1, 1));
    } else {
      editor->SetPreSelEnabled(true);
      editor->SetPreSelDateTime(PreSelDateTime.Edit);
    }
    editor->SetBoard(SensorPcb.Edit);
    editor->SetLocalHeight(LocalHeight.Edit);
    for (int slot = 1; slot <= 4; ++slot) {
      const auto* sub = dynamic_cast<const TTv10SubModul*>(FindSubModul(slot));
      // Slots 3 and 4 are shown only for type 6; for other types, and for a slot with no holder,
      // the type shown is 0.
      const bool shown = slot <= 2 || TavraTyp() == 6;
      editor->SetSlotType(slot, shown && sub ? sub->SensorType : 0);
    }
    // Type 7 shows RecorderInt in both interval fields, in place of the stored indexes.
    if (TavraTyp() == 7) {
      editor->SetSaveIntIdx(RecorderInt);
      editor->SetSampleIntIdx(RecorderInt);
    }
  }
  editor->OnChangeSensors = [this](TExplEditor*) { ChangeSensors(); };
  for (int slot = 1; slot <= 4; ++slot)
    editor->OnJumpSlot[static_cast<size_t>(slot - 1)] = [this, slot](TExplEditor*) {
      if (TTavra2GSubMod* sub = FindSubModul(slot)) SelectElement(sub, false);
    };
  editor->SetUpdating(false);
}

namespace {

// Bits 1, 4 and 2 in that order, joined by '/'. Example: mode 5 gives the average text, then "/"
// and the minimum text. Mode 0 gives an empty string.
std::string StoringModeText(uint8_t mode) {
  std::string text;
  for (const auto& [bit, key] :
       {std::pair{1, "audit_StoreModeAvg"}, {4, "audit_StoreModeMin"}, {2, "audit_StoreModeMax"}})
    if (mode & bit) text += (text.empty() ? "" : "/") + LoadResString(key);
  return text;
}

// An index past the name table is shown as its number.
std::string IntervalName(uint8_t index) {
  return index < Tv10IntervalCount ? std::string(Tv10RecIntNames[index]) : std::to_string(index);
}

}  // namespace

bool TTv10Modul::AcceptEditor() {
  if (!TTavra2GModul::AcceptEditor()) return false;
  auto* editor = dynamic_cast<TTv10ModEditor0*>(Editor());
  if (!editor || EEState() == eeDefault) return true;
  const auto detail = [](const char* key, const std::string& old_text, const std::string& new_text) {
    AddChangeDetail(LoadResString(key), old_text, new_text);
  };
  if (editor->GetStorCircular() != StorCircular.Edit) {
    const auto text = [](bool b) { return LoadResString(b ? "audit_StoreRingMode" : "audit_StoreStartMode"); };
    detail("audit_StoreRingChange", text(StorCircular.Edit), text(editor->GetStorCircular()));
    StorCircular.Edit = editor->GetStorCircular();
  }
  if (editor->GetStoringMode() != StoringMode.Edit) {
    detail("audit_StoreModeChange", StoringModeText(StoringMode.Edit), StoringModeText(editor->GetStoringMode()));
    StoringMode.Edit = editor->GetStoringMode();
  }
  // Type 7 takes the editor's sample interval into RecorderInt and logs no change detail.
  if (TavraTyp() == 7) {
    RecorderInt = editor->GetSampleIntIdx();
  } else {
    if (editor->GetSampleIntIdx() != SampleIntIdx.Edit) {
      detail("audit_SampleIntChange", IntervalName(SampleIntIdx.Edit), IntervalName(editor->GetSampleIntIdx()));
      SampleIntIdx.Edit = editor->GetSampleIntIdx();
    }
    if (editor->GetSaveIntIdx() != SaveIntIdx.Edit) {
      detail("audit_SaveIntChange", IntervalName(SaveIntIdx.Edit), IntervalName(editor->GetSaveIntIdx()));
      SaveIntIdx.Edit = editor->GetSaveIntIdx();
    }
  }
  if (editor->GetPreSelEnabled() != PreSelEnabled.Edit) {
    const auto text = [](bool b) { return LoadResString(b ? "audit_True" : "audit_False"); };
    detail("audit_PreSelectChange", text(PreSelEnabled.Edit), text(editor->GetPreSelEnabled()));
    PreSelEnabled.Edit = editor->GetPreSelEnabled();
  }
  if (editor->GetPreSelDateTime() != PreSelDateTime.Edit) {
    detail("audit_PreSelDtChange", FormatDateTime("c", PreSelDateTime.Edit),
           FormatDateTime("c", editor->GetPreSelDateTime()));
    PreSelDateTime.Edit = editor->GetPreSelDateTime();
  }
  if (editor->GetLocalHeight() != LocalHeight.Edit) {
    detail("audit_LocalHeightChange", Fixed2(LocalHeight.Edit), Fixed2(editor->GetLocalHeight()));
    LocalHeight.Edit = editor->GetLocalHeight();
  }
  return true;
}

// --- change of sensors ---

namespace {

// Change-detail keys for slots 1 to 4, in order.
constexpr std::array<const char*, 4> kSensChangeKeys = {"audit_Sens1Change", "audit_Sens2Change", "audit_Sens3Change",
                                                        "audit_Sens4Change"};

// The catalogue name of a sensor, or the untitled name with the type number.
bool SensorText(uint8_t board, uint8_t type, uint8_t e2_version, std::string& text) {
  TTv10SensorInfo info;
  if (FindSensorInfo(board, type, e2_version, info)) {
    text = info.Name;
    return true;
  }
  text = LoadResString("dev_Untitled") + "(" + std::to_string(type) + ")";
  return false;
}

}  // namespace

// Lets the user pick new sensor types for the slots, logs each change, and then gives each changed
// slot a holder that carries the new sensor. It does nothing without a read block or a dialog,
// when the editor's values are not accepted, or when the user cancels the dialog.
void TTv10Modul::ChangeSensors() {
  const TChangeSensorsDlgProc& dialog = ChangeSensorsDlgProc();
  if (EEState() == eeDefault || !dialog || !AcceptEditor()) return;
  // Type 6 has four slots; every other type is treated as two.
  const int slots = TavraTyp() == 6 ? 4 : 2;
  const uint8_t board = SensorPcb.Value;
  std::array<uint8_t, 4> old_types{};
  for (int s = 1; s <= slots; ++s)
    if (const auto* sub = dynamic_cast<const TTv10SubModul*>(FindSubModul(s)))
      old_types[static_cast<size_t>(s - 1)] = sub->SensorType;
  std::array<uint8_t, 4> types = old_types;
  if (!dialog(TavraTyp(), board, E2Version, types)) return;

  bool any = false;
  for (int s = 1; s <= slots; ++s) {
    const uint8_t old_type = old_types[static_cast<size_t>(s - 1)], new_type = types[static_cast<size_t>(s - 1)];
    if (old_type == new_type) continue;
    any = true;
    std::string old_text, new_text;
    const bool old_known = SensorText(board, old_type, E2Version, old_text);
    SensorText(board, new_type, E2Version, new_text);
    // When the old type is unknown, the new text is forced to the untitled form too, even for a
    // known new type.
    if (!old_known) new_text = LoadResString("dev_Untitled") + "(" + std::to_string(new_type) + ")";
    AddChangeDetail(LoadResString(kSensChangeKeys[static_cast<size_t>(s - 1)]), old_text, new_text);
  }
  if (!any) return;
  SensorsChanged = true;
  if (Editor()) Editor()->DoModified();

  TTavra2GSubMod* first_holder = nullptr;
  TTavra2GSubMod* slot1_choice = nullptr;
  for (int s = 1; s <= slots; ++s) {
    const uint8_t new_type = types[static_cast<size_t>(s - 1)];
    if (old_types[static_cast<size_t>(s - 1)] == new_type) continue;
    // The former holder keeps its edits and is released from the slot. The exception is a
    // sub-module already chosen for slot 1, which keeps that slot.
    if (TTavra2GSubMod* former = FindSubModul(s); former && !(s > 1 && former == slot1_choice)) {
      former->SaveEEState();
      former->NewChanNum = 0;
    }
    TTavra2GSubMod* holder = nullptr;
    std::vector<TTavra2GSubMod*> candidates = SubModuls();
    // Detached sub-modules, including ones made earlier in this loop, are candidates too.
    for (const auto& d : Detached()) candidates.push_back(d.get());
    // One holding another slot stays there: taking it would leave that slot without a holder.
    const auto of_new_sensor = [&](const TTavra2GSubMod* c) {
      const auto* sub = dynamic_cast<const TTv10SubModul*>(c);
      return sub && (c->NewChanNum == 0 || c->NewChanNum == s) && sub->SensorPcb == board &&
             sub->SensorType == new_type;
    };
    // The data of that sensor in this slot go on: the slot's holder still (a change undone), else
    // the one that held the slot last; else one of that sensor with the slot's number as its id,
    // unless it holds data of other slots only: those are another probe's.
    int best = 0;
    for (TTavra2GSubMod* c : candidates) {
      if (!of_new_sensor(c)) continue;
      const bool logged = c->HasDataFiles();
      const bool elsewhere = logged && std::none_of(c->ChanStints.begin(), c->ChanStints.end(),
                                                    [s](const TChanStint& st) { return st.chan == s; });
      // Rank 3 is a holder with data that holds this slot, rank 2 one with data that held it last,
      // and rank 1 one whose id equals the slot and whose data, if any, include this slot. Only a
      // strictly higher rank replaces the choice, so among equal ranks the first candidate wins,
      // and rank 0 is never chosen.
      const int rank = logged && c->ModChanNum == s    ? 3
                       : logged && c->LastChanNum == s ? 2
                       : c->Id() == s && !elsewhere    ? 1
                                                       : 0;
      if (rank > best) holder = c, best = rank;
    }
    if (!holder) {
      // Made with set_up false, so it waits in Detached() until stored.
      auto* sub = static_cast<TTv10SubModul*>(CreateSubModul(s, false, nullptr));
      // Not yet a slot's holder in the logger: cancelling leaves it without a slot.
      sub->ModChanNum = 0;
      sub->SetEEState(eeRead);
      sub->SetLoggerId(Kennung());
      TTv10SensorInfo info;
      // A type the catalogue lacks is set on the field only, because SetSensorType would throw for
      // it.
      if (FindSensorInfo(board, new_type, E2Version, info))
        sub->SetSensorType(new_type);
      else
        sub->SensorType = new_type;
      sub->SetSNameDirect(LoadResString("dev_Untitled") + std::to_string(s));
      sub->SetName(FindSensorInfo(board, new_type, E2Version, info) ? info.Name : sub->SName());
      holder = sub;
    }
    // The chosen holder takes the slot, and later slots can no longer choose it.
    holder->NewChanNum = s;
    if (s == 1) slot1_choice = holder;
    if (!first_holder) first_holder = holder;
  }
  if (first_holder) SelectElement(first_holder, true);
}

}  // namespace qv
