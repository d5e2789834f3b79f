// The logger handler's memory read-out: start dates, collecting the blocks, and storing the
// measurement blocks into the weekly data sets of the sensors.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "base/archive_hooks.h"
#include "base/dt_stamp.h"
#include "base/msg_handler.h"
#include "base/res_string.h"
#include "comm/connection.h"
#include "comm/process_window_service.h"
#include "comm/tv10_dev_hndl.h"
#include "comm/tv10_meas_header.h"
#include "comm/tv10_mem_prot.h"
#include "datastore/data_globals.h"
#include "datastore/dt_data.h"
#include "datastore/dt_navigator.h"
#include "devices/db_shell.h"
#include "devices/tv10_modul.h"
#include "devices/visual_hooks.h"
#include "platform/rtl/byte_order.h"
#include "platform/rtl/float_text.h"
#include "platform/rtl/format.h"
#include "platform/rtl/stream.h"

namespace qv {

TSelStartDateTimeProc SelStartDateTimeProc;

namespace {

constexpr uint8_t kMaxEEVersion = 32;
constexpr double kSecond = 1.0 / 86400;
constexpr double kHalfSecond = kSecond / 2;

TDtStamp HeaderStamp(const TTv10MeasHeader& h) {
  return TDtStamp{DateToDayNo(h.Day, h.Month, 2000 + h.Year), TimeToSecs(h.Hour, h.Minute, h.Second)};
}

void Report(const std::string& text, TMsgDlgType dlg) {
  if (MsgHandler) MsgHandler->HandleMessage(text, LoadResString("sco_ComPort"), dlg, mbOK, 0, 0, true, mkWarning);
}

}  // namespace

void TTv10DevHndl::MemDataLog(const std::string& line) const {
  if (MsgHandler && MsgHandler->WriteDataLog())
    MsgHandler->HandleMessage(line, "Communication", TMsgDlgType::mtInformation, mbOK, 0, 0, true, mkDiagnoseOnly);
}

TDateTime TTv10DevHndl::ProposedStart() const {
  if (!FCurModul) throw Exception("TTv10DevHndl.ReadMemSetDT: FCurModul is NIL!");
  const TDateTime never = Tv10MemReadEpoch();
  TDateTime proposal = 0;
  bool any = false;
  for (int slot = 1; slot <= FCurModul->GetSlotCount() && slot <= 4; ++slot) {
    const TDateTime last = FCurModul->GetLastUpdate(slot);
    // A channel read before counts, and so does one whose samples a read could not all store: it
    // starts where its stored samples end.
    if (last == never && FCurModul->ReachedUpTo(slot).at <= last) continue;
    if (!any || last + kSecond < proposal) proposal = last + kSecond;
    any = true;
  }
  if (any) return proposal;
  TSystemClock system;
  const TDateTime now = (Clock ? Clock : static_cast<const TWallClock*>(&system))->Now();
  // DayOfWeek counts from Sunday = 1; the week starts on Monday.
  return std::floor(now) - (DayOfWeek(now) + 5) % 7;
}

void TTv10DevHndl::ReadMemSetDT(TTv10ReadMemProt* p) {
  if (!FCurModul) throw Exception("TTv10DevHndl.ReadMemSetDT: FCurModul is NIL!");
  const int slots = std::min(FCurModul->GetSlotCount(), 4);
  for (int slot = 1; slot <= slots; ++slot) p->SetDateTime(slot, FCurModul->GetLastUpdate(slot) + kSecond);
  for (int slot = 1; slot <= 4; ++slot) mem_start_[static_cast<size_t>(slot - 1)] = p->GetDateTime(slot);
  // Only a user confirms one start for all channels; without one each keeps its own.
  if (!p->Interactive || !SelStartDateTimeProc) return;
  TDateTime start = ProposedStart();
  bool read_all = false;
  // Closing the dialog otherwise (Escape, the title bar's button) reads what is new in each slot:
  // each keeps its own start.
  if (!SelStartDateTimeProc(start, read_all)) return;
  for (int slot = 1; slot <= slots; ++slot) p->SetDateTime(slot, read_all ? Tv10MemReadEpoch() : start);
  for (int slot = 1; slot <= 4; ++slot) mem_start_[static_cast<size_t>(slot - 1)] = p->GetDateTime(slot);
}

void TTv10DevHndl::ReadMemBlockRead(TTv10ReadOfflProt* p) {
  const uint8_t* block = p->GetBlockData();
  if (!block || p->BufLen < 2) return;
  MemStream.WriteBuffer(block, p->BufLen - 2);
  ++mem_block_no_;
  MemDataLog("received block ( " + std::to_string(p->BufLen) + " Byte ) Nr " + std::to_string(mem_block_no_));
}

namespace {

int64_t Secs(TDateTime dt) { return std::llround(dt * 86400.0); }
TDateTime AtSecs(int64_t secs) { return static_cast<double>(secs) / 86400.0; }

// The samples of each channel of a read, in the order the logger kept them: each one's time, and
// the latest time its channel had logged up to it, itself included (at), and which of the samples
// of that time and at it is. These are the same whatever start the read asked for, as the logger
// sends every sample from its start on: a place a read noted is found in later reads.
class TReadStreams {
public:
  void Add(int32_t channel, int64_t t) {
    Stream& s = streams_.at(static_cast<size_t>(channel - 1));
    const int64_t at = s.at.empty() ? t : std::max(s.at.back(), t);
    if (s.at.empty() || at != s.at.back()) s.in_group.clear();
    const int32_t nth = ++s.in_group[t];
    s.index.emplace(Key{at, t, nth}, s.t.size());
    s.at.push_back(at);
    s.t.push_back(t);
    s.nth.push_back(nth);
  }
  size_t Count(int32_t channel) const { return streams_.at(static_cast<size_t>(channel - 1)).t.size(); }
  TChanPos Pos(int32_t channel, size_t index) const {
    const Stream& s = streams_.at(static_cast<size_t>(channel - 1));
    return {AtSecs(s.at[index]), AtSecs(s.t[index]), s.nth[index]};
  }
  // The index of the channel's sample that lies where pos names; -1: not in this read.
  ptrdiff_t Find(int32_t channel, const TChanPos& pos) const {
    const Stream& s = streams_.at(static_cast<size_t>(channel - 1));
    const auto found = s.index.find(Key{Secs(pos.at), Secs(pos.tail), pos.nth});
    return found == s.index.end() ? -1 : static_cast<ptrdiff_t>(found->second);
  }
  // Whether the channel's sample index lies behind pos: logged after the channel's samples had
  // come there. Behind a place not known (at 0) lies every sample; among the samples of its at, a
  // place that is not in this read tells none.
  bool After(int32_t channel, size_t index, const TChanPos& pos) const {
    if (pos.at <= 0) return true;
    const Stream& s = streams_.at(static_cast<size_t>(channel - 1));
    const int64_t at = Secs(pos.at);
    if (s.at[index] != at) return s.at[index] > at;
    const ptrdiff_t found = Find(channel, pos);
    return found >= 0 && static_cast<ptrdiff_t>(index) > found;
  }
  // -1, 0 or 1 as a lies before, at or behind b in the channel's memory (a place not known first).
  // Where behind tells the place behind all samples of its time last among them, as After does.
  int Compare(int32_t channel, const TChanPos& a, const TChanPos& b, bool behind = false) const {
    if ((a.at <= 0) != (b.at <= 0)) return a.at <= 0 ? -1 : 1;
    const int64_t a_at = Secs(a.at), b_at = Secs(b.at);
    if (a_at != b_at) return a_at < b_at ? -1 : 1;
    const auto rank = [&](const TChanPos& p) {
      const ptrdiff_t found = Find(channel, p);
      return found < 0 && behind && p.nth == kAllOfItsTime ? std::numeric_limits<ptrdiff_t>::max() : found;
    };
    const ptrdiff_t ia = rank(a), ib = rank(b);
    return ia == ib ? 0 : ia < ib ? -1 : 1;
  }

private:
  using Key = std::tuple<int64_t, int64_t, int32_t>;
  struct Stream {
    std::vector<int64_t> t, at;
    std::vector<int32_t> nth;
    std::map<Key, size_t> index;
    std::map<int64_t, int32_t> in_group;  // the samples of each time since at last grew
  };
  std::array<Stream, 4> streams_;
};

// Where the samples of one read go: to the folder that their channel and sensor name, whatever
// other folders hold. That is the folder of the sensor that stood for the channel when the sample
// was logged, told by where the sample lies in the channel's memory against where the channel's
// samples had come when each folder took it (its time there).
//  - The channel's holder of the sample's sensor takes the new samples logged since it took the
//    slot: its own.
//  - Else the times of the sensor's folders in the channel tell: the one whose time there had
//    begun last. A folder's time lasts until another of the sensor takes the channel: a probe's
//    last samples in a slot it left are its own. A folder that the read gives the sample's time
//    from another channel, by a time there that began later, was in another slot then: the sample
//    is another probe's.
//  - Else, for the two-slot kinds, a folder of the sensor that never held a channel (an older
//    installation's), which stands for the channel from now on.
//  - Else a new folder for the sensor, which stands for the channel from the sample on.
// A sample that an earlier read took (up to where the channel's stored samples end) went to a
// folder then: it goes there again only where a folder's time in the channel shows that it stood
// for it, and never to a new folder. Where the files cannot tell (a time not known), it stays
// where it was stored.
class TSampleRouter {
public:
  TSampleRouter(TTv10Modul* module, uint8_t kind, const TReadStreams& streams)
      : module_(module), kind_(kind), streams_(streams) {
    for (int c = 1; c <= 4; ++c) {
      reads_[static_cast<size_t>(c - 1)] = module->TakenReads(c);
      reached_[static_cast<size_t>(c - 1)] = module->ReachedUpTo(c);
      cut_[static_cast<size_t>(c - 1)] =
          streams.Compare(c, reached_[static_cast<size_t>(c - 1)], module->LastPos(c), true) > 0;
    }
  }
  // Taken by no earlier read: none had been sent it (it lies behind where their samples ended, or
  // before the start they asked for).
  bool New(int32_t channel, size_t index) const {
    const TChanPos at = streams_.Pos(channel, index);
    return std::none_of(reads_[static_cast<size_t>(channel - 1)].begin(),
                        reads_[static_cast<size_t>(channel - 1)].end(), [&](const TTavra2GModul::TChanRead& read) {
                          return !streams_.After(channel, index, read.end) && at.tail >= read.from - kHalfSecond;
                        });
  }
  // Behind every sample an earlier read took, and behind those a read cut short gave folders
  // (which go where they went then).
  bool Beyond(const TTv10MeasHeader& h, size_t index) const {
    const int32_t channel = h.Channel;
    // Of a read sent every sample the logger holds, only a later sample of the sensor that an
    // earlier read took would fall into a folder begun here, besides those a read cut short gave
    // folders.
    if (whole_[static_cast<size_t>(channel - 1)]) {
      const auto last = last_taken_.find({channel, h.SensorPcb, h.SensorType});
      return (!cut_[static_cast<size_t>(channel - 1)] ||
              streams_.After(channel, index, reached_[static_cast<size_t>(channel - 1)])) &&
             (last == last_taken_.end() || index > last->second);
    }
    const auto& reads = reads_[static_cast<size_t>(channel - 1)];
    return streams_.After(channel, index, reached_[static_cast<size_t>(channel - 1)]) &&
           std::all_of(reads.begin(), reads.end(),
                       [&](const TTavra2GModul::TChanRead& read) { return streams_.After(channel, index, read.end); });
  }
  // The read was sent all the channel's samples (it asked for them from the logger's epoch on).
  void SetWhole(int32_t channel, bool whole) { whole_[static_cast<size_t>(channel - 1)] = whole; }
  // Notes a sample of the read that an earlier read took.
  void NoteTaken(const TTv10MeasHeader& h, size_t index) {
    if (New(h.Channel, index)) return;
    size_t& last = last_taken_[{h.Channel, h.SensorPcb, h.SensorType}];
    last = std::max(last, index);
  }
  // The holder of the sample's channel when the sample is its own; else null.
  TTv10SubModul* Own(const TTv10MeasHeader& h, size_t index) const {
    auto* holder = dynamic_cast<TTv10SubModul*>(module_->GetSubModul(h.Channel));
    if (!holder || holder->SensorPcb != h.SensorPcb || holder->SensorType != h.SensorType) return nullptr;
    return New(h.Channel, index) && streams_.After(h.Channel, index, holder->TakenAt()) ? holder : nullptr;
  }
  // Where a sample that is not its holder's own goes by the times of the folders in its channel,
  // without making a folder: the folder (null: none, or not stored again) and how recently it took
  // the channel (its place among the slots it took).
  struct Choice {
    TTv10SubModul* sub = nullptr;
    int32_t recency = 0;
  };
  static constexpr int32_t kOwn = INT32_MAX;
  Choice Chosen(const TTv10MeasHeader& h, size_t index) {
    const std::vector<Candidate>& stints = Stints(h);
    const Candidate* chosen = nullptr;
    for (const Candidate& c : stints)
      if (Began(h.Channel, index, c) && (!chosen || Later(h.Channel, c, *chosen))) chosen = &c;
    if (!chosen) return {};
    if (!New(h.Channel, index)) {
      // A time not known may have begun anywhere.
      const bool unknown = std::any_of(stints.begin(), stints.end(), [](const Candidate& c) { return c.from.at <= 0; });
      return unknown ? Choice{} : Choice{chosen->sub, chosen->recency};
    }
    return {chosen->sub, chosen->recency};
  }
  // The folder of a sample that is not its holder's own; null: not stored again. elsewhere(choice)
  // tells that the chosen folder takes the sample's time from another channel by a time there that
  // began later (asked only of new samples, which may make a new folder).
  TTv10SubModul* Folder(const TTv10MeasHeader& h, size_t index, const std::function<bool(const Choice&)>& elsewhere) {
    const Choice chosen = Chosen(h, index);
    if (!New(h.Channel, index)) return chosen.sub;
    // A sample that lies before samples an earlier read took goes to no new folder, whose time
    // would take those too: the folder whose time had begun takes it as it permits.
    if (chosen.sub && (!elsewhere(chosen) || !Beyond(h, index))) return chosen.sub;
    if (!chosen.sub && kind_ != 6)
      if (TTv10SubModul* older = Older(h)) return older;
    // Its time in the channel begins with the sample: those before it were other folders'.
    TChanPos from = streams_.Pos(h.Channel, index > 0 ? index - 1 : 0);
    if (index == 0) {
      // The first sample this read was sent: its time begins where the samples stored before end,
      // when that lies before it (those between were logged after the clock was set back, and a
      // read from a later start is not sent them), else just before it.
      const TChanPos last = module_->LastPos(h.Channel);
      from = last.at > 0 && streams_.Compare(h.Channel, last, from, true) < 0
                 ? last
                 : TChanPos{from.at - kSecond, from.at - kSecond};
    }
    TTv10SubModul* sub = module_->CreateSensorSubModul(h.SensorPcb, h.SensorType, h.E2Version, h.Channel, from);
    if (!sub) throw Exception("TTv10DevHndl.ReadMemBlocksFin: no data set for channel " + std::to_string(h.Channel));
    stints_.clear();
    return sub;
  }

private:
  struct Candidate {
    TTv10SubModul* sub;
    TChanPos from;
    int32_t take;
    bool holder;
    std::optional<TDtStamp> newest;
    int32_t recency;  // its place among the slots sub took
  };
  bool Began(int32_t channel, size_t index, const Candidate& c) const { return streams_.After(channel, index, c.from); }
  // Of two times that had begun, whether a began later. Of equal beginnings (slots taken with
  // nothing read between), the later taken, then the holder's. Where even that is not known (older
  // installations), the one with the newest data.
  bool Later(int32_t channel, const Candidate& a, const Candidate& b) const {
    if (const int order = streams_.Compare(channel, a.from, b.from, true); order != 0) return order > 0;
    if (a.take != b.take) return a.take > b.take;
    if (a.holder != b.holder) return a.holder;
    return a.newest && (!b.newest || DtStampLater(*a.newest, *b.newest));
  }
  // The times of the header's sensor in its channel; looked for again once a folder changed.
  const std::vector<Candidate>& Stints(const TTv10MeasHeader& h) {
    const Key key{h.Channel, h.SensorPcb, h.SensorType};
    const auto known = stints_.find(key);
    if (known != stints_.end()) return known->second;
    std::vector<Candidate>& out = stints_[key];
    const TTavra2GSubMod* holder = module_->GetSubModul(h.Channel);
    for (TTavra2GSubMod* s : module_->SubModuls())
      if (auto* sub = dynamic_cast<TTv10SubModul*>(s);
          sub && sub->SensorPcb == h.SensorPcb && sub->SensorType == h.SensorType)
        for (size_t i = 0; i < sub->ChanStints.size(); ++i)
          if (const TChanStint& stint = sub->ChanStints[i]; stint.chan == h.Channel)
            out.push_back({sub, stint.From(), stint.take, sub == holder, sub->NewestRecord(), static_cast<int32_t>(i)});
    return out;
  }
  // A folder of the sensor that never held a channel (an older installation's) takes the channel.
  TTv10SubModul* Older(const TTv10MeasHeader& h) {
    TTv10SubModul* older = nullptr;
    std::optional<TDtStamp> older_newest;
    for (TTavra2GSubMod* s : module_->SubModuls()) {
      auto* sub = dynamic_cast<TTv10SubModul*>(s);
      if (!sub || sub->SensorPcb != h.SensorPcb || sub->SensorType != h.SensorType) continue;
      if (module_->SlotHeld(sub) != 0 || sub->LastChanNum != 0 || !sub->ChanStints.empty()) continue;
      const std::optional<TDtStamp> newest = sub->NewestRecord();
      if (!older || (newest && (!older_newest || DtStampLater(*newest, *older_newest))))
        older = sub, older_newest = newest;
    }
    if (!older) return nullptr;
    older->LastChanNum = h.Channel;
    older->ChanStints = {{h.Channel, 0, module_->NextTake()}};
    module_->KeepTakeCount();
    older->WriteIni();
    stints_.clear();
    return older;
  }

