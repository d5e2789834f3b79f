// The shared dialogs, each run modally offscreen: accepted, refused with its validation text and
// cancelled; and the common dialogs with their translated texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/archive_hooks.h"
#include "base/forms/text_keys.h"
#include "base/locale_helpers.h"
#include "base/res_string.h"
#include "base/resource_locale.h"
#include "platform/gui/printers.h"
#include "platform/gui/user_input.h"
#include "platform/rtl/convert_error.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format_settings.h"
#include "shell/d12_enter_string.h"
#include "shell/d21_edit_title.h"
#include "shell/d32_insert_dt_range.h"
#include "shell/d43_print_select.h"
#include "shell/d70_sel_date_time.h"
#include "shell/dialog_parts.h"
#include "shell/d72_sel_start_date_time.h"
#include "shell/std_dialog_form.h"
#include "support/answer_box.h"
#include "support/date_fields.h"
#include "support/english_texts.h"
#include "support/picker_walk.h"
#include "support/read_only_folder.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

// Runs start() while `user` acts on the modal dialog that shown() returns, once, from the
// main loop's idle pass; the messages shown meanwhile are collected (and answered OK).
class ModalRun {
public:
  ModalRun() {
    InitializeGui();
    SetMessageDlgAnswerer([this](const std::string& msg, TMsgDlgType, TMsgDlgButtons) {
      messages.push_back(msg);
      return static_cast<int>(mrOk);
    });
  }
  ~ModalRun() {
    Application->OnIdle = nullptr;
    SetMessageDlgAnswerer(nullptr);
  }
  int Run(const std::function<TForm*()>& shown, const std::function<void()>& user, const std::function<int()>& start) {
    bool acted = false;
    Application->OnIdle = [&](TComponent*, bool& done) {
      done = true;
      TForm* f = shown();
      if (acted || !f || !f->Modal()) return;
      acted = true;
      user();
    };
    const int result = start();
    Application->OnIdle = nullptr;
    EXPECT_TRUE(acted);
    return result;
  }
  std::vector<std::string> messages;
};

TEST(TitleEditor, CustomStandardRefusedAndCancelled) {
  TArchiveStandIns archive;
  ModalRun run;
  auto shown = [] { return static_cast<TForm*>(D21_EditTitle); };
  // The custom title is taken; typing selects the custom choice and makes OK the default.
  std::string title;
  EXPECT_EQ(run.Run(
                shown,
                [] {
                  TD21_EditTitle& d = *D21_EditTitle;
                  EXPECT_TRUE(d.StandRadio->Checked());
                  EXPECT_TRUE(d.CancelBtn->Default());
                  EXPECT_EQ(d.StandTitleEdit->Text(), "Cellar");
                  UserClick(d.CustomTitleEdit);
                  UserType("My plot");
                  EXPECT_TRUE(d.CustomRadio->Checked());
                  EXPECT_FALSE(d.StandRadio->Checked());
                  EXPECT_TRUE(d.OKBtn->Default());
                  UserClick(d.OKBtn);
                },
                [&] { return StartD21EditTitle("Title", "Cellar", title); }),
            mrOk);
  EXPECT_EQ(title, "My plot");
  EXPECT_GE(archive.UserActivity, 1);
  // The standard choice gives "" even when a custom text was typed.
  EXPECT_EQ(run.Run(
                shown,
                [] {
                  TD21_EditTitle& d = *D21_EditTitle;
                  EXPECT_TRUE(d.CustomRadio->Checked());
                  EXPECT_TRUE(d.CancelBtn->Default());
                  UserClick(d.StandRadio);
                  EXPECT_TRUE(d.StandRadio->Checked());
                  EXPECT_FALSE(d.CustomRadio->Checked());
                  EXPECT_TRUE(d.OKBtn->Default());
                  UserClick(d.OKBtn);
                },
                [&] { return StartD21EditTitle("Title", "Cellar", title); }),
            mrOk);
  EXPECT_EQ(title, "");
  // An empty custom title (the custom choice taken with the arrow key) is refused and the dialog
  // stays, the custom edit focused; then cancelled.
  title = "Kept";
  EXPECT_EQ(run.Run(
                shown,
                [&] {
                  TD21_EditTitle& d = *D21_EditTitle;
                  UserClick(d.CustomTitleEdit);
                  UserKey(VK_END);
                  UserKey(VK_HOME, ssShift);
                  UserKey(VK_DELETE);
                  EXPECT_EQ(d.CustomTitleEdit->Text(), "");
                  UserClick(d.StandRadio);
                  UserKey(VK_DOWN);
                  EXPECT_TRUE(d.CustomRadio->Checked());
                  EXPECT_TRUE(d.CustomRadio->Focused());
                  UserClick(d.OKBtn);
                  EXPECT_EQ(d.ModalResult(), mrNone);
                  ASSERT_EQ(run.messages.size(), 1u);
                  EXPECT_EQ(run.messages[0], LoadResString("d21_EmptyTitle"));
                  EXPECT_TRUE(d.CancelBtn->Default());
                  EXPECT_TRUE(d.CustomTitleEdit->Focused());
                  UserClick(d.CancelBtn);
                },
                [&] { return StartD21EditTitle("Title", "Cellar", title); }),
            mrCancel);
  EXPECT_EQ(title, "Kept");
  EXPECT_EQ(D21_EditTitle, nullptr);
}

