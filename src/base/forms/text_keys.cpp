/*
 * Binds component texts to translation keys. TTextKeys sets each text from its key at once and
 * keeps the setter and key per component and slot, so Retranslate can set them all again in the
 * new language. It asks every bound component for a free notification and drops that component's
 * bindings when it is removed. RetranslateForm walks a form's translatable components, inner ones
 * first, then the form itself, and puts back the positions and name that translation moved.
 * InstallFormTranslation hooks FollowLanguage into the forms runtime.
 */
#include "base/forms/text_keys.h"

#include <vector>

#include "base/locale_table.h"
#include "base/res_string.h"
#include "base/resource_locale.h"
#include "platform/gui/controls.h"
#include "platform/gui/forms.h"

namespace qv {

TTextKeys::TTextKeys(TComponent* owner) : TComponent(owner) { InstallFormTranslation(); }

TTextKeys::~TTextKeys() {
  // Each bound component other than this one stops sending notifications to this object.
  BeginDestroy();
  for (auto& [id, binding] : bindings_)
    if (id.first != this) id.first->RemoveFreeNotification(this);
}

void TTextKeys::Caption(TControl* control, const std::string& key) {
  Text(
      control, "Caption", [control](const std::string& s) { control->SetText(s); }, key);
}

void TTextKeys::Hint(TControl* control, const std::string& key) {
  Text(
      control, "Hint", [control](const std::string& s) { control->SetHint(s); }, key);
}

void TTextKeys::Text(TComponent* target, const std::string& slot, std::function<void(const std::string&)> setter,
                     const std::string& key) {
  // A null target or an empty setter binds nothing.
  if (!target || !setter) return;
  // The text shows at once. A second call for the same component and slot replaces the binding, so
  // the latest key wins.
  setter(LoadResString(key));
  target->FreeNotification(this);
  bindings_[{target, slot}] = TBinding{std::move(setter), key};
}

std::string TTextKeys::KeyOf(TComponent* target, const std::string& slot) const {
  auto it = bindings_.find({target, slot});
  return it == bindings_.end() ? std::string() : it->second.key;
}

// Removes every slot of the target, not just one.
void TTextKeys::Forget(TComponent* target) {
  for (auto it = bindings_.begin(); it != bindings_.end();)
    it = it->first.first == target ? bindings_.erase(it) : std::next(it);
}

void TTextKeys::Retranslate() {
  for (auto& [id, binding] : bindings_) binding.setter(LoadResString(binding.key));
}

void TTextKeys::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // A freed bound component is forgotten, so Retranslate never calls a setter on a control that is
  // gone.
  if (operation == TOperation::opRemove) Forget(component);
}

namespace {

// The translatable components below Root, inner ones first, with the controls they belong to.
void Collect(TComponent* root, std::vector<TComponent*>& out) {
  for (int i = 0; i < root->ComponentCount(); ++i) {
    TComponent* c = root->Components(i);
    // The recursion comes before the push, so inner components are retranslated before the ones
    // that hold them.
    Collect(c, out);
    if (dynamic_cast<TTranslatable*>(c)) out.push_back(c);
  }
}

}  // namespace

void RetranslateForm(TForm* form) {
  if (!form) return;
  std::vector<TComponent*> parts;
  Collect(form, parts);
  for (TComponent* part : parts) {
    // A frame's texts must not move it, whatever its texts do to its layout.
    auto* control = dynamic_cast<TControl*>(part);
    // Positions are taken before translation, because new texts may make a frame move itself.
    const int left = control ? control->Left() : 0, top = control ? control->Top() : 0;
    dynamic_cast<TTranslatable*>(part)->Retranslate();
    if (control && (control->Left() != left || control->Top() != top)) {
      control->SetLeft(left);
      control->SetTop(top);
    }
  }
  const std::string name = form->Name();
  const int left = form->Left(), top = form->Top();
  if (auto* t = dynamic_cast<TTranslatable*>(form)) t->Retranslate();
  // The form's name and position are restored if translation changed them.
  if (form->Name() != name) form->SetName(name);
  if (form->Left() != left || form->Top() != top) {
    form->SetLeft(left);
    form->SetTop(top);
  }
}

void RetranslateOpenForms() {
  if (!Screen) return;
  std::vector<TForm*> forms;
  for (int i = 0; i < Screen->FormCount(); ++i) forms.push_back(Screen->Forms(i));
  for (TForm* form : forms) RetranslateForm(form);
}

namespace {
// After a language switch: the toolkit's own texts, then every open form.
void FollowLanguage() {
  const uint32_t locale = CurrentResourceLocale();
  // A locale of 0, or one missing from the table, gives the toolkit an empty language name.
  const TLocaleInfo* info = locale ? FindLocaleInfo(locale) : nullptr;
  SetToolkitLanguage(info ? info->Iso639 : "");
  RetranslateOpenForms();
}
}  // namespace

void InstallFormTranslation() { SetFormsRetranslation(&FollowLanguage); }

}  // namespace qv