  using Key = std::tuple<int32_t, uint8_t, uint8_t>;
  TTv10Modul* module_;
  uint8_t kind_;
  const TReadStreams& streams_;
  std::array<std::vector<TTavra2GModul::TChanRead>, 4> reads_;
  std::array<TChanPos, 4> reached_{};
  std::array<bool, 4> cut_{};    // a read cut short came further than the stored samples end
  std::array<bool, 4> whole_{};  // the read was sent every sample of the channel
  std::map<std::tuple<int32_t, int32_t, int32_t>, size_t> last_taken_;  // (channel, pcb, type) -> index
  std::map<Key, std::vector<Candidate>> stints_;
};

// Calls fn(block, first word, stamp, index among its channel's samples) for each sample of the
// blocks, in the order the logger kept them; an incomplete last sample of a block too.
template <class Blocks, class Fn>
void EachSample(const Blocks& blocks, size_t size, Fn fn) {
  std::array<size_t, 4> count{};
  for (const auto& b : blocks) {
    int32_t kinds[3];
    const auto kind_count = static_cast<size_t>(Tv10SaveModeKinds(b.h.SaveMode, kinds));
    const size_t words = std::min<size_t>(b.h.ValueCount, (size - b.pos) / 2);
    size_t& index = count[static_cast<size_t>(b.h.Channel - 1)];
    TDtStamp t = HeaderStamp(b.h);
    for (size_t first = 0; first < words; first += kind_count, IncDtStampSecs(t, b.h.SaveInt * 60))
      fn(b, first, t, index++);
  }
}

int64_t StampSeconds(const TDtStamp& t) { return int64_t{t.Date} * 86400 + t.Time; }

}  // namespace

// Every header of the stream, with the logs and the warnings of the bad ones.
std::vector<TTv10DevHndl::TMemBlock> TTv10DevHndl::ReadMemHeaders(const uint8_t* data, size_t size) {
  const bool data_log = MsgHandler && MsgHandler->WriteDataLog();
  std::vector<TMemBlock> blocks;
  size_t pos = 0;
  int block = 0;
  for (;;) {
    TTv10MeasHeader h;
    uint16_t last_word = 0;
    const size_t before = pos;
    if (Tv10NextHeader(data, size, pos, DevKind, EEVersion, h, last_word) == TTv10HeaderScan::Exhausted) {
      if (data_log && size - before >= kTv10HeaderSize) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", last_word);
        MemDataLog(std::string("channel in header - 0x") + hex + " is invalid ! skipping block");
      }
      break;
    }
    ++block;
    const std::string nr = std::to_string(block);
    if (data_log) {
      MemDataLog("analysing block " + nr);
      MemDataLog("analysing header for channel " + std::to_string(Tv10MarkerChannel(h.Marker, DevKind)));
      MemDataLog(h.CrcOk ? "CRC valid" : "CRC invalid");
      MemDataLog("E2Version : " + std::to_string(EEVersion));
      MemDataLog("Year: " + std::to_string(h.Year) + " Month: " + std::to_string(h.Month) +
                 " Day: " + std::to_string(h.Day) + "  Hour: " + std::to_string(h.Hour) +
                 " Minute: " + std::to_string(h.Minute) + " Second: " + std::to_string(h.Second));
      MemDataLog("Save Interval : " + std::to_string(h.SaveInt));
      MemDataLog("Save Mode (min/max/avg) : " + std::to_string(h.SaveMode));
      MemDataLog("Number of measure values: " + std::to_string(h.ValueCount));
      MemDataLog("Sensor Pcb: " + std::to_string(h.SensorPcb));
      MemDataLog("Sensor Type: " + std::to_string(h.SensorType));
    }
    if (!h.Error.empty()) {
      // A memory with an erased tail holds thousands of false markers: each goes to the diagnose
      // log, the user hears of them once per read.
      ++mem_bad_headers_;
      if (MsgHandler)
        MsgHandler->HandleMessage(LoadResString("deh_BlockHeadErr") + " (" + h.Error + ") at byte " +
                                      std::to_string(pos - 2) + " of " + std::to_string(size),
                                  "TTv10DevHndl.ReadMemBlocksFin", TMsgDlgType::mtError, mbOK, 0, 0, true,
                                  mkDiagnoseOnly);
    }
    if (h.Channel == 0 || h.ValueCount == 0) {
      MemDataLog("block " + nr + "is invalid (channel nr or value count is 0)");
      continue;
    }
    blocks.push_back({h, pos, block});
    pos += 2 * std::min<size_t>(h.ValueCount, (size - pos) / 2);
  }
  return blocks;
}

