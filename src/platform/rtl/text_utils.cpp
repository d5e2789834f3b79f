/*
 * Helpers for ASCII-only letter case, trimming, menu captions, cutting UTF-8 text by characters,
 * and finding or blanking control characters. The private Lower, Upper and IsControlCharacter are
 * shared by the functions below, so all case handling leaves bytes above 0x7F unchanged.
 */
#include "platform/rtl/text_utils.h"

#include <algorithm>
#include <cstdint>

namespace qv {

namespace {
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
// The cast keeps bytes from 0x80 up from counting as below 32 where char is signed.
bool IsControlCharacter(char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }
}  // namespace

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

int CompareText(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Comparing unsigned bytes puts bytes above 0x7F after every ASCII letter, so 0xE9 sorts after
    // 'z'.
    const auto x = static_cast<unsigned char>(Lower(a[i]));
    const auto y = static_cast<unsigned char>(Lower(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  // With equal prefixes the shorter text sorts first: "ab" comes before "abc".
  return a.size() < b.size() ? -1 : 1;
}

std::string UpperCase(std::string s) {
  for (char& c : s) c = Upper(c);
  return s;
}

std::string LowerCase(std::string s) {
  for (char& c : s) c = Lower(c);
  return s;
}

// Every byte up to 0x20 counts as blank, so tabs and line breaks are trimmed too.
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

std::string Trim(std::string_view s, std::string_view chars) { return TrimLeft(TrimRight(s, chars), chars); }

std::string TrimLeft(std::string_view s, std::string_view chars) {
  const size_t b = s.find_first_not_of(chars);
  return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}

std::string TrimRight(std::string_view s, std::string_view chars) {
  const size_t e = s.find_last_not_of(chars);
  return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

std::string StripHotkey(std::string_view caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    // '&' skips itself and keeps the next byte, so "&&" gives "&"; a trailing lone '&' is kept.
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    out += caption[i];
  }
  return out;
}

std::string CaptionOfCommand(std::string_view text) {
  std::string caption = StripHotkey(text);
  // "Save as ..." becomes "Save as": the dots go, then the blank before them.
  if (caption.ends_with("...")) caption = TrimRight(caption.substr(0, caption.size() - 3), " ");
  return caption;
}

std::string FirstChars(std::string_view text, size_t n) {
  size_t i = 0;
  // Each step passes one lead byte and its continuation bytes: for "aéb" (61 C3 A9 62) and n = 2,
  // i ends at 3, giving "aé".
  for (size_t count = 0; i < text.size() && count < n; ++count) {
    ++i;
    while (i < text.size() && (static_cast<uint8_t>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return std::string(text.substr(0, i));
}

bool HasControlCharacter(std::string_view text) { return std::any_of(text.begin(), text.end(), IsControlCharacter); }

std::string ControlCharactersToBlanks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A C1 code, U+0080..U+009F, is 0xC2 followed by 0x80..0x9F in UTF-8.
    const bool c1 = static_cast<uint8_t>(text[i]) == 0xC2 && i + 1 < text.size() &&
                    static_cast<uint8_t>(text[i + 1]) >= 0x80 && static_cast<uint8_t>(text[i + 1]) <= 0x9F;
    // Skipping the 0xC2 lead byte turns the two-byte C1 code into a single blank.
    if (c1) ++i;
    out += c1 || IsControlCharacter(text[i]) ? ' ' : text[i];
  }
  return out;
}

}  // namespace qv
