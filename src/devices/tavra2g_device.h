#pragma once
// The logger family's nodes: a logger module whose configuration image lives in the logger's
// EEPROM (kept beside it in "EEPar.cfg"), and its sensor slots, each a hidden child node with
// value channels and weekly data files. Every configuration value exists as read from the
// logger, as edited, and as pending for the next transmission; EEState tells which of them
// differ.
#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/dt_stamp.h"
#include "base/file_stream2.h"
#include "devices/device.h"

namespace qv {

// Configuration state of a logger node.
enum TEEState : uint8_t { eeDefault = 0, eeRead = 1, eeChanged = 2, eeTransmitting = 3 };

// The missing-value marker of scaled logger values, and the raw scale's limits.
constexpr double kNoValue = -1.501e38;
constexpr uint16_t kRawFullScale = 65520;
constexpr uint16_t kRawInvalid = 0xFFF1;

// Sensor board and sensor type of one slot, as the module offers it to its sub-modules.
using TSensTypeInfo = std::array<uint8_t, 2>;

// A configuration value as read from the logger (what WriteEEPar writes), as edited (what the
// editor shows), and as pending (what WriteEEBufPar sends).
template <class T>
struct TEEValue {
  T Value{}, Edit{}, Pending{};
  void SetAll(const T& v) { Value = Edit = Pending = v; }
  // Value and edit copy, as a parse sets them; true when the value changed.
  bool Take(const T& v) {
    Edit = v;
    if (Value == v) return false;
    Value = v;
    return true;
  }
};

class TTavra2GDevice : public TDevice {
public:
  uint8_t EEState() const { return ee_state_; }
  void SetEEState(uint8_t state) { ee_state_ = state; }

  // Image parts; a node in state 0 writes nothing.
  virtual void WriteEEPar(TStream* stream) = 0;
  virtual void WriteEEParPost(TStream* /*stream*/) {}
  virtual void WriteEEBufPar(TStream* stream) = 0;
  virtual void WriteEEBufParPost(TStream* /*stream*/) {}
  virtual void ReadEEPar(TStream* stream, bool& changed, uint8_t e2_version, uint8_t kind) = 0;
  // MarkEERead for a present, non-empty stream.
  virtual void ReadEEParDone(TStream* stream, bool& changed, uint8_t e2_version, uint8_t kind);
  // Pending values := values.
  virtual void SaveEEState() = 0;
  // Pending values := edit copies.
  virtual bool ApplyEEChanges() = 0;
  virtual bool TransmitEEPar() = 0;

  // From state 0 to state 1 with SaveEEState; false in any other state.
  bool MarkEERead();
  // The node's own changes, then ApplyEEChanges, then TransmitEEPar.
  bool ApplyChanges() override;

protected:
  // Keys of the node's file (section "Device") whose remembered values could not be read, and
  // which the node goes on without: they leave the file, and the user is told once, with the file.
  // A file that cannot be written is named in the same box; the next start tries again.
  void DropUnreadable(const std::vector<std::string>& keys, const std::string& source);
  // A pending value set by a setter: moves a read node to state 2 when it differs from the
  // value; nothing in state 0.
  template <class T>
  void SetPending(T& pending, const T& value, const T& new_pending) {
    if (ee_state_ == eeDefault) return;
    pending = new_pending;
    if (new_pending != value && ee_state_ == eeRead) ee_state_ = eeChanged;
  }

private:
  uint8_t ee_state_ = eeDefault;
};

class TTavra2GSubMod;

// A slot a sensor sub-module held, and where its time there began: the channel's last update when
// it took the slot (0: not known, before all else); take counts the module's takes, so that of two
// taken with nothing read between, the later is known (0: not known).
// Where a channel's samples had come in the logger's memory: to its nth sample of time tail
// among those logged when the channel had logged times up to at. tail is at, unless the logger's
// clock had been set back and the sample took a time again that it had logged before; a time
// logged more than once so tells which of them. at 0: before all (not known).
struct TChanPos {
  TDateTime at = 0;
  TDateTime tail = 0;
  int32_t nth = 1;
};
// The nth of a place behind every sample logged while the channel had come up to its at: all a
// file that kept only the time tells.
constexpr int32_t kAllOfItsTime = 999999999;

// The highest take a file holds (nine digits).
constexpr int32_t kMaxTake = 999999999;
// How a sub-module's time in a channel ends.
enum class TChanStintEnd : uint8_t {
  Open,  // it goes on
  At,    // with the sample at until
  Run,   // at until and through the samples of its sensor that follow there without another between:
         // its probe left the slot after until, and when is told by what the channel logged
};
struct TChanStint {
  int32_t chan;
  TDateTime from;
  int32_t take = 0;
  TDateTime from_tail = 0;  // 0: from
  int32_t from_nth = 0;     // 0: the first
  TChanStintEnd end = TChanStintEnd::Open;
  TChanPos until{};
  TChanPos From() const { return {from, from_tail > 0 ? from_tail : from, from_nth > 0 ? from_nth : 1}; }
  static TChanStint At(int32_t chan, const TChanPos& pos, int32_t take) {
    return {chan, pos.at, take, pos.tail, pos.nth};
  }
};

class TTavra2GModul : public TTavra2GDevice {
public:
  ~TTavra2GModul() override;

