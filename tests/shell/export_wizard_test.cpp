// The export wizard and command: the format and header frames, the checks of each page, and the
// command driven offscreen through the pages to the written file, under the progress window
// whose Cancel leaves no partial file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/app_globals.h"
#include "base/archive_hooks.h"
#include "base/idle_task_manager.h"
#include "base/ini_file2.h"
#include "base/language_file.h"
#include "base/locale_helpers.h"
#include "base/res_string.h"
#include "comm/process_window_service.h"
#include "controls/sty_check_list.h"
#include "datastore/data_globals.h"
#include "export_fixture.h"
#include "platform/gui/forms.h"
#include "platform/gui/menus.h"
#include "platform/gui/user_input.h"
#include "platform/rtl/convert_error.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "shell/d42_export.h"
#include "shell/exp_format_frm.h"
#include "shell/export_manager.h"
#include "shell/export_modul.h"
#include "shell/process_window.h"
#include "support/answer_box.h"
#include "support/date_fields.h"
#include "support/english_texts.h"
#include "support/temp_dir.h"
#include "visual/d41_setup_gl_chans.h"

namespace qv {
namespace {

using test::At;
using test::AtDt;
using test::ReadFile;
using test::TDeviceData;

// Fixed format settings and English texts; error messages are collected and answered OK.
class WizardBase : public ::testing::Test {
protected:
  // Fixed separators and formats make every expected string below the same on any machine. The
  // saved settings are copied before they are changed, so the destructor can restore the machine's
  // own settings.
  WizardBase() {
    InitializeGui();
    saved_ = FormatSettings;
    TFormatSettings f = saved_;
    f.DecimalSeparator = '.';
    f.DateSeparator = '/';
    f.TimeSeparator = ':';
    f.ShortDateFormat = "dd/mm/yyyy";
    f.LongTimeFormat = "hh:nn:ss";
    ReplaceFormatSettings(f);
    // Every message box is recorded in the order shown. It is answered Yes when its buttons
    // include Yes, otherwise OK. So an overwrite question lets the wizard go on, and an error box
    // just closes.
    SetMessageDlgAnswerer([this](const std::string& msg, TMsgDlgType, TMsgDlgButtons buttons) {
      messages.push_back(msg);
      return static_cast<int>((buttons & mbYes) ? mrYes : mrOk);
    });
  }
  // The answerer is removed before the settings come back, so later tests show real boxes under
  // the system's formats.
  ~WizardBase() override {
    SetMessageDlgAnswerer(nullptr);
    ReplaceFormatSettings(saved_);
  }
  // Returns the messages collected so far and empties the list, so each check sees only what came
  // after the previous call.
  std::vector<std::string> TakeMessages() { return std::exchange(messages, {}); }

