/*
 * Tests TChanFrameEditor, which edits a TChannel through a TChanFrame placed on a form. The
 * fixture records every message dialog and answers mrOk. It counts modify callbacks and collects
 * the name texts. Text typed into the frame's edits is parsed by Validate into the editor's
 * fields, such as AlarmMax, ViewMin and ValMin. When Validate refuses, it shows one message and
 * focuses and selects the offending edit. CloseEditor(true) followed by ApplyChanges carries the
 * accepted values into the channel.
 */
#include "datastore/forms/chan_frame.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/locale_helpers.h"
#include "controls/sty_spin_edit.h"
#include "datastore/channel.h"
#include "datastore/dt_record.h"
#include "platform/gui/forms.h"
#include "platform/gui/user_input.h"
#include "support/english_texts.h"
#include "support/kept_format_settings.h"

namespace qv {
namespace {

// A channel whose editor sits on a form, as the explorer shows it; message dialogs are recorded.
class ChanFrameTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitializeGui();
    // The static_cast to TChanFrameEditor below depends on this, and TearDown undoes it with
    // SetChanEditorCreator(nullptr).
    InstallChanEditor();
    // Answering mrOk without showing anything keeps a refusal from blocking the test.
    SetMessageDlgAnswerer([this](const std::string& msg, TMsgDlgType, TMsgDlgButtons) {
      shown.push_back(msg);
      return mrOk;
    });
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 460, 360);
    // The fourth argument is the stored decimals, which the decimals test varies. Of the limits,
    // 40 shows in AlarmMaxEd and -40 in ViewMinEd.
    channel = TChannel::CreateWithType(1, 0, 12, 1, 1.0, 40, -10, 100, -40, "°C", "T1", "Temperature");
    channel->CreateEditor(
        form.get(), [this](TExplEditor*) { ++modified; },
        [this](TExplEditor*, const std::string& text) { names.push_back(text); });
    editor = static_cast<TChanFrameEditor*>(channel->Editor());
    ASSERT_NE(editor, nullptr);
    frame = editor->ChanFrame();
    ASSERT_NE(frame, nullptr);
  }
  void TearDown() override {
    // The channel is freed first, while the form its editor sits on still exists.
    channel.reset();
    form.reset();
    SetMessageDlgAnswerer(nullptr);
    SetChanEditorCreator(nullptr);
  }

  // Types the four limits and validates.
  bool Enter(const std::string& al_min, const std::string& al_max, const std::string& v_min, const std::string& v_max) {
    frame->AlarmMinEd->SetText(al_min);
    frame->AlarmMaxEd->SetText(al_max);
    frame->ViewMinEd->SetText(v_min);
    frame->ViewMaxEd->SetText(v_max);
    // Clearing here makes shown hold only the messages of this one validation.
    shown.clear();
    return editor->Validate();
  }

  test::EnglishTexts texts;
  std::unique_ptr<TForm> form;
  std::unique_ptr<TChannel> channel;
  TChanFrameEditor* editor = nullptr;
  TChanFrame* frame = nullptr;
  std::vector<std::string> shown;
  std::vector<std::string> names;
  int modified = 0;
};

TEST_F(ChanFrameTest, ShowsTheChannelWithoutMarkingItModified) {
  EXPECT_EQ(frame->NameEdit->Text(), "Temperature");
  EXPECT_EQ(frame->SNameEdit->Text(), "T1");
  EXPECT_EQ(frame->UnitEdit->Text(), "°C");
  EXPECT_EQ(frame->TypeLbl->Text(), "Sensor type 12");
  EXPECT_EQ(frame->AlarmMaxEd->Text(), "40");
  EXPECT_EQ(frame->ViewMinEd->Text(), "-40");
  EXPECT_TRUE(frame->UnitEdit->ReadOnly());
  EXPECT_FALSE(frame->UnitEdit->Enabled());
  EXPECT_FALSE(frame->MinEdit->Enabled());
  EXPECT_FALSE(editor->Modified());
  EXPECT_EQ(modified, 0);
  // The type label must sit right of the unit edit's end.
  EXPECT_GT(frame->TypeLbl->Left(), frame->UnitEdit->Left() + frame->UnitEdit->Width());

  // One typed name sets Modified, fires the modify callback once and hands the new text to the
  // name callback.
  frame->NameEdit->SetText("Cellar");
  EXPECT_TRUE(editor->Modified());
  EXPECT_EQ(modified, 1);
  ASSERT_FALSE(names.empty());
  EXPECT_EQ(names.back(), "Cellar");
}

