#pragma once
// The device handler of the logger family: runs the logger protocols for the user's commands
// and ties their results to the device tree (finding or creating the logger module by its
// Kennung, parsing and storing its configuration image).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "base/dt_stamp.h"
#include "base/file_stream2.h"
#include "comm/dev_handl_coll.h"
#include "comm/dev_handler0.h"
#include "comm/tv10_meas_header.h"
#include "comm/tv10_sample_router.h"
#include "devices/tavra2g_device.h"
#include "platform/rtl/date_time.h"

namespace qv {

class TTv10Modul;
class TTv10RdCfgProt;
class TTv10ReadMemProt;
class TTv10ReadOfflProt;
class TTv10SubModul;
class TDtData;
class TTv10ReadOnlProt;
class TTv10SyncClProt;
class TDtRecord;
struct TRecTask;
class TTavra2GSubMod;

// Erases a key, and the keys below it, of the user's registry profile; the key is given below
// the program's registry key. Installed by the program; without it nothing is erased.
extern std::function<void(const std::string& key)> DeleteProgramRegistryKey;

// The start-date dialog of a memory read: shown with the proposed start; true for OK, with the
// picked date-time and whether all data are to be read; false when the user closed it otherwise,
// and every channel starts after its own last value, as without the dialog. Installed by the
// program.
using TSelStartDateTimeProc = std::function<bool(TDateTime& start, bool& read_all)>;
extern TSelStartDateTimeProc SelStartDateTimeProc;

class TTavra2GHandler : public TDevHandler0 {
public:
  std::string ClassName() const override { return "TTavra2GHandler"; }
};

// Adds the buffer of a configuration image.
class TTavra2GModHndl : public TTavra2GHandler {
public:
  std::string ClassName() const override { return "TTavra2GModHndl"; }
  void AllocEEBuf(uint16_t len) { EEBuf.assign(len, 0); }
  void FreeEEBuf() { EEBuf.clear(); }
  uint16_t EEBufLen() const { return static_cast<uint16_t>(EEBuf.size()); }
  std::vector<uint8_t> EEBuf;
};

// The image length of a kind and EE version; raises "Logger EEVersionToBufLen: invalid
// EE-Version" for a version no row knows.
uint16_t Tv10ImageLen(uint8_t dev_kind, uint8_t ee_version);

class TTv10DevHndl : public TTavra2GModHndl {
public:
  std::string ClassName() const override { return "TTv10DevHndl"; }
  std::string GetName() const override { return "Logger"; }
  void ReadSettings(const TIniFile& ini, const std::string& section) override;
  void WriteSettings(TIniFile& ini, const std::string& section) const override;

  bool CanRecord() const override { return true; }
  bool CanReadCfgAnonym() const override { return true; }
  bool CanReadCfgDevice(TDevice* module) const override;
  bool CanWriteConfig(TDevice* module) const override;
  bool CanSyncClock() const override { return true; }
  bool CanClearMemAnonym() const override { return true; }

  bool ReadCfgAnonym(bool interactive, bool disconnect) override;
  bool ReadCfgDevice(TDevice* module, bool interactive, bool& changed, bool disconnect) override;
  bool WriteConfig(TDevice* module, bool disconnect) override;
  bool SyncClock(bool interactive, bool disconnect) override;
  bool ClearMemAnonym(bool interactive, bool disconnect) override;

  // Parses EEBuf into the module's image; false when there is nothing to parse.
  bool EEBufToModul(TTv10Modul* module, uint8_t ee_version, bool& changed);
  // Copies the module's image into the zero-filled buffer; the bytes copied.
  int32_t ModulToEEBuf(TTv10Modul* module);

  TTv10Modul* FCurModul = nullptr;
  TTv10Modul* NewModul = nullptr;
  uint8_t EEVersion = 0;
  uint8_t DevKind = 0;
  bool EEChanged = false;
  bool DefTempIsF = false;
  // The pause before a configuration write, in milliseconds (tests shorten it).
  std::function<void(int ms)> Sleep;
  // The pauses of the protocols it runs, in milliseconds: before another request for current
  // values (two seconds) and before each channel of a memory read (one second). Tests shorten them.
  int32_t RetryPauseMs;
  int32_t ChannelPauseMs;

