/*
 * The progress window: a borderless, screen-centred yellow panel with three labels and a Cancel
 * button, all hidden at first. Setting a line's text shows or hides its label and lays the window
 * out again. Showing the window with OnProcess set adds a one-shot idle task, so the work runs
 * inside the modal loop and ends it through Finish. RunUnderProcessWindow builds one window
 * through the factory, registers it in ProcessWindow for the run, and frees it afterwards. It
 * passes on an error of the work only after the window has closed.
 */
#include "shell/process_window.h"

#include <algorithm>
#include <exception>

#include "base/archive_hooks.h"
#include "base/idle_task_manager.h"
#include "controls/sty_panel.h"
#include "platform/gui/forms.h"
#include "platform/rtl/exception.h"

namespace qv {

namespace {

constexpr int kMargin = 10;
constexpr int kTextLeft = 20;
constexpr int kTextTop = 20;
constexpr int kTextWidth = 450;
constexpr int kMinContent = 100;
constexpr int kButtonWidth = 113;
constexpr int kButtonHeight = 25;
constexpr uint16_t kVkEscape = 0x1B;

}  // namespace

TProcessWindow::TProcessWindow(TComponent* owner) : TMultilingualForm2(owner) {
  SetFormBorderStyle(TBorderStyle::bsNone);
  SetPosition(TPosition::poScreenCenter);
  Font().SetSize(10);
  Font().SetStyle(static_cast<TFontStyles>(TFontStyle::fsBold));
  // Mouse movement over the form, panel, labels or button counts as user activity; all of them
  // share this handler.
  auto activity = [](TComponent*, TShiftState, int, int) { NoteUserActivity(); };
  OnMouseMove = activity;

  Panel = new TStyPanel(this);
  Panel->SetParent(this);
  Panel->SetAlign(TAlign::alClient);
  Panel->SetBevelWidth(5);
  Panel->SetColor(clYellow);
  Panel->OnMouseMove = activity;

  auto make_label = [&](TAlignment alignment) {
    auto* label = new TLabel(this);
    label->SetParent(Panel);
    label->SetAlignment(alignment);
    label->SetVisible(false);
    label->OnMouseMove = activity;
    return label;
  };
  Text1Lbl = make_label(TAlignment::taLeftJustify);
  Text2Lbl = make_label(TAlignment::taCenter);
  Text3Lbl = make_label(TAlignment::taLeftJustify);

  CancelBtn = new TButton(this);
  CancelBtn->SetParent(Panel);
  Keys().Caption(CancelBtn, "b_&Cancel");
  CancelBtn->SetBounds(0, 0, kButtonWidth, kButtonHeight);
  CancelBtn->SetCancel(true);
  CancelBtn->SetVisible(false);
  CancelBtn->OnClick = [this](TComponent*) { CancelClick(); };
  CancelBtn->OnMouseMove = activity;
  // Esc presses the Cancel button while it is shown.
  auto escape = [this](TComponent*, uint16_t& key, TShiftState) {
    if (key == kVkEscape && CancelBtn->Visible()) CancelClick();
  };
  OnKeyDown = escape;
  CancelBtn->OnKeyDown = escape;
}

TProcessWindow::~TProcessWindow() {
  NoteUserActivity();
  if (IdleTaskManager) IdleTaskManager->RemoveTask(this, nullptr);
  // ProcessWindow holds the service interface, so the comparison goes through that base: with two
  // bases, its address can differ from this.
  if (ProcessWindow == static_cast<TProcessWindowService*>(this)) ProcessWindow = nullptr;
}

void TProcessWindow::SetLine(TLabel* label, const std::string& text) {
  NoteUserActivity();
  // An unchanged text returns before any layout, so ArrangeCount stays the same. An empty text
  // hides the label, which takes it out of the layout.
  if (text == label->Caption()) return;
  label->SetCaption(text);
  label->SetVisible(!text.empty());
  Arrange();
}

bool TProcessWindow::GetCancelVisible() const {
  NoteUserActivity();
  return CancelBtn->Visible();
}

void TProcessWindow::SetCancelVisible(bool visible) {
  NoteUserActivity();
  if (visible == CancelBtn->Visible()) return;
  CancelBtn->SetVisible(visible);
  // Cancelled is cleared only when the visibility changes; setting the same value keeps an earlier
  // cancel.
  Cancelled = false;
  Arrange();
}

void TProcessWindow::Finish(int result) {
  NoteUserActivity();
  SetModalResult(result);
}

void TProcessWindow::CancelClick() {
  NoteUserActivity();
  Cancelled = true;
  if (OnCancel) OnCancel(this);
}

void TProcessWindow::Arrange() {
  NoteUserActivity();
  ++arrange_count_;
  int top = kTextTop;
  int content_width = kMinContent;
  int content_height = kMinContent;
  // Example, one visible label 450 wide and 17 high: bottom 37, content width max(100, 20+450+10)
  // = 480, height max(100, 47) = 100. Client width is 490, so the button sits at x (490-113)/2 =
  // 188, y 100. Content height becomes 125 and client height 135.
  for (TLabel* label : {Text1Lbl, Text2Lbl, Text3Lbl}) {
    if (!label->Visible()) continue;
    // Wrap and autosize are off while the bounds are set, so the label takes the fixed width.
    // Turning them on again lets its height follow the wrapped text.
    label->SetWordWrap(false);
    label->SetAutoSize(false);
    label->SetBounds(kTextLeft, top, kTextWidth, 10);
    label->SetWordWrap(true);
    label->SetAutoSize(true);
    const int bottom = label->Top() + label->Height();
    top = bottom + kMargin;
    content_width = std::max(content_width, label->Left() + label->Width() + kMargin);
    content_height = std::max(content_height, bottom + kMargin);
  }
  const int client_width = content_width + kMargin;
  if (CancelBtn->Visible()) {
    CancelBtn->SetBounds((client_width - kButtonWidth) / 2, content_height, kButtonWidth, kButtonHeight);
    content_height = std::max(content_height, CancelBtn->Top() + CancelBtn->Height());
  }
  const int client_height = content_height + kMargin;
  // The frame size (outer minus client) is added so that the client area gets the computed size;
  // the position is kept.
  SetBounds(Left(), Top(), client_width + (Width() - ClientWidth()), client_height + (Height() - ClientHeight()));
}

void TProcessWindow::SetVisible(bool visible) {
  NoteUserActivity();
  if (visible == TForm::Visible()) return;
  if (!visible) {
    TMultilingualForm2::SetVisible(false);
    return;
  }
  Arrange();
  TMultilingualForm2::SetVisible(true);
  if (OnProcess && IdleTaskManager)
    IdleTaskManager->AddTask(this, nullptr, [this](TIdleTaskManager*, TTimer2*, bool& done) {
      // Setting done makes the task run once.
      done = true;
      RunProcess();
    });
}

void TProcessWindow::RunProcess() {
  // OnProcess is taken out and cleared before the call, so a later show cannot start the same work
  // again.
  TProcessEvent process = std::move(OnProcess);
  OnProcess = nullptr;
  if (!process) return;
  try {
    process(this);
  } catch (...) {
    // The window has no border and may have no Cancel button: the failed work must close it,
    // or nothing would. The error then goes to the application's exception display.
    Finish(mrCancel);
    throw;
  }
}

int TProcessWindow::ShowModal() {
  NoteUserActivity();
  return TForm::ShowModal();
}

void TProcessWindow::Free() {
  // Inside its own modal run (a nested start) the window goes once that run has ended.
  if (Modal())
    Release();
  else
    delete this;
}

void InstallProcessWindowFactory() {
  ProcessWindowFactory = []() -> TProcessWindowService* { return new TProcessWindow(Application); };
}

void RunUnderProcessWindow(const std::string& text, const std::function<void()>& work) {
  // Without a factory or idle tasks no window could start the work, so it runs directly.
  if (!ProcessWindowFactory || !IdleTaskManager) {
    work();
    return;
  }
  if (ProcessWindow) throw Exception("RunUnderProcessWindow: ProcessWindow in use");
  TProcessWindowService* window = ProcessWindowFactory();
  ProcessWindow = window;
  // Frees the window on every way out, a throw from ShowModal or the rethrows below included.
  // ProcessWindow is cleared only while it still holds this window.
  struct TRelease {
    TProcessWindowService* window;
    ~TRelease() {
      if (ProcessWindow == window) ProcessWindow = nullptr;
      window->Free();
    }
  } release{window};
  bool ran = false;
  std::exception_ptr error;
  window->SetText1(text);
  window->SetCancelVisible(false);
  // The error is caught and stored so that Finish(mrOk) always ends the modal loop; it is rethrown
  // once ShowModal returns. ran stays false when the loop ends before the idle task ran.
  window->OnProcess = [&](TProcessWindowService* w) {
    ran = true;
    if (Screen) Screen->SetCursor(crHourGlass);
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    if (Screen) Screen->SetCursor(crDefault);
    w->Finish(mrOk);
  };
  window->ShowModal();
  if (error) std::rethrow_exception(error);
  if (!ran) throw EAbort("RunUnderProcessWindow: ended before the work ran");
}

}  // namespace qv
