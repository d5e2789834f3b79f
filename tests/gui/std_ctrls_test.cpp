#include "platform/gui/std_ctrls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <string>
#include <tuple>
#include <vector>

#include "platform/gui/ext_ctrls.h"
#include "platform/gui/forms.h"
#include "platform/gui/user_input.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/format.h"
#include "platform/rtl/format_settings.h"
#include "support/date_fields.h"
#include "support/modal_driver.h"
#include "support/picker_walk.h"

namespace qv {
namespace {

TEST(StdControls, ButtonWithModalResultEndsTheModalForm) {
  TForm form(nullptr);
  auto* ok = new TButton(&form);
  ok->SetParent(&form);
  ok->SetModalResult(mrOk);
  int clicks = 0;
  ok->OnClick = [&](TComponent*) { ++clicks; };
  Application->OnIdle = [&](TComponent*, bool& done) {
    done = true;
    if (form.Modal()) ok->Click();
  };
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_EQ(clicks, 1);
  Application->OnIdle = nullptr;
}

TEST(StdControls, ValueChangesFireTheirEventsOnce) {
  TForm form(nullptr);
  auto* check = new TCheckBox(&form);
  check->SetParent(&form);
  int clicks = 0;
  check->OnClick = [&](TComponent*) { ++clicks; };
  check->SetChecked(true);
  check->SetChecked(true);
  EXPECT_TRUE(check->Checked());
  EXPECT_EQ(clicks, 1);

  auto* edit = new TEdit(&form);
  edit->SetParent(&form);
  int changes = 0;
  edit->OnChange = [&](TComponent*) { ++changes; };
  edit->SetText("abc");
  edit->SetText("abc");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(edit->Text(), "abc");

  auto* combo = new TComboBox(&form);
  combo->SetParent(&form);
  combo->Items().Add("one");
  combo->Items().Add("two");
  combo->SetItemIndex(1);
  EXPECT_EQ(combo->Text(), "two");
  EXPECT_EQ(combo->ItemIndex(), 1);
  combo->SetText("one");
  EXPECT_EQ(combo->ItemIndex(), 0);
  // Reading the list keeps the choice; changing it clears the choice of a drop-down list.
  auto* choice = new TComboBox(&form);
  choice->SetParent(&form);
  choice->SetStyle(TComboBoxStyle::csDropDownList);
  choice->Items().Add("one");
  choice->Items().Add("two");
  choice->SetItemIndex(1);
  EXPECT_EQ(choice->Items().Count(), 2);
  EXPECT_EQ(choice->ItemIndex(), 1);
  choice->Items().Add("three");
  EXPECT_EQ(choice->ItemIndex(), -1);

  auto* list = new TListBox(&form);
  list->SetParent(&form);
  list->Items().Add("a");
  list->Items().Add("b");
  list->SetItemIndex(1);
  EXPECT_EQ(list->ItemIndex(), 1);
}

TEST(StdControls, CountingKeepsAListSelection) {
  TForm form(nullptr);
  auto* list = new TListBox(&form);
  list->SetParent(&form);
  list->SetMultiSelect(true);
  for (const char* s : {"a", "b", "c"}) list->Items().Add(s);
  list->SetSelected(1, true);
  EXPECT_EQ(list->Count(), 3);
  EXPECT_TRUE(list->Selected(1));
  EXPECT_FALSE(list->Selected(0));
}

// A control reports the width its caption takes and the room it draws it in: at the width that
// gives the caption that room, every pixel of the text shows, as on a control far wider; narrower
// than the text, the control reports the caption cut, and so it is.
TEST(StdControls, ControlsReportTheRoomTheyDrawTheirCaptionIn) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 500, 100);
  std::vector<TWinControl*> controls = {new TButton(&form), new TCheckBox(&form), new TRadioButton(&form),
                                        new TGroupBox(&form)};
  for (TWinControl* control : controls) {
    SCOPED_TRACE(control->ClassName());
    control->SetParent(&form);
    control->SetBounds(10, 10, 400, 40);
    control->SetCaption("Ringspeicher (älteste Daten überschreiben)");
    // The text is drawn in black; frames, indicators and the background are not.
    auto text_pixels = [&] {
      TBitmap image;
      GrabWindowImage(control, image);
      int black = 0;
      for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) black += image.Canvas().Pixel(x, y) == clBlack;
      return black;
    };
    auto shown = [&] {
      std::vector<TShownText> texts;
      control->AddShownTexts(texts);
      return texts.size() == 1 ? texts[0] : TShownText{};
    };
    const int whole = text_pixels();
    ASSERT_GT(whole, 0);
    const int width = WidthForTexts(control);
    ASSERT_LT(width, 400);
    control->SetWidth(width);
    EXPECT_TRUE(shown().Fits());
    EXPECT_EQ(shown().Room, shown().Width);
    EXPECT_EQ(text_pixels(), whole);
    // Narrower than the text itself.
    control->SetWidth(shown().Width - 2);
    EXPECT_FALSE(shown().Fits());
    EXPECT_LT(text_pixels(), whole);
  }
}

TEST(StdControls, GroupBoxDrawsItsCaptionOnItsFrame) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 120);
  auto* group = new TGroupBox(&form);
  group->SetParent(&form);
  group->SetBounds(10, 10, 150, 80);
  group->SetCaption("Interval");
  auto* child = new TLabel(&form);
  child->SetParent(group);
  EXPECT_EQ(child->Parent(), group);
  TRecordingCanvas canvas(150, 80);
  group->PaintTo(canvas, 0, 0);
  const auto& calls = canvas.Calls();
  EXPECT_TRUE(std::any_of(calls.begin(), calls.end(),
                          [](const TCanvasCall& c) { return c.Op == "DrawText" && c.Text == "Interval"; }));
  EXPECT_EQ(canvas.Pixel(0, 60), ColorToRGB(clBtnShadow));  // the frame's left edge
}

TEST(StdControls, DateTimePickerKeepsBothPartsAndReportsOnlyUserChanges) {
  TForm form(nullptr);
  auto* picker = new TDateTimePicker(&form);
  picker->SetParent(&form);
  int changes = 0;
  picker->OnChange = [&](TComponent*) { ++changes; };
  const TDateTime value = EncodeDate(2026, 2, 28) + EncodeTime(23, 59, 58, 0);
  for (TDateTimeKind kind : {TDateTimeKind::dtkDate, TDateTimeKind::dtkTime}) {
    picker->SetKind(kind);
    picker->SetDateTime(value);
    EXPECT_DOUBLE_EQ(picker->DateTime(), value);
  }
  EXPECT_EQ(changes, 0);
  picker->Change();
  EXPECT_EQ(changes, 1);
  // A date field holds no day it cannot show (before 1900, after the year 9999) and shows the day
  // it holds, also after its picture changed; a time field holds any day.
  const struct {
    TDateTimeKind kind;
    TDateTime set, held;
    const char* shown;
  } values[] = {
      {TDateTimeKind::dtkDate, EncodeDate(1900, 1, 1), EncodeDate(1900, 1, 1), "1/1/1900"},
      {TDateTimeKind::dtkDate, EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 0),
       EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 0), "12/31/9999"},
      {TDateTimeKind::dtkDate, EncodeDate(1752, 1, 1), EncodeDate(1900, 1, 1), "1/1/1900"},
      {TDateTimeKind::dtkDate, 0.5, EncodeDate(1900, 1, 1), "1/1/1900"},
      {TDateTimeKind::dtkDate, 3e6, EncodeDate(9999, 12, 31) + EncodeTime(23, 59, 59, 0), "12/31/9999"},
      {TDateTimeKind::dtkTime, 0.5, 0.5, "12:00:00"},
  };
  const TFormatSettings saved = FormatSettings;
  TFormatSettings us = saved;
  us.ShortDateFormat = "m/d/yyyy";
  us.DateSeparator = '/';
  ReplaceFormatSettings(us);
  for (const auto& v : values) {
    SCOPED_TRACE(v.shown);
    picker->SetKind(v.kind);
    picker->SetDateTime(v.set);
    EXPECT_NEAR(picker->DateTime(), v.held, 1e-9);
    EXPECT_EQ(picker->ShownText(), v.shown);
    // A change of the picture keeps what it shows.
    picker->ApplyFormat();
    EXPECT_EQ(picker->ShownText(), v.shown);
  }
  ReplaceFormatSettings(saved);
}

