// Where each probe's readings go, over roads a seeded random walk generates: probes taken out and
// put back, moved, swapped and replaced by a sensor of another kind; units switched at the logger,
// at a new logger's first read and in the change-sensors dialog, which may also be undone or
// cancelled; configuration and memory reads (the proposed start, "read all data", each slot from its
// own last value); writes the logger refuses; a disk that fills up; a start of the program between
// steps. Each probe's values tell it apart, and after every step and every start:
// - every slot has exactly one sub-module, in memory and in the sub-modules' Device.ini files, and
//   it holds the sensor the logger reports there, in memory and in its file;
// - every sub-module is named after its sensor and holds data unless it holds a slot;
// - every stored value is one the logger logged, with the folder's sensor, in no other folder;
//   nothing a read counted as stored is missing;
// - a folder holds one probe's readings, and a probe's readings of one sensor stay in one folder,
//   unless another probe of its kind came and went as well, which the logger's block cannot tell
//   from it;
// - nothing is deleted: no backup folder, no deletion in the audit trail.
// The seed is printed; QV_WALK_SEED=<seed> repeats a road, and a road that failed once is one of
// the chosen seeds below.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/ini_file2.h"
#include "base/res_string.h"
#include "comm/tv10_dev_hndl.h"
#include "datastore/channels.h"
#include "datastore/data_globals.h"
#include "datastore/kw_data.h"
#include "devices/db_shell.h"
#include "devices/dev_handl_service.h"
#include "devices/tv10_modul.h"
#include "devices/tv10_sensor_info.h"
#include "devices/tv10_sub_mod_ed0.h"
#include "handler_fixture.h"
#include "platform/rtl/date_time.h"
#include "sim_config.h"
#include "support/full_disk.h"

namespace qv {
namespace {

constexpr int64_t kInterval = 600;  // the logger's save interval, seconds
constexpr uint8_t kEE = 20;
constexpr int32_t kKennung = 0x2345;

// The sensors of board 0 that a probe of each kind can be set up as, and their ranges, as the
// logger scales its raw words.
enum Family { kTemperature = 0, kHumidity = 1 };
struct Sensor {
  uint8_t type;
  int family;  // -1: no probe
  double min, max;
};
constexpr Sensor kSensors[] = {{0, -1, 0, 100},         {1, kTemperature, -40, 100}, {2, kTemperature, -40, 212},
                               {3, kHumidity, 0, 100},  {4, kHumidity, 0, 600},      {5, kHumidity, -70, 100},
                               {6, kHumidity, -94, 212}};
const Sensor& SensorOf(uint8_t type) {
  for (const Sensor& s : kSensors)
    if (s.type == type) return s;
  throw std::runtime_error("no sensor of type " + std::to_string(type));
}
std::vector<uint8_t> TypesOf(int family) {
  std::vector<uint8_t> out;
  for (const Sensor& s : kSensors)
    if (s.family == family) out.push_back(s.type);
  return out;
}

// One sample the logger logged.
struct Logged {
  int channel;
  int64_t t;  // seconds since 2000-01-01
  int probe;  // -1: none
  uint8_t type;
  uint16_t raw;
  int epoch;  // the clock set backs before it: samples of one epoch are logged at their times
};

// The words a probe logs: few, so that two slots log equal values at one time and a slot logs one
// value for a while, as saturated, quantised or neighbouring sensors do.
constexpr uint16_t kRaws[] = {0, 9360, 18720, 32760, 46800, 65520};

// A probe reports the sensor it is set up as, in whichever slot it is.
struct Probe {
  int family;
  uint8_t type;
  bool moved = false;  // it went into another slot, or into a slot that held another probe
  // It moved to another slot in a way no configuration block shows: between two blocks it was in a
  // slot that neither shows, or it changed its sensor, or its new slot reported its sensor before,
  // or its old slot still does, or its old folder held no data to go on with.
  bool unseen = false;
  // The sensors it moved to another slot as, where a block showed it: a folder of another sensor
  // of it stays the history of the slot it left.
  std::set<uint8_t> moved_as;
  int last_slot = 0;
};

struct Slot {
  int probe = -1;
};

// The logger: its probes, its configuration block and what it logged.
class Logger {
public:
  explicit Logger(int kind) : kind_(kind) {
    sim::SimConfig config;
    config.SetKind(kind);
    config.id = kKennung;
    config.ee = kEE;
    config.interval = static_cast<int>(kInterval / 60);
    config.kinds = 1;  // averages only
    image_ = config.BuildImage();
    slots_.resize(static_cast<size_t>(config.ChannelCount()) + 1);
  }
  int Kind() const { return kind_; }
  int SlotCount() const { return static_cast<int>(slots_.size()) - 1; }
  Slot& At(int slot) { return slots_.at(static_cast<size_t>(slot)); }
  std::vector<Probe>& Probes() { return probes_; }
  const std::vector<Logged>& Memory() const { return memory_; }
  std::string Image() const { return std::string(image_.begin(), image_.end()); }

  uint8_t Reported(int slot) const {
    const Slot& s = slots_.at(static_cast<size_t>(slot));
    return s.probe < 0 ? 0 : probes_.at(static_cast<size_t>(s.probe)).type;
  }
  int NewProbe(int family, uint8_t type) {
    Probe probe;
    probe.family = family;
    probe.type = type;
    probes_.push_back(probe);
    return static_cast<int>(probes_.size()) - 1;
  }
  // The block reports what each slot holds now.
  void Sync() {
    const size_t header = static_cast<size_t>(Tv10HeaderSize(SlotCount()));
    for (int slot = 1; slot <= SlotCount(); ++slot) {
      const size_t part = header + static_cast<size_t>(kTv10SlotPartSize * (slot - 1));
      const uint8_t type = Reported(slot);
      if (image_[part] == type) continue;
      const Sensor& s = SensorOf(type);
      image_[part] = type;
      sim::PutWord(image_, part + 2, 0);
      sim::PutWord(image_, part + 4, 65520);
      sim::PutWord(image_, part + 6, 0);
      sim::PutWord(image_, part + 8, static_cast<uint16_t>(static_cast<int16_t>(std::lround(s.min * 10))));
      sim::PutWord(image_, part + 10, static_cast<uint16_t>(static_cast<int16_t>(std::lround(s.max * 10))));
      sim::PutWord(image_, part + 12, 0);
    }
  }
  // A block the program wrote: the logger takes it, and each slot's probe logs as it says.
  void Take(const std::string& block) {
    image_.assign(block.begin(), block.end());
    const size_t header = static_cast<size_t>(Tv10HeaderSize(SlotCount()));
    for (int slot = 1; slot <= SlotCount(); ++slot) {
      const uint8_t type = image_[header + static_cast<size_t>(kTv10SlotPartSize * (slot - 1))];
      Slot& s = At(slot);
      const int family = SensorOf(type).family;
      if (s.probe < 0) {
        if (type != 0) faults_.push_back("a sensor written for the empty slot " + std::to_string(slot));
      } else if (family != probes_.at(static_cast<size_t>(s.probe)).family) {
        faults_.push_back("sensor " + std::to_string(type) + " written for a probe of another kind in slot " +
                          std::to_string(slot));
      } else {
        probes_.at(static_cast<size_t>(s.probe)).type = type;
      }
    }
    Sync();
  }
  // count samples of every slot, from t on, their words drawn by rng.
  void Log(int64_t t, int count, std::mt19937& rng) {
    std::vector<std::vector<uint16_t>> rows;
    for (int i = 0; i < count; ++i) {
      std::vector<uint16_t> row;
      for (int slot = 1; slot <= SlotCount(); ++slot) {
        uint16_t& last = last_raw_[slot];
        if (std::uniform_int_distribution<int>(0, 2)(rng) != 0)
          last = kRaws[std::uniform_int_distribution<size_t>(0, std::size(kRaws) - 1)(rng)];
        row.push_back(last);
      }
      rows.push_back(row);
    }
    LogWords(t, rows);
  }
  // One sample of every slot at each time from t on, each row the words of the slots in turn.
  void LogWords(int64_t t, const std::vector<std::vector<uint16_t>>& rows) {
    for (const std::vector<uint16_t>& row : rows) {
      for (int slot = 1; slot <= SlotCount(); ++slot) {
        const int probe = At(slot).probe;
        if (pending_breaks_.erase(slot)) breaks_.insert(static_cast<ptrdiff_t>(memory_.size()));
        memory_.push_back({slot, t, probe, Reported(slot), row.at(static_cast<size_t>(slot - 1)), epoch_});
      }
      t += kInterval;
    }
  }
  // The channel's next sample begins a new block, as after a power cut.
  void Break(int channel) { pending_breaks_.insert(channel); }
  // The channel's memory cleared: what it logged so far is gone.
  void Clear(int channel) { cleared_before_[channel] = memory_.size(); }
  // Whether the sample (by its place in memory) was cleared.
  bool Erased(size_t i) const {
    const auto at = cleared_before_.find(memory_.at(i).channel);
    return at != cleared_before_.end() && i < at->second;
  }
  // The clock was set back: the next samples may take times logged before.
  void ClockSetBack() { ++epoch_; }
  // What the logger found wrong in what the program wrote to it since the last call.
  std::vector<std::string> TakeFaults() { return std::exchange(faults_, {}); }
  // The measurement blocks a read of channel from start on carries: a header for each run of
  // samples of one sensor, then their words.
  void Blocks(int channel, int64_t start, std::string& out) const {
    std::vector<const Logged*> run;
    const auto flush = [&] {
      if (run.empty()) return;
      sim::Bytes h(24, 0);
      sim::PutWord(h, 0, static_cast<uint16_t>(0x10000 - channel));
      h[2] = kEE;
      const sim::DateTimeFields f = sim::SecondsToFields(run.front()->t);
      h[3] = static_cast<uint8_t>(f.year - 2000), h[4] = static_cast<uint8_t>(f.month);
      h[5] = static_cast<uint8_t>(f.day), h[6] = static_cast<uint8_t>(f.hour);
      h[7] = static_cast<uint8_t>(f.minute), h[8] = static_cast<uint8_t>(f.second);
      sim::PutWord(h, 9, static_cast<uint16_t>(kInterval / 60));
      h[11] = 1;  // averages
      h[12] = static_cast<uint8_t>(run.size());
      h[15] = 0;  // board
      h[16] = run.front()->type;
      sim::SetBlockCrc(h);
      out.append(h.begin(), h.end());
      for (const Logged* l : run) out.append({static_cast<char>(l->raw & 0xFF), static_cast<char>(l->raw >> 8)});
      run.clear();
    };
    for (const Logged& l : memory_) {
      if (l.channel != channel || l.t < start || Erased(static_cast<size_t>(&l - memory_.data()))) continue;
      if (!run.empty() && (run.back()->type != l.type || l.t != run.back()->t + kInterval || run.size() == 120 ||
                           breaks_.count(&l - memory_.data())))
        flush();
      run.push_back(&l);
    }
    flush();
  }

private:
  int kind_;
  sim::Bytes image_;
  std::vector<Slot> slots_;
  std::vector<Probe> probes_;
  std::vector<Logged> memory_;
  std::map<int, uint16_t> last_raw_;
  std::set<ptrdiff_t> breaks_;            // samples that begin a block of their own
  std::map<int, size_t> cleared_before_;  // each cleared channel: the memory's length at its clear
  std::set<int> pending_breaks_;
  std::vector<std::string> faults_;
  int epoch_ = 0;
};

// The connection to the logger, as the modules see it: a configuration read takes the logger's
// block, a write gives it the module's block unless the logger refuses it.
class Line : public TDevHandlService {
public:
  explicit Line(Logger& logger) : logger_(logger) { DevHandlService = this; }
  ~Line() override { DevHandlService = nullptr; }
  bool ReadCfgDevice(TDevice* module, bool, bool& changed, bool) override {
    auto* m = static_cast<TTv10Modul*>(module);
    m->TakeImage(logger_.Image(), changed, kEE, m->TavraTyp());
    return true;
  }
  bool WriteConfig(TDevice* module, bool) override {
    if (refuse) return false;
    logger_.Take(static_cast<TTv10Modul*>(module)->EEImage().Bytes());
    return true;
  }
  void CloseConnection() override {}
  void EditConnection() override {}
  bool refuse = false;

private:
  Logger& logger_;
};

std::string SensorName(uint8_t type) {
  TTv10SensorInfo info;
  return FindSensorInfo(0, type, kEE, info) ? info.Name : "?";
}

// The walk's "now" in seconds since 2000-01-01: fixed, so that a seed walks the same road on every
// day; QV_WALK_NOW=<yyyy-mm-dd> (at noon) moves it.
int64_t WalkNow() {
  int y = 2026, m = 12, d = 14;
  if (const char* text = std::getenv("QV_WALK_NOW"); text && *text)
    if (std::sscanf(text, "%d-%d-%d", &y, &m, &d) != 3) y = 2026, m = 12, d = 14;
  return static_cast<int64_t>(std::llround((EncodeDate(y, m, d) - EncodeDate(2000, 1, 1)) * 86400)) + 12 * 3600;
}

class ProbeWalk {
public:
  ProbeWalk(int kind, uint32_t seed)
      : logger_(kind),
        line_(logger_),
        rng_(seed),
        rng_insert_(seed ^ 0x5bd1e995u),
        rng_older_(seed ^ 0x27d4eb2du),
        rng_clear_(seed ^ 0x165667b1u),
        seed_(seed),
        unwaited_(ExePath) {
    handler_recording_.SetModes(0);  // no logs of their own: they are no part of this
    DevClassRegistry = &registry_;
    AuditManager = &audit_;
    shell_ = std::make_unique<TDbShell>();
    DbShell = shell_.get();
    handler_ = TDevHandler0::Create<TTv10DevHndl>();
    handler_->DevKind = static_cast<uint8_t>(kind);
    handler_->EEVersion = kEE;
    SetChangeSensorsDlgProc([this](uint8_t, uint8_t, uint8_t, std::array<uint8_t, 4>& types) {
      for (size_t s = 0; s < types.size(); ++s)
        if (dialog_types_[s] != 0) types[s] = dialog_types_[s];
      return true;
    });
    // The walk starts 40 days before its "now" with a logger whose slots hold probes of both kinds.
    now_ = WalkNow() / kInterval * kInterval - 40 * 86400;
    for (int slot = 1; slot <= logger_.SlotCount(); ++slot) {
      const int family = slot == 2 ? kHumidity : Pick(2);
      logger_.At(slot).probe = logger_.NewProbe(family, Choose(TypesOf(family)));
      been_in_[slot].insert(logger_.At(slot).probe);
      visited_[logger_.At(slot).probe].insert(slot);
    }
    logger_.Sync();
  }
  ~ProbeWalk() {
    SetChangeSensorsDlgProc(nullptr);
    handler_.reset();
    DbShell = nullptr;
    shell_.reset();
    AuditManager = nullptr;
    DevClassRegistry = nullptr;
  }

  // Runs steps steps; false once a check failed.
  bool Run(int steps) {
    for (step_ = 1; step_ <= steps; ++step_) {
      std::string what;
      try {
        what = Step();
      } catch (const std::exception& e) {
        what = action_ + " that ended in an error: " + std::string(e.what());
        if (!faulty_) {
          ADD_FAILURE() << "seed " << seed_ << ", step " << step_ << ": " << e.what();
          return false;
        }
      }
      trail_.push_back(what);
      Trace(what);
      if (trail_.size() > 12) trail_.erase(trail_.begin());
      if (!Check(what)) return false;
    }
    faulty_ = false;
    Start();
    return Check("a start at the end");
  }

