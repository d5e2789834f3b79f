/*
 * Tests the logger module editor by driving its frame's controls the way a user would, then
 * checking the editor's getters, the module's Edit fields and the audit text. Each test loads a
 * root, reads the logger from it and opens the editor through the fixture. Closing with
 * CloseEditor(true) commits the edits and fills ChangeDetails. Failed checks surface as entries in
 * dialogs. The helpers Pick and Toggle change a control's state, and the editor's reaction comes
 * from the change or click handler being fired.
 */
#include "devices/forms/tv10_mod_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "base/idle_task_manager.h"
#include "base/locale_helpers.h"
#include "editor_fixture.h"
#include "platform/gui/user_input.h"
#include "platform/rtl/format.h"
#include "support/date_fields.h"
#include "support/kept_format_settings.h"
#include "support/tab_clicks.h"

namespace qv::test {
namespace {

using ModuleEditor = LoggerEditorFixture;

// A user's pick in a combo box.
void Pick(TComboBox* combo, int index) {
  // The index is set first so that OnChange, called next, reads the new selection just as it would
  // after a real pick.
  combo->SetItemIndex(index);
  combo->OnChange(combo);
}

// A user's click on a check box.
void Toggle(TCheckBox* box) { box->SetChecked(!box->Checked()); }

TEST_F(ModuleEditor, ShowsTheLoggerAndKeepsIntervalsAndStoringModeConsistent) {
  auto root = LoadRoot();
  TTv10Modul* logger = ReadLogger(root.get());
  auto* editor = Open<TTv10ModEditor>(logger);
  TTv10ModFrame* frame = editor->ModFrame();
  // Opening alone must show the module's identity fields and must not mark the editor modified.
  EXPECT_EQ(frame->InfoCell(0, 0)->Caption(), "tk1_Id: 42");
  EXPECT_EQ(frame->InfoCell(1, 0)->Caption(), "tk1_ProjectNo: 0003");
  EXPECT_EQ(frame->InfoCell(0, 2)->Caption(), "tk1_SwVersion: 1.2");
  EXPECT_EQ(frame->TavraTypLbl->Caption(), "tk1_Type: " + Tv10KindName(5));
  EXPECT_FALSE(frame->ChanGrBox[2]->Visible());
  EXPECT_NE(frame->SensTypeLbl[0]->Caption(), "t10_SensType: ---");
  EXPECT_EQ(editor->GetSampleIntIdx(), 3);
  EXPECT_EQ(editor->GetSaveIntIdx(), 4);
  EXPECT_FALSE(frame->LocalHeightEd->Visible());  // board 0 has no pressure sensor
  EXPECT_FALSE(editor->Modified());

  // 10 min sampling does not divide 12 min storing: storing follows the sampling.
  Pick(frame->SampleIntCombo, 4);
  // The storing combo starts at interval index 3, as the pick of item 8 - 3 saving index 8 shows,
  // so item 5 - 3 asks for index 5. That index does not fit sampling index 4, so storing falls
  // back to 4.
  Pick(frame->SaveIntCombo, 5 - 3);
  EXPECT_EQ(editor->GetSaveIntIdx(), 4);
  EXPECT_TRUE(editor->Modified());
  Pick(frame->SampleIntCombo, 12);  // 24 h: storing follows up to the last entry
  EXPECT_EQ(editor->GetSaveIntIdx(), 12);

  // At least one value kind stays stored.
  editor->SetStoringMode(1);
  Toggle(frame->StorMdAveCheckB);
  // Toggle only flips the check, so the click handler is called directly to run the editor's
  // reaction to a click.
  frame->StorMdAveCheckB->OnClick(frame->StorMdAveCheckB);
  // Unchecking the only stored kind is refused by switching to another one: mode 1 becomes 2, and
  // below mode 4 becomes 1.
  EXPECT_EQ(editor->GetStoringMode(), 2);
  editor->SetStoringMode(4);
  Toggle(frame->StorMdMinCheckB);
  frame->StorMdMinCheckB->OnClick(frame->StorMdMinCheckB);
  EXPECT_EQ(editor->GetStoringMode(), 1);

  editor->SetStoringMode(3);
  Pick(frame->SampleIntCombo, 3);
  Pick(frame->SaveIntCombo, 8 - 3);  // 60 min, average and maximum: 30000 hours
  // 30000 hours / 24 = 1250 days with 0 hours left over.
  EXPECT_EQ(frame->LogTimeLbl->Caption(), "tk1_LogTime: 1250 tk1_LogTimeTage / 0 tk1_LogTimeStd");
  editor->SetStoringMode(0);  // as a damaged block may hold it
  EXPECT_EQ(frame->LogTimeLbl->Caption(), "tk1_LogTime: ---");
  editor->SetStoringMode(3);

  // Cleared so that only the audit text of this close is searched.
  ChangeDetails.clear();
  ASSERT_TRUE(logger->CloseEditor(true));
  EXPECT_EQ(logger->SaveIntIdx.Edit, 8);
  EXPECT_EQ(logger->StoringMode.Edit, 3);
  // Storing moved from index 4 (10 min) to index 8 (1 h).
  EXPECT_NE(ChangeDetails.find("audit_SaveIntChange audit_From: 10min audit_To: 1h"), std::string::npos)
      << ChangeDetails;
  EXPECT_NE(ChangeDetails.find("audit_StoreModeChange audit_From: audit_StoreModeAvg audit_To: "
                               "audit_StoreModeAvg/audit_StoreModeMax"),
            std::string::npos);
  // Sampling went 3 → 4 → 12 → 3, ending where it started, so no change is logged; local height
  // was never touched.
  EXPECT_EQ(ChangeDetails.find("audit_SampleIntChange"), std::string::npos);
  EXPECT_EQ(ChangeDetails.find("audit_LocalHeightChange"), std::string::npos);
}

// The user chooses the storage organisation on the logging sheet, with the mouse and with the
// arrow keys; the choice reaches the module with its audit detail.
TEST_F(ModuleEditor, TheUserChoosesTheStorageOrganisation) {
  auto root = LoadRoot();
  TTv10Modul* logger = ReadLogger(root.get());
  auto* editor = Open<TTv10ModEditor>(logger);
  TTv10ModFrame* frame = editor->ModFrame();
  form->Show();
  test::ClickTab(frame->PageControl->TabBar, TTv10ModFrame::kLoggingSheet);
  const bool was = logger->StorCircular.Edit;
  const int other = was ? 0 : 1;
  // Item 1 is the circular choice: with a circular store, other is 0 and the group must show item
  // 1.
  ASSERT_EQ(frame->StorOrgRadioGr->ItemIndex(), 1 - other);
  UserClick(frame->StorOrgRadioGr->Button(other));
  EXPECT_EQ(editor->GetStorCircular(), !was);
  EXPECT_TRUE(editor->Modified());
  // The arrow key moves the selection back to the original item, and the stored value follows.
  UserKey(other == 0 ? VK_DOWN : VK_UP);
  EXPECT_EQ(editor->GetStorCircular(), was);
  UserKey(other == 0 ? VK_UP : VK_DOWN);
  EXPECT_EQ(frame->StorOrgRadioGr->ItemIndex(), other);

  ChangeDetails.clear();
  ASSERT_TRUE(logger->CloseEditor(true));
  EXPECT_EQ(logger->StorCircular.Edit, !was);
  EXPECT_NE(ChangeDetails.find("audit_StoreRingChange"), std::string::npos) << ChangeDetails;
}

TEST_F(ModuleEditor, Co2LoggerSamplesAtLeastOnceAMinute) {
  auto root = LoadRoot();
  TTv10Modul* logger = ReadLogger(root.get());
  static_cast<TTv10SubModul*>(logger->GetSubModul(2))->SensorType = 9;
  auto* editor = Open<TTv10ModEditor>(logger);
  // Item 2 samples less often than this sensor type allows; the pick is rejected with a dialog and
  // sampling stays at index 3.
  Pick(editor->ModFrame()->SampleIntCombo, 2);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0], "err_InvalidRange");
  EXPECT_EQ(editor->GetSampleIntIdx(), 3);
}