// On show both radio buttons take the wider caption's width + 20, and the edits start 35 pixels
// right of that.
TEST(TitleEditor, RadioButtonsTakeTheWiderCaption) {
  ModalRun run;
  std::string title;
  run.Run([] { return static_cast<TForm*>(D21_EditTitle); },
          [] {
            TD21_EditTitle& d = *D21_EditTitle;
            const int width = std::max(DlgTextWidth(d.StandRadio, d.StandRadio->Text()),
                                       DlgTextWidth(d.CustomRadio, d.CustomRadio->Text())) +
                              20;
            EXPECT_EQ(d.StandRadio->Width(), width);
            EXPECT_EQ(d.CustomRadio->Width(), width);
            EXPECT_EQ(d.StandTitleEdit->Left(), d.StandRadio->Left() + width + 35);
            EXPECT_EQ(d.CustomTitleEdit->Left(), d.StandTitleEdit->Left());
            UserClick(d.CancelBtn);
          },
          [&] { return StartD21EditTitle("", "Std", title); });
}

TEST(TitleEditor, OneInstanceAndTheThirtyCharacterLimit) {
  ModalRun run;
  std::string title = std::string(40, 'x');
  run.Run([] { return static_cast<TForm*>(D21_EditTitle); },
          [&] {
            EXPECT_EQ(D21_EditTitle->CustomTitleEdit->Text().size(), 30u);
            std::string other;
            try {
              StartD21EditTitle("", "", other);
              ADD_FAILURE() << "a second instance was opened";
            } catch (const Exception& e) {
              EXPECT_STREQ(e.what(), "Error in StartD21EditTitle: only !one! instance permitted");
            }
            D21_EditTitle->CancelBtn->Click();
          },
          [&] { return StartD21EditTitle("", "Std", title); });
}

// The own title takes 30 characters and the dialog says so under its field, in the program's
// language: typed or pasted past that, it stops there; a stored title of 30 characters with
// letters of two bytes is shown whole.
TEST(TitleEditor, TheOwnTitleStopsAtThirtyCharactersAsTheDialogSays) {
  const struct {
    const char* language;
    const char* limit;
  } languages[] = {{"ENU", "At most 30 characters"}, {"DEU", "Höchstens 30 Zeichen"}};
  const std::string umlauts = "Kühlraum Süd, Außenfühler Öl 1";  // 30 characters, 35 bytes
  for (const auto& l : languages) {
    SCOPED_TRACE(l.language);
    test::ShippedTexts texts(l.language);
    ModalRun run;
    const auto shown = [] { return static_cast<TForm*>(D21_EditTitle); };
    std::string title = umlauts;
    EXPECT_EQ(run.Run(
                  shown,
                  [&] {
                    TD21_EditTitle& d = *D21_EditTitle;
                    EXPECT_EQ(d.CustomTitleEdit->Text(), umlauts);
                    EXPECT_EQ(d.MaxLengthLabel->Caption(), l.limit);
                    EXPECT_TRUE(d.MaxLengthLabel->Visible());
                    // Under the field it speaks of, above the buttons, wholly inside the dialog.
                    EXPECT_EQ(d.MaxLengthLabel->Left(), d.CustomTitleEdit->Left());
                    EXPECT_GE(d.MaxLengthLabel->Top(), d.CustomTitleEdit->Top() + d.CustomTitleEdit->Height());
                    EXPECT_LE(d.MaxLengthLabel->Top() + d.MaxLengthLabel->Height(), d.OKBtn->Top());
                    EXPECT_GE(d.MaxLengthLabel->Width(), DlgTextWidth(d.MaxLengthLabel, l.limit));
                    EXPECT_LE(d.MaxLengthLabel->Left() + d.MaxLengthLabel->Width(), d.ClientWidth());
                    UserRetype(d.CustomTitleEdit, "Cold store north, probe 1 and 2 of 4");
                    EXPECT_EQ(d.CustomTitleEdit->Text(), "Cold store north, probe 1 and ");
                    UserKey(VK_HOME, ssShift);
                    UserKey(VK_DELETE);
                    UserPaste(d.CustomTitleEdit, umlauts + umlauts);
                    EXPECT_EQ(d.CustomTitleEdit->Text(), umlauts);
                    UserRetype(d.CustomTitleEdit, std::string(40, 'x'));
                    UserClick(d.OKBtn);
                  },
                  [&] { return StartD21EditTitle("Title", "Cellar", title); }),
              mrOk);
    EXPECT_EQ(title, std::string(30, 'x'));
  }
}

TDateTime At(int y, int mo, int d, int h, int mi, int s) { return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, 0); }

TEST(DateTimeRange, RangeChecksOnOK) {
  struct Case {
    TDateTime start, stop;
    const char* refusal;  // nullptr: accepted
  };
  const TDateTime start = At(2026, 3, 10, 12, 0, 0);
  const Case cases[] = {
      {start, start + 5.0 / 86400, "err_TimeRangeTooSmall"},
      {start, start + 10.0 / 86400, "err_TimeRangeTooSmall"},
      {start, start + 20.0 / 86400, nullptr},
      {start, At(2027, 3, 10, 12, 0, 0), "err_TimeRangeTooBig"},
      {start, At(2027, 3, 10, 11, 59, 0), nullptr},
      {start + 20.0 / 86400, start, nullptr},                     // reversed: the caller orders them
      {At(2028, 3, 10, 12, 0, 0), start, "err_TimeRangeTooBig"},  // reversed by two years
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal ? c.refusal : "accepted");
    TArchiveStandIns archive;
    ModalRun run;
    TDateTime from = c.start, to = c.stop;
    const int result = run.Run([] { return static_cast<TForm*>(D32_InsertDtRange); },
                               [&] {
                                 TD32_InsertDtRange& d = *D32_InsertDtRange;
                                 EXPECT_FALSE(d.OKBtn->Enabled());
                                 d.StopTime->Change();  // any change of a picker enables OK
                                 EXPECT_TRUE(d.OKBtn->Enabled());
                                 d.OKClick();
                                 if (c.refusal) {
                                   EXPECT_EQ(run.messages, std::vector<std::string>{LoadResString(c.refusal)});
                                   EXPECT_FALSE(d.OKBtn->Enabled());
                                   EXPECT_EQ(d.ModalResult(), mrNone);
                                   d.CancelBtn->Click();
                                 }
                               },
                               [&] { return RunD32InsertDtRange(from, to); });
    EXPECT_EQ(result, c.refusal ? mrCancel : mrOk);
    EXPECT_NEAR(from, c.start, 1e-6);
    EXPECT_NEAR(to, c.stop, 1e-6);
    EXPECT_GE(archive.UserActivity, 1);
  }
}

