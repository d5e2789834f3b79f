#pragma once
// What forms were told about their activation, in order: "+name" when a form became active,
// "-name" when it stopped being active.
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/forms.h"

namespace qv::test {

class TActivationLog {
public:
  void Watch(TForm& form, const std::string& name) {
    form.OnActivate = [this, name](TComponent*) { events_.push_back("+" + name); };
    form.OnDeactivate = [this, name](TComponent*) { events_.push_back("-" + name); };
  }
  // The events so far, once the window system's news were handled.
  std::vector<std::string> Take() {
    Application->ProcessMessages();
    return std::exchange(events_, {});
  }

private:
  std::vector<std::string> events_;
};

}  // namespace qv::test