  // ---- memory read-out ----
  bool CanReadMemAnonym() const override { return true; }
  // Reads the logger's memory from the start dates the user confirms and stores the values in
  // the weekly data sets of its sensors.
  bool ReadMemAnonym(bool interactive, bool disconnect) override;
  // The start date of every slot: its own (SlotStart), or the confirmed date for all.
  void ReadMemSetDT(TTv10ReadMemProt* p);
  // A slot's own start: after its last value, or where a read that could not store all it read
  // left earlier samples unstored.
  TDateTime SlotStart(int slot) const;
  // The date the dialog proposes: the earliest start after data already read, else Monday 00:00
  // of the current week.
  TDateTime ProposedStart() const;
  // Appends a good block, less its CRC, to the memory stream.
  void ReadMemBlockRead(TTv10ReadOfflProt* p);
  // Parses the memory stream and stores its values.
  void ReadMemBlocksFin();
  // The memory blocks of the current read, without their CRC.
  TMemoryStream2 MemStream;
  // "Now" of the start-date proposal; the system's clock when null.
  const TWallClock* Clock = nullptr;
  // A measurement block of the stream.
  struct TMemBlock {
    TTv10MeasHeader h;
    size_t pos;  // of its first value word
    int number;
  };
  // Where the samples of the memory stream go, as its store takes them: the blocks, each channel's
  // last whole sample (-1: none), the module's sub-modules and the folders the router was given
  // (those sub-modules, then the module's kept times), each channel's samples, whether a folder
  // would refuse a sample, and the route. The module's folder must be set (FCurModul).
  struct TMemPlan {
    std::vector<TMemBlock> blocks;
    std::array<ptrdiff_t, 4> last_whole{-1, -1, -1, -1};
    std::vector<TTv10SubModul*> subs;
    std::vector<TRouteFolder> folders;
    std::array<TRouteChannel, 4> channels;
    THeldRecord held;
    TRoute route;
  };
  TMemPlan PlanMemRoute();

private:
  // The OnConfigRead of an anonymous read: the module of the Kennung read, created if new.
  void FindOrCreateModul(TTv10RdCfgProt* p);
  void RdCfgDevProcData(TTv10RdCfgProt* p);
  // Takes the block read into the module and writes its image file.
  void TakeConfig(TTv10RdCfgProt* p, TTv10Modul* module, bool& changed);
  void RegisterNewModul();
  // Selects the module in the device shell without closing the connection.
  void SelectModul(TTv10Modul* module);
  bool Connected(bool interactive);
  // Runs body with the connection as one command; any exception closes it and passes on.
  bool WithConnection(const char* nil_error, bool disconnect, const std::function<bool()>& body);
  // Memory read-out helpers.
  void StoreMemStream(std::vector<TDtData*>& sets, std::vector<uint8_t>& set_channels);
  // A part of a block whose samples go to one folder.
  struct TMemPart {
    const TMemBlock* block;
    size_t first_word, words;
    TDtStamp start;
    TTv10SubModul* sub;
    bool own;      // the samples of the channel its folder holds, logged since it took the slot
    bool again;    // taken by an earlier read
    size_t index;  // of its first sample among its channel's samples of the read
    // Its folder's data set, once the read took it, and that set's place among them.
    mutable TDtData* set = nullptr;
    mutable size_t set_index = 0;
  };
  std::vector<TMemBlock> ReadMemHeaders(const uint8_t* data, size_t size);
  // The routing that the store of a read is about to take, PlanMemRoute, reads the folders' files
  // and changes nothing but forgetting how far a read came where that cannot be.
  // Makes the folders that route names and gives the folders the times and slots it tells, as one
  // store; the sub-modules by the route's folder indices (subs first).
  // Folders from subs.size() on stand for the module's kept times: one is made for each of them
  // that the route gives samples.
  std::vector<TTv10SubModul*> TakeRoute(const TRoute& route, const std::vector<TTv10SubModul*>& subs);
  // The module's sub-modules (given in subs, in that order) and then its kept times, as the router
  // takes them; and its channels without samples: where their stored samples end and how far they
  // went.
  std::vector<TRouteFolder> RouteFolders(std::vector<TTv10SubModul*>& subs) const;
  std::array<TRouteChannel, 4> RouteChannels() const;
  void StoreMemSample(const TMemPart& part, size_t sample, const uint8_t* data, std::vector<TDtData*>& sets,
                      std::vector<uint8_t>& set_channels, std::unique_ptr<TDtRecord>& rec);
  // A new sample that sub could not store: it holds another reading of that time.
  void NoteNotStored(const TTv10SubModul* sub, const TDtStamp& t);
  void MemDataLog(const std::string& line) const;
  // What a read that brought nothing new tells the user.
  std::string EmptyReadText() const;
  int32_t mem_block_no_ = 0;
  // False block headers met while storing the current read.
  int32_t mem_bad_headers_ = 0;
  // Of each channel sent samples, where they ended, where its stored samples end once they are
  // stored, and the reads that will then have taken them.
  std::array<TChanPos, 4> mem_read_end_{};
  std::array<TChanPos, 4> mem_last_{};
  // The sensor each channel logged at the read's end, and at where its stored samples end after it.
  std::array<int32_t, 4> mem_end_sensor_{};
  std::array<int32_t, 4> mem_last_sensor_{};
  // Of each channel whose read stores new samples of times before where its stored samples end,
  // the start it asked for (0: none): should the store fail, the next read starts there.
  std::array<TDateTime, 4> mem_unstored_{};
  std::array<std::vector<TTavra2GModul::TChanRead>, 4> mem_reads_;
  uint8_t mem_taken_ = 0;   // the channels the read was sent whole samples of
  uint8_t mem_passed_ = 0;  // those that went as far as a read cut short had taken them
  uint8_t mem_beyond_ = 0;  // those sent samples beyond where their stored samples end
  // Samples stored by the current read at or after their channel's start.
  int64_t mem_new_samples_ = 0;
  // The times of the samples of the current read that a folder refused (it holds another reading
  // of their time, or inserting between its readings is not permitted), by folder.
  std::vector<std::pair<const TTv10SubModul*, std::vector<TDtStamp>>> mem_not_stored_;
  // Of each data set the read took (in the order of the sets), its folder and the time of the last
  // sample given to it as its own.
  struct TMemSet {
    const TTv10SubModul* sub;
    int64_t last_own = -1;
  };
  std::vector<TMemSet> mem_set_subs_;
  // The text of the last day a sample of the running read was stored at.
  uint16_t mem_date_day_ = 0xFFFF;
  std::string mem_date_text_;
  // The start date-time each channel of the running read asked the logger for.
  std::array<TDateTime, 4> mem_start_{};

public:
  // The start the running read asked the logger for on channel (1 to 4), as the start step sets it.
  void SetMemStart(int channel, TDateTime start) { mem_start_.at(static_cast<size_t>(channel - 1)) = start; }

private:
  // The running read stored the data of at least one data set.
  bool mem_stored_ = false;
  // Some of the running read's data could not be stored: the read is not recorded as done.
  bool mem_store_failed_ = false;

