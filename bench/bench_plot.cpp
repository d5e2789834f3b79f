// Painting a plot box over a year of 1-minute data (525,600 records) with 12 curves into a
// 1920-pixel-wide bitmap, against (a) a plain scan of the same buffer bytes that decodes each
// record's stamp and 12 values with its own decoder and allocates nothing and (b) drawing the
// same reduced polylines alone. Goal: the paint within 2 x (a + b), and (b) under 16 ms. It also
// shows what the reduction itself costs against (a): the paint less (b) and less the paint of
// the box without curves.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "datastore/channels.h"
#include "datastore/dt_data.h"
#include "platform/gui/forms.h"
#include "visual/axis_scale.h"
#include "visual/plot_box.h"

namespace {

using namespace qv;

constexpr int kCurves = 12;
constexpr int kWidth = 1920, kHeight = 600;
constexpr uint16_t kFirstDay = 40000;
constexpr int64_t kRecords = 525600;

class TBenchData : public TDtData {
public:
  explicit TBenchData(TRecord* rec) : TDtData("", rec) {}
  int32_t WriteData() override { return drDone; }
  int32_t ReadData() override {
    TDataLock lock(*this);
    Buffer()->SetSize(0);
    Buffer()->Write(stored.data(), static_cast<int32_t>(stored.size()));
    Buffer()->SetPosition(0);
    SetPositions(true, 0);
    return drDone;
  }
  std::string DefineIdent() override { return "bench"; }
  std::string GetName() override { return "bench"; }
  std::string GetSName() override { return "bench"; }
  bool NoData() override { return BufferSize() == 0; }
  using TDtData::Buffer;
  std::string stored;
};

struct TYearPlot {
  TDtRecord rec{kCurves};
  TBenchData data{&rec};
  std::unique_ptr<TChannels> channels = TChannels::CreateDefault();
  TGlobChanList curves;
  std::unique_ptr<TForm> form;
  TDtPlotBox* box = nullptr;
  TBitmap bitmap{kWidth, kHeight};
  // The reduced polylines of one paint, for drawing them alone.
  std::vector<std::vector<TPoint>> polylines;

  TYearPlot() {
    InitializeGui();
    for (int k = 1; k <= kCurves; ++k) channels->Add(std::make_unique<TChannel>(static_cast<uint8_t>(k)));
    data.SetChannels(channels.get());
    data.NewBuffer();
    TDtRecord r(kCurves);
    for (int64_t i = 0; i < kRecords; ++i) {
      r.Date = static_cast<uint16_t>(kFirstDay + i / 1440);
      r.Time = static_cast<int32_t>((i % 1440) * 60);
      for (int c = 0; c < kCurves; ++c)
        r.SetValues(c, 20 + 10 * c + 15 * std::sin(i / (200.0 + 37 * c)) + ((i * 7919 + c * 104729) % 97) / 20.0);
      data.InsertRecord(r);
    }
    data.stored = data.Buffer()->Bytes();
    const TDtStamp start{kFirstDay, 0}, stop{static_cast<uint16_t>(kFirstDay + 365), 0};
    data.OpenDT(start, stop, NoDtStamp, NoDtStamp);
    form = std::make_unique<TForm>(nullptr);
    auto* left = new TAxisScale(form.get(), 2, 1, 200, -20, 0, nullptr);
    left->SetBounds(0, 0, 40, kHeight);
    auto* right = new TAxisScale(form.get(), 2, 1, 100, 0, 1, nullptr);
    right->SetBounds(0, 0, 40, kHeight);
    auto* time = new TDtAxisScale(form.get(), 2, 1, start, stop, 3, nullptr);
    time->SetBounds(0, 0, kWidth, 20);
    box = new TDtPlotBox(form.get(), right, left, time);
    box->SetBounds(0, 0, kWidth, kHeight);
    box->ChanList = &curves;
    box->SetLeftGrid(true);
    for (int k = 1; k <= kCurves; ++k) {
      auto c = std::make_unique<TPlotGlbChan>(&data, channels->FindByKey(k));
      c->Color = RGB(20 * k, 255 - 20 * k, 128);
      curves.Add(std::move(c));
    }
    TRecordingCanvas recorder(kWidth, kHeight);
    recorder.StartRecording();
    box->PaintOn(recorder);
    for (const TCanvasCall& call : recorder.Calls())
      if (call.Op == "Polyline" && call.Pen.Width == box->CurvePenWidth) polylines.push_back(call.Points);
  }

  void Paint() { box->PaintOn(bitmap.Canvas()); }
  // The background, grids and frame alone.
  void PaintWithoutCurves() {
    box->ChanList = nullptr;
    box->PaintOn(bitmap.Canvas());
    box->ChanList = &curves;
  }

  // The peer's own decoder of a six-byte value.
  static double PlainValue(const uint8_t* p) {
    if (p[0] == 0) return 0.0;
    uint32_t low;
    std::memcpy(&low, p + 1, 4);
    const uint64_t f = uint64_t{low} | uint64_t{p[5] & 0x7Fu} << 32;
    const uint64_t bits = uint64_t{p[5] & 0x80u} << 56 | (uint64_t{p[0]} + 894) << 52 | f << 13;
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
  }

