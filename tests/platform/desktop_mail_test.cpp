#include "platform/mail/desktop_mail.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "support/temp_dir.h"

namespace qv {
namespace {

// A stand-in for xdg-email that records its arguments (NUL-separated) and exits with the code
// written beside it.
class DesktopMailTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir_.Write("mailer",
               "#!/bin/sh\n"
               "d=$(dirname \"$0\")\n"
               ": > \"$d/args\"\n"
               "for a in \"$@\"; do printf '%s\\0' \"$a\" >> \"$d/args\"; done\n"
               "exit $(cat \"$d/code\")\n");
    chmod(dir_.File("mailer").c_str(), 0700);
    SetCode(0);
  }
  void SetCode(int code) { dir_.Write("code", std::to_string(code) + "\n"); }
  std::vector<std::string> Recorded() const {
    std::vector<std::string> out;
    std::string all = dir_.Read("args"), cur;
    for (char ch : all) {
      if (ch)
        cur += ch;
      else
        out.push_back(std::exchange(cur, std::string()));
    }
    return out;
  }
  std::string Mailer() const { return dir_.File("mailer"); }
  test::TempDir dir_;
};

TEST_F(DesktopMailTest, HandsEveryPartAsItsOwnArgumentWithoutAShell) {
  TDesktopMail mail;
  mail.To = {"a@example.org", "b@example.org"};
  mail.Cc = {"c@example.org"};
  mail.Bcc = {"d@example.org"};
  mail.Subject = "Alarm \"cellar\"; $(touch hacked) `id`";
  mail.Body = "Line 1\nLine 2 with 'quotes' and * glob";
  mail.Attachments = {"/tmp/a file.xml"};
  ASSERT_EQ(HandMailToDesktop(mail, Mailer()), TDesktopMailResult::Handed);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"--utf8", "--cc", "c@example.org", "--bcc", "d@example.org",
                                                  "--subject", mail.Subject, "--body", mail.Body, "--attach",
                                                  "/tmp/a file.xml", "a@example.org", "b@example.org"}));
  EXPECT_FALSE(std::filesystem::exists("hacked"));

  // Long addresses and paths go over whole.
  TDesktopMail longer;
  longer.To = {std::string(5000, 'x') + "@example.org"};
  longer.Attachments = {"/" + std::string(4000, 'p')};
  ASSERT_EQ(HandMailToDesktop(longer, Mailer()), TDesktopMailResult::Handed);
  EXPECT_EQ(Recorded(), (std::vector<std::string>{"--utf8", "--attach", longer.Attachments[0], longer.To[0]}));
}

TEST_F(DesktopMailTest, ExitCodesAndStartFailuresBecomeResults) {
  struct Case {
    int code;
    TDesktopMailResult result;
  } cases[] = {{0, TDesktopMailResult::Handed},       {1, TDesktopMailResult::SyntaxError},
               {2, TDesktopMailResult::FileMissing},  {3, TDesktopMailResult::ToolMissing},
               {4, TDesktopMailResult::ActionFailed}, {9, TDesktopMailResult::Failed}};
  TDesktopMail mail;
  mail.To = {"a@example.org"};
  for (const Case& c : cases) {
    SetCode(c.code);
    // A loaded machine may start the stand-in slowly: its verdict is waited for.
    EXPECT_EQ(HandMailToDesktop(mail, Mailer(), 60000), c.result) << c.code;
  }
  EXPECT_EQ(HandMailToDesktop(mail, dir_.File("no-such-program")), TDesktopMailResult::ProgramMissing);
  EXPECT_EQ(HandMailToDesktop(mail, "qv-no-such-mail-program-in-path"), TDesktopMailResult::ProgramMissing);
  dir_.Write("plain", "not executable\n");
  EXPECT_EQ(HandMailToDesktop(mail, dir_.File("plain")), TDesktopMailResult::ProgramMissing);
  // One argument longer than the system passes to a program.
  mail.Body.assign(4 * 1024 * 1024, 'b');
  EXPECT_EQ(HandMailToDesktop(mail, Mailer()), TDesktopMailResult::TooLarge);
}

TEST_F(DesktopMailTest, RecipientsThatReadAsOptionsOrLinksStartNothing) {
  for (const char* bad : {"", "--attach=/etc/passwd", "-x", "mailto:a@b?attach=/etc/passwd", "MAILTO:a@b", "a@b?cc=c@d",
                          "a@b\nBcc: c@d"}) {
    EXPECT_FALSE(IsPlainRecipient(bad)) << bad;
    TDesktopMail mail;
    mail.Cc = {bad};
    EXPECT_EQ(HandMailToDesktop(mail, Mailer()), TDesktopMailResult::InvalidRecipient) << bad;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.File("args")));
  EXPECT_TRUE(IsPlainRecipient("Jane Doe <jane@example.org>"));
}

