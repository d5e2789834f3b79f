#pragma once
// Access letters ("&" in a caption, Alt+letter for the user) that two captions share: the user's
// key would pick the wrong one, or only ever the first.
#include <cctype>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qv::test {

// The caption's access letter, a whole UTF-8 character in lower case; empty without one ("&&"
// stands for an "&" itself).
inline std::string AccessLetter(const std::string& caption) {
  for (size_t p = 0; p + 1 < caption.size(); ++p) {
    if (caption[p] != '&') continue;
    if (caption[p + 1] == '&') {
      ++p;
      continue;
    }
    size_t n = 1;
    while (p + 1 + n < caption.size() && (static_cast<unsigned char>(caption[p + 1 + n]) & 0xC0) == 0x80) ++n;
    std::string letter = caption.substr(p + 1, n);
    if (n == 1) letter[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(letter[0])));
    if (letter == "Ä") letter = "ä";
    if (letter == "Ö") letter = "ö";
    if (letter == "Ü") letter = "ü";
    return letter;
  }
  return "";
}

// The pairs of captions among these that share a letter.
inline std::vector<std::pair<std::string, std::string>> LetterClashes(const std::vector<std::string>& captions) {
  std::vector<std::pair<std::string, std::string>> clashes;
  std::map<std::string, std::string> seen;
  for (const std::string& c : captions) {
    const std::string letter = AccessLetter(c);
    if (letter.empty()) continue;
    auto [at, fresh] = seen.emplace(letter, c);
    if (!fresh) clashes.emplace_back(at->second, c);
  }
  return clashes;
}

inline void AddLetterClashes(const std::vector<std::string>& captions, const std::string& where,
                             std::vector<std::string>& clashes) {
  for (const auto& [a, b] : LetterClashes(captions)) clashes.push_back(where + ": \"" + a + "\" and \"" + b + "\"");
}

inline std::string ClashLines(const std::vector<std::string>& clashes) {
  std::string all;
  for (const std::string& clash : clashes) all += "\n  " + clash;
  return all;
}

}  // namespace qv::test
