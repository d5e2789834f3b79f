#include "shell/d22_about_box.h"

#include <gtest/gtest.h>

#include <map>

#include "base/info_data.h"
#include "controls/sty_background.h"
#include "platform/gui/ext_ctrls.h"
#include "platform/gui/forms.h"
#include "platform/gui/std_ctrls.h"
#include "platform/gui/user_input.h"

namespace qv {
namespace {

TEST(AboutBox, ShowsTheVersionTextsAndClosesWithOk) {
  InitializeGui();
  TInfoData info("Quarvel V2.0", "1999");
  InfoData = &info;
  bool acted = false;
  Application->OnIdle = [&](TComponent*, bool& done) {
    done = true;
    if (acted || !D22_AboutBox || !D22_AboutBox->Modal()) return;
    acted = true;
    EXPECT_EQ(D22_AboutBox->VersionLbl->Text(), "Quarvel V2.0");
    EXPECT_EQ(D22_AboutBox->YearLbl->Text(), info.CopyrightText());
    // OK centred under the panels, the form ending 5 pixels under it.
    EXPECT_EQ(D22_AboutBox->OKBtn->Left(), D22_AboutBox->Width() / 2 - 40);
    EXPECT_EQ(D22_AboutBox->OKBtn->Top(), D22_AboutBox->DevPanel->Top() + D22_AboutBox->DevPanel->Height() + 10);
    // Behind the panels a client-aligned gradient, nothing else.
    TStyBackground* back = D22_AboutBox->Background;
    EXPECT_EQ(back->ClassName(), "TStyBackground");
    EXPECT_EQ(back->Align(), TAlign::alClient);
    EXPECT_EQ(back->Width(), D22_AboutBox->ClientWidth());
    EXPECT_EQ(back->Height(), D22_AboutBox->ClientHeight());
    EXPECT_TRUE(back->ShowGradient());
    EXPECT_FALSE(back->ShowImage());
    EXPECT_FALSE(back->ShowTexture());
    EXPECT_EQ(back->ImageStyle(), TImageStyle::isCenter);
    // Seen on the form: the gradient's bands differ from top to bottom where no panel covers it.
    TBitmap shot;
    GrabWindowImage(D22_AboutBox, shot);
    const int bottom = D22_AboutBox->ClientHeight() - 2;
    EXPECT_NE(shot.Pixel(1, 1), shot.Pixel(1, bottom));
    EXPECT_NE(shot.Pixel(1, bottom), ColorToRGB(clBtnFace));
    // The program's icon on the raised panel, left of the version and year lines, drawn: its white
    // sheet with the navy frame and the teal curve.
    const TPaintBox* icon = D22_AboutBox->ProgramIcon;
    EXPECT_EQ(icon->Parent(), static_cast<TWinControl*>(D22_AboutBox->InfoPanel));
    EXPECT_LE(icon->Left() + icon->Width(), D22_AboutBox->VersionLbl->Left());
    EXPECT_LT(icon->Top(), D22_AboutBox->YearLbl->Top() + D22_AboutBox->YearLbl->Height());
    TBitmap panel;
    GrabWindowImage(D22_AboutBox->InfoPanel, panel);
    std::map<TColor, int> drawn;
    for (int y = icon->Top(); y < icon->Top() + icon->Height(); ++y)
      for (int x = icon->Left(); x < icon->Left() + icon->Width(); ++x) ++drawn[panel.Pixel(x, y)];
    EXPECT_GE(drawn[ColorToRGB(clWhite)], 500);
    EXPECT_GE(drawn[ColorToRGB(clNavy)], 100);
    EXPECT_GE(drawn[ColorToRGB(clTeal)], 60);
    UserClick(D22_AboutBox->OKBtn);
  };
  ShowAboutBox();
  Application->OnIdle = nullptr;
  InfoData = nullptr;
  EXPECT_TRUE(acted);
  EXPECT_EQ(D22_AboutBox, nullptr);
}

}  // namespace
}  // namespace qv
