// The router's rules for a folder that two channels would give samples of one moment, and for a
// run that a folder already holds records of: which samples keep the folder, and that a run goes
// to a folder of its own whole, within one of the folder's times. Each case is a probe's folder
// with times in two slots, as the walk's roads leave it, cut down to the samples that decide.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "comm/tv10_sample_router.h"

namespace qv {
namespace {

constexpr uint16_t kTemp = 1;  // the sensor of every sample here

TMemPlace At(int64_t at) { return {at, at, 1}; }

// A channel that logged the sensor at each of the times given, flagged read before where asked.
TRouteChannel Logged(const std::vector<int64_t>& times, const std::set<int64_t>& again = {}) {
  TRouteChannel ch;
  for (const int64_t t : times) ch.samples.push_back({At(t), kTemp, again.count(t) > 0});
  return ch;
}

TRouteStint Open(int32_t chan, int64_t from, int32_t take) { return {chan, At(from), take, TStintEnd::Open, {}}; }
TRouteStint Ended(int32_t chan, int64_t from, int64_t until, int32_t take, TStintEnd end) {
  return {chan, At(from), take, end, At(until)};
}

TRouteFolder Folder(std::vector<TRouteStint> stints, int32_t slot = 0) {
  TRouteFolder f;
  f.id = 1;
  f.sensor = kTemp;
  f.slot = slot;
  f.stints = std::move(stints);
  return f;
}

// The folder of each sample of a channel: "F" for the first folder given, "H" for another one,
// "new" for one made for the read, "-" for none.
std::string Where(const TRoute& route, size_t channel, int32_t given = 1) {
  std::string out;
  for (const int32_t f : route.folder[channel]) {
    if (!out.empty()) out += " ";
    out += f == 0 ? "F" : f == TRoute::kNowhere ? "-" : f < given ? "H" : "new";
  }
  return out;
}

// A folder whose times in slots 1 and 2 both hold the moments 300 and 400 keeps the samples of one
// slot; the other slot's run there goes to a folder of its own, whole.
TEST(SampleRouter, AFolderKeepsOneSampleOfAMomentAndTheOtherRunGoesWhole) {
  const struct Case {
    const char* what;
    TRouteStint one, two;  // the folder's times in slots 1 and 2
    std::set<int64_t> again_one;
    const char* one_goes;
    const char* two_goes;
  } cases[] = {
      // Both times go on; slot 2's began with the later take, its probe went there last. Slot 1's
      // whole run leaves the folder, also its sample of a moment slot 2 does not give it.
      {"the later take", Open(1, 100, 1), Open(2, 200, 2), {}, "new new new", "new F F"},
      {"the later take, in slot 1", Open(1, 200, 2), Open(2, 100, 1), {}, "new F F", "new new new"},
      // The probe left slot 1 after 200 and the block shows it in slot 2 from then on, but slot 2
      // logged the sensor before: which probe came there is not told. Slot 1's run goes on with
      // the probe's samples, although slot 2's time was taken later.
      {"the run its probe logged before it left",
       Ended(1, 100, 200, 1, TStintEnd::Run),
       Open(2, 200, 2),
       {},
       "F F F",
       "new new new"},
      // What an earlier read stored in the folder stays there, even against the run of the probe
      // that left slot 2 after 100.
      {"a sample read before",
       Open(1, 100, 1),
       Ended(2, 50, 100, 2, TStintEnd::Run),
       {200, 300, 400},
       "F F F",
       "new new new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::array<TRouteChannel, 4> channels;
    channels[0] = Logged({200, 300, 400}, c.again_one);
    channels[1] = Logged({200, 300, 400});
    const TRoute route = RouteSamples({Folder({c.one, c.two})}, channels, 6);
    EXPECT_EQ(Where(route, 0), c.one_goes);
    EXPECT_EQ(Where(route, 1), c.two_goes);
    // A run that leaves the folder goes to one folder of its own.
    for (size_t ch = 0; ch < 2; ++ch) {
      std::set<int32_t> made;
      for (const int32_t f : route.folder[ch])
        if (f > 0) made.insert(f);
      EXPECT_LE(made.size(), 1u) << "slot " << ch + 1;
    }
  }
}

// A slot whose holder's run there, up to the read's last sample, went to a folder of its own is
// held by that folder from then on: its probe is the one in the slot, the holder's is in slot 2.
TEST(SampleRouter, ASlotWhoseHoldersRunLeftItIsHeldByTheRunsFolder) {
  std::array<TRouteChannel, 4> channels;
  channels[0] = Logged({200, 300, 400});
  channels[1] = Logged({200, 300, 400});
  const TRoute route = RouteSamples({Folder({Open(1, 100, 1), Open(2, 200, 2)}, 1)}, channels, 6);
  ASSERT_EQ(Where(route, 0), "new new new");
  const int32_t made = route.folder[0][2];
  ASSERT_EQ(route.holders, (std::vector<std::pair<int32_t, int32_t>>{{1, made}}));
  ASSERT_FALSE(route.stints[static_cast<size_t>(made)].empty());
  EXPECT_EQ(route.stints[static_cast<size_t>(made)].front().end, TStintEnd::Open);
}

// A time kept for samples no folder stands for any more takes the new ones of its time; one that
// an earlier read took is not stored again through it (a folder would be made for it).
TEST(SampleRouter, AKeptTimeTakesNoSampleAnEarlierReadTook) {
  std::array<TRouteChannel, 4> channels;
  channels[0] = Logged({200, 300}, {200});
  TRouteFolder kept = Folder({Open(1, 100, 1)});
  kept.id = -1;
  kept.kept = true;
  const TRoute route = RouteSamples({kept}, channels, 6);
  EXPECT_EQ(Where(route, 0), "- F");
}

// Where a time of the sensor in the slot began at a place not known (files of an older version),
// a sample an earlier read took may have gone to any of them: it is not stored again, while a new
// one goes to the time that began last.
TEST(SampleRouter, ASampleReadBeforeStaysWhereATimeOfItsSensorIsNotKnown) {
  std::array<TRouteChannel, 4> channels;
  channels[0] = Logged({200, 300}, {200});
  TRouteFolder unknown = Folder({{1, TMemPlace{0, 0, 1}, 1, TStintEnd::Open, {}}});
  TRouteFolder known = Folder({Open(1, 100, 2)});
  known.id = 2;
  const TRoute route = RouteSamples({known, unknown}, channels, 6);
  EXPECT_EQ(Where(route, 0, 2), "- F");
}

// Files that kept only the time a channel's stored samples end at leave a time that began behind
// all samples of it. A read of all the channel holds shows them: the time begins behind the last
// of them, where the next reads find it.
TEST(SampleRouter, ATimeBegunBehindAllOfATimeBeginsAtItsLastSampleOnceAReadOfAllShowsThem) {
  std::array<TRouteChannel, 4> channels;
  channels[0] = Logged({200, 300}, {200});
  channels[0].whole = true;
  channels[0].stored_end = {200, 200, kMemPlaceBehindAll};
  const TRoute route = RouteSamples({Folder({{1, channels[0].stored_end, 1, TStintEnd::Open, {}}}, 1)}, channels, 6);
  EXPECT_EQ(Where(route, 0), "- F");
  ASSERT_FALSE(route.stints.empty());
  ASSERT_FALSE(route.stints[0].empty());
  EXPECT_EQ(route.stints[0].front().from, At(200));
}

// A probe that left the slot goes on in its run there through samples of its sensor without
// another between: taken out for a while (the slot logging no probe) and put back, it is still in
// its run; another probe's sensor between ends it.
TEST(SampleRouter, AProbeTakenOutAndPutBackGoesOnInItsRun) {
  const struct Case {
    const char* what;
    uint16_t between;   // the sensor logged at 300
    const char* after;  // where the samples at 400 and 500 go
  } cases[] = {{"taken out and put back", 0, "F F"}, {"another probe between", 2, "new new"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::array<TRouteChannel, 4> channels;
    channels[0] = Logged({200, 300, 400, 500});
    channels[0].samples[1].sensor = c.between;
    const TRoute route = RouteSamples({Folder({Ended(1, 100, 200, 1, TStintEnd::Run)})}, channels, 6);
    EXPECT_EQ(route.folder[0][0], 0);
    const std::string where = Where(route, 0);
    EXPECT_EQ(where.substr(where.rfind(' ', where.rfind(' ') - 1) + 1), c.after);
  }
}

// A holder whose time in its slot began at a place not known (files of an older version) takes the
// read's samples, and holds what the slot logs after the read as its own: its probe was in the slot
// when the block that the read followed was.
TEST(SampleRouter, AHolderOfATimeNotKnownHoldsWhatFollowsTheReadAsItsOwn) {
  std::array<TRouteChannel, 4> channels;
  channels[0] = Logged({200, 300});
  const TRoute route = RouteSamples({Folder({{1, TMemPlace{0, 0, 1}, 1, TStintEnd::Open, {}}}, 1)}, channels, 6);
  EXPECT_EQ(Where(route, 0), "F F");
  EXPECT_EQ(route.own[0], (std::vector<uint8_t>{0, 0}));
  ASSERT_FALSE(route.stints.empty());
  ASSERT_FALSE(route.stints[0].empty());
  const TRouteStint& last = route.stints[0].back();
  EXPECT_EQ(last.end, TStintEnd::Open);
  EXPECT_EQ(last.from, At(300));
}

// A run that the folder would take outside its holder's time, whose times it holds records of,
// goes to a folder of its own: only the part within the folder's time that holds such a record,
// so that a read of all data again sends each part where it went.
TEST(SampleRouter, ARunAFolderHoldsRecordsOfLeavesItWithinOneOfItsTimes) {
  std::array<TRouteChannel, 4> channels;
  channels[0] = Logged({200, 300, 400, 500});
  // The probe was in slot 1 up to 300 and came back after it; another folder holds slot 1 now.
  const TRouteFolder f = Folder({Ended(1, 100, 300, 1, TStintEnd::At), Open(1, 300, 3)});
  TRouteFolder holder;
  holder.id = 2;
  holder.sensor = 2;
  holder.slot = 1;
  holder.stints = {Open(1, 100, 4)};
  // The folder holds a record of 200 already.
  const THeldRecord held = [](int32_t folder, int64_t tail, bool) { return folder == 0 && tail == 200; };
  const TRoute route = RouteSamples({f, holder}, channels, 6, held);
  EXPECT_EQ(Where(route, 0, 2), "new new F F");
  EXPECT_EQ(route.folder[0][0], route.folder[0][1]);
}

}  // namespace
}  // namespace qv
