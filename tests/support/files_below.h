#pragma once
// The files below a folder with their bytes, for checks that nothing else changed, and the names
// of those that differ between two such lists, for short failure reports.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/read_file.h"

namespace qv::test {

using FileList = std::vector<std::pair<std::string, std::string>>;

// Every regular file below folder with its bytes, in name order.
inline FileList FilesBelow(const std::string& folder) {
  FileList out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.is_regular_file()) out.emplace_back(e.path().string(), ReadFile(e.path().string()));
  std::sort(out.begin(), out.end());
  return out;
}

// The files that changed between before and after, came or went, each marked so.
inline std::vector<std::string> ChangedFiles(const FileList& before, const FileList& after) {
  std::map<std::string, std::pair<const std::string*, const std::string*>> files;
  for (const auto& [name, bytes] : before) files[name].first = &bytes;
  for (const auto& [name, bytes] : after) files[name].second = &bytes;
  std::vector<std::string> out;
  for (const auto& [name, bytes] : files) {
    if (!bytes.first)
      out.push_back("new " + name);
    else if (!bytes.second)
      out.push_back("gone " + name);
    else if (*bytes.first != *bytes.second)
      out.push_back("changed " + name);
  }
  return out;
}

}  // namespace qv::test
