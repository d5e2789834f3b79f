// Where each probe's readings go, over roads a seeded random walk generates: probes taken out and
// put back, moved, swapped and replaced by a sensor of another kind; units switched at the logger,
// at a new logger's first read and in the change-sensors dialog, which may also be undone or
// cancelled; configuration and memory reads (the proposed start, "read all data", each slot from its
// own last value); writes the logger refuses; a disk that fills up; a start of the program between
// steps. Each probe's values tell it apart, and after every step and every start:
// - every slot has exactly one sub-module, in memory and in the sub-modules' Device.ini files, and
//   it holds the sensor the logger reports there;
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

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/res_string.h"
#include "comm/tv10_dev_hndl.h"
#include "datastore/channels.h"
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
};

// A probe reports the sensor it is set up as, in whichever slot it is.
struct Probe {
  int family;
  uint8_t type;
  bool moved = false;  // it went into another slot, or into a slot that held another probe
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
    probes_.push_back({family, type});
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
        EXPECT_EQ(type, 0) << "a sensor written for the empty slot " << slot;
      } else if (family != probes_.at(static_cast<size_t>(s.probe)).family) {
        ADD_FAILURE() << "sensor " << int{type} << " written for a probe of another kind in slot " << slot;
      } else {
        probes_.at(static_cast<size_t>(s.probe)).type = type;
      }
    }
    Sync();
  }
  // count samples of every slot, from t on.
  void Log(int64_t t, int count) {
    for (int i = 0; i < count; ++i, t += kInterval)
      for (int slot = 1; slot <= SlotCount(); ++slot) {
        const auto raw = static_cast<uint16_t>((slot - 1) * 16000 + (t / kInterval) % 16000);
        memory_.push_back({slot, t, At(slot).probe, Reported(slot), raw});
      }
  }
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
      if (l.channel != channel || l.t < start) continue;
      if (!run.empty() && (run.back()->type != l.type || l.t != run.back()->t + kInterval || run.size() == 120))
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

class ProbeWalk {
public:
  ProbeWalk(int kind, uint32_t seed) : logger_(kind), line_(logger_), rng_(seed), seed_(seed), unwaited_(ExePath) {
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
    // The walk starts a month ago with a logger whose slots hold probes of both kinds.
    now_ =
        static_cast<int64_t>(std::floor((Now() - EncodeDate(2000, 1, 1)) * 86400)) / kInterval * kInterval - 40 * 86400;
    for (int slot = 1; slot <= logger_.SlotCount(); ++slot) {
      const int family = slot == 2 ? kHumidity : Pick(2);
      logger_.At(slot).probe = logger_.NewProbe(family, Choose(TypesOf(family)));
      been_in_[slot].insert(logger_.At(slot).probe);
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
      if (trail_.size() > 12) trail_.erase(trail_.begin());
      if (!Check(what)) return false;
    }
    faulty_ = false;
    Start();
    return Check("a start at the end");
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
  }