// Dates and times typed with the keys are taken as typed: digits fill the fields one after the
// other, a full field moves on by itself, a typed separator ends a shorter one. A value that is
// no date or time is refused with a message naming it as typed; the value stays, and so does
// the typed text until it is mended or dropped.
TEST(StdControls, DateTimePickerTakesTypedValuesAsTypedOrRefusesThem) {
  const TFormatSettings saved = FormatSettings;
  TFormatSettings us = saved;
  us.ShortDateFormat = "m/d/yyyy";
  us.DateSeparator = '/';
  us.TimeSeparator = ':';
  ReplaceFormatSettings(us);
  std::vector<std::string> messages;
  SetMessageDlgAnswerer([&](const std::string& msg, TMsgDlgType, TMsgDlgButtons) {
    messages.push_back(msg);
    return static_cast<int>(mrOk);
  });
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 120);
  auto* picker = new TDateTimePicker(&form);
  picker->SetParent(&form);
  picker->SetBounds(10, 10, 186, 21);
  auto* other = new TEdit(&form);
  other->SetParent(&form);
  other->SetBounds(10, 50, 100, 21);
  int changes = 0;
  picker->OnChange = [&](TComponent*) { ++changes; };
  form.Show();
  const TDateTime proposed = EncodeDate(2026, 11, 11) + EncodeTime(13, 50, 0, 0);
  const struct {
    TDateTimeKind kind;
    const char* typed;
    uint16_t end;     // Return, or Tab to the next control
    TDateTime taken;  // the value's typed part, -1 when refused
  } cases[] = {
      {TDateTimeKind::dtkDate, "11/10/2026", VK_RETURN, EncodeDate(2026, 11, 10)},
      {TDateTimeKind::dtkDate, "10/3/2024", VK_RETURN, EncodeDate(2024, 10, 3)},
      {TDateTimeKind::dtkDate, "05/05/2024", VK_TAB, EncodeDate(2024, 5, 5)},
      {TDateTimeKind::dtkDate, "2/29/2024", VK_RETURN, EncodeDate(2024, 2, 29)},
      {TDateTimeKind::dtkDate, "1 2 2025", VK_TAB, EncodeDate(2025, 1, 2)},
      {TDateTimeKind::dtkDate, "2/30/2024", VK_RETURN, -1},
      {TDateTimeKind::dtkDate, "13/1/2024", VK_TAB, -1},
      {TDateTimeKind::dtkTime, "7:5:3", VK_RETURN, EncodeTime(7, 5, 3, 0)},
      {TDateTimeKind::dtkTime, "23:59:59", VK_TAB, EncodeTime(23, 59, 59, 0)},
      {TDateTimeKind::dtkTime, "24:00:00", VK_RETURN, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    picker->SetKind(c.kind);
    picker->SetDateTime(proposed);
    changes = 0;
    messages.clear();
    UserClick(picker, {4, picker->Height() / 2});  // into the first field
    ASSERT_TRUE(picker->Focused());
    UserType(c.typed);
    UserKey(c.end);
    const double date = std::floor(picker->DateTime()), time = picker->DateTime() - date;
    if (c.taken < 0) {
      // The field keeps the text as typed and the message names it; Escape drops it.
      EXPECT_DOUBLE_EQ(picker->DateTime(), proposed);
      EXPECT_EQ(messages, std::vector<std::string>{"'" + std::string(c.typed) + "' is not a valid " +
                                                   (c.kind == TDateTimeKind::dtkDate ? "date" : "time")});
      EXPECT_EQ(picker->ShownText(), c.typed);
      EXPECT_TRUE(picker->Typing());
      EXPECT_TRUE(picker->Focused());
      UserKey(VK_ESCAPE);
      EXPECT_EQ(changes, 0);
    } else if (c.kind == TDateTimeKind::dtkDate) {
      EXPECT_DOUBLE_EQ(date, c.taken);
      EXPECT_NEAR(time, EncodeTime(13, 50, 0, 0), 1e-9);  // the other part stays
      EXPECT_TRUE(messages.empty()) << messages[0];
      EXPECT_EQ(changes, 1);
      EXPECT_EQ(picker->ShownText(), FormatDateTime("m/d/yyyy", c.taken));
    } else {
      EXPECT_NEAR(time, c.taken, 1e-9);
      EXPECT_DOUBLE_EQ(date, EncodeDate(2026, 11, 11));
      EXPECT_TRUE(messages.empty()) << messages[0];
      EXPECT_EQ(changes, 1);
    }
    EXPECT_FALSE(picker->Typing());
  }
  // A refused date stays to be mended where it is wrong, by the keys or by a click into the field
  // (the typing is back at its first field).
  picker->SetKind(TDateTimeKind::dtkDate);
  const struct {
    const char* way;
    std::function<void()> to_the_field;
    const char* typed;
    const char* mended;
  } mends[] = {
      {"keys", [] { UserKey(VK_RIGHT); }, "2/30/2024", "29"},
      {"click",
       [&] {
         UserClick(picker, {picker->Width() - 40, picker->Height() / 2});
       },
       "2/29/2026", "2024"},
  };
  for (const auto& m : mends) {
    SCOPED_TRACE(m.way);
    picker->SetDateTime(proposed);
    messages.clear();
    UserClick(picker, {4, picker->Height() / 2});
    UserType(m.typed);
    UserKey(VK_RETURN);
    EXPECT_EQ(messages.size(), 1u);
    m.to_the_field();
    UserType(m.mended);
    UserKey(VK_RETURN);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_DOUBLE_EQ(std::floor(picker->DateTime()), EncodeDate(2024, 2, 29));
    EXPECT_FALSE(picker->Typing());
  }
  // Escape drops what was typed.
  picker->SetDateTime(proposed);
  UserClick(picker, {4, picker->Height() / 2});
  UserType("12/24");
  UserKey(VK_ESCAPE);
  EXPECT_DOUBLE_EQ(picker->DateTime(), proposed);
  EXPECT_FALSE(picker->Typing());
  SetMessageDlgAnswerer(nullptr);
  ReplaceFormatSettings(saved);
}

