#include "comm/tv10_sample_router.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>

namespace qv {

namespace {

// Ranks of places in one channel's samples: sample k is 2k + 1. A place that is none of the
// samples lies behind the samples of its at and before the later ones; one before all is 0.
class TChannelOrder {
public:
  explicit TChannelOrder(const std::vector<TRouteSample>& samples) : s_(samples) {}
  int64_t Rank(const TMemPlace& p) const {
    if (p.at <= 0) return 0;
    size_t i = static_cast<size_t>(std::lower_bound(s_.begin(), s_.end(), p.at,
                                                    [](const TRouteSample& s, int64_t at) { return s.place.at < at; }) -
                                   s_.begin());
    for (; i < s_.size() && s_[i].place.at == p.at; ++i)
      if (s_[i].place.tail == p.tail && s_[i].place.nth == p.nth) return 2 * static_cast<int64_t>(i) + 1;
    return 2 * static_cast<int64_t>(i);
  }

private:
  const std::vector<TRouteSample>& s_;
};

int64_t SampleRank(size_t k) { return 2 * static_cast<int64_t>(k) + 1; }

// A stint of a folder in the channel being routed, with its bounds as ranks.
struct TCand {
  int32_t folder;
  size_t stint;
  int64_t from_rank;
  int64_t until_rank;  // At and Run
  size_t first_after;  // the first sample behind until
  TStintEnd end;
  int32_t take;
  bool unknown;  // began at a time not known
  // A run of a probe that was seen in another slot holds no sample of the moment it came there or
  // later: cut.at 0 where that moment is not told.
  TMemPlace cut{};
  // Run: where the run it goes on through begins: the first sample behind until, or, for a time
  // that held no sample when its probe left (it began where it ended), the first of its sensor
  // behind until: what the channel logged before that was the probe's before it.
  size_t run_from = 0;
};

// Where a place lies among those of its time: the sample that brought the channel there first, a
// place behind all of them last.
int PlaceRank(const TMemPlace& p) {
  if (p.nth == kMemPlaceBehindAll) return 2;
  return p.tail == p.at && p.nth == 1 ? 0 : 1;
}

// -1, 1 as place a lies before or behind b in a channel's memory, without its samples at hand; 0
// where the places alone do not tell (equal, or two samples logged after the clock was set back).
// Of one time, the sample that brought the channel there comes first, and a place behind all of
// them last.
int PlaceOrder(const TMemPlace& a, const TMemPlace& b) {
  if (a.at != b.at) return a.at < b.at ? -1 : 1;
  const int ra = PlaceRank(a), rb = PlaceRank(b);
  return ra == rb ? 0 : ra < rb ? -1 : 1;
}

// Which of two stints holding a sample wins it: the one that began later. Where both began before
// the read's samples, their places tell as far as they go, and a beginning not known lies before
// every known one; of equal beginnings the later take, then the holder's, then the one with the
// newest data, then the folder made later. One key for each stint, so that the choice among
// several does not depend on the order they are listed in.
bool Later(const TCand& a, const TCand& b, const std::vector<TRouteFolder>& folders, int32_t chan) {
  const auto key = [&](const TCand& c) {
    const TRouteFolder& f = folders[static_cast<size_t>(c.folder)];
    const TMemPlace& from = f.stints[c.stint].from;
    const bool known = from.at > 0;
    return std::make_tuple(c.from_rank, known, known ? from.at : 0, known ? PlaceRank(from) : 0, c.take, f.slot == chan,
                           f.newest, f.id);
  };
  return key(a) > key(b);
}

// Whether folder f would refuse a sample of the run s[k, end), as held tells.
bool RunRefused(const THeldRecord& held, const std::vector<TRouteSample>& s, int32_t f, size_t k, size_t end) {
  int64_t first = std::numeric_limits<int64_t>::max();
  for (size_t j = k; j < end; ++j) {
    if (held(f, s[j].place.tail, first < s[j].place.tail)) return true;
    first = std::min(first, s[j].place.tail);
  }
  return false;
}

constexpr int32_t kNone = -1;
// The sensor of a slot without a probe.
constexpr uint16_t kNoProbe = 0;

// Where the probe of run's folder came into the slot it went to after the one of run: the first
// sample of its sensor in its folder's later time in another channel, where no other folder's time
// of that sensor there began later and the channel logged another sensor just before (in the read,
// or, for the read's first sample, where the channel's samples went to folders up to). Not told:
// nullopt.
std::optional<TMemPlace> Arrival(const std::vector<TRouteFolder>& folders, const std::array<TRouteChannel, 4>& channels,
                                 const std::array<std::vector<TCand>, 4>& cands, const TCand& run) {
  const TRouteFolder& folder = folders[static_cast<size_t>(run.folder)];
  const int32_t left = folder.stints[run.stint].chan;
  const TRouteStint* next = nullptr;
  for (size_t j = run.stint + 1; j < folder.stints.size() && !next; ++j)
    if (folder.stints[j].chan != left) next = &folder.stints[j];
  if (!next || next->chan < 1 || next->chan > 4) return std::nullopt;
  const auto d = static_cast<size_t>(next->chan - 1);
  const std::vector<TRouteSample>& s = channels[d].samples;
  const TCand* mine = nullptr;
  for (const TCand& cand : cands[d])
    if (cand.folder == run.folder && &folders[static_cast<size_t>(cand.folder)].stints[cand.stint] == next)
      mine = &cand;
  if (s.empty() || !mine) return std::nullopt;
  // Its time there holds every sample of its sensor from its beginning on: no later one of that
  // sensor.
  for (const TCand& other : cands[d])
    if (other.folder != run.folder && folders[static_cast<size_t>(other.folder)].sensor == folder.sensor &&
        Later(other, *mine, folders, next->chan))
      return std::nullopt;
  size_t k = static_cast<size_t>((mine->from_rank + 1) / 2);
  while (k < s.size() && s[k].sensor != folder.sensor) ++k;
  if (k == s.size()) return std::nullopt;
  if (mine->end != TStintEnd::Open && SampleRank(k) > mine->until_rank) return std::nullopt;
  if (k > 0) {
    if (s[k - 1].sensor == folder.sensor) return std::nullopt;
    return s[k].place;
  }
  // The read's first sample follows where its time began: the sensor the channel logged there is
  // known where the samples went to folders up to there.
  if (!(next->from == channels[d].reached) || channels[d].reached_sensor < 0 ||
      channels[d].reached_sensor == folder.sensor)
    return std::nullopt;
  return s[0].place;
}

}  // namespace

TRoute RouteSamples(const std::vector<TRouteFolder>& folders, const std::array<TRouteChannel, 4>& channels, int kind,
                    const THeldRecord& held) {
  TRoute route;
  const auto folder_count = static_cast<int32_t>(folders.size());
  std::vector<TChannelOrder> orders;
  orders.reserve(4);
  for (const TRouteChannel& ch : channels) orders.emplace_back(ch.samples);

  // Each sample's folder and the stint that gave it (kNone: none), and whether it lost its folder
  // to a sample of the same moment in another channel.
  std::array<std::vector<int32_t>, 4> chosen;
  std::array<std::vector<int32_t>, 4> by_stint;  // index into cands[c]
  std::array<std::vector<uint8_t>, 4> lost;
  std::array<std::vector<TCand>, 4> cands;
  // Of each sample, the last one before it of a probe's sensor other than its own (kNone: none): a
  // probe taken out and put back goes on, another's sensor between ends its run there.
  std::array<std::vector<int64_t>, 4> foreign;

  for (size_t c = 0; c < 4; ++c) {
    const std::vector<TRouteSample>& s = channels[c].samples;
    const auto chan = static_cast<int32_t>(c + 1);
    chosen[c].assign(s.size(), kNone);
    by_stint[c].assign(s.size(), kNone);
    lost[c].assign(s.size(), 0);
    foreign[c].assign(s.size(), kNone);
    int64_t probe_last = kNone;  // the last sample of a probe's sensor so far
    for (size_t k = 0; k < s.size(); ++k) {
      if (probe_last != kNone) {
        const auto p = static_cast<size_t>(probe_last);
        foreign[c][k] = s[p].sensor != s[k].sensor ? probe_last : foreign[c][p];
      }
      if (s[k].sensor != kNoProbe) probe_last = static_cast<int64_t>(k);
    }
    for (int32_t f = 0; f < folder_count; ++f) {
      const TRouteFolder& folder = folders[static_cast<size_t>(f)];
      for (size_t i = 0; i < folder.stints.size(); ++i) {
        const TRouteStint& st = folder.stints[i];
        if (st.chan != chan) continue;
        TCand cand{f, i, orders[c].Rank(st.from), 0, 0, st.end, st.take, st.from.at <= 0};
        if (st.end != TStintEnd::Open) {
          cand.until_rank = orders[c].Rank(st.until);
          cand.first_after = static_cast<size_t>((cand.until_rank + 1) / 2);
          cand.run_from = cand.first_after;
          if (st.end == TStintEnd::Run && st.from.at > 0 && st.from == st.until)
            while (cand.run_from < s.size() && s[cand.run_from].sensor != folder.sensor) ++cand.run_from;
        }
        cands[c].push_back(cand);
      }
    }
  }

  // Where a probe that left a slot came into the next one: the first sample of its sensor in the
  // time its folder began there, where that channel logged another sensor just before. Its run in
  // the slot it left holds nothing from that moment on: a probe logs in one slot at a time.
  for (size_t c = 0; c < 4; ++c)
    for (TCand& cand : cands[c])
      if (cand.end == TStintEnd::Run)
        if (const std::optional<TMemPlace> arrived = Arrival(folders, channels, cands, cand)) cand.cut = *arrived;

  for (size_t c = 0; c < 4; ++c) {
    const std::vector<TRouteSample>& s = channels[c].samples;
    const auto chan = static_cast<int32_t>(c + 1);
    if (s.empty()) continue;
    // The stints of each sensor, for the samples of that sensor.
    std::vector<std::pair<uint16_t, std::vector<size_t>>> of_sensor;
    for (size_t i = 0; i < cands[c].size(); ++i) {
      const uint16_t sensor = folders[static_cast<size_t>(cands[c][i].folder)].sensor;
      auto at = std::find_if(of_sensor.begin(), of_sensor.end(), [sensor](const auto& e) { return e.first == sensor; });
      if (at == of_sensor.end()) at = of_sensor.insert(of_sensor.end(), {sensor, {}});
      at->second.push_back(i);
    }
    const std::vector<size_t> none;
    const std::vector<size_t>* list = &none;
    uint16_t list_sensor = 0;
    bool list_unknown = false;
    for (size_t k = 0; k < s.size(); ++k) {
      if (k == 0 || s[k].sensor != list_sensor) {
        list_sensor = s[k].sensor;
        const auto at =
            std::find_if(of_sensor.begin(), of_sensor.end(), [&](const auto& e) { return e.first == list_sensor; });
        list = at == of_sensor.end() ? &none : &at->second;
        list_unknown = std::any_of(list->begin(), list->end(), [&](size_t i) { return cands[c][i].unknown; });
      }
      // A sample read before may have gone anywhere while a time of its sensor there is not known.
      if (s[k].again && list_unknown) continue;
      const int64_t rank = SampleRank(k);
      const TCand* best = nullptr;
      for (const size_t i : *list) {
        const TCand& cand = cands[c][i];
        if (rank <= cand.from_rank) continue;
        if (s[k].again && folders[static_cast<size_t>(cand.folder)].kept) continue;
        if (cand.end != TStintEnd::Open && rank > cand.until_rank &&
            (cand.end == TStintEnd::At || foreign[c][k] >= static_cast<int64_t>(cand.run_from) ||
             (cand.cut.at > 0 && PlaceOrder(s[k].place, cand.cut) >= 0)))
          continue;
        if (!best || Later(cand, *best, folders, chan)) best = &cand;
      }
      if (!best) continue;
      chosen[c][k] = best->folder;
      by_stint[c][k] = static_cast<int32_t>(best - cands[c].data());
    }
  }

  // A folder takes one sample of a moment. Of two channels that would give it one, the sample
  // that an earlier read took stays; else the one that goes on with the run its probe had logged
  // before it left the slot; else the one of the stint taken later, since its probe went there
  // last. The other sample's run goes to a folder of its own.
  const auto in_run = [&](size_t c, size_t k) {
    const int32_t i = by_stint[c][k];
    if (i == kNone) return false;
    const TCand& cand = cands[c][static_cast<size_t>(i)];
    return cand.end == TStintEnd::Run && SampleRank(k) > cand.until_rank;
  };
  const auto first_wins = [&](size_t c1, size_t k1, size_t c2, size_t k2) {
    const bool a1 = channels[c1].samples[k1].again, a2 = channels[c2].samples[k2].again;
    if (a1 != a2) return a1;
    const bool r1 = in_run(c1, k1), r2 = in_run(c2, k2);
    if (r1 != r2) return r1;
    const TCand& s1 = cands[c1][static_cast<size_t>(by_stint[c1][k1])];
    const TCand& s2 = cands[c2][static_cast<size_t>(by_stint[c2][k2])];
    if (s1.take != s2.take) return s1.take > s2.take;
    const TRouteStint& t1 = folders[static_cast<size_t>(s1.folder)].stints[s1.stint];
    const TRouteStint& t2 = folders[static_cast<size_t>(s2.folder)].stints[s2.stint];
    if (const int order = PlaceOrder(t1.from, t2.from); order != 0) return order > 0;
    const int32_t slot = folders[static_cast<size_t>(s1.folder)].slot;
    if ((slot == static_cast<int32_t>(c1 + 1)) != (slot == static_cast<int32_t>(c2 + 1)))
      return slot == static_cast<int32_t>(c1 + 1);
    return c1 < c2;
  };
  const auto lose_run = [&](size_t c, size_t k) {
    const std::vector<TRouteSample>& s = channels[c].samples;
    const int32_t f = chosen[c][k];
    const auto part = [&](size_t j) {
      return chosen[c][j] == f && by_stint[c][j] == by_stint[c][k] && !s[j].again && s[j].sensor == s[k].sensor;
    };
    if (s[k].again) {
      lost[c][k] = 1;
      return;
    }
    size_t lo = k, hi = k;
    while (lo > 0 && part(lo - 1)) --lo;
    while (hi + 1 < s.size() && part(hi + 1)) ++hi;
    for (size_t j = lo; j <= hi; ++j) lost[c][j] = 1;
  };
  {
    // Each folder's samples by channel.
    std::vector<std::array<std::vector<size_t>, 4>> held(folders.size());
    std::vector<uint8_t> channels_of(folders.size(), 0);
    for (size_t c = 0; c < 4; ++c)
      for (size_t k = 0; k < chosen[c].size(); ++k)
        if (chosen[c][k] != kNone) {
          held[static_cast<size_t>(chosen[c][k])][c].push_back(k);
          channels_of[static_cast<size_t>(chosen[c][k])] |= static_cast<uint8_t>(1u << c);
        }
    for (size_t f = 0; f < folders.size(); ++f) {
      if ((channels_of[f] & (channels_of[f] - 1)) == 0) continue;
      for (size_t c1 = 0; c1 < 4; ++c1)
        for (size_t c2 = c1 + 1; c2 < 4; ++c2) {
          const std::vector<size_t>& l1 = held[f][c1];
          const std::vector<size_t>& l2 = held[f][c2];
          const std::vector<TRouteSample>& s1 = channels[c1].samples;
          const std::vector<TRouteSample>& s2 = channels[c2].samples;
          size_t i = 0, j = 0;
          while (i < l1.size() && j < l2.size()) {
            const int64_t a1 = s1[l1[i]].place.at, a2 = s2[l2[j]].place.at;
            if (a1 < a2) {
              ++i;
              continue;
            }
            if (a2 < a1) {
              ++j;
              continue;
            }
            size_t i2 = i, j2 = j;
            while (i2 < l1.size() && s1[l1[i2]].place.at == a1) ++i2;
            while (j2 < l2.size() && s2[l2[j2]].place.at == a1) ++j2;
            for (size_t x = i; x < i2; ++x)
              for (size_t y = j; y < j2; ++y) {
                const size_t k1 = l1[x], k2 = l2[y];
                if (!(s1[k1].place == s2[k2].place) || lost[c1][k1] || lost[c2][k2]) continue;
                if (first_wins(c1, k1, c2, k2))
                  lose_run(c2, k2);
                else
                  lose_run(c1, k1);
              }
            i = i2;
            j = j2;
          }
        }
    }
  }

  // Each channel's holder.
  std::array<int32_t, 4> holder_of;
  holder_of.fill(kNone);
  for (int32_t f = 0; f < folder_count; ++f) {
    const int32_t slot = folders[static_cast<size_t>(f)].slot;
    if (slot >= 1 && slot <= 4 && !folders[static_cast<size_t>(f)].kept) holder_of[static_cast<size_t>(slot - 1)] = f;
  }
  // A run that a folder takes otherwise than in its holder's time of known beginning, whose times
  // it holds records of already, was logged by another probe, or by its own again after the clock
  // was set back: the blocks do not tell which. It goes to a folder of its own rather than being
  // refused there, so that nothing is lost and no record replaced.
  if (held)
    for (size_t c = 0; c < 4; ++c) {
      const std::vector<TRouteSample>& s = channels[c].samples;
      const int32_t h = holder_of[c];
      int64_t own_from = -1;  // the rank behind which the holder's samples are its own
      if (h != kNone)
        for (const TCand& cand : cands[c])
          if (cand.folder == h && cand.end == TStintEnd::Open && !cand.unknown && cand.from_rank > own_from)
            own_from = cand.from_rank;
      // A read cut short may have stored the samples beyond the stored ones up to where it came, and
      // the new ones of earlier times from where it left them unstored: those go where it sent them.
      const int64_t stored = channels[c].stored_end.at > 0 ? orders[c].Rank(channels[c].stored_end) : 0;
      const int64_t reached_rank = channels[c].reached.at > 0 ? orders[c].Rank(channels[c].reached) : 0;
      const int64_t unstored = channels[c].unstored;
      const auto cut = [&](size_t k) {
        return SampleRank(k) <= reached_rank &&
               (SampleRank(k) > stored || (unstored > 0 && s[k].place.tail >= unstored));
      };
      for (size_t k = 0; k < s.size();) {
        const int32_t f = chosen[c][k];
        size_t end = k + 1;
        // A run within one of the folder's times: of a run that another of its times began inside,
        // that one would take its part again.
        while (end < s.size() && chosen[c][end] == f && by_stint[c][end] == by_stint[c][k] &&
               s[end].sensor == s[k].sensor && s[end].again == s[k].again && lost[c][end] == lost[c][k] &&
               cut(end) == cut(k))
          ++end;
        const bool own = (f == h && own_from >= 0 && SampleRank(k) > own_from) || cut(k);
        const bool refused = f != kNone && !lost[c][k] && !s[k].again && !own && f < folder_count &&
                             !folders[static_cast<size_t>(f)].kept && RunRefused(held, s, f, k, end);
        if (refused)
          std::fill(lost[c].begin() + static_cast<ptrdiff_t>(k), lost[c].begin() + static_cast<ptrdiff_t>(end), 1);
        k = end;
      }
    }

  // Samples in no folder's time, and those that lost it: a run of them goes to a folder of its
  // own; one read before goes nowhere.
  for (size_t c = 0; c < 4; ++c) {
    const std::vector<TRouteSample>& s = channels[c].samples;
    route.folder[c].assign(s.size(), TRoute::kNowhere);
    for (size_t k = 0; k < s.size(); ++k)
      if (chosen[c][k] != kNone && !lost[c][k]) route.folder[c][k] = chosen[c][k];
  }
  std::vector<uint8_t> older_taken(folders.size(), 0);
  // The times of holders that go back to runs before them.
  struct TExtended {
    size_t stint;
    TMemPlace from;
    int64_t rank;
  };
  std::vector<std::optional<TExtended>> extended(folders.size());
  // The places of the samples each channel's holder takes from the other channels: its folder holds
  // one sample of a moment, so its time does not go back over a moment one of them holds.
  using TPlaceKey = std::tuple<int64_t, int64_t, int32_t>;
  std::array<std::optional<std::vector<TPlaceKey>>, 4> others_of;
  const auto others = [&](size_t c) -> const std::vector<TPlaceKey>& {
    auto& list = others_of[c];
    if (!list) {
      list.emplace();
      for (size_t c2 = 0; c2 < 4; ++c2) {
        if (c2 == c) continue;
        for (size_t k2 = 0; k2 < route.folder[c2].size(); ++k2)
          if (route.folder[c2][k2] == holder_of[c]) {
            const TMemPlace& p = channels[c2].samples[k2].place;
            list->emplace_back(p.at, p.tail, p.nth);
          }
      }
      std::sort(list->begin(), list->end());
    }
    return *list;
  };
  // The older folder that took a sensor's samples in a channel goes on with them in this read.
  std::vector<std::tuple<size_t, uint16_t, int32_t>> older_for;
  std::array<std::vector<int32_t>, 4> gap_of;  // per sample, the new folder of its run
  for (size_t c = 0; c < 4; ++c) {
    const std::vector<TRouteSample>& s = channels[c].samples;
    gap_of[c].assign(s.size(), kNone);
    const auto chan = static_cast<int32_t>(c + 1);
    // The folders made for runs of this channel: sensor, folder, where the run ended.
    std::vector<std::tuple<uint16_t, int32_t, size_t>> made_here;
    for (size_t k = 0; k < s.size();) {
      if (route.folder[c][k] != TRoute::kNowhere || s[k].again) {
        ++k;
        continue;
      }
      size_t end = k + 1;
      while (end < s.size() && route.folder[c][end] == TRoute::kNowhere && !s[end].again &&
             s[end].sensor == s[k].sensor)
        ++end;
      const uint16_t sensor = s[k].sensor;
      int32_t target = kNone;
      // Whether folder f could not take the run (its records, see above).
      const auto refuses = [&](int32_t f) { return held && RunRefused(held, s, f, k, end); };
      if (kind != 6) {
        for (const auto& [oc, os, of] : older_for)
          if (oc == c && os == sensor && !refuses(route.news[static_cast<size_t>(of - folder_count)].older_of))
            target = of;
        if (target == kNone) {
          int32_t older = kNone;
          for (int32_t f = 0; f < folder_count; ++f) {
            const TRouteFolder& cand = folders[static_cast<size_t>(f)];
            if (!cand.older || older_taken[static_cast<size_t>(f)] || cand.sensor != sensor || refuses(f)) continue;
            if (older == kNone ||
                std::make_pair(cand.newest, cand.id) >
                    std::make_pair(folders[static_cast<size_t>(older)].newest, folders[static_cast<size_t>(older)].id))
              older = f;
          }
          if (older != kNone) {
            older_taken[static_cast<size_t>(older)] = 1;
            TRoute::TNew taken;
            taken.sensor = sensor;
            taken.older_of = older;
            taken.stint = {chan, {}, 0, TStintEnd::Open, {}};
            route.news.push_back(taken);
            target = folder_count + static_cast<int32_t>(route.news.size()) - 1;
            older_for.emplace_back(c, sensor, target);
          }
        }
      }
      // Its time begins with the run: what lies before it was other folders'. A run that begins
      // the read begins where the samples stored before end, when that lies before it.
      TMemPlace run_from;
      if (k > 0) {
        run_from = s[k - 1].place;
      } else if (channels[c].stored_end.at > 0 && orders[c].Rank(channels[c].stored_end) == 0) {
        run_from = channels[c].stored_end;
      } else {
        run_from = {s[0].place.at - 1, s[0].place.at - 1, 1};
      }
      // A run of the holder's sensor before the holder's time in its slot began, with no other
      // folder's time of that sensor begun since: samples that no read took (a start after the
      // clock was set back skipped them), which the slot's probe logged before the holder took it.
      // The holder's time goes back to them.
      const bool unclaimed =
          std::all_of(chosen[c].begin() + static_cast<ptrdiff_t>(k), chosen[c].begin() + static_cast<ptrdiff_t>(end),
                      [](int32_t f) { return f == kNone; });
      if (target == kNone && unclaimed && holder_of[c] != kNone) {
        const int32_t h = holder_of[c];
        const TCand* mine = nullptr;
        for (const TCand& cand : cands[c])
          if (cand.folder == h && cand.end == TStintEnd::Open && (!mine || cand.from_rank > mine->from_rank))
            mine = &cand;
        const bool since = mine && std::any_of(cands[c].begin(), cands[c].end(), [&](const TCand& o) {
                             return o.folder != h && folders[static_cast<size_t>(o.folder)].sensor == sensor &&
                                    o.from_rank >= SampleRank(k) - 1 && o.from_rank <= mine->from_rank;
                           });
        const auto shared = [&] {
          const auto& list = others(c);
          return std::any_of(s.begin() + static_cast<ptrdiff_t>(k), s.begin() + static_cast<ptrdiff_t>(end),
                             [&](const TRouteSample& x) {
                               return std::binary_search(list.begin(), list.end(),
                                                         std::make_tuple(x.place.at, x.place.tail, x.place.nth));
                             });
        };
        if (mine && !mine->unknown && folders[static_cast<size_t>(h)].sensor == sensor &&
            mine->from_rank >= SampleRank(end - 1) && !since && !shared()) {
          target = h;
          const int64_t rank = orders[c].Rank(run_from);
          auto& ext = extended[static_cast<size_t>(h)];
          if (!ext || rank < ext->rank) ext = TExtended{mine->stint, run_from, rank};
        }
      }
      // A probe taken out and put back into its slot goes on in its folder: a run of the sensor of
      // the folder made for an earlier run of this read in the channel, with only the sensor of no
      // probe logged between, goes on in that folder.
      if (target == kNone && sensor != kNoProbe)
        for (auto& [made_sensor, index, made_end] : made_here)
          // Not over the beginning of another folder's time of the sensor there: that one would take
          // what lies behind it when the samples are read again.
          if (made_sensor == sensor && made_end <= k &&
              std::all_of(s.begin() + static_cast<ptrdiff_t>(made_end), s.begin() + static_cast<ptrdiff_t>(k),
                          [](const TRouteSample& x) { return x.sensor == kNoProbe; }) &&
              std::none_of(cands[c].begin(), cands[c].end(), [&](const TCand& o) {
                return folders[static_cast<size_t>(o.folder)].sensor == sensor &&
                       o.from_rank >= SampleRank(made_end) - 1 && o.from_rank < SampleRank(end - 1);
              })) {
            TRouteStint& grown = route.news[static_cast<size_t>(index - folder_count)].stint;
            grown.end = end == s.size() ? TStintEnd::Run : TStintEnd::At;
            grown.until = s[end - 1].place;
            made_end = end;
            target = index;
          }
      if (target == kNone) {
        TRoute::TNew made;
        made.sensor = sensor;
        made.stint.chan = chan;
        made.stint.from = run_from;
        // It ends with the run; one that the read ends in goes on while the run does.
        made.stint.end = end == s.size() ? TStintEnd::Run : TStintEnd::At;
        made.stint.until = s[end - 1].place;
        route.news.push_back(made);
        target = folder_count + static_cast<int32_t>(route.news.size()) - 1;
        made_here.emplace_back(sensor, target, end);
      }
      for (size_t j = k; j < end; ++j) {
        route.folder[c][j] = target;
        if (target >= folder_count) gap_of[c][j] = target;
      }
      k = end;
    }
  }

  // The times after the read: a time that goes on through a run ends where the run ended, or goes
  // on from the read's last sample.
  route.stints.resize(folders.size() + route.news.size());
  route.changed.assign(route.stints.size(), 0);
  for (size_t f = 0; f < folders.size(); ++f) {
    route.stints[f] = folders[f].stints;
    if (extended[f]) {
      route.stints[f][extended[f]->stint].from = extended[f]->from;
      route.changed[f] = 1;
    }
  }
  for (size_t n = 0; n < route.news.size(); ++n) {
    const TRoute::TNew& made = route.news[n];
    if (made.older_of >= 0) {
      route.stints[folders.size() + n] = {};
      auto& mine = route.stints[static_cast<size_t>(made.older_of)];
      mine.push_back(made.stint);
      route.changed[static_cast<size_t>(made.older_of)] = 1;
    } else {
      route.stints[folders.size() + n] = {made.stint};
      route.changed[folders.size() + n] = 1;
    }
  }
  // A probe that was seen in another slot left this one before the read's samples end: its run here
  // ends with this read.
  for (size_t c = 0; c < 4; ++c) {
    const std::vector<TRouteSample>& s = channels[c].samples;
    for (const TCand& cand : cands[c]) {
      if (cand.end != TStintEnd::Run) continue;
      const std::vector<TRouteStint>& of = folders[static_cast<size_t>(cand.folder)].stints;
      const bool seen_elsewhere = std::any_of(of.begin() + static_cast<ptrdiff_t>(cand.stint) + 1, of.end(),
                                              [&](const TRouteStint& st) { return st.chan != of[cand.stint].chan; });
      if (cand.first_after >= s.size() && !seen_elsewhere) continue;
      TRouteStint& st = route.stints[static_cast<size_t>(cand.folder)][cand.stint];
      size_t k = cand.run_from;
      const uint16_t sensor = folders[static_cast<size_t>(cand.folder)].sensor;
      int64_t last = kNone;
      for (; k < s.size(); ++k) {
        if (s[k].sensor == kNoProbe && sensor != kNoProbe) continue;
        if (s[k].sensor != sensor || route.folder[c][k] != cand.folder) break;
        last = static_cast<int64_t>(k);
      }
      if (k == s.size() && !seen_elsewhere) {
        if (last != kNone) st.until = s[static_cast<size_t>(last)].place;
      } else {
        st.end = TStintEnd::At;
        if (last != kNone) st.until = s[static_cast<size_t>(last)].place;
      }
      route.changed[static_cast<size_t>(cand.folder)] = 1;
    }
  }

  // A slot whose holder's run there went to a folder of its own, up to the read's last sample: that
  // folder's probe is the one in the slot.
  for (size_t c = 0; c < 4; ++c) {
    const std::vector<TRouteSample>& s = channels[c].samples;
    if (s.empty()) continue;
    const auto chan = static_cast<int32_t>(c + 1);
    const size_t last = s.size() - 1;
    const int32_t h = chosen[c][last];
    if (h == kNone || !lost[c][last] || folders[static_cast<size_t>(h)].slot != chan || gap_of[c][last] == kNone)
      continue;
    const int32_t n = gap_of[c][last];
    const size_t news_index = static_cast<size_t>(n - folder_count);
    if (route.news[news_index].older_of >= 0) continue;
    route.holders.emplace_back(chan, n);
    TRouteStint& mine = route.stints[static_cast<size_t>(n)].front();
    mine.end = TStintEnd::Open;
    mine.until = {};
    // The holder's time in the slot holds what it kept of the read, if anything.
    auto& held = route.stints[static_cast<size_t>(h)];
    const size_t stint = cands[c][static_cast<size_t>(by_stint[c][last])].stint;
    ptrdiff_t kept = -1;
    for (size_t k = 0; k < s.size(); ++k)
      if (route.folder[c][k] == h && by_stint[c][k] == by_stint[c][last]) kept = static_cast<ptrdiff_t>(k);
    if (kept >= 0) {
      held[stint].end = TStintEnd::At;
      held[stint].until = s[static_cast<size_t>(kept)].place;
    } else if (orders[c].Rank(held[stint].from) == 0 && PlaceOrder(held[stint].from, channels[c].stored_end) <= 0 &&
               !(held[stint].from == channels[c].stored_end)) {
      // It may hold samples of earlier reads: up to this read's first.
      held[stint].end = TStintEnd::At;
      held[stint].until = {s[0].place.at - 1, s[0].place.at - 1, 1};
    } else {
      held.erase(held.begin() + static_cast<ptrdiff_t>(stint));
    }
    route.changed[static_cast<size_t>(h)] = 1;
  }

  // A time that began where a file that kept only times says the stored samples end (behind all
  // samples of that time) begins, once a read of all the channel holds shows them, behind the last
  // of them: what the channel logs at that time from now on lies in it.
  for (size_t c = 0; c < 4; ++c) {
    const TRouteChannel& ch = channels[c];
    const TMemPlace& end = ch.stored_end;
    if (!ch.whole || end.at <= 0 || end.nth != kMemPlaceBehindAll) continue;
    ptrdiff_t last = -1;
    for (size_t k = 0; k < ch.samples.size() && ch.samples[k].place.at <= end.at; ++k)
      if (ch.samples[k].place.at == end.at) last = static_cast<ptrdiff_t>(k);
    if (last < 0) continue;
    for (size_t f = 0; f < route.stints.size(); ++f)
      for (TRouteStint& st : route.stints[f])
        if (st.chan == static_cast<int32_t>(c + 1) && st.from == end) {
          st.from = ch.samples[static_cast<size_t>(last)].place;
          route.changed[f] = 1;
        }
  }

  route.read_past.assign(folders.size(), 1);
  for (size_t f = 0; f < folders.size(); ++f)
    for (const TRouteStint& st : folders[f].stints) {
      const auto c = static_cast<size_t>(st.chan - 1);
      if (st.chan < 1 || st.chan > 4 || channels[c].samples.empty() ||
          SampleRank(channels[c].samples.size() - 1) <= orders[c].Rank(st.from))
        route.read_past[f] = 0;
    }

  // A holder whose time in its slot began at a place not known (files of an older version) holds
  // the samples after this read's as its own: its probe was in the slot when the read's block was.
  for (size_t c = 0; c < 4; ++c) {
    const std::vector<TRouteSample>& s = channels[c].samples;
    const int32_t h = holder_of[c];
    if (s.empty() || h == kNone) continue;
    std::vector<TRouteStint>& mine = route.stints[static_cast<size_t>(h)];
    const TRouteStint* last = nullptr;
    for (const TRouteStint& st : mine)
      if (st.chan == static_cast<int32_t>(c + 1)) last = &st;
    if (!last || last->end != TStintEnd::Open || last->from.at > 0) continue;
    mine.push_back({static_cast<int32_t>(c + 1), s.back().place, 0, TStintEnd::Open, {}});
    route.changed[static_cast<size_t>(h)] = 1;
  }

  // Own: in the time its holder began last in its slot, where that beginning is known: only its
  // own samples may replace a record it holds.
  for (size_t c = 0; c < 4; ++c) {
    const std::vector<TRouteSample>& s = channels[c].samples;
    route.own[c].assign(s.size(), 0);
    const auto chan = static_cast<int32_t>(c + 1);
    int32_t holder = kNone;
    for (int32_t f = 0; f < folder_count; ++f)
      if (folders[static_cast<size_t>(f)].slot == chan) holder = f;
    for (const auto& [slot, f] : route.holders)
      if (slot == chan) holder = f;
    if (holder == kNone) continue;
    const std::vector<TRouteStint>& mine = route.stints[static_cast<size_t>(holder)];
    const TRouteStint* last = nullptr;
    for (const TRouteStint& st : mine)
      if (st.chan == chan) last = &st;
    if (!last || last->end != TStintEnd::Open || last->from.at <= 0) continue;
    const int64_t from = orders[c].Rank(last->from);
    for (size_t k = 0; k < s.size(); ++k)
      route.own[c][k] = route.folder[c][k] == holder && SampleRank(k) > from ? 1 : 0;
  }
  return route;
}

}  // namespace qv