  std::string ClassName() const override { return "TTavra2GModul"; }

  // The image as last read from the logger or built for it; empty when none is known.
  TMemoryStream2& EEImage() { return ee_image_; }
  bool SensorsChanged = false;
  uint8_t TavraTyp() const { return tavra_typ_; }
  // Only in state 0 ("TTavra2GModul.SetTavraTyp: Operation fails if not defaultEE in modul!").
  virtual void SetTavraTyp(uint8_t kind);
  // Only in state 0 ("TTavra2GModul.SetKennung: Operation fails if not defaultEE in modul!").
  void SetKennung(int32_t id);

  // The first fields of the image.
  uint16_t SerialNo = 0;
  uint16_t MonthYear = 100;
  uint16_t ProjectNo = 9999;
  uint8_t PartList = 0, CircuitDiagram = 0, HwVersion = 0, SwVersion = 0, E2Version = 0;
  uint8_t RecorderInt = 1;

  virtual int GetSlotCount() const = 0;
  // One set-up sub-module per slot.
  void CreateSubModuls();
  virtual TTavra2GSubMod* CreateSubModul(int slot, bool set_up, const TSensTypeInfo* info) = 0;
  virtual TSensTypeInfo NewSensTypeInfo() const = 0;
  // The sensor that slot reports in the block in stream, whose slot parts begin at first_part;
  // the stream's position is kept.
  virtual TSensTypeInfo SlotSensTypeInfo(TStream& stream, int64_t first_part, int slot, uint8_t e2_version) const = 0;
  // Where the slot parts of the block begin.
  virtual int64_t SlotPartsAt() const = 0;

  // The slot sub holds: its ModChanNum when that is 1 to GetSlotCount, else 0 (none).
  int32_t SlotHeld(const TTavra2GSubMod* sub) const;
  // The number of the next take of a slot by one of its sub-modules. The module counts its takes
  // ("Takes" in its Device.ini); a take above that count cannot be and is not followed.
  int32_t NextTake();
  // The last take given (0: none known, a file of a version that did not count them).
  int32_t TakeCount() const { return take_count_; }