  // QV_WALK_TRACE=1: the step, what the program said, where the read's samples went, and the
  // sub-modules with their times in slots.
  void Trace(const std::string& what) {
    if (!trace_) return;
    std::cout << "step " << step_ << ": " << what << std::endl;
    for (; traced_ < handler_recording_.messages.size(); ++traced_)
      if (const auto& msg = handler_recording_.messages[traced_]; msg.kind == mkError || msg.kind == mkWarning)
        std::cout << "  said: " << msg.text << std::endl;
      else if (msg.text.rfind("channel ", 0) == 0)
        std::cout << "  " << msg.text << std::endl;
    if (TTv10Modul* m = Module()) {
      std::cout << "  last updates: " << LastUpdates() << std::endl;
      std::cout << "  reached:";
      for (int c = 1; c <= m->GetSlotCount(); ++c) {
        const TChanPos r = m->ReachedUpTo(c);
        std::cout << " " << std::llround((r.at - EncodeDate(2000, 1, 1)) * 86400) << "/"
                  << std::llround((r.tail - EncodeDate(2000, 1, 1)) * 86400) << "#" << r.nth;
      }
      std::cout << std::endl;
      for (const auto& kept : m->KeptTimes())
        std::cout << "  kept: " << int{kept.sensor[1]} << " in " << kept.stint.chan << " from "
                  << std::llround((kept.stint.from - EncodeDate(2000, 1, 1)) * 86400) << std::endl;
      const auto secs = [](const TChanPos& p) {
        return std::to_string(std::llround((p.at - EncodeDate(2000, 1, 1)) * 86400)) +
               (std::abs(p.tail - p.at) > 0.5 / 86400 || p.nth > 1
                    ? "/" + std::to_string(std::llround((p.tail - EncodeDate(2000, 1, 1)) * 86400)) + "#" +
                          std::to_string(p.nth)
                    : "");
      };
      for (TTavra2GSubMod* sub : m->SubModuls()) {
        std::cout << "    " << sub->Dir().substr(sub->Dir().size() - 6) << " " << sub->Name() << " slot "
                  << sub->ModChanNum << ":";
        for (const TChanStint& stint : sub->ChanStints)
          std::cout << " " << stint.chan << "@" << (stint.from > 0 ? secs(stint.From()) : "?")
                    << (stint.end == TChanStintEnd::At    ? "-" + secs(stint.until)
                        : stint.end == TChanStintEnd::Run ? "~" + secs(stint.until)
                                                          : "");
        std::cout << std::endl;
      }
    }
  }

private:
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  template <class T>
  T Choose(const std::vector<T>& from) {
    return from.at(static_cast<size_t>(Pick(static_cast<int>(from.size()))));
  }
  TTv10Modul* Module() const {
    for (int i = 0; i < shell_->Root()->ChildCount(); ++i)
      if (auto* m = dynamic_cast<TTv10Modul*>(shell_->Root()->GetChild(i)); m && m->Kennung() == kKennung) return m;
    return nullptr;
  }
  std::vector<int> Slots(const std::function<bool(int)>& fits) {
    std::vector<int> out;
    for (int slot = 1; slot <= logger_.SlotCount(); ++slot)
      if (fits(slot)) out.push_back(slot);
    return out;
  }
  // probe goes into slot, where it was not before.
  void Entered(int probe, int slot) {
    logger_.Probes().at(static_cast<size_t>(probe)).moved = true;
    been_in_[slot].insert(probe);
    visited_[probe].insert(slot);
  }
  int SlotOf(int probe) {
    for (int slot = 1; slot <= logger_.SlotCount(); ++slot)
      if (logger_.At(slot).probe == probe) return slot;
    return 0;
  }

