/*
 * Draws date-time curves against two Y axes, with a legend below them. TLegendBar flows the legend
 * entries into rows, asks the plot how much height it may take, and scrolls its rows when some are
 * cut off. TPlotReference keeps one panel per visible curve in that bar, plus a header panel when
 * all visible curves share one data set. TPlotVO gives each curve the Y axis whose unit matches,
 * lays out the axes, labels, caption, time rows and plot box, and handles the menus, dialogs and
 * the loading and storing of settings. Adding a curve runs GlobChansChanged, which rebuilds the
 * legend, lays out again and recomputes the automatic ranges. TDtPlotVO supplies the time axes and
 * the plot box, follows the navigator's interval, and registers for data events according to
 * whether it is active.
 */
#include "visual/plot_vo.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "base/ini_file2.h"
#include "base/registry.h"
#include "base/msg_handler.h"
#include "base/res_string.h"
#include "base/utils.h"
#include "controls/sty_toolbar.h"
#include "datastore/channel.h"
#include "datastore/data.h"
#include "datastore/dt_data.h"
#include "datastore/dt_navigator.h"
#include "platform/gui/forms.h"
#include "platform/gui/list_ctrls.h"
#include "platform/gui/menus.h"
#include "platform/rtl/format.h"
#include "visual/axis_label.h"
#include "visual/axis_scale.h"
#include "visual/d25_edit_plot_chan.h"
#include "visual/d26_y_range_dlg.h"
#include "visual/d29_sel_glob_chan.h"
#include "visual/plot_box.h"

namespace qv {

namespace {

// Marker for a custom range end that is not set: any value at or below it counts as unset (IsBad),
// and the getters then fall back to the automatic range. The constructor starts all four ends
// here, so a new plot always scales automatically.
constexpr double kBadFloat = -1.501e38;
// Pixel height of each legend panel that Rebuild creates.
constexpr int kEntryHeight = 22;
// Margin the legend bar gets while it has entries; an empty legend gets none.
constexpr int kLegendMargin = 4;
// The least height of the plot box, in Y label lines: room for the axes and a few grid lines.
constexpr int kLeastPlotLines = 4;
// Colours for new curves. CreateGlobChan takes the first one no curve in the list uses yet; once
// all ten are taken, a new curve is black.
constexpr TColor kPalette[] = {RGB(128, 0, 128), RGB(0, 128, 0), RGB(255, 0, 0), RGB(255, 0, 255), RGB(0, 255, 255),
                               RGB(0, 0, 255),   RGB(128, 0, 0), RGB(0, 0, 128), RGB(0, 255, 0),   RGB(128, 128, 128)};
// Events a plot wants while its page is shown, and while it is not.
constexpr TDataEvents kShownEvents = DataEventBit(deDestroying) | DataEventBit(deManyChanged) |
                                     DataEventBit(deOneChanged) | DataEventBit(deNameChanged) |
                                     DataEventBit(deChannelsChanged) | DataEventBit(deFollowDt1) |
                                     DataEventBit(deKeepBuffer);
// While its page is hidden, the plot still hears when data is destroyed, changed, renamed or gets
// other channels, but not the following and buffer events.
constexpr TDataEvents kHiddenEvents = DataEventBit(deDestroying) | DataEventBit(deManyChanged) |
                                      DataEventBit(deOneChanged) | DataEventBit(deNameChanged) |
                                      DataEventBit(deChannelsChanged);

// Uses <= rather than ==, so values below the marker, minus infinity among them, are also unset.
bool IsBad(double v) { return v <= kBadFloat; }

// The cast relies on every entry of a plot's list being a TPlotGlbChan, which CreateGlobChan
// always builds.
TPlotGlbChan* Curve(TGlobChanList* list, int i) { return static_cast<TPlotGlbChan*>(list->GetGlobChan_I(i)); }

void Report(const std::string& text) {
  // Goes to the log only (mkLogOnly); when no message handler is installed, the text is dropped.
  if (MsgHandler) MsgHandler->DoMessage(text, "", TMsgDlgType::mtWarning, mbOK, 0, mrOk, true, mkLogOnly);
}

// A value of the older profile that is no integer counts as missing, as in the monitor file.
int32_t ReadRegInteger(const TRegistry& registry, const std::string& name, int32_t def) {
  // Only ERegistryException is caught and mapped to the default; any other error reaches the
  // caller.
  try {
    return registry.ReadInteger(name);
  } catch (const ERegistryException&) {
    return def;
  }
}

}  // namespace

// ---- TLegendBar ----

TLegendBar::TLegendBar(TComponent* owner, std::function<int(int)> room) : TStyToolbar(owner), room_(std::move(room)) {
  // The scroll bar is a child of the bar itself; it stays hidden until Arrange finds more rows
  // than fit.
  bar_ = new TScrollBar(this);
  bar_->SetVisible(false);
  bar_->SetTabStop(false);
  bar_->SetParent(this);
  // The bar's new position becomes the first shown row. Arrange clamps it to the rows that exist,
  // and the clamped value is written back so that the bar cannot stand past the last full page.
  bar_->OnScroll = [this](TComponent*, TScrollCode, int& position) {
    first_row_ = position;
    ArrangeControls();
    position = first_row_;
  };
}

// Example: with 3 rows, RowHeight 22 and TopMargin 4, the bar wants 3*22+2*4 = 74 pixels. The room
// callback may grant less, and without a callback the bar takes all it wants.
void TLegendBar::SetBounds(int left, int top, int width, int height) {
  // Whoever lays the plot out again, the legend asks for all its rows: a height it had to give
  // up once (to a print's large fonts, to a small plot) comes back when there is room again.
  const int wanted = AutoResize() && rows_ > 0 ? WantedHeight() : height;
  // room_ is the plot's LegendHeight, which cuts the height down to whole rows when the client
  // panel would get too small.
  const int taken = room_ ? room_(wanted) : wanted;
  // At the plot's bottom the legend keeps its bottom edge where it was placed.
  if (Align() == TAlign::alBottom) top += height - taken;
  // The old height decides whether the parent must lay out again; an unchanged height posts
  // nothing.
  const int was = Height();
  TStyToolbar::SetBounds(left, top, width, taken);
  // The client panel takes what the legend leaves, also when the plot is laying out already.
  if (Height() != was && Parent())
    Parent()->PostMessage(WM_SIZE, SIZE_RESTORED, MakeLParam(Parent()->Width(), Parent()->Height()));
}

// The wheel scrolls the legend rows only while the scroll bar is in use; otherwise every message
// goes to the toolbar.
void TLegendBar::WndProc(TMessage& m) {
  if (m.Msg == WM_MOUSEWHEEL && scrolls_) {
    // As the scroll bar moves by the wheel: the system's lines a notch, never more than a page.
    const int delta = WheelDelta(m.WParam);
    // Example: a delta of 120 with 3 wheel lines gives 3 rows, cut to 2 when 2 rows show. A delta
    // of 30 gives 0 and is raised to 1 below, so small notches on precise wheels still move the
    // list.
    int rows = std::clamp(delta * WheelScrollLines() / 120, -ShownRows(), ShownRows());
    if (rows == 0 && delta != 0) rows = delta > 0 ? 1 : -1;
    const int was = first_row_;
    // Turning the wheel up (positive delta) lowers the first row. Scroll fires OnScroll, which
    // sets first_row_ and arranges again, so first_row_ reflects the move once this returns.
    if (rows != 0)
      bar_->Scroll(rows > 0 ? TScrollCode::scLineUp : TScrollCode::scLineDown,
                   std::clamp(first_row_ - rows, bar_->Min(), bar_->Max()));
    // A wheel that moves nothing goes on to the plot's parents.
    m.Result = first_row_ != was;
    if (m.Result) return;
  }
  // Anything not handled above, and wheel turns that moved nothing, take the toolbar's normal
  // path.
  TStyToolbar::WndProc(m);
}

// Width the entries may use: the scroll bar's strip is taken off while it shows, and the result is
// never negative.
int TLegendBar::RowWidth() const { return std::max(Width() - (scrolls_ ? kScrollBarWidth : 0), 0); }

// At least one row always counts as shown, and a zero row height is treated as 1 to avoid dividing
// by zero. Example: height 74, TopMargin 4, rows of 22 give 70/22 = 3 rows.
int TLegendBar::ShownRows() const { return std::max((Height() - TopMargin()) / std::max(RowHeight(), 1), 1); }

// Height for all rows plus the margin above and below them.
int TLegendBar::WantedHeight() const { return rows_ * RowHeight() + 2 * TopMargin(); }

// Arrange calls SetBounds, which can resize the bar and lead back here. The flag drops those
// nested calls, and it is cleared on an exception so that later arranging still runs.
void TLegendBar::ArrangeControls() {
  if (arranging_) return;
  arranging_ = true;
  try {
    Arrange();
  } catch (...) {
    arranging_ = false;
    throw;
  }
  arranging_ = false;
}

// Lays the entries into rows, decides whether the scroll bar is needed, then places the entries of
// the shown rows and sets up the bar.
void TLegendBar::Arrange() {
  // The scroll bar and hidden entries take no place in the rows.
  std::vector<TControl*> entries;
  for (int i = 0; i < ControlCount(); ++i)
    if (Controls(i) != bar_ && Controls(i)->Visible()) entries.push_back(Controls(i));
  // Each entry's row and left edge: an entry that does not fit after others starts a new row.
  std::vector<std::pair<int, int>> places(entries.size());
  // OnRowWidth comes first, so that the legend can size its header to the current RowWidth before
  // the entries' widths are read. The first entry always starts row 0, even when it is wider than
  // the row.
  const auto flow = [&] {
    if (OnRowWidth) OnRowWidth();
    int pos = Margin(), row = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      const int w = entries[i]->Width();
      // Example: RowWidth 200, Margin 4, pos 150 and an entry 60 wide: 196 < 210, so the entry
      // starts a new row at the margin.
      if (i > 0 && RowWidth() - Margin() < pos + w) {
        pos = Margin();
        ++row;
      }
      places[i] = {row, pos};
      pos += w;
    }
    // An empty legend has no rows, and SetBounds then keeps the height it is given instead of
    // asking for WantedHeight.
    rows_ = entries.empty() ? 0 : row + 1;
    // Applies the new row count at once, so that ShownRows below works on the height the plot
    // actually granted.
    SetBounds(Left(), Top(), Width(), Height());
  };
  // Without the scroll bar first; when the plot cuts rows off, the bar takes its width from them.
  scrolls_ = false;
  flow();
  // A second pass with the narrower rows beside the scroll bar may add rows. No third pass runs,
  // so the bar stays even if the second pass would not need it.
  if (ShownRows() < rows_) {
    scrolls_ = true;
    flow();
  }
  const int shown = ShownRows(), row_height = RowHeight();
  // Keeps the last page full. Example: 5 rows with 2 shown allow first rows 0 to 3.
  first_row_ = std::clamp(first_row_, 0, std::max(rows_ - shown, 0));
  for (size_t i = 0; i < entries.size(); ++i) {
    TControl* c = entries[i];
    const int row = places[i].first - first_row_;
    // The entries of rows out of view stand below the legend, where nothing of them shows.
    const int top =
        row >= 0 && row < shown ? row * row_height + TopMargin() + row_height / 2 - c->Height() / 2 : Height();
    c->SetBounds(places[i].second, top, c->Width(), c->Height());
  }
  // The bar always stands at the right edge below the top border line; it is only made visible
  // when scrolls_ is set.
  bar_->SetBounds(Width() - kScrollBarWidth, 1, kScrollBarWidth, std::max(Height() - 1, 0));
  bar_->SetRange(0, std::max(rows_ - shown, 0));
  bar_->SetPageSize(shown);
  bar_->SetPosition(first_row_);
  bar_->SetVisible(scrolls_);
}