  // Writes the count of takes at once, before a sub-module's file names a take beyond it.
  void KeepTakeCount();
  // What the choice of a slot's sub-module looks at: the sensor each slot reports (by slot
  // number), the slot each sub-module held when the choice began, and those given a slot since.
  struct TSlotScene {
    std::vector<TSensTypeInfo> reported;
    std::vector<std::pair<const TTavra2GSubMod*, int32_t>> before;
    std::vector<const TTavra2GSubMod*> settled;
    int32_t HeldBefore(const TTavra2GSubMod* sub) const;
    bool Settled(const TTavra2GSubMod* sub) const;
  };
  // The scene of slots reporting reported, before any of them is given.
  TSlotScene SlotScene(std::vector<TSensTypeInfo> reported) const;
  // The sub-module that goes on with slot for the sensor info it reports; null when a new one
  // must take it. See the rule where it is defined.
  TTavra2GSubMod* ChooseSubModul(int slot, const TSensTypeInfo& info, const TSlotScene& scene) const;
  // sub takes slot, every other holder leaves it; true when any of them moved. A pending slot
  // number (a sensor change not yet sent) stays.
  bool GiveSlot(TTavra2GSubMod* sub, int slot);
  // Runs body, which gives sub-modules slots and times in channels and makes new ones, as one store:
  // the Device.ini files of the module and of touched (and of the sub-modules body makes) take their
  // places together. When anything of it fails, every sub-module goes back to the slot and times it
  // held before, and the error passes on.
  void StoreSlotChange(const std::function<void()>& body, const std::vector<TTavra2GSubMod*>& touched);
  // Sub-modules that hold no slot, no data and no pending slot hold nothing: each goes with its
  // folder, without a backup and without a trace in the audit trail. A folder that holds more
  // than such a sub-module's own files stays, and so does its sub-module; so do those of keep.
  // The times in channels of each dropped one that may still hold samples are kept (KeepTimes),
  // unless keep_times is false (sub-modules made for a store that was undone stood for nothing).
  void DropEmptySubModuls(const std::vector<const TTavra2GSubMod*>* keep = nullptr, bool keep_times = true);
  // A time in a channel that no sub-module holds any more: one whose sub-module went without data
  // or took another sensor in place, while the logger may still hold samples of it. A read that
  // finds such samples makes a folder for them that goes on with the time; one that finds none
  // forgets it ("KeptTimes" in the module's Device.ini).
  struct TKeptTime {
    TSensTypeInfo sensor;
    TChanStint stint;
  };
  const std::vector<TKeptTime>& KeptTimes() const { return kept_times_; }
  void SetKeptTimes(std::vector<TKeptTime> times) { kept_times_ = std::move(times); }
  // Keeps the times of sub (its sensor was sensor) that may still hold samples: those that go on.
  void KeepTimes(const TTavra2GSubMod* sub, const TSensTypeInfo& sensor);

  // The child holding slot (by ModChanNum); null outside 1..GetSlotCount.
  TTavra2GSubMod* GetSubModul(int slot) const;
  // The child (or detached sub-module) that takes slot at the next transmission.
  TTavra2GSubMod* FindSubModul(int slot) const;
  void RevertChanNums();
  void ApplyChanNums();
  std::vector<TTavra2GSubMod*> SubModuls() const;
  // As the node's, but ids that detached sub-modules hold are not handed out (EDeviceError
  // "dev_NoMoreIDs" when none is left).
  int32_t FindNextId(int32_t lo, int32_t hi) const;
  // Sub-modules made for a new sensor assignment and not yet part of the tree.
  std::vector<std::unique_ptr<TTavra2GSubMod>>& Detached() { return detached_; }