  std::string Step() {
    if (older_ && std::uniform_int_distribution<int>(0, 99)(rng_older_) < 4) return OlderFiles();
    // The program's clear is drawn from a generator of its own, so that the roads of the seeds
    // found before stay as they were.
    if (clears_ && std::uniform_int_distribution<int>(0, 99)(rng_clear_) < 3) {
      action_ = "the program's clear";
      faulty_ = false;
      return ClearMemory();
    }
    const int r = Pick(100);
    std::optional<test::FullDisk> full;
    std::string fault;
    // Now and then the disk fills up during a step that writes.
    tidy_ = false;
    action_.clear();
    if (Pick(100) < 6) {
      const int from = 1 + Pick(40);
      full.emplace(ExePath, from);
      fault = " on a disk full from its call " + std::to_string(from);
      faulty_ = true;
    } else {
      faulty_ = false;
    }
    const auto full_slots = Slots([&](int s) { return logger_.At(s).probe >= 0; });
    const auto empty_slots = Slots([&](int s) { return logger_.At(s).probe < 0; });
    if (r < 22) return LogSamples(1 + Pick(4));
    // The logger's clock set back over times it logged, or on over a gap.
    if (r < 25) return SetClock(Pick(3) == 0 ? (3 + Pick(18)) * kInterval : -(1 + Pick(15)) * kInterval);
    // The insert permission is drawn from a generator of its own, so that the roads of the seeds
    // found before stay as they were.
    if (r < 26) {
      const std::string what = Overwrite(!overwrite_);
      return std::uniform_int_distribution<int>(0, 1)(rng_insert_) ? what + "; " + Insert(!insert_) : what;
    }
    if (r < 32) return full_slots.empty() ? "nothing to take out" : TakeOut(Choose(full_slots));
    if (r < 38) {
      std::vector<int> back;
      for (int p : drawer_)
        if (logger_.At(logger_.Probes().at(static_cast<size_t>(p)).last_slot).probe < 0) back.push_back(p);
      return back.empty() ? "nothing to put back" : PutBack(Choose(back));
    }
    if (r < 43)
      return full_slots.empty() || empty_slots.empty() ? "nothing to move"
                                                       : Move(Choose(full_slots), Choose(empty_slots));
    if (r < 47) {
      if (full_slots.size() < 2) return "nothing to swap";
      const int a = Choose(full_slots);
      int b = a;
      while (b == a) b = Choose(full_slots);
      return Swap(a, b);
    }
    if (r < 51) return full_slots.empty() ? "nothing to replace" : Replace(Choose(full_slots));
    if (r < 56) {
      if (full_slots.empty()) return "no unit to switch";
      const int slot = Choose(full_slots);
      const Probe& probe = logger_.Probes().at(static_cast<size_t>(logger_.At(slot).probe));
      uint8_t type = probe.type;
      while (type == probe.type) type = Choose(TypesOf(probe.family));
      return SwitchAtLogger(slot, type);
    }
    action_ = r < 64   ? "a configuration read"
              : r < 82 ? "a memory read"
              : r < 90 ? "the change-sensors dialog"
                       : "a start";
    action_ += fault;
    if (r < 64) return ConfigurationRead() + fault;
    if (r < 82) return MemoryRead(Pick(4)) + fault;
    if (r < 90) return ChangeSensors() + fault;
    return Start() + fault;
  }

public:
  // The steps, also for roads written out.
  std::string LogSamples(int count) {
    logger_.Log(now_, count, rng_);
    now_ += count * kInterval;
    return "logged " + std::to_string(count);
  }
  std::string LogWords(const std::vector<std::vector<uint16_t>>& rows) {
    logger_.LogWords(now_, rows);
    now_ += static_cast<int64_t>(rows.size()) * kInterval;
    return "logged " + std::to_string(rows.size()) + " of given words";
  }
  std::string Break(int channel) {
    logger_.Break(channel);
    return "channel " + std::to_string(channel) + " begins a new block";
  }
  std::string SetClock(int64_t by) {
    now_ += by;
    if (by < 0) logger_.ClockSetBack();
    return "the logger's clock set " + std::string(by < 0 ? "back" : "on") + " by " + std::to_string(std::abs(by)) +
           " s";
  }
  // "PermitOverwrite" of the program's settings, as a start reads it.
  std::string Overwrite(bool on) {
    // A write the disk refuses leaves the setting as it was.
    TIniFile2(IniFileName).WriteBool("Data", "PermitOverwrite", on);
    overwrite_ = on;
    if (DataGlobals) DataGlobals->PermitOverwrite = on;
    return std::string("stored times are ") + (on ? "overwritten" : "kept");
  }
  // "PermitInsert": records may go between stored ones.
  std::string Insert(bool on) {
    TIniFile2(IniFileName).WriteBool("Data", "PermitInsert", on);
    insert_ = on;
    if (DataGlobals) DataGlobals->PermitInsert = on;
    return std::string("records are ") + (on ? "inserted between stored ones" : "not inserted between stored ones");
  }
  std::string TakeOut(int slot) {
    Slot& s = logger_.At(slot);
    logger_.Probes().at(static_cast<size_t>(s.probe)).last_slot = slot;
    drawer_.push_back(s.probe);
    left_.push_back({s.probe, logger_.Reported(slot)});
    s.probe = -1;
    logger_.Sync();
    return "probe of slot " + std::to_string(slot) + " taken out";
  }
  std::string PutBack(int probe) {
    const int slot = logger_.Probes().at(static_cast<size_t>(probe)).last_slot;
    drawer_.erase(std::find(drawer_.begin(), drawer_.end(), probe));
    arrived_.push_back(probe);
    visited_[probe].insert(slot);
    logger_.At(slot).probe = probe;
    logger_.Sync();
    return "probe " + std::to_string(probe) + " put back into slot " + std::to_string(slot);
  }
  std::string Move(int a, int b) {
    Entered(logger_.At(a).probe, b);
    left_.push_back({logger_.At(a).probe, logger_.Reported(a)});
    arrived_.push_back(logger_.At(a).probe);
    std::swap(logger_.At(a).probe, logger_.At(b).probe);
    logger_.Sync();
    return "probe moved from slot " + std::to_string(a) + " to slot " + std::to_string(b);
  }
  std::string Swap(int a, int b) {
    Entered(logger_.At(a).probe, b);
    Entered(logger_.At(b).probe, a);
    left_.insert(left_.end(), {{logger_.At(a).probe, logger_.Reported(a)}, {logger_.At(b).probe, logger_.Reported(b)}});
    arrived_.insert(arrived_.end(), {logger_.At(a).probe, logger_.At(b).probe});
    std::swap(logger_.At(a).probe, logger_.At(b).probe);
    logger_.Sync();
    return "probes of slots " + std::to_string(a) + " and " + std::to_string(b) + " swapped";
  }
  std::string Replace(int slot) {
    Slot& s = logger_.At(slot);
    const int family = 1 - logger_.Probes().at(static_cast<size_t>(s.probe)).family;
    logger_.Probes().at(static_cast<size_t>(s.probe)).moved = true;
    left_.push_back({s.probe, logger_.Reported(slot)});
    s.probe = logger_.NewProbe(family, Choose(TypesOf(family)));
    Entered(s.probe, slot);
    arrived_.push_back(s.probe);
    logger_.Sync();
    return "probe of slot " + std::to_string(slot) + " replaced by one of another kind";
  }
  // The probe of slot replaced by a new one of type, of either kind.
  std::string ReplaceBy(int slot, uint8_t type) {
    Slot& s = logger_.At(slot);
    if (s.probe >= 0) {
      logger_.Probes().at(static_cast<size_t>(s.probe)).moved = true;
      left_.push_back({s.probe, logger_.Reported(slot)});
    }
    s.probe = logger_.NewProbe(SensorOf(type).family, type);
    Entered(s.probe, slot);
    arrived_.push_back(s.probe);
    logger_.Sync();
    return "probe of slot " + std::to_string(slot) + " replaced by a new one as " + SensorName(type);
  }
  // A memory read on a disk full from its call from_call on.
  std::string MemoryReadOnAFullDisk(int mode, int from_call) {
    faulty_ = true;
    const test::FullDisk full(ExePath, from_call);
    const std::string what = MemoryRead(mode) + " on a disk full from its call " + std::to_string(from_call);
    was_cut_ = full.Refused() > 0;
    return what;
  }
  // Whether the last read cut short was cut: a disk full refused one of its calls, or the stop came.
  bool WasCut() const { return was_cut_; }
  // Where the samples a cut read left unstored begin in the channel (0: none).
  TDateTime UnstoredFrom(int channel) const {
    const TTv10Modul* m = Module();
    return m ? m->UnstoredFrom(channel) : 0;
  }
  // A memory read of a program stopped, as by a kill, at its call at_call below the home, and the
  // program's next start. Whatever the read stored is read again: no sample counts as taken.
  std::string MemoryReadStopped(int mode, int at_call) {
    faulty_ = true;
    std::string what;
    {
      const test::StoppedDisk stop(ExePath, at_call);
      stopped_ = true;
      what = MemoryRead(mode) + " stopped at its call " + std::to_string(at_call);
      stopped_ = false;
      was_cut_ = stop.Stopped();
    }
    return what + "; " + Start();
  }
  // The program ended, each Device.ini of the logger's folder rewritten line by line: for each file
  // (whether it is the logger's own) a rewrite that gives a line's text, with its line end, or
  // nothing to leave it out.
  using LineRewrite = std::function<std::string(const std::string& key, const std::string& line)>;
  void RewriteDeviceInis(TTv10Modul* m, const std::function<LineRewrite(bool module)>& for_file) {
    const std::string folder = m->Dir();
    shell_.reset();
    DbShell = nullptr;
    handler_->FCurModul = nullptr;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
      if (!e.is_regular_file() || e.path().filename() != "Device.ini") continue;
      const LineRewrite rewrite = for_file(e.path().parent_path().string() + "/" == folder);
      std::istringstream in(test::ReadFile(e.path().string()));
      std::string text;
      for (std::string line; std::getline(in, line);) text += rewrite(line.substr(0, line.find('=')), line);
      std::ofstream(e.path(), std::ios::binary | std::ios::trunc) << text;
    }
  }
  // Remembered values that cannot be, written into the files as a damaged disk or another program
  // might, then a start: how far a read cut short came ("reached") or the times ("times") or a take
  // ("take") of the slots the folders took, set far beyond every sample the logger holds.
  std::string Damage(const std::string& what) {
    TTv10Modul* m = Module();
    if (!m) return "nothing to damage";
    const std::string far = DateTimeToTagStr(EncodeDate(2099, 1, 1));
    RewriteDeviceInis(m, [&](bool module) {
      return [&, module](const std::string& key, const std::string& line) -> std::string {
        if (module && what == "reached" && key.rfind("LastUpdate", 0) == 0)
          return line + "\n" + "Reached" + key.substr(10) + "=" + far + "\n";
        if (module || key != "ChanStints" || (what != "times" && what != "take")) return line + "\n";
        std::string value = line.substr(line.find('=') + 1), out;
        if (!value.empty() && value.back() == '\r') value.pop_back();
        std::istringstream parts(value);
        for (std::string part; std::getline(parts, part, ';');) {
          const size_t first = part.find(':'), second = part.find(':', first + 1);
          if (first == std::string::npos || second == std::string::npos) continue;
          const size_t third = part.find(':', second + 1);
          if (what == "times")
            part = part.substr(0, first + 1) + far + part.substr(second);
          else
            part = part.substr(0, second + 1) + "999999999" + (third == std::string::npos ? "" : part.substr(third));
          out += (out.empty() ? "" : ";") + part;
        }
        return "ChanStints=" + out + "\n";
      };
    });
    return "the files damaged (" + what + "); " + Start();
  }
  // Every sample that probe logged after epoch clocks set back and that a read took is stored with
  // its value.
  std::string ExpectStored(int probe, int epoch) {
    TTv10Modul* m = Module();
    for (size_t i = 0; i < logger_.Memory().size(); ++i) {
      const Logged& l = logger_.Memory()[i];
      if (l.probe != probe || l.epoch != epoch || !taken_.count(i)) continue;
      bool stored = false;
      for (TTavra2GSubMod* sub : m ? m->SubModuls() : std::vector<TTavra2GSubMod*>{}) {
        if (static_cast<TTv10SubModul*>(sub)->SensorType != l.type || !sub->HasDataFiles()) continue;
        for (const auto& [t, value] : StoredAverages(sub)) stored = stored || (t == l.t && Near(value, ValueOf(l)));
      }
      if (!stored)
        walk_faults_.push_back("probe " + std::to_string(probe) + "'s sample at " + std::to_string(l.t) + " after " +
                               std::to_string(epoch) + " clocks set back is not stored");
    }
    return "probe " + std::to_string(probe) + "'s samples after " + std::to_string(epoch) +
           " clocks set back looked for";
  }
  // The module holds count folders of sensor type.
  std::string ExpectFolders(uint8_t type, size_t count) {
    size_t n = 0;
    if (TTv10Modul* m = Module())
      for (TTavra2GSubMod* sub : m->SubModuls()) n += static_cast<TTv10SubModul*>(sub)->SensorType == type ? 1 : 0;
    if (n != count)
      walk_faults_.push_back(std::to_string(n) + " folders of " + SensorName(type) + ", not " + std::to_string(count));
    return "the folders of " + SensorName(type) + " counted";
  }
  // The folders without a slot lose the slot they held last and the slots they took, as those of
  // an installation whose program took each sensor's samples into its first folder; then a start.
  std::string ForgetSlots() {
    TTv10Modul* m = Module();
    if (!m) return "no slots to forget";
    for (TTavra2GSubMod* sub : m->SubModuls())
      if (sub->SlotHeld() == 0) {
        sub->LastChanNum = 0;
        sub->ChanStints.clear();
        sub->WriteIni();
      }
    return "the slots of the folders without one forgotten; " + Start();
  }
  // The last slot the holder of slot took is forgotten, as a version that kept no more than the
  // slot would have moved it; then a start.
  std::string LastUpdates() {
    std::string out;
    if (TTv10Modul* m = Module())
      for (int c = 1; c <= 4; ++c)
        out += std::to_string(std::llround((m->GetLastUpdate(c) - EncodeDate(2000, 1, 1)) * 86400)) + " ";
    return out;
  }
  std::string ForgetLastTake(int slot) {
    TTv10Modul* m = Module();
    TTavra2GSubMod* holder = m ? m->GetSubModul(slot) : nullptr;
    if (!holder || holder->ChanStints.empty()) return "no take to forget";
    holder->ChanStints.pop_back();
    holder->WriteIni();
    return "the take of slot " + std::to_string(slot) + " forgotten; " + Start();
  }
  std::string SwitchAtLogger(int slot, uint8_t type) {
    Probe& probe = logger_.Probes().at(static_cast<size_t>(logger_.At(slot).probe));
    // The block shows the slot's sensor go and another come.
    left_.push_back({logger_.At(slot).probe, probe.type});
    arrived_.push_back(logger_.At(slot).probe);
    probe.type = type;
    logger_.Sync();
    return "slot " + std::to_string(slot) + " switched at the logger to " + SensorName(type);
  }
  // The walk's probes as the road sets them up: a probe of type in each slot (0: none).
  void SetUp(const std::vector<uint8_t>& types) {
    logger_.Probes().clear();
    for (int slot = 1; slot <= logger_.SlotCount(); ++slot) {
      const uint8_t type = types.at(static_cast<size_t>(slot - 1));
      // Probe n stands in slot n + 1, also the place of one that is not there.
      const int probe = logger_.NewProbe(SensorOf(type == 0 ? 1 : type).family, type == 0 ? 1 : type);
      logger_.At(slot).probe = type == 0 ? -1 : probe;
      been_in_[slot].clear();
      if (type != 0) been_in_[slot].insert(logger_.At(slot).probe);
      if (type != 0) visited_[probe] = {slot};
    }
    logger_.Sync();
  }
  // The unit a new logger's first read switches its temperature sensors to, and whether the
  // logger refuses that write.
  void FirstSwitch(bool to_fahrenheit, bool refused) { first_switch_ = {to_fahrenheit, refused}; }
  // A check after a step of a written road; false when it found a fault.
  bool Checked(const std::string& what) {
    trail_.push_back(what);
    ++step_;
    Trace(what);
    const bool ok = Check(what);
    faulty_ = false;
    return ok;
  }

private:
  // A new logger's first read makes its module and switches its temperature sensors to the
  // unit set as the default.
  // The program reads the logger's block: a probe that came into a slot since the last read and
  // one of the same sensor that left a slot cannot be told apart.
  void BlockSeen() {
    auto& probes = logger_.Probes();
    for (int a : arrived_)
      for (const auto& [l, type] : left_)
        if (a != l && probes.at(static_cast<size_t>(a)).type == type) paired_.insert({std::min(a, l), std::max(a, l)});
    // Which moves this block shows: a probe's folder follows it to another slot only when the block
    // tells the move from a probe taken out and another put in.
    TTv10Modul* m = Module();
    for (size_t p = 0; p < probes.size(); ++p) {
      Probe& probe = probes[p];
      const int now = SlotOf(static_cast<int>(p));
      const auto seen_at = seen_slot_.find(static_cast<int>(p));
      const int seen = seen_at == seen_slot_.end() ? 0 : seen_at->second;
      for (const int slot : visited_[static_cast<int>(p)])
        if (slot != seen && slot != now) probe.unseen = true;
      if (now != 0 && seen != 0 && now != seen) {
        const TTavra2GSubMod* old_folder = m ? m->GetSubModul(seen) : nullptr;
        const bool shown = seen_as_[static_cast<int>(p)] == probe.type && logger_.Reported(seen) != probe.type &&
                           seen_types_.at(static_cast<size_t>(now)) != probe.type && old_folder &&
                           old_folder->HasDataFiles();
        if (!shown) probe.unseen = true;
        probe.moved_as.insert(probe.type);
      }
    }
  }
  // The module took the block: what it showed is behind it.
  void BlockTaken(TTv10Modul* m) {
    if (!m || m->EEImage().Bytes() != logger_.Image()) return;
    arrived_.clear(), left_.clear();
    visited_.clear();
    seen_slot_.clear();
    seen_as_.clear();
    seen_types_.assign(static_cast<size_t>(logger_.SlotCount()) + 1, 0);
    for (int slot = 1; slot <= logger_.SlotCount(); ++slot) {
      seen_types_[static_cast<size_t>(slot)] = logger_.Reported(slot);
      // A slot without a probe logs into the folder that holds it.
      if (const TTavra2GSubMod* holder = m->GetSubModul(slot); holder && logger_.At(slot).probe < 0)
        empty_folders_[slot].insert(holder->Dir());
      // The folder that the slot and its sensor name from here on, for the samples logged so far
      // that a read takes later.
      if (const auto* holder = dynamic_cast<const TTv10SubModul*>(m->GetSubModul(slot)))
        holders_.push_back({logger_.Memory().size(), slot, holder->SensorType, holder->Dir()});
      if (const int probe = logger_.At(slot).probe; probe >= 0) {
        seen_slot_[probe] = slot;
        seen_as_[probe] = logger_.Reported(slot);
        visited_[probe].insert(slot);
      }
    }
  }
  TTv10Modul* FindOrCreate(bool& created) {
    BlockSeen();
    created = false;
    if (TTv10Modul* m = Module()) return m;
    TDevice* root = shell_->Root();
    auto module = TDevice::Create<TTv10Modul>(root);
    module->SetId(root->FindNextId(1, TDevice::MaxId));
    module->SetName("Logger_1");
    module->SetKennung(kKennung);
    module->SetTavraTyp(static_cast<uint8_t>(logger_.Kind()));
    bool changed = false;
    if (!module->SetUpDevice([&] { module->TakeImage(logger_.Image(), changed, kEE, module->TavraTyp()); }))
      throw Exception("the logger could not be created");
    created = true;
    return module.release();
  }
  void SwitchUnits(TTv10Modul* m) {
    line_.refuse = Pick(4) == 0;
    bool to_f = Pick(2) == 0;
    if (first_switch_) std::tie(to_f, line_.refuse) = *first_switch_;
    m->ApplyDefTempUnit(to_f);
    line_.refuse = false;
  }

public:
  std::string ConfigurationRead() {
    bool created = false;
    try {
      TTv10Modul* m = FindOrCreate(created);
      bool changed = false;
      if (!created) m->TakeImage(logger_.Image(), changed, kEE, m->TavraTyp());
      BlockTaken(m);
      if (created) SwitchUnits(m);
      read_block_ = logger_.Image();
    } catch (const std::exception& e) {
      return std::string("a configuration read failed: ") + e.what();
    }
    tidy_ = !faulty_;
    return created ? "a new logger's configuration read" : "a configuration read";
  }

public:
  // mode 0: all data; 1: from the proposed start (before any read, all data); 2, 3: each slot from
  // its own start; kFirstProposal: from the proposed start also before any read.
  static constexpr int kFirstProposal = 4;
  std::string MemoryRead(int mode) {
    bool created = false;
    TTv10Modul* m = nullptr;
    try {
      m = FindOrCreate(created);
      bool changed = false;
      if (!created) m->TakeImage(logger_.Image(), changed, kEE, m->TavraTyp());
      BlockTaken(m);
      read_block_ = logger_.Image();
    } catch (const std::exception& e) {
      return std::string("a memory read's configuration read failed: ") + e.what();
    }
    std::string how;
    if (logger_.Kind() == 7) {
      how = "no memory";
    } else {
      const int64_t epoch = 0;
      const auto seconds = [](TDateTime dt) { return std::llround((dt - EncodeDate(2000, 1, 1)) * 86400); };
      std::array<int64_t, 4> start{};
      bool read_before = false;
      handler_->FCurModul = m;
      for (int c = 1; c <= logger_.SlotCount(); ++c) {
        start[static_cast<size_t>(c - 1)] = seconds(handler_->SlotStart(c));
        read_before = read_before || m->ReachedUpTo(c).at != EncodeDate(2000, 1, 1) || m->UnstoredFrom(c) > 0;
      }
      // The program's proposal; before any read the walk reads everything the logger holds, but
      // where it asks for the proposal of a new logger's first read (this week).
      const TFixedClock clock(EncodeDate(2000, 1, 1) + static_cast<double>(now_) / 86400);
      handler_->Clock = &clock;
      const int64_t proposal = read_before || mode == kFirstProposal ? seconds(handler_->ProposedStart()) : epoch;
      handler_->Clock = nullptr;
      if (mode == 1 || (mode == kFirstProposal && read_before)) ProposalSkipsNothing(m, proposal);
      if (mode == 2)
        for (int c = 1; c <= logger_.SlotCount(); ++c) ProposalSkipsNothing(m, start[static_cast<size_t>(c - 1)], c);
      for (int c = 1; c <= logger_.SlotCount(); ++c) {
        int64_t& s = start[static_cast<size_t>(c - 1)];
        if (mode == 0) s = epoch;
        if (mode == 1 || mode == kFirstProposal) s = proposal;
      }
      how = mode == 0                             ? "all data"
            : mode == 1 || mode == kFirstProposal ? "from the proposed start"
                                                  : "each slot from its last value";
      std::string stream;
      for (int c = 1; c <= logger_.SlotCount(); ++c) logger_.Blocks(c, start[static_cast<size_t>(c - 1)], stream);
      // A sample read after its probe left the slot goes with the slot's sensor: which probe
      // logged it, the block cannot tell.
      std::vector<size_t> read;
      for (const Logged& l : logger_.Memory())
        if (l.t >= start[static_cast<size_t>(l.channel - 1)] &&
            !logger_.Erased(static_cast<size_t>(&l - logger_.Memory().data()))) {
          read.push_back(static_cast<size_t>(&l - logger_.Memory().data()));
          if (classified_.insert(read.back()).second && l.probe != logger_.At(l.channel).probe)
            stale_.insert(read.back());
        }
      handler_->FCurModul = m;
      handler_->DevKind = static_cast<uint8_t>(logger_.Kind());
      handler_->MemStream.Clear();
      handler_->MemStream.WriteBuffer(stream.data(), static_cast<int32_t>(stream.size()));
      for (int c = 1; c <= logger_.SlotCount(); ++c)
        handler_->SetMemStart(c,
                              EncodeDate(2000, 1, 1) + static_cast<double>(start[static_cast<size_t>(c - 1)]) / 86400);
      if (!stream.empty() && !faulty_) CheckRoute();
      const size_t errors = Errors(), said = handler_recording_.messages.size();
      std::array<TChanPos, 4> last_before{};
      for (int c = 1; c <= logger_.SlotCount(); ++c) last_before[static_cast<size_t>(c - 1)] = m->LastPos(c);
      // The samples a read took of the slots it stored.
      const auto took = [&](const std::set<int>& slots) {
        std::map<int, int64_t> latest;
        for (size_t i = 0; i < logger_.Memory().size(); ++i) {
          // What the clear erased is no longer among the times the logger holds.
          if (logger_.Erased(i)) continue;
          const Logged& l = logger_.Memory()[i];
          latest[l.channel] = std::max(latest[l.channel], l.t);
          if (older_last_.count(l.channel) && latest[l.channel] <= older_last_[l.channel] && !taken_.count(i))
            unknowable_.insert(i);
        }
        // Only a read of all a slot's samples shows where they end: one from a later start is not
        // sent those logged after the clock was set back before it.
        for (const int c : slots)
          if (start[static_cast<size_t>(c - 1)] <= epoch) older_last_.erase(c);
        for (const size_t i : read) {
          if (!slots.count(logger_.Memory()[i].channel)) continue;
          // A sample read before is stored again only in a folder whose time in the slot is known:
          // where files of an older version left one without, what was kept out then stays out.
          if (insert_ && (!went_older_ || !taken_.count(i))) inserting_.insert(i);
          taken_.insert(i);
        }
      };
      // A read that could not store all it read stored the slots whose stored samples end further.
      const auto stored_slots = [&] {
        std::set<int> slots;
        for (int c = 1; c <= logger_.SlotCount(); ++c) {
          const TChanPos now = m->LastPos(c), before = last_before[static_cast<size_t>(c - 1)];
          if (now.at != before.at || now.tail != before.tail || now.nth != before.nth) slots.insert(c);
        }
        return slots;
      };
      try {
        handler_->ReadMemBlocksFin();
        // Samples read before and not stored again are still in the logger.
        for (size_t n = said; n < handler_recording_.messages.size(); ++n)
          if (!read.empty() && handler_recording_.messages[n].text == LoadResString("deh_MemoryEmpty"))
            walk_faults_.push_back("a read of " + std::to_string(read.size()) + " samples says the memory is empty");
        if (stopped_) {
          // What a stopped program holds in memory is gone with it: the start after it tells.
        } else if (!faulty_ && Errors() == errors) {
          std::set<int> read_slots;
          for (const size_t i : read) read_slots.insert(logger_.Memory()[i].channel);
          took(read_slots);
        } else {
          took(stored_slots());
        }
      } catch (const std::exception& e) {
        how += std::string(", failed: ") + e.what();
        if (!stopped_) took(stored_slots());
      }
      handler_->MemStream.Clear();
    }
    if (created) SwitchUnits(m);
    data_due_ = true;
    tidy_ = !faulty_;
    return std::string(created ? "a new logger's" : "a") + " memory read, " + how;
  }

