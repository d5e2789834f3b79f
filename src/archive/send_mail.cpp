#include "archive/send_mail.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "archive/archive_globals.h"
#include "archive/dy_crypt.h"
#include "base/ini_file.h"
#include "base/msg_handler.h"
#include "base/res_string.h"
#include "crypto/as_coding.h"
#include "platform/mail/desktop_mail.h"
#include "platform/mail/smtp_mail.h"
#include "platform/rtl/text_encoding.h"
#include "platform/rtl/text_utils.h"

namespace qv {

namespace {

constexpr const char* Section = "AlarmEmail";

// The addresses of a list separated by ",", trimmed; empty entries are passed over.
std::vector<std::string> SplitAddresses(const std::string& list) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t end = list.find(',', pos);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(pos, end - pos);
    const size_t first = item.find_first_not_of(' ');
    const size_t last = item.find_last_not_of(' ');
    if (first != std::string::npos) out.push_back(item.substr(first, last - first + 1));
    pos = end + 1;
  }
  return out;
}

// The hand-off's failures in the user's language.
std::string DesktopMailError(TDesktopMailResult result) {
  switch (result) {
    case TDesktopMailResult::Handed: return std::string();
    case TDesktopMailResult::InvalidRecipient: return LoadResString("DY_DesktopMailRecipient");
    case TDesktopMailResult::ProgramMissing: return LoadResString("DY_DesktopMailMissing");
    case TDesktopMailResult::SyntaxError: return LoadResString("DY_DesktopMailSyntax");
    case TDesktopMailResult::FileMissing: return LoadResString("DY_DesktopMailFile");
    case TDesktopMailResult::ToolMissing: return LoadResString("DY_DesktopMailNoClient");
    case TDesktopMailResult::ActionFailed: return LoadResString("DY_DesktopMailFailed");
    case TDesktopMailResult::TooLarge: return LoadResString("DY_DesktopMailTooLarge");
    case TDesktopMailResult::Failed: break;
  }
  return LoadResString("DY_DesktopMailNotTaken");
}

// A failed hand-off: the program's own line, then the mail program's own words when it gave any.
std::string DesktopMailError(const TDesktopMailVerdict& verdict) {
  const std::string line = DesktopMailError(verdict.Result);
  return verdict.Detail.empty() ? line : line + " " + verdict.Detail;
}

// A failed SMTP send: the program's own line in the user's language, then the transport's detail
// (which the library words in English).
std::string SmtpMailError(const TSmtpResult& result) {
  const char* key = "DY_SmtpFailed";
  switch (result.Failure) {
    case TSmtpFailure::Settings: key = "DY_SmtpBadSettings"; break;
    case TSmtpFailure::Unreachable: key = "DY_SmtpUnreachable"; break;
    case TSmtpFailure::TimedOut: key = "DY_SmtpTimedOut"; break;
    case TSmtpFailure::LogOnRefused: key = "DY_SmtpLogonRefused"; break;
    case TSmtpFailure::Refused: key = "DY_SmtpRefused"; break;
    case TSmtpFailure::None:
    case TSmtpFailure::Failed: break;
  }
  return result.Error.empty() ? LoadResString(key) : LoadResString(key) + " " + result.Error;
}

// Bytes deciphered or decoded from the UTF-8 settings file: UTF-8, else Windows-1252.
std::string StoredText(const std::string& bytes) { return IsValidUtf8(bytes) ? bytes : Cp1252ToUtf8(bytes); }

void Report(const std::string& text) {
  if (MsgHandler) MsgHandler->WriteDiagnose(text);
}

// The one-line texts of the settings with their keys (all but AddText).
std::vector<std::pair<const char*, const std::string*>> SettingsTexts(const TMailSettings& s) {
  return {{"Recipient", &s.Recipient},
          {"CCRecipients", &s.CCRecipients},
          {"Subject", &s.Subject},
          {"SenderName", &s.SenderName},
          {"SenderEmail", &s.SenderEmail},
          {"SmtpHost", &s.SmtpHost},
          {"User", &s.User},
          {"Password", &s.Password}};
}

}  // namespace