// A whole date or time typed is taken as typed, or refused naming it exactly as typed, whichever
// field the user clicked to start typing in: a day the field cannot show (before 1900) is refused
// as an impossible one. A part typed into one field changes that part only.
// Tab then leaves the field for the next one: a time typed after it lands in the time field.
TEST(StdControls, DateTimePickerTakesAWholeValueTypedFromAnyOfItsFields) {
  const TFormatSettings saved = FormatSettings;
  std::vector<std::string> messages;
  SetMessageDlgAnswerer([&](const std::string& msg, TMsgDlgType, TMsgDlgButtons) {
    messages.push_back(msg);
    return static_cast<int>(mrOk);
  });
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 120);
  auto* date = new TDateTimePicker(&form);
  date->SetParent(&form);
  date->SetBounds(10, 10, 186, 21);
  auto* time = new TDateTimePicker(&form);
  time->SetParent(&form);
  time->SetBounds(10, 40, 186, 21);
  time->SetKind(TDateTimeKind::dtkTime);
  auto* other = new TEdit(&form);
  other->SetParent(&form);
  other->SetBounds(10, 70, 100, 21);
  form.Show();
  struct Case {
    bool date;  // else the time
    const char* typed;
    TDateTime taken;  // the value's typed part, -1 when refused
  };
  const struct {
    const char* language;
    const char* short_date;
    char separator;
    TDateTime proposed;
    std::vector<Case> cases;
  } languages[] = {
      {"English",
       "m/d/yyyy",
       '/',
       EncodeDate(2026, 11, 11) + EncodeTime(13, 50, 0, 0),
       {{true, "2/31/2026", -1},
        {true, "31.02.2026", -1},
        {true, "5/6/2024", EncodeDate(2024, 5, 6)},
        {true, "12/24/2025", EncodeDate(2025, 12, 24)},
        {true, "2/29/2024", EncodeDate(2024, 2, 29)},
        {true, "05062024", EncodeDate(2024, 5, 6)},
        {true, "5/6/2024/7", -1},
        {true, "1/1/1752", -1},
        {true, "12/31/1899", -1},
        {true, "1/1/1900", EncodeDate(1900, 1, 1)},
        {true, "12/31/9999", EncodeDate(9999, 12, 31)},
        {false, "13:05:00", EncodeTime(13, 5, 0, 0)},
        {false, "7:5:3", EncodeTime(7, 5, 3, 0)},
        {false, "25:61:00", -1}}},
      {"German",
       "dd.mm.yyyy",
       '.',
       EncodeDate(2026, 12, 13) + EncodeTime(13, 50, 0, 0),
       {{true, "31.02.2026", -1},
        {true, "01.05.2024", EncodeDate(2024, 5, 1)},
        {true, "6.5.2027", EncodeDate(2027, 5, 6)},
        {true, "29.02.2024", EncodeDate(2024, 2, 29)},
        {true, "2/31/2026", -1},
        {true, "01.01.1752", -1},
        {true, "01.01.1900", EncodeDate(1900, 1, 1)},
        {false, "13:05:00", EncodeTime(13, 5, 0, 0)},
        {false, "24:00:00", -1}}},
  };
  for (const auto& language : languages) {
    SCOPED_TRACE(language.language);
    TFormatSettings fs = saved;
    fs.ShortDateFormat = language.short_date;
    fs.DateSeparator = language.separator;
    fs.TimeSeparator = ':';
    ReplaceFormatSettings(fs);
    date->ApplyFormat();
    time->ApplyFormat();
    for (const Case& c : language.cases) {
      TDateTimePicker* field = c.date ? date : time;
      TWinControl* next = c.date ? static_cast<TWinControl*>(time) : other;
      for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE(std::string(c.typed) + " from field " + std::to_string(start));
        field->SetDateTime(language.proposed);
        const std::string shown = field->ShownText();
        ASSERT_EQ(test::FieldStarts(shown).size(), 3u) << shown;
        int changes = 0;
        field->OnChange = [&](TComponent*) { ++changes; };
        messages.clear();
        UserClick(field, test::FieldPoint(field, start));
        ASSERT_TRUE(field->Focused());
        UserType(c.typed);
        UserKey(VK_TAB);
        const double day = std::floor(field->DateTime()), part = field->DateTime() - day;
        if (c.taken < 0) {
          EXPECT_EQ(messages, std::vector<std::string>{"'" + std::string(c.typed) + "' is not a valid " +
                                                       (c.date ? "date" : "time")});
          EXPECT_EQ(field->ShownText(), c.typed);
          EXPECT_TRUE(field->Focused());
          EXPECT_DOUBLE_EQ(field->DateTime(), language.proposed);
          UserKey(VK_ESCAPE);
          EXPECT_EQ(field->ShownText(), shown);
          EXPECT_EQ(changes, 0);
        } else {
          EXPECT_TRUE(messages.empty()) << messages[0];
          if (c.date) {
            EXPECT_DOUBLE_EQ(day, c.taken);
            EXPECT_NEAR(part, EncodeTime(13, 50, 0, 0), 1e-9);  // the other part stays
          } else {
            EXPECT_NEAR(part, c.taken, 1e-9);
            EXPECT_DOUBLE_EQ(day, std::floor(language.proposed));
          }
          EXPECT_EQ(field->ShownText(),
                    c.date ? FormatDateTime(language.short_date, c.taken) : FormatDateTime("hh:nn:ss", c.taken));
          EXPECT_EQ(changes, 1);
          EXPECT_TRUE(next->Focused()) << "Tab leaves the field";
        }
        EXPECT_FALSE(field->Typing());
        field->OnChange = nullptr;
      }
    }
    // A part typed into its own field changes that part only: the year, the day, the minutes.
    uint16_t year = 0, month = 0, day = 0;
    DecodeDate(language.proposed, year, month, day);
    const struct {
      TDateTimePicker* field;
      int start;
      const char* typed;
      TDateTime taken;
    } parts[] = {
        {date, 2, "2024", EncodeDate(2024, month, day) + EncodeTime(13, 50, 0, 0)},
        {time, 1, "7", std::floor(language.proposed) + EncodeTime(13, 7, 0, 0)},
    };
    for (const auto& p : parts) {
      SCOPED_TRACE(p.typed);
      p.field->SetDateTime(language.proposed);
      messages.clear();
      UserClick(p.field, test::FieldPoint(p.field, p.start));
      UserType(p.typed);
      UserKey(VK_RETURN);
      EXPECT_TRUE(messages.empty()) << messages[0];
      EXPECT_NEAR(p.field->DateTime(), p.taken, 1e-9);
    }
    // Backspace takes back the last key, also one that made the typing a whole date.
    date->SetDateTime(language.proposed);
    messages.clear();
    UserClick(date, test::FieldPoint(date, 2));
    UserType(std::string("01") + language.separator + "06");
    UserKey(VK_BACK);
    UserKey(VK_BACK);
    EXPECT_EQ(date->ShownText(), language.separator == '.' ? "01.12.2026" : "01/11/2026");
    UserType(std::string("05") + language.separator + "2024");
    UserKey(VK_RETURN);
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_DOUBLE_EQ(std::floor(date->DateTime()),
                     language.separator == '.' ? EncodeDate(2024, 5, 1) : EncodeDate(2024, 1, 5));
    // A date typed from its year, Tab, and a time typed at once: the time lands in the time field.
    date->SetDateTime(language.proposed);
    time->SetDateTime(language.proposed);
    messages.clear();
    UserClick(date, test::FieldPoint(date, 2));
    UserType(language.separator == '.' ? "06.05.2027" : "5/6/2027");
    UserKey(VK_TAB);
    ASSERT_TRUE(time->Focused());
    UserType("08:30:15");
    UserKey(VK_TAB);
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_DOUBLE_EQ(std::floor(date->DateTime()), EncodeDate(2027, 5, 6));
    EXPECT_NEAR(time->DateTime() - std::floor(time->DateTime()), EncodeTime(8, 30, 15, 0), 1e-9);
  }
  SetMessageDlgAnswerer(nullptr);
  ReplaceFormatSettings(saved);
}

