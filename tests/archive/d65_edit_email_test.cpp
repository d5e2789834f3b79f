#include "archive/forms/d65_edit_email.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_globals.h"
#include "archive/send_mail.h"
#include "archive_test_support.h"
#include "base/language_file.h"
#include "base/res_string.h"
#include "platform/gui/forms.h"
#include "platform/gui/graphics.h"
#include "platform/gui/std_ctrls.h"
#include "platform/gui/user_input.h"
#include "platform/os/message_queue.h"
#include "platform/rtl/convert_error.h"
#include "support/english_texts.h"
#include "support/smtp_server.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

using test::SmtpServer;
using test::SmtpServerOptions;

// A check box is clicked on its box, as a user does (a click beside its text misses it).
void ClickBox(TCheckBox* box) { UserClick(box, {8, box->Height() / 2}); }

class EditEmailDialog : public ::testing::Test {
protected:
  EditEmailDialog() {
    InitializeGui();
    // Message boxes are answered as a user would, and their texts kept: a timer looks for them,
    // since a box that opens wakes no idle pass. A modal dialog gets the script's actions once it
    // is shown, run from the event loop so that the timer answers the boxes the script opens.
    box_tick.SetInterval(50);
    box_tick.OnTimer = [this](TComponent*) {
      TModalWindow top;
      if (!TopModalWindow(top)) return;
      if (!top.Form) {
        boxes.push_back(top.Text);
        UserClickDialogButton("OK");
      } else if (script) {
        PostDeferredCall(std::move(script));
        script = nullptr;
      }
    };
  }

  static std::string ResultText(const TD65_EditEmail& dialog) { return dialog.TestResultEdit->LinesText(); }

  // Pumps the main loop until done answers true; false when it never does.
  static bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Application->ProcessMessages();
      WaitAndProcessMessages(10);
    }
    return true;
  }

  test::EnglishTexts texts;
  TArchiveTestFolder folder;
  TArchiveStandIns archive;
  TAdminLoggedOn admin;  // the settings are the administrator's
  TSendMail mail;
  std::vector<std::string> boxes;
  std::function<void()> script;
  TTimer box_tick{nullptr};
};

TEST_F(EditEmailDialog, ShowsTheSettingsAndTheModeBoxesExcludeEachOther) {
  TMailSettings s;
  s.UseSmtp = true;
  s.Recipient = "ann@example.com";
  s.AddText = "Cellar 2\r\nBuilding B\r\n";
  s.SmtpPort = 587;
  s.AuthRequired = false;
  mail.SetSettings(s);
  TD65_EditEmail dialog(nullptr, mail);
  dialog.Show();
  EXPECT_EQ(dialog.Text(), "Alarm e-mail");
  EXPECT_TRUE(dialog.UseSMTPCheckBox->Checked());
  EXPECT_FALSE(dialog.UseMapiCheckBox->Checked());
  EXPECT_EQ(dialog.RecipientsEdit->Text(), "ann@example.com");
  EXPECT_EQ(dialog.AddTextMemo->Lines(), (std::vector<std::string>{"Cellar 2", "Building B"}));
  EXPECT_EQ(dialog.SmtpPortEdit->Text(), "587");
  EXPECT_EQ(dialog.SmtpPasswordEdit->PasswordChar(), '*');
  EXPECT_FALSE(dialog.OkButton->Enabled());
  EXPECT_FALSE(dialog.TestResultEdit->Visible());
  EXPECT_TRUE(dialog.SmtpHostEdit->Enabled());
  EXPECT_FALSE(dialog.SmtpUserEdit->Enabled());  // no log-on

  // User and password follow the log-on box at once, and can be typed into.
  ClickBox(dialog.SmtpAuthRequiredCheckBox);
  EXPECT_TRUE(dialog.SmtpAuthRequiredCheckBox->Checked());
  EXPECT_TRUE(dialog.OkButton->Enabled());
  EXPECT_TRUE(dialog.SmtpUserEdit->Enabled());
  EXPECT_TRUE(dialog.SmtpPasswordEdit->Enabled());
  UserRetype(dialog.SmtpUserEdit, "ann");
  UserRetype(dialog.SmtpPasswordEdit, "secret");
  EXPECT_EQ(dialog.SmtpUserEdit->Text(), "ann");
  EXPECT_EQ(dialog.SmtpPasswordEdit->Text(), "secret");
  ClickBox(dialog.SmtpAuthRequiredCheckBox);
  EXPECT_FALSE(dialog.SmtpAuthRequiredCheckBox->Checked());
  EXPECT_FALSE(dialog.SmtpUserEdit->Enabled());
  EXPECT_FALSE(dialog.SmtpPasswordEdit->Enabled());
  ClickBox(dialog.SmtpAuthRequiredCheckBox);
  EXPECT_TRUE(dialog.SmtpUserEdit->Enabled());

  ClickBox(dialog.UseMapiCheckBox);
  EXPECT_TRUE(dialog.UseMapiCheckBox->Checked());
  EXPECT_FALSE(dialog.UseSMTPCheckBox->Checked());
  for (TControl* c : {static_cast<TControl*>(dialog.SmtpSenderNameEdit), static_cast<TControl*>(dialog.SmtpHostEdit),
                      static_cast<TControl*>(dialog.SmtpPortEdit), static_cast<TControl*>(dialog.SmtpUserEdit),
                      static_cast<TControl*>(dialog.SmtpAuthRequiredCheckBox)})
    EXPECT_FALSE(c->Enabled());
  ClickBox(dialog.UseSMTPCheckBox);
  EXPECT_FALSE(dialog.UseMapiCheckBox->Checked());
  EXPECT_TRUE(dialog.SmtpHostEdit->Enabled());
  EXPECT_TRUE(dialog.SmtpUserEdit->Enabled());
  EXPECT_TRUE(dialog.SmtpPasswordEdit->Enabled());
  // Nothing was stored yet.
  EXPECT_FALSE(mail.Settings().AuthRequired);
  EXPECT_FALSE(std::filesystem::exists(TSendMail::SettingsFileName()));
}