// One mail handed to the desktop's mail program, from its start until its verdict is taken.
struct TSendMail::THandOff {
  int32_t LoggerNo = 0;
  bool Quiet = false;
  TMailDone Done;
  std::mutex Mutex;    // guards the rest; taken before THandOffs::Mutex
  bool Ended = false;  // its late verdict came
  TDesktopMailVerdict Verdict;
};

struct TSendMail::THandOffs {
  std::mutex Mutex;  // guards Owner and Open
  TSendMail* Owner = nullptr;
  std::map<THandOff*, std::shared_ptr<THandOff>> Open;
};

TSendMail::TSendMail() : hand_offs_(std::make_shared<THandOffs>()), thread_([this] { Run(); }) {
  hand_offs_->Owner = this;
}

TSendMail::~TSendMail() {
  {
    std::lock_guard lock(queue_mutex_);
    stop_ = true;
  }
  queue_cv_.notify_all();
  thread_.join();
  // Verdicts that come from now on find no sender; the mails still open are handed over.
  std::map<THandOff*, std::shared_ptr<THandOff>> open;
  {
    std::lock_guard lock(hand_offs_->Mutex);
    hand_offs_->Owner = nullptr;
    open.swap(hand_offs_->Open);
  }
  for (auto& [key, hand_off] : open) {
    std::unique_lock lock(hand_off->Mutex);
    if (hand_off->Ended) {
      const TDesktopMailVerdict verdict = hand_off->Verdict;
      lock.unlock();
      if (verdict.Result == TDesktopMailResult::Handed)
        Succeeded(true, hand_off->LoggerNo, hand_off->Quiet);
      else
        Failed(DesktopMailError(verdict), hand_off->LoggerNo, hand_off->Quiet);
    } else {
      lock.unlock();
      Succeeded(true, hand_off->LoggerNo, hand_off->Quiet);
    }
  }
}

TMailSettings TSendMail::Settings() const {
  std::lock_guard lock(settings_mutex_);
  return settings_;
}

void TSendMail::SetSettings(const TMailSettings& settings) {
  std::lock_guard lock(settings_mutex_);
  settings_ = settings;
}

std::string TSendMail::LastError() const {
  std::lock_guard lock(settings_mutex_);
  return last_error_;
}

std::string TSendMail::SettingsFileName() { return ArchiveDataPath + "Email.ini"; }

void TSendMail::LoadSettings() {
  TIniFile ini(SettingsFileName());
  TMailSettings s;
  s.UseSmtp = ini.ReadBool(Section, "UseSmtp", true);
  s.Recipient = ini.ReadString(Section, "Recipient", "");
  s.CCRecipients = ini.ReadString(Section, "CCRecipients", "");
  s.Subject = ini.ReadString(Section, "Subject", "Quarvel Alarm");
  try {
    s.AddText = StoredText(Base64Coder().DecodeString(ini.ReadString(Section, "AddText", "")));
  } catch (const Exception& e) {
    Report(SettingsFileName() + ": AddText: " + e.Message());
  }
  s.SenderName = ini.ReadString(Section, "SenderName", "Quarvel");
  s.SenderEmail = ini.ReadString(Section, "SenderEmail", "");
  s.SmtpHost = ini.ReadString(Section, "SmtpHost", "");
  s.SmtpPort = ini.ReadInteger(Section, "SmtpPort", 25);
  s.AuthRequired = ini.ReadBool(Section, "AuthRequired", true);
  s.User = ini.ReadString(Section, "User", "");
  try {
    s.Password = StoredText(ArchiveCrypt().Decrypt(ini.ReadString(Section, "Password", "")));
  } catch (const Exception& e) {
    Report(SettingsFileName() + ": Password: " + e.Message());
  }
  SetSettings(s);
}

