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
#include "comm/tv10_sample_router.h"
#include "datastore/data_globals.h"
#include "datastore/dt_data.h"
#include "datastore/dt_navigator.h"
#include "datastore/kw_data.h"
#include "datastore/kw_week.h"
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

// A read that asked from the logger's beginning on is sent all the channel holds.
bool AsksForAll(TDateTime start) { return start <= Tv10MemReadEpoch() + kHalfSecond; }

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
    const TDateTime unstored = FCurModul->UnstoredFrom(slot);
    // A channel read before counts, and so does one whose samples a read could not all store: it
    // starts where its stored samples end, or earlier where that read left samples of earlier times
    // unstored; one cleared since starts at its beginning, whatever its clock was set to.
    if (last == never && FCurModul->ReachedUpTo(slot).at <= last && !FCurModul->ClearedSinceRead(slot) && unstored <= 0)
      continue;
    const TDateTime start = SlotStart(slot);
    if (!any || start < proposal) proposal = start;
    any = true;
  }
  if (any) return proposal;
  TSystemClock system;
  const TDateTime now = (Clock ? Clock : static_cast<const TWallClock*>(&system))->Now();
  // DayOfWeek counts from Sunday = 1; the week starts on Monday.
  return std::floor(now) - (DayOfWeek(now) + 5) % 7;
}

TDateTime TTv10DevHndl::SlotStart(int slot) const {
  if (!FCurModul) throw Exception("TTv10DevHndl.ReadMemSetDT: FCurModul is NIL!");
  const TDateTime unstored = FCurModul->UnstoredFrom(slot), next = FCurModul->GetLastUpdate(slot) + kSecond;
  return unstored > 0 ? std::min(unstored, next) : next;
}