// ---- TPlotReference ----

TPlotReference::TPlotReference() {
  // Each panel copies LegendFont when Rebuild runs; a later change to LegendFont reaches the
  // panels only at the next Rebuild.
  LegendFont.SetName("MS Sans Serif");
  LegendFont.SetHeight(-11);
  LegendFont.SetColor(clBlack);
}

// Unhooks the toolbar's events so that it cannot call into a destroyed legend. The Rebuild that
// SetToolbar runs returns at once without a toolbar.
TPlotReference::~TPlotReference() { SetToolbar(nullptr); }

// Both hooks on the old toolbar are removed before the new one is hooked. Each hook calls
// SizeHeader. The old toolbar keeps the panels it already has.
void TPlotReference::SetToolbar(TStyToolbar* toolbar) {
  if (toolbar == toolbar_) return;
  // Setting the same toolbar again is a no-op, so Rebuild runs only on a real change.
  if (toolbar_) toolbar_->OnResize = nullptr;
  if (auto* bar = dynamic_cast<TLegendBar*>(toolbar_)) bar->OnRowWidth = nullptr;
  toolbar_ = toolbar;
  if (toolbar_) toolbar_->OnResize = [this](TComponent*) { SizeHeader(); };
  if (auto* bar = dynamic_cast<TLegendBar*>(toolbar_)) bar->OnRowWidth = [this] { SizeHeader(); };
  Rebuild();
}

// The list is only read, never owned; every change rebuilds the entries.
void TPlotReference::SetChanList(TGlobChanList* list) {
  if (list == chan_list_) return;
  chan_list_ = list;
  Rebuild();
}

// Stores whether the legend should show; Rebuild applies it together with the entry count.
void TPlotReference::SetVisible(bool on) {
  if (on == reference_on_) return;
  reference_on_ = on;
  Rebuild();
}

// Compact mode changes the header's length limit and width rule, so the entries are rebuilt.
void TPlotReference::SetCompact(bool compact) {
  if (compact == compact_) return;
  compact_ = compact;
  Rebuild();
}

// The entries are the toolbar's panels; its scroll bar is none.
int TPlotReference::EntryCount() const {
  // Only TVoPanel children count, which leaves out the legend bar's TScrollBar.
  int count = 0;
  for (int i = 0; toolbar_ && i < toolbar_->ControlCount(); ++i)
    if (dynamic_cast<TVoPanel*>(toolbar_->Controls(i))) ++count;
  return count;
}

// Returns the index-th panel in child order, or nullptr when there are fewer. Because of the &&,
// index is only counted down on panels.
TVoPanel* TPlotReference::Entry(int index) const {
  for (int i = 0; toolbar_ && i < toolbar_->ControlCount(); ++i)
    if (auto* entry = dynamic_cast<TVoPanel*>(toolbar_->Controls(i)); entry && index-- == 0) return entry;
  return nullptr;
}

// Reuses the existing panels: it deletes the extra ones from the end, creates the missing ones,
// then sets every caption, font and hint again.
void TPlotReference::Rebuild() {
  if (!toolbar_) return;
  std::vector<TPlotGlbChan*> visible;
  if (chan_list_)
    for (int i = 0; i < chan_list_->Count(); ++i)
      if (Curve(chan_list_, i)->Visible) visible.push_back(Curve(chan_list_, i));
  // The header is used only when the list holds more than one curve and every visible curve shares
  // one data set. Count includes hidden curves, so two curves of one data set with only one
  // visible still get a header.
  common_header_ = chan_list_ && chan_list_->Count() > 1 && !visible.empty() &&
                   std::all_of(visible.begin(), visible.end(),
                               [&](const TPlotGlbChan* c) { return c->Data() == visible.front()->Data(); });
  // Number of panels: one per visible curve, plus one for the header.
  const int n = static_cast<int>(visible.size()) + (common_header_ ? 1 : 0);
  while (EntryCount() > n) delete Entry(EntryCount() - 1);
  // New panels get the legend's look. Their colour, font and caption are set in the loops below.
  while (EntryCount() < n) {
    auto* p = new TVoPanel(toolbar_);
    p->SetBorderInner(TFrameStyleEx::fsLowered);
    p->SetBorderOuter(TFrameStyleEx::fsNone);
    p->SetBorderWidth(1);
    p->SetBorderColor(clBtnFace);
    p->SetBorderSides(sdAllSides);
    p->SetColor(clWhite);
    p->SetParentFont(false);
    p->Font().Assign(LegendFont);
    p->SetHeight(kEntryHeight);
    p->SetShowHint(true);
    p->SetParent(toolbar_);
  }
  // Margin is only given while there is something to show.
  toolbar_->SetMargin(n > 0 ? kLegendMargin : 0);
  int next = 0;
  if (common_header_) {
    TVoPanel* head = Entry(next++);
    TData* data = visible.front()->Data();
    head->SetColor(clBtnFace);
    TFont f;
    f.Assign(LegendFont);
    f.SetColor(clBlack);
    f.SetStyle(TFontStyles(TFontStyle::fsBold));
    head->Font().Assign(f);
    const std::string name = data->GetName();
    // Example: with MaxTextLen 20, a name over 20 characters (compact) or 60 (otherwise) shows the
    // data set's short name, and the full name moves to the hint.
    const size_t limit = static_cast<size_t>(compact_ ? MaxTextLen() : 3 * MaxTextLen());
    if (name.size() > limit) {
      head->SetCaption(data->GetSName());
      head->SetHint(name);
    } else {
      head->SetCaption(name);
      head->SetHint("");
    }
  }
  // Entries follow the header in list order. Each curve's text takes its curve colour and its hint
  // carries the unit, for example "Voltage [V]".
  for (TPlotGlbChan* c : visible) {
    TVoPanel* e = Entry(next++);
    e->SetColor(clWhite);
    TFont f;
    f.Assign(LegendFont);
    f.SetColor(c->Color);
    e->Font().Assign(f);
    const std::string unit = " [" + c->Channel()->Unit() + "]";
    // Under a header the data set's name is already shown, so entries show only the channel names.
    if (common_header_) {
      e->SetCaption(c->Channel()->SName());
      e->SetHint(c->Channel()->Name() + unit);
    } else {
      e->SetCaption(c->GetSText());
      e->SetHint(c->GetText() + unit);
    }
    // Each entry's width follows its caption; the bar's Arrange then flows the entries by these
    // widths.
    e->SetAutoWidth(true);
    e->AdjustWidth();
  }
  // The header is sized after the entries, because its width rule depends on the compact flag and
  // the row width.
  SizeHeader();
  // The bar hides while the legend is switched off or has no entries.
  toolbar_->SetVisible(reference_on_ && n > 0);
}