  TDateTime GetLastUpdate(int channel) const;
  // Writes "LastUpdate" + channel of section "Device" at once when the value changes.
  void SetLastUpdate(int channel, TDateTime value);
  // Where the channel's stored samples end: at its last update, and its last sample taken
  // ("LastTail" + channel, kept only where the last update alone does not tell).
  TChanPos LastPos(int channel) const;
  // A read that stored a channel's samples: where the samples it was sent ended, and the start it
  // asked for. It took the samples up to that end from that start on.
  struct TChanRead {
    TChanPos end;
    TDateTime from = 0;
  };
  // The reads that took the channel's samples, oldest first ("Reads" + channel); a file without
  // them knows one that took all up to where the stored samples end.
  std::vector<TChanRead> TakenReads(int channel) const;
  // The channels of mask (bit 0 for channel 1): their stored samples end at last[channel - 1],
  // taken by reads[channel - 1]; those of passed went past how far a read cut short had taken
  // them. Written in one rewrite of the file.
  // The sensor each channel logged at the read's end (board << 8 | type; -1: not known) goes with it
  // where that end is where the channel's stored samples now end. A channel whose read asked from
  // at or before the time its unstored samples begin (starts) holds them all now.
  void SetTakenReads(const std::array<std::vector<TChanRead>, 4>& reads, const std::array<TChanPos, 4>& last,
                     uint8_t mask, uint8_t passed, const std::array<int32_t, 4>& end_sensors = {-1, -1, -1, -1},
                     const std::array<TDateTime, 4>& starts = {});
  // The samples of the channels of mask up to reached[channel - 1] went to folders, stored or not,
  // further than their stored samples end: kept as "Reached" and "ReachedTail" + channel.
  // unstored: of each channel whose read is about to store samples of times before where its
  // stored samples end, the start that read asked for (0: none); kept as "Unstored" + channel, the
  // earliest, until a read from there on stores the channel's samples, so that the next read
  // fetches them should this one not store them all.
  void SetReached(const std::array<TChanPos, 4>& reached, uint8_t mask,
                  const std::array<int32_t, 4>& end_sensors = {-1, -1, -1, -1},
                  const std::array<TDateTime, 4>& unstored = {});
  // The time from which a read that could not store all it read left the channel's samples
  // unstored (0: none).
  TDateTime UnstoredFrom(int channel) const {
    return channel >= 1 && channel <= 4 ? unstored_[static_cast<size_t>(channel - 1)] : 0;
  }
  // The sensor (board << 8 | type) the channel logged at ReachedUpTo, where a read took its samples
  // up to ("EndSensor" + channel); -1: not known.
  int32_t EndSensor(int channel) const {
    return channel >= 1 && channel <= 4 ? end_sensor_[static_cast<size_t>(channel - 1)] : -1;
  }
  // How far the channel's samples went to folders: where its stored samples end, or further when a
  // read could not store them all. A slot taken now is its taker's from there on.
  TChanPos ReachedUpTo(int channel) const;
  // The logger's memory of channel was cleared: no read took what it holds now, the slot's holder
  // stands for all of it, and no other sub-module's time there goes on (what was read is stored
  // and stays). Written at once; a write that fails passes on, the module holding it in memory.
  void MemoryCleared(int channel);
  // Cleared since the last read that stored its samples: a read from its beginning is what is new.
  bool ClearedSinceRead(int channel) const {
    return channel >= 1 && channel <= 4 && (cleared_ & (1u << (channel - 1))) != 0;
  }
  // Forgets how far the channel's samples went beyond its last update: a value that cannot be
  // (later than every sample the logger holds) is not followed. The diagnose log names the file.
  void ForgetReached(int channel);

  // Writes the image to "EEPar.cfg" of the module folder, or deletes that file for an empty
  // image.
  void SaveEEParCfg();
  // Replaces the image by the contents of "EEPar.cfg" (empty when there is none).
  void LoadEEParCfg();
  // Takes a block read from the logger: the module and its slots take its values, and their
  // files that change take their new contents together, as one set that a start after a stop
  // completes (or finds untouched). When anything of it fails, the module goes back to the block
  // it held before, so that its files keep telling one story, and the error (naming the file and
  // the reason) passes on.
  void TakeImage(const std::string& bytes, bool& changed, uint8_t e2_version, uint8_t kind);
  // After the folder was loaded: loads "EEPar.cfg" and parses it. A refused image is reported
  // and left on disk; the module stays in state 0 without it. Every file that follows from the
  // image (the module's and the slots' Device.ini with their tree texts, the slots' channel
  // lists) and differs from it is rewritten to it; a failure of that is reported, and the module
  // keeps the image.
  void LoadImage();

  void WriteEEPar(TStream* stream) override;
  void WriteEEBufPar(TStream* stream) override;
  void ReadEEPar(TStream* stream, bool& changed, uint8_t e2_version, uint8_t kind) override;
  bool TransmitEEPar() override;
  void CancelChanges() override;
  void ReadIni() override;
  void WriteIni() override;
  // The node's outline, then the detached sub-modules under the module's node.
  void FillOutline(TExplOutline* outline, int parent_index, TExplSelectEvent on_select) override;
  // Erases slotless sub-modules without data and frees the detached ones.
  void PurgeUnusedSubModuls();

