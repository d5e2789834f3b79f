#include "visual/plot_box.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/ini_file2.h"
#include "base/idle_task_manager.h"
#include "base/msg_handler.h"
#include "datastore/channel.h"
#include "datastore/data.h"
#include "datastore/dt_data.h"
#include "platform/gui/forms.h"
#include "platform/rtl/exception.h"
#include "visual/axis_scale.h"

namespace qv {

namespace {

constexpr TColor kGridGrey = RGB(128, 128, 128);
constexpr double kBadFloat = -1.501e38;
int max_dots_per_curve = 1000;

constexpr std::pair<const char*, TPenStyle> kPenStyles[] = {{"solid", TPenStyle::psSolid},
                                                            {"dash", TPenStyle::psDash},
                                                            {"dot", TPenStyle::psDot},
                                                            {"dashdot", TPenStyle::psDashDot},
                                                            {"dashdotdot", TPenStyle::psDashDotDot},
                                                            {"clear", TPenStyle::psClear},
                                                            {"insideframe", TPenStyle::psInsideFrame}};

bool Complete(const TDtStamp& t) { return t.Date != NoDayNo && t.Time >= 0; }

// A curve's lone point: a line to the point itself draws nothing (its end pixel is left out), so
// it is a short dash centred on the point, reaching as far to each side as the pen is wide (on
// paper too, where the pen is wider).
void PointMark(TCanvas& c, TPoint p) {
  const int reach = std::max(c.Pen().Width, 1);
  c.MoveTo(p.X - reach, p.Y);
  c.LineTo(p.X + reach + 1, p.Y);
}

void FlushChunk(TCanvas& c, const std::vector<TPoint>& points) {
  if (points.empty()) return;
  if (points.size() == 1)
    PointMark(c, points[0]);
  else
    c.Polyline(points);
}

// StoredValue of the six bytes at p, a value of a record: read as the eight-byte word that ends
// with them (the two bytes before the first value are the stamp's), in one load.
double RecordValue(const uint8_t* p) {
  constexpr uint8_t low[6] = {0xFF, 0xF5, 0xBB, 0x6A, 0xD8, 0xE1};
  constexpr uint8_t high[6] = {0xFF, 0xF5, 0xBB, 0x6A, 0xD8, 0x61};
  // As integers, the bits of doubles of one sign keep their order (the negative ones reversed
  // and, unsigned, above the positive ones), so the bounds are compared without a branch.
  constexpr uint64_t kLowBits = std::bit_cast<uint64_t>(Value6BitsToDouble(low));
  constexpr int64_t kHighBits = std::bit_cast<int64_t>(Value6BitsToDouble(high));
  uint64_t w;
  std::memcpy(&w, p - 2, sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  // Byte 0 the exponent, bytes 1 to 5 the fraction with the sign on top, as Value6BitsToDouble.
  const uint64_t exponent = (w >> 16) & 0xFF;
  uint64_t bits = (w & (uint64_t{1} << 63)) | (exponent + 894) << 52 | ((w >> 11) & 0x000FFFFFFFFFE000);
  bits = exponent != 0 ? bits : 0;
  bits = bits >= kLowBits ? std::bit_cast<uint64_t>(NoValue) : bits;
  bits = static_cast<int64_t>(bits) >= kHighBits ? std::bit_cast<uint64_t>(MaxValue) : bits;
  return std::bit_cast<double>(bits);
}

// The pixel x of stamps that come in time order, hundreds to a pixel: the map is asked again
// only for a stamp outside the run of seconds known to give the last pixel.
class TStampPixels {
public:
  explicit TStampPixels(const TDtAxisScale::TDtPixelMap& map)
      : map_(map), runs_(map.Length > 0 && map.Span > 0 && std::isfinite(map.Span)) {}
  int operator()(const TDtStamp& t) {
    // The map's offset in seconds, a whole number, kept as an integer for the test.
    const int64_t s = (int64_t{t.Date} - map_.Start.Date) * 86400 + t.Time - map_.Start.Time;
    if (from_ <= s && s < to_) return x_;
    const double seconds = static_cast<double>(s);
    x_ = map_.OfSeconds(seconds);
    from_ = s;
    to_ = s + 1;
    if (runs_) {
      // The pixels never fall as the seconds grow, so every second from s up to one whose pixel
      // is still x_ gives x_. The end of the run is found near where x_ + 0.5 would lie.
      double end = std::max(seconds + 1, std::ceil((x_ + 0.5) / map_.Length * map_.Span));
      for (int steps = 0; steps < 4 && end > seconds + 1 && map_.OfSeconds(end - 1) != x_; ++steps) end -= 1;
      if (map_.OfSeconds(end - 1) == x_ && end < 1e18) to_ = static_cast<int64_t>(end);
    }
    return x_;
  }

private:
  TDtAxisScale::TDtPixelMap map_;
  bool runs_;
  int64_t from_ = 0, to_ = 0;
  int x_ = 0;
};

// Restores the screen cursor when painting ends, also through an exception.
struct THourGlass {
  THourGlass() {
    if (Screen) Screen->SetCursor(crHourGlass);
  }
  ~THourGlass() {
    if (Screen) Screen->SetCursor(crDefault);
  }
};

}  // namespace

std::string PenStyleName(TPenStyle style) {
  for (const auto& [name, s] : kPenStyles)
    if (s == style) return name;
  return "solid";
}

TPenStyle PenStyleFromName(const std::string& name) {
  for (const auto& [n, s] : kPenStyles)
    if (name == n) return s;
  return TPenStyle::psSolid;
}

// ---- TPlotGlbChan ----

TPlotGlbChan::TPlotGlbChan(TData* data, TChannel* channel) : TGlobalChannel(data, channel) {}

void TPlotGlbChan::Assign(const TGlobalChannel* source) {
  TGlobalChannel::Assign(source);
  if (const auto* p = dynamic_cast<const TPlotGlbChan*>(source)) {
    Visible = p->Visible;
    Color = p->Color;
    Style = p->Style;
    gchAssignedYAxis = p->gchAssignedYAxis;
    AlarmLimits = p->AlarmLimits;
    LastPoint = p->LastPoint;
  }
}

std::unique_ptr<TGlobalChannel> TPlotGlbChan::Clone() const {
  auto c = std::make_unique<TPlotGlbChan>(Data(), Channel());
  c->Assign(this);
  return c;
}

void TPlotGlbChan::StoreIniFile(TIniFile2* ini, const std::string& section) {
  TGlobalChannel::StoreIniFile(ini, section);
  ini->WriteBool(section, "Visible", Visible);
  ini->WriteString(section, "Color", ColorToString(Color));
  ini->WriteString(section, "Style", PenStyleName(Style));
  ini->WriteInteger(section, "AssignedYAxis", gchAssignedYAxis);
  ini->WriteBool(section, "AlarmLimits", AlarmLimits);
}

void TPlotGlbChan::LoadIniFile(TIniFile2& ini, const std::string& section) {
  if (ini.ValueExists(section, "Visible")) Visible = ini.ReadBool(section, "Visible", true);
  if (ini.ValueExists(section, "Color")) {
    const std::string text = ini.ReadString(section, "Color", "");
    TColor color;
    if (StringToColor(text, color))
      Color = color;
    else if (MsgHandler)
      MsgHandler->DoMessage("Unreadable curve colour \"" + text + "\" in [" + section + "]", "", TMsgDlgType::mtError,
                            mbOK, 0, mrOk, true, mkLogOnly);
  }
  if (ini.ValueExists(section, "Style")) Style = PenStyleFromName(ini.ReadString(section, "Style", "solid"));
  if (ini.ValueExists(section, "AlarmLimits")) AlarmLimits = ini.ReadBool(section, "AlarmLimits", false);
}

void TPlotGlbChan::LoadRegKey(TIniFile2& ini, const std::string& section) { LoadIniFile(ini, section); }

// ---- TSliceReducer ----

int SliceWidth(int width, int max_dots) {
  const int w = max_dots < 40 ? (width + 19) / 20 : (2 * width + max_dots - 1) / max_dots;
  return std::max(w, 2);
}

TSliceReducer::TSliceReducer(int slice_width, TChunkEvent on_chunk)
    : width_(std::max(slice_width, 2)), half_(std::max(slice_width, 2) / 2), on_chunk_(std::move(on_chunk)) {
  buffer_.reserve(kChunkPoints + 1);
}

void TSliceReducer::SetValueMap(const TValuePixelMap& map, double rising) {
  ToPixels();
  map_ = map;
  rising_ = rising < 0 ? -1 : 1;
}

void TSliceReducer::Add(int x, int y) {
  ToPixels();
  if (open_ && x >= sx_ + width_) EmitSlice();
  if (!open_) {
    open_ = true;
    sx_ = x;
    top_ = bottom_ = y;
    top_last_ = false;
    return;
  }
  if (y < top_) {
    top_ = y;
    top_last_ = true;
  } else if (y > bottom_) {
    bottom_ = y;
    top_last_ = false;
  }
}

void TSliceReducer::AddValueSlow(int x, double v) {
  if (x == kNoX || !(v > NoValue)) {
    Break();
    return;
  }
  if (open_ && value_limit_ == std::numeric_limits<int>::min() && x < sx_ + width_) {
    // A slice begun by Add goes on in pixels.
    Add(x, map_(v));
    return;
  }
  if (open_) EmitSlice();
  open_ = true;
  sx_ = x;
  value_limit_ = x > std::numeric_limits<int>::max() - width_ ? std::numeric_limits<int>::max() : x + width_;
  min_ = max_ = v;
  extremes_[0] = v;
  n_extremes_ = 1;
}

void TSliceReducer::FirstOnPixels(int& first_min, int& first_max) const {
  // The first entry lies between every minimum and maximum after it, so it tells their kind.
  const double first = extremes_[0];
  // The minima fall and the maxima rise along the list, and the map is monotonic, so those on
  // the pixel of the last one are a run at the end of their kind.
  const int y_min = map_(min_), y_max = map_(max_);
  first_min = first_max = 0;
  bool min_done = false, max_done = false;
  for (int i = n_extremes_ - 1; i >= 0 && !(min_done && max_done); --i) {
    const bool is_min = !min_done && (i == 0 || extremes_[i] < first);
    const bool is_max = !max_done && (i == 0 || extremes_[i] > first);
    if (!is_min && !is_max) continue;
    const int y = map_(extremes_[i]);
    if (is_min) {
      if (y == y_min)
        first_min = i;
      else
        min_done = true;
    }
    if (is_max) {
      if (y == y_max)
        first_max = i;
      else
        max_done = true;
    }
  }
}

void TSliceReducer::Compact() {
  // The first of the two kept stays both a minimum and a maximum; the second is above or below
  // it, as it lies on the other pixel.
  int first_min, first_max;
  FirstOnPixels(first_min, first_max);
  const double a = extremes_[std::min(first_min, first_max)], b = extremes_[std::max(first_min, first_max)];
  extremes_[0] = a;
  extremes_[1] = b;
  n_extremes_ = first_min == first_max ? 1 : 2;
}

void TSliceReducer::ToPixels() {
  if (value_limit_ == std::numeric_limits<int>::min()) return;
  value_limit_ = std::numeric_limits<int>::min();
  // Add moves the top or the bottom only to a new pixel, so the one drawn last is the one whose
  // pixel was reached later.
  int first_min, first_max;
  FirstOnPixels(first_min, first_max);
  const bool falling = rising_ < 0;
  top_ = map_(falling ? max_ : min_);
  bottom_ = map_(falling ? min_ : max_);
  top_last_ = falling ? first_max > first_min : first_min > first_max;
  n_extremes_ = 0;
}

void TSliceReducer::EmitSlice() {
  if (!open_) return;
  ToPixels();
  open_ = false;
  if (top_ == bottom_) {
    buffer_.push_back({sx_, top_});
  } else {
    buffer_.push_back({sx_, top_last_ ? bottom_ : top_});
    buffer_.push_back({sx_ + half_, top_last_ ? top_ : bottom_});
  }
  if (buffer_.size() >= kChunkPoints) {
    const TPoint last = buffer_.back();
    Flush();
    buffer_.push_back(last);
  }
}

void TSliceReducer::Flush() {
  if (buffer_.empty()) return;
  on_chunk_(buffer_);
  LastPoint = buffer_.back();
  buffer_.clear();
}

void TSliceReducer::Finish() {
  EmitSlice();
  Flush();
}

void TSliceReducer::Break() {
  EmitSlice();
  Flush();
  LastPoint = TPoint{-1, -1};
}

// ---- TPlotBox ----

TPlotBox::TPlotBox(TComponent* owner, TAxisScale* right_axis, TAxisScale* left_axis, TAxisScale* time_axis,
                   const TTickSource& ticks)
    : TCustomControl(owner),
      RightAxis(right_axis),
      LeftAxis(left_axis),
      TimeAxis(time_axis),
      timer_(std::make_unique<TTimer2>(500, ticks)) {
  SetCursor(crCross);
}

TPlotBox::~TPlotBox() {
  if (IdleTaskManager) IdleTaskManager->RemoveTask(this, timer_.get());
}

bool TPlotBox::RightClickIdle() {
  if (!timer_->Expired()) return false;
  RightClickPending = false;
  RightDoubleClicked = false;
  if (has_saved_menu_) {
    has_saved_menu_ = false;
    TMessage m = saved_menu_;
    TCustomControl::ContextMenu(m);
  }
  return true;
}

void TPlotBox::ContextMenu(TMessage& m) {
  if (RightClickPending || RightDoubleClicked) {
    // Shown when the double-click time is over, unless a double click came first.
    saved_menu_ = m;
    has_saved_menu_ = !RightDoubleClicked;
    RightDoubleClicked = false;
    m.Result = 1;
    return;
  }
  TCustomControl::ContextMenu(m);
}

int TPlotBox::GetMaxDotsPerCurve() { return max_dots_per_curve; }
void TPlotBox::SetMaxDotsPerCurve(int dots) { max_dots_per_curve = std::max(dots, 40); }

void TPlotBox::SetLeftGrid(bool v) {
  if (v == left_grid_) return;
  left_grid_ = v;
  Invalidate();
}

void TPlotBox::SetRightGrid(bool v) {
  if (v == right_grid_) return;
  right_grid_ = v;
  Invalidate();
}

void TPlotBox::GridLine(TCanvas& c, bool horizontal, int pos, int n) {
  for (int i = 0; i < std::max(n, 1); ++i) {
    const int d = (i % 2 == 0) ? -(i / 2) : (i + 1) / 2;
    if (horizontal) {
      c.MoveTo(1, pos + d);
      c.LineTo(Width() - 1, pos + d);
    } else {
      c.MoveTo(pos + d, 1);
      c.LineTo(pos + d, Height() - 1);
    }
  }
}

void TPlotBox::DrawXGrid(int offset) {
  if (!TimeAxis) return;
  TCanvas& c = DrawCanvas();
  c.Pen().Width = 1;
  WalkAxisValues(TimeAxis->StartValue(), TimeAxis->EndValue(), TimeAxis->MajorStep(), Width() + 2, [&](double v) {
    const int x = offset + TimeAxis->ValueToPixel(v);
    if (1 < x && x < Width() - 2) GridLine(c, false, x, 1);
    return true;
  });
}

void TPlotBox::DrawYGrid(TAxisScale* axis, int offset) {
  if (!axis) return;
  TCanvas& c = DrawCanvas();
  c.Pen().Width = 1;
  c.Pen().Style = TPenStyle::psDot;
  const double start = axis->StartValue(), end = axis->EndValue(), step = axis->MajorStep();
  const int n = axis->GridPenWidth();
  const int max_steps = Height() + 2;
  auto line = [&](double v) {
    const int y = offset + axis->ValueToPixel(v);
    if (1 < y && y < Height() - 2) GridLine(c, true, y, n);
    return true;
  };
  if (start == end) return;
  if ((start < 0 && 0 < end) || (end < 0 && 0 < start)) {
    c.Pen().Style = TPenStyle::psDash;
    const int y = offset + axis->ValueToPixel(0);
    if (1 < y && y < Height() - 2) GridLine(c, true, y, axis->ZeroPenWidth());
    c.Pen().Style = TPenStyle::psDot;
    WalkAxisValues(step, end, step, max_steps, line);
    WalkAxisValues(-step, start, -step, max_steps, line);
  } else {
    WalkAxisValues(start, end, step, max_steps, line);
  }
}

void TPlotBox::DrawLeftYGrid(int offset) {
  if (left_grid_) DrawYGrid(LeftAxis, offset);
}

void TPlotBox::DrawRightYGrid(int offset) {
  if (right_grid_) DrawYGrid(RightAxis, offset);
}

void TPlotBox::DrawAlarmLimits(TCanvas& c) {
  if (!ChanList) return;
  const int count = ChanList->Count();
  const int g = static_cast<int>(std::nearbyint(PixelsPerInch * 8.0 / 72.0));
  for (int i = 0; i < count; ++i) {
    auto* curve = dynamic_cast<TPlotGlbChan*>(ChanList->GetGlobChan_I(i));
    if (!curve || !curve->Visible || !curve->AlarmLimits) continue;
    TAxisScale* axis = curve->gchAssignedYAxis == 1 ? RightAxis : LeftAxis;
    if (!axis) continue;
    c.Pen().Style = TPenStyle::psSolid;
    c.Pen().Width = CurvePenWidth;
    c.Pen().Color = curve->Color;
    const int h0 = i * g / count + 1;
    auto limit = [&](double value, int dir) {
      const int y = axis->ValueToPixel(value);
      c.MoveTo(1, y);
      c.LineTo(Width() - 1, y);
      c.Pen().Width = 1;
      for (int h = h0; h <= Width() - g - 1 && g > 0; h += g) {
        c.MoveTo(h, y);
        c.LineTo(h + g, y + dir * g);
      }
      c.Pen().Width = CurvePenWidth;
    };
    limit(curve->Channel()->AlarmMin(), 1);
    limit(curve->Channel()->AlarmMax(), -1);
  }
}

void TPlotBox::ZoomClick(uint8_t, int, int) {}

void TPlotBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (button == TMouseButton::mbRight && !(shift & ssDouble) && IdleTaskManager) {
    RightClickPending = true;
    RightDoubleClicked = false;
    has_saved_menu_ = false;
    timer_->SetInterval(static_cast<uint32_t>(DoubleClickTime()));
    timer_->Restart();
    IdleTaskManager->AddTask(this, timer_.get(),
                             [this](TIdleTaskManager*, TTimer2*, bool& done) { done = RightClickIdle(); });
  }
  if (!Focused() && CanFocus()) SetFocus();
  TCustomControl::MouseDown(button, shift, x, y);
}

void TPlotBox::WndProc(TMessage& m) {
  if (m.Msg == WM_LBUTTONDBLCLK) {
    if (m.WParam & MK_SHIFT)
      ZoomClick(2, 0, 0);
    else
      ZoomClick(1, LoWordSigned(m.LParam), HiWordSigned(m.LParam));
    return;
  }
  if (m.Msg == WM_RBUTTONDBLCLK) {
    RightClickPending = false;
    RightDoubleClicked = true;
    has_saved_menu_ = false;
    if (IdleTaskManager) IdleTaskManager->RemoveTask(this, timer_.get());
    ZoomClick(2, 0, 0);
    return;
  }
  TCustomControl::WndProc(m);
}

// ---- TDtPlotBox ----

TDtAxisScale* TDtPlotBox::DtAxis() const { return dynamic_cast<TDtAxisScale*>(TimeAxis); }

void TDtPlotBox::DrawXGrid(int offset) {
  TDtAxisScale* axis = DtAxis();
  if (!axis || !(LeftGrid() || RightGrid())) return;
  TCanvas& c = DrawCanvas();
  int mm, md, ms;
  axis->MajorDtStep(mm, md, ms);
  const TDtStamp stop = axis->StopDt();
  const uint8_t level = axis->ZoomLevel();
  TDtStamp t = axis->FirstTick();
  c.Pen().Width = 1;
  for (int steps = 0; steps <= Width() + 2 && DtStampLater(stop, t); ++steps) {
    const int x = offset + axis->DtToPixel(t);
    if (offset + 1 < x && x < Width() - 2) {
      uint16_t d, mo, y;
      DayNoToDate(t.Date, d, mo, y);
      const bool boundary = level == 0   ? (d == 1 && mo == 1 && t.Time == 0)
                            : level <= 3 ? (d == 1 && t.Time == 0)
                                         : t.Time == 0;
      c.Pen().Style = boundary ? TPenStyle::psDash : TPenStyle::psDot;
      GridLine(c, false, x, boundary ? axis->ZeroPenWidth() : axis->GridPenWidth());
    }
    const TDtStamp before = t;
    IncDtStamp(t, static_cast<int16_t>(mm), static_cast<int16_t>(md), ms);
    if (DtStampEqual(before, t) || x > Width()) break;
  }
}

void TDtPlotBox::Paint() { PaintOn(Canvas()); }

void TDtPlotBox::PaintOn(TCanvas& c) {
  THourGlass hourglass;
  draw_canvas_ = &c;
  struct TReset {
    TCanvas*& p;
    ~TReset() { p = nullptr; }
  } reset{draw_canvas_};
  c.Font().Assign(Font());
  c.Brush().Color = Color();
  c.Pen().Color = Color();
  c.Pen().Mode = TPenMode::pmCopy;
  const int width = Width(), height = Height();
  const int slice = SliceWidth(width, GetMaxDotsPerCurve());
  c.Brush().Color = clWhite;
  c.Pen().Color = clBlack;
  c.Pen().Width = 1;
  c.Pen().Style = TPenStyle::psSolid;
  c.Rectangle(0, 0, width, height);
  c.Pen().Color = kGridGrey;
  c.Pen().Style = TPenStyle::psDot;
  DrawXGrid(0);
  DrawLeftYGrid(0);
  DrawRightYGrid(0);
  DrawAlarmLimits(c);
  c.Pen().Style = TPenStyle::psSolid;
  c.Pen().Width = CurvePenWidth;

  TDtAxisScale* time_axis = DtAxis();
  if (ChanList && time_axis) {
    // Curves of one data set are reduced in one pass over its records; the chunks are kept per
    // curve and drawn in list order afterwards, as if each curve had been read on its own.
    const int count = ChanList->Count();
    std::vector<std::vector<std::vector<TPoint>>> chunks(static_cast<size_t>(count));
    std::vector<bool> done(static_cast<size_t>(count), false);
    for (int i = 0; i < count; ++i) {
      auto* first = dynamic_cast<TPlotGlbChan*>(ChanList->GetGlobChan_I(i));
      if (done[static_cast<size_t>(i)] || !first) continue;
      auto* data = dynamic_cast<TDtData*>(first->Data());
      struct TCurve {
        TPlotGlbChan* chan;
        TValuePixelMap map;
        int index;
        std::unique_ptr<TSliceReducer> reducer;
        // 1 or -1 as the pixels follow the values or run against them; 0 when not known.
        double rising = 0;
      };
      std::vector<TCurve> curves;
      for (int j = i; j < count; ++j) {
        auto* curve = dynamic_cast<TPlotGlbChan*>(ChanList->GetGlobChan_I(j));
        if (!curve || curve->Data() != first->Data()) continue;
        done[static_cast<size_t>(j)] = true;
        curve->LastPoint = TPoint{-1, -1};
        TAxisScale* axis = curve->gchAssignedYAxis == 1 ? RightAxis : LeftAxis;
        if (!curve->Visible || !data || !axis || curve->ValueIndex() < 0) continue;
        auto& out = chunks[static_cast<size_t>(j)];
        curves.push_back(
            {curve, axis->PixelMap(), curve->ValueIndex(),
             std::make_unique<TSliceReducer>(slice, [&out](const std::vector<TPoint>& p) { out.push_back(p); })});
        const TValuePixelMap& map = curves.back().map;
        if (std::isfinite(map.Start) && std::isfinite(map.Range) && map.Range != 0) {
          curves.back().rising = (map.Range > 0) == (map.Length > 0) ? 1 : -1;
          curves.back().reducer->SetValueMap(map, curves.back().rising);
        }
      }
      if (curves.empty()) continue;
      TDataLock lock(*data);
      data->SelectWindow(1);
      TStampPixels x_of(time_axis->DtPixelMap());
      TDtCursor rec = data->Records();
      const bool indices_valid =
          std::all_of(curves.begin(), curves.end(), [&](const TCurve& cv) { return cv.index < rec.ValueCount(); });
      if (!indices_valid) {
        // Record by record, so that a bad index raises its error.
        while (rec.Next()) {
          const TDtStamp t = rec.Stamp();
          const bool stamped = Complete(t);
          const int x = stamped ? x_of(t) : 0;
          for (TCurve& cv : curves) {
            const double v = rec.Value(cv.index);
            if (!(v > kBadFloat && stamped))
              cv.reducer->Break();
            else if (cv.rising != 0)
              cv.reducer->AddValue(x, v);
            else
              cv.reducer->Add(x, cv.map(v));
          }
        }
      }
      // Blocks of records: the pixel x of each record once, then each curve through the block,
      // its values decoded straight into the reducer's running extremes. The cursor walks the
      // buffer record by record, so a block's records lie one after another.
      constexpr int kBlock = 256;
      const int64_t record_size = 12 + 6 * int64_t{rec.ValueCount()};
      int xs[kBlock];
      for (bool more = indices_valid; more;) {
        int n = 0;
        const uint8_t* first_record = nullptr;
        while (n < kBlock && (more = rec.Next())) {
          const TDtStamp t = rec.Stamp();
          if (n == 0) first_record = rec.RecordBytes();
          xs[n] = Complete(t) ? x_of(t) : TSliceReducer::kNoX;
          ++n;
        }
        if (n == 0) break;
        for (TCurve& cv : curves) {
          TSliceReducer& r = *cv.reducer;
          const uint8_t* values = first_record + 12 + 6 * cv.index;
          if (cv.rising != 0) {
            r.AddValues(n, xs, [&](int j) { return RecordValue(values + j * record_size); });
            continue;
          }
          for (int j = 0; j < n; ++j) {
            const double v = StoredValue(values + j * record_size);
            if (v > kBadFloat && xs[j] != TSliceReducer::kNoX)
              r.Add(xs[j], cv.map(v));
            else
              r.Break();
          }
        }
      }
      for (TCurve& cv : curves) {
        cv.reducer->Finish();
        // The online insertion continues from the last point drawn.
        cv.chan->LastPoint = cv.reducer->LastPoint;
      }
    }
    for (int i = 0; i < count; ++i) {
      auto* curve = dynamic_cast<TPlotGlbChan*>(ChanList->GetGlobChan_I(i));
      if (!curve || chunks[static_cast<size_t>(i)].empty()) continue;
      c.Pen().Color = curve->Color;
      c.Pen().Style = curve->Style;
      for (const auto& chunk : chunks[static_cast<size_t>(i)]) FlushChunk(c, chunk);
    }
  }
  if (OnPaint) OnPaint(this);
}

void TDtPlotBox::ZoomClick(uint8_t kind, int x, int) {
  TDtAxisScale* axis = DtAxis();
  if (!OnZoomRequest || !axis) return;
  TDtStamp t = NoDtStamp;
  if (kind == 0)
    axis->PixelToDt(Width() / 2, t);
  else if (kind == 1)
    axis->PixelToDt(x, t);
  OnZoomRequest(this, kind, t);
}

void TDtPlotBox::OnlineInsert(TDtData* data) {
  TDtAxisScale* axis = DtAxis();
  if (!data || !ChanList || ChanList->Count() == 0 || !axis) return;
  TDataLock lock(*data);
  const TDtStamp t = data->GetNewestDt();
  if (!Complete(t)) return;
  const int x = axis->DtToPixel(t);
  TCanvas& c = ControlCanvas(this);
  for (int i = 0; i < ChanList->Count(); ++i) {
    auto* curve = dynamic_cast<TPlotGlbChan*>(ChanList->GetGlobChan_I(i));
    if (!curve || !curve->Visible || curve->Data() != data) continue;
    if (x >= Width() + 10 && curve->LastPoint.X >= Width() + 10) continue;
    const double v = data->GetNewestValue(curve->ValueIndex());
    if (!(v > kBadFloat)) {
      curve->LastPoint = TPoint{-1, -1};
      continue;
    }
    TAxisScale* axis_y;
    if (curve->gchAssignedYAxis == 0)
      axis_y = LeftAxis;
    else if (curve->gchAssignedYAxis == 1)
      axis_y = RightAxis;
    else
      throw Exception("TDtPlotBox.OnlineInsert: invalid GlobChan.gchAssignedYAxis");
    const int y = axis_y->ValueToPixel(v);
    c.Pen().Color = curve->Color;
    c.Pen().Style = curve->Style;
    c.Pen().Width = CurvePenWidth;
    if (curve->LastPoint.X < 0 || curve->LastPoint.Y < 0) {
      // The first point after a gap or of a recording shows before the next one joins it.
      PointMark(c, TPoint{x, y});
    } else {
      c.MoveTo(curve->LastPoint.X, curve->LastPoint.Y);
      c.LineTo(x, y);
    }
    curve->LastPoint = TPoint{x, y};
  }
}

}  // namespace qv