void TTv10DevHndl::StoreMemStream(std::vector<TDtData*>& sets, std::vector<uint8_t>& set_channels) {
  const uint8_t* data = MemStream.Memory();
  const size_t size = static_cast<size_t>(MemStream.Size());
  const std::vector<TMemBlock> blocks = ReadMemHeaders(data, size);
  for (const TMemBlock& b : blocks)
    if (const size_t words = std::min<size_t>(b.h.ValueCount, (size - b.pos) / 2); words < b.h.ValueCount)
      MemDataLog("block " + std::to_string(b.number) + " - the data end before its last value");
  TReadStreams streams;
  // Each channel's last whole sample: an incomplete one is read again next time.
  std::array<ptrdiff_t, 4> last_whole;
  last_whole.fill(-1);
  EachSample(blocks, size, [&](const TMemBlock& b, size_t first, const TDtStamp& t, size_t index) {
    streams.Add(b.h.Channel, Secs(DtStampToDateTime(t)));
    int32_t kinds[3];
    if (first + static_cast<size_t>(Tv10SaveModeKinds(b.h.SaveMode, kinds)) <=
        std::min<size_t>(b.h.ValueCount, (size - b.pos) / 2))
      last_whole[static_cast<size_t>(b.h.Channel - 1)] = static_cast<ptrdiff_t>(index);
  });
  // How far a read cut short took a channel is followed only where the logger holds samples that
  // far: a time beyond its newest sample was not written by a read.
  bool forgot = false;
  for (int ch = 1; ch <= 4; ++ch) {
    if (streams.Count(ch) == 0) continue;
    const TChanPos reached = FCurModul->ReachedUpTo(ch), stored = FCurModul->LastPos(ch);
    if (reached.at == stored.at && reached.tail == stored.tail && reached.nth == stored.nth) continue;
    if (reached.at > streams.Pos(ch, streams.Count(ch) - 1).at + kHalfSecond) {
      FCurModul->ForgetReached(ch);
      forgot = true;
    }
  }
  if (forgot)
    for (TTavra2GSubMod* sub : FCurModul->SubModuls()) sub->FollowOnlyStintsThatCanBe();

  // The folders of the holders' own samples and of those read before first: a folder that one of
  // them gives a time stood for its channel then, and a sample of that time that another channel
  // logged is another probe's.
  TSampleRouter router(FCurModul, DevKind, streams);
  for (int ch = 1; ch <= 4; ++ch)
    router.SetWhole(ch, mem_start_[static_cast<size_t>(ch - 1)] <= Tv10MemReadEpoch() + kHalfSecond);
  // Of each folder and time, the channels that the read's samples give it from there, with how
  // recently the folder took each: a folder's probe was in one slot at a time.
  std::map<std::pair<const TTv10SubModul*, int64_t>, std::array<int32_t, 4>> taken_times;
  EachSample(blocks, size, [&](const TMemBlock& b, size_t, const TDtStamp& t, size_t index) {
    router.NoteTaken(b.h, index);
    TSampleRouter::Choice choice{router.Own(b.h, index), TSampleRouter::kOwn};
    if (!choice.sub) choice = router.Chosen(b.h, index);
    if (!choice.sub) return;
    auto [at, added] = taken_times.try_emplace({choice.sub, StampSeconds(t)});
    if (added) at->second.fill(-1);
    int32_t& recency = at->second[static_cast<size_t>(b.h.Channel - 1)];
    recency = std::max(recency, choice.recency);
  });
  // Each sample's folder, decided in the order the logger kept the blocks. The samples of a block
  // that belong to two folders are stored as two parts.
  std::vector<TMemPart> parts;
  int64_t not_again = 0;
  EachSample(blocks, size, [&](const TMemBlock& b, size_t first, const TDtStamp& t, size_t index) {
    int32_t kinds[3];
    const auto kind_count = static_cast<size_t>(Tv10SaveModeKinds(b.h.SaveMode, kinds));
    const size_t n = std::min(kind_count, std::min<size_t>(b.h.ValueCount, (size - b.pos) / 2) - first);
    TTv10SubModul* sub = router.Own(b.h, index);
    const bool own = sub != nullptr, again = !router.New(b.h.Channel, index);
    if (!own) {
      const int64_t at = StampSeconds(t);
      // A time the folder takes from another channel by a time there that began later, or by
      // the holder's own samples; a time that the folder's probe logged twice (its own channel,
      // or an earlier slot of it before the clock was set back) is left to what the folder permits.
      sub = router.Folder(b.h, index, [&](const TSampleRouter::Choice& choice) {
        const auto found = taken_times.find({choice.sub, at});
        if (found == taken_times.end()) return false;
        for (int ch = 1; ch <= 4; ++ch)
          if (ch != b.h.Channel && found->second[static_cast<size_t>(ch - 1)] > choice.recency) return true;
        return false;
      });
    }
    if (!sub) {
      // Not stored again, but the logger holds it: the read was not empty.
      ++not_again;
      if (DtStampToDateTime(t) >= mem_start_[static_cast<size_t>(b.h.Channel - 1)] - kHalfSecond) ++mem_new_samples_;
      return;
    }
    if (!parts.empty() && parts.back().block == &b && parts.back().sub == sub && parts.back().own == own &&
        parts.back().again == again && parts.back().first_word + parts.back().words == first)
      parts.back().words += n;
    else
      parts.push_back({&b, first, n, t, sub, own, again, index});
  });
  if (not_again > 0)
    MemDataLog(std::to_string(not_again) +
               " samples read before were not stored again: no folder shows that it stood for their channel then");
  // Stored in the order of their times, each folder's own samples first: a probe that moved to
  // another slot goes on in one data set with both slots' blocks, a record is not put in front of
  // a newer one, and one of the same time that another channel gave the folder does not push out
  // the folder's own.
  std::vector<std::pair<size_t, size_t>> order;
  std::vector<int64_t> order_at;
  for (size_t p = 0; p < parts.size(); ++p) {
    int32_t kinds[3];
    const auto kind_count = static_cast<size_t>(Tv10SaveModeKinds(parts[p].block->h.SaveMode, kinds));
    const int64_t start = StampSeconds(parts[p].start), step = parts[p].block->h.SaveInt * 60;
    for (size_t i = 0; i * kind_count < parts[p].words; ++i) {
      order.emplace_back(p, i);
      order_at.push_back(start + step * static_cast<int64_t>(i));
    }
  }
  std::vector<size_t> by_time(order.size());
  for (size_t i = 0; i < by_time.size(); ++i) by_time[i] = i;
  std::stable_sort(by_time.begin(), by_time.end(), [&](size_t a, size_t b) {
    if (order_at[a] != order_at[b]) return order_at[a] < order_at[b];
    return parts[order[a].first].own && !parts[order[b].first].own;
  });
  std::vector<std::pair<size_t, size_t>> sorted;
  sorted.reserve(order.size());
  for (const size_t i : by_time) sorted.push_back(order[i]);
  order.swap(sorted);

  // Where each channel's samples of this read end, and the reads that took them once it is
  // stored: the earlier ones but those it took all of.
  for (int ch = 1; ch <= 4; ++ch) {
    const auto c = static_cast<size_t>(ch - 1);
    if (last_whole[c] < 0) continue;
    const TChanPos end = streams.Pos(ch, static_cast<size_t>(last_whole[c]));
    const TDateTime from = mem_start_[c];
    std::vector<TTavra2GModul::TChanRead>& reads = mem_reads_[c];
    reads.clear();
    for (const TTavra2GModul::TChanRead& read : FCurModul->TakenReads(ch)) {
      // An earlier read that asked for no earlier start (none lies before the logger's epoch) is
      // taken whole by this one: the logger sent this one every sample it had sent that one, and
      // those logged since. So one that only knew the time its samples ended (an older version's
      // files) no longer claims the samples logged at that time after this read.
      if (std::max(read.from, Tv10MemReadEpoch()) < from - kHalfSecond) reads.push_back(read);
    }
    reads.push_back({end, from});
    const TChanPos last = FCurModul->LastPos(ch);
    mem_last_[c] = streams.Compare(ch, end, last) >= 0 ? end : last;
    mem_read_end_[c] = end;
    mem_taken_ |= static_cast<uint8_t>(1u << c);
    const TChanPos reached = FCurModul->ReachedUpTo(ch);
    if (streams.Compare(ch, end, reached) >= 0) mem_passed_ |= static_cast<uint8_t>(1u << c);
    if (streams.Compare(ch, end, last) > 0) mem_beyond_ |= static_cast<uint8_t>(1u << c);
  }
  std::unique_ptr<TDtRecord> rec;
  for (const auto& [part, sample] : order) StoreMemSample(parts[part], sample, data, sets, set_channels, rec);
}