  // The route the read is about to take does not depend on the order the folders are listed in,
  // and a read of all data again after it sends each sample it stores to the same folder (or, taken
  // before, to none).
  void CheckRoute() {
    TTv10DevHndl::TMemPlan plan;
    try {
      plan = handler_->PlanMemRoute();
    } catch (const std::exception& e) {
      walk_faults_.push_back(std::string("the read cannot be planned: ") + e.what());
      return;
    }
    const auto& folders = plan.folders;
    const auto n = static_cast<int32_t>(folders.size());
    const TRoute& route = plan.route;
    const auto where = [&](size_t c, size_t k) {
      const TMemPlace& p = plan.channels[c].samples[k].place;
      return "channel " + std::to_string(c + 1) + "'s sample " + std::to_string(k) + " (" + std::to_string(p.at) + "/" +
             std::to_string(p.tail) + "#" + std::to_string(p.nth) + ")";
    };
    // The folders listed the other way round.
    {
      std::vector<int32_t> order(folders.size());
      for (int32_t i = 0; i < n; ++i) order[static_cast<size_t>(i)] = n - 1 - i;
      std::vector<TRouteFolder> reversed;
      for (const int32_t i : order) reversed.push_back(folders[static_cast<size_t>(i)]);
      const THeldRecord held = [&](int32_t f, int64_t tail, bool earlier) {
        return plan.held(f >= 0 && f < n ? order[static_cast<size_t>(f)] : f, tail, earlier);
      };
      const TRoute other = RouteSamples(reversed, plan.channels, logger_.Kind(), held);
      for (size_t c = 0; c < 4; ++c)
        for (size_t k = 0; k < route.folder[c].size(); ++k) {
          int32_t f = other.folder[c][k];
          if (f >= 0 && f < n) f = order[static_cast<size_t>(f)];
          if (f != route.folder[c][k])
            walk_faults_.push_back(where(c, k) + " goes to folder " + std::to_string(route.folder[c][k]) +
                                   ", listed the other way round to " + std::to_string(f));
        }
    }
    // The folders as the read leaves them, and all its samples read again.
    std::vector<TRouteFolder> after = folders;
    for (const TRoute::TNew& made : route.news) {
      TRouteFolder folder;
      folder.sensor = made.sensor;
      after.push_back(folder);
    }
    for (size_t f = 0; f < after.size() && f < route.stints.size(); ++f) after[f].stints = route.stints[f];
    // The takes the store gives: each new folder's when it is made, then each changed folder's times
    // without one, after every take there is.
    int32_t take = 0;
    for (const TRouteFolder& folder : after)
      for (const TRouteStint& stint : folder.stints) take = std::max(take, stint.take);
    if (const TTv10SubModul* any = plan.subs.empty() ? nullptr : plan.subs.front())
      take = std::max(take, dynamic_cast<const TTv10Modul*>(any->Parent())->TakeCount());
    for (size_t i = 0; i < route.news.size(); ++i)
      if (route.news[i].older_of < 0 && !after[folders.size() + i].stints.empty() &&
          after[folders.size() + i].stints.front().take == 0)
        after[folders.size() + i].stints.front().take = ++take;
    for (size_t f = 0; f < after.size() && f < route.changed.size(); ++f)
      if (route.changed[f])
        for (TRouteStint& stint : after[f].stints)
          if (stint.take == 0) stint.take = ++take;
    // A kept time that the read gave samples becomes a folder.
    for (const auto& channel : route.folder)
      for (const int32_t f : channel)
        if (f >= 0 && static_cast<size_t>(f) < after.size()) after[static_cast<size_t>(f)].kept = false;
    for (const auto& [slot, f] : route.holders) {
      for (TRouteFolder& folder : after)
        if (folder.slot == slot) folder.slot = 0;
      after[static_cast<size_t>(f)].slot = slot;
    }
    std::array<TRouteChannel, 4> again = plan.channels;
    for (size_t c = 0; c < 4; ++c) {
      for (size_t k = 0; k < again[c].samples.size(); ++k) {
        TRouteSample& sample = again[c].samples[k];
        sample.again = true;
        const int32_t f = route.folder[c][k];
        if (f >= 0 && static_cast<size_t>(f) < after.size())
          after[static_cast<size_t>(f)].newest = std::max(after[static_cast<size_t>(f)].newest, sample.place.tail);
      }
      if (!again[c].samples.empty()) {
        again[c].stored_end = again[c].reached = again[c].samples.back().place;
        again[c].reached_sensor = again[c].samples.back().sensor;
      }
      again[c].whole = true;
    }
    const TRoute re = RouteSamples(after, again, logger_.Kind());
    for (size_t c = 0; c < 4; ++c)
      for (size_t k = 0; k < route.folder[c].size(); ++k) {
        const int32_t f = route.folder[c][k], g = re.folder[c][k];
        if (f >= 0 && g >= 0 && g != f)
          walk_faults_.push_back(where(c, k) + " goes to folder " + std::to_string(f) + ", read again to folder " +
                                 std::to_string(g));
      }
  }

  // The proposed start skips no sample that no read took and that is not stored: it lies at or
  // before the earliest one of every channel, but for those logged after the clock was set back,
  // which a start by time cannot reach.
  void ProposalSkipsNothing(TTv10Modul* m, int64_t proposal, int only = 0) {
    std::map<int, int64_t> latest;
    for (const Logged& l : logger_.Memory()) {
      const bool late = latest.count(l.channel) && l.t <= latest[l.channel];
      latest[l.channel] = std::max(latest[l.channel], l.t);
      const auto i = static_cast<size_t>(&l - logger_.Memory().data());
      if (late || l.t >= proposal || (only != 0 && l.channel != only) || taken_.count(i) || unknowable_.count(i) ||
          logger_.Erased(i))
        continue;
      bool stored = false;
      for (TTavra2GSubMod* s : m->SubModuls()) {
        auto* sub = dynamic_cast<TTv10SubModul*>(s);
        if (!sub || sub->SensorType != l.type || !sub->HasDataFiles()) continue;
        const auto& held = StoredAverages(sub);
        for (auto at = std::lower_bound(held.begin(), held.end(), l.t,
                                        [](const std::pair<int64_t, double>&r, int64_t t) { return r.first < t; });
             at != held.end() && at->first == l.t; ++at)
          stored = stored || Near(at->second, ValueOf(l));
      }
      if (!stored)
        walk_faults_.push_back(std::string(only != 0 ? "the slot's own start " : "the proposed start ") +
                               std::to_string(proposal) + " skips slot " + std::to_string(l.channel) + "'s sample at " +
                               std::to_string(l.t) + ", which is not stored");
    }
  }

  std::string ChangeSensors() {
    TTv10Modul* m = Module();
    if (!m || m->EEState() == eeDefault) return "no logger to change";
    // Another sensor for a slot with a probe, of that probe's kind; slots 1 and 2 stay apart.
    const auto full_slots = Slots([&](int s) { return logger_.At(s).probe >= 0; });
    if (full_slots.empty()) return "no sensor to change";
    const int slot = Choose(full_slots);
    const int family = logger_.Probes().at(static_cast<size_t>(logger_.At(slot).probe)).family;
    std::vector<uint8_t> offered;
    for (uint8_t type : TypesOf(family)) {
      const int other = slot == 1 ? 2 : slot == 2 ? 1 : 0;
      if (type != logger_.Reported(slot) && (other == 0 || type != logger_.Reported(other))) offered.push_back(type);
    }
    if (offered.empty()) return "no other sensor to offer";
    const uint8_t type = Choose(offered);
    const int then = Pick(4);
    return Dialog(slot, type, then == 0 ? kBack : then == 1 ? kCancel : kSend, Pick(5) == 0);
  }
  enum DialogEnd { kSend, kBack, kCancel };
  // The change-sensors dialog makes slot's sensor type; then (or changed back first) sent, which
  // the logger may refuse, or cancelled in the explorer.
  std::string Dialog(int slot, uint8_t type, DialogEnd end, bool refused) {
    TTv10Modul* m = Module();
    if (!m || m->EEState() == eeDefault) return "no logger to change";
    const uint8_t before = logger_.Reported(slot);
    dialog_types_ = {};
    dialog_types_.at(static_cast<size_t>(slot - 1)) = type;
    m->ChangeSensors();
    std::string what = "the dialog made slot " + std::to_string(slot) + " " + SensorName(type);
    if (end == kBack) {
      dialog_types_.at(static_cast<size_t>(slot - 1)) = before;
      m->ChangeSensors();
      what += ", then back";
    }
    dialog_types_ = {};
    if (end == kCancel) {
      m->CancelChanges();
      for (TTavra2GSubMod* sub : m->SubModuls()) sub->CancelChanges();
      m->PurgeUnusedSubModuls();
      return what + ", cancelled";
    }
    line_.refuse = refused;
    if (line_.refuse) what += ", refused by the logger";
    BlockSeen();
    m->TransmitEEPar();
    BlockTaken(m);
    line_.refuse = false;
    m->PurgeUnusedSubModuls();
    read_block_ = logger_.Image();
    return what + ", sent";
  }

  // The files as a version of the program wrote them that kept no more than each folder's slot:
  // without the times of the slots the folders took, the count of takes, where the reads ended and
  // how far a read cut short came, the times the module keeps for no folder, a block the logger
  // took and the channels cleared; now and then without the slot a folder held last either. Then
  // a start. What the files no longer tell cannot be followed: a sample that no read had taken up
  // to the samples read so far is not known to be new, and a probe out of its slot not to be the
  // one of its folder.
  std::string OlderFiles() {
    TTv10Modul* m = Module();
    if (!m) return "no files of an older version";
    // Until a read of a slot has shown the program where its samples end, what its files tell is
    // the time up to which they were read: a sample logged later at a time before it is not known
    // to be new either.
    for (int c = 1; c <= logger_.SlotCount(); ++c)
      older_last_[c] = std::llround((m->GetLastUpdate(c) - EncodeDate(2000, 1, 1)) * 86400);
    bool forgot_last = false;
    RewriteDeviceInis(m, [&](bool) {
      const bool keep_last = Pick(2) == 0;
      forgot_last = forgot_last || !keep_last;
      return [keep_last](const std::string& key, const std::string& line) -> std::string {
        if (key == "ChanStints" || key == "Takes" || key == "TailsKept" || key.rfind("Reached", 0) == 0 ||
            key.rfind("LastTail", 0) == 0 || key.rfind("Reads", 0) == 0 || key.rfind("EndSensor", 0) == 0 ||
            key.rfind("Unstored", 0) == 0 || key == "KeptTimes" || key == "TakenBlock" || key == "Cleared" ||
            (key == "LastChanNum" && !keep_last))
          return "";
        return line + "\n";
      };
    });
    for (size_t i = 0; i < logger_.Memory().size(); ++i)
      if (!taken_.count(i)) unknowable_.insert(i);
    went_older_ = true;

    // A folder that no longer tells the slot it held last is not known to be its probe's when the
    // probe comes back to that slot, or takes that sensor again.
    for (size_t p = 0; p < logger_.Probes().size(); ++p)
      if (forgot_last || SlotOf(static_cast<int>(p)) == 0) logger_.Probes()[p].unseen = true;
    sensor_folders_ = sensor_folders_ || forgot_last;
    return "files of an older version; " + Start();
  }

  // The program's clear of the logger's memory: its configuration is read, then each channel is
  // cleared, and the module takes that each channel's samples from then on are new.
  std::string ClearMemory() {
    if (logger_.Kind() == 7) return "no memory to clear";
    bool created = false;
    TTv10Modul* m = nullptr;
    try {
      m = FindOrCreate(created);
      bool changed = false;
      if (!created) m->TakeImage(logger_.Image(), changed, kEE, m->TavraTyp());
      BlockTaken(m);
      read_block_ = logger_.Image();
    } catch (const std::exception& e) {
      return std::string("a clear's configuration read failed: ") + e.what();
    }
    std::string how;
    for (int c = 1; c <= logger_.SlotCount(); ++c) {
      logger_.Clear(c);
      try {
        m->MemoryCleared(c);
        // The program knows the memory holds nothing it read before, and nothing a cut read left
        // unstored for the next read to fetch.
        older_last_.erase(c);
        if (m->UnstoredFrom(c) > 0)
          walk_faults_.push_back("after the clear, channel " + std::to_string(c) +
                                 " still asks for the samples a cut read left unstored, which the clear erased");
      } catch (const std::exception& e) {
        how += "; channel " + std::to_string(c) + ": " + e.what();
      }
    }
    // The clear ends the times of the folders: a probe out of every slot now is not known again
    // when it comes back where no block shows it.
    for (size_t p = 0; p < logger_.Probes().size(); ++p)
      if (SlotOf(static_cast<int>(p)) == 0) logger_.Probes()[p].unseen = true;
    if (created) SwitchUnits(m);
    data_due_ = true;
    tidy_ = !faulty_;
    return "the logger's memory cleared" + how;
  }

  std::string Start() {
    handler_->FCurModul = nullptr;
    DbShell = nullptr;
    shell_.reset();
    shell_ = std::make_unique<TDbShell>();
    DbShell = shell_.get();
    data_due_ = true;
    tidy_ = !faulty_;
    return "a start";
  }

  // Errors and warnings, but for the readings a folder kept out because it holds others of their
  // times, or between which inserting is not permitted: the read stored what it could.
  size_t Errors() const {
    std::vector<std::string> kept;
    for (const char* name : {"deh_ReadingsKeptF", "deh_ReadingsBetweenF"}) {
      const std::string key = LoadResString(name);
      kept.push_back(key.substr(2, key.find('%', 2) - 2));
    }
    size_t n = 0;
    for (const auto& msg : handler_recording_.messages)
      n += (msg.kind == mkError || msg.kind == mkWarning) &&
                   std::none_of(kept.begin(), kept.end(),
                                [&](const std::string& k) { return msg.text.find(k) != std::string::npos; })
               ? 1
               : 0;
    return n;
  }

  // ---- checks ----

  bool Check(const std::string& what) {
    std::vector<std::string> faults = logger_.TakeFaults();
    faults.insert(faults.end(), walk_faults_.begin(), walk_faults_.end());
    walk_faults_.clear();
    const auto fault = [&faults](const std::string& text) { faults.push_back(text); };
    TTv10Modul* m = Module();
    if (m && m->EEState() != eeDefault) {
      const int slots = m->GetSlotCount();
      const std::string block = read_block_;
      const size_t header = static_cast<size_t>(Tv10HeaderSize(slots));
      std::map<int, int> on_disk;
      for (TTavra2GSubMod* s : m->SubModuls()) {
        auto* sub = dynamic_cast<TTv10SubModul*>(s);
        if (!sub) continue;
        const std::string ini = test::ReadFile(sub->GetIniName());
        const size_t at = ini.find("ModChanNum=");
        const int stored = at == std::string::npos ? -1 : std::atoi(ini.c_str() + at + 11);
        if (stored >= 1 && stored <= slots) ++on_disk[stored];
        if (!faulty_ && stored != sub->ModChanNum && sub->ModChanNum == sub->NewChanNum)
          fault(sub->Dir() + " holds slot " + std::to_string(sub->ModChanNum) + ", its file says " +
                std::to_string(stored));
        const size_t type_at = ini.find("SensorType=");
        const int stored_type = type_at == std::string::npos ? -1 : std::atoi(ini.c_str() + type_at + 11);
        if (!faulty_ && stored_type != sub->SensorType)
          fault(sub->Dir() + " holds " + SensorName(sub->SensorType) + ", its file says " +
                (stored_type < 0 ? std::string("none") : SensorName(static_cast<uint8_t>(stored_type))));
        if (sub->Name() != SensorName(sub->SensorType))
          fault(sub->Dir() + " is named \"" + sub->Name() + "\" for " + SensorName(sub->SensorType));
        if (tidy_ && (sub->ModChanNum < 1 || sub->ModChanNum > slots) && !sub->HasDataFiles() &&
            sub->NewChanNum == sub->ModChanNum)
          fault(sub->Dir() + " holds neither a slot nor data");
      }
      for (int slot = 1; slot <= slots; ++slot) {
        const auto subs = m->SubModuls();
        const auto holders =
            std::count_if(subs.begin(), subs.end(), [slot](TTavra2GSubMod* s) { return s->ModChanNum == slot; });
        if (holders != 1) fault("slot " + std::to_string(slot) + " has " + std::to_string(holders) + " holders");
        if (!faulty_ && on_disk[slot] != 1)
          fault("slot " + std::to_string(slot) + " has " + std::to_string(on_disk[slot]) + " holders on disk");
        auto* holder = dynamic_cast<TTv10SubModul*>(m->GetSubModul(slot));
        const uint8_t reported =
            static_cast<uint8_t>(m->EEImage().Bytes().at(header + static_cast<size_t>(kTv10SlotPartSize * (slot - 1))));
        if (holder && holder->SensorType != reported)
          fault("slot " + std::to_string(slot) + " holds " + SensorName(holder->SensorType) + ", its block " +
                SensorName(reported));
      }
      if (data_due_ || step_ % 50 == 0) CheckData(m, fault);
      data_due_ = false;
    }
    for (const auto& e : std::filesystem::recursive_directory_iterator(ExePath))
      if (e.is_directory() && e.path().filename().string().ends_with("BAK"))
        fault("a backup folder " + e.path().string());
    for (const auto& [kind, subject] : audit_.events)
      if (kind == TDY_AuditEventKind::DeviceDeleted) fault("a deletion in the audit trail: " + subject);
    audit_.events.clear();
    if (faults.empty()) return true;
    std::ostringstream text;
    text << "seed " << seed_ << ", kind " << logger_.Kind() << ", step " << step_ << " (" << what << ")\n";
    for (const std::string& f : faults) text << "  " << f << "\n";
    text << "The steps before:\n";
    for (const std::string& t : trail_) text << "  " << t << "\n";
    if (m) {
      text << "The sensor folders:\n";
      for (TTavra2GSubMod* sub : m->SubModuls()) {
        text << "  " << sub->Dir() << " " << sub->Name() << " slot " << sub->ModChanNum << " (last " << sub->LastChanNum
             << ", pending " << sub->NewChanNum << ", times in slots";
        for (const TChanStint& stint : sub->ChanStints)
          text << " " << stint.chan << " from " << std::llround((stint.from - EncodeDate(2000, 1, 1)) * 86400);
        text << ")" << (sub->HasDataFiles() ? " with data" : "") << "\n";
      }
    }
    text << "The logger's slots:";
    for (int slot = 1; slot <= logger_.SlotCount(); ++slot)
      text << " " << slot << ": probe " << logger_.At(slot).probe << " as " << SensorName(logger_.Reported(slot))
           << ";";
    text << "\n";
    ADD_FAILURE() << text.str();
    return false;
  }

