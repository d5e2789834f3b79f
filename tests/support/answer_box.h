#pragma once
// Answers a message box that a user's next step opens (the program's question, or the toolkit's
// own in its file and print dialogs), as a user clicks its button. The box runs a loop of its own
// inside that step, so the answer is queued before the step, and looks for the box on each pass
// of the loop for a while.
#include <memory>
#include <string>

#include "platform/gui/forms.h"
#include "platform/gui/user_input.h"

namespace qv::test {

namespace detail {
inline void AnswerWhenShown(const std::string& names, const std::string& button,
                            const std::shared_ptr<std::string>& asked, int passes) {
  PostDeferredCall([names, button, asked, passes] {
    TModalWindow top;
    if (TopModalWindow(top) && !top.Form && top.Text.find(names) != std::string::npos) {
      *asked = top.Text;
      UserClickDialogButton(button);
    } else if (passes > 1) {
      AnswerWhenShown(names, button, asked, passes - 1);
    }
  });
}
}  // namespace detail

// Clicks `button` of the first message box whose text holds `names` that shows within the next
// passes of the loop. The box's text is then in the result, which stays empty when none came.
inline std::shared_ptr<std::string> AnswerNextBox(const std::string& names, const std::string& button) {
  auto asked = std::make_shared<std::string>();
  detail::AnswerWhenShown(names, button, asked, 100);
  return asked;
}

}  // namespace qv::test
