#include "platform/rtl/text_encoding.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

namespace qv {

namespace {
// Code points of bytes 0x80..0x9F in Windows-1252; 0 where the byte is undefined.
constexpr char32_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at text[i]; answers its length, 0 when it is not valid.
size_t DecodeUtf8(const std::string& text, size_t i, char32_t& cp) {
  auto b = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  uint8_t c = b(i);
  size_t len;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + len > text.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// Combining accents: the blocks of combining diacritical marks, and those of Cyrillic.
bool IsCombiningMark(char32_t cp) {
  return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x0483 && cp <= 0x0489) || (cp >= 0x1AB0 && cp <= 0x1AFF) ||
         (cp >= 0x1DC0 && cp <= 0x1DFF) || (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE20 && cp <= 0xFE2F);
}

// The letters of Windows-1252 that a base letter and one combining accent compose to.
struct Composition {
  char32_t base, mark, letter;
};
constexpr Composition kCompositions[] = {
    {'A', 0x300, 0xC0},  {'A', 0x301, 0xC1},  {'A', 0x302, 0xC2},  {'A', 0x303, 0xC3},  {'A', 0x308, 0xC4},
    {'A', 0x30A, 0xC5},  {'C', 0x327, 0xC7},  {'E', 0x300, 0xC8},  {'E', 0x301, 0xC9},  {'E', 0x302, 0xCA},
    {'E', 0x308, 0xCB},  {'I', 0x300, 0xCC},  {'I', 0x301, 0xCD},  {'I', 0x302, 0xCE},  {'I', 0x308, 0xCF},
    {'N', 0x303, 0xD1},  {'O', 0x300, 0xD2},  {'O', 0x301, 0xD3},  {'O', 0x302, 0xD4},  {'O', 0x303, 0xD5},
    {'O', 0x308, 0xD6},  {'U', 0x300, 0xD9},  {'U', 0x301, 0xDA},  {'U', 0x302, 0xDB},  {'U', 0x308, 0xDC},
    {'Y', 0x301, 0xDD},  {'a', 0x300, 0xE0},  {'a', 0x301, 0xE1},  {'a', 0x302, 0xE2},  {'a', 0x303, 0xE3},
    {'a', 0x308, 0xE4},  {'a', 0x30A, 0xE5},  {'c', 0x327, 0xE7},  {'e', 0x300, 0xE8},  {'e', 0x301, 0xE9},
    {'e', 0x302, 0xEA},  {'e', 0x308, 0xEB},  {'i', 0x300, 0xEC},  {'i', 0x301, 0xED},  {'i', 0x302, 0xEE},
    {'i', 0x308, 0xEF},  {'n', 0x303, 0xF1},  {'o', 0x300, 0xF2},  {'o', 0x301, 0xF3},  {'o', 0x302, 0xF4},
    {'o', 0x303, 0xF5},  {'o', 0x308, 0xF6},  {'u', 0x300, 0xF9},  {'u', 0x301, 0xFA},  {'u', 0x302, 0xFB},
    {'u', 0x308, 0xFC},  {'y', 0x301, 0xFD},  {'y', 0x308, 0xFF},  {'S', 0x30C, 0x160}, {'s', 0x30C, 0x161},
    {'Y', 0x308, 0x178}, {'Z', 0x30C, 0x17D}, {'z', 0x30C, 0x17E},
};

// Characters that canonical composition replaces by another: signs that are a letter or mark
// of Windows-1252, and the older forms of the grave and acute accents.
constexpr std::pair<char32_t, char32_t> kSigns[] = {{0x037E, ';'}, {0x0387, 0xB7}, {0x1FEF, '`'},   {0x1FFD, 0xB4},
                                                    {0x212A, 'K'}, {0x212B, 0xC5}, {0x0340, 0x300}, {0x0341, 0x301}};
}  // namespace

std::string Cp1252ToUtf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    uint8_t c = static_cast<uint8_t>(ch);
    if (c < 0x80) {
      out += ch;
    } else if (c < 0xA0) {
      char32_t cp = kHigh[c - 0x80];
      AppendUtf8(out, cp ? cp : c);  // undefined bytes map to the C1 control of the same value
    } else {
      AppendUtf8(out, c);
    }
  }
  return out;
}

std::string Utf8ToCp1252(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = 0;
    size_t len = DecodeUtf8(utf8, i, cp);
    if (len == 0) {  // not UTF-8: keep the byte as it is
      out += utf8[i++];
      continue;
    }
    i += len;
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
      continue;
    }
    char mapped = '?';
    for (int k = 0; k < 32; ++k) {
      if (kHigh[k] == cp || (kHigh[k] == 0 && cp == static_cast<char32_t>(0x80 + k))) {
        mapped = static_cast<char>(0x80 + k);
        break;
      }
    }
    out += mapped;
  }
  return out;
}

bool IsValidUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp;
    size_t len = DecodeUtf8(text, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string TextLineToUtf8(const std::string& line) { return IsValidUtf8(line) ? line : Cp1252ToUtf8(line); }

size_t CharacterLength(const std::string& utf8, size_t pos) {
  char32_t cp = 0;
  size_t len = DecodeUtf8(utf8, pos, cp);
  if (len == 0) return 1;
  while (pos + len < utf8.size()) {
    const size_t next = DecodeUtf8(utf8, pos + len, cp);
    if (next == 0 || !IsCombiningMark(cp)) break;
    len += next;
  }
  return len;
}

std::string CharsOutsideCp1252(const std::string& utf8) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    const size_t len = CharacterLength(utf8, i);
    const std::string ch = utf8.substr(i, len);
    i += len;
    // Bytes that are not UTF-8 are stored as they are; "?" itself is kept too.
    const auto asked = [](const std::string& text) { return std::count(text.begin(), text.end(), '?'); };
    if (IsValidUtf8(ch) && asked(Utf8ToCp1252(ch)) > asked(ch) && out.find(ch) == std::string::npos) out += ch;
  }
  return out;
}

std::string ComposeText(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  // The character last written to out and where it begins, which the next accent may join; none
  // after a composed letter or a byte that is not UTF-8, so that one accent at most joins a letter.
  char32_t base = 0;
  size_t base_at = 0;
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = 0;
    const size_t len = DecodeUtf8(utf8, i, cp);
    if (len == 0) {
      out += utf8[i++];
      base = 0;
      continue;
    }
    i += len;
    for (const auto& [sign, letter] : kSigns)
      if (cp == sign) cp = letter;
    if (base != 0) {
      const auto* pair = std::find_if(std::begin(kCompositions), std::end(kCompositions),
                                      [&](const Composition& c) { return c.base == base && c.mark == cp; });
      if (pair != std::end(kCompositions)) {
        out.resize(base_at);
        AppendUtf8(out, pair->letter);
        base = 0;
        continue;
      }
    }
    base_at = out.size();
    base = cp;
    AppendUtf8(out, cp);
  }
  return out;
}

}  // namespace qv
