#include <gtest/gtest.h>

#include <set>

#include "base/ini_file2.h"
#include "base/res_string.h"
#include "controls/sty_splitter.h"
#include "platform/gui/forms.h"
#include "platform/gui/grids.h"
#include "platform/gui/user_input.h"
#include "visual/d40_retrieve_obj.h"
#include "visual/ddt_monitor.h"
#include "visual/page_look.h"
#include "visual/plot_vo.h"
#include "visual/plot_box.h"
#include "controls/sty_toolbar.h"
#include "visual/selector.h"
#include "visual/table_fixture.h"
#include "visual/table_vo.h"
#include "visual/val_table.h"
#include "visual/vis_fixture.h"

namespace qv {
namespace {

// A monitor page of 600 x 400 with diagrams and a table.
class DDTMonitorTableTest : public ::testing::Test, public test::VisFixture {
protected:
  DDTMonitorTableTest() {
    Selector = &selector_;
    VOClassRegistry = &registry_;
    registry_.RegisterClass(&DtPlotVOClass);
    registry_.RegisterClass(&ValTableClass);
    notebook_ = new TNotebook(form.get());
    notebook_->SetParent(form.get());
    notebook_->SetBounds(0, 0, 600, 400);
    notebook_->AddPage("one");
    monitor_ = CreateMonitor<TDDTMonitor>(notebook_);
  }
  ~DDTMonitorTableTest() override {
    delete monitor_;
    form.reset();
    VOClassRegistry = nullptr;
    Selector = nullptr;
  }
  TVisObj* AddDiagram() {
    TVisObj* vo = nullptr;
    monitor_->InsertVisObj(100, &DtPlotVOClass, vo);
    return vo;
  }
  TVisObj* AddTable() {
    monitor_->AddTable();
    return monitor_->TableVO();
  }
  TStySplitter* Split() const { return monitor_->Splitter(); }