  test::EnglishTexts texts_;
  TArchiveStandIns archive_;
  TFormatSettings saved_;
  // Filled by the answerer and emptied only by TakeMessages.
  std::vector<std::string> messages;
};

// ---- the format frame ----

class FormatFrameTest : public WizardBase {
protected:
  // Declared before frm_ so that it already exists when the frame is made with it as owner; the
  // fixture never deletes frm_ itself.
  TForm form_{nullptr};
  TExpFormatFrm* frm_ = new TExpFormatFrm(&form_);
};

// The table reads each combo box's index from the cases. Order 0/1/2 is day-month-year,
// month-day-year, year-month-day. Date separator 0 to 4 is '.', '-', '/', ' ' and none. Year 0 is
// yyyy, 1 is yy. For example "m/d/yyyy" gives order 1, separator 2, year 0, and is built back as
// mm"/"dd"/"yyyy.
TEST_F(FormatFrameTest, DateAndTimeFormatsReadAndBuiltAsATable) {
  // The system's formats are taken when the frame is made.
  EXPECT_EQ(frm_->GetDateFormat(), "dd\"/\"mm\"/\"yyyy");
  EXPECT_EQ(frm_->GetTimeFormat(), "hh\":\"nn\":\"ss");
  struct Case {
    const char* text;
    int order, sep, year;
    const char* built;
  };
  // The built text is lower case, with single d or m widened to two letters and the separator
  // quoted. An unknown separator such as '_' gives index 4 and no separator at all, so
  // "dd_mm_yyyy" becomes ddmmyyyy.
  const Case dates[] = {
      {"dd/mm/yyyy", 0, 2, 0, "dd\"/\"mm\"/\"yyyy"},
      {"mm\"-\"dd\"-\"yy", 1, 1, 1, "mm\"-\"dd\"-\"yy"},
      {"YYYY.MM.DD", 2, 0, 0, "yyyy\".\"mm\".\"dd"},
      {"d m yy", 0, 3, 1, "dd\" \"mm\" \"yy"},
      {"ddmmyyyy", 0, 4, 0, "ddmmyyyy"},
      {"dd_mm_yyyy", 0, 4, 0, "ddmmyyyy"},
      {"m/d/yyyy", 1, 2, 0, "mm\"/\"dd\"/\"yyyy"},
      {"yy-m-d", 2, 1, 1, "yy\"-\"mm\"-\"dd"},
  };
  for (const Case& c : dates) {
    SCOPED_TRACE(c.text);
    frm_->SetDateFormat(c.text);
    EXPECT_EQ(frm_->OrderCB->ItemIndex(), c.order);
    EXPECT_EQ(frm_->DateSepCB->ItemIndex(), c.sep);
    EXPECT_EQ(frm_->YearCB->ItemIndex(), c.year);
    EXPECT_EQ(frm_->GetDateFormat(), c.built);
  }
  // Time separators 0 to 4 are ':', '-', '/', ' ' and none, and '.' falls to none. "h/m" is
  // widened and gains the seconds. A space is built unquoted here, unlike the date's space.
  const Case times[] = {
      {"hh:nn:ss", 0, 0, 0, "hh\":\"nn\":\"ss"}, {"hh\"-\"nn\"-\"ss", 0, 1, 0, "hh\"-\"nn\"-\"ss"},
      {"h/m", 0, 2, 0, "hh\"/\"nn\"/\"ss"},      {"hh nn ss", 0, 3, 0, "hh nn ss"},
      {"hh.nn.ss", 0, 4, 0, "hhnnss"},
  };
  for (const Case& c : times) {
    SCOPED_TRACE(c.text);
    frm_->SetTimeFormat(c.text);
    EXPECT_EQ(frm_->TimeSepCB->ItemIndex(), c.sep);
    EXPECT_EQ(frm_->GetTimeFormat(), c.built);
  }
  // The inner catch checks the message and then rethrows, so EXPECT_THROW still sees the
  // Exception; without the rethrow the throw check would fail. A year alone has no day or month
  // and is refused.
  EXPECT_THROW(
      {
        try {
          frm_->SetDateFormat("yyyy");
        } catch (const Exception& e) {
          EXPECT_EQ(e.Message(), "TExpFormatFrm.SetDateFormat: invalid date format: yyyy");
          throw;
        }
      },
      Exception);
  EXPECT_THROW(
      {
        try {
          // Minutes and seconds without hours are refused the same way.
          frm_->SetTimeFormat("nn:ss");
        } catch (const Exception& e) {
          EXPECT_EQ(e.Message(), "TExpFormatFrm.SetTimeFormat: invalid time format: nn:ss");
          throw;
        }
      },
      Exception);
  // A format the frame cannot show falls back to the system's, and past that to a fixed one.
  frm_->SetDateFormat("yyyy-mm-dd");
  // The date was set to year-first just before, so the fallback to the system's dd/mm/yyyy can be
  // seen. Unlike SetDateFormat, the OrDefault setter does not throw on garbage.
  frm_->SetDateFormatOrDefault("garbage");
  EXPECT_EQ(frm_->GetDateFormat(), "dd\"/\"mm\"/\"yyyy");
  TFormatSettings f = FormatSettings;
  f.ShortDateFormat = "yyyy";
  f.LongTimeFormat = "ss";
  // Now the system's own formats are ones the frame cannot show either, so empty input ends at the
  // fixed formats, with '.' between date parts and ':' between time parts.
  ReplaceFormatSettings(f);
  frm_->SetDateFormatOrDefault("");
  frm_->SetTimeFormatOrDefault("");
  EXPECT_EQ(frm_->GetDateFormat(), "dd\".\"mm\".\"yyyy");
  EXPECT_EQ(frm_->GetTimeFormat(), "hh\":\"nn\":\"ss");
  // The example labels follow the combo boxes.
  frm_->OrderCB->SetItemIndex(2);
  // OnChange is called directly to run the frame's update as a user's choice would. "Example: "
  // fills positions 0 to 8 and a year-first date puts the four-digit year at 9 to 12, so position
  // 13 holds the separator. That separator is '.' from the fixed format set above.
  frm_->OrderCB->OnChange(frm_->OrderCB);
  EXPECT_EQ(frm_->DateExampleLbl->Text().substr(0, 9), "Example: ");
  EXPECT_EQ(frm_->DateExampleLbl->Text()[13], '.') << frm_->DateExampleLbl->Text();
}

TEST_F(FormatFrameTest, SeparatorsLineEndsAndTheirRefusals) {
  // Counts the frame's OnChange calls; the check at the end only needs one.
  int changes = 0;
  frm_->OnChange = [&] { ++changes; };
  EXPECT_EQ(frm_->GetDecimalSep(), '.');
  frm_->SetDecimalSep(',');
  EXPECT_EQ(frm_->GetDecimalSep(), ',');
  // Only '.' and ',' are taken. Any other character resets the separator to '.' rather than
  // keeping the previous ','.
  frm_->SetDecimalSep(';');
  EXPECT_EQ(frm_->GetDecimalSep(), '.');

  // The 128 bit is dropped and the low value kept, so 132 reads back as 4. Values 0 to 4 are
  // accepted, and 5 is refused below.
  frm_->SetFieldSeparator(128 + 4);
  EXPECT_EQ(frm_->GetFieldSeparator(), 4);
  // Line ends 0 to 2 are accepted; 3 throws.
  frm_->SetLineEnd(2);
  EXPECT_EQ(frm_->GetLineEnd(), 2);
  // Returns the exception's message, or "no error", so a call that fails to throw shows up in the
  // comparison.
  auto message_of = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const Exception& e) {
      return e.Message();
    }
    return std::string("no error");
  };
  EXPECT_EQ(message_of([&] { frm_->SetFieldSeparator(5); }), "TExpFormatFrm.SetFieldSeparator: invalid Value");
  EXPECT_EQ(message_of([&] { frm_->SetLineEnd(3); }), "TExpFormatFrm.SetLineEnd: invalid Value");
  // With nothing chosen (index -1) the getters throw instead of returning a value.
  frm_->FieldSepCB->SetItemIndex(-1);
  frm_->LineEndCB->SetItemIndex(-1);
  EXPECT_EQ(message_of([&] { frm_->GetFieldSeparator(); }), "TExpFormatFrm.GetFieldSeparator: invalid ItemIndex");
  EXPECT_EQ(message_of([&] { frm_->GetLineEnd(); }), "TExpFormatFrm.GetLineEnd: invalid ItemIndex");

