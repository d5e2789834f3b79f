#include "comm/forms/phone_book.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "../support/file_size_limit.h"
#include "../support/modal_driver.h"
#include "../support/temp_dir.h"
#include "base/app_globals.h"
#include "base/archive_hooks.h"
#include "base/ini_file.h"
#include "base/res_string.h"
#include "platform/gui/forms.h"
#include "platform/gui/grids.h"
#include "platform/gui/std_ctrls.h"
#include "platform/gui/user_input.h"
#include "platform/rtl/stream.h"

namespace qv {
namespace {

class PhoneBookTest : public ::testing::Test {
protected:
  void SetUp() override {
    old_ini_ = IniFileName;
    IniFileName = dir_.File("quarvel.ini");
    InitializeGui();
  }
  void TearDown() override {
    IniFileName = old_ini_;
    SetMessageDlgAnswerer(nullptr);
  }
  void WriteIni(const std::string& text) { dir_.Write("quarvel.ini", text); }
  std::vector<int32_t> Ids(const TPhoneBook& book) {
    std::vector<int32_t> ids;
    for (int i = 0; i < book.Count(); ++i) ids.push_back(book.Entry(i)->Id);
    return ids;
  }

  test::TempDir dir_;
  TArchiveStandIns archive_;

private:
  std::string old_ini_;
};

TEST_F(PhoneBookTest, LoadsRepairsAndSavesTheSection) {
  WriteIni(
      "[TelBook]\r\nCount=4\r\nName0=Cellar\r\nNumber0=0761 1234\r\nId0=5\r\nName1=Attic\r\nId1=5\r\n"
      "Id2=9\r\nName3=Far\r\nId3=40000\r\nSelId=9\r\n");
  {
    TPhoneBook book;
    EXPECT_EQ(Ids(book), (std::vector<int32_t>{5, 6, 9, 10}));
    EXPECT_EQ(book.Entry(0)->Number, "0761 1234");
    EXPECT_EQ(book.Entry(1)->Name, "Attic");
    EXPECT_EQ(book.Entry(2)->Name, "unbenannt");
    EXPECT_EQ(book.SelID, 9);
    EXPECT_EQ(book.AddEntry(), 11);
    book.DeleteAt(1);  // saves
    EXPECT_EQ(book.Entry(7), nullptr);
  }
  TPhoneBook again;
  EXPECT_EQ(Ids(again), (std::vector<int32_t>{5, 9, 10, 11}));
  EXPECT_EQ(again.Entry(0)->Name, "Cellar");
  EXPECT_EQ(again.Entry(0)->Number, "0761 1234");
  EXPECT_EQ(again.SelID, 9);
  TIniFile ini(IniFileName);
  EXPECT_EQ(ini.ReadInteger("TelBook", "Count", -1), 4);
  EXPECT_EQ(ini.ReadInteger("TelBook", "Id3", -1), 11);
}

// A save that cannot be written raises, naming the file, and leaves the stored book whole.
TEST_F(PhoneBookTest, AFailedSaveKeepsTheStoredBook) {
  WriteIni("[TelBook]\r\nCount=1\r\nName0=Cellar\r\nNumber0=0761 1234\r\nId0=5\r\nSelId=5\r\n");
  const std::string before = dir_.Read("quarvel.ini");
  TPhoneBook book;
  book.AddEntry();
  try {
    test::FileSizeLimit full(before.size() + 4);
    book.Save();
    ADD_FAILURE() << "no error beyond the size limit";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Message(), "Unable to write to " + IniFileName + ": " + SystemErrorText(EFBIG));
  }
  EXPECT_EQ(dir_.Read("quarvel.ini"), before);
  book.Save();
  EXPECT_EQ(TIniFile(IniFileName).ReadInteger("TelBook", "Count", -1), 2);
}

TEST_F(PhoneBookTest, CountAndSelectionOutOfRange) {
  struct TCase {
    const char* ini;
    int count;
    int32_t sel_id;
  };
  const TCase cases[] = {
      {"[TelBook]\r\nCount=-3\r\nSelId=2\r\n", 0, -1},
      {"[TelBook]\r\nCount=134217728\r\n", 0, -1},
      // A huge count is limited to the number of ids instead of looping over it.
      {"[TelBook]\r\nCount=134217727\r\n", MaxPhoneId, 0},
      // "SelIndex" holds an id, not a row.
      {"[TelBook]\r\nCount=3\r\nSelId=-5\r\nSelIndex=2\r\n", 3, 2},
      {"[TelBook]\r\nCount=3\r\nSelIndex=7\r\n", 3, 7},
      {"[TelBook]\r\nCount=3\r\nId0=10\r\nId1=20\r\nId2=30\r\nSelIndex=20\r\n", 3, 20},
      {"[TelBook]\r\nCount=3\r\nId0=10\r\nId1=20\r\nId2=30\r\nSelId=40000\r\nSelIndex=1\r\n", 3, 1},
      {"[TelBook]\r\nCount=3\r\nId0=10\r\nId1=20\r\nId2=30\r\nSelIndex=32768\r\n", 3, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.ini);
    WriteIni(c.ini);
    TPhoneBook book;
    EXPECT_EQ(book.Count(), c.count);
    EXPECT_EQ(book.SelID, c.sel_id);
  }
}

TEST_F(PhoneBookTest, NoFreeIdIsReportedAndAddsNothing) {
  WriteIni("[TelBook]\r\nCount=134217727\r\n");
  TPhoneBook book;
  ASSERT_EQ(book.Count(), MaxPhoneId);
  EXPECT_EQ(book.AddEntry(), -1);
  EXPECT_EQ(book.Count(), MaxPhoneId);
}

// The grid's rows, titles first, as shown.
std::vector<std::string> GridRows(const TStringGrid* grid) {
  std::vector<std::string> rows;
  for (int r = 0; r < grid->RowCount(); ++r) rows.push_back(grid->Cells(0, r) + "|" + grid->Cells(1, r));
  return rows;
}

TPoint RowCentre(const TStringGrid* grid, int col, int row) {
  const TRect r = grid->CellRect(col, row);
  return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
}

// A user picks rows with the mouse and the keys, edits, adds, cancels and deletes entries; the
// grid keeps the book's order, follows each change with its selection, and OK stores the row.
TEST_F(PhoneBookTest, TheGridShowsTheBookAndFollowsEachChange) {
  WriteIni(
      "[TelBook]\r\nCount=3\r\nName0=Cellar\r\nNumber0=1\r\nId0=0\r\nName1=Attic\r\nNumber1=2\r\nId1=4\r\n"
      "Name2=Depot\r\nNumber2=3\r\nId2=7\r\nSelId=4\r\n");
  TPhoneBook book;
  std::vector<std::string> questions;
  SetMessageDlgAnswerer([&](const std::string& text, TMsgDlgType, TMsgDlgButtons) {
    questions.push_back(text);
    return mrYes;
  });
  const std::string titles = LoadResString("d27_Name") + "|" + LoadResString("d27_Number");
  int32_t shed_id = -1;
  {
    // A row chosen and then cancelled leaves the selection as it was.
    test::TModalDriver user({[&](TForm& f) {
      auto& dlg = test::As<TD27_EdPhoneBook>(f);
      EXPECT_EQ(GridRows(dlg.TelNrGrid), (std::vector<std::string>{titles, "Cellar|1", "Attic|2", "Depot|3"}));
      EXPECT_EQ(dlg.TelNrGrid->Row(), 2);
      EXPECT_FALSE(dlg.HelpBtn->Visible());  // no help files are installed
      UserClick(dlg.TelNrGrid, RowCentre(dlg.TelNrGrid, 1, 3));
      EXPECT_EQ(dlg.SelectedEntry()->Name, "Depot");
      UserClick(dlg.CancelBtn);
    }});
    EXPECT_EQ(book.Edit(), mrCancel);
    EXPECT_EQ(user.Done(), 1u);
    EXPECT_EQ(book.SelID, 4);
  }
  {
    // The edited entry keeps its place and the selection; a new entry is asked for.
    const auto loft_selected_then_new = [&](TForm& f) {
      auto& dlg = test::As<TD27_EdPhoneBook>(f);
      EXPECT_EQ(GridRows(dlg.TelNrGrid), (std::vector<std::string>{titles, "Cellar|1", "Loft|2", "Depot|3"}));
      EXPECT_EQ(dlg.TelNrGrid->Row(), 2);
      test::ClickOpening(dlg.NewBtn);
    };
    test::TModalDriver user({
        [&](TForm& f) {
          auto& dlg = test::As<TD27_EdPhoneBook>(f);
          // Edit the row above the one clicked: Attic becomes Loft and stays selected.
          UserClick(dlg.TelNrGrid, RowCentre(dlg.TelNrGrid, 0, 3));
          UserKey(VK_UP);
          test::ClickOpening(dlg.ChangeBtn);
        },
        [&](TForm& f) {
          auto& entry = test::As<TD28_EditPhoneNr>(f);
          EXPECT_EQ(entry.NameEdit->Text(), "Attic");
          EXPECT_FALSE(entry.HelpBtn->Visible());
          EXPECT_FALSE(entry.OKBtn->Enabled());
          EXPECT_TRUE(entry.CancelBtn->Default());
          UserRetype(entry.NameEdit, "Loft");
          EXPECT_TRUE(entry.OKBtn->Enabled());
          EXPECT_TRUE(entry.OKBtn->Default());
          UserClick(entry.OKBtn);
        },
        loft_selected_then_new,
        [&](TForm& f) {
          // A new entry whose dialog is cancelled goes again.
          auto& entry = test::As<TD28_EditPhoneNr>(f);
          UserRetype(entry.NameEdit, "Barn");
          UserClick(entry.CancelBtn);
        },
        loft_selected_then_new,
        [&](TForm& f) {
          auto& entry = test::As<TD28_EditPhoneNr>(f);
          UserRetype(entry.NameEdit, "Shed");
          UserRetype(entry.NumberEdit, "44");
          UserClick(entry.OKBtn);
        },
        [&](TForm& f) {
          // A new entry taken with OK is added at the end and selected.
          auto& dlg = test::As<TD27_EdPhoneBook>(f);
          EXPECT_EQ(GridRows(dlg.TelNrGrid),
                    (std::vector<std::string>{titles, "Cellar|1", "Loft|2", "Depot|3", "Shed|44"}));
          EXPECT_EQ(dlg.TelNrGrid->Row(), 4);
          shed_id = dlg.SelectedEntry()->Id;
          // Deleting Depot selects the entry above it.
          UserClick(dlg.TelNrGrid, RowCentre(dlg.TelNrGrid, 1, 3));
          UserClick(dlg.d27_DeleteBtn);
          EXPECT_EQ(GridRows(dlg.TelNrGrid), (std::vector<std::string>{titles, "Cellar|1", "Loft|2", "Shed|44"}));
          EXPECT_EQ(dlg.TelNrGrid->Row(), 2);
          UserClick(dlg.TelNrGrid, RowCentre(dlg.TelNrGrid, 0, 1));
          UserKey(VK_END);
          UserClick(dlg.OKBtn);
        },
    });
    EXPECT_EQ(book.Edit(), mrOk);
    EXPECT_EQ(user.Done(), user.Count());
  }
  EXPECT_EQ(questions, std::vector<std::string>{LoadResString("d27_ConfirmDelTel")});
  EXPECT_GT(archive_.UserActivity, 0);
  TPhoneBook stored;
  ASSERT_EQ(stored.Count(), 3);
  EXPECT_EQ((std::vector<std::string>{stored.Entry(0)->Name, stored.Entry(1)->Name, stored.Entry(2)->Name}),
            (std::vector<std::string>{"Cellar", "Loft", "Shed"}));
  EXPECT_EQ(stored.SelID, shed_id);
}

// Deleting the only entry leaves one empty row that names no entry: Edit opens nothing there
// and OK stores no selection.
TEST_F(PhoneBookTest, AnEmptyBookShowsOneEmptyRow) {
  WriteIni("[TelBook]\r\nCount=1\r\nName0=Cellar\r\nNumber0=1\r\nId0=3\r\nSelId=3\r\n");
  TPhoneBook book;
  SetMessageDlgAnswerer([](const std::string&, TMsgDlgType, TMsgDlgButtons) { return mrYes; });
  test::TModalDriver user({
      [&](TForm& f) {
        auto& dlg = test::As<TD27_EdPhoneBook>(f);
        UserClick(dlg.d27_DeleteBtn);
        EXPECT_EQ(GridRows(dlg.TelNrGrid),
                  (std::vector<std::string>{LoadResString("d27_Name") + "|" + LoadResString("d27_Number"), "|"}));
        EXPECT_EQ(dlg.SelectedEntry(), nullptr);
        UserClick(dlg.TelNrGrid, RowCentre(dlg.TelNrGrid, 0, 1));
        test::ClickOpening(dlg.ChangeBtn);
      },
      // No entry dialog opened: the book's dialog is still on top.
      [&](TForm& f) { UserClick(test::As<TD27_EdPhoneBook>(f).OKBtn); },
  });
  EXPECT_EQ(book.Edit(), mrOk);
  EXPECT_EQ(user.Done(), user.Count());
  EXPECT_EQ(book.SelID, -1);
  TPhoneBook stored;
  EXPECT_EQ(stored.Count(), 0);
  EXPECT_EQ(stored.SelID, -1);
}

// The selected row shows with up to six rows above it.
TEST_F(PhoneBookTest, TheSelectedRowShowsBelowSixOthers) {
  struct TCase {
    int count, selected, top_row;
  };
  for (const TCase& c : {TCase{5, 4, 1}, TCase{12, 5, 1}, TCase{12, 6, 1}, TCase{12, 10, 5}, TCase{12, 11, 6}}) {
    std::string ini = "[TelBook]\r\nCount=" + std::to_string(c.count) + "\r\nSelId=" + std::to_string(c.selected);
    WriteIni(ini + "\r\n");
    TPhoneBook book;
    TD27_EdPhoneBook dlg(nullptr, &book);
    dlg.FillGrid();
    EXPECT_EQ(dlg.TelNrGrid->Row(), c.selected + 1) << c.count << " " << c.selected;
    EXPECT_EQ(dlg.TelNrGrid->TopRow(), c.top_row) << c.count << " " << c.selected;
  }
}

}  // namespace
}  // namespace qv