// Does nothing without a header. It is also the hook called by the bar's resize and row-width
// events.
void TPlotReference::SizeHeader() {
  if (!toolbar_ || !common_header_ || EntryCount() == 0) return;
  TVoPanel* head = Entry(0);
  if (compact_) {
    head->SetAutoWidth(true);
    head->AdjustWidth();
  } else {
    // The header spans the rows, beside the scroll bar when there is one.
    const auto* bar = dynamic_cast<TLegendBar*>(toolbar_);
    head->SetAutoWidth(false);
    // Spans the row minus both margins, so the header fills a row of its own and the entries start
    // on the next one.
    head->SetWidth(std::max((bar ? bar->RowWidth() : toolbar_->Width()) - 2 * toolbar_->Margin(), 0));
  }
}

// Sizes the header first, so that the bar's flow already sees its final width.
void TPlotReference::Realign() {
  SizeHeader();
  if (toolbar_) toolbar_->ArrangeControls();
}

// ---- TPlotVO ----

TPlotVO::TPlotVO(TComponent* owner)
    : TDiagramVO(owner),
      legend_(std::make_unique<TPlotReference>()),
      yl_cust_min_(kBadFloat),
      yl_cust_max_(kBadFloat),
      yr_cust_min_(kBadFloat),
      yr_cust_max_(kBadFloat) {
  // The legend is created here, so it exists for the whole life of the object; the controls come
  // only in AfterConstruction.
  LabelFont.SetName("MS Sans Serif");
  LabelFont.SetSize(8);
  CaptionFont.SetName("MS Sans Serif");
  CaptionFont.SetSize(9);
  CaptionFont.SetStyle(TFontStyles(TFontStyle::fsBold));
}

TPlotVO::~TPlotVO() {
  // Tells the holder of this shared flag that the object is gone.
  if (print_alive_) *print_alive_ = false;
  LabelFont.OnChange = nullptr;
  CaptionFont.OnChange = nullptr;
  // The children go after this part of the object: none may call back into it.
  if (ClientPanel()) ClientPanel()->OnResize = nullptr;
  // The legend's toolbar goes with the object's children; the legend must not outlive its hook.
  legend_->SetToolbar(nullptr);
  // Nor may the bar ask this part for room while its parent pane is laid out again.
  if (legend_bar_) legend_bar_->ForgetRoom();
}

// Builds all child controls. Until CreateTimeAxes and CreatePlotBox have run, ControlsComplete is
// false, so ArrangeControls and LegendHeight do nothing. Font and resize hooks are attached only
// after every child exists.
void TPlotVO::AfterConstruction() {
  TDiagramVO::AfterConstruction();
  DefaultVOOptions = static_cast<TVOOptions>(DefaultVOOptions | voPrintEnabled);
  DefaultCntrVisib = cvMaxNormBtnVisible | cvMaskBtnVisible | cvDelBtnVisible | cvDelMenVisible | cvEditTitleVis |
                     cvAddDelChanVis | cvEditChanVis;
  SetVOOptions(static_cast<TVOOptions>(VOOptions() | voPrintEnabled));
  SetCntrVisib(DefaultCntrVisib);

  // The bar asks LegendHeight for room, so the client panel keeps at least its least height.
  legend_bar_ = new TLegendBar(this, [this](int wanted) { return LegendHeight(wanted); });
  legend_bar_->SetParent(this);
  legend_bar_->SetAlign(TAlign::alBottom);
  legend_bar_->SetAutoResize(true);
  legend_bar_->SetBorderSides(SideBit(TSide::sdTop));
  legend_bar_->OnMouseDown = [this](TComponent*, TMouseButton, TShiftState, int, int) {
    if (legend_bar_->CanFocus()) legend_bar_->SetFocus();
  };
  legend_->SetChanList(vobGlobChanList());
  // The list is set first, so the single Rebuild that SetToolbar runs already fills the bar.
  legend_->SetToolbar(legend_bar_);

  TVoPanel* client = ClientPanel();
  caption_ = new TYAxCaption(this);
  caption_->SetParent(client);
  caption_->Font().Assign(CaptionFont);
  // Axes start with the current ranges, which are the automatic ones unless custom ends are set.
  // The right axis is built with the left one as its master, matching the state SetAxisUnit gives
  // when the right axis has no real unit.
  left_axis_ = new TAxisScale(this, y_zero_pen_width_, grid_pen_width_, GetLeftMax(), GetLeftMin(), 0, nullptr);
  left_axis_->SetParent(client);
  right_axis_ = new TAxisScale(this, y_zero_pen_width_, grid_pen_width_, GetRightMax(), GetRightMin(), 1, left_axis_);
  right_axis_->SetParent(client);
  left_label_ = new TAxisLabel(this, left_axis_);
  left_label_->SetParent(client);
  left_label_->Font().Assign(LabelFont);
  right_label_ = new TAxisLabel(this, right_axis_);
  right_label_->SetParent(client);
  right_label_->Font().Assign(LabelFont);
  // The right axis has no real unit yet, so its label starts hidden.
  right_label_->SetVisible(false);
  // Both are virtual. The time axes come before the plot box, because TDtPlotVO's box is built on
  // the bottom time axis.
  CreateTimeAxes();
  CreatePlotBox();
  plot_box_->ChanList = vobGlobChanList();
  plot_box_->SetLeftGrid(LeftGridOn());
  plot_box_->SetRightGrid(RightGridOn());
  caption_->ChanList = vobGlobChanList();
  // Double-clicking an axis or a label opens the range dialog for that side.
  for (TControl* c : {static_cast<TControl*>(left_axis_), static_cast<TControl*>(right_axis_),
                      static_cast<TControl*>(left_label_), static_cast<TControl*>(right_label_)})
    c->OnDblClick = [this](TComponent* s) { AxisRangeClick(s); };
  LabelFont.OnChange = [this](TFont*) { LabelFontChanged(); };
  CaptionFont.OnChange = [this](TFont*) { CaptionFontChanged(); };
  client->OnResize = [this](TComponent*) { ArrangeControls(); };
  // Initial size of 300 by 150 pixels. SetBounds also sets the legend's compact mode.
  SetBounds(Left(), Top(), 300, 150);
  UpdateLanguage();
  ArrangeControls();
}

// Axis(index) picks the slot. Before AfterConstruction the unit is only stored. Example: left "V"
// and right unused go to the last branch: the right axis follows the left one and its label is
// hidden. With no real unit on either side, the left label still shows.
void TPlotVO::SetAxisUnit(int index, const std::string& unit) {
  const int i = Axis(index);
  if (unit == axis_unit_[i]) return;
  axis_unit_[i] = unit;
  if (!left_axis_) return;
  const bool left_real = IsRealUnit(axis_unit_[0]), right_real = IsRealUnit(axis_unit_[1]);
  const bool left_was = left_label_->Visible(), right_was = right_label_->Visible();
  if (left_real && right_real) {
    left_axis_->SetMaster(nullptr);
    right_axis_->SetMaster(nullptr);
    left_label_->SetVisible(true);
    right_label_->SetVisible(true);
  } else if (right_real) {
    right_axis_->SetMaster(nullptr);
    left_axis_->SetMaster(right_axis_);
    left_label_->SetVisible(false);
    right_label_->SetVisible(true);
  } else {
    left_axis_->SetMaster(nullptr);
    right_axis_->SetMaster(left_axis_);
    left_label_->SetVisible(true);
    right_label_->SetVisible(false);
  }
  // The caption shows, for example, "[ V ]" for a real unit and nothing for an unused or blocked
  // axis.
  caption_->SetCaption(i, IsRealUnit(unit) ? "[ " + unit + " ]" : std::string());
  // Lays out again only when a label appeared or vanished. The grids are applied again because
  // their effective state depends on label visibility.
  if (left_was != left_label_->Visible() || right_was != right_label_->Visible()) {
    ArrangeControls();
    SetLeftGrid(ly_grid_);
    SetRightGrid(ry_grid_);
    RepaintPlot();
  }
  // Menus are refreshed on every unit change, since the range entries depend on the units.
  UpdateMenus();
}