  // A blank field separator with a blank date separator, and the slash in the missing-value text.
  frm_->SetFieldSeparator(4);
  // Field separator 4 and date separator 3 are both blank, so CheckFormat refuses them with
  // exactly one message. OnChange is called so the frame takes the new date separator.
  frm_->DateSepCB->SetItemIndex(3);
  frm_->DateSepCB->OnChange(frm_->DateSepCB);
  EXPECT_FALSE(frm_->CheckFormat());
  EXPECT_EQ(TakeMessages(),
            std::vector<std::string>{"The field separator must not be used in the date or time format."});
  frm_->DateSepCB->SetItemIndex(0);
  // Field separator 2 clashes with the slash in "n/a", although the date separator is '.' again.
  frm_->SetFieldSeparator(2);
  frm_->SetBadValStr("n/a");
  EXPECT_FALSE(frm_->CheckFormat());
  EXPECT_EQ(TakeMessages(),
            std::vector<std::string>{"The field separator must not be used in the text for missing values."});
  // Separator 0 clashes with nothing here, so the check passes silently.
  frm_->SetFieldSeparator(0);
  EXPECT_TRUE(frm_->CheckFormat());
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_GT(changes, 0);
}

// The channel information list shows one item per info bit, with item index equal to bit number,
// so ItemChecked(ciUnit) matches bit ciUnit.
TEST_F(WizardBase, ChannelInfoFrameListsTheItemsInBitOrder) {
  TForm form(nullptr);
  auto* frm = new TExpChanInfoFrm(&form);
  ASSERT_EQ(frm->InfoList->Count(), ChanInfoItemCount);
  EXPECT_EQ(frm->InfoList->Item(0), "Column");
  // Bold items 18 pixels high, every one in view.
  EXPECT_TRUE(HasStyle(frm->InfoList->Font().Style(), TFontStyle::fsBold));
  EXPECT_EQ(frm->InfoList->ItemHeight(), 18);
  EXPECT_GE(frm->InfoList->VisibleCount(), ChanInfoItemCount);
  EXPECT_EQ(frm->GetInfoSet(), 0);
  // Bits above the known items, here 0xF000, are dropped by SetInfoSet, so only the Unit and
  // Logger ID bits read back.
  frm->SetInfoSet(0xF000 | (1u << ciUnit) | (1u << ciLoggerId));
  EXPECT_EQ(frm->GetInfoSet(), (1u << ciUnit) | (1u << ciLoggerId));
  EXPECT_TRUE(frm->InfoList->ItemChecked(ciUnit));
}

// ---- the wizard's pages ----

class WizardPagesTest : public WizardBase {
protected:
  // The wizard is deleted in the destructor body, before the members it may use are destroyed.
  ~WizardPagesTest() override { delete wizard_; }
  TD42_Export* wizard_ = new TD42_Export(nullptr);
  test::TempDir dir_;
  TDataGlobals globals_;
  // Exists only to point DataGlobals at globals_ during member construction. It is declared after
  // globals_, so globals_ is built by then.
  TDataGlobals* const registered_ = (DataGlobals = &globals_);
};

TEST_F(WizardPagesTest, EachPageChecksItsChoicesBeforeNext) {
  TD42_Export& w = *wizard_;
  // Making the wizard registers it in the D42_Export global.
  EXPECT_EQ(D42_Export, &w);
  EXPECT_EQ(w.CurrentPage(), 0);
  EXPECT_FALSE(w.BackBtn->Enabled());
  struct Range {
    TDateTime start, stop;
    const char* message;
  };
  // Equal times get the length message and a reversed range gets the order message, while a
  // two-second range passes.
  const Range ranges[] = {
      {AtDt(10, 0, 0), AtDt(10, 0, 0), "The time range must be longer than 10 seconds."},
      {AtDt(11, 0, 0), AtDt(10, 0, 0), "The minimum must be below the maximum."},
      {AtDt(10, 0, 0), AtDt(10, 0, 2), nullptr},
  };
  // After each refusal Next stays greyed until a control changes. Toggling the skip box re-enables
  // it, and unticking it again keeps the date check active for the next case.
  for (const Range& r : ranges) {
    w.SetRange(r.start, r.stop);
    w.NextClick();
    if (r.message) {
      EXPECT_EQ(TakeMessages(), std::vector<std::string>{r.message});
      EXPECT_EQ(w.CurrentPage(), 0);
      EXPECT_FALSE(w.NextBtn->Enabled()) << "until a control changes";
      w.SkipDateCheckB->SetChecked(true);
      EXPECT_TRUE(w.NextBtn->Enabled());
      w.SkipDateCheckB->SetChecked(false);
    }
  }
  // Only the two refusals produced messages; the passing case moved the wizard on to page 1.
  EXPECT_TRUE(messages.empty());
  ASSERT_EQ(w.CurrentPage(), 1);

  w.NextClick();
  // An empty source list is refused and greys Next until sources are set.
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Please choose at least one channel."});
  EXPECT_FALSE(w.NextBtn->Enabled());
  TDeviceData device(dir_.Path() + "A/", 1);
  device.data->SetName("Logger A");
  device.Chan(0)->SetName("Temperature");
  w.SetSources({{device.data.get(), device.Chan(0)}});
  // Each source is listed as "device name: channel name".
  EXPECT_EQ(w.SourceListBox->Items()[0], "Logger A: Temperature");
  EXPECT_TRUE(w.NextBtn->Enabled());
  w.NextClick();
  w.NextClick();  // the header rows need no check
  ASSERT_EQ(w.CurrentPage(), 3);

  // Back never checks; Next on the file page refuses what would lose a file or go astray.
  w.SetFileName("");
  // Back from the file page leaves the empty name unchecked and silent; Next from page 2 then
  // returns to the file page.
  w.BackClick();
  EXPECT_EQ(w.CurrentPage(), 2);
  w.NextClick();
  std::ofstream(dir_.File("old.txt")) << "kept";
  std::filesystem::create_directory(dir_.File("sub"));
  struct File {
    std::string name;
    bool ok;
  };
  // Only an absolute name in an existing folder passes, whether the file exists or not. An empty
  // name, a missing folder, a relative name, a backslash, a ".." part and a folder name are all
  // refused.
  const File files[] = {
      {"", false},
      {dir_.File("missing/x.txt"), false},
      {"relative.txt", false},
      {dir_.File("a\\b.txt"), false},
      {dir_.File("sub/.."), false},
      {dir_.File("sub"), false},
      {dir_.File("old.txt"), true},
      {dir_.File("new.txt"), true},
  };
  for (const File& f : files) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(IsValidExportFile(f.name), f.ok);
  }
  w.SetFileName(dir_.File("sub"));
  w.NextClick();
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{"Please enter a file name in an existing folder."});
  // A file that exists is written anew only after a question, answered Yes here.
  w.SetFileName(dir_.File("old.txt"));
  // The question carries the file name. The answerer's Yes lets the wizard go on to page 4, the
  // last page, whose Next reads Finish.
  w.NextClick();
  EXPECT_EQ(TakeMessages(), std::vector<std::string>{Format(LoadResString("m_OverwriteFileF"), dir_.File("old.txt"))});
  ASSERT_EQ(w.CurrentPage(), 4);
  EXPECT_EQ(w.NextBtn->Text(), "&Finish");

  // Finish checks the format and then closes with OK.
  w.FormatFrm->SetFieldSeparator(4);
  // On Finish the format check refuses this blank pair, and ModalResult stays 0, so the wizard
  // stays open.
  w.FormatFrm->DateSepCB->SetItemIndex(3);
  w.NextClick();
  EXPECT_EQ(TakeMessages(),
            std::vector<std::string>{"The field separator must not be used in the date or time format."});
  EXPECT_EQ(w.ModalResult(), 0);
  w.FormatFrm->SetFieldSeparator(0);
  // The change event re-enables Next after the refusal greyed it; Finish then closes with OK.
  w.FormatFrm->FieldSepCB->OnChange(w.FormatFrm->FieldSepCB);
  EXPECT_TRUE(w.NextBtn->Enabled());
  w.NextClick();
  EXPECT_EQ(w.ModalResult(), mrOk);
  // Back from the last page gives Next its usual caption again.
  w.BackClick();
  EXPECT_EQ(w.NextBtn->Text(), "&Next >");
}