void TSendMail::SaveSettings() {
  const TMailSettings s = Settings();
  // A line break would add keys to the file and header lines to the mails; AddText alone may
  // hold lines, it is stored as Base64.
  for (const auto& [name, value] : SettingsTexts(s))
    CheckStoredField(SettingsFileName(), std::string(Section) + " " + name, *value);
  TIniFile ini(SettingsFileName());
  ini.WriteValues(Section, {{"UseSmtp", s.UseSmtp ? "1" : "0"},
                            {"Recipient", s.Recipient},
                            {"CCRecipients", s.CCRecipients},
                            {"Subject", s.Subject},
                            {"AddText", Base64Coder().EncodeString(s.AddText)},
                            {"SenderName", s.SenderName},
                            {"SenderEmail", s.SenderEmail},
                            {"SmtpHost", s.SmtpHost},
                            {"SmtpPort", std::to_string(s.SmtpPort)},
                            {"AuthRequired", s.AuthRequired ? "1" : "0"},
                            {"User", s.User},
                            {"Password", ArchiveCrypt().Encrypt(s.Password)}});
}

bool TSendMail::SendAlarmMail(const std::string& text, int32_t logger_no, bool quiet) {
  std::string error;
  return SendAlarmMail(text, logger_no, quiet, error);
}

bool TSendMail::SendAlarmMail(const std::string& text, int32_t logger_no, bool quiet, std::string& error) {
  return Send(TJob{text, logger_no, quiet, nullptr}, error) != TMailState::Failed;
}

void TSendMail::Failed(const std::string& message, int32_t logger_no, bool quiet) {
  {
    std::lock_guard lock(settings_mutex_);
    last_error_ = message;
  }
  Report("Alarm e-mail not sent: " + message);
  if (!quiet) AddAuditEvent(TDY_AuditEventKind::DeviceAlarmEmailError, std::to_string(logger_no), message);
}

void TSendMail::Succeeded(bool handed, int32_t logger_no, bool quiet) {
  // The desktop's mail program only takes the mail: the trail says so rather than "sent".
  if (!quiet)
    AddAuditEvent(TDY_AuditEventKind::DeviceAlarmEmail, std::to_string(logger_no),
                  handed ? LoadResString("DY_EmailHandedOver") : std::string());
}

