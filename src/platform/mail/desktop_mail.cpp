#include "platform/mail/desktop_mail.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/rtl/text_encoding.h"
#include "platform/rtl/text_utils.h"

extern char** environ;

namespace qv {

namespace {
std::string& ProgramSetting() {
  static std::string program = "xdg-email";
  return program;
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i)
    if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// Owns the file actions of one start.
struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
};

// The error output of a started program: a file in memory, read once the program has ended.
// Programs it starts keep writing their own messages there: the file is then sealed, so that
// their writes fail quietly instead of filling memory nobody reads.
class ErrorOutput {
public:
  ErrorOutput() : fd_(memfd_create("qv-mail-errors", MFD_CLOEXEC | MFD_ALLOW_SEALING)) {}
  ~ErrorOutput() {
    if (fd_ < 0) return;
    fcntl(fd_, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SEAL);
    close(fd_);
  }
  ErrorOutput(const ErrorOutput&) = delete;
  ErrorOutput& operator=(const ErrorOutput&) = delete;
  // Without one, the program writes to ours, as any program would.
  int Fd() const { return fd_; }
  // The last line written that holds more than blanks, as text of one line.
  std::string LastLine() const {
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0 || st.st_size <= 0) return std::string();
    constexpr off_t kTail = 4096;
    const off_t from = std::max<off_t>(0, st.st_size - kTail);
    std::string tail(static_cast<size_t>(st.st_size - from), '\0');
    const ssize_t got = pread(fd_, tail.data(), tail.size(), from);
    tail.resize(got > 0 ? static_cast<size_t>(got) : 0);
    std::string line;
    size_t end = tail.size();
    while (end > 0 && line.empty()) {
      const size_t start = tail.find_last_of('\n', end - 1);
      const size_t first = start == std::string::npos ? 0 : start + 1;
      // A message in the desktop's eight-bit code page is taken as its characters.
      std::string raw = tail.substr(first, end - first);
      if (!IsValidUtf8(raw)) raw = Cp1252ToUtf8(raw);
      line = Trim(ControlCharactersToBlanks(raw), " ");
      end = start == std::string::npos ? 0 : start;
    }
    constexpr size_t kMax = 300;
    if (line.size() > kMax) {
      size_t cut = kMax;
      while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
      line = line.substr(0, cut) + "...";
    }
    return line;
  }

private:
  int fd_;
};

TDesktopMailResult ResultOfExit(int status) {
  if (!WIFEXITED(status)) return TDesktopMailResult::Failed;
  switch (WEXITSTATUS(status)) {
    case 0: return TDesktopMailResult::Handed;
    case 1: return TDesktopMailResult::SyntaxError;
    case 2: return TDesktopMailResult::FileMissing;
    case 3: return TDesktopMailResult::ToolMissing;
    case 4: return TDesktopMailResult::ActionFailed;
    default: return TDesktopMailResult::Failed;
  }
}
}  // namespace

const std::string& DesktopMailProgram() { return ProgramSetting(); }

void SetDesktopMailProgram(const std::string& program) { ProgramSetting() = program.empty() ? "xdg-email" : program; }

bool IsPlainRecipient(const std::string& recipient) {
  if (recipient.empty() || recipient[0] == '-' || StartsWithNoCase(recipient, "mailto:")) return false;
  for (unsigned char ch : recipient)
    if (ch < 0x20 || ch == 0x7F || ch == '?') return false;
  return true;
}

std::vector<std::string> DesktopMailArguments(const TDesktopMail& mail) {
  std::vector<std::string> args{"--utf8"};
  auto add = [&args](const char* option, const std::string& value) {
    args.emplace_back(option);
    args.push_back(value);
  };
  for (const std::string& a : mail.Cc) add("--cc", a);
  for (const std::string& a : mail.Bcc) add("--bcc", a);
  if (!mail.Subject.empty()) add("--subject", mail.Subject);
  if (!mail.Body.empty()) add("--body", mail.Body);
  for (const std::string& f : mail.Attachments) add("--attach", f);
  for (const std::string& a : mail.To) args.push_back(a);
  return args;
}