// Dates are typed month first, with "/", while it lives.
struct TUsDates {
  TUsDates() {
    TFormatSettings us = saved;
    us.ShortDateFormat = "m/d/yyyy";
    us.DateSeparator = '/';
    ReplaceFormatSettings(us);
  }
  ~TUsDates() { ReplaceFormatSettings(saved); }
  const TFormatSettings saved = FormatSettings;
};

// The range dialog as the time navigator runs it, worked with the keys: OK, grey at first, is
// available as soon as a date is being typed, and its access key takes the date still being
// typed into the range it checks.
TEST(DateTimeRange, TypedDatesEnableOkAsTypedAndTheAccessKeyTakesThem) {
  TArchiveStandIns archive;
  ModalRun run;
  TUsDates us_dates;
  TDateTime from = At(2026, 3, 10, 12, 0, 0), to = At(2026, 3, 11, 12, 0, 0);
  const int result = run.Run([] { return static_cast<TForm*>(D32_InsertDtRange); },
                             [&] {
                               TD32_InsertDtRange& d = *D32_InsertDtRange;
                               EXPECT_FALSE(d.OKBtn->Enabled());
                               UserClick(d.StartDate, {4, d.StartDate->Height() / 2});
                               UserType("5/1");
                               EXPECT_TRUE(d.StartDate->Typing());
                               EXPECT_TRUE(d.OKBtn->Enabled()) << "the field being typed in changed";
                               UserType("/2024");
                               UserClick(d.StopDate, {4, d.StopDate->Height() / 2});
                               UserType("5/31/2024");
                               UserKey('O', ssAlt);
                               // A dialog the key left open ends here, so that the test does.
                               if (d.ModalResult() == mrNone) d.SetModalResult(mrAbort);
                             },
                             [&] { return RunD32InsertDtRange(from, to); });
  EXPECT_EQ(result, mrOk);
  EXPECT_TRUE(run.messages.empty()) << run.messages[0];
  EXPECT_NEAR(from, At(2024, 5, 1, 12, 0, 0), 1e-6);
  EXPECT_NEAR(to, At(2024, 5, 31, 12, 0, 0), 1e-6);
}

// The shipped language files, for a test that switches between them; at its end the program's
// language and formats are as before.
struct ShippedLanguages {
  ShippedLanguages() {
    TResourceLanguageSetup setup = DefaultResourceLanguageSetup();
    setup.ModuleFile = std::string(QV_SOURCE_DIR) + "/res/quarvel";
    SetResourceLanguageSetup(setup);
  }
  ~ShippedLanguages() {
    SetResourceLocale(0, false);
    ResetResourceLanguageSetup();
    ReplaceFormatSettings(saved);
  }
  const TFormatSettings saved = FormatSettings;
};