TEST_F(EditEmailDialog, OkStoresTheTypedSettingsAndABadPortStoresNothing) {
  TD65_EditEmail dialog(nullptr, mail);
  // Modal, as the options dialog runs it: after the error box the keys go back to it.
  script = [&] {
    EXPECT_FALSE(dialog.SmtpHostEdit->Enabled());  // not loaded: the desktop's mail program
    ClickBox(dialog.UseSMTPCheckBox);
    UserRetype(dialog.RecipientsEdit, "ann@example.com");
    UserRetype(dialog.SubjectEdit, "Cellar alarm");
    UserClick(dialog.AddTextMemo);
    UserType("Cellar 2");
    UserKey(VK_RETURN);
    UserType("Building B");
    UserRetype(dialog.SmtpHostEdit, "mail.example.com");
    UserRetype(dialog.SmtpPortEdit, "25x");
    EXPECT_TRUE(dialog.OkButton->Enabled());
    UserClick(dialog.OkButton);
    EXPECT_EQ(boxes, std::vector<std::string>{"'25x' is not a valid integer value"});
    EXPECT_EQ(dialog.ModalResult(), mrNone);
    EXPECT_EQ(mail.Settings().Recipient, "");  // nothing copied
    EXPECT_FALSE(std::filesystem::exists(TSendMail::SettingsFileName()));
    UserRetype(dialog.SmtpPortEdit, "587");
    UserClick(dialog.OkButton);
    if (dialog.ModalResult() == mrNone) dialog.Close();
  };
  EXPECT_EQ(dialog.ShowModal(), mrOk);
  const TMailSettings s = mail.Settings();
  EXPECT_TRUE(s.UseSmtp);
  EXPECT_EQ(s.Recipient, "ann@example.com");
  EXPECT_EQ(s.Subject, "Cellar alarm");
  EXPECT_EQ(s.AddText, "Cellar 2\r\nBuilding B\r\n");
  EXPECT_EQ(s.SmtpHost, "mail.example.com");
  EXPECT_EQ(s.SmtpPort, 587);
  TSendMail stored;
  stored.LoadSettings();
  EXPECT_EQ(stored.Settings().SmtpPort, 587);
  EXPECT_EQ(stored.Settings().AddText, s.AddText);
}

