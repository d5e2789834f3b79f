#pragma once
// Plays a user's steps into the modal windows a call opens: each step runs, on an idle cycle,
// once a modal form is open and waiting (its active control focused), whichever form it is.
// When the steps are used up, a form still open is closed, so a dialog that stays open cannot
// hang the test.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gui/forms.h"
#include "platform/gui/user_input.h"
#include "platform/rtl/msg_dlg_types.h"

namespace qv::test {

class TModalDriver {
public:
  using TStep = std::function<void(TForm& form)>;
  explicit TModalDriver(std::vector<TStep> steps) : steps_(std::move(steps)) {
    Application->OnIdle = [this](TComponent*, bool& done) {
      done = true;
      TModalWindow w;
      if (!TopModalWindow(w) || !w.Form || w.Form->ModalResult() != mrNone) return;
      TForm& f = *w.Form;
      if (f.ActiveControl() && !f.ActiveControl()->Focused() && ++waits_ < 20) {
        done = false;
        return;
      }
      waits_ = 0;
      if (next_ == steps_.size()) {
        f.Close();
        return;
      }
      steps_[next_++](f);
      done = false;
    };
  }
  ~TModalDriver() { Application->OnIdle = nullptr; }
  TModalDriver(const TModalDriver&) = delete;
  TModalDriver& operator=(const TModalDriver&) = delete;
  // Steps run so far; a test checks that all of them ran.
  size_t Done() const { return next_; }
  size_t Count() const { return steps_.size(); }

private:
  std::vector<TStep> steps_;
  size_t next_ = 0;
  int waits_ = 0;
};

// A click that opens another modal window, made from the main loop rather than from inside the
// driver's idle pass, as a user's click arrives.
inline void ClickOpening(TControl* control) {
  PostDeferredCall([control] { UserClick(control); });
}

// The form on top as the dialog a step expects there.
template <class T>
T& As(TForm& form) {
  auto* f = dynamic_cast<T*>(&form);
  if (!f) throw std::runtime_error("another window is on top: " + form.ClassName());
  return *f;
}

}  // namespace qv::test