// The text fields are plain edits; only the decimals take the spin edit.
TEST_F(ChanFrameTest, TheFieldsArePlainEditsAndTheDecimalsASpinEdit) {
  for (TEdit* edit : {frame->NameEdit, frame->SNameEdit, frame->UnitEdit, frame->MaxEdit, frame->MinEdit,
                      frame->AlarmMaxEd, frame->AlarmMinEd, frame->ViewMaxEd, frame->ViewMinEd}) {
    SCOPED_TRACE(edit->Text());
    EXPECT_EQ(edit->ClassName(), "TEdit");
  }
  EXPECT_EQ(frame->DecSpinEd->ClassName(), "TStySpinEdit");
}

TEST_F(ChanFrameTest, ValidatesTheLimits) {
  struct TCase {
    const char *al_min, *al_max, *v_min, *v_max;
    const char* refusal;  // start of the message, "" when accepted
    TEdit* TChanFrame::*focus;
  };
  // The first row has spaces and a comma, and it is accepted. Equal limits of 100 are refused, and
  // focus goes to the maximum. 50001 is out of range, while exactly ±50000 passes. Mixing "." and
  // "," is refused, and so is "nan".
  const TCase cases[] = {
      {"0", "100", " -10,5 ", "60", "", nullptr},
      {"100", "100", "0", "10", "The minimum must be below the maximum.", &TChanFrame::AlarmMaxEd},
      {"0", "1", "0", "50001", "50001 is outside the range -50000 to 50000.", &TChanFrame::ViewMaxEd},
      {"0", "1", "-50000", "50000", "", nullptr},
      {"abc", "1", "0", "10", "abc is not a valid number.\r\nExamples: 130.6, -1.245", &TChanFrame::AlarmMinEd},
      {"1.5,2", "3", "0", "10", "1.5,2 is not a valid number.", &TChanFrame::AlarmMinEd},
      {"0", "1", "nan", "10", "nan is", &TChanFrame::ViewMinEd},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.al_min) + " " + c.al_max + " " + c.v_min + " " + c.v_max);
    const bool ok = Enter(c.al_min, c.al_max, c.v_min, c.v_max);
    EXPECT_EQ(ok, std::string(c.refusal).empty());
    if (ok) {
      EXPECT_TRUE(shown.empty());
      continue;
    }
    ASSERT_EQ(shown.size(), 1u);
    // rfind with position 0 matches only at the start, so this checks a prefix.
    EXPECT_EQ(shown[0].rfind(c.refusal, 0), 0u) << shown[0];
    TEdit* focus = frame->*(c.focus);
    EXPECT_EQ(form->ActiveControl(), focus);
    // The refused edit has its whole text selected, so the next keystroke replaces it.
    EXPECT_EQ(focus->SelLength(), static_cast<int>(focus->Text().size()));
  }
  // The first case's values as the channel takes them.
  ASSERT_TRUE(Enter("0", "100", "-10,5", "60"));
  EXPECT_EQ(editor->AlarmMax, 100);
  EXPECT_EQ(editor->ViewMin, -10.5);
  // The read-only range is not read.
  EXPECT_EQ(editor->ValMin, NoValue);
  EXPECT_EQ(editor->ValMax, NoValue);
  frame->DecSpinEd->SetIntValue(3);
  EXPECT_TRUE(channel->CloseEditor(true));
  EXPECT_TRUE(channel->ApplyChanges());
  EXPECT_EQ(channel->AlarmMin(), 0);
  EXPECT_EQ(channel->ViewMin(), -10.5);
  EXPECT_EQ(channel->Decimals(), 3);
}