// A day the date fields cannot show (before 1900) is refused as typed; a range typed with days
// the program cannot store (after 2078) shows as typed, and Next names it and stays on the range
// page; both in the program's language.
TEST_F(WizardBase, DaysBeyondTheStoredOnesAreNamedAsTyped) {
  // Each language pairs a language file with the locale given to SetLocaleFormatSettings. The
  // messages are those texts' wording with dates in that locale's order, month first or day first.
  const struct {
    const char* file;
    uint32_t locale;
    const char* before;  // refused by its field
    const char* refusal;
    const char* start;
    const char* stop;
    const char* message;
  } languages[] = {
      {"quarvel.ENU", 0x0409, "1/1/1752", "'1/1/1752' is not a valid date", "1/1/2090", "1/2/2090",
       "The time range 1/1/2090 13:35:00 to 1/2/2090 13:35:05 lies outside the times the program can store "
       "(1/1/1900 to 12/31/2078)."},
      {"quarvel.DEU", 0x0407, "31.12.1899", "'31.12.1899' ist kein gültiges Datum", "01.01.2090", "02.01.2090",
       "Der Zeitbereich 01.01.2090 13:35:00 bis 02.01.2090 13:35:05 liegt außerhalb der Zeiten, die das "
       "Programm speichern kann (01.01.1900 bis 31.12.2078)."},
  };
  for (const auto& language : languages) {
    SCOPED_TRACE(language.file);
    // The texts come from the source tree's res folder, and a missing file stops the test. The
    // locale change is undone by the destructor's restore.
    auto texts = TLanguageTexts::Load(std::string(QV_SOURCE_DIR) + "/res/" + language.file);
    ASSERT_TRUE(texts);
    SetLanguageTexts(std::make_shared<const TLanguageTexts>(std::move(*texts)));
    SetLocaleFormatSettings(language.locale);
    InstallConvertTexts();
    // A fresh wizard per language, shown so that clicks, keys and focus reach its fields.
    TD42_Export w(nullptr);
    w.Show();
    // Clicks the first part of a date field and types the text into it.
    const auto type = [](TDateTimePicker* field, const std::string& text) {
      UserClick(field, test::FieldPoint(field, 0));
      UserType(text);
    };
    // Tab leaves the field. The pre-1900 day is refused by the field itself, the typed text stays
    // and the focus does not move.
    type(w.StartDate, language.before);
    UserKey(VK_TAB);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{language.refusal});
    EXPECT_EQ(w.StartDate->ShownText(), language.before);
    EXPECT_TRUE(w.StartDate->Focused());
    UserKey(VK_ESCAPE);
    type(w.StartDate, language.start);
    type(w.StartTime, "13:35:00");
    type(w.StopDate, language.stop);
    type(w.StopTime, "13:35:05");
    // Days after 2078 stay in the fields as typed. Next names the whole range, with both times,
    // and the storable span, and stays on the range page.
    UserClick(w.NextBtn);
    EXPECT_EQ(w.StartDate->ShownText(), language.start);
    EXPECT_EQ(w.StopDate->ShownText(), language.stop);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{language.message});
    EXPECT_EQ(w.CurrentPage(), 0);
  }
  // Removes the conversion texts installed for the languages, so later tests get the default
  // messages.
  SetConvertTextProc(nullptr);
}