  // The value of an empty record (a gap in the data, or the start of a recording).
  static constexpr double kGap = -1e300;
  // The averages a sensor folder holds, by time (kGap for an empty record); read again only when
  // its weekly files changed.
  const std::vector<std::pair<int64_t, double>>& StoredAverages(TTavra2GSubMod* sub) {
    std::string signature;
    std::error_code ec;
    // Each rewrite of a weekly file is a new file: its inode tells, where size and time may not.
    for (const auto& e : std::filesystem::directory_iterator(sub->Dir(), ec)) {
      struct stat st {};
      if (e.is_regular_file(ec) && ::stat(e.path().c_str(), &st) == 0)
        signature += e.path().filename().string() + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) +
                     ":" + std::to_string(st.st_mtim.tv_nsec) + ";";
    }
    auto& cached = stored_cache_[sub->Dir()];
    if (cached.first == signature) return cached.second;
    cached.first = signature;
    cached.second.clear();
    TDtRecord rec(sub->Channels()->ValueCount());
    TKwData kw(sub->Dir(), sub->Channels(), &rec);
    TDtStamp first{}, last{};
    DateTimeToDtStamp(first, EncodeDate(2000, 1, 1) + static_cast<double>(now_ - 120 * 86400) / 86400);
    DateTimeToDtStamp(last, EncodeDate(2000, 1, 1) + static_cast<double>(now_ + 30 * 86400) / 86400);
    if (kw.OpenDT(first, last, NoDtStamp, NoDtStamp) != drDone) return cached.second;
    TDataLock lock(kw);
    kw.SelectWindow(1);
    for (bool ok = kw.First(); ok; ok = kw.Next()) {
      const TDtRecord& r = *kw.DtRec();
      const double since = (DtStampToDateTime(TDtStamp{r.Date, r.Time}) - EncodeDate(2000, 1, 1)) * 86400;
      cached.second.emplace_back(static_cast<int64_t>(std::llround(since)), r.IsEmpty() ? kGap : r.GetValues(2));
    }
    return cached.second;
  }

  // What a sample reads as in a folder of its sensor.
  static double ValueOf(const Logged& l) {
    const Sensor& sensor = SensorOf(l.type);
    return sensor.min + (sensor.max - sensor.min) * l.raw / 65520.0;
  }
  static bool Near(double a, double b) { return std::abs(a - b) < 1e-6 * std::max(1.0, std::abs(a)); }

  // Every record of every sensor folder is the sample of one slot at its time, with the folder's
  // sensor and the value logged, and no slot's sample is in two folders; every sample a read
  // counted as stored is in one. Equal values of two slots at one time make a record stand for
  // either: records are matched to the slots at each time as a whole. A record that only one
  // probe can have logged tells whose readings the folder holds.
  // Who logged a sample: its probe, or for a slot without a probe, the slot (-1 - slot).
  static int source(const Logged* l) { return l->probe >= 0 ? l->probe : -1 - l->channel; }
  static constexpr int kAmbiguous = -100;
  template <class Fault>
  void CheckData(TTv10Modul* m, const Fault& fault) {
    const std::vector<int> classes = LookalikeClasses();
    std::map<int64_t, std::vector<const Logged*>> logged_at;
    for (const Logged& l : logger_.Memory()) logged_at[l.t].push_back(&l);
    struct Record {
      std::string dir;
      uint8_t type;
      double value;
    };
    std::map<int64_t, std::vector<Record>> stored_at;
    std::map<int64_t, std::vector<std::string>> gaps_at;
    for (TTavra2GSubMod* s : m->SubModuls()) {
      auto* sub = dynamic_cast<TTv10SubModul*>(s);
      if (!sub || !sub->HasDataFiles()) continue;
      for (const auto& [t, value] : StoredAverages(sub)) {
        // An empty record stands for no sample, but stands in the way of one.
        if (value == kGap)
          gaps_at[t].push_back(sub->Dir());
        else
          stored_at[t].push_back({sub->Dir(), sub->SensorType, value});
      }
    }
    // A clock set back makes a slot, or a probe in two slots, log a time twice with its sensor, and
    // so may two probes that the blocks cannot tell apart, which may be one folder's: that folder
    // holds one record of that time, and which one the stored-data rules decide. Samples that two
    // probes logged at one moment are each stored, also when the blocks cannot tell them apart.
    std::set<const Logged*> doubled;
    const auto alike = [&classes](const Logged* a, const Logged* b) {
      return a->probe >= 0 && b->probe >= 0 &&
             classes[static_cast<size_t>(a->probe)] == classes[static_cast<size_t>(b->probe)];
    };
    for (const auto& [t, samples] : logged_at)
      for (const Logged* a : samples)
        for (const Logged* b : samples)
          if (a != b && a->type == b->type && (source(a) == source(b) || (alike(a, b) && a->epoch != b->epoch)))
            doubled.insert(a);
    // A read that stored what it read took the sample.
    const auto due = [&](const Logged& l) {
      const auto i = static_cast<size_t>(&l - logger_.Memory().data());
      return taken_.count(i) > 0 && !unknowable_.count(i) && !doubled.count(&l);
    };
    std::set<int64_t> times;
    for (const auto& [t, records] : stored_at) times.insert(t);
    for (const auto& [t, dirs] : gaps_at) times.insert(t);
    for (const Logged& l : logger_.Memory())
      if (due(l)) times.insert(l.t);
    // Whose readings each folder holds, as far as records tell that only one probe (or one slot
    // without a probe) can have logged them.
    std::map<std::pair<int, uint8_t>, std::set<std::string>> folders_of;  // (source, sensor) -> folders
    std::map<std::string, std::set<int>> sources_in;
    std::map<std::string, std::vector<int64_t>> times_in;  // each folder's record times, in order
    // The samples each folder's records of a source and sensor stand for.
    std::map<std::tuple<std::string, int, uint8_t>, std::vector<const Logged*>> samples_in;
    const auto fits = [&](const Record& r, const Logged* l) { return l->type == r.type && Near(ValueOf(*l), r.value); };
    // A record only one source can have logged tells whose readings its folder holds.
    for (const int64_t t : times) {
      for (const std::string& dir : gaps_at[t]) times_in[dir].push_back(t);
      for (const Record& r : stored_at[t]) {
        times_in[r.dir].push_back(t);
        std::set<int> sources;
        for (const Logged* l : logged_at[t])
          if (fits(r, l))
            sources.insert(stale_.count(static_cast<size_t>(l - logger_.Memory().data())) &&
                                   !told_apart_.count(l->probe)
                               ? kAmbiguous
                               : source(l));
        if (sources.size() != 1 || *sources.begin() == kAmbiguous) continue;
        sources_in[r.dir].insert(*sources.begin());
        folders_of[{*sources.begin(), r.type}].insert(r.dir);
        for (const Logged* l : logged_at[t])
          if (fits(r, l) && source(l) == *sources.begin()) samples_in[{r.dir, *sources.begin(), r.type}].push_back(l);
      }
    }
    for (auto& [dir, held] : times_in) held.erase(std::unique(held.begin(), held.end()), held.end());
    // A sample a read took is stored, unless the stored-data rules refused it in the folder that
    // holds the other readings of its probe with its sensor: that folder holds a record of its time
    // that may have been logged at another moment (the clock was set back between them; a sample
    // that another probe logged at the same moment is stored in a folder of its own), or records
    // before and after it where inserting is not permitted.
    const auto refused = [&](const Logged* l) {
      // The folders of its probe, or of a probe that the blocks cannot tell from it, and those
      // that held its slot with its sensor in a block taken after it was logged.
      std::set<std::string> folders = folders_of[{source(l), l->type}];
      const auto logged = static_cast<size_t>(l - logger_.Memory().data());
      for (const Holder& h : holders_)
        if (h.logged > logged && h.slot == l->channel && h.type == l->type) folders.insert(h.dir);
      if (l->probe >= 0)
        for (size_t q = 0; q < classes.size(); ++q)
          if (classes[q] == classes[static_cast<size_t>(l->probe)]) {
            const auto& of = folders_of[{static_cast<int>(q), l->type}];
            folders.insert(of.begin(), of.end());
          }
      if (l->probe < 0) folders.insert(empty_folders_[l->channel].begin(), empty_folders_[l->channel].end());
      const bool inserted = inserting_.count(static_cast<size_t>(l - logger_.Memory().data())) > 0;
      for (const std::string& dir : folders) {
        const std::vector<int64_t>& held = times_in[dir];
        const auto at = std::lower_bound(held.begin(), held.end(), l->t);
        if (at != held.end() && *at == l->t) {
          for (const Record& r : stored_at[l->t])
            if (r.dir == dir)
              for (const Logged* other : logged_at[l->t])
                if (other != l && fits(r, other) && (other->epoch != l->epoch || source(other) == source(l)))
                  return true;
          // An empty record of its time before a record after it.
          const auto& gaps = gaps_at[l->t];
          if (!inserted && std::find(gaps.begin(), gaps.end(), dir) != gaps.end() && at + 1 != held.end()) return true;
        } else if (!inserted && at != held.begin() && at != held.end()) {
          return true;
        }
      }
      return false;
    };
    for (const int64_t t : times) {
      const std::vector<Record>& records = stored_at[t];
      const std::vector<const Logged*>& samples = logged_at[t];
      // Each sample is in one folder at most. A slot whose clock was set back over the time logged
      // it twice, with one probe or with two; one of them stands for the slot's sensor there.
      std::set<size_t> required;
      for (size_t u = 0; u < samples.size(); ++u)
        if (due(*samples[u]) && !refused(samples[u])) required.insert(u);
      // The matching that places every record and finds the most samples required. A sample that
      // files of an older version no longer tell to be stored may be stored twice: a read cut short
      // stored it, and the files forgot how far that read came.
      std::vector<int> used(samples.size(), 0);
      std::set<size_t> best;
      int best_found = -1;
      const auto twice = [&](size_t u) {
        return unknowable_.count(static_cast<size_t>(samples[u] - logger_.Memory().data())) > 0;
      };
      const std::function<void(size_t)> match = [&](size_t i) {
        if (i == records.size()) {
          const int found =
              static_cast<int>(std::count_if(required.begin(), required.end(), [&](size_t u) { return used[u] > 0; }));
          if (found > best_found) {
            best_found = found;
            best.clear();
            for (size_t u = 0; u < used.size(); ++u)
              if (used[u] > 0) best.insert(u);
          }
          return;
        }
        for (size_t u = 0; u < samples.size() && best_found < static_cast<int>(required.size()); ++u)
          if ((used[u] == 0 || twice(u)) && fits(records[i], samples[u])) {
            ++used[u];
            match(i + 1);
            --used[u];
          }
      };
      match(0);
      if (best_found < 0) {
        std::string what = "the records at " + std::to_string(t) + " are not each another slot's sample:";
        for (const Record& r : records)
          what += " " + r.dir + " holds " + std::to_string(r.value) + " (" + SensorName(r.type) + ");";
        what += " logged:";
        for (const Logged* l : samples)
          what += " slot " + std::to_string(l->channel) + " " + std::to_string(ValueOf(*l)) + " (" +
                  SensorName(l->type) + ")";
        fault(what);
        continue;
      }
      for (const size_t u : required) {
        if (best.count(u)) continue;
        const Logged* l = samples[u];
        std::string held;
        for (const Record& r : records)
          held +=
              " " + r.dir.substr(r.dir.size() - 6) + " " + std::to_string(r.value) + " (" + SensorName(r.type) + ");";
        std::string own;
        for (const std::string& dir : folders_of[{source(l), l->type}]) own += " " + dir.substr(dir.size() - 6);
        own += "; the folders' probes:";
        for (const auto& [dir, in] : sources_in) {
          own += " " + dir.substr(dir.size() - 6);
          for (const int q : in) own += std::to_string(q) + ",";
        }
        fault("slot " + std::to_string(l->channel) + "'s sample at " + std::to_string(t) + " (" + SensorName(l->type) +
              ", probe " + std::to_string(l->probe) + ", after " + std::to_string(l->epoch) +
              " clocks set back) is not stored, though a read took it; the folders hold:" + held +
              " its probe's readings of its sensor are in:" + own);
      }
    }
    for (const auto& [dir, sources] : sources_in)
      for (int a : sources)
        for (int b : sources)
          if (a >= 0 && a < b && classes[static_cast<size_t>(a)] != classes[static_cast<size_t>(b)])
            fault(dir + " holds the readings of probes " + std::to_string(a) + " and " + std::to_string(b));
    // A run of a probe's samples that its folder of that sensor could not take, outside the time
    // it held its slot (it holds records of their times, logged again after the clock was set back,
    // or of later times, where inserting is not permitted), goes to a folder of its own: the blocks
    // do not tell such a run from another probe's. Such a folder does not count as a second one.
    // Each sample's run: the samples the probe logged with the sensor in the slot without another
    // between, in the order logged.
    std::map<const Logged*, size_t> run_of;
    std::vector<std::vector<const Logged*>> runs;
    {
      std::map<int, std::vector<const Logged*>> of_channel;
      for (const Logged& l : logger_.Memory()) of_channel[l.channel].push_back(&l);
      for (const auto& [channel, list] : of_channel)
        for (size_t i = 0; i < list.size();) {
          size_t end = i + 1;
          while (end < list.size() && list[end]->probe == list[i]->probe && list[end]->type == list[i]->type) ++end;
          runs.emplace_back(list.begin() + static_cast<ptrdiff_t>(i), list.begin() + static_cast<ptrdiff_t>(end));
          for (size_t j = i; j < end; ++j) run_of[list[j]] = runs.size() - 1;
          i = end;
        }
    }
    // Each folder's records, with the first sample that each can stand for.
    std::map<std::string, std::vector<std::pair<int64_t, const Logged*>>> earliest;
    for (const auto& [t, records] : stored_at)
      for (const Record& r : records)
        for (const Logged* l : logged_at[t])
          if (fits(r, l)) {
            earliest[r.dir].emplace_back(t, l);
            break;
          }
    // Whether a folder could not take a sample's run (the router keeps a run within one time whole):
    // it held a reading, logged before one of the run's samples, of that sample's time (the clock was
    // set back between) or of a later one (inserting not permitted).
    std::map<std::pair<size_t, std::string>, bool> refused_run;
    const auto could_not_take = [&](const Logged* l, const std::string& other) {
      const auto [at, fresh] = refused_run.try_emplace({run_of[l], other}, false);
      if (!fresh) return at->second;
      const std::vector<const Logged*>& members = runs[run_of[l]];
      // The earliest time among the run's samples from each on.
      std::vector<int64_t> least(members.size());
      for (size_t i = members.size(); i-- > 0;)
        least[i] = i + 1 < members.size() ? std::min(members[i]->t, least[i + 1]) : members[i]->t;
      at->second = std::any_of(earliest[other].begin(), earliest[other].end(), [&](const auto& record) {
        const auto after = std::upper_bound(members.begin(), members.end(), record.second);
        return after != members.end() && least[static_cast<size_t>(after - members.begin())] <= record.first;
      });
      return at->second;
    };
    // Each of the folder's samples lies in a run that another folder of the probe could not take,
    // or was found so before (the other's reading may have been replaced since). A record that
    // stands for a sample the other folder's records stand for as well (one value at one time,
    // logged twice) tells nothing against it.
    const auto place = [&](const Logged* l) { return static_cast<size_t>(l - logger_.Memory().data()); };
    const auto split_off = [&](const std::string& dir, int source, uint8_t type, const std::set<std::string>& others) {
      const auto& held = samples_in[{dir, source, type}];
      for (const Logged* l : held) {
        bool both = false, taken = split_seen_.count({dir, place(l)}) > 0;
        for (const std::string& other : others) {
          if (other == dir) continue;
          const auto& theirs = samples_in[{other, source, type}];
          both = both || std::find(theirs.begin(), theirs.end(), l) != theirs.end();
          taken = taken || could_not_take(l, other);
        }
        if (!both && !taken) return false;
      }
      return !held.empty();
    };
    // A folder made for a run of a probe that its folder of that sensor could not take counts as
    // split off for that probe from then on, also where the run was read after the probe left the
    // slot (the records cannot tell whose it is): the probe may go on in either folder.
    for (const auto& [dir, records] : earliest) {
      if (!seen_dirs_.insert(dir).second) continue;
      for (const auto& [t, l] : records) {
        if (l->probe < 0) continue;
        for (const auto& [other, theirs] : earliest)
          if (other != dir &&
              std::any_of(theirs.begin(), theirs.end(),
                          [&](const auto& r) { return r.second->probe == l->probe && r.second->type == l->type; }) &&
              could_not_take(l, other))
            split_made_.insert({dir, l->probe, l->type});
      }
    }
    std::set<std::pair<std::pair<int, uint8_t>, std::string>> split;
    for (const auto& [key, folders] : folders_of)
      for (const std::string& dir : folders)
        if (key.first >= 0 && folders.size() > 1 && split_off(dir, key.first, key.second, folders)) {
          split.insert({key, dir});
          for (const Logged* l : samples_in[{dir, key.first, key.second}]) split_seen_.insert({dir, place(l)});
          if (std::getenv("QV_WALK_TRACE") && traced_splits_.insert(dir).second)
            std::cout << "  split: " << dir.substr(dir.size() - 6) << " holds a run of probe " << key.first << " as "
                      << SensorName(key.second) << " that its other folders could not take" << std::endl;
        }
    // A probe goes on in its folder of each sensor, also when it moved to another slot where a
    // block shows the move, unless another probe can be taken for it.
    for (const auto& [key, folders] : folders_of)
      if (key.first >= 0 &&
          std::count_if(folders.begin(), folders.end(),
                        [&](const std::string& dir) {
                          return !split.count({key, dir}) && !split_made_.count({dir, key.first, key.second});
                        }) > 1 &&
          std::count(classes.begin(), classes.end(), classes[static_cast<size_t>(key.first)]) == 1 &&
          !logger_.Probes().at(static_cast<size_t>(key.first)).unseen &&
          std::all_of(logger_.Probes().at(static_cast<size_t>(key.first)).moved_as.begin(),
                      logger_.Probes().at(static_cast<size_t>(key.first)).moved_as.end(),
                      [&key](uint8_t type) { return type == key.second; })) {
        std::string list;
        for (const std::string& f : folders) list += " " + f;
        fault("probe " + std::to_string(key.first) + "'s readings as " + SensorName(key.second) + " are in" + list);
      }
  }
  // The block shows only that a probe of some sensor is in a slot: two probes of one kind may be
  // taken for each other when one of them went into a slot that the other was in, or when one came
  // into a slot as the other left one, with the same sensor, between two reads; and so may every
  // probe that can be taken for one of them. The class of each probe.
  std::vector<int> LookalikeClasses() const {
    const auto& probes = const_cast<Logger&>(logger_).Probes();
    std::vector<int> cls(probes.size());
    for (size_t i = 0; i < cls.size(); ++i) cls[i] = static_cast<int>(i);
    const std::function<int(int)> root = [&](int i) {
      return cls[static_cast<size_t>(i)] == i ? i : root(cls[static_cast<size_t>(i)]);
    };
    const auto join = [&](int a, int b) { cls[static_cast<size_t>(root(a))] = root(b); };
    // A road may know that the blocks tell some probes apart.
    const auto told = [&](int a, int b) { return told_apart_.count(a) > 0 || told_apart_.count(b) > 0; };
    for (const auto& [a, b] : paired_)
      if (!told(a, b)) join(a, b);
    for (const auto& [slot, probes_in] : been_in_)
      for (int a : probes_in)
        for (int b : probes_in) {
          const Probe& pa = probes.at(static_cast<size_t>(a));
          const Probe& pb = probes.at(static_cast<size_t>(b));
          if (a < b && pa.family == pb.family && (pa.moved || pb.moved) && !told(a, b)) join(a, b);
        }
    // The two-slot kinds took a sensor's samples into its first folder once: a folder that no
    // longer tells a slot is any probe's of its sensor.
    if (sensor_folders_ && logger_.Kind() != 6)
      for (size_t a = 0; a < probes.size(); ++a)
        for (size_t b = a + 1; b < probes.size(); ++b)
          if (probes[a].family == probes[b].family) join(static_cast<int>(a), static_cast<int>(b));
    for (size_t i = 0; i < cls.size(); ++i) cls[i] = root(static_cast<int>(i));
    return cls;
  }

