#pragma once
// Hands a mail to the desktop's mail program through xdg-email, which opens it in the user's mail
// client for sending. The program is started with an argument vector, never through a shell.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qv {

struct TDesktopMail {
  std::vector<std::string> To;
  std::vector<std::string> Cc;
  std::vector<std::string> Bcc;
  std::string Subject;
  std::string Body;
  // Full path names.
  std::vector<std::string> Attachments;
};

enum class TDesktopMailResult {
  Handed,            // the mail program took the mail (or still has it open); sending is not confirmed
  InvalidRecipient,  // a recipient that could be read as an option or a link; nothing was started
  ProgramMissing,    // the hand-off program could not be started
  SyntaxError,       // xdg-email exit code 1
  FileMissing,       // exit code 2: an attachment does not exist
  ToolMissing,       // exit code 3: no mail client found
  ActionFailed,      // exit code 4
  TooLarge,          // the arguments exceed what the system passes to a program
  Failed             // any other exit code, a signal or a failed start
};

// The hand-off program: "xdg-email" looked up in PATH unless another program (a path) is set.
// Tests install a stand-in; an empty name restores the default.
const std::string& DesktopMailProgram();
void SetDesktopMailProgram(const std::string& program);

// True when the recipient can be handed over as it stands: not empty, no control characters,
// not beginning with "-" (an option) and no "mailto:" link or "?" (which would add header fields).
bool IsPlainRecipient(const std::string& recipient);

// The arguments after the program name.
std::vector<std::string> DesktopMailArguments(const TDesktopMail& mail);

// What the program said when it ended: its exit code as a result and, when it failed, the last
// line it wrote to its error output (its own words on why; empty when it wrote none).
struct TDesktopMailVerdict {
  TDesktopMailResult Result = TDesktopMailResult::Handed;
  std::string Detail;
};
using TDesktopMailEnd = std::function<void(const TDesktopMailVerdict&)>;

// Starts the program and returns at once. A mail that cannot be started answers its failure and
// on_end is never called. Otherwise Handed: on_end then runs once, on a thread of its own, with
// the program's verdict when it ends, however long its composer stays open.
TDesktopMailResult StartMailToDesktop(const TDesktopMail& mail, const std::string& program, TDesktopMailEnd on_end);

// How long the hand-off waits for the program's verdict by default, in milliseconds. A mail
// program may keep its composer open until the user closes it: the hand-off never waits for that.
inline constexpr int32_t DesktopMailWaitMs = 3000;

// Starts the program and waits at most wait_ms for its verdict. Answers true with the verdict
// when the mail could not be started or the program ended within the wait; false when it still
// runs then and has the mail open: on_late (when set) then gets its verdict when it ends, on a
// thread of its own.
bool AwaitMailToDesktop(const TDesktopMail& mail, const std::string& program, int32_t wait_ms,
                        TDesktopMailVerdict& verdict, TDesktopMailEnd on_late = nullptr);

// The same for a caller that has nobody to tell a later verdict: a program still running after
// the wait has the mail open (Handed); it is left to run and is reaped when it ends.
TDesktopMailResult HandMailToDesktop(const TDesktopMail& mail, const std::string& program = DesktopMailProgram(),
                                     int32_t wait_ms = DesktopMailWaitMs);

}  // namespace qv
