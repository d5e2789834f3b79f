/*
 * Implements a scrolling string grid. Cells are stored per column as vectors of strings, and the
 * per-column widths and per-row heights are the column and row counts. Setters clamp the fixed
 * counts, the top-left scrolled cell and the current row after every size change, call
 * OnTopLeftChanged when the top-left moves, and invalidate. ColLefts and RowTops rebuild the
 * layout on demand: fixed cells come first, then scrolled cells from the top-left until the client
 * area is full. Painting, hit testing and CellRect all read those vectors. With row select on,
 * keys, clicks and the wheel move the current row or scroll; otherwise keys only scroll.
 */
#include "platform/gui/grids.h"

#include <algorithm>
#include <utility>

#include "platform/gui/ext_ctrls.h"
#include "platform/gui/list_ctrls.h"

namespace qv {

namespace {
// Returned by reference for out-of-range cells, so it must live as long as any caller; a temporary
// could not be returned this way.
const std::string kEmpty;
constexpr uint16_t kVkPrior = 33, kVkNext = 34, kVkEnd = 35, kVkHome = 36, kVkLeft = 37, kVkUp = 38, kVkRight = 39,
                   kVkDown = 40;
}  // namespace

// The members are already initialized when the counts are set, so the 5 by 5 grid starts with one
// fixed column and row, and with the left column, top row and current row at 1.
TStringGrid::TStringGrid(TComponent* owner) : TCustomControl(owner) {
  SetColor(clWindow);
  SetBorderStyle(TBorderStyle::bsSingle);
  SetColCount(5);
  SetRowCount(5);
}

// Counts below 1 become 1. New columns get the default width and a cell vector as long as the
// current row count, which keeps cells_ at ColCount by RowCount. Fixed columns are cut so that at
// least one scrolled column is left: going from 3 fixed to 2 columns leaves 1 fixed.
void TStringGrid::SetColCount(int count) {
  count = std::max(count, 1);
  col_widths_.resize(static_cast<size_t>(count), default_col_width_);
  cells_.resize(static_cast<size_t>(count), std::vector<std::string>(row_heights_.size()));
  fixed_cols_ = std::min(fixed_cols_, count - 1 < 0 ? 0 : count - 1);
  ClampTopLeft();
  Invalidate();
}

// Every column's cell vector grows or shrinks with the rows. Fixed rows are not cut here. For that
// reason the clamps use max(fixed_rows_, RowCount() - 1) as the upper bound, which keeps
// std::clamp's range valid even when every row is fixed.
void TStringGrid::SetRowCount(int count) {
  count = std::max(count, 1);
  row_heights_.resize(static_cast<size_t>(count), default_row_height_);
  for (auto& col : cells_) col.resize(static_cast<size_t>(count));
  ClampTopLeft();
  ClampRow();
  Invalidate();
}

// Another count of fixed cells starts the scrolled ones again right after them, so that cells a
// smaller count frees are not left hidden to the left of (above) the top-left cell.
void TStringGrid::SetFixedCols(int count) {
  // Clamped to 0..ColCount()-1, so one column always stays scrolled. An unchanged count returns
  // before the left column moves or the event fires.
  count = std::clamp(count, 0, ColCount() - 1);
  if (count == fixed_cols_) return;
  fixed_cols_ = count;
  const int old_left = std::exchange(left_col_, fixed_cols_);
  if (old_left != left_col_ && OnTopLeftChanged) OnTopLeftChanged(this);
  Invalidate();
}

// Besides resetting the top row, this moves the current row to the first scrolled row, because the
// current row may never be a fixed one.
void TStringGrid::SetFixedRows(int count) {
  count = std::clamp(count, 0, RowCount() - 1);
  if (count == fixed_rows_) return;
  fixed_rows_ = count;
  row_ = fixed_rows_;
  const int old_top = std::exchange(top_row_, fixed_rows_);
  if (old_top != top_row_ && OnTopLeftChanged) OnTopLeftChanged(this);
  Invalidate();
}

// Widths set through SetColWidths are lost, and columns added later by SetColCount also take this
// width.
void TStringGrid::SetDefaultColWidth(int width) {
  default_col_width_ = width;
  std::fill(col_widths_.begin(), col_widths_.end(), width);
  Invalidate();
}

void TStringGrid::SetDefaultRowHeight(int height) {
  default_row_height_ = height;
  std::fill(row_heights_.begin(), row_heights_.end(), height);
  Invalidate();
}

// Columns out of range read as width 0, so layout loops can call this without their own checks.
int TStringGrid::ColWidths(int col) const {
  return col >= 0 && col < ColCount() ? col_widths_[static_cast<size_t>(col)] : 0;
}

// Indexes out of range are ignored. Negative widths are stored as 0, so a column can shrink to
// nothing but its grid line.
void TStringGrid::SetColWidths(int col, int width) {
  if (col < 0 || col >= ColCount()) return;
  col_widths_[static_cast<size_t>(col)] = std::max(width, 0);
  Invalidate();
}

int TStringGrid::RowHeights(int row) const {
  return row >= 0 && row < RowCount() ? row_heights_[static_cast<size_t>(row)] : 0;
}

void TStringGrid::SetRowHeights(int row, int height) {
  if (row < 0 || row >= RowCount()) return;
  row_heights_[static_cast<size_t>(row)] = std::max(height, 0);
  Invalidate();
}

void TStringGrid::SetOptions(TGridOptions options) {
  options_ = options;
  Invalidate();
}

void TStringGrid::SetGridLineWidth(int width) {
  grid_line_width_ = std::max(width, 0);
  Invalidate();
}

void TStringGrid::SetFixedColor(TColor color) {
  fixed_color_ = color;
  Invalidate();
}

// Coordinates out of range give the shared empty string rather than throwing.
const std::string& TStringGrid::Cells(int col, int row) const {
  if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount()) return kEmpty;
  return cells_[static_cast<size_t>(col)][static_cast<size_t>(row)];
}

