#pragma once
// A user's seeded random walk over the date and time pickers of a window: clicks into their
// fields (and after the text), digits, separators (and a letter), Backspace, Delete, the arrows,
// Home, End, Tab, Return, Escape and the access key of OK, each sent as a real input event.
// After every step:
// - a picker that is not being typed shows the value it holds (a date between 1900 and 9999);
// - a picker whose typing the step ended took the value its text showed, read by the runtime, or
//   (Escape) kept its value;
// - a picker whose typing a step refused keeps the text as typed and the focus, and the message
//   names that text; only a text that is no date or time is refused.
// The seed is printed; QV_WALK_SEED repeats a walk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/gui/date_time_picker.h"
#include "platform/gui/user_input.h"
#include "platform/rtl/convert_error.h"
#include "platform/rtl/date_time.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/format_settings.h"

namespace qv::test {

// QV_WALK_SEED when it is set, else `seed`; printed, so that a failing walk can be repeated.
inline unsigned WalkSeed(unsigned seed) {
  if (const char* s = std::getenv("QV_WALK_SEED")) seed = static_cast<unsigned>(std::strtoul(s, nullptr, 10));
  std::printf("walk seed %u (QV_WALK_SEED=%u repeats it)\n", seed, seed);
  return seed;
}

// The text a picker that is not being typed shows for its value.
inline std::string ShownValue(const TDateTimePicker* picker) {
  return FormatDateTime(picker->Kind() == TDateTimeKind::dtkDate ? FormatSettings.ShortDateFormat : "hh:nn:ss",
                        picker->DateTime());
}

// The value (the picker's part) a shown text reads as: three runs of digits between separators,
// a day from 1 January 1900 to 31 December 9999 read by the runtime in the program's order, or
// a time of day. False when the text is none.
inline bool ReadShown(TDateTimeKind kind, const std::string& text, TDateTime& out) {
  std::vector<std::string> runs(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(text[i])))
      runs.back() += text[i];
    else if (i > 0 && std::isdigit(static_cast<unsigned char>(text[i - 1])))
      runs.emplace_back();
    else
      return false;
  }
  if (runs.size() != 3) return false;
  for (const std::string& run : runs)
    if (run.empty() || run.size() > (kind == TDateTimeKind::dtkDate ? 4u : 2u)) return false;
  if (kind == TDateTimeKind::dtkTime)
    return TryEncodeTime(std::stoi(runs[0]), std::stoi(runs[1]), std::stoi(runs[2]), 0, out);
  const std::string sep(1, FormatSettings.DateSeparator);
  try {
    out = StrToDate(runs[0] + sep + runs[1] + sep + runs[2]);
  } catch (const Exception&) {
    return false;
  }
  return out >= EncodeDate(1900, 1, 1) && out < EncodeDate(9999, 12, 31) + 1;
}

// Where a user clicks into field `field` of a picker's text (its first digit, or where its digits
// would stand, after the separators of the fields before it), or, past the last field, after the
// text.
inline TPoint FieldOrEndPoint(TDateTimePicker* picker, int field) {
  const std::string text = picker->ShownText();
  int index = 0;
  for (int seps = 0; index < static_cast<int>(text.size()) && seps < field; ++index)
    seps += !std::isdigit(static_cast<unsigned char>(text[static_cast<size_t>(index)]));
  return TextPointOf(picker, field > 2 ? static_cast<int>(text.size()) : index);
}

struct TPickerWalk {
  std::vector<TDateTimePicker*> Pickers;
  // The messages shown since the last call.
  std::function<std::vector<std::string>()> TakeMessages;
  // A message of the window's own (its check on OK), allowed after any step.
  std::function<bool(const std::string&)> OwnMessage = [](const std::string&) { return false; };
  // Checks of the window's own after each step (and a dialog that OK or Cancel ended opened
  // again).
  std::function<void()> AfterStep = [] {};

