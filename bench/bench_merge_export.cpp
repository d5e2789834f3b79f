// The merged view and the text export against plain work in the same run. Merge: four data sets
// of a year of one-minute records (two values each, equal stamps) rebuilt into one view, against
// a plain k-way merge of the sets' records, decoded beforehand, that builds the same rows; and 1 to 50 loggers of
// one value over the same 30 days of rows, whose times give the merge's growth exponent in the
// number of loggers. View and peer alternate trial by trial, their rows are checked equal after
// each trial, and both put their rows into the same kind of memory: a buffer kept from trial to
// trial, and separately fresh pages in every trial. Export: the same year from four weekly data
// folders written as text, against the same rows built with std::to_chars and written with the
// same fsyncs, rename and folder fsync. Prints the ratios of the medians.
// Under QV_BENCH_BRIEF two weeks of records stand in for the year, and 2 days for the 30.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/dt_stamp.h"
#include "datastore/channel.h"
#include "datastore/channels.h"
#include "datastore/global_channel.h"
#include "datastore/kw_data.h"
#include "platform/rtl/date_time.h"
#include "shell/export_modul.h"
#include "visual/data_view.h"

namespace {

using namespace qv;
using Clock = std::chrono::steady_clock;

bool Brief() {
  static const bool brief = std::getenv("QV_BENCH_BRIEF") != nullptr;
  return brief;
}

constexpr int Sets = 4;
constexpr int Values = 2;

int64_t Minutes() { return Brief() ? 14 * 1440 : 365 * 1440; }
// Monday 2 January 2006 plus i minutes.
TDtStamp StampOf(int64_t i) {
  return TDtStamp{static_cast<uint16_t>(DateToDayNo(2, 1, 2006) + i / 1440), static_cast<int32_t>(i % 1440 * 60)};
}
double ValueOf(int set, int v, int64_t i) { return 10.0 * set + v + static_cast<double>(i % 600) / 10.0; }

std::unique_ptr<TChannels> MakeChannels() {
  auto c = TChannels::CreateDefault();
  for (int i = 0; i < Values; ++i) {
    auto ch = std::make_unique<TChannel>(static_cast<uint8_t>(2 + i));
    ch->SetDecimals(1);
    c->Add(std::move(ch));
  }
  return c;
}

// A data set whose records stay in memory.
class TMemSet : public TDtData {
public:
  explicit TMemSet(TDtRecord* rec) : TDtData("", rec) {}
  int32_t WriteData() override { return drDone; }
  int32_t ReadData() override { return drDone; }
  std::string DefineIdent() override { return "mem"; }
  std::string GetName() override { return "mem"; }
  std::string GetSName() override { return "mem"; }
  bool NoData() override { return BufferSize() == 0; }
  using TDtData::Buffer;
};

void Fill(TDtData& data, int set) {
  TDtRecord r(Values);
  TDataLock lock(data);
  data.NewBuffer();
  for (int64_t i = 0; i < Minutes(); ++i) {
    const TDtStamp s = StampOf(i);
    r.Date = s.Date;
    r.Time = s.Time;
    for (int v = 0; v < Values; ++v) r.SetValues(v, ValueOf(set, v, i));
    data.InsertRecord(r);
  }
}

// sets data sets of values values each over minutes minutes, and a list with every value of each.
struct MemSets {
  std::unique_ptr<TChannels> channels = MakeChannels();
  std::vector<std::unique_ptr<TDtRecord>> recs;
  std::vector<std::unique_ptr<TMemSet>> sets;
  TGlobChanList list;
  explicit MemSets(int sets_n = Sets, int values = Values, int64_t minutes = Minutes()) {
    for (int s = 0; s < sets_n; ++s) {
      recs.push_back(std::make_unique<TDtRecord>(values));
      sets.push_back(std::make_unique<TMemSet>(recs.back().get()));
      sets.back()->SetChannels(channels.get());
      TDtRecord r(values);
      TDataLock lock(*sets.back());
      sets.back()->NewBuffer();
      for (int64_t i = 0; i < minutes; ++i) {
        const TDtStamp st = StampOf(i);
        r.Date = st.Date;
        r.Time = st.Time;
        for (int v = 0; v < values; ++v) r.SetValues(v, ValueOf(s, v, i));
        sets.back()->InsertRecord(r);
      }
    }
    for (int s = 0; s < sets_n; ++s)
      for (int v = 0; v < values; ++v)
        list.Add(std::make_unique<TGlobalChannel>(sets[s].get(), channels->GetValueChannel(v)));
  }
};

MemSets& TheMemSets() {
  static MemSets m;
  return m;
}

// The peer's own test for a missing value: a negative image with the top exponent whose
// magnitude reaches the missing value's.
bool PlainMissing(const uint8_t* v) {
  static const uint8_t image[6] = {0xFF, 0xF5, 0xBB, 0x6A, 0xD8, 0xE1};
  if (v[0] != 0xFF || !(v[5] & 0x80)) return false;
  for (int i = 5; i >= 1; --i) {
    const int a = v[i] & (i == 5 ? 0x7F : 0xFF), b = image[i] & (i == 5 ? 0x7F : 0xFF);
    if (a != b) return a > b;
  }
  return true;
}

// A set's decoded records as the merge reads them: each a stamp and its values' stored bytes.
struct PlainSet {
  const uint8_t* records;
  const uint8_t* end;
  int64_t size;
  int values;
  int first_column;
};

std::vector<PlainSet> DecodeSets(MemSets& m) {
  std::vector<PlainSet> sets;
  int columns = 0;
  for (auto& set : m.sets) {
    const int values = set->DtRec()->ValueCount();
    const int64_t size = 12 + 6 * values;
    const uint8_t* p = set->Buffer()->Memory();
    sets.push_back({p, p + set->BufferSize() / size * size, size, values, columns});
    columns += values;
  }
  return sets;
}

// Date, then time with its sign flipped: one number orders the stamps.
inline uint64_t PlainKey(const uint8_t* r) {
  uint16_t date;
  uint32_t time;
  std::memcpy(&date, r, 2);
  std::memcpy(&time, r + 6, 4);
  return uint64_t{date} << 32 | (time ^ 0x80000000u);
}

// Whether every value of the record at r is valid: a missing value's image starts with the top
// exponent.
inline bool PlainAllValid(const uint8_t* r, int values) {
  bool all = true;
  for (int v = 0; v < values; ++v) all &= r[12 + 6 * v] != 0xFF;
  return all;
}

// The rows of sets of V values each that advance in step, from the records at at[0..n): while
// every set's next record is at one stamp after last's (any: a row was written), with all its
// values valid, a row is the empty row's first 12 bytes, the stamp and each set's value bytes.
// The value count is fixed, so that a set's copy and test are a few moves. Answers the end of
// the rows written; at and last move on.
template <int V>
uint8_t* PlainInStep(size_t n, const uint8_t** __restrict at, const uint8_t* const* __restrict ends,
                     const int* __restrict cells, const uint8_t* __restrict head, int64_t row_size, uint64_t& last,
                     bool any, uint8_t* __restrict row) {
  constexpr int64_t size = 12 + 6 * V;
  for (;;) {
    const uint8_t* first = at[0];
    if (first >= ends[0]) break;
    const uint64_t stamp = PlainKey(first);
    bool all = (!any || stamp > last) && PlainAllValid(first, V);
    for (size_t i = 1; i < n && all; ++i) {
      const uint8_t* r = at[i];
      all = r < ends[i] && PlainKey(r) == stamp && PlainAllValid(r, V);
    }
    if (!all) break;
    std::memcpy(row, head, 12);
    std::memcpy(row, first, 2);
    std::memcpy(row + 6, first + 6, 4);
    for (size_t i = 0; i < n; ++i) {
      std::memcpy(row + cells[i], at[i] + 12, 6 * V);
      at[i] += size;
    }
    row += row_size;
    last = stamp;
    any = true;
  }
  return row;
}

// The plain k-way merge: row by row, the earliest stamp among the sets' next records, then each
// set's records at that stamp in set order; a row per stamp at which some set has a valid value,
// each set's valid values copied into their columns (in a row the set has filled already, only
// into those still missing). When every set's next record is at the row's stamp with all its
// values valid, the row is the stamp and each set's value bytes, copied whole. Answers the bytes
// written.
int64_t RawMerge(const std::vector<PlainSet>& sets, uint8_t* out) {
  const size_t n = sets.size();
  int columns = 0;
  for (const PlainSet& s : sets) columns += s.values;
  const int64_t row_size = 12 + 6 * columns;
  static const uint8_t missing[6] = {0xFF, 0xF5, 0xBB, 0x6A, 0xD8, 0xE1};
  std::vector<uint8_t> empty(static_cast<size_t>(row_size));
  for (int c = 0; c < columns; ++c) std::memcpy(empty.data() + 12 + 6 * c, missing, 6);
  std::vector<const uint8_t*> at(n), ends(n);
  std::vector<int> cells(n);
  // The sets' value count when they all have the same, else 0.
  int same_values = sets[0].values;
  for (size_t i = 0; i < n; ++i) {
    at[i] = sets[i].records;
    ends[i] = sets[i].end;
    cells[i] = 12 + 6 * sets[i].first_column;
    if (sets[i].values != same_values) same_values = 0;
  }
  constexpr uint64_t none = ~uint64_t{0};
  auto key = [&](size_t i) { return at[i] < sets[i].end ? PlainKey(at[i]) : none; };
  uint8_t* row = out;
  uint64_t last = 0;  // the stamp of the last row
  bool any = false;
  for (;;) {
    // While the sets advance in step, each row is the stamp and each set's value bytes.
    uint8_t* const rows = row;
    switch (same_values) {
      case 1:
        row = PlainInStep<1>(n, at.data(), ends.data(), cells.data(), empty.data(), row_size, last, any, row);
        break;
      case 2:
        row = PlainInStep<2>(n, at.data(), ends.data(), cells.data(), empty.data(), row_size, last, any, row);
        break;
      default: break;
    }
    const bool in_step = row != rows;
    any = any || in_step;
    // Further records at the last row's stamp fill what is still missing: with all values valid,
    // nothing is.
    if (in_step)
      for (size_t i = 0; i < n; ++i)
        while (key(i) == last) at[i] += sets[i].size;
    uint64_t stamp = key(0);
    for (size_t i = 1; i < n; ++i) stamp = std::min(stamp, key(i));
    if (stamp == none) break;
    bool started = false;
    for (size_t i = 0; i < n; ++i) {
      const PlainSet& s = sets[i];
      for (bool first = true; key(i) == stamp; at[i] += s.size) {
        const uint8_t* r = at[i];
        bool valid = false;
        for (int v = 0; v < s.values && !valid; ++v) valid = !PlainMissing(r + 12 + 6 * v);
        if (!valid) continue;
        if (!started) {
          std::memcpy(row, empty.data(), static_cast<size_t>(row_size));
          std::memcpy(row, r, 2);
          std::memcpy(row + 6, r + 6, 4);
          started = true;
        }
        for (int v = 0; v < s.values; ++v) {
          uint8_t* cell = row + 12 + 6 * (s.first_column + v);
          const uint8_t* value = r + 12 + 6 * v;
          if ((first || PlainMissing(cell)) && !PlainMissing(value)) std::memcpy(cell, value, 6);
        }
        first = false;
      }
    }
    if (started) {
      row += row_size;
      last = stamp;
      any = true;
    }
  }
  return row - out;
}

std::map<std::string, double>& Seconds() {
  static std::map<std::string, double> s;
  return s;
}
void Note(benchmark::State& state, const std::string& name, double total) {
  Seconds()[name] = total / static_cast<double>(state.iterations());
}
// Names of the comparisons whose peer built other rows than the view.
std::vector<std::string>& Mismatches() {
  static std::vector<std::string> s;
  return s;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Whether the view's rows are the bytes at out..out+size.
bool SameRows(TDataView& view, const uint8_t* out, int64_t size) {
  TDataLock lock(view);
  view.SelectWindow(0);
  if (view.BufferSize() != size) return false;
  const int64_t row_size = 12 + 6 * view.DtRec()->ValueCount();
  TDtCursor rows = view.Records();
  int64_t at = 0;
  for (; rows.Next(); at += row_size)
    if (at + row_size > size || std::memcmp(rows.RecordBytes(), out + at, static_cast<size_t>(row_size)) != 0)
      return false;
  return at == size;
}

// Where both sides put their rows: a buffer that they keep from trial to trial (the view is
// rebuilt, the peer writes over its buffer), or fresh pages in every trial (a new view, a new
// buffer for the peer; large blocks come straight from the system, so that no side gets memory
// that an earlier trial touched).
enum class TMemory { Reused, Fresh };

// Trial by trial, in alternating order, a rebuild of a view over m's list against the raw merge
// of the same rows, which are checked equal after each trial. The medians go to name and
// "raw_" name.
void MergeAgainstPeer(benchmark::State& state, MemSets& m, TMemory memory, const std::string& name) {
  if (memory == TMemory::Fresh) mallopt(M_MMAP_THRESHOLD, 1 << 15);
  TDtRecord proto(m.list.Count());
  // The sets share their stamps, so the rows are as many as the longest set has records: the view
  // reserves that much, and so does the peer.
  int64_t most = 0;
  for (auto& set : m.sets) most = std::max<int64_t>(most, set->RecordCount());
  const auto room = static_cast<size_t>(most * proto.Size());
  const std::vector<PlainSet> plain = DecodeSets(m);
  std::unique_ptr<TDataView> view;
  std::vector<uint8_t> reused;
  if (memory == TMemory::Reused) {
    view = std::make_unique<TDataView>(&proto);
    view->SetSourceRange(0);
    view->SetGlobChanList(&m.list);
    reused.resize(room);
    RawMerge(plain, reused.data());
  }
  std::vector<double> ours, peer;
  bool same = true;
  int64_t trial = 0;
  int64_t written = 0;
  for (auto _ : state) {
    std::unique_ptr<uint8_t[]> fresh;
    auto run_view = [&] {
      if (memory == TMemory::Fresh) {
        view = std::make_unique<TDataView>(&proto);
        view->SetSourceRange(0);
      }
      const auto t0 = Clock::now();
      if (memory == TMemory::Fresh)
        view->SetGlobChanList(&m.list);
      else
        view->Rebuild();
      ours.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    };
    auto run_peer = [&] {
      const auto t0 = Clock::now();
      uint8_t* out = reused.data();
      if (memory == TMemory::Fresh) {
        fresh.reset(new uint8_t[room]);
        out = fresh.get();
      }
      written = RawMerge(plain, out);
      benchmark::DoNotOptimize(out);
      peer.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    };
    if (trial++ % 2 == 0) {
      run_view();
      run_peer();
    } else {
      run_peer();
      run_view();
    }
    same = same && SameRows(*view, memory == TMemory::Fresh ? fresh.get() : reused.data(), written);
    if (memory == TMemory::Fresh) view.reset();
  }
  if (!same) {
    Mismatches().push_back(name);
    state.SkipWithError("the peer's rows differ from the view's");
  }
  Seconds()[name] = Median(ours);
  Seconds()["raw_" + name] = Median(peer);
  state.counters["view_ms"] = Median(ours) * 1e3;
  state.counters["peer_ms"] = Median(peer) * 1e3;
  state.counters["rows"] = static_cast<double>(written / proto.Size());
}

const char* MemoryName(TMemory memory) { return memory == TMemory::Reused ? "reused" : "fresh"; }

void BM_MergeFourSets(benchmark::State& state) {
  const auto memory = static_cast<TMemory>(state.range(0));
  MergeAgainstPeer(state, TheMemSets(), memory, std::string("merge_") + MemoryName(memory));
}

// Loggers of one value over the same 30 days: the same rows, as many records as loggers.
int64_t LoggerMinutes() { return Brief() ? 2 * 1440 : 30 * 1440; }
std::vector<int> LoggerCounts() {
  if (Brief()) return {1, 50};
  return {1, 2, 5, 10, 20, 50};
}
MemSets& LoggerSets(int loggers) {
  static std::map<int, std::unique_ptr<MemSets>> sets;
  auto& s = sets[loggers];
  if (!s) s = std::make_unique<MemSets>(loggers, 1, LoggerMinutes());
  return *s;
}
std::string LoggersName(TMemory memory, int loggers) {
  return std::string("loggers_") + MemoryName(memory) + std::to_string(loggers);
}
void BM_MergeLoggers(benchmark::State& state) {
  const auto memory = static_cast<TMemory>(state.range(0));
  const int loggers = static_cast<int>(state.range(1));
  MergeAgainstPeer(state, LoggerSets(loggers), memory, LoggersName(memory, loggers));
}

// The slope of log(seconds) over log(loggers), by least squares: 1 is linear growth.
double GrowthExponent(const std::string& prefix, TMemory memory) {
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int loggers : LoggerCounts()) {
    auto it = Seconds().find(prefix + LoggersName(memory, loggers));
    if (it == Seconds().end() || it->second <= 0) return 0;
    const double x = std::log(loggers), y = std::log(it->second);
    n += 1;
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double d = n * sxx - sx * sx;
  return n < 2 || d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

// Four weekly data folders of the same year, and the export's file.
struct Folders {
  std::string root;
  std::unique_ptr<TChannels> channels = MakeChannels();
  std::vector<std::unique_ptr<TDtRecord>> recs;
  std::vector<std::unique_ptr<TKwData>> sets;
  TChanSelList cells;
  std::string exported;  // the bytes of one export
  Folders() {
    char pattern[] = "/tmp/qvbench-XXXXXX";
    root = std::string(mkdtemp(pattern)) + "/";
    for (int s = 0; s < Sets; ++s) {
      const std::string dir = root + "S" + std::to_string(s) + "/";
      std::filesystem::create_directories(dir);
      recs.push_back(std::make_unique<TDtRecord>(Values));
      sets.push_back(std::make_unique<TKwData>(dir, channels.get(), recs.back().get()));
      Fill(*sets.back(), s);
      sets.back()->Flush();
      sets.back()->FreeBuffer();
      for (int v = 0; v < Values; ++v) cells.push_back({sets.back().get(), channels->GetValueChannel(v)});
    }
  }
  ~Folders() { std::filesystem::remove_all(root); }
};

Folders& TheFolders() {
  static Folders f;
  return f;
}

void BM_ExportYear(benchmark::State& state) {
  Folders& f = TheFolders();
  TTxtExpModul m;
  m.SetSources(&f.cells);
  m.SetRange(DtStampToDateTime(StampOf(0)), DtStampToDateTime(StampOf(Minutes() - 1)));
  m.FileName = f.root + "export.txt";
  m.DateFormat = "dd\".\"mm\".\"yyyy";
  m.TimeFormat = "hh\":\"nn\":\"ss";
  m.DecimalSeparator = '.';
  double total = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    m.Execute();
    total += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  std::ifstream in(m.FileName, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  f.exported = s.str();
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.exported.size()));
  state.counters["rows"] = static_cast<double>(std::count(f.exported.begin(), f.exported.end(), '\n'));
  Note(state, "export", total);
}

// The peer: the same rows built with std::to_chars into one buffer and written as the export
// writes its file: 64 KiB blocks into a temporary file, fsync, rename, fsync of the folder.
void BM_ToCharsRowsSameDurability(benchmark::State& state) {
  Folders& f = TheFolders();
  if (f.exported.empty()) {
    state.SkipWithError("the export ran first");
    return;
  }
  // The header rows as the export wrote them (up to its data line); the rows are built.
  const size_t data_line = f.exported.find("gci_Data\r\n");
  const std::string header = data_line == std::string::npos ? "" : f.exported.substr(0, data_line + 10);
  const int width = f.channels->GetValueChannel(0)->ColumnChars();
  const std::string name = f.root + "peer.txt";
  const std::string temp = f.root + ".peer.tmp";
  double total = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::string out;
    out.reserve(1 << 17);
    out = header;
    auto flush = [&](bool all) {
      if (out.size() < (1u << 16) && !all) return;
      if (::write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size())) std::abort();
      out.clear();
    };
    auto two = [&](unsigned v) {
      out += static_cast<char>('0' + v / 10);
      out += static_cast<char>('0' + v % 10);
    };
    uint16_t day = NoDayNo, d = 0, m = 0, y = 0;
    char digits[32];
    for (int64_t i = 0; i < Minutes(); ++i) {
      const TDtStamp t = StampOf(i);
      if (t.Date != day) {
        DayNoToDate(t.Date, d, m, y);
        day = t.Date;
      }
      two(d);
      out += '.';
      two(m);
      out += '.';
      out += std::to_string(y);
      out += '\t';
      two(static_cast<unsigned>(t.Time / 3600));
      out += ':';
      two(static_cast<unsigned>(t.Time / 60 % 60));
      out += ':';
      two(static_cast<unsigned>(t.Time % 60));
      for (int set = 0; set < Sets; ++set)
        for (int v = 0; v < Values; ++v) {
          out += '\t';
          char* end =
              std::to_chars(digits, digits + sizeof digits, ValueOf(set, v, i), std::chars_format::fixed, 1).ptr;
          out.append(static_cast<size_t>(std::max<int64_t>(width - (end - digits), 0)), ' ');
          out.append(digits, end);
        }
      out += "\r\n";
      flush(false);
    }
    flush(true);
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), name.c_str()) != 0) std::abort();
    int dir = ::open(f.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dir);
    ::close(dir);
    total += std::chrono::duration<double>(Clock::now() - t0).count();
  }
  Note(state, "to_chars_rows", total);
  std::ifstream in(name, std::ios::binary);
  std::stringstream peer;
  peer << in.rdbuf();
  if (peer.str() != f.exported) state.SkipWithError("the peer's rows differ from the export's");
}

