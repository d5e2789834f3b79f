#pragma once
// Conversion between the program's UTF-8 text and the Windows-1252 bytes of binary files and
// telegrams. A character outside Windows-1252 becomes "?".
#include <cstddef>
#include <string>

namespace qv {

std::string Utf8ToCp1252(const std::string& utf8);
std::string Cp1252ToUtf8(const std::string& bytes);
bool IsValidUtf8(const std::string& text);
// A line of a text file: kept when it is valid UTF-8, else read as Windows-1252.
std::string TextLineToUtf8(const std::string& line);
// The characters of utf8 that Windows-1252 cannot hold, each once, in the order they first
// appear; empty when all of them can be stored. A character counts with the combining accents
// that follow it, so that it is named as it is seen, not as a bare accent.
std::string CharsOutsideCp1252(const std::string& utf8);
// The length in bytes of the character at pos (counted from 0) with the combining accents that
// follow it; 1 for a byte that is not UTF-8.
size_t CharacterLength(const std::string& utf8, size_t pos);

// Text as typed with the letters that Windows-1252 holds composed: a base letter followed by one
// combining accent (as some keyboards and input methods give "é") becomes that one letter, as
// canonical composition (NFC) makes it, and so do the few signs that stand for such a letter
// (the Ångström and Kelvin signs). The rest stays as it is: a text whose composed form
// Windows-1252 holds is that form, any other keeps a character that Windows-1252 does not hold.
// Applied where a user types a text that is checked against or stored in Windows-1252.
std::string ComposeText(const std::string& utf8);

}  // namespace qv
