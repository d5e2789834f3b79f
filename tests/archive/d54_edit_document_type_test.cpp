/*
 * Tests the helpers that lay a document type's channels out into tables and diagrams, and the
 * dialogs that edit a type, name a file and pick a type. GenerateTables and GenerateDiagrams split
 * a type's channel list by a per-table limit, by device, and by at most two units per diagram;
 * AcceptUnit decides whether a unit fits a pair of axes. The fixture stores a type file "Cold.dyt"
 * and a two-name catalogue. Each TEST_F scripts the modal dialogs with a TModalDriver whose steps
 * run in the order the dialogs come up, then checks what RunEditDocumentType, RunEnterFileName or
 * RunSelectDocType returned, the file read back, and the message boxes captured.
 */
#include "archive/forms/d54_edit_document_type.h"
#include "archive/forms/d61_select_doc_type.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/dy_data_import.h"
#include "archive/dy_user_manager.h"
#include "archive_test_support.h"
#include "base/res_string.h"
#include "../support/access_letters.h"
#include "../support/english_texts.h"
#include "../support/modal_driver.h"
#include "platform/gui/controls.h"
#include "platform/gui/user_input.h"
#include "platform/os/message_queue.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/file_io.h"
#include "platform/rtl/stream.h"

namespace qv {
namespace {

// User store copied into each fixture folder before the user manager opens it.
const std::string GoldenUsers = std::string(QV_TEST_DATA_DIR) + "/users_golden.dat";

// One channel in compact form: logger id, device name, channel id, channel name and unit.
struct TChan {
  int32_t logger;
  const char* device;
  int32_t id;
  const char* name;
  const char* unit;
};

// Appends one channel per entry in the order given. The expected splits in the tests below depend
// on this order, because a unit or device change only counts where it falls in the list.
void AddChannels(TDY_ChannelList& list, const std::vector<TChan>& channels) {
  for (const TChan& c : channels) {
    auto channel = std::make_unique<TDY_Channel>();
    channel->Device->LoggerID = c.logger;
    channel->Device->DeviceName = c.device;
    channel->ChannelID = c.id;
    channel->ChannelName = c.name;
    channel->Unit = c.unit;
    list.Add(std::move(channel));
  }
}

// Channel count of each table in list order, so a whole layout compares against one vector;
// DiagramSizes does the same for diagrams.
std::vector<int> TableSizes(const TDY_DocTypeInfo& type) {
  std::vector<int> sizes;
  for (int i = 0; i < type.Tables.Count(); ++i) sizes.push_back(type.Tables.Get(i)->Channels.Count());
  return sizes;
}
std::vector<int> DiagramSizes(const TDY_DocTypeInfo& type) {
  std::vector<int> sizes;
  for (int i = 0; i < type.Diagrams.Count(); ++i) sizes.push_back(type.Diagrams.Get(i)->Channels.Count());
  return sizes;
}

TEST(TypeLayout, TablesFollowTheLimitAndTheDevices) {
  TDY_DocTypeInfo type;
  std::vector<TChan> channels;
  // Logger 7 gets eight channels and logger 9 gets three, so a device change falls after the
  // eighth channel.
  for (int i = 0; i < 8; ++i) channels.push_back({7, "North", i + 1, "T", "C"});
  for (int i = 0; i < 3; ++i) channels.push_back({9, "South", i + 1, "T", "C"});
  AddChannels(type.Channels, channels);
  const std::string prefix = LoadResString("tvo_TitPrefix");
  struct Case {
    bool landscape, one_per_device, numbered;
    std::vector<int> sizes;
    std::vector<std::string> names;
  };
  // Portrait and mixed: 11 channels go 6 + 5, so a portrait table holds six. Portrait, one per
  // device: North's 8 go 6 + 2 and South's 3 stand alone. Landscape takes all 11 in one table, or
  // 8 + 3 split by device. Numbered tables are named with the resource prefix and an index;
  // unnumbered ones take the device name.
  for (const Case& c : {Case{false, false, true, {6, 5}, {prefix + "1", prefix + "2"}},
                        Case{false, true, false, {6, 2, 3}, {"North", "North", "South"}},
                        Case{true, false, true, {11}, {prefix + "1"}}, Case{true, true, true, {8, 3}, {}}}) {
    // The same type is regenerated in every case. Each expected vector is the whole list, so
    // generation replaces the earlier tables rather than adding to them.
    GenerateTables(type, c.landscape, c.one_per_device, c.numbered);
    EXPECT_EQ(TableSizes(type), c.sizes);
    // Only as many names as a case lists are checked; the last case checks none.
    for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(type.Tables.Get(static_cast<int>(i))->Name, c.names[i]);
  }
  // No channels: no table, and none made up.
  TDY_DocTypeInfo empty;
  // A type without channels must produce neither tables nor diagrams, whatever the flags.
  GenerateTables(empty, false, false, true);
  GenerateDiagrams(empty, false, true);
  EXPECT_EQ(empty.Tables.Count(), 0);
  EXPECT_EQ(empty.Diagrams.Count(), 0);
}

TEST(TypeLayout, AUnitTakesAnEmptyAxisAndAThirdIsRefused) {
  struct Case {
    std::string left, right, unit;
    bool fits;
    std::string left_after, right_after;
  };
  // An empty unit fits and moves nothing. A first unit takes the left axis, and a unit already on
  // an axis fits unchanged. A new unit takes a free right axis, and a third distinct unit is
  // refused, with both axes left as they were.
  for (const Case& c :
       {Case{"", "", "", true, "", ""}, Case{"", "", "C", true, "C", ""}, Case{"C", "", "C", true, "C", ""},
        Case{"C", "", "%", true, "C", "%"}, Case{"C", "%", "%", true, "C", "%"}, Case{"C", "%", "hPa", false, "C", "%"},
        Case{"C", "%", "", true, "C", "%"}}) {
    // AcceptUnit writes the axes through its arguments, so each case works on fresh copies.
    std::string left = c.left, right = c.right;
    EXPECT_EQ(AcceptUnit(left, right, c.unit), c.fits) << c.unit;
    EXPECT_EQ(left, c.left_after);
    EXPECT_EQ(right, c.right_after);
  }
}

TEST(TypeLayout, DiagramsHoldTwoUnitsAndTheSplittingChannelSettlesTheNextOne) {
  TDY_DocTypeInfo type;
  AddChannels(
      type.Channels,
      {{7, "North", 1, "T1", "C"}, {7, "North", 2, "H", "%"}, {7, "North", 3, "T2", "C"}, {7, "North", 4, "P", "hPa"}});
  // C, %, C fill the first diagram on two axes. hPa would be a third unit, so it opens a second
  // diagram: sizes 3 and 1.
  GenerateDiagrams(type, false, true);
  EXPECT_EQ(DiagramSizes(type), (std::vector<int>{3, 1}));
  EXPECT_EQ(type.Diagrams.Get(1)->Channels.Get(0)->Unit, "hPa");
  // Colours and markers apart within a diagram, handed out afresh in the next one.
  EXPECT_NE(type.Diagrams.Get(0)->Channels.Get(0)->Color, type.Diagrams.Get(0)->Channels.Get(1)->Color);
  EXPECT_NE(type.Diagrams.Get(0)->Channels.Get(0)->PointerStyle, type.Diagrams.Get(0)->Channels.Get(1)->PointerStyle);
  // The second diagram's first channel gets the same colour as the first diagram's first channel,
  // because the colours start over with each diagram.
  EXPECT_EQ(type.Diagrams.Get(1)->Channels.Get(0)->Color, type.Diagrams.Get(0)->Channels.Get(0)->Color);

  // hPa splits; it is the new diagram's first unit, so "%" takes the second axis and "C" no
  // longer fits: three units never share a diagram.
  TDY_DocTypeInfo split;
  // a(C), b(%) fill two axes, and c(hPa) splits. d(%) joins hPa on the second axis, and e(C) then
  // is a third unit and splits again, giving 2, 2 and 1.
  AddChannels(split.Channels, {{7, "N", 1, "a", "C"},
                               {7, "N", 2, "b", "%"},
                               {7, "N", 3, "c", "hPa"},
                               {7, "N", 4, "d", "%"},
                               {7, "N", 5, "e", "C"}});
  // Set before generation; the check below shows generation writes line style 0 over it.
  split.Channels.Get(4)->LineStyle = 3;
  GenerateDiagrams(split, false, false);
  EXPECT_EQ(DiagramSizes(split), (std::vector<int>{2, 2, 1}));
  EXPECT_EQ(split.Diagrams.Get(2)->Channels.Get(0)->LineStyle, 0);
  // The third diagram is named after its device.
  EXPECT_EQ(split.Diagrams.Get(2)->Name, "N");

  // Seven channels of one unit: six a diagram; one per device starts anew at the second device.
  TDY_DocTypeInfo many;
  std::vector<TChan> channels;
  for (int i = 0; i < 7; ++i) channels.push_back({7, "N", i + 1, "x", "C"});
  channels.push_back({9, "S", 1, "y", "C"});
  AddChannels(many.Channels, channels);
  GenerateDiagrams(many, false, true);
  // Not split by device: six C channels fill a diagram, and the seventh shares the next one with
  // logger 9's channel, giving 6 and 2. Split by device (next call): North gives 6 + 1 and South
  // 1.
  EXPECT_EQ(DiagramSizes(many), (std::vector<int>{6, 2}));
  GenerateDiagrams(many, true, false);
  EXPECT_EQ(DiagramSizes(many), (std::vector<int>{6, 1, 1}));
}

class TypeEditorTest : public ::testing::Test {
protected:
  // Order matters. The GUI and ini path come first, then the audit service, and the users file is
  // copied before TDY_UserManager opens it. The global UserManager is pointed at it only once a
  // current user is set.
  TypeEditorTest() {
    InitializeGui();
    ArchiveIniFile = folder.File("Dossaly.ini");
    InstallAuditService(&audit);
    std::filesystem::copy_file(GoldenUsers, folder.File("Users.dat"));
    users = std::make_unique<TDY_UserManager>(folder.File("Users.dat"));
    users->SetCurrentUser("bob");
    UserManager = users.get();
    // A stored type: two channels that look alike (same device and channel name), and a humidity.
    TDY_DocTypeInfo type;
    type.Name = "Cold";
    type.Title = "Cold store";
    type.ShowSigInfo = true;
    type.ShowTables = type.ShowDiagrams = true;
    // Channels 1 and 2 share device and name "T", so lists show them alike; only the channel id (1
    // or 2) tells them apart.
    AddChannels(type.Channels, {{7, "North", 1, "T", "C"}, {7, "North", 2, "T", "C"}, {7, "North", 3, "H", "%"}});
    // Numbered, not per device: one automatic table of three channels. The diagram call gives one
    // diagram, since C and % fit two axes.
    GenerateTables(type, false, false, true);
    GenerateDiagrams(type, false, true);
    type.Save(folder.File("Cold.dyt"));
    // Catalogue names used by the new-type checks: "Cold" is taken, and a differently cased "cOLD"
    // is refused too.
    catalogue.Add(std::make_unique<TDY_DocTypeInfo>())->Name = "Cold";
    catalogue.Add(std::make_unique<TDY_DocTypeInfo>())->Name = "Warm";
  }
  ~TypeEditorTest() override {
    // The global points into users, which the fixture destroys after this body runs, so it is
    // cleared first.
    UserManager = nullptr;
    InstallAuditService(nullptr);
  }

