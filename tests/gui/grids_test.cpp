#include "platform/gui/grids.h"

#include <gtest/gtest.h>

#include "platform/gui/forms.h"
#include "platform/gui/user_input.h"

namespace qv {
namespace {

// A borderless grid of 6 columns of 50 and 6 rows of 20 on a form, 1 fixed column and row.
class GridTest : public ::testing::Test {
protected:
  GridTest() {
    InitializeGui();
    form_ = std::make_unique<TForm>(nullptr);
    grid_ = new TStringGrid(form_.get());
    grid_->SetParent(form_.get());
    grid_->SetBorderStyle(TBorderStyle::bsNone);
    grid_->SetBounds(0, 0, 180, 90);
    grid_->SetColCount(6);
    grid_->SetRowCount(6);
    grid_->SetDefaultColWidth(50);
    grid_->SetDefaultRowHeight(20);
  }
  std::unique_ptr<TForm> form_;
  TStringGrid* grid_ = nullptr;
};

// Cells lie side by side with one pixel of line between them; scrolled cells start after the
// fixed ones at the top-left cell, and a point maps back to its cell.
TEST_F(GridTest, CellsFollowTheTopLeftCell) {
  struct Case {
    int left_col, col, row;
    TRect rect;
  };
  const Case cases[] = {
      {1, 0, 0, {0, 0, 50, 20}},    {1, 1, 1, {51, 21, 101, 41}}, {1, 3, 2, {153, 42, 203, 62}},
      {3, 3, 2, {51, 42, 101, 62}}, {3, 1, 1, {0, 0, 0, 0}},      {3, 0, 2, {0, 42, 50, 62}},
  };
  for (const Case& c : cases) {
    grid_->SetLeftCol(c.left_col);
    const TRect r = grid_->CellRect(c.col, c.row);
    EXPECT_EQ((std::vector<int>{r.Left, r.Top, r.Right, r.Bottom}),
              (std::vector<int>{c.rect.Left, c.rect.Top, c.rect.Right, c.rect.Bottom}))
        << c.left_col << " " << c.col << " " << c.row;
    if (r.Width() > 0) {
      const TGridCoord cell = grid_->MouseToCell(r.Left + 1, r.Top + 1);
      EXPECT_EQ(cell.X, c.col);
      EXPECT_EQ(cell.Y, c.row);
    }
  }
  EXPECT_EQ(grid_->MouseToCell(179, 89).X, 5);  // partly shown: still a cell
  grid_->SetLeftCol(1);
  EXPECT_EQ(grid_->VisibleColCount(), 2);  // 50 + 1 + 2 x 51 fits, the third does not
  EXPECT_EQ(grid_->VisibleRowCount(), 3);
  EXPECT_EQ(grid_->MouseToCell(5, 200).X, -1);  // below the rows
}

// Scrolling never reaches into the fixed cells or past the last column, and tells its owner.
TEST_F(GridTest, TopLeftStaysInRangeAndIsReported) {
  int changes = 0;
  grid_->OnTopLeftChanged = [&](TComponent*) { ++changes; };
  grid_->SetLeftCol(0);
  EXPECT_EQ(grid_->LeftCol(), 1);
  EXPECT_EQ(changes, 0);
  grid_->SetLeftCol(9);
  EXPECT_EQ(grid_->LeftCol(), 5);
  grid_->SetTopRow(4);
  EXPECT_EQ(changes, 2);
  grid_->SetColCount(3);
  EXPECT_EQ(grid_->LeftCol(), 2);
  grid_->SetCells(2, 5, "x");  // outside the rows: ignored
  grid_->SetCells(2, 4, "y");
  EXPECT_EQ(grid_->Cells(2, 4), "y");
  EXPECT_EQ(grid_->Cells(2, 9), "");
}

// Fewer fixed columns or rows free cells that show at once: the scrolled part starts again right
// after the fixed ones.
TEST_F(GridTest, FewerFixedCellsShowTheCellsTheyFreed) {
  grid_->SetFixedCols(0);
  grid_->SetFixedRows(0);
  EXPECT_EQ(grid_->LeftCol(), 0);
  EXPECT_EQ(grid_->TopRow(), 0);
  EXPECT_EQ(grid_->Row(), 0);
  const TRect r = grid_->CellRect(0, 0);
  EXPECT_EQ((std::vector<int>{r.Left, r.Top, r.Right, r.Bottom}), (std::vector<int>{0, 0, 50, 20}));
  grid_->SetFixedRows(2);
  EXPECT_EQ(grid_->TopRow(), 2);
  EXPECT_EQ(grid_->Row(), 2);
}

// Lines are drawn by the options: only where fixed or scrolled cells ask for them.
TEST_F(GridTest, LinesFollowTheOptions) {
  grid_->SetOptions(goFixedVertLine | goFixedHorzLine | goVertLine);
  grid_->SetColor(clWhite);
  TRecordingCanvas canvas(180, 90);
  grid_->PaintOn(canvas, 0, 0);
  EXPECT_EQ(canvas.Bitmap().Pixel(50, 5), clBlack);    // after the fixed column
  EXPECT_EQ(canvas.Bitmap().Pixel(101, 30), clBlack);  // between scrolled columns
  EXPECT_EQ(canvas.Bitmap().Pixel(60, 41), clWhite);   // no horizontal line between scrolled rows
  EXPECT_EQ(canvas.Bitmap().Pixel(60, 20), clBlack);   // below the fixed row
}

// With row selection a click on any scrolled cell makes its row the current one, the keys move
// that row and scroll it into view, and the whole row is drawn highlighted.
TEST_F(GridTest, RowSelectionFollowsClicksAndKeysAcrossTheRow) {
  grid_->SetRowCount(12);
  grid_->SetOptions(grid_->Options() | goRowSelect);
  form_->SetBounds(0, 0, 260, 160);
  form_->Show();
  Application->ProcessMessages();
  const auto centre = [&](int col, int row) {
    const TRect r = grid_->CellRect(col, row);
    return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
  };
  struct Click {
    int col, row, selected;
  };
  // Cells of the fixed row and column select nothing.
  for (const Click& c : {Click{3, 2, 2}, Click{1, 3, 3}, Click{0, 1, 3}, Click{2, 0, 3}, Click{1, 1, 1}}) {
    UserClick(grid_, centre(c.col, c.row));
    EXPECT_EQ(grid_->Row(), c.selected) << c.col << " " << c.row;
  }
  ASSERT_TRUE(grid_->Focused());
  struct Key {
    uint16_t key;
    int row, top_row;
  };
  const Key keys[] = {{VK_UP, 1, 1},   {VK_DOWN, 2, 1},  {VK_DOWN, 3, 1},  {VK_DOWN, 4, 2}, {VK_NEXT, 7, 5},
                      {VK_END, 11, 9}, {VK_DOWN, 11, 9}, {VK_PRIOR, 8, 8}, {VK_HOME, 1, 1}, {VK_LEFT, 1, 1}};
  for (const Key& k : keys) {
    UserKey(k.key);
    EXPECT_EQ(grid_->Row(), k.row) << k.key;
    EXPECT_EQ(grid_->TopRow(), k.top_row) << k.key;
  }
  // The wheel scrolls; the current row stays.
  UserWheel(grid_, centre(1, 2), -1);
  EXPECT_EQ(grid_->TopRow(), 4);
  EXPECT_EQ(grid_->Row(), 1);
  UserClick(grid_, centre(2, 5));
  ASSERT_EQ(grid_->Row(), 5);

  grid_->SetColor(clWhite);
  grid_->SetCells(1, 6, "MMMM");
  TBitmap shot(180, 90);
  grid_->PaintTo(shot.Canvas(), 0, 0);
  const int row5 = grid_->CellRect(1, 5).Top + 10, row6 = grid_->CellRect(1, 6).Top + 10;
  for (const int x : {120, 170}) {
    EXPECT_EQ(shot.Pixel(x, row5), ColorToRGB(clHighlight)) << x;
    EXPECT_EQ(shot.Pixel(x, row6), clWhite) << x;
  }
  EXPECT_EQ(shot.Pixel(40, row5), ColorToRGB(clBtnFace));  // the fixed column keeps its colour
  // The row after the selected one is written in the grid's own text colour again.
  const TRect text = grid_->CellRect(1, 6);
  int dark = 0;
  for (int x = text.Left; x < text.Right; ++x)
    for (int y = text.Top; y < text.Bottom; ++y) dark += shot.Pixel(x, y) == clBlack;
  EXPECT_GT(dark, 20);
}

// Without row selection the keys scroll and no row is highlighted, as tables expect.
TEST_F(GridTest, WithoutRowSelectionKeysScrollAndNothingIsHighlighted) {
  grid_->SetRowCount(12);
  form_->Show();
  Application->ProcessMessages();
  UserClick(grid_, TPoint{75, 50});
  EXPECT_EQ(grid_->Row(), 1);
  grid_->SetColor(clWhite);
  TBitmap shot(180, 90);
  grid_->PaintTo(shot.Canvas(), 0, 0);
  EXPECT_EQ(shot.Pixel(75, 30), clWhite);
  UserKey(VK_DOWN);
  EXPECT_EQ(grid_->TopRow(), 2);
  EXPECT_EQ(grid_->Row(), 1);
}

}  // namespace
}  // namespace qv