// Locking only turns an unused axis into a blocked one, which AddGlobChan will not claim; an axis
// with a real unit stays as it is. Unlocking only frees a blocked axis.
void TPlotVO::SetAxisLocked(int index, bool locked) {
  const std::string& unit = GetAxisUnit(index);
  if (locked && unit == kAxisNotUsed)
    SetAxisUnit(index, kAxisBlocked);
  else if (!locked && unit == kAxisBlocked)
    SetAxisUnit(index, kAxisNotUsed);
}

// Each end falls back to the automatic value separately, so one custom end can pair with one
// automatic end.
double TPlotVO::GetLeftMin() const { return IsBad(yl_cust_min_) ? YLAutoMin : yl_cust_min_; }
double TPlotVO::GetLeftMax() const { return IsBad(yl_cust_max_) ? YLAutoMax : yl_cust_max_; }
double TPlotVO::GetRightMin() const { return IsBad(yr_cust_min_) ? YRAutoMin : yr_cust_min_; }
double TPlotVO::GetRightMax() const { return IsBad(yr_cust_max_) ? YRAutoMax : yr_cust_max_; }

// The order of arguments is max then min, as for SetRange. Nothing is repainted while the object
// is being destroyed.
void TPlotVO::SetLeftCustRange(double max, double min) {
  if (max == yl_cust_max_ && min == yl_cust_min_) return;
  yl_cust_max_ = max;
  yl_cust_min_ = min;
  if (left_axis_) left_axis_->SetRange(GetLeftMax(), GetLeftMin());
  if (!BeingDestroyed() && ClientPanel()) ClientPanel()->Invalidate();
}

void TPlotVO::SetRightCustRange(double max, double min) {
  if (max == yr_cust_max_ && min == yr_cust_min_) return;
  yr_cust_max_ = max;
  yr_cust_min_ = min;
  if (right_axis_) right_axis_->SetRange(GetRightMax(), GetRightMin());
  if (!BeingDestroyed() && ClientPanel()) ClientPanel()->Invalidate();
}

// Pushes the current ends, custom or automatic, to both axes. It does nothing before the axes
// exist.
void TPlotVO::ResetAxisRanges() {
  if (!left_axis_) return;
  left_axis_->SetRange(GetLeftMax(), GetLeftMin());
  right_axis_->SetRange(GetRightMax(), GetRightMin());
}

// Margins around the plot in pixels; changing one lays out again.
void TPlotVO::SetXMargin(int v) {
  if (v == x_margin_) return;
  x_margin_ = v;
  ArrangeControls();
}

void TPlotVO::SetYMargin(int v) {
  if (v == y_margin_) return;
  y_margin_ = v;
  ArrangeControls();
}

// The time axes come from the subclass and may still be null, hence the check.
void TPlotVO::SetGridPenWidth(int w) {
  if (w == grid_pen_width_) return;
  grid_pen_width_ = w;
  for (TAxisScale* a : {left_axis_, right_axis_, BottomAxis(), TopAxis()})
    if (a) a->SetGridPenWidth(w);
  RepaintPlot();
}

void TPlotVO::SetXZeroPenWidth(int w) {
  if (w == x_zero_pen_width_) return;
  x_zero_pen_width_ = w;
  for (TAxisScale* a : {BottomAxis(), TopAxis()})
    if (a) a->SetZeroPenWidth(w);
  RepaintPlot();
}

void TPlotVO::SetYZeroPenWidth(int w) {
  if (w == y_zero_pen_width_) return;
  y_zero_pen_width_ = w;
  for (TAxisScale* a : {left_axis_, right_axis_})
    if (a) a->SetZeroPenWidth(w);
  RepaintPlot();
}

// The effective grid also needs the label shown. ly_grid_ keeps the wish while the axis is unused,
// so the grid comes back when the axis gets a real unit.
bool TPlotVO::LeftGridOn() const { return ly_grid_ && left_label_ && left_label_->Visible(); }
bool TPlotVO::RightGridOn() const { return ry_grid_ && right_label_ && right_label_->Visible(); }

void TPlotVO::SetLeftGrid(bool on) {
  const bool was = LeftGridOn();
  ly_grid_ = on;
  // Calling this with an unchanged wish still updates the box when its state has drifted from the
  // effective one, for example after a label was hidden.
  if (LeftGridOn() == was && (!plot_box_ || plot_box_->LeftGrid() == was)) return;
  if (plot_box_) plot_box_->SetLeftGrid(LeftGridOn());
  UpdateMenus();
}

void TPlotVO::SetRightGrid(bool on) {
  const bool was = RightGridOn();
  ry_grid_ = on;
  if (RightGridOn() == was && (!plot_box_ || plot_box_->RightGrid() == was)) return;
  if (plot_box_) plot_box_->SetRightGrid(RightGridOn());
  UpdateMenus();
}

// A change of legend visibility changes the legend's height and so the client panel's room, hence
// the new layout and repaint.
void TPlotVO::SetReferenceOn(bool on) {
  if (on == legend_->ReferenceOn()) return;
  legend_->SetVisible(on);
  legend_->Realign();
  ArrangeControls();
  UpdateMenus();
  RepaintPlot();
}

// Both the panel and the box are invalidated, because the axes and labels are drawn in the panel
// and the curves in the box.
void TPlotVO::RepaintPlot() {
  if (BeingDestroyed()) return;
  if (ClientPanel()) ClientPanel()->Invalidate();
  if (plot_box_) plot_box_->Invalidate();
}

// The label font also drives the fine time row. A new layout is needed only when the size changes,
// since RowHeights derives the axis strip width from the font.
void TPlotVO::LabelFontChanged() {
  for (TControl* c :
       {static_cast<TControl*>(left_label_), static_cast<TControl*>(right_label_), static_cast<TControl*>(FineRow())})
    if (c) c->Font().Assign(LabelFont);
  if (LabelFont.Size() != label_font_size_) {
    label_font_size_ = LabelFont.Size();
    ArrangeControls();
  }
}

// The caption font also drives the coarse time row.
void TPlotVO::CaptionFontChanged() {
  for (TControl* c : {static_cast<TControl*>(caption_), static_cast<TControl*>(CoarseRow())})
    if (c) c->Font().Assign(CaptionFont);
  if (CaptionFont.Size() != caption_font_size_) {
    caption_font_size_ = CaptionFont.Size();
    ArrangeControls();
  }
}

// Each axis's automatic range spans the view ranges of its visible curves. Example: left curves
// viewing [0, 10] and [-5, 3] give -5 to 10. An axis without visible curves keeps its previous
// automatic range, and any assigned axis other than 1 counts as left.
void TPlotVO::CalcAutoRanges() {
  TGlobChanList* list = vobGlobChanList();
  if (list) {
    bool found[2] = {false, false};
    double lo[2] = {0, 0}, hi[2] = {0, 0};
    for (int i = 0; i < list->Count(); ++i) {
      TPlotGlbChan* c = Curve(list, i);
      if (!c->Visible) continue;
      const int a = c->gchAssignedYAxis == 1 ? 1 : 0;
      const double mn = c->Channel()->ViewMin(), mx = c->Channel()->ViewMax();
      lo[a] = found[a] ? std::min(lo[a], mn) : mn;
      hi[a] = found[a] ? std::max(hi[a], mx) : mx;
      found[a] = true;
    }
    if (found[0]) {
      YLAutoMin = lo[0];
      YLAutoMax = hi[0];
    }
    if (found[1]) {
      YRAutoMin = lo[1];
      YRAutoMax = hi[1];
    }
  }
  // Runs even without a list, so that the axes always show the current ends.
  ResetAxisRanges();
}

// True only once every control that ArrangeControls and RowHeights touch exists, including the
// subclass's time axes and rows.
bool TPlotVO::ControlsComplete() const {
  return legend_bar_ && caption_ && left_axis_ && right_axis_ && left_label_ && right_label_ && plot_box_ &&
         BottomAxis() && TopAxis() && FineRow() && CoarseRow();
}