// A form with a date picker, its default button OK (access key O), a speed button (access key S)
// and an edit:
// each press of a button records the picker's value as the button saw it.
struct TypedDateForm {
  TypedDateForm() : form(nullptr) {
    us.ShortDateFormat = "m/d/yyyy";
    us.DateSeparator = '/';
    ReplaceFormatSettings(us);
    SetMessageDlgAnswerer([this](const std::string& msg, TMsgDlgType, TMsgDlgButtons) {
      messages.push_back(msg);
      return static_cast<int>(mrOk);
    });
    form.SetBounds(0, 0, 300, 140);
    picker = new TDateTimePicker(&form);
    picker->SetParent(&form);
    picker->SetBounds(10, 10, 186, 21);
    edit = new TEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 40, 100, 21);
    ok = new TButton(&form);
    ok->SetParent(&form);
    ok->SetBounds(10, 100, 75, 25);
    ok->SetCaption("&OK");
    ok->SetDefault(true);
    speed = new TSpeedButton(&form);
    speed->SetParent(&form);
    speed->SetBounds(100, 100, 60, 22);
    speed->SetCaption("&Speed");
    for (TControl* button : {static_cast<TControl*>(ok), static_cast<TControl*>(speed)})
      button->OnClick = [this](TComponent*) { seen.push_back(picker->DateTime()); };
    form.Show();
  }
  ~TypedDateForm() {
    SetMessageDlgAnswerer(nullptr);
    ReplaceFormatSettings(saved);
  }
  // Clicks into the picker's first field and types.
  void Type(const std::string& text) {
    UserClick(picker, {4, picker->Height() / 2});
    ASSERT_TRUE(picker->Focused());
    UserType(text);
  }
  const TFormatSettings saved = FormatSettings;
  TFormatSettings us = saved;
  TForm form;
  TDateTimePicker* picker;
  TEdit* edit;
  TButton* ok;
  TSpeedButton* speed;
  std::vector<double> seen;
  std::vector<std::string> messages;
};

// Every way of pressing a button first takes the value being typed, as leaving the field does:
// the button acts on the typed date. A typed value that is no date is refused once, and the
// press does not go on.
TEST(StdControls, EveryPressOfAButtonTakesTheValueBeingTyped) {
  TypedDateForm f;
  const TDateTime proposed = EncodeDate(2026, 11, 11);
  const struct {
    const char* way;
    std::function<void()> press;
  } ways[] = {
      {"access key", [] { UserKey('O', ssAlt); }},
      {"Return", [] { UserKey(VK_RETURN); }},
      {"click on the button", [&] { UserClick(f.ok); }},
      {"click on a speed button", [&] { UserClick(f.speed); }},
      {"access key of a speed button", [] { UserKey('S', ssAlt); }},
  };
  for (const auto& w : ways) {
    SCOPED_TRACE(w.way);
    f.picker->SetDateTime(proposed);
    f.seen.clear();
    f.messages.clear();
    f.Type("5/31/2024");
    w.press();
    EXPECT_EQ(f.seen, std::vector<double>{EncodeDate(2024, 5, 31)});
    EXPECT_FALSE(f.picker->Typing());
    EXPECT_TRUE(f.messages.empty()) << f.messages[0];

    f.seen.clear();
    f.Type("2/30/2024");
    w.press();
    EXPECT_TRUE(f.seen.empty()) << "the press goes on after a refused date";
    EXPECT_EQ(f.messages, std::vector<std::string>{"'2/30/2024' is not a valid date"});
    EXPECT_DOUBLE_EQ(f.picker->DateTime(), EncodeDate(2024, 5, 31));
    EXPECT_TRUE(f.picker->Focused()) << "the field is not left";
    EXPECT_EQ(f.picker->ShownText(), "2/30/2024");
  }
}

// Cancel takes no value: a press of it drops the date being typed, also one that is no date, and
// goes on.
TEST(StdControls, CancelDropsTheValueBeingTyped) {
  TypedDateForm f;
  auto* cancel = new TButton(&f.form);
  cancel->SetParent(&f.form);
  cancel->SetBounds(170, 100, 75, 25);
  cancel->SetCaption("&Cancel");
  cancel->SetCancel(true);
  cancel->OnClick = [&](TComponent*) { f.seen.push_back(f.picker->DateTime()); };
  const TDateTime proposed = EncodeDate(2026, 11, 11);
  const struct {
    const char* way;
    std::function<void()> press;
  } ways[] = {
      {"click", [&] { UserClick(cancel); }},
      {"access key", [] { UserKey('C', ssAlt); }},
  };
  for (const auto& w : ways) {
    for (const char* typed : {"2/30/2024", "5/31/2024"}) {
      SCOPED_TRACE(std::string(w.way) + " " + typed);
      f.picker->SetDateTime(proposed);
      f.seen.clear();
      f.messages.clear();
      f.Type(typed);
      w.press();
      EXPECT_EQ(f.seen, std::vector<double>{proposed});
      EXPECT_TRUE(f.messages.empty()) << f.messages[0];
      EXPECT_FALSE(f.picker->Typing());
      EXPECT_EQ(f.picker->ShownText(), "11/11/2026");
    }
  }
}

// Keys of a road into a picker: digits and separators as typed; B Backspace, D Delete, L Left,
// R Right, H Home, E End, X Ctrl+Backspace (the native field's own key).
void Press(const std::string& road) {
  for (char c : road) {
    switch (c) {
      case 'B': UserKey(VK_BACK); break;
      case 'D': UserKey(VK_DELETE); break;
      case 'L': UserKey(VK_LEFT); break;
      case 'R': UserKey(VK_RIGHT); break;
      case 'H': UserKey(VK_HOME); break;
      case 'E': UserKey(VK_END); break;
      case 'X': UserKey(VK_BACK, ssCtrl); break;
      default: UserType(std::string(1, c));
    }
  }
}