  // Number of retry questions of a transmission.
  static constexpr int kMaxRetries = 5;

protected:
  void SetDefaults() override;
  // The logger id and one set-up sub-module per slot.
  void SetUpContents() override;
  // Checks an image before anything of it is taken; raises the error that refuses it.
  virtual void CheckImage(const std::string& bytes) const = 0;
  // The length of the module's block.
  virtual size_t ImageSize() const = 0;
  // The module's header part of the image from values (pending when buffered).
  virtual void WriteHeader(TStream& stream, bool buffered) = 0;
  // Parses bytes as the image with the Device.ini writes of the module and its slots held back
  // until the parse is done; then, with write, they are written, and when the block differed
  // from the values, what follows from it too. Without write, the files stay as they are.
  // parsed tells whether the parse itself went through.
  void ParseImage(const std::string& bytes, bool& changed, uint8_t e2_version, uint8_t kind, bool write,
                  bool* parsed = nullptr);
  // Builds an image into a scratch stream and replaces target with it only when complete.
  void BuildImage(TStream* target, bool buffered);
  // The retry question after a failed exchange: true for Retry, and for Yes after the
  // connection settings were shown; false for Cancel.
  bool AskRetry(const std::string& message, const std::string& title);
  void QueuePurge();
  // Builds the image from the values, saves "EEPar.cfg" and the INI keys, and frees the
  // detached sub-modules; every concrete class calls it first in its destructor.
  void FinishModule();
  // The slots of the sub-modules (children and detached ones), to go back to after a store or a
  // write that failed; one not among them then holds none.
  struct TSlotsHeld {
    TTavra2GSubMod* sub;
    int32_t mod_chan_num, new_chan_num, last_chan_num;
    std::vector<TChanStint> chan_stints;
    int32_t take_count;  // the module's then
    // What a block may change in place: its sensor and the names that follow it, its channels'
    // among them (as held, in the words of the language they were stored in).
    TSensTypeInfo sensor;
    std::string name, sname;
    std::vector<std::pair<std::string, std::string>> channel_names;
    std::vector<TKeptTime> kept_times;  // the module's then
  };
  std::vector<TSlotsHeld> SlotsHeld() const;
  void RestoreSlots(const std::vector<TSlotsHeld>& held);
  // Writes every file that follows from what the module holds (its and its slots' Device.ini,
  // "EEPar.cfg" last), taking their places together, as one set that a start after a stop
  // completes (or finds untouched). Raises when they could not all be written;
  // placed then tells whether the set is decided all the same (its files in place, or left for the
  // next start to put there, only the disk did not follow at once).
  void StoreAll(bool& placed);
  // Sets up the folder of sub, made for a store that gives it the slot it holds in memory, as a
  // folder that holds no slot: its slot reaches its Device.ini only with the store's set of
  // rewrites, so that a store cut short leaves no new folder claiming a slot of a block that was
  // not stored. Answers as SetUpDevice.
  bool SetUpWithoutSlot(TTavra2GSubMod* sub);
  // Runs body with the writes to the Device.ini of the module and of each of its sub-modules held
  // back and dropped: the values body changes stay in memory until a store writes them.
  void WithWritesDropped(const std::function<void()>& body);
  // The logger took the block the module holds, but its store failed and the module goes back to
  // the block before, as its files are: which sub-module holds each slot by that block (those of
  // made are new ones) is kept, so that the next block read, or the module's end, takes it first.
  // Without it a slot whose sensor the program itself changed would look like a probe that moved.
  void KeepTakenBlock(const std::vector<const TTavra2GSubMod*>& made);
  // Before a block goes to the logger: it is kept as above, and written into the module's file at
  // once, so that the program knows it also after a store that fails once the logger took it and a
  // stop. Raises, keeping nothing, when the file cannot be written: the block is not to be sent.
  void KeepBlockAhead(const std::vector<const TTavra2GSubMod*>& made);
  // The logger did not take the block kept ahead: it is forgotten, in the file as far as that can
  // be written.
  void ForgetBlockAhead();
  // Gives the slots to the sub-modules the kept block names (new ones made) and parses it, in
  // memory; the caller writes the files and then forgets it (ForgetTakenBlock). One the logger did
  // not take (the block read now, current, reports the sensors of the block the module holds in
  // every slot the kept one gave a new sensor) is forgotten.
  void ReplayTakenBlock(const std::string& current);
  void ForgetTakenBlock() { taken_block_.reset(); }
  bool HasTakenBlock() const { return taken_block_.has_value(); }