// Writes outside the grid are dropped. Any write invalidates, even when the text is unchanged.
void TStringGrid::SetCells(int col, int row, const std::string& text) {
  if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount()) return;
  cells_[static_cast<size_t>(col)][static_cast<size_t>(row)] = text;
  Invalidate();
}

// Keeps the left column and top row among the scrolled ones after a size change, and fires
// OnTopLeftChanged once if either moved. Example: cutting 10 rows to 5 while the top row is 8
// clamps the top row to 4.
void TStringGrid::ClampTopLeft() {
  const int old_left = left_col_, old_top = top_row_;
  left_col_ = std::clamp(left_col_, fixed_cols_, std::max(fixed_cols_, ColCount() - 1));
  top_row_ = std::clamp(top_row_, fixed_rows_, std::max(fixed_rows_, RowCount() - 1));
  if ((old_left != left_col_ || old_top != top_row_) && OnTopLeftChanged) OnTopLeftChanged(this);
}

void TStringGrid::ClampRow() { row_ = std::clamp(row_, fixed_rows_, std::max(fixed_rows_, RowCount() - 1)); }

// Clamping to the scrolled range means SetRow(0) with one fixed row selects row 1. ShowRow runs
// even when the row is unchanged, so setting the same row scrolls it back into view.
void TStringGrid::SetRow(int row) {
  row = std::clamp(row, fixed_rows_, std::max(fixed_rows_, RowCount() - 1));
  if (row != row_) {
    row_ = row;
    Invalidate();
  }
  ShowRow();
}

// A row above the top becomes the new top. Otherwise the top advances one row at a time until the
// row fits among the rows shown from that top, which respects varying row heights. Example: rows
// are 24 px plus a 1 px line, there is one fixed row, and the client is 100 px, so three scrolled
// rows fit; current row 5 from top 1 stops at top 3.
void TStringGrid::ShowRow() {
  if (row_ < top_row_) {
    SetTopRow(row_);
    return;
  }
  int top = top_row_;
  while (top < row_ && row_ >= top + VisibleRowsFrom(top)) ++top;
  SetTopRow(top);
}

// Clamps only to the scrolled columns, so the left column may go as far as ColCount() - 1.
void TStringGrid::SetLeftCol(int col) {
  col = std::clamp(col, fixed_cols_, std::max(fixed_cols_, ColCount() - 1));
  if (col == left_col_) return;
  left_col_ = col;
  if (OnTopLeftChanged) OnTopLeftChanged(this);
  Invalidate();
}