  std::string Step() {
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
    if (r < 25) return LogSamples(1 + Pick(4));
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
    logger_.Log(now_, count);
    now_ += count * kInterval;
    return "logged " + std::to_string(count);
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
    return Check(what);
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
  }
  // The module took the block: what it showed is behind it.
  void BlockTaken(TTv10Modul* m) {
    if (m && m->EEImage().Bytes() == logger_.Image()) arrived_.clear(), left_.clear();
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
  // mode 0: all data; 1: from the proposed start; 2, 3: each slot from its own last value.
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
      std::array<int64_t, 4> start{};
      int64_t proposal = INT64_MAX;
      for (int c = 1; c <= logger_.SlotCount(); ++c) {
        const TDateTime last = m->GetLastUpdate(c);
        start[static_cast<size_t>(c - 1)] =
            static_cast<int64_t>(std::llround((last - EncodeDate(2000, 1, 1)) * 86400)) + 1;
        if (last != EncodeDate(2000, 1, 1)) proposal = std::min(proposal, start[static_cast<size_t>(c - 1)]);
      }
      if (proposal == INT64_MAX) proposal = epoch;
      for (int c = 1; c <= logger_.SlotCount(); ++c) {
        int64_t& s = start[static_cast<size_t>(c - 1)];
        if (mode == 0) s = epoch;
        if (mode == 1) s = proposal;
      }
      how = mode == 0 ? "all data" : mode == 1 ? "from the proposed start" : "each slot from its last value";
      std::string stream;
      for (int c = 1; c <= logger_.SlotCount(); ++c) logger_.Blocks(c, start[static_cast<size_t>(c - 1)], stream);
      // A sample read after its probe left the slot goes with the slot's sensor: which probe
      // logged it, the block cannot tell.
      for (const Logged& l : logger_.Memory())
        if (l.t >= start[static_cast<size_t>(l.channel - 1)] && !classified_.count({l.channel, l.t})) {
          classified_.insert({l.channel, l.t});
          if (l.probe != logger_.At(l.channel).probe) stale_.insert({l.channel, l.t});
        }
      handler_->FCurModul = m;
      handler_->DevKind = static_cast<uint8_t>(logger_.Kind());
      handler_->MemStream.Clear();
      handler_->MemStream.WriteBuffer(stream.data(), static_cast<int32_t>(stream.size()));
      const size_t errors = Errors();
      try {
        handler_->ReadMemBlocksFin();
        if (!faulty_ && Errors() == errors)
          for (int c = 1; c <= logger_.SlotCount(); ++c)
            covered_from_[c] =
                std::min(covered_from_.count(c) ? covered_from_[c] : INT64_MAX, start[static_cast<size_t>(c - 1)]);
      } catch (const std::exception& e) {
        how += std::string(", failed: ") + e.what();
      }
      handler_->MemStream.Clear();
    }
    if (created) SwitchUnits(m);
    data_due_ = true;
    tidy_ = !faulty_;
    return std::string(created ? "a new logger's" : "a") + " memory read, " + how;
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

  size_t Errors() const {
    size_t n = 0;
    for (const auto& msg : handler_recording_.messages) n += msg.kind == mkError || msg.kind == mkWarning ? 1 : 0;
    return n;
  }

  // ---- checks ----