TEST_F(ModuleEditor, LocalHeightIsANumberWithinItsRange) {
  auto root = LoadRoot();
  TTv10Modul* logger = ReadLogger(root.get());
  form->Show();
  Application->ProcessMessages();
  auto* editor = Open<TTv10ModEditor>(logger);
  TTv10ModFrame* frame = editor->ModFrame();
  EXPECT_EQ(frame->LocalHeightEd->Text(), "123.400");
  for (const char* bad : {"2000.5", "-100.5", "high"}) {
    SCOPED_TRACE(bad);
    // The sensor sheet is made active again on each pass, so the switch to the info sheet after
    // each failed close is seen anew.
    frame->PageControl->SetActivePage(TTv10ModFrame::kSensorSheet);
    frame->LocalHeightEd->SetText(bad);
    dialogs.clear();
    EXPECT_FALSE(logger->CloseEditor(true));
    ASSERT_EQ(dialogs.size(), 1u);
    // Text that is no number gets a different error from a number outside the allowed range.
    EXPECT_EQ(dialogs[0], std::string(bad) == "high" ? "err_InvalidFloat" : "err_InvalidRange");
    EXPECT_EQ(frame->PageControl->ActivePage(), TTv10ModFrame::kInfoSheet);
  }
  // A comma is taken as the decimal separator, giving 12.5; the audit shows old and new values
  // with two decimals.
  frame->LocalHeightEd->SetText("12,5");
  ChangeDetails.clear();
  ASSERT_TRUE(logger->CloseEditor(true));
  EXPECT_FLOAT_EQ(logger->LocalHeight.Edit, 12.5f);
  EXPECT_NE(ChangeDetails.find("audit_LocalHeightChange audit_From: 123.40 audit_To: 12.50"), std::string::npos);
}

