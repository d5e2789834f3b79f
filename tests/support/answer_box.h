#pragma once
// Answers a message box that a user's next step opens (the program's question, or the toolkit's
// own in its file and print dialogs), as a user clicks its button or types a key. The box runs a
// loop of its own inside that step, so the answer is set up before the step, and looks for the
// box on each pass of the loop for a while.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// While it lives, types `key` on the first message box whose text holds `names`, as a user at
// the keyboard answers it. A box that the key leaves open is answered with the mouse instead (the
// first of the `fallback` buttons that it has), so that the test goes on, and then counts as not
// answered by the key.
class TNextBoxKey {
public:
  TNextBoxKey(std::string names, uint16_t key, std::vector<std::string> fallback) : timer_(nullptr) {
    timer_.SetInterval(5);
    timer_.OnTimer = [this, names = std::move(names), key, fallback = std::move(fallback)](TComponent*) {
      TModalWindow top;
      const bool shown = TopModalWindow(top) && !top.Form;
      if (!box_) {
        if (!shown || top.Text.find(names) == std::string::npos) return;
        box_ = top.Id;
        asked_ = top.Text;
        UserKey(key);
        // Gone: a later box may come at the same address.
        TModalWindow after;
        if (!TopModalWindow(after) || after.Id != box_) timer_.SetEnabled(false);
      } else if (shown && top.Id == box_) {
        timer_.SetEnabled(false);
        stayed_ = true;
        for (const std::string& button : fallback)
          if (std::find(top.Buttons.begin(), top.Buttons.end(), button) != top.Buttons.end()) {
            UserClickDialogButton(button);
            break;
          }
      }
    };
  }
  TNextBoxKey(const TNextBoxKey&) = delete;
  TNextBoxKey& operator=(const TNextBoxKey&) = delete;

  // The text of the box the key went to; "" while none came.
  const std::string& Asked() const { return asked_; }
  // Whether the key answered the box.
  bool Answered() const { return box_ && !stayed_; }

private:
  TTimer timer_;
  const void* box_ = nullptr;
  std::string asked_;
  bool stayed_ = false;
};

}  // namespace qv::test