  test::Home home_;
  // QV_WALK_TRACE=1 also has the memory read log where each run of samples went.
  struct DataLog {
    DataLog() {
      if (std::getenv("QV_WALK_TRACE")) TIniFile2(IniFileName).WriteBool("MessageHandler", "WriteDataLog", true);
    }
  } data_log_;
  test::RecordingHandler handler_recording_;
  TTv10DevClassReg registry_;
  test::RecordingAudit audit_;
  Logger logger_;
  Line line_;
  std::unique_ptr<TDbShell> shell_;
  std::unique_ptr<TTv10DevHndl> handler_;
  std::mt19937 rng_;
  std::mt19937 rng_insert_;
  std::mt19937 rng_older_;
  std::mt19937 rng_clear_;
  uint32_t seed_;
  int64_t now_ = 0;
  int step_ = 0;
  bool faulty_ = false;
  bool data_due_ = false;
  bool overwrite_ = false;
  bool insert_ = false;
  bool stopped_ = false;  // the program is stopped during the step
  bool was_cut_ = false;
  // Now and then the files become an older version's.
  bool older_ = false;
  bool clears_ = false;

public:
  void WithOlderFiles() { older_ = true; }
  // Now and then the program clears the logger's memory.
  void WithClears() { clears_ = true; }
  // The probes the blocks and the channels' sensors tell from every other: each one's readings are
  // in one folder of its sensor, which holds no other probe's.
  // Where the first read switched the temperature probes to another unit, each one's folder of the
  // sensor it had before stays the history of its slot: that one the blocks do not tell apart.
  std::string TellApart(const std::set<int>& probes) {
    if (first_switch_ && first_switch_->first && !first_switch_->second) return "probes not told apart";
    told_apart_.insert(probes.begin(), probes.end());
    return "probes told apart";
  }

private:
  // QV_WALK_TRACE=1 prints every step.
  const bool trace_ = std::getenv("QV_WALK_TRACE") != nullptr;
  size_t traced_ = 0;  // the messages printed
  // The step took a block or loaded the tree whole: no sub-module without a slot and data is left.
  bool tidy_ = false;
  std::array<uint8_t, 4> dialog_types_{};
  std::vector<int> drawer_;
  // Probes that left a slot (with the sensor they left as) or came into one since the last read.
  std::vector<std::pair<int, uint8_t>> left_;
  std::vector<int> arrived_;
  std::map<int, std::set<int>> been_in_;  // the probes that were in each slot
  // Where the program saw each probe at the last block it took, with each slot's sensor then, and
  // the slots each probe was in since.
  std::map<int, int> seen_slot_;
  std::map<int, uint8_t> seen_as_;  // the sensor each probe was seen as
  std::vector<uint8_t> seen_types_;
  std::map<int, std::set<int>> visited_;
  std::set<std::pair<int, int>> paired_;
  std::set<size_t> classified_, stale_;  // samples read, and those read after their probe left
  std::string read_block_;
  std::vector<std::string> walk_faults_;  // found during a step, told by the check after it
  std::set<size_t> taken_;                // the samples (by their place in the logger's memory) that a read stored
  std::set<std::string> traced_splits_;   // folders the trace told split off
  std::set<std::pair<std::string, size_t>> split_seen_;         // the samples of folders found split off
  std::set<std::string> seen_dirs_;                             // the folders the checks have met
  std::set<std::tuple<std::string, int, uint8_t>> split_made_;  // folders made for a run split off
  std::set<size_t> unknowable_;        // those no read had taken when the files became an older version's
  std::map<int, int64_t> older_last_;  // each slot's last update while only the time of it is known
  bool sensor_folders_ = false;        // a folder no longer tells the slot it held last
  bool went_older_ = false;            // the files were once an older version's
  std::set<size_t> inserting_;         // those a read took while records were inserted between stored ones
  std::map<int, std::set<std::string>> empty_folders_;  // the folders that held each slot without a probe
  // Each block taken: the samples logged before it, and for each slot the folder holding it there
  // and its sensor.
  struct Holder {
    size_t logged;
    int slot;
    uint8_t type;
    std::string dir;
  };
  std::vector<Holder> holders_;
  std::set<int> told_apart_;
  std::vector<std::string> trail_;
  std::string action_;
  std::optional<std::pair<bool, bool>> first_switch_;
  std::map<std::string, std::pair<std::string, std::vector<std::pair<int64_t, double>>>> stored_cache_;
  // What is written is what counts here, not when it reaches the device.
  test::UnwaitedFlush unwaited_;
};

constexpr int kWalkSteps = 150;
// Roads that once found a fault: (kind, seed).
struct ChosenRoad {
  int kind;
  uint32_t seed;
  bool older = false;   // walked with QV_WALK_OLDER=1
  bool clears = false;  // walked with QV_WALK_CLEAR=1
};
const ChosenRoad kChosenRoads[] = {{6, 1685768826},
                                   {6, 1685768828},
                                   {5, 14},
                                   {6, 13},
                                   {6, 58},
                                   {5, 555},
                                   {6, 524316670},
                                   {6, 2582578785},
                                   {6, 1891489008},
                                   {6, 1998731464},
                                   {6, 2235114079},
                                   {6, 1215510407},
                                   {5, 2577573725},
                                   {6, 3133788123},
                                   {5, 1788302446},
                                   {6, 2417820334},
                                   {6, 3613918796},
                                   {6, 1217953827},
                                   {6, 1846506848, true},
                                   {6, 2081282403, true},
                                   {6, 4021844860},
                                   {5, 3641633483},
                                   {6, 2669528110, true},
                                   {6, 3675573432},
                                   {6, 35451323},
                                   // Readings of a probe refused in a folder that another probe's readings of their
                                   // times had taken, after clocks set back or a read cut short.
                                   {6, 1873512847},
                                   {6, 1651463465},
                                   {6, 1024791864},
                                   {6, 2028993831},
                                   {5, 2669942373},
                                   {6, 2992852705},
                                   {6, 3206016240},
                                   {6, 2618619556},
                                   {6, 1611116314, true},
                                   // Proposals that skipped samples a read had not stored.
                                   {6, 3345859319},
                                   {5, 1211495471},
                                   // One probe, one folder, with files of an older version.
                                   {6, 3874690988, true},
                                   {6, 1767897304, true},
                                   {6, 4070623479, true},
                                   {6, 209322954, true},
                                   {5, 2018827919, true},
                                   {6, 601008849, true},
                                   // A store cut short that left the slots in memory other than in the files.
                                   {6, 2582012022, true},
                                   {5, 2335977029, true},
                                   // A send the logger took while its store failed.
                                   {6, 924805754},
                                   {6, 737594840},
                                   // One sample in two folders where takes were equal.
                                   {5, 2793214750},
                                   {6, 327072562},
                                   {5, 2957975666},
                                   // Two times that began before a read, one of them in the middle of a time.
                                   {5, 1034461442},
                                   {6, 504273605, true},
                                   // A time kept for no folder: a sensor changed in place, a probe back in its
                                   // slot, samples read before, a time that began behind all of a time.
                                   {5, 3336035152},
                                   {6, 356347080},
                                   {5, 2814677813, true},
                                   {6, 4024687067, true},
                                   // A probe's samples that no read took before its slot's holder was seen.
                                   {6, 3720757260},
                                   // A slot's holder whose time went back over moments its folder held from
                                   // another channel.
                                   {6, 905985434},
                                   // A probe back in its slot, which a read had seen empty, with the sensor of a
                                   // time the module kept there.
                                   {5, 3485480706},
                                   // Two channels that would give a folder a sample of one moment, one of them going
                                   // on with the run its probe logged before it left the slot.
                                   {6, 450903018},
                                   // A new logger's first read of a probe taken out and put back; a sub-module that
                                   // came to a slot and took its sensor in place; a probe's time in a slot it came
                                   // to and left between two reads; a time kept for a sensor the change of sensors
                                   // or a read that could not store gave to a slot again; a probe put back before
                                   // a configuration read and then moved.
                                   {6, 2822708382},
                                   {6, 3119434167},
                                   {6, 3288069406},
                                   {6, 4060695557},
                                   {6, 1028282329},
                                   {6, 525762785},
                                   {6, 1826587300},
                                   {6, 1826587300, true},
                                   {5, 3924775491, true},
                                   // Runs a folder could not take outside the time it held the slot: refused
                                   // before, now in folders of their own; readings replaced without a word where
                                   // the holder's time was not known.
                                   {6, 1395312208},
                                   {5, 1103845213},
                                   {5, 353313246},
                                   {6, 870057046},
                                   {6, 1166086791, true},
                                   {5, 469161902, true},
                                   // Routes that depended on the order of the folders, or that a read of all
                                   // data again changed.
                                   {6, 3485381490, true},
                                   {5, 1169400362, true},
                                   {5, 2417494688},
                                   {5, 1620596059},
                                   {6, 3554245494},
                                   // Readings a cut read may have stored, read again as new; a cut read's
                                   // samples of earlier times fetched again; a run joined over another's time.
                                   {5, 3553361457},
                                   {5, 231615161, true},
                                   {6, 4075633886},
                                   {5, 1186851585, true},
                                   {6, 1953710216, true},
                                   // Probes taken for one another: a moved probe's run, a kept time, the
                                   // change of sensors by a folder's number, a block the logger took whose store
                                   // and the next start failed.
                                   {6, 477604085},
                                   {6, 3462738708, true},
                                   {6, 1557236588},
                                   {5, 487529671},
                                   {6, 765625139},
                                   {6, 2173780524},
                                   // The program's clear, of a read's claims on what the logger held.
                                   {6, 3082828165, false, true},
                                   {5, 3721761874, false, true},
                                   {6, 2629074897, false, true},
                                   // A run whose later part collides with the readings of its probe's folder,
                                   // split off whole.
                                   {5, 2486466988},
                                   // A probe put back into its slot goes on in the folder made for its run
                                   // split off, read after it left.
                                   {6, 1995033138},
                                   // A probe out of its slot at the clear comes back unseen by a block.
                                   {5, 3203627257, false, true}};

int EnvInt(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::atoi(text) : fallback;
}

// Each run walks the same roads, so that a change of another rule does not meet a new road by
// chance; QV_WALK_SEED=<seed> walks others, and the longer walk below new ones.
uint32_t WalkSeed() {
  if (const char* text = std::getenv("QV_WALK_SEED")) return static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
  return 20261214;
}