  uint8_t tavra_typ_ = 0;

private:
  TMemoryStream2 ee_image_;
  std::vector<std::unique_ptr<TTavra2GSubMod>> detached_;
  std::array<TDateTime, 4> last_update_{};
  // Where each channel's stored samples end, when its last update alone does not tell.
  std::array<TChanPos, 4> last_pos_{};
  // The reads that took each channel's samples, when more than one that took all up to there.
  std::array<std::vector<TChanRead>, 4> taken_reads_;
  // Kept as "Reached" + channel while further than the channel's stored samples (at 0: not).
  std::array<TChanPos, 4> reached_{};
  std::array<int32_t, 4> end_sensor_{-1, -1, -1, -1};
  std::array<TDateTime, 4> unstored_{};
  int32_t take_count_ = 0;
  // The channels (bit 0 for channel 1) whose file tells where their stored samples end beyond
  // their time ("TailsKept"); a file of an older version tells none.
  uint8_t tails_kept_ = 0x0F;
  // The channels (bit 0 for channel 1) cleared since a read last stored their samples ("Cleared").
  uint8_t cleared_ = 0;
  bool finished_ = false;
  // "EEPar.cfg" could not be taken; it stays on disk until a read from the logger replaces it.
  bool image_refused_ = false;
  struct TTakenBlock {
    std::string image;
    uint8_t e2_version = 0;
    std::vector<std::pair<int32_t, int32_t>> holders;  // (slot, id of its sub-module; 0: a new one)
  };
  std::optional<TTakenBlock> taken_block_;
  std::vector<TKeptTime> kept_times_;
  static std::string TakenBlockText(const TTakenBlock& block);
  static std::string KeptTimesText(const std::vector<TKeptTime>& times);
  // whole, when given, tells whether all of text could be read.
  static std::vector<TKeptTime> KeptTimesFromText(const std::string& text, bool* whole = nullptr);
  static std::optional<TTakenBlock> TakenBlockFromText(const std::string& text);
  // Whether bytes can be a block of this module: its length, and the check its parse makes first.
  bool CanTakeImage(const std::string& bytes) const;
};

class TTavra2GSubMod : public TTavra2GDevice {
public:
  // A new sub-module below parent with the channel list of its class; the list is made here
  // ("Error in TTavra2GSubMod.Create: Channels must be nil!" for a given one).
  template <class T>
  static std::unique_ptr<T> CreateSub(TDevice* parent, std::unique_ptr<TChannels> channels = nullptr) {
    if (channels) throw EDeviceError("Error in TTavra2GSubMod.Create: Channels must be nil!");
    std::unique_ptr<T> node = TDevice::Create<T>(parent);
    node->SetChannels(node->CreateChannels());
    return node;
  }
  // The concrete slot class writes its Device.ini keys in its destructor.
  std::string ClassName() const override { return "TTavra2GSubMod"; }

  const std::string& Unit() const { return unit_; }
  float ValMin() const { return val_min_; }
  float ValMax() const { return val_max_; }
  uint8_t Decimals() const { return decimals_; }
  double ViewMin() const { return view_min_; }
  double ViewMax() const { return view_max_; }
  double AlarmMin() const { return alarm_min_; }
  double AlarmMax() const { return alarm_max_; }
  uint8_t MeashType() const { return meash_type_; }
  uint8_t CalcType() const { return calc_type_; }

  // Edit copies, as the editor sets them.
  float ValMinEdit = 0, ValMaxEdit = 100;
  uint8_t DecimalsEdit = 1;
  double ViewMinEdit = 0, ViewMaxEdit = 100, AlarmMinEdit = 0, AlarmMaxEdit = 100;

  int32_t ModChanNum = 0;
  int32_t NewChanNum = 0;
  // The slot it holds, else the one it held last (0: none known). A probe that comes back to that
  // slot goes on in this sub-module's data; kept in its Device.ini while it holds no slot.
  int32_t LastChanNum = 0;
  // The slots it held, in the order it took them, each with where its time there began. A block
  // of its sensor that such a channel logged in its time there is its own, also when read again.
  std::vector<TChanStint> ChanStints;
  // Where its time in the slot it holds began (at 0: not known).
  TChanPos TakenAt() const;
  // Its times in slots begin anew with the slot it holds, unless it holds data: it took another
  // sensor, and what it stood for before was another sensor's.
  void RestartChanStints();
  // A time in a slot later than its channel's samples came, or a take beyond its module's count,
  // cannot be: it is made unknown (and named in the diagnose log).
  void FollowOnlyStintsThatCanBe();
  // The slot it holds: ModChanNum when that is a slot of its module, else 0 (none).
  int32_t SlotHeld() const;
  // Takes slot number (0: none); a slot it leaves stays the one it held last.
  void MoveToSlot(int32_t number);

