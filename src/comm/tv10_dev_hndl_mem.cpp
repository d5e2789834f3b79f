// The logger handler's memory read-out: start dates, collecting the blocks, and storing the
// measurement blocks into the weekly data sets of the sensors.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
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

namespace {

// Where the samples of one read go: to the folder that their channel and sensor name, whatever
// other folders hold. That is the folder of the sensor that stood for the channel when the sample
// was logged. When that was is told by how far the channel's clock had come (reached): the latest
// time the logger kept in the channel up to the sample, so that a sample logged after its clock
// was set back goes where the samples before it went.
//  - The channel's holder stands for it since the channel's last update when it took the slot.
//  - Before that, and for a folder without a slot or one whose probe moved on to another slot, the
//    times the folders of the sensor took the channel tell: the one whose time there had begun
//    last, for a sample older than all, the oldest. A folder's time lasts until another of the
//    sensor takes the channel: a probe's last samples in a slot it left are its own.
//  - Else, for the two-slot kinds, a folder of the sensor that never held a channel (an older
//    installation's), which stands for the channel from now on.
//  - Else a new folder for the sensor, which stands for the channel from the sample on.
class TSampleRouter {
public:
  TSampleRouter(TTv10Modul* module, uint8_t kind) : module_(module), kind_(kind) {}
  TTv10SubModul* Folder(const TTv10MeasHeader& h, TDateTime reached) {
    const int32_t channel = h.Channel;
    // Most samples are the holder's: it is looked for once a block.
    if (&h != block_) {
      block_ = &h;
      holder_ = dynamic_cast<TTv10SubModul*>(module_->GetSubModul(channel));
      if (holder_ && (holder_->SensorPcb != h.SensorPcb || holder_->SensorType != h.SensorType)) holder_ = nullptr;
    }
    if (holder_ && holder_->TakenAt() < reached - kHalfSecond) return holder_;
    std::vector<TTv10SubModul*> of_sensor;
    for (TTavra2GSubMod* s : module_->SubModuls())
      if (auto* sub = dynamic_cast<TTv10SubModul*>(s);
          sub && sub->SensorPcb == h.SensorPcb && sub->SensorType == h.SensorType)
        of_sensor.push_back(sub);
    const TTv10SubModul* holder = holder_;
    const TDateTime at = reached - kHalfSecond;
    std::optional<Candidate> chosen;
    for (TTv10SubModul* sub : of_sensor)
      for (const TChanStint& stint : sub->ChanStints) {
        if (stint.chan != channel) continue;
        const Candidate c{sub, stint.from, stint.take, stint.from < at, sub->NewestRecord()};
        if (!chosen || Before(c, *chosen, holder)) chosen = c;
      }
    if (chosen) return chosen->sub;
    if (kind_ != 6) {
      TTv10SubModul* older = nullptr;
      std::optional<TDtStamp> older_newest;
      for (TTv10SubModul* sub : of_sensor) {
        if (module_->SlotHeld(sub) != 0 || sub->LastChanNum != 0 || !sub->ChanStints.empty()) continue;
        const std::optional<TDtStamp> newest = sub->NewestRecord();
        if (!older || (newest && (!older_newest || DtStampLater(*newest, *older_newest))))
          older = sub, older_newest = newest;
      }
      if (older) {
        older->LastChanNum = channel;
        older->ChanStints = {{channel, 0, module_->NextTake()}};
        older->WriteIni();
        return older;
      }
    }
    // Its time in the channel begins with the sample: older ones were other folders'.
    return module_->CreateSensorSubModul(h.SensorPcb, h.SensorType, h.E2Version, channel, reached - kSecond);
  }

private:
  struct Candidate {
    TTv10SubModul* sub;
    TDateTime from;
    int32_t take;
    bool began;
    std::optional<TDtStamp> newest;
  };
  // Of the times that had begun, the one that began last; else the one that begins first. Of equal
  // beginnings (slots taken with nothing read between), the later taken, then the first one. Where
  // even that is not known (older installations), the holder's, then the one with the newest data.
  static bool Before(const Candidate& a, const Candidate& b, const TTv10SubModul* holder) {
    if (a.began != b.began) return a.began;
    if (a.from != b.from) return a.began ? a.from > b.from : a.from < b.from;
    if (a.take != b.take) return a.began ? a.take > b.take : a.take < b.take;
    if ((a.sub == holder) != (b.sub == holder)) return a.sub == holder;
    return a.newest && (!b.newest || DtStampLater(*a.newest, *b.newest));
  }