// The start page shows the start in the program's language and takes a start typed in it, with
// the keys, whichever field of the date the typing starts in; Tab goes on to the time. A date that
// is none is named as typed and nothing is taken.
TEST_F(ModuleEditor, TheStartIsTypedInTheLanguagesFormFromAnyFieldOfTheDate) {
  test::KeptFormatSettings kept;
  const struct {
    uint32_t locale;
    const char* shown;  // 1 January 2000, the start of a logger without one
    const char* typed;
    const char* impossible;
  } languages[] = {{0x0409, "1/1/2000", "5/6/2037", "2/30/2037"}, {0x0407, "01.01.2000", "06.05.2037", "30.02.2037"}};
  for (const auto& language : languages) {
    SetLocaleFormatSettings(language.locale);
    // start is the field of the date picker (0 to 2) where the click puts the caret before typing.
    for (int start = 0; start < 3; ++start) {
      SCOPED_TRACE(std::string(language.typed) + " from field " + std::to_string(start));
      auto root = LoadRoot();
      TTv10Modul* logger = ReadLogger(root.get());
      auto* editor = Open<TTv10ModEditor>(logger);
      TTv10ModFrame* frame = editor->ModFrame();
      form->Show();
      test::ClickTab(frame->PageControl->TabBar, TTv10ModFrame::kPreSelectSheet);
      EXPECT_EQ(frame->PreSelDatePck->ShownText(), language.shown);
      EXPECT_EQ(frame->PreSelTimePck->ShownText(), "00:00:00");
      // The click lands 6 pixels in and halfway down, on the box itself, so the check box toggles.
      UserClick(frame->PreSelEnabCheckB, {6, frame->PreSelEnabCheckB->Height() / 2});
      ASSERT_TRUE(editor->GetPreSelEnabled());

      // A date that is none is named as typed; the start stays as it was.
      dialogs.clear();
      UserClick(frame->PreSelDatePck, test::FieldPoint(frame->PreSelDatePck, start));
      UserType(language.impossible);
      EXPECT_FALSE(logger->CloseEditor(true));
      EXPECT_EQ(dialogs, std::vector<std::string>{"'" + std::string(language.impossible) + "' is not a valid date"});
      EXPECT_EQ(frame->PreSelDatePck->ShownText(), language.impossible);
      EXPECT_TRUE(frame->PreSelDatePck->Focused());
      // Escape is pressed before the date field is clicked again for the valid entry.
      UserKey(VK_ESCAPE);

      dialogs.clear();
      UserClick(frame->PreSelDatePck, test::FieldPoint(frame->PreSelDatePck, start));
      UserType(language.typed);
      UserKey(VK_TAB);
      EXPECT_TRUE(frame->PreSelTimePck->Focused());
      UserType("13:05:00");
      UserKey(VK_TAB);
      // dialogs[0] is only streamed when the check fails, which is when dialogs is not empty.
      EXPECT_TRUE(dialogs.empty()) << dialogs[0];
      EXPECT_EQ(frame->PreSelDatePck->ShownText(), language.typed);
      EXPECT_TRUE(editor->Modified());
      const TDateTime taken = EncodeDate(2037, 5, 6) + EncodeTime(13, 5, 0, 0);
      EXPECT_NEAR(editor->GetPreSelDateTime(), taken, 1e-9);

      ChangeDetails.clear();
      ASSERT_TRUE(logger->CloseEditor(true));
      EXPECT_TRUE(logger->PreSelEnabled.Edit);
      EXPECT_NEAR(logger->PreSelDateTime.Edit, taken, 1e-9);
      EXPECT_NE(ChangeDetails.find("audit_PreSelDtChange"), std::string::npos) << ChangeDetails;
      // The audit holds the new start in the RTL "c" format, the locale's short date followed by
      // the long time.
      EXPECT_NE(ChangeDetails.find(FormatDateTime("c", taken)), std::string::npos) << ChangeDetails;
    }
  }
}