TDesktopMailResult StartMailToDesktop(const TDesktopMail& mail, const std::string& program, TDesktopMailEnd on_end) {
  for (const auto* list : {&mail.To, &mail.Cc, &mail.Bcc})
    for (const std::string& a : *list)
      if (!IsPlainRecipient(a)) return TDesktopMailResult::InvalidRecipient;

  std::vector<std::string> args = DesktopMailArguments(mail);
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The mail program gets no input of ours; its error output tells why it failed.
  auto errors = std::make_shared<ErrorOutput>();
  SpawnActions file_actions;
  posix_spawn_file_actions_addopen(&file_actions.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (errors->Fd() >= 0) posix_spawn_file_actions_adddup2(&file_actions.actions, errors->Fd(), STDERR_FILENO);
  pid_t pid = 0;
  const bool search_path = program.find('/') == std::string::npos;
  int err = search_path ? posix_spawnp(&pid, program.c_str(), &file_actions.actions, nullptr, argv.data(), environ)
                        : posix_spawn(&pid, program.c_str(), &file_actions.actions, nullptr, argv.data(), environ);
  if (err == E2BIG) return TDesktopMailResult::TooLarge;
  if (err == ENOENT || err == EACCES || err == ENOEXEC || err == ENOTDIR) return TDesktopMailResult::ProgramMissing;
  if (err != 0) return TDesktopMailResult::Failed;

  // Waited for on a thread of its own, so that it leaves no zombie and nobody waits for it.
  std::thread([pid, errors, on_end = std::move(on_end)] {
    int status = 0;
    pid_t done;
    while ((done = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    TDesktopMailVerdict verdict;
    verdict.Result = done == pid ? ResultOfExit(status) : TDesktopMailResult::Failed;
    if (verdict.Result != TDesktopMailResult::Handed) verdict.Detail = errors->LastLine();
    if (on_end) on_end(verdict);
  }).detach();
  return TDesktopMailResult::Handed;
}

bool AwaitMailToDesktop(const TDesktopMail& mail, const std::string& program, int32_t wait_ms,
                        TDesktopMailVerdict& verdict, TDesktopMailEnd on_late) {
  // A program that ends within the wait gives its verdict; one that stays has opened the
  // composer, which may stay open for as long as the user likes.
  struct Wait {
    std::mutex mutex;  // guards the rest
    std::condition_variable ended;
    bool done = false;
    bool late = false;  // the wait is over: the verdict goes to on_late
    TDesktopMailVerdict verdict;
    TDesktopMailEnd on_late;
  };
  auto wait = std::make_shared<Wait>();
  wait->on_late = std::move(on_late);
  const TDesktopMailResult started = StartMailToDesktop(mail, program, [wait](const TDesktopMailVerdict& v) {
    TDesktopMailEnd tell;
    {
      std::lock_guard lock(wait->mutex);
      wait->done = true;
      wait->verdict = v;
      if (wait->late) tell = std::move(wait->on_late);
      wait->ended.notify_all();
    }
    if (tell) tell(v);
  });
  if (started != TDesktopMailResult::Handed) {
    verdict = TDesktopMailVerdict{started, {}};
    return true;
  }
  std::unique_lock lock(wait->mutex);
  wait->ended.wait_for(lock, std::chrono::milliseconds(std::max(wait_ms, 0)), [&] { return wait->done; });
  if (!wait->done) {
    wait->late = true;
    return false;
  }
  verdict = wait->verdict;
  return true;
}

TDesktopMailResult HandMailToDesktop(const TDesktopMail& mail, const std::string& program, int32_t wait_ms) {
  TDesktopMailVerdict verdict;
  return AwaitMailToDesktop(mail, program, wait_ms, verdict) ? verdict.Result : TDesktopMailResult::Handed;
}

}  // namespace qv