  bool Check(const std::string& what) {
    std::vector<std::string> faults;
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
      for (TTavra2GSubMod* sub : m->SubModuls())
        text << "  " << sub->Dir() << " " << sub->Name() << " slot " << sub->ModChanNum << " (last " << sub->LastChanNum
             << ", pending " << sub->NewChanNum << ")" << (sub->HasDataFiles() ? " with data" : "") << "\n";
    }
    text << "The logger's slots:";
    for (int slot = 1; slot <= logger_.SlotCount(); ++slot)
      text << " " << slot << ": probe " << logger_.At(slot).probe << " as " << SensorName(logger_.Reported(slot))
           << ";";
    text << "\n";
    ADD_FAILURE() << text.str();
    return false;
  }

  // The averages a sensor folder holds, by time; read again only when its weekly files changed.
  const std::vector<std::pair<int64_t, double>>& StoredAverages(TTavra2GSubMod* sub) {
    std::string signature;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(sub->Dir(), ec))
      if (e.is_regular_file(ec))
        signature += e.path().filename().string() + ":" + std::to_string(e.file_size(ec)) + ":" +
                     std::to_string(e.last_write_time(ec).time_since_epoch().count()) + ";";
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
      if (r.IsEmpty()) continue;
      const double since = (DtStampToDateTime(TDtStamp{r.Date, r.Time}) - EncodeDate(2000, 1, 1)) * 86400;
      cached.second.emplace_back(static_cast<int64_t>(std::llround(since)), r.GetValues(2));
    }
    return cached.second;
  }

  template <class Fault>
  void CheckData(TTv10Modul* m, const Fault& fault) {
    const std::vector<int> classes = LookalikeClasses();
    std::map<std::pair<int, int64_t>, const Logged*> by_sample;
    for (const Logged& l : logger_.Memory()) by_sample[{l.channel, l.t}] = &l;
    std::map<std::pair<int, int64_t>, std::string> stored_in;
    std::map<std::pair<int, uint8_t>, std::set<std::string>> folders_of;  // (probe, sensor) -> folders
    for (TTavra2GSubMod* s : m->SubModuls()) {
      auto* sub = dynamic_cast<TTv10SubModul*>(s);
      if (!sub || !sub->HasDataFiles()) continue;
      const Sensor& sensor = SensorOf(sub->SensorType);
      std::set<int> probes;
      for (const auto& [t, value] : StoredAverages(sub)) {
        const Logged* found = nullptr;
        for (int c = 1; c <= logger_.SlotCount() && !found; ++c) {
          auto it = by_sample.find({c, t});
          if (it == by_sample.end() || it->second->type != sub->SensorType) continue;
          const double logged = sensor.min + (sensor.max - sensor.min) * it->second->raw / 65520.0;
          if (std::abs(logged - value) < 1e-6 * std::max(1.0, std::abs(logged))) found = it->second;
        }
        if (!found) {
          fault(sub->Dir() + " (" + SensorName(sub->SensorType) + ") holds " + std::to_string(value) + " at " +
                std::to_string(t) + ", which no slot logged with its sensor");
          continue;
        }
        auto [place, fresh] = stored_in.emplace(std::make_pair(found->channel, found->t), sub->Dir());
        if (!fresh)
          fault("slot " + std::to_string(found->channel) + "'s sample at " + std::to_string(t) + " is stored in " +
                place->second + " and in " + sub->Dir());
        if (found->probe >= 0 && !stale_.count({found->channel, found->t})) {
          probes.insert(found->probe);
          folders_of[{found->probe, found->type}].insert(sub->Dir());
        }
      }
      for (int a : probes)
        for (int b : probes)
          if (a < b && classes[static_cast<size_t>(a)] != classes[static_cast<size_t>(b)])
            fault(sub->Dir() + " holds the readings of probes " + std::to_string(a) + " and " + std::to_string(b));
    }
    // A probe goes on in its folder of each sensor, unless another probe can be taken for it. One
    // that moved goes on in its own where the block shows the move (its slot lost it in the same
    // read); its later sensors are those of its new slot.
    for (const auto& [key, folders] : folders_of)
      if (folders.size() > 1 &&
          std::count(classes.begin(), classes.end(), classes[static_cast<size_t>(key.first)]) == 1 &&
          !logger_.Probes().at(static_cast<size_t>(key.first)).moved) {
        std::string list;
        for (const std::string& f : folders) list += " " + f;
        fault("probe " + std::to_string(key.first) + "'s readings as " + SensorName(key.second) + " are in" + list);
      }
    // Nothing the module counts as stored is missing.
    for (const Logged& l : logger_.Memory()) {
      const auto from = covered_from_.find(l.channel);
      const int64_t last =
          static_cast<int64_t>(std::llround((m->GetLastUpdate(l.channel) - EncodeDate(2000, 1, 1)) * 86400));
      if (from == covered_from_.end() || l.t < from->second || l.t > last) continue;
      if (!stored_in.count({l.channel, l.t}))
        fault("slot " + std::to_string(l.channel) + "'s sample at " + std::to_string(l.t) + " (" + SensorName(l.type) +
              ") is not stored, though the last update is " + std::to_string(last));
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
    for (const auto& [a, b] : paired_) join(a, b);
    for (const auto& [slot, probes_in] : been_in_)
      for (int a : probes_in)
        for (int b : probes_in) {
          const Probe& pa = probes.at(static_cast<size_t>(a));
          const Probe& pb = probes.at(static_cast<size_t>(b));
          if (a < b && pa.family == pb.family && (pa.moved || pb.moved)) join(a, b);
        }
    for (size_t i = 0; i < cls.size(); ++i) cls[i] = root(static_cast<int>(i));
    return cls;
  }

  test::Home home_;
  test::RecordingHandler handler_recording_;
  TTv10DevClassReg registry_;
  test::RecordingAudit audit_;
  Logger logger_;
  Line line_;
  std::unique_ptr<TDbShell> shell_;
  std::unique_ptr<TTv10DevHndl> handler_;
  std::mt19937 rng_;
  uint32_t seed_;
  int64_t now_ = 0;
  int step_ = 0;
  bool faulty_ = false;
  bool data_due_ = false;
  // The step took a block or loaded the tree whole: no sub-module without a slot and data is left.
  bool tidy_ = false;
  std::array<uint8_t, 4> dialog_types_{};
  std::vector<int> drawer_;
  // Probes that left a slot (with the sensor they left as) or came into one since the last read.
  std::vector<std::pair<int, uint8_t>> left_;
  std::vector<int> arrived_;
  std::map<int, std::set<int>> been_in_;  // the probes that were in each slot
  std::set<std::pair<int, int>> paired_;
  std::set<std::pair<int, int64_t>> classified_, stale_;  // samples read, and those read after their probe left
  std::string read_block_;
  std::map<int, int64_t> covered_from_;
  std::vector<std::string> trail_;
  std::string action_;
  std::optional<std::pair<bool, bool>> first_switch_;
  std::map<std::string, std::pair<std::string, std::vector<std::pair<int64_t, double>>>> stored_cache_;
  // What is written is what counts here, not when it reaches the device.
  test::UnwaitedFlush unwaited_;
};