void TStringGrid::SetTopRow(int row) {
  row = std::clamp(row, fixed_rows_, std::max(fixed_rows_, RowCount() - 1));
  if (row == top_row_) return;
  top_row_ = row;
  if (OnTopLeftChanged) OnTopLeftChanged(this);
  Invalidate();
}

// A direction gets line spacing when either its fixed or its normal line option is set, so fixed
// and scrolled cells share one spacing even when only one kind draws lines.
int TStringGrid::LineWidth(bool vertical, bool /*fixed*/) const {
  const TGridOptions mask = vertical ? (goVertLine | goFixedVertLine) : (goHorzLine | goFixedHorzLine);
  return (options_ & mask) ? grid_line_width_ : 0;
}

// Fixed columns are always laid out. Scrolled columns follow from left_col_ while the next left
// edge is still inside the client width, so the last one may be cut off. Columns before left_col_
// and past the edge stay -1, which callers read as not shown.
std::vector<int> TStringGrid::ColLefts() const {
  std::vector<int> lefts(col_widths_.size(), -1);
  const int lw = LineWidth(true, false);
  int x = 0;
  for (int c = 0; c < fixed_cols_; ++c) {
    lefts[static_cast<size_t>(c)] = x;
    x += ColWidths(c) + lw;
  }
  for (int c = left_col_; c < ColCount() && x < ClientWidth(); ++c) {
    lefts[static_cast<size_t>(c)] = x;
    x += ColWidths(c) + lw;
  }
  return lefts;
}

// The same layout along y: one fixed row of 24 px with a 1 px line puts top_row_ at y = 25.
std::vector<int> TStringGrid::RowTops() const {
  std::vector<int> tops(row_heights_.size(), -1);
  const int lw = LineWidth(false, false);
  int y = 0;
  for (int r = 0; r < fixed_rows_; ++r) {
    tops[static_cast<size_t>(r)] = y;
    y += RowHeights(r) + lw;
  }
  for (int r = top_row_; r < RowCount() && y < ClientHeight(); ++r) {
    tops[static_cast<size_t>(r)] = y;
    y += RowHeights(r) + lw;
  }
  return tops;
}

// A column counts only if its right edge fits; x - lw is that edge, without the trailing line. The
// result is at least 1 while scrolled columns exist, even when the first one is wider than the
// client.
int TStringGrid::VisibleColCount() const {
  const int lw = LineWidth(true, false);
  int x = 0;
  for (int c = 0; c < fixed_cols_; ++c) x += ColWidths(c) + lw;
  int n = 0;
  for (int c = left_col_; c < ColCount(); ++c) {
    x += ColWidths(c) + lw;
    if (x - lw > ClientWidth()) break;
    ++n;
  }
  return std::max(n, ColCount() > fixed_cols_ ? 1 : 0);
}

int TStringGrid::VisibleRowCount() const { return VisibleRowsFrom(top_row_); }

// Takes any top row, so ShowRow can test a candidate top without scrolling.
int TStringGrid::VisibleRowsFrom(int top_row) const {
  const int lw = LineWidth(false, false);
  int y = 0;
  for (int r = 0; r < fixed_rows_; ++r) y += RowHeights(r) + lw;
  int n = 0;
  for (int r = top_row; r < RowCount(); ++r) {
    y += RowHeights(r) + lw;
    if (y - lw > ClientHeight()) break;
    ++n;
  }
  return std::max(n, RowCount() > fixed_rows_ ? 1 : 0);
}

// Both layout vectors are rebuilt on each call. A cell scrolled out of view or past the client
// edge gives an empty rectangle, and the rectangle excludes the grid line after the cell.
TRect TStringGrid::CellRect(int col, int row) const {
  if (col < 0 || col >= ColCount() || row < 0 || row >= RowCount()) return TRect{};
  const int left = ColLefts()[static_cast<size_t>(col)], top = RowTops()[static_cast<size_t>(row)];
  if (left < 0 || top < 0) return TRect{};
  return TRect{left, top, left + ColWidths(col), top + RowHeights(row)};
}

