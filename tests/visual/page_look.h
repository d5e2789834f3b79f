#pragma once
// What a user sees of a page's objects, to compare before and after something that must leave
// them as they were (a print): every control's place and font and every text drawn with its place
// and size; of a plot also its legend's rows and the entries it shows, and its time labels' step.
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/gui/graphics.h"
#include "visual/axis_scale.h"
#include "visual/plot_vo.h"

namespace qv::test {

struct Look {
  int legend_entries = 0;
  // Entries the legend shows whole, and the rows they stand in.
  int legend_shown = 0;
  int legend_rows = 0;
  // Months, days and seconds between the time axis's labels.
  std::string time_step;
  // Each control: class, bounds, visibility and font height.
  std::vector<std::string> controls;
  // Each text drawn: where, in what size, what.
  std::vector<std::string> texts;
  bool operator==(const Look&) const = default;
};

inline std::string BoundsText(const TRect& r) {
  return std::to_string(r.Left) + "," + std::to_string(r.Top) + " " + std::to_string(r.Width()) + "x" +
         std::to_string(r.Height());
}

// Whether the legend shows the entry whole, within its toolbar and beside its scroll bar.
inline bool LegendShows(TPlotVO* plot, int entry) {
  const TControl* e = plot->Legend().Entry(entry);
  const TLegendBar* bar = plot->LegendToolbar();
  return bar->Visible() && e->Visible() && e->Top() >= 0 && e->Left() >= 0 && e->Top() + e->Height() <= bar->Height() &&
         e->Left() + e->Width() <= bar->RowWidth();
}

inline Look LookOf(TVisObj* vo) {
  Look look;
  if (auto* plot = dynamic_cast<TDtPlotVO*>(vo)) {
    look.legend_entries = plot->Legend().EntryCount();
    std::set<int> rows;
    for (int i = 0; i < look.legend_entries; ++i)
      if (LegendShows(plot, i)) {
        ++look.legend_shown;
        rows.insert(plot->Legend().Entry(i)->Top());
      }
    look.legend_rows = static_cast<int>(rows.size());
    TDtAxisScale* axis = plot->BottomTimeAxis();
    look.time_step = std::to_string(axis->MajMonths()) + "/" + std::to_string(axis->MajDays()) + "/" +
                     std::to_string(axis->MajSecs());
  }
  const std::function<void(TWinControl*, const std::string&)> walk = [&](TWinControl* parent, const std::string& path) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
      TControl* c = parent->Controls(i);
      const std::string name = path + "/" + c->ClassName();
      look.controls.push_back(name + " " + BoundsText(c->BoundsRect()) + (c->Visible() ? "" : " hidden") + " font " +
                              std::to_string(c->Font().Height()));
      if (auto* w = dynamic_cast<TWinControl*>(c)) walk(w, name);
    }
  };
  walk(vo, "");
  TRecordingCanvas canvas(vo->Width(), vo->Height());
  canvas.StartRecording();
  vo->PaintTo(canvas, 0, 0);
  for (const TCanvasCall& call : canvas.Calls())
    if (!call.Text.empty()) {
      std::string where = BoundsText(call.Rect);
      for (const TPoint& p : call.Points) where += " " + std::to_string(p.X) + "," + std::to_string(p.Y);
      look.texts.push_back(call.Op + " " + where + " size " + std::to_string(call.FontSize) + " \"" + call.Text + "\"");
    }
  return look;
}

inline void PrintTo(const Look& look, std::ostream* os) {
  *os << "legend " << look.legend_shown << " of " << look.legend_entries << " in " << look.legend_rows
      << " rows, time step " << look.time_step;
  for (const std::string& c : look.controls) *os << "\n    " << c;
  for (const std::string& t : look.texts) *os << "\n    " << t;
}

}  // namespace qv::test
