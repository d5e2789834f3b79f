#include "base/forms/msg_handler_dialogs.h"

#include "base/msg_handler.h"
#include "platform/gui/forms.h"

namespace qv {

void InstallMsgHandlerDialogs() {
  MsgDialogProc = [](const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int32_t help_ctx,
                     TMsgDlgBtn default_button) { return MessageDlg(msg, type, buttons, help_ctx, default_button); };
  // What would have been shown once the program ends is logged as during the shutdown, and
  // kept for the user when the end was a closed window.
  SetUnshownMessageHandler([](const std::string& msg, TMsgDlgType type) {
    if (!MsgHandler) return false;
    MsgHandler->BeginShutdown();
    MsgHandler->HandleMessage(msg, Application->Title(), type, mbOK, 0, 0, true, mkAlert);
    return true;
  });
  ExceptionReportProc = [](TComponent* sender) {
    if (!Application) return false;  // at the very end of the program
    Application->HandleException(sender);
    return true;
  };
}

}  // namespace qv