// Places every control in the client panel: labels at the sides, axis strips of width s around the
// box, the top axis above, and the time rows below the bottom axis. Example: client width 300,
// x_margin 5, labels 30 wide with the right one hidden (15), s 7 give a box width of
// 300-10-30-15-14 = 231.
void TPlotVO::ArrangeControls() {
  if (!ControlsComplete() || BeingDestroyed()) return;
  TVoPanel* client = ClientPanel();
  TAxisScale* bottom = BottomAxis();
  TAxisScale* top = TopAxis();
  TAxisLabel* fine = FineRow();
  TAxisLabel* coarse = CoarseRow();
  // 1: the rows' heights and the labels' widths.
  const auto [s, c, hF, hC, moreTop, moreBottom, th, around] = RowHeights();
  int wL = left_label_->RequiredSize(), wR = right_label_->RequiredSize();
  // A hidden label still keeps half its width as space beside the axis.
  if (!left_label_->Visible()) wL /= 2;
  if (!right_label_->Visible()) wR /= 2;
  // 2 and 3: the plot area.
  const int plotW = std::max(client->Width() - 2 * x_margin_ - wL - wR - 2 * s, 2);
  const int rowW = wL + plotW + wR + 2 * s;
  const int plotH = std::max(client->Height() - around, 2);
  // 4 to 6: positions.
  const int xLabel = x_margin_;
  const int xAxisL = xLabel + wL;
  const int xBox = xAxisL + s;
  const int xAxisR = xBox + plotW;
  const int xLabelR = xAxisR + s;
  const int capTop = y_margin_;
  const int yLabels = capTop + c;
  // Moved up one pixel, so the box's top edge shares the top axis's last pixel row.
  const int yBox = yLabels + moreTop + s - 1;
  const int yBottom = yBox + plotH;
  // The labels cover both axis strips, the box and the extra room above and below, so the
  // outermost label texts are not clipped.
  const int labelH = moreTop + 2 * s + plotH + moreBottom;
  left_label_->SetBounds(xLabel, yLabels, wL, labelH);
  right_label_->SetBounds(xLabelR, yLabels, wR, labelH);
  // The labels' texts stand at their axis's pixels, which start at the plot box's top.
  left_label_->PixelOffset = yBox - yLabels;
  right_label_->PixelOffset = yBox - yLabels;
  left_axis_->SetBounds(xAxisL, yBox, s, plotH);
  right_axis_->SetBounds(xAxisR, yBox, s, plotH);
  top->SetBounds(xBox, yLabels + moreTop, plotW, s);
  plot_box_->SetBounds(xBox, yBox, plotW, plotH);
  bottom->SetBounds(xBox, yBottom, plotW, s);
  // The fine row sits below the bottom axis and the coarse row below it. Both span the full width;
  // the pixel offset starts their texts at the box's left edge.
  fine->SetBounds(xLabel, yBottom + s + moreBottom, rowW, hF);
  coarse->SetBounds(xLabel, yBottom + s + moreBottom + hF, rowW, hC);
  fine->PixelOffset = xBox - xLabel;
  coarse->PixelOffset = xBox - xLabel;
  // The caption runs from the middle of the left label to the middle of the right one.
  const int capLeft = xLabel + wL / 2;
  const int capRight = xLabelR + wR / 2;
  caption_->SetBounds(capLeft, capTop, std::max(capRight - capLeft, 0), caption_->Height());
}

// Every height here follows the fonts. An axis strip is 0.7 of the label font's height, and an
// empty time row still gets 10 pixels.
TPlotVO::TRowHeights TPlotVO::RowHeights() {
  TRowHeights r;
  r.s = static_cast<int>(std::abs(LabelFont.Height()) * 0.7);
  r.hF = FineRow()->RequiredSize() > 0 ? FineRow()->RequiredSize() : 10;
  r.hC = CoarseRow()->RequiredSize() > 0 ? CoarseRow()->RequiredSize() : 10;
  r.c = static_cast<int>(caption_->Height() * 1.2);
  // A Y label stands centred on its tick, so the outermost ones reach half a text height beyond
  // the plot box: the labels get that room above and below (s - 1 and s + 1 pixels usually do).
  r.th = std::max(left_label_->TextHeight(), right_label_->TextHeight());
  // Example: with a text height of 20 and s 7, the labels need 10-6 = 4 pixels more above and 10-8
  // = 2 more below. With text height 13, both are 0.
  r.moreTop = std::max(r.th / 2 - (r.s - 1), 0);
  r.moreBottom = std::max(r.th - r.th / 2 - (r.s + 1), 0);
  // All vertical space in the client panel besides the box itself.
  r.around = 2 * y_margin_ + r.c + 2 * r.s + r.hF + r.hC + r.moreTop + r.moreBottom;
  return r;
}

// Returns what the legend may take. Before the controls exist, or during destruction, it grants
// everything.
int TPlotVO::LegendHeight(int wanted) {
  if (!ControlsComplete() || BeingDestroyed()) return wanted;
  const TRowHeights rows = RowHeights();
  // The client panel keeps room for its fixed parts plus kLeastPlotLines label lines.
  const int least_client = rows.around + kLeastPlotLines * rows.th;
  // The legend and the client panel share what the title bar leaves of the object's area, however
  // the client panel stands at the moment (a print moves it aside).
  TRect area = ClientRect();
  AdjustClientRect(area);
  const int title = TitleBar() && TitleBar()->Visible() ? TitleBar()->Height() : 0;
  const int room = area.Height() - title - least_client;
  // Example: area 300, title 20 and a least client of 132 leave 148. A wanted 200 with rows of 22
  // and edge 4 gives (148-4)/22 = 6 rows, so 6*22+4 = 136. At least one row is always granted.
  if (wanted <= room) return wanted;
  // Cut below a row's entries, so that no part of the next row shows.
  const int row = legend_bar_->RowHeight(), edge = legend_bar_->TopMargin();
  return std::min(wanted, std::max((room - edge) / row, 1) * row + edge);
}

// Only a real change of bounds updates the legend and the layout; the base always gets the call.
void TPlotVO::SetBounds(int left, int top, int width, int height) {
  const bool changed = left != Left() || top != Top() || width != Width() || height != Height();
  TDiagramVO::SetBounds(left, top, width, height);
  if (!changed || !legend_bar_) return;
  // Zero-size plots (tiled into an empty pane) count as compact rather than divide by zero.
  bool compact = true;
  if (width > 0 && height > 0 && Screen)
    compact = Screen->Height() * 2.5 / height + static_cast<double>(Screen->Width()) / width > 7.5;
  legend_->SetCompact(compact);
  legend_->Realign();
  ArrangeControls();
}

// ---- menus ----

TMenuItem* TPlotVO::AddChanItem() const {
  if (!Popup()) return nullptr;
  const std::string caption = Format(LoadResString("vob_EMenAddChanF"), GetGlbChanDescr());
  TMenuItem* items = Popup()->Items();
  for (int i = 0; i < items->Count(); ++i)
    if (items->Items(i)->Caption() == caption) return items->Items(i);
  return nullptr;
}

// The plot's entries go two places from the end. Their captions are resource names at first, and
// UpdateMenus replaces them with the loaded texts.
void TPlotVO::CreatePopupMenu() {
  TDiagramVO::CreatePopupMenu();
  TMenuItem* items = Popup()->Items();
  // The plot's entries go before the separator that precedes the print command.
  int pos = items->Count() - 2;
  auto add = [&](const std::string& caption, TNotifyEvent click) {
    auto* item = new TMenuItem(this);
    item->SetCaption(caption);
    item->OnClick = std::move(click);
    items->Insert(pos++, item);
    return item;
  };
  men_sep_ = add("-", nullptr);
  men_yl_range_ = add("plt_EMenYLRange", [this](TComponent* s) { AxisRangeClick(s); });
  // Range and right-grid entries start disabled; UpdateMenus enables them by the axes' units and
  // labels.
  men_yl_range_->SetEnabled(false);
  men_yr_range_ = add("plt_EMenYRRange", [this](TComponent* s) { AxisRangeClick(s); });
  men_yr_range_->SetEnabled(false);
  // The class separator is created only once, so rebuilding the popup adds no second one.
  if (!ClassSeparator) ClassSeparator = add("-", nullptr);
  men_yl_grid_ = add("plt_VMenLYAxGrid", [this](TComponent*) { SetLeftGrid(!ly_grid_); });
  men_yr_grid_ = add("plt_VMenRYAxGrid", [this](TComponent*) { SetRightGrid(!ry_grid_); });
  men_yr_grid_->SetEnabled(false);
  men_reference_ = add("plt_VMenReference", [this](TComponent*) { SetReferenceOn(!ReferenceOn()); });
  men_reference_->SetChecked(true);
  UpdateMenus();
}

void TPlotVO::DestroyPopupMenu() {
  // The plot's own entries go before the base's popup, and their pointers are cleared so that
  // UpdateMenus skips them while no popup exists.
  for (TMenuItem** item : {&men_sep_, &men_yl_range_, &men_yr_range_, &men_yl_grid_, &men_yr_grid_, &men_reference_}) {
    delete *item;
    *item = nullptr;
  }
  TDiagramVO::DestroyPopupMenu();
}

