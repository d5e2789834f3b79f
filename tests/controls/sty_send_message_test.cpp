/*
 * Tests how TStySendMessage hands a mail to a desktop mail program, and how RaiseMapiError turns
 * result codes into exceptions. The fixture writes a shell script that records its arguments and
 * exits with the number stored in a file "code". SetDesktopMailProgram points the sender at that
 * script, and the current folder is moved to "data" so relative attachments resolve there. Each
 * test sets the exit code or the mail fields, calls Send and reads the recorded arguments or the
 * raised ErrorCode. TearDown restores the folder and the program setting, both of which are
 * process-wide.
 */
#include "controls/sty_send_message.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/gui/forms.h"
#include "platform/gui/std_ctrls.h"
#include "platform/mail/desktop_mail.h"
#include "support/temp_dir.h"

namespace qv {
namespace {

// Codes 7 and 27 have no text of their own, so they check that the message falls back to "Unknown
// Error" while ErrorCode still keeps the code given.
TEST(MapiErrorTest, EachCodeHasItsTextAndClass) {
  struct Case {
    int code;
    const char* message;
  } cases[] = {{2, "MAPI: General Failure. ErrorCode = 2"},
               {14, "MAPI: Unknown Recipient. ErrorCode = 14"},
               {26, "MAPI: Feature Not Supported. ErrorCode = 26"},
               {7, "MAPI: Unknown Error. ErrorCode = 7"},
               {27, "MAPI: Unknown Error. ErrorCode = 27"}};
  for (const Case& c : cases) {
    try {
      RaiseMapiError(c.code);
    } catch (const EMapiError& e) {
      EXPECT_EQ(e.Message(), c.message);
      EXPECT_EQ(e.ErrorCode, c.code);
    }
  }
  // A cancel is the silent abort.
  try {
    // Code 1 raises an EAbort subclass named EMapiUserAbort instead of an EMapiError.
    RaiseMapiError(1);
  } catch (const EAbort& e) {
    EXPECT_EQ(e.Message(), "User Abort");
    EXPECT_EQ(e.ClassName(), "EMapiUserAbort");
  }
  // The application's exception handling passes over a cancel silently.
  InitializeGui();
  int reported = 0;
  Application->OnException = [&](TComponent*, const std::exception&) { ++reported; };
  // Code 1 is swallowed by HandleException and code 2 reaches OnException, so reported ends at 1.
  for (int code : {1, 2}) {
    try {
      RaiseMapiError(code);
    } catch (...) {
      Application->HandleException();
    }
  }
  // The handler captures the local counter, so it is cleared before the test returns.
  Application->OnException = nullptr;
  EXPECT_EQ(reported, 1);
}

// The sender against a stand-in mail program that records its arguments.
class StySendMessageTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitializeGui();
    // The script truncates "args" and appends each argument followed by a NUL byte, so a body with
    // newlines stays one argument. It then exits with the number held in "code".
    dir_.Write("mailer",
               "#!/bin/sh\n"
               "d=$(dirname \"$0\")\n"
               ": > \"$d/args\"\n"
               "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$d/args\"; done\n"
               "exit $(cat \"$d/code\")\n");
    // Mode 0700 makes the script executable for its owner.
    chmod(dir_.File("mailer").c_str(), 0700);
    dir_.Write("code", "0\n");
    dir_.Write("data/report.xml", "<r/>");
    SetDesktopMailProgram(dir_.File("mailer"));
    saved_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_.Path() + "data");
  }
  void TearDown() override {
    std::filesystem::current_path(saved_cwd_);
    SetDesktopMailProgram("");
  }
  std::vector<std::string> Recorded() const {
    std::vector<std::string> out;
    std::string cur;
    // Each NUL byte ends one argument. The script writes a NUL after every argument, so nothing is
    // left in cur.
    for (char ch : dir_.Read("args")) {
      if (ch)
        cur += ch;
      else
        out.push_back(std::exchange(cur, std::string()));
    }
    return out;
  }
  // The result code Send raised, 0 when it returned.
  int SendCode(TStySendMessage& m) {
    try {
      m.Send();
    } catch (const EMapiError& e) {
      return e.ErrorCode;
    }
    return 0;
  }
  test::TempDir dir_;
  std::filesystem::path saved_cwd_;
};