// Stores one sample of a part in its folder's data set, taking the set (locked, with a new buffer)
// when the read first meets it.
void TTv10DevHndl::StoreMemSample(const TMemPart& part, size_t sample, const uint8_t* data, std::vector<TDtData*>& sets,
                                  std::vector<uint8_t>& set_channels, std::unique_ptr<TDtRecord>& rec) {
  const bool data_log = MsgHandler && MsgHandler->WriteDataLog();
  const TTv10MeasHeader& h = part.block->h;
  const std::string nr = std::to_string(part.block->number);
  int32_t kinds[3];
  const int32_t kind_count = Tv10SaveModeKinds(h.SaveMode, kinds);
  const size_t first = sample * static_cast<size_t>(kind_count);
  const size_t words = std::min(static_cast<size_t>(kind_count), part.words - first);
  const size_t samples = (part.words + static_cast<size_t>(kind_count) - 1) / static_cast<size_t>(kind_count);
  if (sample == 0) MemDataLog("block " + nr + " - " + std::to_string(kind_count) + " values for channel (min/max/avg)");
  const int32_t interval_s = h.SaveInt * 60;
  TTv10SubModul* sub = part.sub;
  auto* set = sub ? dynamic_cast<TDtData*>(sub->Data()) : nullptr;
  if (!set) throw Exception("TTv10DevHndl.ReadMemBlocksFin: no data set for channel " + std::to_string(h.Channel));
  auto known = std::find(sets.begin(), sets.end(), set);
  if (known == sets.end()) {
    set->Lock();
    sets.push_back(set);
    set_channels.push_back(0);
    mem_set_subs_.push_back({sub, {}, {}});
    if (set->NewBuffer() != drDone) throw Exception("TTv10DevHndl.ReadMemBlocksFin: the data set cannot take data");
    set->KeepStoredAt.clear();
    set->NotStored.clear();
    known = sets.end() - 1;
  }
  const auto set_index = static_cast<size_t>(known - sets.begin());
  // Only a folder's own samples replace what it holds: one it was given by its times in other
  // slots may be another probe's, and what was read before was decided then.
  uint8_t flags = 0;
  if (part.own && DataGlobals && DataGlobals->PermitOverwrite) flags |= dfPermitOverwrite;
  if (DataGlobals && DataGlobals->PermitInsert) flags |= dfPermitInsert;
  set_channels[set_index] |= static_cast<uint8_t>(1u << (h.Channel - 1));
  if (!rec || rec->ValueCount() != set->DtRec()->ValueCount())
    rec = std::make_unique<TDtRecord>(set->DtRec()->ValueCount());

  TDtStamp t = part.start;
  IncDtStampSecs(t, interval_s * static_cast<int32_t>(sample));
  if (sample == 0) {
    // A gap since the newest stored value is marked by an empty record at the start. Samples
    // before it (read again, or logged after the clock was set back) meet the records stored in
    // their folder, which refuse or take them as the folder permits.
    const std::optional<TDtStamp> stored = sub->NewestRecord();
    const double slack_s = interval_s + std::min(interval_s / 2.0, 600.0);
    if (part.words >= static_cast<size_t>(kind_count) && (!stored || DtStampDiffSecs(*stored, t) > slack_s)) {
      rec->Clear();
      rec->Date = t.Date;
      rec->Time = t.Time;
      set->Flags = flags;
      set->InsertRecord(*rec);
    }
  }
  set->Flags = flags;

  rec->Clear();
  rec->Date = t.Date;
  rec->Time = t.Time;
  const TDateTime when = DtStampToDateTime(t);
  const std::string date_text = FormatDateTime("ddddd", when), time_text = FormatDateTime("tt", when);
  const uint8_t* at = data + part.block->pos + 2 * (part.first_word + first);
  for (size_t i = 0; i < words; ++i) {
    const double value = sub->RawToValue(GetLE16(at + 2 * i));
    if (kinds[i] < rec->ValueCount()) rec->SetValues(kinds[i], value);
    if (AlarmChannels)
      AlarmChannels->AddSample(FCurModul->Name(), FCurModul->Kennung(), h.Channel, kinds[i], "", sub->Decimals(),
                               sub->AlarmMin(), sub->AlarmMax(), date_text, time_text, value);
    if (data_log)
      MemDataLog("block " + nr + " - " + "Device" + ": " + FCurModul->Name() + " " + date_text + " " + time_text + " " +
                 "Value" + ": " + FloatToStrFixed(value, 0, sub->Decimals()));
  }
  // Only whole samples are stored; where the channel's samples end follows what is stored, so
  // that an incomplete last sample is read again next time.
  if (words == static_cast<size_t>(kind_count)) {
    const int64_t key = int64_t{t.Date} * 86400 + t.Time;
    const bool taken = set->InsertRecord(*rec) != drNotPermitted;
    if (!taken && !part.again) NoteNotStored(sub, t);
    TMemSet& taken_by = mem_set_subs_[set_index];
    if (taken && !part.again) taken_by.new_at.insert(key);
    // The record the buffer holds for that time decides whether it may replace the stored one: the
    // folder's own, when it holds one.
    if (taken && part.own) {
      taken_by.own_at.insert(key);
      set->KeepStoredAt.erase(key);
    } else if (taken && !taken_by.own_at.count(key)) {
      set->KeepStoredAt.insert(key);
    }
    // A logger may send blocks (its current one, an empty one) also when nothing is newer
    // than the start asked for: such samples are stored again but are not new.
    if (when >= mem_start_[static_cast<size_t>(h.Channel - 1)] - kHalfSecond) ++mem_new_samples_;
  }
  if (sample + 1 == samples) MemDataLog("finished analysing block " + nr);
}