// Loads the captions again each time, which also applies a change of language.
void TPlotVO::UpdateMenus() {
  if (BeingDestroyed()) return;
  if (men_yl_range_) {
    men_yl_range_->SetCaption(LoadResString("plt_EMenYLRange"));
    men_yl_range_->SetEnabled(IsRealUnit(axis_unit_[0]));
    men_yr_range_->SetCaption(LoadResString("plt_EMenYRRange"));
    men_yr_range_->SetEnabled(IsRealUnit(axis_unit_[1]));
    men_yl_grid_->SetCaption(LoadResString("plt_VMenLYAxGrid"));
    men_yl_grid_->SetEnabled(left_label_ && left_label_->Visible());
    men_yl_grid_->SetChecked(LeftGridOn());
    men_yr_grid_->SetCaption(LoadResString("plt_VMenRYAxGrid"));
    men_yr_grid_->SetEnabled(right_label_ && right_label_->Visible());
    men_yr_grid_->SetChecked(RightGridOn());
    men_reference_->SetCaption(LoadResString("plt_VMenReference"));
    men_reference_->SetChecked(ReferenceOn());
  }
  // The base copies the entries into the main window's menus: set the plot's state first.
  if (TMenuItem* add = AddChanItem()) add->SetEnabled(GetGlobChanCount() < kMaxPlotCurves);
  TDiagramVO::UpdateMenus();
  // Set once more after the base's update, so that the popup entry ends with the plot's curve
  // limit whatever the base set.
  if (TMenuItem* add = AddChanItem()) add->SetEnabled(GetGlobChanCount() < kMaxPlotCurves);
}

std::string TPlotVO::GetGlbChanDescr() const { return LoadResString("plt_GlbChanDescr"); }
std::string TPlotVO::GetTypeDescr() const { return LoadResString("plt_TypeDescr"); }

// The axes and captions draw texts, so the panel is repainted in the new language.
void TPlotVO::UpdateLanguage() {
  TDiagramVO::UpdateLanguage();
  if (ClientPanel() && !BeingDestroyed()) ClientPanel()->Invalidate();
}

// ---- channels ----

std::unique_ptr<TGlobalChannel> TPlotVO::CreateGlobChan(TData* data, TChannel* channel) {
  // Gives the new curve the first palette colour no curve in the list uses; the curve is not added
  // to the list here.
  auto c = std::make_unique<TPlotGlbChan>(data, channel);
  TGlobChanList* list = vobGlobChanList();
  c->Color = clBlack;
  for (TColor colour : kPalette) {
    bool used = false;
    for (int i = 0; list && i < list->Count() && !used; ++i) used = Curve(list, i)->Color == colour;
    if (!used) {
      c->Color = colour;
      break;
    }
  }
  return c;
}

// reason becomes 1 only for a curve already in the list; every other refusal leaves it 0. Beyond
// that, the channel is accepted while either axis is unused, or when its trimmed unit equals an
// axis's unit. Example: axes "V" and "A" refuse a channel in "mA".
bool TPlotVO::CanAcceptGlbChan(TData* data, TChannel* channel, uint8_t& reason) {
  TGlobChanList* list = vobGlobChanList();
  if (!list) throw Exception("Error in TPlotVO.CanAcceptGlbChan: FGlobChanList is nil!");
  reason = 0;
  if (!data || !channel) return false;
  for (int i = 0; i < list->Count(); ++i)
    if (list->GetGlobChan_I(i)->Data() == data && list->GetGlobChan_I(i)->Channel() == channel) reason = 1;
  if (list->Count() >= kMaxPlotCurves || reason) return false;
  if (axis_unit_[0] == kAxisNotUsed || axis_unit_[1] == kAxisNotUsed) return true;
  const std::string u = TrimBlanks(channel->Unit());
  return axis_unit_[0] == u || axis_unit_[1] == u;
}

// Refuses duplicates, a full list, and units no axis can take. An axis with the same unit is tried
// first, then the first unused axis, which takes the channel's unit. Example: left "V" and right
// unused with a channel in "A" put the curve on the right axis.
bool TPlotVO::AddGlobChan(TData* data, TChannel* channel) {
  TGlobChanList* list = vobGlobChanList();
  if (!list) throw Exception("Error in TPlotVO.AddGlobChan: FGlobChanList is nil!");
  if (!data || !channel || list->Count() >= kMaxPlotCurves) return false;
  for (int i = 0; i < list->Count(); ++i)
    if (list->GetGlobChan_I(i)->Data() == data && list->GetGlobChan_I(i)->Channel() == channel) return false;
  const std::string u = TrimBlanks(channel->Unit());
  int axis = -1;
  for (int i = 0; i < 2 && axis < 0; ++i)
    if (axis_unit_[i] == u) axis = i;
  for (int i = 0; i < 2 && axis < 0; ++i)
    if (axis_unit_[i] == kAxisNotUsed) {
      axis = i;
      SetAxisUnit(i, u);
    }
  if (axis < 0) return false;
  // Data new to the list is registered once, so each data set has one client entry however many
  // curves it feeds.
  if (!list->ContainsData(data)) AddDataClient(data);
  auto c = CreateGlobChan(data, channel);
  static_cast<TPlotGlbChan*>(c.get())->gchAssignedYAxis = static_cast<uint8_t>(axis);
  list->Add(std::move(c));
  // During a batch of changes the layout and ranges are left for the caller to update once.
  if (!GlobChanUpdating) GlobChansChanged();
  return true;
}

// Out-of-range indexes are ignored. After the base removes the curve, each real-unit axis whose
// unit no curve uses any more becomes unused again, which also rearranges labels and masters.
void TPlotVO::DeleteGlobChan(int index) {
  TGlobChanList* list = vobGlobChanList();
  if (!list || index < 0 || index >= list->Count()) return;
  TDiagramVO::DeleteGlobChan(index);
  if (BeingDestroyed()) return;
  // An axis is free again when no remaining curve has exactly its unit ("m" is not in use
  // because "mm" is).
  for (int a = 0; a < 2; ++a) {
    if (!IsRealUnit(axis_unit_[a])) continue;
    bool used = false;
    for (int i = 0; i < list->Count() && !used; ++i)
      used = TrimBlanks(list->GetGlobChan_I(i)->Channel()->Unit()) == axis_unit_[a];
    if (!used) SetAxisUnit(a, kAxisNotUsed);
  }
}

// The legend is rebuilt and aligned before the layout, because its height sets the client panel's
// room; the ranges come after.
void TPlotVO::GlobChansChanged() {
  TDiagramVO::GlobChansChanged();
  if (BeingDestroyed()) return;
  legend_->Rebuild();
  legend_->Realign();
  ArrangeControls();
  CalcAutoRanges();
  if (plot_box_) plot_box_->Invalidate();
}

// A curve's settings changed (the curve dialog applies through here), so ranges, legend texts and
// colours are refreshed.
void TPlotVO::GlobChanLoaded(TGlobalChannel*) {
  CalcAutoRanges();
  legend_->Rebuild();
  RepaintPlot();
}

// Only deChannelsChanged and the default case reach the base. deManyChanged and deNameChanged are
// handled here alone.
void TPlotVO::DataNotify(TData* data, int32_t event) {
  TGlobChanList* list = vobGlobChanList();
  if (event == deDestroying && curve_dialog_open_ && D25_EditPlotChan && list && list->ContainsData(data)) {
    // The open curve dialog points at curves about to be removed: end it without applying.
    D25_EditPlotChan->AcceptBtn->SetEnabled(false);
    D25_EditPlotChan->ExitBtn->SetEnabled(false);
    D25_EditPlotChan->OnApply = nullptr;
    D25_EditPlotChan->SetModalResult(mrCancel);
  }
  switch (event) {
    case deManyChanged: RepaintPlot(); break;
    case deNameChanged: legend_->Rebuild(); break;
    case deChannelsChanged:
      CalcAutoRanges();
      legend_->Rebuild();
      TDiagramVO::DataNotify(data, event);
      RepaintPlot();
      break;
    default: TDiagramVO::DataNotify(data, event);
  }
}

// ---- commands ----

void TPlotVO::AxisRangeClick(TComponent* sender) {
  // At most one range dialog at a time, in this object or elsewhere.
  if (range_dialog_open_ || D26_YRangeDlg) return;
  const bool left_real = IsRealUnit(axis_unit_[0]), right_real = IsRealUnit(axis_unit_[1]);
  auto is_item = [&](TMenuItem* item) {
    auto* m = dynamic_cast<TMenuItem*>(sender);
    // A menu entry matches by identity or by caption, which also catches the copies of the entries
    // in the main window's menus.
    return item && (sender == item || (m && m->Caption() == item->Caption()));
  };
  const bool left_side = sender == left_axis_ || sender == left_label_ || is_item(men_yl_range_);
  const bool right_side = sender == right_axis_ || sender == right_label_ || is_item(men_yr_range_);
  int axis = -1;
  // With one real axis, a click on either axis strip opens that axis's range, since the other axis
  // follows it. With no real axis nothing opens.
  if (left_real && right_real)
    axis = left_side ? 0 : right_side ? 1 : -1;
  else if (left_real)
    axis = (left_side || sender == right_axis_) ? 0 : -1;
  else if (right_real)
    axis = (right_side || sender == left_axis_) ? 1 : -1;
  if (axis < 0) return;
  const double auto_min = axis == 0 ? YLAutoMin : YRAutoMin, auto_max = axis == 0 ? YLAutoMax : YRAutoMax;
  // The dialog's limits are three times the larger automatic magnitude. Example: an automatic
  // range of -2 to 5 allows -15 to 15.
  const double limit = 3 * std::max(std::fabs(auto_min), std::fabs(auto_max));
  range_dialog_open_ = true;
  try {
    TD26_YRangeDlg dlg(Application);
    dlg.SetText(LoadResString(axis == 0 ? "d26_CaptionLeft" : "d26_CaptionRight"));
    dlg.LowLimit = -limit;
    dlg.HighLimit = limit;
    dlg.SetYAutoMin(auto_min);
    dlg.SetYAutoMax(auto_max);
    dlg.SetCustMin(axis == 0 ? yl_cust_min_ : yr_cust_min_);
    dlg.SetCustMax(axis == 0 ? yl_cust_max_ : yr_cust_max_);
    int result = mrCancel;
    // A dialog that did not run returns without applying anything.
    if (!RunModal(dlg, result)) return;
    // Only OK applies; the dialog's ends may be the unset marker, which puts the axis back to
    // automatic.
    if (result == mrOk) {
      if (axis == 0)
        SetLeftCustRange(dlg.GetMax(), dlg.GetMin());
      else
        SetRightCustRange(dlg.GetMax(), dlg.GetMin());
    }
  } catch (...) {
    range_dialog_open_ = false;
    throw;
  }
  range_dialog_open_ = false;
  RepaintPlot();
}

