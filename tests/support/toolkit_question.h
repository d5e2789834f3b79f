#pragma once
// Answers a question that the toolkit asks from inside one of its dialogs (the file and print
// dialogs ask before a file that exists is overwritten), as a user clicks its button. The question
// runs a loop of its own inside the click that accepts the dialog, so the answer is queued before
// that click.
#include <memory>
#include <string>

#include "platform/gui/forms.h"
#include "platform/gui/user_input.h"

namespace qv::test {

// Queues a click on `button` of the message box open when the loop next runs, if its text holds
// `names`. The box's text is then in the result, which stays empty when no such box came.
inline std::shared_ptr<std::string> AnswerToolkitQuestion(const std::string& names, const std::string& button) {
  auto asked = std::make_shared<std::string>();
  PostDeferredCall([names, button, asked] {
    TModalWindow top;
    if (!TopModalWindow(top) || top.Form || top.Text.find(names) == std::string::npos) return;
    *asked = top.Text;
    UserClickDialogButton(button);
  });
  return asked;
}

}  // namespace qv::test