void TTv10DevHndl::ReadMemSetDT(TTv10ReadMemProt* p) {
  if (!FCurModul) throw Exception("TTv10DevHndl.ReadMemSetDT: FCurModul is NIL!");
  const int slots = std::min(FCurModul->GetSlotCount(), 4);
  for (int slot = 1; slot <= slots; ++slot) p->SetDateTime(slot, SlotStart(slot));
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

// The samples of each channel of a read, in the order the logger kept them: each one's place (its
// time, the latest time its channel had logged up to it, itself included, and which of the samples
// of that time and latest time it is) and its sensor. The places are the same whatever start the
// read asked for, as the logger sends every sample from its start on: a place a read noted is found
// in later reads.
class TReadStreams {
public:
  void Add(int32_t channel, int64_t t, uint16_t sensor) {
    Stream& s = streams_.at(static_cast<size_t>(channel - 1));
    const int64_t at = s.samples.empty() ? t : std::max(s.samples.back().place.at, t);
    if (s.samples.empty() || at != s.samples.back().place.at) s.in_group.clear();
    int32_t nth = 1;
    const auto known = std::find_if(s.in_group.begin(), s.in_group.end(), [t](const auto& e) { return e.first == t; });
    if (known == s.in_group.end())
      s.in_group.emplace_back(t, 1);
    else
      nth = ++known->second;
    s.samples.push_back({{at, t, nth}, sensor, false});
  }
  size_t Count(int32_t channel) const { return streams_.at(static_cast<size_t>(channel - 1)).samples.size(); }
  std::vector<TRouteSample>& Samples(int32_t channel) { return streams_.at(static_cast<size_t>(channel - 1)).samples; }
  TChanPos Pos(int32_t channel, size_t index) const {
    const TMemPlace& p = streams_.at(static_cast<size_t>(channel - 1)).samples[index].place;
    return {AtSecs(p.at), AtSecs(p.tail), p.nth};
  }
  // The index of the channel's sample that lies where pos names; -1: not in this read.
  ptrdiff_t Find(int32_t channel, const TChanPos& pos) const {
    const std::vector<TRouteSample>& s = streams_.at(static_cast<size_t>(channel - 1)).samples;
    const TMemPlace p = Place(pos);
    auto i =
        std::lower_bound(s.begin(), s.end(), p.at, [](const TRouteSample& x, int64_t at) { return x.place.at < at; });
    for (; i != s.end() && i->place.at == p.at; ++i)
      if (i->place.tail == p.tail && i->place.nth == p.nth) return i - s.begin();
    return -1;
  }
  // Whether the channel's sample index lies behind pos: logged after the channel's samples had
  // come there. Behind a place not known (at 0) lies every sample; among the samples of its at, a
  // place that is not in this read tells none.
  bool After(int32_t channel, size_t index, const TChanPos& pos) const {
    if (pos.at <= 0) return true;
    const int64_t sample_at = streams_.at(static_cast<size_t>(channel - 1)).samples[index].place.at;
    const int64_t at = Secs(pos.at);
    if (sample_at != at) return sample_at > at;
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
  static TMemPlace Place(const TChanPos& pos) {
    if (pos.at <= 0) return {};
    return {Secs(pos.at), Secs(pos.tail), pos.nth};
  }
  static TChanPos Pos(const TMemPlace& p) {
    if (p.at <= 0) return {};
    return {AtSecs(p.at), AtSecs(p.tail), p.nth};
  }

private:
  struct Stream {
    std::vector<TRouteSample> samples;
    std::vector<std::pair<int64_t, int32_t>> in_group;  // the samples of each time since at last grew
  };
  std::array<Stream, 4> streams_;
};

uint16_t SensorKey(uint8_t pcb, uint8_t type) { return static_cast<uint16_t>(pcb << 8 | type); }

TStintEnd RouteEnd(TChanStintEnd end) {
  return end == TChanStintEnd::At ? TStintEnd::At : end == TChanStintEnd::Run ? TStintEnd::Run : TStintEnd::Open;
}
TChanStintEnd StintEnd(TStintEnd end) {
  return end == TStintEnd::At ? TChanStintEnd::At : end == TStintEnd::Run ? TChanStintEnd::Run : TChanStintEnd::Open;
}

TRouteStint RouteStint(const TChanStint& st) {
  TRouteStint out;
  out.chan = st.chan;
  out.from = st.from > 0 ? TReadStreams::Place(st.From()) : TMemPlace{};
  out.take = st.take;
  out.end = RouteEnd(st.end);
  out.until = TReadStreams::Place(st.until);
  return out;
}

TChanStint ChanStint(const TRouteStint& st) {
  TChanStint out = TChanStint::At(st.chan, TReadStreams::Pos(st.from), st.take);
  if (st.from.at <= 0) out.from = out.from_tail = 0, out.from_nth = 0;
  out.end = StintEnd(st.end);
  out.until = TReadStreams::Pos(st.until);
  return out;
}

bool SameStints(const std::vector<TChanStint>& a, const std::vector<TChanStint>& b) {
  const auto same_pos = [](const TChanPos& x, const TChanPos& y) {
    return std::llround(x.at * 86400) == std::llround(y.at * 86400) &&
           std::llround(x.tail * 86400) == std::llround(y.tail * 86400) && x.nth == y.nth;
  };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].chan != b[i].chan || a[i].take != b[i].take || a[i].end != b[i].end ||
        !same_pos(a[i].From(), b[i].From()) || (a[i].from <= 0) != (b[i].from <= 0) ||
        (a[i].end != TChanStintEnd::Open && !same_pos(a[i].until, b[i].until)))
      return false;
  return true;
}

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

// A sensor's folder as the user finds it: its logger's folder and its own ("DL001/DL005").
std::string FolderText(const std::string& dir) {
  std::string path = dir;
  while (!path.empty() && path.back() == '/') path.pop_back();
  const size_t own = path.rfind('/');
  if (own == std::string::npos || own == 0) return path;
  const size_t logger = path.rfind('/', own - 1);
  return path.substr(logger == std::string::npos ? 0 : logger + 1);
}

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