  TSelector selector_;
  TVOClassRegistry registry_;
  TNotebook* notebook_ = nullptr;
  TDDTMonitor* monitor_ = nullptr;
};

// One table fills the lower-right pane beside the diagrams; a second one is refused.
TEST_F(DDTMonitorTableTest, OneTableBesideTheDiagrams) {
  auto button = std::make_unique<TButton>(form.get());
  monitor_->SetMonButton2(button.get());
  monitor_->UpdateButtons();
  EXPECT_EQ(button->Hint(), LoadResString("b_hint_AddTable"));
  EXPECT_TRUE(button->Enabled());
  TVisObj* d = AddDiagram();
  button->Click();
  TVisObj* t = monitor_->TableVO();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Parent(), Split()->LowerRight().Pane());
  EXPECT_EQ(t->Align(), TAlign::alClient);
  EXPECT_EQ(t->vobId(), 1);
  EXPECT_EQ(monitor_->IndexOfVisObj(t), 0);
  EXPECT_EQ(monitor_->CountOfClass(&TableVOClass), 1);
  EXPECT_EQ(monitor_->CountOfClass(&DiagramVOClass), 1);
  EXPECT_TRUE(Split()->LowerRight().Visible());
  EXPECT_TRUE(Split()->UpperLeft().Visible());
  EXPECT_FALSE(monitor_->CanAcceptClass(&TableVOClass));
  EXPECT_FALSE(button->Enabled());
  monitor_->UpdateMenus();
  EXPECT_FALSE(monitor_->AddTableItem()->Enabled());
  monitor_->AddTable();
  EXPECT_EQ(monitor_->TableVO(), t);
  // Deleting the diagram leaves the table alone on a visible splitter; then the table goes too.
  monitor_->DeleteVisObj(d, false);
  EXPECT_TRUE(Split()->Visible());
  EXPECT_FALSE(Split()->UpperLeft().Visible());
  monitor_->DeleteVisObj(t, false);
  EXPECT_EQ(monitor_->TableVO(), nullptr);
  EXPECT_FALSE(Split()->Visible());
  EXPECT_TRUE(monitor_->IsEmpty());
  monitor_->UpdateMenus();
  EXPECT_TRUE(monitor_->AddTableItem()->Enabled());
  monitor_->SetMonButton2(nullptr);
}

// Maximising one object hides the other pane; masking the maximised table gives the diagrams
// their pane back.
TEST_F(DDTMonitorTableTest, MaximiseAndMaskTheTable) {
  TVisObj* d = AddDiagram();
  TVisObj* t = AddTable();
  t->SetState(1);
  EXPECT_EQ(monitor_->MaximTable(), t);
  EXPECT_FALSE(Split()->UpperLeft().Visible());
  d->SetState(1);  // one object at a time
  EXPECT_EQ(monitor_->MaximDiagram(), nullptr);
  d->SetState(0);
  t->SetState(2);
  EXPECT_EQ(monitor_->MaximTable(), nullptr);
  EXPECT_EQ(monitor_->MaskedTable(), t);
  EXPECT_EQ(monitor_->TableVO(), nullptr);
  EXPECT_EQ(monitor_->IndexOfVisObj(t), -1);
  EXPECT_TRUE(Split()->UpperLeft().Visible());
  EXPECT_FALSE(Split()->LowerRight().Visible());
  EXPECT_FALSE(t->Visible());
  EXPECT_FALSE(monitor_->CanAcceptClass(&TableVOClass));  // the masked one still counts
  d->SetState(1);
  EXPECT_EQ(monitor_->MaximDiagram(), d);
  t->SetState(0);  // coming back first returns the maximised diagram
  EXPECT_EQ(monitor_->MaximDiagram(), nullptr);
  EXPECT_EQ(monitor_->TableVO(), t);
  EXPECT_TRUE(t->Visible());
  EXPECT_TRUE(Split()->LowerRight().Visible());
  EXPECT_TRUE(Split()->UpperLeft().Visible());
  // Alone, a masked table hides the splitter.
  monitor_->DeleteVisObj(d, false);
  t->SetState(2);
  EXPECT_FALSE(Split()->Visible());
  EXPECT_FALSE(monitor_->IsEmpty());
}

// A shown page that goes with a plot maximised beside its table: the plot's pane shrinks to
// nothing while the plot is freed, and its legend must not ask the plot for room then.
TEST_F(DDTMonitorTableTest, APageGoesWithAMaximisedPlot) {
  form->Show();
  auto* plot = dynamic_cast<TPlotVO*>(AddDiagram());
  ASSERT_NE(plot, nullptr);
  plot->AddGlobChan(data.get(), Chan(2));
  AddTable();
  plot->SetState(1);
  ASSERT_EQ(monitor_->MaximDiagram(), plot);
  delete monitor_;
  monitor_ = nullptr;
}

// The masked table is the last entry of the retrieve dialog; choosing it leaves no destination.
TEST_F(DDTMonitorTableTest, RetrieveTheMaskedTable) {
  TVisObj* d = AddDiagram();
  TVisObj* t = AddTable();
  t->SetvobTitle("Values");
  d->SetState(2);
  t->SetState(2);
  EXPECT_TRUE(monitor_->RetrieveItem()->Enabled());
  std::vector<std::string> offered;
  bool dest_enabled = true;
  PostDeferredCall([&] {
    if (!D40_RetrieveObj) return;
    for (int i = 0; i < D40_RetrieveObj->MaskObjCombo->Items().Count(); ++i)
      offered.push_back(D40_RetrieveObj->MaskObjCombo->Items()[i]);
    D40_RetrieveObj->SetObjIndex(1);
    dest_enabled = D40_RetrieveObj->DestDiagrCombo->Enabled();
    D40_RetrieveObj->OKBtn->Click();
  });
  monitor_->RetrieveObject();
  EXPECT_EQ(offered, (std::vector<std::string>{d->GetvobTitle(), "Values"}));
  EXPECT_FALSE(dest_enabled);
  EXPECT_EQ(monitor_->TableVO(), t);
  EXPECT_EQ(monitor_->MaskedTable(), nullptr);
  EXPECT_EQ(monitor_->MaskedDiagrams(), (std::vector<TVisObj*>{d}));
}

// The table is stored as "Table0", masked or not, and comes back in its state.
TEST_F(DDTMonitorTableTest, StoredTableComesBack) {
  TIniFile2 ini(dir.File("Monitors.ini"));
  AddDiagram();
  TVisObj* t = AddTable();
  t->SetvobTitle("Values");
  t->SetState(2);
  monitor_->StoreIniSection(&ini, "Monitor1");
  EXPECT_EQ(ini.ReadInteger("Monitor1", "TableCount", -1), 1);
  EXPECT_EQ(ini.ReadString("Monitor1/Table0", "ClassName", ""), "TValTable");
  EXPECT_EQ(ini.ReadString("Monitor1/Table0", "CustomTitle", ""), "Values");

  notebook_->AddPage("two");
  notebook_->SetPageIndex(1);
  auto* back = CreateMonitor<TDDTMonitor>(notebook_);
  back->LoadIniSection(&ini, "Monitor1");
  ASSERT_NE(back->MaskedTable(), nullptr);
  EXPECT_EQ(back->MaskedTable()->GetvobTitle(), "Values");
  EXPECT_EQ(back->TableVO(), nullptr);
  EXPECT_EQ(back->DiagramList().size(), 1u);
  // Freeing the monitor frees the masked table too.
  bool destroyed = false;
  back->MaskedTable()->OnDestroy = [&, back](TComponent* s) {
    destroyed = true;
    back->VODestroy(s);
  };
  delete back;
  EXPECT_TRUE(destroyed);
}

// Whether the keyboard focus is on control or inside it.
bool HoldsFocus(TWinControl* control) {
  if (control->Focused()) return true;
  for (int i = 0; i < control->ControlCount(); ++i)
    if (auto* w = dynamic_cast<TWinControl*>(control->Controls(i)); w && HoldsFocus(w)) return true;
  return false;
}

// A click anywhere in an object (its plot area, title, a cell or the row header of its table)
// selects it, and so does Tab: the focus going into any of its parts selects the object, and
// only the selected object wears the selection frame.
TEST_F(DDTMonitorTableTest, AClickOrTabIntoAnyPartSelectsTheObject) {
  auto* plot = dynamic_cast<TDtPlotVO*>(AddDiagram());
  ASSERT_NE(plot, nullptr);
  auto* table = dynamic_cast<TTableVO*>(AddTable());
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(table->AddGlobChan(data.get(), Chan(2)));
  form->Show();
  Application->ProcessMessages();
  const auto selected = [&](TVisObj* vo) {
    return selector_.SelObj() == vo && vo->vobSelected() && vo->BorderColor() == TColor(0xFF0000);
  };
  TTableGrid* grid = table->Grid();
  ASSERT_GE(grid->RowCount(), 2);
  ASSERT_GE(grid->ColCount(), 2);
  const TRect cell = grid->CellRect(1, grid->FixedRows());
  const TRect row_header = grid->CellRect(0, grid->FixedRows());
  const struct {
    const char* what;
    TControl* control;
    TPoint at;
    TVisObj* selects;
  } clicks[] = {
      {"plot area", plot->PlotBox(), CentreOf(plot->PlotBox()), plot},
      {"table cell", grid, {(cell.Left + cell.Right) / 2, (cell.Top + cell.Bottom) / 2}, table},
      {"plot title", plot->TitleBar(), {5, plot->TitleBar()->Height() / 2}, plot},
      {"table title", table->TitleBar(), {5, table->TitleBar()->Height() / 2}, table},
      {"plot area again", plot->PlotBox(), {10, 10}, plot},
      {"row header", grid, {(row_header.Left + row_header.Right) / 2, (row_header.Top + row_header.Bottom) / 2}, table},
  };
  for (const auto& c : clicks) {
    UserClick(c.control, c.at);
    Application->ProcessMessages();
    EXPECT_TRUE(selected(c.selects)) << c.what;
    EXPECT_FALSE(selected(c.selects == plot ? static_cast<TVisObj*>(table) : plot)) << c.what;
  }
  // Tab walks the page's controls: whichever object holds the focus is the selected one, and the
  // walk reaches both.
  bool reached_plot = false, reached_table = false;
  for (int i = 0; i < 40; ++i) {
    UserKey(VK_TAB);
    Application->ProcessMessages();
    TVisObj* holder = HoldsFocus(plot) ? static_cast<TVisObj*>(plot) : HoldsFocus(table) ? table : nullptr;
    if (!holder) continue;
    EXPECT_TRUE(selected(holder)) << "tab " << i;
    (holder == plot ? reached_plot : reached_table) = true;
  }
  EXPECT_TRUE(reached_plot);
  EXPECT_TRUE(reached_table);
}

// Two data sets of six channels each, which outlive the page.
class DDTMonitorLegendTest : public DDTMonitorTableTest {
protected:
  ~DDTMonitorLegendTest() override {
    delete monitor_;
    monitor_ = nullptr;
  }
  test::NamedData a{"A/", "Cellar north", "CN", {"t1", "t2", "t3", "t4", "t5", "t6"}};
  test::NamedData b{"B/", "Cellar south", "CS", {"t1", "t2", "t3", "t4", "t5", "t6"}};
};

// Dragging the splitter to the middle narrows the plots, and their legends take more rows: the
// plot keeps the room it needs, and a legend that cannot have all its rows shows a scroll bar
// that brings the others into view, by clicks or by the wheel anywhere over the legend.
TEST_F(DDTMonitorLegendTest, APlotKeepsItsHeightWhenTheSplitterNarrowsIt) {
  notebook_->SetBounds(0, 0, 600, 440);
  auto* plot = dynamic_cast<TDtPlotVO*>(AddDiagram());
  ASSERT_NE(plot, nullptr);
  AddDiagram();
  ASSERT_NE(AddTable(), nullptr);
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(plot->AddGlobChan(&a, a.Chan(i)));
    ASSERT_TRUE(plot->AddGlobChan(&b, b.Chan(i)));
  }
  form->Show();
  Application->ProcessMessages();
  TLegendBar* legend = plot->LegendToolbar();
  TScrollBar* scroll = legend->ScrollBar();
  const int entries = plot->Legend().EntryCount();
  std::set<int> seen;
  const auto look = [&] {
    int shown = 0;
    for (int i = 0; i < entries; ++i)
      if (test::LegendShows(plot, i)) {
        ++shown;
        seen.insert(i);
      }
    return shown;
  };
  const auto all_shown = [&] { return look() == entries; };
  ASSERT_TRUE(all_shown());
  EXPECT_FALSE(scroll->Visible());
  const auto drag_bar_to = [&](int x) {
    const TRect bar = Split()->BarRect();
    const TPoint grip{(bar.Left + bar.Right) / 2, (bar.Top + bar.Bottom) / 2};
    UserPress(Split(), grip);
    UserMove(Split(), {x, grip.Y});
    UserRelease(Split(), {x, grip.Y});
    Application->ProcessMessages();
  };
  const int was = (Split()->BarRect().Left + Split()->BarRect().Right) / 2;
  drag_bar_to(Split()->Width() / 3);
  ASSERT_LT(plot->Width(), 220);
  // Room for the axes and a few grid lines; the legend keeps a row of its entries.
  EXPECT_GE(plot->PlotBox()->Height(), 40);
  EXPECT_GE(legend->Height(), plot->Legend().Entry(0)->Height());
  seen.clear();
  const int first_shown = look();
  EXPECT_GT(first_shown, 0);
  EXPECT_LT(first_shown, entries);
  // The legend says that it holds more; each click on the bar's lower arrow shows the next row.
  ASSERT_TRUE(scroll->Visible());
  EXPECT_LE(scroll->Left() + scroll->Width(), legend->Width());
  for (int row = 1; row <= legend->Rows() - legend->ShownRows(); ++row) {
    UserClick(scroll, {scroll->Width() / 2, scroll->Height() - 3});
    Application->ProcessMessages();
    EXPECT_EQ(legend->FirstRow(), row);
    look();
  }
  EXPECT_EQ(static_cast<int>(seen.size()), entries);
  // The wheel turned away from the user brings the first row back, towards the user it shows the
  // next rows: over an entry as over the bar.
  const auto entry_shown = [&]() -> TControl* {
    for (int i = 0; i < entries; ++i)
      if (test::LegendShows(plot, i)) return plot->Legend().Entry(i);
    return nullptr;
  };
  for (const bool over_entry : {true, false}) {
    SCOPED_TRACE(over_entry ? "over an entry" : "over the bar");
    const auto turn = [&](int notches) {
      TControl* under = over_entry ? entry_shown() : scroll;
      ASSERT_NE(under, nullptr);
      UserWheel(under, CentreOf(under), notches);
      Application->ProcessMessages();
    };
    turn(5);
    EXPECT_EQ(legend->FirstRow(), 0);
    EXPECT_EQ(look(), first_shown);
    EXPECT_TRUE(test::LegendShows(plot, 0));
    turn(-1);
    EXPECT_GT(legend->FirstRow(), 0);
    EXPECT_FALSE(test::LegendShows(plot, 0));
    turn(5);
    EXPECT_EQ(legend->FirstRow(), 0);
  }
  // Wide again, the legend has all its rows back and needs no scroll bar.
  drag_bar_to(was);
  EXPECT_TRUE(all_shown());
  EXPECT_FALSE(scroll->Visible());
}

}  // namespace
}  // namespace qv