TEST_F(ModuleEditor, ButtonsActOnTheNextIdlePass) {
  TIdleTaskManager idle;
  TIdleTaskManager* old = IdleTaskManager;
  // The editor's buttons post to the global idle manager, so a local one is swapped in until the
  // end of the test.
  IdleTaskManager = &idle;
  auto root = LoadRoot();
  TTv10Modul* logger = ReadLogger(root.get());
  TExplElement* selected = nullptr;
  logger->SetOnSelect([&](TExplElement*, TExplElement* element, bool) { selected = element; });
  auto* editor = Open<TTv10ModEditor>(logger);
  // Button 1 stands for submodule 2; the selection waits for the idle pass.
  editor->ModFrame()->EditChanBtn[1]->Click();
  EXPECT_EQ(selected, nullptr);
  idle.Run();
  EXPECT_EQ(selected, logger->GetSubModul(2));
  EXPECT_EQ(idle.Count(), 0);
  // An editor freed before the idle pass leaves no task behind.
  editor->ModFrame()->EditChanBtn[0]->Click();
  // Closing without saving drops the pending task, so Run has nothing left to do afterwards.
  logger->CloseEditor(false);
  EXPECT_EQ(idle.Count(), 0);
  IdleTaskManager = old;
}

TEST_F(ModuleEditor, LoggerWithoutConfigurationShowsOnlyTheMessage) {
  auto root = LoadRoot();
  auto fresh = TDevice::Create<TTv10Modul>(root.get());
  fresh->SetTavraTyp(5);
  // The new logger gets a free id in the range 1 to MaxId under the loaded root.
  fresh->SetId(root->FindNextId(1, TDevice::MaxId));
  ASSERT_TRUE(fresh->SetUpDevice());
  TTv10Modul* logger = fresh.release();
  auto* editor = Open<TTv10ModEditor>(logger);
  EXPECT_TRUE(editor->ModFrame()->InvalidParMsgLbl->Visible());
  // With no configuration read, the pages are disabled and only the message is shown.
  EXPECT_FALSE(editor->ModFrame()->PageControl->Enabled());
  ChangeDetails.clear();
  EXPECT_TRUE(logger->CloseEditor(true));
  // Saving such a logger changes nothing, so it writes no audit detail.
  EXPECT_TRUE(ChangeDetails.empty());
}

}  // namespace
}  // namespace qv::test