// Digits land in the field the cursor is in, also after Backspace emptied it, and the arrows,
// Home and End go from field to field; Delete empties a field. A typed value is taken as the field
// shows it, or refused naming it as shown, which the field keeps: OK's access key refuses it again.
TEST(StdControls, DateTimePickerTypesIntoTheFieldOfTheCursor) {
  TypedDateForm f;
  auto* time = new TDateTimePicker(&f.form);
  time->SetParent(&f.form);
  time->SetBounds(120, 40, 120, 21);
  time->SetKind(TDateTimeKind::dtkTime);
  enum { kYearsLastDigit = -1, kAfterTheText = 3 };
  const struct {
    bool german;
    bool date;  // else the time
    int click;  // the field clicked into (from 0, as shown), or a place of the enum
    const char* road;
    const char* shown;  // when the road ends in Tab
    const char* taken;  // as the field then shows it; nullptr: refused
  } cases[] = {
      {false, true, kAfterTheText, "BBBB", "5/6/", nullptr},
      {false, true, kAfterTheText, "BBBB1899", "5/6/1899", nullptr},
      {false, true, kYearsLastDigit, "BBBB1899", "5/6/1899", nullptr},
      {false, true, kAfterTheText, "X1899", "5/6/1899", nullptr},
      {false, true, kAfterTheText, "BB25", "5/6/2025", "5/6/2025"},
      {false, true, 2, "10000", "5/6/10000", nullptr},
      {false, true, 2, "2024/", "5/6/2024/", nullptr},
      {false, true, 2, "12/24/2025", "12/24/2025", "12/24/2025"},
      {false, true, 0, "R7", "5/7/2024", "5/7/2024"},
      {false, true, 2, "LL3", "3/6/2024", "3/6/2024"},
      {false, true, 2, "H12", "12/6/2024", "12/6/2024"},
      {false, true, 0, "E1999", "5/6/1999", "5/6/1999"},
      {false, true, 1, "D", "5//2024", nullptr},
      {false, true, 1, "D9", "5/9/2024", "5/9/2024"},
      {false, false, 1, "D", "13::00", nullptr},
      {false, false, kAfterTheText, "B5", "13:50:05", "13:50:05"},
      {true, true, kAfterTheText, "BBBB1899", "06.05.1899", nullptr},
      {true, true, kYearsLastDigit, "BBBB1899", "06.05.1899", nullptr},
      {true, true, 2, "10000", "06.05.10000", nullptr},
      {true, true, 0, "R12", "06.12.2024", "06.12.2024"},
  };
  const TDateTime value = EncodeDate(2024, 5, 6) + EncodeTime(13, 50, 0, 0);
  // The window is active before the first click, as it is for a user.
  UserClick(f.edit);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.german ? "German " : "English ") + c.road + " from " + std::to_string(c.click));
    TFormatSettings fs = f.us;
    fs.TimeSeparator = ':';
    if (c.german) {
      fs.ShortDateFormat = "dd.mm.yyyy";
      fs.DateSeparator = '.';
    }
    ReplaceFormatSettings(fs);
    TDateTimePicker* field = c.date ? f.picker : time;
    field->ApplyFormat();
    field->SetDateTime(value);
    f.messages.clear();
    f.seen.clear();
    const int last = static_cast<int>(field->ShownText().size()) - 1;
    UserClick(field, c.click == kYearsLastDigit ? TextPointOf(field, last) : test::FieldOrEndPoint(field, c.click));
    ASSERT_TRUE(field->Focused());
    Press(c.road);
    EXPECT_EQ(field->ShownText(), c.shown);
    UserKey(VK_TAB);
    if (c.taken) {
      EXPECT_TRUE(f.messages.empty()) << f.messages[0];
      EXPECT_FALSE(field->Typing());
      EXPECT_EQ(field->ShownText(), c.taken);
      EXPECT_EQ(test::ShownValue(field), c.taken);
      continue;
    }
    const std::string refusal = std::string("'") + c.shown + "' is not a valid " + (c.date ? "date" : "time");
    EXPECT_EQ(f.messages, std::vector<std::string>{refusal});
    EXPECT_EQ(field->ShownText(), c.shown);
    EXPECT_TRUE(field->Focused());
    UserKey('O', ssAlt);
    EXPECT_EQ(f.messages, (std::vector<std::string>{refusal, refusal}));
    EXPECT_TRUE(f.seen.empty()) << "OK took a value";
    EXPECT_EQ(field->ShownText(), c.shown);
    EXPECT_DOUBLE_EQ(field->DateTime(), value);
    UserKey(VK_ESCAPE);
    EXPECT_EQ(field->ShownText(), test::ShownValue(field));
  }
}

// A user's random keys over a date and a time picker, in a language's dates (see
// support/picker_walk.h for what holds after every step); OK's access key and Return press OK
// only once the value typed is taken.
void WalkDateAndTimeKeys(bool german, unsigned seed) {
  TypedDateForm f;
  auto* time = new TDateTimePicker(&f.form);
  time->SetParent(&f.form);
  time->SetBounds(120, 40, 120, 21);
  time->SetKind(TDateTimeKind::dtkTime);
  f.ok->OnClick = [&](TComponent*) {
    EXPECT_FALSE(f.picker->Typing() || time->Typing()) << "OK was pressed before the typed value was taken";
  };
  TFormatSettings fs = f.us;
  fs.TimeSeparator = ':';
  if (german) {
    fs.ShortDateFormat = "dd.mm.yyyy";
    fs.DateSeparator = '.';
  }
  ReplaceFormatSettings(fs);
  for (TDateTimePicker* p : {f.picker, time}) {
    p->ApplyFormat();
    p->SetDateTime(EncodeDate(2024, 5, 6) + EncodeTime(13, 50, 0, 0));
  }
  UserClick(f.edit);
  test::TPickerWalk walk;
  walk.Pickers = {f.picker, time};
  walk.TakeMessages = [&] { return std::exchange(f.messages, {}); };
  walk.Run(test::WalkSeed(seed), 600);
}

// Walks in English and German dates (true), each from two seeds.
class DateTimePickerKeysWalk : public ::testing::TestWithParam<std::tuple<bool, unsigned>> {};
TEST_P(DateTimePickerKeysWalk, KeepsWhatTheFieldsShow) {
  WalkDateAndTimeKeys(std::get<0>(GetParam()), std::get<1>(GetParam()));
}
INSTANTIATE_TEST_SUITE_P(StdControls, DateTimePickerKeysWalk,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(50624u, 60524u)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, unsigned>>& info) {
                           return std::string(std::get<0>(info.param) ? "German" : "English") +
                                  std::to_string(std::get<1>(info.param));
                         });

TEST(StdControls, SpeedButtonsOfAGroupLatchOneAtATime) {
  TForm form(nullptr);
  auto* a = new TSpeedButton(&form);
  auto* b = new TSpeedButton(&form);
  auto* loose = new TSpeedButton(&form);
  for (auto* s : {a, b, loose}) s->SetParent(&form);
  a->SetGroupIndex(1);
  b->SetGroupIndex(1);
  loose->SetDown(true);
  EXPECT_FALSE(loose->Down());  // no group: never down
  a->SetDown(true);
  b->SetDown(true);
  EXPECT_FALSE(a->Down());
  EXPECT_TRUE(b->Down());
  b->SetDown(false);  // without AllowAllUp the last one stays down
  EXPECT_TRUE(b->Down());
}

// A press and release with the mouse over a speed button clicks it once, grouped or not; a
// press released elsewhere clicks nothing and leaves the group as it was.
TEST(StdControls, SpeedButtonsClickOnceOnAPressAndReleaseOverThem) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 100);
  auto* loose = new TSpeedButton(&form);
  auto* a = new TSpeedButton(&form);
  auto* b = new TSpeedButton(&form);
  std::vector<std::string> clicks;
  int left = 10;
  for (auto [button, name] : {std::pair{loose, "loose"}, std::pair{a, "a"}, std::pair{b, "b"}}) {
    button->SetParent(&form);
    button->SetBounds(left, 10, 23, 22);
    button->OnClick = [&clicks, name = std::string(name)](TComponent*) { clicks.push_back(name); };
    left += 30;
  }
  a->SetGroupIndex(1);
  b->SetGroupIndex(1);
  form.Show();

  UserClick(loose);
  EXPECT_EQ(clicks, std::vector<std::string>{"loose"});
  EXPECT_FALSE(loose->Down());
  UserClick(a);
  UserClick(b);
  EXPECT_EQ(clicks, (std::vector<std::string>{"loose", "a", "b"}));
  EXPECT_FALSE(a->Down());
  EXPECT_TRUE(b->Down());
  UserClick(b);  // the down one stays down and still clicks
  EXPECT_TRUE(b->Down());
  EXPECT_EQ(clicks.size(), 4u);

  // Pressed, then released outside the button (over the form, and over another button).
  clicks.clear();
  UserPress(a, {5, 5});
  UserMove(a, {-40, 5});
  UserRelease(a, {-40, 5});
  UserPress(loose, {5, 5});
  UserRelease(loose, {120, 50});
  EXPECT_TRUE(clicks.empty());
  EXPECT_TRUE(b->Down());
  EXPECT_FALSE(a->Down());

  // A disabled button takes no click.
  loose->SetEnabled(false);
  UserClick(loose);
  EXPECT_TRUE(clicks.empty());
}

