/*
 * Turns the component's recipient lists, subject, text and attachment paths into one TDesktopMail
 * and hands it to the desktop's mail program. Each outcome is mapped to a MAPI-style result code,
 * and RaiseMapiError turns that code into an exception. Send is the entry point: it refuses a mail
 * without review and logs on when no log-on is open. It then takes text and subject from the
 * linked controls when they are set, checks the recipient, line-length and attachment limits, and
 * hands the mail over. The linked memo and edit are tracked through free notifications, so
 * Notification can clear a pointer when its control is destroyed.
 */
#include "controls/sty_send_message.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/res_string.h"
#include "platform/gui/forms.h"
#include "platform/gui/std_ctrls.h"
#include "platform/mail/desktop_mail.h"
#include "platform/rtl/format.h"

namespace qv {

// Entry i of the table holds the text of code i. Slots 0 and 7 are null, so those codes get
// "Unknown Error" along with anything outside 1 to 26.
std::string MapiErrorText(int code) {
  static const char* const kTexts[] = {nullptr,
                                       "User Abort",
                                       "General Failure",
                                       "Login Failure",
                                       "Disk Full",
                                       "Insufficient Memory",
                                       "Access Denied",
                                       nullptr,
                                       "Too Many Sessions",
                                       "Too Many Files",
                                       "Too Many Recipients",
                                       "Attachment Not Found",
                                       "Attachment Open Failure",
                                       "Attachment Write Failure",
                                       "Unknown Recipient",
                                       "Bad Recipient Type",
                                       "No Messages",
                                       "Invalid Message",
                                       "Text Too Large",
                                       "Invalid Session",
                                       "Type Not Supported",
                                       "Ambiguous Recipient",
                                       "Message In Use",
                                       "Network Failure",
                                       "Invalid Edit Fields",
                                       "Invalid Recipients",
                                       "Feature Not Supported"};
  // The range test runs before the array is indexed, so a negative or oversized code never reads
  // outside the 27 entries.
  if (code < 1 || code > 26 || !kTexts[code]) return "Unknown Error";
  return LoadResString(kTexts[code]);
}

void RaiseMapiError(int code) {
  // Code 1 becomes EMapiUserAbort, which is declared on EAbort, so a cancel stays apart from
  // failures. Every other code, known or not, gives an EMapiError that carries both its text and
  // the code, e.g. code 9 yields a message ending "ErrorCode = 9".
  if (code == 1) throw EMapiUserAbort(MapiErrorText(1));
  throw EMapiError(Format("MAPI: %s. ErrorCode = %d", MapiErrorText(code), code), code);
}

namespace {
// Each constant equals the position of its text in the MapiErrorText table.
constexpr int kGeneralFailure = 2, kLoginFailure = 3, kTooManyFiles = 9, kTooManyRecipients = 10,
              kAttachmentNotFound = 11, kAttachmentOpenFailure = 12, kTextTooLarge = 18, kInvalidRecipients = 25,
              kFeatureNotSupported = 26;

// 0 is the only value Send treats as success. A missing program and a missing tool both become
// Feature Not Supported, and any unlisted result becomes General Failure.
int ResultCode(TDesktopMailResult r) {
  switch (r) {
    case TDesktopMailResult::Handed: return 0;
    case TDesktopMailResult::InvalidRecipient: return kInvalidRecipients;
    case TDesktopMailResult::FileMissing: return kAttachmentNotFound;
    case TDesktopMailResult::ProgramMissing:
    case TDesktopMailResult::ToolMissing: return kFeatureNotSupported;
    case TDesktopMailResult::TooLarge: return kTextTooLarge;
    default: return kGeneralFailure;
  }
}

// Copies the list in order, keeping empty and duplicate lines.
std::vector<std::string> Lines(const TStringList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
  return out;
}

// Whether the hand-off program can be started: a path names it, a bare name is looked up in PATH.
bool HandOffProgramThere(const std::string& program) {
  if (program.empty()) return false;
  // A name with a slash is tested directly for execute permission; a relative one resolves against
  // the working directory.
  if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "";
  size_t start = 0;
  // The <= lets the loop see a trailing empty entry, and an empty entry means ".". For example,
  // "/bin:" tries /bin, then ".". An unset PATH is a single empty entry, so only "./program" is
  // tried.
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    if (::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Restores the screen cursor however Send ends.
struct CursorGuard {
  TCursor saved;
  // The current cursor is saved before the hourglass is shown. With no Screen, both steps are
  // skipped and the destructor restores nothing.
  CursorGuard() : saved(Screen ? Screen->Cursor() : crDefault) {
    if (Screen) Screen->SetCursor(crHourGlass);
  }
  // Runs during unwinding as well, so any RaiseMapiError after construction still restores the
  // cursor.
  ~CursorGuard() {
    if (Screen) Screen->SetCursor(saved);
  }
  CursorGuard(const CursorGuard&) = delete;
  CursorGuard& operator=(const CursorGuard&) = delete;
};
}  // namespace

TStySendMessage::TStySendMessage(TComponent* owner) : TComponent(owner) {}

// Moves the free notification from the old memo to the new one. Setting the same control again
// does nothing.
void TStySendMessage::SetMessageMemo(TControl* memo) {
  if (memo == message_memo_) return;
  if (message_memo_) RemoveFreeNotification(message_memo_);
  message_memo_ = memo;
  if (memo) FreeNotification(memo);
}

void TStySendMessage::SetSubjectEdit(TEdit* edit) {
  if (edit == subject_edit_) return;
  if (subject_edit_) RemoveFreeNotification(subject_edit_);
  subject_edit_ = edit;
  if (edit) FreeNotification(edit);
}

void TStySendMessage::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // Only removals matter. Clearing the pointer to a freed control makes Send fall back to
  // MessageText or Subject.
  if (operation != TOperation::opRemove) return;
  if (component == message_memo_) message_memo_ = nullptr;
  if (component == subject_edit_) subject_edit_ = nullptr;
}

void TStySendMessage::Logon() {
  // Only checks that the program named by DesktopMailProgram can be started. The handle that
  // follows is just a flag set to 1.
  if (!HandOffProgramThere(DesktopMailProgram())) RaiseMapiError(kLoginFailure);
  logon_handle_ = 1;
}

void TStySendMessage::Logoff() { logon_handle_ = 0; }

void TStySendMessage::Send() {
  // The mail program shows every mail it takes; one that must go unseen cannot be sent here.
  if (!review_) RaiseMapiError(kFeatureNotSupported);
  // Created after the review check, so a refused mail never touches the cursor.
  CursorGuard cursor;
  if (!logon_handle_) Logon();
  // The memo's text overwrites MessageText itself, so it remains there after Send.
  if (message_memo_) message_text_.SetText(message_memo_->Text());

  TDesktopMail mail;
  mail.Subject = subject_edit_ ? subject_edit_->Text() : subject_;
  // Lines are joined by single newlines with none at the end, e.g. "a" and "b" give "a\nb".
  for (int i = 0; i < message_text_.Count(); ++i) {
    if (i) mail.Body += '\n';
    mail.Body += message_text_[i];
  }
  mail.To = Lines(to_);
  mail.Cc = Lines(cc_);
  mail.Bcc = Lines(bcc_);
  // The limits hold for every mail, whoever fills the lists.
  if (mail.To.size() + mail.Cc.size() + mail.Bcc.size() > static_cast<size_t>(kMaxRecipients))
    RaiseMapiError(kTooManyRecipients);
  // One recipient line over 255 characters refuses the whole mail.
  for (const auto* list : {&mail.To, &mail.Cc, &mail.Bcc})
    for (const std::string& r : *list)
      if (r.size() > kMaxLineLength) RaiseMapiError(kInvalidRecipients);
  if (attachments_.Count() > kMaxAttachments) RaiseMapiError(kTooManyFiles);
  for (int i = 0; i < attachments_.Count(); ++i) {
    std::error_code ec;
    // Relative paths resolve against the working directory, and lexically_normal drops "." and
    // ".." parts without touching the disk. The 255 limit applies to this full path.
    std::string path = std::filesystem::absolute(attachments_[i], ec).lexically_normal().string();
    if (ec || path.size() > kMaxLineLength) RaiseMapiError(kAttachmentOpenFailure);
    // is_regular_file reports through ec rather than throwing. A missing file or a directory
    // raises Attachment Not Found.
    if (!std::filesystem::is_regular_file(path, ec)) RaiseMapiError(kAttachmentNotFound);
    mail.Attachments.push_back(path);
  }
  int code = ResultCode(HandMailToDesktop(mail));
  if (code) RaiseMapiError(code);
}

}  // namespace qv
