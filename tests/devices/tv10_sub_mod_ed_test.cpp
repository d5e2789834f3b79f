/*
 * Tests the logger's slot editor against a loaded device tree. Each test opens the editor on a
 * slot, reads or types into the frame's controls, and closes it. It then checks the slot's edit
 * values, the recorded change details and any dialog that was shown. Closing with true checks the
 * input and applies it. A refused close leaves the editor open, so the tests close it again with
 * false before opening another one.
 */
#include "devices/forms/tv10_sub_mod_ed.h"

#include <gtest/gtest.h>

#include <string>

#include "base/locale_helpers.h"
#include "devices/forms/tv10_mod_editor.h"
#include "editor_fixture.h"
#include "platform/gui/user_input.h"
#include "support/english_texts.h"
#include "support/kept_format_settings.h"
#include "support/tab_clicks.h"

namespace qv::test {
namespace {

using SlotEditor = LoggerEditorFixture;

TEST_F(SlotEditor, ShowsTheSlotAndRecordsOnlyTheEditedValues) {
  auto root = LoadRoot();
  TTv10SubModul* slot = Slot(ReadLogger(root.get()), 1);
  slot->AlarmMaxEdit = 30.25;  // more decimals than shown: kept while untouched
  auto* editor = Open<TTv10SubModEd>(slot);
  TTv10SubModFr* frame = editor->SubModFrame();
  EXPECT_FALSE(frame->InvalidParMsgLbl->Visible());
  EXPECT_TRUE(frame->PageControl->Enabled());
  EXPECT_FALSE(frame->IdMaskEdit->Enabled());
  EXPECT_EQ(frame->ModChanNumLbl->Caption(), "t10_ModChanNum: 1");
  EXPECT_NE(frame->SensTypeLbl->Caption(), "t10_SensType: ---");
  EXPECT_EQ(frame->OffsetEdit->Text(), "-0.5");
  // 30.25 is shown rounded to one decimal, yet the close below must still store 30.25 because the
  // field was never retyped.
  EXPECT_EQ(frame->AlarmMaxEd->Text(), "30.3");
  EXPECT_EQ(frame->AlarmAtRadioGr->ItemIndex(), 1);
  EXPECT_EQ(editor->GetUnitText(), slot->Unit());
  EXPECT_FALSE(editor->Modified());

  // The comma is typed before the form is shown; the close parses it as 2.5, and the audit writes
  // both ends with two decimals, "0.00" to "2.50".
  frame->AlarmMinEd->SetText("2,5");
  form->Show();
  // The radio group sits on the alarm sheet, so its tab is clicked first for the user click to
  // reach button 0.
  test::ClickTab(frame->PageControl->TabBar, TTv10SubModFr::kAlarmSheet);
  UserClick(frame->AlarmAtRadioGr->Button(0));
  EXPECT_EQ(frame->AlarmAtRadioGr->ItemIndex(), 0);
  EXPECT_TRUE(editor->Modified());
  // Only the records made by this close are checked.
  ChangeDetails.clear();
  ASSERT_TRUE(slot->CloseEditor(true));
  EXPECT_EQ(slot->AlarmMinEdit, 2.5);
  EXPECT_EQ(slot->AlarmMaxEdit, 30.25);
  // Item 0 clears the sample flag, which the audit words as a change from AlarmAtSample to
  // AlarmAtStoring.
  EXPECT_FALSE(slot->AlarmAtSample.Edit);
  EXPECT_FLOAT_EQ(slot->Offset.Edit, -0.5f);
  EXPECT_NE(ChangeDetails.find("chn_Channel 1 audit_AlarmMinChange audit_From: 0.00 audit_To: 2.50"), std::string::npos)
      << ChangeDetails;
  EXPECT_NE(ChangeDetails.find("audit_AlarmAtSampleChange audit_From: audit_AlarmAtSample audit_To: "
                               "audit_AlarmAtStoring"),
            std::string::npos);
  // None of these fields was retyped, including the max whose shown text was rounded, so none may
  // leave a record.
  for (const char* untouched : {"audit_AlarmMaxChange", "audit_OffsetChange", "audit_DecChange", "audit_View"})
    EXPECT_EQ(ChangeDetails.find(untouched), std::string::npos) << untouched;
}

// Each bad value must refuse the close with exactly one message, switch to the sheet that holds
// the field, and focus the field to correct.
TEST_F(SlotEditor, RefusesValuesOutsideTheirLimitsOnTheirSheet) {
  struct Case {
    const char* name;
    // A member pointer lets one table name which edit of whichever frame is open.
    TEdit* TTv10SubModFr::*edit;
    const char* text;
    std::string message;
    int sheet;
    TEdit* TTv10SubModFr::*focused;
  } cases[] = {
      {"offset range", &TTv10SubModFr::OffsetEdit, "25", "err_InvalidRange", TTv10SubModFr::kInfoSheet,
       &TTv10SubModFr::OffsetEdit},
      {"offset text", &TTv10SubModFr::OffsetEdit, "1.2.3", "err_InvalidFloat", TTv10SubModFr::kInfoSheet,
       &TTv10SubModFr::OffsetEdit},
      {"view max below min", &TTv10SubModFr::ViewMaxEd, "-50000", "err_MaxLtMin", TTv10SubModFr::kDisplaySheet,
       &TTv10SubModFr::ViewMinEd},
      {"alarm min above max", &TTv10SubModFr::AlarmMinEd, "31", "err_MaxLtMin", TTv10SubModFr::kAlarmSheet,
       &TTv10SubModFr::AlarmMinEd},
      {"view range", &TTv10SubModFr::ViewMinEd, "-50001", "err_InvalidRange", TTv10SubModFr::kDisplaySheet,
       &TTv10SubModFr::ViewMinEd},
      {"hysteresis", &TTv10SubModFr::AlarmHystEdit, "40.5", "err_InvalidRange", TTv10SubModFr::kAlarmSheet,
       &TTv10SubModFr::AlarmHystEdit},
  };
  auto root = LoadRoot();
  TTv10SubModul* slot = Slot(ReadLogger(root.get()), 1);
  form->Show();
  Application->ProcessMessages();
  // In the cross-field cases the focused edit differs from the typed one: a view max of -50000
  // below the min focuses the view min.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* editor = Open<TTv10SubModEd>(slot);
    TTv10SubModFr* frame = editor->SubModFrame();
    (frame->*c.edit)->SetText(c.text);
    dialogs.clear();
    EXPECT_FALSE(slot->CloseEditor(true));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0], c.message);
    EXPECT_EQ(frame->PageControl->ActivePage(), c.sheet);
    EXPECT_TRUE((frame->*c.focused)->Focused());
    // The refused editor is still open; discarding it leaves the slot unchanged for the next case.
    slot->CloseEditor(false);
  }
  auto* editor = Open<TTv10SubModEd>(slot);
  // 40 passes where 40.5 was refused, so the hysteresis limit includes 40.
  editor->SubModFrame()->AlarmHystEdit->SetText("40");
  EXPECT_TRUE(slot->CloseEditor(true));
  EXPECT_EQ(slot->AlarmHyst.Edit, 40.0);
}