// Typed dates that are none (31 February, 29 February of a common year, day 0, a day before 1900,
// which the fields cannot show) and a time that is none are refused as they were typed, in the
// program's language, whichever field the typing starts in: the field keeps the typed text and
// the message names it. Whole dates and times that are valid are taken as typed, and Tab goes on.
// Cancel then ends the dialog with nothing said about the impossible date still in its field.
TEST(DateTimeRange, ImpossibleTypedValuesAreNamedAsTypedInTheLanguageInUse) {
  TArchiveStandIns archive;
  ModalRun run;
  const ShippedLanguages shipped;
  InstallConvertTexts();
  struct Case {
    bool date;  // else the start time
    const char* typed;
    const char* message;  // nullptr: taken
  };
  const struct {
    uint32_t locale;
    std::vector<Case> cases;
    const char* impossible;  // left in the field for Cancel
  } languages[] = {
      {0x0407,
       {{true, "31.02.2026", "'31.02.2026' ist kein gültiges Datum"},
        {true, "29.02.2026", "'29.02.2026' ist kein gültiges Datum"},
        {true, "00.01.2026", "'00.01.2026' ist kein gültiges Datum"},
        {true, "01.01.1752", "'01.01.1752' ist kein gültiges Datum"},
        {true, "2/31/2026", "'2/31/2026' ist kein gültiges Datum"},
        {true, "29.02.2024", nullptr},
        {true, "01.05.2024", nullptr},
        {false, "24:00:00", "'24:00:00' ist keine gültige Uhrzeit"},
        {false, "25:61:00", "'25:61:00' ist keine gültige Uhrzeit"},
        {false, "13:05:00", nullptr}},
       "31.04.2026"},
      {0x0409,
       {{true, "2/31/2026", "'2/31/2026' is not a valid date"},
        {true, "2/29/2026", "'2/29/2026' is not a valid date"},
        {true, "1/00/2026", "'1/00/2026' is not a valid date"},
        {true, "1/1/1752", "'1/1/1752' is not a valid date"},
        {true, "31.02.2026", "'31.02.2026' is not a valid date"},
        {true, "2/29/2024", nullptr},
        {true, "5/6/2024", nullptr},
        {false, "24:00:00", "'24:00:00' is not a valid time"},
        {false, "25:61:00", "'25:61:00' is not a valid time"},
        {false, "13:05:00", nullptr}},
       "4/31/2026"},
  };
  for (const auto& language : languages) {
    SCOPED_TRACE(language.locale);
    ASSERT_TRUE(SetResourceLocale(language.locale, true));
    TDateTime from = At(2026, 3, 10, 12, 0, 0), to = At(2026, 3, 11, 12, 0, 0);
    const int result = run.Run([] { return static_cast<TForm*>(D32_InsertDtRange); },
                               [&] {
                                 TD32_InsertDtRange& d = *D32_InsertDtRange;
                                 for (const Case& c : language.cases)
                                   for (int start = 0; start < 3; ++start) {
                                     SCOPED_TRACE(std::string(c.typed) + " from field " + std::to_string(start));
                                     TDateTimePicker* field = c.date ? d.StartDate : d.StartTime;
                                     run.messages.clear();
                                     UserClick(field, test::FieldPoint(field, start));
                                     UserType(c.typed);
                                     UserKey(VK_TAB);
                                     EXPECT_EQ(field->ShownText(), c.typed);
                                     if (!c.message) {
                                       EXPECT_TRUE(run.messages.empty()) << run.messages[0];
                                       EXPECT_FALSE(field->Focused()) << "Tab goes on";
                                       continue;
                                     }
                                     EXPECT_EQ(run.messages, std::vector<std::string>{c.message});
                                     EXPECT_TRUE(field->Focused());
                                     UserKey(VK_ESCAPE);
                                   }
                                 run.messages.clear();
                                 UserClick(d.StopDate, test::FieldPoint(d.StopDate, 2));
                                 UserType(language.impossible);
                                 UserClick(d.CancelBtn);
                                 EXPECT_TRUE(run.messages.empty()) << run.messages[0];
                                 if (d.ModalResult() == mrNone) d.SetModalResult(mrAbort);
                               },
                               [&] { return RunD32InsertDtRange(from, to); });
    EXPECT_EQ(result, mrCancel);
  }
  SetConvertTextProc(nullptr);
}

// A start date typed from its year, Tab, and the start time typed at once, as a user fills the
// range: each lands in its own field and OK takes both, in each language.
TEST(DateTimeRange, ADateTypedFromItsYearAndTheTimeAfterTabAreTaken) {
  TArchiveStandIns archive;
  ModalRun run;
  const TFormatSettings saved = FormatSettings;
  const struct {
    uint32_t locale;
    const char* date;
  } languages[] = {{0x0407, "01.03.2026"}, {0x0409, "3/1/2026"}};
  for (const auto& language : languages) {
    SCOPED_TRACE(language.locale);
    SetLocaleFormatSettings(language.locale);
    TDateTime from = At(2026, 3, 10, 12, 0, 0), to = At(2026, 3, 11, 12, 0, 0);
    const int result = run.Run([] { return static_cast<TForm*>(D32_InsertDtRange); },
                               [&] {
                                 TD32_InsertDtRange& d = *D32_InsertDtRange;
                                 UserClick(d.StartDate, test::FieldPoint(d.StartDate, 2));
                                 UserType(language.date);
                                 UserKey(VK_TAB);
                                 EXPECT_TRUE(d.StartTime->Focused());
                                 UserType("13:05:00");
                                 UserKey(VK_TAB);
                                 EXPECT_TRUE(d.StopDate->Focused());
                                 UserClick(d.OKBtn);
                                 if (d.ModalResult() == mrNone) d.SetModalResult(mrAbort);
                               },
                               [&] { return RunD32InsertDtRange(from, to); });
    EXPECT_EQ(result, mrOk);
    EXPECT_TRUE(run.messages.empty()) << run.messages[0];
    EXPECT_NEAR(from, At(2026, 3, 1, 13, 5, 0), 1e-6);
    EXPECT_NEAR(to, At(2026, 3, 11, 12, 0, 0), 1e-6);
  }
  ReplaceFormatSettings(saved);
}