// A port that is no number is named as it was typed, in the program's language, and stays in its
// field to be mended.
TEST_F(EditEmailDialog, ABadPortIsNamedAsTypedInTheLanguageInUse) {
  InstallConvertTexts();
  const struct {
    const char* file;
    const char* box;
  } languages[] = {{"quarvel.DEU", "'4x5' ist keine gültige ganze Zahl"},
                   {"quarvel.ENU", "'4x5' is not a valid integer value"}};
  for (const auto& language : languages) {
    SCOPED_TRACE(language.file);
    auto texts = TLanguageTexts::Load(std::string(QV_SOURCE_DIR) + "/res/" + language.file);
    ASSERT_TRUE(texts);
    SetLanguageTexts(std::make_shared<const TLanguageTexts>(std::move(*texts)));
    boxes.clear();
    TD65_EditEmail dialog(nullptr, mail);
    script = [&] {
      ClickBox(dialog.UseSMTPCheckBox);
      UserRetype(dialog.RecipientsEdit, "ann@example.com");
      UserRetype(dialog.SmtpHostEdit, "mail.example.com");
      UserRetype(dialog.SmtpPortEdit, "4x5");
      UserClick(dialog.OkButton);
      EXPECT_EQ(boxes, std::vector<std::string>{language.box});
      EXPECT_EQ(dialog.SmtpPortEdit->Text(), "4x5");
      dialog.Close();
    };
    EXPECT_EQ(dialog.ShowModal(), mrCancel);
  }
  SetConvertTextProc(nullptr);
}

// A line break pasted into an edit would add a key to "Email.ini" and a header line to every
// mail: the OK refuses it, naming the field, and copies nothing.
TEST_F(EditEmailDialog, OkRefusesALineBreakAndStoresNothing) {
  TD65_EditEmail dialog(nullptr, mail);
  script = [&] {
    ClickBox(dialog.UseSMTPCheckBox);
    UserRetype(dialog.RecipientsEdit, "ann@example.com");
    UserPaste(dialog.SubjectEdit, "Alarm\r\nBcc: eve@example.com");
    UserRetype(dialog.SmtpHostEdit, "mail.example.com");
    UserClick(dialog.OkButton);
    EXPECT_EQ(boxes, std::vector<std::string>{FieldControlCharText(LoadResString("D65_Subject"))});
    EXPECT_EQ(dialog.ModalResult(), mrNone);
    EXPECT_EQ(mail.Settings().Recipient, "");  // nothing copied
    EXPECT_FALSE(std::filesystem::exists(TSendMail::SettingsFileName()));
    UserRetype(dialog.SubjectEdit, "Alarm");
    UserClick(dialog.OkButton);
    if (dialog.ModalResult() == mrNone) dialog.Close();
  };
  EXPECT_EQ(dialog.ShowModal(), mrOk);
  EXPECT_EQ(mail.Settings().Subject, "Alarm");
  TSendMail stored;
  stored.LoadSettings();
  EXPECT_EQ(stored.Settings().Subject, "Alarm");
}

