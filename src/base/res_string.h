#pragma once
// The text of a translation key in the language in use. A key without a text in the loaded
// language file (or with no language file loaded) is its own text, so a missing translation
// shows where it is missing. Any thread.
#include <memory>
#include <string>

namespace qv {

class TLanguageTexts;

std::string LoadResString(const std::string& key);

// The texts that LoadResString serves; null returns to the keys themselves. The translation
// runtime installs them when it loads a language file. The runtime's reasons of system errors
// (SystemErrorText) take their words from these texts from then on, as from a lookup below.
void SetLanguageTexts(std::shared_ptr<const TLanguageTexts> texts);
std::shared_ptr<const TLanguageTexts> LanguageTexts();

// A look-up that takes precedence over the language file (tests translate with it); null
// removes it.
using TResStringLookup = std::string (*)(const std::string& key);
void SetResStringLookup(TResStringLookup lookup);

// The runtime's messages for a text that does not convert (a typed date, time or number) take
// their templates from the keys "rtl_Invalid…" of the language in use. Installed at start-up.
void InstallConvertTexts();

}  // namespace qv