// Each shown cell's hit area includes its trailing grid line, so a click on a line belongs to the
// cell left of or above it. If either coordinate misses, both come back as -1.
TGridCoord TStringGrid::MouseToCell(int x, int y) const {
  TGridCoord cell;
  const std::vector<int> lefts = ColLefts(), tops = RowTops();
  for (int c = 0; c < ColCount(); ++c) {
    const int l = lefts[static_cast<size_t>(c)];
    if (l >= 0 && x >= l && x < l + ColWidths(c) + LineWidth(true, false)) cell.X = c;
  }
  for (int r = 0; r < RowCount(); ++r) {
    const int t = tops[static_cast<size_t>(r)];
    if (t >= 0 && y >= t && y < t + RowHeights(r) + LineWidth(false, false)) cell.Y = r;
  }
  if (cell.X < 0 || cell.Y < 0) return TGridCoord{};
  return cell;
}

// An OnDrawCell handler replaces default drawing whatever DefaultDrawing says. Without a handler,
// DefaultDrawing off leaves only PaintGrid's background fill. DrawCanvas is valid only inside
// PaintGrid.
void TStringGrid::DrawCell(int col, int row, const TRect& rect, TGridDrawState state) {
  if (OnDrawCell) {
    OnDrawCell(this, col, row, rect, state);
    return;
  }
  if (!default_drawing_) return;
  TCanvas& c = DrawCanvas();
  c.Brush().Color = (state & gdFixed) ? fixed_color_ : (state & gdSelected) ? clHighlight : Color();
  c.Font().SetColor((state & gdSelected) ? clHighlightText : Font().Color());
  c.FillRect(rect);
  // A clear brush keeps the text from repainting its background over the fill; the solid brush is
  // restored afterwards.
  c.Brush().Style = TBrushStyle::bsClear;
  c.TextRect(rect, rect.Left + 2, rect.Top + 2, Cells(col, row));
  c.Brush().Style = TBrushStyle::bsSolid;
}

// draw_canvas_ points at the target only for the length of the paint, so DrawCell and overrides
// draw on the right canvas. The canvas state is saved around each DrawCell, so a handler's pen,
// brush or clip changes do not reach the next cell or the lines.
void TStringGrid::PaintGrid(TCanvas& canvas) {
  draw_canvas_ = &canvas;
  canvas.Font().Assign(Font());
  canvas.Brush().Color = Color();
  canvas.FillRect(ClientRect());
  const std::vector<int> lefts = ColLefts(), tops = RowTops();
  const int vlw = LineWidth(true, false), hlw = LineWidth(false, false);
  int right = 0, bottom = 0;
  for (int r = 0; r < RowCount(); ++r) {
    const int top = tops[static_cast<size_t>(r)];
    if (top < 0) continue;
    bottom = std::max(bottom, top + RowHeights(r) + hlw);
    for (int c = 0; c < ColCount(); ++c) {
      const int left = lefts[static_cast<size_t>(c)];
      if (left < 0) continue;
      right = std::max(right, left + ColWidths(c) + vlw);
      const bool fixed = c < fixed_cols_ || r < fixed_rows_;
      const TRect rect{left, top, left + ColWidths(c), top + RowHeights(r)};
      // Fixed cells never get gdSelected, so the highlight covers only the scrolled cells of the
      // current row.
      TGridDrawState state = fixed ? static_cast<TGridDrawState>(gdFixed) : 0u;
      if (!fixed && RowSelect() && r == row_) state |= gdSelected;
      canvas.SaveState();
      DrawCell(c, r, rect, state);
      canvas.RestoreState();
      // Lines at the right and bottom edge of each cell, by the options of fixed and other cells.
      canvas.Brush().Color = clBlack;
      if (vlw > 0 && (options_ & (fixed ? goFixedVertLine : goVertLine)))
        canvas.FillRect(TRect{rect.Right, rect.Top, rect.Right + vlw, rect.Bottom + hlw});
      if (hlw > 0 && (options_ & (fixed ? goFixedHorzLine : goHorzLine)))
        canvas.FillRect(TRect{rect.Left, rect.Bottom, rect.Right + vlw, rect.Bottom + hlw});
    }
  }
  // The keyboard's place is the whole current row.
  if (RowSelect() && Focused() && tops[static_cast<size_t>(row_)] >= 0) {
    // The focus rectangle spans from the first to the last shown scrolled column and leaves out
    // fixed columns.
    int from = -1, to = -1;
    for (int c = fixed_cols_; c < ColCount(); ++c) {
      const int left = lefts[static_cast<size_t>(c)];
      if (left < 0) continue;
      if (from < 0) from = left;
      to = left + ColWidths(c);
    }
    const int top = tops[static_cast<size_t>(row_)];
    if (from >= 0) canvas.DrawFocusRect(TRect{from, top, to, top + RowHeights(row_)});
  }
  draw_canvas_ = nullptr;
}