// The test mail goes out with the dialog's settings, stored first, and its result shows when it
// is known; while a server hangs the window takes the user's typing.
TEST_F(EditEmailDialog, TestMailShowsItsResultWithoutBlockingTheWindow) {
  SmtpServer server;
  SmtpServer stalled(SmtpServerOptions::StalledAfterData());
  mail.SendTimeoutMs = 1000;
  TMailSettings s;
  s.UseSmtp = true;
  s.Recipient = "ann@example.com";
  s.SenderEmail = "logger@example.com";
  s.SmtpHost = "127.0.0.1";
  s.SmtpPort = server.Port();
  s.AuthRequired = false;
  mail.SetSettings(s);
  TD65_EditEmail dialog(nullptr, mail);
  dialog.Show();
  UserClick(dialog.SendTestMailButton);  // unchanged: the stored settings
  EXPECT_TRUE(dialog.TestResultEdit->Visible());
  ASSERT_TRUE(PumpUntil([&] { return ResultText(dialog) != ""; }));
  EXPECT_EQ(ResultText(dialog), LoadResString("DY_EmailTestOK"));
  ASSERT_EQ(server.Count(), 1);
  EXPECT_NE(server.Message(1).find("Test-Email !"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(TSendMail::SettingsFileName()));

  UserRetype(dialog.SmtpPortEdit, std::to_string(stalled.Port()));
  UserClick(dialog.SendTestMailButton);
  EXPECT_EQ(mail.Settings().SmtpPort, stalled.Port());  // stored before sending
  EXPECT_TRUE(std::filesystem::exists(TSendMail::SettingsFileName()));
  EXPECT_FALSE(dialog.SendTestMailButton->Enabled());
  EXPECT_TRUE(dialog.OkButton->Enabled());  // the user may still take the settings with OK
  // The server has the mail and does not answer: the window still takes the user's typing.
  ASSERT_TRUE(PumpUntil([&] { return stalled.Count() == 1; }));
  UserRetype(dialog.CCRecipEdit, "bob@example.com");
  EXPECT_EQ(dialog.CCRecipEdit->Text(), "bob@example.com");
  EXPECT_EQ(ResultText(dialog), "");
  ASSERT_TRUE(PumpUntil([&] { return ResultText(dialog) != ""; }));
  // The field says why, with no box over it.
  EXPECT_EQ(ResultText(dialog), mail.LastError());
  EXPECT_EQ(ResultText(dialog).rfind(LoadResString("DY_SmtpTimedOut") + " ", 0), 0u) << ResultText(dialog);
  EXPECT_NE(ResultText(dialog).find("imeout"), std::string::npos) << ResultText(dialog);
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(dialog.SendTestMailButton->Enabled());
  EXPECT_TRUE(archive.Audit.Events().empty());  // a test mail is quiet
}

// Without a server the test mail is handed to the desktop's mail program, which decides how it
// went whenever it ends: the field says that it was handed over, or why it failed in the
// program's words; while the program still has the mail the field says so, and the window and
// its test button take the user's input.
TEST_F(EditEmailDialog, ADesktopTestMailShowsTheMailProgramsVerdictWhenItComes) {
  test::TempDir bin;
  bin.Write("xdg-email",
            "#!/bin/sh\n"
            "d=$(dirname \"$0\")\n"
            "i=0\n"
            "while [ -e \"$d/late\" ] && [ ! -e \"$d/release\" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n"
            "c=$(cat \"$d/code\")\n"
            "[ \"$c\" = 0 ] || echo \"xdg-email: the mail client gave up\" >&2\n"
            "exit $c\n");
  chmod(bin.File("xdg-email").c_str(), 0700);
  struct PathFirst {
    std::string old = getenv("PATH") ? getenv("PATH") : "";
    explicit PathFirst(const std::string& dir) { setenv("PATH", (dir + ":" + old).c_str(), 1); }
    ~PathFirst() { setenv("PATH", old.c_str(), 1); }
  } path_first(bin.Path());
  struct Release {
    test::TempDir& dir;
    ~Release() { dir.Write("release", ""); }
  } release{bin};
  const struct Case {
    const char* language;
    int code;
    bool late;
    const char* awaiting;
    const char* verdict;
  } cases[] = {
      {"ENU", 4, false, "", "The desktop's mail program failed. xdg-email: the mail client gave up"},
      {"ENU", 4, true, "Handed to the mail program, which is still open.",
       "The desktop's mail program failed. xdg-email: the mail client gave up"},
      {"ENU", 0, true, "Handed to the mail program, which is still open.", "Handed to the mail program."},
      {"ENU", 0, false, "", "Handed to the mail program."},
      {"DEU", 3, true, "An das Mailprogramm \u00fcbergeben, das noch ge\u00f6ffnet ist.",
       "Auf diesem Desktop ist kein Mailprogramm eingerichtet. xdg-email: the mail client gave up"},
      {"DEU", 0, true, "An das Mailprogramm \u00fcbergeben, das noch ge\u00f6ffnet ist.",
       "An das Mailprogramm \u00fcbergeben."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.code) + (c.late ? " late" : " at once"));
    auto texts = TLanguageTexts::Load(std::string(QV_SOURCE_DIR) + "/res/quarvel." + c.language);
    ASSERT_TRUE(texts);
    SetLanguageTexts(std::make_shared<const TLanguageTexts>(std::move(*texts)));
    std::filesystem::remove(bin.File("release"));
    bin.Write("code", std::to_string(c.code) + "\n");
    if (c.late)
      bin.Write("late", "");
    else
      std::filesystem::remove(bin.File("late"));
    // The verdict of a program that ends at once is waited for; one left open is not.
    mail.DesktopWaitMs = c.late ? 100 : 60000;
    TMailSettings s;
    s.UseSmtp = false;
    s.Recipient = "ann@example.com";
    mail.SetSettings(s);
    TD65_EditEmail dialog(nullptr, mail);
    dialog.Show();
    UserClick(dialog.SendTestMailButton);
    if (c.late) {
      ASSERT_TRUE(PumpUntil([&] { return ResultText(dialog) != ""; }));
      EXPECT_EQ(ResultText(dialog), c.awaiting);
      // The composer is open: the window takes the user's typing, and the test button its click.
      EXPECT_TRUE(dialog.SendTestMailButton->Enabled());
      UserRetype(dialog.SubjectEdit, "Cellar");
      EXPECT_EQ(dialog.SubjectEdit->Text(), "Cellar");
      bin.Write("release", "");
    }
    ASSERT_TRUE(PumpUntil([&] { return ResultText(dialog) == c.verdict; })) << ResultText(dialog);
    EXPECT_TRUE(dialog.SendTestMailButton->Enabled());
    mail.WaitIdle();
  }
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(archive.Audit.Events().empty());  // a test mail is quiet
}

