#pragma once
// The text of a PDF file the program printed, one entry per drawn line ("--- page ---" between
// pages), read back by pdf_text.py beside this file. Needs python3.
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/external_tool.h"

namespace qv::test {

inline std::vector<std::string> PdfText(const std::string& pdf) {
  std::istringstream in(
      RunTool(Python3() + " " + std::string(QV_SOURCE_DIR) + "/tests/support/pdf_text.py '" + pdf + "'"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The text of each page.
inline std::vector<std::vector<std::string>> PdfPages(const std::string& pdf) {
  std::vector<std::vector<std::string>> pages(1);
  for (const std::string& line : PdfText(pdf)) {
    if (line == "--- page ---")
      pages.emplace_back();
    else
      pages.back().push_back(line);
  }
  return pages;
}

// A word of a PDF page where a reader shows it, in points from the page's top left, as
// poppler's pdftotext places it.
struct TPdfWord {
  std::string Text;
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
};
struct TPdfPage {
  double Width = 0, Height = 0;
  std::vector<TPdfWord> Words;
};

// The words of each page. Needs pdftotext.
inline std::vector<TPdfPage> PdfWords(const std::string& pdf) {
  const std::string html = RunTool("pdftotext -bbox '" + pdf + "' -");
  std::vector<TPdfPage> pages;
  static const std::regex tag(
      R"re(<page width="([0-9.]+)" height="([0-9.]+)">|<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), tag); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    auto number = [&](int i) { return std::atof(m[i].str().c_str()); };
    if (m[1].matched) {
      pages.push_back({number(1), number(2), {}});
    } else if (!pages.empty()) {
      std::string text = m[7].str();
      // pdftotext writes the HTML escapes of these three, and the ligatures the font drew.
      for (const auto& [escaped, plain] :
           {std::pair{"&lt;", "<"}, std::pair{"&gt;", ">"}, std::pair{"&amp;", "&"}, std::pair{"\uFB00", "ff"},
            std::pair{"\uFB01", "fi"}, std::pair{"\uFB02", "fl"}, std::pair{"\uFB03", "ffi"},
            std::pair{"\uFB04", "ffl"}})
        for (size_t at = text.find(escaped); at != std::string::npos; at = text.find(escaped, at + 1))
          text.replace(at, std::string(escaped).size(), plain);
      pages.back().Words.push_back({text, number(3), number(4), number(5), number(6)});
    }
  }
  return pages;
}

}  // namespace qv::test