TEST_F(StySendMessageTest, HandsRecipientsSubjectTextAndFullAttachmentPaths) {
  TStySendMessage m(nullptr);
  m.ToRecipients().SetText("a@example.org\nb@example.org");
  m.CcRecipients().Add("c@example.org");
  m.BccRecipients().Add("d@example.org");
  m.SetSubject("Alarm");
  m.MessageText().SetText("first\nsecond");
  m.Attachments().Add("report.xml");  // relative to the current folder at sending
  Screen->SetCursor(crDefault);
  m.Send();
  const std::string full = dir_.Path() + "data/report.xml";
  // The expected order is --utf8, the Cc and Bcc pairs, subject, body, then each attachment with
  // its absolute path, and last the To addresses. The two lines set through SetText become two
  // separate arguments.
  EXPECT_EQ(Recorded(),
            (std::vector<std::string>{"--utf8", "--cc", "c@example.org", "--bcc", "d@example.org", "--subject", "Alarm",
                                      "--body", "first\nsecond", "--attach", full, "a@example.org", "b@example.org"}));
  EXPECT_EQ(Screen->Cursor(), crDefault);

  // An edit and a memo replace subject and text; the memo's lines stay in MessageText.
  auto* edit = new TEdit(nullptr);
  edit->SetText("From the edit");
  auto* memo = new TLabel(nullptr);
  memo->SetCaption("memo 1\nmemo 2");
  m.SetSubjectEdit(edit);
  m.SetMessageMemo(memo);
  m.Attachments().Clear();
  m.Send();
  // With the attachments cleared, index 6 is the subject value and index 8 is the body value.
  EXPECT_EQ(Recorded()[6], "From the edit");
  EXPECT_EQ(Recorded()[8], "memo 1\nmemo 2");
  EXPECT_EQ(m.MessageText().Count(), 2);
  EXPECT_EQ(m.MessageText()[1], "memo 2");
  delete edit;
  delete memo;
  // Deleting the edit and the memo clears the sender's references to them.
  EXPECT_EQ(m.SubjectEdit(), nullptr);
  EXPECT_EQ(m.MessageMemo(), nullptr);
}

TEST_F(StySendMessageTest, FailuresBecomeResultCodesAndTheCursorReturns) {
  TStySendMessage m(nullptr);
  m.ToRecipients().Add("a@example.org");
  Screen->SetCursor(crDefault);
  struct Case {
    const char* exit_code;
    int code;
  } cases[] = {{"1", 2}, {"2", 11}, {"3", 26}, {"4", 2}, {"0", 0}};
  for (const Case& c : cases) {
    dir_.Write("code", c.exit_code);
    EXPECT_EQ(SendCode(m), c.code) << c.exit_code;
    EXPECT_EQ(Screen->Cursor(), crDefault);
  }
  SetDesktopMailProgram(dir_.File("missing-mailer"));
  // m is still logged on from the sends above, so the missing program only shows at sending, as
  // 26.
  EXPECT_EQ(SendCode(m), 26);
  EXPECT_EQ(Screen->Cursor(), crDefault);
}

// Send logs on when needed and leaves the log-on open until Logoff; without a hand-off program
// the log-on fails. A mail that must go without review is refused and nothing is handed over.
TEST_F(StySendMessageTest, LogonLogoffAndAMailWithoutReview) {
  TStySendMessage m(nullptr);
  m.ToRecipients().Add("a@example.org");
  EXPECT_EQ(m.LogonHandle(), 0u);
  EXPECT_EQ(SendCode(m), 0);
  EXPECT_NE(m.LogonHandle(), 0u);
  m.Logoff();
  EXPECT_EQ(m.LogonHandle(), 0u);
  m.Logoff();  // none open: nothing to end

  SetDesktopMailProgram(dir_.File("missing-mailer"));
  // After Logoff there is no handle, so Send has to log on first, and that log-on fails with 3.
  EXPECT_EQ(SendCode(m), 3);
  EXPECT_EQ(m.LogonHandle(), 0u);
  SetDesktopMailProgram("no-such-mail-program-here");  // looked up in PATH
  try {
    m.Logon();
    ADD_FAILURE() << "logged on without a mail program";
  } catch (const EMapiError& e) {
    EXPECT_EQ(e.Message(), "MAPI: Login Failure. ErrorCode = 3");
  }

  SetDesktopMailProgram(dir_.File("mailer"));
  // The file is removed so that its absence afterwards proves the refused send never ran the
  // script.
  std::filesystem::remove(dir_.File("args"));
  m.SetReview(false);
  EXPECT_EQ(SendCode(m), 26);
  EXPECT_FALSE(std::filesystem::exists(dir_.File("args")));
  m.SetReview(true);
  EXPECT_EQ(SendCode(m), 0);
  EXPECT_TRUE(std::filesystem::exists(dir_.File("args")));
}

TEST_F(StySendMessageTest, LimitsAreCheckedBeforeAnythingIsHanded) {
  auto fresh = [] {
    auto m = std::make_unique<TStySendMessage>(nullptr);
    m->ToRecipients().Add("a@example.org");
    return m;
  };
  auto m = fresh();
  m->CcRecipients().Add(std::string(250, 'c') + "@x.org");
  EXPECT_EQ(SendCode(*m), 25);
  m = fresh();
  m->BccRecipients().Add("-x");  // would read as an option
  EXPECT_EQ(SendCode(*m), 25);
  m = fresh();
  // Together with the one To address, this gives kMaxRecipients + 1 recipients, which is refused
  // with 10.
  for (int i = 0; i < TStySendMessage::kMaxRecipients; ++i) m->CcRecipients().Add("c@x.org");
  EXPECT_EQ(SendCode(*m), 10);
  m = fresh();
  m->Attachments().Add("missing.xml");
  EXPECT_EQ(SendCode(*m), 11);
  m = fresh();
  m->Attachments().Add(std::string(300, 'f') + ".xml");
  EXPECT_EQ(SendCode(*m), 12);
  m = fresh();
  for (int i = 0; i <= TStySendMessage::kMaxAttachments; ++i) m->Attachments().Add("report.xml");
  EXPECT_EQ(SendCode(*m), 9);
  // Each refusal comes before the script runs, so no "args" file is ever written in this fresh
  // folder.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("args")));
}

}  // namespace
}  // namespace qv