  TTv10Modul* module_;
  uint8_t kind_;
  const TTv10MeasHeader* block_ = nullptr;
  TTv10SubModul* holder_ = nullptr;
};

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
  // Each channel's newest sample given to a folder, taken over by the caller once the data sets
  // are written.
  for (int ch = 1; ch <= 4; ++ch) mem_newest_[static_cast<size_t>(ch - 1)] = FCurModul->GetLastUpdate(ch);
  // Every header first: where each sample goes follows the order in which the logger kept the
  // blocks, and they are stored in the order of their times.
  // Each sample's folder, decided in the order the logger kept the blocks. The samples of a block
  // that belong to two folders are stored as two parts.
  const std::vector<TMemBlock> blocks = ReadMemHeaders(data, size);
  std::vector<TMemPart> parts;
  std::array<TDateTime, 4> reached{};
  TSampleRouter router(FCurModul, DevKind);
  for (const TMemBlock& b : blocks) {
    const TTv10MeasHeader& h = b.h;
    int32_t kinds[3];
    const auto kind_count = static_cast<size_t>(Tv10SaveModeKinds(h.SaveMode, kinds));
    const size_t words = std::min<size_t>(h.ValueCount, (size - b.pos) / 2);
    if (words < h.ValueCount) MemDataLog("block " + std::to_string(b.number) + " - the data end before its last value");
    TDateTime& channel_reached = reached[static_cast<size_t>(h.Channel - 1)];
    TDtStamp t = HeaderStamp(h);
    for (size_t first = 0; first < words; first += kind_count, IncDtStampSecs(t, h.SaveInt * 60)) {
      channel_reached = std::max(channel_reached, DtStampToDateTime(t));
      TTv10SubModul* sub = router.Folder(h, channel_reached);
      const size_t n = std::min(kind_count, words - first);
      if (!parts.empty() && parts.back().block == &b && parts.back().sub == sub)
        parts.back().words += n;
      else
        parts.push_back({&b, first, n, t, sub});
    }
  }
  // Stored in the order of their times: a probe that moved to another slot goes on in one data set
  // with both slots' blocks, and a record is not put in front of a newer one.
  std::stable_sort(parts.begin(), parts.end(),
                   [](const TMemPart& a, const TMemPart& b) { return DtStampLater(b.start, a.start); });

  std::unique_ptr<TDtRecord> rec;
  for (const TMemPart& part : parts) StoreMemPart(part, data, sets, set_channels, rec);
}

// Stores a part of a block in its folder's data set, taking the set (locked, with a new buffer)
// when the read first meets it.
void TTv10DevHndl::StoreMemPart(const TMemPart& part, const uint8_t* data, std::vector<TDtData*>& sets,
                                std::vector<uint8_t>& set_channels, std::unique_ptr<TDtRecord>& rec) {
  const bool data_log = MsgHandler && MsgHandler->WriteDataLog();
  const TTv10MeasHeader& h = part.block->h;
  const std::string nr = std::to_string(part.block->number);
  int32_t kinds[3];
  const int32_t kind_count = Tv10SaveModeKinds(h.SaveMode, kinds);
  MemDataLog("block " + nr + " - " + std::to_string(kind_count) + " values for channel (min/max/avg)");
  const int32_t interval_s = h.SaveInt * 60;
  TTv10SubModul* sub = part.sub;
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

  // A gap since the newest stored value is marked by an empty record at the start. Samples
  // before it (read again, or logged after the clock was set back) meet the records stored in
  // their folder, which refuse or take them as the folder permits.
  const std::optional<TDtStamp> stored = sub->NewestRecord();
  const double slack_s = interval_s + std::min(interval_s / 2.0, 600.0);
  if (part.words >= static_cast<size_t>(kind_count) && (!stored || DtStampDiffSecs(*stored, part.start) > slack_s)) {
    rec->Clear();
    rec->Date = part.start.Date;
    rec->Time = part.start.Time;
    set->InsertRecord(*rec);
  }

  TDateTime& channel_newest = mem_newest_[static_cast<size_t>(h.Channel - 1)];
  TDtStamp t = part.start;
  std::string date_text, time_text;
  const uint8_t* words = data + part.block->pos + 2 * part.first_word;
  for (size_t i = 0; i < part.words; ++i) {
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
    const double value = sub->RawToValue(GetLE16(words + 2 * i));
    if (kinds[k] < rec->ValueCount()) rec->SetValues(kinds[k], value);
    if (AlarmChannels)
      AlarmChannels->AddSample(FCurModul->Name(), FCurModul->Kennung(), h.Channel, kinds[k], "", sub->Decimals(),
                               sub->AlarmMin(), sub->AlarmMax(), date_text, time_text, value);
    if (data_log)
      MemDataLog("block " + nr + " - " + "Device" + ": " + FCurModul->Name() + " " + date_text + " " + time_text + " " +
                 "Value" + ": " + FloatToStrFixed(value, 0, sub->Decimals()));
    // Only whole samples are stored; the newest time follows what is stored, so that an
    // incomplete last sample is read again next time.
    if (k == kind_count - 1) {
      set->InsertRecord(*rec);
      const TDateTime stamp = DtStampToDateTime(TDtStamp{rec->Date, rec->Time});
      channel_newest = std::max(channel_newest, stamp);
      // A logger may send blocks (its current one, an empty one) also when nothing is newer
      // than the start asked for: such samples are stored again but are not new.
      if (stamp >= mem_start_[static_cast<size_t>(h.Channel - 1)] - kHalfSecond) ++mem_new_samples_;
    }
  }
  MemDataLog("finished analysing block " + nr);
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
  // How far each channel's samples went is kept, also where they could not all be stored: a slot
  // taken before they are read again is its taker's only from there on, so that they go where
  // they went now. The disk that refused them has been named; the module keeps it in memory.
  if (failed != 0 || error) {
    try {
      FCurModul->SetReached(mem_newest_);
    } catch (const std::exception&) {
    }
  }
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
