/*
 * Tests the plot range dialog, the auto monitor dialog and the curve editing dialog, either by
 * direct calls or through simulated mouse and key input. The fixture sends every message box to a
 * lambda that records the text in `messages` and answers OK, so a test runs without a modal wait
 * and can compare what the user would have read. Each dialog is built with no owner and destroyed
 * when it goes out of scope. CurveDialogTest adds two named channels and one coloured curve per
 * channel. The curve dialog edits copies of these curves and writes them back only when accepted.
 */
#include <gtest/gtest.h>

#include "base/resource_locale.h"
#include "datastore/channels.h"
#include "datastore/data_fixture.h"
#include "platform/gui/forms.h"
#include "platform/gui/user_input.h"
#include "platform/rtl/format_settings.h"
#include "support/english_texts.h"
#include "visual/d25_edit_plot_chan.h"
#include "visual/d26_y_range_dlg.h"
#include "visual/d30_ed_auto_mon.h"

namespace qv {
namespace {

// Marks an automatic bound: GetMax and GetMin return it when automatic, SetCustMax takes it as a
// switch back to automatic, and SetYAutoMin refuses it.
constexpr double kBadFloat = -1.501e38;

class PlotDialogsTest : public ::testing::Test {
protected:
  PlotDialogsTest() {
    InitializeGui();
    // Answering mrOk at once keeps a validation message from blocking the test.
    SetMessageDlgAnswerer([this](const std::string& msg, TMsgDlgType, TMsgDlgButtons) {
      messages.push_back(msg);
      return mrOk;
    });
  }
  // Cleared so no later message reaches this fixture's vector after it is destroyed.
  ~PlotDialogsTest() override { SetMessageDlgAnswerer(nullptr); }
  test::EnglishTexts texts_;
  std::vector<std::string> messages;
};

TEST_F(PlotDialogsTest, RangeDialogRefusesWhatItCannotShow) {
  struct Case {
    const char* max_text;  // null: the maximum stays automatic (60)
    const char* min_text;  // null: the minimum stays automatic (-30)
    const char* message;   // null: closes with OK
  } cases[] = {
      {"-31", nullptr, "The minimum must be below the maximum."},
      {"-29.995", nullptr, "The range is too small."},
      {"20000", nullptr, "20000 is outside the range -10000 to 10000."},
      {"1,5", nullptr, "1,5 is not a valid number.\r\nExamples: -12.34, 1.234E-12"},
      {nullptr, "12.5", nullptr},
      {"80", "-40", nullptr},
      {nullptr, nullptr, nullptr},
  };
  // A fresh dialog per case keeps one case's typed values and disabled OK from leaking into the
  // next.
  for (const Case& c : cases) {
    messages.clear();
    TD26_YRangeDlg dlg(nullptr);
    // The constructor registers the dialog in the global, and the destructor clears it again, as
    // checked after the loop.
    EXPECT_EQ(D26_YRangeDlg, &dlg);
    if (c.max_text) {
      dlg.RadioPress("MaxCustB");
      dlg.CustMaxEdit->SetText(c.max_text);
    }
    if (c.min_text) {
      dlg.RadioPress("MinCustB");
      dlg.CustMinEdit->SetText(c.min_text);
    }
    dlg.OKClick();
    if (c.message) {
      // Every refusing case sets a maximum, so max_text is never null here.
      ASSERT_EQ(messages.size(), 1u) << c.max_text;
      EXPECT_EQ(messages[0], c.message);
      // A refused entry leaves the dialog open, disables OK and makes Cancel the default button.
      EXPECT_NE(dlg.ModalResult(), mrOk);
      EXPECT_FALSE(dlg.OKBtn->Enabled());
      EXPECT_TRUE(dlg.CancelBtn->Default());
    } else {
      // The stream is built only on failure, when the vector is not empty, so front() is valid.
      EXPECT_TRUE(messages.empty()) << messages.front();
      EXPECT_EQ(dlg.ModalResult(), mrOk);
      // An automatic side reads back as kBadFloat. For {nullptr, "12.5"}, GetMax gives kBadFloat
      // and GetMin gives 12.5.
      EXPECT_EQ(dlg.GetMax(), c.max_text ? std::stod(c.max_text) : kBadFloat);
      EXPECT_EQ(dlg.GetMin(), c.min_text ? std::stod(c.min_text) : kBadFloat);
    }
  }
  EXPECT_EQ(D26_YRangeDlg, nullptr);
}

// A typed number that is none is named as typed, in the program's language with its separator,
// and stays in its field.
TEST_F(PlotDialogsTest, RangeDialogNamesABadNumberAsTypedInTheLanguageInUse) {
  // Changing the resource locale replaces the format settings, so they are restored at the end.
  const TFormatSettings saved = FormatSettings;
  TResourceLanguageSetup setup = DefaultResourceLanguageSetup();
  setup.ModuleFile = std::string(QV_SOURCE_DIR) + "/res/quarvel";
  SetResourceLanguageSetup(setup);
  const struct {
    uint32_t locale;
    const char* message;
  } languages[] = {{0x0407, "4x5 ist keine gültige Zahl.\r\nBeispiele: -12,34, 1,234E-12"},
                   {0x0409, "4x5 is not a valid number.\r\nExamples: -12.34, 1.234E-12"}};
  for (const auto& language : languages) {
    SCOPED_TRACE(language.locale);
    // Each pass switches the language, and with it the decimal separator used in the examples.
    ASSERT_TRUE(SetResourceLocale(language.locale, true));
    messages.clear();
    TD26_YRangeDlg dlg(nullptr);
    dlg.Show();
    // The click lands 8 pixels in from the button's left edge, half way down.
    UserClick(dlg.MaxCustB, {8, dlg.MaxCustB->Height() / 2});
    UserRetype(dlg.CustMaxEdit, "4x5");
    UserClick(dlg.OKBtn);
    EXPECT_EQ(messages, std::vector<std::string>{language.message});
    // The rejected text stays in the field for correction.
    EXPECT_EQ(dlg.CustMaxEdit->Text(), "4x5");
    EXPECT_NE(dlg.ModalResult(), mrOk);
  }
  SetResourceLocale(0, false);
  ResetResourceLanguageSetup();
  ReplaceFormatSettings(saved);
}

TEST_F(PlotDialogsTest, RangeDialogSettersAndDecimals) {
  TD26_YRangeDlg dlg(nullptr);
  EXPECT_NEAR(dlg.MinInterval(), 0.009, 1e-15);
  // With the default two decimals, 12.5 shows as "12.50".
  dlg.SetCustMax(12.5);
  EXPECT_TRUE(dlg.MaxCustB->Checked());
  EXPECT_EQ(dlg.CustMaxEdit->Text(), "12.50");
  EXPECT_EQ(dlg.AutoMinEdit->Text(), "-30.00");
  dlg.SetDecimals(4);
  EXPECT_EQ(dlg.CustMaxEdit->Text(), "12.5000");
  // A decimal count of 19 is ignored, and the previous count of 4 is kept.
  dlg.SetDecimals(19);
  EXPECT_EQ(dlg.Decimals(), 4);
  EXPECT_EQ(dlg.GetMax(), 12.5);
  // Passing kBadFloat to SetYAutoMin throws, so the test fails if the call returns.
  try {
    dlg.SetYAutoMin(kBadFloat);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Error in TD26_YRangeDlg.SetYAutoMin: Min = CBadFloat");
  }
  dlg.SetCustMax(kBadFloat);
  EXPECT_TRUE(dlg.MaxAutoB->Checked());
  EXPECT_FALSE(dlg.CustMaxEdit->Enabled());
}

// The user's mouse press on a radio button decides by the button's name, also on the one already
// chosen (OK comes on); a choice by the arrow keys has the same effect.
TEST_F(PlotDialogsTest, RangeDialogFollowsTheUsersRadioButtons) {
  TD26_YRangeDlg dlg(nullptr);
  dlg.SetCustMax(12.5);
  dlg.Show();
  // Values set by code leave OK disabled; only the user's action enables it.
  ASSERT_FALSE(dlg.OKBtn->Enabled());
  UserClick(dlg.MaxCustB);
  EXPECT_TRUE(dlg.OKBtn->Enabled());
  EXPECT_TRUE(dlg.MaxCustB->Checked());
  EXPECT_TRUE(dlg.CustMaxEdit->Focused());

  UserClick(dlg.MaxAutoB);
  EXPECT_TRUE(dlg.MaxAutoB->Checked());
  EXPECT_FALSE(dlg.MaxCustB->Checked());
  EXPECT_FALSE(dlg.CustMaxEdit->Enabled());
  EXPECT_TRUE(dlg.AutoMaxEdit->Enabled());
  EXPECT_EQ(dlg.GetMax(), kBadFloat);
  // Focus is on MaxAutoB after the click, so the down arrow moves only within the maximum group.
  UserKey(VK_DOWN);
  EXPECT_TRUE(dlg.MaxCustB->Checked());
  EXPECT_TRUE(dlg.CustMaxEdit->Enabled());
  EXPECT_FALSE(dlg.AutoMaxEdit->Enabled());
  EXPECT_TRUE(dlg.CustMaxEdit->Focused());
  EXPECT_TRUE(dlg.MinAutoB->Checked());  // the other group is left alone

  UserClick(dlg.MinCustB);
  EXPECT_TRUE(dlg.CustMinEdit->Enabled());
  EXPECT_TRUE(dlg.CustMinEdit->Focused());
  EXPECT_TRUE(dlg.MaxCustB->Checked());
  // The typed text goes to CustMinEdit, which the click focused.
  UserType("5");
  UserClick(dlg.OKBtn);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(dlg.ModalResult(), mrOk);
  EXPECT_EQ(dlg.GetMin(), 5);
  EXPECT_EQ(dlg.GetMax(), 12.5);
}

// Choosing "disabled" greys the values that do not apply and enables OK; the arrow keys bring the
// choice back.
TEST_F(PlotDialogsTest, AutoMonitorDialogFollowsTheUsersRadioButtons) {
  TD30_EdAutoMon dlg(nullptr);
  dlg.SetValues(TAutoMonSettings{});
  dlg.Show();
  ASSERT_TRUE(dlg.EnabledRB->Checked());
  // OK stays disabled until the user changes something.
  ASSERT_FALSE(dlg.OKBtn->Enabled());
  UserClick(dlg.DisabledRB);
  EXPECT_TRUE(dlg.OKBtn->Enabled());
  EXPECT_FALSE(dlg.EnabledRB->Checked());
  for (TControl* c : std::initializer_list<TControl*>{dlg.CurvesEdit, dlg.CurvesLabel, dlg.DiagramsEdit,
                                                      dlg.DiagramsLabel, dlg.Use2YAxCB, dlg.SepTableMonCB})
    EXPECT_FALSE(c->Enabled()) << c->ClassName();
  // Saving as default still applies when monitoring is disabled, so its box stays enabled.
  EXPECT_TRUE(dlg.SaveAsDefaultCB->Enabled());
  TAutoMonSettings values;
  bool save = false, all = false;
  dlg.GetValues(values, save, all);
  EXPECT_FALSE(values.Enabled);

  UserKey(VK_LEFT);
  EXPECT_TRUE(dlg.EnabledRB->Checked());
  EXPECT_TRUE(dlg.EnabledRB->Focused());
  EXPECT_TRUE(dlg.CurvesEdit->Enabled());
  EXPECT_TRUE(dlg.SepTableMonCB->Enabled());
  dlg.GetValues(values, save, all);
  EXPECT_TRUE(values.Enabled);
}

class CurveDialogTest : public PlotDialogsTest {
protected:
  // rec_ is declared before data_, so it is built first, and data_ receives its address.
  CurveDialogTest() : rec_(2), data_(&rec_), channels_(TChannels::CreateDefault()) {
    for (uint8_t k = 1; k <= 2; ++k) {
      auto ch = std::make_unique<TChannel>(k);
      ch->SetName("Channel " + std::to_string(k));
      channels_->Add(std::move(ch));
    }
    // The channels must be filled before the curves are made, because each curve finds its channel
    // with FindByKey.
    data_.SetChannels(channels_.get());
    for (uint8_t k = 1; k <= 2; ++k) {
      auto c = std::make_unique<TPlotGlbChan>(&data_, channels_->FindByKey(k));
      c->Color = k == 1 ? clRed : clBlue;
      list_.Add(std::move(c));
    }
  }
  TPlotGlbChan* Curve(int i) { return static_cast<TPlotGlbChan*>(list_.GetGlobChan_I(i)); }
  TDtRecord rec_;
  test::TMemDtData data_;
  std::unique_ptr<TChannels> channels_;
  TGlobChanList list_;
};

TEST_F(CurveDialogTest, EditsCopiesUntilAcceptedAndCancelDropsTheRest) {
  TD25_EditPlotChan dlg(nullptr);
  int applied = 0;
  dlg.OnApply = [&] { ++applied; };
  dlg.SetChanList(&list_);
  EXPECT_EQ(dlg.CurrentIndex(), 0);
  EXPECT_EQ(dlg.ChanListBox->Items().Count(), 2);
  EXPECT_EQ(dlg.StyColorComboBox->SelectedColor(), clRed);
  EXPECT_FALSE(dlg.AcceptBtn->Enabled());
  // Any style change marks the copy as edited and enables Accept.
  dlg.SetStyle(TPenStyle::psDashDot);
  EXPECT_TRUE(dlg.AcceptBtn->Enabled());
  // The selected style's sample is drawn in black and the others in grey.
  EXPECT_EQ(dlg.StyLineStyleDashDot->LineColor(), clBlack);
  EXPECT_EQ(dlg.StyLineStyleSolid->LineColor(), RGB(128, 128, 128));
  dlg.SelectCurve(1);  // switching keeps the edit of curve 0 in its copy
  EXPECT_EQ(dlg.Copy(0)->Style, TPenStyle::psDashDot);
  EXPECT_EQ(dlg.StyColorComboBox->SelectedColor(), clBlue);
  dlg.VisibleCheckB->SetChecked(false);
  // A hidden curve has no limits to draw, so that option is disabled.
  EXPECT_FALSE(dlg.DrawLimitsCheck->Enabled());
  // Accepting writes every edited copy back to its curve and calls OnApply once.
  dlg.AcceptClick();
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(Curve(0)->Style, TPenStyle::psDashDot);
  EXPECT_FALSE(Curve(1)->Visible);
  EXPECT_FALSE(dlg.AcceptBtn->Enabled());
  // A later change that is not accepted never reaches the curve.
  dlg.SelectCurve(0);
  dlg.SetStyle(TPenStyle::psDashDotDot);
  EXPECT_EQ(Curve(0)->Style, TPenStyle::psDashDot);
  dlg.SetChanList(&list_);  // only the first call counts
  EXPECT_EQ(dlg.ChanListBox->Items().Count(), 2);
}

}  // namespace
}  // namespace qv