  virtual int GetChanCount() const { return 0; }
  virtual std::string GetChanName(int index) const;
  virtual std::string GetChanSName(int index) const;
  virtual std::string GetChanUnit(int index) const;
  // The list of a new sub-module: the pseudo-channels and GetChanCount value channels.
  std::unique_ptr<TChannels> CreateChannels() const;
  // Gives the value channels everything they take from the sub-module (names, unit, decimals,
  // ranges, alarm limits, kinds), in memory; its next WriteIni stores the list when that changed
  // it.
  void ChannelsInStep();
  // Whether a value channel's stored name or short name is the one the sub-module gives it
  // (wanted, made from base and cut to the channel's length).
  virtual bool ChanTextInStep(int index, const std::string& stored, const std::string& wanted,
                              const std::string& base) const;

  // Reads the sensor type at the stream's position into info, keeping the position.
  virtual void ExtractSensTypeInfo(TStream* stream, TSensTypeInfo* info, uint8_t e2_version) const = 0;
  // Whether the sub-module may go on with the sensor of info: one without data takes any sensor.
  virtual bool AcceptSensTypeInfo(const TSensTypeInfo* info) const = 0;
  // Whether its sensor is that of info.
  virtual bool HasSensTypeInfo(const TSensTypeInfo* info) const = 0;
  // Its sensor, and the same set back without anything following from it (a store undone).
  virtual TSensTypeInfo HeldSensor() const { return {}; }
  virtual void RestoreSensor(const TSensTypeInfo& /*info*/) {}

  void SetName(const std::string& name) override;
  void SetSName(const std::string& sname) override;
  virtual void SetUnit(const std::string& unit);
  virtual void SetDecimals(uint8_t n);
  virtual void SetValMin(float x);
  virtual void SetValMax(float x);
  void SetViewMin(double x);
  void SetViewMax(double x);
  virtual void SetAlarmMin(double x);
  virtual void SetAlarmMax(double x);
  // The direct setters of the alarm limits (value and edit copy).
  void SetAlarmMinDirect(double x);
  void SetAlarmMaxDirect(double x);
  void SetMeashType(uint8_t type);
  void SetCalcType(uint8_t type);

  double RawToValue(uint16_t raw) const;
  uint16_t ValueToRaw(double value) const;
  // True when the node holds weekly data files.
  bool HasDataFiles() const;
  // The stamp of its newest record, also of one given to it and not yet written; none without.
  std::optional<TDtStamp> NewestRecord() const;
  // False for a sub-module of the sensor that stands for no probe in its slot: its data are no
  // probe's history that another slot would go on with.
  virtual bool HoldsAProbe() const { return true; }
  // True when its folder holds nothing but its own set-up (its Device.ini and channel list, and
  // leftovers of their rewrites).
  bool HoldsOnlyItsSetUp() const;

  int GetNodeKind() const override { return 2; }
  // Its own node even though hidden, its children, then only the value channels beyond the
  // first GetChanCount (those stand for the slot itself).
  void FillOutline(TExplOutline* outline, int parent_index, TExplSelectEvent on_select) override;
  std::string GetOutlineText(const std::string& name) const override { return name; }
  void ReadIni() override;
  void WriteIni() override;
  void CancelChanges() override;
  bool TransmitEEPar() override;

protected:
  void SetDefaults() override;
  // Applies fn to each of the first GetChanCount value channels.
  template <class Fn>
  void ForValueChannels(Fn fn) {
    TChannels* channels = Channels();
    if (!channels) return;
    for (int i = 0; i < GetChanCount() && i < channels->ValueCount(); ++i) fn(*channels->GetValueChannel(i), i);
  }
  void WriteKey(const std::string& section, const std::string& key, const std::string& value);
  void WriteFloatKey(const std::string& key, double value);

private:
  std::string unit_;
  float val_min_ = 0, val_max_ = 100;
  uint8_t decimals_ = 1;
  double view_min_ = 0, view_max_ = 100, alarm_min_ = 0, alarm_max_ = 100;
  uint8_t meash_type_ = 1, calc_type_ = 0;
};

}  // namespace qv
