#include "base/res_string.h"

#include <atomic>

#include "base/language_file.h"
#include "platform/rtl/convert_error.h"
#include "platform/rtl/stream.h"

namespace qv {

namespace {
std::atomic<TResStringLookup> g_lookup{nullptr};
// Replaced as a whole on a change of language while other threads may be looking up.
std::atomic<std::shared_ptr<const TLanguageTexts>> g_texts;

// The runtime's words for a system error's reason, from the language in use; a key without a
// text leaves the runtime's English words.
std::string SystemErrorWords(const char* key) {
  std::string text = LoadResString(key);
  return text == key ? std::string() : text;
}
}  // namespace

std::string LoadResString(const std::string& key) {
  if (TResStringLookup lookup = g_lookup.load()) return lookup(key);
  std::shared_ptr<const TLanguageTexts> texts = g_texts.load();
  if (texts) {
    if (const std::string* text = texts->Find(key)) return *text;
  }
  return key;
}

void SetLanguageTexts(std::shared_ptr<const TLanguageTexts> texts) {
  g_texts.store(std::move(texts));
  SetSystemErrorWords(&SystemErrorWords);
}

std::shared_ptr<const TLanguageTexts> LanguageTexts() { return g_texts.load(); }

void SetResStringLookup(TResStringLookup lookup) {
  g_lookup.store(lookup);
  SetSystemErrorWords(&SystemErrorWords);
}

void InstallConvertTexts() {
  SetConvertTextProc([](TConvertKind kind) {
    switch (kind) {
      case TConvertKind::ckDate: return LoadResString("rtl_InvalidDate");
      case TConvertKind::ckTime: return LoadResString("rtl_InvalidTime");
      case TConvertKind::ckDateTime: return LoadResString("rtl_InvalidDateTime");
      case TConvertKind::ckInteger: return LoadResString("rtl_InvalidInteger");
      case TConvertKind::ckFloat: break;
    }
    return LoadResString("rtl_InvalidFloat");
  });
}

}  // namespace qv
