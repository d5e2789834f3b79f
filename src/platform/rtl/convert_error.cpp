/*
 * Builds the message for a text that failed to convert. The installed proc is copied out under the
 * mutex and asked for a template; when there is no proc, or its answer has no "%s", the English
 * template for the kind is used instead. The first "%s" is then replaced by the text exactly as
 * given.
 */
#include "platform/rtl/convert_error.h"

#include <mutex>

namespace qv {

namespace {

const char* EnglishTemplate(TConvertKind kind) {
  switch (kind) {
    case TConvertKind::ckDate: return "'%s' is not a valid date";
    case TConvertKind::ckTime: return "'%s' is not a valid time";
    case TConvertKind::ckDateTime: return "'%s' is not a valid date and time";
    case TConvertKind::ckInteger: return "'%s' is not a valid integer value";
    // ckFloat leaves the switch and falls through to the return below, which also covers any value
    // outside the enum.
    case TConvertKind::ckFloat: break;
  }
  return "'%s' is not a valid floating point value";
}

struct TConvertTexts {
  std::mutex mutex;  // guards proc; a leaf lock, released before the proc runs
  TConvertTextProc proc;
};

TConvertTexts& Texts() {
  static TConvertTexts texts;
  return texts;
}

}  // namespace

void SetConvertTextProc(TConvertTextProc proc) {
  TConvertTexts& texts = Texts();
  const std::lock_guard lock(texts.mutex);
  texts.proc = std::move(proc);
}

std::string ConvertErrorText(TConvertKind kind, const std::string& text) {
  TConvertTextProc proc;
  {
    TConvertTexts& texts = Texts();
    const std::lock_guard lock(texts.mutex);
    // The proc is copied so that it runs without the lock held: a proc that called
    // SetConvertTextProc would otherwise block on this non-recursive mutex.
    proc = texts.proc;
  }
  std::string out = proc ? proc(kind) : std::string();
  size_t at = out.find("%s");
  if (at == std::string::npos) {
    out = EnglishTemplate(kind);
    at = out.find("%s");
  }
  return out.replace(at, 2, text);
}

EConvertError ConvertError(TConvertKind kind, const std::string& text) {
  return EConvertError(ConvertErrorText(kind, text));
}

}  // namespace qv