constexpr int kWalkSteps = 150;
// Roads that once found a fault: (kind, seed).
const std::pair<int, uint32_t> kChosenRoads[] = {{6, 1685768826}, {6, 1685768828}, {5, 14}, {6, 13}, {6, 58}, {5, 555}};

uint32_t WalkSeed() {
  if (const char* text = std::getenv("QV_WALK_SEED")) return static_cast<uint32_t>(std::strtoul(text, nullptr, 10));
  return std::random_device{}();
}

struct WalkShare {
  int kind;
  int share;  // each share walks roads of its own from the seed
};

class ProbeWalks : public ::testing::TestWithParam<WalkShare> {};

TEST_P(ProbeWalks, EachProbeGoesOnInItsOwnHistory) {
  const WalkShare& w = GetParam();
  const uint32_t seed = WalkSeed() + static_cast<uint32_t>(w.share);
  std::cout << "QV_WALK_SEED=" << seed - static_cast<uint32_t>(w.share) << " repeats this road of kind " << w.kind
            << " (seed " << seed << ")" << std::endl;
  RecordProperty("seed", std::to_string(seed));
  ProbeWalk walk(w.kind, seed);
  walk.Run(kWalkSteps);
}

// Roads of the walk that failed once, each a case of its own. A change of the walk gives a seed
// another road: the faults they found are the written roads below, step by step.
class ChosenRoads : public ::testing::TestWithParam<std::pair<int, uint32_t>> {};

TEST_P(ChosenRoads, EachProbeGoesOnInItsOwnHistory) {
  ProbeWalk walk(GetParam().first, GetParam().second);
  walk.Run(kWalkSteps);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ChosenRoads, ::testing::ValuesIn(kChosenRoads),
                         [](const ::testing::TestParamInfo<std::pair<int, uint32_t>>& info) {
                           return "Kind" + std::to_string(info.param.first) + "Seed" +
                                  std::to_string(info.param.second);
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
constexpr int kAll = 0, kProposal = 1, kEachSlot = 2;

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

INSTANTIATE_TEST_SUITE_P(Kinds, ProbeWalks,
                         ::testing::Values(WalkShare{5, 0}, WalkShare{5, 1}, WalkShare{5, 2}, WalkShare{5, 3},
                                           WalkShare{6, 0}, WalkShare{6, 1}, WalkShare{6, 2}, WalkShare{6, 3},
                                           WalkShare{6, 4}, WalkShare{6, 5}, WalkShare{7, 0}),
                         [](const ::testing::TestParamInfo<WalkShare>& info) {
                           return "Kind" + std::to_string(info.param.kind) + "Share" + std::to_string(info.param.share);
                         });

}  // namespace
}  // namespace qv