  // ---- current values ----
public:
  bool CanReadOnline() const override { return true; }
  // Reads the module's current values and stores them as one record per slot.
  bool ReadOnline(TDevice* module, bool disconnect) override;
  // OnValuesRead of a current-value read started by ReadOnline.
  void ProcOnlData(TTv10ReadOnlProt* p);
  // The stored value kinds of a module (0 minimum, 1 maximum, 2 average, in that order) from
  // its storing-mode bits; average alone when no bit is set.
  void TakeValueKinds(const TTv10Modul* module);

  int32_t ValueKindCount = 1;
  std::array<int32_t, 3> ValueKinds{2, 0, 0};

private:
  using TSlotRecord = std::pair<int32_t, std::unique_ptr<TDtRecord>>;
  // One record per slot from the values read, stamped now on the module's interval grid;
  // missing_error names the caller when a slot has no sub-module.
  std::vector<TSlotRecord> OnlineRecords(TTv10ReadOnlProt* p, const char* missing_error) const;

  // ---- online recorder ----
public:
  // Out of line: the recorder's protocols are complete types only there.
  TTv10DevHndl();
  ~TTv10DevHndl() override;
  // Reads the configuration and prepares the one task of the logger read.
  void RecPrepareTasks() override;
  void RecInitProtocols() override;
  // Marks the start of the recording with an empty record per slot on the interval grid.
  void RecInsertStartRec() override;
  void RecOnSaveData() override;
  void RecSyncClock() override;
  void RecProcessSample(int32_t task) override;
  // Moves the task's buffered samples into the data sets it gets within 50 ms, checking alarms;
  // the others stay buffered.
  void RecInsertSample(int32_t task) override;
  void RecGetLastTime(int32_t task, TDtStamp& stamp) override;
  void RecDone() override;
  void RecDetachData() override;
  // OnValuesRead of the recorder's current-value read: appends one entry per slot (slot number,
  // record) to the task's sample buffer.
  void RecProcOnlData(TTv10ReadOnlProt* p);

  // The recorder's child protocols, kept between samples.
  std::unique_ptr<TTv10SyncClProt> RecSyncProt;
  std::unique_ptr<TTv10ReadOnlProt> RecOnlProt;

private:
  // The module of the recorder's one task; raises error when the recorder holds another count.
  TTv10Modul* RecModul(const char* error) const;
  // Opens the line again when it went away since the last sample (a USB adapter pulled).
  void EnsureLine();
  // Every value of a recorded slot record goes to the alarm list; the slot is in alarm while any
  // of them is. Its changes of state are audited, and its alarm is mailed as the options allow.
  void CheckAlarm(TTv10Modul* module, TTavra2GSubMod* sub, int32_t slot, const TDtRecord& rec);
  // "RecBuf.bin" follows the samples kept, so a crash loses none of them.
  void MirrorBuffer(TRecTask& task);
};

class TTv10DevHndlColl : public TDevHandlColl {
public:
  TTv10DevHndlColl();
  std::string ClassName() const override { return "TTv10DevHndlColl"; }
};

}  // namespace qv