// The limits are shown with the decimal point of the locale in use, the examples of a refusal
// too, and a limit typed with either separator is the same number.
TEST_F(ChanFrameTest, NumbersTakeTheLocalesDecimalPointAndEitherSeparatorIsTyped) {
  // ReplaceFormatSettings changes the settings for the whole process; this keeps and restores
  // them.
  test::KeptFormatSettings kept_formats;
  form->Show();
  Application->ProcessMessages();
  struct Locale {
    const char* name;
    uint32_t lcid;
    const char *view_min, *examples;
  } const locales[] = {{"German", 0x0407, "-40,5", "130,6, -1,245"}, {"English", 0x0409, "-40.5", "130.6, -1.245"}};
  for (const Locale& l : locales) {
    SCOPED_TRACE(l.name);
    ReplaceFormatSettings(LocaleFormatSettings(l.lcid));
    auto ch = TChannel::CreateWithType(2, 0, 12, 1, 1.0, 40, -10, 100, -40, "°C", "T2", "Temperature");
    ch->SetViewMinEdit(-40.5);
    ch->CreateEditor(form.get(), nullptr, nullptr);
    auto* ed = static_cast<TChanFrameEditor*>(ch->Editor());
    ASSERT_NE(ed, nullptr);
    TChanFrame* f = ed->ChanFrame();
    EXPECT_EQ(f->ViewMinEd->Text(), l.view_min);
    // In both locales, "65,5" and "65.5" both read as 65.5.
    for (const char* typed : {"65,5", "65.5"}) {
      SCOPED_TRACE(typed);
      UserRetype(f->AlarmMaxEd, typed);
      shown.clear();
      ASSERT_TRUE(ed->Validate());
      EXPECT_EQ(ed->AlarmMax, 65.5);
    }
    // Two commas are refused, and the examples in the message use the locale's separator.
    UserRetype(f->AlarmMaxEd, "6,5,5");
    EXPECT_FALSE(ed->Validate());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(l.examples), std::string::npos) << shown[0];
    // Closing with false drops the edits before the next locale's channel is made.
    ch->CloseEditor(false);
  }
}

TEST_F(ChanFrameTest, DecimalsTheSpinCannotShowStayUnlessChanged) {
  struct TCase {
    uint8_t stored;
    int typed;  // -1: the spin is left alone
    uint8_t kept;
  };
  // Stored 12 and 255 are beyond what the spin shows, yet they survive when the spin is left
  // alone. A typed value, even 0 or 10, replaces the stored one.
  const TCase cases[] = {{0, -1, 0}, {12, -1, 12}, {255, -1, 255}, {12, 4, 4}, {3, 0, 0}, {0, 10, 10}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.stored) + " " + std::to_string(c.typed));
    auto ch = TChannel::CreateWithType(2, 0, 12, c.stored, 1.0, 40, -10, 100, -40, "°C", "T2", "Humidity");
    ch->CreateEditor(form.get(), nullptr, nullptr);
    auto* ed = static_cast<TChanFrameEditor*>(ch->Editor());
    ASSERT_NE(ed, nullptr);
    if (c.typed >= 0) ed->ChanFrame()->DecSpinEd->SetIntValue(c.typed);
    // Modified is set only when the spin was changed.
    EXPECT_EQ(ed->Modified(), c.typed >= 0);
    EXPECT_TRUE(ch->CloseEditor(true));
    EXPECT_TRUE(ch->ApplyChanges());
    EXPECT_EQ(ch->Decimals(), c.kept);
  }
}

TEST_F(ChanFrameTest, AnEditableRangeIsCheckedFirst) {
  // An editable range is parsed before the limits. Min 5 and max 5 are refused with focus on
  // MaxEdit; with 6, ValMin and ValMax take 5 and 6.
  editor->SetRangeReadOnly(false);
  frame->MinEdit->SetText("5");
  frame->MaxEdit->SetText("5");
  EXPECT_FALSE(Enter("0", "1", "0", "1"));
  EXPECT_EQ(form->ActiveControl(), frame->MaxEdit);
  frame->MaxEdit->SetText("6");
  EXPECT_TRUE(Enter("0", "1", "0", "1"));
  EXPECT_EQ(editor->ValMin, 5);
  EXPECT_EQ(editor->ValMax, 6);
}

}  // namespace
}  // namespace qv