void TPlotVO::EditGlobChan(int index) {
  // Needs at least one curve. The index is clamped to the curves that exist.
  if (GetGlobChanCount() == 0 || curve_dialog_open_ || D25_EditPlotChan) return;
  curve_dialog_open_ = true;
  try {
    TD25_EditPlotChan dlg(Application);
    dlg.SetChanList(vobGlobChanList());
    dlg.SelectCurve(std::clamp(index, 0, GetGlobChanCount() - 1));
    // Apply refreshes the plot while the dialog stays open; closing it refreshes once more.
    dlg.OnApply = [this] { GlobChanLoaded(nullptr); };
    int result = mrCancel;
    if (!RunModal(dlg, result)) return;
  } catch (...) {
    curve_dialog_open_ = false;
    throw;
  }
  curve_dialog_open_ = false;
  GlobChanLoaded(nullptr);
}

void TPlotVO::AddChanMenuClick(TComponent*) {
  // At most one channel dialog at a time.
  if (chan_dialog_open_ || D29_SelGlobChan) return;
  chan_dialog_open_ = true;
  TData* data = nullptr;
  TChannel* channel = nullptr;
  try {
    TD29_SelGlobChan dlg(Application);
    dlg.SetText(Format(LoadResString("vob_AddChanCapF"), GetGlbChanDescr()));
    // The dialog offers only the channels CanAcceptGlbChan allows, with the same duplicate reason.
    dlg.SetFilter([this](TData* d, TChannel* c, uint8_t& reason) { return CanAcceptGlbChan(d, c, reason); });
    // Preselects the data set of the first curve, or none when the plot is empty.
    dlg.SelectData(GetGlobChanCount() > 0 ? vobGlobChanList()->GetGlobChan_I(0)->Data() : nullptr);
    int result = mrCancel;
    if (!RunModal(dlg, result)) return;
    if (result == mrOk && dlg.GetSelChannel()) {
      data = dlg.GetSelChannel()->Data;
      channel = dlg.GetSelChannel()->Channel;
    }
  } catch (...) {
    chan_dialog_open_ = false;
    throw;
  }
  chan_dialog_open_ = false;
  // The curve is added only after the dialog has closed and the flag is cleared.
  if (data && channel) AddGlobChan(data, channel);
}

// With a navigator and no auto scroll, plus/minus (keypad, or main keys without Shift and without
// Ctrl) zoom, the arrows step small or, with Ctrl, big, and End goes to the newest data. Every
// other key, and every key during auto scroll, goes to the base.
bool TPlotVO::HandleKey(uint16_t& key, TShiftState shift) {
  TNavigator0* nav = DtNavigator;
  if (nav) {
    const bool ctrl = (shift & ssCtrl) != 0;
    const bool no_shift = (shift & ssShift) == 0;
    if (!AutoScrollActive) {
      if (!ctrl && (key == VK_ADD || (key == VK_OEM_PLUS && no_shift))) {
        nav->Zoom();
        return true;
      }
      if (!ctrl && (key == VK_SUBTRACT || (key == VK_OEM_MINUS && no_shift))) {
        nav->Unzoom();
        return true;
      }
      if (key == VK_RIGHT) {
        ctrl ? nav->BigStepRight() : nav->SmallStepRight();
        return true;
      }
      if (key == VK_LEFT) {
        ctrl ? nav->BigStepLeft() : nav->SmallStepLeft();
        return true;
      }
      if (key == VK_END) {
        nav->GotoNewest();
        return true;
      }
    }
  }
  return TDiagramVO::HandleKey(key, shift);
}

// ---- stored keys ----

void TPlotVO::StoreIniSection(TIniFile2* ini, const std::string& section) {
  TDiagramVO::StoreIniSection(ini, section);
  ini->WriteInteger(section, "XMargin", x_margin_);
  ini->WriteInteger(section, "YMargin", y_margin_);
  ini->WriteInteger(section, "GridPenWidth", grid_pen_width_);
  ini->WriteInteger(section, "XZeroPenWidth", x_zero_pen_width_);
  ini->WriteInteger(section, "YZeroPenWidth", y_zero_pen_width_);
  ini->WriteFloat2(section, "YLCustViewMin", yl_cust_min_, 15, 3);
  ini->WriteFloat2(section, "YLCustViewMax", yl_cust_max_, 15, 3);
  ini->WriteFloat2(section, "YRCustViewMin", yr_cust_min_, 15, 3);
  ini->WriteFloat2(section, "YRCustViewMax", yr_cust_max_, 15, 3);
  ini->WriteBool(section, "LYAxGrid", LeftGridOn());
  ini->WriteBool(section, "RYAxGrid", RightGridOn());
  ini->WriteBool(section, "ReferenceOn", ReferenceOn());
  for (int a = 0; a < 2; ++a) ini->WriteBool(section, "LockedYAx" + std::to_string(a), IsAxisLocked(a));
}

// Lets one loader read either an ini section or a registry key through the same calls.
struct TPlotVO::TStoredKeys {
  std::function<bool(const std::string&)> Has;
  // Default when the stored text is not of the type.
  std::function<int32_t(const std::string&, int32_t)> Int;
  std::function<bool(const std::string&, bool)> Bool;
  // Raises for a text that is no number.
  std::function<double(const std::string&)> Float;
  std::function<std::string(const std::string&)> Text;
  std::string Where;
};

// Runs before the base loads the channels, so that locked axes are already blocked while the
// stored curves are added.
void TPlotVO::LoadAxisLocks(const TStoredKeys& keys) {
  for (int a = 0; a < 2; ++a) {
    const std::string key = "LockedYAx" + std::to_string(a);
    if (keys.Has(key)) SetAxisLocked(a, keys.Bool(key, false));
  }
}

// Each setter does nothing for an unchanged value, so only real changes lay out or repaint again.
void TPlotVO::LoadSettings(const TStoredKeys& keys) {
  if (keys.Has("XMargin")) SetXMargin(keys.Int("XMargin", x_margin_));
  if (keys.Has("YMargin")) SetYMargin(keys.Int("YMargin", y_margin_));
  if (keys.Has("GridPenWidth")) SetGridPenWidth(keys.Int("GridPenWidth", grid_pen_width_));
  if (keys.Has("XZeroPenWidth")) SetXZeroPenWidth(keys.Int("XZeroPenWidth", x_zero_pen_width_));
  if (keys.Has("YZeroPenWidth")) SetYZeroPenWidth(keys.Int("YZeroPenWidth", y_zero_pen_width_));
  // A missing key, an unreadable number, or an infinite or NaN value all leave the end automatic.
  auto custom_end = [&](const char* key) {
    double value = kBadFloat;
    if (keys.Has(key)) try {
        value = keys.Float(key);
      } catch (const std::exception&) {
        // One unreadable number must not end the restore of the stored pages.
        Report("Unreadable number \"" + keys.Text(key) + "\" for " + key + " in " + keys.Where +
               ": the end stays automatic");
      }
    return !std::isfinite(value) || IsBad(value) ? kBadFloat : value;
  };
  const double l_min = custom_end("YLCustViewMin"), l_max = custom_end("YLCustViewMax");
  const double r_min = custom_end("YRCustViewMin"), r_max = custom_end("YRCustViewMax");
  // The ends are applied first, because the check below compares the effective range, which may
  // mix custom and automatic ends.
  SetLeftCustRange(l_max, l_min);
  SetRightCustRange(r_max, r_min);
  // A stored range that is empty or reversed would give the axis no scale: back to automatic.
  if (!(GetLeftMin() < GetLeftMax())) SetLeftCustRange(kBadFloat, kBadFloat);
  if (!(GetRightMin() < GetRightMax())) SetRightCustRange(kBadFloat, kBadFloat);
  if (keys.Has("LYAxGrid")) SetLeftGrid(keys.Bool("LYAxGrid", ly_grid_));
  if (keys.Has("RYAxGrid")) SetRightGrid(keys.Bool("RYAxGrid", ry_grid_));
  // A missing value keeps the current state; a stored value that is not a boolean shows the
  // legend.
  if (keys.Has("ReferenceOn")) SetReferenceOn(keys.Bool("ReferenceOn", true));
}

