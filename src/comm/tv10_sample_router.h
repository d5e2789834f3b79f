#pragma once
// Which folder each sample of a memory read goes to. A folder stands for one probe: the times it
// stood for a channel of the logger ("stints") say which of the channel's samples are its probe's.
// The router keeps two rules, so that a sample is stored once, in its probe's folder:
//  - of one sensor, at most one folder's time in a channel holds a sample (the one that began
//    last, where older files leave two);
//  - a folder takes at most one sample of a moment: the logger logs all its channels at once, and
//    one probe is in one slot. Where two channels would give a folder samples of one moment, one of
//    them is another probe's: that channel's run of the sensor goes to a folder of its own.
// A sample in no folder's time goes to a folder of its own as well, bounded to its run. A sample
// that an earlier read took goes where the times name, never to a new folder.
// Pure: places, sensors and times in, folders out; the handler makes and writes the folders.
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace qv {

// A place in a channel's memory, in seconds since 2000-01-01: the channel's latest time when the
// sample was logged (at), the sample's own time (tail, at unless the clock had been set back), and
// which of the samples of that time and at it is (nth). at 0: before all (not known). The logger
// logs every channel at each of its moments, so one place names one moment in each channel.
struct TMemPlace {
  int64_t at = 0;
  int64_t tail = 0;
  int32_t nth = 1;
  bool operator==(const TMemPlace& o) const { return at == o.at && tail == o.tail && nth == o.nth; }
};

// The nth of a place behind every sample of its at (all a file that kept only a time tells).
constexpr int32_t kMemPlaceBehindAll = 999999999;

// How a folder's time in a channel ends.
enum class TStintEnd : uint8_t {
  Open,  // it goes on
  At,    // with the sample at until
  Run,   // at until, and through the samples of its sensor that follow there without another between:
         // its probe left the slot after until, when is told by what the channel logged
};

struct TRouteStint {
  int32_t chan = 0;
  TMemPlace from;  // its samples lie behind from
  int32_t take = 0;
  TStintEnd end = TStintEnd::Open;
  TMemPlace until;
};

struct TRouteFolder {
  // Its name among the module's folders: of times alike in all else, the one of the folder made
  // later wins (-1: a kept time).
  int32_t id = -1;
  uint16_t sensor = 0;  // board << 8 | type
  int32_t slot = 0;     // the slot it holds, 0: none
  // Never stood for a channel (an older installation's folder of its sensor): the two-slot kinds
  // take it for a sample that no folder's time holds.
  bool older = false;
  int64_t newest = std::numeric_limits<int64_t>::min();  // its newest record, seconds; min: none
  // A time kept for samples that no folder stands for any more: a folder is made for what it takes,
  // which is no sample an earlier read took.
  bool kept = false;
  std::vector<TRouteStint> stints;
};

struct TRouteSample {
  TMemPlace place;
  uint16_t sensor = 0;
  bool again = false;  // an earlier read took it
};

struct TRouteChannel {
  // In the order the logger kept them.
  std::vector<TRouteSample> samples;
  // Where the channel's stored samples end: a folder made for the read's first sample begins there
  // when that lies before it.
  TMemPlace stored_end;
  // The read was sent all the channel holds (it asked from the logger's beginning on).
  bool whole = false;
  // How far the channel's samples went to folders, and the sensor it logged there (-1: not known).
  TMemPlace reached;
  int32_t reached_sensor = -1;
  // The time (a tail) from which a read that could not store all it read sent new samples of times
  // before where the stored ones end to folders (0: none).
  int64_t unstored = 0;
};

struct TRoute {
  static constexpr int32_t kNowhere = -1;
  // Of each channel's samples, the folder: an index into the folders given, or from their count on
  // one of news; kNowhere: not stored again.
  std::array<std::vector<int32_t>, 4> folder;
  // The sample lies in the time of its slot's holder that began last: its own.
  std::array<std::vector<uint8_t>, 4> own;
  // A folder to be made (or an older one taken, older_of >= 0) for a run that no folder's time
  // holds, with its time in the channel (take 0: to be given).
  struct TNew {
    uint16_t sensor = 0;
    int32_t older_of = -1;
    TRouteStint stint;
  };
  std::vector<TNew> news;
  // Each folder's times after the read, and whether they changed (the folders given first, then
  // the news).
  std::vector<std::vector<TRouteStint>> stints;
  std::vector<uint8_t> changed;
  // Slots that the read shows held by another folder: (slot, folder).
  std::vector<std::pair<int32_t, int32_t>> holders;
  // Of each folder given, whether the read's samples went past the beginning of each of its times.
  std::vector<uint8_t> read_past;
};

// Whether a folder (an index into the folders given) would refuse a sample of a time (seconds, as
// a place's tail), given whether the read gives it an earlier one before it: it holds a record of
// that time, or records before and after it where inserting is not permitted.
using THeldRecord = std::function<bool(int32_t folder, int64_t tail, bool earlier)>;

// Routes the samples of one read. kind: 6 takes no older folder. held, when given, tells the
// records the folders hold: a run that a folder would take outside its holder's own time and whose
// times it holds goes to a folder of its own.
TRoute RouteSamples(const std::vector<TRouteFolder>& folders, const std::array<TRouteChannel, 4>& channels, int kind,
                    const THeldRecord& held = {});

}  // namespace qv