TEST_F(WizardPagesTest, TheChannelSetUpEditsACopyThatOkTakesOver) {
  TDeviceData device(dir_.Path() + "A/", 2);
  device.data->SetName("Logger A");
  device.Chan(0)->SetName("Temperature");
  device.Chan(1)->SetName("Humidity");
  wizard_->SetSources({{device.data.get(), device.Chan(0)}, {device.data.get(), device.Chan(1)}});
  wizard_->ShowPage(TD42_Export::pgSources);
  // Cancel runs first and must keep both sources; OK then takes over the deletion, leaving one.
  for (const bool ok : {false, true}) {
    bool acted = false;
    // Acts once, while the setup dialog is modal. It deletes the first channel in the dialog's
    // copy and closes with OK or Cancel. The flag keeps later idle calls in the same modal loop
    // from acting again.
    Application->OnIdle = [&](TComponent*, bool& done) {
      done = true;
      TD41_SetupGlChans* d = D41_SetupGlChans;
      if (acted || !d || !d->Modal()) return;
      acted = true;
      EXPECT_EQ(d->Text(), "Choose channels");
      d->SelectListBox->SetItemIndex(0);
      d->DeleteClick();
      (ok ? d->OkBtn : d->CancelBtn)->Click();
    };
    wizard_->SetupChansClick();
    // Cleared so later idle passes touch no dialog.
    Application->OnIdle = nullptr;
    EXPECT_TRUE(acted);
    // The dialog's global is cleared once it closes, after OK and after Cancel alike.
    EXPECT_EQ(D41_SetupGlChans, nullptr);
    ASSERT_EQ(wizard_->Sources().size(), ok ? 1u : 2u);
  }
  // Humidity is left, so the deleted channel was the first one.
  EXPECT_EQ(wizard_->SourceListBox->Items()[0], "Logger A: Humidity");
}

TEST_F(WizardPagesTest, TheFileProposalTakesTheFirstFreeNumber) {
  // Numbers are tried upward from 1, and the first free one is proposed: with 1 and 2 taken, 3.
  EXPECT_EQ(ProposeExportFileName(dir_.Path()), dir_.Path() + "Export1.txt");
  std::ofstream(dir_.File("Export1.txt")) << "1";
  std::ofstream(dir_.File("Export2.txt")) << "2";
  EXPECT_EQ(ProposeExportFileName(dir_.Path()), dir_.Path() + "Export3.txt");
  for (int n = 3; n <= 99; ++n) std::ofstream(dir_.File("Export" + std::to_string(n) + ".txt")) << n;
  // When 1 to 99 are all taken the proposal stops at Export99.txt although it exists. The
  // overwrite test relies on this.
  EXPECT_EQ(ProposeExportFileName(dir_.Path()), dir_.Path() + "Export99.txt");
}

// ---- the command ----

// The program folder with its INI file, the idle tasks and the progress window, and one device
// with 600 records ten seconds apart from 10:00 on 2 March 2009; the second channel misses
// every tenth value.
class ExportCommandTest : public WizardBase {
protected:
  // The program folder and INI file are moved into the temp folder, so the stored choices land
  // there. The old values are kept for the destructor.
  ExportCommandTest() {
    saved_exe_path_ = ExePath;
    saved_ini_ = IniFileName;
    ExePath = dir_.Path();
    IniFileName = dir_.File("quarvel.INI");
    IdleTaskManager = &tasks_;
    InstallProcessWindowFactory();
    // Runs user_ once, as soon as the wizard is modal: exchange empties it before the call, so a
    // test can see from a null user_ that the wizard showed. With cancel_at_start_ it presses the
    // progress window's Cancel as soon as that window is visible. Idle tasks then run as usual.
    Application->OnIdle = [this](TComponent*, bool& done) {
      if (D42_Export && D42_Export->Modal() && user_) std::exchange(user_, nullptr)(*D42_Export);
      if (cancel_at_start_ && ProcessWindow && ProcessWindow->Visible())
        static_cast<TProcessWindow*>(ProcessWindow)->CancelBtn->Click();
      RunIdleTasks(done);
    };
    device_.data->SetName("Logger A");
    device_.Chan(0)->SetName("Temperature");
    device_.Chan(0)->SetUnit("C");
    device_.Chan(0)->SetDecimals(1);
    device_.Chan(1)->SetName("Humidity");
    device_.Chan(1)->SetUnit("%");
    device_.Chan(1)->SetDecimals(0);
    // Record i lies at 10:00:00 plus 10·i seconds. Temperature cycles 20.5, 21.5, 22.5. Humidity
    // is 40 + i mod 5, missing when i mod 10 is 0. For i = 0, 1, 2 that gives missing, 41 and 42,
    // which are the rows expected in the files below. The last record, i = 599, is at 11:39:50.
    std::vector<std::pair<TDtStamp, std::vector<double>>> records;
    for (int i = 0; i < 600; ++i)
      records.push_back({At(10, 0, 10 * i), {20.5 + i % 3, i % 10 == 0 ? NoValue : 40.0 + i % 5}});
    device_.Store(records);
    manager_ = std::make_unique<TExportManager>();
  }
  // The manager goes first, while the idle hook and the globals it may use are still in place; the
  // paths are restored last.
  ~ExportCommandTest() override {
    manager_.reset();
    Application->OnIdle = nullptr;
    ProcessWindowFactory = nullptr;
    IdleTaskManager = nullptr;
    ExePath = saved_exe_path_;
    IniFileName = saved_ini_;
  }
  // Both channels of the one device, temperature first; the column order in every file follows
  // this order.
  TChanSelList Sources() { return {{device_.data.get(), device_.Chan(0)}, {device_.data.get(), device_.Chan(1)}}; }
  // Through every page with Next, the range and sources set on the way.
  void Finish(TD42_Export& w, TDateTime start, TDateTime stop) {
    w.SetRange(start, stop);
    w.NextClick();
    w.SetSources(Sources());
    for (int page = 1; page < TD42_Export::PageCount; ++page) w.NextClick();
    EXPECT_EQ(w.ModalResult(), mrOk) << (messages.empty() ? "" : messages.back());
  }
  // Regular files only, sorted, so the device's folder is ignored and comparisons do not depend on
  // directory order.
  std::vector<std::string> FolderFiles() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.Path()))
      if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempDir dir_;
  TDataGlobals globals_;
  TDataGlobals* const registered_ = (DataGlobals = &globals_);
  // Declared after dir_ and registered_, so its folder path and DataGlobals are set when the
  // device is made.
  TDeviceData device_{dir_.Path() + "A/", 2};
  TIdleTaskManager tasks_;
  std::unique_ptr<TExportManager> manager_;
  // Set by a test before the command and run once by the idle hook while the wizard is modal.
  std::function<void(TD42_Export&)> user_;
  bool cancel_at_start_ = false;
  std::string saved_exe_path_, saved_ini_;
};

