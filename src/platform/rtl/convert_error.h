#pragma once
// The runtime's message for a text that does not convert to a value. It names the text exactly
// as it was given (what the user typed, not a value made of it) and comes in the program's
// language: the program installs the templates' translations at start-up. Without them, or for a
// translation that lost its "%s", the runtime's own English text is used.
#include <functional>
#include <string>

#include "platform/rtl/exception.h"

namespace qv {

enum class TConvertKind { ckDate, ckTime, ckDateTime, ckInteger, ckFloat };

// The template for a kind, with "%s" where the text goes; "" keeps the English one. Called on
// any thread that converts.
using TConvertTextProc = std::function<std::string(TConvertKind kind)>;
void SetConvertTextProc(TConvertTextProc proc);

// "'31.02.2026' is not a valid date", or its translation.
std::string ConvertErrorText(TConvertKind kind, const std::string& text);
EConvertError ConvertError(TConvertKind kind, const std::string& text);

}  // namespace qv