void TStringGrid::Paint() { PaintGrid(Canvas()); }

// Moves the origin to (x, y) and clips to the client size there, then restores the canvas, so the
// caller gets its canvas back as it was.
void TStringGrid::PaintOn(TCanvas& canvas, int x, int y) {
  canvas.SaveState();
  canvas.MoveOrigin(x, y);
  canvas.IntersectClipRect(ClientRect());
  PaintGrid(canvas);
  canvas.RestoreState();
}

void TStringGrid::KeyDown(uint16_t& key, TShiftState shift) {
  // The owner sees the key first and may take it.
  TCustomControl::KeyDown(key, shift);
  // With row selection, the vertical and paging keys move the current row, which SetRow clamps and
  // scrolls into view; Page Down with three rows shown moves from row 2 to 5. Left and Right still
  // fall through to scrolling.
  if (RowSelect()) {
    switch (key) {
      case kVkUp: SetRow(row_ - 1); return;
      case kVkDown: SetRow(row_ + 1); return;
      case kVkPrior: SetRow(row_ - VisibleRowCount()); return;
      case kVkNext: SetRow(row_ + VisibleRowCount()); return;
      case kVkHome: SetRow(fixed_rows_); return;
      case kVkEnd: SetRow(RowCount() - 1); return;
      default: break;
    }
  }
  switch (key) {
    case kVkLeft: SetLeftCol(std::max(fixed_cols_, left_col_ - 1)); break;
    // The right bound keeps a screenful of columns in view: 10 columns with 4 shown stops the left
    // column at 6.
    case kVkRight: SetLeftCol(std::min(ColCount() - VisibleColCount(), left_col_ + 1)); break;
    case kVkUp: SetTopRow(std::max(fixed_rows_, top_row_ - 1)); break;
    case kVkDown: SetTopRow(std::min(RowCount() - VisibleRowCount(), top_row_ + 1)); break;
    case kVkPrior: SetTopRow(std::max(fixed_rows_, top_row_ - VisibleRowCount())); break;
    case kVkNext: SetTopRow(std::min(RowCount() - VisibleRowCount(), top_row_ + VisibleRowCount())); break;
    case kVkHome: SetLeftCol(fixed_cols_); break;
    case kVkEnd: SetLeftCol(std::max(fixed_cols_, ColCount() - VisibleColCount())); break;
    default: return;
  }
}

// Focus is taken first. A click on a fixed cell, or outside every cell where the coordinates are
// -1, leaves the row alone. The base handler still runs for every button.
void TStringGrid::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  if (CanFocus()) SetFocus();
  if (RowSelect() && button == TMouseButton::mbLeft) {
    const TGridCoord cell = MouseToCell(x, y);
    if (cell.X >= fixed_cols_ && cell.Y >= fixed_rows_) SetRow(cell.Y);
  }
  TCustomControl::MouseDown(button, shift, x, y);
}

void TStringGrid::WndProc(TMessage& m) {
  if (RowSelect()) {
    // A list to choose from scrolls under the wheel as a list box does; the current row stays.
    if (m.Msg == WM_MOUSEWHEEL) {
      // A positive delta scrolls up. The upper bound RowCount() - VisibleRowCount() keeps the last
      // row from scrolling above the bottom, and the max with fixed_rows_ keeps the clamp range
      // valid.
      const int lines = WheelDelta(m.WParam) > 0 ? -WheelScrollLines() : WheelScrollLines();
      SetTopRow(std::clamp(top_row_ + lines, fixed_rows_, std::max(fixed_rows_, RowCount() - VisibleRowCount())));
      m.Result = 1;
      return;
    }
    // Focus changes repaint, so the row's focus rectangle appears or goes away.
    if (m.Msg == CM_ENTER || m.Msg == CM_EXIT) Invalidate();
  }
  TCustomControl::WndProc(m);
}

}  // namespace qv