// A click whose handler runs a message box, while the program's other work frees the panel that
// holds the button (a speed button, and a push button of its own window): the mouse release that
// clicked it ends without touching the freed button or its window, and the form takes the mouse
// afterwards.
TEST(StdControls, AButtonFreedWhileItsClickShowsAMessageEndsCleanly) {
  enum TWay { kSpeedButton, kPushButton, kAccessKey };
  for (const TWay way : {kSpeedButton, kPushButton, kAccessKey}) {
    const bool windowed = way != kSpeedButton;
    SCOPED_TRACE(way == kSpeedButton ? "speed button" : way == kPushButton ? "push button" : "access key");
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetBounds(0, 0, 200, 60);
    TControl* button = windowed ? static_cast<TControl*>(new TButton(panel)) : new TSpeedButton(panel);
    button->SetParent(panel);
    button->SetBounds(10, 10, 60, 22);
    button->SetCaption("&Read");
    int answered = 0;
    button->OnClick = [&](TComponent*) { answered = MessageDlg("Battery", TMsgDlgType::mtInformation, mbOK); };
    form.Show();
    TTimer reader(nullptr);
    reader.SetInterval(20);
    reader.OnTimer = [&](TComponent*) {
      TModalWindow box;
      if (!TopModalWindow(box) || box.Form) return;
      reader.SetEnabled(false);
      delete panel;  // the rebuild that happens while the box is open
      panel = nullptr;
      EXPECT_TRUE(UserClickDialogButton("OK"));
    };
    if (way == kAccessKey) {
      UserClick(&form, {20, 80});  // the keys go to the form
      UserKey('R', ssAlt);
    } else {
      UserClick(button);
    }
    EXPECT_EQ(answered, mrOk);
    EXPECT_EQ(panel, nullptr);
    int clicks = 0;
    form.OnClick = [&](TComponent*) { ++clicks; };
    UserClick(&form, {20, 80});
    EXPECT_EQ(clicks, 1);
  }
}

// A dialog worked with the keyboard: three edits, a memo, OK (the default button) and Cancel.
struct KeyboardDialog {
  KeyboardDialog() : form(nullptr) {
    form.SetBounds(100, 100, 300, 200);
    int top = 10;
    for (TEdit** e : {&a, &b, &c}) {
      *e = new TEdit(&form);
      (*e)->SetParent(&form);
      (*e)->SetBounds(10, top, 120, 22);
      top += 30;
    }
    memo = new TMemo(&form);
    memo->SetParent(&form);
    memo->SetBounds(140, 10, 150, 80);
    ok = new TButton(&form);
    cancel = new TButton(&form);
    for (TButton* button : {ok, cancel}) {
      button->SetParent(&form);
      button->SetBounds(button == ok ? 10 : 100, 150, 75, 25);
      button->SetCaption(button == ok ? "OK" : "Cancel");
      button->SetModalResult(button == ok ? mrOk : mrCancel);
    }
    ok->SetDefault(true);
    cancel->SetCancel(true);
  }
  // Shows the dialog modally; the user's steps run once it is open and its active control has the
  // focus, as a user types only into a dialog that stands: a key sent earlier lands where the focus
  // is before the shown form gives it to its active control.
  int Run(const std::function<void()>& user) {
    const test::TModalDriver driver({[&](TForm&) {
      user();
      // A dialog the keys did not close is closed here, so that the test ends.
      if (form.ModalResult() == mrNone) form.SetModalResult(mrAbort);
    }});
    return form.ShowModal();
  }
  TForm form;
  TEdit *a, *b, *c;
  TMemo* memo;
  TButton *ok, *cancel;
};

// Enter presses the default button and Escape the cancel button, from an edit; on a focused
// button Enter presses that one; a memo keeps its Enter. The keys go to the active control, also
// when the dialog is shown again.
TEST(StdControls, DialogKeysPressTheDefaultAndTheCancelButton) {
  // The program's window, whose edit has the keys before and between the dialogs.
  TForm main(nullptr);
  main.SetBounds(0, 0, 500, 400);
  auto* field = new TEdit(&main);
  field->SetParent(&main);
  main.Show();
  UserClick(field);
  KeyboardDialog d;
  d.form.SetActiveControl(d.b);
  EXPECT_EQ(d.Run([] {
    UserType("x");
    UserKey(VK_RETURN);
  }),
            mrOk);
  EXPECT_EQ(d.b->Text(), "x");
  UserClick(field);
  // Shown again: the keys go to the control that had the focus.
  EXPECT_EQ(d.Run([] {
    UserType("y");
    UserKey(VK_ESCAPE);
  }),
            mrCancel);
  EXPECT_EQ(d.b->Text(), "xy");
  // Enter on the focused Cancel button presses it, not the default one.
  EXPECT_EQ(d.Run([&] {
    d.cancel->SetFocus();
    UserKey(VK_RETURN);
  }),
            mrCancel);
  // A memo takes Enter as a new line.
  d.form.SetActiveControl(d.memo);
  EXPECT_EQ(d.Run([] {
    UserType("1");
    UserKey(VK_RETURN);
    UserType("2");
  }),
            mrAbort);
  EXPECT_EQ(d.memo->ShownText(), "1\n2");
  // Without a default button, Enter in an edit does nothing.
  d.ok->SetDefault(false);
  d.form.SetActiveControl(d.a);
  EXPECT_EQ(d.Run([] { UserKey(VK_RETURN); }), mrAbort);
  EXPECT_EQ(field->Text(), "");
}

// A dialog without a cancel button that shows one button only (a box with only OK) closes on
// Escape as on its title bar's close button; with a second button Escape does nothing there.
TEST(StdControls, EscapeClosesADialogWhoseOnlyButtonIsOk) {
  const struct {
    const char* name;
    std::function<void(KeyboardDialog&)> make;
    int answer;  // mrAbort: Escape left the dialog open
  } dialogs[] = {
      {"OK alone", [](KeyboardDialog& d) { d.cancel->SetVisible(false); }, mrCancel},
      {"OK alone, without a modal result",
       [](KeyboardDialog& d) {
         d.cancel->SetVisible(false);
         d.ok->SetModalResult(mrNone);
       },
       mrCancel},
      {"OK and a button without Cancel", [](KeyboardDialog& d) { d.cancel->SetCancel(false); }, mrAbort},
  };
  for (const auto& dialog : dialogs) {
    for (const bool on_button : {false, true}) {
      SCOPED_TRACE(std::string(dialog.name) + (on_button ? ", on the button" : ", in an edit"));
      KeyboardDialog d;
      dialog.make(d);
      d.form.SetActiveControl(on_button ? static_cast<TWinControl*>(d.ok) : d.a);
      EXPECT_EQ(d.Run([] { UserKey(VK_ESCAPE); }), dialog.answer);
    }
  }
}

// Tab walks the dialog's controls in its tab order, Shift+Tab back, round the end.
TEST(StdControls, TabWalksTheControlsInTheFormsTabOrder) {
  KeyboardDialog d;
  EXPECT_EQ(d.c->TabOrder(), 2);
  d.c->SetTabOrder(0);
  EXPECT_EQ(d.c->TabOrder(), 0);
  EXPECT_EQ(d.a->TabOrder(), 1);
  EXPECT_EQ(d.b->TabOrder(), 2);
  d.cancel->SetTabOrder(99);  // past the end: last
  EXPECT_EQ(d.cancel->TabOrder(), 5);
  d.form.SetActiveControl(d.a);
  d.Run([&] {
    UserKey(VK_TAB);
    UserType("b");
    UserKey(VK_TAB, ssShift);
    UserKey(VK_TAB, ssShift);
    UserType("c");
    for (int i = 0; i < 7; ++i) UserKey(VK_TAB);  // round the end: a, b, memo, OK, Cancel, c, a
    UserType("a");
  });
  EXPECT_EQ(d.a->Text(), "a");
  EXPECT_EQ(d.b->Text(), "b");
  EXPECT_EQ(d.c->Text(), "c");
}