  double Scan() {
    // A sum per curve, so that the additions do not wait on one another.
    double sums[kCurves + 1] = {};
    TDataLock lock(data);
    // Every record once, with its stamp and every value the curves show.
    const uint8_t* p = data.Buffer()->Memory();
    const int64_t size = rec.Size(), n = data.BufferSize() / size;
    for (int64_t i = 0; i < n; ++i, p += size) {
      uint16_t date;
      int32_t time;
      std::memcpy(&date, p, 2);
      std::memcpy(&time, p + 6, 4);
      sums[kCurves] += date + time;
      for (int c = 0; c < kCurves; ++c) sums[c] += PlainValue(p + 12 + 6 * c);
    }
    double sum = 0;
    for (double x : sums) sum += x;
    return sum;
  }

  void DrawReduced() {
    TCanvas& c = bitmap.Canvas();
    c.Brush().Color = clWhite;
    c.Rectangle(0, 0, kWidth, kHeight);
    c.Pen().Width = box->CurvePenWidth;
    for (size_t i = 0; i < polylines.size(); ++i) {
      c.Pen().Color = RGB(static_cast<int>(20 * (i % kCurves)), 80, 128);
      c.Polyline(polylines[i]);
    }
  }
};

TYearPlot& Plot() {
  static TYearPlot plot;
  return plot;
}

void BM_PaintYear12Curves(benchmark::State& state) {
  for (auto _ : state) Plot().Paint();
}
void BM_LinearScan(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Plot().Scan());
}
void BM_DrawReducedPolylines(benchmark::State& state) {
  for (auto _ : state) Plot().DrawReduced();
}
BENCHMARK(BM_PaintYear12Curves)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawReducedPolylines)->Unit(benchmark::kMillisecond);

// Minimum and median of reps runs of f, in wall-clock and in this thread's CPU milliseconds: on
// a loaded machine the CPU time shows the work without the waits for a core.
struct TTimes {
  double wall_min, wall_median, cpu_min, cpu_median;
};
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
template <class F>
TTimes Measure(int reps, F f) {
  std::vector<double> wall, cpu;
  for (int i = 0; i < reps; ++i) {
    const double c0 = ThreadCpuMs();
    const auto t0 = std::chrono::steady_clock::now();
    f();
    wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    cpu.push_back(ThreadCpuMs() - c0);
  }
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  return {wall.front(), wall[wall.size() / 2], cpu.front(), cpu[cpu.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const int reps = std::getenv("QV_BENCH_BRIEF") ? 2 : 20;
  TYearPlot& p = Plot();
  // The four measured in turn, so that a busy spell falls on all of them.
  std::vector<double> paint_w, scan_w, draw_w, paint_c, scan_c, draw_c, bare_c;
  for (int i = 0; i < reps; ++i) {
    const TTimes paint = Measure(1, [&] { p.Paint(); });
    const TTimes scan = Measure(1, [&] { benchmark::DoNotOptimize(p.Scan()); });
    const TTimes draw = Measure(1, [&] { p.DrawReduced(); });
    const TTimes bare = Measure(1, [&] { p.PaintWithoutCurves(); });
    paint_w.push_back(paint.wall_min), scan_w.push_back(scan.wall_min), draw_w.push_back(draw.wall_min);
    paint_c.push_back(paint.cpu_min), scan_c.push_back(scan.cpu_min), draw_c.push_back(draw.cpu_min);
    bare_c.push_back(bare.cpu_min);
  }
  auto min = [](std::vector<double> v) { return *std::min_element(v.begin(), v.end()); };
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  size_t points = 0;
  for (const auto& l : p.polylines) points += l.size();
  std::printf("records %lld, curves %d, polylines %zu, points %zu\n", static_cast<long long>(kRecords), kCurves,
              p.polylines.size(), points);
  auto line = [](const char* what, double paint, double scan, double draw) {
    const double ratio = paint / (scan + draw);
    std::printf("%-18s paint %7.2f ms; (a) plain scan %7.2f ms + (b) draw %6.2f ms; ratio %.2f (goal <= 2)%s\n", what,
                paint, scan, draw, ratio, ratio <= 2 ? " met" : " missed");
  };
  line("wall, minimum", min(paint_w), min(scan_w), min(draw_w));
  line("wall, median", median(paint_w), median(scan_w), median(draw_w));
  line("thread CPU, min", min(paint_c), min(scan_c), min(draw_c));
  line("thread CPU, median", median(paint_c), median(scan_c), median(draw_c));
  std::printf("draw step %.2f ms by the minimum (goal < 16)\n", min(draw_w));
  std::vector<double> reduce_c;
  for (int i = 0; i < reps; ++i) reduce_c.push_back(paint_c[i] - draw_c[i] - bare_c[i]);
  std::printf("reduction (paint less draw less the box without curves), thread CPU median %.2f ms: %.2f x the scan\n",
              median(reduce_c), median(reduce_c) / median(scan_c));
  benchmark::Shutdown();
  return 0;
}