void TTv10DevHndl::NoteNotStored(const TTv10SubModul* sub, const TDtStamp& t) {
  auto known = std::find_if(mem_not_stored_.begin(), mem_not_stored_.end(),
                            [sub](const auto& entry) { return entry.first == sub; });
  if (known == mem_not_stored_.end()) known = mem_not_stored_.insert(known, {sub, {}});
  TNotStored& kept = known->second;
  if (kept.count++ == 0 || DtStampLater(kept.first, t)) kept.first = t;
}

std::string TTv10DevHndl::EmptyReadText() const {
  // The logger only counts the blocks after the start asked for: nothing after a start later
  // than the beginning of its memory does not mean that the memory is empty. The latest start
  // is named, as no channel has data after it.
  const TDateTime beginning = Tv10MemReadEpoch() + kSecond;
  TDateTime latest = beginning;
  for (TDateTime start : mem_start_) latest = std::max(latest, start);
  if (latest <= beginning) return LoadResString("deh_MemoryEmpty");
  return Format(LoadResString("deh_NoNewerDataF"), FormatDateTime("ddddd tt", latest));
}

void TTv10DevHndl::ReadMemBlocksFin() {
  if (!FCurModul) throw Exception("TTv10DevHndl.ReadMemBlocksFin: FCurModul is NIL!");
  MemDataLog("analysing received data");
  if (MemStream.Size() == 0) {
    if (MsgHandler)
      MsgHandler->HandleMessage(EmptyReadText(), "", TMsgDlgType::mtInformation, mbOK, 0, 0, true, mkWarning);
    return;
  }
  TDataGlobals* registry = DataGlobals;
  if (registry) registry->Lock();
  if (ProcessWindow) ProcessWindow->SetText2(LoadResString("deh_StoringData"));
  std::vector<TDtData*> sets;
  std::vector<uint8_t> set_channels;
  mem_bad_headers_ = 0;
  mem_new_samples_ = 0;
  mem_not_stored_.clear();
  mem_taken_ = mem_passed_ = mem_beyond_ = 0;
  mem_set_subs_.clear();
  std::exception_ptr error;
  bool parsed = false;
  try {
    StoreMemStream(sets, set_channels);
    parsed = true;
  } catch (...) {
    error = std::current_exception();
  }
  // Weekly files that cannot be written for one cause (a full disk) are told once.
  TDataWriteFailures failures;
  // How far the read's samples went is written before any of them is stored: should the files
  // that count them as stored not be written after them, a slot taken meanwhile begins behind
  // them, and a read sends them where they went now. Where even that cannot be written, nothing
  // of the read is stored (the logger still holds it), and the folders are named with the cause.
  bool reach_kept = true;
  if ((mem_beyond_ & mem_passed_) != 0) {
    try {
      FCurModul->SetReached(mem_read_end_, static_cast<uint8_t>(mem_beyond_ & mem_passed_));
    } catch (const Exception& e) {
      reach_kept = false;
      failures.Add(FCurModul->GetIniName(), e);
      for (const TDtData* set : sets) failures.Add(set->Path, e);
    } catch (...) {
      reach_kept = false;
      if (!error) error = std::current_exception();
    }
  }
  // Every data set taken is written and given back, also after an error. A channel whose data
  // could not all be written keeps its last update, so that the next read fetches them again.
  uint8_t failed = 0;
  {
    // The weekly files are renamed into place before their folders are flushed, once each and
    // before the last updates that count them as stored are written.
    TAtomicWriteBatch batch;
    for (size_t i = 0; i < sets.size(); ++i) {
      TDtData* set = sets[i];
      if (!reach_kept) {
        failed |= set_channels[i];
        set->FreeBuffer();
        set->Unlock();
        continue;
      }
      try {
        set->NotStored.clear();
        // The files take what the user permits, but for the records that may not replace others.
        uint8_t flags = 0;
        if (DataGlobals && DataGlobals->PermitOverwrite) flags |= dfPermitOverwrite;
        if (DataGlobals && DataGlobals->PermitInsert) flags |= dfPermitInsert;
        set->Flags = flags;
        const int32_t flushed = set->Flush();
        // New readings the folder's files refused: they hold others of their times.
        for (const TDtStamp& t : set->NotStored)
          if (i < mem_set_subs_.size() && mem_set_subs_[i].new_at.count(int64_t{t.Date} * 86400 + t.Time))
            NoteNotStored(mem_set_subs_[i].sub, t);
        set->NotStored.clear();
        if (flushed != drDone) {
          failed |= set_channels[i];
          if (!failures.Told(set->Path)) failures.AddUntold(set->Path);
        } else {
          mem_stored_ = true;
        }
        set->FreeBuffer();
        set->NavigatorChanged();
      } catch (...) {
        failed |= set_channels[i];
        if (!error) error = std::current_exception();
      }
      set->Unlock();
    }
    // A channel is stored only once the folders hold its weekly files on the disk; which of them
    // failed is not known, so every channel is fetched again.
    try {
      batch.SyncFolders();
    } catch (const EWriteError& e) {
      for (size_t i = 0; i < sets.size(); ++i) {
        failed |= set_channels[i];
        if (!failures.Told(sets[i]->Path)) ReportDataFileError(sets[i]->Path, e);
      }
    }
  }
  if (registry) registry->Unlock();
  if (failed != 0 || error) mem_store_failed_ = true;
  failures.Show();
  if (mem_bad_headers_ > 0)
    Report(Format(LoadResString("deh_BlockHeadErrCntF"), std::exchange(mem_bad_headers_, 0)), TMsgDlgType::mtWarning);
  if (!mem_not_stored_.empty()) {
    int64_t count = 0;
    std::string names;
    TDtStamp first{};
    for (const auto& [sub, kept] : mem_not_stored_) {
      names += (names.empty() ? "" : ", ") + sub->Name();
      if (count == 0 || DtStampLater(first, kept.first)) first = kept.first;
      count += kept.count;
    }
    mem_not_stored_.clear();
    Report(Format(LoadResString("deh_ReadingsKeptF"), static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX)), names,
                  FormatDateTime("ddddd tt", DtStampToDateTime(first))),
           TMsgDlgType::mtWarning);
  }
  // Blocks without a sample from the start on: the user learns that there was nothing new, as
  // after a read without blocks.
  if (parsed && mem_new_samples_ == 0 && MsgHandler)
    MsgHandler->HandleMessage(EmptyReadText(), "", TMsgDlgType::mtInformation, mbOK, 0, 0, true, mkWarning);
  if (parsed && reach_kept) {
    // All channels' last updates in one rewrite of the module's file.
    FCurModul->SetTakenReads(mem_reads_, mem_last_, static_cast<uint8_t>(mem_taken_ & ~failed), mem_passed_);
    MemDataLog("finished analysing received data !");
    MemStream.Clear();
  }
  if (error) std::rethrow_exception(error);
}