  TArchiveTestFolder folder;
  // Collects the texts of message boxes shown during a test; the tests expect it empty or holding
  // specific texts.
  TCapturedBoxes boxes;
  TRecordingAuditService audit;
  std::unique_ptr<TDY_UserManager> users;
  TDY_DocTypeList catalogue;
};

using test::As;
using test::ClickOpening;

TEST_F(TypeEditorTest, EditedTablesDiagramsAndChannelsReachTheTypeFile) {
  test::TModalDriver driver({
      [](TForm& f) {
        auto& d = As<TD54_EditDocumentType>(f);
        EXPECT_EQ(d.DocTypeNameEdit->Text(), "Cold");
        // On an unchanged type OK starts disabled.
        EXPECT_FALSE(d.OkButton->Enabled());
        UserRetype(d.DocTypeTitleEdit, "Cold room");
        // ClickOpening presses a button that opens a nested dialog; the driver's next step acts in
        // that dialog.
        ClickOpening(d.AddTableButton);
      },
      [](TForm& f) {
        auto& d = As<TD62_EditTable>(f);
        UserRetype(d.TableNameEdit, "Extra");
        ClickOpening(d.EditChannelsButton);
      },
      [](TForm& f) {
        // The second of the two look-alike channels is the one chosen.
        auto& d = As<TD63_EditDYChannels>(f);
        ASSERT_EQ(d.AvailChannelsListBox->Count(), 3);
        EXPECT_EQ(d.AvailChannelsListBox->Items()[1], "North: T");
        // Reaching the second line clicks the first one on the way: a second click takes it back.
        UserClickListItem(d.AvailChannelsListBox, 1);
        // (10, 6) lies in the first row. Clicking it toggles that row off, leaving only row 1, the
        // channel with id 2, selected.
        UserClick(d.AvailChannelsListBox, TPoint{10, 6});
        ASSERT_FALSE(d.AvailChannelsListBox->Selected(0));
        ASSERT_TRUE(d.AvailChannelsListBox->Selected(1));
        UserClick(d.SelectChanBtn);
        EXPECT_EQ(d.SelectedChannelsListBox->Count(), 1);
        UserClick(d.OkButton);
      },
      [](TForm& f) { UserClick(As<TD62_EditTable>(f).OkButton); },
      [](TForm& f) {
        auto& d = As<TD54_EditDocumentType>(f);
        EXPECT_EQ(d.TablesListBox->Count(), 2);
        ClickOpening(d.EditDiagramButton);
      },
      [](TForm& f) {
        auto& d = As<TD64_EditDiagram>(f);
        // Row 1 is selected and its pen style is moved one entry down by key, which the read-back
        // shows as LineStyle 1 while channel 0 keeps 0.
        UserClickListItem(d.ChannelsListBox, 1);
        d.PenStyleComboBox->SetFocus();
        UserKey(VK_DOWN);
        UserRetype(d.DiagramNameEdit, "Curves");
        UserClick(d.OkButton);
      },
      [](TForm& f) {
        auto& d = As<TD54_EditDocumentType>(f);
        // Two tables now exist; deleting the selected first one leaves only "Extra".
        UserClick(d.DeleteTableButton);  // the first, automatic table
        UserClick(d.ShowSigInfoCheckBox);
        UserClick(d.OkButton);
      },
  });
  // Returns the edited type, or nothing on cancel. Saving it under ArchiveDataPath lands on
  // folder.File("Cold.dyt"), as the read-back shows.
  auto type = RunEditDocumentType(folder.File("Cold.dyt"), catalogue);
  EXPECT_EQ(driver.Done(), driver.Count());
  ASSERT_TRUE(type);
  type->Save(ArchiveDataPath + type->FileName);

  TDY_DocTypeInfo read;
  ASSERT_TRUE(read.Load(folder.File("Cold.dyt")));
  EXPECT_EQ(read.Title, "Cold room");
  EXPECT_EQ(read.Version, 2);
  EXPECT_FALSE(read.ShowSigInfo);
  ASSERT_EQ(read.Tables.Count(), 1);
  EXPECT_EQ(read.Tables.Get(0)->Name, "Extra");
  ASSERT_EQ(read.Tables.Get(0)->Channels.Count(), 1);
  // Id 2 confirms the second of the look-alike channels was the one taken.
  EXPECT_EQ(read.Tables.Get(0)->Channels.Get(0)->ChannelID, 2);
  ASSERT_EQ(read.Diagrams.Count(), 1);
  EXPECT_EQ(read.Diagrams.Get(0)->Name, "Curves");
  EXPECT_EQ(read.Diagrams.Get(0)->Channels.Get(1)->LineStyle, 1);
  EXPECT_EQ(read.Diagrams.Get(0)->Channels.Get(0)->LineStyle, 0);
  EXPECT_TRUE(boxes.Texts.empty());
}

TEST_F(TypeEditorTest, CancelInTheDiagramEditorKeepsTheDiagram) {
  test::TModalDriver driver({
      [](TForm& f) { ClickOpening(As<TD54_EditDocumentType>(f).EditDiagramButton); },
      [](TForm& f) {
        auto& d = As<TD64_EditDiagram>(f);
        d.PenStyleComboBox->SetFocus();
        UserKey(VK_DOWN);
        // The diagram editor reports the pen change before Cancel discards it.
        EXPECT_TRUE(d.Changed());
        UserClick(d.CancelButton);
      },
      [](TForm& f) {
        auto& d = As<TD54_EditDocumentType>(f);
        EXPECT_FALSE(d.Changed());
        // After the cancel the type editor has no change, so the title edit gives it one before
        // OK.
        UserRetype(d.DocTypeTitleEdit, "Other");
        UserClick(d.OkButton);
      },
  });
  auto type = RunEditDocumentType(folder.File("Cold.dyt"), catalogue);
  EXPECT_EQ(driver.Done(), driver.Count());
  ASSERT_TRUE(type);
  EXPECT_EQ(type->Diagrams.Get(0)->Channels.Get(0)->LineStyle, 0);
}

// The channels button answers the letter its caption shows: the channel choice opens over the
// dialog, and what was typed stays.
TEST_F(TypeEditorTest, TheChannelsLetterOpensTheChannelChoiceAndKeepsTheEdits) {
  test::EnglishTexts english;
  // The global channel-choice hook is swapped for a counter that declines, and put back after the
  // run.
  const auto installed = SelectChannelsDialog;
  int chosen = 0;
  SelectChannelsDialog = [&](ChannelCellList&) {
    ++chosen;
    return false;
  };
  test::TModalDriver driver({
      [&](TForm& f) {
        auto& d = As<TD54_EditDocumentType>(f);
        UserRetype(d.DocTypeTitleEdit, "Cold room");
        const std::string letter = test::AccessLetter(d.EditChannelsButton->Caption());
        ASSERT_EQ(letter.size(), 1u) << d.EditChannelsButton->Caption();
        // Alt plus the upper-case access letter, as a keyboard user would press it.
        UserKey(static_cast<uint16_t>(std::toupper(static_cast<unsigned char>(letter[0]))), ssAlt);
        // The button shows itself pressed for a moment before it clicks.
        for (int i = 0; i < 100 && chosen == 0; ++i) {
          WaitAndProcessMessages(10);
          Application->ProcessMessages();
        }
        EXPECT_EQ(chosen, 1);
        // Declining the channel choice must not close the type editor or lose the typed title.
        EXPECT_EQ(f.ModalResult(), mrNone);
        EXPECT_EQ(d.DocTypeTitleEdit->Text(), "Cold room");
        UserClick(d.OkButton);
      },
  });
  auto type = RunEditDocumentType(folder.File("Cold.dyt"), catalogue);
  SelectChannelsDialog = installed;
  EXPECT_EQ(driver.Done(), driver.Count());
  ASSERT_TRUE(type);
  EXPECT_EQ(type->Title, "Cold room");
}

TEST_F(TypeEditorTest, ANewTypeNeedsAFreeNameThatStaysInTheFolder) {
  std::vector<test::TModalDriver::TStep> steps;
  // Empty, path separators, a parent reference, and a catalogue name in another case, with or
  // without blanks: each is refused.
  for (const char* bad : {"", "a/b", "a\\b", "..", "cOLD", " cOLD "}) {
    steps.push_back([bad](TForm& f) {
      auto& d = As<TD54_EditDocumentType>(f);
      // Typing an extra "x" and deleting it makes each bad name, the empty one included, a real
      // user edit.
      UserRetype(d.DocTypeNameEdit, std::string(bad) + "x");
      UserKey(VK_BACK);
      UserClick(d.OkButton);
      EXPECT_EQ(f.ModalResult(), mrNone) << bad;
      EXPECT_FALSE(d.OkButton->Enabled()) << bad;
      EXPECT_TRUE(d.DocTypeNameEdit->Focused()) << bad;
    });
  }
  steps.push_back([](TForm& f) {
    auto& d = As<TD54_EditDocumentType>(f);
    EXPECT_FALSE(d.ShowDocInfoCheckBox->Enabled());
    EXPECT_FALSE(d.EditTableButton->Enabled());
    // Blanks at both ends are trimmed, giving the name "Fresh" and the file "Fresh.dyt".
    UserRetype(d.DocTypeNameEdit, "  Fresh  ");  // taken as the catalogue will read it
    UserClick(d.OneTabPerDevCheckBox);
    // Ticking one table per device leaves the per-table channel limit off.
    EXPECT_FALSE(d.MaxChanPerTableCheckBox->Checked());
    UserClick(d.OkButton);
  });
  test::TModalDriver driver(std::move(steps));
  auto type = RunEditDocumentType("", catalogue);
  EXPECT_EQ(driver.Done(), driver.Count());
  ASSERT_TRUE(type);
  EXPECT_EQ(type->Name, "Fresh");
  EXPECT_EQ(type->FileName, "Fresh.dyt");
  // A new type starts with these sections shown and the device splitting off, except where the
  // user ticked it.
  EXPECT_TRUE(type->ShowDocInfo && type->ShowAuditLog && type->ShowSigInfo && type->ShowDeviceInfo);
  EXPECT_TRUE(type->OneTabPerDevice);
  EXPECT_FALSE(type->OneDiaPerDevice || type->TablesLandScape);
  EXPECT_TRUE(boxes.Texts.empty());
}

// A data folder that takes no file is no fault of the name: OK says which folder and why, and
// the editor stays open with what was typed.
TEST_F(TypeEditorTest, OkInAFolderThatTakesNoFileNamesTheFolderAndTheReason) {
  WriteFileAtomic(folder.File("plain"), "");
  // "plain" is a regular file, so making any folder beneath it fails with ENOTDIR.
  ArchiveDataPath = folder.File("plain") + "/sub/";  // below a regular file: refused even to root
  test::TModalDriver driver({[](TForm& f) {
    auto& d = As<TD54_EditDocumentType>(f);
    UserRetype(d.DocTypeNameEdit, "Fresh");
    UserClick(d.OkButton);
    EXPECT_EQ(f.ModalResult(), mrNone);
    EXPECT_EQ(d.DocTypeNameEdit->Text(), "Fresh");
    UserClick(d.CancelButton);
  }});
  EXPECT_FALSE(RunEditDocumentType("", catalogue));
  EXPECT_EQ(driver.Done(), 1u);
  ASSERT_EQ(boxes.Texts.size(), 1u);
  // The box holds the folder path, ": ", and the system text for that error.
  EXPECT_NE(boxes.Texts[0].find(ArchiveDataPath + ": " + SystemErrorText(ENOTDIR)), std::string::npos)
      << boxes.Texts[0];
}

TEST_F(TypeEditorTest, AFileNameIsTakenOnlyFromOkAndOnlyWhenItStaysInTheFolder) {
  std::vector<test::TModalDriver::TStep> steps;
  // Each refused name is its own step on the same open dialog; OK must leave it open with the
  // focus on the edit.
  for (const char* bad : {"..", "a/b", "a\\b"}) {
    steps.push_back([bad](TForm& f) {
      auto& d = As<TD67_EnterFileName>(f);
      UserRetype(d.FileNameEdit, bad);
      UserClick(d.OkButton);
      EXPECT_EQ(f.ModalResult(), mrNone) << bad;
      EXPECT_TRUE(d.FileNameEdit->Focused()) << bad;
    });
  }
  steps.push_back([](TForm& f) {
    auto& d = As<TD67_EnterFileName>(f);
    UserRetype(d.FileNameEdit, "Week 12");
    UserClick(d.OkButton);
  });
  std::string name = "Proposed";
  {
    test::TModalDriver driver(std::move(steps));
    // RunEnterFileName takes the proposal in name and writes the accepted text back only on OK.
    EXPECT_TRUE(RunEnterFileName(ArchiveDataPath, name));
    EXPECT_EQ(driver.Done(), driver.Count());
  }
  EXPECT_EQ(name, "Week 12");

  // Typed, then the window closed without OK: the proposal stays.
  test::TModalDriver driver({[](TForm& f) { UserRetype(As<TD67_EnterFileName>(f).FileNameEdit, ".."); }});
  name = "Proposed";
  // The step only types. The dialog ends without OK, so the call returns false and name keeps the
  // proposal.
  EXPECT_FALSE(RunEnterFileName(ArchiveDataPath, name));
  EXPECT_EQ(name, "Proposed");
}

// A paste can bring a line break into a type's texts or a document's file name, which the type
// file and the catalogue keep on lines of their own: the OK refuses it with a message naming the
// field, and the dialog stays open.
TEST_F(TypeEditorTest, ALineBreakInATypeTextOrAFileNameIsRefusedAtTheOk) {
  {
    test::TModalDriver driver({[](TForm& f) {
                                 auto& d = As<TD54_EditDocumentType>(f);
                                 UserRetype(d.DocTypeNameEdit, "Fresh");
                                 // The paste carries a CR/LF and text after it. A title with a
                                 // line break is refused at OK, with focus back on the title edit.
                                 UserPaste(d.DocTypeTitleEdit, "Cold\r\n  <Version>9</Version>");
                                 UserClick(d.OkButton);
                                 EXPECT_EQ(f.ModalResult(), mrNone);
                                 EXPECT_TRUE(d.DocTypeTitleEdit->Focused());
                               },
                               [](TForm& f) {
                                 auto& d = As<TD54_EditDocumentType>(f);
                                 UserRetype(d.DocTypeTitleEdit, "Cold store");
                                 UserClick(d.OkButton);
                               }});
    auto type = RunEditDocumentType("", catalogue);
    EXPECT_EQ(driver.Done(), driver.Count());
    ASSERT_TRUE(type);
    EXPECT_EQ(type->Title, "Cold store");
  }
  test::TModalDriver driver({[](TForm& f) {
                               auto& d = As<TD67_EnterFileName>(f);
                               UserPaste(d.FileNameEdit, "Week\n12");
                               UserClick(d.OkButton);
                               EXPECT_EQ(f.ModalResult(), mrNone);
                             },
                             [](TForm& f) {
                               auto& d = As<TD67_EnterFileName>(f);
                               UserRetype(d.FileNameEdit, "Week 12");
                               UserClick(d.OkButton);
                             }});
  std::string name = "Proposed";
  EXPECT_TRUE(RunEnterFileName(ArchiveDataPath, name));
  EXPECT_EQ(driver.Done(), driver.Count());
  EXPECT_EQ(name, "Week 12");
  // One box per refusal, naming the field by its caption resource, in the order the refusals came.
  EXPECT_EQ(boxes.Texts, (std::vector<std::string>{FieldControlCharText(LoadResString("D54_DocTypeTitle")),
                                                   FieldControlCharText(LoadResString("D67_EnterFileName"))}));
}

TEST_F(TypeEditorTest, TheTypeChoiceAnswersTheButtonAndTheLine) {
  struct Case {
    const char* button;
    int result;
  };
  // OK and Cancel are pressed by caption. Delete and New are pressed through their own buttons.
  for (const Case& c : {Case{"OK", SelectDocTypeOk}, Case{"Cancel", SelectDocTypeCancel},
                        Case{nullptr, SelectDocTypeDelete}, Case{nullptr, SelectDocTypeNew}}) {
    test::TModalDriver driver({[&c](TForm& f) {
      auto& d = As<TD61_SelectDocType>(f);
      UserClickListItem(d.DocTypeListBox, 1);
      if (c.result == SelectDocTypeDelete)
        UserClick(d.DeleteDocTypeButton);
      else if (c.result == SelectDocTypeNew)
        UserClick(d.NewDocTypeButton);
      else
        UserClickDialogButton(c.button);
    }});
    int index = 0;
    // index starts at 0. The list click sets it to 1, and every outcome, Cancel included, reports
    // the clicked line.
    EXPECT_EQ(RunSelectDocType({"Cold", "Warm", "Dry"}, index), c.result);
    EXPECT_EQ(index, 1);
  }
}

}  // namespace
}  // namespace qv