// A range typed with days the program cannot store (after 2078) shows as typed and is named in a
// message by OK, in the program's language; the dialog stays open, and OK takes a range on the
// first or the last days it can store.
TEST(DateTimeRange, ARangeBeyondTheStoredDaysIsNamedAndTheDialogStays) {
  TArchiveStandIns archive;
  ModalRun run;
  const ShippedLanguages shipped;
  struct Range {
    const char* start;
    const char* stop;
    const char* message;  // nullptr: taken
  };
  const struct {
    uint32_t locale;
    std::vector<Range> ranges;
  } languages[] = {
      {0x0409,
       {{"1/1/2090", "1/2/2090",
         "The time range 1/1/2090 13:35:00 to 1/2/2090 13:35:05 lies outside the times the program can store "
         "(1/1/1900 to 12/31/2078)."},
        {"12/30/2078", "1/1/2079",
         "The time range 12/30/2078 13:35:00 to 1/1/2079 13:35:05 lies outside the times the program can store "
         "(1/1/1900 to 12/31/2078)."},
        {"12/30/2078", "12/31/2078", nullptr}}},
      {0x0407,
       {{"01.01.2090", "02.01.2090",
         "Der Zeitbereich 01.01.2090 13:35:00 bis 02.01.2090 13:35:05 liegt außerhalb der Zeiten, die das "
         "Programm speichern kann (01.01.1900 bis 31.12.2078)."},
        {"31.12.2078", "01.01.2079",
         "Der Zeitbereich 31.12.2078 13:35:00 bis 01.01.2079 13:35:05 liegt außerhalb der Zeiten, die das "
         "Programm speichern kann (01.01.1900 bis 31.12.2078)."},
        {"01.01.1900", "02.01.1900", nullptr}}},
  };
  for (const auto& language : languages) {
    SCOPED_TRACE(language.locale);
    ASSERT_TRUE(SetResourceLocale(language.locale, true));
    TDateTime from = At(2026, 3, 10, 12, 0, 0), to = At(2026, 3, 11, 12, 0, 0);
    const Range* taken = nullptr;
    const int result = run.Run([] { return static_cast<TForm*>(D32_InsertDtRange); },
                               [&] {
                                 TD32_InsertDtRange& d = *D32_InsertDtRange;
                                 const auto type = [](TDateTimePicker* field, const std::string& text) {
                                   UserClick(field, test::FieldPoint(field, 0));
                                   UserType(text);
                                 };
                                 for (const Range& r : language.ranges) {
                                   SCOPED_TRACE(std::string(r.start) + " - " + r.stop);
                                   run.messages.clear();
                                   type(d.StartDate, r.start);
                                   type(d.StartTime, "13:35:00");
                                   type(d.StopDate, r.stop);
                                   type(d.StopTime, "13:35:05");
                                   UserClick(d.OKBtn);
                                   EXPECT_EQ(d.StartDate->ShownText(), r.start);
                                   EXPECT_EQ(d.StopDate->ShownText(), r.stop);
                                   if (!r.message) {
                                     EXPECT_TRUE(run.messages.empty()) << run.messages[0];
                                     EXPECT_EQ(d.ModalResult(), mrOk);
                                     taken = &r;
                                     break;
                                   }
                                   EXPECT_EQ(run.messages, std::vector<std::string>{r.message});
                                   EXPECT_EQ(d.ModalResult(), mrNone);
                                 }
                                 if (d.ModalResult() == mrNone) d.SetModalResult(mrAbort);
                               },
                               [&] { return RunD32InsertDtRange(from, to); });
    EXPECT_EQ(result, mrOk);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(FormatDateTime(FormatSettings.ShortDateFormat + " hh:nn:ss", from),
              std::string(taken->start) + " 13:35:00");
    EXPECT_EQ(FormatDateTime(FormatSettings.ShortDateFormat + " hh:nn:ss", to), std::string(taken->stop) + " 13:35:05");
  }
}