struct WalkShare {
  int kind;
  int share;            // each share walks roads of its own from the seed
  bool older = false;   // now and then the files become an older version's
  bool clears = false;  // now and then the program clears the logger's memory
};

class ProbeWalks : public ::testing::TestWithParam<WalkShare> {};

TEST_P(ProbeWalks, EachProbeGoesOnInItsOwnHistory) {
  const WalkShare& w = GetParam();
  const uint32_t seed = WalkSeed() + static_cast<uint32_t>(w.share);
  std::cout << "QV_WALK_SEED=" << seed - static_cast<uint32_t>(w.share) << " repeats this road of kind " << w.kind
            << (w.older ? " with files of an older version" : "") << " (seed " << seed << ")" << std::endl;
  RecordProperty("seed", std::to_string(seed));
  ProbeWalk walk(w.kind, seed);
  if (w.older) walk.WithOlderFiles();
  if (w.clears) walk.WithClears();
  walk.Run(kWalkSteps);
}

// The longer walk, on request: QV_WALK_ROADS=<n> new roads of each kind from random seeds, each
// QV_WALK_STEPS steps long (150 without); the seed of each is printed, and a road that fails is
// walked again with QV_WALK_SEED=<seed> QV_WALK_ROADS=1 QV_WALK_KIND=<kind>.
TEST(ProbeWalksOnRequest, EachProbeGoesOnInItsOwnHistory) {
  const int roads = EnvInt("QV_WALK_ROADS", 0);
  if (roads <= 0) GTEST_SKIP() << "QV_WALK_ROADS=<n> walks n roads of each kind";
  const int steps = EnvInt("QV_WALK_STEPS", kWalkSteps);
  const int only_kind = EnvInt("QV_WALK_KIND", 0);
  std::random_device device;
  for (int road = 0; road < roads; ++road)
    for (const int kind : {5, 6, 7}) {
      if (only_kind != 0 && kind != only_kind) continue;
      const uint32_t seed = std::getenv("QV_WALK_SEED") ? WalkSeed() : device();
      // QV_WALK_OLDER=1 (or 0) has every road's files become an older version's (or never); else
      // every other road's.
      const int older = EnvInt("QV_WALK_OLDER", -1);
      const bool with_older = older >= 0 ? older == 1 : road % 2 == 1;
      // QV_WALK_CLEAR=1 (or 0) has the program clear the logger's memory now and then on every road
      // (or none); else on every other pair of roads.
      const int clear = EnvInt("QV_WALK_CLEAR", -1);
      const bool with_clears = clear >= 0 ? clear == 1 : road % 4 >= 2;
      std::cout << "kind " << kind << ": QV_WALK_SEED=" << seed << " QV_WALK_OLDER=" << with_older
                << " QV_WALK_CLEAR=" << with_clears << std::endl;
      ProbeWalk walk(kind, seed);
      if (with_older) walk.WithOlderFiles();
      if (with_clears) walk.WithClears();
      if (!walk.Run(steps)) return;
    }
}

// Roads of the walk that failed once, each a case of its own. A change of the walk gives a seed
// another road: the faults they found are the written roads below, step by step.
class ChosenRoads : public ::testing::TestWithParam<ChosenRoad> {};

TEST_P(ChosenRoads, EachProbeGoesOnInItsOwnHistory) {
  ProbeWalk walk(GetParam().kind, GetParam().seed);
  if (GetParam().older) walk.WithOlderFiles();
  if (GetParam().clears) walk.WithClears();
  walk.Run(kWalkSteps);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ChosenRoads, ::testing::ValuesIn(kChosenRoads),
                         [](const ::testing::TestParamInfo<ChosenRoad>& info) {
                           return "Kind" + std::to_string(info.param.kind) + "Seed" + std::to_string(info.param.seed) +
                                  (info.param.older ? "OlderFiles" : "") + (info.param.clears ? "Clears" : "");
                         });

// Roads written out, each step checked as in the walks: the roads on which faults were found.
using RoadStep = std::function<std::string(ProbeWalk&)>;
struct WrittenRoad {
  const char* name;
  int kind;
  std::vector<uint8_t> probes;  // the sensor of each slot's probe (0: none); probe n is slot n + 1's
  std::vector<RoadStep> steps;
};

RoadStep Log(int n) {
  return [n](ProbeWalk& w) { return w.LogSamples(n); };
}
RoadStep Read(int mode) {
  return [mode](ProbeWalk& w) { return w.MemoryRead(mode); };
}
RoadStep Out(int slot) {
  return [slot](ProbeWalk& w) { return w.TakeOut(slot); };
}
RoadStep Back(int probe) {
  return [probe](ProbeWalk& w) { return w.PutBack(probe); };
}
RoadStep Unit(int slot, uint8_t type) {
  return [slot, type](ProbeWalk& w) { return w.SwitchAtLogger(slot, type); };
}
RoadStep Sensor(int slot, uint8_t type) {
  return [slot, type](ProbeWalk& w) { return w.Dialog(slot, type, ProbeWalk::kSend, false); };
}
const RoadStep kStart = [](ProbeWalk& w) { return w.Start(); };
constexpr int kAll = 0, kProposal = 1, kEachSlot = 2, kFirstProposal = ProbeWalk::kFirstProposal;
// The call of a new four-slot logger's first read from which a full disk lets it store one
// slot's data but not the others'.
constexpr int kCutAfterOneSlot = 90;
RoadStep Words(std::vector<std::vector<uint16_t>> rows) {
  return [rows](ProbeWalk& w) { return w.LogWords(rows); };
}
// rows samples of every slot, slot s logging base + s at first and base + 10 * s + row after:
// slots meet only where one's first word is another's.
RoadStep Distinct(int rows, uint16_t base) {
  return [rows, base](ProbeWalk& w) {
    std::vector<std::vector<uint16_t>> words;
    for (int r = 0; r < rows; ++r) {
      std::vector<uint16_t> row;
      for (uint16_t slot = 1; slot <= 4; ++slot) row.push_back(static_cast<uint16_t>(base + 100 * slot + 10 * r));
      words.push_back(row);
    }
    return w.LogWords(words);
  };
}
RoadStep NewBlock(int channel) {
  return [channel](ProbeWalk& w) { return w.Break(channel); };
}
RoadStep Clock(int64_t by) {
  return [by](ProbeWalk& w) { return w.SetClock(by); };
}
RoadStep KeepOrOverwrite(bool overwrite) {
  return [overwrite](ProbeWalk& w) { return w.Overwrite(overwrite); };
}

RoadStep KeepOrInsert(bool insert) {
  return [insert](ProbeWalk& w) { return w.Insert(insert); };
}
RoadStep Move(int from, int to) {
  return [from, to](ProbeWalk& w) { return w.Move(from, to); };
}
RoadStep Swap(int a, int b) {
  return [a, b](ProbeWalk& w) { return w.Swap(a, b); };
}
RoadStep NewProbe(int slot, uint8_t type) {
  return [slot, type](ProbeWalk& w) { return w.ReplaceBy(slot, type); };
}
RoadStep ReadOnAFullDisk(int mode, int from_call) {
  return [mode, from_call](ProbeWalk& w) { return w.MemoryReadOnAFullDisk(mode, from_call); };
}
const RoadStep kConfigRead = [](ProbeWalk& w) { return w.ConfigurationRead(); };
const RoadStep kClear = [](ProbeWalk& w) { return w.ClearMemory(); };
const RoadStep kOlderFiles = [](ProbeWalk& w) { return w.OlderFiles(); };
RoadStep ExpectStored(int probe, int epoch) {
  return [probe, epoch](ProbeWalk& w) { return w.ExpectStored(probe, epoch); };
}
RoadStep ExpectFolders(uint8_t type, size_t count) {
  return [type, count](ProbeWalk& w) { return w.ExpectFolders(type, count); };
}
const RoadStep kForgetSlots = [](ProbeWalk& w) { return w.ForgetSlots(); };
RoadStep Damage(const char* what) {
  return [what](ProbeWalk& w) { return w.Damage(what); };
}
RoadStep TellApart(std::set<int> probes) {
  return [probes](ProbeWalk& w) { return w.TellApart(probes); };
}
RoadStep ForgetLastTake(int slot) {
  return [slot](ProbeWalk& w) { return w.ForgetLastTake(slot); };
}

std::vector<WrittenRoad> TheWrittenRoads() {
  return {
      // A probe taken out and put back goes on in its own folder, not in the empty slot's.
      {"AProbeTakenOutAndPutBack",
       6,
       {1, 4, 1, 1},
       {Log(3), Read(kAll), Log(2), Out(1), Log(2), Read(kEachSlot), Back(0), Log(2), Read(kEachSlot), kStart, Log(1),
        Read(kProposal)}},
      // "Read all data" after probes were taken out: their older blocks go to their own folders,
      // scaled over their own ranges, and blocks read again are stored once.
      {"ReadAllAfterProbesWereTakenOut",
       6,
       {1, 3, 5, 1},
       {Log(4), Read(kAll), Log(2), Out(1), Out(2), Log(2), Read(kEachSlot), Read(kAll), kStart, Read(kAll)}},
      // A dew point's slot given a temperature probe: the dew point's older blocks read again stay
      // dew points.
      {"ADewPointSlotGivenATemperatureProbe",
       6,
       {1, 3, 5, 1},
       {Log(3), Read(kAll), Log(2), [](ProbeWalk& w) { return w.Replace(3); }, Log(2), Read(kAll), Read(kAll)}},
      // A humidity sensor made a dew point and humidity again, by the logger and by the dialog.
      {"AHumidityADewPointAndHumidityAgain",
       5,
       {1, 3},
       {Log(2), Read(kAll), Unit(2, 5), Log(2), Read(kEachSlot), Unit(2, 3), Log(2), Read(kEachSlot), Sensor(2, 5),
        Log(2), Read(kEachSlot), Sensor(2, 3), Log(2), Read(kAll)}},
      // Four alike probes, two of them switched to another sensor and back.
      {"FourAlikeTwoSwitchedAndBack",
       6,
       {1, 1, 1, 1},
       {Log(2), Read(kAll), Unit(2, 2), Unit(3, 2), Log(2), Read(kEachSlot), Unit(2, 1), Unit(3, 1), Log(2),
        Read(kEachSlot)}},
      // A probe moved to a free slot of its sensor goes on in its own folder there.
      {"AProbeMovedToAFreeSlot",
       6,
       {1, 3, 0, 1},
       {Log(2), Read(kAll), [](ProbeWalk& w) { return w.Move(1, 3); }, Log(2), Read(kEachSlot), kStart}},
      // Two probes of one sensor log an equal value at one time: each one's readings stay in its
      // own folder, read again or not, also with one of them taken out.
      {"TwoProbesLogAnEqualValue",
       6,
       {1, 4, 1, 1},
       {Words({{1000, 2000, 1000, 4000}}), Distinct(5, 5000), Read(kAll), Distinct(1, 7000), NewBlock(1),
        Distinct(5, 9000), Read(kAll), Words({{3000, 2000, 3000, 4000}}), Out(1), Distinct(6, 13000), Read(kAll),
        kStart, Read(kEachSlot)}},
      {"TwoProbesLogAnEqualValueInATwoSlotLogger",
       5,
       {1, 1},
       {Words({{1000, 1000}}), Distinct(3, 5000), Read(kAll), Words({{3000, 3000}}), Distinct(3, 9000), Read(kEachSlot),
        Read(kAll)}},
      // A logger whose clock ran fast is set back: its samples go on in each slot's folder, those
      // of times stored already as the folder permits.
      {"AClockSetBackKeepsWhatIsStored",
       6,
       {1, 4, 1, 3},
       {Distinct(6, 5000), Read(kEachSlot), Clock(-3 * kInterval), Distinct(8, 9000), Read(kAll), kStart,
        Read(kEachSlot), Distinct(2, 13000), Read(kProposal), ExpectStored(0, 0)}},
      {"AClockSetBackOverwritesWhatIsStored",
       5,
       {1, 3},
       {KeepOrOverwrite(true), Distinct(6, 5000), Read(kEachSlot), Clock(-3 * kInterval), Distinct(8, 9000), Read(kAll),
        kStart, Read(kEachSlot), Read(kAll), ExpectStored(0, 1)}},
      // A probe that came and went unseen after the clock was set back logs times that another
      // probe of its sensor logged in that slot: those records stay as they were, though stored
      // times are overwritten.
      {"AnUnseenProbeKeepsAnotherProbesRecords",
       6,
       {1, 3, 0, 0},
       {KeepOrOverwrite(true), Distinct(4, 5000), Read(kAll), Clock(-2 * kInterval), Out(1), NewProbe(1, 1),
        Distinct(2, 6000), Out(1), Distinct(1, 7000), Read(kAll), ExpectStored(0, 0)}},
      // A file that kept only the time up to which a slot was read: a sample logged after a clock
      // set back and read before that time is not taken by a folder that takes the slot later.
      // Files of an older version knew only the time up to which a slot was read. A read of all
      // the logger holds shows where the slot's samples end: those logged after it at that time,
      // the clock still behind, are new.
      {"OlderFilesThenAReadOfAllWhileTheClockIsBehind",
       6,
       {1, 3, 0, 3},
       {Distinct(3, 5000), Read(kAll), Clock(-4 * kInterval), kOlderFiles, Distinct(1, 6000), Read(kAll),
        Distinct(1, 7000), Read(kAll), Distinct(1, 8000), Read(kAll)}},
      {"OlderFilesAfterTheClockWasSetBack",
       6,
       {1, 3, 0, 3},
       {Distinct(4, 5000), Read(kAll), Clock(-2 * kInterval), Distinct(1, 6000), Read(kAll), kOlderFiles, Move(1, 3),
        kConfigRead, NewProbe(1, 1), Distinct(2, 7000), Read(kEachSlot), Read(kAll)}},
      // The two-slot kinds took a sensor's samples into its first folder once: a probe of that
      // sensor that no block shows goes on in it, not in a new one.
      {"AnOlderInstallationsFolderOfTheSensorGoesOn",
       5,
       {1, 3},
       {Distinct(3, 5000), Read(kAll), Out(1), Distinct(1, 5500), Read(kEachSlot), kForgetSlots, Back(0),
        Distinct(3, 7000), NewProbe(1, 3), Distinct(1, 8000), Read(kEachSlot), ExpectFolders(1, 1)}},
      // The two-slot kinds: a channel's blocks stay out of the history of the other slot, also one
      // of the sensor the other slot held.
      {"AHumidityProbeReplacedAndTheOtherSlotSwitchedAndBack",
       5,
       {3, 1},
       {Log(3), Read(kAll), [](ProbeWalk& w) { return w.Replace(1); }, Log(2), Unit(2, 3), Log(2), Unit(2, 1), Log(2),
        Read(kEachSlot), Read(kAll)}},
      {"ATemperatureProbeReplacedBeforeTheFirstRead",
       5,
       {1, 1},
       {Log(3), [](ProbeWalk& w) { return w.Replace(1); }, Log(3), Read(kAll), Read(kAll)}},
      // A read that stored one slot's data but not the others': the proposed start reads the
      // others again from where their stored samples end.
      {"AReadCutShortThenTheProposedStart",
       6,
       {1, 3, 1, 1},
       {Distinct(2, 5000), kConfigRead, Distinct(3, 7000), ReadOnAFullDisk(kAll, kCutAfterOneSlot), Distinct(2, 9000),
        Read(kProposal), Distinct(1, 11000), Read(kAll), kStart, Read(kAll)}},
      // A probe moves into a slot whose probe was taken out, and the clock is set back an hour, an
      // interval, or off the grid with records inserted: its readings stay its own, and the other
      // probe's records stay as they were.
      {"AMovedProbeAfterTheClockWasSetBackAnHour",
       6,
       {1, 3, 1, 1},
       {KeepOrOverwrite(true), Distinct(4, 5000), Read(kAll), Distinct(2, 6000), Out(3), Distinct(1, 7000),
        Read(kEachSlot), Move(1, 3), Clock(-6 * kInterval), Distinct(6, 8000), Read(kEachSlot), Read(kAll), kStart,
        Read(kAll)}},
      {"AMovedProbeAfterTheClockWasSetBackAnInterval",
       6,
       {1, 3, 1, 1},
       {KeepOrOverwrite(true), Distinct(4, 5000), Read(kAll), Distinct(2, 6000), Out(3), Distinct(1, 7000),
        Read(kEachSlot), Move(1, 3), Clock(-kInterval), Distinct(3, 8000), Read(kEachSlot), Read(kAll)}},
      {"AMovedProbeAfterTheClockWasSetBackOffTheGrid",
       6,
       {1, 3, 1, 1},
       {KeepOrInsert(true), Distinct(4, 5000), Read(kAll), Distinct(2, 6000), Out(3), Distinct(1, 7000),
        Read(kEachSlot), Move(1, 3), Clock(-6 * kInterval + 300), Distinct(6, 8000), Read(kEachSlot), Read(kAll)}},
      // Files that keep no more than each folder's slot, after probes moved: what earlier reads
      // stored is not stored again, in a new folder or in another probe's.
      {"OlderFilesAfterAProbeMovedAndCameBack",
       6,
       {1, 3, 1, 0},
       {Distinct(3, 5000), Read(kAll), Move(1, 4), Distinct(2, 6000), kConfigRead, Distinct(2, 7000), Move(4, 1),
        Distinct(2, 8000), Read(kEachSlot), kOlderFiles, Read(kAll), Distinct(1, 9000), Read(kProposal)}},
      {"OlderFilesAfterTwoProbesSwappedAndBack",
       5,
       {1, 3},
       {Distinct(3, 5000), Read(kAll), Swap(1, 2), Distinct(3, 6000), kConfigRead, Distinct(3, 7000), Swap(1, 2),
        Distinct(3, 8000), Read(kEachSlot), kOlderFiles, Read(kAll)}},
      {"OlderFilesAfterAProbeMoved",
       6,
       {1, 3, 0, 1},
       {Distinct(3, 5000), Read(kAll), Move(1, 3), Move(4, 1), Distinct(3, 6000), Read(kEachSlot), kOlderFiles,
        Read(kAll)}},
      {"AFolderMovedByAVersionThatKeptOnlyItsSlot",
       6,
       {1, 3, 0, 1},
       {Distinct(3, 5000), Read(kAll), Move(1, 3), Move(4, 1), Distinct(3, 6000), Read(kEachSlot), ForgetLastTake(3),
        Read(kAll), Distinct(1, 9000), Read(kAll)}},
      // Remembered values that cannot be are not followed: how far a read came, the times and a
      // take of the slots the folders took, each set far beyond what the logger holds.
      {"HowFarAReadCameDamaged",
       6,
       {1, 3, 0, 1},
       {Distinct(3, 5000), Read(kAll), Damage("reached"), Move(1, 3), Distinct(3, 6000), Read(kEachSlot), Read(kAll)}},
      {"TheTimesOfTheSlotsTakenDamaged",
       6,
       {1, 3, 0, 1},
       {Distinct(3, 5000), Read(kAll), Move(1, 3), Move(4, 1), Distinct(3, 6000), Read(kEachSlot), Damage("times"),
        Distinct(2, 7000), Read(kEachSlot), Read(kAll)}},
      {"ATakeDamaged",
       6,
       {1, 3, 0, 1},
       {Distinct(3, 5000), Read(kAll), Move(1, 3), Distinct(3, 6000), Read(kEachSlot), Damage("take"), Move(4, 1),
        Move(3, 4), Distinct(2, 7000), Read(kEachSlot), Read(kAll), kStart, Read(kAll)}},
      // A probe came into the slot another probe's folder left and was replaced before any block
      // showed it: the folder's own readings stay, and the other probe's go to a folder of their own.
      {"AProbeCameAndWentUnseenWhereAMovedProbeLeft",
       6,
       {1, 3, 0, 1},
       {Distinct(3, 5000), Read(kAll), Move(1, 3), Distinct(2, 6000), kConfigRead, Move(4, 1), Distinct(2, 7000),
        NewProbe(1, 3), Distinct(2, 8000), Read(kEachSlot), Read(kAll)}},
      // A probe moved to another slot logs, after the clock was set back, the times it logged in its
      // slot before: read together, its folder keeps what it logged in the slot it holds.
      {"AMovedProbeKeepsWhatItLoggedInItsSlotOverItsEarlierTimes",
       6,
       {1, 3, 0, 1},
       {Distinct(1, 5000), Read(kAll), Distinct(3, 6000), Move(1, 3), kConfigRead, Clock(-3 * kInterval),
        Distinct(3, 7000), Read(kAll), ExpectStored(0, 1)}},
      // A second probe of slot 1's sensor in slot 2, then slot 1 switched to another sensor, with no
      // read between: each slot's readings are stored, each in a folder of its own.
      {"TwoChangesWithoutAReadBetween",
       6,
       {1, 2, 2, 3},
       {Distinct(7, 5000), Read(kAll), NewProbe(2, 1), Distinct(11, 7000), Unit(1, 2), Read(kEachSlot), Read(kAll)}},
      // A probe moved to a free slot, seen there by a read; a new probe of its sensor in the slot it
      // left logs a few samples and goes before the next read: they are not the moved probe's.
      {"AProbeCameAndWentInTheSlotAMovedProbeLeft",
       6,
       {1, 4, 1, 0},
       {TellApart({2, 4}), Distinct(3, 5000), Read(kAll), Move(3, 4), Read(kEachSlot), NewProbe(3, 1),
        Distinct(5, 7000), Out(3), Distinct(2, 8000), Read(kProposal), Read(kAll)}},
      {"AProbeCameAndWentInTheSlotAMovedProbeLeftSeenByAConfigurationRead",
       6,
       {1, 4, 1, 0},
       {TellApart({2, 4}), Distinct(3, 5000), Read(kAll), Move(3, 4), kConfigRead, NewProbe(3, 1), Distinct(5, 7000),
        Out(3), Distinct(2, 8000), Read(kProposal), Read(kAll)}},
      // The same, where the moved probe logs another sensor in its new slot: the read that saw it there
      // ends its time in the slot it left.
      {"AProbeCameAndWentInTheSlotAMovedProbeLeftThatLogsAnotherSensorNow",
       6,
       {1, 4, 1, 0},
       {TellApart({2, 4}), Distinct(3, 5000), Read(kAll), Move(3, 4), Read(kEachSlot), Unit(4, 2), NewProbe(3, 1),
        Distinct(5, 7000), Out(3), Distinct(2, 8000), Read(kProposal), Read(kAll)}},
      {"TwoChangesWithAConfigurationReadBetween",
       6,
       {1, 2, 2, 3},
       {Distinct(7, 5000), Read(kAll), NewProbe(2, 1), kConfigRead, Distinct(11, 7000), Unit(1, 2), Read(kEachSlot),
        Read(kAll)}},
  };
}