void PrintRatio(const char* what, double ours, double peer, double goal) {
  if (peer <= 0) return;
  const double ratio = ours / peer;
  std::printf("%-52s %6.2fx  (goal %.1fx)%s\n", what, ratio, goal, ratio <= goal ? "" : "  over the goal");
}

}  // namespace

int main(int argc, char** argv) {
  const int iterations = Brief() ? 1 : 3;
  // The export runs before its peer, whose rows are checked against its bytes.
  benchmark::RegisterBenchmark("BM_ExportYear", BM_ExportYear)->Iterations(iterations)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ToCharsRowsSameDurability", BM_ToCharsRowsSameDurability)
      ->Iterations(iterations)
      ->Unit(benchmark::kMillisecond);
  // The merges take a fraction of a second: many trials, whose medians are compared. Trials in
  // reused buffers run first, as those into fresh pages change how the allocator serves large
  // blocks.
  const int trials = Brief() ? 1 : 21;
  for (const TMemory memory : {TMemory::Reused, TMemory::Fresh}) {
    const std::string suffix = std::string("/") + MemoryName(memory);
    benchmark::RegisterBenchmark(("BM_MergeFourSets" + suffix).c_str(), BM_MergeFourSets)
        ->Arg(static_cast<int>(memory))
        ->Iterations(trials)
        ->Unit(benchmark::kMillisecond);
    for (int loggers : LoggerCounts())
      benchmark::RegisterBenchmark(("BM_MergeLoggers" + suffix).c_str(), BM_MergeLoggers)
          ->Args({static_cast<int>(memory), loggers})
          ->Iterations(trials)
          ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  auto& s = Seconds();
  auto ratio = [&](const char* what, const std::string& name, double goal) {
    if (s.count(name) && s.count("raw_" + name)) PrintRatio(what, s[name], s["raw_" + name], goal);
  };
  for (const std::string& name : Mismatches())
    std::printf("%s: the raw merge's rows differ from the view's\n", name.c_str());
  ratio("merge four sets / raw merge, both into a reused buffer", "merge_reused", 2);
  ratio("merge four sets / raw merge, both into fresh pages", "merge_fresh", 2);
  ratio("merge 50 loggers / raw merge, both into a reused buffer", LoggersName(TMemory::Reused, 50), 2);
  ratio("merge 50 loggers / raw merge, both into fresh pages", LoggersName(TMemory::Fresh, 50), 2);
  for (const TMemory memory : {TMemory::Reused, TMemory::Fresh}) {
    const double ours = GrowthExponent("", memory), peer = GrowthExponent("raw_", memory);
    if (ours > 0)
      std::printf("%-52s %6.2f   (goal 1.0, linear; raw merge %.2f)%s\n",
                  (std::string("merge's growth exponent in loggers, ") + MemoryName(memory)).c_str(), ours, peer,
                  ours <= 1.1 ? "" : "  over the goal");
  }
  if (s.count("export") && s.count("to_chars_rows"))
    PrintRatio("export a year / to_chars rows, same fsyncs and rename", s["export"], s["to_chars_rows"], 1.5);
  benchmark::Shutdown();
  return 0;
}
