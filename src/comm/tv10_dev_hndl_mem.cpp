// The logger handler's memory read-out: start dates, collecting the blocks, and storing the
// measurement blocks into the weekly data sets of the sensors.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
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
    if (last == never) continue;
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

// A block goes to a sub-module of the sensor its header names, never to one of another sensor,
// whose range would give its words other values, and never to one that holds data after its
// first sample to store (another slot's, at that time): the one that keeps the block's first
// value stored before, else the channel's holder when it holds that sensor, else the one that
// held the channel with that sensor before (its history, also when an earlier block of this read
// made it), else, for the two-slot kinds, one with that sensor that holds no slot and then any
// with it, else a new one.
TTv10SubModul* TTv10DevHndl::MemSubModul(const TTv10MeasHeader& h, const TDtStamp& at, TTv10SubModul* keeps) {
  std::vector<TTv10SubModul*> subs;
  for (TTavra2GSubMod* s : FCurModul->SubModuls())
    if (auto* sub = dynamic_cast<TTv10SubModul*>(s)) subs.push_back(sub);
  auto same_sensor = [&h](const TTv10SubModul* sub) {
    return sub->SensorPcb == h.SensorPcb && sub->SensorType == h.SensorType;
  };
  // The sample comes after what this read gave a sub-module so far, and finds no record of its
  // time there (another slot's: all slots log at the same times).
  const auto room = [&](const TTv10SubModul* sub) {
    if (const auto given = mem_given_.find(sub); given != mem_given_.end() && !DtStampLater(at, given->second))
      return false;
    const std::optional<TDtStamp> newest = sub->NewestRecord();
    return !newest || DtStampLater(at, *newest) || !sub->HoldsRecordAt(at);
  };
  if (keeps && room(keeps)) return keeps;
  const auto first_of = [&](const auto& fits) -> TTv10SubModul* {
    for (TTv10SubModul* sub : subs)
      if (same_sensor(sub) && fits(sub) && room(sub)) return sub;
    return nullptr;
  };
  const auto slotless = [this](const TTv10SubModul* sub) { return FCurModul->SlotHeld(sub) == 0; };
  if (auto* sub = first_of([&](const TTv10SubModul* s) { return s->ModChanNum == h.Channel; })) return sub;
  // Of several histories of the channel, the one that held it last holds the newest data.
  TTv10SubModul* history = nullptr;
  std::optional<TDtStamp> history_newest;
  for (TTv10SubModul* sub : subs) {
    if (!same_sensor(sub) || !slotless(sub) || sub->LastChanNum != h.Channel || !room(sub)) continue;
    const std::optional<TDtStamp> newest = sub->NewestRecord();
    if (!history || (newest && (!history_newest || DtStampLater(*newest, *history_newest))))
      history = sub, history_newest = newest;
  }
  if (history) return history;
  if (DevKind != 6) {
    if (auto* sub = first_of(slotless)) return sub;
    if (auto* sub = first_of([](const TTv10SubModul*) { return true; })) return sub;
  }
  return FCurModul->CreateSensorSubModul(h.SensorPcb, h.SensorType, h.E2Version, h.Channel);
}