TEST(StdControls, LabelSizesItselfToItsCaption) {
  TForm form(nullptr);
  auto* label = new TLabel(&form);
  label->SetParent(&form);
  label->SetCaption("A longer caption");
  int w = label->Width();
  label->SetCaption("Short");
  EXPECT_LT(label->Width(), w);
  EXPECT_EQ(label->Width(), ScreenCanvas().TextWidth("Short"));
}

TEST(StdControls, PanelClientAreaExcludesBevelsAndBorder) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 200, 200);
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  panel->SetBounds(0, 0, 100, 100);
  panel->SetBorderWidth(3);
  auto* child = new TPanel(&form);
  child->SetParent(panel);
  child->SetAlign(TAlign::alClient);
  EXPECT_EQ(child->BoundsRect(), Rect(4, 4, 96, 96));
}

TEST(StdControls, MemoKeepsWholeLinesAndShowsThem) {
  TForm form(nullptr);
  auto* memo = new TMemo(&form);
  memo->SetParent(&form);
  memo->SetReadOnly(true);
  memo->SetWordWrap(false);
  for (const char* line : {"first", "Grüße", "", "last"}) memo->AddLine(line);
  memo->DeleteLine(0);
  memo->DeleteLine(7);  // outside: nothing
  EXPECT_EQ(memo->Lines(), (std::vector<std::string>{"Grüße", "", "last"}));
  EXPECT_EQ(memo->ShownText(), "Grüße\n\nlast");
  EXPECT_TRUE(memo->ReadOnly());
  EXPECT_FALSE(memo->WordWrap());
  memo->ClearLines();
  EXPECT_EQ(memo->LineCount(), 0);
  EXPECT_EQ(memo->ShownText(), "");
}

// Text typed into a memo reaches its lines and its change event; lines set by the program do not
// fire it. The lines join with CR LF.
TEST(StdControls, MemoReportsTheUsersEditsAndJoinsLinesWithCrLf) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 200);
  auto* memo = new TMemo(&form);
  memo->SetParent(&form);
  int changes = 0;
  memo->OnChange = [&](TComponent*) { ++changes; };
  memo->SetLinesText("Door open\r\nchecked");
  EXPECT_EQ(memo->Lines(), (std::vector<std::string>{"Door open", "checked"}));
  EXPECT_EQ(changes, 0);
  form.Show();
  UserClick(memo);
  UserKey(VK_END, ssCtrl);
  UserType("!");
  UserKey(VK_RETURN);
  UserType("ok");
  EXPECT_EQ(changes, 4);  // "!", the line break, "o" and "k"
  EXPECT_EQ(memo->LinesText(), "Door open\r\nchecked!\r\nok");
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A shown form whose window is active, so that focus and keys reach its controls.
struct KeyForm : ::testing::Test {
  std::vector<std::string> log;
  TForm form{nullptr};
  void SetUp() override {
    form.SetBounds(0, 0, 300, 300);
    form.Show();
    Application->ProcessMessages();
  }
  template <class C>
  C* Add(const std::string& name, int top) {
    auto* c = new C(&form);
    c->SetParent(&form);
    c->SetTop(top);
    c->OnEnter = [this, name](TComponent*) { log.push_back("enter " + name); };
    c->OnExit = [this, name](TComponent*) { log.push_back("exit " + name); };
    c->OnKeyDown = [this, name](TComponent*, uint16_t& key, TShiftState) {
      log.push_back("down " + name + " " + std::to_string(key));
    };
    c->OnKeyPress = [this, name](TComponent*, char& ch) { log.push_back(std::string("press ") + name + " " + ch); };
    c->OnKeyUp = [this, name](TComponent*, uint16_t& key, TShiftState) {
      log.push_back("up " + name + " " + std::to_string(key));
    };
    return c;
  }
  void Focus(TWinControl* c) {
    c->SetFocus();
    Application->ProcessMessages();
    ASSERT_TRUE(c->Focused());
  }
};

TEST_F(KeyForm, FocusMovingBetweenStandardControlsExitsThenEnters) {
  auto* edit = Add<TEdit>("edit", 0);
  auto* button = Add<TButton>("button", 40);
  auto* combo = Add<TComboBox>("combo", 80);
  auto* list = Add<TListBox>("list", 120);
  Focus(edit);
  Focus(button);
  Focus(combo);
  Focus(list);
  Focus(edit);
  EXPECT_EQ(log, (std::vector<std::string>{"enter edit", "exit edit", "enter button", "exit button", "enter combo",
                                           "exit combo", "enter list", "exit list", "enter edit"}));
}

TEST_F(KeyForm, KeysReachStandardControlsAndClearedKeysStayOutOfTheText) {
  auto* edit = Add<TEdit>("edit", 0);
  auto* combo = Add<TComboBox>("combo", 40);
  struct Case {
    TWinControl* control;
    std::string name;
  };
  for (const Case& c : {Case{edit, "edit"}, Case{combo, "combo"}}) {
    SCOPED_TRACE(c.name);
    Focus(c.control);
    log.clear();
    SendKeyForTest('A', 'a');
    EXPECT_EQ(log,
              (std::vector<std::string>{"down " + c.name + " 65", "press " + c.name + " a", "up " + c.name + " 65"}));
    EXPECT_EQ(c.control->Text(), "a");

    // Cleared in KeyPress: no character; cleared in KeyDown: no KeyPress either; changed: the new one.
    auto press = c.control->OnKeyPress;
    c.control->OnKeyPress = [&](TComponent* s, char& ch) {
      press(s, ch);
      if (ch == 'b') ch = 0;
      if (ch == 'd') ch = 'x';
    };
    auto down = c.control->OnKeyDown;
    c.control->OnKeyDown = [&](TComponent* s, uint16_t& key, TShiftState shift) {
      down(s, key, shift);
      if (key == 'C' || key == VK_BACK) key = 0;
    };
    log.clear();
    SendKeyForTest('B', 'b');
    SendKeyForTest('C', 'c');
    SendKeyForTest('D', 'd');
    EXPECT_EQ(c.control->Text(), "ax");
    EXPECT_EQ(log, (std::vector<std::string>{"down " + c.name + " 66", "press " + c.name + " b", "up " + c.name + " 66",
                                             "down " + c.name + " 67", "up " + c.name + " 67", "down " + c.name + " 68",
                                             "press " + c.name + " d", "up " + c.name + " 68"}));
    // An editing key cleared in KeyDown leaves the text alone too.
    SendKeyForTest(VK_BACK, 0);
    EXPECT_EQ(c.control->Text(), "ax");
  }
}

TEST(StdControlsFocus, FreeingAFormRaisesNoFocusEventsOnItsControls) {
  int events = 0;
  {
    TForm form(nullptr);
    form.Show();
    Application->ProcessMessages();
    for (int i = 0; i < 3; ++i) {
      auto* edit = new TEdit(&form);
      edit->SetParent(&form);
      edit->SetTop(i * 30);
      edit->OnEnter = edit->OnExit = [&](TComponent*) { ++events; };
    }
    static_cast<TWinControl*>(form.Controls(2))->SetFocus();
    Application->ProcessMessages();
    events = 0;
  }
  EXPECT_EQ(events, 0);
}