// The numbers of the logger's editors are the user's: they take the decimal point of the locale in
// use, and a value typed with either separator is the same number. The values are those of a
// slot the user found showing "65.0" in German.
TEST_F(SlotEditor, NumbersTakeTheLocalesDecimalPointAndEitherSeparatorIsTyped) {
  KeptFormatSettings kept_formats;
  EnglishTexts texts;
  auto root = LoadRoot();
  TTv10Modul* logger = ReadLogger(root.get());
  TTv10SubModul* slot = Slot(logger, 1);
  // Fixed values make every shown text below predictable.
  slot->Offset.Edit = 0;
  slot->AlarmMaxEdit = 65;
  slot->AlarmMinEdit = -5;
  slot->AlarmHyst.Edit = 0.7;
  slot->ViewMaxEdit = 100;
  slot->ViewMinEdit = -40;
  form->Show();
  Application->ProcessMessages();
  struct Shown {
    TEdit* TTv10SubModFr::*edit;
    const char* text;  // with "." for the locale's decimal point
  } const shown[] = {{&TTv10SubModFr::OffsetEdit, "0.0"},  {&TTv10SubModFr::AlarmMaxEd, "65.0"},
                     {&TTv10SubModFr::AlarmMinEd, "-5.0"}, {&TTv10SubModFr::AlarmHystEdit, "0.7"},
                     {&TTv10SubModFr::ViewMaxEd, "100.0"}, {&TTv10SubModFr::ViewMinEd, "-40.0"}};
  struct Locale {
    const char* name;
    uint32_t lcid;
    char point;
  } const locales[] = {{"German", 0x0407, ','}, {"English", 0x0409, '.'}};
  // Rewrites a text written with "." into the locale's form, e.g. "65.5" with ',' becomes "65,5".
  const auto in = [](std::string text, char point) {
    for (char& c : text)
      if (c == '.') c = point;
    return text;
  };
  for (const Locale& l : locales) {
    SCOPED_TRACE(l.name);
    ReplaceFormatSettings(LocaleFormatSettings(l.lcid));
    auto* module_editor = Open<TTv10ModEditor>(logger);
    // The logger's own editor follows the same rule: its height shows three decimals with the
    // locale's point.
    EXPECT_EQ(module_editor->ModFrame()->LocalHeightEd->Text(), in("123.400", l.point));
    // The logger editor is closed before the slot editor is opened.
    ASSERT_TRUE(logger->CloseEditor(true));
    auto* editor = Open<TTv10SubModEd>(slot);
    TTv10SubModFr* frame = editor->SubModFrame();
    for (const Shown& s : shown) EXPECT_EQ((frame->*s.edit)->Text(), in(s.text, l.point)) << s.text;
    // Typed with either separator; shown back with the locale's.
    for (const char* typed : {"65,5", "65.5"}) {
      SCOPED_TRACE(typed);
      editor = Open<TTv10SubModEd>(slot);
      frame = editor->SubModFrame();
      test::ClickTab(frame->PageControl->TabBar, TTv10SubModFr::kAlarmSheet);
      UserRetype(frame->AlarmMaxEd, typed);
      // Until the close, the field keeps exactly what was typed, separator included.
      EXPECT_EQ(frame->AlarmMaxEd->Text(), typed);
      ASSERT_TRUE(slot->CloseEditor(true));
      // Both "65,5" and "65.5" give 65.5 in either locale.
      EXPECT_EQ(slot->AlarmMaxEdit, 65.5);
      editor = Open<TTv10SubModEd>(slot);
      // Reopened, the stored value is shown with the locale's point.
      EXPECT_EQ(editor->SubModFrame()->AlarmMaxEd->Text(), in("65.5", l.point));
      ASSERT_TRUE(slot->CloseEditor(true));
      // Resets the slot so the next typed variant starts from 65 again.
      slot->AlarmMaxEdit = 65;
    }
    // A text that is no number is answered with examples in the locale's form.
    editor = Open<TTv10SubModEd>(slot);
    // With two separators this text is no number in either locale.
    editor->SubModFrame()->ViewMaxEd->SetText("65,5,5");
    dialogs.clear();
    EXPECT_FALSE(slot->CloseEditor(true));
    ASSERT_EQ(dialogs.size(), 1u);
    // The message's examples use the active locale's separator.
    EXPECT_NE(dialogs[0].find(in("130.6, -1.245", l.point)), std::string::npos) << dialogs[0];
    slot->CloseEditor(false);
  }
}