void TTv10DevHndl::StoreMemStream(std::vector<TDtData*>& sets, std::vector<uint8_t>& set_channels) {
  const uint8_t* data = MemStream.Memory();
  const size_t size = static_cast<size_t>(MemStream.Size());
  const bool data_log = MsgHandler && MsgHandler->WriteDataLog();
  std::array<TDateTime, 4> newest{};
  for (int ch = 1; ch <= 4; ++ch) newest[static_cast<size_t>(ch - 1)] = FCurModul->GetLastUpdate(ch);
  // Every header first; the blocks are then stored in the order of their times. A probe that moved
  // to another slot goes on in one data set with both slots' blocks, which must arrive there in
  // the order of time: a record is not put in front of a newer one.
  struct Block {
    TTv10MeasHeader h;
    size_t pos;  // of its first value word
    int number;
  };
  std::vector<Block> blocks;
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
  std::stable_sort(blocks.begin(), blocks.end(),
                   [](const Block& a, const Block& b) { return DtStampLater(HeaderStamp(b.h), HeaderStamp(a.h)); });

  std::unique_ptr<TDtRecord> rec;
  mem_given_.clear();
  // What each sensor sub-module held before this read, read once from the first block that meets
  // its data on (the blocks come in the order of their times), not once a block.
  struct StoredBefore {
    TDtStamp from;
    std::map<std::pair<uint16_t, int32_t>, std::vector<std::optional<double>>> values;
  };
  std::map<const TTv10SubModul*, StoredBefore> stored_before;
  for (const Block& b : blocks) {
    const TTv10MeasHeader& h = b.h;
    pos = b.pos;
    const std::string nr = std::to_string(b.number);
    int32_t kinds[3];
    const int32_t kind_count = Tv10SaveModeKinds(h.SaveMode, kinds);
    MemDataLog("block " + nr + " - " + std::to_string(kind_count) + " values for channel (min/max/avg)");

    const TDtStamp start = HeaderStamp(h);
    const int32_t interval_s = h.SaveInt * 60;
    const size_t words = std::min<size_t>(h.ValueCount, (size - pos) / 2);
    if (words < h.ValueCount) MemDataLog("block " + nr + " - the data end before its last value");
    const size_t samples = words / static_cast<size_t>(kind_count);
    // A sample found in a folder of the block's sensor was stored before (by an earlier read, or
    // by one whose last updates could not be written): it is not stored again, neither there nor
    // elsewhere, and the block goes on where its first sample is.
    std::vector<bool> stored_already(samples, false);
    TTv10SubModul* keeps = nullptr;
    if (samples > 0) {
      for (TTavra2GSubMod* s : FCurModul->SubModuls()) {
        auto* other = dynamic_cast<TTv10SubModul*>(s);
        if (!other || other->SensorPcb != h.SensorPcb || other->SensorType != h.SensorType) continue;
        const std::optional<TDtStamp> other_newest = other->NewestRecord();
        if (!other_newest || DtStampLater(start, *other_newest)) continue;
        TDtRecord rounded(other->Channels() ? other->Channels()->ValueCount() : 0);
        if (kinds[0] >= rounded.ValueCount()) continue;
        auto [held, fresh] = stored_before.try_emplace(other);
        if (fresh || DtStampLater(held->second.from, start)) {
          held->second = {start, {}};
          other->EachStoredRecord(start, *other_newest, [&](const TDtRecord& r) {
            std::vector<std::optional<double>>& values = held->second.values[{r.Date, r.Time}];
            for (int32_t k = 0; k < r.ValueCount(); ++k)
              values.push_back(r.ValueMissing(k) ? std::nullopt : std::optional<double>(r.GetValues(k)));
          });
        }
        TDtStamp at = start;
        for (size_t j = 0; j < samples; ++j, IncDtStampSecs(at, interval_s)) {
          const auto found = held->second.values.find({at.Date, at.Time});
          if (found == held->second.values.end() || found->second.size() <= static_cast<size_t>(kinds[0])) continue;
          rounded.SetValues(kinds[0], other->RawToValue(GetLE16(data + pos + 2 * j * static_cast<size_t>(kind_count))));
          if (found->second[static_cast<size_t>(kinds[0])] != rounded.GetValues(kinds[0])) continue;
          stored_already[j] = true;
          if (j == 0 && !keeps) keeps = other;
        }
      }
    }
    TDtStamp at = start;
    size_t first_new = 0;
    while (first_new < samples && stored_already[first_new]) ++first_new, IncDtStampSecs(at, interval_s);
    // A block stored whole already stays where it is.
    TTv10SubModul* sub = first_new == samples && keeps ? keeps : MemSubModul(h, at, keeps);
    auto* set = sub ? dynamic_cast<TDtData*>(sub->Data()) : nullptr;
    if (!set) throw Exception("TTv10DevHndl.ReadMemBlocksFin: no data set for channel " + std::to_string(h.Channel));
    auto known = std::find(sets.begin(), sets.end(), set);
    if (known == sets.end()) {
      set->Lock();
      sets.push_back(set);
      set_channels.push_back(0);
      if (set->NewBuffer() != drDone) throw Exception("TTv10DevHndl.ReadMemBlocksFin: the data set cannot take data");
      uint8_t flags = 0;
      if (DataGlobals && DataGlobals->PermitOverwrite) flags |= dfPermitOverwrite;
      if (DataGlobals && DataGlobals->PermitInsert) flags |= dfPermitInsert;
      set->Flags = flags;
      known = sets.end() - 1;
    }
    set_channels[static_cast<size_t>(known - sets.begin())] |= static_cast<uint8_t>(1u << (h.Channel - 1));
    if (!rec || rec->ValueCount() != set->DtRec()->ValueCount())
      rec = std::make_unique<TDtRecord>(set->DtRec()->ValueCount());

    // A gap since the newest stored value is marked by an empty record before the block's first
    // sample to store.
    const TDtStamp stored = set->GetNewestDt();
    const double slack_s = interval_s + std::min(interval_s / 2.0, 600.0);
    if (first_new < samples && (stored.Date == NoDayNo || stored.Time < 0 || DtStampDiffSecs(stored, at) > slack_s)) {
      rec->Clear();
      rec->Date = at.Date;
      rec->Time = at.Time;
      set->InsertRecord(*rec);
    }

    TDateTime& channel_newest = newest[static_cast<size_t>(h.Channel - 1)];
    TDtStamp t = start;
    std::string date_text, time_text;
    for (size_t i = 0; i < words; ++i) {
      const int32_t k = static_cast<int32_t>(i % static_cast<size_t>(kind_count));
      if (k == 0) {
        rec->Clear();
        rec->Date = t.Date;
        rec->Time = t.Time;
        const TDateTime when = DtStampToDateTime(t);
        date_text = FormatDateTime("ddddd", when);
        time_text = FormatDateTime("tt", when);
        IncDtStampSecs(t, interval_s);
      }
      const uint8_t* w = data + pos + 2 * i;
      const double value = sub->RawToValue(static_cast<uint16_t>(w[0] | (w[1] << 8)));
      if (kinds[k] < rec->ValueCount()) rec->SetValues(kinds[k], value);
      if (AlarmChannels)
        AlarmChannels->AddSample(FCurModul->Name(), FCurModul->Kennung(), h.Channel, kinds[k], "", sub->Decimals(),
                                 sub->AlarmMin(), sub->AlarmMax(), date_text, time_text, value);
      if (data_log)
        MemDataLog("block " + nr + " - " + "Device" + ": " + FCurModul->Name() + " " + date_text + " " + time_text +
                   " " + "Value" + ": " + FloatToStrFixed(value, 0, sub->Decimals()));
      // Only whole samples are stored; the newest time follows what is stored, so that an
      // incomplete last sample is read again next time.
      if (k == kind_count - 1) {
        if (!stored_already[i / static_cast<size_t>(kind_count)]) {
          set->InsertRecord(*rec);
          mem_given_[sub] = TDtStamp{rec->Date, rec->Time};
        }
        const TDateTime stamp = DtStampToDateTime(TDtStamp{rec->Date, rec->Time});
        channel_newest = std::max(channel_newest, stamp);
        // A logger may send blocks (its current one, an empty one) also when nothing is newer
        // than the start asked for: such samples are stored again but are not new.
        if (stamp >= mem_start_[static_cast<size_t>(h.Channel - 1)] - kHalfSecond) ++mem_new_samples_;
      }
    }
    pos += 2 * words;
    MemDataLog("finished analysing block " + nr);
  }
  // Taken over by the caller once the data sets are written.
  for (int ch = 1; ch <= 4; ++ch) mem_newest_[static_cast<size_t>(ch - 1)] = newest[static_cast<size_t>(ch - 1)];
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
  std::exception_ptr error;
  bool parsed = false;
  try {
    StoreMemStream(sets, set_channels);
    parsed = true;
  } catch (...) {
    error = std::current_exception();
  }
  // Every data set taken is written and given back, also after an error. A channel whose data
  // could not all be written keeps its last update, so that the next read fetches them again.
  uint8_t failed = 0;
  // Weekly files that cannot be written for one cause (a full disk) are told once.
  TDataWriteFailures failures;
  {
    // The weekly files are renamed into place before their folders are flushed, once each and
    // before the last updates that count them as stored are written.
    TAtomicWriteBatch batch;
    for (size_t i = 0; i < sets.size(); ++i) {
      TDtData* set = sets[i];
      try {
        if (set->Flush() != drDone) {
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
  // Blocks without a sample from the start on: the user learns that there was nothing new, as
  // after a read without blocks.
  if (parsed && mem_new_samples_ == 0 && MsgHandler)
    MsgHandler->HandleMessage(EmptyReadText(), "", TMsgDlgType::mtInformation, mbOK, 0, 0, true, mkWarning);
  if (parsed) {
    // All channels' last updates in one rewrite of the module's file.
    FCurModul->SetLastUpdates(mem_newest_, static_cast<uint8_t>(~failed & 0x0F));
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
