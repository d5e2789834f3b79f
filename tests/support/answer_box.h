#pragma once
// Answers a message box that a user's next step opens (the program's question, or the toolkit's
// own in its file and print dialogs), as a user clicks its button. The box runs a loop of its own
// inside that step, so the answer is set up before the step, and looks for the box on each pass
// of the loop for a while.
#include <memory>
#include <string>
#include <utility>

#include "platform/gui/forms.h"
#include "platform/gui/user_input.h"

namespace qv::test {

// While it lives, clicks `button` of the first message box whose text holds `names` that shows
// within the next passes of the loop.
class TNextBoxAnswer {
public:
  TNextBoxAnswer(std::string names, std::string button) : state_(std::make_shared<State>()) {
    state_->names = std::move(names);
    state_->button = std::move(button);
    Watch(state_, 100);
  }
  ~TNextBoxAnswer() { state_->over = true; }
  TNextBoxAnswer(const TNextBoxAnswer&) = delete;
  TNextBoxAnswer& operator=(const TNextBoxAnswer&) = delete;

  // The text of the box answered; "" while none came.
  const std::string& Asked() const { return state_->asked; }

private:
  struct State {
    std::string names, button, asked;
    bool over = false;
  };
  static void Watch(const std::shared_ptr<State>& state, int passes) {
    PostDeferredCall([state, passes] {
      if (state->over) return;
      TModalWindow top;
      if (TopModalWindow(top) && !top.Form && top.Text.find(state->names) != std::string::npos) {
        state->over = true;
        state->asked = top.Text;
        UserClickDialogButton(state->button);
      } else if (passes > 1) {
        Watch(state, passes - 1);
      }
    });
  }
  std::shared_ptr<State> state_;
};

}  // namespace qv::test