TEST_F(KeyForm, ClearedKeyLeavesTheListSelectionAlone) {
  auto* list = Add<TListBox>("list", 0);
  list->Items().Add("one");
  list->Items().Add("two");
  list->SetItemIndex(0);
  Focus(list);
  SendKeyForTest(VK_DOWN, 0);
  EXPECT_EQ(list->ItemIndex(), 1);
  list->OnKeyDown = [](TComponent*, uint16_t& key, TShiftState) { key = 0; };
  SendKeyForTest(VK_UP, 0);
  EXPECT_EQ(list->ItemIndex(), 1);
}

}  // namespace
}  // namespace qv

namespace qv {

// A click on an item's button checks it alone and fires the group's OnClick once; ItemIndex
// set from code does the same.
TEST(StdControls, ARadioGroupTakesTheClickedItem) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 240, 160);
  auto* group = new TRadioGroup(&form);
  group->SetParent(&form);
  group->SetBounds(10, 10, 200, 120);
  group->SetItems({"one", "two", "three"});
  form.Show();
  int clicks = 0;
  group->OnClick = [&](TComponent*) { ++clicks; };
  EXPECT_EQ(group->ItemIndex(), -1);
  TRadioButton* third = group->Button(2);
  SendMouseForTest(third, WM_LBUTTONDOWN, {6, 8});
  SendMouseForTest(third, WM_LBUTTONUP, {6, 8});
  EXPECT_EQ(group->ItemIndex(), 2);
  EXPECT_TRUE(third->Checked());
  EXPECT_EQ(clicks, 1);
  group->SetItemIndex(0);
  EXPECT_EQ(clicks, 2);
  EXPECT_TRUE(group->Button(0)->Checked());
  EXPECT_FALSE(third->Checked());
  SendMouseForTest(group->Button(0), WM_LBUTTONDOWN, {6, 8});
  SendMouseForTest(group->Button(0), WM_LBUTTONUP, {6, 8});
  EXPECT_EQ(clicks, 2);  // already checked: no change
  SendMouseForTest(group->Button(1), WM_LBUTTONDOWN, {6, 8});
  SendMouseForTest(group->Button(1), WM_LBUTTONUP, {6, 8});
  EXPECT_EQ(group->ItemIndex(), 1);
  EXPECT_TRUE(group->Button(1)->Checked());
  EXPECT_FALSE(group->Button(0)->Checked());
  EXPECT_EQ(clicks, 3);
}

}  // namespace qv

namespace qv {
namespace {

// What the user types into a memo becomes its lines and is told through OnChange; lines the
// program puts in are not a change.
TEST(StdControls, MemoTakesTheUsersTypingIntoItsLines) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 200);
  auto* memo = new TMemo(&form);
  memo->SetParent(&form);
  int changes = 0;
  memo->OnChange = [&](TComponent*) { ++changes; };
  memo->AddLine("first");
  memo->ClearLines();
  EXPECT_EQ(changes, 0);
  form.Show();
  Application->ProcessMessages();
  UserClick(memo);
  UserType("ab");
  UserKey(VK_RETURN);
  UserType("c");
  EXPECT_EQ(memo->Lines(), (std::vector<std::string>{"ab", "c"}));
  EXPECT_EQ(changes, 4);
  UserKey(VK_BACK);
  UserKey(VK_BACK);
  UserKey(VK_BACK);
  UserKey(VK_BACK);
  EXPECT_TRUE(memo->Lines().empty());
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The user's mouse press reaches OnMouseDown before the button is checked; the arrow keys then go
// round the sibling radio buttons, passing over a disabled one, and check the one they reach.
// Buttons of another parent are a group of their own.
TEST(StdControls, RadioButtonsTakeThePressAndTheArrowKeys) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 300, 200);
  auto* box = new TGroupBox(&form);
  box->SetParent(&form);
  box->SetBounds(10, 10, 150, 150);
  std::vector<TRadioButton*> buttons;
  std::vector<std::string> events;
  for (const char* name : {"a", "b", "off", "c"}) {
    auto* b = new TRadioButton(&form);
    b->SetName(name);
    b->SetParent(box);
    b->SetText(name);
    b->SetBounds(8, 16 + 24 * static_cast<int>(buttons.size()), 120, 20);
    b->OnMouseDown = [&events, b](TComponent*, TMouseButton button, TShiftState, int, int) {
      events.push_back((button == TMouseButton::mbRight ? "right " : "") + std::string("press ") + b->Name() +
                       (b->Checked() ? " checked" : ""));
    };
    b->OnClick = [&events, b](TComponent*) { events.push_back("click " + b->Name()); };
    buttons.push_back(b);
  }
  buttons[2]->SetEnabled(false);
  auto* other = new TRadioButton(&form);
  other->SetParent(&form);
  other->SetBounds(180, 20, 100, 20);
  other->SetChecked(true);
  form.Show();

  UserClick(buttons[0]);
  EXPECT_EQ(events, (std::vector<std::string>{"press a", "click a"}));
  EXPECT_TRUE(buttons[0]->Focused());
  events.clear();
  UserClick(buttons[0]);  // the press is told again; the checked button stays checked
  EXPECT_EQ(events, (std::vector<std::string>{"press a checked"}));
  events.clear();
  UserRightClick(buttons[1], {4, 4});  // told, but no choice
  EXPECT_EQ(events, (std::vector<std::string>{"right press b"}));
  EXPECT_TRUE(buttons[0]->Checked());
  // The circle and the space right of the short caption both belong to the button.
  events.clear();
  UserClick(buttons[1], {6, 10});
  UserClick(buttons[0], {110, 10});
  EXPECT_EQ(events, (std::vector<std::string>{"press b", "click b", "press a", "click a"}));
  events.clear();

  struct Step {
    uint16_t key;
    int reached;
  };
  for (const Step& s : {Step{VK_DOWN, 1}, Step{VK_RIGHT, 3}, Step{VK_DOWN, 0}, Step{VK_UP, 3}, Step{VK_LEFT, 1}}) {
    events.clear();
    UserKey(s.key);
    TRadioButton* reached = buttons[static_cast<size_t>(s.reached)];
    EXPECT_EQ(events, std::vector<std::string>{"click " + reached->Name()}) << s.key;
    EXPECT_TRUE(reached->Focused()) << s.key;
    for (TRadioButton* b : buttons) EXPECT_EQ(b->Checked(), b == reached) << s.key << " " << b->Name();
  }
  EXPECT_TRUE(other->Checked());
}

// The arrow keys move the choice of a radio group, which tells each change through its OnClick.
TEST(StdControls, ARadioGroupFollowsTheArrowKeys) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 240, 160);
  auto* group = new TRadioGroup(&form);
  group->SetParent(&form);
  group->SetBounds(10, 10, 200, 120);
  group->SetItems({"one", "two", "three"});
  group->SetItemIndex(0);
  form.Show();
  std::vector<int> told;
  group->OnClick = [&](TComponent*) { told.push_back(group->ItemIndex()); };
  UserClick(group->Button(1));
  UserKey(VK_DOWN);
  UserKey(VK_DOWN);
  UserKey(VK_UP);
  EXPECT_EQ(told, (std::vector<int>{1, 2, 0, 2}));
  EXPECT_TRUE(group->Button(2)->Checked());
  EXPECT_FALSE(group->Button(0)->Checked());
}

}  // namespace
}  // namespace qv