  void Run(unsigned seed, int steps) {
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    struct TSeen {
      bool typing;
      std::string shown;
      TDateTime value;
    };
    std::string road;  // the steps so far, for the message of a failure
    for (int step = 0; step < steps && !::testing::Test::HasFailure(); ++step) {
      std::vector<TSeen> before;
      for (TDateTimePicker* p : Pickers) before.push_back({p->Typing(), p->ShownText(), p->DateTime()});
      bool escape = false;
      const int action = pick(100);
      if (action < 40) {
        const char digit = static_cast<char>('0' + pick(10));
        road += digit;
        UserType(std::string(1, digit));
      } else if (action < 48) {
        const char sep = "/.: x"[pick(5)];  // a letter too, which no field takes
        road += sep;
        UserType(std::string(1, sep));
      } else if (action < 70) {
        const uint16_t keys[] = {VK_BACK, VK_BACK, VK_DELETE, VK_LEFT, VK_RIGHT, VK_HOME, VK_END};
        const char* names[] = {"<Back>", "<Back>", "<Del>", "<Left>", "<Right>", "<Home>", "<End>"};
        const int k = pick(7);
        road += names[k];
        UserKey(keys[k]);
      } else if (action < 82) {
        const int p = pick(static_cast<int>(Pickers.size()));
        const int field = pick(4);  // 3: after the text
        road += "\n<click " + std::to_string(p) + ":" + std::to_string(field) + ">";
        UserClick(Pickers[static_cast<size_t>(p)], FieldOrEndPoint(Pickers[static_cast<size_t>(p)], field));
      } else {
        const int k = pick(4);
        road += k == 0 ? "<Tab>" : k == 1 ? "<Return>" : k == 2 ? "<Esc>" : "<Alt+O>";
        escape = k == 2;
        if (k == 3)
          UserKey('O', ssAlt);
        else
          UserKey(k == 0 ? VK_TAB : k == 1 ? VK_RETURN : VK_ESCAPE);
      }
      std::vector<std::string> messages = TakeMessages();
      for (size_t i = 0; i < Pickers.size(); ++i) {
        TDateTimePicker* p = Pickers[i];
        const TSeen& was = before[i];
        const TDateTimeKind kind = p->Kind();
        const double part =
            kind == TDateTimeKind::dtkDate ? std::floor(p->DateTime()) : p->DateTime() - std::floor(p->DateTime());
        if (!p->Typing()) {
          EXPECT_EQ(p->ShownText(), ShownValue(p));
          if (kind == TDateTimeKind::dtkDate) {
            EXPECT_GE(p->DateTime(), EncodeDate(1900, 1, 1));
            EXPECT_LT(p->DateTime(), EncodeDate(9999, 12, 31) + 1);
          }
        }
        if (!was.typing) continue;
        TDateTime read = 0;
        const bool valid = ReadShown(kind, was.shown, read);
        const std::string refusal =
            ConvertErrorText(kind == TDateTimeKind::dtkDate ? TConvertKind::ckDate : TConvertKind::ckTime, was.shown);
        const auto named = std::find(messages.begin(), messages.end(), refusal);
        if (named != messages.end()) {
          messages.erase(named);
          EXPECT_FALSE(valid) << "a valid text was refused";
          EXPECT_TRUE(p->Typing());
          EXPECT_EQ(p->ShownText(), was.shown) << "the refused text stays";
          EXPECT_TRUE(p->Focused());
          EXPECT_DOUBLE_EQ(p->DateTime(), was.value);
        } else if (!p->Typing() && escape) {
          EXPECT_DOUBLE_EQ(p->DateTime(), was.value);
        } else if (!p->Typing()) {
          EXPECT_TRUE(valid) << "a text that is no value was taken";
          if (valid) {
            EXPECT_NEAR(part, read, 1e-9) << "the value taken is not the one shown";
          }
        }
      }
      for (const std::string& m : messages) EXPECT_TRUE(OwnMessage(m)) << m;
      AfterStep();
      if (!::testing::Test::HasFailure()) continue;
      std::string shown;
      for (size_t i = 0; i < Pickers.size(); ++i)
        shown += "\npicker " + std::to_string(i) + " showed '" + before[i].shown + "', shows '" +
                 Pickers[i]->ShownText() + "'";
      ADD_FAILURE() << "seed " << seed << ", step " << step << shown << "\nthe road (a line a click):" << road;
    }
  }
};

}  // namespace qv::test