// The dialog may close while its test mail is still on its way.
TEST_F(EditEmailDialog, ClosingWhileATestMailIsUnderWay) {
  SmtpServer stalled(SmtpServerOptions::Stalled());
  TMailSettings s;
  s.UseSmtp = true;
  s.Recipient = "ann@example.com";
  s.SenderEmail = "logger@example.com";
  s.SmtpHost = "127.0.0.1";
  s.SmtpPort = stalled.Port();
  s.AuthRequired = false;
  mail.SetSettings(s);
  {
    TD65_EditEmail dialog(nullptr, mail);
    dialog.Show();
    UserClick(dialog.SendTestMailButton);
  }
  mail.WaitIdle();
  ProcessPostedMessages();
  EXPECT_NE(mail.LastError(), "");
}

// In English and German every label shows whole, and a test mail to a port where nobody
// listens shows in the field why it failed: the program's own line in the user's language, then
// the transport's detail, all of it in view.
TEST_F(EditEmailDialog, AFailedTestShowsItsReasonWholeInTheField) {
  struct Case {
    const char* language;
    const char* lead;
  };
  for (const Case& c :
       {Case{"ENU", "The SMTP server could not be reached. "}, Case{"DEU", "Der SMTP-Server ist nicht erreichbar. "}}) {
    SCOPED_TRACE(c.language);
    auto texts = TLanguageTexts::Load(std::string(QV_SOURCE_DIR) + "/res/quarvel." + c.language);
    ASSERT_TRUE(texts);
    SetLanguageTexts(std::make_shared<const TLanguageTexts>(std::move(*texts)));
    TMailSettings s;
    s.UseSmtp = true;
    s.Recipient = "ann@example.com";
    s.SenderEmail = "logger@example.com";
    s.SmtpHost = "127.0.0.1";
    s.SmtpPort = 1;  // nobody listens: the connection is refused
    s.AuthRequired = false;
    mail.SetSettings(s);
    TD65_EditEmail dialog(nullptr, mail);
    dialog.Show();
    Application->ProcessMessages();
    TCanvas& canvas = ScreenCanvas();
    int labels = 0;
    for (int i = 0; i < dialog.ControlCount(); ++i) {
      auto* label = dynamic_cast<TLabel*>(dialog.Controls(i));
      if (!label) continue;
      ++labels;
      canvas.Font().Assign(label->Font());
      EXPECT_LE(canvas.TextWidth(label->Text()), label->Width()) << label->Text();
      EXPECT_LT(label->Left() + label->Width(), dialog.AddTextMemo->Left()) << label->Text();
    }
    EXPECT_GE(labels, 10);
    canvas.Font().Assign(dialog.SendTestMailButton->Font());
    EXPECT_LT(canvas.TextWidth(dialog.SendTestMailButton->Caption()), dialog.SendTestMailButton->Width());

    UserClick(dialog.SendTestMailButton);
    ASSERT_TRUE(PumpUntil([&] { return ResultText(dialog) != ""; }));
    const std::string shown = ResultText(dialog);
    EXPECT_EQ(shown, mail.LastError());
    EXPECT_EQ(shown.rfind(c.lead, 0), 0u) << shown;
    EXPECT_NE(shown.find("Couldn't connect to server"), std::string::npos) << shown;
    EXPECT_TRUE(boxes.empty());
    // Whole: the field's lines hold the text with a line to spare for the wrapping at words.
    TMemo* field = dialog.TestResultEdit;
    canvas.Font().Assign(field->Font());
    const int lines = (field->Height() - 10) / canvas.TextHeight("Ag");
    EXPECT_GE(lines, 3);
    EXPECT_LE(canvas.TextWidth(shown), (lines - 1) * (field->Width() - 20)) << shown;
    EXPECT_LE(field->Left() + field->Width(), dialog.ClientWidth());
  }
}

}  // namespace
}  // namespace qv