// A mail program whose composer stays open (until the test lets it go, 15 s at most) neither
// holds up the hand-off nor is left behind as a zombie once it ends.
TEST_F(DesktopMailTest, AComposerThatStaysOpenHoldsNothingUp) {
  dir_.Write("composer",
             "#!/bin/sh\n"
             "d=$(dirname \"$0\")\n"
             "echo $$ > \"$d/pid.tmp\" && mv \"$d/pid.tmp\" \"$d/pid\"\n"
             "i=0\n"
             "while [ ! -e \"$d/release\" ] && [ $i -lt 150 ]; do sleep 0.1; i=$((i+1)); done\n"
             "exit 0\n");
  chmod(dir_.File("composer").c_str(), 0700);
  TDesktopMail mail;
  mail.To = {"a@example.org"};
  const auto start = std::chrono::steady_clock::now();
  // A short wait for the program's verdict: the composer stays open far beyond it all the same.
  EXPECT_EQ(HandMailToDesktop(mail, dir_.File("composer"), 300), TDesktopMailResult::Handed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // The composer (started, on a loaded machine perhaps not yet at its first line) says who it is.
  const auto started_by = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(dir_.File("pid")) && std::chrono::steady_clock::now() < started_by)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(std::filesystem::exists(dir_.File("pid")));
  const std::string proc = "/proc/" + std::to_string(std::stoi(dir_.Read("pid")));
  EXPECT_TRUE(std::filesystem::exists(proc));  // still open
  dir_.Write("release", "");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::filesystem::exists(proc) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(std::filesystem::exists(proc)) << "the ended program was not reaped";
}

// A started program's verdict comes whenever it ends: at once or after its composer was open,
// with its exit code as the result and, for a failure, the last line of its error output.
TEST_F(DesktopMailTest, TheVerdictComesWhenTheProgramEnds) {
  dir_.Write("tool",
             "#!/bin/sh\n"
             "d=$(dirname \"$0\")\n"
             "i=0\n"
             "while [ -e \"$d/late\" ] && [ ! -e \"$d/release\" ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n"
             "if [ \"$(cat \"$d/code\")\" != 0 ]; then\n"
             "  printf 'tool: first line\\n\\n  tool: \\001the reason \\374ber \\n\\n' >&2\n"
             "fi\n"
             "exit $(cat \"$d/code\")\n");
  chmod(dir_.File("tool").c_str(), 0700);
  struct Case {
    int code;
    bool late;
    TDesktopMailResult result;
    const char* detail;
  } cases[] = {{4, false, TDesktopMailResult::ActionFailed, "tool:  the reason \u00fcber"},
               {3, true, TDesktopMailResult::ToolMissing, "tool:  the reason \u00fcber"},
               {0, true, TDesktopMailResult::Handed, ""},
               {0, false, TDesktopMailResult::Handed, ""}};
  TDesktopMail mail;
  mail.To = {"a@example.org"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + (c.late ? " late" : " at once"));
    SetCode(c.code);
    std::filesystem::remove(dir_.File("release"));
    if (c.late)
      dir_.Write("late", "");
    else
      std::filesystem::remove(dir_.File("late"));
    struct Told {
      std::mutex mutex;
      std::condition_variable cv;
      int count = 0;
      TDesktopMailVerdict verdict;
    };
    auto told = std::make_shared<Told>();
    ASSERT_EQ(StartMailToDesktop(mail, dir_.File("tool"),
                                 [told](const TDesktopMailVerdict& v) {
                                   std::lock_guard lock(told->mutex);
                                   ++told->count;
                                   told->verdict = v;
                                   told->cv.notify_all();
                                 }),
              TDesktopMailResult::Handed);
    std::unique_lock lock(told->mutex);
    if (c.late) {
      // Still open: no verdict until the user is done with it.
      EXPECT_FALSE(told->cv.wait_for(lock, std::chrono::milliseconds(300), [&] { return told->count > 0; }));
      dir_.Write("release", "");
    }
    ASSERT_TRUE(told->cv.wait_for(lock, std::chrono::seconds(60), [&] { return told->count > 0; }));
    EXPECT_EQ(told->verdict.Result, c.result);
    EXPECT_EQ(told->verdict.Detail, c.detail);
    EXPECT_EQ(told->count, 1);
  }
  // A start that fails is answered at once, and nobody is told later.
  bool called = false;
  EXPECT_EQ(StartMailToDesktop(mail, dir_.File("no-such-program"), [&](const TDesktopMailVerdict&) { called = true; }),
            TDesktopMailResult::ProgramMissing);
  EXPECT_FALSE(called);
}

TEST(DesktopMailProgramTest, DefaultsToXdgEmailAndCanBeReplaced) {
  EXPECT_EQ(DesktopMailProgram(), "xdg-email");
  SetDesktopMailProgram("/opt/stand-in");
  EXPECT_EQ(DesktopMailProgram(), "/opt/stand-in");
  SetDesktopMailProgram("");
  EXPECT_EQ(DesktopMailProgram(), "xdg-email");
}

}  // namespace
}  // namespace qv