class WrittenRoads : public ::testing::TestWithParam<WrittenRoad> {};

TEST_P(WrittenRoads, EachProbeGoesOnInItsOwnHistory) {
  const WrittenRoad& road = GetParam();
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "the first read's unit switch refused" : "the first read's unit switch written");
    ProbeWalk walk(road.kind, 1);
    walk.SetUp(road.probes);
    walk.FirstSwitch(true, refused);
    for (const RoadStep& step : road.steps)
      if (!walk.Checked(step(walk))) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, WrittenRoads, ::testing::ValuesIn(TheWrittenRoads()),
                         [](const ::testing::TestParamInfo<WrittenRoad>& info) {
                           return std::string(info.param.name);
                         });

// The road of a probe that came and went in the slot a moved probe left, with the read that first
// shows it cut short: by a disk full from one of its calls on, or by a stop (as by a kill) at one
// of them and the start after it. The next reads store what it did not, each probe's readings in
// a folder of its own.
struct CutPoint {
  bool stop;
  int call;
};
void PrintTo(const CutPoint& cut, std::ostream* os) {
  *os << (cut.stop ? "stopped at call " : "disk full from call ") << cut.call;
}
void WalkTheCutRoad(const CutPoint& cut, bool* was_cut = nullptr) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "the first read's unit switch refused" : "the first read's unit switch written");
    ProbeWalk walk(6, 1);
    walk.SetUp({1, 4, 1, 0});
    walk.FirstSwitch(true, refused);
    const std::vector<RoadStep> before = {TellApart({2, 4}), Distinct(3, 5000), Read(kAll),        Move(3, 4),
                                          Read(kEachSlot),   NewProbe(3, 1),    Distinct(5, 7000), Out(3),
                                          Distinct(2, 8000)};
    for (const RoadStep& step : before)
      if (!walk.Checked(step(walk))) return;
    const std::string what =
        cut.stop ? walk.MemoryReadStopped(kProposal, cut.call) : walk.MemoryReadOnAFullDisk(kProposal, cut.call);
    if (was_cut) *was_cut = walk.WasCut();
    if (!walk.Checked(what)) return;
    for (const RoadStep& step : {Read(kProposal), Read(kAll), kStart, Read(kAll)})
      if (!walk.Checked(step(walk))) return;
  }
}

class CutRoads : public ::testing::TestWithParam<CutPoint> {};

TEST_P(CutRoads, AProbeCameAndWentInTheSlotAMovedProbeLeft) { WalkTheCutRoad(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Points, CutRoads,
                         ::testing::Values(CutPoint{false, 1}, CutPoint{false, 3}, CutPoint{false, 6},
                                           CutPoint{false, 10}, CutPoint{false, 16}, CutPoint{true, 1},
                                           CutPoint{true, 4}, CutPoint{true, 9}, CutPoint{true, 15},
                                           CutPoint{true, 26}),
                         [](const ::testing::TestParamInfo<CutPoint>& info) {
                           return std::string(info.param.stop ? "StoppedAtCall" : "DiskFullFromCall") +
                                  std::to_string(info.param.call);
                         });

// A read of all data that could not store all it read, after a first read of this week's samples
// of a logger that holds two weeks: the next read from the proposed start fetches the weeks it
// left unstored, whether a full disk or a stop cut it. The calls of the cut read, counted: the
// points are spread over them.
struct WeeksCut {
  int kind;
  bool stop;
  int eighths;           // the cut read is cut at this many eighths of its calls
  int next = kProposal;  // the next read: from the proposed start, or each slot from its last value
};
void PrintTo(const WeeksCut& cut, std::ostream* os) {
  *os << "kind " << cut.kind << (cut.stop ? ", stopped at " : ", disk full from ") << cut.eighths << "/8 of its calls"
      << (cut.next == kEachSlot ? ", then each slot from its last value" : "");
}
class WeeksCutRoads : public ::testing::TestWithParam<WeeksCut> {};

TEST_P(WeeksCutRoads, TheNextReadFetchesWhatACutReadLeftUnstored) {
  const WeeksCut& cut = GetParam();
  const auto road = [&](int call, int* calls) {
    ProbeWalk walk(cut.kind, 7);
    walk.SetUp(cut.kind == 6 ? std::vector<uint8_t>{1, 3, 1, 4} : std::vector<uint8_t>{1, 3});
    walk.FirstSwitch(true, true);
    if (!walk.Checked(walk.LogSamples(1100)) || !walk.Checked(walk.MemoryRead(kFirstProposal))) return;
    if (calls) {
      const test::FullDisk count(ExePath, 0);
      walk.Checked(walk.MemoryRead(kAll));
      *calls = count.Calls();
      return;
    }
    const std::string what = cut.stop ? walk.MemoryReadStopped(kAll, call) : walk.MemoryReadOnAFullDisk(kAll, call);
    ASSERT_TRUE(walk.WasCut());
    for (const RoadStep& step : std::vector<RoadStep>{[&](ProbeWalk&) { return what; }, Read(cut.next),
                                                      ExpectStored(0, 0), ExpectStored(1, 0)})
      if (!walk.Checked(step(walk))) return;
    // That read stored them: no channel asks for them again.
    for (int c = 1; c <= (cut.kind == 6 ? 4 : 2); ++c) EXPECT_EQ(walk.UnstoredFrom(c), 0) << "channel " << c;
    walk.Checked(Read(kAll)(walk));
  };
  int calls = 0;
  road(0, &calls);
  ASSERT_GT(calls, 8);
  road(std::max(1, calls * cut.eighths / 8), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Points, WeeksCutRoads,
                         ::testing::Values(WeeksCut{6, false, 1}, WeeksCut{6, false, 4}, WeeksCut{6, false, 7},
                                           WeeksCut{6, true, 3}, WeeksCut{6, true, 6}, WeeksCut{5, false, 2},
                                           WeeksCut{5, false, 5}, WeeksCut{5, true, 4},
                                           WeeksCut{6, false, 4, kEachSlot}, WeeksCut{5, true, 4, kEachSlot}),
                         [](const ::testing::TestParamInfo<WeeksCut>& info) {
                           return "Kind" + std::to_string(info.param.kind) +
                                  (info.param.stop ? "StoppedAt" : "DiskFullFrom") +
                                  std::to_string(info.param.eighths) + "Eighths" +
                                  (info.param.next == kEachSlot ? "ThenEachSlot" : "");
                         });

// The program's clear after such a cut read erases the samples it left unstored: the next reads
// ask for what the logger logs from then on.
TEST(WeeksCutRoad, AClearForgetsWhatACutReadLeftUnstored) {
  int calls = 0;
  for (const bool counting : {true, false}) {
    ProbeWalk walk(6, 7);
    walk.SetUp({1, 3, 1, 4});
    walk.FirstSwitch(true, true);
    ASSERT_TRUE(walk.Checked(walk.LogSamples(1100)));
    ASSERT_TRUE(walk.Checked(walk.MemoryRead(kFirstProposal)));
    if (counting) {
      const test::FullDisk count(ExePath, 0);
      walk.Checked(walk.MemoryRead(kAll));
      calls = count.Calls();
      continue;
    }
    ASSERT_TRUE(walk.Checked(walk.MemoryReadOnAFullDisk(kAll, calls / 2)));
    ASSERT_TRUE(walk.WasCut());
    ASSERT_GT(std::max({walk.UnstoredFrom(1), walk.UnstoredFrom(2), walk.UnstoredFrom(3), walk.UnstoredFrom(4)}), 0);
    for (const RoadStep& step : {kClear, Log(6), Read(kProposal), Read(kAll)})
      if (!walk.Checked(step(walk))) return;
  }
}

// Every point, on request: QV_CUT_SWEEP=1.
TEST(CutRoadsOnRequest, AProbeCameAndWentInTheSlotAMovedProbeLeft) {
  if (EnvInt("QV_CUT_SWEEP", 0) <= 0) GTEST_SKIP() << "QV_CUT_SWEEP=1 cuts the read at each of its calls";
  for (const bool stop : {false, true})
    for (int call = 1;; ++call) {
      SCOPED_TRACE((stop ? "stopped at call " : "disk full from call ") + std::to_string(call));
      bool was_cut = false;
      WalkTheCutRoad({stop, call}, &was_cut);
      if (::testing::Test::HasFailure() || !was_cut) break;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ProbeWalks,
                         ::testing::Values(WalkShare{5, 0}, WalkShare{5, 1}, WalkShare{5, 2}, WalkShare{5, 3},
                                           WalkShare{6, 0}, WalkShare{6, 1}, WalkShare{6, 2}, WalkShare{6, 3},
                                           WalkShare{6, 4}, WalkShare{6, 5}, WalkShare{7, 0}, WalkShare{5, 10, true},
                                           WalkShare{6, 10, true}, WalkShare{6, 11, true}, WalkShare{7, 10, true},
                                           WalkShare{5, 20, false, true}, WalkShare{6, 20, false, true},
                                           WalkShare{6, 21, false, true}, WalkShare{6, 22, true, true}),
                         [](const ::testing::TestParamInfo<WalkShare>& info) {
                           return "Kind" + std::to_string(info.param.kind) + "Share" +
                                  std::to_string(info.param.share) + (info.param.older ? "OlderFiles" : "") +
                                  (info.param.clears ? "Clears" : "");
                         });

}  // namespace
}  // namespace qv