// The year of the start date emptied with Backspace and typed again (a day before 1900, a year of
// five digits) stays where it was typed: OK's access key and Tab refuse it naming it as the field
// shows it, and the field keeps it, in the program's language; Cancel leaves the range as it was.
TEST(DateTimeRange, AYearTypedAgainAfterBackspaceIsRefusedAsTyped) {
  TArchiveStandIns archive;
  ModalRun run;
  const ShippedLanguages shipped;
  InstallConvertTexts();
  enum { kYearsLastDigit, kAfterTheText, kYear };
  const struct {
    uint32_t locale;
    int click;
    const char* keys;  // B: Backspace
    const char* shown;
    const char* message;
  } cases[] = {
      {0x0409, kYearsLastDigit, "BBBB1899", "5/6/1899", "'5/6/1899' is not a valid date"},
      {0x0409, kAfterTheText, "BBBB1899", "5/6/1899", "'5/6/1899' is not a valid date"},
      {0x0409, kYear, "10000", "5/6/10000", "'5/6/10000' is not a valid date"},
      {0x0407, kYearsLastDigit, "BBBB1899", "06.05.1899", "'06.05.1899' ist kein gültiges Datum"},
      {0x0407, kAfterTheText, "BBBB1899", "06.05.1899", "'06.05.1899' ist kein gültiges Datum"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    ASSERT_TRUE(SetResourceLocale(c.locale, true));
    TDateTime from = At(2024, 5, 6, 12, 0, 0), to = At(2024, 5, 7, 12, 0, 0);
    const int result = run.Run([] { return static_cast<TForm*>(D32_InsertDtRange); },
                               [&] {
                                 TD32_InsertDtRange& d = *D32_InsertDtRange;
                                 TDateTimePicker* field = d.StartDate;
                                 UserClick(&d, {4, 4});  // the window is active, as for a user
                                 const int length = static_cast<int>(field->ShownText().size());
                                 UserClick(field, c.click == kYear           ? test::FieldPoint(field, 2)
                                                  : c.click == kAfterTheText ? TextPointOf(field, length)
                                                                             : TextPointOf(field, length - 1));
                                 for (const char* k = c.keys; *k; ++k)
                                   if (*k == 'B')
                                     UserKey(VK_BACK);
                                   else
                                     UserType(std::string(1, *k));
                                 for (const bool access_key : {false, true}) {
                                   run.messages.clear();
                                   if (access_key)
                                     UserKey('O', ssAlt);
                                   else
                                     UserKey(VK_TAB);
                                   EXPECT_EQ(run.messages, std::vector<std::string>{c.message});
                                   EXPECT_EQ(field->ShownText(), c.shown);
                                   EXPECT_TRUE(field->Focused());
                                   EXPECT_EQ(d.ModalResult(), mrNone);
                                 }
                                 UserClick(d.CancelBtn);
                                 if (d.ModalResult() == mrNone) d.SetModalResult(mrAbort);
                               },
                               [&] { return RunD32InsertDtRange(from, to); });
    EXPECT_EQ(result, mrCancel);
    EXPECT_NEAR(from, At(2024, 5, 6, 12, 0, 0), 1e-6);
  }
  SetConvertTextProc(nullptr);
}

// A user's random keys over the four fields of the range (see support/picker_walk.h for what
// holds after every step), in the program's language: OK takes only values the fields show, or
// names the range it refuses. A dialog that OK or Cancel ended goes on for the walk.
void WalkTheRangeKeys(uint32_t locale, unsigned seed) {
  TArchiveStandIns archive;
  ModalRun run;
  const ShippedLanguages shipped;
  InstallConvertTexts();
  ASSERT_TRUE(SetResourceLocale(locale, true));
  TDateTime from = At(2024, 5, 6, 12, 0, 0), to = At(2024, 5, 7, 12, 0, 0);
  run.Run([] { return static_cast<TForm*>(D32_InsertDtRange); },
          [&] {
            TD32_InsertDtRange& d = *D32_InsertDtRange;
            UserClick(&d, {4, 4});  // the window is active before the first click, as for a user
            test::TPickerWalk walk;
            walk.Pickers = {d.StartDate, d.StartTime, d.StopDate, d.StopTime};
            walk.TakeMessages = [&] { return std::exchange(run.messages, {}); };
            walk.OwnMessage = [&](const std::string& m) {
              return m == LoadResString("err_TimeRangeTooSmall") || m == LoadResString("err_TimeRangeTooBig") ||
                     m == RangeBeyondStoredTimes(d.GetStartDt(), d.GetStopDt());
            };
            walk.AfterStep = [&] { d.SetModalResult(mrNone); };
            walk.Run(test::WalkSeed(seed), 1500);
            d.SetModalResult(mrCancel);
          },
          [&] { return RunD32InsertDtRange(from, to); });
  SetConvertTextProc(nullptr);
}

TEST(DateTimeRange, KeysWalkInEnglish) { WalkTheRangeKeys(0x0409, 50624); }
TEST(DateTimeRange, KeysWalkInGerman) { WalkTheRangeKeys(0x0407, 60524); }

TEST(DateTimeRange, DefaultsAndPickedValues) {
  InitializeGui();
  TFixedClock clock(At(2026, 12, 10, 15, 30, 45));
  TD32_InsertDtRange d(nullptr, &clock);
  EXPECT_NEAR(d.GetStartDt(), At(2026, 12, 9, 15, 30, 45), 1e-6);
  EXPECT_NEAR(d.GetStopDt(), At(2026, 12, 10, 15, 30, 45), 1e-6);
  d.SetStartDt(-1000.5);
  EXPECT_NEAR(d.GetStartDt(), At(2026, 12, 9, 15, 30, 45), 1e-6);
  // Date and time come from their own pickers.
  d.StartDate->SetDateTime(At(2025, 1, 2, 23, 59, 59));
  d.StartTime->SetDateTime(At(2000, 1, 1, 6, 7, 8));
  EXPECT_NEAR(d.GetStartDt(), At(2025, 1, 2, 6, 7, 8), 1e-6);
}

TEST(SingleDateTime, DefaultAcceptAndCancel) {
  TArchiveStandIns archive;
  ModalRun run;
  TFixedClock clock(At(2026, 12, 10, 15, 30, 45));
  TD70_SelDateTime d(Application, &clock);
  EXPECT_NEAR(d.GetSelDt(), At(2026, 11, 26, 0, 0, 0), 1e-6);
  d.SetSelDt(At(2026, 5, 1, 8, 0, 0));
  for (int button : {mrOk, mrCancel}) {
    const int result =
        run.Run([&] { return static_cast<TForm*>(&d); }, [&] { (button == mrOk ? d.OKBtn : d.CancelBtn)->Click(); },
                [&] { return d.ShowModal(); });
    EXPECT_EQ(result, button);
  }
  EXPECT_NEAR(d.GetSelDt(), At(2026, 5, 1, 8, 0, 0), 1e-6);
}

// The pickers write the date as every other date of the program is written, and an open dialog
// follows a change of language.
TEST(SingleDateTime, PickersShowTheProgramsShortDateInTheLanguageInUse) {
  TArchiveStandIns archive;
  const TFormatSettings saved = FormatSettings;
  TFixedClock clock(At(2026, 12, 10, 15, 30, 45));
  TD70_SelDateTime d(Application, &clock);
  d.SetSelDt(At(2026, 12, 9, 8, 0, 0));
  const struct {
    uint32_t locale;
    const char* shown;
  } cases[] = {{0x0407, "09.12.2026"}, {0x0409, "12/9/2026"}, {0x0809, "09/12/2026"}, {0x0407, "09.12.2026"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    SetLocaleFormatSettings(c.locale);
    EXPECT_EQ(FormatDateTime(FormatSettings.ShortDateFormat, At(2026, 12, 9, 0, 0, 0)), c.shown);
    EXPECT_EQ(d.SelDate->ShownText(), c.shown);
  }
  ReplaceFormatSettings(saved);
}

TEST(StartDateDialog, TickingAllDataRestsThePickersAndOkTakesTheChoice) {
  TArchiveStandIns archive;
  ModalRun run;
  auto shown = [] { return static_cast<TForm*>(D72_SelStartDateTime); };
  for (bool all : {true, false}) {
    TDateTime start = At(2030, 3, 4, 0, 0, 0);
    bool read_all = !all;
    const int result = run.Run(
        shown,
        [&] {
          TD72_SelStartDateTime& d = *D72_SelStartDateTime;
          EXPECT_FALSE(d.CancelBtn->Visible());
          EXPECT_EQ(d.SelGroup->Text(), "");
          EXPECT_NEAR(d.GetDateTime(), At(2030, 3, 4, 0, 0, 0), 1e-6);
          d.ReadAllData->SetChecked(true);
          EXPECT_FALSE(d.SelDate->Enabled());
          EXPECT_FALSE(d.SelTime->Enabled());
          d.ReadAllData->SetChecked(all);
          EXPECT_EQ(d.SelDate->Enabled(), !all);
          d.SetDateTime(At(2030, 2, 1, 6, 30, 0));
          d.OKBtn->Click();
        },
        [&] { return RunD72SelStartDateTime(start, read_all) ? mrOk : mrCancel; });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(read_all, all);
    EXPECT_NEAR(start, At(2030, 2, 1, 6, 30, 0), 1e-6);
    EXPECT_EQ(D72_SelStartDateTime, nullptr);
  }
}

// The start of a memory read typed with the keys and taken by OK's access key while it is still
// being typed.
TEST(StartDateDialog, TheAccessKeyOfOkTakesTheDateBeingTyped) {
  TArchiveStandIns archive;
  ModalRun run;
  TUsDates us_dates;
  TDateTime start = At(2030, 3, 4, 6, 30, 0);
  bool read_all = true;
  const int result = run.Run([] { return static_cast<TForm*>(D72_SelStartDateTime); },
                             [&] {
                               TD72_SelStartDateTime& d = *D72_SelStartDateTime;
                               UserClick(d.SelDate, {4, d.SelDate->Height() / 2});
                               UserType("2/1/2030");
                               UserKey('O', ssAlt);
                               if (d.ModalResult() == mrNone) d.SetModalResult(mrAbort);
                             },
                             [&] { return RunD72SelStartDateTime(start, read_all) ? mrOk : mrCancel; });
  EXPECT_EQ(result, mrOk);
  EXPECT_NEAR(start, At(2030, 2, 1, 6, 30, 0), 1e-6);
  EXPECT_FALSE(read_all);
}

TEST(StringEntry, MaximumLengthAcceptAndCancel) {
  TArchiveStandIns archive;
  ModalRun run;
  auto shown = [] { return static_cast<TForm*>(D12_EnterString); };
  std::string text = "ABCDEFGH";
  EXPECT_EQ(run.Run(
                shown,
                [] {
                  TD12_EnterString& d = *D12_EnterString;
                  EXPECT_EQ(d.GetText(), "ABCDE");
                  EXPECT_TRUE(d.CancelBtn->Default());
                  d.Edit->SetText("Hall");
                  EXPECT_TRUE(d.OKBtn->Default());
                  d.OKBtn->Click();
                },
                [&] { return RunD12EnterString("Comment:", "Text", "", 5, text); }),
            mrOk);
  EXPECT_EQ(text, "Hall");
  EXPECT_EQ(
      run.Run(
          shown, [] { D12_EnterString->CancelBtn->Click(); }, [&] { return RunD12EnterString("", "", "", 0, text); }),
      mrCancel);
  EXPECT_EQ(text, "Hall");
  EXPECT_EQ(D12_EnterString, nullptr);
  // No limit: nothing is cut; a limit cuts by characters, not bytes.
  TD12_EnterString d(nullptr);
  d.SetEditText("Grüße aus Köln");
  d.SetMaxLength(0);
  EXPECT_EQ(d.GetText(), "Grüße aus Köln");
  d.SetMaxLength(4);
  EXPECT_EQ(d.GetText(), "Grüß");
}

TEST(PrintSelection, KeptBetweenUsesWithItsChoice) {
  ModalRun run;
  Td43_PrintSelect* d = PrintSelectDialog();
  EXPECT_EQ(d->ItemIndex(), 0);
  ASSERT_EQ(d->SelectGroup->ItemCount(), 7);
  EXPECT_EQ(d->SelectGroup->Button(6)->Text(), LoadResString("d43_SelectDiagrams4pp"));
  EXPECT_EQ(run.Run([&] { return static_cast<TForm*>(d); },
                    [&] {
                      UserClick(d->SelectGroup->Button(2));
                      UserKey(VK_DOWN);
                      UserClick(d->OKBtn);
                    },
                    [&] { return d->ShowModal(); }),
            mrOk);
  EXPECT_EQ(PrintSelectDialog(), d);
  EXPECT_EQ(d->ItemIndex(), 3);
  EXPECT_EQ(
      run.Run([&] { return static_cast<TForm*>(d); }, [&] { UserClick(d->CancelBtn); }, [&] { return d->ShowModal(); }),
      mrCancel);
  EXPECT_EQ(d->ItemIndex(), 3);
  delete d;
  EXPECT_EQ(d43_PrintSelect, nullptr);
}

// The common dialogs in German: the texts of the language file reach Qt's dialogs.
class CommonDialogs : public ::testing::Test {
protected:
  void SetUp() override {
    InitializeGui();
    TResourceLanguageSetup setup;
    setup.ModuleFile = std::string(QV_SOURCE_DIR) + "/res/quarvel";
    setup.ProgramFile = setup.ModuleFile;
    SetResourceLanguageSetup(setup);
    ASSERT_TRUE(SetResourceLocale(0x0407, false));
    InstallCommonDialogTexts();
    form = new TStdDialogForm(nullptr);
  }
  void TearDown() override {
    delete form;
    SetCommonDialogUser(nullptr);
    SetCommonDialogTextProc(nullptr);
    SetResourceLocale(0, false);
    ResetResourceLanguageSetup();
  }
  TStdDialogForm* form = nullptr;
};

TEST_F(CommonDialogs, TranslatedTextsAcceptAndCancel) {
  struct Case {
    TCommonDialog* dialog;
    int id;
    const char* key;
  };
  const Case cases[] = {
      {form->OpenDialog, DlgTitleId, "Open"},
      {form->OpenDialog, DlgFileNameId, "File &name:"},
      {form->SaveDialog, DlgTitleId, "Save As"},
      {form->SaveDialog, DlgOkId, "&Save"},
      {form->PrintDialog, DlgTitleId, "Print"},
      {form->PrinterSetupDialog, DlgTitleId, "Print Setup"},
      {form->PrinterSetupDialog, 1089, "Si&ze:"},
      {form->PrinterSetupDialog, DlgPdfPrinterId, "Print to File (PDF)"},
      {form->ColorDialog, DlgTitleId, "Color"},
      {form->FontDialog, DlgTitleId, "Font"},
      {form->OpenPictureDialog, DlgFileNameId, "File &name:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    for (bool accept : {true, false}) {
      std::string text;
      SetCommonDialogUser([&](TCommonDialog&, const TCommonDialogWindow& w) {
        text = w.ControlText(c.id);
        return accept;
      });
      EXPECT_EQ(c.dialog->Execute(), accept);
      EXPECT_EQ(text, LoadResString(c.key));
      EXPECT_NE(text, c.key);  // German, not the English key
    }
  }
  // Labels without a buddy show no accelerator sign.
  std::string look_in;
  SetCommonDialogUser([&](TCommonDialog&, const TCommonDialogWindow& w) {
    look_in = w.ControlText(DlgLookInId);
    return false;
  });
  form->OpenDialog->Execute();
  std::string expected = LoadResString("Look &in:");
  expected.erase(expected.find('&'), 1);
  EXPECT_EQ(look_in, expected);
  // The caller's title wins over the standard one.
  form->SaveDialog->Title = "Export";
  std::string title;
  SetCommonDialogUser([&](TCommonDialog& d, const TCommonDialogWindow& w) {
    title = w.ControlText(DlgTitleId);
    static_cast<TSaveDialog&>(d).FileName = "/tmp/export1.txt";
    return true;
  });
  EXPECT_TRUE(form->SaveDialog->Execute());
  EXPECT_EQ(title, "Export");
  EXPECT_EQ(form->SaveDialog->FileName, "/tmp/export1.txt");
  EXPECT_TRUE(form->OpenDialog->Options & ofAllowMultiSelect);
  EXPECT_TRUE(form->OpenDialog->Options & ofFileMustExist);
  EXPECT_EQ(form->Text(), "Standard Dialog Form");
}

// A PDF file chosen in the print dialog in a folder that cannot be written: the dialog stays open
// and says so in the program's language, naming the folder (the toolkit would call the file
// write-protected). A folder that does not exist yet is made where it can be.
TEST_F(CommonDialogs, APdfFileInAFolderThatCannotBeWrittenIsRefusedNamingTheFolder) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.File("locked"));
  const struct {
    std::string folder;
    bool locked;
  } cases[] = {{dir.File("locked"), true}, {dir.File("new/deeper"), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    std::optional<test::ReadOnlyFolder> lock;
    if (c.locked) {
      lock.emplace(c.folder);
      ASSERT_TRUE(lock->Refuses());
    }
    std::optional<test::TNextBoxAnswer> box;
    bool accepted = false;
    SetCommonDialogUser([&](TCommonDialog&, TCommonDialogWindow& window) {
      EXPECT_TRUE(window.SetPrintFile(c.folder + "/report.pdf"));
      box.emplace(c.folder, "OK");
      accepted = window.PressOk();
      return accepted;
    });
    form->PrintDialog->Execute();
    SetCommonDialogUser(nullptr);
    ASSERT_TRUE(box);
    EXPECT_EQ(accepted, !c.locked);
    std::string message;
    if (c.locked) {
      message = LoadResString("No file can be written to the folder %s.");
      message.replace(message.find("%s"), 2, c.folder);
      EXPECT_NE(message.find("Ordner"), std::string::npos) << message;
    }
    EXPECT_EQ(box->Asked(), message);
    EXPECT_EQ(std::filesystem::is_directory(c.folder), true);
  }
  Printer().SetOutputFile("");
}

// The toolkit's own texts in the print dialog (those the program's table does not name) follow
// every switch of the language, back to English too.
TEST_F(CommonDialogs, TheToolkitsOwnTextsFollowTheLanguage) {
  InstallFormTranslation();
  const auto shown_texts = [&] {
    std::vector<std::string> texts;
    SetCommonDialogUser([&](TCommonDialog&, const TCommonDialogWindow& w) {
      texts = w.Texts();
      return false;
    });
    form->PrintDialog->Execute();
    return texts;
  };
  const auto has = [](const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  for (const uint32_t locale : {0x0407u, 0x0409u, 0x0407u, 0u}) {
    SCOPED_TRACE(locale);
    ASSERT_TRUE(SetResourceLocale(locale, false));
    const std::vector<std::string> texts = shown_texts();
    const bool german = locale == 0x0407u;
    EXPECT_EQ(has(texts, "Eigenschaften"), german) << ::testing::PrintToString(texts);
    EXPECT_EQ(has(texts, "Properties"), !german) << ::testing::PrintToString(texts);
  }
}

}  // namespace
}  // namespace qv
