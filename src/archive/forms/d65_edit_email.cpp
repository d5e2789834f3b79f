#include "archive/forms/d65_edit_email.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "archive/archive_globals.h"
#include "archive/dy_user_manager.h"
#include "archive/send_mail.h"
#include "base/archive_hooks.h"
#include "base/res_string.h"
#include "platform/gui/graphics.h"
#include "platform/rtl/convert_error.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text_utils.h"
#include "shell/dialog_parts.h"

namespace qv {

namespace {

constexpr uint32_t WM_TEST_MAIL_DONE = WM_USER + 65;
constexpr int Margin = 12;
constexpr int LabelWidth = 170;  // at least; a longer text (another language) widens the column
constexpr int EditWidth = 260;
constexpr int RowHeight = 28;
constexpr int ResultLines = 4;  // the test's result, wrapped

// A decimal integer, blanks around it allowed; raises the runtime's conversion error otherwise.
int32_t DecimalPort(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  const size_t last = text.find_last_not_of(' ');
  const std::string digits = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  size_t i = digits.size() > 1 && (digits[0] == '-' || digits[0] == '+') ? 1 : 0;
  int64_t value = 0;
  bool ok = i < digits.size();
  for (; ok && i < digits.size(); ++i) {
    ok = digits[i] >= '0' && digits[i] <= '9';
    value = value * 10 + (digits[i] - '0');
    ok = ok && value <= INT32_MAX;
  }
  if (!ok) throw ConvertError(TConvertKind::ckInteger, text);
  return static_cast<int32_t>(digits[0] == '-' ? -value : value);
}

}  // namespace

// What the sender hands back to the window: how the test mail went, perhaps twice (a mail that
// the desktop's mail program still has, then its verdict).
struct TD65_EditEmail::TTestState {
  std::mutex mutex;   // guards the rest; a leaf lock
  bool told = false;  // a state came that the window has not shown yet
  TMailState state = TMailState::Failed;
  std::string error;
};

TD65_EditEmail::TD65_EditEmail(TComponent* owner, TSendMail& mail) : TForm(owner), mail_(mail) {
  SetFormBorderStyle(TBorderStyle::bsDialog);
  SetPosition(TPosition::poScreenCenter);
  SetText(LoadResString("D65_EditEmail"));
  NoteActivityOnMouse(this);
  // The label column is as wide as its widest text, so that every label shows whole.
  int label_width = LabelWidth;
  int line_height;
  {
    TCanvas& canvas = ScreenCanvas();
    canvas.Font().Assign(Font());
    line_height = canvas.TextHeight("Ag");
    for (const char* key :
         {"D65_Recipient", "D65_CCRecipient", "D65_Subject", "D65_AddText", "D65_SmtpSenderName", "D65_SmtpSenderEmail",
          "D65_SmtpHost", "D65_SmtpPort", "D65_SmtpUser", "D65_SmtpPassword", "D65_SendTestMail"})
      label_width = std::max(label_width, canvas.TextWidth(LoadResString(key)) + 24);
  }
  const int edit_left = Margin + label_width;
  int top = 10;
  auto check = [&](const char* key) {
    auto* box = new TCheckBox(this);
    box->SetParent(this);
    box->SetBounds(Margin, top, label_width + EditWidth, 20);
    box->SetText(LoadResString(key));
    NoteActivityOnMouse(box);
    top += 24;
    return box;
  };
  auto label = [&](const char* key) {
    auto* l = new TLabel(this);
    l->SetParent(this);
    l->SetBounds(Margin, top + 3, label_width - 8, 15);
    l->SetText(LoadResString(key));
  };
  auto row = [&](const char* key) {
    label(key);
    auto* edit = new TEdit(this);
    edit->SetParent(this);
    edit->SetBounds(edit_left, top, EditWidth, 21);
    NoteActivityOnMouse(edit);
    edit->OnChange = [this](TComponent*) { Changed(); };
    top += RowHeight;
    return edit;
  };
  UseSMTPCheckBox = check("D65_UseSMTP");
  UseMapiCheckBox = check("D65_UseMapi");
  top += 6;
  RecipientsEdit = row("D65_Recipient");
  CCRecipEdit = row("D65_CCRecipient");
  SubjectEdit = row("D65_Subject");
  label("D65_AddText");
  AddTextMemo = new TMemo(this);
  AddTextMemo->SetParent(this);
  AddTextMemo->SetBounds(edit_left, top, EditWidth, 60);
  NoteActivityOnMouse(AddTextMemo);
  top += 60 + 12;
  SmtpSenderNameEdit = row("D65_SmtpSenderName");
  SmtpSenderEmailEdit = row("D65_SmtpSenderEmail");
  SmtpHostEdit = row("D65_SmtpHost");
  SmtpPortEdit = row("D65_SmtpPort");
  SmtpPortEdit->SetBounds(edit_left, SmtpPortEdit->Top(), 70, 21);
  SmtpAuthRequiredCheckBox = new TCheckBox(this);
  SmtpAuthRequiredCheckBox->SetParent(this);
  SmtpAuthRequiredCheckBox->SetBounds(edit_left, top, EditWidth, 20);
  SmtpAuthRequiredCheckBox->SetText(LoadResString("D65_SmtpAuthRequired"));
  NoteActivityOnMouse(SmtpAuthRequiredCheckBox);
  top += 26;
  SmtpUserEdit = row("D65_SmtpUser");
  SmtpPasswordEdit = row("D65_SmtpPassword");
  SmtpPasswordEdit->SetPasswordChar('*');
  top += 6;
  SendTestMailButton = new TButton(this);
  SendTestMailButton->SetParent(this);
  SendTestMailButton->SetText(LoadResString("D65_SendTestMail"));
  SendTestMailButton->SetBounds(Margin, top, label_width - 10, DlgButtonHeight);
  NoteActivityOnMouse(SendTestMailButton);
  top += DlgButtonHeight + 6;
  // A failure's reason names the server and the transport's detail: room for it whole, in
  // every language.
  TestResultEdit = new TMemo(this);
  TestResultEdit->SetParent(this);
  TestResultEdit->SetReadOnly(true);
  TestResultEdit->SetWordWrap(true);
  const int result_height = ResultLines * line_height + 10;
  TestResultEdit->SetBounds(Margin, top, label_width + EditWidth, result_height);
  TestResultEdit->SetVisible(false);
  NoteActivityOnMouse(TestResultEdit);
  top += result_height + 14;
  // Not the default button: Return in the memo starts a new line.
  OkButton = MakeDlgButton(this, "b_&OK", mrNone);
  CancelButton = MakeDlgButton(this, "b_&Cancel", mrCancel);
  CancelButton->SetCancel(true);
  PlaceDlgButtons(edit_left + EditWidth - 2 * DlgButtonWidth - DlgButtonGap, top, {OkButton, CancelButton});
  SetBounds(Left(), Top(), edit_left + EditWidth + Margin, top + DlgButtonHeight + 12);

  // The controls show the stored settings; their handlers come after, so filling them is no change.
  const TMailSettings s = mail_.Settings();
  UseSMTPCheckBox->SetChecked(s.UseSmtp);
  UseMapiCheckBox->SetChecked(!s.UseSmtp);
  RecipientsEdit->SetText(s.Recipient);
  CCRecipEdit->SetText(s.CCRecipients);
  SubjectEdit->SetText(s.Subject);
  for (size_t pos = 0; pos < s.AddText.size();) {
    size_t end = s.AddText.find("\r\n", pos);
    if (end == std::string::npos) end = s.AddText.size();
    AddTextMemo->AddLine(s.AddText.substr(pos, end - pos));
    pos = end + 2;
  }
  SmtpSenderNameEdit->SetText(s.SenderName);
  SmtpSenderEmailEdit->SetText(s.SenderEmail);
  SmtpHostEdit->SetText(s.SmtpHost);
  SmtpPortEdit->SetText(std::to_string(s.SmtpPort));
  SmtpAuthRequiredCheckBox->SetChecked(s.AuthRequired);
  SmtpUserEdit->SetText(s.User);
  SmtpPasswordEdit->SetText(s.Password);
  ApplyMode(s.UseSmtp);
  OkButton->SetEnabled(false);

  UseSMTPCheckBox->OnClick = [this](TComponent*) {
    NoteUserActivity();
    if (!applying_) {
      applying_ = true;
      UseMapiCheckBox->SetChecked(!UseSMTPCheckBox->Checked());
      applying_ = false;
    }
    ApplyMode(UseSMTPCheckBox->Checked());
    OkButton->SetEnabled(true);
  };
  UseMapiCheckBox->OnClick = [this](TComponent*) {
    NoteUserActivity();
    if (applying_) return;
    applying_ = true;
    UseSMTPCheckBox->SetChecked(!UseMapiCheckBox->Checked());
    applying_ = false;
  };
  AddTextMemo->OnChange = [this](TComponent*) { Changed(); };
  // User and password can be typed as soon as the server asks for them.
  SmtpAuthRequiredCheckBox->OnClick = [this](TComponent*) {
    Changed();
    ApplyMode(UseSMTPCheckBox->Checked());
  };
  SendTestMailButton->OnClick = [this](TComponent*) { SendTestMail(); };
  OkButton->OnClick = [this](TComponent*) {
    NoteUserActivity();
    if (StoreSettings()) SetModalResult(mrOk);
  };
  wnd_ = AllocateHWnd([this](TMessage& m) {
    if (m.Msg == WM_TEST_MAIL_DONE) TestMailDone();
  });
}

TD65_EditEmail::~TD65_EditEmail() { DeallocateHWnd(wnd_); }

void TD65_EditEmail::Changed() {
  NoteUserActivity();
  OkButton->SetEnabled(true);
}

void TD65_EditEmail::ApplyMode(bool smtp) {
  for (TControl* c : {static_cast<TControl*>(SmtpSenderNameEdit), static_cast<TControl*>(SmtpSenderEmailEdit),
                      static_cast<TControl*>(SmtpHostEdit), static_cast<TControl*>(SmtpPortEdit),
                      static_cast<TControl*>(SmtpAuthRequiredCheckBox)})
    c->SetEnabled(smtp);
  const bool login = smtp && SmtpAuthRequiredCheckBox->Checked();
  SmtpUserEdit->SetEnabled(login);
  SmtpPasswordEdit->SetEnabled(login);
}

bool TD65_EditEmail::StoreSettings() {
  // The settings belong to the options: the OK asks for their right again.
  if (!DemandRight(urIsAdmin)) return false;
  TMailSettings s = mail_.Settings();
  try {
    // Converted first: a bad port leaves the sender's settings as they were.
    s.SmtpPort = DecimalPort(SmtpPortEdit->Text());
  } catch (const Exception& e) {
    MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
    return false;
  }
  // A line break (a paste can carry one) is refused here too, before anything is copied.
  for (const auto& [edit, label] : {std::pair<TEdit*, const char*>{RecipientsEdit, "D65_Recipient"},
                                    {CCRecipEdit, "D65_CCRecipient"},
                                    {SubjectEdit, "D65_Subject"},
                                    {SmtpSenderNameEdit, "D65_SmtpSenderName"},
                                    {SmtpSenderEmailEdit, "D65_SmtpSenderEmail"},
                                    {SmtpHostEdit, "D65_SmtpHost"},
                                    {SmtpUserEdit, "D65_SmtpUser"},
                                    {SmtpPasswordEdit, "D65_SmtpPassword"}})
    if (HasControlCharacter(edit->Text())) {
      MessageDlg(FieldControlCharText(LoadResString(label)), TMsgDlgType::mtError, mbOK);
      return false;
    }
  s.Recipient = RecipientsEdit->Text();
  s.CCRecipients = CCRecipEdit->Text();
  s.Subject = SubjectEdit->Text();
  s.AddText.clear();
  for (const std::string& line : AddTextMemo->Lines()) s.AddText += line + "\r\n";
  s.SenderName = SmtpSenderNameEdit->Text();
  s.SenderEmail = SmtpSenderEmailEdit->Text();
  s.SmtpHost = SmtpHostEdit->Text();
  s.AuthRequired = SmtpAuthRequiredCheckBox->Checked();
  s.User = SmtpUserEdit->Text();
  s.Password = SmtpPasswordEdit->Text();
  s.UseSmtp = UseSMTPCheckBox->Checked();
  mail_.SetSettings(s);
  try {
    mail_.SaveSettings();
  } catch (const Exception& e) {
    MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
    return false;
  }
  // OK stays: after a test mail, which stores too, the user still closes with OK.
  return true;
}

void TD65_EditEmail::SendTestMail() {
  NoteUserActivity();
  if (OkButton->Enabled() && !StoreSettings()) return;
  TestResultEdit->ClearLines();
  TestResultEdit->SetVisible(true);
  SendTestMailButton->SetEnabled(false);
  auto state = std::make_shared<TTestState>();
  test_ = state;
  HWND wnd = wnd_;
  mail_.PostMail("Test-Email !", 0, true, [state, wnd](TMailState sent, const std::string& error) {
    {
      std::lock_guard lock(state->mutex);
      state->told = true;
      state->state = sent;
      state->error = error;
    }
    // The window may be gone by now; then the post finds no window and nothing happens.
    qv::PostMessage(wnd, WM_TEST_MAIL_DONE, 0, 0);
  });
}

void TD65_EditEmail::TestMailDone() {
  if (!test_) return;
  TMailState state;
  std::string error;
  {
    std::lock_guard lock(test_->mutex);
    // An earlier message has shown this state already.
    if (!test_->told) return;
    test_->told = false;
    state = test_->state;
    error = test_->error;
  }
  // A failure shows why: the send's own error, which is what it left as the last error. The
  // desktop's mail program that still has the mail decides later, and the field follows it.
  switch (state) {
    case TMailState::Sent: TestResultEdit->SetLinesText(LoadResString("DY_EmailTestOK")); break;
    case TMailState::Handed: TestResultEdit->SetLinesText(LoadResString("DY_EmailTestHandedOver")); break;
    case TMailState::Awaiting: TestResultEdit->SetLinesText(LoadResString("DY_EmailTestAwaiting")); break;
    case TMailState::Failed: TestResultEdit->SetLinesText(error); break;
  }
  if (state != TMailState::Awaiting) test_.reset();
  // A composer left open holds up no further test.
  SendTestMailButton->SetEnabled(true);
}

int RunD65EditEmail(TSendMail& mail) {
  auto dialog = std::make_unique<TD65_EditEmail>(Application, mail);
  return dialog->ShowModal();
}

}  // namespace qv