TEST_F(ExportCommandTest, StoredChoicesFillThePagesAndTheExportIsWrittenAndStored) {
  // With Export1 and Export2 taken, the wizard proposes Export3.
  std::ofstream(dir_.File("Export1.txt")) << "1";
  std::ofstream(dir_.File("Export2.txt")) << "2";
  {
    TIniFile2 ini(IniFileName);
    // The info names are matched without regard to case ("unit"). The field separator '|' shows as
    // index 1 and LF as line end 2. The stored "<n/a>" shows as n/a, and is written back with its
    // brackets.
    ini.WriteString("Export", "GlobChanInfo", "unit-Column-");
    ini.WriteString("Export", "DateFormat", "yyyy\"-\"mm\"-\"dd");
    ini.WriteString("Export", "TimeFormat", "hh\":\"nn\":\"ss");
    ini.WriteString("Export", "DecimalSeparator", ",");
    ini.WriteString("Export", "FieldSeparator", "|");
    ini.WriteString("Export", "LineEnd", "LF");
    ini.WriteString("Export", "BadValueString", "<n/a>");
  }
  bool shown = false;
  user_ = [&](TD42_Export& w) {
    shown = true;
    EXPECT_EQ(w.FileName(), dir_.Path() + "Export3.txt");
    EXPECT_EQ(w.ChanInfoFrm->GetInfoSet(), (1u << ciChanNr) | (1u << ciUnit));
    EXPECT_EQ(w.FormatFrm->GetDateFormat(), "yyyy\"-\"mm\"-\"dd");
    EXPECT_EQ(w.FormatFrm->GetDecimalSep(), ',');
    EXPECT_EQ(w.FormatFrm->GetFieldSeparator(), 1);
    EXPECT_EQ(w.FormatFrm->GetLineEnd(), 2);
    EXPECT_EQ(w.FormatFrm->GetBadValStr(), "n/a");
    // A second command while the wizard is open does nothing.
    manager_->ExportClick();
    // The nested command returns at once, and the same wizard goes on to Finish.
    Finish(w, AtDt(10, 0, 0), AtDt(10, 0, 20));
  };
  // The command runs from the menu item it is bound to.
  TMenuItem item(nullptr);
  // Binding sets the item's OnClick to the command; binding nullptr clears it again.
  manager_->SetExportMenu(&item);
  item.Click();
  EXPECT_TRUE(shown);
  manager_->SetExportMenu(nullptr);
  EXPECT_FALSE(item.OnClick) << "a forgotten control loses the command";
  EXPECT_EQ(D42_Export, nullptr);
  EXPECT_EQ(ProcessWindow, nullptr);
  // The header rows follow bit order (Column before Unit), whatever order the INI listed them in.
  // Each has two empty fields for date and time. The range includes both ends, so 10:00:00 to
  // 10:00:20 gives three rows. Values are right-aligned in nine characters with ',' as decimal, a
  // missing value is written n/a unpadded, and lines end in LF.
  EXPECT_EQ(ReadFile(dir_.File("Export3.txt")),
            "Column||1|2\n"
            "Unit||C|%\n"
            "Data\n"
            "2009-03-02|10:00:00|     20,5|n/a\n"
            "2009-03-02|10:00:10|     21,5|       41\n"
            "2009-03-02|10:00:20|     22,5|       42\n");
  TIniFile2 ini(IniFileName);
  // The choices are stored back after the run, the info set in bit order.
  EXPECT_EQ(ini.ReadString("Export", "GlobChanInfo", ""), "Column-Unit-");
  EXPECT_EQ(ini.ReadString("Export", "BadValueString", ""), "<n/a>");
  EXPECT_EQ(ini.ReadString("Export", "DecimalSeparator", ""), ",");
  EXPECT_EQ(ini.ReadString("Export", "FieldSeparator", ""), "|");
  EXPECT_EQ(ini.ReadString("Export", "LineEnd", ""), "LF");
}

// A range that holds no rows still writes the file as asked (here: no header rows, so nothing),
// and says so; a range with rows says nothing. The user goes through the pages with the mouse.
TEST_F(ExportCommandTest, ARangeWithoutDataIsWrittenAndSaysSo) {
  // The data ends at 11:39:50, so 12:00 to 12:01 holds no rows. No header rows are stored, so that
  // file is empty yet exists.
  const struct {
    TDateTime start, stop;
    bool rows;
  } runs[] = {{AtDt(12, 0, 0), AtDt(12, 1, 0), false}, {AtDt(10, 0, 0), AtDt(10, 0, 20), true}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.rows);
    // Removing the file each round keeps the proposal at Export1.
    std::filesystem::remove(dir_.File("Export1.txt"));
    user_ = [&](TD42_Export& w) {
      w.SetRange(run.start, run.stop);
      UserClick(w.NextBtn);
      w.SetSources(Sources());
      for (int page = 1; page < TD42_Export::PageCount; ++page) UserClick(w.NextBtn);
      EXPECT_EQ(w.ModalResult(), mrOk) << (messages.empty() ? "" : messages.back());
    };
    manager_->ExportClick();
    ASSERT_TRUE(std::filesystem::exists(dir_.File("Export1.txt")));
    EXPECT_EQ(ReadFile(dir_.File("Export1.txt")).empty(), !run.rows);
    EXPECT_EQ(TakeMessages(),
              run.rows ? std::vector<std::string>{} : std::vector<std::string>{LoadResString("d42_MsgNoData")});
  }
}

