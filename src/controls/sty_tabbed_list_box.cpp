/*
 * Tab-separated list items are shown in columns whose tab stops are kept as counts of average
 * character widths. Each change to the stop list calls UpdateTabStops, which turns the stops into
 * dialog units (four per character width) for the window and repaints. Drawing and width
 * measurement use the same stops scaled to pixels by char_width_. In automatic mode the stops are
 * recomputed from the item texts after item changes, group font changes and font changes. A font
 * change also re-measures char_width_. Cells are read and written as the text between tabs.
 */
#include "controls/sty_tabbed_list_box.h"

#include <algorithm>
#include <climits>

#include "base/res_string.h"
#include "controls/gradients.h"

namespace qv {

namespace {
// Caps how many stops are converted for the window or for drawing.
constexpr int kMaxTabStops = 1000;
// Products are formed in 64 bits and then clamped. For example, 600,000,000 × 4 = 2,400,000,000
// becomes 2147483647.
int Clamp32(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// The cell's place in an item: the start after the column-th tab and the end before the next tab.
bool CellRange(const std::string& text, int column, size_t& start, size_t& end) {
  start = 0;
  for (int k = 0; k < column; ++k) {
    size_t tab = text.find('\t', start);
    if (tab == std::string::npos) return false;
    start = tab + 1;
  }
  end = text.find('\t', start);
  if (end == std::string::npos) end = text.size();
  return true;
}
}  // namespace

TStyTabStopList::TStyTabStopList(TStyCustomTabbedListBox* list_box) : list_box_(list_box) {
  SetMin(-2147483647);
  SetMax(2147483647);
}
// A list built without a list box (the default argument) changes silently.
void TStyTabStopList::Update() {
  if (list_box_) list_box_->UpdateTabStops();
}
void TStyTabStopList::PutItem(int index, int32_t value) {
  // The base change comes first so that UpdateTabStops sees the new value.
  TStyIntegerList::PutItem(index, value);
  Update();
}
int TStyTabStopList::Add(int32_t value) {
  int i = TStyIntegerList::Add(value);
  Update();
  return i;
}
void TStyTabStopList::Delete(int index) {
  TStyIntegerList::Delete(index);
  Update();
}
void TStyTabStopList::Insert(int index, int32_t value) {
  TStyIntegerList::Insert(index, value);
  Update();
}

// ---------------------------------------------------------------------------------------------
TStyCustomTabbedListBox::TStyCustomTabbedListBox(TComponent* owner) : TStyCustomListBox(owner), tab_stops_(this) {
  SetShowItemHints(false);
}

void TStyCustomTabbedListBox::SetTabStops(const TStyIntegerList& stops) {
  // Assign is not one of the overridden mutators, so the window is updated here by hand.
  tab_stops_.Assign(stops);
  UpdateTabStops();
}

void TStyCustomTabbedListBox::SetTabStopsMode(TStyTabStopsMode v) {
  if (v == tab_stops_mode_) return;
  tab_stops_mode_ = v;
  // Switching to manual leaves the current stops as they are. Switching to automatic recomputes
  // them at once unless an update is in progress.
  if (v == TStyTabStopsMode::tsmAutomatic && !Updating()) AutoSizeTabStops();
}

std::vector<int> TStyCustomTabbedListBox::GetTabStopArray() const {
  std::vector<int> out;
  int n = std::min(tab_stops_.Count(), kMaxTabStops);
  // Dialog units: a stop of 10 characters is sent as 40.
  for (int i = 0; i < n; ++i) out.push_back(Clamp32(int64_t{tab_stops_[i]} * 4));
  return out;
}

std::vector<int> TStyCustomTabbedListBox::PixelTabStops() const {
  std::vector<int> out;
  int n = std::min(tab_stops_.Count(), kMaxTabStops);
  // With char_width_ 6, a stop of 10 characters lies at pixel 60.
  for (int i = 0; i < n; ++i) out.push_back(Clamp32(int64_t{tab_stops_[i]} * char_width_));
  return out;
}

void TStyCustomTabbedListBox::UpdateTabStops() {
  window_tab_stops_ = GetTabStopArray();
  Invalidate();
}

std::string TStyCustomTabbedListBox::GetCell(int column, int row) const {
  // The row is checked first. A negative column, or one past the item's tab count, then throws.
  if (row < 0 || row >= Count()) throw EListError(LoadResString("Row parameter out of range"));
  size_t start = 0, end = 0;
  if (column < 0 || !CellRange(Item(row), column, start, end))
    throw EListError(LoadResString("Column parameter out of range"));
  return Item(row).substr(start, end - start);
}

void TStyCustomTabbedListBox::SetCell(int column, int row, const std::string& text) {
  if (row < 0 || row >= Count()) throw EListError(LoadResString("Row parameter out of range"));
  size_t start = 0, end = 0;
  std::string item = Item(row);
  if (column < 0 || !CellRange(item, column, start, end))
    throw EListError(LoadResString("Column parameter out of range"));
  // Only the cell's text is replaced, so the tabs around it stay. Text that contains tabs adds
  // columns to the item.
  item.replace(start, end - start, text);
  SetItemText(row, item);
}

void TStyCustomTabbedListBox::UpdateFromHeader(TComponent*) {
  throw EHeaderError(LoadResString(
      "Only THeader and THeaderControl components can be passed to TStyCustomTabbedListBox.UpdateFromHeader"));
}

void TStyCustomTabbedListBox::AutoSizeTabStops() {
  if (Destroying()) return;
  tab_stops_.Clear();
  int columns = 0;
  // The column count is the largest number of tabs in any item.
  for (int i = 0; i < Count(); ++i) columns = std::max(columns, CountChars('\t', Item(i)));
  if (columns == 0) {
    // With no tabs, nothing is added below, so the emptied list must still be pushed to the window
    // here.
    UpdateTabStops();
    return;
  }
  // rest keeps each item's unconsumed text. Each column pass takes one cell off its front, and an
  // item with fewer tabs yields empty cells later.
  std::vector<std::string> rest = ItemTexts();
  TBitmap measure(1, 1);
  TCanvas& c = measure.Canvas();
  for (int k = 0; k < columns; ++k) {
    int widest = 0;
    for (int i = 0; i < Count(); ++i) {
      std::string& r = rest[static_cast<size_t>(i)];
      size_t tab = r.find('\t');
      std::string cell = r.substr(0, tab);
      r = tab == std::string::npos ? std::string() : r.substr(tab + 1);
      int w;
      if (IsGroupItem(i)) {
        c.Font().Assign(GroupFont());
        // Group items drop their prefix in the first column only, are measured in GroupFont, and
        // get no FirstColumnExtra.
        if (k == 0) cell = cell.substr(std::min(cell.size(), GroupPrefix().size()));
        w = c.TextWidth(cell);
      } else {
        c.Font().Assign(Font());
        w = c.TextWidth(cell) + (k == 0 ? FirstColumnExtra() : 0);
      }
      widest = std::max(widest, w);
    }
    int last = tab_stops_.Count() ? tab_stops_[tab_stops_.Count() - 1] : 0;
    // Stops are cumulative, and integer division truncates. For example, with char_width_ 6: a
    // widest cell of 50 gives 0 + 8 + 4 = 12, and a next widest of 31 gives 12 + 5 + 4 = 21. Each
    // Add repaints through Update.
    tab_stops_.Add(last + widest / char_width_ + 4);
  }
}

void TStyCustomTabbedListBox::AutoSizeIfWanted() {
  if (tab_stops_mode_ == TStyTabStopsMode::tsmAutomatic && !Updating()) AutoSizeTabStops();
}

void TStyCustomTabbedListBox::ItemsChanged(int kind, int index) {
  TStyCustomListBox::ItemsChanged(kind, index);
  // Cleared and replaced items do not trigger an automatic resize.
  if (kind != kCleared && kind != kReplaced) AutoSizeIfWanted();
}

void TStyCustomTabbedListBox::GroupFontChanged() {
  TStyCustomListBox::GroupFontChanged();
  AutoSizeIfWanted();
}

int TStyCustomTabbedListBox::ItemTextWidth(int index) const {
  TCanvas& c = ScreenCanvas();
  c.Font().Assign(Font());
  return TabbedTextWidth(c, Item(index), PixelTabStops());
}

void TStyCustomTabbedListBox::UpdateHorzExtent() {
  TCanvas& c = ScreenCanvas();
  c.Font().Assign(Font());
  std::vector<int> stops = PixelTabStops();
  int w = 0;
  // Each item is measured with one extra character appended.
  for (int i = 0; i < Count(); ++i) w = std::max(w, TabbedTextWidth(c, Item(i) + "x", stops));
  // Capped at 65535. For example, an indent of 10 plus a width of 70000 gives 65535.
  SetHorzExtent(std::min<int64_t>(int64_t{GetItemIndent()} + w, 65535));
}

void TStyCustomTabbedListBox::DefaultDrawItem(int index, TRect rect, TOwnerDrawState) {
  TCanvas& c = Canvas();
  // The fill comes before the range check, so rows past Count are cleared and left blank.
  c.FillRect(rect);
  if (index >= Count()) return;
  int y = TextTop(rect);
  c.SaveState();
  c.Brush().Style = TBrushStyle::bsClear;
  c.IntersectClipRect(rect);
  // Right-to-left text is drawn whole, without tab expansion, right-aligned 2 pixels from the
  // edge.
  if (UseRightToLeftAlignment())
    c.TextOut(rect.Right - 2 - c.TextWidth(Item(index)), y, Item(index));
  else
    TabbedTextOut(c, rect.Left + 2, y, Item(index), PixelTabStops());
  c.RestoreState();
  // Set explicitly after RestoreState so that later fills are solid.
  c.Brush().Style = TBrushStyle::bsSolid;
}

void TStyCustomTabbedListBox::DrawGroupItem(int index, TRect rect, TOwnerDrawState state) {
  if (UseRightToLeftAlignment()) {
    TStyCustomListBox::DrawGroupItem(index, rect, state);
    return;
  }
  TCanvas& c = Canvas();
  c.Font().Assign(GroupFont());
  // Selected rows fill with the current brush. Otherwise, a true-colour screen with gradients on
  // runs from Color to GroupColor, and any other case gets a flat GroupColor fill.
  if (state & odSelected) {
    c.Font().SetColor(clHighlightText);
    c.FillRect(rect);
  } else if (UseGradients() && ScreenHasTrueColor()) {
    DrawGradientArea(c, rect, TGradientDirection::gdVerticalEnd, Color(), GroupColor(), 1);
  } else {
    c.Brush().Color = GroupColor();
    c.FillRect(rect);
  }
  c.SaveState();
  c.Brush().Style = TBrushStyle::bsClear;
  c.IntersectClipRect(rect);
  // The prefix is removed by its length alone, so the stored text is assumed to start with it.
  TabbedTextOut(c, rect.Left + 2, TextTop(rect), Item(index).substr(GroupPrefix().size()), PixelTabStops());
  c.RestoreState();
  c.Brush().Style = TBrushStyle::bsSolid;
}

void TStyCustomTabbedListBox::WndProc(TMessage& m) {
  if (m.Msg == CM_FONTCHANGED) {
    // The base handles the message first so that AverageCharWidth measures the new font.
    TStyCustomListBox::WndProc(m);
    char_width_ = AverageCharWidth(Font());
    AutoSizeIfWanted();
    return;
  }
  TStyCustomListBox::WndProc(m);
}

}  // namespace qv
