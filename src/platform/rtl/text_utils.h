#pragma once
// The runtime's text helpers: comparing ignoring case and trimming. Letter case is that of ASCII,
// as the names in files, INI keys and component names are compared.
#include <string>
#include <string_view>

namespace qv {

// Equal ignoring ASCII letter case.
bool SameText(std::string_view a, std::string_view b);
// Orders ignoring ASCII letter case: negative, zero or positive.
int CompareText(std::string_view a, std::string_view b);
std::string UpperCase(std::string s);
std::string LowerCase(std::string s);

// Without leading and trailing spaces and control characters.
std::string Trim(std::string_view s);
// Without leading and trailing characters of chars.
std::string Trim(std::string_view s, std::string_view chars);
std::string TrimLeft(std::string_view s, std::string_view chars);
std::string TrimRight(std::string_view s, std::string_view chars);

// A caption without its access mark: the "&" before a letter goes, "&&" stands for "&".
std::string StripHotkey(std::string_view caption);
// The text of a menu entry or a button as the title of the window it opens: without the access
// mark and without the trailing "..." that promises that window.
std::string CaptionOfCommand(std::string_view text);

// The first n characters of UTF-8 text, never a part of one: for a field that takes n characters.
std::string FirstChars(std::string_view text, size_t n);

// True when text holds a character below 32 (a line break, a tab) or DEL: such a character would
// end or split a line of a stored file or a mail header.
bool HasControlCharacter(std::string_view text);
// The text with each such character, and each C1 code (U+0080..U+009F, what the bytes that
// Windows-1252 leaves undefined become), replaced by a blank: for a text from outside (a logger's
// name) that must fit a line of a stored file and is drawn, where a C1 code would show as a box.
std::string ControlCharactersToBlanks(std::string_view text);

}  // namespace qv