// The range typed with the keys, from the stop date's year: Next's access key takes the whole stop
// date still being typed, a stop before the start is refused and greys Next, which is back as
// soon as a date is being typed; the export holds the typed range.
TEST_F(ExportCommandTest, TheRangeIsTypedAndNextsAccessKeyTakesIt) {
  // The stop date is clicked at field part 2 and retyped. 01/03/2009 lies before the 2 March
  // start, so Alt+N refuses it and greys Next. The first key of a new date enables Next again, and
  // the completed 02/03/2009 keeps the 10:00:20 time set before.
  bool shown = false;
  user_ = [&](TD42_Export& w) {
    shown = true;
    w.SetRange(AtDt(10, 0, 0), AtDt(10, 0, 20));
    const auto type_stop_date = [&](const std::string& text) {
      UserClick(w.StopDate, test::FieldPoint(w.StopDate, 2));
      UserType(text);
    };
    type_stop_date("01/03/2009");
    UserKey('N', ssAlt);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"The minimum must be below the maximum."});
    EXPECT_EQ(w.CurrentPage(), 0);
    EXPECT_FALSE(w.NextBtn->Enabled());
    type_stop_date("0");
    EXPECT_TRUE(w.NextBtn->Enabled()) << "the field being typed in changed";
    UserType("2/03/2009");
    UserKey('N', ssAlt);
    EXPECT_EQ(w.CurrentPage(), 1);
    EXPECT_DOUBLE_EQ(w.GetStopDt(), AtDt(10, 0, 20));
    w.SetSources(Sources());
    // Goes on only if the keys moved the wizard past the range page; otherwise the wizard is
    // cancelled just below, so the command returns.
    for (int page = w.CurrentPage(); page > 0 && page < TD42_Export::PageCount; ++page) UserClick(w.NextBtn);
    // A wizard the keys left on the range page ends here, so that the test does.
    if (w.ModalResult() == mrNone) w.SetModalResult(mrCancel);
  };
  manager_->ExportClick();
  ASSERT_TRUE(shown);
  const std::string written = ReadFile(dir_.File("Export1.txt"));
  // The stop 10:00:20 is included and the next record, 10:00:30, is not.
  EXPECT_NE(written.find("10:00:20"), std::string::npos) << written;
  EXPECT_EQ(written.find("10:00:30"), std::string::npos) << written;
}

TEST_F(ExportCommandTest, HeaderNamesOfAnotherLanguageMarkNothingAndACancelledWizardWritesNothing) {
  {
    TIniFile2 ini(IniFileName);
    // German header names match no item, so the info set is empty. The empty decimal separator
    // falls back to '.', and the empty missing-value text stays empty.
    ini.WriteString("Export", "GlobChanInfo", "Spalte-Einheit-");
    ini.WriteString("Export", "DecimalSeparator", "");
    ini.WriteString("Export", "BadValueString", "");
  }
  const std::string before = ReadFile(IniFileName);
  user_ = [&](TD42_Export& w) {
    EXPECT_EQ(w.ChanInfoFrm->GetInfoSet(), 0);
    EXPECT_EQ(w.FormatFrm->GetDecimalSep(), '.');
    EXPECT_EQ(w.FormatFrm->GetBadValStr(), "");
    w.CancelBtn->Click();
  };
  manager_->ExportClick();
  // Cancel stores nothing: the INI text is the same byte for byte, and no export file is made.
  EXPECT_EQ(ReadFile(IniFileName), before);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("Export1.txt")));
}

// A file that exists is written anew only once the user agreed at the file page, be it the name
// proposed when Export1 to Export99 are all taken or one typed: No keeps the wizard on that page
// and, cancelled, the file as it was. Ticking "append" asks nothing and adds the rows.
TEST_F(ExportCommandTest, AnExistingFileIsWrittenAnewOnlyAfterAsking) {
  // With all of Export1 to Export99 taken, the proposal is Export99.txt. The rows use the default
  // format: tab fields, CRLF, and an empty field for the missing humidity at 10:00:00.
  for (int n = 1; n <= 99; ++n) std::ofstream(dir_.File("Export" + std::to_string(n) + ".txt")) << "old\r\n";
  const std::string rows =
      "02/03/2009\t10:00:00\t     20.5\t\r\n"
      "02/03/2009\t10:00:10\t     21.5\t       41\r\n";
  struct Case {
    const char* how;
    std::string file;
    bool typed, append;
    const char* answer;
    bool asked;
    std::string kept;  // the file afterwards
  } cases[] = {
      {"proposed, No", dir_.File("Export99.txt"), false, false, "No", true, "old\r\n"},
      {"typed, Yes", dir_.File("Export5.txt"), true, false, "Yes", true, rows},
      {"typed, appended", dir_.File("Export7.txt"), true, true, "No", false, "old\r\n" + rows},
  };
  // The boxes show and are answered with the mouse.
  SetMessageDlgAnswerer(nullptr);
  // The boxes now show as real dialogs. The answer object is set up before Next, and its Asked()
  // is empty when no box came.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    user_ = [&](TD42_Export& w) {
      w.SetRange(AtDt(10, 0, 0), AtDt(10, 0, 10));
      UserClick(w.NextBtn);
      w.SetSources(Sources());
      UserClick(w.NextBtn);
      UserClick(w.NextBtn);
      ASSERT_EQ(w.CurrentPage(), TD42_Export::pgFile);
      EXPECT_EQ(w.FileName(), dir_.File("Export99.txt"));
      if (c.typed) UserRetype(w.FileEdit, c.file);
      // On its box, as a user ticks it.
      if (c.append) UserClick(w.AppendToFileCheckB, {6, w.AppendToFileCheckB->Height() / 2});
      // The click lands 6 pixels in at mid-height, on the box itself.
      EXPECT_EQ(w.AppendToFileCheckB->Checked(), c.append);
      const test::TNextBoxAnswer answer(c.file, c.answer);
      UserClick(w.NextBtn);
      EXPECT_EQ(!answer.Asked().empty(), c.asked) << answer.Asked();
      // No keeps the wizard on the file page; Cancel then leaves the old file as it was.
      if (std::string(c.answer) == "No" && c.asked) {
        EXPECT_EQ(w.CurrentPage(), TD42_Export::pgFile);
        UserClick(w.CancelBtn);
        return;
      }
      ASSERT_EQ(w.CurrentPage(), TD42_Export::pgFormat);
      UserClick(w.NextBtn);
    };
    manager_->ExportClick();
    // Empty only because the idle hook ran it, that is, the wizard showed.
    EXPECT_EQ(user_, nullptr) << "the wizard showed";
    EXPECT_EQ(ReadFile(c.file), c.kept);
  }
}