bool TTv10DevHndl::ReadMemAnonym(bool interactive, bool disconnect) {
  // Whether the logger has a memory to read is known once the read's own configuration read
  // has identified it, not from an earlier read of maybe another logger.
  bool no_memory = false;
  bool ok = WithConnection("TTv10DevHndl.ReadMemAnonym: Connection or ComPort nil!", disconnect, [&] {
    if (!Connected(interactive)) return false;
    auto* p = NewProtocol<TTv10ReadMemProt>();
    p->Port = Connection->Port();
    p->Interactive = interactive;
    p->SendTimeOut = SendDataTimeOut;
    p->AnswerTimeOut = GetAnswerTimeOut();
    p->MaxEEVersion = kMaxEEVersion;
    p->ReadOffl->ChannelPauseMs = ChannelPauseMs;
    p->OnMemStart = [this](TComProtocol* s) { ReadMemSetDT(static_cast<TTv10ReadMemProt*>(s)); };
    // Fired by the configuration child, with itself as sender.
    p->OnConfigRead = [this](TComProtocol* s) { FindOrCreateModul(static_cast<TTv10RdCfgProt*>(s)); };
    p->OnBlockRead = [this](TComProtocol* s) { ReadMemBlockRead(static_cast<TTv10ReadOfflProt*>(s)); };
    p->OnReadDone = [this](TComProtocol*, int32_t) { ReadMemBlocksFin(); };
    FCurModul = nullptr;
    EEChanged = false;
    mem_stored_ = false;
    mem_store_failed_ = false;
    mem_start_.fill(Tv10MemReadEpoch());
    // Blocks left by a read that failed would run into this read's first header.
    MemStream.Clear();
    mem_block_no_ = 0;
    LastAlarmMailTime = 0;
    if (AlarmChannels) AlarmChannels->Clear();
    bool result = false;
    try {
      result = p->Execute();
    } catch (...) {
      if (AlarmChannels) AlarmChannels->Clear();
      RegisterNewModul();
      throw;
    }
    if (AlarmChannels) {
      try {
        AlarmChannels->LogAlarms();
        AlarmChannels->MailAlarms();
      } catch (...) {
      }
      AlarmChannels->Clear();
    }
    no_memory = p->DevKind == 7;
    // A new logger's registration may use the line itself (its sensors switched to the default
    // temperature unit are written to it), which ends this read's protocol objects.
    RegisterNewModul();
    return result;
  });
  if (ok && !no_memory && interactive && FCurModul && AutoMonitor && AutoMonitor->Enabled() && DbShell && DtNavigator) {
    // The trail records a read whose data are in the archive; one that could not store them
    // all has told the user why, and its channels not stored are read again next time.
    if (!mem_store_failed_) AddAuditEvent(TDY_AuditEventKind::DeviceData, std::to_string(FCurModul->Kennung()));
    TDateTime newest = Tv10MemReadEpoch();
    for (int slot = 1; slot <= std::min(FCurModul->GetSlotCount(), 4); ++slot)
      newest = std::max(newest, FCurModul->GetLastUpdate(slot));
    auto* nav = dynamic_cast<TDtNavigator*>(DtNavigator);
    const bool too_early = nav && nav->Dt1Stop.Date != NoDayNo && DtStampToDateTime(nav->Dt1Stop) < newest;
    // Only data that were stored are offered.
    if (mem_stored_ && (DbShell->GetSelDevice() != FCurModul || too_early) && MsgHandler) {
      const uint16_t answer =
          MsgHandler->HandleMessage(LoadResString("deh_SwitchToCurData"), "", TMsgDlgType::mtConfirmation,
                                    mbYes | mbNo | mbHelp, 3530, mrYes, false, mkQuestion);
      if (answer == mrYes) {
        SelectModul(FCurModul);
        if (too_early) nav->GotoNewest();
      }
    }
  }
  return ok;
}

}  // namespace qv