TTv10DevHndl::TMemPlan TTv10DevHndl::PlanMemRoute() {
  if (!FCurModul) throw Exception("TTv10DevHndl.ReadMemBlocksFin: FCurModul is NIL!");
  TMemPlan plan;
  const uint8_t* data = MemStream.Memory();
  const size_t size = static_cast<size_t>(MemStream.Size());
  plan.blocks = ReadMemHeaders(data, size);
  const std::vector<TMemBlock>& blocks = plan.blocks;
  for (const TMemBlock& b : blocks)
    if (const size_t words = std::min<size_t>(b.h.ValueCount, (size - b.pos) / 2); words < b.h.ValueCount)
      MemDataLog("block " + std::to_string(b.number) + " - the data end before its last value");
  TReadStreams streams;
  // Each channel's last whole sample: an incomplete one is read again next time.
  std::array<ptrdiff_t, 4>& last_whole = plan.last_whole;
  last_whole.fill(-1);
  EachSample(blocks, size, [&](const TMemBlock& b, size_t first, const TDtStamp& t, size_t index) {
    streams.Add(b.h.Channel, Secs(DtStampToDateTime(t)), SensorKey(b.h.SensorPcb, b.h.SensorType));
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

  // The samples that an earlier read took: sent it (they lie up to where its samples ended) and
  // at or after the start it asked for.
  for (int ch = 1; ch <= 4; ++ch) {
    std::vector<TRouteSample>& samples = streams.Samples(ch);
    for (const TTavra2GModul::TChanRead& read : FCurModul->TakenReads(ch)) {
      const int64_t from = read.from > 0 ? Secs(read.from) : std::numeric_limits<int64_t>::min();
      for (size_t k = 0; k < samples.size() && !streams.After(ch, k, read.end); ++k)
        if (samples[k].place.tail >= from) samples[k].again = true;
    }
  }

  // Each sample's folder: the folder whose time in the channel holds it, else one of its own.
  plan.folders = RouteFolders(plan.subs);
  plan.channels = RouteChannels();
  for (int ch = 1; ch <= 4; ++ch) plan.channels[static_cast<size_t>(ch - 1)].samples = std::move(streams.Samples(ch));
  // Whether a folder would refuse a record of a time: it holds one of that time, or records before
  // and after it where inserting is not permitted; from its weekly files, read when first asked
  // (a day around the read's times, for the records before and after them).
  struct TRecords {
    std::vector<int64_t> times;
    std::vector<uint8_t> empty;
    bool before = false, after = false;  // it holds records before the first, after the last
  };
  struct THeld {
    std::vector<TTv10SubModul*> subs;
    int64_t first_tail = std::numeric_limits<int64_t>::max(), last_tail = std::numeric_limits<int64_t>::min();
    bool insert = false;
    std::vector<std::optional<TRecords>> records;
  };
  auto state = std::make_shared<THeld>();
  state->subs = plan.subs;
  state->records.resize(plan.subs.size());
  state->insert = DataGlobals && DataGlobals->PermitInsert;
  for (const TRouteChannel& channel : plan.channels)
    for (const TRouteSample& sample : channel.samples) {
      state->first_tail = std::min(state->first_tail, sample.place.tail);
      state->last_tail = std::max(state->last_tail, sample.place.tail);
    }
  plan.held = [state](int32_t folder, int64_t tail, bool earlier) {
    if (folder < 0 || static_cast<size_t>(folder) >= state->subs.size() || state->first_tail > state->last_tail)
      return false;
    std::optional<TRecords>& r = state->records[static_cast<size_t>(folder)];
    if (!r) {
      r.emplace();
      const TTv10SubModul* sub = state->subs[static_cast<size_t>(folder)];
      TDtStamp first{}, last{};
      DateTimeToDtStamp(first, AtSecs(state->first_tail) - 1);
      DateTimeToDtStamp(last, AtSecs(state->last_tail) + 1);
      if (sub->HasDataFiles())
        for (const auto& [stamp, empty] : TKwData::StampsIn(sub->Dir(), sub->Channels(), first.Date, last.Date)) {
          r->times.push_back(Secs(DtStampToDateTime(stamp)));
          r->empty.push_back(empty ? 1 : 0);
        }
      const std::optional<TDtStamp> newest = sub->NewestRecord();
      r->after = newest && DtStampLater(*newest, last);
      const std::vector<int32_t> weeks = ScanKwFolder(sub->Dir());
      r->before = !weeks.empty() && weeks.front() < KwKeyOfDayNo(first.Date);
    }
    const auto at = std::lower_bound(r->times.begin(), r->times.end(), tail);
    if (at != r->times.end() && *at == tail) return true;
    if (state->insert || (at == r->times.begin() && !r->before && !earlier)) return false;
    return at == r->times.end() ? r->after : !r->empty[static_cast<size_t>(at - r->times.begin())];
  };
  plan.route = RouteSamples(plan.folders, plan.channels, DevKind, plan.held);
  return plan;
}

void TTv10DevHndl::StoreMemStream(std::vector<TDtData*>& sets, std::vector<uint8_t>& set_channels) {
  const uint8_t* data = MemStream.Memory();
  const size_t size = static_cast<size_t>(MemStream.Size());
  TMemPlan plan = PlanMemRoute();
  const std::vector<TMemBlock>& blocks = plan.blocks;
  const std::array<ptrdiff_t, 4>& last_whole = plan.last_whole;
  const TRoute& route = plan.route;
  TReadStreams streams;
  for (int ch = 1; ch <= 4; ++ch) streams.Samples(ch) = std::move(plan.channels[static_cast<size_t>(ch - 1)].samples);
  const std::vector<TTv10SubModul*> targets = TakeRoute(route, plan.subs);
  if (MsgHandler && MsgHandler->WriteDataLog()) {
    // Where each run of a channel's samples went, for the diagnose log.
    for (int ch = 1; ch <= 4; ++ch) {
      const std::vector<TRouteSample>& s = streams.Samples(ch);
      const std::vector<int32_t>& to = route.folder[static_cast<size_t>(ch - 1)];
      for (size_t k = 0; k < s.size();) {
        size_t end = k + 1;
        while (end < s.size() && to[end] == to[k] && s[end].sensor == s[k].sensor && s[end].again == s[k].again) ++end;
        const auto place = [&](size_t i) {
          const TMemPlace& p = s[i].place;
          return FormatDateTime("ddddd tt", AtSecs(p.tail)) +
                 (p.tail != p.at || p.nth != 1
                      ? " (" + FormatDateTime("ddddd tt", AtSecs(p.at)) + " #" + std::to_string(p.nth) + ")"
                      : "");
        };
        const TTv10SubModul* sub =
            to[k] >= 0 && static_cast<size_t>(to[k]) < targets.size() ? targets[static_cast<size_t>(to[k])] : nullptr;
        MemDataLog("channel " + std::to_string(ch) + ": " + std::to_string(end - k) + " samples of sensor " +
                   std::to_string(s[k].sensor >> 8) + "." + std::to_string(s[k].sensor & 0xFF) +
                   (s[k].again ? " read before" : "") + ", " + place(k) + " to " + place(end - 1) + ": " +
                   (sub ? FolderText(sub->Dir()) : std::string("not stored again")));
        k = end;
      }
    }
  }

  // The samples of a block that belong to two folders are stored as two parts.
  std::vector<TMemPart> parts;
  int64_t not_again = 0;
  EachSample(blocks, size, [&](const TMemBlock& b, size_t first, const TDtStamp& t, size_t index) {
    int32_t kinds[3];
    const auto kind_count = static_cast<size_t>(Tv10SaveModeKinds(b.h.SaveMode, kinds));
    const size_t n = std::min(kind_count, std::min<size_t>(b.h.ValueCount, (size - b.pos) / 2) - first);
    const auto c = static_cast<size_t>(b.h.Channel - 1);
    const int32_t folder = route.folder[c][index];
    if (folder == TRoute::kNowhere) {
      // Not stored again, but the logger holds it: the read was not empty.
      ++not_again;
      if (DtStampToDateTime(t) >= mem_start_[c] - kHalfSecond) ++mem_new_samples_;
      return;
    }
    TTv10SubModul* sub = targets[static_cast<size_t>(folder)];
    const bool own = route.own[c][index] != 0, again = streams.Samples(b.h.Channel)[index].again;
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
    mem_end_sensor_[c] = streams.Samples(ch)[static_cast<size_t>(last_whole[c])].sensor;
    // New samples of times before where the stored ones end: a start after them would not fetch them
    // again, but one where this read started does, and sees the samples as this one does.
    const std::vector<TRouteSample>& samples = streams.Samples(ch);
    const int64_t next = Secs(FCurModul->GetLastUpdate(ch)) + 1;
    bool earlier = false;
    for (size_t k = 0; k < samples.size() && !earlier; ++k)
      earlier = !samples[k].again && route.folder[c][k] != TRoute::kNowhere && samples[k].place.tail < next;
    mem_unstored_[c] = earlier ? std::max(mem_start_[c], Tv10MemReadEpoch()) : 0;
    mem_last_sensor_[c] = streams.Compare(ch, end, last) >= 0 ? mem_end_sensor_[c] : FCurModul->EndSensor(ch);
    mem_taken_ |= static_cast<uint8_t>(1u << c);
    const TChanPos reached = FCurModul->ReachedUpTo(ch);
    if (streams.Compare(ch, end, reached) >= 0) mem_passed_ |= static_cast<uint8_t>(1u << c);
    if (streams.Compare(ch, end, last) > 0) mem_beyond_ |= static_cast<uint8_t>(1u << c);
  }
  std::unique_ptr<TDtRecord> rec;
  for (const auto& [part, sample] : order) StoreMemSample(parts[part], sample, data, sets, set_channels, rec);
}

std::vector<TRouteFolder> TTv10DevHndl::RouteFolders(std::vector<TTv10SubModul*>& subs) const {
  std::vector<TRouteFolder> folders;
  for (TTavra2GSubMod* s : FCurModul->SubModuls()) {
    auto* sub = dynamic_cast<TTv10SubModul*>(s);
    if (!sub) continue;
    TRouteFolder folder;
    folder.id = sub->Id();
    folder.sensor = SensorKey(sub->SensorPcb, sub->SensorType);
    folder.slot = FCurModul->SlotHeld(sub);
    folder.older = folder.slot == 0 && sub->LastChanNum == 0 && sub->ChanStints.empty();
    if (const std::optional<TDtStamp> newest = sub->NewestRecord()) folder.newest = StampSeconds(*newest);
    for (const TChanStint& stint : sub->ChanStints) folder.stints.push_back(RouteStint(stint));
    subs.push_back(sub);
    folders.push_back(std::move(folder));
  }
  // The times the module keeps for samples that no sub-module stands for any more.
  for (const TTavra2GModul::TKeptTime& kept : FCurModul->KeptTimes()) {
    TRouteFolder folder;
    folder.sensor = SensorKey(kept.sensor[0], kept.sensor[1]);
    folder.kept = true;
    folder.stints.push_back(RouteStint(kept.stint));
    folders.push_back(std::move(folder));
  }
  return folders;
}

std::array<TRouteChannel, 4> TTv10DevHndl::RouteChannels() const {
  std::array<TRouteChannel, 4> channels;
  for (int ch = 1; ch <= 4; ++ch) {
    TRouteChannel& channel = channels[static_cast<size_t>(ch - 1)];
    channel.stored_end = TReadStreams::Place(FCurModul->LastPos(ch));
    channel.whole = AsksForAll(mem_start_[static_cast<size_t>(ch - 1)]);
    channel.reached = TReadStreams::Place(FCurModul->ReachedUpTo(ch));
    channel.reached_sensor = FCurModul->EndSensor(ch);
    if (const TDateTime unstored = FCurModul->UnstoredFrom(ch); unstored > 0) channel.unstored = Secs(unstored);
  }
  return channels;
}

std::vector<TTv10SubModul*> TTv10DevHndl::TakeRoute(const TRoute& route, const std::vector<TTv10SubModul*>& subs) {
  const std::vector<TTavra2GModul::TKeptTime> kept = FCurModul->KeptTimes();
  std::vector<TTv10SubModul*> targets(subs);
  targets.resize(subs.size() + kept.size(), nullptr);
  // A kept time that the read gave samples becomes a folder; one the read went past without any
  // held none.
  std::vector<uint8_t> used(subs.size() + kept.size(), 0);
  for (const auto& channel : route.folder)
    for (const int32_t f : channel)
      if (f >= 0 && static_cast<size_t>(f) < used.size()) used[static_cast<size_t>(f)] = 1;
  std::vector<TTavra2GModul::TKeptTime> still;
  for (size_t k = 0; k < kept.size(); ++k) {
    const size_t i = subs.size() + k;
    // Only a read of all the channel holds shows that none are left: one from a later start is not
    // sent those logged after the clock was set back.
    const int chan = kept[k].stint.chan;
    const bool whole = chan >= 1 && chan <= 4 && AsksForAll(mem_start_[static_cast<size_t>(chan - 1)]);
    if (used[i] || (whole && i < route.read_past.size() && route.read_past[i])) continue;
    TTavra2GModul::TKeptTime left = kept[k];
    if (i < route.stints.size() && !route.stints[i].empty()) left.stint = ChanStint(route.stints[i].front());
    left.stint.take = kept[k].stint.take;
    still.push_back(left);
  }
  const bool made =
      std::any_of(used.begin() + static_cast<ptrdiff_t>(subs.size()), used.end(), [](uint8_t u) { return u != 0; });
  const bool any = !route.news.empty() || !route.holders.empty() || made ||
                   std::any_of(route.changed.begin(), route.changed.end(), [](uint8_t c) { return c != 0; });
  if (!any) {
    // Times found to hold nothing are forgotten; the file follows with its next write.
    FCurModul->SetKeptTimes(still);
    return targets;
  }
  std::vector<TTavra2GSubMod*> touched;
  FCurModul->StoreSlotChange(
      [&] {
        FCurModul->SetKeptTimes(still);
        for (size_t k = 0; k < kept.size(); ++k) {
          const size_t i = subs.size() + k;
          if (!used[i]) continue;
          TChanStint stint =
              i < route.stints.size() && !route.stints[i].empty() ? ChanStint(route.stints[i].front()) : kept[k].stint;
          stint.take = kept[k].stint.take;
          TTv10SubModul* sub = FCurModul->CreateSensorSubModul(kept[k].sensor[0], kept[k].sensor[1], EEVersion, &stint);
          if (!sub)
            throw Exception("TTv10DevHndl.ReadMemBlocksFin: no folder for the sensor of channel " +
                            std::to_string(stint.chan));
          targets[i] = sub;
        }
        for (const TRoute::TNew& made : route.news) {
          if (made.older_of >= 0) {
            // An older installation's folder of the sensor stands for the channel from now on.
            TTv10SubModul* older = subs[static_cast<size_t>(made.older_of)];
            older->LastChanNum = made.stint.chan;
            targets.push_back(older);
            continue;
          }
          TChanStint stint = ChanStint(made.stint);
          TTv10SubModul* sub = FCurModul->CreateSensorSubModul(
              static_cast<uint8_t>(made.sensor >> 8), static_cast<uint8_t>(made.sensor & 0xFF), EEVersion, &stint);
          if (!sub)
            throw Exception("TTv10DevHndl.ReadMemBlocksFin: no folder for the sensor of channel " +
                            std::to_string(made.stint.chan));
          targets.push_back(sub);
        }
        for (size_t i = 0; i < targets.size() && i < route.stints.size(); ++i) {
          if (!route.changed[i] || !targets[i] || (i >= subs.size() && i < subs.size() + kept.size())) continue;
          std::vector<TChanStint> stints;
          for (const TRouteStint& st : route.stints[i]) {
            TChanStint out = ChanStint(st);
            if (out.take == 0) out.take = FCurModul->NextTake();
            stints.push_back(out);
          }
          // A new folder's take was given when it was made.
          if (i >= subs.size() + kept.size() && !targets[i]->ChanStints.empty() && !stints.empty())
            stints.front().take = targets[i]->ChanStints.front().take;
          if (SameStints(stints, targets[i]->ChanStints)) continue;
          targets[i]->ChanStints = std::move(stints);
          touched.push_back(targets[i]);
        }
        // A slot whose holder's run went to a folder of its own is that folder's.
        for (const auto& [slot, index] : route.holders) {
          TTv10SubModul* taker = targets[static_cast<size_t>(index)];
          if (TTavra2GSubMod* holder = FCurModul->GetSubModul(slot); holder && holder != taker) {
            if (holder->NewChanNum == holder->ModChanNum) holder->NewChanNum = 0;
            holder->ModChanNum = 0;
            holder->LastChanNum = holder->ChanStints.empty() ? 0 : holder->ChanStints.back().chan;
            touched.push_back(holder);
          }
          taker->ModChanNum = taker->NewChanNum = taker->LastChanNum = slot;
          touched.push_back(taker);
        }
        FCurModul->KeepTakeCount();
      },
      touched);
  return targets;
}

// Stores one sample of a part in its folder's data set, taking the set (locked, with a new buffer)
// when the read first meets it.
void TTv10DevHndl::StoreMemSample(const TMemPart& part, size_t sample, const uint8_t* data, std::vector<TDtData*>& sets,
                                  std::vector<uint8_t>& set_channels, std::unique_ptr<TDtRecord>& rec) {
  const bool data_log = MsgHandler && MsgHandler->WriteDataLog();
  const TTv10MeasHeader& h = part.block->h;
  const std::string nr = data_log ? std::to_string(part.block->number) : std::string();
  int32_t kinds[3];
  const int32_t kind_count = Tv10SaveModeKinds(h.SaveMode, kinds);
  const size_t first = sample * static_cast<size_t>(kind_count);
  const size_t words = std::min(static_cast<size_t>(kind_count), part.words - first);
  const size_t samples = (part.words + static_cast<size_t>(kind_count) - 1) / static_cast<size_t>(kind_count);
  if (sample == 0) MemDataLog("block " + nr + " - " + std::to_string(kind_count) + " values for channel (min/max/avg)");
  const int32_t interval_s = h.SaveInt * 60;
  TTv10SubModul* sub = part.sub;
  if (!part.set) {
    auto* set = sub ? dynamic_cast<TDtData*>(sub->Data()) : nullptr;
    if (!set) throw Exception("TTv10DevHndl.ReadMemBlocksFin: no data set for channel " + std::to_string(h.Channel));
    auto known = std::find(sets.begin(), sets.end(), set);
    if (known == sets.end()) {
      set->Lock();
      sets.push_back(set);
      set_channels.push_back(0);
      mem_set_subs_.push_back({sub});
      if (set->NewBuffer() != drDone) throw Exception("TTv10DevHndl.ReadMemBlocksFin: the data set cannot take data");
      set->KeepStoredAt.clear();
      set->NotStored.clear();
      known = sets.end() - 1;
    }
    part.set = set;
    part.set_index = static_cast<size_t>(known - sets.begin());
  }
  TDtData* set = part.set;
  const size_t set_index = part.set_index;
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
  // The texts of the time, for the alarm list and the data log only; a day's text is made once.
  std::string time_text;
  if (AlarmChannels || data_log) {
    if (mem_date_day_ != t.Date) {
      mem_date_day_ = t.Date;
      mem_date_text_ = FormatDateTime("ddddd", when);
    }
    time_text = FormatDateTime("tt", when);
  }
  const std::string& date_text = mem_date_text_;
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
    // Every reading refused is named, also one read before: the logger holds it still.
    if (!taken) NoteNotStored(sub, t);
    TMemSet& taken_by = mem_set_subs_[set_index];
    // The record the buffer holds for that time decides whether it may replace the stored one: the
    // folder's own, when it holds one. The samples come in the order of their times, each time's
    // own ones first, so the keys grow.
    if (taken && part.own) {
      taken_by.last_own = key;
    } else if (taken && taken_by.last_own != key && (set->KeepStoredAt.empty() || set->KeepStoredAt.back() != key)) {
      if (!set->KeepStoredAt.empty() && set->KeepStoredAt.back() > key)
        set->KeepStoredAt.insert(std::lower_bound(set->KeepStoredAt.begin(), set->KeepStoredAt.end(), key), key);
      else
        set->KeepStoredAt.push_back(key);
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
  known->second.push_back(t);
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
    // Nothing was logged since the samples read before: a probe this read's block shows in another
    // slot logged nothing more in the one it left.
    std::vector<TTv10SubModul*> subs;
    const std::vector<TRouteFolder> folders = RouteFolders(subs);
    TakeRoute(RouteSamples(folders, RouteChannels(), DevKind), subs);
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
  mem_date_day_ = 0xFFFF;
  mem_not_stored_.clear();
  mem_taken_ = mem_passed_ = mem_beyond_ = 0;
  mem_unstored_ = {};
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
  if ((mem_beyond_ & mem_passed_) != 0 ||
      std::any_of(mem_unstored_.begin(), mem_unstored_.end(), [](TDateTime t) { return t > 0; })) {
    try {
      FCurModul->SetReached(mem_read_end_, static_cast<uint8_t>(mem_beyond_ & mem_passed_), mem_end_sensor_,
                            mem_unstored_);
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
  std::vector<uint8_t> set_stored(sets.size(), 0);
  bool synced = true;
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
        // Readings the folder's files refused: they hold others of their times.
        for (const TDtStamp& t : set->NotStored)
          if (i < mem_set_subs_.size()) NoteNotStored(mem_set_subs_[i].sub, t);
        set->NotStored.clear();
        if (flushed != drDone) {
          failed |= set_channels[i];
          if (!failures.Told(set->Path)) failures.AddUntold(set->Path);
        } else {
          mem_stored_ = true;
          set_stored[i] = 1;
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
      synced = false;
      for (size_t i = 0; i < sets.size(); ++i) {
        failed |= set_channels[i];
        if (!failures.Told(sets[i]->Path)) ReportDataFileError(sets[i]->Path, e);
      }
    }
  }
  if (registry) registry->Unlock();
  // The read is recorded in the module's file once what it stored is; where that cannot be
  // written, its samples are read again.
  if (parsed && reach_kept) {
    try {
      // All channels' last updates in one rewrite of the module's file.
      FCurModul->SetTakenReads(mem_reads_, mem_last_, static_cast<uint8_t>(mem_taken_ & ~failed), mem_passed_,
                               mem_last_sensor_, mem_start_);
    } catch (const Exception& e) {
      failures.Add(FCurModul->GetIniName(), e);
      failed |= mem_taken_;
    }
    MemDataLog("finished analysing received data !");
    MemStream.Clear();
  }
  // A failure of the storing step itself (a folder that could not be made) is told with the files
  // that could not be written: in one box, which names the read, says what was stored, and that
  // the next read fetches the rest.
  std::string step_error;
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const Exception& e) {
      step_error = e.Message();
      error = nullptr;
    } catch (...) {
    }
  }
  if (failed != 0 || error || !step_error.empty()) mem_store_failed_ = true;
  if (!failures.Empty() || !step_error.empty()) {
    std::vector<std::string> saved;
    for (size_t i = 0; i < sets.size(); ++i) {
      const std::string folder = FolderText(sets[i]->Path);
      if (set_stored[i] && synced) {
        saved.push_back(folder);
        continue;
      }
      const auto* kw = dynamic_cast<const TKwData*>(sets[i]);
      if (!synced || !kw || kw->WeeksWritten.empty()) continue;
      std::string weeks;
      for (const std::string& week : kw->WeeksWritten)
        weeks += (weeks.empty() ? "" : ", ") + week.substr(0, week.rfind('.'));
      saved.push_back(Format(LoadResString("deh_SavedWeeksF"), folder, weeks));
    }
    std::string causes;
    for (const std::string& text : failures.TakeTexts()) causes += "\n" + text;
    if (!step_error.empty()) causes += "\n" + step_error;
    std::string saved_text;
    for (const std::string& folder : saved) saved_text += (saved_text.empty() ? "" : ", ") + folder;
    if (MsgHandler)
      MsgHandler->HandleMessage(
          Format(LoadResString("deh_NotAllSavedF"), LoadResString("deh_ReadMemory"), causes,
                 saved.empty() ? LoadResString("deh_NothingSaved") : Format(LoadResString("deh_SavedF"), saved_text)),
          "TTv10DevHndl.ReadMemBlocksFin", TMsgDlgType::mtError, mbOK, 0, 0, true, mkError);
  }
  if (mem_bad_headers_ > 0)
    Report(Format(LoadResString("deh_BlockHeadErrCntF"), std::exchange(mem_bad_headers_, 0)), TMsgDlgType::mtWarning);
  if (!mem_not_stored_.empty()) {
    // One line per folder: how many, its name, where it lies (the logger's folder and its own, as
    // the explorer shows them) and the slot it holds, and the first time; those its data hold other
    // readings of the times of (the clock was set back), and those between readings stored where
    // inserting is not permitted. A slot without a probe logs no readings to miss.
    std::string held_lines, between_lines;
    for (auto& [sub, times] : mem_not_stored_) {
      if (!sub->HoldsAProbe()) continue;
      std::sort(times.begin(), times.end(), [](const TDtStamp& a, const TDtStamp& b) { return DtStampLater(b, a); });
      std::set<std::pair<uint16_t, int32_t>> stored;
      if (!times.empty())
        for (const auto& [stamp, empty] :
             TKwData::StampsIn(sub->Dir(), sub->Channels(), times.front().Date, times.back().Date))
          if (!empty) stored.insert({stamp.Date, stamp.Time});
      int64_t held = 0, apart = 0;
      TDtStamp held_first{}, between_first{};
      for (const TDtStamp& t : times)
        if (stored.count({t.Date, t.Time})) {
          if (held++ == 0) held_first = t;
        } else if (apart++ == 0) {
          between_first = t;
        }
      const int64_t between = static_cast<int64_t>(times.size()) - held;
      const int32_t slot = FCurModul->SlotHeld(sub);
      const auto line = [&](int64_t count, const TDtStamp& first) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
        return "\n" + Format(LoadResString(n == 1 ? "deh_ReadingKeptLineF" : "deh_ReadingsKeptLineF"),
                             n == 1 ? LoadResString("deh_OneReading") : Format(LoadResString("deh_ReadingsCountF"), n),
                             sub->Name(), FolderText(sub->Dir()),
                             slot > 0 ? Format(LoadResString("deh_InChannelF"), slot) : LoadResString("deh_NoChannel"),
                             FormatDateTime("ddddd tt", DtStampToDateTime(first)));
      };
      if (held > 0) held_lines += line(held, held_first);
      if (between > 0) between_lines += line(between, between_first);
    }
    mem_not_stored_.clear();
    if (!held_lines.empty()) Report(Format(LoadResString("deh_ReadingsKeptF"), held_lines), TMsgDlgType::mtWarning);
    if (!between_lines.empty())
      Report(Format(LoadResString("deh_ReadingsBetweenF"), between_lines), TMsgDlgType::mtWarning);
  }
  // Blocks without a sample from the start on: the user learns that there was nothing new, as
  // after a read without blocks.
  if (parsed && mem_new_samples_ == 0 && MsgHandler)
    MsgHandler->HandleMessage(EmptyReadText(), "", TMsgDlgType::mtInformation, mbOK, 0, 0, true, mkWarning);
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
    if (mem_stored_ && !mem_store_failed_ && (DbShell->GetSelDevice() != FCurModul || too_early) && MsgHandler) {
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