TEST_F(ExportCommandTest, CancelUnderTheProgressWindowLeavesNoFile) {
  // The range 10:00 to 11:00 holds 361 records. The idle hook presses Cancel as soon as the
  // progress window shows.
  cancel_at_start_ = true;
  user_ = [&](TD42_Export& w) { Finish(w, AtDt(10, 0, 0), AtDt(11, 0, 0)); };
  const std::vector<std::string> before = FolderFiles();
  manager_->ExportClick();
  EXPECT_EQ(ProcessWindow, nullptr);
  // The folder listing is unchanged: no export file, no temporary file and no INI. The cancel
  // shows no message either.
  EXPECT_EQ(FolderFiles(), before) << "neither the export nor a temporary file, nor the settings";
  EXPECT_TRUE(messages.empty());
}

TEST_F(ExportCommandTest, AFailedRunPassesItsErrorAndStoresNoChoices) {
  // The folder goes away between the file page and Finish.
  std::filesystem::create_directory(dir_.File("gone"));
  // The loop stops one page short of the end. The folder is then removed, and Finish starts the
  // run into a folder that no longer exists.
  user_ = [&](TD42_Export& w) {
    w.SetFileName(dir_.File("gone/x.txt"));
    w.SetRange(AtDt(10, 0, 0), AtDt(10, 1, 0));
    w.NextClick();
    w.SetSources(Sources());
    for (int page = 1; page < TD42_Export::PageCount - 1; ++page) w.NextClick();
    std::filesystem::remove(dir_.File("gone"));
    w.NextClick();
  };
  // The error leaves the command. The wizard and the progress window are gone all the same, and no
  // INI was written.
  EXPECT_THROW(manager_->ExportClick(), Exception);
  EXPECT_EQ(ProcessWindow, nullptr);
  EXPECT_EQ(D42_Export, nullptr);
  EXPECT_FALSE(std::filesystem::exists(IniFileName)) << "no [Export] after a failed run";
}

// A row writer that presses the progress window's Cancel after some rows.
class TCancellingRec : public TTxtExpImpRec {
public:
  using TTxtExpImpRec::TTxtExpImpRec;
  // Counts rows after the base class writes each one, and presses Cancel once, on the tenth.
  void DoExport() override {
    TTxtExpImpRec::DoExport();
    if (++rows == 10) static_cast<TProcessWindow*>(ProcessWindow)->CancelBtn->Click();
  }
  int rows = 0;
};

class TCancellingExport : public TTxtExpModul {
public:
  // Hands the module the cancelling writer in place of its own, with the same value count.
  std::unique_ptr<TExpImpRecord> CreateRecord(int32_t value_count) override {
    return std::make_unique<TCancellingRec>(value_count);
  }
};

// The range 10:00 to 11:30 holds 541 records, i = 0 to 540. Fewer than 540 written rows shows that
// the run stopped early. RunExportUnderProgress returns false for the cancelled run and true for
// the complete one.
TEST_F(ExportCommandTest, CancelDuringTheRowsLeavesAnAppendedFileAsItWas) {
  const std::string file = dir_.File("kept.txt");
  std::ofstream(file, std::ios::binary) << "earlier export\r\n";
  TCancellingExport module;
  const TChanSelList sources = Sources();
  module.SetSources(&sources);
  module.SetRange(AtDt(10, 0, 0), AtDt(11, 30, 0));
  module.FileName = file;
  module.Append = true;
  EXPECT_FALSE(RunExportUnderProgress(module));
  // The record the cancelled run used, kept by the module after the run.
  auto* rec = dynamic_cast<TCancellingRec*>(module.Record());
  ASSERT_NE(rec, nullptr);
  EXPECT_GE(rec->rows, 10);
  EXPECT_LT(rec->rows, 540) << "the run stopped before its end";
  EXPECT_EQ(ReadFile(file), "earlier export\r\n");
  // Only the appended file remains, unchanged: no temporary file is left beside it.
  EXPECT_EQ(FolderFiles(), std::vector<std::string>{"kept.txt"});
  EXPECT_EQ(ProcessWindow, nullptr);

  // Without Cancel the same run appends the rows.
  TTxtExpModul plain;
  // Same sources with append, but only 10:00:00 to 10:00:10, so two rows follow the earlier line,
  // with tab fields and CRLF.
  plain.SetSources(&sources);
  plain.SetRange(AtDt(10, 0, 0), AtDt(10, 0, 10));
  plain.FileName = file;
  plain.Append = true;
  plain.DateFormat = "dd/mm/yyyy";
  EXPECT_TRUE(RunExportUnderProgress(plain));
  EXPECT_EQ(ReadFile(file),
            "earlier export\r\n"
            "02/03/2009\t10:00:00\t     20.5\t\r\n"
            "02/03/2009\t10:00:10\t     21.5\t       41\r\n");
}

}  // namespace
}  // namespace qv