TEST_F(SlotEditor, Co2OffsetRangeAndUnit) {
  auto root = LoadRoot();
  TTv10SubModul* slot = Slot(ReadLogger(root.get()), 2);
  // A sensor type of 9 gives the unit "ppm" and a wider offset range, so 150 is accepted here
  // where 25 was refused on slot 1.
  slot->SensorType = 9;
  auto* editor = Open<TTv10SubModEd>(slot);
  EXPECT_EQ(editor->SubModFrame()->UnitLbl6->Caption(), "ppm");
  editor->SubModFrame()->OffsetEdit->SetText("150");
  ASSERT_TRUE(slot->CloseEditor(true));
  EXPECT_FLOAT_EQ(slot->Offset.Edit, 150.0f);
}

TEST_F(SlotEditor, UnassignedAndUnreadSlotsLimitWhatCanBeEdited) {
  auto root = LoadRoot();
  TTv10SubModul* slot = Slot(ReadLogger(root.get()), 2);
  // A channel number of 0 shows "---" and disables every field tied to the measured channel.
  slot->NewChanNum = 0;
  auto* editor = Open<TTv10SubModEd>(slot);
  TTv10SubModFr* frame = editor->SubModFrame();
  EXPECT_EQ(frame->ModChanNumLbl->Caption(), "t10_ModChanNum: ---");
  for (TControl* c : std::initializer_list<TControl*>{frame->SNameEdit, frame->OffsetEdit, frame->AlarmAtRadioGr,
                                                      frame->AlarmMinEd, frame->AlarmMaxEd, frame->AlarmHystEdit})
    EXPECT_FALSE(c->Enabled()) << c->ClassName();
  // The view limits and decimals stay editable because they only affect the display.
  EXPECT_TRUE(frame->ViewMinEd->Enabled());
  EXPECT_TRUE(frame->DecimalsSpEd->Enabled());

  // Only the decimals changed: one detail, and nothing for the logger.
  frame->DecimalsSpEd->SetIntValue(3);
  // The state is kept to show that the close queues nothing for the logger.
  const uint8_t state = slot->EEState();
  ChangeDetails.clear();
  ASSERT_TRUE(slot->CloseEditor(true));
  EXPECT_EQ(slot->DecimalsEdit, 3);
  // A last "\r\n" at index 0 means the only line break starts the text, so exactly one detail was
  // written.
  EXPECT_EQ(ChangeDetails.rfind("\r\n"), 0u) << ChangeDetails;  // one detail
  EXPECT_NE(ChangeDetails.find("audit_DecChange"), std::string::npos);
  EXPECT_EQ(slot->EEState(), state);

  // A slot of a logger that never read its configuration.
  auto fresh = TDevice::Create<TTv10Modul>(root.get());
  // The type and id are set before SetUpDevice, which must succeed for the logger to have slots.
  fresh->SetTavraTyp(5);
  fresh->SetId(root->FindNextId(1, TDevice::MaxId));
  ASSERT_TRUE(fresh->SetUpDevice());
  // After the release the unique pointer no longer deletes the logger.
  TTv10Modul* unread = fresh.release();
  ASSERT_GT(unread->ChildCount(), 0);
  auto* unread_slot = static_cast<TTv10SubModul*>(unread->GetChild(0));
  editor = Open<TTv10SubModEd>(unread_slot);
  // A configuration that was never read shows the invalid-parameter label and disables all pages,
  // yet the close still succeeds.
  EXPECT_TRUE(editor->SubModFrame()->InvalidParMsgLbl->Visible());
  EXPECT_FALSE(editor->SubModFrame()->PageControl->Enabled());
  EXPECT_TRUE(unread_slot->CloseEditor(true));
}

}  // namespace
}  // namespace qv::test