TMailState TSendMail::Send(const TJob& job, std::string& error) {
  std::lock_guard send_lock(send_mutex_);
  const TMailSettings s = Settings();
  const int32_t logger_no = job.LoggerNo;
  const bool quiet = job.Quiet;
  error.clear();
  auto fail = [&](const std::string& message) {
    error = message;
    Failed(message, logger_no, quiet);
    return TMailState::Failed;
  };
  {
    std::lock_guard lock(settings_mutex_);
    last_error_.clear();
  }
  if (s.Recipient.empty()) return fail(LoadResString("DY_NoRecip"));
  // A line break in a header field would add header lines (or, in an address, SMTP commands):
  // such settings are refused before anything is sent.
  const std::pair<const char*, const std::string*> header_fields[] = {
      {"Recipient", &s.Recipient},   {"CCRecipients", &s.CCRecipients}, {"Subject", &s.Subject},
      {"SenderName", &s.SenderName}, {"SenderEmail", &s.SenderEmail},
  };
  for (const auto& [name, value] : header_fields)
    if (HasControlCharacter(*value)) return fail(LoadResString("DY_EmailControlChar") + " (" + name + ")");
  const std::string body = s.AddText.empty() ? job.Text : job.Text + "\r\n" + s.AddText;
  if (s.UseSmtp) {
    if (s.SmtpHost.empty()) return fail(LoadResString("DY_NoHost"));
    if (s.AuthRequired && (s.User.empty() || s.Password.empty())) return fail(LoadResString("DY_NoUser"));
    TSmtpMail mail;
    mail.Host = s.SmtpHost;
    mail.Port = s.SmtpPort;
    mail.Login = s.AuthRequired;
    if (s.AuthRequired) {
      mail.User = s.User;
      mail.Password = s.Password;
    }
    mail.SenderName = s.SenderName;
    mail.SenderEmail = s.SenderEmail;
    mail.Recipients = SplitAddresses(s.Recipient);
    for (std::string& cc : SplitAddresses(s.CCRecipients)) mail.Recipients.push_back(std::move(cc));
    mail.Subject = s.Subject;
    mail.Body = body;
    mail.Urgent = true;
    mail.ConnectTimeoutMs = ConnectTimeoutMs;
    mail.TotalTimeoutMs = SendTimeoutMs;
    const TSmtpResult result = SendSmtpMail(mail);
    if (!result.Sent) return fail(SmtpMailError(result));
    Succeeded(false, logger_no, quiet);
    return TMailState::Sent;
  }
  // Built afresh for every mail, so that no copy recipient of an earlier one is kept.
  TDesktopMail mail;
  mail.To = SplitAddresses(s.Recipient);
  mail.Cc = SplitAddresses(s.CCRecipients);
  mail.Subject = s.Subject;
  mail.Body = body;
  auto hand_off = std::make_shared<THandOff>();
  hand_off->LoggerNo = logger_no;
  hand_off->Quiet = quiet;
  hand_off->Done = job.Done;
  // Open before the program starts: its late verdict may come as soon as the wait is over.
  {
    std::lock_guard open_lock(hand_offs_->Mutex);
    hand_offs_->Open.emplace(hand_off.get(), hand_off);
  }
  std::weak_ptr<THandOffs> hand_offs = hand_offs_;
  auto on_late = [hand_off, hand_offs](const TDesktopMailVerdict& late) {
    {
      std::lock_guard lock(hand_off->Mutex);
      hand_off->Ended = true;
      hand_off->Verdict = late;
    }
    const std::shared_ptr<THandOffs> open = hand_offs.lock();
    if (!open) return;
    std::lock_guard lock(open->Mutex);
    // Gone from the list: the sender ended and has recorded the mail itself.
    if (!open->Owner || !open->Open.erase(hand_off.get())) return;
    open->Owner->HandOffEnded(*hand_off, late);
  };
  TDesktopMailVerdict verdict;
  const bool ended = AwaitMailToDesktop(mail, DesktopMailProgram(), DesktopWaitMs, verdict, on_late);
  // A program that stays has the mail open, perhaps for as long as the user likes, and gives
  // its verdict later.
  if (!ended) return TMailState::Awaiting;
  {
    std::lock_guard open_lock(hand_offs_->Mutex);
    hand_offs_->Open.erase(hand_off.get());
  }
  if (verdict.Result != TDesktopMailResult::Handed) return fail(DesktopMailError(verdict));
  Succeeded(true, logger_no, quiet);
  return TMailState::Handed;
}

void TSendMail::HandOffEnded(THandOff& hand_off, const TDesktopMailVerdict& verdict) {
  std::string error;
  if (verdict.Result == TDesktopMailResult::Handed) {
    Succeeded(true, hand_off.LoggerNo, hand_off.Quiet);
  } else {
    error = DesktopMailError(verdict);
    Failed(error, hand_off.LoggerNo, hand_off.Quiet);
  }
  if (hand_off.Done) hand_off.Done(error.empty() ? TMailState::Handed : TMailState::Failed, error);
}

void TSendMail::PostAlarmMail(const std::string& text, int32_t logger_no) { PostMail(text, logger_no, false, nullptr); }

void TSendMail::PostMail(const std::string& text, int32_t logger_no, bool quiet, TMailDone done) {
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back({text, logger_no, quiet, std::move(done)});
  }
  queue_cv_.notify_all();
}

void TSendMail::WaitIdle() {
  std::unique_lock lock(queue_mutex_);
  queue_cv_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void TSendMail::Run() {
  std::unique_lock lock(queue_mutex_);
  for (;;) {
    queue_cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, and nothing left to send
    TJob job = std::move(queue_.front());
    queue_.pop_front();
    busy_ = true;
    lock.unlock();
    std::string error;
    TMailState state = TMailState::Failed;
    try {
      state = Send(job, error);
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (job.Done) job.Done(state, error);
    lock.lock();
    busy_ = false;
    queue_cv_.notify_all();
  }
}

}  // namespace qv