void TPlotVO::LoadIniSection(TIniFile2* ini, const std::string& section) {
  // Refuses a null file or an empty section name by raising.
  if (!ini || section.empty()) throw Exception("TPlotVO.LoadIniSection: Inifile nil or no Section");
  // The readers capture the file and the section by reference; they are used only within this
  // call.
  const TStoredKeys keys{[&](const std::string& k) { return ini->ValueExists(section, k); },
                         [&](const std::string& k, int32_t def) { return ini->ReadInteger(section, k, def); },
                         [&](const std::string& k, bool def) { return ini->ReadBool(section, k, def); },
                         [&](const std::string& k) { return ini->ReadFloat2(section, k, kBadFloat); },
                         [&](const std::string& k) { return ini->ReadString(section, k, ""); },
                         "[" + section + "]"};
  // Locks first, then the base with its channels, then the plot's own settings, which need the
  // channels for the range check.
  LoadAxisLocks(keys);
  TDiagramVO::LoadIniSection(ini, section);
  LoadSettings(keys);
}

void TPlotVO::LoadRegKey(TRegistry* registry) {
  // Refuses a null registry or one without an open key.
  if (!registry || !registry->HasCurrentKey()) throw Exception("TPlotVO.LoadRegKey: registry nil or invalid key!");
  // Booleans are read as integers, so any nonzero value counts as true. Float raises for a value
  // that is no number, which LoadSettings reports.
  const TStoredKeys keys{[&](const std::string& k) { return registry->ValueExists(k); },
                         [&](const std::string& k, int32_t def) { return ReadRegInteger(*registry, k, def); },
                         [&](const std::string& k, bool def) { return ReadRegInteger(*registry, k, def) != 0; },
                         [&](const std::string& k) { return registry->ReadFloat(k); },
                         [&](const std::string& k) { return registry->ReadString(k); },
                         "key \\" + registry->CurrentPath()};
  LoadAxisLocks(keys);
  // The base opens the object's key again after its channels.
  TDiagramVO::LoadRegKey(registry);
  LoadSettings(keys);
}

// ---- TDtPlotVO ----

TDtPlotVO::TDtPlotVO(TComponent* owner) : TPlotVO(owner) {}

void TDtPlotVO::AfterConstruction() {
  TPlotVO::AfterConstruction();
  // Zoom requests from the box go to the navigator through ZoomRequest.
  DtPlotBox()->OnZoomRequest = [this](TComponent*, uint8_t kind, const TDtStamp& stamp) { ZoomRequest(kind, stamp); };
}

std::string TDtPlotVO::GetTypeDescr() const { return LoadResString("dpl_TypeDescr"); }

// Valid because CreatePlotBox always builds a TDtPlotBox.
TDtPlotBox* TDtPlotVO::DtPlotBox() const { return static_cast<TDtPlotBox*>(plot_box_); }
TAxisScale* TDtPlotVO::BottomAxis() const { return bottom_axis_; }
TAxisScale* TDtPlotVO::TopAxis() const { return top_axis_; }
TAxisLabel* TDtPlotVO::FineRow() const { return fine_row_; }
TAxisLabel* TDtPlotVO::CoarseRow() const { return coarse_row_; }

// The time axes start without an interval until FollowNavigator sets one. The top axis follows the
// bottom one, and both time rows read the bottom axis.
void TDtPlotVO::CreateTimeAxes() {
  TVoPanel* client = ClientPanel();
  bottom_axis_ = new TDtAxisScale(this, XZeroPenWidth(), GridPenWidth(), NoDtStamp, NoDtStamp, 3, nullptr);
  bottom_axis_->SetParent(client);
  top_axis_ = new TDtAxisScale(this, XZeroPenWidth(), GridPenWidth(), NoDtStamp, NoDtStamp, 2, bottom_axis_);
  top_axis_->SetParent(client);
  fine_row_ = new TDt1AxisLabel(this, bottom_axis_);
  fine_row_->SetParent(client);
  // The fine row uses the label font and the coarse row the caption font, matching the fonts that
  // LabelFontChanged and CaptionFontChanged pass on.
  fine_row_->Font().Assign(LabelFont);
  coarse_row_ = new TDt2AxisLabel(this, bottom_axis_);
  coarse_row_->SetParent(client);
  coarse_row_->Font().Assign(CaptionFont);
}

// Needs bottom_axis_, so it must run after CreateTimeAxes.
void TDtPlotVO::CreatePlotBox() {
  plot_box_ = new TDtPlotBox(this, RightAxis(), LeftAxis(), bottom_axis_);
  plot_box_->SetParent(ClientPanel());
}

// The interval changes only when the navigator is a date-time one and both ends carry a date.
void TDtPlotVO::FollowNavigator() {
  auto* nav = dynamic_cast<TDtNavigator*>(DtNavigator);
  if (nav && nav->Dt1Start.Date != NoDayNo && nav->Dt1Stop.Date != NoDayNo)
    bottom_axis_->SetInterval(nav->Dt1Start, nav->Dt1Stop);
}

// deManyChanged follows the navigator and repaints without reaching TPlotVO's handling.
// deOneChanged inserts the new values of date-time data only and ignores other data.
void TDtPlotVO::DataNotify(TData* data, int32_t event) {
  switch (event) {
    case deManyChanged:
      FollowNavigator();
      RepaintPlot();
      break;
    case deOneChanged:
      if (auto* dt = dynamic_cast<TDtData*>(data)) DtPlotBox()->OnlineInsert(dt);
      break;
    default: TPlotVO::DataNotify(data, event);
  }
}

// Chooses the wider or the narrower event set. Activate and Deactivate call this again for each
// data set to switch between them.
void TDtPlotVO::Register(TData* data, bool shown) {
  data->AddClient(this, shown ? kShownEvents : kHiddenEvents, [this](TData* d, int32_t e) { DataNotify(d, e); });
}

// A data set added while the page is hidden registers with the hidden events.
void TDtPlotVO::AddDataClient(TData* data) { Register(data, !Deactivated); }

// The base deactivates first, then every data set is narrowed to the hidden events.
void TDtPlotVO::Deactivate() {
  TPlotVO::Deactivate();
  if (TGlobChanList* list = vobGlobChanList())
    for (int i = 0; i < list->DataCount(); ++i) Register(list->GetData_I(i), false);
}

// The events are widened before the base activates, so the following events are heard from the
// start.
void TDtPlotVO::Activate() {
  if (TGlobChanList* list = vobGlobChanList())
    for (int i = 0; i < list->DataCount(); ++i) Register(list->GetData_I(i), true);
  TPlotVO::Activate();
}

// The first curve of an empty plot takes the navigator's current interval at once.
bool TDtPlotVO::AddGlobChan(TData* data, TChannel* channel) {
  const bool was_empty = GetGlobChanCount() == 0;
  const bool added = TPlotVO::AddGlobChan(data, channel);
  if (added && was_empty) {
    FollowNavigator();
    RepaintPlot();
  }
  return added;
}

// Kind 0 zooms in, 1 zooms at the stamp, 2 zooms out, and any other kind is ignored. Nothing
// happens during auto scroll or without a date-time navigator.
void TDtPlotVO::ZoomRequest(uint8_t kind, const TDtStamp& stamp) {
  TNavigator0* nav = DtNavigator;
  if (!nav || AutoScrollActive) return;
  auto* dt_nav = dynamic_cast<TDtNavigator*>(nav);
  if (!dt_nav) return;
  switch (kind) {
    case 0: nav->Zoom(); break;
    case 1: dt_nav->ZoomAt(stamp); break;
    case 2: nav->Unzoom(); break;
    default: break;
  }
}

// ---- class registration ----

const TVisObjClass DtPlotVOClass{"TDtPlotVO", &DiagramVOClass, [] { return LoadResString("dpl_TypeDescr"); },
                                 [](TComponent* owner) -> TVisObj* { return CreateVisObj<TDtPlotVO>(owner); }};

// Adds the plot class only once, so repeated calls leave a single entry.
void RegisterPlotClasses() {
  if (std::find(DefaultVisObjClasses.begin(), DefaultVisObjClasses.end(), &DtPlotVOClass) == DefaultVisObjClasses.end())
    DefaultVisObjClasses.push_back(&DtPlotVOClass);
}

}  // namespace qv
